// What the aeroplane's and the helicopter's contact phases share: the stale copy of another
// machine's aircraft, the predicted frame and the wake-up by an impulse from outside.

#include "entity/entity_services.hpp"
#include "sim/vehicles/air/plane_or_heli.hpp"
#include "sim/vehicles/predict_visual_state.hpp"

bool PlaneOrHeli::AirStateOutOfDate() const {
  if (IsLocal() || GetNetworkTimeStamp() <= 0) return false;
  return GEntityServices().SimulationTimeMs() >= GetNetworkTimeStamp();
}

EntityVisualState& PlaneOrHeli::PredictAirState(float dt) { return PredictVisualStateInto(*this, dt, predictedState_); }

void PlaneOrHeli::AirImpulseWake() {
  const Vector3& impulse = PendingImpulse();
  if (impulse.SquareSize() == 0.0f && PendingAngularImpulse().SquareSize() == 0.0f) {
    chargedImpulse_ = Vector3(0, 0, 0);
    return;
  }
  WakeUp();
  // The owner charges the hit; a copy elsewhere asked the owner to add the impulse.
  if (IsLocal() && impulse != chargedImpulse_) Impact(nullptr, (impulse - chargedImpulse_).Size(), Position());
  chargedImpulse_ = impulse;
}

void PlaneOrHeli::AirImpulsesApplied() { chargedImpulse_ = Vector3(0, 0, 0); }
