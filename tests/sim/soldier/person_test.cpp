// A person's voice choice through the voice types' "alternative" chain, the squad picture path
// built from a peer's names, the remote player and its brain update, and the unit information
// in a saved archive.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/profile_folders.hpp"
#include "app/report_file.hpp"
#include "config/archive/param_archive.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/time_values.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/entity_services.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/sim/soldier/moves/moves_fixture.hpp"

namespace {

// Voice types: A has no voice for the identity and falls back to B; C's chain ends empty; D
// and E point at each other.
const char* kVoices = R"(
class CfgVoiceTypes {
  class A { alternative = "B"; };
  class B { alternative = ""; };
  class C { alternative = "A2"; };
  class A2 { alternative = ""; };
  class D { alternative = "E"; };
  class E { alternative = "d"; };
};
class CfgVoice {
  notAClass = 1;
  class Hidden { scope = 0; voiceType = "B"; identityTypes[] = {"Language_A"}; };
  class VoiceA1 { scope = 2; voiceType = "A"; identityTypes[] = {"Language_X"}; };
  class VoiceB1 { scope = 2; voiceType = "b"; identityTypes[] = {"Language_A"}; };
  class VoiceA2 { scope = 2; voiceType = "A2"; identityTypes[] = {"Language_X"}; };
  class VoiceD { scope = 2; voiceType = "D"; identityTypes[] = {"Language_X"}; };
};
)";

class PersonTest : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    ASSERT_TRUE(soldier_test::ParseConfig(MainConfig(), kVoices));
  }
  void TearDown() override { MainConfig().Clear(); }
  test_support::RecordingFrameFunctions log_;
};

TEST_F(PersonTest, SpeakersFollowTheAlternativeChainAndStopOnACycle) {
  Ref<ManType> type(new ManType("Speaker"));
  type->identityTypes.Add(RStringCT("Language_A"));
  Ref<Man> man(new Man(type.GetRef(), 0));
  const struct {
    const char* voiceType;
    const char* speaker;
  } rows[] = {
      {"A", "VoiceB1"},  // A's voice fails the identity test, B's (voice type compared without case) fits
      {"B", "VoiceB1"},
      {"C", ""},         // C -> A2 -> "" ends empty
      {"D", ""},         // D -> E -> d: back to a visited type
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_STREQ(man->FindSpeaker(row.voiceType).CStr(), row.speaker) << row.voiceType;
  EXPECT_FALSE(log_.AnyContains("not found in CfgVoiceTypes"));
  EXPECT_STREQ(man->FindSpeaker("Nobody").CStr(), "");
  EXPECT_TRUE(log_.AnyContains("Speaker Nobody not found in CfgVoiceTypes"));

  // A type listing no identity types accepts every voice of the voice type.
  Ref<ManType> open(new ManType("Open"));
  Ref<Man> any(new Man(open.GetRef(), 0));
  EXPECT_STREQ(any->FindSpeaker("A").CStr(), "VoiceA1");
  EXPECT_STREQ(any->FindSpeaker("D").CStr(), "VoiceD");
}

TEST(SquadPicture, OnlyPlainNamesMakeAPath) {
  test_support::RecordingFrameFunctions log;
  EXPECT_STREQ(SquadPicturePath("Wolves", "Logo.PAA").CStr(), "\\squads\\wolves\\logo.paa");
  const struct {
    const char* nick;
    const char* picture;
  } bad[] = {{"..", "x.paa"},       {"wolves", "..\\..\\x"}, {"a\\b", "x.paa"}, {"wolves", "c:x.paa"},
             {"wolves", "/etc/x"},  {"", "x.paa"},           {"wolves", "a/b"},  {"wolves", "\\x.paa"}};
  for (const auto& row : bad) {
    log.Clear();
    EXPECT_STREQ(SquadPicturePath(row.nick, row.picture).CStr(), "") << row.nick << " " << row.picture;
    EXPECT_EQ(log.Reports().size(), 1u) << row.nick << " " << row.picture;
  }
}

// The session's records of two players: 7 with a squad whose picture lies in the local data
// folder, 8 whose squad names its picture with a path out of the squads folder.
class TwoPlayerRecords : public PlayerRecords {
public:
  TwoPlayerRecords() {
    good.voiceType = "A";
    good.pitch = 0.9f;
    good.hasSquad = true;
    good.squadNick = "Wolves";
    good.squadPicture = "Logo.paa";
    good.squadTitle = "Grey Wolves";
    good.name = "Kowal";
    bad = good;
    bad.squadPicture = "..\\..\\x";
  }
  const PlayerIdentityRecord* FindPlayerRecord(int player) const override {
    return player == 7 ? &good : player == 8 ? &bad : nullptr;
  }
  int LocalPlayerId() const override { return 7; }
  PlayerIdentityRecord good, bad;
};

TEST_F(PersonTest, ARemotePlayersIdentityComesFromTheSessionRecord) {
  test_support::TempDir dir;
  SetLocalSettingsOverride(dir.Str().c_str());
  ASSERT_EQ(CreateLocalDataFolder(), dir.Str());
  ASSERT_TRUE(std::filesystem::create_directories(dir.Path() / "squads" / "wolves"));
  std::ofstream(dir.Path() / "squads" / "wolves" / "logo.paa") << "picture";
  // The file next to the squads folder that the bad name points at.
  std::ofstream(dir.Path() / "x") << "outside";
  TwoPlayerRecords records;
  PlayerRecords* old = SetPlayerRecords(&records);

  Ref<ManType> type(new ManType("Remote"));
  type->identityTypes.Add(RStringCT("Language_A"));
  Ref<Soldier> soldier(new Soldier(type.GetRef(), 0));
  Ref<AIBrain> brain(new AIBrain(soldier.GetRef()));
  soldier->SetBrain(brain.GetRef());
  soldier->GetInfo().name = "Nowak";
  EXPECT_STREQ(soldier->GetPersonName().CStr(), "Nowak");
  soldier->SetRemotePlayer(7);
  EXPECT_STREQ(soldier->GetPersonName().CStr(), "Kowal");
  EXPECT_STREQ(soldier->GetInfo().squadTitle.CStr(), "Grey Wolves");
  EXPECT_STREQ(soldier->GetInfo().squadPicturePath.CStr(), "\\squads\\wolves\\logo.paa");
  ASSERT_NE(soldier->GetInfo().squadPicture.GetRef(), nullptr);
  EXPECT_NE(std::string(soldier->GetInfo().squadPicture->GetName().CStr()).find("squads/wolves/logo.paa"), std::string::npos);
  EXPECT_STREQ(brain->GetSpeaker().CStr(), "VoiceB1");  // voice type A falls back to B
  EXPECT_FLOAT_EQ(brain->GetPitch(), 0.9f);

  log_.Clear();
  soldier->SetRemotePlayer(8);
  EXPECT_STREQ(soldier->GetInfo().squadPicturePath.CStr(), "");
  EXPECT_EQ(soldier->GetInfo().squadPicture.GetRef(), nullptr);
  // The one line of the bad squad (the face lines of this configuration without faces aside).
  int squadReports = 0;
  for (const std::string& line : log_.Reports()) squadReports += line.find("SetFace") == std::string::npos ? 1 : 0;
  EXPECT_EQ(squadReports, 1);

  // A player the records do not know: reported, the identity stays.
  log_.Clear();
  soldier->SetRemotePlayer(9);
  EXPECT_TRUE(log_.AnyContains("*** Player identity cannot be applied on person"));
  EXPECT_TRUE(log_.AnyContains("- player 9 not found"));
  EXPECT_STREQ(soldier->GetPersonName().CStr(), "Nowak");
  EXPECT_STREQ(brain->GetSpeaker().CStr(), "VoiceB1");
  EXPECT_STREQ(soldier->GetInfo().squadTitle.CStr(), "Grey Wolves");

  // Back to no player: the squad is dropped, the unit's own speaker returns.
  soldier->GetInfo().speaker = "VoiceA1";
  soldier->SetRemotePlayer(Person::kNoRemotePlayer);
  EXPECT_STREQ(soldier->GetInfo().squadPicturePath.CStr(), "");
  EXPECT_STREQ(brain->GetSpeaker().CStr(), "VoiceA1");

  soldier->SetBrain(nullptr);
  SetPlayerRecords(old);
  SetLocalSettingsOverride(nullptr);
}

// The person of this machine's player goes out as played by the local player; another person
// sends the player he has.
TEST_F(PersonTest, TheRealPlayersBrainUpdateCarriesTheLocalPlayer) {
  RegisterPersonMessages();
  TwoPlayerRecords records;
  PlayerRecords* old = SetPlayerRecords(&records);
  struct RealPlayer : EntityServices {
    const Entity* RealPlayerPerson() const override { return person; }
    const Entity* person = nullptr;
  } services;
  EntityServices* oldServices = SetEntityServices(&services);
  Ref<ManType> type(new ManType("Remote"));
  Ref<Soldier> player(new Soldier(type.GetRef(), 0));
  Ref<Soldier> other(new Soldier(type.GetRef(), 0));
  services.person = player.GetRef();
  for (Soldier* soldier : {player.GetRef(), other.GetRef()}) {
    Ref<NetworkMessageUpdateVehicleBrain> sent = new NetworkMessageUpdateVehicleBrain();
    MessageTransferContext sending(sent.GetRef(), NMCUpdateGeneric, true);
    ASSERT_EQ(soldier->TransferMsg(sending), TMOK);
    EXPECT_EQ(sent->remotePlayer, soldier == player.GetRef() ? 7 : Person::kNoRemotePlayer);
  }
  EXPECT_EQ(player->GetRemotePlayer(), 7);
  other.Free();
  player.Free();
  SetEntityServices(oldServices);
  SetPlayerRecords(old);
}

TEST(PersonRemotePlayer, TheBrainUpdateBytesNameTheRemotePlayer) {
  Ref<ManType> type(new ManType("Remote"));
  Ref<Soldier> soldier(new Soldier(type.GetRef(), 0));
  EXPECT_EQ(soldier->GetRemotePlayer(), 1);
  EXPECT_FALSE(soldier->HasRemotePlayer());
  EXPECT_EQ(soldier->GetSensorRowID(), -1);

  // Bytes as the session sends them: 32-bit little-endian player id.
  const uint8_t bytes[] = {0x07, 0x01, 0x00, 0x00};
  PersonBrainUpdate update;
  ASSERT_TRUE(update.Decode(bytes, sizeof bytes));
  EXPECT_EQ(update.remotePlayer, 263);
  EXPECT_FALSE(PersonBrainUpdate().Decode(bytes, 3));
  uint8_t encoded[PersonBrainUpdate::kSize];
  update.Encode(encoded);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(encoded), 4), std::string(reinterpret_cast<const char*>(bytes), 4));
  EXPECT_FLOAT_EQ(soldier->BrainUpdateError(update), 1e10f);

  soldier->SetRemotePlayer(update.remotePlayer);
  EXPECT_EQ(soldier->GetRemotePlayer(), 263);
  EXPECT_TRUE(soldier->HasRemotePlayer());
  EXPECT_FLOAT_EQ(soldier->BrainUpdateError(update), 0.0f);
}

// The person's general update carries the remote player last, as four little-endian bytes;
// the copy that receives it takes the player, and a changed player weighs 1e10 so that the
// update goes out at once.
TEST(PersonRemotePlayer, TheBrainUpdateCarriesTheRemotePlayer) {
  RegisterPersonMessages();
  Ref<ManType> type(new ManType("Remote"));
  Ref<Soldier> owner(new Soldier(type.GetRef(), 0));
  // A soldier sends the body update (98); this is its person part.
  EXPECT_EQ(owner->Person::GetNetworkMessageType(NMCUpdateGeneric), NMTUpdateVehicleBrain);
  NetworkMessageUpdateVehicleBrain lastSent;
  const float same = owner->CalculateError(NMCUpdateGeneric, lastSent, 0);
  owner->SetRemotePlayer(263);
  EXPECT_FLOAT_EQ(owner->CalculateError(NMCUpdateGeneric, lastSent, 0) - same, 1e10f);

  Ref<NetworkMessageUpdateVehicleBrain> sent = new NetworkMessageUpdateVehicleBrain();
  MessageTransferContext sending(sent.GetRef(), NMCUpdateGeneric, true);
  ASSERT_EQ(owner->TransferMsg(sending), TMOK);
  EXPECT_EQ(sent->remotePlayer, 263);
  EXPECT_GE(sent->CalculateError(lastSent), 1e10f);
  EXPECT_LT(sent->CalculateError(*sent), 1e10f);
  const std::vector<uint8_t> bytes = EncodeEntityMessage(*sent);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0x07, 0x01, 0x00, 0x00}));
  EXPECT_EQ(DecodeEntityMessage(bytes.data(), bytes.size() - 1), nullptr);
  Ref<NetworkMessage> received = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_NE(received, nullptr);
  ASSERT_EQ(received->GetNetworkMessageType(), NMTUpdateVehicleBrain);
  Ref<Soldier> copy(new Soldier(type.GetRef(), 0));
  copy->SetLocal(false);
  MessageTransferContext receiving(received.GetRef(), NMCUpdateGeneric, false);
  ASSERT_EQ(copy->TransferMsg(receiving), TMOK);
  EXPECT_EQ(copy->GetRemotePlayer(), 263);

  // The same message written from the layout: type 96, time, object creator and id, object
  // position, guaranteed, canSmoke, destroyed, target side, no animations, remote player 5.
  const uint8_t handWritten[] = {96, 0, 0, 0,  0, 0, 0, 0,  2, 0, 0, 0,  17, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
                                 0,  0, 0, 0,  0, 1,        0, 0, 0, 0,  1,  0, 0, 0,  0, 0,        5, 0, 0, 0};
  Ref<NetworkMessage> decoded = DecodeEntityMessage(handWritten, sizeof handWritten);
  ASSERT_NE(decoded, nullptr);
  const auto* brain = dynamic_cast<const NetworkMessageUpdateVehicleBrain*>(decoded.GetRef());
  ASSERT_NE(brain, nullptr);
  EXPECT_EQ(brain->remotePlayer, 5);
  EXPECT_EQ(brain->objectId, 17);
}

TEST(PersonIdentity, UnitInformationRoundTripsAndReachesTheBrain) {
  Ref<ManType> type(new ManType("Info"));
  Ref<Soldier> soldier(new Soldier(type.GetRef(), 0));
  AIUnitInfo& info = soldier->GetInfo();
  info.name = "Kowal";
  info.face = "Face3";
  info.glasses = "None";
  info.speaker = "VoiceB1";
  info.pitch = 1.05f;
  info.experience = 120.0f;
  info.rank = 3;
  ParamArchiveSave save(1);
  ASSERT_EQ(save.Serialize("Info", info, 1), 0);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  // At its default the glasses are not written.
  EXPECT_EQ(text.find("glasses"), std::string::npos);
  EXPECT_NE(text.find("rank=\"LIEUTENANT\";"), std::string::npos) << text;  // by name

  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  AIUnitInfo loaded;
  load.SetPass(ParamArchive::PassFirst);
  ASSERT_EQ(load.Serialize("Info", loaded, 1), 0);
  EXPECT_STREQ(loaded.name.CStr(), "Kowal");
  EXPECT_STREQ(loaded.face.CStr(), "Face3");
  EXPECT_STREQ(loaded.glasses.CStr(), "None");
  EXPECT_STREQ(loaded.speaker.CStr(), "VoiceB1");
  EXPECT_FLOAT_EQ(loaded.pitch, 1.05f);
  EXPECT_FLOAT_EQ(loaded.experience, 120.0f);
  EXPECT_EQ(loaded.rank, 3);
  // A save written before ranks went by name holds the number.
  {
    const std::string older = "version=1;\nclass Info { name=\"Old\"; rank=2; };\n";
    QIStrStream olderIn(older.data(), static_cast<uint32_t>(older.size()));
    ParamArchiveLoad olderLoad;
    ASSERT_TRUE(olderLoad.LoadStream(olderIn));
    AIUnitInfo old;
    olderLoad.SetPass(ParamArchive::PassFirst);
    ASSERT_EQ(olderLoad.Serialize("Info", old, 1), 0);
    EXPECT_EQ(old.rank, 2);
  }

  Ref<AIBrain> brain(new AIBrain(soldier.GetRef()));
  soldier->SetBrain(brain.GetRef());
  soldier->ApplyIdentity();
  EXPECT_STREQ(brain->GetSpeaker().CStr(), "VoiceB1");
  EXPECT_FLOAT_EQ(brain->GetPitch(), 1.05f);
  soldier->SetBrain(nullptr);
}

// A person as a class of an archive.
struct PersonClass : SerializeClass {
  explicit PersonClass(Person& p) : person(p) {}
  LSError Serialize(ParamArchive& ar) override { return person.Serialize(ar); }
  Person& person;
};

// The whole person in a unit-information archive (version 0x10001): its "Info" comes back,
// and the second loading pass gives the brain the saved speaker and pitch.
TEST(PersonIdentity, APersonInAUnitInformationArchiveRoundTrips) {
  Ref<ManType> type(new ManType("Info"));
  Ref<Soldier> soldier(new Soldier(type.GetRef(), 0));
  AIUnitInfo& info = soldier->GetInfo();
  info.name = "Nowak";
  info.speaker = "VoiceA1";
  info.pitch = 0.95f;
  info.rank = 2;
  Ref<AIBrain> savedBrain(new AIBrain(soldier.GetRef()));
  savedBrain->SetSkill(0.35f);
  soldier->SetBrain(savedBrain.GetRef());
  ParamArchiveSave save(0x10001);
  PersonClass saved(*soldier);
  ASSERT_EQ(save.Serialize("Unit", saved, 1), 0);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  EXPECT_NE(text.find("class Info"), std::string::npos) << text;

  Ref<Soldier> loaded(new Soldier(type.GetRef(), 0));
  Ref<AIBrain> brain(new AIBrain(loaded.GetRef()));
  loaded->SetBrain(brain.GetRef());
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  PersonClass reloaded(*loaded);
  load.SetPass(ParamArchive::PassFirst);
  ASSERT_EQ(load.Serialize("Unit", reloaded, 1), 0);
  EXPECT_STREQ(loaded->GetInfo().name.CStr(), "Nowak");
  EXPECT_EQ(loaded->GetInfo().rank, 2);
  EXPECT_STREQ(brain->GetSpeaker().CStr(), "");
  load.SetPass(ParamArchive::PassSecond);
  ASSERT_EQ(load.Serialize("Unit", reloaded, 1), 0);
  EXPECT_STREQ(brain->GetSpeaker().CStr(), "VoiceA1");
  EXPECT_FLOAT_EQ(brain->GetPitch(), 0.95f);
  EXPECT_FLOAT_EQ(brain->GetSkill(), 0.35f);
  loaded->SetBrain(nullptr);
  soldier->SetBrain(nullptr);
}

// In a game save the person keeps his sensor row; a save without one leaves him none.
TEST(PersonIdentity, AGameSaveKeepsTheSensorRowAndToleratesItsAbsence) {
  Ref<ManType> type(new ManType("Rows"));
  Ref<Soldier> soldier(new Soldier(type.GetRef(), 0));
  soldier->SetSensorRowID(4);
  ParamArchiveSave save(20);
  PersonClass saved(*soldier);
  ASSERT_EQ(save.Serialize("Unit", saved, 1), 0);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  ASSERT_NE(text.find("sensorRowID=4"), std::string::npos) << text;
  std::string without = text;
  without.erase(without.find("sensorRowID=4"), std::string("sensorRowID=4;").size());
  const struct {
    const std::string* archive;
    int row;
  } cases[] = {{&text, 4}, {&without, -1}};
  for (const auto& c : cases) {
    Ref<Soldier> loaded(new Soldier(type.GetRef(), 0));
    loaded->SetSensorRowID(9);
    QIStrStream in(c.archive->data(), static_cast<uint32_t>(c.archive->size()));
    ParamArchiveLoad load;
    ASSERT_TRUE(load.LoadStream(in));
    PersonClass reloaded(*loaded);
    for (ParamArchive::Pass pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
      load.SetPass(pass);
      ASSERT_EQ(load.Serialize("Unit", reloaded, 1), 0);
    }
    EXPECT_EQ(loaded->GetSensorRowID(), c.row);
  }
}

// The person's "Identity" in a game save: skills (a skill equal to the one before it is left
// out and comes back from it), what others said with its age kept relative to the save, and
// the custom map mark. A save without the class, and an old one with one skill, load too.
TEST(PersonIdentity, TheIdentityClassRoundTripsInAGameSave) {
  const Time savedNow = now;
  now = Time(600000);
  Ref<ManType> type(new ManType("Ident"));
  Ref<Soldier> soldier(new Soldier(type.GetRef(), 0));
  Identity& identity = soldier->GetIdentity();
  for (int i = 0; i < Identity::kSkillCount; i++) EXPECT_FLOAT_EQ(identity.GetSkill(i), 1.0f);
  identity.SetAllSkills(0.5f);
  identity.SetSkill(6, 0.8f);
  now = Time(570000);
  identity.AddSaid(17, RStringCT("SampleCore"), RStringCT("Hello"));
  now = Time(600000);
  identity.SetCustomMark(true, Vector3(10.0f, 2.0f, 30.0f));
  ParamArchiveSave save(20);
  PersonClass saved(*soldier);
  ASSERT_EQ(save.Serialize("Unit", saved, 1), 0);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  ASSERT_NE(text.find("class Identity"), std::string::npos) << text;
  EXPECT_NE(text.find("skillAimingSpeed=0.5"), std::string::npos) << text;
  EXPECT_EQ(text.find("skillAimingAccuracy"), std::string::npos) << text;
  EXPECT_NE(text.find("skillCourage=0.8"), std::string::npos) << text;
  EXPECT_NE(text.find("skillReloadSpeed=0.5"), std::string::npos) << text;
  EXPECT_NE(text.find("time=-30"), std::string::npos) << text;

  // Loaded 100 s of mission time later, the sentence is still 30 s old.
  now = Time(700000);
  const auto load = [&type](const std::string& archive, Ref<Soldier>& into) {
    into = new Soldier(type.GetRef(), 0);
    QIStrStream in(archive.data(), static_cast<uint32_t>(archive.size()));
    ParamArchiveLoad loader;
    ASSERT_TRUE(loader.LoadStream(in));
    PersonClass reloaded(*into);
    for (ParamArchive::Pass pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
      loader.SetPass(pass);
      ASSERT_EQ(loader.Serialize("Unit", reloaded, 1), 0);
    }
  };
  Ref<Soldier> loaded;
  ASSERT_NO_FATAL_FAILURE(load(text, loaded));
  const Identity& back = loaded->GetIdentity();
  const float expected[Identity::kSkillCount] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.8f, 0.5f, 0.5f, 0.5f};
  for (int i = 0; i < Identity::kSkillCount; i++) EXPECT_FLOAT_EQ(back.GetSkill(i), expected[i]) << Identity::SkillName(i);
  EXPECT_TRUE(back.WasSaid(17, "samplecore", "HELLO", 31.0f));
  EXPECT_FALSE(back.WasSaid(17, "SampleCore", "Hello", 29.0f));
  EXPECT_FALSE(back.WasSaid(18, "", "", 1000.0f));
  EXPECT_TRUE(back.IsCustomMarkSet());
  EXPECT_FLOAT_EQ(back.GetCustomMarkPos().z, 30.0f);

  // Without the class the person keeps his own identity; an old save with the first skill
  // only fills every other skill from it.
  const size_t at = text.find("class Identity");
  const size_t end = text.find("\n\t};", at) + 4;
  const std::string without = text.substr(0, at) + text.substr(end);
  const std::string oldSave = text.substr(0, at) + "class Identity\n\t{\n\t\tskillAimingSpeed=0.3;\n\t};" + text.substr(end);
  ASSERT_NO_FATAL_FAILURE(load(without, loaded));
  EXPECT_FLOAT_EQ(loaded->GetIdentity().GetSkill(9), 1.0f);
  EXPECT_FALSE(loaded->GetIdentity().IsCustomMarkSet());
  ASSERT_NO_FATAL_FAILURE(load(oldSave, loaded)) << oldSave;
  for (int i = 0; i < Identity::kSkillCount; i++) EXPECT_FLOAT_EQ(loaded->GetIdentity().GetSkill(i), 0.3f);
  now = savedNow;
}

}  // namespace

// The hit indicator keeps the stronger of two hits within a second, takes a weaker one once
// the last is older, and ignores hits up to 0.55 and hits on the dead.
TEST(SoldierHitIndicator, KeepsTheStrongerHitWithinASecond) {
  const Time saved = now;
  Ref<ManType> type(new ManType("HitSoldier"));
  Ref<Man> man(new Man(type.GetRef(), 0));
  DamageAccumulator out;
  const auto hit = [&](float value) { man->DoDamage(out, Vector3(), value, -0.1f, RStringCT(), Vector3(0, 0, -1), true); };
  now = Time(10000);
  hit(0.5f);
  EXPECT_EQ(man->hitStrength, 0.0f) << "not strong enough";
  hit(0.9f);
  EXPECT_EQ(man->hitStrength, 0.9f);
  EXPECT_EQ(man->hitTime, Time(10000));
  now = Time(10500);
  hit(0.6f);
  EXPECT_EQ(man->hitStrength, 0.9f) << "the stronger one stays within a second";
  EXPECT_EQ(man->hitTime, Time(10000));
  now = Time(11200);
  hit(0.6f);
  EXPECT_EQ(man->hitStrength, 0.6f);
  EXPECT_EQ(man->hitTime, Time(11200));
  // Not seen through the camera: no direction.
  EXPECT_TRUE(man->hitDirection == Vector3(0, 0, 0));
  man->SetTotalDamage(1.0f);
  now = Time(13000);
  hit(0.7f);
  EXPECT_EQ(man->hitStrength, 0.6f) << "the dead feel nothing";
  now = saved;
}
