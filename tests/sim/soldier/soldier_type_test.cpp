// The soldier type read through the vehicle-type bank, its path-planner costs, and a soldier's
// state right after construction.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/random_generator.hpp"
#include "d3d9/engine_dummy.hpp"
#include "entity/entity_services.hpp"
#include "entity/object_typed.hpp"
#include "entity/proxy_list.hpp"
#include "entity/proxy_types.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/skeleton.hpp"
#include "model/special_levels.hpp"
#include "render_base/texture_bank.hpp"
#include "script/values/game_data_code.hpp"
#include "sim/ai/units/ai_agent.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/sim/soldier/moves/moves_fixture.hpp"

namespace {

// A soldier class with one breath set, two hit-damage sets and a topic its derived class names
// again.
const char* kSoldierClasses = R"(
class CfgTalkTopics {
  class BaseTopics {
    react = "Hello"; reactPlayer = "reacted = 1";
    class Arguments { class Whom { kind = 1; }; };
    class Sentences {
      class Greet {
        text = "Hello %who"; speech[] = {"hello", "%who"};
        class Arguments { class who { type = "Entity"; config = "Whom"; }; class how { type = "simple"; }; };
      };
      class Bye { text = "Bye"; speech[] = {"bye"}; };
    };
    startWithVocal[] = {"hour"}; startWithConsonant[] = {"user", "one"};
    class Special {
      class a { textBeforeVocal = "an"; speechBeforeVocal[] = {"an"}; textBeforeConsonant = "a"; speechBeforeConsonant[] = {"a"}; };
    };
  };
  class OtherTopics { react = "Hi"; reactPlayer = ""; };
};
class CfgVehicles {
  class BaseMan {
    scope = 1; model = ""; simulation = "soldier"; moves = "";
    isMan = 1; minGunElev = -45; maxGunElev = 60; minGunTurn = -10; maxGunTurn = 10;
    minGunTurnAI = -30; maxGunTurnAI = 30; minHeadTurnAI = -70; maxHeadTurnAI = 70;
    canHideBodies = 1; canDeactivateMines = 0; useInternalLODInVehicles = 0;
    lyingLimitSpeedHiding = 0.8; crouchProbabilityHiding = 0.8; lyingLimitSpeedCombat = 1.8;
    crouchProbabilityCombat = 0.4; lyingLimitSpeedStealth = 2; maxTurnAngularVelocity = 3;
    costTurnCoef = 1; hitSounds[] = {}; vegetationSounds[] = {}; additionalSound[] = {"", 0, 1};
    woman = 0; genericNames = "Men"; faceType = "Man"; glassesEnabled = 1;
    identityTypes[] = {"Head_Default", "Language_A"};
    boneHead = "head"; boneHeadCutScene = "headCutScene"; boneLEye = "l_eye"; boneREye = "r_eye";
    boneLEyelidUp = "eyelidup_l"; boneREyelidUp = "eyelidup_r"; boneLEyelidDown = "eyeliddn_l";
    boneREyelidDown = "eyeliddn_r"; boneLPupil = "l_pupila"; boneRPupil = "r_pupila";
    respawnWeapons[] = {"Rifle"}; respawnMagazines[] = {"Mag", "Mag"};
    canCarryBackPack = 1; BackPack = "";
    class TalkTopics { core = "CoreTopics"; base = "BaseTopics"; };
    class SoundBreath { breath0[] = {{{{"breath1", 1, 1, 10}, 0.5}, {{"breath2", 1, 1, 10}, 0.5}}, {{{"breath3", 1, 1, 10}, 1}}}; };
    class HitDamage {
      class Group0 {
        cries[] = {{{"cry1", 1, 1, 50}, 0.5}, {{"cry2", 1, 1, 50}, 0.5}};
        parts[] = {{"head", {"h1", 1, 1, 50, 0.3, 1, 2, 3}}, {"Head", {"h2", 1, 1, 50, 0.7, 1, 2, 3}},
                   {"legs", {"l1", 1, 1, 50, 1, 2, 3, 4}}, {"body", {"short"}}};
      };
      class Group1 { cries[] = {}; };
    };
  };
  class AgentMan : BaseMan { scope = 2; agentTasks[] = {"Wander", "Graze"}; };
  class TestMan : BaseMan { scope = 2; class TalkTopics : TalkTopics { core = "OtherTopics"; extra = "ExtraTopics"; }; };
  class ViewMan : BaseMan {
    scope = 2;
    class ViewPilot { initAngleY = 0; minAngleY = -60; maxAngleY = 60; initAngleX = 0; minAngleX = -30; maxAngleX = 30;
                      initFov = 0.7; minFov = 0.3; maxFov = 1.2; };
  };
};
)";

class SoldierTypeTest : public ::testing::Test {
protected:
  void SetUp() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
    RegisterVehicleEntityKinds();
    RegisterSoldierEntityKinds();
    ASSERT_TRUE(soldier_test::ParseConfig(MainConfig(), kSoldierClasses));
  }
  void TearDown() override {
    VehicleTypes().Clear();
    ClearTalkTopics();
    MainConfig().Clear();
  }
  Ref<ManType> NewType(const char* name) {
    Ref<EntityType> type = VehicleTypes().New(name);
    return Ref<ManType>(DynCast<ManType>(type.GetRef()));
  }
  test_support::RecordingFrameFunctions log_;
};

// A topic's content: "#" + a CfgTalkTopics class gives its sentences in order, each with its
// text, speech words and arguments (typed kinds known to the topic of CfgTalkTopics), its
// vowel word lists and special words. A plain topic reading the same content from a file
// knows only simple arguments and reports the typed one; a missing class or file leaves the
// topic without sentences.
TEST_F(SoldierTypeTest, ATopicLoadsTheSentencesOfItsClassOrFile) {
  Ref<KBTopic> fromClass = CreateTalkTopic("base", "BaseTopics");
  ASSERT_EQ(fromClass->NSentences(), 2);
  EXPECT_STREQ(fromClass->GetTypeName(), "KBTopicExt");
  const KBMessageTemplate* greet = fromClass->FindTemplate("GREET");
  ASSERT_NE(greet, nullptr);
  EXPECT_EQ(greet, fromClass->GetSentence(0));
  EXPECT_NE(dynamic_cast<const KBMessageTemplateExt*>(greet), nullptr);
  EXPECT_STREQ(greet->text.CStr(), "Hello %who");
  ASSERT_EQ(greet->speech.Size(), 2);
  EXPECT_STREQ(greet->speech[1].CStr(), "%who");
  ASSERT_EQ(greet->parameters.Size(), 2);
  EXPECT_STREQ(greet->parameters[0]->name.CStr(), "who");
  EXPECT_STREQ(greet->parameters[0]->type.CStr(), "entity");
  EXPECT_STREQ(greet->parameters[0]->config.CStr(), "Whom");
  EXPECT_STREQ(greet->parameters[1]->type.CStr(), "simple");
  EXPECT_STREQ(fromClass->GetSentence(1)->name.CStr(), "Bye");
  ASSERT_EQ(fromClass->StartWithConsonant().Size(), 2);
  EXPECT_STREQ(fromClass->StartWithVocal()[0].CStr(), "hour");
  ASSERT_EQ(fromClass->Specials().Size(), 1);
  EXPECT_STREQ(fromClass->Specials()[0].textBeforeVocal.CStr(), "an");
  EXPECT_STREQ(fromClass->Specials()[0].speechBeforeConsonant[0].CStr(), "a");
  EXPECT_TRUE(log_.Warnings().empty());

  // A one-off sentence shares the name and parameters and has its own words.
  AutoArray<RStringCT> words;
  words.Add(RStringCT("hi"));
  Ref<KBMessageTemplate> custom = fromClass->CreateCustomTemplate(*greet, RStringCT("Hi"), words);
  EXPECT_NE(dynamic_cast<KBMessageTemplateExt*>(custom.GetRef()), nullptr);
  EXPECT_STREQ(custom->name.CStr(), "Greet");
  EXPECT_EQ(custom->parameters[0].GetRef(), greet->parameters[0].GetRef());
  EXPECT_STREQ(custom->speech[0].CStr(), "hi");

  test_support::TempDir dir;
  const std::string file = dir.WriteFile("topic.bikb", "class Sentences { class Greet { text = \"Hi %who\"; speech[] = {}; "
                                                   "class Arguments { class who { type = \"entity\"; }; }; }; };\n").string();
  Ref<KBTopic> fromFile(new KBTopic());
  fromFile->Init(RStringCT("file"), RStringCT(file.c_str()), RStringCT(), GameValue());
  ASSERT_EQ(fromFile->NSentences(), 1);
  EXPECT_EQ(dynamic_cast<const KBMessageTemplateExt*>(fromFile->GetSentence(0)), nullptr);
  EXPECT_STREQ(fromFile->GetSentence(0)->parameters[0]->type.CStr(), "simple");
  ASSERT_EQ(log_.Warnings().size(), 1u);
  EXPECT_EQ(log_.Warnings()[0], "Unknown argument type: entity");

  EXPECT_EQ(CreateTalkTopic("none", "NoSuchTopics")->NSentences(), 0);
  Ref<KBTopic> missing(new KBTopic());
  missing->Init(RStringCT("gone"), RStringCT((dir.Str() + "/missing.bikb").c_str()), RStringCT(), GameValue());
  EXPECT_EQ(missing->NSentences(), 0);
}

// The world's list of agents as the person's brain changes tell it.
struct AgentListServices : EntityServices {
  void AddAgent(AIBrain* agent) override { agents.push_back(agent); }
  void RemoveAgent(AIBrain* agent) override { agents.erase(std::remove(agents.begin(), agents.end(), agent), agents.end()); }
  std::vector<AIBrain*> agents;
};

// A person's brain: a type listing "agentTasks" (or a forced agent) gets an agent holding a
// task of each listed type, the types shared through the bank; any other a unit of the group
// hierarchy. An agent joins the world's agents when it becomes the brain and leaves when it
// is replaced; setting the same brain again changes nothing. A saved agent loads as one, with
// its tasks.
TEST_F(SoldierTypeTest, CreateBrainMakesAnAgentForAgentTasksAndAUnitOtherwise) {
  AgentListServices services;
  EntityServices* previous = SetEntityServices(&services);
  ClearTaskTypes();
  Ref<ManType> agentType = NewType("AgentMan");
  ASSERT_NE(agentType.GetRef(), nullptr);
  Ref<Soldier> animal(new Soldier(agentType.GetRef(), 0));
  AIBrain* brain = animal->CreateBrain(false);
  ASSERT_EQ(brain, animal->GetBrain());
  auto* agent = dynamic_cast<AIAgent*>(brain);
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(brain->AsUnit(), nullptr);
  ASSERT_EQ(agent->TaskCount(), 2);
  EXPECT_STREQ(agent->GetTask(0)->GetName().CStr(), "Wander");
  EXPECT_STREQ(agent->GetTask(1)->GetName().CStr(), "Graze");
  EXPECT_EQ(agent->GetTask(1)->GetOwner(), agent);
  EXPECT_EQ(services.agents, std::vector<AIBrain*>{brain});
  animal->SetBrain(brain);
  EXPECT_EQ(services.agents.size(), 1u);

  Ref<Soldier> second(new Soldier(agentType.GetRef(), 0));
  second->CreateBrain(false);
  EXPECT_EQ(TaskTypeCount(), 2) << "the types come from the bank";

  // Saved and loaded, the agent comes back as an agent with its tasks.
  ParamArchiveSave save(20);
  struct PersonClass : SerializeClass {
    explicit PersonClass(Person& p) : person(p) {}
    LSError Serialize(ParamArchive& ar) override { return person.Serialize(ar); }
    Person& person;
  } saved(*animal);
  ASSERT_EQ(save.Serialize("Unit", saved, 1), 0);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  Ref<Soldier> loaded(new Soldier(agentType.GetRef(), 0));
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  PersonClass reloaded(*loaded);
  for (ParamArchive::Pass pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    load.SetPass(pass);
    ASSERT_EQ(load.Serialize("Unit", reloaded, 1), 0) << text;
  }
  auto* loadedAgent = dynamic_cast<AIAgent*>(loaded->GetBrain());
  ASSERT_NE(loadedAgent, nullptr) << text;
  EXPECT_EQ(loadedAgent->TaskCount(), 2) << text;

  // A plain soldier type makes a unit; a forced agent has no tasks.
  Ref<ManType> plain = NewType("TestMan");
  Ref<Soldier> soldier(new Soldier(plain.GetRef(), 0));
  EXPECT_NE(soldier->CreateBrain(false)->AsUnit(), nullptr);
  auto* forced = dynamic_cast<AIAgent*>(soldier->CreateBrain(true));
  ASSERT_NE(forced, nullptr);
  EXPECT_EQ(forced->TaskCount(), 0);
  EXPECT_EQ(services.agents.size(), 3u);

  // Replacing an agent takes it off the world's list.
  animal->SetBrain(nullptr);
  EXPECT_EQ(std::find(services.agents.begin(), services.agents.end(), brain), services.agents.end());
  EXPECT_EQ(services.agents.size(), 2u);
  second->SetBrain(nullptr);
  soldier->SetBrain(nullptr);
  loaded->SetBrain(nullptr);
  EXPECT_TRUE(services.agents.empty());
  SetEntityServices(previous);
  ClearTaskTypes();
}

// An agent soldier that leaves the world, or is destroyed while still listed, takes his agent
// off the world's list; an agent that moved on to another body stays listed.
TEST_F(SoldierTypeTest, AnAgentSoldierLeavingTheWorldTakesHisAgentOffTheList) {
  AgentListServices services;
  EntityServices* previous = SetEntityServices(&services);
  ClearTaskTypes();
  Ref<ManType> agentType = NewType("AgentMan");
  ASSERT_NE(agentType.GetRef(), nullptr);

  Ref<Soldier> destroyed(new Soldier(agentType.GetRef(), 0));
  Ref<AIBrain> destroyedAgent = destroyed->CreateBrain(false);
  Ref<Soldier> deleted(new Soldier(agentType.GetRef(), 0));
  Ref<AIBrain> deletedAgent = deleted->CreateBrain(false);
  ASSERT_EQ(services.agents.size(), 2u);

  destroyed.Free();
  EXPECT_EQ(services.agents, std::vector<AIBrain*>{deletedAgent.GetRef()});
  EXPECT_EQ(destroyedAgent->GetPerson(), nullptr);

  deleted->CleanUp();
  EXPECT_TRUE(services.agents.empty());
  EXPECT_EQ(deleted->GetBrain(), nullptr) << "the brain is let go";

  // The agent now drives another body: the old body's clean-up leaves it listed.
  Ref<Soldier> oldBody(new Soldier(agentType.GetRef(), 0));
  Ref<Soldier> newBody(new Soldier(agentType.GetRef(), 0));
  Ref<AIBrain> moved = oldBody->CreateBrain(false);
  newBody->SetBrain(moved.GetRef());
  moved->SetPerson(newBody.GetRef());
  ASSERT_EQ(services.agents.size(), 2u) << "listed once per body that took it";
  services.agents.erase(services.agents.begin());
  oldBody->CleanUp();
  oldBody.Free();
  EXPECT_EQ(services.agents, std::vector<AIBrain*>{moved.GetRef()});
  newBody.Free();
  EXPECT_TRUE(services.agents.empty());

  SetEntityServices(previous);
  ClearTaskTypes();
}

TEST_F(SoldierTypeTest, TheBankMakesAManTypeThatReadsItsClass) {
  Ref<ManType> type = NewType("TestMan");
  ASSERT_NE(type.GetRef(), nullptr);
  EXPECT_TRUE(type->isMan);
  EXPECT_NEAR(type->minGunElev, -0.785398f, 1e-6f);
  EXPECT_NEAR(type->maxHeadTurnAI, 70.0f * 0.017453292f, 1e-6f);
  EXPECT_FLOAT_EQ(type->lyingLimitSpeedCombat, 1.8f);
  EXPECT_TRUE(type->hasProneNoWeapon);
  EXPECT_STREQ(type->genericNames.CStr(), "Men");
  ASSERT_EQ(type->identityTypes.Size(), 2);
  EXPECT_STREQ(type->identityTypes[1].CStr(), "Language_A");
  EXPECT_STREQ(type->headBoneNames[ManType::BoneRPupil].CStr(), "r_pupila");
  EXPECT_EQ(type->headBones[ManType::BoneHead], -1);
  ASSERT_EQ(type->respawnMagazines.Size(), 2);
  EXPECT_TRUE(type->canCarryBackPack);
  EXPECT_EQ(type->hitPointHead, -1);

  // The derived class names "core" again: one topic of that name, from the derived entry.
  const AutoArray<RStringCT>* topics = type->GetTalkTopics();
  ASSERT_NE(topics, nullptr);
  ASSERT_EQ(topics->Size(), 3);
  EXPECT_STREQ((*topics)[0].CStr(), "core");
  EXPECT_STREQ(type->GetTalkTopicFiles()[0].CStr(), "OtherTopics");
  EXPECT_STREQ((*topics)[1].CStr(), "extra");
  EXPECT_STREQ((*topics)[2].CStr(), "base");

  // Topics are shared through the bank by (name, class): the base class's "base" is the same
  // object, its "core" (another class) is not.
  Ref<ManType> base = NewType("BaseMan");
  ASSERT_NE(base.GetRef(), nullptr);
  ASSERT_NE(type->GetKnowledgeBase(), nullptr);
  ASSERT_NE(base->GetKnowledgeBase(), nullptr);
  EXPECT_EQ(base->GetKnowledgeBase()->NTopics(), 2);
  KBTopic* shared = type->GetKnowledgeBase()->FindTopic("BASE");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared, base->GetKnowledgeBase()->FindTopic("base"));
  EXPECT_NE(type->GetKnowledgeBase()->FindTopic("core"), base->GetKnowledgeBase()->FindTopic("core"));
  EXPECT_TRUE(shared->IsExt());
  EXPECT_STREQ(shared->GetSource().CStr(), "#BaseTopics");
  EXPECT_STREQ(shared->GetReact().CStr(), "Hello");
  // "reactPlayer" is compiled as script code; an empty one, or a missing class, gives none.
  ASSERT_EQ(shared->GetHandler().GetType(), CODE);
  EXPECT_STREQ(shared->GetHandler().GetData()->GetString().CStr(), "reacted = 1");
  EXPECT_TRUE(static_cast<const GameDataCode*>(shared->GetHandler().GetData())->IsCompiled());
  EXPECT_TRUE(type->GetKnowledgeBase()->FindTopic("core")->GetHandler().IsNil());
  EXPECT_STREQ(type->GetKnowledgeBase()->FindTopic("core")->GetReact().CStr(), "Hi");
  EXPECT_TRUE(base->GetKnowledgeBase()->FindTopic("core")->GetHandler().IsNil());
  EXPECT_EQ(type->GetKnowledgeBase()->FindTopic("missing"), nullptr);

  // Breath: one set of two intensity rows; hit damage: two sets, the cries and the part groups
  // merged by name without case, the short record skipped but its group kept.
  ASSERT_EQ(type->BreathSoundSetCount(), 1);
  ASSERT_EQ(type->breathSets[0].Size(), 2);
  EXPECT_EQ(type->breathSets[0][0].Size(), 2);
  EXPECT_FLOAT_EQ(type->breathSets[0][1][0].weight, 1.0f);
  ASSERT_EQ(type->HitSoundSetCount(), 2);
  const ManHitDamageSet& hit = type->hitDamageSets[0];
  EXPECT_EQ(hit.general.Size(), 2);
  ASSERT_EQ(hit.groups.Size(), 3);
  EXPECT_STREQ(hit.groups[0].name.CStr(), "head");
  ASSERT_EQ(hit.groups[0].sounds.Size(), 2);
  EXPECT_FLOAT_EQ(hit.groups[0].sounds[1].weight, 0.7f);
  EXPECT_FLOAT_EQ(hit.groups[1].sounds[0].max, 4.0f);
  EXPECT_EQ(hit.groups[2].sounds.Size(), 0);
  EXPECT_EQ(type->hitDamageSets[1].general.Size(), 0);
}

TEST_F(SoldierTypeTest, PathCostsFollowTheGeographyBits) {
  Ref<ManType> type = NewType("TestMan");
  ASSERT_NE(type.GetRef(), nullptr);
  const struct {
    float gradient, penalty;
  } gradients[] = {{0.95f, 1e30f}, {-0.3f, 1.5f}, {0.05f, 1.0f}, {0.6f, 3.0f}, {-0.12f, 1.1f}};
  for (const auto& row : gradients) EXPECT_FLOAT_EQ(type->GetGradientPenalty(row.gradient), row.penalty) << row.gradient;

  const struct {
    int geography, level;
    float cost;
  } fields[] = {
      {2, 0, 1000000.0f},                   // deep water, no forest: whatever the level
      {3, 5, 1000000.0f},
      {2 | 16 | (3 << 7), 2, 0.666667f * 1.5f},  // forest over water: the forest base counts
      {(3 << 7), 2, 1.5f},                  // grass class 3 at level 2
      {(1 << 5) | 8, 4, 1.5f * 0.7f},       // small obstacles on a road at level 4
      {(2 << 7), 9, 0.5f},                  // level clamped to 5
      {(3 << 7), 5, 1.2f},
      {(1 << 7), 3, 0.7f},
  };
  for (const auto& row : fields) {
    EXPECT_FLOAT_EQ(type->GetFieldCost(row.geography, row.level), row.cost) << row.geography << " " << row.level;
  }

  EXPECT_FLOAT_EQ(type->GetTurnCost(-17), 0.8f);
  EXPECT_FLOAT_EQ(type->GetTurnCost(34), 2.0f);
  EXPECT_FLOAT_EQ(type->GetTurnCost(0), 0.0f);
  int carried = 1;
  EXPECT_FLOAT_EQ(type->GetCostTurn(-17, carried), 0.8f);

  EXPECT_FLOAT_EQ(type->GetBaseCost(16 | 2, true, true), 10.0f);
  EXPECT_FLOAT_EQ(type->GetBaseCost(16 | 2, false, false), 0.138889f);
  EXPECT_FLOAT_EQ(type->GetBaseCost(4 << 11, false, true), 0.138889f * 1.5f);
  EXPECT_FLOAT_EQ(type->GetBaseCost(7 << 11, false, true), 0.138889f * 1e30f);
  EXPECT_FLOAT_EQ(type->GetBaseCost(16 | (1 << 5), true, false), 0.638889f);

  const float speeds[] = {1.0f, 1.0f, 0.75f, 0.5f, 0.4f, 1.0f, 1.0f};
  for (int level = 0; level < 7; level++) EXPECT_FLOAT_EQ(type->GetBehaviourSpeedFactor(level), speeds[level]) << level;
}

TEST_F(SoldierTypeTest, ASoldierFromTheBankStartsWithEveryInitialValue) {
  Ref<ManType> type = NewType("TestMan");
  ASSERT_NE(type.GetRef(), nullptr);
  RandomGenerator random(12345u);
  RandomGenerator* old = InstallSoldierRandom(&random);
  now = Time(42000);
  Ref<Object> object(type->CreateEntity(0));
  InstallSoldierRandom(old);
  now = Time();
  Soldier* soldier = DynCast<Soldier>(object.GetRef());
  ASSERT_NE(soldier, nullptr);

  EXPECT_EQ(soldier->groundContactPos, Vector3(0.0f, -1e6f, 0.0f));
  EXPECT_FLOAT_EQ(soldier->lastCollisionDepth, 1e6f);
  EXPECT_TRUE(soldier->awake);
  EXPECT_TRUE(soldier->safeCollisionEnabled);
  EXPECT_EQ(soldier->fallStartTime.Ms(), 0x7FFFFFFF);
  EXPECT_EQ(soldier->hitTime.Ms(), -0x7FFFFFFF);
  EXPECT_EQ(soldier->whenScreamed.Ms(), 0x7FFFFFFF);
  EXPECT_EQ(soldier->vegetationContactTime.Ms(), -0x7FFFFFFF);
  EXPECT_EQ(soldier->deathTime.Ms(), 0);
  EXPECT_EQ(soldier->lastMoveTime.Ms(), 42000);
  EXPECT_EQ(soldier->awakeUntil.Ms(), 42000);
  EXPECT_FLOAT_EQ(soldier->breath, 1.0f);
  EXPECT_FLOAT_EQ(soldier->metabolismFactor, 1.0f);
  EXPECT_FLOAT_EQ(soldier->opticsFocusDistance, -1.0f);
  EXPECT_EQ(soldier->primaryMove, -1);
  EXPECT_EQ(soldier->ladderIndex, -1);
  EXPECT_EQ(soldier->aiPosture, 10);
  EXPECT_EQ(soldier->unitPosFSM, 3);
  EXPECT_TRUE(soldier->showPrimaryWeapon && soldier->wasNVGStateSet);
  EXPECT_EQ(soldier->headBones[0], -1);
  EXPECT_EQ(soldier->GetDestructionKind(), 5);
  EXPECT_FLOAT_EQ(soldier->GetNumberVariable("randomValue"), 5.0f);
  EXPECT_FLOAT_EQ(soldier->GetNumberVariable("morale"), 5.0f);
  EXPECT_EQ(soldier->selectedWeaponSeen, -1);
  EXPECT_FLOAT_EQ(soldier->GetFireKick(), 0.0f);
  EXPECT_FALSE(soldier->IsWeaponLowered());

  // The draws in order: breath set, hit set, random factor.
  RandomGenerator replay(12345u);
  const float r1 = replay.RandomValue(), r2 = replay.RandomValue(), r3 = replay.RandomValue();
  EXPECT_EQ(soldier->breathSoundSet, 0);  // one set: always 0
  EXPECT_EQ(soldier->hitSoundSet, std::min(1, static_cast<int>(std::nearbyint(r2 * 2 + 0.5f))));
  EXPECT_FLOAT_EQ(soldier->randomFactor, 0.1f + 1.8f * r3);
  (void)r1;
}

// The camera type the player looks through, nothing else.
class CameraOnlyInput : public PlayerControlInput {
public:
  int CameraType() const override { return camera; }
  int camera = PlayerCamInternal;
};

// A fresh soldier's zoom holds the initial field of view of the camera the player looks through
// at his construction, in all three of its values: the pilot view's for the first and the third
// person, the plain sight's (no optics yet) for the gunner's view.
TEST_F(SoldierTypeTest, AFreshSoldierZoomsFromTheViewOfThePlayersCamera) {
  Ref<ManType> type = NewType("ViewMan");
  ASSERT_NE(type.GetRef(), nullptr);
  ASSERT_FLOAT_EQ(type->_viewPilot.initFov, 0.7f);
  struct Case {
    int camera;
    float fov;
  };
  const Case cases[] = {{PlayerCamInternal, 0.7f}, {PlayerCamExternal, 0.7f}, {PlayerCamGunner, 0.21f}};
  CameraOnlyInput input;
  struct Restore {
    PlayerControlInput* previous;
    ~Restore() { SetPlayerControlInput(previous); }
  } restore{SetPlayerControlInput(&input)};
  for (const Case& c : cases) {
    input.camera = c.camera;
    Ref<Object> object(type->CreateEntity(0));
    const Man* man = DynCast<Man>(object.GetRef());
    ASSERT_NE(man, nullptr);
    EXPECT_FLOAT_EQ(man->zoom.fov, c.fov) << "camera " << c.camera;
    EXPECT_FLOAT_EQ(man->zoom.fovWanted, c.fov) << "camera " << c.camera;
    EXPECT_FLOAT_EQ(man->zoom.fovOld, c.fov) << "camera " << c.camera;
    EXPECT_FLOAT_EQ(man->GetFieldOfView(), c.fov) << "camera " << c.camera;
  }
}

// The no-device engine answering a chosen number of bones per skinned draw.
class CapabilityEngine : public EngineDummy {
public:
  int MaxBonesPerSkinnedDraw() const override { return capability; }
  int capability = 0;
};

// A device that skins 30 or more bones in one draw has the soldier type animated by its entity
// (mode 2); below, and without an engine, the type keeps the mode its class gives.
TEST_F(SoldierTypeTest, ADeviceCapabilityOf30OrMoreAnimatesTheTypeByItsEntity) {
  CapabilityEngine engine;
  Engine* previous = TheEngine;
  struct Case {
    Engine* engine;
    int capability, animated;
  };
  const Case cases[] = {{nullptr, 0, 1}, {&engine, 0, 1}, {&engine, 29, 1}, {&engine, 30, 2}, {&engine, 31, 2}};
  for (const Case& c : cases) {
    engine.capability = c.capability;
    TheEngine = c.engine;
    Ref<ManType> type(new ManType("TestMan"));
    type->Load(MainConfig() >> "CfgVehicles" >> "TestMan");
    EXPECT_EQ(type->GetAnimatedMode(), c.animated) << "capability " << c.capability;
  }
  TheEngine = previous;
}

TEST(SoldierConstruction, SoundSetsAndRandomFactorStayInRange) {
  // n sets: nearest of r x n + 0.5, within 0..n-1; none gives -1.
  Ref<ManType> type(new ManType("Bare"));
  RandomGenerator random(7u);
  RandomGenerator* old = InstallSoldierRandom(&random);
  for (int i = 0; i < 200; i++) {
    Ref<Man> man(new Man(type.GetRef(), 0));
    EXPECT_EQ(man->breathSoundSet, -1);
    EXPECT_EQ(man->hitSoundSet, -1);
    EXPECT_GE(man->randomFactor, 0.1f);
    EXPECT_LT(man->randomFactor, 1.9f);
  }
  InstallSoldierRandom(old);
}

TEST(SoldierConstruction, SmallOverridesReadTheirFields) {
  Ref<ManType> type(new ManType("Bare"));
  Ref<Soldier> soldier(new Soldier(type.GetRef(), 0));
  soldier->fireKick = 1.7f;
  EXPECT_FLOAT_EQ(soldier->GetFireKick(), 1.0f);
  soldier->fireKick = -0.2f;
  EXPECT_FLOAT_EQ(soldier->GetFireKick(), 0.0f);
  soldier->weaponLowered = 1;
  EXPECT_TRUE(soldier->IsWeaponLowered());
  // The zoom toggles answer through the person, as the player's input reaches them.
  Person& person = *soldier;
  person.ToggleZoomIn();
  person.ToggleZoomIn();
  EXPECT_FALSE(person.IsZoomInToggled());
  person.ToggleZoomIn();
  person.ToggleZoomOut();
  person.ResetZoomOut();
  EXPECT_TRUE(person.IsZoomInToggled());
  EXPECT_FALSE(person.IsZoomOutToggled());
  person.ResetZoomIn();
  EXPECT_FALSE(soldier->zoomInToggled);
  soldier->hideBody = 0.4f;
  EXPECT_EQ(soldier->GetVisualOffset(), Vector3(0.0f, -0.4f, 0.0f));
  EXPECT_STREQ(soldier->GetGenericNames().CStr(), "");
  // The weapons state's hand-gun choice reaches the soldier's hands.
  EXPECT_FALSE(soldier->IsHandGunSelected());
  soldier->SelectHandGun(true);
  EXPECT_TRUE(soldier->IsHandGunSelected() && soldier->handGun);
  EXPECT_EQ(soldier->GetDirectSpeakingChannel().GetKind(), 5);
  soldier->lightWanted = true;
  EXPECT_FLOAT_EQ(soldier->GetOwnLightFactor(), 1.0f);
  // The posture wish: the commander's, else the script's, else the behaviour's.
  const struct {
    int commanded, scripted, fsm, expected;
  } unitPos[] = {{3, 3, 3, 3}, {3, 1, 2, 1}, {0, 1, 2, 0}, {3, 3, 2, 2}};
  for (const auto& row : unitPos) {
    soldier->unitPosCommanded = row.commanded, soldier->unitPosScripted = row.scripted, soldier->unitPosFSM = row.fsm;
    EXPECT_EQ(soldier->GetUnitPos(), row.expected) << row.commanded << row.scripted << row.fsm;
  }
  EXPECT_EQ(soldier->GetClassSize(), static_cast<int>(sizeof(Soldier)));
  soldier->SetSensorRowID(4);
  soldier->ResetStatus();
  EXPECT_EQ(soldier->GetSensorRowID(), -1);
  test_support::RecordingFrameFunctions log;
  soldier->PlayGestureByName("GWave");
  EXPECT_TRUE(log.AnyContains("Not implemented"));
}

// A human plays the soldier when a remote player controls him or he is the person of this
// machine's player, whatever his brain says.
TEST(SoldierConstruction, AHumanPlayerIsARemotePlayerOrTheRealPlayersPerson) {
  struct RealPlayer : EntityServices {
    const Entity* RealPlayerPerson() const override { return person; }
    const Entity* person = nullptr;
  } services;
  EntityServices* old = SetEntityServices(&services);
  Ref<ManType> type(new ManType("Bare"));
  Ref<Soldier> soldier(new Soldier(type.GetRef(), 0));
  Ref<Soldier> other(new Soldier(type.GetRef(), 0));
  EXPECT_FALSE(soldier->IsHumanPlayer());
  services.person = soldier.GetRef();
  EXPECT_TRUE(soldier->IsHumanPlayer());
  EXPECT_FALSE(other->IsHumanPlayer());
  other->SetRemotePlayer(7);
  EXPECT_TRUE(other->IsHumanPlayer());
  other->SetRemotePlayer(Person::kNoRemotePlayer);
  EXPECT_FALSE(other->IsHumanPlayer());
  other.Free();
  soldier.Free();
  SetEntityServices(old);
}

// A soldier whose weapon light or laser put him on the world's list of attached objects leaves
// it when he is destroyed; one never on it does not ask.
TEST(SoldierConstruction, ADestroyedSoldierLeavesTheAttachedObjects) {
  struct Attached : EntityServices {
    void RemoveAttachedObject(Entity* entity) override { removed.push_back(entity); }
    std::vector<Entity*> removed;
  } services;
  EntityServices* old = SetEntityServices(&services);
  Ref<ManType> type(new ManType("Bare"));
  Ref<Soldier> lit(new Soldier(type.GetRef(), 0));
  Ref<Soldier> dark(new Soldier(type.GetRef(), 0));
  lit->lightRegistered = true;
  Entity* const address = lit.GetRef();
  lit.Free();
  dark.Free();
  SetEntityServices(old);
  ASSERT_EQ(services.removed.size(), 1u);
  EXPECT_EQ(services.removed[0], address);
}

// A rejected movement step puts back the body, contacts and motion of the snapshot, but not
// the moves or `awake`; a move that changed since makes the collision depth stale.
TEST(SoldierConstruction, RestoringTheSnapshotPutsBackTheStepState) {
  Ref<ManType> type(new ManType("Bare"));
  Ref<Soldier> soldier(new Soldier(type.GetRef(), 0));
  soldier->hideBody = 0.25f;
  soldier->waterDepth = 0.5f;
  soldier->SetLandContact(1);
  soldier->SetSpeed(Vector3(1.0f, 0.0f, 2.0f));
  soldier->lastCollisionDepth = 0.1f;
  soldier->TakeSnapshot();
  soldier->hideBody = 0.9f;
  soldier->waterDepth = 2.0f;
  soldier->SetLandContact(0);
  soldier->SetSpeed(Vector3(0.0f, -5.0f, 0.0f));
  soldier->awake = false;
  soldier->useSafeCollision = true;
  soldier->RestoreSnapshot();
  EXPECT_FLOAT_EQ(soldier->hideBody, 0.25f);
  EXPECT_FLOAT_EQ(soldier->waterDepth, 0.5f);
  EXPECT_EQ(soldier->GetLandContact(), 1);
  EXPECT_EQ(soldier->Speed(), Vector3(1.0f, 0.0f, 2.0f));
  EXPECT_FALSE(soldier->useSafeCollision);
  EXPECT_FALSE(soldier->awake);
  EXPECT_FLOAT_EQ(soldier->lastCollisionDepth, 0.1f);
  soldier->MovesBlend().primary.time = 0.5f;
  soldier->RestoreSnapshot();
  EXPECT_FLOAT_EQ(soldier->lastCollisionDepth, 1e6f);
}

// The type's model-derived values: the head bones by name in the moves' skeleton (one missing
// bone stays -1) and copied by each new soldier; the unarmed prone pose found in the graph
// overrides the guess from "woman".
TEST(SoldierTypeShape, HeadBonesAndTheUnarmedProneMoveComeFromTheGraph) {
  MainConfig().Clear();
  ASSERT_TRUE(soldier_test::ParseConfig(MainConfig(), std::string(soldier_test::MoveBaseClass()) + R"(
class CfgSkeletons { class HeadSkeleton { isDiscrete = 0; skeletonInherit = "";
  skeletonBones[] = {"pelvis", "", "head", "pelvis", "l_eye", "head", "r_eye", "head"}; }; };
class CfgHeadMoves {
  skeletonName = "HeadSkeleton";
  class ManActions { Default = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; };
    class UnarmedActions : NoActions { upDegree = 12; Default = "Unarmed"; };
    class UnarmedProneActions : NoActions { upDegree = 3; Default = "UnarmedProne"; };
  };
  class BlendAnims { empty[] = {}; };
  class States {
    class Unarmed : MoveBase { actions = "UnarmedActions"; };
    class UnarmedProne : MoveBase { actions = "UnarmedProneActions"; };
  };
};
class CfgVehicles { class HeadMan { scope = 2; model = ""; simulation = "soldier"; moves = "CfgHeadMoves"; woman = 1;
  boneHead = "head"; boneLEye = "l_eye"; boneREye = "r_eye"; boneLPupil = "l_pupila"; }; };
)"));
  test_support::RecordingFrameFunctions log;
  Ref<ManType> type(new ManType("HeadMan"));
  type->Load(MainConfig() >> "CfgVehicles" >> "HeadMan");
  ASSERT_NE(type->GetMovesType(), nullptr);
  EXPECT_FALSE(type->hasProneNoWeapon);
  type->InitShape();
  EXPECT_TRUE(type->hasProneNoWeapon);
  EXPECT_EQ(type->headBones[ManType::BoneHead], 1);
  EXPECT_EQ(type->headBones[ManType::BoneLEye], 2);
  EXPECT_EQ(type->headBones[ManType::BoneREye], 3);
  EXPECT_EQ(type->headBones[ManType::BoneLPupil], -1);
  EXPECT_EQ(type->headBones[ManType::BoneHeadCutScene], -1);
  Ref<Soldier> soldier(new Soldier(type.GetRef(), 0));
  // The face animation's nine bones skip the cut-scene head.
  EXPECT_EQ(soldier->headBones[0], 1);
  EXPECT_EQ(soldier->headBones[1], 2);
  EXPECT_EQ(soldier->headBones[2], 3);
  EXPECT_EQ(soldier->headBones[7], -1);
  soldier.Free();
  type.Free();
  VehicleTypes().Clear();
  Man::ClearSharedCaches();
  MainConfig().Clear();
}

}  // namespace

namespace {

// A level with one named point per name (the memory level), or a plain one without any.
Ref<Shape> PointLevel(std::initializer_list<const char*> names) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  level->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  for (const char* name : names) {
    const int16_t index = static_cast<int16_t>(level->NVertices());
    level->AddVertex(Vector3(0, static_cast<float>(index), 0), Vector3(0, 1, 0), 0, 0, 0);
    level->AddNamedSel(NamedSelection(name, IndexSelection(&index, 1), IndexSelection()));
  }
  return level;
}

}  // namespace

// A model without the camera target and head axis points uses the aim point and the aiming
// axis for them; without a level of resolution 1100 its last level is the pilot view; the weapon
// bones need both arms' inverse kinematics.
TEST(SoldierTypeShape, MemoryPointsFallBackAndTheWeaponBonesNeedBothArms) {
  MainConfig().Clear();
  ASSERT_TRUE(soldier_test::ParseConfig(MainConfig(), R"(
class CfgVehicles { class PointMan { scope = 2; model = ""; simulation = "soldier"; moves = "";
  memoryPointPilot = "pilot"; memoryPointAim = "aim"; memoryPointCameraTarget = "camera";
  memoryPointAimingAxis = "aimingAxis"; memoryPointHeadAxis = "headAxis"; memoryPointLStep = "lstep";
  rightShoulder = "rightarm"; rightWrist = "righthand"; leftShoulder = "leftarm"; leftWrist = "lefthand";
  weaponBone = "weapon"; launcherBone = "launcher"; handGunBone = "pistol"; };
  class OneArmMan : PointMan { leftWrist = "leftpaw"; }; };
)"));
  test_support::RecordingFrameFunctions log;  // the keys the class leaves out
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("samples\\point_man.t3d");
  model->AddShape(PointLevel({}), 1.0f);
  model->AddShape(PointLevel({}), 2.0f);
  model->AddShape(PointLevel({"pilot", "aim", "aimingAxis"}), Resolution::kMemory);
  model->ScanSpecialLevels();
  Ref<Skeleton> skeleton = new Skeleton("PointManSkeleton");
  for (const char* bone : {"pelvis", "leftarm", "lefthand", "rightarm", "righthand", "weapon", "launcher", "pistol"}) {
    skeleton->AddBone(bone, 0);
  }
  model->SetSkeleton(skeleton.GetRef());
  Ref<ManType> type(new ManType("PointMan"));
  type->Load(MainConfig() >> "CfgVehicles" >> "PointMan");
  type->SetViewerShape(model);
  ASSERT_EQ(type->GetShape(), model.GetRef());
  EXPECT_EQ(type->pilotPoint, 1);
  EXPECT_EQ(type->aimPoint, 2);
  EXPECT_EQ(type->cameraTargetPoint, 2);
  EXPECT_EQ(type->aimingAxisPoint, 3);
  EXPECT_EQ(type->headAxisPoint, 3);
  EXPECT_EQ(type->leftStepPoint, -1);
  EXPECT_EQ(type->pilotLevel, model->NLevels() - 1);
  EXPECT_GE(type->pilotLevel, 1);
  // Both arms hold the weapon: the three weapon bones are found.
  EXPECT_TRUE(type->leftArmIK.IsValid() && type->rightArmIK.IsValid());
  EXPECT_EQ(type->weaponBone, 5);
  EXPECT_EQ(type->launcherBone, 6);
  EXPECT_EQ(type->handGunBone, 7);
  // A left arm that is not valid, the right one valid: no weapon bone at all.
  Ref<ManType> oneArm(new ManType("OneArmMan"));
  oneArm->Load(MainConfig() >> "CfgVehicles" >> "OneArmMan");
  oneArm->SetViewerShape(model);
  EXPECT_TRUE(oneArm->rightArmIK.IsValid());
  EXPECT_FALSE(oneArm->leftArmIK.IsValid());
  EXPECT_EQ(oneArm->weaponBone, -1);
  EXPECT_EQ(oneArm->launcherBone, -1);
  EXPECT_EQ(oneArm->handGunBone, -1);
  oneArm.Free();
  type.Free();
  VehicleTypes().Clear();  // the bank keeps released types until then
  MainConfig().Clear();
}

namespace {

// Weapon proxies by class name: "Proxyrifle", "Proxytube" and "Proxypistol" show the primary,
// secondary and right-hand containers; any other proxy is a plain object.
Ref<EntityType> gProxyTypes[3];
Object* MakeWeaponProxy(const char* className, const char*) {
  const char* names[3] = {"Proxyrifle", "Proxytube", "Proxypistol"};
  for (int i = 0; i < 3; i++) {
    if (CompareNoCase(className, names[i]) == 0) return new ObjectTyped(nullptr, gProxyTypes[i].GetRef(), ObjectId(), 0);
  }
  return new ObjectTyped(nullptr, nullptr, ObjectId(), 0);
}

}  // namespace

// The model takes the move graph's skeleton, the trigger animation is turned like the moves' and
// the first level's weapon proxies are found by their containers; releasing the model lets all
// of it go, and the next model takes it again.
TEST(SoldierTypeShape, TheModelTakesTheGraphsSkeletonAndReleasesItWithTheWeaponProxies) {
  MainConfig().Clear();
  ASSERT_TRUE(soldier_test::ParseConfig(MainConfig(), std::string(soldier_test::MoveBaseClass()) + R"(
class CfgSkeletons { class BoundSkeleton { isDiscrete = 0; skeletonInherit = ""; skeletonBones[] = {"pelvis", ""}; }; };
class CfgBoundMoves {
  skeletonName = "BoundSkeleton";
  class ManActions { Default = ""; };
  class Actions { class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = "Stand"; }; };
  class BlendAnims { empty[] = {}; };
  class States { class Stand : MoveBase { actions = "NoActions"; }; };
};
class CfgVehicles { class BoundMan { scope = 2; model = ""; simulation = "soldier"; moves = "CfgBoundMoves";
  triggerAnim = "samples\trigger.rtm"; }; };
class CfgNonAIVehicles { class WeaponProxy { model = ""; }; };
)"));
  test_support::RecordingFrameFunctions log;
  {
    const ParamEntryPtr proxyClass = MainConfig() >> "CfgNonAIVehicles" >> "WeaponProxy";
    const int containers[3] = {InventoryPrimaryWeapon, InventorySecondaryWeapon, InventoryRightHand};
    for (int i = 0; i < 3; i++) gProxyTypes[i] = new ProxyWeaponType(proxyClass, containers[i]);
  }
  const ProxyObjectMaker previous = SetProxyObjectMaker(&MakeWeaponProxy);

  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("samples\\bound_man.t3d");
  Ref<Shape> first = new Shape;
  for (const char* proxy : {"x\\junk", "x\\pistol", "x\\rifle", "x\\tube"}) first->Proxies().Add(Ref<ProxyObject>(new ProxyObject(proxy)));
  model->AddShape(first, 1.0f);
  Ref<Shape> second = new Shape;
  second->Proxies().Add(Ref<ProxyObject>(new ProxyObject("x\\rifle")));
  model->AddShape(second, 2.0f);
  Ref<Skeleton> own = new Skeleton("OwnSkeleton");
  own->AddBone("pelvis", 0);
  model->SetSkeleton(own.GetRef());

  Ref<ManType> type(new ManType("BoundMan"));
  type->Load(MainConfig() >> "CfgVehicles" >> "BoundMan");
  ASSERT_NE(type->GetMovesType(), nullptr);
  Skeleton* graphSkeleton = type->GetMovesType()->GetSkeleton();
  ASSERT_NE(graphSkeleton, nullptr);
  ASSERT_NE(graphSkeleton, own.GetRef());
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    type->SetViewerShape(model);
    EXPECT_EQ(model->GetSkeleton(), graphSkeleton);
    ASSERT_NE(type->triggerAnim.GetRef(), nullptr);
    EXPECT_TRUE(type->triggerAnim->IsReversed());
    EXPECT_EQ(type->primaryWeaponProxy, 2);
    EXPECT_EQ(type->launcherProxy, 3);
    EXPECT_EQ(type->handGunProxy, 1);
    type->ReleaseShapeRef();
    EXPECT_EQ(type->triggerAnim.GetRef(), nullptr);
    EXPECT_EQ(type->GetMovesType(), nullptr);
    EXPECT_EQ(model->GetSkeleton(), nullptr);
    EXPECT_EQ(type->primaryWeaponProxy, -1);
    EXPECT_EQ(type->launcherProxy, -1);
    EXPECT_EQ(type->handGunProxy, -1);
  }
  SetProxyObjectMaker(previous);
  type.Free();
  for (Ref<EntityType>& t : gProxyTypes) t.Free();
  VehicleTypes().Clear();
  MoveGraphBanks::Clear();
  MainConfig().Clear();
}

// The model's wound sets find the "wounds" textures only on their own selections (a body part
// the class names no selection for shows nothing, not the whole level); the face and head-hide
// selections bind in every level that has them, and the face the model wears is the default
// face. The pilot's view level is prepared for interior use. Releasing the model lets all of
// it go.
TEST(SoldierTypeShape, WoundFaceAndHeadHideSelectionsBindInEveryLevel) {
  MainConfig().Clear();
  ASSERT_TRUE(soldier_test::ParseConfig(MainConfig(), R"(
class CfgVehicles { class WoundMan { scope = 2; model = ""; simulation = "soldier"; moves = "";
  wounds[] = {"\test\wm_body", "\test\wm_body_wound"};
  selectionBodyWound = "bodywound"; selectionHeadWound = "headwound";
  selectionPersonality = "personality"; selectionHeadHide = "headhide"; }; };
)"));
  test_support::RecordingFrameFunctions log;  // the keys the class leaves out
  Ref<Texture> face = LoadTextureByName("test\\wm_face.tac");
  Ref<Texture> body = LoadTextureByName("test\\wm_body.tac");
  Ref<Texture> outer = LoadTextureByName("test\\wm_outer.tac");
  ASSERT_TRUE(face && body && outer);
  // Sections: 0 the face (level 1 only), 1 the body, 2 a second body section outside the
  // wound selection.
  auto makeLevel = [&](bool withFace) {
    Ref<Shape> level = new Shape;
    level->Data().uv[0].SetRange(0, 0, 1, 1);
    for (int i = 0; i < 3; i++) level->AddVertex(Vector3(float(i), 0, float(i % 2)), Vector3(0, 1, 0), 0, 0, 0);
    for (Texture* t : {withFace ? face.GetRef() : outer.GetRef(), body.GetRef(), body.GetRef()}) {
      ShapeSection section;
      section.texture = t;
      level->Sections().Add(section);
    }
    auto select = [&](const char* name, std::initializer_list<int> sections) {
      NamedSelection sel(name, IndexSelection(), IndexSelection());
      for (int k : sections) sel.Sections().Add(k);
      level->AddNamedSel(sel);
    };
    select("bodywound", {1});
    if (withFace) {
      select("personality", {0});
      select("headhide", {0});
    }
    return level;
  };
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("test\\wound_man.t3d");
  model->AddShape(makeLevel(false), 1.0f);
  model->AddShape(makeLevel(true), 1100.0f);
  model->ScanSpecialLevels();
  ASSERT_EQ(model->NLevels(), 2);

  Ref<ManType> type(new ManType("WoundMan"));
  type->Load(MainConfig() >> "CfgVehicles" >> "WoundMan");
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    type->SetViewerShape(model);
    EXPECT_FALSE(log.AnyContains("selectionLArmWound")) << "a selection the class leaves out is no fault";
    ASSERT_NE(type->woundInfo.GetRef(), nullptr);
    EXPECT_EQ(type->woundInfo->textures.Size(), 1);
    for (int level = 0; level < 2; level++) {
      const WoundTextureSelections& bodySet = type->woundSets[ManType::WoundBody];
      ASSERT_EQ(bodySet.Textures(level).Size(), 1) << level;
      EXPECT_EQ(bodySet.Textures(level)[0].sections.Size(), 1) << "only the selection's section";
      EXPECT_EQ(bodySet.Textures(level)[0].sections[0], 1);
      // The head's selection is not in the model; the left arm has none named.
      EXPECT_EQ(type->woundSets[ManType::WoundHead].Textures(level).Size(), 0);
      EXPECT_EQ(type->woundSets[ManType::WoundLArm].Textures(level).Size(), 0) << "no selection is not the level";
    }
    EXPECT_EQ(type->personality.GetIndex(0), -1);
    EXPECT_GE(type->personality.GetIndex(1), 0);
    EXPECT_GE(type->headHide.GetIndex(1), 0);
    EXPECT_EQ(type->defaultFaceTexture.GetRef(), face.GetRef());
    // The wound set swaps the body texture on the draw's copy.
    AnimationContext context;
    type->woundSets[ManType::WoundBody].Apply(context, model, 1, 1, -1.0f);
    const Shape& viewLevel = *model->GetLevelLocked(1);
    EXPECT_STREQ(context.Section(viewLevel, 1).texture->GetName().CStr(), "test\\wm_body_wound.tac");
    EXPECT_EQ(context.Section(viewLevel, 2).texture.GetRef(), body.GetRef());
    EXPECT_EQ(face->GetUsageType(), TextureUsageInterior) << "the 1100 level is a view level";
    EXPECT_EQ(outer->GetUsageType(), TextureUsageDefault);
    type->ReleaseShapeRef();
    EXPECT_EQ(type->woundInfo.GetRef(), nullptr);
    EXPECT_EQ(type->defaultFaceTexture.GetRef(), nullptr);
    EXPECT_EQ(type->personality.GetIndex(1), -1);
    EXPECT_EQ(type->headHide.GetIndex(1), -1);
    EXPECT_EQ(type->woundSets[ManType::WoundBody].Textures(1).Size(), 0);
  }
  type.Free();
  VehicleTypes().Clear();
  MainConfig().Clear();
}
