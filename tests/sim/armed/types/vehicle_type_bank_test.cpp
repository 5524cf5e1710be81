// The vehicle-type bank: its {class, model} map (hash, bucket growth, compacting), the idle
// cache of released types (generations, ageing, free on demand) and the type class each
// configuration root's simulation makes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_class_source.hpp"
#include "entity/entity.hpp"
#include "entity/entity_services.hpp"
#include "entity/entity_type.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// A type built in code that counts its destructions; it may run a free-on-demand release while
// it is destroyed, as an allocation inside a destructor can.
class CountedType : public EntityType {
public:
  // The size is what TypeSize reports, and the bank adds it to its byte totals. Distinct sizes let
  // a test tell from a total which types are in it.
  explicit CountedType(const char* name, int size = 100) : EntityType(name), size_(size) {}
  ~CountedType() override {
    destroyed++;
    // The right side runs first, so nested destructions have already added their share when this
    // one adds its own. With types of 10, 20 and 30 freed in a chain, the innermost adds 0, the
    // next 30 and the outer 20, which makes 50.
    if (freeWhileDestroyed) nestedFreed += VehicleTypes().FreeOneItem();
  }
  int TypeSize() const override { return size_; }
  // Static because the objects are gone by the time a test reads the counts; SetUp resets them.
  static inline int destroyed = 0;
  static inline bool freeWhileDestroyed = false;
  static inline size_t nestedFreed = 0;

private:
  int size_;
};

class VehicleTypeBankTest : public ::testing::Test {
protected:
  // The counters are reset after the bank is cleared, so types destroyed by that clearing are not
  // counted against the test. The entity kinds are registered here because the bank needs them to
  // turn a simulation name into a type class.
  void SetUp() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
    RegisterVehicleEntityKinds();
    RegisterEffectsEntityKinds();
    CountedType::destroyed = 0;
    CountedType::freeWhileDestroyed = false;
    CountedType::nestedFreed = 0;
  }
  void TearDown() override {
    // Switched off before Clear, so destructions during the clearing do not call back into the
    // bank.
    CountedType::freeWhileDestroyed = false;
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  void Parse(const std::string& text) { ASSERT_EQ(config_test::ParseText(MainConfig(), text.c_str()), 0); }
  // A code type listed in the bank and released at once: it waits in the youngest generation.
  EntityType* AddIdle(const char* name, int size) {
    Ref<EntityType> type(new CountedType(name, size));
    VehicleTypes().Add(type.GetRef());
    // The local reference ends here and the bank's idle cache keeps the type. The raw pointer is
    // good until the bank frees that type, through FreeOneItem or Clear.
    return type.GetRef();
  }
  test_support::RecordingFrameFunctions log_;
};

// The rows come from type_key_hash.py, which hashes the keys from the formula alone.
TEST(EntityTypeMapHash, FoldsCaseAndSeedsTheModelWithTheClassHash) {
  struct Row {
    const char* cls;
    const char* model;
    uint32_t hash;
  };
  // The results fit hash * 33 + character, starting from 0 and wrapping at 32 bits, with letters
  // lowered first. Bytes above 127 are unsigned and not folded: for e9 't' c9 it is (233 * 33 +
  // 116) * 33 + 201 = 257766. The model continues from the class's hash, so an empty model leaves
  // that unchanged.
  const Row rows[] = {
      {"", "", 0u},
      {"a", "", 97u},
      {"Truck", "", 141794441u},
      {"TRUCK", "", 141794441u},
      {"SoldierWB", "", 787281195u},
      {"Land_House_1", "", 1769724786u},
      {"Truck", "data\\truck.p3d", 3133567069u},
      {"truck", "DATA\\TRUCK.P3D", 3133567069u},
      {"#mark", "", 45533870u},
      {"A_very_long_class_name_that_wraps_the_hash_around", "x", 3577525801u},
      {"\xe9t\xc9", "", 257766u},
  };
  for (const Row& row : rows) EXPECT_EQ(EntityTypeMap::Hash(row.cls, row.model), row.hash) << row.cls << "," << row.model;
}

TEST_F(VehicleTypeBankTest, BucketsGrowFrom15To31At241KeysThenTo63AndCompactBack) {
  // Holding a reference to each type keeps all of them in use, so none goes into the idle cache
  // while the map grows.
  std::vector<Ref<EntityType>> held;
  const EntityTypeMap& map = VehicleTypes().Map();
  EXPECT_EQ(map.BucketCount(), 15);
  for (int i = 0; i < 497; i++) {
    held.emplace_back(new CountedType(("Key" + std::to_string(i)).c_str()));
    VehicleTypes().Add(held.back().GetRef());
    // At this point 240 keys are listed, exactly 16 for each of the 15 buckets. Growth comes only
    // when that is exceeded.
    if (i == 239) {
      EXPECT_EQ(map.BucketCount(), 15);
    }
    // Key 241 passes 16 * 15, and the count goes to 2 * 15 + 1 = 31.
    if (i == 240) {
      EXPECT_EQ(map.BucketCount(), 31);
    }
    // The same limit one size up: 16 * 31 = 496 keys still fit, and the 497th brings 63 buckets.
    if (i == 495) {
      EXPECT_EQ(map.BucketCount(), 31);
    }
  }
  EXPECT_EQ(map.BucketCount(), 63);
  EXPECT_EQ(map.Count(), 497);
  // Every key is still found after the rehashes, in any case.
  for (int i = 0; i < 497; i += 31) {
    EXPECT_EQ(VehicleTypes().New(("KEY" + std::to_string(i)).c_str()).GetRef(), held[i].GetRef()) << i;
  }
  // round-half-even(floor(497 / 16) + 1.5) = 32: 31 buckets.
  VehicleTypes().Compact();
  EXPECT_EQ(map.BucketCount(), 31);
  EXPECT_EQ(VehicleTypes().New("key496").GetRef(), held[496].GetRef());
  // Never below 15.
  VehicleTypes().Clear();
  EXPECT_EQ(map.BucketCount(), 15);
  // For an empty map the formula gives round-half-even(0 + 1.5) = 2, which is 1 bucket, so the
  // lower limit of 15 decides.
  VehicleTypes().Compact();
  EXPECT_EQ(map.BucketCount(), 15);
}

TEST_F(VehicleTypeBankTest, AReleasedTypeIsHandedOutAgainAndModelsMakeTheirOwnTypes) {
  Parse("class CfgVehicles { class Truck { scope = 0; model = \"\"; simulation = \"car\"; }; };");
  // An empty name is turned down before anything is listed, which the map count confirms.
  EXPECT_TRUE(VehicleTypes().New("").IsNull());
  EXPECT_EQ(VehicleTypes().Map().Count(), 0);
  EntityType* first = nullptr;
  {
    const Ref<EntityType> type = VehicleTypes().New("Truck");
    ASSERT_TRUE(type.NotNull());
    first = type.GetRef();
  }
  // The type has lost its last outside reference but was not destroyed, so the pointer may still
  // be compared.
  ASSERT_TRUE(VehicleTypes().IsCached(first));
  EXPECT_EQ(VehicleTypes().New("TRUCK").GetRef(), first);
  // Class and model together form the key, so naming another model makes a second type of the same
  // class, and both stay listed.
  const Ref<EntityType> other = VehicleTypes().New("Truck", "other\\model");
  ASSERT_TRUE(other.NotNull());
  EXPECT_NE(other.GetRef(), first);
  EXPECT_EQ(VehicleTypes().New("truck", "OTHER\\MODEL").GetRef(), other.GetRef());
}

TEST_F(VehicleTypeBankTest, AgeingMovesIdleTypesOlderWithoutFreeingAny) {
  VehicleTypeBank& bank = VehicleTypes();
  // Sizes 100, 20 and 3 give a different sum for each combination, so a byte total tells which
  // types it covers.
  EntityType* a = AddIdle("A", 100);
  bank.Age();
  EntityType* b = AddIdle("B", 20);
  bank.Age();
  EntityType* c = AddIdle("C", 3);
  // A reached the oldest generation, B the middle one, C is young.
  EXPECT_EQ(bank.Generation(2).front(), a);
  EXPECT_EQ(bank.Generation(1).front(), b);
  EXPECT_EQ(bank.Generation(0).front(), c);
  // The totals are cumulative: index n covers generations 0 to n. That gives 3, then 3 + 20 = 23,
  // then 23 + 100 = 123.
  EXPECT_EQ(bank.GetCacheTotal(0).bytes, 3);
  EXPECT_EQ(bank.GetCacheTotal(1).bytes, 23);
  EXPECT_EQ(bank.GetCacheTotal(2).bytes, 123);
  // The oldest absorbs the middle, behind what it held.
  bank.Age();
  ASSERT_EQ(bank.Generation(2).size(), 2u);
  EXPECT_EQ(bank.Generation(2).front(), a);
  EXPECT_EQ(bank.Generation(2).back(), b);
  EXPECT_EQ(bank.Generation(1).front(), c);
  EXPECT_TRUE(bank.Generation(0).empty());
  // The youngest generation is now empty, C counts from index 1 on, and the full total is
  // unchanged because ageing moves types and frees none.
  EXPECT_EQ(bank.GetCacheTotal(0).types, 0);
  EXPECT_EQ(bank.GetCacheTotal(1).bytes, 3);
  EXPECT_EQ(bank.GetCacheTotal(2).types, 3);
  EXPECT_EQ(bank.GetCacheTotal(2).bytes, 123);
  EXPECT_EQ(CountedType::destroyed, 0);
  // The memory manager's usage period ages too.
  bank.NewUsagePeriod();
  EXPECT_EQ(bank.Generation(2).size(), 3u);
  // Taken out of the oldest generation: its bytes leave every total.
  const Ref<EntityType> back = bank.New("b");
  EXPECT_EQ(back.GetRef(), b);
  // 123 less the 20 bytes of B, which is in use again and so can't be freed on demand.
  EXPECT_EQ(bank.GetCacheTotal(2).bytes, 103);
  EXPECT_EQ(bank.MemoryControlled(), 103u);
}

TEST_F(VehicleTypeBankTest, FreeOneItemFreesFromTheOldestGenerationFirst) {
  VehicleTypeBank& bank = VehicleTypes();
  AddIdle("Old", 100);
  bank.Age();
  AddIdle("Young", 7);
  // Returns the bytes freed. Old goes first as it sits in an older generation, not because it is
  // larger.
  EXPECT_EQ(bank.FreeOneItem(), 100u);
  EXPECT_EQ(CountedType::destroyed, 1);
  // Young is in generation 0, which each cumulative total includes, so all three read 7.
  EXPECT_EQ(bank.GetCacheTotal(2).bytes, 7);
  EXPECT_EQ(bank.GetCacheTotal(1).bytes, 7);
  EXPECT_EQ(bank.GetCacheTotal(0).bytes, 7);
  // Gone from the map too: no root holds the name, so nothing answers for it.
  EXPECT_TRUE(bank.New("Old").IsNull());
  EXPECT_EQ(bank.FreeOneItem(), 7u);
  // With nothing idle the answer is 0, which tells a caller that no more can be gained here.
  EXPECT_EQ(bank.FreeOneItem(), 0u);
  EXPECT_EQ(bank.GetCacheTotal(2).types, 0);
  EXPECT_EQ(bank.Map().Count(), 0);
}

TEST_F(VehicleTypeBankTest, AReleaseRunWhileATypeIsDestroyedFindsTheBankWhole) {
  VehicleTypeBank& bank = VehicleTypes();
  AddIdle("First", 10);
  AddIdle("Second", 20);
  AddIdle("Third", 30);
  // Set only once all three types are idle, so the chain starts with the call below.
  CountedType::freeWhileDestroyed = true;
  // Each destruction frees the next idle type in turn.
  EXPECT_EQ(bank.FreeOneItem(), 10u);
  EXPECT_EQ(CountedType::destroyed, 3);
  EXPECT_EQ(CountedType::nestedFreed, 50u);
  EXPECT_EQ(bank.GetCacheTotal(2).types, 0);
  EXPECT_EQ(bank.GetCacheTotal(2).bytes, 0);
  EXPECT_EQ(bank.Map().Count(), 0);
}

TEST_F(VehicleTypeBankTest, SimulationsPickTheirTypeClassAndUnknownOnesAreReported) {
  Parse(
      "class CfgVehicles { class All { scope = 0; model = \"\"; simulation = \"\"; };"
      " class VTank : All { scope = 2; simulation = \"Tank\"; };"
      " class VZsu : All { scope = 2; simulation = \"zsu\"; };"
      " class VFire : All { scope = 2; simulation = \"fire\"; };"
      " class VEffect : All { scope = 2; simulation = \"thingeffect\"; };"
      " class VCam : All { scope = 1; simulation = \"camconstruct\"; };"
      " class QXS_Alice_EmptyDoor : All { scope = 2; simulation = \"car\"; };"
      " class VHover : All { scope = 2; simulation = \"hovercraft\"; };"
      " class VAbstract : All { scope = 0; simulation = \"tank\"; };"
      " class Shared : All { scope = 2; simulation = \"car\"; }; };"
      "class CfgAmmo { class Shared { simulation = \"shotBullet\"; }; };"
      "class CfgNonAIVehicles { class NRoad { simulation = \"road\"; }; class NOdd { simulation = \"odd\"; }; };");
  // Several rows show what overrides the simulation. The door class gives DoorType although it
  // says car, and is found in another case; VAbstract has scope 0 and stays a plain EntityAIType
  // despite its tank simulation; Shared exists in two roots and CfgVehicles wins over CfgAmmo.
  // Unknown simulations fall back to the base type of their root.
  const std::pair<const char*, const char*> rows[] = {
      {"VTank", "TankType"},      {"VZsu", "TankType"},        {"VFire", "BuildingType"},
      {"VEffect", "ThingType"},   {"VCam", "EntityPlainType"}, {"QXS_alice_emptydoor", "DoorType"},
      {"VHover", "EntityAIType"}, {"VAbstract", "EntityAIType"}, {"Shared", "CarType"},
      {"NOdd", "EntityType"},
  };
  for (const auto& [name, typeClass] : rows) {
    const Ref<EntityType> type = VehicleTypes().New(name);
    ASSERT_TRUE(type.NotNull()) << name;
    EXPECT_STREQ(type->GetClassToken().name, typeClass) << name;
  }
  EXPECT_TRUE(log_.AnyContains("Unrecognized CfgVehicles simulation hovercraft in"));
  EXPECT_TRUE(log_.AnyContains("Unrecognized CfgNonAIVehicles simulation odd in"));
  // A road makes no type and leaves nothing in the map.
  const int count = VehicleTypes().Map().Count();
  EXPECT_TRUE(VehicleTypes().New("NRoad").IsNull());
  EXPECT_EQ(VehicleTypes().Map().Count(), count);
  // Scope 0 makes a plain type that refuses entities.
  EXPECT_EQ(CreateEntityOfType(VehicleTypes().New("VAbstract"), 0), nullptr);
  EXPECT_TRUE(log_.AnyContains("Cannot create entity with abstract type VAbstract (scope = private?)"));
  // So does any scope below 0.
  const Ref<EntityType> negative(new CountedType("NegativeScope"));
  negative->SetScope(-1);
  EXPECT_EQ(CreateEntityOfType(negative, 0), nullptr);
  EXPECT_TRUE(log_.AnyContains("Cannot create entity with abstract type NegativeScope (scope = private?)"));
}

TEST_F(VehicleTypeBankTest, ModelFilesFindTheirLandClassElseAListedTypeOfTheModel) {
  Parse(
      "class CfgVehicles { class All { scope = 0; model = \"\"; simulation = \"\"; };"
      " class Land_old_house : All { scope = 1; simulation = \"house\"; };"
      " class Shed : All { scope = 2; model = \"data\\shed.t3d\"; simulation = \"house\"; };"
      " class Hidden : All { scope = 0; model = \"data\\hut.t3d\"; simulation = \"house\"; }; };");
  // The path and extension are dropped and the space becomes an underscore, which gives
  // Land_old_house, a class the config has.
  const Ref<EntityType> house = VehicleTypes().NewForModel("data\\old house.t3d");
  ASSERT_TRUE(house.NotNull());
  EXPECT_STREQ(house->GetName().CStr(), "Land_old_house");
  // No "Land_shed": the listed type of that model, of scope above 0 and, when asked, of that
  // simulation.
  EXPECT_TRUE(VehicleTypes().TypeForModel("data\\shed.t3d").IsNull());
  // The lookup above found nothing although the config has Shed, because it searches types already
  // made and makes none itself. Both types are held from here on, so the next lookups can find
  // them.
  const Ref<EntityType> shed = VehicleTypes().New("Shed");
  const Ref<EntityType> hidden = VehicleTypes().New("Hidden");
  EXPECT_EQ(VehicleTypes().TypeForModel("DATA\\SHED.t3d").GetRef(), shed.GetRef());
  EXPECT_EQ(VehicleTypes().TypeForModel("data\\shed.t3d", "HOUSE").GetRef(), shed.GetRef());
  EXPECT_TRUE(VehicleTypes().TypeForModel("data\\shed.t3d", "church").IsNull());
  // Hidden is listed and its model matches, but its scope of 0 rules it out.
  EXPECT_TRUE(VehicleTypes().TypeForModel("data\\hut.t3d").IsNull());
}

TEST(VehicleTypeBankNames, LandNamesTakeTheFileTitleWithUnderscores) {
  EXPECT_EQ(VehicleTypeBank::LandClassName("ca\\buildings\\old house.p3d"), "Land_old_house");
  // The title ends at the first dot, not the last, so "tree.v2.p3d" loses ".v2" as well.
  EXPECT_EQ(VehicleTypeBank::LandClassName("tree.v2.p3d"), "Land_tree");
  EXPECT_EQ(VehicleTypeBank::LandClassName(""), "Land_");
}

}  // namespace

namespace {

TEST_F(VehicleTypeBankTest, PreloadMakesTheUnplacedClassesAndLeavesThemIdle) {
  // Noise and Mine inherit scope 0 from Base, so it is their vehicleClass that keeps them out.
  // Placed and Marker are left out with scopes 2 and 1, while Shell and Cursor give no scope and
  // are made.
  Parse("class CfgVehicles { class Base { scope = 0; }; class Placed : Base { scope = 2; };"
        " class Noise : Base { vehicleClass = \"sounds\"; }; class Mine : Base { vehicleClass = \"Mines\"; }; };"
        " class CfgAmmo { class Shell { simulation = \"shotShell\"; }; };"
        " class CfgNonAIVehicles { class Marker { scope = 1; simulation = \"mark\"; };"
        " class Cursor { simulation = \"editcursor\"; }; };");
  test_support::RecordingFrameFunctions log;
  VehicleTypes().Preload();
  const EntityTypeMap& map = VehicleTypes().Map();
  // Find only looks, whereas New would create the type being asked about and hide a miss.
  EXPECT_NE(map.Find("Base", ""), nullptr);
  EXPECT_NE(map.Find("Shell", ""), nullptr);
  EXPECT_NE(map.Find("Cursor", ""), nullptr);
  for (const char* skipped : {"Placed", "Noise", "Mine", "Marker"}) EXPECT_EQ(map.Find(skipped, ""), nullptr) << skipped;
  EXPECT_TRUE(VehicleTypes().IsCached(map.Find("Base", "")));
  // Base, Shell and Cursor, all in the youngest generation since nothing has aged them yet.
  EXPECT_EQ(VehicleTypes().GetCacheTotal(0).types, 3);
  // Roots read from text are all there: no warning about a root still to be streamed in.
  EXPECT_FALSE(log.AnyContains("missing in PreloadConfig"));
}

}  // namespace

namespace {
// The world's add-on check as a mission that lists no add-on answers it on a dedicated server:
// a class of any add-on is not active.
class NoAddonsActive : public EntityServices {
public:
  // A class counts as active only when it has no source or a source without a name, so any named
  // add-on is refused. The counter is mutable because this method is const.
  bool IsClassActive(const ParamClass& cls) const override {
    asked++;
    return cls.GetSource() == nullptr || cls.GetSourceName().IsEmpty();
  }
  mutable int asked = 0;
};
}  // namespace

TEST_F(VehicleTypeBankTest, AClassOfAnInactiveAddonWarnsOncePerTypeAndIsCreatedAnyway) {
  Parse(
      "class CfgVehicles { class All { scope = 0; model = \"\"; simulation = \"\"; };"
      " class VCore : All { scope = 2; simulation = \"thing\"; };"
      " class VAddon : All { scope = 2; simulation = \"thing\"; }; };");
  ParamEntryPtr addon = MainConfig() >> "CfgVehicles" >> "VAddon";
  // Marks VAddon alone as coming from an add-on; VCore keeps no add-on name and acts as the
  // control.
  addon->SetSource(new ParamClassOwnerNoUnload("sample_addon"), true);
  NoAddonsActive services;
  EntityServices* previous = SetEntityServices(&services);
  // The second pass matters: the entities and type references of the first are gone by then, and
  // the bank hands the same types out again. The check is asked all four times, but the warning
  // must not repeat.
  for (int i = 0; i < 2; i++) {
    Ref<Entity> core(CreateEntityOfType(VehicleTypes().New("VCore"), 0));
    Ref<Entity> extra(CreateEntityOfType(VehicleTypes().New("VAddon"), 0));
    EXPECT_TRUE(core.NotNull());
    EXPECT_TRUE(extra.NotNull());
  }
  // Restored before the local services object goes out of scope.
  SetEntityServices(previous);
  EXPECT_EQ(services.asked, 4);
  int warned = 0;
  // The add-on's name is expected at the start of a line inside the message. The comparison adds 1
  // for each matching warning.
  for (const std::string& line : log_.Warnings()) warned += line.find("\nsample_addon") != std::string::npos;
  EXPECT_EQ(warned, 1);
  EXPECT_EQ(log_.Warnings().size(), 1u);
}

namespace {
// A source whose classes are read back on demand: Load marks the class, RequestData answers
// whether the data has arrived.
class StreamedSource : public ParamClassOwner {
public:
  explicit StreamedSource(ParamFile* file) : ParamClassOwner(""), file_(file) {}
  bool RequestData(int, int) override {
    requests++;
    return arrived;
  }
  // Stands for reading the class back: it only adds a scope entry, enough for the class to have
  // content again.
  void Load(ParamClass& cls) override { cls.Add("scope", 2); }
  ParamFile* GetFile() const override { return file_; }
  RStringCT GetDebugName() const override { return RStringCT("streamed.bin"); }
  bool CanUnload() const override { return true; }
  bool arrived = false;
  int requests = 0;

private:
  ParamFile* file_;
};
}  // namespace

TEST_F(VehicleTypeBankTest, AStreamedClassIsReadyOnceItsDataArrives) {
  Parse(
      "class CfgVehicles { class VStreamed { scope = 2; }; };"
      "class CfgAmmo { class AStreamed { scope = 2; }; };");
  Ref<StreamedSource> source(new StreamedSource(&MainConfig()));
  ParamClass* vehicles = (MainConfig() >> "CfgVehicles").GetClass();
  ParamClass* ammo = (MainConfig() >> "CfgAmmo").GetClass();
  vehicles->SetSource(source, true);
  ammo->SetSource(source, true);
  // Replaces the loaded classes with placeholders, which the assertion below confirms; without
  // that, the readiness checks would pass without asking the source for anything.
  vehicles->UnloadAll();
  ammo->UnloadAll();
  ASSERT_NE(vehicles->FindOwnEntry("VStreamed")->GetPlaceholderInterface(), nullptr);

  // Neither name leads to streamed data, so both are ready at once and the request count stays at
  // 0.
  EXPECT_TRUE(VehicleTypes().IsClassReady("#internal"));
  EXPECT_TRUE(VehicleTypes().IsClassReady("NoSuchClass"));
  EXPECT_EQ(source->requests, 0);
  // Asking is what starts the loading: the answer is no, but the source has now been requested.
  // One name from each root shows that CfgAmmo is searched as well as CfgVehicles.
  for (const char* name : {"VStreamed", "AStreamed"}) EXPECT_FALSE(VehicleTypes().IsClassReady(name)) << name;
  EXPECT_GT(source->requests, 0);
  source->arrived = true;
  for (const char* name : {"VStreamed", "AStreamed"}) EXPECT_TRUE(VehicleTypes().IsClassReady(name)) << name;
  // A ready answer means the class was really loaded, so a placeholder no longer stands in its
  // place.
  EXPECT_EQ(vehicles->FindOwnEntry("VStreamed")->GetPlaceholderInterface(), nullptr);
  // Done while the test still holds the source; TearDown clears the bank only after the locals are
  // gone.
  VehicleTypes().Clear();
}
