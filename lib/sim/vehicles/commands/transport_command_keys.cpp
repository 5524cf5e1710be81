// The player commanding a crewed vehicle from a seat other than the driver's: his driving and
// fire keys become orders to the driver and the gunner over the intercom.

#include <cmath>

#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/car/car_pilots.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

// Turns held keys into one order per key press. KeyboardCommander packs the keys into bits,
// compares them with commanderKeysHeld from the previous call and sends an order for each newly
// set bit, so every key needs a bit of its own. Letting go of the turn keys sends the present
// heading as the direction to hold.
enum CommanderKey : int {
  kKeyForward = 1,
  kKeyBack = 2,
  kKeyFast = 4,
  kKeySlow = 8,
  kKeyLeft = 16,
  kKeyRight = 32,
  kKeyFire = 64,
};

constexpr float kPressed = 0.5f;

}  // namespace

void Transport::KeyboardCommander(const CarKeys& keys, float fire) {
  const AIBrain* commander = EffectiveCommanderBrain();
  const Entity* self = commander ? commander->GetPerson() : nullptr;
  int held = 0;
  if (keys.forward > kPressed) held |= kKeyForward;
  if (keys.back > kPressed) held |= kKeyBack;
  if (keys.fastForward > kPressed) held |= kKeyFast;
  if (keys.slowForward > kPressed) held |= kKeySlow;
  if (keys.left > kPressed) held |= kKeyLeft;
  if (keys.right > kPressed) held |= kKeyRight;
  if (fire > kPressed) held |= kKeyFire;
  // With forward held (1) and left now added, held is 17 and pressed is 17 & ~1 = 16: left is
  // ordered and forward is not repeated.
  const int pressed = held & ~commanderKeysHeld;
  const bool turnReleased = (commanderKeysHeld & (kKeyLeft | kKeyRight)) != 0 && (held & (kKeyLeft | kKeyRight)) == 0;
  // Stored before the early return, so a key held while there is no commander does not count as
  // newly pressed once there is one.
  commanderKeysHeld = held;
  if (!self) return;

  auto* driver = DynCast<Person>(GetDriver());
  if (driver && driver != self) {
    static constexpr struct {
      int key, cmd;
    } kDriving[] = {{kKeyForward, SCKeyUp}, {kKeyBack, SCKeyDown}, {kKeyFast, SCKeyFast},
                    {kKeySlow, SCKeySlow},  {kKeyLeft, SCLeft},    {kKeyRight, SCRight}};
    for (const auto& k : kDriving) {
      if (pressed & k.key) SendSimpleCommand(driver, k.cmd);
    }
    if (turnReleased) {
      const Vector3& dir = Orientation().Direction();
      SendStopTurning(std::atan2(dir.x, dir.z));
    }
  }
  TurretContext gun;
  if ((pressed & kKeyFire) && !manualFire && GetPrimaryGunnerTurret(gun) && gun.gunner && gun.gunner != self) {
    SendSimpleCommand(gun.gunner, SCKeyFire);
  }
}
