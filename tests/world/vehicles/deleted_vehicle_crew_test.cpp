// A vehicle the world deletes lets its crew out first: a boat whose wreck sinks, or that a peer
// asks its owner to delete, goes from the world, and its living crew stays in it.

#include <gtest/gtest.h>

#include <string>

#include "model/lod_shape.hpp"
#include "net/messages/entity_message_records.hpp"
#include "script/evaluator/game_state.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/effects/shots/shot_messages.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/terrain/landscape_fixture.hpp"
#include "tests/world/vehicles/event_log_fixture.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

class DeletedVehicleCrew : public EventLogTest {
protected:
  void SetUp() override {
    EventLogTest::SetUp();
    Ref<LODShape> shape = landscape_test::ModelOf(
        "wreck_boat.t3d", {{landscape_test::BoxGeometry({{{-2, 0, -5}, {2, 2, 5}}}), Resolution::kGeometry}});
    AutoArray<float> masses;
    const int n = shape->GeometryLevel()->NVertices();
    for (int i = 0; i < n; i++) masses.Add(2000.0f / static_cast<float>(n));
    shape->SetMassPoints(masses);
    shape->CalculateMass();
    type_ = new ShipType("WreckBoat");
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    type_->maxSpeed = 36.0f;
    type_->turretTypes = {new TurretType(true)};
    type_->transportSoldier = 2;
    // The shape goes with the type's last entity unless the test keeps it, as a mission does.
    type_->AddShapeRef();
  }
  void TearDown() override {
    Set("log", GameValue());
    world_.reset();
    type_->ReleaseShapeRef();
    WorldTest::TearDown();
  }
  Ref<Person> Soldier(bool withUnit) {
    Ref<Person> person(new Person());
    if (withUnit) person->SetBrain(new AIBrain(person.GetRef()));
    person->SetPosition(Vector3(200, 0, 190));
    world_->AddVehicle(person.GetRef());
    return person;
  }
  Ref<ShipType> type_;
};

// Any deletion: the driver, the gunner and the player's person leave through their units'
// get-out, the rider without a unit is put out at his seat's place; each raises "GetOut" and
// stands in the world's lists alive, and the camera that looked at the boat is back with the
// player's person.
class DeletedVehicleCrewWays : public DeletedVehicleCrew,
                               public ::testing::WithParamInterface<bool (*)(ShipWithAI&, World&)> {};

TEST_P(DeletedVehicleCrewWays, TheCrewStaysInTheWorld) {
  Ref<Person> driver = Soldier(true), gunner = Soldier(true), player = Soldier(true), rider = Soldier(false);
  world_->SetPlayerPerson(player.GetRef());
  // Held here, the wreck outlives the world's lists long enough to run its event handlers.
  Ref<ShipWithAI> boat(new ShipWithAI(type_.GetRef(), 0, 1));
  boat->SetPosition(Vector3(200, 0, 200));
  world_->AddVehicle(boat.GetRef());
  boat->AddEventHandler(EEGetOut, RStringCT("log = log + \"out \" + (_this select 1) + \";\""));
  boat->GetInDriver(driver.GetRef(), true);
  boat->GetInGunner(gunner.GetRef(), true);
  boat->GetInCargo(player.GetRef(), true, 0);
  boat->GetInCargo(rider.GetRef(), true, 1);
  world_->SwitchCameraTo(boat.GetRef(), 0, false);
  world_->SimulateEntities(0.05f);
  for (Person* p : {driver.GetRef(), gunner.GetRef(), player.GetRef(), rider.GetRef()}) {
    ASSERT_TRUE(world_->IsInOutVehicles(p)) << "seated crew is kept out of the lists";
  }
  ASSERT_TRUE(GetParam()(*boat, *world_));
  ASSERT_TRUE(boat->IsDeleted());
  ASSERT_FALSE(world_->IsInVehicleList(boat.GetRef())) << "the deleted boat stayed in the world";

  EXPECT_EQ(TakeLog(), "out driver;out gunner;out cargo;out cargo;");
  for (Person* p : {driver.GetRef(), gunner.GetRef(), player.GetRef(), rider.GetRef()}) {
    SCOPED_TRACE(p == rider.GetRef() ? "without a unit" : "with a unit");
    EXPECT_FALSE(p->IsDead());
    EXPECT_EQ(p->GetInVehicle(), 0);
    EXPECT_EQ(p->GetInVehicleLink(), nullptr);
    EXPECT_TRUE(p->IsFree());
    EXPECT_FALSE(world_->IsInOutVehicles(p));
    EXPECT_TRUE(world_->IsInVehicleList(p));
    EXPECT_LT((p->Position() - Vector3(200, 0, 200)).SquareSize(), 100.0f) << "put out beside the boat";
  }
  EXPECT_EQ(world_->GetCameraObject(), player.GetRef());
}

// A wreck about to go under: it sinks on until it is twice its radius deep, and is deleted.
bool Sink(ShipWithAI& boat, World& world) {
  boat.SetTotalDamage(1.0f);
  boat.sink = 2.0f * boat.GetEntityType()->GetShape()->BoundingSphere() - 0.1f;
  for (int i = 0; i < 40 && world.IsInVehicleList(&boat); i++) {
    boat.SetWaterContact(1);
    boat.SetLandContact(0);
    world.SimulateEntities(0.05f);
  }
  return true;
}

// Another machine asks the owner to delete it.
bool AskedToDelete(ShipWithAI& boat, World& world) {
  struct Finder : NetworkObjectFinder {
    Entity* FindObject(const NetworkId&) const override { return boat; }
    Entity* boat = nullptr;
  } finder;
  finder.boat = &boat;
  NetworkMessageAskForDeleteVehicle request;
  if (!ReceiveAskForDeleteVehicle(request, finder)) return false;
  world.SimulateEntities(0.05f);
  return true;
}

INSTANTIATE_TEST_SUITE_P(Deletions, DeletedVehicleCrewWays, ::testing::Values(&Sink, &AskedToDelete),
                         [](const auto& info) { return std::string(info.param == &Sink ? "Sunk" : "AskedByAPeer"); });

}  // namespace
}  // namespace world_test
