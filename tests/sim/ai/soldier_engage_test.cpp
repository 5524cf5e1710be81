// Whether a unit's soldier may engage a target, as the unit services installed by the world
// answer it: a player's unit always, an AI unit under open fire, else only the target it was
// allowed to fire at.

#include <gtest/gtest.h>

#include <memory>

#include "ai_fixture.hpp"
#include "mission/arcade_enums.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_soldier_services.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"

namespace ai_test {
namespace {

class SoldierEngageTest : public AITest {};

TEST_F(SoldierEngageTest, AnAIUnitEngagesUnderOpenFireOrTheTargetItWasAllowed) {
  EntityAIType* type = Type("vehicle");
  TestVehicle* own = Vehicle(type, Vector3(0, 0, 0), TWest);
  AIBrain* unit = UnitOf(own, TWest);
  TestVehicle* enemy = Vehicle(type, Vector3(0, 0, 100), TEast);
  TestVehicle* other = Vehicle(type, Vector3(0, 0, 120), TEast);
  unit->AddTarget(enemy, 1.0f, 1.0f, 0.0f, enemy->Position(), 0.0f);
  TargetNormal* record = unit->FindKnownTarget(enemy);
  ASSERT_NE(record, nullptr);
  const std::unique_ptr<SoldierAIServices> services = MakeUnitSoldierServices();
  const struct {
    const char* what;
    int semaphore;
    bool allowed, player;
    TestVehicle* target;
    bool engages;
  } cases[] = {
      {"open fire (YELLOW)", SemaphoreYellow, false, false, enemy, true},
      {"RED", SemaphoreRed, false, false, enemy, true},
      {"holding fire (WHITE)", SemaphoreWhite, false, false, enemy, false},
      {"holding fire, the allowed target", SemaphoreGreen, true, false, enemy, true},
      {"holding fire, another target", SemaphoreGreen, true, false, other, false},
      {"a player's unit", SemaphoreBlue, false, true, enemy, true},
  };
  for (const auto& c : cases) {
    unit->SetSemaphore(c.semaphore);
    unit->SetTargetEnableFire(c.allowed ? record : nullptr);
    unit->SetPlayer(c.player);
    EXPECT_EQ(services->CanEngage(*unit, c.target), c.engages) << c.what;
  }
  unit->SetPlayer(false);
  unit->SetTargetEnableFire(nullptr);
}

}  // namespace
}  // namespace ai_test
