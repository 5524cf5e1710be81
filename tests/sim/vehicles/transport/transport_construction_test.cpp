// The starting values of a new crewed vehicle: the fields its constructor sets, those it takes
// from its type (hatch, cargo places, the driver's optics and zoom, the turret tree) and the
// times it counts from the game time.

#include <gtest/gtest.h>

#include "core/math/time_values.hpp"
#include "entity/entity_services.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace transport_construction_test {

// Installs a clock fixed at 100000 ms, then builds one vehicle per table row and checks its fields
// straight after construction. GameTime swaps itself in as the entity services for as long as it
// lives, so it must exist before the first Transport is made. Each row fills a fresh type before
// constructing the vehicle from it, because the expected values come from what the type held then.
class GameTime : public EntityServices {
public:
  GameTime() : previous_(SetEntityServices(this)) {}
  // Without this the services would still point at a destroyed object after the test.
  ~GameTime() override { SetEntityServices(previous_); }
  int64_t SimulationTimeMs() const override { return 100000; }

private:
  EntityServices* previous_;
};

TEST(TransportConstruction, TheFieldsStartAsTheTableSaysAndFollowTheType) {
  const GameTime time;
  const Time now(100000);
  const struct {
    const char* what;
    bool hides;
    int seats;
    bool driverModes;
  } cases[] = {{"a tank that hides its crew", true, 4, true}, {"an open truck", false, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TransportType> type(new TransportType("vehicle"));
    type->hideProxyInCombat = c.hides;
    type->transportSoldier = c.seats;
    type->viewOptics.initFov = 0.4f;
    if (c.driverModes) {
      type->viewOptics.visionModes.Add(VMNvg);
      type->viewOptics.visionModes.Add(VMTi);
      type->viewOptics.thermalModes.Add(2);
    }
    type->turretTypes = {new TurretType(true), new TurretType()};
    Ref<Transport> v(new Transport(type.GetRef()));
    EXPECT_EQ(v->lock, 1);
    EXPECT_EQ(v->respawnSide, 4);
    EXPECT_EQ(v->respawnDelay, -1.0f);
    EXPECT_EQ(v->respawnCount, 0);
    EXPECT_FALSE(v->respawning);
    EXPECT_FALSE(v->respawnFlying);
    EXPECT_FALSE(v->manualFire);
    EXPECT_FALSE(v->driverLocked);
    EXPECT_FALSE(v->IsEngineOn());
    EXPECT_EQ(v->engineTemperatureCoef, 0.0f);
    EXPECT_EQ(v->turretGunTemperatureCoef, 0.0f);
    EXPECT_TRUE(v->turretFrontUntil == Time(Time::kMin));
    EXPECT_TRUE(v->getinTime == Time(0));
    // Differences are in seconds: the field starts at 40000 ms, and 40000 - 100000 ms gives -60.
    EXPECT_NEAR(v->getoutTime - now, -60.0f, 1e-3f);
    EXPECT_FALSE(v->GetAllowCrewInImmobile());
    EXPECT_TRUE(v->enableVisionMode);
    EXPECT_EQ(v->driverHiddenWanted, c.hides ? 1.0f : 0.0f);
    EXPECT_EQ(v->CargoSeatCount(), c.seats);
    // The last place (index 3 of 4) starts unassigned; with no seats the index is -1 and the
    // answer must still be null.
    EXPECT_EQ(v->GetCargoAssigned(c.seats - 1), nullptr);
    EXPECT_EQ(v->Turrets().size(), 2u);
    // The mode listed first wins, VMNvg before VMTi; an empty list gives VMNormal.
    EXPECT_EQ(v->visionMode, c.driverModes ? VMNvg : VMNormal);
    // This is the thermal list's entry, 2, not its position, 0.
    EXPECT_EQ(v->tiIndex, c.driverModes ? 2 : 0);
    EXPECT_FLOAT_EQ(v->driverZoom.fov, 0.4f);
    EXPECT_FLOAT_EQ(v->driverZoom.fovWanted, 0.4f);
    EXPECT_FLOAT_EQ(v->driverZoom.fovOld, 0.4f);
    EXPECT_GE(v->randomPhase, 0.0f);
    EXPECT_LT(v->randomPhase, 1.0f);
  }
}

}  // namespace transport_construction_test
