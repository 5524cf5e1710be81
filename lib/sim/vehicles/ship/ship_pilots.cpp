// The boat's pilots: the player's keys, the AI driver's steering with the heading predicted by
// the angular velocity's change, and the stop beside the shore that lets the crew get out.

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/math_utils.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/vehicles/ship/ship_stop.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

namespace {

// The factor is 1/3.6, from km/h to m/s, so a maxSpeed of 36 gives 10. A type that is no
// EntityAIType gives 0.
float ShipVmax(const Ship& ship) {
  const auto* type = DynCast<const EntityAIType>(ship.GetEntityType());
  return type ? type->maxSpeed * 0.2777778f : 0.0f;
}

// StopPilot uses this as its arrival radius, so it has to stay above zero: no distance is below 0.
float ShipPrecision(const Ship& ship) {
  const auto* type = DynCast<const EntityAIType>(ship.GetEntityType());
  return type && type->_precision > 0.0f ? type->_precision : 1.0f;
}

float HorizontalDistance(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The horizontal distance of p from the segment a-b.
float DistanceFromLeg(const Vector3& p, const Vector3& a, const Vector3& b) {
  const float ux = b.x - a.x, uz = b.z - a.z;
  const float len2 = ux * ux + uz * uz;
  // Clamping t keeps the nearest point on the leg beyond its ends; a leg of no length measures
  // from a.
  float t = len2 > 0.0f ? ((p.x - a.x) * ux + (p.z - a.z) * uz) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  return HorizontalDistance(p, Vector3(a.x + ux * t, 0.0f, a.z + uz * t));
}

}  // namespace

bool Ship::PlayerSteersDriver(const Entity& driver, const AIBrain* unit, const Entity* player) const {
  return GCarDriverInput().ControlsDriver(driver);
}

void Ship::KeyboardPilot(AIBrain* driver, float deltaT) {
  CarDriverInput& input = GCarDriverInput();
  if (input.Suspended()) {
    // The brake set here makes Ship::Simulate hold the wanted thrusts at zero too.
    pilotBrake = true;
    thrustLWanted = thrustRWanted = 0.0f;
  } else {
    KeyboardPilot(input.Keys(), deltaT);
  }
}

void ShipWithAI::AIPilot(AIBrain* unit, float deltaT) {
  CarSteering wish;
  if (unit && unit->GetPlanningState() == AIBrain::kPlanStopping) {
    StopPilot(*unit, wish);
  } else {
    // The driver's path or column steering, then the vessels in the way (without either the
    // boat holds).
    stopState = StopNone;
    // Leaving the stopping plan drops a half-done stop, so the next one begins with a new search.
    stopPathSet = false;
    wish = AISteering(deltaT);
  }
  AIPilot(wish, deltaT);
}

void Ship::KeyboardPilot(const CarKeys& keys, float deltaT) {
  WakeUp();
  const float vz = CurrentState().ModelSpeed().z;
  const float fast = keys.turbo > 0.5f ? std::clamp(keys.fastForward + keys.forward, 0.0f, 1.0f) : keys.fastForward;
  // Full forward alone gives 0.75; with turbo it gives 1.75, which the clamps below cut to 1. Full
  // back gives -0.75, cut to -0.5.
  const float throttle = (keys.forward - keys.back) * 0.75f + fast + keys.slowForward * 0.33f;
  thrustLWanted = thrustRWanted = throttle;
  // The wheel shifts a lasting trim by up to 0.75 per second, within 0.5 either way; Simulate
  // takes it from the left thrust and adds it to the right.
  turnSpeedWanted = std::clamp(turnSpeedWanted + (keys.wheelRight - keys.wheelLeft) * 3.0f * 0.25f * deltaT, -0.5f, 0.5f);
  // A full steering key outweighs the throttle: from 0.75 each, the right key gives -0.5 left and
  // 1 right.
  const float steer = (keys.right - keys.left) * 3.0f;
  thrustLWanted = std::clamp(thrustLWanted - steer, -0.5f, 1.0f);
  thrustRWanted = std::clamp(thrustRWanted + steer, -0.5f, 1.0f);
  // Without keys a trim of 0.05 already reaches 0.1 and holds the brake off. At 4 or faster the
  // boat coasts unbraked even with no input.
  if (std::fabs(thrustRWanted - turnSpeedWanted) + std::fabs(thrustLWanted + turnSpeedWanted) >= 0.1f ||
      std::fabs(vz) >= 4.0f) {
    pilotBrake = false;
    if (!IsEngineOn()) EngineOn();
  } else {
    pilotBrake = true;
  }
}

void ShipWithAI::AIPilot(CarSteering wish, float deltaT) {
  float s = wish.speed, h = wish.heading;
  const float t = wish.pathTurn;
  // The heading 2 s ahead, by the angular velocity extrapolated by its change over the last step.
  const Vector3 w = AngularVelocity();
  // One second of the present change is added: a turn rate that went from 0.10 to 0.12 in 0.05 s
  // counts as 0.52. A zero step has no change to divide by. Ship::Simulate stores
  // lastAngularVelocity.
  const Vector3 w2 = deltaT > 0.0f ? w + (w - lastAngularVelocity) * (1.0f / deltaT) : w;
  const Vector3 d = CurrentState().Orientation().Direction();
  const Vector3 ahead = d + w2.CrossProduct(d) * 2.0f;
  // From here h is measured from the predicted heading rather than the bow, so a boat already
  // swinging toward its course gets less rudder.
  h = AngleDifference(std::atan2(d.x, d.z) + h, std::atan2(ahead.x, ahead.z));
  // Slower in curves and while turning.
  const float v = ShipVmax(*this);
  const float limit1 = Interpolate(std::fabs(t), 0.19634954f, 0.7853982f, v, 3.0f);
  // The heading limit reaches 0 at 45 degrees, where the boat turns without way; the path limit
  // leaves 3 there. Both start to bite at 11.25 degrees.
  const float limit2 = Interpolate(std::fabs(h), 0.19634954f, 0.7853982f, v, 0.0f);
  s = std::clamp(s, -limit1, limit1);
  s = std::clamp(s, -limit2, limit2);
  if (std::fabs(s) > 0.5f && !IsEngineOn()) EngineOn();
  const float vz = CurrentState().ModelSpeed().z;
  const float a = CurrentState().DirectionWorldToModel(CurrentState().Acceleration()).z;
  // The mean of the present thrusts is corrected by the speed error, less the acceleration already
  // under way. The gain drops from 1 at rest to 0.2 at 13.6. At vz 8.5, s 9.5 and a 1 it adds 0.5
  // * (2 - 1) * 0.33 = 0.165.
  const float T = std::clamp((ThrustL() + ThrustR()) * 0.5f +
                                 std::clamp(1.0f - std::fabs(vz) / 17.0f, 0.2f, 1.0f) * ((s - vz) * 2.0f - a) * 0.33f,
                             -1.0f, 1.0f);
  // The rudder: full gain from a quarter turn, damped by the turn rate.
  const float g1 = std::fabs(h) <= 0.7853982f ? std::fabs(h) * 11.459156f + 1.0f : 10.0f;
  const float g2 = std::fabs(w.y) <= 1.5707964f ? std::fabs(w.y) * 0.57295775f + 0.1f : 1.0f;
  // With h 0.1 and w.y 0.2, g1 is 2.146 and g2 0.215, so the rudder is about 0.17; a T of 0.5 then
  // gives 0.33 left and 0.67 right.
  const float rudder = g1 * h - g2 * w.y;
  thrustLWanted = std::clamp(T - rudder, -0.5f, 1.0f);
  thrustRWanted = std::clamp(T + rudder, -0.5f, 1.0f);
  if (std::fabs(h) >= 0.2f || std::fabs(s) >= 0.5f) {
    // A heading error between 0.2 and 0.5 alone does not release the brake of a slow boat, which
    // keeps small errors from starting it again.
    pilotBrake = !(std::fabs(vz) >= 5.0f || std::fabs(s) >= 0.5f || std::fabs(h) >= 0.5f);
  } else {
    pilotBrake = true;
    if (std::fabs(vz) < 0.5f) thrustLWanted = thrustRWanted = 0.0f;
  }
}

// One state is handled per call, from search through leg and approach to the report. The wish is
// blanked first, so the states that only switch over ask for no movement.
bool ShipWithAI::StopPilot(AIBrain& unit, CarSteering& wish) {
  wish = CarSteering();
  const Vector3 position = CurrentState().Position();
  const float p = ShipPrecision(*this);
  switch (stopState) {
    case StopNone:
      FindStopPosition();
      stopState = StopFindPath;
      stopPathSet = false;
      return true;
    case StopFindPath:
      // The way is a straight leg from here to the stop.
      stopPathFrom = position;
      stopPathSet = true;
      stopState = StopMove;
      return true;
    case StopMove: {
      const float D = HorizontalDistance(position, stopPosition);
      if (!stopPathSet) {
        if (D < p) {
          stopState = StopStop;
        } else {
          stopState = StopNone;
        }
        return true;
      }
      const Vector3 target = CurrentState().PositionWorldToModel(stopPosition);
      wish.heading = std::atan2(target.x, target.z);
      wish.pathTurn = wish.heading;
      if (IsEngineOn() == false) EngineOn();
      wish.speed = ShipVmax(*this);
      // Arrival is tested before drift. With a precision of 5, straying more than 10 from the leg
      // goes back to StopNone, and the next call searches from the new place.
      if (D < p) {
        stopState = StopStop;
      } else if (DistanceFromLeg(position, stopPathFrom, stopPosition) > 2.0f * p) {
        stopState = StopNone;
        stopPathSet = false;
        wish = CarSteering();
        return true;
      }
      if (D < 3.0f * p) {
        if (D >= p) {
          // Between one and three precisions from the stop the speed is capped at a quarter of the
          // maximum, but not below 1: a maximum of 10 gives 2.5, one of 3 gives 1.
          const float cap = std::max(0.25f * ShipVmax(*this), 1.0f);
          wish.speed = std::clamp(wish.speed, -cap, cap);
        } else {
          wish.speed = 0.0f;
          const Vector3 sp = Speed();
          if (sp.x * sp.x + sp.z * sp.z < 1.0f) {
            stopState = StopStop;
            return true;
          }
        }
      }
      return false;
    }
    case StopStop:
      // At the shore below 1 m/s the boat has stopped for its crew.
      if (std::fabs(CurrentState().ModelSpeed().z) < 1.0f) {
        GSoldierAI().OnVehicleStopped(unit);
        stopState = StopNone;
        stopPathSet = false;
      }
      return true;
  }
  return true;
}

bool ShipWithAI::FindStopPosition() {
  const Vector3 position = CurrentState().Position();
  if (!TheLandscape) {
    LogMessage("%s", "No stop position");
    return false;
  }
  const Landscape& land = *TheLandscape;
  const float c = land.GetTerrainGrid();
  // The search asks for heights by (x, z), while VertexHeight is called with z first; the lambda
  // swaps them.
  const ShipStopCell cell = FindShipStopCell(land.GetTerrainGridSize(), c, land.GetSeaLevel(), position.x, position.z,
                                             [&land](int x, int z) { return land.VertexHeight(z, x); });
  if (!cell.found) {
    LogMessage("%s", "No stop position");
    return false;
  }
  // A boat whose cell counts as on land stops where it is. Otherwise the goal is the cell's centre
  // at the boat's own height: index 4 with a grid of 50 gives 225.
  stopPosition = cell.onLand ? position
                             : Vector3((static_cast<float>(cell.i) + 0.5f) * c, position.y,
                                       (static_cast<float>(cell.j) + 0.5f) * c);
  return true;
}

Vector3 ShipWithAI::PlannedStopPosition() const {
  return stopState != StopNone ? stopPosition : Ship::PlannedStopPosition();
}
