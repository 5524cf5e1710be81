// The device engine's start-up and shut-down services: the surface list it loads once it is
// made, and the references it hands to its loader and render threads, released on the main
// thread once the recorded work is finished (the frame's flush, the end of the recording at
// shut-down) and reported when the engine is destroyed with some still parked.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "config/main/main_config.hpp"
#include "engdd9_fixture.hpp"
#include "render/surface_match.hpp"
#include "render_base/engine_stored_refs.hpp"

namespace engdd9_testing {
namespace {

using EngineDD9Services = EngineDD9Test;

class Handed : public RefCount {
public:
  explicit Handed(int* destroyed) : destroyed_(destroyed) {}
  ~Handed() override { ++*destroyed_; }

private:
  int* destroyed_;
};

constexpr const char* kLeftOver = "No items should be present in EngineDDBGStoredRefs when destructing";

int LeftOverLines(const test_support::RecordingFrameFunctions& log) {
  const std::vector<std::string> logs = log.Logs();
  return static_cast<int>(std::count(logs.begin(), logs.end(), std::string(kLeftOver)));
}

// The device engine has no texture bank of the texture interface yet: its start still builds
// the surface list the named textures take theirs from.
TEST_F(EngineDD9Services, TheEnginesStartLoadsTheSurfaces) {
  ASSERT_TRUE(Start());
  dir_.WriteFile("config.cpp", "class CfgSurfaces { class Sand { files = \"sand_*\"; rough = 0.1; dust = 0.5;\n"
                               "  soundEnviron = \"sand\"; impact = \"\"; isWater = 0; }; };\n");
  ASSERT_EQ(MainConfig().Parse((dir_.Str() + "/config.cpp").c_str()), 0);
  engine_->LoadDebugFont();
  EXPECT_EQ(GSurfaceInfoTable().Size(), 1);
  MainConfig().Clear();
  GSurfaceInfoTable().Load(nullptr);
}

TEST_F(EngineDD9Services, TheFramesFlushAndTheEndOfRecordingReleaseWhatWasHandedOver) {
  ASSERT_TRUE(Start());
  int destroyed = 0;
  {
    Ref<Handed> held;
    StoreRef(held, new Handed(&destroyed));
  }
  EXPECT_EQ(EngineStoredRefs().Count(), 1);
  // A frame as the world draws it: the flush after the scene finishes the recorded work.
  ASSERT_TRUE(engine_->BeginFrame(true, 0.0f));
  EXPECT_EQ(destroyed, 0);
  engine_->Flush();
  EXPECT_EQ(destroyed, 1);
  engine_->FinishFrame(0.0f, false, RStringCT());

  // The shut-down's end of recording releases what the last frame handed over.
  {
    Ref<Handed> held;
    StoreRef(held, new Handed(&destroyed));
  }
  engine_->EndRecording();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(EngineStoredRefs().Count(), 0);
  engine_.reset();
  EXPECT_EQ(LeftOverLines(messages_), 0);
}

TEST_F(EngineDD9Services, DestroyingTheEngineWithReferencesStillHandedOverReportsThem) {
  ASSERT_TRUE(Start());
  int destroyed = 0;
  Ref<Handed> held;
  StoreRef(held, new Handed(&destroyed));
  engine_.reset();
  EXPECT_EQ(LeftOverLines(messages_), 1);
  EXPECT_EQ(EngineStoredRefs().Count(), 0);
  // Reported, not released: the parked reference was given up unreleased.
  EXPECT_EQ(held->RefCounter(), 2);
  held->Release();
  held = nullptr;
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace engdd9_testing
