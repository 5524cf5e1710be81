// The shot's creation message 74 through the session's byte form: the remote shot it makes,
// and the messages that must make none.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "entity/entity_type.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/destruction/placed_charges.hpp"
#include "sim/effects/shots/missile.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/effects/shots/shot_messages.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

class ShotMessages : public ::testing::Test {
protected:
  void SetUp() override {
    VehicleTypes().Clear();
    RegisterShotMessages();
    bullet_ = new AmmoType("B_Msg");
    bullet_->simulation = AmmoShotBullet;
    VehicleTypes().Add(bullet_.GetRef());
    truck_ = new EntityType("Truck_Msg");
    VehicleTypes().Add(truck_.GetRef());
    shooter_ = new Entity(truck_.GetRef());
    shooter_->SetNetworkId(NetworkId{3, 7});
  }
  void TearDown() override { VehicleTypes().Clear(); }

  // The message a local bullet sends, through the byte form.
  Ref<NetworkMessageCreateShot> Sent(AmmoType* type) {
    Ref<ShotBullet> shot = new ShotBullet(type, nullptr, false, 0.0f);
    shot->SetParent(shooter_);
    shot->SetNetworkId(NetworkId{3, 21});
    shot->SetPosition(Vector3(10, 2, 30));
    shot->SetSpeed(Vector3(0, 1, 800));
    shot->SetTimeToLive(4.5f);
    NetworkMessageCreateShot message;
    MessageTransferContext context(&message, NMCCreate, true);
    EXPECT_EQ(shot->TransferMsg(context), TMOK);
    const std::vector<uint8_t> bytes = EncodeEntityMessage(message);
    EXPECT_FALSE(bytes.empty());
    Ref<NetworkMessage> decoded = DecodeEntityMessage(bytes.data(), bytes.size());
    return Ref<NetworkMessageCreateShot>(dynamic_cast<NetworkMessageCreateShot*>(decoded.GetRef()));
  }

  test_support::RecordingFrameFunctions log_;
  Ref<AmmoType> bullet_;
  Ref<EntityType> truck_;
  Ref<Entity> shooter_;
};

TEST_F(ShotMessages, APeerFliesTheShotItWasSent) {
  EXPECT_EQ(EntityMessageClass(NMTCreateShot), NMCCreate);
  Ref<NetworkMessageCreateShot> message = Sent(bullet_.GetRef());
  ASSERT_TRUE(message);
  EXPECT_EQ(message->type, RStringCT("B_Msg"));
  EXPECT_EQ(message->parent, (NetworkIdField{3, 7}));
  Ref<Shot> shot = Shot::CreateFromMessage(*message, shooter_.GetRef(), 3, false);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(shot->IsKindOf(ShotBullet::kClassToken));
  EXPECT_FALSE(shot->IsLocal());
  EXPECT_EQ(shot->GetNetworkId(), (NetworkId{3, 21}));
  EXPECT_EQ(shot->GetParent(), shooter_.GetRef());
  EXPECT_EQ(shot->Position(), Vector3(10, 2, 30));
  EXPECT_EQ(shot->Speed(), Vector3(0, 1, 800));
  EXPECT_EQ(shot->GetTimeToLive(), 4.5f);
  // Shots send nothing after their creation, and periodic updates practically never pick one.
  EXPECT_EQ(shot->GetNetworkMessageType(NMCUpdateGeneric), -1);
  EXPECT_EQ(shot->GetUpdateInterval(), 100.0f);
  EXPECT_EQ(shot->GetNetworkMessageType(NMCUpdatePosition), -1);
}

// A peer's life time: not a number or not finite makes no shot; one longer than the kind's own
// is cut to it, so a copy always runs out.
TEST_F(ShotMessages, APeersLifeTimeIsAFiniteTimeWithinItsKinds) {
  bullet_->timeToLive = 3.0f;
  const struct {
    float sent;
    bool made;
    float kept;
  } cases[] = {{2.0f, true, 2.0f},
               {1e30f, true, 3.0f},
               {std::numeric_limits<float>::quiet_NaN(), false, 0.0f},
               {std::numeric_limits<float>::infinity(), false, 0.0f},
               {-1.0f, false, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    Ref<NetworkMessageCreateShot> message = Sent(bullet_.GetRef());
    ASSERT_TRUE(message);
    message->timeToLive = c.sent;
    Ref<Shot> shot = Shot::CreateFromMessage(*message, shooter_.GetRef(), 3, false);
    EXPECT_EQ(bool(shot), c.made);
    if (shot) {
      EXPECT_EQ(shot->GetTimeToLive(), c.kept);
    }
  }
}

// A vehicle class or an unknown name makes no shot, with one report line, and the unknown name
// adds no type to the bank.
TEST_F(ShotMessages, NoShotOfAWrongType) {
  Ref<NetworkMessageCreateShot> message = Sent(bullet_.GetRef());
  ASSERT_TRUE(message);
  for (const char* type : {"Truck_Msg", "B_Nowhere", ""}) {
    log_.Clear();
    NetworkMessageCreateShot m = *message;
    m.type = type;
    EXPECT_FALSE(Shot::CreateFromMessage(m, shooter_.GetRef(), 3, false)) << type;
    EXPECT_EQ(log_.Reports().size(), type[0] ? 1u : 0u) << type;
  }
  EXPECT_EQ(VehicleTypes().Map().Find("B_Nowhere", ""), nullptr);
}

// Who may announce a shot: a client only the shots of a shooter it owns (the machine the message
// came from counts, not the id it gives its shot); the server any, a shot whose shooter is not
// known here too. Each refusal writes one report line.
TEST_F(ShotMessages, OnlyTheShootersOwnerOrTheServerAnnouncesAShot) {
  Ref<NetworkMessageCreateShot> message = Sent(bullet_.GetRef());
  ASSERT_TRUE(message);
  const struct {
    bool withShooter;
    int32_t shotCreator;
    int sender;
    bool server;
    bool made;
  } cases[] = {
      {true, 3, 3, false, true},
      {true, 4, 4, false, false},  // another client, under its own ids
      {true, 3, 4, false, false},  // another client, under the owner's ids
      {false, 3, 3, false, false},
      {false, 2, 2, true, true},
      {true, 2, 2, true, true},
  };
  for (const auto& c : cases) {
    log_.Clear();
    NetworkMessageCreateShot m = *message;
    m.objectCreator = c.shotCreator;
    Ref<Shot> shot = Shot::CreateFromMessage(m, c.withShooter ? shooter_.GetRef() : nullptr, c.sender, c.server);
    EXPECT_EQ(shot.NotNull(), c.made) << c.sender << " " << c.withShooter;
    if (!c.made) {
      EXPECT_EQ(log_.Reports().size(), 1u) << c.sender << " " << c.withShooter;
    }
  }
}

// A peer's announced missile flies on this machine as a missile, not as a plain shell.
TEST_F(ShotMessages, ARemoteMissileIsAMissile) {
  Ref<AmmoType> missile = new AmmoType("M_Msg");
  missile->simulation = AmmoShotMissile;
  VehicleTypes().Add(missile.GetRef());
  Ref<NetworkMessageCreateShot> message = Sent(bullet_.GetRef());
  ASSERT_TRUE(message);
  message->type = "M_Msg";
  Ref<Shot> shot = Shot::CreateFromMessage(*message, shooter_.GetRef(), 3, false);
  ASSERT_TRUE(shot);
  EXPECT_EQ(&shot->GetClassToken(), &Missile::kClassToken);
  EXPECT_FALSE(shot->IsLocal());
  EXPECT_EQ(shot->GetAmmoType(), missile.GetRef());
  EXPECT_EQ(shot->Speed(), Vector3(0, 1, 800));
}

}  // namespace

// A mine's update (137) carries "active" through the byte form; its error is the entity's
// plus 100 while "active" differs from the update last sent.
TEST_F(ShotMessages, AMinesUpdateCarriesItsActiveFlag) {
  Ref<AmmoType> mineType = new AmmoType("Mine_Msg");
  Ref<Mine> mine = new Mine(mineType.GetRef(), nullptr);
  EXPECT_EQ(mine->GetNetworkMessageType(NMCUpdateGeneric), NMTUpdateMine);
  EXPECT_EQ(mine->GetNetworkMessageType(NMCCreate), NMTCreateShot);
  EXPECT_EQ(EntityMessageClass(NMTUpdateMine), NMCUpdateGeneric);

  mine->SetActive(false);
  NetworkMessageUpdateMine sent;
  sent.time = 1000;
  MessageTransferContext sending(&sent, NMCUpdateGeneric, true);
  ASSERT_EQ(mine->TransferMsg(sending), TMOK);
  const std::vector<uint8_t> bytes = EncodeEntityMessage(sent);
  Ref<NetworkMessage> decoded = DecodeEntityMessage(bytes.data(), bytes.size());
  auto* update = dynamic_cast<NetworkMessageUpdateMine*>(decoded.GetRef());
  ASSERT_TRUE(update);
  EXPECT_FALSE(update->active);
  Ref<Mine> remote = new Mine(mineType.GetRef(), nullptr);
  remote->SetLocal(false);
  MessageTransferContext receiving(update, NMCUpdateGeneric, false);
  ASSERT_EQ(remote->TransferMsg(receiving), TMOK);
  EXPECT_FALSE(remote->IsActive());

  const float same = mine->CalculateError(NMCUpdateGeneric, sent, 1000);
  mine->SetActive(true);
  EXPECT_FLOAT_EQ(mine->CalculateError(NMCUpdateGeneric, sent, 1000), same + 100.0f);
  NetworkMessageUpdateMine active = *update;
  EXPECT_FLOAT_EQ(update->CalculateError(active), 0.0f);
  active.active = true;
  EXPECT_FLOAT_EQ(update->CalculateError(active), 100.0f);
}
