// Ground clutter on the device engine over the recording device: the landscape's clutter jobs
// record their batches into "grass" command buffers, and what the engine replays reaches the
// device as indexed draws, one triangle per instance of the one-triangle clutter model. The
// clutter model is flagged 0x80000 like every clutter model; its level gets a buffer anyway.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engdd9_fixture.hpp"
#include "tests/terrain/clutter_fixture.hpp"

namespace engdd9_testing {
namespace {

// One type on every 1 m cell of the grass: with the mask's first texel column grass and the
// rest rock, land square (0, z) holds 200 instances (x below 10 m) and the others none.
const char* const kDenseClutter = R"(
class CfgSurfaces { class GrassSurf { files = "grass_*"; character = "AllChar"; }; class RockSurf { files = "rock_*"; }; };
class CfgSurfaceCharacters { class AllChar { probability[] = {1}; names[] = {"Dense"}; }; };
class CfgWorlds { class DefaultWorld { clutterGrid = 1; clutterDist = 40;
  class Clutter { class Dense { model = "clutter\dense.t3d"; scaleMin = 1; scaleMax = 1; }; };
  class Rain { raindrop = "clutter\drop.t3d"; }; }; };
)";

// The terrain's clutter world, set up and torn down by the engine fixture around the engine.
class DenseWorld : public clutter_test::ClutterWorld {
public:
  void TestBody() override {}
  void Begin() { SetUp(); }
  void End() { TearDown(); }
  void Make(Engine* engine) {
    dense_ = clutter_test::ClutterModel("clutter\\dense.t3d", 1.0f);
    UseConfig(kDenseClutter);
    MakeWorld(engine, 1);
  }
  Landscape& Land() { return *land_; }
  LODShape& Model() { return *dense_; }
  test_support::RecordingFrameFunctions& Messages() { return log_; }

private:
  Ref<LODShapeWithShadow> dense_;
};

class ClutterOnTheDevice : public EngineDD9Test {
protected:
  void SetUp() override {
    EngineDD9Test::SetUp();
    world_.Begin();
  }
  void TearDown() override {
    world_.End();
    EngineDD9Test::TearDown();
  }
  DenseWorld world_;
};

// The triangles of the indexed draws in a trace ("DrawIndexedPrimitive(type, base, min, count,
// start, triangles)").
int DrawnTriangles(const std::vector<std::string>& calls) {
  int total = 0;
  for (const std::string& call : calls) {
    if (call.rfind("DrawIndexedPrimitive(", 0) != 0) continue;
    const size_t last = call.rfind(", ");
    total += std::stoi(call.substr(last + 2));
  }
  return total;
}

TEST_F(ClutterOnTheDevice, TwoHundredInstancesInBatchesOf128And72ReachTheDevice) {
  ASSERT_TRUE(Start());
  TheEngine = engine_.get();
  world_.Make(engine_.get());
  clutter_test::TestClutterServices scene;
  scene.camera = Vector3(5.0f, 1.7f, 10.0f);
  Landscape& land = world_.Land();
  land.PrepareClutter(scene.View());
  ASSERT_TRUE(land.GetClutterCache().ready);

  // The first frame makes the level's buffer on the main thread before the jobs run; a buffer
  // still being filled draws nothing, so the frames go on until the fill has completed.
  int triangles = 0;
  for (int frame = 0; frame < 4 && triangles == 0; ++frame) {
    scene.batches.clear();
    const size_t from = CallCount();
    land.DrawClutter(scene.View(), 1000.0f);
    triangles = DrawnTriangles(Trace(from, {"DrawIndexedPrimitive"}));
    engine_->ProcessRefreshQueue();
  }
  const Shape* level = world_.Model().GetLevelLocked(0);
  ASSERT_NE(level, nullptr);
  // Flagged for the processor path like every clutter model, the level has its buffer all the same.
  EXPECT_NE(level->Special() & 0x80000, 0);
  EXPECT_NE(EngineDD9::LevelBuffer(*level), nullptr);
  ASSERT_GE(scene.batches.size(), 2u);
  EXPECT_EQ(scene.batches[0].count, 128);
  EXPECT_EQ(scene.batches[1].count, 72);
  EXPECT_GE(scene.batches[0].context, 0) << "the batches are recorded into a job's command buffer";
  // Every instance recorded (job 0's 200 and those of the land squares behind it) reached the
  // device: one triangle each.
  int recorded = 0;
  for (const auto& batch : scene.batches) recorded += batch.count;
  EXPECT_GE(recorded, 200);
  EXPECT_EQ(triangles, recorded);
}

}  // namespace
}  // namespace engdd9_testing
