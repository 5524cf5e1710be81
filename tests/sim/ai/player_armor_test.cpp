// The difficulty's armour of the player's side: with the armour option on, a hit on the player's
// own vehicle is divided by the player's armour value, one on a vehicle of his group by the
// group's, and any other vehicle takes it whole.

#include <gtest/gtest.h>

#include "ai_fixture.hpp"
#include "app/input/difficulty_settings.hpp"
#include "entity/damage/damage_record.hpp"
#include "sim/armed/armed_drawing.hpp"

namespace {

using ai_test::AITest;
using ai_test::TestVehicle;

// A vehicle whose commander is also the unit living in it, as a soldier's own unit is.
class PersonVehicle : public TestVehicle {
public:
  using TestVehicle::TestVehicle;
  AIBrain* PersonBrain() const override { return commander; }
};

class PlayerIn : public ArmedViewServices {
public:
  const Entity* PlayerPerson() const override { return player; }
  const Entity* player = nullptr;
};

class PlayerArmor : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    savedDifficulty_ = GDifficultySettings;
    GDifficultySettings.levels.assign(1, DifficultyLevel());
    GDifficultySettings.currentLevel = 0;
    GDifficultySettings.levels[0].myArmorCoef = 4.0f;
    GDifficultySettings.levels[0].groupArmorCoef = 2.0f;
    savedView_ = SetArmedViewServices(&view_);
  }
  void TearDown() override {
    SetArmedViewServices(savedView_);
    GDifficultySettings = savedDifficulty_;
    AITest::TearDown();
  }
  static float Hit(EntityAI& vehicle) {
    DamageAccumulator out;
    vehicle.DoDamage(out, Vector3(0, 0, 0), 1.0f, -0.5f, RStringCT(), Vector3(0, 0, 1), true);
    return out.total;
  }

  PlayerIn view_;

private:
  DifficultySettings savedDifficulty_;
  ArmedViewServices* savedView_ = nullptr;
};

TEST_F(PlayerArmor, ThePlayersVehicleAndHisGroupsAreArmouredWhileTheOptionIsOn) {
  EntityAIType* type = Type("armoured");
  Ref<PersonVehicle> own(new PersonVehicle(type));
  AIBrain* player = UnitOf(own.GetRef(), TWest);
  own->commander = player;
  Ref<PersonVehicle> squad(new PersonVehicle(type));
  Ref<AIBrain> mate(new AIBrain(squad.GetRef()));
  player->GetGroup()->AddUnit(mate.GetRef());
  squad->commander = mate.GetRef();
  TestVehicle* stranger = Vehicle(type, Vector3(0, 0, 50), TWest);
  UnitOf(stranger, TWest);
  view_.player = own.GetRef();

  const float whole = Hit(*stranger);
  ASSERT_GT(whole, 0.0f);
  for (const bool on : {false, true}) {
    GDifficultySettings.levels[0].flagBytes[DTArmor] = on;
    EXPECT_FLOAT_EQ(Hit(*own), on ? whole / 4.0f : whole) << on;
    EXPECT_FLOAT_EQ(Hit(*squad), on ? whole / 2.0f : whole) << on;
    EXPECT_FLOAT_EQ(Hit(*stranger), whole) << on;
  }
  // Without a player unit nothing is armoured.
  view_.player = nullptr;
  EXPECT_FLOAT_EQ(Hit(*own), whole);
}

}  // namespace
