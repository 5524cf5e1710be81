// The user actions a soldier carries out himself: charges and mines through the installed charge
// services, the hand gun, the light and laser wishes, and the actions he leaves to the entity.

#include <gtest/gtest.h>

#include <vector>

#include "armed/ammo_type.hpp"
#include "armed/magazine_type.hpp"
#include "armed/ui_actions.hpp"
#include "armed/weapon_type_bank.hpp"
#include "armed/weapons_state.hpp"
#include "soldier/soldier_charges.hpp"
#include "soldier_fixture.hpp"

namespace {

using soldier_test::SoldierFixture;

// Laid charges as the actions see them: one mine within reach, charges of an ammunition.
class FakeCharges : public SoldierChargeServices {
public:
  // The double installs itself on construction and puts the previous services back on destruction.
  // As a fixture member it is in place before SetUp and until after TearDown.
  FakeCharges() : previous_(SetSoldierChargeServices(this)) {}
  ~FakeCharges() override { SetSoldierChargeServices(previous_); }
  Entity* FindNearestMine(const Vector3&, float range, bool activeOnly) override {
    // The range is only recorded; neither it, the position nor activeOnly chooses the result, so
    // the same mine is returned as long as the field is set.
    asked.push_back(range);
    return mine;
  }
  const AmmoType* ChargeAmmo(const Entity*) const override { return ammo; }
  int ChargeRounds(const Entity*) const override { return 1; }
  void AddTimer(Entity* charge, float seconds) override { timers.push_back(seconds); }
  // Nothing is removed: the entity stays alive, so a test can compare the pointer and use the
  // charge again.
  void DeleteCharge(Entity* charge) override { deleted.push_back(charge); }
  // Plain pointers that own nothing; the tests keep the objects alive through their own
  // references.
  Entity* mine = nullptr;
  const AmmoType* ammo = nullptr;
  std::vector<float> asked, timers;
  std::vector<Entity*> deleted;

private:
  SoldierChargeServices* previous_;
};

class SoldierActions : public SoldierFixture {
protected:
  std::string Graphs() const override {
    return SoldierFixture::Graphs() + R"(
class CfgMagazines {
  class PipeBomb { type = 512; count = 1; };
  class MineMagazine { type = 512; count = 1; };
};
)";
  }
  void SetUp() override {
    SoldierFixture::SetUp();
    type_->_weaponSlots = 0x400;  // four magazine slots
    charge_ = new Entity(nullptr);
  }
  void TearDown() override {
    // Clearing the shared bank keeps the magazine types of this test's config out of the next one.
    MagazineTypes().Clear();
    SoldierFixture::TearDown();
  }
  int Carried(const char* name) const {
    int n = 0;
    // A slot may hold no magazine, so the null check comes before the type is read.
    for (const Ref<Magazine>& m : man_->GetWeapons().magazines) n += m && m->GetType()->GetName() == name;
    return n;
  }
  FakeCharges charges_;
  Ref<Entity> charge_;
};

TEST_F(SoldierActions, DeactivatedChargeGoesThroughItsServicesAndGivesOneMagazine) {
  Ref<AmmoType> plain(new AmmoType("PlainCharge"));
  charges_.ammo = plain.GetRef();
  man_->PerformAction(ActionObject(ATDeactivate, nullptr, charge_.GetRef()), man_->GetBrain());
  ASSERT_EQ(charges_.deleted.size(), 1u);
  EXPECT_EQ(charges_.deleted[0], charge_.GetRef());
  EXPECT_EQ(Carried("PipeBomb"), 1) << "an ammunition without a magazine name gives a PipeBomb";

  // Setting the timer adds 30 s (the services start an unset one from 0).
  man_->PerformAction(ActionObject(ATSetTimer, nullptr, charge_.GetRef()), man_->GetBrain());
  ASSERT_EQ(charges_.timers.size(), 1u);
  EXPECT_EQ(charges_.timers[0], 30.0f);
}

TEST_F(SoldierActions, TakeMineTakesWhatTheServicesFindWithinThreeMetresWhenItFits) {
  Ref<AmmoType> mineAmmo(new AmmoType("MineAmmo"));
  mineAmmo->defaultMagazine = RStringCT("MineMagazine");
  charges_.ammo = mineAmmo.GetRef();
  // The fake still has no mine, so the search is asked once, with 3 m, and nothing is deleted.
  man_->PerformAction(ActionBasic(ATTakeMine, nullptr), man_->GetBrain());
  EXPECT_TRUE(charges_.deleted.empty()) << "no mine near";
  ASSERT_EQ(charges_.asked.size(), 1u);
  EXPECT_EQ(charges_.asked[0], 3.0f);

  charges_.mine = charge_.GetRef();
  man_->PerformAction(ActionBasic(ATTakeMine, nullptr), man_->GetBrain());
  EXPECT_EQ(charges_.deleted.size(), 1u);
  EXPECT_EQ(Carried("MineMagazine"), 1);
  // Two slots each: the third would not fit, and the mine stays.
  man_->PerformAction(ActionBasic(ATTakeMine, nullptr), man_->GetBrain());
  // The magazine's type 512 is 0x200, half of the soldier's 0x400, so two of them fill him: 0x200
  // + 0x200 = 0x400.
  EXPECT_EQ(Carried("MineMagazine"), 2);
  man_->PerformAction(ActionBasic(ATTakeMine, nullptr), man_->GetBrain());
  EXPECT_EQ(Carried("MineMagazine"), 2);
  // Still two deletions after three tries with a mine there: a mine that doesn't fit must not be
  // deleted, or it would be lost without giving a magazine.
  EXPECT_EQ(charges_.deleted.size(), 2u);
}

TEST_F(SoldierActions, LightAndLaserWishesAndADeadUnitDoesNothing) {
  man_->PerformAction(ActionBasic(ATGunLightOn, nullptr), man_->GetBrain());
  man_->PerformAction(ActionBasic(ATIRLaserOn, nullptr), man_->GetBrain());
  EXPECT_TRUE(man_->lightWanted);
  EXPECT_TRUE(man_->irEnable);
  man_->GetBrain()->SetLifeState(AIBrain::kLifeDead);
  // The same request works once the unit is alive again, so it is the life state that blocks it
  // here.
  man_->PerformAction(ActionBasic(ATGunLightOff, nullptr), man_->GetBrain());
  EXPECT_TRUE(man_->lightWanted);
  man_->GetBrain()->SetLifeState(AIBrain::kLifeAlive);
  man_->PerformAction(ActionBasic(ATGunLightOff, nullptr), man_->GetBrain());
  man_->PerformAction(ActionBasic(ATIRLaserOff, nullptr), man_->GetBrain());
  EXPECT_FALSE(man_->lightWanted);
  EXPECT_FALSE(man_->irEnable);
  // The light is off at this point, so a request let through without a unit would show as true.
  man_->PerformAction(ActionBasic(ATGunLightOn, nullptr), nullptr);
  EXPECT_FALSE(man_->lightWanted) << "no unit";
}

}  // namespace
