// Shots over an in-process session: the receiving machine judges a shot's announcement by the
// machine it came from, as the session hands it over: a client's shot of its own shooter flies
// on the peer, a client's shot without a shooter known there does not, the server's does.

#include <gtest/gtest.h>

#include <memory>

#include "entity/network/replication_services.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/shots/shot.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

class ShotSenderWorld : public ReplicationServices {};

class ShotSession : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    bullet_ = new AmmoType("B_Session");
    bullet_->simulation = AmmoShotBullet;
    VehicleTypes().Add(bullet_.GetRef());
    truck_ = new EntityType("SessionTruck");
    VehicleTypes().Add(truck_.GetRef());
    receiver_ = std::make_unique<InProcessMachine>(3, &GReplicationServices());
    InProcessMachine::Connect(sender_, *receiver_);
  }
  void TearDown() override {
    receiver_.reset();
    WorldTest::TearDown();
    VehicleTypes().Clear();
  }
  // A bullet the sender announces, fired by the shooter (none: no shooter).
  Ref<Shot> Fire(Entity* shooter) {
    Ref<Shot> shot(new ShotBullet(bullet_.GetRef(), nullptr, false, 0.0f));
    shot->SetParent(shooter);
    shot->SetPosition(Vector3(10, 2, 30));
    shot->SetSpeed(Vector3(0, 0, 800));
    sender_.CreateVehicle(shot, 4, RStringCT(), -1);
    receiver_->ProcessIncoming();
    return shot;
  }

  Ref<AmmoType> bullet_;
  Ref<EntityType> truck_;
  ShotSenderWorld senderWorld_;
  InProcessMachine sender_{2, &senderWorld_};
  std::unique_ptr<InProcessMachine> receiver_;
};

TEST_F(ShotSession, TheSenderDecidesWhoMayAnnounceAShot) {
  Ref<Entity> truck(new Entity(truck_.GetRef()));
  sender_.CreateVehicle(truck, 0, RStringCT(), -1);
  receiver_->ProcessIncoming();
  Entity* truckCopy = receiver_->FindObject(truck->GetNetworkId());
  ASSERT_NE(truckCopy, nullptr);

  Ref<Shot> owned = Fire(truck.GetRef());
  auto* copy = DynCast<Shot>(receiver_->FindObject(owned->GetNetworkId()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetParent(), truckCopy);

  Ref<Shot> loose = Fire(nullptr);
  EXPECT_EQ(receiver_->FindObject(loose->GetNetworkId()), nullptr) << "a client's shot without a shooter";

  sender_.SetServer(true);
  Ref<Shot> served = Fire(nullptr);
  EXPECT_NE(receiver_->FindObject(served->GetNetworkId()), nullptr);
}

// A peer's shot flies in the fast list and is registered for its crack and its fly-by past the
// camera, as a local one is.
TEST_F(ShotSession, APeersShotCracksAndFliesByTheCamera) {
  const Vector3 camera = TheScene->GetCamera()->Position();
  TheScene->GetCamera()->SetPosition(Vector3(10, 2, 300));
  sender_.SetServer(true);
  const size_t flybys = world_->FlybyCount();
  const size_t cracks = world_->SupersonicCount();
  Ref<Shot> served = Fire(nullptr);
  auto* copy = DynCast<Shot>(receiver_->FindObject(served->GetNetworkId()));
  ASSERT_NE(copy, nullptr);
  EXPECT_GE(world_->GetFastVehicles().Find(copy), 0);
  EXPECT_EQ(world_->FlybyCount(), flybys + 1);
  EXPECT_EQ(world_->SupersonicCount(), cracks + 1);
  world_->ClearFlybySounds();
  world_->ClearSupersonicEntities();
  TheScene->GetCamera()->SetPosition(camera);
}

}  // namespace
}  // namespace world_test
