// Destruction effects over an in-process session: the peer shows the effects of an object that
// the sending machine owns, and refuses those of an object the sender does not own.

#include <gtest/gtest.h>

#include <memory>

#include "armed/vehicle_type_bank.hpp"
#include "effects/destruction_effects.hpp"
#include "effects/effect_kinds.hpp"
#include "entity/network/replication_services.hpp"
#include "network/in_process/in_process_network.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

class DestructionSenderWorld : public ReplicationServices {};

class DestructionMessages : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterEffectsEntityKinds();
    truck_ = new EntityType("NetWreck");
    VehicleTypes().Add(truck_);
    receiver_ = std::make_unique<InProcessMachine>(3, &GReplicationServices());
    InProcessMachine::Connect(sender_, *receiver_);
  }
  void TearDown() override {
    receiver_.reset();
    WorldTest::TearDown();
    VehicleTypes().Clear();
  }
  // The sender's effects of the object, announced to the receiver, which then handles them.
  Ref<DestructionEffects> Announce(Object* object) {
    Ref<DestructionEffects> effects(new DestructionEffects(AutoArray<DestructionEffectRecord>(), nullptr, object, 1,
                                                           0.03f, 1, 0.03f, 1, nullptr, true));
    sender_.CreateVehicle(effects, 1, RStringCT(), -1);
    EXPECT_EQ(sender_.SentCount(NMTCreateDestructionEffects), sent_ += 1);
    receiver_->ProcessIncoming();
    return effects;
  }

  Ref<EntityType> truck_;
  DestructionSenderWorld senderWorld_;
  InProcessMachine sender_{2, &senderWorld_};
  std::unique_ptr<InProcessMachine> receiver_;
  int sent_ = 0;
};

TEST_F(DestructionMessages, OnlyTheObjectsOwnerShowsItsDestruction) {
  Ref<Entity> own(new Entity(truck_.GetRef()));
  sender_.CreateVehicle(own, 0, RStringCT(), -1);
  receiver_->ProcessIncoming();
  Ref<DestructionEffects> accepted = Announce(own);
  EXPECT_NE(receiver_->FindObject(accepted->GetNetworkId()), nullptr);

  // The receiver's own truck, named by a sender that does not own it.
  Ref<Entity> theirs(new Entity(truck_.GetRef()));
  receiver_->CreateVehicle(theirs, 0, RStringCT(), -1);
  Ref<Entity> claimed(new Entity(truck_.GetRef()));
  claimed->SetNetworkId(theirs->GetNetworkId());
  Ref<DestructionEffects> refused = Announce(claimed);
  EXPECT_EQ(receiver_->FindObject(refused->GetNetworkId()), nullptr);
}

}  // namespace
}  // namespace world_test
