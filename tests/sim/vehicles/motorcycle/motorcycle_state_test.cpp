// The motorcycle's two update messages: what they carry through the codec, the plate compared
// without case in the error, the received requests kept in range, and updates from a machine
// that does not own the bike ignored.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/sound_scene.hpp"
#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/sound_lists.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/vehicles/motorcycle/motorcycle_messages.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Fixture for the bike's network messages: each test starts with the messages registered, a new
// type and one bike of it. TransferMsg works both ways, filling a message from the bike or
// applying a message to it, so one process can play sender and receiver without a connection; only
// the ownership test sets up machines.
class BikeMessages : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterMotorcycleMessages();
    type_ = new MotorcycleType("Bike");
    bike_ = NewBike();
  }
  // The cast is unchecked, so it relies on the type creating a Motorcycle, and type_ has to be set
  // first. Calling it again gives a second bike of the same type to act as the receiver.
  Ref<Motorcycle> NewBike() { return Ref<Motorcycle>(static_cast<Motorcycle*>(type_->CreateEntity(0))); }
  Ref<MotorcycleType> type_;
  Ref<Motorcycle> bike_;
};

TEST_F(BikeMessages, TheUpdatesTravelAsBytesWithThePlateAndTheRequests) {
  bike_->plateNumber = RStringCT("AB-123");
  bike_->thrustWanted = 0.5f;
  bike_->turnWanted = -0.25f;
  NetworkMessageUpdateMotorcycle update;
  // The last argument is the direction: true writes the bike's state into the message, false reads
  // the message into the bike.
  MessageTransferContext send(&update, NMCUpdateGeneric, true);
  ASSERT_EQ(bike_->TransferMsg(send), TMOK);
  const std::vector<uint8_t> bytes = EncodeEntityMessage(update);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetNetworkMessageType(), NMTUpdateMotorcycle);
  // The receiver is a new bike that never had these values, so whatever it shows below came
  // through the bytes.
  Ref<Motorcycle> copy = NewBike();
  MessageTransferContext receive(back.GetRef(), NMCUpdateGeneric, false);
  ASSERT_EQ(copy->TransferMsg(receive), TMOK);
  EXPECT_STREQ(copy->plateNumber.CStr(), "AB-123");
  // The requests may come back up to 0.01 off, while the plate has to match exactly.
  EXPECT_NEAR(copy->thrustWanted, 0.5f, 0.01f);
  EXPECT_NEAR(copy->turnWanted, -0.25f, 0.01f);

  NetworkMessageUpdatePositionMotorcycle position;
  MessageTransferContext sendPosition(&position, NMCUpdatePosition, true);
  ASSERT_EQ(bike_->TransferMsg(sendPosition), TMOK);
  const std::vector<uint8_t> positionBytes = EncodeEntityMessage(position);
  back = DecodeEntityMessage(positionBytes.data(), positionBytes.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetNetworkMessageType(), NMTUpdatePositionMotorcycle);
  EXPECT_EQ(EntityMessageClass(NMTUpdatePositionMotorcycle), NMCUpdatePosition);
  EXPECT_EQ(bike_->GetNetworkMessageType(NMCUpdateGeneric), NMTUpdateMotorcycle);
}

TEST_F(BikeMessages, AReceivedPositionThatTurnsTheBikeLeavesAStabilisedTurretsWorldAim) {
  Ref<TurretType> gun(new TurretType(true));
  gun->minTurn = -3.0f;
  gun->maxTurn = 3.0f;
  gun->minElev = -1.0f;
  gun->maxElev = 1.0f;
  Turret* turret = bike_->AddTurret(gun.GetRef());
  turret->SetStabilized(true, M3Identity);
  auto* state = DynCast<TransportVisualState>(bike_->GetVisualState());
  ASSERT_NE(state, nullptr);
  // The aim is read from turrets[0] of the visual state below, so the entry for the one turret has
  // to exist.
  state->turrets.resize(1);
  // The owner's bike faces 0.5 rad to the right of the copy's.
  Matrix3 turned;
  turned.SetRotationY(0.5f);
  bike_->SetTransform(Matrix4P(turned, Vector3(0, 0, 0)));
  NetworkMessageUpdatePositionMotorcycle position;
  MessageTransferContext send(&position, NMCUpdatePosition, true);
  ASSERT_EQ(bike_->TransferMsg(send), TMOK);
  // One bike plays both sides: it is turned, the message is filled, and it is turned back, so that
  // applying the message turns it by 0.5 rad again.
  bike_->SetTransform(Matrix4P(M3Identity, Vector3(0, 0, 0)));
  MessageTransferContext receive(&position, NMCUpdatePosition, false);
  ASSERT_EQ(bike_->TransferMsg(receive), TMOK);
  ASSERT_NEAR(bike_->CurrentState().Orientation().Direction().x, turned.Direction().x, 1e-3f) << "the position arrived";
  // Still looking along the world's z axis, as before the bike turned.
  float elevation = state->turrets[0].xRot, turn = state->turrets[0].yRot;
  // The turret's own angle is relative to the bike, so it has to take up the full 0.5 rad to keep
  // the world aim. The sign is left open here; the conversion below settles it.
  EXPECT_NEAR(std::fabs(turn), 0.5f, 1e-3f);
  // Both angles are converted in place from bike-relative to world, using the new orientation, so
  // 0.5 rad on the turned bike becomes 0.
  Turret::AnglesToWorld(elevation, turn, bike_->CurrentState().Orientation());
  EXPECT_NEAR(turn, 0.0f, 1e-3f);
  EXPECT_NEAR(elevation, 0.0f, 1e-3f);
}

TEST_F(BikeMessages, PlatesDifferingInCaseAreTheSameAndReceivedRequestsStayInRange) {
  NetworkMessageUpdateMotorcycle a, b;
  a.plateNumber = RStringCT("ab-123");
  b.plateNumber = RStringCT("AB-123");
  EXPECT_EQ(a.CalculateError(b), 0.0f);
  b.plateNumber = RStringCT("XY-999");
  b.thrustWanted = 0.5f;
  // The 15 covers both differences together: another plate and a thrust request 0.5 apart.
  EXPECT_FLOAT_EQ(a.CalculateError(b), 15.0f);

  NetworkMessageUpdateMotorcycle update;
  // NaN compares false with every number, so a plain range comparison can let it through. The bike
  // has to end up with thrust 0, and the turn of 4 is cut to 1.
  update.thrustWanted = NAN;
  update.turnWanted = 4.0f;
  MessageTransferContext receive(&update, NMCUpdateGeneric, false);
  ASSERT_EQ(bike_->TransferMsg(receive), TMOK);
  EXPECT_EQ(bike_->thrustWanted, 0.0f);
  EXPECT_EQ(bike_->turnWanted, 1.0f);
}

TEST_F(BikeMessages, AnUpdateFromAMachineThatDoesNotOwnTheBikeIsIgnored) {
  InProcessMachine host(2, nullptr), client(3, nullptr);
  InProcessMachine::Connect(host, client);
  // The client creates the bike and so owns it. This comes before the update is addressed, because
  // the network id is read from the bike afterwards.
  client.CreateVehicle(bike_.GetRef(), 0, RStringCT(""), -1);
  NetworkMessageUpdateMotorcycle update;
  update.objectCreator = bike_->GetNetworkId().creator;
  update.objectId = bike_->GetNetworkId().id;
  update.thrustWanted = 1.0f;
  update.plateNumber = RStringCT("STOLEN");
  const std::vector<uint8_t> bytes = EncodeEntityMessage(update);
  test_support::RecordingFrameFunctions log;
  EXPECT_FALSE(client.ReceiveBytes(bytes.data(), bytes.size()));
  // ReceiveBytes returning false does not tell why, so the log line pins the refusal to the
  // ownership check.
  EXPECT_TRUE(log.AnyContains("Update of unknown object")) << "refused for another reason";
  EXPECT_EQ(bike_->thrustWanted, 0.0f);
  EXPECT_STREQ(bike_->plateNumber.CStr(), "");
}

}  // namespace

namespace {

// A network whose link to the session is lost while `lost` is set.
class StallingNetwork : public INetworkManager {
public:
  // Only the lost flag varies; desync is always false and the text stays as the caller passed it.
  void GetConnectionStatus(bool& lostOut, bool& desync, RStringCT& text) const override {
    lostOut = lost;
    desync = false;
  }
  bool lost = false;
};

TEST(BikeHorn, PlaysOnceWhileItSoundsAndAgainOnceItEnded) {
  Ref<MotorcycleType> type(new MotorcycleType("Bike"));
  Ref<Motorcycle> bike(static_cast<Motorcycle*>(type->CreateEntity(0)));
  WeaponsState weapons;
  // With a single slot, index 0 is the only valid one, which makes -1 and 1 the nearest indices
  // outside on either side.
  weapons.magazineSlots.resize(1);
  Ref<WeaponModeType> mode(new WeaponModeType("Horn"));
  SoundProbab horn;
  horn.name = RStringCT("horn.wss");
  horn.vol = 1.0f;
  horn.freq = 1.0f;
  horn.distance = 100.0f;
  horn.probability = 1.0f;
  mode->soundBegin.Add(horn);
  weapons.magazineSlots[0].weaponMode = mode;
  TurretContext context;
  context.weapons = &weapons;
  SoundScene& scene = GetSoundScene();
  // The scene is shared beyond this test, so sounds are counted relative to this starting value.
  const int before = scene.AddedSoundCount();

  EXPECT_TRUE(bike->FireWeapon(context, 0, nullptr));
  ASSERT_TRUE(bike->HornWave());
  EXPECT_STREQ(bike->HornWave()->Name().CStr(), "horn.wss");
  EXPECT_FALSE(bike->FireWeapon(context, 0, nullptr)) << "still sounding";
  EXPECT_EQ(scene.AddedSoundCount(), before + 1);
  bike->HornWave()->Stop();
  // A stopped horn can be fired again at once, before the scene has run its end callbacks.
  EXPECT_TRUE(bike->FireWeapon(context, 0, nullptr));
  EXPECT_EQ(scene.AddedSoundCount(), before + 2);

  // The scene holds the horn while it sounds; once it has ended and the scene has let it go, the
  // bike's link reads null: the bike never kept it alive.
  ASSERT_TRUE(bike->HornWave());
  bike->HornWave()->Stop();
  scene.RunEndCallbacks();
  scene.ResetEnvironment();
  EXPECT_EQ(bike->HornWave(), nullptr);
  // A null link counts as a horn that is not sounding, so firing starts a new one.
  EXPECT_TRUE(bike->FireWeapon(context, 0, nullptr));
  EXPECT_EQ(scene.AddedSoundCount(), before + 3);
  // The horn is silenced first, so the refusals below cannot come from one that is still sounding.
  bike->HornWave()->Stop();

  // Slots outside the context and a lost connection refuse; nothing plays.
  EXPECT_FALSE(bike->FireWeapon(context, -1, nullptr));
  EXPECT_FALSE(bike->FireWeapon(context, 1, nullptr));
  StallingNetwork network;
  network.lost = true;
  INetworkManager* previous = SetNetworkManager(&network);
  EXPECT_FALSE(bike->FireWeapon(context, 0, nullptr));
  // The network is a local object, so the previous manager goes back before it is destroyed;
  // otherwise the global pointer would dangle for later tests.
  SetNetworkManager(previous);
  EXPECT_EQ(scene.AddedSoundCount(), before + 3);
}

}  // namespace
