// The damage code inside a running world: the world's own services take the destruction's
// postponed event, its effect entities, the landscape's heights and slopes, the neighbours it
// wakes and the requests for the other machines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../world_fixture.hpp"
#include "config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "model/lod_shape.hpp"
#include "net/network_manager.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/destruction/destruction_effects.hpp"

namespace {

// The network manager's requests, in order.
class RecordingNetwork : public INetworkManager {
public:
  RecordingNetwork() : previous_(SetNetworkManager(this)) {}
  ~RecordingNetwork() override { SetNetworkManager(previous_); }
  void AskForApplyDoDamage(Object* object, Object* killer, const DamageAccumulator& damage,
                           const RStringCT& ammo) override {
    calls.push_back("apply " + std::to_string(damage.total));
  }
  void StaticObjectDestructed(Object* object, bool, bool) override { calls.push_back("destructed"); }
  void CreateVehicle(Entity* entity, int listKind, const RStringCT& name, int id) override {
    calls.push_back("create");
  }
  std::vector<std::string> calls;

private:
  INetworkManager* previous_;
};

class Sleeper : public world_test::TestEntity {
public:
  void WakeUp() override { woken++; }
  int woken = 0;
};

class WorldDamageTest : public world_test::WorldTest {
protected:
  // A static building 10 m high standing on the ground at (60, 0, 60).
  static Ref<Object> StaticBuilding() {
    Ref<LODShape> shape(new LODShape("data\\house.p3d", 50000.0f, "building", 8.0f));
    shape->SetBox(Vector3(-4, -5, -4), Vector3(4, 5, 4));
    shape->SetCenters(Vector3(0, 5, 0), Vector3(0, 5, 0), Vector3(0, 2, 0), Vector3(0, 5, 0));
    shape->SetBoundingSphere(8.0f);
    Ref<Object> o(new Object(shape, 12, ObjectId::Static(1, 1, 1), true));
    o->SetPosition(Vector3(60, 5, 60));
    return o;
  }
};

TEST_F(WorldDamageTest, ADestroyedBuildingGoesThroughTheWorldAndTellsTheSession) {
  RecordingNetwork network;
  Ref<Sleeper> close(new Sleeper);
  close->SetPosition(Vector3(65, 0, 60));
  Ref<Sleeper> far(new Sleeper);
  far->SetPosition(Vector3(80, 0, 60));
  world_->AddVehicle(close.GetRef());
  world_->AddVehicle(far.GetRef());
  const int vehicles = world_->GetVehicles().Size();
  const int animals = world_->GetAnimals().Size();

  Ref<Object> house = StaticBuilding();
  // A blast at its centre whose range takes in the whole house: 0.99 of the hit, weighed by the
  // armour of a model that names none (200).
  house->DamageAtWorldPosition(nullptr, nullptr, nullptr, house->Position(), 400.0f, 100.0f);
  // The damage waits in the world's queue; the session hears of it at once.
  EXPECT_EQ(house->GetTotalDamage(), 0.0f);
  EXPECT_EQ(network.calls, std::vector<std::string>{"apply 1.980000"});
  world_->ProcessPostponedEvents();
  EXPECT_FLOAT_EQ(house->GetTotalDamage(), 1.98f);

  // The marker joined the distributed list (Animals); a landscape object's effects are not
  // announced.
  EXPECT_EQ(world_->GetVehicles().Size(), vehicles);
  ASSERT_EQ(world_->GetAnimals().Size(), animals + 1);
  ObjectDestructed* marker = nullptr;
  world_->GetAnimals().ForEach([&](Entity* e) {
    if (ObjectDestructed* m = DynCast<ObjectDestructed>(e)) marker = m;
  });
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->GetObject(), house.GetRef());
  EXPECT_EQ(network.calls, std::vector<std::string>{"apply 1.980000"});
  // Only the neighbour that the destroyed building reaches is woken.
  EXPECT_EQ(close->woken, 1);
  EXPECT_EQ(far->woken, 0);

}

// A soldier type whose model (written by the tests' editable-model writer) has a hit-points
// level with the selections "head" and "body" and fire-geometry components of the same names.
TEST_F(WorldDamageTest, AHitOnASoldierDamagesTheHitPointItLandsOn) {
  struct ForgetTypes {
    ForgetTypes() {
      VehicleTypes().Clear();
      MainConfig().Clear();
    }
    ~ForgetTypes() {
      VehicleTypes().Clear();
      MainConfig().Clear();
    }
  } forgetTypes;
  ASSERT_EQ(config_test::ParseText(
                MainConfig(),
                "class CfgVehicles { class Soldier { scope = 2; model = \"\"; simulation = \"soldier\"; armor = 1; destrType = 5;"
                " autocenter = 0; class HitPoints {"
                " class HitHead { name = \"head\"; armor = 1; material = -1; passThrough = 1; convexComponent = \"head\"; };"
                " class HitBody { name = \"body\"; armor = 1; material = -1; passThrough = 1; convexComponent = \"body\"; };"
                " }; }; };"),
            0);
  const std::string model = std::string(VIEWER_EDITABLE_DIR) + "/soldier_hitpoints.t3d";
  Ref<Entity> soldier(world_->CreateVehicleWithID("Soldier", model.c_str(), 0));
  ASSERT_NE(soldier.GetRef(), nullptr);
  ASSERT_NE(soldier->GetShape(), nullptr);
  ASSERT_GE(soldier->GetShape()->FindHitpoints(), 0);
  // The type found its hit points in the model: their selections and their components.
  const EntityType* type = soldier->GetEntityType();
  ASSERT_EQ(type->HitPoints().Size(), 2);
  const int head = type->FindHitPoint("HitHead"), body = type->FindHitPoint("HitBody");
  EXPECT_GE(type->HitPoints()[head].selection, 0);
  EXPECT_GE(type->HitPoints()[body].selection, 0);
  ASSERT_EQ(type->HitPoints()[head].convexComponents.Size(), 1);
  ASSERT_EQ(type->HitPoints()[body].convexComponents.Size(), 1);
  EXPECT_NE(type->HitPoints()[head].convexComponents[0], type->HitPoints()[body].convexComponents[0]);

  // The type keeps the model where the file put it ("autocenter" = 0): the head is 1.7 m up.
  EXPECT_EQ(soldier->GetShape()->BoundingCenter(), Vector3(0, 0, 0));
  soldier->SetPosition(Vector3(10, 0, 10));
  // A hit at the head: the head takes it, the body only what reaches it from 0.5 m away.
  soldier->DamageAtWorldPosition(nullptr, nullptr, nullptr, Vector3(10, 1.7f, 10), 0.5f, 0.3f);
  world_->ProcessPostponedEvents();
  EXPECT_NEAR(soldier->GetHitDamageRaw(head), 0.5f, 1e-4f);
  EXPECT_GT(soldier->GetHitDamageRaw(body), 0.0f);
  EXPECT_LT(soldier->GetHitDamageRaw(body), 0.1f);
  EXPECT_GT(soldier->GetTotalDamage(), 0.0f);
  // A direct hit on the body's component goes to the body alone.
  DamageAccumulator direct;
  EXPECT_EQ(soldier->DamageHitPoint(direct, type->HitPoints()[body].convexComponents[0], 0.25f), 1.0f);
  ASSERT_EQ(direct.hits.Size(), body + 1);
  EXPECT_EQ(direct.hits[body], 0.25f);
}

TEST_F(WorldDamageTest, HeightsAndSlopesComeFromTheLandscape) {
  // Heights rise by 10 m per 50 m cell along x and fall by 5 m per cell along z.
  landscape_->InitTerrainGrid(8, 50.0f);
  for (int z = 0; z < 8; z++) {
    for (int x = 0; x < 8; x++) landscape_->SetHeight(x, z, 10.0f * static_cast<float>(x) - 5.0f * static_cast<float>(z));
  }
  DamageServices& services = GDamageServices();
  float dX = 0.0f;
  float dZ = 0.0f;
  const float y = services.SurfaceY(160.0f, 140.0f, &dX, &dZ);
  EXPECT_FLOAT_EQ(y, landscape_->SurfaceY(160.0f, 140.0f));
  EXPECT_NEAR(dX, 0.2f, 1e-3f);
  EXPECT_NEAR(dZ, -0.1f, 1e-3f);
  EXPECT_EQ(services.LandGrid(), 50.0f);
}

}  // namespace
