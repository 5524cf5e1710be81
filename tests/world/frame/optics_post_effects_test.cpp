#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "entity/entity_type.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/time/world_times.hpp"

namespace world_test {
namespace {

using Calls = std::vector<std::string>;

// A soldier with its own brain.
class Soldier : public Entity {
public:
  explicit Soldier(EntityType* type) : Entity(type), brain_(new AIBrain(this)) {}
  AIBrain* CommanderUnit() const override { return brain_.GetRef(); }
  Ref<AIBrain> brain_;
};

// A sight in optics context 3 (or none) asking for the effects the test names.
class FakeSight : public OpticsPostEffectFunctions {
public:
  int OpticsContext(const Entity&, const Entity&) const override { return context; }
  bool PostEffectRequests(const Entity&, int c, AutoArray<PostEffectRequest>& out) const override {
    asked = c;
    for (const std::string& name : names) {
      PostEffectRequest r;
      r.name = name.c_str();
      r.priority = 200;
      r.parameters.Add(0.25f);
      out.Add(r);
    }
    return answer;
  }
  int context = 3;
  bool answer = true;
  std::vector<std::string> names{"blur"};
  mutable int asked = -1;
};

// A world on the recording null device with a soldier as the camera object.
class OpticsTest : public ::testing::Test {
protected:
  void SetUp() override {
    gameTime_ = GWorldTimes.gameTime;
    saved_ = GOpticsPostEffectFunctions;
    GOpticsPostEffectFunctions = &sight_;
    world_ = std::make_unique<World>(&engine_, false);
    // The world's construction hands the engine the scene's sky colours; the tests record
    // what the frames do.
    engine_.ClearCalls();
    TheWorld = world_.get();
    type_ = new EntityType("Man");
    type_->SetAIType(true);
    soldier_ = new Soldier(type_);
    world_->SetCameraObject(soldier_.GetRef());
  }
  void TearDown() override {
    world_.reset();
    GOpticsPostEffectFunctions = saved_;
    GWorldTimes.gameTime = gameTime_;
  }
  void Frame(int32_t now, bool allowed = true) {
    GWorldTimes.gameTime = now;
    world_->UpdateOpticsPostEffects(allowed);
  }

  test_support::RecordingFrameFunctions log_;
  EngineRecording engine_;
  FakeSight sight_;
  std::unique_ptr<World> world_;
  Ref<EntityType> type_;
  Ref<Soldier> soldier_;
  OpticsPostEffectFunctions* saved_ = nullptr;
  int32_t gameTime_ = 0;
};

TEST_F(OpticsTest, SightEffectsLiveWhileAskedForAndGoWithoutAPerson) {
  Frame(1000);
  EXPECT_EQ(sight_.asked, 3);
  EXPECT_EQ(engine_.Calls(), (Calls{"createEffect blur"}));
  const PostEffectList& effects = world_->Frame().postEffects;
  ASSERT_EQ(effects.Size(), 1);
  // Leaving the sight disables the effect and keeps it.
  engine_.ClearCalls();
  sight_.answer = false;
  Frame(1200);
  EXPECT_EQ(engine_.Calls(), (Calls{"disableEffect 1 0"}));
  EXPECT_EQ(effects.Size(), 1);
  // Back in the sight later than 0.1 s: refreshed and enabled.
  engine_.ClearCalls();
  sight_.answer = true;
  Frame(1400);
  EXPECT_EQ(engine_.Calls(), (Calls{"effectParams 1 1", "enableEffect 1 0"}));
  // No optics context: nothing changes.
  engine_.ClearCalls();
  sight_.context = -1;
  Frame(1600);
  EXPECT_TRUE(engine_.Calls().empty());
  // Not allowed: all go.
  Frame(1700, false);
  EXPECT_EQ(effects.Size(), 0);
  EXPECT_EQ(engine_.Calls(), (Calls{"destroyEffect 1 0"}));
  // A camera object whose brain has lost its person drops them as well.
  sight_.context = 3;
  Frame(1800);
  ASSERT_EQ(effects.Size(), 1);
  soldier_->brain_->SetPerson(nullptr);
  Frame(1900);
  EXPECT_EQ(effects.Size(), 0);
}

}  // namespace
}  // namespace world_test
