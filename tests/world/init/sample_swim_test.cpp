// A soldier of the sample mission on the sample island, put down in the bay's deep water by
// himself: his AI asks for the swim and he swims, held at the water's surface, back to the shore
// his squad stands beyond, where he stands up out of the water and walks on.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/sound_system.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/soldier.hpp"
#include "terrain/landscape.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

class SampleSwim : public SampleIslandFrames {
protected:
  static std::string MoveName(Man& man) {
    return man.GetManType()->GetMovesType()->GetMoveName(man.GetCurrentMove());
  }
  static int UpDegree(Man& man) {
    const ActionMap* map = man.GetManType()->GetMovesType()->GetMoveActionMap(man.GetCurrentMove());
    return map ? map->upDegree : -1;
  }
  static float Depth(float x, float z) { return TheLandscape->SeaLevel() - TheLandscape->SurfaceY(x, z); }
};

TEST_F(SampleSwim, ARiflemanInTheBaysDeepWaterSwimsToTheShoreAndStandsUpOutOfTheWater) {
  ASSERT_NO_FATAL_FAILURE(StartSampleOnIsland());
  AIGroup* squad = world_->GetCenter(World::kSideWest)->GetGroup(0);
  AIBrain* unit = squad->GetUnit(2);
  auto* man = dynamic_cast<Man*>(unit ? unit->GetPerson() : nullptr);
  ASSERT_NE(man, nullptr);
  ASSERT_FALSE(unit->IsPlayer());
  // Out from the squad towards the bay in the west, the first point where the water is 3 m deep.
  const Vector3 start = man->Position();
  const Vector3 toBay = Vector3(680.0f - start.x, 0.0f, 2250.0f - start.z).Normalized();
  Vector3 deep = start;
  float out = 0.0f;
  for (; out < 1500.0f && Depth(deep.x, deep.z) < 3.0f; out += 2.0f) deep = start + toBay * out;
  ASSERT_GE(Depth(deep.x, deep.z), 3.0f) << "no deep water in the bay";
  const float sea = TheLandscape->SeaLevel();
  man->SetPosition(Vector3(deep.x, sea, deep.z));

  bool swam = false, asked = false;
  float farthestFromShore = 0.0f;
  int frames = 0;
  for (; frames < 600 && !(swam && !man->IsInDeepWater() && UpDegree(*man) != ManPosSwimming); frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    const MovesTypeMan* graph = man->GetManType()->GetMovesType();
    // The move his control asked of the graph last.
    const ActionMap* asking = man->primaryMove >= 0 ? graph->GetMoveActionMap(man->primaryMove) : nullptr;
    if (asking && asking->upDegree == ManPosSwimming) asked = true;
    if (UpDegree(*man) == ManPosSwimming) swam = true;
    if (swam && man->IsInDeepWater()) {
      // Held at the surface, whatever the depth under him.
      EXPECT_NEAR(man->Position().y, sea, 0.3f) << "frame " << frames << " in " << MoveName(*man);
    }
    if (man->IsInDeepWater()) farthestFromShore = std::fmax(farthestFromShore, Depth(man->Position().x, man->Position().z));
  }
  EXPECT_TRUE(asked) << "he never asked for a swim move";
  ASSERT_TRUE(swam) << "he never swam: " << MoveName(*man) << ", " << Depth(man->Position().x, man->Position().z)
                    << " m of water";
  ASSERT_LT(frames, 600) << "still in the water after a minute: " << MoveName(*man) << ", "
                         << Depth(man->Position().x, man->Position().z) << " m of water, "
                         << (man->Position() - deep).SizeXZ() << " m from where he was put";
  // He came out on his own, towards his squad, and stands in water he can stand in.
  EXPECT_GT((man->Position() - deep).SizeXZ(), 5.0f);
  EXPECT_LT(Depth(man->Position().x, man->Position().z), 1.5f);
  EXPECT_GE(farthestFromShore, 3.0f);
  // Standing again, he walks on ashore in the postures of the land.
  for (int i = 0; i < 50; i++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
  }
  EXPECT_NE(UpDegree(*man), ManPosSwimming) << MoveName(*man);
  EXPECT_FALSE(man->IsInDeepWater());
}

}  // namespace
}  // namespace world_init_test
