// The aeroplane's AI pilot: the flight phases of an AI driver (taxi, take-off roll, flight,
// approach, final, landing roll, go-around, taxi to parking), the landing controller the
// control laws call outside free flight, the final approach, the landing-position test, the
// taxiing along the airport's taxi paths and the avoidance of other aircraft.

#include <algorithm>
#include <cmath>

#include "core/math/math_utils.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/unit_pattern.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_queries.hpp"

namespace {

constexpr float kAiPlanePi = 3.1415927f;
// Airports of any owner.
constexpr int kAiPlaneAnySide = 4;
// The route's steering point: this far along the path past the point nearest the position
// predicted this many seconds ahead.
constexpr float kAiPlaneSteerAhead = 6.0f;
// Only FlyRoute uses this: it carries the position forward by speed times 4 s plus 8 (half of 4
// squared) times the acceleration before it looks for the nearest point of the path.
constexpr float kAiPlaneSteerTime = 4.0f;
// Farther than this from its place on the path, the aeroplane has left it.
constexpr float kAiPlaneLeftPath = 600.0f;

// Without a landscape the ground counts as 0, so the heights computed from it become plain world
// heights.
float AiPlaneGroundY(float x, float z) { return TheLandscape ? TheLandscape->SurfaceYAboveSea(x, z) : 0.0f; }

// Zero along +z and growing toward +x, the convention of the headings in these functions: from (0,
// 0, 0) to (10, 0, 10) it gives pi/4. Heights play no part.
float AiPlaneBearing(const Vector3& from, const Vector3& to) { return std::atan2(to.x - from.x, to.z - from.z); }

float AiPlaneDistanceXZ(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The cosine between two directions in the horizontal plane; 0 when either has no length.
float AiPlaneCosXZ(const Vector3& a, const Vector3& b) {
  const float la = std::sqrt(a.x * a.x + a.z * a.z), lb = std::sqrt(b.x * b.x + b.z * b.z);
  if (la <= 0.0f || lb <= 0.0f) return 0.0f;
  return (a.x * b.x + a.z * b.z) / (la * lb);
}

// The horizontal unit vector across the approach axis D (to its right looking out along D).
Vector3 AiPlaneAcross(const Vector3& D) {
  // For D = (0, 0, 1) this gives (1, 0, 0). The fallback keeps the result a unit vector when D is
  // vertical, so that callers can scale it without a test.
  const float l = std::sqrt(D.x * D.x + D.z * D.z);
  return l > 0.0f ? Vector3(D.z / l, 0.0f, -D.x / l) : Vector3(1.0f, 0.0f, 0.0f);
}

// A point `distance` along a polyline (clamped to its ends); `ended` when the line ran out.
Vector3 AiPlanePathPoint(const AutoArray<Vector3>& path, float distance, bool& ended) {
  // Needs at least one point, because the fall-through returns the last element; FollowTaxiPath
  // turns away paths of fewer than two.
  ended = false;
  float left = std::max(distance, 0.0f);
  for (int i = 1; i < path.Size(); i++) {
    const Vector3 d = path[i] - path[i - 1];
    const float l = d.Size();
    // The test on l skips segments of no length, which would otherwise divide by zero. On three
    // points 10 m apart, a distance of 15 lands halfway along the second segment, while 25 runs
    // out and returns the last point.
    if (left <= l && l > 0.0f) return path[i - 1] + d * (left / l);
    left -= l;
  }
  ended = true;
  return path[path.Size() - 1];
}

}  // namespace

int AirplaneAuto::ChosenAirport(int side, Vector3& P, Vector3& D, bool& shortRunway) const {
  const AirplaneType* type = PlaneType();
  const EntityVisualState& s = CurrentState();
  // A landing order outranks the home airport; with neither given, -1 goes in as the preference. A
  // negative result means there is no airport to use, and callers test for that before they rely
  // on P and D.
  const int preferred = landAtAirport >= 0 ? landAtAirport : homeAirport;
  return GEntityServices().ChooseAirport(s.Position(), s.Orientation().Direction(), side, type && type->vtol,
                                         preferred, P, D, shortRunway);
}

int AirplaneAuto::ChosenAirport(Vector3& P, Vector3& D, bool& shortRunway) const {
  return ChosenAirport(GetTargetSide(), P, D, shortRunway);
}

// P is the airport's landing point and D points from it out along the approach, so an aeroplane on
// the approach has a positive projection on D. The loose test widens the distance and both angles
// by half: 4500 m instead of 3000, for example.
bool AirplaneAuto::IsInLandingPosition(bool strict) const {
  const AirplaneType* type = PlaneType();
  if (!type) return false;
  Vector3 P, D;
  bool shortRunway = false;
  if (ChosenAirport(kAiPlaneAnySide, P, D, shortRunway) < 0) return false;
  const EntityVisualState& s = CurrentState();
  const Vector3 position = s.Position();
  const float c = (position - P).Size();
  const float k = strict ? 1.0f : 1.5f;
  if (c > 3000.0f * k) return false;
  if (strict) {
    if (c < 200.0f) return false;
    // The speed allowed grows with distance: landingSpeed at 200 m, twice that at 1200 m.
    if (s.ModelSpeed().z > std::max(1.0f + (c - 200.0f) * 0.001f, 1.0f) * type->landingSpeed) return false;
    if (position.y - P.y > 0.1f * c) return false;
  } else if (c < 100.0f) {
    // So close in, the loose test passes at once, whatever the heading.
    return true;
  }
  const Vector3 out = position - P;
  // The position must lie in a cone about D of 20 degrees, or 30 in the loose test.
  if (c > 0.0f && out.DotProduct(D) / c < std::cos(0.34906584f * k)) return false;
  // The nose may miss the landing point by 5 degrees at 200 m and by 15 from 2200 m outward; k
  // widens this, and the last factor turns degrees into radians.
  const float a = std::min(std::max(5.0f + (c - 200.0f) * 0.005f, 5.0f), 15.0f);
  return AiPlaneCosXZ(s.Orientation().Direction(), P - position) >= std::cos(a * k * 0.017453292f);
}

int AirplaneAuto::FollowTaxiPath(const AutoArray<Vector3>& path) {
  pilotGear = true;
  // A path too short to follow counts as finished, and the speed and brake orders stay as they
  // were.
  if (path.Size() < 2) return 0;
  const AirplaneType* type = PlaneType();
  const EntityVisualState& s = CurrentState();
  const Vector3 position = s.Position();
  const Vector3 forward = s.Orientation().Direction();
  const float landing = type ? type->landingSpeed : 0.0f;
  // 2: the nearest point, a segment running against the aeroplane's direction counting up to
  // 60 m farther.
  float best = FLT_MAX, bestAlong = 0.0f, along = 0.0f;
  for (int i = 1; i < path.Size(); i++) {
    const Vector3 d = path[i] - path[i - 1];
    const float l = d.Size();
    float t = l > 0.0f ? std::clamp((position - path[i - 1]).DotProduct(d) / (l * l), 0.0f, 1.0f) : 0.0f;
    const Vector3 nearest = path[i - 1] + d * t;
    const float cosine = l > 0.0f ? d.DotProduct(forward) / l : 0.0f;
    // The added cost is 0 for a segment along the nose, 30 across it and 60 against it. Where a
    // taxi path doubles back beside itself, this keeps the aeroplane on the leg that runs its way
    // even when the other is a little nearer.
    const float cost = (position - nearest).Size() + 60.0f - 30.0f * (1.0f + cosine);
    if (cost < best) {
      best = cost;
      bestAlong = along + l * t;
    }
    along += l;
  }
  bool ended = false, farEnded = false;
  // The near point, 22 m on, gives the heading; the far one, 220 m on, gives the speed and the
  // distance to the end. Once the near one has run out, the far one has too, so it is then the
  // path's last point.
  const Vector3 next = AiPlanePathPoint(path, bestAlong + 22.0f, ended);
  const Vector3 far = AiPlanePathPoint(path, bestAlong + 220.0f, farEnded);
  const float farDistance = AiPlaneDistanceXZ(far, position);
  // 3: the end.
  if (ended && farDistance < 20.0f) {
    pilotSpeed = 0.0f;
    thrustWanted = 0.0f;
    pilotBrake = 1.0f;
    return 0;
  }
  // 4: toward the next point, slower in turns.
  pilotHeading = AiPlaneBearing(position, next);
  // The speed falls in proportion over the last 210 m: with 105 m to go it is at most 14 m/s, and
  // it never exceeds half the landing speed here.
  float speed = std::min(28.0f * std::min(farDistance / 210.0f, 1.0f), 0.5f * landing);
  const Vector3 farModel = s.PositionWorldToModel(far);
  // m measures how sharp the turn is. It takes the larger of the far point's sideways offset (0.9
  // from 9 m on) and four times the heading error, up to 1. A far point not clearly ahead counts
  // as 0.9.
  float m = 0.9f;
  if (farModel.z > 1.0f) m = std::min(std::fabs(0.1f * farModel.x), 0.9f);
  const float heading = std::atan2(forward.x, forward.z);
  m = std::min(std::max(m, 4.0f * std::fabs(AngleDifference(pilotHeading, heading))), 1.0f);
  // The limit runs from 30 m/s at m = 0 to 3 m/s at m = 1, 16.5 at one half. The floor of 2.1
  // keeps the aeroplane rolling, so that it can still turn toward its path.
  speed = std::max(std::min(speed, 30.0f * (1.0f - m) + 3.0f * m), 2.1f);
  pilotSpeed = speed;
  elevatorWanted = 0.0f;
  pilotFlaps = 0;
  // 5: vehicles ahead.
  int result = 2;
  if (TheLandscape) {
    const float vz = s.ModelSpeed().z;
    const float radius = GetRadius();
    AutoArray<PredictedCollision> close;
    // The look-ahead grows with speed: at 10 m/s the first limit is 5.5 and the last 50 m plus
    // three radii, so a faster aeroplane reacts sooner.
    TheLandscape->FindCloseApproaches(close, *this, 0.2f * std::fabs(vz) + 3.5f, 3.0f * radius,
                                      0.5f * vz * vz + 3.0f * radius);
    for (int i = 0; i < close.Size(); i++) {
      const Object* other = close[i].object;
      if (!other || other == this) continue;
      if (s.PositionWorldToModel(other->Position()).z <= 0.0f) continue;
      const auto* vehicle = dynamic_cast<const Transport*>(other);
      // Anything but a vehicle with its engine running is a standing obstacle: the aeroplane
      // brakes, waits at least 3 s, and the search ends.
      if (!vehicle || !vehicle->IsEngineOn()) {
        pilotSpeed = 0.0f;
        thrustWanted = 0.0f;
        pilotBrake = 1.0f;
        taxiHoldUntil = std::max(taxiHoldUntil, now + 3.0f);
        result = 1;
        break;
      }
      // A vehicle with its engine on is expected to move away, so it costs only a 1 s hold,
      // renewed while it stays in the way. The search goes on, since a later object may be a
      // standing one.
      taxiHoldUntil = std::max(taxiHoldUntil, now + 1.0f);
    }
  }
  // The hold outlives the step that set it, so the aeroplane does not jerk forward when the
  // obstacle drops out of the search for a moment.
  if (now < taxiHoldUntil) pilotSpeed = std::min(pilotSpeed, 0.0f);
  return result;
}

bool AirplaneAuto::TaxiIn() {
  Vector3 P, D;
  bool shortRunway = false;
  const int index = ChosenAirport(P, D, shortRunway);
  // Only the end of the path counts as arrival; a wait behind a standing vehicle gives 1 and
  // leaves the aeroplane taxiing.
  return FollowTaxiPath(GEntityServices().AirportTaxiPath(index, true)) == 0;
}

bool AirplaneAuto::TaxiOff() {
  Vector3 P, D;
  bool shortRunway = false;
  const int index = ChosenAirport(P, D, shortRunway);
  // Unlike TaxiIn, this also counts a stop behind a standing vehicle as done, so an aeroplane
  // queued on the way to parking ends its taxi there.
  return FollowTaxiPath(GEntityServices().AirportTaxiPath(index, false)) < 2;
}

// A normal landing takes planeState through 3, 4, 5, 6, 7, 8 and 11 back to 0. States 4 and 5 fall
// back to 3 when their gate is missed, and the final can turn to 9, the go-around, which leads to
// 3 again. Each call runs one state; a state set here takes effect on the next call.
int AirplaneAuto::LandingController(float& et, float heading, float& en, float landingSpeed, float& pitchTarget) {
  const AirplaneType* type = PlaneType();
  if (!type) return 0;
  const EntityVisualState& s = CurrentState();
  const Vector3 position = s.Position();
  const float vz = s.ModelSpeed().z;
  const float L = landingSpeed;
  const bool landContact = GetLandContact() != 0;
  const float H = std::atan2(s.Orientation().Direction().x, s.Orientation().Direction().z);
  int set = 0;
  Vector3 P(0, 0, 0), D(0, 0, 1);
  bool shortRunway = false;
  const bool haveAirport = ChosenAirport(P, D, shortRunway) >= 0;
  // D points away from the airport, so the aeroplane lands along -D.
  const float landingHeading = std::atan2(-D.x, -D.z);
  const Vector3 across = AiPlaneAcross(D);
  const Vector3 Dh = Vector3(D.x, 0.0f, D.z).Normalized();
  // The distance out along the approach axis: positive on the approach side of P, negative once
  // past it.
  const float out = D.DotProduct(position - P);
  // Steers at a point: the heading errors toward it, clamped.
  auto steerAt = [&](const Vector3& aim, float limit) {
    // Both errors turn toward the same bearing: et is measured from the predicted heading, en from
    // where the nose points now.
    pilotHeading = AiPlaneBearing(position, aim);
    et = std::clamp(AngleDifference(pilotHeading, heading), -limit, limit);
    en = std::clamp(AngleDifference(pilotHeading, H), -limit, limit);
  };
  switch (planeState) {
    case 0:
      thrustVectorWanted = 0.0f;
      // An aeroplane in a ground state that is off the ground and faster than 60 m/s is flying, so
      // it goes to free flight instead of taxiing.
      if (!landContact && vz > 60.0f) {
        planeState = 2;
        break;
      }
      if (TaxiIn()) planeState = 1;
      et = std::clamp(AngleDifference(pilotHeading, heading), -0.4f, 0.4f);
      en = std::clamp(AngleDifference(pilotHeading, H), -0.4f, 0.4f);
      set = 2;
      break;
    case 3: {
      autoThrust = true;
      if (!haveAirport) break;
      // The outer point of the circuit: for a landing speed of 60 m/s it lies 2780 m out along D,
      // against 1900 m for the point of state 4.
      const float w = 23.0f * L + 1400.0f;
      const Vector3 T = P + D * w;
      // Height beyond 500 m above the outer point moves the aim outward by 0.85 m for each metre,
      // which gives a high aeroplane a longer way to descend. 1000 m of excess puts it 850 m
      // farther out.
      const float excess = std::max(position.y - (P.y + D.y * w) - 500.0f, 0.0f);
      // The aim shifts sideways in proportion to how far the bearing to the point differs from the
      // landing heading, so the aeroplane rounds the point in a curve and arrives closer to the
      // runway's line. The shift fades to nothing when the two agree.
      const float side = std::clamp(AngleDifference(AiPlaneBearing(position, T), landingHeading), -0.5f * kAiPlanePi,
                                    0.5f * kAiPlanePi) *
                         w * 0.3f;
      const Vector3 aim = T + across * side + Dh * (0.85f * excess);
      steerAt(aim, 0.7f);
      pilotHeight = 100.0f;
      pilotSpeed = 2.0f * L;
      if (AiPlaneDistanceXZ(aim, position) < std::max(0.15f * w, 200.0f)) planeState = 4;
      break;
    }
    case 4: {
      autoThrust = true;
      if (!haveAirport) break;
      const float w = 15.0f * L + 1000.0f;
      const Vector3 F = P + D * w;
      const float difference = AngleDifference(AiPlaneBearing(position, F), landingHeading);
      // The point lies more than a right angle off the landing heading and the aeroplane is
      // already inside it, so it would have to turn back; the outer point is flown again.
      if (std::fabs(difference) > 0.5f * kAiPlanePi && out < 0.9f * w) {
        planeState = 3;
        break;
      }
      const Vector3 aim = F + across * (difference * w * 0.1f);
      steerAt(aim, 0.7f);
      pilotHeight = 120.0f;
      const float distance = AiPlaneDistanceXZ(aim, position);
      // Only a type with an air brake keeps the higher speed until the last quarter, as it can
      // shed it late.
      pilotSpeed = (distance < 0.25f * w || !type->airBrake) ? 1.2f * L : 1.5f * L;
      if (distance < std::max(0.1f * w, 100.0f)) {
        const float glide = P.y + D.y * w + 1.5f;
        // At the point the aeroplane must be less than 300 m above the glide path to go on;
        // otherwise another circuit through state 3 gives it room to lose height.
        planeState = position.y - glide < 300.0f ? 5 : 3;
      }
      break;
    }
    case 5: {
      autoThrust = true;
      if (!haveAirport) break;
      const Vector3 aim = P + D * 1000.0f;
      steerAt(aim, 0.5f);
      // The glide path's height at this distance, held to 92 m. With D.y = 0.05 and 1000 m out it
      // is 51.5 m above P.
      const float E = std::clamp(D.y * out + 1.5f, 0.0f, 92.0f);
      const float h = position.y - AiPlaneGroundY(position.x, position.z);
      const float wanted = P.y + E - AiPlaneGroundY(position.x, position.z);
      // The target moves no more than 20 m from the present height in one step: at 150 m with 90
      // wanted it becomes 130. The outer clamp comes last, so the result never goes below 40 m
      // whatever the ground does.
      pilotHeight = std::clamp(std::clamp(wanted, h - 20.0f, h + 20.0f), 40.0f, 300.0f);
      pilotSpeed = L;
      if (AiPlaneDistanceXZ(aim, position) < 200.0f) {
        // The gate 1000 m out opens the final only below twice the landing speed and with the nose
        // within about 45 degrees of the landing direction. Passing inside 800 m without meeting
        // it also leads back to state 3.
        planeState = vz < 2.0f * L && s.Orientation().Direction().DotProduct(D) < -0.7f ? 6 : 3;
      } else if (out < 800.0f) {
        planeState = 3;
      }
      break;
    }
    case 6:
    case 7:
      pilotFlaps = 2;
      pilotGear = true;
      if (!haveAirport) break;
      // FinalApproach corrects only et and gives the pitch target, hence the copy to en and the
      // result 1. Flaps and gear are ordered again on each step of the final.
      planeState = FinalApproach(et, heading, pitchTarget);
      en = et;
      set = 1;
      break;
    case 8:
      // The thrust vector turns back only once the thrust has fallen to 0.2, so a jet that came
      // down on vectored thrust does not push itself forward with the power still on.
      if (thrust <= 0.2f) thrustVectorWanted = 0.0f;
      autoHeight = false;
      if (haveAirport) steerAt(P - D * 700.0f, 0.2f);
      thrustWanted = 0.0f;
      pilotSpeed = 0.0f;
      pilotBrake = 1.0f;
      pitchTarget = 0.0f;
      set = 1;
      // The roll ends below 20 m/s, or below half the landing speed if that is less (15 m/s for a
      // landing speed of 30), and only with the thrust vector back.
      if (vz < 20.0f && vz < 0.5f * L && PlaneState()->thrustVector <= 0.2f) {
        pilotFlaps = 0;
        planeState = 11;
      }
      break;
    case 9: {
      // The height wanted grows with the speed regained: 60 m at 60 m/s, never less than 10, so a
      // slow aeroplane gathers speed before it climbs.
      pilotHeight = std::max(1.5f * std::fabs(vz) - 30.0f, 10.0f);
      pilotSpeed = L;
      if (!haveAirport) {
        planeState = 2;
        break;
      }
      const Vector3 aim = P - D * 700.0f;
      steerAt(aim, 0.5f);
      // The circuit starts anew once the point 700 m down the runway lies behind, or 500 m below.
      if (s.PositionWorldToModel(aim).z < 0.0f || position.y - aim.y > 500.0f) planeState = 3;
      break;
    }
    case 11:
      if (!landContact && vz > 60.0f) {
        planeState = 2;
        break;
      }
      // A type whose vtol is 3 stops where it stands, and the order of the test means TaxiOff is
      // then not called at all.
      if (type->vtol == 3 || TaxiOff()) {
        PlaneEngineOff();
        OnEvent(EELandedStopped, static_cast<float>(GEntityServices().NearestAirport(position)));
        planeState = 0;
      }
      et = std::clamp(AngleDifference(pilotHeading, heading), -0.4f, 0.4f);
      en = std::clamp(AngleDifference(pilotHeading, H), -0.4f, 0.4f);
      elevatorWanted = 0.0f;
      set = 2;
      break;
    default:
      break;
  }
  // This reads planeState after the switch, so a state entered in this step is already steered the
  // right way. The final is left out because FinalApproach makes the same settings itself.
  if (planeState == 3 || planeState == 4 || planeState == 5 || planeState == 8 || planeState == 9) {
    autoSteer = true;
    rudderWanted = 0.0f;
  }
  return set;
}

// State 6 flies the glide path and state 7 is the committed flare. The heading and line-up come
// first, since the choice of the next state decides the sink and thrust limits that follow.
// autoHeight goes off because the pitch target returned here controls the height.
int AirplaneAuto::FinalApproach(float& et, float heading, float& pitchTarget) {
  const AirplaneType* type = PlaneType();
  if (!type) return planeState;
  autoHeight = false;
  autoThrust = autoSteer = true;
  rudderWanted = 0.0f;
  const EntityVisualState& s = CurrentState();
  const Vector3 position = s.Position();
  const float L = type->landingSpeed;
  Vector3 P(0, 0, 0), D(0, 0, 1);
  bool shortRunway = false;
  if (ChosenAirport(P, D, shortRunway) < 0) return planeState;
  // 1: touchdown.
  if (GetLandContact()) {
    pilotSpeed = 0.0f;
    OnEvent(EELandedTouchDown, static_cast<float>(GEntityServices().NearestAirport(position)));
    // Clearing the order after the event makes homeAirport the preference in later calls of
    // ChosenAirport.
    landAtAirport = -1;
    pitchTarget = s.Orientation().Direction().y;
    return 8;
  }
  int next = planeState;
  // 2: the aim on the glide path.
  pilotSpeed = L;
  const float x = D.DotProduct(position - P);
  const float G = P.y + 1.5f + D.y * x;
  const Vector3 onAxis = P + D * x;
  // The aim is halfway between P and the aeroplane's own foot on the axis, so the sideways error
  // closes gradually on the way in. Near P, or in the flare, it jumps to 500 m down the runway: a
  // point about to pass underneath would swing the heading.
  Vector3 aim = (P + onAxis) * 0.5f;
  if (planeState == 7 || x < 100.0f) aim = P - D * 500.0f;
  aim.y = G;
  // On a short runway the speed comes down with the distance, from the full landing speed at 800 m
  // to 0.3 of it at P.
  if (shortRunway) pilotSpeed *= Interpolate(x, 0.0f, 800.0f, 0.3f, 1.0f);
  // 3: the heading, the short way.
  pilotHeading = AiPlaneBearing(position, aim);
  float e = AngleDifference(pilotHeading, heading);
  // An error beyond a right angle is folded by half a turn, so the aeroplane lines up with the
  // axis rather than turning round low down: 2.5 rad becomes about -0.64.
  if (e > 0.5f * kAiPlanePi) e -= kAiPlanePi;
  if (e < -0.5f * kAiPlanePi) e += kAiPlanePi;
  const float limit = planeState == 7 ? 0.05f : 0.2f;
  et = std::clamp(e, -limit, limit);
  // 4: close in, the line-up checks.
  const Vector3 v = Speed();
  // The sink rate that keeps to the slope at the present speed: 70 m/s with D.y = 0.05 gives 3.5
  // m/s.
  const float S = v.Size() * D.y;
  const float above = position.y - P.y;
  const float offset = std::fabs((position - onAxis).DotProduct(AiPlaneAcross(D)));
  if (x < 200.0f) {
    const float cosine = AiPlaneCosXZ(s.Orientation().Direction(), -D);
    // Inside 200 m the approach is given up when it is more than 40 m high, 25 m off the axis or
    // 10 degrees off the landing direction. This also holds in state 7, so a flare can still end
    // in a go-around.
    if (above > 40.0f || offset > 25.0f || cosine < 0.98480773f) {
      next = 9;
    } else if (planeState != 7 && (x < 90.0f || above < std::max(4.0f * S, 6.0f))) {
      // The flare needs a tighter line-up, 13 m and 6 degrees. An aeroplane that misses it stays
      // in state 6 and is tested again on the next step, until 50 m or a height of 5 m forces the
      // go-around.
      if (offset < 13.0f && cosine > 0.9945219f) {
        next = 7;
      } else if (x < 50.0f || above < 5.0f || offset > 25.0f) {
        next = 9;
      }
    }
  }
  // 5: the sink rate and the elevator.
  float O = (position.y - (P.y + std::min(G - P.y, 100.0f)) - 2.0f) * 0.5f + S;
  if (next == 7) {
    O = std::clamp(O, 0.25f * D.y * L, 0.5f * D.y * L);
  } else if (!shortRunway) {
    // The limits go through min and max because S turns negative when D.y does, and std::clamp
    // needs its lower bound first.
    O = std::clamp(O, std::min(-0.5f * S, 1.5f * S), std::max(-0.5f * S, 1.5f * S));
  }
  // O counts downward and v.y upward, so their sum is zero when the aeroplane sinks as wanted.
  // With 5 m/s wanted and 3 flown, the nose target drops by 0.1; the acceleration term damps the
  // correction.
  float command = s.Orientation().Direction().y - 0.05f * (O + v.y + 0.5f * s.Acceleration().y);
  command = next == 7 ? std::clamp(command, -0.2f, 0.2f) : std::clamp(command, -0.2f, 0.15f);
  pilotHeight = position.y - AiPlaneGroundY(position.x, position.z);
  // 6: the thrust.
  const float vz = s.ModelSpeed().z;
  if (shortRunway && type->vtol && vz < 1.1f * L) {
    pilotSpeed = Interpolate(x, 400.0f, 900.0f, 0.3f, 1.0f) * L;
    const float up = s.Orientation().Up().y;
    // The pitch in quarter turns (the factor is 2/pi). A nose raised by 9 degrees gives -0.1,
    // which turns the wanted vector back from 1 to 0.9 and keeps the jet pointing at the ground.
    const float pitchVector = up <= 0.0f ? -1.0f : -std::asin(std::clamp(s.Orientation().Direction().y, -1.0f, 1.0f)) * 0.63661977f;
    const float a = 0.1f * ((pilotSpeed - vz) * 0.5f - s.DirectionWorldToModel(s.Acceleration()).z);
    thrustVectorWanted = pitchVector + 1.0f - a;
    const float t = std::clamp(PlaneState()->thrustVector, 0.0f, 1.0f);
    // The thrust changes its task as the vector turns down: at t = 0 it follows the forward speed
    // error, at t = 1 the vertical speed, where sinking at 2 m/s adds 0.1. In between the two are
    // blended.
    thrustWanted = (1.0f - t) * std::clamp(thrust + a, 0.0f, 1.0f) + t * std::clamp(thrust - 0.05f * v.y, 0.0f, 1.0f);
    pilotBrake = 1.0f;
    command *= Interpolate(vz, L, type->stallSpeed, 0.0f, 1.0f);
  } else {
    thrustVectorWanted = 0.0f;
    const Vector3 ms = s.ModelSpeed();
    const float size2 = ms.SquareSize();
    const float alpha = size2 > 1e-6f ? 0.05235988f - ms.y / std::sqrt(size2) : 0.0f;
    // The lower of two demands wins: one from the speed error, the other adding 0.2 of thrust for
    // each degree by which the angle of attack exceeds the landing angle. Above the landing speed
    // the first is negative and becomes brake two lines on.
    thrustWanted = std::min(0.4f * (L - vz), (alpha - type->landingAoa) * 57.295776f * 0.2f + thrust);
    // This must stand before the brake is derived: -1 both cuts the thrust and gives a brake of 1.
    if (next == 7 && above < 2.5f) thrustWanted = -1.0f;
    pilotBrake = std::max(-thrustWanted, 0.0f);
  }
  // 7.
  pitchTarget = command;
  rudderWanted = 0.0f;
  return next;
}

void AirplaneAuto::AvoidAirTraffic(const AIBrain& unit) {
  (void)unit;
  const AirplaneType* type = PlaneType();
  if (!type || GetLandContact() || std::fabs(pilotSpeed) <= 0.05f || !TheLandscape) return;
  const EntityVisualState& s = CurrentState();
  // maxSpeed is in km/h and V in m/s, here and in the other flight functions: 900 gives 250.
  const float V = type->maxSpeed * 0.2777778f;
  // b is the separation aimed for, twice the radius but at least 15 m.
  const float b = std::max(2.0f * GetRadius(), 15.0f);
  AutoArray<PredictedCollision> close;
  TheLandscape->FindCloseApproaches(close, *this, 4.0f, 4.0f * b,
                                    std::max(4.0f * std::max(s.ModelSpeed().z, 0.2f * V), 4.0f * b));
  const Vector3 position = s.Position();
  const float g = AiPlaneGroundY(position.x, position.z);
  for (int i = 0; i < close.Size(); i++) {
    const auto* other = dynamic_cast<const EntityAI*>(close[i].object);
    if (!other || other == this || !other->IsAirborne()) continue;
    const EntityVisualState& o = other->CurrentState();
    const bool ahead = s.PositionWorldToModel(o.Position()).z > 0.0f;
    if (!ahead) continue;
    // Each aircraft has the other ahead, so they are meeting. The higher one gets a floor b above
    // the other, the lower one a ceiling b below: at 210 m against 200, with b = 15, the floor is
    // 215 m. Both are heights above the ground under this aeroplane and hold for 10 s.
    if (o.PositionWorldToModel(position).z > 0.0f) {
      if (o.Position().y < position.y) {
        pilotAvoidHighHeight = std::max(pilotAvoidHighHeight, o.Position().y - g + b);
        pilotAvoidHigh = std::max(pilotAvoidHigh, now + 10.0f);
      } else {
        pilotAvoidLowHeight = std::min(pilotAvoidLowHeight, o.Position().y - g - b);
        pilotAvoidLow = std::max(pilotAvoidLow, now + 10.0f);
      }
    }
    // This applies to any airborne aircraft ahead, met head-on or not, and it overrides the speed
    // the flight functions chose earlier in the step.
    if (close[i].distance < b) pilotSpeed = type->landingSpeed;
  }
}

bool AirplaneAuto::VerticalTaxiStartDue(AIBrain& unit) const {
  if (GSoldierAI().GetPath(unit).age > 2.0f) return true;
  auto* own = dynamic_cast<AIUnit*>(&unit);
  const AIUnit* leader = own ? own->FormationLeader() : nullptr;
  const Entity* lead = leader && leader != own ? leader->GetVehicle() : nullptr;
  // An aeroplane that leads, or has no leader to follow, starts only on the age of its path.
  if (!lead || lead == this) return false;
  if ((lead->Position() - Position()).Size() > kVerticalTaxiLeaderFar) return true;
  const auto* leadAI = DynCast<const EntityAI>(lead);
  const auto* aircraft = DynCast<const PlaneOrHeli>(lead);
  return (leadAI && leadAI->IsAirborne()) || (aircraft && !aircraft->GetLandContact());
}

void AirplaneAuto::AIPilot(AIBrain& unit, float deltaT) {
  const AirplaneType* type = PlaneType();
  if (!type) return;
  const EntityVisualState& s = CurrentState();
  const Vector3 position = s.Position();
  const Vector3 forward = s.Orientation().Direction();
  const float L = type->landingSpeed;
  const bool landContact = GetLandContact() != 0;
  // 1.
  predictionTime = 0.9f;
  // The orders start from defaults on each step, so a dive, a hover or a vectored thrust lasts
  // only while some function below asks for it again.
  autoSteer = autoHeight = autoHeading = autoThrust = true;
  rudderWanted = 0.0f;
  vtolMode = false;
  pitchCommand = 1.0f;
  thrustVectorWanted = 0.0f;
  // 2-3: a stop order lands the aeroplane and lets the crew out once it stands; a vertical
  // lander hovers down onto the stop point instead.
  const int planning = unit.GetPlanningState();
  const bool hovering = type->vtol >= 3;
  if (hovering) {
    static const StopSearchWorld landscape;
    // This comes before HoverApproach, which flies to the stopPosition it maintains.
    UpdateStopMode(&unit, stratGoToPos, 1.3f * type->GetStopDistance(), landscape);
  }
  if (planning == AIBrain::kPlanStopping && hovering) {
    Vector3 approach(forward.x, 0.0f, forward.z);
    const Vector3 wind = TheLandscape ? TheLandscape->GetWind(position) : Vector3(0, 0, 0);
    const float w = wind.Size();
    if (w > 0.5f) {
      // The facing leans toward the wind's direction by 0.3 for each m/s of wind, up to half: at 1
      // m/s it is 70 percent the present nose and 30 percent the wind.
      const float f = std::clamp(0.3f * w, 0.0f, 0.5f);
      approach = approach * (1.0f - f) + Vector3(wind.x, 0.0f, wind.z) * (f / w);
    }
    if (approach.SquareSize() > 0.0f) approach.Normalize(); else approach = Vector3(0, 0, 1);
    HoverApproach(deltaT, stopPosition, approach);
    if (hoverStage >= 3) pilotGear = true;
    if (landContact) {
      planeState = 0;
      if (stopMode == StopMode::Land) {
        PlaneEngineOff();
        StartGetOutWait(now);
        GSoldierAI().OnVehicleStopped(unit);
      }
    }
    // The hover flight sets its own orders, so the states below are skipped while the stop lasts.
    return;
  }
  if (planning == AIBrain::kPlanStopped && hovering) {
    if (stopMode == StopMode::Land) PlaneEngineOff();
    return;
  }
  if (planning == AIBrain::kPlanStopping) {
    if (landContact && Speed().SquareSize() < 0.1f) {
      PlaneEngineOff();
      // The engine is asked again because the order to stop it may not have taken effect; while it
      // still runs, the step goes on to the states below and the crew stays in.
      if (!IsEngineOn()) {
        StartGetOutWait(now);
        GSoldierAI().OnVehicleStopped(unit);
        return;
      }
    } else if (planeState == 2) {
      Vector3 P, D;
      bool shortRunway = false;
      const int index = ChosenAirport(kAiPlaneAnySide, P, D, shortRunway);
      if (index >= 0) {
        // Airports of any side count for a stop order. Storing the index makes ChosenAirport
        // prefer this airport on the following steps, and state 3 hands the flight to the landing
        // controller.
        planeState = 3;
        landAtAirport = index;
      }
    }
  } else if (planning == AIBrain::kPlanStopped) {
    return;
  }
  Vector3 P, D;
  bool shortRunway = false;
  const bool haveAirport = ChosenAirport(P, D, shortRunway) >= 0;
  // Only the ground states, the take-off roll and free flight need orders here; 3 to 9 are flown
  // by LandingController.
  switch (planeState) {
    case 1: {
      // 4: the take-off roll along the runway.
      PlaneEngineOn();
      pilotGear = true;
      pilotSpeed = 2.0f * L;
      if (haveAirport) {
        // The aim is 200 m further down the runway from the aeroplane's own foot on the axis, so
        // it moves ahead during the roll and pulls the aeroplane onto the centre line.
        const Vector3 projection = P + D * D.DotProduct(position - P);
        pilotHeading = AiPlaneBearing(position, projection - D * 200.0f);
        // More than 7 degrees off the runway's direction and still slow, the aeroplane creeps at 5
        // m/s until it is lined up.
        if (landContact && s.ModelSpeed().z < 20.0f && AiPlaneCosXZ(forward, -D) < 0.99254614f) pilotSpeed = 5.0f;
      } else {
        pilotHeading = std::atan2(forward.x, forward.z);
      }
      if (type->vtol) thrustVectorWanted = shortRunway ? 0.66f : 0.0f;
      break;
    }
    case 0:
    case 11:
      // 5: the landing controller taxies. A vertical lander waits on the ground for a leader
      // that is away or airborne, or for a path it has held for 2 s.
      if (GetFuel() > 0.0f && (type->vtol < 3 || VerticalTaxiStartDue(unit))) {
        PlaneEngineOn();
        pilotGear = true;
      }
      break;
    case 2: {
      // 6: a damaged aeroplane in combat flies home, else the route; then the traffic.
      pilotGear = false;
      const TargetNormal* assigned = unit.GetTargetAssigned();
      // Only a target not already attacked starts the approach, with 10 s for it. FlyAttack clears
      // attackTarget when its time runs out, so a target still assigned and known is taken up
      // afresh on the next step.
      if (assigned && assigned->GetObject() && assigned != attackTarget.GetLink() && assigned->IsKnownBySome()) {
        attackTarget = const_cast<TargetNormal*>(assigned);
        attackPhase = 0;
        attackPhaseUntil = now + 10.0f;
      }
      const int combat = CombatModeInDanger(unit);
      // Damage outranks the attack, and the attack outranks the route.
      if (GetTotalDamage() >= type->ejectDamageLimit &&
          (combat == AIBrain::kCombatCombat || combat == AIBrain::kCombatStealth)) {
        FlyHome(unit);
      } else if (attackTarget.GetLink()) {
        FlyAttack(unit);
      } else {
        FlyRoute(unit);
      }
      // The avoidance runs after the flight function because that one sets the height and speed it
      // corrects. The ceiling is applied after the floor, so it wins when both are active, but
      // never below 30 m.
      AvoidAirTraffic(unit);
      if (now < pilotAvoidHigh) {
        pilotHeight = std::max(pilotHeight, pilotAvoidHighHeight);
      } else {
        // Without the reset, the largest floor ever met would return with the next encounter, as
        // AvoidAirTraffic only raises it; the ceiling below is the mirror case.
        pilotAvoidHighHeight = 0.0f;
      }
      if (now < pilotAvoidLow) {
        pilotHeight = std::max(std::min(pilotHeight, pilotAvoidLowHeight), 30.0f);
      } else {
        pilotAvoidLowHeight = 100000.0f;
      }
      break;
    }
    default:
      break;
  }
}

Vector3 AirplaneAuto::GetFleePosition() const {
  Vector3 P, D;
  bool shortRunway = false;
  return ChosenAirport(P, D, shortRunway) >= 0 ? P : CurrentState().Position();
}

void AirplaneAuto::FlyHome(const AIBrain& unit) {
  const AirplaneType* type = PlaneType();
  const EntityVisualState& s = CurrentState();
  const float V = type->maxSpeed * 0.2777778f;
  const float m = V < 80.0f ? 30.0f : 50.0f;
  pilotHeading = AiPlaneBearing(s.Position(), GetFleePosition());
  pilotSpeed = 1.5f * V;
  // The height goes from m at the landing speed to the cruise height at V.
  pilotHeight = Interpolate(s.ModelSpeed().z, type->landingSpeed, V, m, defPilotHeight);
  // A weave of its own for each unit, 8 s long.
  const float u = RandomFromSeed(UnitHashValue(&unit));
  const float ms = static_cast<float>(GEntityServices().SimulationTimeMs() % 8000);
  pilotHeading += 0.15f * std::sin(2.0f * kAiPlanePi * ms / 8000.0f - 8.0f * u);
}

void AirplaneAuto::FlyInFormation(const AIUnit& unit, const Entity& leader) {
  const AirplaneType* type = PlaneType();
  const EntityVisualState& s = CurrentState();
  const EntityVisualState& ls = leader.CurrentState();
  const float L = type->landingSpeed;
  const float V = type->maxSpeed * 0.2777778f;
  PlaneEngineOn();
  Vector3 forward = ls.Orientation().Direction();
  // Only the leader's heading shapes the formation; with its pitch left in, a climbing leader
  // would tilt the places.
  forward.y = 0.0f;
  if (forward.SquareSize() > 0.0f) forward.Normalize(); else forward = Vector3(0, 0, 1);
  const Vector3 aside(forward.z, 0.0f, -forward.x);
  const Vector3& offset = unit.GetFormationOffset();
  const Vector3 place = ls.Position() + leader.Speed() * 0.5f + aside * offset.x + Vector3(0, offset.y, 0) + forward * offset.z;
  const Vector3 aim = place + leader.Speed() * 5.0f;
  const float leaderHeading = std::atan2(forward.x, forward.z);
  const Vector3 own = s.Orientation().Direction();
  const float ownHeading = std::atan2(own.x, own.z);
  float heading = AiPlaneBearing(s.Position(), aim);
  const float w = 1.0f - (place - s.Position()).Size() * 0.001f;
  // The share of the leader's heading grows as the gap closes: none from 1000 m, 0.6 at 400 m, all
  // of it in place. Near the place, the bearing to it alone would swing wildly.
  if (w > 0.0f) heading += w * AngleDifference(leaderHeading, heading);
  pilotHeading = heading;
  pilotHeight = std::max(ls.Position().y - AiPlaneGroundY(ls.Position().x, ls.Position().z), defPilotHeight);
  // k is 1 when both head the same way, 0 at 0.2 rad and -1 from 0.4 rad on. It sets the least
  // speed correction: an aligned wingman ahead of its place may slow by 10 m/s, while one turned
  // well away flies at least 10 m/s faster than the leader.
  const float k = std::max(1.0f - 5.0f * std::fabs(AngleDifference(leaderHeading, ownHeading)), -1.0f);
  const float ahead = s.PositionWorldToModel(place).z;
  const float speed = leader.Speed().Size() + std::min(std::max(0.2f * ahead, -10.0f * k), 200.0f);
  // The upper bound is raised to the lower one where needed, as std::clamp requires; FlyRoute does
  // the same.
  pilotSpeed = std::clamp(speed, 0.87f * L, std::max(1.5f * V, 0.87f * L));
}

void AirplaneAuto::FlyRoute(AIBrain& unit) {
  if (auto* own = dynamic_cast<AIUnit*>(&unit)) {
    const AIUnit* leader = own->FormationLeader();
    const Entity* lead = leader && leader != own ? leader->GetVehicle() : nullptr;
    if (lead && lead != this) {
      FlyInFormation(*own, *lead);
      return;
    }
  }
  const AirplaneType* type = PlaneType();
  const EntityVisualState& s = CurrentState();
  const Vector3 position = s.Position();
  const float L = type->landingSpeed;
  const float V = type->maxSpeed * 0.2777778f;
  const float precision = GetAIType() ? GetAIType()->_precision : 0.0f;
  // The route point: the steering point of the planned path, else the group's last waypoint.
  const AIPathInfo path = GSoldierAI().GetPath(unit);
  bool routed = false;
  Vector3 point = position;
  if (path.points >= 2) {
    routed = true;
    // The path may count two points or more while fewer positions are at hand; its end is then the
    // steering point.
    point = path.positions.Size() >= 2
                ? AirPathSteerPoint(path.positions,
                                    position + s.Speed() * kAiPlaneSteerTime +
                                        s.Acceleration() * (0.5f * kAiPlaneSteerTime * kAiPlaneSteerTime),
                                    kAiPlaneSteerAhead)
                : path.end;
    // A path must be 2 s old before the engine starts or its end or loss is reported, so a plan
    // just being replaced has no effect.
    if (path.age > 2.0f) {
      PlaneEngineOn();
      if (!path.directOrFormation) {
        const Vector3 toEnd = path.end - position;
        if (std::sqrt(toEnd.x * toEnd.x + toEnd.z * toEnd.z) < precision || path.pastEnd) {
          GSoldierAI().OnVehicleStopped(unit);
        }
        if (path.nearestDistance > kAiPlaneLeftPath) GSoldierAI().OnVehicleLeftPath(unit);
      }
    }
  } else if (const AIGroup* group = unit.GetGroup(); group && group->WaypointCount() > 0) {
    routed = true;
    point = group->GetWaypointPosition(group->WaypointCount() - 1);
  }
  float limit = limitSpeed > 0.0f ? limitSpeed : 1.5f * V;
  if (routed) {
    const Vector3 model = s.PositionWorldToModel(point);
    if (model.SquareSize() > 0.75f * precision) {
      // r is how far the point lies off the nose, 1 from 45 degrees on. With V = 200, L = 60 and a
      // point 50 m aside and 100 ahead, r is 0.5 and the limit 195 m/s. A point beside or behind
      // takes the 1 without a division.
      const float r = std::fabs(model.x) < model.z ? std::fabs(model.x) / model.z : 1.0f;
      limit = std::min(limit, 1.5f * V + r * (1.5f * L - 1.5f * V));
    }
    pilotHeading = AiPlaneBearing(position, point);
  } else {
    pilotHeading = std::atan2(s.Orientation().Direction().x, s.Orientation().Direction().z);
  }
  pilotSpeed = std::clamp(limit, 0.87f * L, std::max(1.5f * V, 0.87f * L));
  pilotHeight = defPilotHeight;
}

void AirplaneAuto::HoverApproach(float deltaT, const Vector3& P, const Vector3& approach) {
  (void)deltaT;
  const AirplaneType* type = PlaneType();
  if (!type) return;
  const EntityVisualState& s = CurrentState();
  const Vector3 position = s.Position();
  const float V = type->maxSpeed * 0.2777778f;
  const Vector3 forward = s.Orientation().Direction();
  const float heading = std::atan2(forward.x, forward.z);
  const float o = AiPlaneDistanceXZ(P, position);
  if (hoverStage == 1) hoverStage = 2;
  if (hoverStage == 2) {
    const Vector3 rel = P - position;
    pilotHeading = std::atan2(rel.x, rel.z);
    // 50 m high within 50 m of the point, rising to 100 m at 1000: at 525 m away it is 75.
    pilotHeight = o < 50.0f ? 50.0f : o > 1000.0f ? 100.0f : 50.0f + (o - 50.0f) / 19.0f;
    pilotHeight = std::min(pilotHeight, defPilotHeight);
    // The cosine factor allows full speed up to 60 degrees off the bearing and none from 90, so
    // the aeroplane turns toward the point before it flies on.
    pilotSpeed = Interpolate(o, 50.0f, 1000.0f, 10.0f, type->stallSpeed) *
                 std::clamp(2.0f * std::cos(AngleDifference(pilotHeading, heading)), 0.0f, 1.0f);
    wantedClimbRate =
        std::clamp((pilotHeight - (position.y - AiPlaneGroundY(position.x, position.z))) * 0.2f, -2.0f, 2.0f);
    const float ahead = s.ModelSpeed().z;
    // Stage 0 hands over at 1000 m but is taken up again only beyond 1500, so the stages do not
    // flicker at the border. Stages 2 and 3 do the same with 50 and 90 m.
    if (o > 1500.0f) {
      hoverStage = 0;
    } else if (o < 50.0f && ahead < 0.5f * type->stallSpeed) {
      hoverStage = 3;
    }
    if (ahead < type->landingSpeed) vtolMode = true;
  } else if (hoverStage == 3 || hoverStage == 4) {
    pilotHeading = std::atan2(approach.x, approach.z);
    float h = Interpolate(o, 5.0f, 50.0f, 2.0f, 50.0f);
    const Vector3& v = s.Speed();
    // The error is taken from the position expected in 4 s (8 is half of 4 squared), so the speed
    // orders ease off before the point is reached.
    Vector3 rel = s.DirectionWorldToModel(P - (position + v * 4.0f + s.Acceleration() * 8.0f));
    const Matrix3& m = s.Orientation();
    const bool still = v.x * v.x + v.z * v.z < 2.0f && std::fabs(m.Direction().y) < 0.1f && std::fabs(m.Aside().y) < 0.1f;
    // Slow and level, the aeroplane ignores errors of less than 2 m and asks for the ground
    // itself, instead of hunting for the exact point.
    if (still) {
      if (std::fabs(rel.x) < 2.0f) rel.x = 0.0f;
      if (std::fabs(rel.z) < 2.0f) rel.z = 0.0f;
      h = 0.0f;
    }
    if (h < 4.0f && v.SquareSize() < 25.0f) hoverStage = 4;
    pilotSpeed = std::clamp(rel.z * 0.1f, -4.0f, 10.0f);
    wantedSideSpeed = std::clamp(rel.x * 0.1f, -4.0f, 4.0f);
    wantedClimbRate = std::clamp((rel.y + h) * 0.3f, -2.0f, 2.0f);
    // Close to the ground and nearly still, it must sink at 0.5 m/s or more, so it cannot hang
    // just above the point.
    if (hoverStage == 4 && std::max(Interpolate(v.Size(), 0.2f, 20.0f, 2.0f, 30.0f), h) < 4.0f) {
      wantedClimbRate = std::min(wantedClimbRate, -0.5f);
    }
    if (o > 90.0f) hoverStage = 2;
  } else {
    pilotHeading = AiPlaneBearing(position, P);
    pilotHeight = std::min(defPilotHeight, 100.0f);
    wantedSideSpeed = wantedClimbRate = 0.0f;
    pilotSpeed = std::clamp(0.04f * (P - position).Size(), type->landingSpeed, std::max(V, type->landingSpeed));
    if (o < 1000.0f) hoverStage = 2;
  }
  pilotSpeed = std::clamp(pilotSpeed, -10.0f, std::max(V, -10.0f));
}

// Requires attackTarget to be set, which AIPilot tests. The result is mostly an offset from the
// present nose, added to the heading at the end, with a height, a speed and a pitchCommand.
// attackPhase goes from approach to run to break-off and back, each with its own deadline.
void AirplaneAuto::FlyAttack(AIBrain& unit) {
  const AirplaneType* type = PlaneType();
  const TargetNormal& target = *attackTarget.GetLink();
  const EntityAI* object = target.GetObject();
  const EntityVisualState& s = CurrentState();
  const Vector3 position = s.Position();
  const float L = type->landingSpeed;
  const float V = type->maxSpeed * 0.2777778f;
  const float vz = s.ModelSpeed().z;
  const EntityAIType* targetType = target.type.GetRef();
  const bool marker = targetType && (targetType->laserTarget || targetType->nvTarget);
  // 1.
  const float h = position.y - AiPlaneGroundY(position.x, position.z);
  pilotHeight = std::clamp(h, 50.0f, 200.0f);
  pilotSpeed = 0.6f * V;
  // 2. The aim vector of the selected weapon, else the target's position led by its distance.
  // The pilot's own weapons.
  TurretContext hull;
  if (!FindTurret(GetDriver(), hull)) hull.weapons = &GetWeapons();
  const int slot = hull.weapons->currentWeapon;
  const Vector3 targetPosition = object ? object->Position() : target.GetEstimatedPosition();
  const Vector3 targetSpeed = object ? object->Speed() : Vector3(0, 0, 0);
  AimSolution aim;
  Vector3 A;
  if (object && GetAimPoint(hull, slot, *object, false, aim)) {
    A = aim.point - position;
  } else {
    const Vector3 at = object ? object->AimingPosition() : targetPosition;
    // The lead is a hundredth of a second for each metre: at 1000 m the aim lies 10 s of the
    // target's motion ahead.
    A = at + targetSpeed * ((targetPosition - position).Size() * 0.01f) - position;
  }
  const float d = A.Size();
  const Vector3 Am = s.DirectionWorldToModel(A);
  const float b = std::atan2(Am.x, Am.z);
  // 3.
  const float targetSpeedSize = targetSpeed.Size();
  const bool fast = targetSpeedSize >= 0.5f * Speed().Size();
  Vector3 targetForward(0, 0, 1), targetRight(1, 0, 0);
  if (object) {
    targetForward = object->CurrentState().Orientation().Direction();
    targetRight = object->CurrentState().Orientation().Aside();
  }
  Vector3 toUs = position - targetPosition;
  const float toUsSize = toUs.Size();
  // Head-on means the target's nose within about 41 degrees of the line to this aeroplane, and
  // less than 300 m between them on the ground plan.
  const bool headOn = fast && toUsSize > 0.0f && targetForward.DotProduct(toUs) / toUsSize > 0.75f &&
                      AiPlaneDistanceXZ(position, targetPosition) < 300.0f;
  const float mh = V < 80.0f ? 30.0f : 50.0f;
  const int32_t hash = UnitHashValue(&unit);
  float offset = 0.0f;
  if (headOn && d < 600.0f) {
    // 4. The evasive pattern, a manoeuvre of its own for each unit and 10 s.
    pilotSpeed = V;
    float phase = 0.0f;
    const int index = UnitPatternIndex(hash, 10, 10.0f, phase);
    const float side = (index & 1) != 0 ? 1.0f : -1.0f;
    switch (index) {
      case 0:
      case 1:
        pilotHeight = std::min(h + 10.0f, 500.0f);
        offset = 1.3f * side;
        break;
      case 2:
      case 3:
        pilotHeight = std::max(h - 10.0f, mh);
        offset = 1.5f * side;
        break;
      case 4:
      case 5:
        pilotHeight = std::max(h - 10.0f, mh);
        offset = 0.5f * side;
        break;
      case 6:
      case 7:
        pitchCommand = 0.95f;
        pilotHeight = std::min(h + 10.0f, 500.0f);
        offset = (vz > type->stallSpeed && phase < 0.6f ? 0.7f : 2.0f) * side;
        break;
      case 8:
        pilotHeight = std::max(h - 30.0f, mh);
        offset = 0.3f * std::sin(6.0f * kAiPlanePi * phase);
        break;
      default:
        break;
    }
  } else {
    // 5. The range the approach flies out to.
    const float R = fast ? 0.5555556f * type->maxSpeed + 100.0f
                         : marker ? 0.97222227f * type->maxSpeed + 150.0f : 1.388889f * type->maxSpeed + 700.0f;
    const float limit = fast ? 0.5f : 0.25f;
    if (attackPhase == 0) {
      // 6. The approach: out and round behind the target, weaving.
      pilotSpeed = std::max(Interpolate(d, 0.0f, 2000.0f, -1.0f, 0.5f * V), 1.2f * L);
      const Vector3 reverse = marker ? targetForward : fast ? targetRight : Vector3(0, 0, 0);
      if (reverse.SquareSize() > 0.0f) {
        const Vector3 away = s.DirectionWorldToModel(reverse);
        offset = std::atan2(away.x, away.z);
      }
      const double seconds = static_cast<double>(GEntityServices().SimulationTimeMs()) * 0.001;
      // The hash shifts the 4 s weave for each unit. It may be negative, and fmod keeps the sign,
      // hence the correction. The triangle below then swings the offset by 0.3 rad to either side.
      double wrapped = std::fmod(static_cast<double>(hash) + seconds, 4.0);
      if (wrapped < 0.0) wrapped += 4.0;
      const float a = static_cast<float>(wrapped) * 0.5f;
      offset += 0.3f * (1.0f - 2.0f * std::fabs(a - 1.0f));
      pilotHeight = std::min(d * (100.0f - mh) * 0.002f + mh, 500.0f);
      const float ahead2s = (targetPosition + targetSpeed * 2.0f - position).Size();
      const bool aligned = std::fabs(b) < limit || headOn;
      // The run begins once there is room for it or the nose already points at the target. A fast
      // target nearer than 200 m must be lined up first.
      if ((ahead2s > R || aligned) && (!fast || d >= 200.0f || aligned)) {
        attackPhase = 2;
        attackPhaseUntil = now + 25.0f;
      }
    } else if (attackPhase == 3) {
      // 7. The break-off: back toward the run's point, diving at the target when lined up.
      const Vector3 back = s.PositionWorldToModel(attackPoint);
      offset = std::atan2(back.x, back.z);
      pilotSpeed = std::max(targetSpeedSize, 1.2f * L);
      const Vector3 later = position + Speed() * 4.0f;
      const bool low = later.y - AiPlaneGroundY(later.x, later.z) < 20.0f;
      // These tests need the full angle back to the run's point; only afterwards is the offset
      // clamped to 0.1 for steering.
      if ((!headOn && std::fabs(offset) > 0.6f && (d < 100.0f || d > 300.0f)) || Am.z < 0.0f || low) {
        attackPhase = 0;
        attackPhaseUntil = now + 10.0f;
      } else if (vz > 1.2f * L && Am.z > 20.0f && std::fabs(offset) < 0.1f && h > mh) {
        const float across = std::sqrt(A.x * A.x + A.z * A.z);
        if (across > 0.0f) {
          pitchCommand = std::min(
              std::max((A.y - 3.0f) / across, Interpolate(-A.y - mh, 0.0f, 3.6f * vz, -0.1f, -0.7f)), 0.0f);
        }
      }
      offset = std::clamp(offset, -0.1f, 0.1f);
    } else {
      // 8. The run.
      attackPoint = position + A;
      if (fast) {
        pilotHeight = std::max(targetPosition.y - AiPlaneGroundY(targetPosition.x, targetPosition.z), mh);
      }
      pilotSpeed = std::max(
          targetSpeedSize +
              Interpolate(d, 0.0f, 2000.0f, -1.0f,
                          V * (0.3f + 0.2f * std::clamp(b / (kAiPlanePi / 2.0f), 0.0f, 1.0f))),
          1.2f * L);
      offset = b;
      // Beyond 18 degrees off the nose, three of the four patterns tighten the turn by up to 1 rad
      // in the same sense: 0.4 rad gains about 0.34. Two of them also climb or dive by 15 m, so
      // the pursuit is hard to predict.
      if (fast && std::fabs(b) > 0.31415927f) {
        float phase = 0.0f;
        const int index = UnitPatternIndex(hash, 4, 6.0f, phase);
        if (index != 3) offset += std::copysign(std::min((std::fabs(b) - 0.31415927f) * 4.0f, 1.0f), b);
        if (index == 0) pilotHeight = h + 15.0f;
        if (index == 1) pilotHeight = std::max(h - 15.0f, mh);
      }
      offset = std::clamp(offset, -2.5132742f, 2.5132742f);
      const MagazineSlot* weapon = hull.weapons->Slot(slot);
      const MagazineType* magazine = weapon && weapon->magazine ? weapon->magazine->GetType() : nullptr;
      const AmmoType* ammo = magazine ? magazine->ammo.GetRef() : nullptr;
      const bool guided = ammo && ammo->maxControlRange > 10.0f;
      const bool locked = guided && object && GetAimQuality(hull, slot, object, false) > 0.0f;
      // Against a slow target the run breaks off at 200 m. A guided weapon still without a lock
      // flies on.
      if (d < 200.0f && !fast && !(guided && !locked)) {
        attackPhase = 3;
        attackPhaseUntil = now + 5.0f;
      }
      if (marker && object) hull.weapons->fireTarget = const_cast<EntityAI*>(object);
      // The aim must lie well ahead and within 12 m of the nose line, or within 3.5 percent of the
      // distance: 35 m at 1000 m. Otherwise the turn is sharpened and no shot is tried.
      const bool offNose = Am.z < (fast ? 30.0f : 100.0f) || (std::fabs(Am.x) >= 12.0f && std::fabs(Am.x) >= 0.035f * Am.z);
      if (offNose) {
        offset = std::clamp(offset * 1.5f, -2.5132742f, 2.5132742f);
        if (d > 1200.0f) {
          pilotHeight = 200.0f;
        } else if (!fast && h > mh) {
          pitchCommand = 0.0f;
        }
      } else if (fast && headOn && d < 200.0f) {
        attackPhase = 0;
        attackPhaseUntil = now + 10.0f;
      } else {
        float firing = GEntityServices().ViewDistance();
        if (!marker && weapon && weapon->weaponMode) firing = std::min(firing, weapon->weaponMode->maxRange);
        const float dh = (130.0f - mh) * 0.002f * d;
        // The height that clears a point half the approach range short of the target.
        const Vector3 flat(A.x, 0.0f, A.z);
        const float flatSize = flat.Size();
        const Vector3 before = flatSize > 0.0f ? targetPosition - flat * (0.5f * R / flatSize) : targetPosition;
        // The terrain may differ between here and the point short of the target, so the clearance
        // there is turned into a height above the ground under the aeroplane.
        const float pass = AiPlaneGroundY(before.x, before.z) + std::min(dh + mh + 20.0f, 500.0f) -
                           AiPlaneGroundY(position.x, position.z);
        pilotHeight = std::max(0.25f * dh + mh, pass);
        const float across = std::sqrt(A.x * A.x + A.z * A.z);
        if (d < firing && h > mh && object && across > 0.0f && GetAimQuality(hull, slot, object, false) > 0.8f) {
          // The slope at which the gun is mounted; taking it off the slope to the target points
          // the gun, rather than the nose, at it.
          const float aimDown = type->gunDir.z != 0.0f ? -type->gunDir.y / type->gunDir.z : 0.0f;
          pitchCommand = A.y / across - aimDown;
          if (guided && !locked && A.y >= -200.0f) pitchCommand = 0.0f;
          if (!marker && vz > 0.0f) {
            const float ms = static_cast<float>(GEntityServices().SimulationTimeMs() % 2000);
            const float w = std::sin(kAiPlanePi / 4.0f * static_cast<float>(hash) + kAiPlanePi * ms / 1000.0f);
            // Makes up for the path sinking below the nose and adds a 2 s sway, shifted by the
            // unit's hash, which spreads the rounds around the target.
            pitchCommand += -Speed().y / vz * (0.8f * w + 0.2f) + 0.002f * w - 0.001f;
          }
          const float lower = std::max(fast ? -0.7f : -0.4f, Interpolate(h, 0.25f * vz * 3.6f, vz * 3.6f, -0.1f, -0.7f));
          // lower depends on the height and could pass the upper limit, so the upper one is raised
          // to it.
          pitchCommand = std::clamp(pitchCommand, lower, std::max(lower, fast ? 0.3f : 0.1f));
          hull.weapons->fireTarget = const_cast<EntityAI*>(object);
          if (slot >= 0) FireWeapon(hull, slot, const_cast<EntityAI*>(object));
          pilotHeight = h;
        }
      }
    }
  }
  // 9.
  if (!type->airBrake && vz > V) pitchCommand = std::max(pitchCommand, -Interpolate(vz, V, 1.1f * V, 1.0f, 0.0f));
  const Vector3 forward = s.Orientation().Direction();
  pilotHeading = std::atan2(forward.x, forward.z) + offset;
  limitSpeed = 1.5f * V;
  if (!object || object->GetIsDead() || !target.IsKnownBySome() || now >= attackPhaseUntil) attackTarget = nullptr;
  if (marker) pilotHeight = std::max(pilotHeight, 200.0f);
}
