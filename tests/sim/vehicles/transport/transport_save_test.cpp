// The transport's saved keys: a crewed vehicle round-trips its crew, lock, turrets and state;
// the cargo seats follow the type; old saves' "locked" and network archives' short form.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/damage/damage_services.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/radio/radio_channel.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace transport_save_test {

// The world's objects by saved id.
class SavedObjects : public DamageServices {
public:
  // An id with no entry gives an empty link instead of an error, so a save naming an unregistered
  // object loads with that link unset.
  SoftLink<Object> ObjectLink(ObjectId id) const override {
    auto it = objects.find(id.Value());
    return it == objects.end() ? SoftLink<Object>() : SoftLink<Object>(it->second);
  }
  // Raw pointers that keep nothing alive: an entry may be looked up only while the test still
  // holds a Ref to the object.
  std::map<int, Object*> objects;
};

// Each test saves a vehicle to text, loads that text into a second vehicle and compares the two.
// Links are saved as ids and resolved through objects_, so the loaded vehicle refers to the same
// live soldiers as the saved one, and checks can compare pointers.
class TransportSaveTest : public ::testing::Test {
protected:
  void SetUp() override { previous_ = SetDamageServices(&objects_); }
  void TearDown() override { SetDamageServices(previous_); }
  // The object id is set and registered together, because a saved link to him carries the id and a
  // load finds him by it. Ids must differ within a test, since a second soldier with the same id
  // would replace the first in the map. The caller has to keep the returned Ref.
  Ref<Person> Soldier(int id) {
    Ref<Person> person(new Person());
    person->SetBrain(new AIBrain(person.GetRef()));
    person->SetObjectId(ObjectId(id));
    objects_.objects[id] = person.GetRef();
    return person;
  }
  static Ref<TransportType> Type(int seats) {
    Ref<TransportType> type(new TransportType("tank"));
    type->turretTypes = {new TurretType(true)};
    type->transportSoldier = seats;
    return type;
  }
  // The version picks the form that Serialize writes: the tests use 20 and 9 for full saves and
  // 0x10005 for a network archive. The checks here are EXPECTs because an ASSERT can't be used in
  // a function that returns a value.
  static std::string Saved(Transport& vehicle, int version) {
    ParamArchiveSave save(version);
    EXPECT_EQ(vehicle.Serialize(save), LSOK);
    QOStrStream out;
    EXPECT_TRUE(save.SaveToStream(out));
    return std::string(out.str(), out.pcount());
  }
  // The vehicle is serialized twice from the same text, first pass then second, in that order.
  // Each pass gets its own stream and archive, so it reads from the beginning. A failed ASSERT
  // leaves only this function; the calling test goes on.
  static void Load(Transport& vehicle, const std::string& text) {
    for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
      QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
      ParamArchiveLoad load;
      ASSERT_TRUE(load.LoadStream(in));
      load.SetPass(pass);
      ASSERT_EQ(vehicle.Serialize(load), LSOK) << text;
    }
  }

  // The fixture is built anew for each test, so ids registered in one test are unknown in the
  // next.
  SavedObjects objects_;
  DamageServices* previous_ = nullptr;
};

TEST_F(TransportSaveTest, ACrewedVehicleRoundTripsItsSeatsLockTurretAndState) {
  Ref<TransportType> type = Type(2);
  Ref<Transport> tank(new Transport(type.GetRef()));
  Ref<Person> driver = Soldier(5), gunner = Soldier(6), rider = Soldier(7);
  tank->GetInDriver(driver.GetRef(), false);
  tank->GetInGunner(gunner.GetRef(), false);
  // The rider takes seat 1 and seat 0 stays empty but locked. A load that packed the riders
  // together, or tied a lock to an occupant, would fail the checks below.
  tank->GetInCargo(rider.GetRef(), false, 1);
  tank->SetCargoLocked(0, true);
  tank->lock = Transport::kLocked;
  tank->respawnDelay = 12.0f;
  tank->Turrets()[0]->locked = true;
  DynCast<TransportVisualState>(tank->GetVisualState())->fuel = 0.25f;
  // Switched on here so that the check after the load means something: once he is back in a cargo
  // seat his light must be off.
  rider->SetPilotLight(true);
  tank->destroyMaxHeatTime = Time(70000);
  const std::string text = Saved(*tank, 20);
  for (const char* key : {"Turrets", "Driver", "ManCargo", "Gunner", "lock", "fuel", "destroyMaxHeatTime",
                          "respawnDelay"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << " in " << text;
  }

  // The type has grown to four seats since: the save's two come back, the others empty.
  Ref<TransportType> grown = Type(4);
  // The seat count comes from the type and not from the save: seats 0 and 1 are filled from the
  // text, while 2 and 3 exist only because the type has four.
  Ref<Transport> back(new Transport(grown.GetRef()));
  Load(*back, text);
  EXPECT_EQ(back->GetDriver(), driver.GetRef());
  EXPECT_EQ(back->Turrets()[0]->GetGunner(), gunner.GetRef());
  EXPECT_TRUE(back->Turrets()[0]->locked);
  ASSERT_EQ(back->CargoSeatCount(), 4);
  EXPECT_EQ(back->GetCargo(0), nullptr);
  EXPECT_TRUE(back->IsCargoLocked(0));
  EXPECT_EQ(back->GetCargo(1), rider.GetRef());
  EXPECT_EQ(back->GetCargo(3), nullptr);
  EXPECT_FALSE(back->IsCargoLocked(3));
  EXPECT_FALSE(rider->GetPilotLight());
  EXPECT_EQ(back->lock, Transport::kLocked);
  EXPECT_EQ(back->respawnDelay, 12.0f);
  EXPECT_EQ(back->destroyMaxHeatTime.Ms(), 70000);
  EXPECT_FLOAT_EQ(DynCast<TransportVisualState>(back->GetVisualState())->fuel, 0.25f);

  // A network archive holds the keys from "fuel" on only.
  const std::string network = Saved(*tank, 0x10005);
  // The same vehicle is saved again with only the version changed, so any key missing here was
  // left out because of the version. The search is for substrings: finding no "lock" also rules
  // out the turret's "locked".
  for (const char* key : {"Turrets", "Driver", "ManCargo", "lock", "manualFire"}) {
    EXPECT_EQ(network.find(key), std::string::npos) << key;
  }
  EXPECT_NE(network.find("fuel"), std::string::npos);
  EXPECT_NE(network.find("respawnDelay"), std::string::npos);
}

// The driver's command state is saved by its names ("moveMode", "turnMode") with the steering
// point and the ordered direction; the azimuth comes back from the direction.
TEST_F(TransportSaveTest, TheDriversCommandStateRoundTripsByName) {
  Ref<TransportType> type = Type(0);
  Ref<Transport> tank(new Transport(type.GetRef()));
  // None of these values is a default. Command state left at its default is not written at all, as
  // the fresh vehicle's save shows further down.
  tank->commandState = Transport::kCmdSlow;
  tank->turnState = Transport::kTurnRight;
  tank->commandPos = Vector3(10.0f, 0.0f, 20.0f);
  tank->commandDir = Vector3(1.0f, 0.0f, 0.0f);
  const std::string text = Saved(*tank, 20);
  for (const char* key : {"moveMode=\"SLOW\"", "turnMode=\"RIGHT\"", "driverPos", "dirWanted"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << " in " << text;
  }
  Ref<Transport> back(new Transport(type.GetRef()));
  Load(*back, text);
  EXPECT_EQ(back->commandState, Transport::kCmdSlow);
  EXPECT_EQ(back->turnState, Transport::kTurnRight);
  EXPECT_EQ(back->commandPos, Vector3(10.0f, 0.0f, 20.0f));
  EXPECT_EQ(back->commandDir, Vector3(1.0f, 0.0f, 0.0f));
  // The azimuth is an angle in radians worked out from commandDir: x = 1 with z = 0 is a quarter
  // turn, pi / 2 = 1.5707964. The small tolerance allows for float rounding.
  EXPECT_NEAR(back->commandAzimut, 1.5707964f, 1e-6f);
  // A save without them (an older one) loads no command.
  Ref<Transport> fresh(new Transport(type.GetRef()));
  const std::string plain = Saved(*fresh, 20);
  EXPECT_EQ(plain.find("moveMode"), std::string::npos);
  // Set to something other than the expected result, so the load has to reset the state. A load
  // that skipped absent keys would leave kCmdFast in place.
  back->commandState = Transport::kCmdFast;
  Load(*back, plain);
  EXPECT_EQ(back->commandState, Transport::kCmdNone);
}

// One saved message type ("Call"); the factory writes nothing else.
class CallMessage : public RadioMessage {
public:
  int GetRadioMessageType() const override { return 1; }
};
// The three methods must agree on the pair 1 and "Call": saving goes from type to name, loading
// from name to type to a new object. Any other type has no name, an unknown name gives -1, and
// Create then returns an empty Ref.
class CallFactory : public RadioMessageFactory {
public:
  const char* TypeName(int type) const override { return type == 1 ? "Call" : nullptr; }
  int TypeOfName(const char* name) const override { return std::string(name) == "Call" ? 1 : -1; }
  Ref<RadioMessage> Create(int type) const override {
    return type == 1 ? Ref<RadioMessage>(new CallMessage()) : Ref<RadioMessage>();
  }
};

TEST_F(TransportSaveTest, TheIntercomsWaitingMessagesAreSavedUnderRadio) {
  CallFactory factory;
  // The installed factory is a local of this test, so the previous one has to be put back before
  // the test ends.
  RadioMessageFactory* previous = SetRadioMessageFactory(&factory);
  Ref<TransportType> type = Type(1);
  Ref<Transport> tank(new Transport(type.GetRef()));
  ASSERT_NE(tank->GetRadio(), nullptr);
  tank->GetRadio()->QueueMessage(new CallMessage());
  // The factory has no name for this plain message, so it can't be saved: two messages are queued
  // but only the "Call" comes back.
  tank->GetRadio()->QueueMessage(new RadioMessage());
  const std::string text = Saved(*tank, 20);
  EXPECT_NE(text.find("class Radio"), std::string::npos) << text;
  Ref<Transport> back(new Transport(type.GetRef()));
  Load(*back, text);
  ASSERT_EQ(back->GetRadio()->QueuedMessageCount(), 1);
  EXPECT_EQ(back->GetRadio()->GetQueuedMessage(0)->GetRadioMessageType(), 1);
  // A network archive has none.
  EXPECT_EQ(Saved(*tank, 0x10005).find("Radio"), std::string::npos);
  SetRadioMessageFactory(previous);
}

// Every crew order waiting on the intercom is saved under its type's name with its keys and
// comes back with its links and values.
TEST_F(TransportSaveTest, WaitingCrewOrdersRoundTripWithTheirKeys) {
  Ref<TransportType> type = Type(0);
  Ref<Transport> tank(new Transport(type.GetRef()));
  tank->SetObjectId(ObjectId(40));
  // Every order links to its vehicle, so the tank needs an id and an entry here just as the
  // soldiers do. The loaded orders therefore point to this tank and not to the vehicle whose radio
  // they were loaded into.
  objects_.objects[40] = tank.GetRef();
  Ref<Person> gunner = Soldier(41), target = Soldier(42);
  Transport* t = tank.GetRef();
  RadioChannel& radio = *tank->GetRadio();
  // The queueing order matters: the loop below expects entry i to have type kMsgVMove + i, so
  // these twelve must follow the order of the type values. The simple command, queued fourth, is
  // entry 3 and must be kMsgVMove + 3.
  radio.QueueMessage(new RadioMessageVMove(t, Vector3(1.0f, 2.0f, 3.0f)));
  radio.QueueMessage(new RadioMessageVFire(t, gunner.GetRef(), target.GetRef()));
  radio.QueueMessage(new RadioMessageVFormation(t));
  radio.QueueMessage(new RadioMessageVSimpleCommand(t, gunner.GetRef(), SCCeaseFire));
  radio.QueueMessage(new RadioMessageVTarget(t, gunner.GetRef(), target.GetRef()));
  radio.QueueMessage(new RadioMessageVLoad(t, gunner.GetRef(), 2));
  radio.QueueMessage(new RadioMessageVAzimut(t, 0.5f));
  radio.QueueMessage(new RadioMessageVStopTurning(t, -1.25f));
  radio.QueueMessage(new RadioMessageVFireFailed(t, gunner.GetRef()));
  radio.QueueMessage(new RadioMessageVLoadMagazine(t, gunner.GetRef(), 3, 77, "Cannon", "HEMuzzle"));
  radio.QueueMessage(new RadioMessageVWatchTgt(t, gunner.GetRef(), target.GetRef()));
  radio.QueueMessage(new RadioMessageVWatchPos(t, gunner.GetRef(), Vector3(4.0f, 5.0f, 6.0f)));
  const std::string text = Saved(*tank, 20);
  for (const char* key : {"type=\"V MOVE\"", "type=\"V WATCH POS\"", "cmd=\"CEASE FIRE\"", "class Sender",
                          "magazineId=77", "muzzle=\"HEMuzzle\"", "destination[]"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << " in " << text;
  }
  Ref<Transport> back(new Transport(type.GetRef()));
  Load(*back, text);
  RadioChannel& loaded = *back->GetRadio();
  // An ASSERT, because the loop and the casts after it index all twelve entries.
  ASSERT_EQ(loaded.QueuedMessageCount(), 12) << text;
  for (int i = 0; i < 12; i++) {
    auto* m = dynamic_cast<RadioMessageVehicle*>(loaded.GetQueuedMessage(i));
    ASSERT_NE(m, nullptr) << i;
    EXPECT_EQ(m->GetType(), kMsgVMove + i);
    EXPECT_EQ(m->GetVehicle(), t) << i;
  }
  auto at = [&loaded](int i) { return loaded.GetQueuedMessage(i); };
  EXPECT_EQ(dynamic_cast<RadioMessageVMove*>(at(0))->destination, Vector3(1.0f, 2.0f, 3.0f));
  auto* fire = dynamic_cast<RadioMessageVFire*>(at(1));
  EXPECT_EQ(fire->GetReceiver(), gunner.GetRef());
  EXPECT_EQ(fire->GetTarget(), target.GetRef());
  auto* simple = dynamic_cast<RadioMessageVSimpleCommand*>(at(3));
  EXPECT_EQ(simple->cmd, SCCeaseFire);
  EXPECT_EQ(simple->GetReceiver(), gunner.GetRef());
  EXPECT_EQ(dynamic_cast<RadioMessageVLoad*>(at(5))->weapon, 2);
  EXPECT_FLOAT_EQ(dynamic_cast<RadioMessageVAzimut*>(at(6))->azimut, 0.5f);
  EXPECT_FLOAT_EQ(dynamic_cast<RadioMessageVStopTurning*>(at(7))->azimut, -1.25f);
  EXPECT_EQ(dynamic_cast<RadioMessageVFireFailed*>(at(8))->GetReceiver(), gunner.GetRef());
  auto* magazine = dynamic_cast<RadioMessageVLoadMagazine*>(at(9));
  EXPECT_TRUE(magazine->SameOrder(3, 77, "Cannon", "HEMuzzle"));
  EXPECT_EQ(dynamic_cast<RadioMessageVWatchTgt*>(at(10))->GetTarget(), target.GetRef());
  EXPECT_EQ(dynamic_cast<RadioMessageVWatchPos*>(at(11))->position, Vector3(4.0f, 5.0f, 6.0f));
  // The map belongs to the fixture and outlives the local tank, so its entry is removed while the
  // tank still exists.
  objects_.objects.erase(40);
}

TEST_F(TransportSaveTest, AnOldSavesLockedFlagAndAbsentKeysLoadAsTheirStates) {
  const struct {
    const char* text;
    int lock;
  } cases[] = {
      {"locked = 1;", Transport::kLocked},
      {"locked = 0;", Transport::kLockDefault},
      {"", Transport::kLockDefault},
  };
  Ref<TransportType> type = Type(1);
  // A version-9 save of a vehicle whose values are all defaults (no "lock" written).
  Ref<Transport> fresh(new Transport(type.GetRef()));
  const std::string plain = Saved(*fresh, 9);
  // Makes sure the text appended below is the only thing in the save that says anything about the
  // lock, in either spelling.
  ASSERT_EQ(plain.find("lock"), std::string::npos);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Ref<Transport> tank(new Transport(type.GetRef()));
    // Neither this lock state nor the false below is an expected result, so a load that left
    // absent keys untouched would fail. With "locked = 0;" or nothing appended, kUnlocked must
    // turn into kLockDefault.
    tank->lock = Transport::kUnlocked;
    tank->enableVisionMode = false;
    Load(*tank, plain + c.text);
    EXPECT_EQ(tank->lock, c.lock);
    EXPECT_EQ(tank->respawnDelay, -1.0f);
    EXPECT_TRUE(tank->enableVisionMode);
    EXPECT_EQ(tank->CargoSeatCount(), 1);
  }
}

}  // namespace transport_save_test
