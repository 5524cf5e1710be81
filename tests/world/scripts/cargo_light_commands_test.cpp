// The cargo commands and "setLightBrightness" as a mission script meets them, through the
// commands the world registers.

#include "script_commands/cargo_light_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../script/script_test_support.hpp"
#include "../world_fixture.hpp"
#include "entity/entity_type.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/objects/light_point_entity.hpp"

namespace {

// Records what the session is told to create on the other machines.
class CreationRecorder : public INetworkManager {
public:
  // Keeps the list kind, name and id of each call but not the entity. One call adds one entry to
  // each list, so equal indexes belong to the same creation.
  void CreateVehicle(Entity* entity, int listKind, const RStringCT& name, int id) override {
    kinds.push_back(listKind);
    names.push_back(name.CStr());
    ids.push_back(id);
  }
  std::vector<int> kinds;
  std::vector<std::string> names;
  std::vector<int> ids;
};

// Runs script text on the shared game state with its own variable space and namespace. Set puts
// test objects into that space before Run evaluates commands naming them.
class CargoLightCommandsTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    ns_ = new GameDataNamespace(nullptr, "", false);
    hold_ = ns_;
    state_.BeginContext(&vars_);
    // The type goes into the bank by hand, so "PackTest" can be found as a class name without any
    // configuration text.
    packType_ = new EntityType("PackTest");
    packType_->SetAIType(true);
    VehicleTypes().Add(packType_.GetRef());
  }
  // Clears the error and closes the context before the variables go. The variables, the namespace
  // and the type reference are released before the bank is emptied and the world is torn down.
  void TearDown() override {
    state_.SetError(EvalOK);
    state_.EndContext();
    vars_.Clear();
    hold_.Free();
    packType_.Free();
    VehicleTypes().Clear();
    WorldTest::TearDown();
  }
  // Resets the error first, so the result tells only about this text. A failure comes back as
  // "error" with its code, so comparing with "<null>" checks both that nothing was returned and
  // that no error was set.
  std::string Run(const std::string& text) {
    state_.SetError(EvalOK);
    const GameValue v = state_.EvaluateMultiple(text.c_str(), EvalOptions(), ns_);
    if (state_.GetErrorCode() != EvalOK) return "error " + std::to_string(state_.GetErrorCode());
    return v.GetText().CStr();
  }
  // The name is put in lower case before it is stored, and scripts then read the object under it.
  void Set(const char* name, const GameValue& value) { vars_.VarSet(LowerCaseName(name).CStr(), value, false); }
  // Keeps order and duplicates, so the result shows how many items of each name were added.
  static std::vector<std::string> Names(const std::vector<Ref<WeaponType>>& types) {
    std::vector<std::string> out;
    for (const Ref<WeaponType>& t : types) out.push_back(t->GetName().CStr());
    return out;
  }

  script_test::TestLocalizer texts_;
  GameState& state_ = GGameState();
  GameVarSpace vars_;
  GameDataNamespace* ns_ = nullptr;
  // Holds the namespace that ns_ points to; ns_ must not be used once this is freed.
  Ref<GameDataNamespace> hold_;
  Ref<EntityType> packType_;
};

TEST_F(CargoLightCommandsTest, CargoCommandsFillOnlyALivingArmedEntityWithANameAndACount) {
  Ref<EntityAI> truck(new EntityAI(static_cast<EntityType*>(nullptr)));
  Set("_truck", CreateGameObject(truck.GetRef()));

  // 2.5 rounds to the even 2, 3.5 to 4; the types of one name are shared whatever the case.
  EXPECT_EQ(Run("_truck addWeaponCargoGlobal [\"M16\", 2.5]"), "<null>");
  // 0.5 rounds to the even 0 and adds nothing, while 1.5 rounds to 2. With the two M16 from
  // before, the list is M16, M16, AK, AK.
  Run("_truck addWeaponCargoGlobal [\"m16\", 0.5]; _truck addWeaponCargoGlobal [\"AK\", 1.5]");
  EXPECT_EQ(Names(truck->GetWeaponCargo()), (std::vector<std::string>{"M16", "M16", "AK", "AK"}));
  EXPECT_EQ(truck->GetWeaponCargo()[0].GetRef(), truck->GetWeaponCargo()[1].GetRef());
  Run("_truck addMagazineCargoGlobal [\"Mag30\", 3.5]");
  // Stops the test here if the count is wrong, because index 3 is read next.
  ASSERT_EQ(truck->GetMagazineCargo().size(), 4u);
  EXPECT_STREQ(truck->GetMagazineCargo()[3]->GetType()->GetName().CStr(), "Mag30");

  // Operands that do not fit add nothing and are no error.
  for (const char* bad : {"[\"M16\"]", "[\"M16\", 1, 2]", "[1, \"M16\"]", "[]", "[\"M16\", -3]", "[\"\", 2]"}) {
    SCOPED_TRACE(bad);
    // The cases are a missing count, an extra element, swapped operands, an empty array, a
    // negative count and an empty name.
    EXPECT_EQ(Run(std::string("_truck addWeaponCargoGlobal ") + bad), "<null>");
    EXPECT_EQ(Run(std::string("_truck addMagazineCargoGlobal ") + bad), "<null>");
  }
  EXPECT_EQ(truck->GetWeaponCargo().size(), 4u);
  EXPECT_EQ(truck->GetMagazineCargo().size(), 4u);

  // A plain object and a destroyed entity are left alone.
  Ref<Object> plain(new Object(nullptr, 1, ObjectId(), false));
  Set("_plain", CreateGameObject(plain.GetRef()));
  EXPECT_EQ(Run("_plain addWeaponCargoGlobal [\"M16\", 1]"), "<null>");
  // Destroyed only after the cargo was filled, so the unchanged counts of 4 show that the later
  // commands added nothing.
  truck->SetTotalDamage(1.0f);
  Run("_truck addWeaponCargoGlobal [\"M16\", 1]; _truck addMagazineCargoGlobal [\"Mag30\", 1]");
  Run("_truck addBackpackCargoGlobal [\"PackTest\", 1]");
  EXPECT_EQ(truck->GetWeaponCargo().size(), 4u);
  EXPECT_EQ(truck->GetMagazineCargo().size(), 4u);
  EXPECT_TRUE(truck->GetBackpackCargo().empty());
}

TEST_F(CargoLightCommandsTest, BackpacksAreCreatedOnEveryMachineAndPutIntoCargo) {
  CreationRecorder network;
  INetworkManager* saved = SetNetworkManager(&network);
  Ref<EntityAI> truck(new EntityAI(static_cast<EntityType*>(nullptr)));
  Set("_truck", CreateGameObject(truck.GetRef()));
  EXPECT_EQ(Run("_truck addBackpackCargoGlobal [\"PackTest\", 2]"), "<null>");
  // An unknown class makes none.
  Run("_truck addBackpackCargoGlobal [\"NoSuchPack\", 2]");
  // Put back before the assertions, since a failed ASSERT leaves the function and the global
  // manager would still point to the local recorder.
  SetNetworkManager(saved);

  ASSERT_EQ(truck->GetBackpackCargo().size(), 2u);
  // Unlike the shared weapon types, each backpack is an entity of its own, though both have the
  // same type.
  EXPECT_NE(truck->GetBackpackCargo()[0].GetRef(), truck->GetBackpackCargo()[1].GetRef());
  EXPECT_EQ(truck->GetBackpackCargo()[0]->GetEntityType(), packType_.GetRef());
  // Two entries match the two backpacks, so the unknown class announced nothing.
  EXPECT_EQ(network.kinds, (std::vector<int>{5, 5}));
  EXPECT_EQ(network.names, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(network.ids, (std::vector<int>{-1, -1}));
}

TEST_F(CargoLightCommandsTest, SetLightBrightnessSetsTheRangeOfTheLightObjectsLight) {
  Ref<EntityType> type(new EntityInternalType("#lightpoint"));
  Ref<LightPointEntity> light(new LightPointEntity(type.GetRef()));
  Set("_light", CreateGameObject(light.GetRef()));
  ASSERT_NE(light->GetLight(), nullptr);
  EXPECT_EQ(Run("_light setLightBrightness 0.2"), "<null>");
  EXPECT_FLOAT_EQ(light->GetLight()->GetRange(), 10.0f);
  // Another kind of object is left alone and is no error.
  Ref<EntityAI> truck(new EntityAI(static_cast<EntityType*>(nullptr)));
  Set("_truck", CreateGameObject(truck.GetRef()));
  EXPECT_EQ(Run("_truck setLightBrightness 3"), "<null>");
  // Read again to show that the command given to the truck did not reach the light.
  EXPECT_FLOAT_EQ(light->GetLight()->GetRange(), 10.0f);
}

}  // namespace
