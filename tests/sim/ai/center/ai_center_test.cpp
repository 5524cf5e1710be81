// The side centre: friendship, groups, formations from the configuration, the threat map's
// presence, diagnostics, skill and the save archive (current and pre-version-6 group forms).

#include <gtest/gtest.h>

#include <string>

#include "app/input/difficulty_settings.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_world_functions.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/center/mission_start.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/ai_group_orders.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

class AICenterTest : public ::testing::Test {
protected:
  void TearDown() override { MainConfig().Clear(); }
  void UseConfig(const std::string& text) {
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), text), 0);
  }
};

TEST_F(AICenterTest, FriendshipIsComparedWithTheDoubleLimit) {
  Ref<AICenter> c(new AICenter(TWest, AICMArcade));
  c->SetFriendship(TEast, 0.6f);
  c->SetFriendship(TGuerrila, 0.59f);
  c->SetFriendship(TCivilian, 0.61f);
  EXPECT_TRUE(c->IsFriendly(TEast));
  EXPECT_FALSE(c->IsEnemy(TEast));
  EXPECT_TRUE(c->IsEnemy(TGuerrila));
  EXPECT_FALSE(c->IsFriendly(TGuerrila));
  EXPECT_TRUE(c->IsFriendly(TCivilian));
  // The largest float below 0.6 is an enemy.
  c->SetFriendship(TEast, 0.59999996f);
  EXPECT_FALSE(c->IsFriendly(TEast));
  EXPECT_TRUE(c->IsEnemy(TEast));
  for (int side : {TEast, TWest, TGuerrila, TCivilian, TSideUnknown, TLogic, TEmpty, TAmbientLife}) {
    EXPECT_FALSE(c->IsNeutral(side)) << side;
  }
}

TEST_F(AICenterTest, PseudoSidesAnswerTheSameForEveryCentre) {
  for (int side : {TEast, TWest, TGuerrila, TCivilian, TLogic}) {
    Ref<AICenter> c(new AICenter(side, AICMArcade));
    // Constructed in full friendship with every playing side, its own and the others.
    for (int s = 0; s < 4; s++) EXPECT_FLOAT_EQ(c->GetFriendship(s), 1.0f) << side << " " << s;
    for (int s = 0; s < 4; s++) c->SetFriendship(s, s % 2 ? 0.0f : 1.0f);
    EXPECT_TRUE(c->IsFriendly(TFriendly));
    EXPECT_TRUE(c->IsEnemy(TEnemy));
    for (int other : {int(TSideUnknown), int(TLogic), int(TEmpty), int(TAmbientLife), 10, 1000}) {
      EXPECT_FALSE(c->IsFriendly(other)) << side << " " << other;
      EXPECT_FALSE(c->IsEnemy(other)) << side << " " << other;
    }
    EXPECT_TRUE(AICenter::IsUnknown(TSideUnknown));
    EXPECT_FALSE(AICenter::IsUnknown(TEnemy));
  }
}

TEST_F(AICenterTest, AddGroupTakesTheLowestFreeIdAndRemoveGroupReportsMisses) {
  Ref<AICenter> c(new AICenter(TEast, AICMArcade));
  Ref<AIGroup> g1(new AIGroup()), g2(new AIGroup()), g4(new AIGroup()), g(new AIGroup());
  c->AddGroup(g1.GetRef(), 1);
  c->AddGroup(g2.GetRef(), 2);
  c->AddGroup(g4.GetRef(), 4);
  c->AddGroup(g.GetRef());
  EXPECT_EQ(g->GetId(), 3);
  EXPECT_EQ(g->GetCenter(), c.GetRef());
  Ref<AIGroup> next(new AIGroup());
  c->AddGroup(next.GetRef());
  EXPECT_EQ(next->GetId(), 5);

  test_support::RecordingFrameFunctions rec;
  c->RemoveGroup(g2.GetRef());
  EXPECT_EQ(c->GroupCount(), 4);
  Ref<AIGroup> stranger(new AIGroup());
  c->RemoveGroup(stranger.GetRef());
  EXPECT_EQ(c->GroupCount(), 4);
  EXPECT_TRUE(rec.AnyContains("Not found."));
  Ref<AIGroup> again(new AIGroup());
  c->AddGroup(again.GetRef());
  EXPECT_EQ(again->GetId(), 2);
}

// A mission the centre sends replaces the group's running one.
TEST_F(AICenterTest, SendMissionRestartsTheGroupsMachineWithIt) {
  Ref<AICenter> c(new AICenter(TEast, AICMArcade));
  Ref<AIGroup> g(new AIGroup());
  c->AddGroup(g.GetRef());
  Mission first(MAArcade), second(MAArcade);
  first.destination = Vector3(1, 0, 1);
  second.destination = Vector3(7, 0, 3);
  c->SendMission(*g, first);
  c->SendMission(*g, second);
  EXPECT_EQ(g->GetMachine().Size(), 1);
  ASSERT_NE(g->GetMission(), nullptr);
  EXPECT_FLOAT_EQ(g->GetMission()->destination.x, 7.0f);
  EXPECT_EQ(g->GetMission()->action, MAArcade);
}

// The structure check names a group that lost its centre link or points at another centre;
// empty groups of this centre pass.
TEST_F(AICenterTest, AssertValidNamesGroupsOfNoOrAnotherCentre) {
  Ref<AICenter> c(new AICenter(TEast, AICMArcade));
  Ref<AICenter> other(new AICenter(TWest, AICMArcade));
  Ref<AIGroup> g1(new AIGroup()), g2(new AIGroup());
  c->AddGroup(g1.GetRef());
  c->AddGroup(g2.GetRef());
  EXPECT_TRUE(c->AssertValid());
  test_support::RecordingFrameFunctions rec;
  g1->SetCenter(nullptr);
  g2->SetCenter(other.GetRef());
  g2->SetNetworkId(NetworkId{3, 17});
  EXPECT_FALSE(c->AssertValid());
  // A group's debug name: its centre's and its own name ("<No center>" without a centre).
  EXPECT_TRUE(rec.AnyContains("Group <No center> " + g1->GetName() + " (0x"));
  EXPECT_TRUE(rec.AnyContains(" - group with no center"));
  EXPECT_TRUE(rec.AnyContains("Group B " + g2->GetName() + " (0x"));
  EXPECT_TRUE(rec.AnyContains(" - network ID 3:17 - group from another center"));
  g1->SetCenter(c.GetRef());
  g2->SetCenter(c.GetRef());
}

TEST_F(AICenterTest, FormationsComeFromTheSideClassWithDefaultsForTheRest) {
  std::string formations;
  for (int i = 0; i < 8; i++) {
    formations += "class F" + std::to_string(i) + " { Fixed[] = {{-1, " + std::to_string(i) +
                  ", 2, 0.5}, 7}; Pattern[] = {{-3, 1, 1, 0}, {-2, 2, 2, 0, 0}, {1, 2}, {0, 1, 1, 0, 6}, 3}; };\n";
  }
  UseConfig("class cfgFormations { class East {" + formations +
            "}; class Guer { class Single { Fixed[] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {1, 2, 0, 0}}; Pattern[] = {}; }; }; };\n");
  test_support::RecordingFrameFunctions rec;
  Ref<AICenter> east(new AICenter(TEast, AICMArcade));
  const FormationShape& f3 = east->GetFormation(3);
  ASSERT_EQ(f3.fixed.Size(), 2);
  EXPECT_EQ(f3.fixed[0].reference, -1);
  EXPECT_FLOAT_EQ(f3.fixed[0].x, 3.0f);
  EXPECT_FLOAT_EQ(f3.fixed[0].z, 2.0f);
  EXPECT_FLOAT_EQ(f3.fixed[0].direction, 0.5f);
  EXPECT_FLOAT_EQ(f3.fixed[1].x, 0.0f);  // a plain value is a zero place
  // Pattern: 4 values enabled, 5 values with the flag, other lengths skipped, plain zero.
  ASSERT_EQ(f3.pattern.Size(), 4);
  EXPECT_TRUE(f3.pattern[0].enabled);
  EXPECT_FALSE(f3.pattern[1].enabled);
  EXPECT_TRUE(f3.pattern[2].enabled);
  EXPECT_TRUE(f3.pattern[3].enabled);
  EXPECT_EQ(f3.pattern[1].flag, 0);
  EXPECT_EQ(f3.pattern[2].flag, 6);  // the fifth value is the place's flag byte
  // Unit 4 of the shape: F = 2, P = 4, k = 1; its reference is i - k + the entry's.
  EXPECT_EQ(f3.PlaceOf(3).reference, 3 - 1 + -2);
  // Formation 8 (FILE) is left out: the default line.
  const FormationShape& file = east->GetFormation(8);
  ASSERT_EQ(file.fixed.Size(), 2);
  ASSERT_EQ(file.pattern.Size(), 2);
  EXPECT_EQ(file.pattern[0].reference, -2);
  EXPECT_FLOAT_EQ(file.pattern[0].x, -1.0f);
  EXPECT_FLOAT_EQ(file.pattern[1].x, 1.0f);

  // An empty pattern would leave units past the fixed places without a place.
  EXPECT_FALSE(rec.AnyContains("empty Pattern"));
  Ref<AICenter> guer(new AICenter(TGuerrila, AICMArcade));
  const FormationShape& single = guer->GetFormation(0);
  EXPECT_EQ(single.fixed.Size(), 3);
  ASSERT_EQ(single.pattern.Size(), 2);
  EXPECT_EQ(single.PlaceOf(5).reference, 5 - 0 + -2);
  int lines = 0;
  for (const std::string& line : rec.Reports()) lines += line.find("empty Pattern") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST_F(AICenterTest, MapOnlyForActivePlayingSidesAndDebugNames) {
  struct Case {
    int side, mode;
    bool map;
    const char* name;
  };
  const Case cases[] = {{TEast, AICMArcade, true, "O"},     {TWest, AICMNetwork, true, "B"},
                        {TGuerrila, AICMIntro, true, "R"},  {TCivilian, AICMArcade, true, "C"},
                        {TWest, AICMDisabled, false, "B"},  {TLogic, AICMArcade, false, "L"},
                        {TAmbientLife, AICMArcade, false, "<No side>"}};
  test_support::RecordingFrameFunctions rec;
  for (const Case& c : cases) {
    Ref<AICenter> center(new AICenter(c.side, c.mode));
    EXPECT_EQ(center->HasMap(), c.map) << c.side << " " << c.mode;
    EXPECT_STREQ(center->GetDebugName(), c.name);
  }
  EXPECT_TRUE(rec.AnyContains("Wrong side 9"));
}

TEST_F(AICenterTest, InitSkillPicksEnemyOrFriendlyValues) {
  DifficultySettings saved = GDifficultySettings;
  GDifficultySettings.levels.assign(1, DifficultyLevel());
  GDifficultySettings.currentLevel = GDifficultySettings.defaultLevel = 0;
  GDifficultySettings.levels[0].skill[0] = 0.9f;
  GDifficultySettings.levels[0].skill[1] = 0.3f;
  GDifficultySettings.levels[0].precision[0] = 0.8f;
  GDifficultySettings.levels[0].precision[1] = 0.2f;
  Ref<AICenter> east(new AICenter(TEast, AICMNetwork));
  east->SetFriendship(TWest, 1.0f);
  // Multiplayer: a side without player roles is an enemy whatever its friendship.
  east->InitSkill(true, TWest, false);
  EXPECT_FLOAT_EQ(east->GetSkillCoef(), 0.3f);
  EXPECT_FLOAT_EQ(east->GetPrecisionCoef(), 0.2f);
  east->InitSkill(true, TWest, true);
  EXPECT_FLOAT_EQ(east->GetSkillCoef(), 0.9f);
  east->SetFriendship(TWest, 0.0f);
  east->InitSkill(false, TWest, true);
  EXPECT_FLOAT_EQ(east->GetSkillCoef(), 0.3f);
  // A mission's start takes the world's player side, not the side of the template's first
  // player slot: EAST is friends with the world's GUER player though the slot is WEST's.
  ArcadeTemplate mission;
  mission.intel.SetResistance(0.0f, 1.0f);  // GUER friends with EAST
  ArcadeGroupInfo west;
  west.side = TWest;
  west.units.Resize(1);
  west.units[0].player = APPlayerCommander;
  mission.groups.Add(west);
  const int playerSide = GMissionWorldFunctions().GetPlayerSide();
  GMissionWorldFunctions().SetPlayerSide(TGuerrila);
  Ref<AICenter> arcade(new AICenter(TEast, AICMArcade));
  MissionInitList made;
  arcade->InitMission(mission, made);
  EXPECT_FLOAT_EQ(arcade->GetSkillCoef(), 0.9f);
  GMissionWorldFunctions().SetPlayerSide(playerSide);
  GDifficultySettings = saved;
}

std::string SaveCenter(AICenter& center, int version) {
  ParamArchiveSave save(version);
  EXPECT_EQ(center.Serialize(save), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

LSError LoadCenter(AICenter& center, const std::string& text) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  if (!load.LoadStream(in)) return LSStructure;
  load.SetPass(ParamArchive::PassFirst);
  if (LSError e = center.Serialize(load)) return e;
  load.SetPass(ParamArchive::PassSecond);
  return center.Serialize(load);
}

TEST_F(AICenterTest, SaveArchiveRoundTripsAndOlderGroupSlotsLoad) {
  Ref<AICenter> c(new AICenter(TGuerrila, AICMIntro));
  c->SetFriendship(TEast, 0.25f);
  c->SetFriendship(TWest, 1.0f);
  Ref<AIGroup> a(new AIGroup()), b(new AIGroup());
  c->AddGroup(a.GetRef());
  c->AddGroup(b.GetRef(), 7);
  const std::string text = SaveCenter(*c, 6);
  EXPECT_NE(text.find("side=\"GUER\""), std::string::npos) << text;
  EXPECT_NE(text.find("mode=\"INTRO\""), std::string::npos) << text;
  EXPECT_EQ(text.find("friends1"), std::string::npos) << text;  // the default is not written

  Ref<AICenter> loaded(new AICenter(TWest, AICMArcade));
  ASSERT_EQ(LoadCenter(*loaded, text), LSOK);
  EXPECT_EQ(loaded->GetSide(), TGuerrila);
  EXPECT_EQ(loaded->GetMode(), AICMIntro);
  EXPECT_FLOAT_EQ(loaded->GetFriendship(TEast), 0.25f);
  EXPECT_FLOAT_EQ(loaded->GetFriendship(TWest), 1.0f);
  ASSERT_EQ(loaded->GroupCount(), 2);
  EXPECT_EQ(loaded->GetGroup(1)->GetId(), 7);
  EXPECT_EQ(loaded->GetGroup(1)->GetCenter(), loaded.GetRef());
  EXPECT_TRUE(loaded->HasMap());

  // Saving into an archive older than the group array fails.
  ParamArchiveSave old(5);
  EXPECT_NE(c->Serialize(old), LSOK);
  // Loading one reads the 28 fixed slots, empty where a slot is absent.
  const std::string v5 = "version=5;\nclass Group3 { id=4; };\nclass Group20 { id=21; };\nside=\"EAST\";\nsoldier=0;\n"
                         "guardingValid=0;\n";
  Ref<AICenter> older(new AICenter(TWest, AICMArcade));
  QIStrStream in(v5.data(), static_cast<uint32_t>(v5.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  load.SetArVersion(5);
  load.SetPass(ParamArchive::PassFirst);
  ASSERT_EQ(older->Serialize(load), LSOK);
  ASSERT_EQ(older->GroupCount(), 28);
  for (int i = 0; i < 28; i++) EXPECT_EQ(older->GetGroup(i) != nullptr, i == 3 || i == 20) << i;
  EXPECT_EQ(older->GetGroup(20)->GetId(), 21);
}

// The waiting orders and settings on the group's and the centre's channels are saved by type
// name and made again on load, linked to the loaded group; a message the factory does not make
// is left out, and a saved item of an unknown type is dropped.
TEST_F(AICenterTest, RadioQueuesRoundTripWithTheCentre) {
  Ref<AICenter> c(new AICenter(TWest, AICMArcade));
  Ref<AIGroup> a(new AIGroup());
  c->AddGroup(a.GetRef());
  Command move;
  move.message = CmdMove;
  move.destination = Vector3(100.0f, 0.0f, 200.0f);
  move.context = CCMission;
  const AutoArray<AIUnit*> none;
  a->GetRadio().Transmit(new RadioMessageCommand(a.GetRef(), none, move, true));
  a->GetRadio().Transmit(new RadioMessageJoin(RMTJoin, a.GetRef(), none));
  a->GetRadio().Transmit(new RadioMessageUnitSetting(RMTBehaviour, a.GetRef(), none, CMCombat));
  a->GetRadio().Transmit(new RadioMessageFormation(a.GetRef(), a->GetMainSubgroup(), FormLine));
  move.message = CmdSupport;
  c->GetCommandChannel().Transmit(new RadioMessageCommand(a.GetRef(), none, move, false));
  const std::string text = SaveCenter(*c, 6);
  for (const char* key : {"class Radio", "class CommandRadio", "type=\"COMMAND\"", "type=\"BEHAVIOUR\"", "type=\"FORM\""}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
  }
  EXPECT_EQ(text.find("\"JOIN\""), std::string::npos) << text;

  Ref<AICenter> loaded(new AICenter(TWest, AICMArcade));
  SavedCenterLookup previous = SetSavedCenterLookup([&](int side) { return side == TWest ? loaded.GetRef() : nullptr; });
  ASSERT_EQ(LoadCenter(*loaded, text), LSOK);
  ASSERT_EQ(loaded->GroupCount(), 1);
  AIGroup* group = loaded->GetGroup(0);
  RadioChannel& radio = group->GetRadio();
  ASSERT_EQ(radio.QueuedMessageCount(), 3);
  const auto* order = dynamic_cast<const RadioMessageCommand*>(radio.GetQueuedMessage(0));
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->GetFrom(), group);
  EXPECT_EQ(order->GetCommand().message, CmdMove);
  EXPECT_EQ(order->GetCommand().context, CCMission);
  EXPECT_FLOAT_EQ(order->GetCommand().destination.z, 200.0f);
  EXPECT_TRUE(order->IsToMainSubgroup());
  EXPECT_TRUE(order->IsLeaderOutside());
  const auto* setting = dynamic_cast<const RadioMessageUnitSetting*>(radio.GetQueuedMessage(1));
  ASSERT_NE(setting, nullptr);
  EXPECT_EQ(setting->GetType(), RMTBehaviour);
  EXPECT_EQ(setting->GetValue(), CMCombat);
  EXPECT_EQ(setting->GetFrom(), group);
  const auto* formation = dynamic_cast<const RadioMessageFormation*>(radio.GetQueuedMessage(2));
  ASSERT_NE(formation, nullptr);
  EXPECT_EQ(formation->GetSubgroup(), group->GetMainSubgroup());
  EXPECT_EQ(formation->GetFormation(), FormLine);
  ASSERT_EQ(loaded->GetCommandChannel().QueuedMessageCount(), 1);
  const auto* support = dynamic_cast<const RadioMessageCommand*>(loaded->GetCommandChannel().GetQueuedMessage(0));
  ASSERT_NE(support, nullptr);
  EXPECT_EQ(support->GetCommand().message, CmdSupport);

  std::string unknown = text;
  unknown.replace(unknown.find("BEHAVIOUR"), 9, "NOSUCHTYPE");
  Ref<AICenter> other(new AICenter(TWest, AICMArcade));
  ASSERT_EQ(LoadCenter(*other, unknown), LSOK);
  EXPECT_EQ(other->GetGroup(0)->GetRadio().QueuedMessageCount(), 2);
  SetSavedCenterLookup(std::move(previous));
}

// The side's knowledge and its guarding and support records are saved with the centre; the
// times relative to now. The map is not: a loaded centre builds a fresh one.
TEST_F(AICenterTest, SavedTargetsAndGuardingRecordsRoundTrip) {
  Ref<AICenter> c(new AICenter(TWest, AICMArcade));
  Ref<EntityAIType> type(new EntityAIType("tank"));
  Ref<EntityAI> tank(new EntityAI(type.GetRef()));
  tank->SetPosition(Vector3(120.0f, 0.0f, 260.0f));
  tank->SetTargetSide(TEast);
  c->AddKnownTarget(tank.GetRef(), 600.0f);
  c->AddGuardingPoint(Vector3(5.0f, 0.0f, 7.0f));
  const std::string text = SaveCenter(*c, 6);
  for (const char* key : {"class Targets", "side=\"EAST\"", "type=\"tank\"", "realPos[]", "accuracySide=1",
                          "timeSide=-600", "class GuardingPoints", "position[]"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
  }
  Ref<AICenter> loaded(new AICenter(TWest, AICMArcade));
  ASSERT_EQ(LoadCenter(*loaded, text), LSOK);
  ASSERT_EQ(loaded->TargetCount(), 1);
  const AITargetInfo* info = loaded->GetTarget(0);
  EXPECT_EQ(info->side, TEast);
  EXPECT_FLOAT_EQ(info->realPos.z, 260.0f);
  EXPECT_FLOAT_EQ(info->accuracySide, 1.0f);
  EXPECT_EQ(info->time, now - 600.0f);
  EXPECT_FALSE(info->inMap);
  ASSERT_EQ(loaded->GetGuardingPoints().Size(), 1);
  EXPECT_FLOAT_EQ(loaded->GetGuardingPoints()[0].position.z, 7.0f);
}

// A saved map square that is not the square of the record's map position (an edited or damaged
// save: the map would mark the squares round it, or overflow its bounds) is reported and taken
// from the position; a matching one loads as it is.
TEST_F(AICenterTest, ALoadedTargetsSquareIsThatOfItsPosition) {
  Ref<AICenter> c(new AICenter(TWest, AICMArcade));
  Ref<EntityAIType> type(new EntityAIType("tank"));
  Ref<EntityAI> tank(new EntityAI(type.GetRef()));
  tank->SetPosition(Vector3(120.0f, 0.0f, 260.0f));
  tank->SetTargetSide(TEast);
  c->AddKnownTarget(tank.GetRef(), 0.0f);
  const std::string text = SaveCenter(*c, 6);
  ASSERT_NE(text.find("x=2;"), std::string::npos) << text;
  ASSERT_NE(text.find("z=5;"), std::string::npos) << text;
  const struct {
    const char* x;
    const char* z;
    bool reported;
  } cases[] = {{"x=2;", "z=5;", false}, {"x=2147483647;", "z=5;", true}, {"x=2;", "z=-2147483648;", true}, {"x=3;", "z=4;", true}};
  for (const auto& row : cases) {
    std::string edited = text;
    edited.replace(edited.find("x=2;"), 4, row.x);
    edited.replace(edited.find("z=5;"), 4, row.z);
    test_support::RecordingFrameFunctions rec;
    Ref<AICenter> loaded(new AICenter(TWest, AICMArcade));
    ASSERT_EQ(LoadCenter(*loaded, edited), LSOK) << row.x << " " << row.z;
    ASSERT_EQ(loaded->TargetCount(), 1);
    EXPECT_EQ(loaded->GetTarget(0)->x, 2) << row.x;
    EXPECT_EQ(loaded->GetTarget(0)->z, 5) << row.z;
    EXPECT_EQ(rec.AnyContains("is not that of its position"), row.reported) << row.x << " " << row.z;
  }
}

TEST_F(AICenterTest, MissionCentresFollowTheModeAndTheIntel) {
  ArcadeTemplate mission;
  mission.intel.SetResistance(0.0f, 1.0f);  // GUER friends with EAST
  ArcadeGroupInfo group;
  group.side = TEast;
  group.units.Resize(1);
  mission.groups.Add(group);
  EXPECT_FALSE(CreateAICenterForMission(mission, TEast, AICMDisabled));
  EXPECT_FALSE(CreateAICenterForMission(mission, TWest, AICMArcade));
  EXPECT_FALSE(CreateAICenterForMission(mission, TWest, AICMIntro));
  EXPECT_TRUE(CreateAICenterForMission(mission, TWest, AICMNetwork));
  Ref<AICenter> east = CreateAICenterForMission(mission, TEast, AICMArcade);
  ASSERT_TRUE(east);
  EXPECT_TRUE(east->IsEnemy(TWest));
  EXPECT_TRUE(east->IsFriendly(TGuerrila));
  EXPECT_TRUE(east->IsFriendly(TCivilian));
  Ref<AICenter> civ = CreateAICenterForMission(mission, TCivilian, AICMNetwork);
  // CIV takes GUER's standing toward EAST and WEST.
  EXPECT_TRUE(civ->IsFriendly(TEast));
  EXPECT_TRUE(civ->IsEnemy(TWest));
}

}  // namespace
