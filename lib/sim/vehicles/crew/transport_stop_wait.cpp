// The crewed vehicle's wait for the units that get out once its driver has stopped for them, and
// the point where it will stop for those who come to meet it.

#include <algorithm>

#include "sim/ai/units/ai_brain.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

// Seconds a soldier takes per metre of the ground between him and the vehicle.
constexpr float kGetOutWalkCost = 1.0f;

}  // namespace

void Transport::StartGetOutWait(Time now) {
  CompactCrewMovement();
  float longest = -1.0f;
  for (int i = 0; i < getoutUnits_.Size(); i++) {
    const AIBrain* unit = getoutUnits_[i].GetLink();
    const Entity* person = unit ? unit->GetPerson() : nullptr;
    const float d = person ? (person->Position() - Position()).Size() : 0.0f;
    longest = std::max(longest, 30.0f + 2.0f * d * kGetOutWalkCost);
  }
  getoutWaitUntil = longest < 0.0f ? Time(Time::kMax) : now + longest;
}

bool Transport::ReleaseGettingOutWhenDue(Time now) {
  if (getoutWaitUntil == Time(Time::kMax)) return false;
  CompactCrewMovement();
  if (GettingOutCount() == 0) {
    getoutWaitUntil = Time(Time::kMax);
    return false;
  }
  if (now < getoutWaitUntil) return false;
  ClearGettingOut();
  getoutWaitUntil = Time(Time::kMax);
  if (GettingInCount() == 0) {
    if (AIBrain* driver = DriverBrain()) {
      const int state = driver->GetPlanningState();
      if (state == AIBrain::kPlanStopping || state == AIBrain::kPlanStopped) driver->SetPlanningState(AIBrain::kPlanWait);
    }
  }
  return true;
}

// Where the vehicle will be in two seconds, its present acceleration included.
Vector3 Transport::PlannedStopPosition() const {
  return Position() + Speed() * 2.0f + CurrentState().Acceleration() * 2.0f;
}
