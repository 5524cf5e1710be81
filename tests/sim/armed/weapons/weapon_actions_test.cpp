// The weapon and magazine actions an armed entity offers the unit that works its weapons:
// switching with priorities lowered by slot, use-magazine actions lowered by magazine index,
// reloads per magazine type; their menu texts, and carrying them out.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/config/config_test_support.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace weapon_actions_test {

Ref<WeaponModeType> Mode(const char* name, const char* displayName) {
  Ref<WeaponModeType> mode(new WeaponModeType(name));
  mode->displayName = RStringCT(displayName);
  mode->showToPlayer = true;
  mode->multiplier = 1;
  return mode;
}

Ref<MuzzleType> Muzzle(const char* name, const char* displayName, bool showSwitch,
                       std::initializer_list<Ref<WeaponModeType>> modes, std::initializer_list<Ref<MagazineType>> magazines) {
  Ref<MuzzleType> muzzle(new MuzzleType(name));
  muzzle->displayName = RStringCT(displayName);
  muzzle->showSwitchAction = showSwitch;
  for (const Ref<WeaponModeType>& m : modes) muzzle->modes.Add(m);
  for (const Ref<MagazineType>& m : magazines) muzzle->magazines.Add(m);
  return muzzle;
}

Ref<WeaponType> Weapon(const char* name, int type, const Ref<MuzzleType>& muzzle) {
  Ref<WeaponType> weapon(new WeaponType(name));
  weapon->type = type;
  weapon->muzzles.Add(muzzle);
  return weapon;
}

Ref<MagazineType> MagazineKind(const char* name, const char* displayName) {
  Ref<MagazineType> type(new MagazineType(name));
  type->displayName = RStringCT(displayName);
  type->count = 30;
  return type;
}

// A soldier-like entity: its own unit works its own weapons. What it could take and would
// have to give up for it is set by the test.
class Rifleman : public EntityAIFull {
public:
  explicit Rifleman(EntityType* type) : EntityAIFull(type) {}
  AIBrain* PersonBrain() const override { return brain; }
  bool CanTakeMagazine(const MagazineType*, std::vector<Ref<Magazine>>& drop) const override {
    drop = giveUp;
    return true;
  }
  AIBrain* brain = nullptr;
  std::vector<Ref<Magazine>> giveUp;
};

class WeaponActionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ParamFile file;
    ASSERT_EQ(config_test::ParseText(file, "class CfgActions {\n"
                                           "  class SwitchWeapon { priority = 1; text = \"%1 (%2)\"; };\n"
                                           "  class HideWeapon { priority = 0.5; };\n"
                                           "  class LoadMagazine { priority = 2; };\n"
                                           "  class LoadOtherMagazine { priority = 2.5; };\n"
                                           "  class UseMagazine { priority = 3; };\n"
                                           "};\n"),
              0);
    LoadUIActionDefaults(*file.FindEntry("CfgActions"));
    ball_ = MagazineKind("ball", "Ball");
    tracer_ = MagazineKind("tracer", "Tracer");
    rocket_ = MagazineKind("rocket", "Rocket");
    flare_ = MagazineKind("flare", "Flare");
    flare_->useAction = true;
    flare_->useActionTitle = RStringCT("Fire %1 (%2 left)");
    rifle_ = Weapon("rifle", 1, Muzzle("rifleMuzzle", "Rifle", true, {Mode("single", "Single"), Mode("burst", "Burst")},
                                       {ball_, tracer_}));
    launcher_ = Weapon("launcher", 4, Muzzle("launcherMuzzle", "Launcher", true, {Mode("launch", "Launch")}, {rocket_}));
    pistol_ = Weapon("pistol", 2, Muzzle("pistolMuzzle", "Pistol", false, {Mode("pistolShot", "Shot")}, {ball_}));
    type_ = new EntityAIType("rifleman");
    man_ = new Rifleman(type_.GetRef());
    brain_ = new AIBrain(man_.GetRef());
    brain_->SetPlayer(true);
    man_->brain = brain_.GetRef();
    WeaponsState& w = man_->GetWeapons();
    // Magazines, in list order: 0 ball (loaded in the rifle), 1 rocket (launcher), 2 flare,
    // 3 ball, 4 tracer, 5 flare, 6 ball (loaded in the pistol).
    for (MagazineType* t : {ball_.GetRef(), rocket_.GetRef(), flare_.GetRef(), ball_.GetRef(), tracer_.GetRef(),
                            flare_.GetRef(), ball_.GetRef()}) {
      Ref<Magazine> m(new Magazine(t));
      m->SetAmmo(t == ball_.GetRef() && w.magazines.size() == 3 ? 10 : 30);
      w.magazines.push_back(m);
    }
    w.AddWeapon(nullptr, rifle_.GetRef(), false, false);     // slots 0, 1
    w.AddWeapon(nullptr, launcher_.GetRef(), false, false);  // slot 2
    w.AddWeapon(nullptr, pistol_.GetRef(), false, false);    // slot 3
    w.LoadMagazineIntoMuzzle(nullptr, rifle_->muzzles[0].GetRef(), w.magazines[0].GetRef());
    w.LoadMagazineIntoMuzzle(nullptr, launcher_->muzzles[0].GetRef(), w.magazines[1].GetRef());
    w.LoadMagazineIntoMuzzle(nullptr, pistol_->muzzles[0].GetRef(), w.magazines[6].GetRef());
    w.currentWeapon = 0;
  }
  void TearDown() override { ResetUIActionDefaults(); }
  Magazine* MagazineAt(int i) { return man_->GetWeapons().magazines[static_cast<size_t>(i)].GetRef(); }

  Ref<MagazineType> ball_, tracer_, rocket_, flare_;
  Ref<WeaponType> rifle_, launcher_, pistol_;
  Ref<EntityAIType> type_;
  Ref<Rifleman> man_;
  Ref<AIBrain> brain_;
};

TEST_F(WeaponActionsTest, TheCommanderIsOfferedSwitchesUseMagazinesAndReloadsWithTheirPriorities) {
  UIActions actions;
  man_->GetActions(actions, brain_.GetRef(), true);
  struct Expected {
    UIActionType type;
    int slot;      // switch actions
    int magazine;  // magazine actions: index in the list
    float priority;
  };
  const Expected expected[] = {
      {ATSwitchWeapon, 1, -1, 1.0f - 0.01f},
      {ATSwitchWeapon, 2, -1, 1.0f - 0.02f},
      // The pistol's muzzle shows no switch of its own: offered once, raised by 0.01.
      {ATSwitchWeapon, 3, -1, 1.0f + 0.01f},
      // Flares, once per type, lowered by the magazine's index.
      {ATUseMagazine, -1, 2, 3.0f - 2 * 0.0001f},
      // The fullest spare of each type the rifle takes (the pistol's loaded ball is no spare).
      {ATLoadMagazine, -1, 3, 2.0f},
      {ATLoadOtherMagazine, -1, 4, 2.5f},
  };
  ASSERT_EQ(actions.Size(), static_cast<int>(std::size(expected)));
  for (int i = 0; i < actions.Size(); i++) {
    SCOPED_TRACE(i);
    const Expected& e = expected[i];
    ASSERT_EQ(actions[i].action->GetType(), e.type);
    EXPECT_FLOAT_EQ(actions[i].priority, e.priority);
    if (e.slot >= 0) {
      EXPECT_EQ(static_cast<const ActionWeaponIndex&>(*actions[i].action).GetSlot(), e.slot);
    } else {
      const auto& a = static_cast<const ActionMagazine&>(*actions[i].action);
      EXPECT_EQ(a.GetMagazineId(), MagazineAt(e.magazine)->id);
      EXPECT_EQ(a.GetGunner(), man_.GetRef());
    }
  }
  // Without the player at the weapons there is nothing to switch; a burst in progress leaves
  // no magazine actions either.
  brain_->SetPlayer(false);
  MagazineAt(0)->burstLeft = 2;
  actions.Clear();
  man_->GetActions(actions, brain_.GetRef(), true);
  EXPECT_EQ(actions.Size(), 0);
}

TEST_F(WeaponActionsTest, ActionTextsDescribeTheSlotOrMagazineAndRefuseStaleOnes) {
  test_support::RecordingFrameFunctions recorder;
  // Slot -1 describes the current slot.
  EXPECT_EQ(man_->ActionMenuText(ActionWeaponIndex(ATSwitchWeapon, man_.GetRef(), man_.GetRef(), -1), brain_.GetRef()),
            "Rifle (Single)");
  EXPECT_EQ(man_->ActionMenuText(ActionWeaponIndex(ATSwitchWeapon, man_.GetRef(), man_.GetRef(), 1), brain_.GetRef()),
            "Rifle (Burst)");
  std::vector<RStringCT> args;
  ASSERT_TRUE(man_->GetActionText(args, ActionMagazine(ATUseMagazine, man_.GetRef(), man_.GetRef(), MagazineAt(5)->creator,
                                                       MagazineAt(5)->id),
                                  brain_.GetRef()));
  ASSERT_EQ(args.size(), 1u);
  EXPECT_STREQ(args[0].CStr(), "Fire Flare (2 left)");
  const struct {
    const char* name;
    Ref<Action> action;
    const char* report;
  } refused[] = {
      {"slot", new ActionWeaponIndex(ATUseWeapon, man_.GetRef(), man_.GetRef(), 9), "Action UseWeapon - wrong weapon 9"},
      {"target", new ActionWeaponIndex(ATSwitchWeapon, nullptr, man_.GetRef(), 0), "Action SwitchWeapon - wrong target"},
      {"magazine", new ActionMagazine(ATLoadMagazine, man_.GetRef(), man_.GetRef(), 0, -5),
       "Action LoadMagazine - wrong magazine 0:-5"},
      {"type", new ActionBasic(ATTakeFlag, man_.GetRef()), "Unknown action TakeFlag"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    args.clear();
    EXPECT_FALSE(man_->GetActionText(args, *r.action, brain_.GetRef()));
    EXPECT_TRUE(args.empty());
    ASSERT_FALSE(recorder.Reports().empty());
    EXPECT_EQ(recorder.Reports().back(), r.report);
  }
}

TEST_F(WeaponActionsTest, TakingAMagazineListsWhatWouldBeGivenUpGroupedByType) {
  Ref<EntityAIType> crateType(new EntityAIType("crate"));
  Ref<EntityAIFull> crate(new EntityAIFull(crateType.GetRef()));
  crate->AddMagazineCargoGlobal(ball_.GetRef(), 1);
  // Two tracers and a rocket would go; an empty one and one of the taken type are not named.
  Ref<Magazine> empty(new Magazine(rocket_.GetRef()));
  man_->giveUp = {MagazineAt(4), MagazineAt(1), empty, MagazineAt(4), MagazineAt(3)};
  std::vector<RStringCT> args;
  ASSERT_TRUE(crate->GetActionText(args, ActionMagazineType(ATTakeDropMagazine, crate.GetRef(), RStringCT("ball")),
                                   brain_.GetRef()));
  ASSERT_EQ(args.size(), 2u);
  EXPECT_STREQ(args[0].CStr(), "Ball");
  EXPECT_STREQ(args[1].CStr(), "2 x Tracer, Rocket");
}

TEST_F(WeaponActionsTest, PerformingSwitchesLoadsAndLeavesStaleActionsAlone) {
  man_->PerformAction(ActionWeaponIndex(ATSwitchWeapon, man_.GetRef(), man_.GetRef(), 2), brain_.GetRef());
  EXPECT_EQ(man_->GetWeapons().currentWeapon, 2);
  // The spare ball goes into the rifle (both its slots share it).
  man_->PerformAction(ActionMagazineAndMuzzle(ATLoadMagazine, man_.GetRef(), man_.GetRef(), MagazineAt(3)->creator,
                                              MagazineAt(3)->id, rifle_.GetRef(), rifle_->muzzles[0].GetRef()),
                      brain_.GetRef());
  EXPECT_EQ(man_->GetWeapons().magazineSlots[0].magazine.GetRef(), MagazineAt(3));
  EXPECT_EQ(man_->GetWeapons().magazineSlots[1].magazine.GetRef(), MagazineAt(3));
  // A magazine that no muzzle takes is not used.
  Ref<MagazineType> odd = MagazineKind("odd", "Odd");
  odd->useAction = true;
  Ref<Magazine> oddOne(new Magazine(odd.GetRef()));
  oddOne->SetAmmo(1);
  man_->GetWeapons().magazines.push_back(oddOne);
  man_->PerformAction(ActionMagazine(ATUseMagazine, man_.GetRef(), man_.GetRef(), oddOne->creator, oddOne->id),
                      brain_.GetRef());
  EXPECT_EQ(oddOne->GetAmmo(), 1);
  for (const MagazineSlot& s : man_->GetWeapons().magazineSlots) EXPECT_NE(s.magazine.GetRef(), oddOne.GetRef());
  // A magazine gone since the menu was built changes nothing.
  man_->PerformAction(ActionMagazineAndMuzzle(ATLoadMagazine, man_.GetRef(), man_.GetRef(), 0, -5, rifle_.GetRef(),
                                              rifle_->muzzles[0].GetRef()),
                      brain_.GetRef());
  EXPECT_EQ(man_->GetWeapons().magazineSlots[0].magazine.GetRef(), MagazineAt(3));
}

}  // namespace weapon_actions_test
