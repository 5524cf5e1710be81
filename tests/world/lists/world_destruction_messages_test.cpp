// Destruction effects over an in-process session: the peer shows the effects of an object that
// the sending machine owns, and refuses those of an object the sender does not own; the server's
// notice of a destroyed landscape object shows its destruction's final state at once.

#include <gtest/gtest.h>

#include <memory>

#include "config/main/main_config.hpp"
#include "entity/network/replication_services.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/destruction/destruction_effects.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

class DestructionSenderWorld : public ReplicationServices {};

// A landscape house whose type sinks it when destroyed.
class SinkingHouse : public Object {
public:
  SinkingHouse() : Object(new LODShape("data\\house.p3d", 50000.0f, "building", 8.0f), 3, ObjectId::Static(3, 4, 5), true) {
    DestructionEffectRecord sink;
    sink.simulation = "destroy";
    sink.type = "Sink";
    sink.intensity = sink.interval = sink.lifeTime = 1.0f;
    records_.Add(sink);
    SetDestructionKind(DestructBuilding);
    SetPosition(Vector3(160, 0, 210));
  }
  const AutoArray<DestructionEffectRecord>* GetDestructionEffectsDescription() const override { return &records_; }

private:
  AutoArray<DestructionEffectRecord> records_;
};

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

TEST_F(DestructionMessages, TheServersNoticeOfADestroyedHouseShowsItsFinalStateAtOnce) {
  MainConfig().Clear();
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgDestructPos { class Sink { timeBeforeHiding = 2; hideDuration = 4; }; };"), 0);
  Ref<SinkingHouse> house(new SinkingHouse);
  landscape_->AddObject(house);

  // A client's notice is refused: the house stands.
  sender_.StaticObjectDestructed(house, true, true);
  receiver_->ProcessIncoming();
  EXPECT_FALSE(house->IsDead());
  EXPECT_TRUE(log_.AnyContains("refused: not from the server"));

  // The server's: the house is destroyed, sunk and its effects are over, without a step.
  sender_.SetServer(true);
  sender_.StaticObjectDestructed(house, true, true);
  EXPECT_EQ(sender_.SentCount(NMTStaticObjectDestructed), 2);
  receiver_->ProcessIncoming();
  EXPECT_TRUE(house->IsDead());
  EXPECT_EQ(house->GetDestroyPhaseByte(), 255);
  auto* effects = dynamic_cast<DestructionEffects*>(house->GetDestructionEffects());
  ASSERT_NE(effects, nullptr);
  EXPECT_TRUE(effects->IsExploded());
  EXPECT_TRUE(effects->IsDeleted());
  MainConfig().Clear();
}

}  // namespace
}  // namespace world_test
