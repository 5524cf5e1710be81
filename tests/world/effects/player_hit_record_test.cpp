// A strong hit on the player's living soldier joins the world's recent combat events, with where
// he stood and the ammunition that hit him; weak hits, other soldiers and the dead add nothing.

#include <gtest/gtest.h>

#include "entity/damage/damage_record.hpp"
#include "entity/entity_services.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/soldier.hpp"
#include "world/world_fixture.hpp"

namespace world_test {
namespace {

class PlayerHitRecord : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    ammo_ = new AmmoType("B_PlayerHit");
    VehicleTypes().Add(ammo_.GetRef());
  }
  void TearDown() override {
    world_->SetRealPlayerPerson(nullptr);
    WorldTest::TearDown();
    VehicleTypes().Clear();
  }
  Ref<AmmoType> ammo_;
};

TEST_F(PlayerHitRecord, AStrongHitOnThePlayersSoldierIsRecorded) {
  const struct {
    bool player;
    float damage;
    bool dead;
    bool recorded;
  } cases[] = {
      {true, 0.8f, false, true},
      {true, 0.55f, false, false},  // not above the strong-hit level
      {false, 0.8f, false, false},
      {true, 0.8f, true, false},
  };
  for (const auto& c : cases) {
    Ref<Man> soldier(new Man(nullptr));
    soldier->SetPosition(Vector3(40, 0, 70));
    if (c.dead) soldier->SetTotalDamage(1.0f);
    world_->SetRealPlayerPerson(c.player ? soldier.GetRef() : nullptr);
    const size_t before = world_->RecentCombatEvents().size();
    DamageAccumulator out;
    soldier->DoDamage(out, Vector3(), c.damage, -0.1f, RStringCT("B_PlayerHit"), Vector3(0, 0, -1), true);
    const auto& events = world_->RecentCombatEvents();
    ASSERT_EQ(events.size(), before + (c.recorded ? 1 : 0)) << c.player << " " << c.damage << " " << c.dead;
    if (!c.recorded) continue;
    EXPECT_EQ(events.back().kind, CombatEvent::kPlayerHit);
    EXPECT_EQ(events.back().position, Vector3(40, 0, 70));
    EXPECT_EQ(events.back().ammo.GetRef(), ammo_.GetRef());
    EXPECT_EQ(events.back().link.GetLink(), nullptr);
  }
}

}  // namespace
}  // namespace world_test
