// What a kill teaches the killer's side: the knowledge of the destroyed entity is marked
// destroyed for a commander who fights its side, so that his gunners leave it be.

#include <gtest/gtest.h>

#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::AITest;
using ai_test::TestVehicle;

class KillRecord : public AITest {};

TEST_F(KillRecord, TheKillersGroupKnowsAnEnemyItDestroyedAsDestroyed) {
  EntityAIType* type = Type("killTank");
  const struct {
    const char* name;
    int victimSide;
    bool commanded;
    bool destroyed;
  } cases[] = {
      {"an enemy", TEast, true, true},
      {"a friend", TWest, true, false},
      {"a killer without a commander", TEast, false, false},
  };
  for (const auto& c : cases) {
    TestVehicle* victim = Vehicle(type, Vector3(0, 0, 100), c.victimSide);
    TestVehicle* killer = Vehicle(type, Vector3(0, 0, 0), TWest);
    AIBrain* brain = UnitOf(killer, TWest);
    if (c.commanded) killer->commander = brain;
    TargetNormal* known = brain->GetGroup()->GetTargets().Add(0, new TargetNormal(victim));
    known->isKnown = true;
    DamageAccumulator kill;
    kill.total = 1.0f;
    RunApplyDoDamage(*victim, kill, killer, RStringCT());
    EXPECT_TRUE(victim->IsDead()) << c.name;
    EXPECT_EQ(known->destroyed, c.destroyed) << c.name;
  }
}

}  // namespace
