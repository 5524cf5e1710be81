// The crew orders' spoken sentences, their network records through the session's byte form,
// and the magazine order.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/damage/damage_services.hpp"
#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/radio/radio_sentence.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/commands/crew_radio_records.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/turrets/turret_messages.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace crew_radio_messages_test {

// The player flag is set on the brain before the person gets it. The returned reference has to be
// kept by the caller.
Ref<Person> Crewman(bool player = false) {
  Ref<Person> person(new Person());
  auto* brain = new AIBrain(person.GetRef());
  brain->SetAnyPlayer(player);
  person->SetBrain(brain);
  return person;
}

// A tank with its three seats manned, the commander leading. The persons are initialised before
// the constructor body runs, so they are ready to board. Turret 0 is the gunner's, which the tests
// below use when they reach for the seat's weapons.
struct Tank {
  Ref<TransportType> type{new TransportType("tank")};
  Ref<Transport> vehicle;
  Ref<Person> driver = Crewman(), gunner = Crewman(), commander = Crewman();
  Tank() {
    Ref<TurretType> gun(new TurretType(true)), cupola(new TurretType(false, true));
    // The type has to list its turrets before the vehicle is made from it; the boarding calls
    // below need both seats to exist.
    type->turretTypes = {gun, cupola};
    vehicle = new Transport(type.GetRef());
    vehicle->GetInDriver(driver.GetRef(), false);
    vehicle->GetInGunner(gunner.GetRef(), false);
    vehicle->GetInCommander(commander.GetRef(), false);
    vehicle->SetEffectiveCommander(commander.GetRef());
    // Only the vehicle and the gunner get network ids here, as they are the two that the order
    // records name; an enemy gets his in the test that needs him.
    vehicle->SetNetworkId(NetworkId{2, 10});
    gunner->SetNetworkId(NetworkId{2, 11});
  }
};

// The bearing is counted in tens of degrees, clockwise from +z: 1000 m along +x is 90 degrees,
// "09", and -90 degrees wraps to 270, "27". The distance is cut to whole tens, so 1234 m gives
// 123.
TEST(CrewSentences, WatchPositionSpeaksBearingAndDistanceInTens) {
  Tank tank;
  const struct {
    Vector3 offset;
    const char* bearing;
    int distance;
  } cases[] = {
      {{0, 0, 1234}, "00", 123},
      {{1000, 0, 0}, "09", 100},
      {{-1000, 5, 0}, "27", 100},  // negative angles wrap; height does not count
      {{0, 0, -40}, "18", 4},
  };
  for (const auto& c : cases) {
    // The point is built from the vehicle's own position, since both the bearing and the distance
    // are measured from there.
    RadioMessageVWatchPos message(tank.vehicle.GetRef(), tank.gunner.GetRef(), tank.vehicle->Position() + c.offset);
    const auto sentence = message.BuildSentence();
    EXPECT_EQ(sentence.name, "VehicleWatchPos");
    // The two numbers travel differently: the bearing carries its own format, which keeps the
    // leading zero of "09", while the distance is a plain integer.
    ASSERT_EQ(sentence.formatted.size(), 1u);
    EXPECT_EQ(std::string(FormatSentenceNumber(sentence.formatted[0].value, sentence.formatted[0].format.c_str()).CStr()),
              c.bearing);
    EXPECT_EQ(sentence.numbers, std::vector<int>{c.distance});
  }
}

TEST(CrewSentences, AzimuthOrdersNameTheirEighthOfATurn) {
  Tank tank;
  const char* const words[] = {"north", "northEast", "east", "southEast", "south", "southWest", "west", "northWest"};
  // Two full turns, from -360 to 315 degrees, so each word is asked for once with a negative and
  // once with a non-negative angle. For i = -3 the angle is -135 degrees and (-3 + 8) % 8 = 5
  // picks "southWest".
  for (int i = -8; i < 8; i++) {
    SCOPED_TRACE(i);
    RadioMessageVAzimut message(tank.vehicle.GetRef(), static_cast<float>(i * M_PI / 4));
    const auto sentence = message.BuildSentence();
    EXPECT_EQ(sentence.name, "VehicleAzimut");
    ASSERT_EQ(sentence.words.size(), 1u);
    EXPECT_EQ(sentence.words[0].word, words[(i + 8) % 8]);
  }
  // Without a driver nothing is spoken.
  Ref<Transport> empty(new Transport(tank.type.GetRef()));
  // An empty sentence name is how an order says that it has nothing to speak.
  EXPECT_EQ(RadioMessageVAzimut(empty.GetRef(), 0.0f).BuildSentence().name, "");
}

TEST(CrewSentences, SimpleCommandsSpeakTheResolvedCommand) {
  test_support::RecordingFrameFunctions log;
  Tank tank;
  // The key variant is resolved first, so SCKeyDown speaks the backward sentence. 42 is no
  // command: its sentence stays empty and the number is reported through the frame functions.
  const struct {
    int cmd;
    const char* sentence;
  } cases[] = {{SCForward, "VehicleForward"}, {SCKeyDown, "VehicleBackward"}, {SCFire, "VehicleDirectFire"},
               {SCCeaseFire, "VehicleCeaseFire"}, {SCManualFire, "VehicleManualFire"}, {42, ""}};
  for (const auto& c : cases) {
    RadioMessageVSimpleCommand message(tank.vehicle.GetRef(), tank.driver.GetRef(), c.cmd);
    EXPECT_EQ(message.BuildSentence().name, c.sentence);
  }
  EXPECT_TRUE(log.AnyContains("Simple command 42"));
  // A stop-turning order speaks by the vehicle's command state and not by its azimuth: at kCmdSlow
  // it says "VehicleSlower" although the order carries an angle of 0.
  tank.vehicle->commandState = Transport::kCmdSlow;
  EXPECT_EQ(RadioMessageVStopTurning(tank.vehicle.GetRef(), 0.0f).BuildSentence().name, "VehicleSlower");
}

// A protocol of the crew sentences that show their parameters; a move order's words are the
// ones its move-sentence selector picks.
const char* const kCrewProtocol = R"(
class Protocol {
  class VehicleFire { versions[] = {"Plain", "1"}; class Plain { speech[] = {"fire", "%1"}; text = "Fire at %1"; }; };
  class VehicleTarget { versions[] = {"Plain", "1"}; class Plain { speech[] = {"target", "%1", "%2", "%3.2"}; text = "%1 at %2, %3"; }; };
  class VehicleNoTarget { versions[] = {"Plain", "1"}; class Plain { speech[] = {"no", "target"}; text = "No target"; }; };
  class VehicleWatchPos { versions[] = {"Plain", "1"}; class Plain { speech[] = {"watch", "%1", "%2.2"}; text = "Watch %1, %2"; }; };
  class VehicleLoad { versions[] = {"Plain", "1"}; class Plain { speech[] = {"load", "%1"}; text = "Load %1"; }; };
  class VehicleLoadMagazine { versions[] = {"Plain", "1"}; class Plain { speech[] = {"load", "%1"}; text = "Load %1"; }; };
  class VehicleMoveTo { versions[] = {"Plain", "1"}; class Plain { speech[] = {"move", "%1", "%2.2"}; text = "Move %1, %2"; }; };
  class SelectVehicleMoveSentence { sentences[] = {"VehicleMoveTo", "1"}; };
  class VehicleForward { versions[] = {"Plain", "1"}; class Plain { speech[] = {"forward"}; text = "Forward"; }; };
};
)";

// Gives SpeakAs the protocol in which it looks up the sentence, its words and its text.
class ProtocolSpeaker : public SentenceContext {
public:
  explicit ProtocolSpeaker(ParamEntryPtr protocol) : protocol_(std::move(protocol)) {}
  ParamEntryPtr Protocol() const override { return protocol_; }

private:
  ParamEntryPtr protocol_;
};

// Orders about a thing name it by its type's spoken and displayed names ("unknown" without
// one), with the bearing and the distance in tens where the order has a place; each speaks
// through the speaker's protocol.
TEST(CrewSentences, OrdersSpeakWhatTheyNameThroughTheProtocol) {
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, kCrewProtocol), 0);
  const ProtocolSpeaker speaker(file.FindEntry("Protocol"));
  Tank tank;
  // A Person of this type will do as the truck, because the names come from the type: _nameSound
  // feeds the spoken words and _displayName the text.
  Ref<EntityAIType> truckType(new EntityAIType("truck"));
  truckType->_nameSound = "truck";
  truckType->_displayName = "Truck";
  Ref<Person> truck(new Person(truckType.GetRef()));
  // 300 m along +x: bearing 90 degrees, distance 30 tens. That is "Truck at 09, 30", spoken as
  // "zero2 nine2" and "thirty".
  truck->SetPosition(tank.vehicle->Position() + Vector3(300, 0, 0));

  WeaponsState& weapons = tank.vehicle->Turrets()[0]->GetWeapons();
  Ref<WeaponType> cannon(new WeaponType("Cannon"));
  // The spoken and displayed names differ in case, here and for the magazine, so a mix-up of the
  // two would show in the results.
  cannon->nameSound = "cannon";
  cannon->displayName = "Cannon";
  Ref<MagazineType> heat(new MagazineType("Heat", 5));
  heat->nameSound = "heat";
  heat->displayName = "HEAT";
  MagazineSlot slot;
  slot.weapon = cannon;
  // This is the seat's one slot. An order to load slot 1 therefore finds no weapon to name and
  // stays silent.
  weapons.magazineSlots.push_back(slot);
  Ref<Magazine> shells(new Magazine(heat.GetRef()));
  // The order finds the magazine by creator and id among those carried, not through a slot. 5 and
  // 77 match; 5 and 78 do not, and that order says nothing.
  shells->creator = 5;
  shells->id = 77;
  weapons.magazines.push_back(shells);

  Transport* v = tank.vehicle.GetRef();
  Entity* g = tank.gunner.GetRef();
  const struct {
    const char* name;
    Ref<RadioMessageVehicle> order;
    // A silent order differs from one with a missing name: without a target, fire still says
    // "unknown" and the target order turns into "no target", but without a receiver, a weapon or a
    // protocol entry there is no sentence at all.
    const char* words;  // empty: nothing is said
    const char* text;
  } cases[] = {
      {"fire at a truck", new RadioMessageVFire(v, g, truck.GetRef()), "fire truck xmit", "Fire at Truck"},
      {"fire at nothing", new RadioMessageVFire(v, g, nullptr), "fire unknown xmit", "Fire at unknown"},
      {"target east", new RadioMessageVTarget(v, g, truck.GetRef()), "target truck zero2 nine2 thirty xmit",
       "Truck at 09, 30"},
      {"no target", new RadioMessageVTarget(v, g, nullptr), "no target xmit", "No target"},
      {"watch north", new RadioMessageVWatchPos(v, g, v->Position() + Vector3(0, 0, 1234)),
       "watch zero2 zero2 one2 two2 three2 xmit", "Watch 00, 123"},
      {"load the cannon", new RadioMessageVLoad(v, g, 0), "load cannon xmit", "Load Cannon"},
      {"load a slot without weapon", new RadioMessageVLoad(v, g, 1), "", ""},
      {"load the shells", new RadioMessageVLoadMagazine(v, g, 5, 77, "Cannon", "Cannon"), "load heat xmit",
       "Load HEAT"},
      {"load a magazine not carried", new RadioMessageVLoadMagazine(v, g, 5, 78, "Cannon", "Cannon"), "", ""},
      {"move south", new RadioMessageVMove(v, v->Position() + Vector3(0, 0, -200)), "move one2 eight2 twenty xmit",
       "Move 18, 20"},
      {"a sentence the protocol lacks", new RadioMessageVFormation(v), "", ""},
      {"an order without a receiver", new RadioMessageVFire(v, nullptr, truck.GetRef()), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RadioSentence words;
    // The return value must agree with the result: true where words are expected, false where the
    // list stays empty. A fresh RadioSentence per row keeps words from adding up.
    EXPECT_EQ(c.order->SpeakAs(&speaker, RadioPauses{}, words), *c.words != 0);
    EXPECT_EQ(std::string(words.Joined().CStr()), c.words);
    if (*c.words) {
      EXPECT_EQ(std::string(c.order->GetText().CStr()), c.text);
    }
  }
}

// The orders to the driver are spoken by the effective commander, the gunner's report by the
// gunner, the rest by the crew-order brain; an order without a vehicle has no speaker.
TEST(CrewSentences, EachOrderHasItsSpeaker) {
  // A passenger commands: the commander's seat gives the crew orders.
  Tank tank;
  // The tank built by the constructor has no cargo seat set up for a passenger, so the seat is
  // added to the type first and a new vehicle is made from it, with the same three persons aboard.
  tank.type->transportSoldier = 1;
  tank.vehicle = new Transport(tank.type.GetRef());
  tank.vehicle->GetInDriver(tank.driver.GetRef(), false);
  tank.vehicle->GetInGunner(tank.gunner.GetRef(), false);
  tank.vehicle->GetInCommander(tank.commander.GetRef(), false);
  Transport* v = tank.vehicle.GetRef();
  Entity* g = tank.gunner.GetRef();
  Ref<Person> passenger = Crewman();
  v->GetInCargo(passenger.GetRef(), false, 0);
  // With the passenger in command, the effective commander and the giver of crew orders are two
  // different brains. In the plain tank both would be the commander, and the table could not tell
  // one rule from the other.
  v->SetEffectiveCommander(passenger.GetRef());
  AIBrain* effective = passenger->PersonBrain();
  AIBrain* orders = tank.commander->PersonBrain();
  // Checked up front, since the rows mean nothing unless the two brains come out as expected.
  ASSERT_EQ(v->EffectiveCommanderBrain(), effective);
  ASSERT_EQ(v->CrewOrderBrain(), orders);
  const struct {
    const char* name;
    Ref<RadioMessageVehicle> order;
    // For simple commands the command decides and not the class: SCForward, a drive order, comes
    // from the effective commander, while SCFire, SCKeyFire and SCCancelManualFire come from the
    // crew-order brain. The receiver is the gunner in all four.
    AIBrain* sender;
  } cases[] = {
      {"move", new RadioMessageVMove(v, Vector3()), effective},
      {"azimuth", new RadioMessageVAzimut(v, 0.0f), effective},
      {"stop turning", new RadioMessageVStopTurning(v, 0.0f), effective},
      {"formation", new RadioMessageVFormation(v), effective},
      {"forward", new RadioMessageVSimpleCommand(v, g, SCForward), effective},
      {"fire", new RadioMessageVSimpleCommand(v, g, SCFire), orders},
      {"key fire", new RadioMessageVSimpleCommand(v, g, SCKeyFire), orders},
      {"cancel manual fire", new RadioMessageVSimpleCommand(v, g, SCCancelManualFire), orders},
      {"target", new RadioMessageVTarget(v, g, nullptr), orders},
      {"watch", new RadioMessageVWatchPos(v, g, Vector3()), orders},
      {"load", new RadioMessageVLoad(v, g, 0), orders},
      {"magazine", new RadioMessageVLoadMagazine(v, g, 1, 2, "a", "b"), orders},
      {"fire failed", new RadioMessageVFireFailed(v, g), tank.gunner->PersonBrain()},
      {"no vehicle", new RadioMessageVTarget(nullptr, g, nullptr), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.order->GetSender(), c.sender);
  }
}

TEST(CrewOrders, EmptyOrdersForEveryTypeAndNoneForOthers) {
  test_support::RecordingFrameFunctions log;
  // The type numbers run without a gap from 256 to 267, so the loop meets all twelve orders, and a
  // new one has to be added inside this range to be covered.
  for (int type = kMsgVMove; type <= kMsgVWatchPos; type++) {
    Ref<RadioMessageVehicle> message = CreateVehicleRadioMessage(type);
    ASSERT_TRUE(message) << type;
    EXPECT_EQ(message->GetType(), type);
  }
  // 268 is one past the last order: no message is made and the bad type is reported.
  EXPECT_FALSE(CreateVehicleRadioMessage(268));
  EXPECT_TRUE(log.AnyContains("Message Type"));
}

class MapFinder : public NetworkObjectFinder {
public:
  std::map<std::pair<int, int>, Entity*> objects;
  // An id that is not listed gives null, which is how the tests below play a machine that does not
  // know the gunner or the enemy.
  Entity* FindObject(const NetworkId& id) const override {
    const auto it = objects.find({id.creator, id.id});
    return it == objects.end() ? nullptr : it->second;
  }
};

// The message sent as bytes and made again on the receiving side.
Ref<RadioMessageVehicle> ThroughTheWire(const RadioMessageVehicle& message, const NetworkObjectFinder& find,
                                        int expectedType) {
  // Runs the whole path: order to record, record to bytes, bytes to a second record, and that one
  // back to an order. Null comes back when the order has no record or when the finder cannot
  // resolve what the record names.
  Ref<NetworkMessageVMessage> record = CrewMessageRecord(message);
  EXPECT_TRUE(record);
  // EXPECT_TRUE lets the function run on, so the null record is caught here before it is used.
  if (!record) return nullptr;
  EXPECT_EQ(record->GetNetworkMessageType(), expectedType);
  const NetworkMessageFormatBase* format = CrewMessageFormat(expectedType);
  EXPECT_TRUE(format);
  const std::vector<uint8_t> bytes = EncodeMessage(*record, *format);
  // A second record, made with nothing but its type, takes the decoded bytes. Whatever it holds
  // afterwards came through the wire and not from the sender's object.
  NetworkMessageVMessage received(expectedType);
  EXPECT_TRUE(DecodeMessage(bytes.data(), bytes.size(), *format, received));
  return CrewMessageFromRecord(received, find);
}

TEST(CrewOrders, EveryOrderCrossesTheNetworkWithItsItems) {
  Tank tank;
  Ref<Person> enemy(new Person());
  enemy->SetNetworkId(NetworkId{3, 4});
  MapFinder find;
  find.objects = {{{2, 10}, tank.vehicle.GetRef()}, {{2, 11}, tank.gunner.GetRef()}, {{3, 4}, enemy.GetRef()}};
  Transport* v = tank.vehicle.GetRef();
  Person* g = tank.gunner.GetRef();

  // Shared by the three orders that carry a target. Comparing GetType as well tells them apart, as
  // they all pass the cast to the common base. An ASSERT in here leaves the lambda, not the test.
  const auto target = [&](const RadioMessageVehicle& m, int type) {
    Ref<RadioMessageVehicle> back = ThroughTheWire(m, find, type);
    auto* t = dynamic_cast<RadioMessageWithTarget*>(back.GetRef());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetType(), m.GetType());
    EXPECT_EQ(t->GetVehicle(), v);
    EXPECT_EQ(t->GetReceiver(), g);
    EXPECT_EQ(t->GetTarget(), enemy.GetRef());
  };
  target(RadioMessageVTarget(v, g, enemy.GetRef()), NMTMsgVTarget);
  target(RadioMessageVFire(v, g, enemy.GetRef()), NMTMsgVFire);
  target(RadioMessageVWatchTgt(v, g, enemy.GetRef()), NMTMsgVWatchTgt);

  auto move = ThroughTheWire(RadioMessageVMove(v, Vector3(1, 2, 3)), find, NMTMsgVMove);
  // The cast to a reference throws if an order of another class came back, so the type is checked
  // along with the value.
  EXPECT_EQ(dynamic_cast<RadioMessageVMove&>(*move).destination, Vector3(1, 2, 3));
  EXPECT_EQ(ThroughTheWire(RadioMessageVFormation(v), find, NMTMsgVFormation)->GetType(), kMsgVFormation);
  auto simple = ThroughTheWire(RadioMessageVSimpleCommand(v, g, SCKeyFire), find, NMTMsgVSimpleCommand);
  EXPECT_EQ(dynamic_cast<RadioMessageVSimpleCommand&>(*simple).cmd, SCKeyFire);
  auto load = ThroughTheWire(RadioMessageVLoad(v, g, -1), find, NMTMsgVLoad);
  // A slot of -1 has to come back as -1, so the field must keep its sign on the wire.
  EXPECT_EQ(dynamic_cast<RadioMessageVLoad&>(*load).weapon, -1);
  auto azimut = ThroughTheWire(RadioMessageVAzimut(v, -2.5f), find, NMTMsgVAzimut);
  // -2.5 and 0.75 are exact in binary, so plain equality is fair for a value that crosses the wire
  // as a float.
  EXPECT_EQ(dynamic_cast<RadioMessageVAzimut&>(*azimut).azimut, -2.5f);
  auto stop = ThroughTheWire(RadioMessageVStopTurning(v, 0.75f), find, NMTMsgVStopTurning);
  EXPECT_EQ(dynamic_cast<RadioMessageVStopTurning&>(*stop).azimut, 0.75f);
  auto failed = ThroughTheWire(RadioMessageVFireFailed(v, g), find, NMTMsgVFireFailed);
  EXPECT_EQ(failed->GetReceiver(), g);
  auto magazine = ThroughTheWire(RadioMessageVLoadMagazine(v, g, 5, 77, "Cannon", "Heat"), find, NMTMsgVLoadMagazine);
  auto& m = dynamic_cast<RadioMessageVLoadMagazine&>(*magazine);
  // Four values of two kinds are compared one by one, with weapon and muzzle named differently, so
  // two swapped fields would be noticed.
  EXPECT_EQ(m.creator, 5);
  EXPECT_EQ(m.magazineId, 77);
  EXPECT_EQ(m.weapon, "Cannon");
  EXPECT_EQ(m.muzzle, "Heat");
  auto watch = ThroughTheWire(RadioMessageVWatchPos(v, g, Vector3(7, 8, 9)), find, NMTMsgVWatchPos);
  EXPECT_EQ(dynamic_cast<RadioMessageVWatchPos&>(*watch).position, Vector3(7, 8, 9));

  // Unknown references make no order: no vehicle, and a gunner or target named but not known
  // here (else a fire order would clear the seat's target); an order about no target is one.
  MapFinder onlyVehicle;
  // This machine knows the vehicle but neither gunner nor enemy; the next one lacks the enemy
  // alone. Together they tell a missing receiver from a missing target.
  onlyVehicle.objects = {{{2, 10}, v}};
  MapFinder noEnemy;
  noEnemy.objects = {{{2, 10}, v}, {{2, 11}, g}};
  // Here the gunner {2, 11} cannot be found. In the line below he can, and it is the enemy {3, 4}
  // that stops the order.
  EXPECT_FALSE(ThroughTheWire(RadioMessageVFire(v, g, enemy.GetRef()), onlyVehicle, NMTMsgVFire));
  EXPECT_FALSE(ThroughTheWire(RadioMessageVFire(v, g, enemy.GetRef()), noEnemy, NMTMsgVFire));
  EXPECT_FALSE(ThroughTheWire(RadioMessageVTarget(v, g, enemy.GetRef()), noEnemy, NMTMsgVTarget));
  EXPECT_FALSE(ThroughTheWire(RadioMessageVWatchTgt(v, g, enemy.GetRef()), noEnemy, NMTMsgVWatchTgt));
  EXPECT_FALSE(ThroughTheWire(RadioMessageVSimpleCommand(v, g, SCFire), onlyVehicle, NMTMsgVSimpleCommand));
  // The same machine that refused the order about an unknown enemy takes this one: a null target
  // on the sender's side must arrive as "no target" and not as a reference that could not be
  // resolved.
  Ref<RadioMessageVehicle> noTarget = ThroughTheWire(RadioMessageVTarget(v, g, nullptr), noEnemy, NMTMsgVTarget);
  ASSERT_TRUE(noTarget);
  EXPECT_EQ(noTarget->GetReceiver(), g);
  EXPECT_EQ(dynamic_cast<RadioMessageWithTarget&>(*noTarget).GetTarget(), nullptr);
  // The drive orders name no receiver: a stray one in the record is not looked at.
  EXPECT_TRUE(ThroughTheWire(RadioMessageVMove(v, Vector3(1, 2, 3)), onlyVehicle, NMTMsgVMove));
  // With an empty finder the vehicle itself is unknown, which is enough to refuse the order.
  EXPECT_FALSE(ThroughTheWire(RadioMessageVFire(v, g, enemy.GetRef()), MapFinder(), NMTMsgVFire));
  // A message type that is no crew order has no format here, so callers have to check for null.
  EXPECT_EQ(CrewMessageFormat(61), nullptr);
}

// A watch-target order about someone the crew's group does not know yet: the receiving side
// learns of him first, so the gunner turns to watch him once the order is spoken.
TEST(CrewOrders, AReceivedTargetTheCrewDoesNotKnowIsLearnedBeforeTheOrderApplies) {
  Tank tank;
  Ref<AIGroup> group(new AIGroup());
  // All three share one group, because the list of known targets belongs to the group and not to
  // the single soldier.
  for (Person* p : {tank.driver.GetRef(), tank.gunner.GetRef(), tank.commander.GetRef()}) group->AddUnit(p->GetBrain());
  Ref<Person> enemy(new Person());
  enemy->SetNetworkId(NetworkId{3, 4});
  MapFinder find;
  find.objects = {{{2, 10}, tank.vehicle.GetRef()}, {{2, 11}, tank.gunner.GetRef()}, {{3, 4}, enemy.GetRef()}};
  Transport* v = tank.vehicle.GetRef();
  Ref<RadioMessageVehicle> order =
      ThroughTheWire(RadioMessageVWatchTgt(v, tank.gunner.GetRef(), enemy.GetRef()), find, NMTMsgVWatchTgt);
  ASSERT_TRUE(order);
  // Looked up before Transmitted is called: the entry is made while the record is turned into an
  // order, not when the order is spoken.
  const TargetNormal* known = group->GetTargets().Find(enemy.GetRef());
  ASSERT_TRUE(known);
  EXPECT_TRUE(known->isKnown);
  EXPECT_FLOAT_EQ(known->accuracy, 4.0f);
  EXPECT_FLOAT_EQ(known->sideAccuracy, 4.0f);
  // Applies the order directly, without the channel. The gunner can be given the enemy to watch
  // because the group's entry already exists by now.
  order->Transmitted(4);
  AIBrain& eyes = *tank.gunner->GetBrain();
  ASSERT_TRUE(eyes.GetWatchTarget());
  EXPECT_EQ(eyes.GetWatchTarget()->GetObject(), enemy.GetRef());
  // Known already: the record stays as it was.
  group->GetTargets().Find(enemy.GetRef())->accuracy = 1.0f;
  // The order that comes back is not needed; turning its record into an order is what could touch
  // the target list.
  ThroughTheWire(RadioMessageVFire(v, tank.gunner.GetRef(), enemy.GetRef()), find, NMTMsgVFire);
  EXPECT_FLOAT_EQ(group->GetTargets().Find(enemy.GetRef())->accuracy, 1.0f);
}

TEST(CrewOrders, TheMagazineOrderLoadsTheNamedMagazineIntoTheNamedMuzzle) {
  test_support::RecordingFrameFunctions log;
  Tank tank;
  WeaponsState& weapons = tank.vehicle->Turrets()[0]->GetWeapons();
  Ref<MagazineType> heat(new MagazineType("HeatShells", 5));
  Ref<WeaponType> cannon(new WeaponType("Cannon"));
  Ref<MuzzleType> muzzle(new MuzzleType("Cannon"));
  // The muzzle has to list the magazine's type, since the order names a muzzle and the shells must
  // fit it.
  muzzle->magazines.Add(heat);
  cannon->muzzles.Add(muzzle);
  weapons.weapons.push_back(cannon);
  MagazineSlot slot;
  slot.weapon = cannon;
  slot.muzzle = muzzle;
  // The slot starts with no magazine, while the shells lie among the seat's carried magazines.
  // Loading shows as the slot's pointer changing from null to the shells.
  weapons.magazineSlots.push_back(slot);
  Ref<Magazine> shells(new Magazine(heat.GetRef()));
  shells->creator = 5;
  shells->id = 77;
  weapons.magazines.push_back(shells);

  // A wrong id or a muzzle the weapon lacks changes nothing; names match without case.
  RadioMessageVLoadMagazine(tank.vehicle.GetRef(), tank.gunner.GetRef(), 5, 78, "cannon", "cannon").Transmitted(4);
  RadioMessageVLoadMagazine(tank.vehicle.GetRef(), tank.gunner.GetRef(), 5, 77, "cannon", "coax").Transmitted(4);
  EXPECT_EQ(weapons.magazineSlots[0].magazine.GetRef(), nullptr);
  RadioMessageVLoadMagazine(tank.vehicle.GetRef(), tank.gunner.GetRef(), 5, 77, "CANNON", "cannon").Transmitted(4);
  // Pointers are compared: the slot must hold the carried magazine itself and not a copy of it.
  EXPECT_EQ(weapons.magazineSlots[0].magazine.GetRef(), shells.GetRef());
}

// The gunner's machine loads into a vehicle another machine keeps and sends it the seat's
// weapons (39); a vehicle kept here sends nothing.
TEST(CrewOrders, LoadingIntoAVehicleKeptElsewhereSendsItTheSeatsWeapons) {
  test_support::RecordingFrameFunctions log;
  RegisterTurretMessages();
  // This machine is number 3, while the vehicle and its turret carry ids made by machine 2. It
  // counts what was sent by message type.
  InProcessMachine machine(3, nullptr);
  // The manager is global and the machine is a local of this test, so the previous one is kept and
  // put back at the end.
  INetworkManager* previous = SetNetworkManager(&machine);
  Tank tank;
  Turret& gun = *tank.vehicle->Turrets()[0];
  gun.SetNetworkId(NetworkId{2, 12});
  WeaponsState& weapons = gun.GetWeapons();
  Ref<MagazineType> heat(new MagazineType("HeatShells", 5));
  Ref<WeaponType> cannon(new WeaponType("Cannon"));
  Ref<MuzzleType> muzzle(new MuzzleType("Cannon"));
  muzzle->magazines.Add(heat);
  cannon->muzzles.Add(muzzle);
  weapons.weapons.push_back(cannon);
  MagazineSlot slot;
  slot.weapon = cannon;
  slot.muzzle = muzzle;
  weapons.magazineSlots.push_back(slot);
  // Two magazines, so that the second load, with 78, is a real change after 77 has gone in and not
  // a repeat of the first.
  for (int id : {77, 78}) {
    Ref<Magazine> shells(new Magazine(heat.GetRef()));
    shells->creator = 5;
    shells->id = id;
    weapons.magazines.push_back(shells);
  }
  TurretContext seat = gun.Context();
  // The vehicle is still local: the load succeeds and the count of sent updates stays at 0.
  ASSERT_TRUE(tank.vehicle->LoadMagazineInTurret(seat, 5, 77, "cannon", "cannon"));
  EXPECT_EQ(machine.SentCount(NMTUpdateWeapons), 0);
  tank.vehicle->SetLocal(false);
  ASSERT_TRUE(tank.vehicle->LoadMagazineInTurret(seat, 5, 78, "cannon", "cannon"));
  EXPECT_EQ(machine.SentCount(NMTUpdateWeapons), 1);
  // 79 is not carried. The call returns false and the count stays at 1, so a failed load sends
  // nothing even for a vehicle kept elsewhere.
  EXPECT_FALSE(tank.vehicle->LoadMagazineInTurret(seat, 5, 79, "cannon", "cannon"));
  EXPECT_EQ(machine.SentCount(NMTUpdateWeapons), 1);
  SetNetworkManager(previous);
}

}  // namespace crew_radio_messages_test

namespace crew_radio_messages_test {

TEST(CrewOrders, AMagazineOrderIsQueuedOnceAndAWaitingOneTakesTheNewMagazine) {
  Tank tank;
  RadioChannel& radio = *tank.vehicle->GetRadio();
  // The vehicle is given no receiver: it picks the gunner of the seat itself, as the check further
  // down shows.
  tank.vehicle->LoadMagazine(5, 77, "Cannon", "Cannon");
  // The same magazine under names in another case counts as the same order, so the queue stays at
  // one.
  tank.vehicle->LoadMagazine(5, 77, "CANNON", "cannon");
  ASSERT_EQ(radio.QueuedMessageCount(), 1);
  // For another magazine in the same weapon and muzzle the waiting order is changed in place: the
  // queue still holds one entry, now with id 78 instead of 77.
  tank.vehicle->LoadMagazine(5, 78, "Cannon", "Cannon");
  ASSERT_EQ(radio.QueuedMessageCount(), 1);
  auto* order = dynamic_cast<RadioMessageVLoadMagazine*>(radio.GetQueuedMessage(0));
  ASSERT_TRUE(order);
  EXPECT_EQ(order->magazineId, 78);
  EXPECT_EQ(order->GetReceiver(), tank.gunner.GetRef());
  // Once it is being spoken, the same order is not repeated; another one waits behind it.
  radio.Simulate(0.0f, false);
  radio.SetActualMessage(order);
  tank.vehicle->LoadMagazine(5, 78, "cannon", "CANNON");
  EXPECT_EQ(radio.QueuedMessageCount(), 0);
  // A gunner who commands himself gets no order.
  tank.vehicle->SetEffectiveCommander(tank.gunner.GetRef());
  tank.vehicle->LoadMagazine(5, 79, "Cannon", "Cannon");
  EXPECT_EQ(radio.QueuedMessageCount(), 0);
}

}  // namespace crew_radio_messages_test

namespace crew_radio_messages_test {

// Finds the saved objects by their ids.
class SavedObjects : public DamageServices {
public:
  // A saved order refers to objects by id, and loading asks this service to turn the ids back into
  // objects. An unknown id gives an empty link.
  SoftLink<Object> ObjectLink(ObjectId id) const override {
    auto it = objects.find(id.Value());
    return SoftLink<Object>(it == objects.end() ? nullptr : it->second);
  }
  std::map<int, Object*> objects;
};

// A saved intercom gives back every waiting order with its vehicle, receiver, target and own
// fields, under the order's keys (the simple command by its name).
TEST(CrewOrders, TheWaitingOrdersOfASavedIntercomLoadAgain) {
  Tank tank;
  Ref<Person> enemy(new Person());
  SavedObjects saved;
  // The ids must be set before saving, as they are what the saved references are made of; the map
  // below has to use the same numbers.
  tank.vehicle->SetObjectId(ObjectId(7));
  tank.gunner->SetObjectId(ObjectId(8));
  enemy->SetObjectId(ObjectId(9));
  saved.objects = {{7, tank.vehicle.GetRef()}, {8, tank.gunner.GetRef()}, {9, enemy.GetRef()}};
  DamageServices* previous = SetDamageServices(&saved);
  Transport* v = tank.vehicle.GetRef();
  Entity* g = tank.gunner.GetRef();
  RadioChannel& radio = *v->GetRadio();
  // The element type is spelled out because the pointers are of different classes and no common
  // type could be deduced. The twelve orders stand in the sequence of their type numbers, so
  // position i holds type 256 + i; the checks at the end rely on that.
  for (RadioMessage* order : std::initializer_list<RadioMessage*>{
           new RadioMessageVMove(v, Vector3(1, 2, 3)), new RadioMessageVFire(v, g, enemy.GetRef()),
           new RadioMessageVFormation(v), new RadioMessageVSimpleCommand(v, g, SCKeyFire),
           new RadioMessageVTarget(v, g, enemy.GetRef()), new RadioMessageVLoad(v, g, 2),
           new RadioMessageVAzimut(v, 1.5f), new RadioMessageVStopTurning(v, -0.5f), new RadioMessageVFireFailed(v, g),
           new RadioMessageVLoadMagazine(v, g, 5, 77, "Cannon", "Heat"), new RadioMessageVWatchTgt(v, g, enemy.GetRef()),
           new RadioMessageVWatchPos(v, g, Vector3(4, 5, 6))}) {
    radio.Transmit(order);
  }
  ParamArchiveSave save(1);
  ASSERT_EQ(radio.Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  // The length comes from pcount, so the text does not depend on a terminating zero in the
  // stream's buffer.
  const std::string text(out.str(), out.pcount());
  // Looks at the saved text itself, which a save and load that share the same mistake would not
  // reveal: the key command stands there by its name, and both azimuths are present with their
  // signs.
  for (const char* key : {"cmd=\"KEY FIRE\"", "azimut=1.5", "azimut=-0.5", "magazineId=77", "creator=5",
                          "muzzle=\"Heat\"", "weapon=2", "destination[]", "position[]", "class Sender", "class Target"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
  }

  // The orders are loaded into the intercom of another tank. They must still point to the first
  // one, because the vehicle is found by its saved id and not taken from the radio that loads it.
  Tank other;
  RadioChannel& back = *other.vehicle->GetRadio();
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  // The same archive is read twice, once per pass, and the results are looked at only after both.
  for (auto pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    load.SetPass(pass);
    ASSERT_EQ(back.Serialize(load), LSOK) << text;
  }
  // Put back before the checks below, since a failing ASSERT leaves the test at once and the
  // service is a local object.
  SetDamageServices(previous);
  ASSERT_EQ(back.QueuedMessageCount(), 12) << text;
  std::vector<int> types;
  for (int i = 0; i < 12; i++) {
    auto* order = dynamic_cast<RadioMessageVehicle*>(back.GetQueuedMessage(i));
    ASSERT_TRUE(order);
    types.push_back(order->GetType());
    EXPECT_EQ(order->GetVehicle(), v) << order->GetType();
    // Orders without a target fail this cast and are passed over; for the fire, target and
    // watch-target orders the link must lead back to the enemy.
    if (auto* withTarget = dynamic_cast<RadioMessageWithTarget*>(order)) {
      EXPECT_EQ(withTarget->GetTarget(), enemy.GetRef());
    }
  }
  // Checks two things in one: the queue keeps its order, and each entry comes back as the class
  // that was saved. The numbers are written out because they are the order types that the test
  // pins down.
  EXPECT_EQ(types, (std::vector<int>{256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266, 267}));
  // The index is the place in the list of transmitted orders, so at(3) is the simple command and
  // at(9) the magazine order.
  auto at = [&](int i) { return back.GetQueuedMessage(i); };
  EXPECT_EQ(dynamic_cast<RadioMessageVMove&>(*at(0)).destination, Vector3(1, 2, 3));
  EXPECT_EQ(dynamic_cast<RadioMessageVehicle&>(*at(1)).GetReceiver(), g);
  EXPECT_EQ(dynamic_cast<RadioMessageVSimpleCommand&>(*at(3)).cmd, SCKeyFire);
  EXPECT_EQ(dynamic_cast<RadioMessageVLoad&>(*at(5)).weapon, 2);
  // Compared with a tolerance, as the value has been through text.
  EXPECT_FLOAT_EQ(dynamic_cast<RadioMessageVAzimut&>(*at(6)).azimut, 1.5f);
  EXPECT_FLOAT_EQ(dynamic_cast<RadioMessageVStopTurning&>(*at(7)).azimut, -0.5f);
  EXPECT_EQ(dynamic_cast<RadioMessageVehicle&>(*at(8)).GetReceiver(), g);
  const auto& magazine = dynamic_cast<RadioMessageVLoadMagazine&>(*at(9));
  EXPECT_EQ(magazine.creator, 5);
  EXPECT_EQ(magazine.magazineId, 77);
  EXPECT_EQ(magazine.weapon, "Cannon");
  EXPECT_EQ(magazine.muzzle, "Heat");
  EXPECT_EQ(dynamic_cast<RadioMessageVWatchPos&>(*at(11)).position, Vector3(4, 5, 6));
}

}  // namespace crew_radio_messages_test
