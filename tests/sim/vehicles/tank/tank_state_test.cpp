// The tank's saved keys, its two update messages, the remote copy's brake and the damage
// queries.

#include <gtest/gtest.h>

#include <string>

#include "audio/abstract_wave.hpp"
#include "audio/sound_system.hpp"
#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/tank/tank_messages.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

std::string SavedTank(TankWithAI& tank, int version) {
  ParamArchiveSave archive(version);
  EXPECT_EQ(tank.Serialize(archive), LSOK);
  QOStrStream out;
  EXPECT_TRUE(archive.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

LSError LoadedTank(TankWithAI& tank, const std::string& text) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad archive;
  EXPECT_TRUE(archive.LoadStream(in));
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = tank.Serialize(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return tank.Serialize(archive);
}

// Removes the line "key=...;" from an archive text.
std::string WithoutKey(std::string text, const char* key) {
  const size_t at = text.find(std::string(key) + "=");
  if (at == std::string::npos) return text;
  const size_t end = text.find('\n', at);
  return text.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

class TankState : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTankMessages();
    type_ = new TankType("Tank");
    for (const char* name : {"HitHull", "HitEngine", "HitLTrack", "HitRTrack"}) {
      const int i = type_->AddHitPoint("", 1.0f, -1);
      type_->HitPointAt(i).name = RStringCT(name);
    }
    type_->InitShape();
    tank_ = NewTank();
  }
  Ref<TankWithAI> NewTank() { return Ref<TankWithAI>(new TankWithAI(type_.GetRef(), 0, 1)); }
  Ref<TankType> type_;
  Ref<TankWithAI> tank_;
};

TEST_F(TankState, TheSevenKeysRoundTripAndTheFireDustTimersMustExist) {
  tank_->thrustLWanted = 1.0f;
  tank_->thrustRWanted = 0.5f;
  tank_->thrustL = 1.0f;
  tank_->thrustR = -0.25f;
  tank_->turnSpeedWanted = 0.125f;
  tank_->invFireDustTimeTotal = 0.5f;
  tank_->fireDustTimeLeft = 0.75f;
  const std::string text = SavedTank(*tank_, 1);
  Ref<TankWithAI> loaded = NewTank();
  ASSERT_EQ(LoadedTank(*loaded, text), LSOK);
  EXPECT_EQ(loaded->thrustLWanted, 1.0f);
  EXPECT_EQ(loaded->thrustRWanted, 0.5f);
  EXPECT_EQ(loaded->thrustL, 1.0f);
  EXPECT_EQ(loaded->thrustR, -0.25f);
  EXPECT_EQ(loaded->turnSpeedWanted, 0.125f);
  EXPECT_EQ(loaded->invFireDustTimeTotal, 0.5f);
  EXPECT_EQ(loaded->fireDustTimeLeft, 0.75f);
  // The thrusts default; either dust timer missing is an error.
  Ref<TankWithAI> defaults = NewTank();
  defaults->thrustR = 0.9f;
  ASSERT_EQ(LoadedTank(*defaults, WithoutKey(WithoutKey(text, "thrustR"), "thrustLWanted")), LSOK);
  EXPECT_EQ(defaults->thrustR, 0.0f);
  EXPECT_EQ(defaults->thrustLWanted, 0.0f);
  for (const char* key : {"invFireDustTimeTotal", "fireDustTimeLeft"}) {
    Ref<TankWithAI> missing = NewTank();
    EXPECT_NE(LoadedTank(*missing, WithoutKey(text, key)), LSOK) << key;
  }
  // Archives of the add-on format hold none of the tank's keys.
  const std::string old = SavedTank(*tank_, 0x10001);
  EXPECT_EQ(old.find("thrustLWanted"), std::string::npos);
  EXPECT_EQ(old.find("fireDustTimeLeft"), std::string::npos);
  // A saved thrust out of the tracks' range comes back within it.
  Ref<TankWithAI> wild = NewTank();
  std::string bad = WithoutKey(text, "thrustL");
  bad += "thrustL=7;\n";
  ASSERT_EQ(LoadedTank(*wild, bad), LSOK);
  EXPECT_EQ(wild->thrustL, 1.0f);
}

TEST_F(TankState, ThePositionUpdateTravelsAsBytesAndItsErrorCountsTheWishes) {
  tank_->rpmWanted = 0.75f;
  tank_->thrustLWanted = 0.5f;
  tank_->thrustRWanted = -0.5f;
  NetworkMessageUpdatePositionTank position;
  MessageTransferContext send(&position, NMCUpdatePosition, true);
  ASSERT_EQ(tank_->TransferMsg(send), TMOK);
  const std::vector<uint8_t> bytes = EncodeEntityMessage(position);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetNetworkMessageType(), NMTUpdatePositionTank);
  Ref<TankWithAI> copy = NewTank();
  MessageTransferContext receive(back.GetRef(), NMCUpdatePosition, false);
  ASSERT_EQ(copy->TransferMsg(receive), TMOK);
  EXPECT_NEAR(copy->rpmWanted, 0.75f, 0.01f);
  EXPECT_NEAR(copy->thrustLWanted, 0.5f, 0.01f);
  EXPECT_NEAR(copy->thrustRWanted, -0.5f, 0.01f);
  EXPECT_EQ(tank_->GetNetworkMessageType(NMCUpdateGeneric), NMTUpdateTank);
  EXPECT_EQ(tank_->GetNetworkMessageType(NMCUpdatePosition), NMTUpdatePositionTank);
  EXPECT_EQ(EntityMessageClass(NMTUpdateTank), NMCUpdateGeneric);
  // Two messages 0.1 apart in thrustLWanted differ by 1.
  NetworkMessageUpdatePositionTank a, b;
  b.thrustLWanted = 0.1f;
  EXPECT_FLOAT_EQ(a.CalculateError(b), 1.0f);
  // The tank against the message it sent: its wish moved by 0.1 since.
  const float base = tank_->CalculateError(NMCUpdatePosition, position, 0);
  tank_->thrustRWanted = -0.4f;
  EXPECT_NEAR(tank_->CalculateError(NMCUpdatePosition, position, 0) - base, 1.0f, 1e-5f);
}

// The general update is the ground vehicle's: the brake flag travels and counts 100 in the error.
TEST_F(TankState, TheGeneralUpdateCarriesTheBrakeFlag) {
  tank_->pilotBrake = true;
  NetworkMessageUpdateTank update;
  MessageTransferContext send(&update, NMCUpdateGeneric, true);
  ASSERT_EQ(tank_->TransferMsg(send), TMOK);
  const std::vector<uint8_t> bytes = EncodeEntityMessage(update);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetNetworkMessageType(), NMTUpdateTank);
  Ref<TankWithAI> copy = NewTank();
  copy->pilotBrake = false;
  MessageTransferContext receive(back.GetRef(), NMCUpdateGeneric, false);
  ASSERT_EQ(copy->TransferMsg(receive), TMOK);
  EXPECT_TRUE(copy->pilotBrake);
  NetworkMessageUpdateTank a, b;
  b.pilotBrake = true;
  EXPECT_FLOAT_EQ(a.CalculateError(b), 100.0f);
  const float base = tank_->CalculateError(NMCUpdateGeneric, update, 0);
  tank_->pilotBrake = false;
  EXPECT_FLOAT_EQ(tank_->CalculateError(NMCUpdateGeneric, update, 0) - base, 100.0f);
}

TEST_F(TankState, AReceivedDriveReleasesTheRemoteCopysBrakeOnlyAtSpeed) {
  struct Case {
    float rpm, left, right, speed;
    bool released;
  };
  const Case cases[] = {
      {0.6f, 0.5f, 0.5f, 3.0f, true},    // driving at 3 m/s
      {0.6f, 0.5f, 0.5f, 2.0f, false},   // not above 2 m/s
      {0.6f, -0.5f, -0.5f, -3.0f, true}, // reversing at speed
      {0.4f, 0.5f, 0.5f, 3.0f, false},   // engine idling
      {0.6f, 0.5f, 0.1f, 3.0f, false},   // one track barely driven
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    Ref<TankWithAI> copy = NewTank();
    copy->SetSpeed(Vector3(0, 0, c.speed));
    copy->pilotBrake = true;
    NetworkMessageUpdatePositionTank message;
    message.rpmWanted = c.rpm;
    message.thrustLWanted = c.left;
    message.thrustRWanted = c.right;
    MessageTransferContext receive(&message, NMCUpdatePosition, false);
    ASSERT_EQ(copy->TransferMsg(receive), TMOK);
    EXPECT_EQ(copy->pilotBrake, !c.released);
    EXPECT_EQ(copy->thrustLWanted, c.left);
  }
}

TEST_F(TankState, AnUpdateFromAMachineThatDoesNotOwnTheTankIsIgnored) {
  InProcessMachine host(2, nullptr), client(3, nullptr);
  InProcessMachine::Connect(host, client);
  client.CreateVehicle(tank_.GetRef(), 0, RStringCT(""), -1);
  tank_->thrustLWanted = 0.25f;
  NetworkMessageUpdatePositionTank update;
  update.objectCreator = tank_->GetNetworkId().creator;
  update.objectId = tank_->GetNetworkId().id;
  update.rpmWanted = 1.5f;
  update.thrustLWanted = -1.0f;
  const std::vector<uint8_t> bytes = EncodeEntityMessage(update);
  test_support::RecordingFrameFunctions log;
  EXPECT_FALSE(client.ReceiveBytes(bytes.data(), bytes.size()));
  EXPECT_TRUE(log.AnyContains("Update of unknown object")) << "refused for another reason";
  EXPECT_EQ(tank_->thrustLWanted, 0.25f);
}

TEST_F(TankState, BrokenPartsKeepTheTankFromMoving) {
  const auto hit = [&](TankWithAI& tank, const char* name) { tank.SetHit(nullptr, type_->FindHitPointIndex(name), 1.0f, false); };
  EXPECT_TRUE(tank_->IsAbleToMove());
  struct Case {
    const char* hit;
    bool allowed;  // crew may stay in immobile vehicles
    bool able;
  };
  const Case cases[] = {{"HitHull", false, false}, {"HitHull", true, false}, {"HitLTrack", false, false},
                        {"HitLTrack", true, true}, {"HitEngine", false, false}, {"HitRTrack", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hit);
    Ref<TankWithAI> tank = NewTank();
    tank->SetAllowCrewInImmobile(c.allowed);
    hit(*tank, c.hit);
    // The AI asks through the crewed vehicle.
    const Transport& asTransport = *tank;
    EXPECT_EQ(asTransport.IsAbleToMove(), c.able);
  }
  hit(*tank_, "HitLTrack");
  EXPECT_FLOAT_EQ(tank_->HitZoneDamage(2), 1.0f);
  EXPECT_EQ(tank_->HitZoneDamage(3), 0.0f);
  EXPECT_EQ(tank_->HitZoneDamage(4), 0.0f) << "no gunner's turret";
}

TEST_F(TankState, TheGunnersTurretHasTheLastTwoHitZonesAndABrokenGunCannotAct) {
  for (const char* name : {"HitTurret", "HitGun"}) {
    const int i = type_->AddHitPoint("", 1.0f, -1);
    type_->HitPointAt(i).name = RStringCT(name);
  }
  auto* turretType = new TurretType(true);
  turretType->hitTurret = type_->FindHitPointIndex("HitTurret");
  turretType->hitGun = type_->FindHitPointIndex("HitGun");
  tank_ = NewTank();
  Turret* turret = tank_->AddTurret(turretType);
  tank_->SetHit(nullptr, turretType->hitTurret, 0.25f, false);
  tank_->SetHit(nullptr, turretType->hitGun, 0.5f, false);
  EXPECT_FLOAT_EQ(tank_->HitZoneDamage(4), 0.25f);
  EXPECT_FLOAT_EQ(tank_->HitZoneDamage(5), 0.5f);
  EXPECT_EQ(tank_->HitZoneDamage(6), 0.0f);

  const TurretContext context = turret->Context();
  EXPECT_TRUE(tank_->IsTurretReady(context));
  // Broken tracks leave the gun able to fire; a broken gun does not.
  tank_->SetHit(nullptr, type_->FindHitPointIndex("HitLTrack"), 1.0f, false);
  EXPECT_TRUE(tank_->IsTurretReady(context));
  tank_->SetHit(nullptr, turretType->hitGun, 1.0f, false);
  EXPECT_FALSE(tank_->IsTurretReady(context));
}

namespace {

class GunnerCameraView : public ArmedViewServices {
public:
  GunnerCameraView() : previous_(SetArmedViewServices(this)) {}
  ~GunnerCameraView() override { SetArmedViewServices(previous_); }
  const Entity* PlayerPerson() const override { return person; }
  const Entity* person = nullptr;

private:
  ArmedViewServices* previous_;
};

}  // namespace

// (hatch: 1 closed, 0 open) the camera's gunner looks out once his hatch is at least half open.
TEST_F(TankState, TheCameraOfAGunnerTurnedInStaysInside) {
  GunnerCameraView view;
  auto* turretType = new TurretType(true);
  tank_ = NewTank();
  Turret* turret = tank_->AddTurret(turretType);
  Ref<Person> gunner(new Person());
  turret->SetGunner(gunner.GetRef());
  auto& state = static_cast<TransportVisualState&>(tank_->CurrentState());
  state.turrets.resize(1);
  view.person = gunner.GetRef();
  const struct {
    float crewHidden;
    bool looksOut;
  } cases[] = {{1.0f, false}, {0.6f, false}, {0.5f, true}, {0.0f, true}};
  for (const auto& c : cases) {
    state.turrets[0].crewHidden = c.crewHidden;
    EXPECT_EQ(tank_->AllowsCameraView(0), c.looksOut) << c.crewHidden;
  }
  // Turned in, but commanding the tank: the commander counts as outside.
  state.turrets[0].crewHidden = 1.0f;
  Ref<Person> commander(new Person());
  commander->SetBrain(new AIBrain(commander.GetRef()));
  commander->SetInVehicle(1);
  commander->SetInVehicleLink(tank_.GetRef());
  tank_->SetEffectiveCommander(commander.GetRef());
  turret->SetGunner(commander.GetRef());
  view.person = commander.GetRef();
  ASSERT_NE(tank_->EffectiveCommanderBrain(), nullptr);
  ASSERT_EQ(tank_->EffectiveCommanderBrain()->GetPerson(), commander.GetRef());
  EXPECT_TRUE(tank_->AllowsCameraView(0));
  turret->SetGunner(nullptr);
  commander->SetInVehicleLink(nullptr);
  commander->SetInVehicle(0);
}

TEST_F(TankState, AGearChangeStartsTheGearSoundOnceWithinItsDistance) {
  type_->gearSound.name = RStringCT("gear.wss");
  type_->gearSound.vol = 1.0f;
  type_->gearSound.freq = 1.0f;
  type_->gearSound.distance = 50.0f;
  const auto listen = [](const Vector3& at) {
    GetSoundSystem()->SetListener(at, Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
  };
  // Too far away: the change is consumed and nothing plays.
  listen(Vector3(0, 0, 80));
  tank_->gearChanged = true;
  tank_->Sound(false, 0.1f);
  EXPECT_FALSE(tank_->gearChanged);
  EXPECT_FALSE(tank_->gearSoundWave);
  // Within reach a wave starts; a change while it plays waits for it to end.
  listen(Vector3(0, 0, 10));
  tank_->gearChanged = true;
  tank_->Sound(false, 0.1f);
  ASSERT_TRUE(tank_->gearSoundWave);
  const Ref<AbstractWave> first = tank_->gearSoundWave;
  EXPECT_STREQ(first->Name().CStr(), "gear.wss");
  tank_->gearChanged = true;
  tank_->Sound(false, 0.1f);
  EXPECT_EQ(tank_->gearSoundWave.GetRef(), first.GetRef());
  EXPECT_TRUE(tank_->gearChanged);
  tank_->gearSoundWave->Stop();
  tank_->Sound(false, 0.1f);
  ASSERT_TRUE(tank_->gearSoundWave);
  EXPECT_NE(tank_->gearSoundWave.GetRef(), first.GetRef());
  tank_->gearSoundWave->Stop();
  tank_->UnloadSounds();
  listen(Vector3(0, 0, 0));
}

// The crew inside feels the engine: its sound's frequency (rpm x pitch x 1.2) and volume
// (a quarter of the two thrusts plus a half) shake them.
TEST_F(TankState, TheCrewIsShakenByTheEnginesSound) {
  DynCast<TankOrCarVisualState>(&tank_->CurrentState())->rpm = 0.5f;
  tank_->enginePitch = 1.0f;
  tank_->thrustL = 1.0f;
  tank_->thrustR = -0.5f;
  float shaking[4] = {};
  tank_->GetVibrations(shaking);
  EXPECT_FLOAT_EQ(shaking[0], 0.5f * 1.2f * 50.0f);
  EXPECT_FLOAT_EQ(shaking[1], (1.5f * 0.25f + 0.5f) * 0.09f);
}

}  // namespace
