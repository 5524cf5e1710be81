// The sample content's radio protocol and score table style: every word its sentences say (and
// every number and letter word) has a sound in the words class, a report sentence picks its
// variant by the situation, the channels' pauses are read, the crew's intercom orders are spoken,
// and the score table's eight columns load.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/main/main_config.hpp"
#include "config/strings/stringtable.hpp"
#include "core/io/qi_stream.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/stats/ai_stats.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/radio/radio_channel.hpp"
#include "sim/radio/radio_sentence.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

namespace fs = std::filesystem;

// A sentence context whose answers the test sets by hand. FindSentenceVariant is given it to
// choose a variant: the conditions come from `alarm`, the protocol from the constructor, so a
// change of `alarm` between two calls is the one thing that differs in the situation.
class Situation : public SentenceContext {
public:
  explicit Situation(ParamEntryPtr protocol) : protocol_(std::move(protocol)) {}
  // Conditions 3 and 6 follow `alarm` and any other index reads 0, so with `alarm` at 0 the choice
  // sees nothing but zeros.
  float Condition(int index) const override { return index == 3 || index == 6 ? alarm : 0.0f; }
  ParamEntryPtr Protocol() const override { return protocol_; }
  float alarm = 0.0f;

private:
  ParamEntryPtr protocol_;
};

// Parses the sample config into the global MainConfig before a test and empties it afterwards. The
// score table and the channels read that same global, so the tests need no config of their own.
class ShippedRadio : public ::testing::Test {
protected:
  void SetUp() override {
    // MainConfig outlives a single test, so entries left by an earlier one are dropped before the
    // parse.
    MainConfig().Clear();
    const std::string config = (fs::path(SIM_CONTENT_SOURCE_DIR) / "dta" / "bin" / "config.cpp").string();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a config that
    // failed to parse or on a null protocol.
    ASSERT_EQ(MainConfig().Parse(config.c_str()), 0);
    protocol_ = MainConfig().FindEntry("RadioProtocolSample");
    ASSERT_TRUE(protocol_.NotNull());
  }
  void TearDown() override {
    // The entry pointer refers into the config, so it is let go before the config is emptied.
    protocol_ = ParamEntryPtr();
    MainConfig().Clear();
  }

  // A word counts as having a sound when its entry in the protocol's Words, Normal class is an
  // array with at least one element. A missing entry, a plain value and an empty array all give
  // false; the null check has to come first because the later ones dereference the entry.
  bool HasSound(const std::string& word) const {
    const ParamEntryPtr words = protocol_ >> "Words" >> "Normal";
    const ParamEntryPtr entry = words->FindEntry(word.c_str());
    return entry.NotNull() && entry->IsArray() && entry->GetSize() > 0;
  }

  ParamEntryPtr protocol_;
};

}  // namespace

TEST_F(ShippedRadio, TheSampleProtocolSaysItsSentencesInWordsItHasSoundsFor) {
  // Made before anything is read or spoken, so that messages logged on the way are recorded for
  // the check at the end.
  test_support::RecordingFrameFunctions log;
  const RadioPauses pauses = ReadRadioPauses(*(MainConfig() >> "RadioChannels" >> "GroupChannel"));
  EXPECT_GT(pauses.afterWord, 0.0f);
  // One spelled and one numeric parameter are on offer, so a variant that speaks either kind has a
  // value for it.
  SentenceParams params;
  params.Add(Ref<SentenceParam>(new SentenceParamSpelled("B7")));
  params.Add(Ref<SentenceParam>(new SentenceParamNumber(347)));
  Situation situation(protocol_);
  for (float alarm : {0.0f, 1.0f}) {
    situation.alarm = alarm;
    // Two variants are accepted for a calm report, so the choice is repeated. The draws widen what
    // gets checked but don't demand that both variants turn up.
    for (int draw = 0; draw < 8; draw++) {
      const ParamEntryPtr variant = FindSentenceVariant(&situation, "Report");
      ASSERT_TRUE(variant.NotNull());
      // Calm reports are the contact's calm variant or the target; an alarmed one the alarm.
      const std::string name = variant->GetName().CStr();
      if (alarm > 0.0f) {
        EXPECT_EQ(name, "Alarmed");
      } else {
        EXPECT_TRUE(name == "Calm" || name == "Plain") << name;
      }
      RadioSentence words;
      BuildSpeech(words, params, pauses, *variant);
      // An empty sentence would let the word loop below pass without checking anything.
      ASSERT_GT(words.Size(), 0);
      for (int i = 0; i < words.Size(); i++) EXPECT_TRUE(HasSound(words[i].word.CStr())) << words[i].word.CStr();
    }
  }
  // The range runs past one hundred, so single digits, teens, tens and the step to three digits
  // are all looked up. A failure prints the number, not the word.
  for (int n = 0; n <= 120; n++) {
    RadioSentence words;
    SayNumber(n, words, 0.1f, pauses);
    for (int i = 0; i < words.Size(); i++) EXPECT_TRUE(HasSound(words[i].word.CStr())) << n;
  }
  RadioSentence letters;
  SpellText(letters, "abcdefghijklmnopqrstuvwxyz0123456789", 0.1f, pauses);
  // 26 letters and 10 digits make 36 characters, so each character must give exactly one word and
  // none may be dropped.
  ASSERT_EQ(letters.Size(), 36);
  for (int i = 0; i < letters.Size(); i++) EXPECT_TRUE(HasSound(letters[i].word.CStr())) << letters[i].word.CStr();
  // The streamed front() is evaluated only when the expectation fails, which means the log has an
  // entry; an empty log never reaches it.
  EXPECT_TRUE(log.Logs().empty()) << log.Logs().front();
}

TEST_F(ShippedRadio, TheScoreTableStyleLoadsItsEightColumns) {
  AIStatsMission mission;
  mission.LoadMPTableStyle();
  mission.LoadMPTableColumns();
  // Read after both loads, so the checks see the style as the column load leaves it.
  const MPTableStyle& style = mission.Style();
  EXPECT_FLOAT_EQ(style.size, 0.025f);
  EXPECT_EQ(std::string(style.font.CStr()), "SampleSans");
  EXPECT_NEAR(style.tableWidth, 0.73f, 1e-5f);
  EXPECT_TRUE(style.doubleLine[1]);
  EXPECT_NE(style.colorWest, style.colorEast);
}

// A soldier of the sample voice reports contact on the group channel: the channel speaks the
// report through the voice's protocol, the unit's number first, and shows the variant's text.
TEST_F(ShippedRadio, TheSampleVoiceReportsContactThroughItsProtocol) {
  test_support::RecordingFrameFunctions log;
  Ref<AIGroup> group(new AIGroup());
  Ref<AISubgroup> subgroup(new AISubgroup());
  group->AddSubgroup(subgroup.GetRef());
  // Keeps the persons alive beyond the loop body that creates them; `reporter` is a plain pointer
  // and holds nothing.
  RefArray<Entity> persons;
  AIUnit* reporter = nullptr;
  for (int i = 0; i < 2; i++) {
    Ref<Person> person(new Person());
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    group->AddUnit(unit.GetRef());
    subgroup->AddUnit(unit.GetRef());
    unit->SetSpeaker(RStringCT("SampleVoiceA"), 1.0f);
    reporter = unit.GetRef();
  }
  // The loop leaves `reporter` at the second unit. Its id is asserted because the expected
  // sentence and text below both start with it: "two" and "2:".
  ASSERT_EQ(reporter->GetId(), 2);
  RadioChannel channel(1, MainConfig() >> "RadioChannels" >> "GroupChannel");
  Ref<RadioMessage> report(new RadioMessageGroupReport(RMTContact, reporter, group.GetRef()));
  channel.Transmit(report.GetRef());
  // A single step of 0.1 is enough for the waiting report to become the channel's actual message,
  // since nothing else was sent.
  channel.Simulate(0.1f, true);
  ASSERT_EQ(channel.GetActualMessage(), report.GetRef());
  EXPECT_EQ(std::string(channel.GetSpokenSentence().Joined().CStr()), "two contact xmit");
  EXPECT_EQ(std::string(report->GetText().CStr()), "2: Contact!");
  const RadioSentence& words = channel.GetSpokenSentence();
  for (int i = 0; i < words.Size(); i++) EXPECT_TRUE(HasSound(words[i].word.CStr())) << words[i].word.CStr();
  EXPECT_TRUE(log.Logs().empty()) << log.Logs().front();
}

// Every crew order a tank's commander of the sample voice gives goes out on the tank's intercom
// in words the protocol has sounds for, with its text shown.
TEST_F(ShippedRadio, TheSampleVoiceSpeaksEveryCrewOrderOnTheIntercom) {
  test_support::RecordingFrameFunctions log;
  Ref<TransportType> type(new TransportType("tank"));
  Ref<TurretType> gun(new TurretType(true)), cupola(new TurretType(false, true));
  // The turret list is filled before the Transport is built from the type. The gun stands first,
  // and index 0 is the turret that gets the cannon further down.
  type->turretTypes = {gun, cupola};
  Ref<Transport> tank(new Transport(type.GetRef()));
  RefArray<Entity> crew;
  for (int seat = 0; seat < 3; seat++) {
    Ref<Person> person(new Person());
    // No Ref is taken here, so the person given the brain in SetBrain is what keeps it. The voice
    // is set on each brain because the spoken protocol comes from the speaker.
    auto* brain = new AIBrain(person.GetRef());
    brain->SetSpeaker(RStringCT("SampleVoiceA"), 1.0f);
    person->SetBrain(brain);
    if (seat == 0) tank->GetInDriver(person.GetRef(), false);
    if (seat == 1) tank->GetInGunner(person.GetRef(), false);
    if (seat == 2) tank->GetInCommander(person.GetRef(), false);
    // The index in `crew` equals the seat number: 0 driver, 1 gunner, 2 commander. The lines after
    // the loop rely on that order.
    crew.Add(Ref<Entity>(person.GetRef()));
  }
  tank->SetEffectiveCommander(crew[2].GetRef());
  Transport* v = tank.GetRef();
  Entity* gunner = crew[1].GetRef();
  Ref<WeaponType> cannon(new WeaponType("Cannon"));
  MagazineSlot slot;
  slot.weapon = cannon;
  // The gun has its weapon slot before the load order with argument 0 is made and spoken.
  tank->Turrets()[0]->GetWeapons().magazineSlots.push_back(slot);
  Ref<Person> stranger(new Person());
  stranger->SetPosition(Vector3(500, 0, 300));

  RefArray<RadioMessageVehicle> orders;
  // Walks the enumerators as a range with both ends included, so a command added between them is
  // covered without a change here. SCKeyFire is left out.
  for (int cmd = SCForward; cmd <= SCCancelManualFire; cmd++) {
    if (cmd != SCKeyFire) orders.Add(Ref<RadioMessageVehicle>(new RadioMessageVSimpleCommand(v, gunner, cmd)));
  }
  for (int eighth = 0; eighth < 8; eighth++) {
    // The step is a quarter of pi, or 45 degrees, so the eight orders cover the whole circle:
    // eighth 2 gives 1.5707964, a quarter turn, and eighth 7 about 5.498.
    orders.Add(Ref<RadioMessageVehicle>(new RadioMessageVAzimut(v, static_cast<float>(eighth * 0.7853982))));
  }
  orders.Add(Ref<RadioMessageVehicle>(new RadioMessageVMove(v, Vector3(100, 0, 1900))));
  orders.Add(Ref<RadioMessageVehicle>(new RadioMessageVFormation(v)));
  orders.Add(Ref<RadioMessageVehicle>(new RadioMessageVStopTurning(v, 0.0f)));
  orders.Add(Ref<RadioMessageVehicle>(new RadioMessageVFire(v, gunner, stranger.GetRef())));
  orders.Add(Ref<RadioMessageVehicle>(new RadioMessageVTarget(v, gunner, stranger.GetRef())));
  // A null target is a case of its own and must still give words with sounds and a text.
  orders.Add(Ref<RadioMessageVehicle>(new RadioMessageVTarget(v, gunner, nullptr)));
  orders.Add(Ref<RadioMessageVehicle>(new RadioMessageVWatchTgt(v, gunner, stranger.GetRef())));
  orders.Add(Ref<RadioMessageVehicle>(new RadioMessageVWatchPos(v, gunner, Vector3(0, 0, 1234))));
  orders.Add(Ref<RadioMessageVehicle>(new RadioMessageVLoad(v, gunner, 0)));
  orders.Add(Ref<RadioMessageVehicle>(new RadioMessageVFireFailed(v, gunner)));
  RadioChannel& intercom = *tank->GetRadio();
  for (int i = 0; i < orders.Size(); i++) {
    intercom.Transmit(orders[i].GetRef());
    intercom.Simulate(0.1f, false);
    // Holds only because the channel is emptied at the end of each pass; a message still being
    // spoken would be found here in place of the new order.
    ASSERT_EQ(intercom.GetActualMessage(), orders[i].GetRef());
    const RadioSentence& words = intercom.GetSpokenSentence();
    SCOPED_TRACE(std::to_string(orders[i]->GetType()) + ": " + orders[i]->BuildSentence().name);
    // Sentences on these channels close with "xmit", so a sentence of one word would be no more
    // than that closing word.
    EXPECT_GT(words.Size(), 1);
    for (int w = 0; w < words.Size(); w++) EXPECT_TRUE(HasSound(words[w].word.CStr())) << words[w].word.CStr();
    EXPECT_FALSE(orders[i]->GetText().IsEmpty());
    intercom.EndActualMessage();
  }
  EXPECT_TRUE(log.Logs().empty()) << log.Logs().front();
}

// The sample voice's protocol gives the crew's orders their priorities and timeouts: the
// gunner's report goes out before an urgent fire order, and that before a waiting drive order.
TEST_F(ShippedRadio, TheSampleProtocolOrdersTheIntercomByThePriorityClassesOfTheCrewsMessages) {
  test_support::RecordingFrameFunctions log;
  const Time savedNow = now;
  // Timeouts are absolute times counted from the global clock, so it is set to a known value
  // before the orders are sent and put back at the end of the test.
  now = Time(50000);
  Ref<TransportType> type(new TransportType("tank"));
  Ref<TurretType> gun(new TurretType(true));
  type->turretTypes = {gun};
  Ref<Transport> tank(new Transport(type.GetRef()));
  RefArray<Entity> crew;
  // The third person takes no seat in the tank; he is made its effective commander after the loop
  // all the same.
  for (int seat = 0; seat < 3; seat++) {
    Ref<Person> person(new Person());
    auto* brain = new AIBrain(person.GetRef());
    brain->SetSpeaker(RStringCT("SampleVoiceA"), 1.0f);
    person->SetBrain(brain);
    if (seat == 0) tank->GetInDriver(person.GetRef(), false);
    if (seat == 1) tank->GetInGunner(person.GetRef(), false);
    crew.Add(Ref<Entity>(person.GetRef()));
  }
  tank->SetEffectiveCommander(crew[2].GetRef());
  Transport* v = tank.GetRef();
  Entity* gunner = crew[1].GetRef();
  RadioChannel& intercom = *tank->GetRadio();
  const Ref<RadioMessageVehicle> forward(new RadioMessageVSimpleCommand(v, crew[0].GetRef(), SCForward));
  const Ref<RadioMessageVehicle> fire(new RadioMessageVSimpleCommand(v, gunner, SCFire));
  const Ref<RadioMessageVehicle> failed(new RadioMessageVFireFailed(v, gunner));
  // Sent in the reverse of the expected order, so a queue that merely kept the order of arrival
  // would fail. Simulate isn't called, so all three stay queued and can be inspected.
  for (RadioMessageVehicle* order : {forward.GetRef(), fire.GetRef(), failed.GetRef()}) intercom.Transmit(order);
  ASSERT_EQ(intercom.QueuedMessageCount(), 3);
  EXPECT_EQ(intercom.GetQueuedMessage(0), failed.GetRef());
  EXPECT_EQ(intercom.GetQueuedMessage(1), fire.GetRef());
  EXPECT_EQ(intercom.GetQueuedMessage(2), forward.GetRef());
  EXPECT_EQ(failed->GetPriority(), 3);
  EXPECT_EQ(fire->GetPriority(), 2);
  EXPECT_EQ(forward->GetPriority(), 1);
  // With the clock at 50000, the two gunner messages expire 20000 later, at 70000, and the drive
  // order 30000 later, at 80000.
  EXPECT_EQ(failed->GetTimeout(), Time(70000));
  EXPECT_EQ(fire->GetTimeout(), Time(70000));
  EXPECT_EQ(forward->GetTimeout(), Time(80000));
  for (const auto& [severity, text] : log.Severities()) ADD_FAILURE() << text;
  now = savedNow;
}

// The sample content's crewed vehicles name themselves in words the protocol has sounds for, so
// an order about one speaks its kind; the direction words and "unknown" show the shipped string
// table's texts.
TEST_F(ShippedRadio, CrewOrdersSpeakTheSampleVehiclesKindsAndShowTheStringTablesWords) {
  test_support::RecordingFrameFunctions log;
  const ParamEntryPtr vehicles = MainConfig().FindEntry("CfgVehicles");
  ASSERT_TRUE(vehicles.NotNull());
  // The value of `nameSound` is itself a word of the protocol, so it is looked up in the same
  // words class as the spoken sentences.
  for (const char* name : {"SampleTruck", "SampleRepairTruck", "SampleCar", "SampleTank", "SampleMortar", "SampleBoat",
                           "SampleMotorbike", "SampleHelicopter", "SamplePlane"}) {
    SCOPED_TRACE(name);
    const ParamEntryPtr entry = vehicles >> name >> "nameSound";
    ASSERT_TRUE(entry.NotNull());
    const std::string word = entry->GetValue().CStr();
    EXPECT_FALSE(word.empty());
    EXPECT_TRUE(HasSound(word)) << word;
  }

  std::ifstream file(fs::path(SIM_CONTENT_SOURCE_DIR) / "dta" / "bin" / "stringtable.csv", std::ios::binary);
  ASSERT_TRUE(file.good());
  const std::string csv((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The stream is given a pointer into `csv`, so the string has to stay in place while the table
  // is loaded from it.
  QIStrStream in(csv.data(), static_cast<uint32_t>(csv.size()));
  GStringtableBank().AddStringtable("ShippedRadioTest", in, 1000.0f, true, kStringtableCSV);

  Ref<TransportType> type(new TransportType("tank"));
  Ref<TurretType> gun(new TurretType(true));
  type->turretTypes = {gun};
  Ref<Transport> tank(new Transport(type.GetRef()));
  RefArray<Entity> crew;
  for (int seat = 0; seat < 2; seat++) {
    Ref<Person> person(new Person());
    auto* brain = new AIBrain(person.GetRef());
    brain->SetSpeaker(RStringCT("SampleVoiceA"), 1.0f);
    person->SetBrain(brain);
    if (seat == 0) tank->GetInDriver(person.GetRef(), false);
    if (seat == 1) tank->GetInGunner(person.GetRef(), false);
    crew.Add(Ref<Entity>(person.GetRef()));
  }
  // The gunner in crew[1] is also the effective commander here, so the fire orders below go from
  // him to himself and must still be spoken and shown.
  tank->SetEffectiveCommander(crew[1].GetRef());
  Transport* v = tank.GetRef();
  Entity* gunner = crew[1].GetRef();
  Ref<EntityAIType> truckType(new EntityAIType("SampleTruck"));
  // The spoken word comes from the shipped config while the display name is set by hand, so the
  // truck case tells the two apart: "truck" is spoken and "Truck" is shown.
  truckType->_nameSound = (vehicles >> "SampleTruck" >> "nameSound")->GetValue();
  truckType->_displayName = "Truck";
  Ref<Person> truck(new Person(truckType.GetRef()));
  Ref<Person> stranger(new Person());
  // Pairs an order with its joined spoken words and its shown text. The person without a type
  // gives "unknown" in both. Headings are in radians from north: 0.7853982 is north-east, and the
  // negative quarter turn -1.5707964 must come out as west.
  const struct {
    Ref<RadioMessageVehicle> order;
    const char* words;
    const char* text;
  } cases[] = {
      {new RadioMessageVFire(v, gunner, truck.GetRef()), "fire truck xmit", "Fire at Truck!"},
      {new RadioMessageVFire(v, gunner, stranger.GetRef()), "fire unknown xmit", "Fire at unknown!"},
      {new RadioMessageVAzimut(v, 0.7853982f), "turn northEast xmit", "Turn north-east."},
      {new RadioMessageVAzimut(v, -1.5707964f), "turn west xmit", "Turn west."},
  };
  RadioChannel& intercom = *tank->GetRadio();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    intercom.Transmit(c.order.GetRef());
    intercom.Simulate(0.1f, false);
    ASSERT_EQ(intercom.GetActualMessage(), c.order.GetRef());
    EXPECT_EQ(std::string(intercom.GetSpokenSentence().Joined().CStr()), c.words);
    EXPECT_EQ(std::string(c.order->GetText().CStr()), c.text);
    intercom.EndActualMessage();
  }
  // The string table bank is global, so the table is taken out again by the name it was added
  // under, or later tests would read its texts.
  GStringtableBank().UnloadStringtable("ShippedRadioTest");
  EXPECT_TRUE(log.Logs().empty()) << log.Logs().front();
}
