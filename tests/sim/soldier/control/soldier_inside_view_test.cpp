// The level the soldier shows around the camera when he is seen from inside: his model's pilot
// view level, else the last of his normal levels, asked through the armed entity as the world's
// visible-object collection asks it.

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "model/special_levels.hpp"
#include "tests/sim/soldier/soldier_model_fixture.hpp"

namespace {

const char* kViewClasses = R"(
class ViewGraph {
  class ManActions { Default = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; };
  };
  class BlendAnims { empty[] = {}; };
  class States { class Stand : MoveBase {}; };
};
class CfgVehicles {
  class ViewMan { scope = 2; model = "test\\viewman"; simulation = "soldier"; moves = "ViewGraph"; };
};
)";

// The levels of the model under test, in the order of their resolutions.
std::vector<float> gResolutions;

void FillLevels(LODShape& model) {
  for (const float r : gResolutions) {
    Ref<Shape> level = new Shape;
    level->AddVertex(Vector3(0, 1, 0), Vector3(0, 1, 0), 0, 0, 0);
    model.AddShape(level, r);
  }
  model.ScanSpecialLevels();
}

class SoldierInsideView : public soldier_test::SoldierModelFixture {};

TEST_F(SoldierInsideView, TheInsideLevelIsThePilotViewElseTheLastNormalLevel) {
  const struct {
    std::vector<float> resolutions;
    int level;
  } cases[] = {
      // The pilot view level wherever it stands among the others.
      {{1.0f, 2.0f, 4.0f, Resolution::kViewPilot, Resolution::kGeometry, Resolution::kMemory}, 3},
      {{1.0f, Resolution::kViewGunner, Resolution::kViewPilot, Resolution::kViewCargo, Resolution::kMemory}, 2},
      // Without one, the coarsest drawn level, never a special one.
      {{1.0f, 2.0f, 4.0f, 10.0f, Resolution::kGeometry, Resolution::kMemory}, 3},
      {{1.0f, Resolution::kViewGunner, Resolution::kMemory}, 0},
      {{1.0f, 2.0f}, 1},
      // A model of special levels only has nothing to show.
      {{Resolution::kGeometry, Resolution::kMemory}, 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    gResolutions = c.resolutions;
    MakeSoldier(kViewClasses, "ViewMan", FillLevels);
    ASSERT_EQ(model_->NLevels(), static_cast<int>(c.resolutions.size()));
    const EntityAI& armed = *man_;
    EXPECT_EQ(armed.GetInsideLevel(0), c.level);
    EXPECT_EQ(armed.GetInsideLevel(1), c.level);
    TearDown();
  }
}

}  // namespace
