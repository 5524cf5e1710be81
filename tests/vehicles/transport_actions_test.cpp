// The user actions a transport offers the unit inside: leaving by GetOut or Eject by speed and
// engine, and a player's engine, manual-fire and turn actions, which stay when the vehicle is
// LOCKED while leaving does not.

#include <gtest/gtest.h>

#include <set>

#include "ai/ai_brain.hpp"
#include "soldier/person.hpp"
#include "vehicles/transport.hpp"

namespace transport_actions_test {

// Builds a truck and checks its user actions from both ends: which ones GetActions offers to the
// unit inside, and what PerformAction changes when one is carried out. The truck reports a
// constant fuel level of 1, so no test has to fill or drain it. The offering test seats a driver
// with a brain, sets speed, engine and lock, and compares the action types through Offered. The
// performing test needs no crew and reads the result straight from the truck.
class FuelledTransport : public Transport {
public:
  explicit FuelledTransport(TransportType* type) : Transport(type) {}
  float GetFuel() const override { return 1.0f; }
};

// Collecting into a set drops order and repeats: an action offered twice looks the same as one
// offered once, while an extra or absent type still fails the comparison.
std::set<int> Offered(const UIActions& actions) {
  std::set<int> out;
  for (int i = 0; i < actions.Size(); i++) out.insert(actions[i].action->GetType());
  return out;
}

TEST(TransportActions, LeavingAndThePlayersActionsFollowSpeedEngineAndLock) {
  const struct {
    const char* what;
    float speed;
    bool engine;
    bool player;
    int lock;
    // The whole offer, not a minimum. Rows two and five differ only in the lock: both stand still
    // with the engine on, and locking takes away ATGetOut and ATEject but leaves the other three.
    std::set<int> expected;
  } cases[] = {
      {"stopped, engine off: get out", 0.0f, false, true, Transport::kLockDefault, {ATGetOut, ATEngineOn, ATManualFire, ATTurnOut}},
      {"stopped, engine on: both", 0.0f, true, true, Transport::kLockDefault,
       {ATGetOut, ATEject, ATEngineOff, ATManualFire, ATTurnOut}},
      {"1 m/s: eject only", 1.0f, false, true, Transport::kLockDefault, {ATEject, ATEngineOn, ATManualFire, ATTurnOut}},
      {"0.49 m/s counts as stopped", 0.49f, false, true, Transport::kLockDefault,
       {ATGetOut, ATEngineOn, ATManualFire, ATTurnOut}},
      {"locked: no leaving, the player's actions stay", 0.0f, true, true, Transport::kLocked,
       {ATEngineOff, ATManualFire, ATTurnOut}},
      {"an AI driver leaves a locked vehicle and gets no player actions", 0.0f, false, false, Transport::kLocked,
       {ATGetOut}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TransportType> type(new TransportType("truck"));
    type->enableManualFire = true;
    type->hasPrimaryGunner = true;
    type->_fuelCapacity = 100.0f;
    type->hideProxyInCombat = true;
    Ref<FuelledTransport> truck(new FuelledTransport(type.GetRef()));
    Ref<Person> driver(new Person());
    AIBrain* brain = new AIBrain(driver.GetRef());
    brain->SetPlayer(c.player);
    driver->SetBrain(brain);
    driver->SetInVehicle(1);
    driver->SetInVehicleLink(truck.GetRef());
    truck->SetDriver(driver.GetRef());
    truck->SetEffectiveCommander(driver.GetRef());
    truck->lock = c.lock;
    truck->driverHiddenWanted = 1.0f;  // turned in
    truck->SetSpeed(Vector3(0.0f, 0.0f, c.speed));
    if (c.engine) truck->EngineOn();
    // A failed ASSERT ends the whole test, not just this case, because the expected set means
    // nothing if the engine is in the wrong state.
    ASSERT_EQ(truck->IsEngineOn(), c.engine);
    UIActions actions;
    truck->GetActions(actions, brain, true);
    EXPECT_EQ(Offered(actions), c.expected);
  }
}

TEST(TransportActions, EngineTurnAndManualFireActionsChangeTheVehicle) {
  Ref<TransportType> type(new TransportType("truck"));
  type->_fuelCapacity = 100.0f;
  Ref<FuelledTransport> truck(new FuelledTransport(type.GetRef()));
  truck->PerformAction(ActionBasic(ATEngineOn, truck.GetRef()), nullptr);
  EXPECT_TRUE(truck->IsEngineOn());
  truck->PerformAction(ActionBasic(ATEngineOff, truck.GetRef()), nullptr);
  EXPECT_FALSE(truck->IsEngineOn());
  // Turning in comes first so that the 0 expected after ATTurnOut proves a change from 1.
  truck->PerformAction(ActionBasic(ATTurnIn, truck.GetRef()), nullptr);
  EXPECT_EQ(truck->driverHiddenWanted, 1.0f);
  truck->PerformAction(ActionBasic(ATTurnOut, truck.GetRef()), nullptr);
  EXPECT_EQ(truck->driverHiddenWanted, 0.0f);
  truck->PerformAction(ActionBasic(ATManualFire, truck.GetRef()), nullptr);
  EXPECT_TRUE(truck->manualFire);
  truck->PerformAction(ActionBasic(ATManualFireCancel, truck.GetRef()), nullptr);
  EXPECT_FALSE(truck->manualFire);
}

}  // namespace transport_actions_test
