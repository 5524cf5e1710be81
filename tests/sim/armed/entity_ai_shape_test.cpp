// The armed type's model binding: selections, supply point, marker lights, hidden selections,
// reflectors and their groups, event handlers and user actions, what unbinding releases, and the
// animation sources the type makes by name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "armed_model_fixture.hpp"
#include "tests/config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "model/animation/animation_holder.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/weapons/weapon_animation_sources.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Each test parses its own class Truck into the global config, binds it to a generated model
// through Bind and then reads the fields that the binding filled in. The fixture keeps every bound
// pair, so that teardown can detach the types from their models before the shared state is
// emptied.
class ArmedShapeBinding : public ::testing::Test {
protected:
  // The type bank and the main config are shared by the whole process, so entries left by another
  // test would mix with the Truck parsed here.
  void SetUp() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  void TearDown() override {
    // A test may have taken the handler off already, as the first one does to check unbinding, so
    // it is removed only where the model still has it.
    for (auto& [type, model] : bound_) {
      if (model->HasLoadHandler(type.GetRef())) model->RemoveLoadHandler(type.GetRef());
    }
    // The references go only after the handlers are off, and before the bank and the config that
    // the types were made from are cleared.
    bound_.clear();
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  // The type of the class `name` of CfgVehicles (given as its body), bound to a model of the
  // radius.
  Ref<EntityAIType> Bind(const std::string& body, float radius, int reflectors = 0, bool supplier = false) {
    // The body lands in CfgVehicles/Truck on every call. A test that binds twice has to clear
    // MainConfig in between, or the second text meets the class of the first.
    EXPECT_EQ(config_test::ParseText(MainConfig(), ("class CfgVehicles { class Truck { " + body + " }; };").c_str()), 0);
    const ParamEntryPtr cls = MainConfig().FindEntry("CfgVehicles")->FindEntry("Truck");
    Ref<EntityAIType> type(new EntityAIType(cls));
    // Set by hand before the model is bound, because the binding multiplies it by armorLights: 0.5
    // x 10 gives the hit point armor of 5 expected for the reflectors.
    type->_armor = 10.0f;
    // A fuel load is what makes the type a supplier here. It has to be in place before
    // SetViewerShape, which works out the supply point and radius.
    if (supplier) type->_transportFuel = 100.0f;
    std::vector<Ref<Texture>> textures;
    for (int s = 0; s < armed_test::kSections; s++) textures.push_back(LoadTextureByName(("t" + std::to_string(s) + ".paa").c_str()));
    Ref<LODShape> model = armed_test::ArmedModel(radius, textures, armed_test::DefaultMemoryPoints(reflectors));
    // This call does the binding. Type fields set after it would come too late to affect the
    // selections, lights and supply point under test.
    type->SetViewerShape(model);
    bound_.emplace_back(type, model);
    return type;
  }
  // Log lines equal to the text.
  int Count(const std::string& text) const {
    // Whole lines are compared, so a message with any extra text does not count. The log keeps
    // growing during a test, so the result covers all binds made so far.
    int n = 0;
    for (const std::string& line : log_.Logs()) n += line == text;
    return n;
  }
  test_support::RecordingFrameFunctions log_;
  // Holds a reference to both sides of each binding, which keeps the model reachable for
  // RemoveLoadHandler even when the test has dropped its own type reference.
  std::vector<std::pair<Ref<EntityAIType>, Ref<LODShape>>> bound_;
};

// The entries that the bodies given to Bind have in common. Each test appends its own supply
// point, supply radius and classes after them.
const char* kKeys =
    "selectionFireAnim = \"\"; selectionClan = \"clan\"; selectionDashboard = \"\"; selectionShowDamage = \"\";"
    " selectionBackLights = \"backlights\"; enableGPS = 1; armorLights = 0.5; selectionDamage = \"damage\";";

// One body covers many independent parts of the binding. Unbinding comes last because it empties
// the lists that the earlier checks read.
TEST_F(ArmedShapeBinding, BindsSelectionsSupplyMarkersAndHiddenTextures) {
  // The supply radius of -2 with a bounding radius of 5 should give 2 x 5 = 10. Gone names a
  // selection that the model lacks, and Lock leaves out nothing that Open leaves out, so that the
  // two actions show given values and defaults side by side.
  const Ref<EntityAIType> type = Bind(std::string(kKeys) +
      " memoryPointSupply = \"supply\"; supplyRadius = -2;"
      " hiddenSelections[] = {\"camo\", \"lamp1\", \"lamp2\"}; hiddenSelectionsTextures[] = {\"camo_co\", \"\"};"
      " class MarkerLights { class Tail { name = \"tail\"; color[] = {1, 0.5, 0.25, 0.75};"
      " ambient[] = {0.1, 0.2, 0.3}; brightness = 0.2; blinking = 1; };"
      " class Gone { name = \"nothing\"; color[] = {1, 1, 1}; ambient[] = {1, 1, 1}; brightness = 1; blinking = 0; }; };"
      " class NVGMarkers { class Roof { name = \"roof\"; color[] = {0, 1, 0}; ambient[] = {0, 0, 0};"
      " brightness = 1; blinking = 0; }; };"
      " class EventHandlers { killed = \"hint 'k'\"; Fired = \"hint 'f'\"; };"
      " class UserActions { class Open { displayName = \"Open\"; position = \"supply\"; radius = 3;"
      " condition = \"true\"; statement = \"\"; onlyForPlayer = 0; };"
      " class Lock { displayName = \"Lock\"; displayNameDefault = \"L\"; position = \"none\"; radius = 1;"
      " condition = \"\"; statement = \"\"; onlyForPlayer = 1; shortcut = \"locktargets\"; priority = 2; }; };",
      5.0f);
  // Named selections of level 0.
  EXPECT_EQ(type->_clanSection.GetIndex(0), type->GetShape()->GetLevelLocked(0)->FindNamedSel("clan"));
  EXPECT_GE(type->_backLightsSection.GetIndex(0), 0);
  // An index of -1 stands for a section that was not found in the level.
  EXPECT_EQ(type->_dashboardSection.GetIndex(0), -1);
  EXPECT_TRUE(type->_enableGPS);
  // A negative supply radius counts in bounding radii.
  EXPECT_FLOAT_EQ(type->_supplyRadius, 10.0f);
  // The point comes from the model's memory point "supply", the same one that the user action Open
  // refers to further down.
  EXPECT_FLOAT_EQ(type->_supplyPoint.z, 3.0f);
  // Four tail vertices, the missing selection skipped, the roof marker for night vision only.
  ASSERT_EQ(type->_markerLights.Size(), 5);
  // Lights are stored in config order, so the four vertices of Tail fill 0 to 3 and the roof
  // marker follows at 4.
  for (int i = 0; i < 4; i++) {
    const MarkerLight& m = type->_markerLights[i];
    EXPECT_EQ(m.blinking, 1);
    EXPECT_FALSE(m.nvgMarker);
    // The colour went through 0xAARRGGBB: each byte over 255.
    EXPECT_FLOAT_EQ(m.color.r, 1.0f);
    // The byte is rounded to the nearest, not cut off: 0.5 x 255 = 127.5 becomes 128, 0.25 x 255 =
    // 63.75 becomes 64 and 0.75 x 255 = 191.25 becomes 191.
    EXPECT_FLOAT_EQ(m.color.g, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(m.color.b, 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(m.color.a, 191.0f / 255.0f);
    // The config gives only three ambient numbers, so the alpha has to be filled in as 1.
    EXPECT_FLOAT_EQ(m.ambient.a, 1.0f);
    EXPECT_FLOAT_EQ(m.brightness, 0.2f);
    EXPECT_FLOAT_EQ(m.direction.y, 1.0f);
  }
  EXPECT_FLOAT_EQ(type->_markerLights[2].position.y, 2.0f);
  EXPECT_TRUE(type->_markerLights[4].nvgMarker);
  // Three hidden selections, two texture names (one empty): three slots, only the first set.
  ASSERT_EQ(type->_hiddenSelections.Size(), 3);
  // The number of slots follows the selections and not the texture names, so the third selection,
  // for which there is no name at all, still has a slot holding null.
  ASSERT_EQ(type->_hiddenSelectionsTextures.Size(), 3);
  ASSERT_TRUE(type->_hiddenSelectionsTextures[0].NotNull());
  // The stored name carries an extension although the config gives none.
  EXPECT_STREQ(type->_hiddenSelectionsTextures[0]->GetName().CStr(), "camo_co.taa");
  EXPECT_TRUE(type->_hiddenSelectionsTextures[1].IsNull());
  EXPECT_TRUE(type->_hiddenSelectionsTextures[2].IsNull());
  // Zero is a valid index here. Only a negative one means that the selection is missing.
  EXPECT_EQ(type->_hiddenSelections[0].GetIndex(0), 0);
  // The damage point of the 1100 level.
  EXPECT_FLOAT_EQ(type->_damagePoint.x, 0.5f);
  EXPECT_FLOAT_EQ(type->_damagePoint.z, 2.0f);
  // Handlers by kind name; user actions with their defaults.
  EXPECT_STREQ(type->_eventHandlers[EEKilled].CStr(), "hint 'k'");
  // The config writes one handler with a small initial and the other with a capital, and both must
  // reach their slots.
  EXPECT_STREQ(type->_eventHandlers[EEFired].CStr(), "hint 'f'");
  EXPECT_TRUE(type->_eventHandlers[EEHit].IsEmpty());
  ASSERT_EQ(type->_userActions.Size(), 2);
  const UserActionConfig& open = type->_userActions[0];
  EXPECT_STREQ(open.name.CStr(), "Open");
  // Open has no displayNameDefault, so its displayName is used in its place. The missing shortcut
  // and priority both come out as 0.
  EXPECT_STREQ(open.displayNameDefault.CStr(), "Open");
  EXPECT_EQ(open.shortcut, 0);
  EXPECT_FLOAT_EQ(open.position.z, 3.0f);
  EXPECT_FLOAT_EQ(open.priority, 0.0f);
  const UserActionConfig& lock = type->_userActions[1];
  EXPECT_STREQ(lock.displayNameDefault.CStr(), "L");
  // The shortcut is written as a name in the config and stored as an action number.
  EXPECT_EQ(lock.shortcut, EntityAIType::kLockTargetsAction);
  EXPECT_TRUE(lock.onlyForPlayer);
  EXPECT_FLOAT_EQ(lock.priority, 2.0f);

  // Unbinding the model releases what the model gave.
  bound_[0].second->RemoveLoadHandler(type.GetRef());
  EXPECT_EQ(type->_hiddenSelections.Size(), 0);
  EXPECT_EQ(type->_hiddenSelectionsTextures.Size(), 0);
}

// The named memory point does not exist in the model, so both types start from a supply point at
// zero. The same text and the same model are bound twice, and only the fuel load differs.
TEST_F(ArmedShapeBinding, SupplyRadiusWithoutPointAndSupplierPointMovedOut) {
  const std::string keys = std::string(kKeys) + " memoryPointSupply = \"nowhere\"; supplyRadius = 7;";
  const Ref<EntityAIType> plain = Bind(keys, 4.0f);
  // Without the point the configured 7 is not taken over as it stands: a model of radius 4 gives
  // 5.5 for the plain type and 1.9 for the supplier.
  EXPECT_FLOAT_EQ(plain->_supplyRadius, 5.5f);
  // The squared length is zero only if all three coordinates are, so one check covers the whole
  // point.
  EXPECT_FLOAT_EQ(plain->_supplyPoint.SquareSize(), 0.0f);
  // A supplier's zero point lies inside its geometry box: out along (0, 0, 1) onto the sphere.
  MainConfig().Clear();
  const Ref<EntityAIType> supplier = Bind(keys, 4.0f, 0, true);
  EXPECT_FLOAT_EQ(supplier->_supplyRadius, 1.9f);
  EXPECT_FLOAT_EQ(supplier->_supplyPoint.x, 0.0f);
  // The distance from the centre equals the bounding radius of 4 passed to Bind.
  EXPECT_FLOAT_EQ(supplier->_supplyPoint.z, 4.0f);
}

// Builds the class R<k> with names derived from k: 3 gives "r3 pos", "r3 dir" and "light_3". Odd
// numbers use lamp1 and even ones lamp2. The extra text goes inside the class, so it can add keys
// such as angle or period. Bind must be told how many reflectors to expect.
std::string Reflector(int k, const char* extra = "") {
  const std::string n = std::to_string(k);
  return "class R" + n + " { color[] = {1, 0.9, 0.8, 1}; ambient[] = {0.1, 0.1, 0.1, 1}; position = \"r" + n +
         " pos\"; direction = \"r" + n + " dir\"; hitpoint = \"light_" + n + "\"; selection = \"lamp" +
         std::to_string(k % 2 ? 1 : 2) + "\"; size = 0.5; brightness = 1.5; " + extra + " };";
}

TEST_F(ArmedShapeBinding, TwelveReflectorsInThreeGroups) {
  std::string reflectors = "class Reflectors {";
  // Only R1 gets an angle and a period, which leaves the others to show the defaults.
  for (int k = 1; k <= 12; k++) reflectors += Reflector(k, k == 1 ? "angle = 60; period[] = {0.2, 0.8};" : "");
  reflectors += "};";
  // Besides three good groups the list holds a bare string, a name with no reflector class and an
  // empty group. The bare string is reported and skipped, the unknown name drops out of its group,
  // and the empty group produces none.
  const Ref<EntityAIType> type = Bind(std::string(kKeys) + " memoryPointSupply = \"\"; supplyRadius = 1;" + reflectors +
      " aggregateReflectors[] = {{\"R1\", \"R2\", \"R3\", \"R4\"}, \"R5\", {\"R5\", \"R6\", \"R7\", \"R8\", \"Other\"},"
      " {}, {\"R9\", \"R10\", \"R11\", \"R12\"}};",
      5.0f, 12);
  // Exactly one report: neither the unknown name nor the empty group counts as an item that is not
  // an array.
  EXPECT_EQ(Count("Error: Item of aggregateReflectors is not an array"), 1);
  // The taken reflectors beyond the tenth stay in their group: no group of one follows.
  ASSERT_EQ(type->_aggReflectors.Size(), 3);
  for (int g = 0; g < 3; g++) {
    const AutoArray<ReflectorInfo>& group = type->_aggReflectors[g]->entries;
    ASSERT_EQ(group.Size(), 4);
    // Numbering runs on through the groups: g = 2 and i = 3 give 4 x 2 + 3 + 1 = 12, so R12.
    for (int i = 0; i < 4; i++) EXPECT_STREQ(group[i].name.CStr(), ("R" + std::to_string(4 * g + i + 1)).c_str());
  }
  // Each reflector added its hit point with armorLights x armor.
  ASSERT_EQ(type->HitPoints().Size(), 12);
  // Hit points are added in the order of the reflector classes, so the twelfth reflector owns
  // index 11.
  EXPECT_STREQ(type->HitPoints()[11].selectionName.CStr(), "light_12");
  EXPECT_FLOAT_EQ(type->HitPoints()[0].armor, 5.0f);
  // The reflector keeps the index of its hit point, and grouping must not disturb that link.
  EXPECT_EQ(type->_aggReflectors[2]->entries[3].hitPoint, 11);
  const ReflectorInfo& first = type->_aggReflectors[0]->entries[0];
  // The direction runs between the two memory points and is brought to length 1: 0.6 x 0.6 + 0.8 x
  // 0.8 = 1.
  EXPECT_FLOAT_EQ(first.direction.x, 0.6f);
  EXPECT_FLOAT_EQ(first.direction.y, 0.8f);
  EXPECT_FLOAT_EQ(first.position.x, 1.0f);
  EXPECT_FLOAT_EQ(first.angle, 60.0f);
  // The pair is time on and time off in seconds: 0.2 + 0.8 = 1 s for a cycle, so the frequency is
  // 1 and the part spent on is 0.2 / 1 = 0.2.
  EXPECT_FLOAT_EQ(first.blinkFrequency, 1.0f);
  EXPECT_FLOAT_EQ(first.blinkOnFraction, 0.2f);
  EXPECT_GE(first.selection.GetIndex(0), 0);
  const ReflectorInfo& second = type->_aggReflectors[0]->entries[1];
  // R2 sets neither angle nor period, so it shows the defaults: 36 for the angle and -1 as the
  // frequency of a steady light.
  EXPECT_FLOAT_EQ(second.angle, 36.0f);
  EXPECT_FLOAT_EQ(second.blinkFrequency, -1.0f);
  EXPECT_FLOAT_EQ(second.direction.z, 1.0f);
}

// Covers what happens to reflectors that no group names, and the ways a period can be written. The
// reflectors are the same in each case and only the aggregateReflectors entry changes.
TEST_F(ArmedShapeBinding, ReflectorGroupsAndPeriods) {
  struct Case {
    const char* aggregate;  // the aggregateReflectors entry, or null for none
    // Expected sizes in the order of the groups. They add up to three each time, since no
    // reflector may get lost.
    std::vector<int> groupSizes;
    // The log line that the case must add, or null when none is checked.
    const char* error;
  };
  // With R1 and R3 joined, R2 follows in a group of its own, hence sizes 2 and 1. An entry that is
  // no array is reported and then treated as if it were absent, giving one group per reflector.
  const Case cases[] = {
      {"aggregateReflectors[] = {{\"R1\", \"R3\"}};", {2, 1}, nullptr},
      {nullptr, {1, 1, 1}, nullptr},
      {"aggregateReflectors = \"R1\";", {1, 1, 1}, "Error: aggregateReflectors is not an array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aggregate ? c.aggregate : "none");
    MainConfig().Clear();
    const std::string body = std::string(kKeys) + " memoryPointSupply = \"\"; supplyRadius = 1; class Reflectors {" +
                             Reflector(1, "period = 0.5;") + Reflector(2, "period = 0;") +
                             Reflector(3, "period[] = {0, 0};") + "};" + (c.aggregate ? c.aggregate : "");
    // Counted before the bind because the log is not emptied between cases. Only the increase by
    // one belongs to this case.
    const int errors = c.error ? Count(c.error) : 0;
    const Ref<EntityAIType> type = Bind(body, 5.0f, 3);
    ASSERT_EQ(type->_aggReflectors.Size(), static_cast<int>(c.groupSizes.size()));
    for (size_t g = 0; g < c.groupSizes.size(); g++) EXPECT_EQ(type->_aggReflectors[static_cast<int>(g)]->entries.Size(), c.groupSizes[g]);
    if (c.error) {
      EXPECT_EQ(Count(c.error), errors + 1);
    }
    // A single period p blinks at 1/p, half on; zero or an empty pair leaves the light steady.
    const ReflectorInfo* r[4] = {};
    for (int g = 0; g < type->_aggReflectors.Size(); g++) {
      // Reflectors are looked up by the digit in their name, as grouping changes their order: "R3"
      // goes to slot 3. Slot 0 stays unused, and the scheme works for single digits only.
      for (const ReflectorInfo& info : type->_aggReflectors[g]->entries) r[info.name.CStr()[1] - '0'] = &info;
    }
    // Stops the case before the lines below would follow a null pointer.
    ASSERT_TRUE(r[1] && r[2] && r[3]);
    EXPECT_FLOAT_EQ(r[1]->blinkFrequency, 2.0f);
    EXPECT_FLOAT_EQ(r[1]->blinkOnFraction, 0.5f);
    EXPECT_FLOAT_EQ(r[2]->blinkFrequency, -1.0f);
    EXPECT_FLOAT_EQ(r[3]->blinkFrequency, -1.0f);
  }
}

// Calls CreateAnimationSource directly on a type without a model, so Bind is not used and teardown
// has nothing to detach.
TEST_F(ArmedShapeBinding, AnimationSourcesByName) {
  EXPECT_EQ(config_test::ParseText(MainConfig(),
                "class CfgVehicles { class Truck { class AnimationSources {"
                " class Gun { source = \"reload\"; weapon = \"Rifle\"; };"
                " class Drum { source = \"Revolving\"; weapon = \"Rifle\"; };"
                " class Mag { source = \"reloadMagazine\"; weapon = \"Mg\"; };"
                " class Door { source = \"user\"; animPeriod = 4; initPhase = 1; };"
                " class D1 { source = \"direct\"; }; class D2 { source = \"DIRECT\"; };"
                " class Hit { source = \"hit\"; hitpoint = \"engine\"; };"
                " class Odd { source = \"wobble\"; }; }; }; };"),
            0);
  const ParamEntryPtr cls = MainConfig().FindEntry("CfgVehicles")->FindEntry("Truck");
  Ref<EntityAIType> type(new EntityAIType(cls));
  const ParamEntryPtr sources = cls->FindEntry("AnimationSources");
  // The returned pointer goes straight into a Ref, so a source used only inside one check is
  // released at the end of that statement.
  auto make = [&](const char* name) { return Ref<AnimationSource>(type->CreateAnimationSource(nullptr, sources->FindEntry(name))); };
  const Ref<AnimationSource> gun = make("Gun");
  // This has to be an ASSERT, because the static_cast on the next line relies on the source being
  // of the weapon kind.
  ASSERT_NE(dynamic_cast<AnimationSourceReload*>(gun.GetRef()), nullptr);
  EXPECT_STREQ(static_cast<AnimationSourceWeapon*>(gun.GetRef())->GetWeapon()->GetName().CStr(), "Rifle");
  // The kind is written with a capital here and in small letters elsewhere, and both forms must be
  // recognised.
  EXPECT_NE(dynamic_cast<AnimationSourceRevolving*>(make("Drum").GetRef()), nullptr);
  EXPECT_NE(dynamic_cast<AnimationSourceReloadMagazine*>(make("Mag").GetRef()), nullptr);
  const Ref<AnimationSource> door = make("Door");
  ASSERT_NE(dynamic_cast<AnimationSourceUser*>(door.GetRef()), nullptr);
  // The rate is the inverse of animPeriod: 1 / 4 = 0.25.
  EXPECT_FLOAT_EQ(static_cast<AnimationSourceUser*>(door.GetRef())->GetRate(), 0.25f);
  EXPECT_NE(dynamic_cast<AnimationSourceHit*>(make("Hit").GetRef()), nullptr);
  // Two "direct" entries name the one direct source "direct".
  const Ref<AnimationSource> d1 = make("D1");
  ASSERT_NE(dynamic_cast<AnimationSourceDirect*>(d1.GetRef()), nullptr);
  EXPECT_STREQ(d1->GetName().CStr(), "direct");
  // An unknown kind falls back to the entity type's rule: reported, a direct source of its name.
  const Ref<AnimationSource> odd = make("Odd");
  ASSERT_NE(dynamic_cast<AnimationSourceDirect*>(odd.GetRef()), nullptr);
  // The fallback takes its name from the source key, not from the class Odd that holds it.
  EXPECT_STREQ(odd->GetName().CStr(), "wobble");
  EXPECT_EQ(Count("Truck:  - unknown animation source wobble (defined in AnimationSources::Odd)"), 1);
  // Counts every report of this sort, whatever its details, to show that none of the known kinds
  // was reported as well.
  int unknown = 0;
  for (const std::string& line : log_.Logs()) unknown += line.find("unknown animation source") != std::string::npos;
  EXPECT_EQ(unknown, 1);
}

// The AnimationSources entries here have no source key of their own. The kind comes from the
// animation, and the entry of the same name supplies the weapon or the period. The sources are
// made while the model is bound, so Bind is used again.
TEST_F(ArmedShapeBinding, OldStyleReloadAnimationsFindTheirWeapon) {
  const Ref<EntityAIType> type = Bind(std::string(kKeys) +
      " memoryPointSupply = \"\"; supplyRadius = 1;"
      " class Animations { class GunFlash { type = \"hide\"; selection = \"lamp1\"; source = \"Reload\"; };"
      " class Lid { type = \"hide\"; selection = \"lamp2\"; source = \"user\"; }; };"
      " class AnimationSources { class GunFlash { weapon = \"Cannon\"; }; class Lid { animPeriod = 1; }; };",
      5.0f);
  const int flash = type->GetAnimationHolder().FindAnimation("GunFlash");
  // The index is used to fetch the source next, so a missing animation has to end the test here.
  ASSERT_GE(flash, 0);
  const auto* reload = dynamic_cast<const AnimationSourceReload*>(type->GetAnimationSource(flash));
  ASSERT_NE(reload, nullptr);
  EXPECT_STREQ(reload->GetName().CStr(), "");
  EXPECT_STREQ(reload->GetWeapon()->GetName().CStr(), "Cannon");
  // Lid is built in the same manner but with the kind "user", and must not add a second report.
  EXPECT_EQ(Count("Old style reload used in test.cpp/CfgVehicles/Truck/AnimationSources/"), 1);
  const int lid = type->GetAnimationHolder().FindAnimation("Lid");
  EXPECT_NE(dynamic_cast<const AnimationSourceUser*>(type->GetAnimationSource(lid)), nullptr);
}

}  // namespace
