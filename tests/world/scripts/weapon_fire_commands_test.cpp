// "fire" as a mission script meets it, through the commands the world registers: the named
// muzzle and mode of an armed entity select and fire, a named magazine is loaded first, the
// position of another machine is asked of its owner, and wrong arguments report or do nothing.

#include "script_commands/weapon_fire_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/network_manager.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_world_test.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"

namespace {

// Records the shots a client asks the owner of a weapon position to fire.
class FireWeaponRecorder : public INetworkManager {
public:
  void AskForFireWeapon(Entity* entity, Turret* turret, int slot) override { slots.push_back(slot); }
  void AskForSelectWeapon(Entity* entity, Turret* turret, int slot) override { selected.push_back(slot); }
  std::vector<int> slots;
  std::vector<int> selected;
};

class WeaponFireCommandsTest : public world_test::ScriptWorldTest<FireWeaponRecorder> {
protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    ammo_ = new AmmoType("B_FireTest");
    ammo_->simulation = AmmoShotBullet;
    full_ = new MagazineType("Mag_Full", 30);
    full_->ammo = ammo_;
    full_->initSpeed = 900.0f;
    spare_ = new MagazineType("Mag_Spare", 30);
    spare_->ammo = ammo_;
    spare_->initSpeed = 900.0f;
    for (const char* name : {"Single", "Burst"}) {
      Ref<WeaponModeType> mode(new WeaponModeType(name));
      mode->burst = 1;
      mode->multiplier = 1;
      rifleMuzzle_->modes.Add(mode);
    }
    rifleMuzzle_->magazines.Add(full_);
    rifleMuzzle_->magazines.Add(spare_);
    Ref<WeaponModeType> launcherMode(new WeaponModeType("Launch"));
    launcherMode->burst = 1;
    launcherMode->multiplier = 1;
    launcherMuzzle_->modes.Add(launcherMode);
    rifle_->type = kWeaponTypePrimary;
    rifle_->muzzles.Add(launcherMuzzle_);
    rifle_->muzzles.Add(rifleMuzzle_);
  }

  // An entity with the rifle: the launcher's slot 0 is empty, the rifle's slots 1 (Single) and 2
  // (Burst) hold a full magazine, a spare one is carried; slot 0 is selected.
  Ref<EntityAIFull> Shooter() {
    Ref<EntityAIFull> e(new EntityAIFull(new EntityAIType("FireTestShooter")));
    e->SetDirectionAndUp(Vector3(0, 0, 1), Vector3(0, 1, 0));
    e->SetPosition(Vector3(100, 0, 100));
    WeaponsState& w = e->GetWeapons();
    for (MagazineType* type : {full_.GetRef(), spare_.GetRef()}) {
      Ref<Magazine> magazine(new Magazine(type));
      magazine->SetAmmo(30);
      w.AddMagazine(e.GetRef(), magazine, false);
    }
    w.AddWeapon(e.GetRef(), rifle_, false, false);
    w.LoadMagazineIntoMuzzle(e.GetRef(), rifleMuzzle_, w.magazines[0]);
    w.SelectWeapon(e.GetRef(), 0, true);
    return e;
  }
  int Rounds(EntityAIFull& e, int magazine) { return e.GetWeapons().magazines[size_t(magazine)]->GetAmmo(); }

  Ref<AmmoType> ammo_;
  Ref<MagazineType> full_, spare_;
  Ref<MuzzleType> rifleMuzzle_{new MuzzleType("RifleMuzzle")};
  Ref<MuzzleType> launcherMuzzle_{new MuzzleType("LauncherMuzzle")};
  Ref<WeaponType> rifle_{new WeaponType("Rifle_FireTest")};
};

TEST_F(WeaponFireCommandsTest, TheNamedMuzzleAndModeAreSelectedAndFired) {
  Ref<EntityAIFull> shooter = Shooter();
  Set("_unit", CreateGameObject(shooter.GetRef()));
  const int fast = world_->GetFastVehicles().Size();
  EXPECT_EQ(Run("_unit fire \"riflemuzzle\""), "<null>");
  EXPECT_EQ(shooter->GetWeapons().currentWeapon, 1) << "the muzzle's first slot";
  EXPECT_EQ(Rounds(*shooter, 0), 29);
  EXPECT_EQ(world_->GetFastVehicles().Size(), fast + 1);
  ASSERT_NE(shooter->GetWeapons().lastShot.GetLink(), nullptr);

  // The mode picks its slot; the named magazine goes into the muzzle before the shot.
  shooter->GetWeapons().magazines[0]->reload = 0.0f;
  Run("_unit fire [\"RifleMuzzle\", \"Burst\", \"mag_spare\"]");
  EXPECT_EQ(shooter->GetWeapons().currentWeapon, 2);
  EXPECT_EQ(shooter->GetWeapons().magazineSlots[2].magazine.GetRef(), shooter->GetWeapons().magazines[1].GetRef());
  EXPECT_EQ(Rounds(*shooter, 1), 29);
  EXPECT_EQ(Rounds(*shooter, 0), 29);

  // An empty muzzle, an unknown muzzle or mode, and an object that is no armed entity: nothing.
  Run("_unit fire \"LauncherMuzzle\"");
  Run("_unit fire [\"RifleMuzzle\", \"FullAuto\"]");
  Run("_unit fire \"NoMuzzle\"");
  EXPECT_EQ(shooter->GetWeapons().currentWeapon, 2);
  EXPECT_EQ(world_->GetFastVehicles().Size(), fast + 2);
  Ref<Object> plain(new Object(nullptr, 1, ObjectId(), false));
  Set("_plain", CreateGameObject(plain.GetRef()));
  EXPECT_EQ(Run("_plain fire \"RifleMuzzle\""), "<null>");
  EXPECT_TRUE(recorder_.slots.empty());
}

TEST_F(WeaponFireCommandsTest, ARemotePositionIsAskedOfItsOwner) {
  Ref<EntityAIFull> shooter = Shooter();
  shooter->SetLocal(false);
  Set("_unit", CreateGameObject(shooter.GetRef()));
  Run("_unit fire [\"RifleMuzzle\", \"Burst\"]");
  EXPECT_EQ(recorder_.selected, std::vector<int>{2});
  EXPECT_EQ(recorder_.slots, std::vector<int>{2});
  EXPECT_EQ(Rounds(*shooter, 0), 30) << "the owner fires";
}

TEST_F(WeaponFireCommandsTest, WrongArraysReportAndFireNothing) {
  Ref<EntityAIFull> shooter = Shooter();
  Set("_unit", CreateGameObject(shooter.GetRef()));
  const std::string dim = "error " + std::to_string(EvalDim);
  const std::string type = "error " + std::to_string(EvalType);
  const struct {
    const char* arguments;
    std::string result;
  } cases[] = {
      {"[\"RifleMuzzle\", \"Single\", \"Mag_Full\", \"x\"]", dim},
      {"[]", dim},
      {"[\"RifleMuzzle\", 1]", type},
      {"[\"RifleMuzzle\", \"Single\", objNull]", type},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(std::string("_unit fire ") + c.arguments), c.result) << c.arguments;
  }
  EXPECT_EQ(Rounds(*shooter, 0), 30);
  EXPECT_EQ(shooter->GetWeapons().currentWeapon, 0);
}

}  // namespace
