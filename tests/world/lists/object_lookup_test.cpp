/*
 * Checks how a world finds, creates and tracks its objects: the text of ids, lookup through the
 * lists, object links in saved games, creation of entities and side centres, and the sensor
 * matrix. Apart from the id text test, the tests run on WorldTest or on CreationTest derived from
 * it, and work through the fixture's world_, log_ and landscape_. Several compare the whole log,
 * so one extra message on a path fails them. The type bank, the tuning values and the world times
 * are globals, so a test that changes them clears or restores them at its end.
 */
#include <gtest/gtest.h>

#include "../../config/config_test_support.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "core/containers/object_id_text.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/person.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/report_targets_tuning.hpp"
#include "world/time/world_times.hpp"

namespace world_test {
namespace {

// A static id from its cell coordinates and index.
ObjectId StaticId(int first, int second, int index) {
  // The top bit marks a static id; below it lie 10 bits of second, 10 of first and 11 of index.
  // StaticId(5, 7, 3) is 0x80000000 + 0xE00000 + 0x2800 + 3 = 0x80E02803. Nothing is masked, so
  // first must stay within 1023 and index within 2047 or they spill into the field above.
  return ObjectId(static_cast<int32_t>(0x80000000u | (static_cast<uint32_t>(second) << 21) |
                                       (static_cast<uint32_t>(first) << 11) | static_cast<uint32_t>(index)));
}

TEST(ObjectIdText, DynamicIdsCountFromZeroAndStaticIdsNameTheirCell) {
  struct Case {
    ObjectId id;
    const char* text;
  } cases[] = {
      {ObjectId(1), "Veh-0"},
      {ObjectId(42), "Veh-41"},
      {StaticId(5, 7, 3), "Obj-5,7:3"},
      {StaticId(1023, 0, 2047), "Obj-1023,0:2047"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ObjectIdText(c.id).CStr(), c.text);
}

TEST_F(WorldTest, LookupByIdWalksTheListsInOrderWithOutVehiclesLast) {
  // Two pairs share an id on purpose, so the link returned tells which list was searched first.
  // The out vehicle and the fast vehicle are added before their rivals, which rules out the order
  // of adding as the reason.
  Ref<TestEntity> inOut = Make(5), inVehicles = Make(5), inAnimals = Make(6), inFast = Make(6);
  world_->AddOutVehicle(inOut);
  world_->AddVehicle(inVehicles);
  world_->GetFastVehicles().Add(inFast);
  world_->GetAnimals().Add(inAnimals);
  EXPECT_EQ(world_->FindObjectLink(ObjectId(5)).GetLink(), inVehicles.GetRef());
  EXPECT_EQ(world_->FindObjectLink(ObjectId(6)).GetLink(), inAnimals.GetRef());
  Ref<TestEntity> onlyOut = Make(9);
  world_->AddOutVehicle(onlyOut);
  EXPECT_EQ(world_->FindObjectLink(ObjectId(9)).GetLink(), onlyOut.GetRef());
  EXPECT_TRUE(log_.Logs().empty());
}

TEST_F(WorldTest, LookupOfNoIdIsQuietAndOfAnUnknownIdIsReported) {
  EXPECT_TRUE(world_->FindObjectLink(ObjectId()).IsNull());
  EXPECT_TRUE(log_.Logs().empty());
  // The text of a dynamic id is one less than its number, so id 8 is reported as Veh-7.
  EXPECT_TRUE(world_->FindObjectLink(ObjectId(8)).IsNull());
  EXPECT_EQ(log_.Logs(), std::vector<std::string>{"Id Veh-7 not found"});
  // A static id gives the landscape's link, which keeps the id.
  EXPECT_EQ(world_->FindObjectLink(StaticId(1, 2, 3)).GetId(), StaticId(1, 2, 3));
}

// Object links in saved games: the id under "oid" names any object the world knows.
TEST_F(WorldTest, ObjectLinksOfSavedGamesAreFoundByTheirIds) {
  Ref<TestEntity> truck = Make(5);
  world_->AddVehicle(truck);
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class Truck { oid=5; }; class Zero { oid=0; }; class None {};"), 0);
  // Builds a loader over one class of the parsed file, set to the first pass. The loader made
  // inside a call below lives until that whole expression ends, long enough for the load to read
  // it.
  auto load = [&](const char* name) {
    auto ar = std::make_unique<ParamArchiveLoadEntry>(std::make_unique<ParamClassEntry>(file >> name));
    ar->SetArVersion(1);
    ar->SetPass(ParamArchive::PassFirst);
    return ar;
  };
  EXPECT_EQ(LoadObjectLinkByOid(*load("Truck")), truck.GetRef());
  EXPECT_EQ(LoadObjectLinkByOid(*load("Zero")), nullptr);
  EXPECT_EQ(LoadObjectLinkByOid(*load("None")), nullptr);
  // A missing key is the default 0: no object, and no error.
  OLinkObject link(truck.GetRef());
  // The link starts out on the truck, so the null below proves that the load wrote it and did not
  // merely leave it empty.
  EXPECT_EQ(SerializeOid(*load("None"), link), LSOK);
  EXPECT_EQ(link.GetLink(), nullptr);
  EXPECT_EQ(SerializeOid(*load("Truck"), link), LSOK);
  EXPECT_EQ(link.GetLink(), truck.GetRef());
  // The second pass keeps what the first one found.
  auto second = load("Zero");
  // "Zero" has oid 0, which would clear the link if this pass read it; the truck still being there
  // shows that it did not.
  second->SetPass(ParamArchive::PassSecond);
  EXPECT_EQ(SerializeOid(*second, link), LSOK);
  EXPECT_EQ(link.GetLink(), truck.GetRef());
}

// Puts three types in the global bank: an AI type, a non-AI type and a private one. The private
// type is an AI type too, so its refusal can only come from its scope.
class CreationTest : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    aiType = new EntityType("SoldierTest");
    aiType->SetAIType(true);
    plainType = new EntityType("CrateTest");
    privateType = new EntityType("AbstractTest");
    privateType->SetAIType(true);
    privateType->SetScope(EntityType::kScopePrivate);
    for (EntityType* t : {aiType.GetRef(), plainType.GetRef(), privateType.GetRef()}) VehicleTypes().Add(t);
  }
  void TearDown() override {
    VehicleTypes().Clear();
    WorldTest::TearDown();
  }
  Ref<EntityType> aiType, plainType, privateType;
};

TEST_F(CreationTest, ANewEntityTakesTheNextIdAndFailuresUseNone) {
  // The name is given in lower case while the type is "SoldierTest": types are found without
  // regard to case.
  Ref<Entity> e(world_->CreateVehicleWithID("soldiertest", nullptr, 0));
  ASSERT_NE(e.GetRef(), nullptr);
  EXPECT_EQ(e->GetObjectId(), ObjectId(1));
  EXPECT_EQ(e->GetObjectState(), 8);
  EXPECT_EQ(e->GetList(), nullptr);  // creation lists nothing

  EXPECT_EQ(world_->CreateVehicleWithID("CrateTest", nullptr, 0), nullptr);
  // Exactly one entry means that the successful creation above logged nothing, and makes index 0
  // valid for the next check.
  ASSERT_EQ(log_.Severities().size(), 1u);
  EXPECT_EQ(log_.Severities()[0], (std::pair<int, std::string>{3, "Bad vehicle type CrateTest"}));
  EXPECT_EQ(world_->CreateVehicleWithID("AbstractTest", nullptr, 0), nullptr);
  EXPECT_TRUE(log_.AnyContains("Cannot create entity with abstract type AbstractTest (scope = private?)"));
  EXPECT_EQ(world_->CreateNonAIVehicleWithID("NoSuchTest", "model", 0), nullptr);
  EXPECT_TRUE(log_.AnyContains("Cannot create non-ai vehicle NoSuchTest,model"));
  // The counter holds the last id given out, not the one to come: after one success and three
  // refusals it is still 1, and the crate below gets 2.
  EXPECT_EQ(landscape_->NextObjectId(), 1);

  Ref<Entity> crate(world_->CreateNonAIVehicleWithID("CrateTest", "model", 0));
  ASSERT_NE(crate.GetRef(), nullptr);
  EXPECT_EQ(crate->GetObjectId(), ObjectId(2));
  // A non-AI vehicle may be of an AI type (scripts and peers create soldiers so).
  Ref<Entity> soldier(world_->CreateNonAIVehicleWithID("SoldierTest", "model", 0));
  ASSERT_NE(soldier.GetRef(), nullptr);
  EXPECT_EQ(soldier->GetObjectId(), ObjectId(3));
  Ref<Entity> fromType(world_->CreateEntityOfTypeWithID(aiType, 0));
  EXPECT_EQ(fromType->GetObjectId(), ObjectId(4));
  EXPECT_EQ(fromType->GetObjectState(), KindEntity);  // every entity is of the entity kind
  // A non-AI type at hand is refused like one named, and uses no id.
  EXPECT_EQ(world_->CreateEntityOfTypeWithID(plainType, 0), nullptr);
  EXPECT_TRUE(log_.AnyContains("Bad vehicle type CrateTest"));
  EXPECT_EQ(landscape_->NextObjectId(), 4);
}

TEST_F(WorldTest, CentresExistForSidesZeroToThreeAndSeven) {
  for (int side : {0, 1, 2, 3, 7}) {
    AICenter* c = world_->CreateCenter(side);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(world_->GetCenter(side), c);
    EXPECT_EQ(c->GetKind(), 1);
  }
  // Asking for a side that has no centre returns null without a message; the single log entry
  // checked below comes from CreateCenter(5).
  for (int side : {4, 5, 6, 8}) EXPECT_EQ(world_->GetCenter(side), nullptr);
  EXPECT_EQ(world_->CreateCenter(5), nullptr);
  EXPECT_EQ(log_.Logs(), std::vector<std::string>{"invalid center"});
  world_->DeleteCenter(1);
  EXPECT_EQ(world_->GetCenter(1), nullptr);
  world_->SetMode(World::kModeMultiplayer);
  AICenter* mp = world_->CreateCenter(1);
  EXPECT_EQ(mp->GetKind(), 3);
  EXPECT_TRUE(mp->IsMultiplayer());
  // Side 2 still has the centre of kind 1 made in the loop. Getting kind 2 here shows that the
  // call follows the current mode and does not hand back the old centre as it was.
  world_->SetMode(World::kModeIntro);
  EXPECT_EQ(world_->CreateCenter(2)->GetKind(), 2);
}

TEST_F(WorldTest, ReportTargetsTuningHasItsDefaultsWithoutConfiguration) {
  // The tuning lives in globals that loading overwrites, so the earlier values are copied here and
  // put back at the end for the tests that follow.
  const AutoArray<float> factors = GReportTargetsChangeFactors;
  const float cost = GReportTargetsEmptyGroupCost;
  world_->LoadReportTargetsTuning();
  ASSERT_EQ(GReportTargetsChangeFactors.Size(), 5);
  EXPECT_FLOAT_EQ(GReportTargetsChangeFactors[0], 3.0f);
  EXPECT_FLOAT_EQ(GReportTargetsChangeFactors[4], 1.3f);
  EXPECT_FLOAT_EQ(GReportTargetsEmptyGroupCost, 0.4f);
  GReportTargetsChangeFactors = factors;
  GReportTargetsEmptyGroupCost = cost;
}

TEST_F(WorldTest, SensorRowsFollowTheirEntities) {
  world_->SetSensorList(new SensorList());
  Ref<TestEntity> e = Make(1);
  world_->AddSensorVehicle(e);
  EXPECT_EQ(e->GetSensorRowIndex(), 0);
  // The entity must be in a list for its removal to be applied; once that has happened, its row is
  // released as well and its index returns to -1.
  world_->GetFastVehicles().Add(e);
  e->SetDelete();
  world_->ApplyPendingRemovals(world_->GetFastVehicles());
  EXPECT_EQ(e->GetSensorRowIndex(), -1);
  EXPECT_EQ(world_->GetSensorList()->RowCount(), 0);
}

// A matrix in which every tracked pair was last seen at 1234 ms and is seen at a quarter.
class FixedSensorList : public SensorList {
public:
  // Both fixed answers differ from those given for untracked pairs (1.0 and the current game
  // time), so each result shows whether the matrix was asked.
  float GetVisibility(const Entity*, const Entity*) const override { return 0.25f; }
  int32_t GetLastSeenTime(const Entity*, const Entity*, int32_t) const override { return 1234; }
};

TEST_F(WorldTest, SensorRowsBelongToPersonsOnly) {
  EXPECT_EQ(world_->GetSensorRow(nullptr), -1);
  world_->SetSensorList(new SensorList());
  Ref<Person> withRow(new Person()), withoutRow(new Person());
  Ref<TestEntity> vehicle = Make(1);
  // The vehicle takes row 0 and so pushes the person to row 1. The vehicle does keep its own row
  // index, yet GetSensorRow answers -1 for it because it is not a Person.
  world_->AddSensorVehicle(vehicle);
  world_->AddSensorVehicle(withRow);
  EXPECT_EQ(world_->GetSensorRow(withRow), 1);
  EXPECT_EQ(world_->GetSensorRow(withoutRow), -1);
  EXPECT_EQ(vehicle->GetSensorRowIndex(), 0);
  EXPECT_EQ(world_->GetSensorRow(vehicle), -1);
}

TEST_F(WorldTest, LastSeenTimeAndVisibilityPassTheSameGates) {
  const WorldTimes times = GWorldTimes;
  // An untracked object counts as seen right now, so the current time, 50000, is the answer
  // expected wherever the matrix is not used.
  GWorldTimes.gameTime = 50000;
  Ref<EntityType> aiType(new EntityType("SoldierTest"));
  aiType->SetAIType(true);
  aiType->SetSensorFlag(0, true);
  Ref<Person> observerPerson(new Person(aiType)), enemy(new Person(aiType));
  Ref<AIBrain> observer(new AIBrain(observerPerson));
  Ref<TestEntity> crate = Make(1);
  // Without a matrix nothing is tracked.
  EXPECT_EQ(world_->GetLastSeenTime(observer, enemy), 50000);
  world_->SetSensorList(new FixedSensorList());
  struct Case {
    const AIBrain* observer;
    const Object* object;
    int32_t lastSeen;
    float visibility;
  } cases[] = {
      {observer, enemy, 1234, 0.25f},          // tracked pair: the matrix answers
      {observer, observerPerson, 50000, 1.0f},  // the observer's own vehicle
      {observer, crate, 50000, 1.0f},           // not an AI entity
      {observer, nullptr, 50000, 1.0f},
      {nullptr, enemy, 50000, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(world_->GetLastSeenTime(c.observer, c.object), c.lastSeen);
    // The last argument is 0 while untracked rows expect 1, so that 1 cannot be the argument
    // handed back.
    EXPECT_FLOAT_EQ(world_->GetVisibility(c.observer, c.object, 0.0f), c.visibility);
  }
  GWorldTimes = times;
}

}  // namespace
}  // namespace world_test
