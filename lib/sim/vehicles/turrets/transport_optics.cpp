// The post-processing effects a seat of a crewed vehicle sees through its optics.

#include "sim/armed/armed_drawing.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_helpers.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

constexpr int kOpticsCameraGunner = 1;
constexpr int kOpticsCameraExternal = 2;
// A hatch value above this counts as turned in.
constexpr float kOpticsTurnedIn = 0.1f;

}  // namespace

// Copies the seat's effect list into `effects` and returns whether it holds anything. A context
// with a turret type uses the gunner's lists; one without falls to the driver's, and just on
// vehicles that hide their crew.
bool Transport::GetOpticsEffects(const TurretContext& context, AutoArray<OpticsEffectPars>& effects) const {
  effects.Clear();
  const TransportType* type = GetTransportType();
  const bool hidesCrew = type && type->hideProxyInCombat;
  const int camera = GArmedViewServices().ViewMode();
  if (const TurretType* turret = context.turretType) {
    bool inside = !turret->viewGunnerInExternal;
    if (hidesCrew) {
      TurretMount mount;
      // The mount lookup comes before the hatch test because it fills `mount.state`. A turret
      // without a mount counts as turned out.
      inside = inside && FindTurretMount(*this, context.turret, mount) && mount.state->crewHidden > kOpticsTurnedIn;
    }
    effects = camera == kOpticsCameraGunner && inside ? turret->gunnerOpticsEffect : turret->gunnerOutOpticsEffect;
  } else if (hidesCrew && camera != kOpticsCameraExternal) {
    // A driver turned out, or a vehicle without a transport visual state, leaves the list empty,
    // so the result is false.
    const auto* state = DynCast<const TransportVisualState>(GetVisualState());
    if (state && state->driverHidden > kOpticsTurnedIn) effects = type->driverOpticsEffect;
  }
  return effects.Size() > 0;
}
