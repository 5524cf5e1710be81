// The client in this test's process on its background scene, the sample island's intro: its two
// trucks wear their camouflage, the second one damaged; the intro's own script makes a camera,
// puts the view on it and moves it over the island. The
// pictures are saved when the script's camera has arrived at its first shot and again once it
// has finished its first move, each found by the camera's state (committed), not by the clock.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "render_base/engine.hpp"
#include "render_base/texture.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/entity_ai.hpp"
#include "tests/support/in_process_client.hpp"
#include "world/camera/camera_vehicle.hpp"
#include "world/world.hpp"

namespace {

namespace fs = std::filesystem;

// An upper bound on the frames a wait may take, so that a script that never gets there fails
// the test instead of hanging it. The intro's first move is a few hundred frames.
constexpr int kMostFrames = 20000;

GameValue MissionVariable(const char* name) {
  return GGameState().VarGet(name, TheWorld->GetMissionNamespace(), false);
}

// The intro script's camera once the script has made it.
CameraHolder* IntroCamera() { return DynCast<CameraHolder>(GetObjectFromValue(MissionVariable("introcamera"))); }

// Steps frames until the script is at `shot` with its camera committed; false when it never is.
bool StepUntilShot(test_support::InProcessClient& client, int shot) {
  for (int i = 0; i < kMostFrames; i++) {
    const CameraHolder* camera = IntroCamera();
    const GameValue at = MissionVariable("introshot");
    if (camera && !at.IsNil() && std::lround(at.GetScalar()) >= shot && camera->IsCommitted()) return true;
    client.Step(1);
  }
  return false;
}

// What the intro's sample trucks draw on their "camo" selection, at the entity's damage: the
// texture and material of the selection's first section in the draw's own copy.
std::string CamoLook(EntityAI& truck) {
  LODShape* model = truck.GetShape();
  const ShapeUsed level = model ? model->LevelLocked(0) : ShapeUsed();
  if (!level.GetShape()) return "no level";
  const int camo = level->FindNamedSel("camo");
  if (camo < 0 || level->NamedSel(camo).Sections().Size() == 0) return "no camo";
  AnimationContext context;
  truck.Animate(context, 0, false, nullptr, 100.0f);
  const ShapeSection& s = context.Section(*level.GetShape(), level->NamedSel(camo).Sections()[0]);
  return std::string(s.texture ? s.texture->GetName().CStr() : "") + " " + (s.material ? s.material->GetName().CStr() : "");
}

double MeanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); i++)
    for (int shift : {0, 8, 16}) sum += std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
  return sum / (3.0 * static_cast<double>(a.size()));
}

TEST(IntroCamera, TheIntroScriptsCameraCarriesTheViewAndMovesItOverTheIsland) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  test_support::InProcessClient client;
  std::string why;
  ASSERT_TRUE(client.Start({}, &why)) << why;
  ASSERT_EQ(TheWorld->GetMode(), World::kModeIntro);

  // The intro's two trucks parked on the village's lane wear the camouflage paint; the second,
  // placed at 0.4 health, shows its damaged paint. The shared model keeps its own texture. The
  // third truck drives the island's road north of the harbour, and the patrol walks the meadow
  // east of the helicopter.
  std::vector<EntityAI*> trucks;
  EntityAI* driving = nullptr;
  std::vector<Entity*> patrol;
  TheWorld->GetVehicles().ForEach([&](Entity* e) {
    const EntityType* type = e->GetEntityType();
    if (!type) return;
    if (type->GetName() == "SampleTruck") {
      if (e->Position().x > 1000.0f) {
        driving = DynCast<EntityAI>(e);
      } else {
        trucks.push_back(DynCast<EntityAI>(e));
      }
    }
    const Vector3 p = e->Position();
    if (type->GetName() == "SampleSoldier" && std::hypot(p.x - 895.0f, p.z - 1595.0f) < 30.0f) patrol.push_back(e);
  });
  ASSERT_EQ(trucks.size(), 2u);
  ASSERT_NE(driving, nullptr);
  ASSERT_EQ(patrol.size(), 3u);
  const Vector3 truckStart = driving->Position();
  std::vector<Vector3> patrolStart;
  for (Entity* e : patrol) patrolStart.push_back(e->Position());
  ASSERT_TRUE(trucks[1]->GetAIType()->HasWoundTextures());
  EXPECT_EQ(trucks[1]->GetAIType()->_woundInfo->textures.Size(), 2);
  EXPECT_EQ(trucks[1]->GetAIType()->_woundInfo->materials.Size(), 1);
  EXPECT_FLOAT_EQ(trucks[0]->GetTotalDamage(), 0.0f);
  EXPECT_NEAR(trucks[1]->GetTotalDamage(), 0.6f, 1e-6f);
  EXPECT_EQ(CamoLook(*trucks[0]), "samples\\data\\camo_co.tac samples\\data\\model.kvmat");
  EXPECT_EQ(CamoLook(*trucks[1]), "samples\\data\\truck_damaged_co.tac samples\\data\\model_damaged.kvmat");
  {
    const ShapeUsed level = trucks[1]->GetShape()->LevelLocked(0);
    const int camo = level->FindNamedSel("camo");
    ASSERT_GE(camo, 0);
    EXPECT_STREQ(level->Sections()[level->NamedSel(camo).Sections()[0]].texture->GetName().CStr(),
                 "samples\\data\\truck_co.tac");
  }

  ASSERT_TRUE(StepUntilShot(client, 0)) << "the intro's camera never took its first shot";
  CameraHolder* camera = IntroCamera();
  ASSERT_NE(camera, nullptr);
  // The script's effect puts the view on its camera.
  ASSERT_NE(TheWorld->GetCameraEffect(), nullptr);
  const Vector3 first = camera->Position();
  const std::vector<uint32_t> before = client.SavePicture("intro_first");
  ASSERT_FALSE(before.empty());
  // The first shot holds while the scene settles: the picture is of the camera's first place.
  EXPECT_EQ(std::lround(MissionVariable("introshot").GetScalar()), 0);
  EXPECT_EQ(camera->Position(), first);

  ASSERT_TRUE(StepUntilShot(client, 1)) << "the intro's camera never finished its first move";
  ASSERT_EQ(IntroCamera(), camera);
  const Vector3 second = camera->Position();
  EXPECT_GT((second - first).Size(), 50.0f);
  const std::vector<uint32_t> after = client.SavePicture("intro_moved");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_GT(MeanDifference(before, after), 10.0) << client.ProfileFolder();

  // Meanwhile the truck has driven off along the road and the patrol has walked towards its
  // first waypoint, every one of the three.
  EXPECT_GT((driving->Position() - truckStart).Size(), 30.0f);
  for (size_t i = 0; i < patrol.size(); i++) EXPECT_GT((patrol[i]->Position() - patrolStart[i]).Size(), 10.0f) << i;
}

}  // namespace
