// The helicopter's saved keys and its stop logic.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

std::string SavedHeli(HelicopterAuto& heli, int version) {
  ParamArchiveSave archive(version);
  EXPECT_EQ(heli.Serialize(archive), LSOK);
  QOStrStream out;
  EXPECT_TRUE(archive.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

LSError LoadedHeli(HelicopterAuto& heli, const std::string& text) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad archive;
  EXPECT_TRUE(archive.LoadStream(in));
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = heli.Serialize(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return heli.Serialize(archive);
}

class HeliState : public ::testing::Test {
protected:
  void SetUp() override { type_ = new HelicopterType("Heli"); }
  Ref<HelicopterAuto> NewHeli() { return Ref<HelicopterAuto>(new HelicopterAuto(type_.GetRef(), nullptr, 1)); }
  Ref<HelicopterType> type_;
};

TEST_F(HeliState, TheKeysRoundTripAndEnumsGoByName) {
  Ref<HelicopterAuto> heli = NewHeli();
  HelicopterVisualState& s = *heli->HeliState();
  s.cyclicForward = 0.25f;
  s.rotorPosition = 3.5f;
  s.gearsUp = 1.0f;
  s.rotorSpeed = 0.75f;
  s.mainRotor = 0.5f;
  heli->rotorSpeedWanted = 0.5f;
  heli->backRotorWanted = -0.25f;
  heli->cyclicAsideWanted = 0.125f;
  heli->pilotGear = false;
  heli->defPilotHeight = 80.0f;
  heli->pilotHeight = 12.0f;
  heli->pilotSpeed = Vector3(1, 2, 3);
  heli->stopPosition = Vector3(10, 0, 20);
  heli->stopMode = StopMode::GetOut;
  heli->stopResult = StopResult::Found;
  heli->state = HelicopterAutopilotState::ALIGN;
  heli->hoveringAutopilot = true;
  const std::string text = SavedHeli(*heli, 1);
  for (const char* key : {"stopMode=\"GetOut\"", "stopResult=\"Found\"", "state=\"ALIGN\"", "_pilotHeight=",
                          "_pilotSpeed[]=", "_stopPosition[]=", "pilotGear=0"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;
  }
  Ref<HelicopterAuto> loaded = NewHeli();
  ASSERT_EQ(LoadedHeli(*loaded, text), LSOK);
  const HelicopterVisualState& l = *loaded->HeliState();
  EXPECT_EQ(l.cyclicForward, 0.25f);
  EXPECT_EQ(l.rotorPosition, 3.5f);
  EXPECT_EQ(l.gearsUp, 1.0f);
  EXPECT_EQ(l.rotorSpeed, 0.75f);
  EXPECT_EQ(l.mainRotor, 0.5f);
  EXPECT_EQ(loaded->rotorSpeedWanted, 0.5f);
  EXPECT_EQ(loaded->backRotorWanted, -0.25f);
  EXPECT_EQ(loaded->cyclicAsideWanted, 0.125f);
  EXPECT_FALSE(loaded->pilotGear);
  EXPECT_EQ(loaded->defPilotHeight, 80.0f);
  EXPECT_EQ(loaded->pilotHeight, 12.0f);
  EXPECT_EQ(loaded->pilotSpeed, Vector3(1, 2, 3));
  EXPECT_EQ(loaded->stopPosition, Vector3(10, 0, 20));
  EXPECT_EQ(loaded->stopMode, StopMode::GetOut);
  EXPECT_EQ(loaded->stopResult, StopResult::Found);
  EXPECT_EQ(loaded->state, HelicopterAutopilotState::ALIGN);
  EXPECT_TRUE(loaded->hoveringAutopilot);

  // The add-on format holds none of them.
  const std::string old = SavedHeli(*heli, 0x10001);
  for (const char* key : {"cyclicForward", "rotorSpeedWanted", "_pilotHeight", "stopMode", "hoveringAutopilot"}) {
    EXPECT_EQ(old.find(key), std::string::npos) << key;
  }
}

TEST_F(HeliState, AHandWrittenArchiveTakesTheDefaultsOfMissingKeys) {
  Ref<HelicopterAuto> fresh = NewHeli();
  fresh->state = HelicopterAutopilotState::NEAR;
  fresh->HeliState()->rotorSpeed = 1.0f;
  fresh->rotorSpeedWanted = 1.0f;
  const std::string base = SavedHeli(*fresh, 1);
  // Values equal to their defaults (NEAR, a rotor at speed) are not written.
  for (const char* key : {"state=", "rotorSpeed=", "rotorSpeedWanted="}) {
    EXPECT_EQ(base.find(key), std::string::npos) << key << " in\n" << base;
  }
  const std::string text = base + "mainRotorWanted=0.5;\nstopMode=\"Land\";\n_pilotSpeed[]={0,0,7};\n";
  Ref<HelicopterAuto> heli = NewHeli();
  heli->HeliState()->rotorSpeed = 0.0f;
  heli->rotorSpeedWanted = 0.0f;
  heli->state = HelicopterAutopilotState::FAR;
  ASSERT_EQ(LoadedHeli(*heli, text), LSOK);
  EXPECT_EQ(heli->mainRotorWanted, 0.5f);
  EXPECT_EQ(heli->stopMode, StopMode::Land);
  EXPECT_EQ(heli->pilotSpeed, Vector3(0, 0, 7));
  // Missing: "rotorSpeed" and "rotorSpeedWanted" load 1, "state" NEAR, "_pilotHeight" 2.5.
  EXPECT_EQ(heli->HeliState()->rotorSpeed, 1.0f);
  EXPECT_EQ(heli->rotorSpeedWanted, 1.0f);
  EXPECT_EQ(heli->state, HelicopterAutopilotState::NEAR);
  EXPECT_EQ(heli->pilotHeight, 2.5f);
  EXPECT_TRUE(heli->pilotGear);
}

TEST_F(HeliState, TheWantedStopModeByTheWaitingUnits) {
  Ref<HelicopterAuto> heli = NewHeli();
  const struct {
    bool pilotOut, in, out;
    StopMode ordered, wanted;
  } cases[] = {
      {true, true, true, StopMode::None, StopMode::Land},   // the pilot leaving wins over units getting in
      {false, true, true, StopMode::None, StopMode::GetIn},  // GetIn wins over GetOut
      {false, false, true, StopMode::None, StopMode::GetOut},
      {false, false, false, StopMode::None, StopMode::None},
      {false, true, false, StopMode::Land, StopMode::Land},
      {false, false, true, StopMode::GetIn, StopMode::GetIn},
  };
  for (const auto& c : cases) {
    heli->orderedStopMode = c.ordered;
    EXPECT_EQ(heli->WantedStopMode(c.pilotOut, c.in, c.out), c.wanted) << c.pilotOut << c.in << c.out;
  }
}

TEST_F(HeliState, FieldCostsByTheHeldMode) {
  Ref<HelicopterAuto> heli = NewHeli();
  const int g4 = 4 << 11, g3 = 3 << 11, road = 0x10, lowWater = 1 << 5;
  const struct {
    StopMode held;
    int geography;
    float di, dj, cost;
  } cases[] = {
      {StopMode::None, g4, 0, 0, 10},     // gradient 4 is fine while not landing
      {StopMode::GetIn, g4, 0, 0, 10},
      {StopMode::Land, g4, 0, 0, -1},      // but never in mode Land
      {StopMode::Land, g3 | road, 0, 0, 40},
      {StopMode::None, g3 | road, 3, 4, 9.5f},
      {StopMode::None, lowWater, 0, 0, 5},
      {StopMode::None, 2, 0, 0, -1},       // deep water at the highest point
      {StopMode::None, 1 << 7, 0, 0, -1},  // objects
      {StopMode::None, 4, 0, 0, -1},
  };
  for (const auto& c : cases) {
    heli->stopMode = c.held;
    EXPECT_FLOAT_EQ(heli->FieldStopCost(c.geography, c.di, c.dj), c.cost) << c.geography;
  }
}

// A fixture world for the search: 10 m fields, the geography of each field given.
class FieldWorld : public StopSearchWorld {
public:
  float FieldSize() const override { return 10.0f; }
  bool AreaLoaded(const Vector3&, float) const override { return loaded; }
  bool NearestFreeHelipad(const Vector3& centre, float radius, const Entity&, Vector3& position) const override {
    if (!helipad || (*helipad - centre).Size() > radius) return false;
    position = *helipad;
    return true;
  }
  int Geography(int i, int j) const override {
    asked++;
    const auto it = fields.find({i, j});
    return it == fields.end() ? defaultField : it->second;
  }
  float SurfaceY(float, float) const override { return 0.0f; }
  bool FindFreePosition(Vector3&, const Entity&) const override { return true; }
  bool CanStandAt(int, int, const Entity&) const override { return standable; }
  bool loaded = true;
  bool standable = true;
  const Vector3* helipad = nullptr;
  std::map<std::pair<int, int>, int> fields;
  int defaultField = 4;  // blocked
  mutable int asked = 0;
};

class CountingHeli : public HelicopterAuto {
public:
  using HelicopterAuto::HelicopterAuto;
  void OnStopPositionChanged() override { changes++; }
  int changes = 0;
};

TEST_F(HeliState, TheStopSearch) {
  Ref<CountingHeli> heli(new CountingHeli(type_.GetRef(), nullptr, 1));
  Ref<Person> pilot(new Person());
  pilot->SetBrain(new AIBrain(pilot.GetRef()));
  heli->SetDriver(pilot.GetRef());
  heli->SetPosition(Vector3(5, 0, 5));
  FieldWorld world;

  // A cheap field within 2 fields of the centre ends the search after the first square.
  world.fields[{1, 0}] = 0;
  ASSERT_EQ(heli->FindStopPosition(Vector3(0, 0, 0), 0, world), StopResult::Found);
  EXPECT_EQ(heli->stopPosition, Vector3(15, 0, 5));
  EXPECT_EQ(world.asked, 25);
  // The strategic destination is the centre within max(500 m, the limit); farther away the
  // point 6 s ahead is (here the aircraft's own place, out of reach of the field by 100 m).
  world.fields = {{{10, 0}, 0}};
  EXPECT_EQ(heli->FindStopPosition(Vector3(105, 0, 5), 0, world), StopResult::Found);
  EXPECT_EQ(heli->stopPosition, Vector3(105, 0, 5));
  EXPECT_EQ(heli->FindStopPosition(Vector3(1005, 0, 5), 0, world), StopResult::NotFound);
  EXPECT_EQ(heli->FindStopPosition(Vector3(1005, 0, 5), 800, world), StopResult::NotFound);
  world.fields = {{{100, 0}, 0}};
  EXPECT_EQ(heli->FindStopPosition(Vector3(1005, 0, 5), 1200, world), StopResult::Found);
  EXPECT_EQ(heli->stopPosition, Vector3(1005, 0, 5));
  world.fields = {{{1, 0}, 0}};
  heli->FindStopPosition(Vector3(0, 0, 0), 0, world);
  // A free helipad 400 m away wins over the open ground next to the centre.
  const Vector3 pad(405, 0, 5);
  world.helipad = &pad;
  ASSERT_EQ(heli->FindStopPosition(Vector3(0, 0, 0), 0, world), StopResult::Found);
  EXPECT_EQ(heli->stopPosition, pad);
  world.helipad = nullptr;

  // Moves of 3.9 m and 4.1 m: only the second tells the approach.
  heli->changes = 0;
  heli->stopPosition = Vector3(15, 0, 5 + 3.9f);
  heli->FindStopPosition(Vector3(0, 0, 0), 0, world);
  EXPECT_EQ(heli->changes, 0);
  heli->stopPosition = Vector3(15, 0, 5 + 4.1f);
  heli->FindStopPosition(Vector3(0, 0, 0), 0, world);
  EXPECT_EQ(heli->changes, 1);

  // Nothing usable: NotFound at the aircraft's own position; not loaded: NotReady, nothing kept.
  world.fields.clear();
  EXPECT_EQ(heli->FindStopPosition(Vector3(0, 0, 0), 0, world), StopResult::NotFound);
  EXPECT_EQ(heli->stopPosition, Vector3(5, 0, 5));
  world.loaded = false;
  heli->stopPosition = Vector3(1, 2, 3);
  EXPECT_EQ(heli->FindStopPosition(Vector3(0, 0, 0), 0, world), StopResult::NotReady);
  EXPECT_EQ(heli->stopPosition, Vector3(1, 2, 3));

  // Without a pilot: "No pilot", Found, the old position.
  test_support::RecordingFrameFunctions frame;
  heli->SetDriver(nullptr);
  EXPECT_EQ(heli->FindStopPosition(Vector3(0, 0, 0), 0, world), StopResult::Found);
  EXPECT_EQ(heli->stopPosition, Vector3(1, 2, 3));
  EXPECT_TRUE(frame.AnyContains("No pilot"));
}

TEST(PlaneOrHeliMissiles, TheProxyIndexCountsTheGuidedMagazinesBefore) {
  const PlaneOrHeli::MagazineCount mags[] = {{4, 4, true}, {100, 50, false}, {4, 3, true}};
  EXPECT_EQ(PlaneOrHeli::MissileProxyIndex(mags, 3, 2), 7);
  EXPECT_EQ(PlaneOrHeli::MissileProxyIndex(mags, 3, 0), 4);
  EXPECT_EQ(PlaneOrHeli::MissileProxyIndex(mags, 3, 1), -1);
  EXPECT_EQ(PlaneOrHeli::MissileProxyIndex(mags, 0, 0), -1);
}

// Over a weapons position: the magazines in list order, guided for a missile or the second
// missile kind steered over 10 m or more; a slot whose magazine is not in the list, or empty,
// gives no proxy.
TEST(PlaneOrHeliMissiles, TheProxyIndexOfALoadedSlotWalksThePositionsMagazines) {
  const auto magazineOf = [](const char* name, int count, int kind, float controlRange) {
    Ref<MagazineType> type(new MagazineType(name, count));
    type->ammo = new AmmoType(nullptr);
    type->ammo->simulation = static_cast<AmmoSimulation>(kind);
    type->ammo->maxControlRange = controlRange;
    return type;
  };
  Ref<MagazineType> guided = magazineOf("Guided4", 4, AmmoShotMissile, 10.0f);
  Ref<MagazineType> rockets = magazineOf("Rockets19", 19, AmmoShotMissile, 9.9f);
  Ref<MagazineType> second = magazineOf("Second4", 4, PlaneOrHeli::kAmmoRocketKind, 500.0f);
  const auto loaded = [](MagazineType* type, int ammo) {
    Ref<Magazine> magazine(new Magazine(type));
    magazine->SetAmmo(ammo);
    return magazine;
  };
  WeaponsState weapons;
  weapons.magazines = {loaded(guided.GetRef(), 1), loaded(rockets.GetRef(), 19), loaded(second.GetRef(), 3)};
  Ref<Magazine> stray = loaded(guided.GetRef(), 4);
  weapons.magazineSlots.resize(5);
  weapons.magazineSlots[0].magazine = weapons.magazines[0];
  weapons.magazineSlots[1].magazine = weapons.magazines[1];
  weapons.magazineSlots[2].magazine = weapons.magazines[2];
  weapons.magazineSlots[3].magazine = stray;
  const struct {
    int slot, index;
  } rows[] = {{0, 1}, {1, -1}, {2, 7}, {3, -1}, {4, -1}, {5, -1}, {-1, -1}};
  for (const auto& row : rows) EXPECT_EQ(PlaneOrHeli::GetMissileProxyIndex(weapons, row.slot), row.index) << row.slot;
}

}  // namespace

#include "session/in_process/in_process_network.hpp"
#include "sim/vehicles/helicopter/helicopter_messages.hpp"

namespace {

TEST(HeliMessages, ErrorsByTheItemTable) {
  RegisterHelicopterMessages();
  NetworkMessageUpdateHelicopter a, b;
  const struct {
    void (*change)(NetworkMessageUpdateHelicopter&);
    float error;
  } cases[] = {
      {[](NetworkMessageUpdateHelicopter& m) { m.rotorSpeedWanted = 0.5f; }, 5.0f},
      {[](NetworkMessageUpdateHelicopter& m) { m.state = 3; }, 100.0f},
      {[](NetworkMessageUpdateHelicopter& m) { m.pilotHeight = 2.0f; }, 20.0f},
      {[](NetworkMessageUpdateHelicopter& m) { m.pilotSpeed = Vector3(3, 0, 4); }, 5.0f},
      {[](NetworkMessageUpdateHelicopter& m) { m.stopMode = 1; }, 100.0f},
      {[](NetworkMessageUpdateHelicopter& m) { m.stopResult = 0; }, 100.0f},
      {[](NetworkMessageUpdateHelicopter& m) { m.stopPosition = Vector3(0, 0, 20); }, 2.0f},
      {[](NetworkMessageUpdateHelicopter& m) { m.pilotDirHelper = false; }, 10.0f},
      {[](NetworkMessageUpdateHelicopter& m) { m.pilotGear = true; }, 100.0f},
      {[](NetworkMessageUpdateHelicopter& m) { m.hoveringAutopilot = true; }, 100.0f},
  };
  for (const auto& c : cases) {
    NetworkMessageUpdateHelicopter changed;
    c.change(changed);
    EXPECT_FLOAT_EQ(a.CalculateError(changed), c.error) << c.error;
  }
  EXPECT_FLOAT_EQ(a.CalculateError(b), 0.0f);
  NetworkMessageUpdatePositionHelicopter p, q;
  q.mainRotorWanted = 0.5f;
  q.pilotHeading = -0.25f;
  q.pilotDive = 0.25f;
  EXPECT_FLOAT_EQ(p.CalculateError(q), 10.0f);
}

TEST(HeliMessages, TheUpdatesTravelAsBytesAndABadValueIsNotTaken) {
  RegisterHelicopterMessages();
  Ref<HelicopterType> type(new HelicopterType("Heli"));
  Ref<HelicopterAuto> heli(new HelicopterAuto(type.GetRef(), nullptr, 1));
  heli->pilotSpeed = Vector3(1, 2, 3);
  heli->stopMode = StopMode::GetIn;
  heli->hoveringAutopilot = true;
  NetworkMessageUpdateHelicopter update;
  MessageTransferContext send(&update, NMCUpdateGeneric, true);
  ASSERT_EQ(heli->TransferMsg(send), TMOK);
  const std::vector<uint8_t> bytes = EncodeEntityMessage(update);
  ASSERT_FALSE(bytes.empty());
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetNetworkMessageType(), NMTUpdateHelicopter);
  Ref<HelicopterAuto> copy(new HelicopterAuto(type.GetRef(), nullptr, 1));
  MessageTransferContext receive(back.GetRef(), NMCUpdateGeneric, false);
  ASSERT_EQ(copy->TransferMsg(receive), TMOK);
  EXPECT_EQ(copy->pilotSpeed, Vector3(1, 2, 3));
  EXPECT_EQ(copy->stopMode, StopMode::GetIn);
  EXPECT_TRUE(copy->hoveringAutopilot);
  EXPECT_EQ(heli->GetNetworkMessageType(NMCCreate), NMTCreateHelicopter);
  EXPECT_EQ(heli->GetNetworkMessageType(NMCUpdateGeneric), NMTUpdateHelicopter);
  EXPECT_EQ(heli->GetNetworkMessageType(NMCUpdatePosition), NMTUpdatePositionHelicopter);

  // Values no pilot could set: an unknown state and stop mode, a wish that is no number.
  auto* received = static_cast<NetworkMessageUpdateHelicopter*>(back.GetRef());
  received->state = 9;
  received->stopMode = -1;
  received->rotorSpeedWanted = std::nanf("");
  ASSERT_EQ(copy->TransferMsg(receive), TMOK);
  EXPECT_EQ(copy->stopMode, StopMode::GetIn);
  EXPECT_EQ(copy->state, HelicopterAutopilotState::FAR);
  EXPECT_TRUE(std::isfinite(copy->rotorSpeedWanted));
}

}  // namespace

namespace {

TEST(HeliStopMode, TheUnitsStateDecidesAndAFoundPlaceTakesTheWantedMode) {
  Ref<HelicopterType> type(new HelicopterType("Heli"));
  Ref<HelicopterAuto> heli(new HelicopterAuto(type.GetRef(), nullptr, 1));
  Ref<Person> pilot(new Person());
  auto* unit = new AIBrain(pilot.GetRef());
  pilot->SetBrain(unit);
  heli->SetDriver(pilot.GetRef());
  FieldWorld world;
  world.fields[{0, 0}] = 0;

  // Not stopping: no stop is held.
  heli->stopMode = StopMode::GetIn;
  heli->UpdateStopMode(unit, Vector3(0, 0, 0), 0, world);
  EXPECT_EQ(heli->stopMode, StopMode::None);
  EXPECT_EQ(world.asked, 0);

  // Stopping for a Land order: the place is found and the mode taken.
  unit->SetPlanningState(AIBrain::kPlanStopping);
  heli->Land(StopMode::Land);
  EXPECT_EQ(heli->stopResult, StopResult::NotReady);
  heli->UpdateStopMode(unit, Vector3(0, 0, 0), 0, world);
  EXPECT_EQ(heli->stopMode, StopMode::Land);
  EXPECT_EQ(heli->stopResult, StopResult::Found);
  // The same mode again keeps the place without a search while the aircraft can stand there;
  // once it cannot, the place is searched again, but a stopped unit keeps it anyway.
  world.asked = 0;
  heli->UpdateStopMode(unit, Vector3(0, 0, 0), 0, world);
  EXPECT_EQ(world.asked, 0);
  world.standable = false;
  unit->SetPlanningState(AIBrain::kPlanStopped);
  heli->UpdateStopMode(unit, Vector3(0, 0, 0), 0, world);
  EXPECT_EQ(world.asked, 0);
  unit->SetPlanningState(AIBrain::kPlanStopping);
  heli->UpdateStopMode(unit, Vector3(0, 0, 0), 0, world);
  EXPECT_GT(world.asked, 0);
  EXPECT_EQ(heli->stopResult, StopResult::Found);
  world.standable = true;

  // No place for a GetOut order: the stop is given up and the pilot waits.
  world.fields.clear();
  heli->Land(StopMode::GetOut);
  heli->UpdateStopMode(unit, Vector3(0, 0, 0), 0, world);
  EXPECT_EQ(heli->stopResult, StopResult::NotFound);
  EXPECT_EQ(heli->stopMode, StopMode::Land);
  EXPECT_EQ(unit->GetPlanningState(), AIBrain::kPlanWait);
}

// The landing order, by the pilot's planning state: any mode but None puts him into STOPPING
// unless he stops or stands already; None gives a stop in progress up (nobody waits to get out
// any more and he waits). Without a pilot the order changes nothing.
TEST(HeliStopMode, TheLandingOrderStartsOrGivesUpTheStop) {
  Ref<HelicopterType> type(new HelicopterType("Heli"));
  struct Case {
    int before;
    StopMode mode;
    int after;
    int gettingOut;
  };
  const Case cases[] = {
      {AIBrain::kPlanWait, StopMode::Land, AIBrain::kPlanStopping, 1},
      {AIBrain::kPlanOK, StopMode::GetOut, AIBrain::kPlanStopping, 1},
      {AIBrain::kPlanStopped, StopMode::GetIn, AIBrain::kPlanStopped, 1},
      {AIBrain::kPlanStopping, StopMode::None, AIBrain::kPlanWait, 0},
      {AIBrain::kPlanStopped, StopMode::None, AIBrain::kPlanStopped, 1},
      {AIBrain::kPlanOK, StopMode::None, AIBrain::kPlanOK, 1},
  };
  for (const Case& c : cases) {
    Ref<HelicopterAuto> heli(new HelicopterAuto(type.GetRef(), nullptr, 1));
    Ref<Person> pilot(new Person());
    auto* unit = new AIBrain(pilot.GetRef());
    pilot->SetBrain(unit);
    heli->SetDriver(pilot.GetRef());
    Ref<Person> passenger(new Person());
    passenger->SetBrain(new AIBrain(passenger.GetRef()));
    heli->AddGetOutUnit(passenger->GetBrain());
    unit->SetPlanningState(c.before);
    heli->stopResult = StopResult::Found;
    heli->Land(c.mode);
    EXPECT_EQ(unit->GetPlanningState(), c.after) << c.before << " " << StopModeName(c.mode);
    EXPECT_EQ(heli->GettingOutCount(), c.gettingOut) << c.before << " " << StopModeName(c.mode);
    EXPECT_EQ(heli->orderedStopMode, c.mode);
    EXPECT_EQ(heli->stopResult, c.mode == StopMode::None ? StopResult::Found : StopResult::NotReady);
  }
  Ref<HelicopterAuto> empty(new HelicopterAuto(type.GetRef(), nullptr, 1));
  empty->Land(StopMode::Land);
  EXPECT_EQ(empty->orderedStopMode, StopMode::None);
  EXPECT_EQ(empty->stopResult, StopResult::NotReady);
}

// A supply helicopter whose commander sits in a turret, not at the controls: units queued for
// its supplies make it stop to take them in, and when no place is found the commander, not the
// pilot, is the one who waits.
TEST(HeliStopMode, SupplyCustomersAreTakenInAndTheCommanderWaitsWhenNoPlaceIsFound) {
  Ref<HelicopterType> type(new HelicopterType("Heli"));
  Ref<TurretType> cabin(new TurretType());
  cabin->commanding = 0.5f;
  type->turretTypes = {cabin};
  type->driverIsCommander = false;
  type->_forceSupply = true;
  Ref<HelicopterAuto> heli(new HelicopterAuto(type.GetRef(), nullptr, 1));
  ASSERT_NE(heli->GetSupply(), nullptr);
  ASSERT_EQ(heli->Turrets().size(), 1u);
  const auto crewman = [] {
    Ref<Person> person(new Person());
    person->SetBrain(new AIBrain(person.GetRef()));
    return person;
  };
  Ref<Person> pilot = crewman(), chief = crewman(), customer = crewman();
  heli->SetDriver(pilot.GetRef());
  heli->Turrets()[0]->SetGunner(chief.GetRef());
  AIBrain* unit = pilot->PersonBrain();
  AIBrain* commander = chief->PersonBrain();
  ASSERT_EQ(heli->EffectiveCommanderBrain(), commander);
  commander->SetPlanningState(AIBrain::kPlanOK);
  const int commanderBefore = AIBrain::kPlanOK;

  FieldWorld world;
  world.fields[{0, 0}] = 0;
  unit->SetPlanningState(AIBrain::kPlanStopping);
  heli->GetSupply()->AddWaiting(*heli, customer->PersonBrain());
  ASSERT_EQ(heli->GetSupply()->WaitingCount(), 1);
  heli->UpdateStopMode(unit, Vector3(0, 0, 0), 0, world);
  EXPECT_EQ(heli->stopMode, StopMode::GetIn);
  heli->GetSupply()->RemoveWaiting(customer->PersonBrain());
  heli->UpdateStopMode(unit, Vector3(0, 0, 0), 0, world);
  EXPECT_EQ(heli->stopMode, StopMode::None);
  EXPECT_EQ(commander->GetPlanningState(), commanderBefore);

  // The place is taken and nothing else fits: the stop is given up by the commander.
  world.fields.clear();
  world.standable = false;
  heli->UpdateStopMode(unit, Vector3(0, 0, 0), 0, world);
  EXPECT_EQ(heli->stopResult, StopResult::NotFound);
  EXPECT_EQ(commander->GetPlanningState(), AIBrain::kPlanWait);
  EXPECT_EQ(unit->GetPlanningState(), AIBrain::kPlanStopping);
}

}  // namespace

#include "entity/entity_type.hpp"
#include "terrain/landscape.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

// The landscape's own search: the nearest object of the kind "HeliH" within the radius, by
// horizontal distance; other objects are passed over.
TEST(HeliStopSearchLandscape, TheNearestHelipadInReach) {
  Landscape land{nullptr, nullptr};
  land.InitTerrainGrid(64, 50.0f);
  Landscape* saved = TheLandscape;
  TheLandscape = &land;
  Ref<LODShape> pad = landscape_test::ModelOf(
      "pad.t3d", {{landscape_test::BoxGeometry({{{-5, 0, -5}, {5, 0.1f, 5}}}), Resolution::kGeometry}});
  Ref<EntityType> kind = new EntityPlainType("HeliH");
  Ref<EntityType> other = new EntityPlainType("Crate");
  const auto place = [&](EntityType* type, const Vector3& at) {
    Ref<Entity> e = new Entity(type, pad.GetRef());
    Matrix4P t = M4Identity;
    t.SetPosition(at);
    e->SetTransform(t);
    land.AddObject(e.GetRef());
    return e;
  };
  const Ref<Entity> far = place(kind.GetRef(), Vector3(1400, 0, 1000));
  const Ref<Entity> near = place(kind.GetRef(), Vector3(1000, 30, 1300));
  const Ref<Entity> crate = place(other.GetRef(), Vector3(1010, 0, 1010));
  Ref<HelicopterType> type(new HelicopterType("Heli"));
  Ref<HelicopterAuto> heli(new HelicopterAuto(type.GetRef(), nullptr, 1));
  const StopSearchWorld world;
  Vector3 found;
  ASSERT_TRUE(world.NearestFreeHelipad(Vector3(1000, 200, 1000), 500, *heli, found));
  EXPECT_EQ(found, Vector3(1000, 30, 1300));
  EXPECT_FALSE(world.NearestFreeHelipad(Vector3(1000, 0, 1000), 250, *heli, found));
  // A unit standing on the near pad takes it; the farther one is found instead.
  Ref<EntityAI> parked = new EntityAI(other.GetRef(), pad.GetRef());
  Matrix4P at = M4Identity;
  at.SetPosition(Vector3(1001, 30, 1301));
  parked->SetTransform(at);
  land.AddObject(parked.GetRef());
  ASSERT_TRUE(world.NearestFreeHelipad(Vector3(1000, 200, 1000), 500, *heli, found));
  EXPECT_EQ(found, Vector3(1400, 0, 1000));
  TheLandscape = saved;
}

// The free-position search over the lock cells (a quarter field, 2.5 m here): the nearest cell
// centre whose cell and eight neighbours lie on fields the type can cross, and that nobody
// stands in; nothing within four cells leaves the candidate and answers false.
TEST(HeliStopSearchLandscape, TheFreePositionIsTheNearestCellTheTypeCanStandIn) {
  class LockWorld : public StopSearchWorld {
  public:
    float FieldSize() const override { return 10.0f; }
    int Geography(int i, int j) const override { return blocked.count({i, j}) || allBlocked ? 4 : 0; }
    float SurfaceY(float, float) const override { return 7.0f; }
    bool CellLocked(int i, int j, const Entity&) const override { return locked.count({i, j}) > 0; }
    std::set<std::pair<int, int>> blocked, locked;
    bool allBlocked = false;
  };
  Ref<CarType> type(new CarType("Car"));
  type->maxSpeed = 60.0f;
  Ref<Car> car(new Car(type.GetRef(), 0, 1));
  struct Case {
    std::set<std::pair<int, int>> blocked, locked;
    bool allBlocked;
    bool found;
    Vector3 position;
  };
  const Case cases[] = {
      {{}, {}, false, true, Vector3(1.25f, 7, 1.25f)},
      // Its own cell taken: the first of the two nearest neighbours.
      {{}, {{0, 0}}, false, true, Vector3(-1.25f, 7, 1.25f)},
      // The field west of it cannot be crossed: the cells beside it are out too.
      {{{-1, 0}}, {}, false, true, Vector3(3.75f, 7, 1.25f)},
      {{}, {}, true, false, Vector3(1, 0, 1)},
  };
  for (const Case& c : cases) {
    LockWorld world;
    world.blocked = c.blocked;
    world.locked = c.locked;
    world.allBlocked = c.allBlocked;
    Vector3 position(1, 0, 1);
    EXPECT_EQ(world.FindFreePosition(position, *car), c.found);
    EXPECT_EQ(position, c.position);
  }
}

}  // namespace
