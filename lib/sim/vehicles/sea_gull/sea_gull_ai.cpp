// The bird's AI: its think step, random moves, the camera commands "landed" and "airborne", the
// simulation step that runs the pilots before the flight, and the named functions its state
// machines call.

#include <algorithm>
#include <cmath>

#include "core/math/time_values.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// Ground below sea level counts as the water's surface: a height of -12 gives 0.
float GullWaterY(float x, float z) { return std::max(GLandscapeSurface().SurfaceY(x, z, nullptr, nullptr), 0.0f); }
float GullParameter(const float* p, int n, int i) { return i < n ? p[i] : 0.0f; }
// The clamp comes before the rounding so that the result fits an int.
int GullRound(float v) { return static_cast<int>(std::lround(std::clamp(v, -1e9f, 1e9f))); }
SeaGullAuto* GullOf(Entity* e) { return DynCast<SeaGullAuto>(e); }

float GullHorizontalDistance2(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

float GullStopDistance(const SeaGullAuto& g) {
  const auto* type = DynCast<const SeaGullType>(g.GetEntityType());
  // Without a type the distance is 0, and the strict comparisons below then never report an
  // arrival.
  return type ? type->stopDistance : 0.0f;
}

// States 2 and 3 count as arrived wherever the target is; SetLanded sets 3. Otherwise only the
// horizontal distance matters: a stop distance of 0.5 gives a radius of 5, compared as 25 with the
// squared distance.
float CondMoveCompleted(Entity* e, FSMEntity*, const float*, int) {
  SeaGullAuto* g = GullOf(e);
  if (!g) return 0.0f;
  const float r = 10.0f * GullStopDistance(*g);
  if (g->state == 2 || g->state == 3) return 1.0f;
  return GullHorizontalDistance2(g->CurrentState().Position(), g->Target()) < r * r ? 1.0f : 0.0f;
}
float CondWaitCompleted(Entity* e, FSMEntity*, const float*, int) {
  SeaGullAuto* g = GullOf(e);
  return g && now >= g->waitUntil ? 1.0f : 0.0f;
}
// This timer only feeds the condition, while waitUntil also keeps Think from flying to the target.
float CondTimeElapsed(Entity* e, FSMEntity*, const float*, int) {
  SeaGullAuto* g = GullOf(e);
  return g && now >= g->timer ? 1.0f : 0.0f;
}
// More than a test: success sets flag 2, on which Think holds a managed bird where it is until
// RandomMove clears the flag. The height may differ by less than 15 stop distances, 7.5 for a stop
// distance of 0.5.
float CondMoveCompletedVertical(Entity* e, FSMEntity* m, const float* p, int n) {
  SeaGullAuto* g = GullOf(e);
  if (!g || CondMoveCompleted(e, m, p, n) < 0.5f) return 0.0f;
  if (std::fabs(g->CurrentState().Position().y - g->Target().y) >= 15.0f * GullStopDistance(*g)) return 0.0f;
  g->moveFlags |= 2u;
  return 1.0f;
}

// Now plus a random time between p0 and p1 (p0 with one parameter, nothing without).
Time GullTimeAfter(SeaGullAuto& g, const float* p, int n) {
  if (n <= 0) return now;
  if (n == 1) return now + p[0];
  // With parameters 2 and 5, a random value of 0.5 gives 3.5 seconds from now.
  return now + (p[0] + g.AIRandom().RandomValue() * (p[1] - p[0]));
}

void ActRandomMove(Entity* e, FSMEntity*, const float* p, int n) {
  if (SeaGullAuto* g = GullOf(e)) g->RandomMove(p, n, false);
}
void ActRandomMoveLand(Entity* e, FSMEntity*, const float* p, int n) {
  if (SeaGullAuto* g = GullOf(e)) g->RandomMove(p, n, true);
}
void ActStop(Entity* e, FSMEntity*, const float*, int) {
  // The target is moved to the bird rather than removed, so the move counts as completed at once
  // if the type has a stop distance.
  if (SeaGullAuto* g = GullOf(e)) g->SetTarget(g->CurrentState().Position());
}
// The parameters are pairs of a centre and a spread, in the order x, z, y. A pair of 10 and 4
// gives an offset between 6 and 14.
void ActRelativeMove(Entity* e, FSMEntity*, const float* p, int n) {
  SeaGullAuto* g = GullOf(e);
  if (!g) return;
  RandomGenerator& r = g->AIRandom();
  const float x = GullParameter(p, n, 0) + (2.0f * r.RandomValue() - 1.0f) * GullParameter(p, n, 1);
  const float z = GullParameter(p, n, 2) + (2.0f * r.RandomValue() - 1.0f) * GullParameter(p, n, 3);
  const float y = GullParameter(p, n, 4) + (2.0f * r.RandomValue() - 1.0f) * GullParameter(p, n, 5);
  // Only the bird's heading turns the offset; its pitch and roll would otherwise tilt the target
  // up or down. The height is relative to the bird, not to the surface.
  Matrix3 level;
  level.SetUpAndDirection(Vector3(0, 1, 0), g->CurrentState().Orientation().Direction());
  g->SetTarget(g->CurrentState().Position() + level * Vector3(x, y, z));
}
void ActWait(Entity* e, FSMEntity*, const float* p, int n) {
  // Without parameters the wait ends at once.
  if (SeaGullAuto* g = GullOf(e)) g->waitUntil = GullTimeAfter(*g, p, n);
}
void ActSwitchAction(Entity* e, FSMEntity*, const float* p, int n) {
  if (SeaGullAuto* g = GullOf(e)) g->SwitchAction(n > 0 ? GullRound(p[0]) : 0);
}
void ActSetTimer(Entity* e, FSMEntity*, const float* p, int n) {
  if (SeaGullAuto* g = GullOf(e)) g->timer = GullTimeAfter(*g, p, n);
}
void ActSetNoBackwards(Entity* e, FSMEntity*, const float* p, int n) {
  SeaGullAuto* g = GullOf(e);
  // A call without a parameter leaves the flag as it was.
  if (!g || n <= 0) return;
  if (GullRound(p[0]) != 0) {
    // Think reads this flag to remove backward speed.
    g->moveFlags |= 1u;
  } else {
    g->moveFlags &= ~1u;
  }
}
void ActBreak(Entity* e, FSMEntity*, const float* p, int n) {
  SeaGullAuto* g = GullOf(e);
  if (!g) return;
  // SeaGull::Simulate multiplies the air friction by this factor as long as flag 4 is set; the
  // next RandomMove clears the flag.
  g->brakeFactor = n > 0 ? p[0] : 10.0f;
  g->moveFlags |= 4u;
}
void ActLand(Entity* e, FSMEntity*, const float*, int) {
  // With flag 8, Think steers for the surface below the bird whenever it is not flying to its
  // target.
  if (SeaGullAuto* g = GullOf(e)) g->moveFlags |= 8u;
}
void ActGullNothing(Entity*, FSMEntity*, const float*, int) {}

struct GullConditionName {
  const char* name;
  FSMConditionFunction function;
};
constexpr GullConditionName kGullConditions[] = {{"moveCompleted", CondMoveCompleted},
                                                 {"waitCompleted", CondWaitCompleted},
                                                 {"timeElapsed", CondTimeElapsed},
                                                 {"moveCompletedVertical", CondMoveCompletedVertical}};
struct GullActionName {
  const char* name;
  FSMActionFunction function;
};
constexpr GullActionName kGullActions[] = {
    {"randomMove", ActRandomMove}, {"randomMoveLand", ActRandomMoveLand}, {"stop", ActStop},
    {"relativeMove", ActRelativeMove}, {"wait", ActWait}, {"switchAction", ActSwitchAction},
    {"setTimer", ActSetTimer}, {"setNoBackwards", ActSetNoBackwards}, {"break", ActBreak}, {"land", ActLand}};

// The bird's own names are tried first, ignoring case, so they win over an entity function of the
// same name.
FSMConditionFunctor* GullCondition(const char* name) {
  for (const auto& c : kGullConditions) {
    if (CompareNoCase(name, c.name) == 0) return new FSMConditionFunctor(c.function, 0);
  }
  return EntityFSMFunctionTables().condition(name);
}
FSMActionFunctor* GullAction(const char* name) {
  for (const auto& a : kGullActions) {
    if (CompareNoCase(name, a.name) == 0) return new FSMActionFunctor(a.function, 0);
  }
  return EntityFSMFunctionTables().action(name);
}
// The bird's actions act on entering only. Their names resolve to an empty action here, so leaving
// a state does not repeat them and the entity's table is not asked for them.
FSMActionFunctor* GullExitAction(const char* name) {
  for (const auto& a : kGullActions) {
    if (CompareNoCase(name, a.name) == 0) return new FSMActionFunctor(ActGullNothing, 0);
  }
  return EntityFSMFunctionTables().exitAction(name);
}

}  // namespace

FSMFunctionTables SeaGullFSMFunctionTables() {
  FSMFunctionTables tables;
  tables.condition = GullCondition;
  tables.action = GullAction;
  tables.exitAction = GullExitAction;
  return tables;
}

// The wing values are those SeaGull::Simulate computes for a bird at rest, (1 - 0) * 0.5 = 0.5, so
// the wings do not jump at the next step.
void SeaGullAuto::SetLanded() {
  wingPhase = 0.5f;
  wingState = 1.0f;
  rpm = rpmWanted = mainRotor = mainRotorWanted = 0.0f;
  cyclicForwardWanted = cyclicAsideWanted = wingDive = wingDiveWanted = thrust = thrustWanted = 0.0f;
  state = 3;
  pilotHeight = 0.0f;
  pilotSpeed = Vector3(0, 0, 0);
}

void SeaGullAuto::SetAirborne(float h) {
  wingPhase = 0.0f;
  wingState = 0.0f;
  mainRotor = mainRotorWanted = 1.5f;
  cyclicForwardWanted = cyclicAsideWanted = wingDive = wingDiveWanted = thrust = thrustWanted = 0.0f;
  pilotHeight = h;
  // Full activity at once keeps the next step above the 0.9 threshold, so ResetWings does not
  // replace the values set here.
  rpm = rpmWanted = 1.0f;
}

void SeaGullAuto::Command(const char* command) {
  if (CompareNoCase(command, "landed") == 0) {
    SetLanded();
  } else if (CompareNoCase(command, "airborne") == 0) {
    // The height wished for last is kept; after "landed" that is 0 until something changes it.
    SetAirborne(pilotHeight);
  } else {
    SeaGull::Command(command);
  }
}

void SeaGullAuto::RandomMove(const float* p, int n, bool land) {
  const auto* type = DynCast<const SeaGullType>(GetEntityType());
  if (!type) return;
  // A new move ends the hold on arrival, the braking and the landing. Flag 1, the ban on flying
  // backwards, stays.
  moveFlags &= ~(2u | 4u | 8u);
  // Each missing parameter falls back to the type's value on its own.
  const float d = n > 0 ? p[0] : type->straightDistance;
  const float h0 = n > 1 ? p[1] : type->minHeight;
  const float h1 = n > 2 ? p[2] : type->avgHeight;
  const float h2 = n > 3 ? p[3] : type->maxHeight;
  RandomGenerator& r = AIRandom();
  // The point lies in a square of half side d around the bird, not in a circle.
  const float dx = 2.0f * r.RandomValue() * d - d;
  const float dz = 2.0f * r.RandomValue() * d - d;
  const float height = land ? 0.0f : r.Gauss(h0, h1, h2);
  const Vector3 p0 = CurrentState().Position();
  // The height counts from the surface at the destination, so the bird follows rising ground. Over
  // a sea bed at -3 with a height of 20, the target is at 20.
  SetTarget(Vector3(p0.x + dx, GullWaterY(p0.x + dx, p0.z + dz) + height, p0.z + dz));
}

void SeaGullAuto::AttachToManager(Object* owner, const Vector3& point) {
  manager = OLinkObject(owner);
  const auto* type = DynCast<const SeaGullType>(GetEntityType());
  if (!type) return;
  RandomGenerator& r = AIRandom();
  const float h = r.Gauss(type->minHeight, type->avgHeight, type->maxHeight);
  Vector3 p = CurrentState().Position();
  // The bird is raised before the target is chosen, since the candidates are measured from this
  // new position.
  p.y += h;
  PlaceAt(p);
  SetAirborne(h);
  // Of up to five random points within `straightDistance`, the first nearer the manager's point
  // than the bird is, else the fifth.
  const float d0 = GullHorizontalDistance2(p, point);
  const float d = type->straightDistance;
  Vector3 candidate = p;
  for (int i = 0; i < 5; i++) {
    const float dx = (2.0f * r.RandomValue() - 1.0f) * d;
    const float dz = (2.0f * r.RandomValue() - 1.0f) * d;
    candidate = Vector3(p.x + dx, p.y, p.z + dz);
    if (GullHorizontalDistance2(candidate, point) < d0) break;
  }
  // The height of the first target is drawn anew, independent of the starting height h.
  const float height = r.Gauss(type->minHeight, type->avgHeight, type->maxHeight);
  SetTarget(Vector3(candidate.x, GullWaterY(candidate.x, candidate.z) + height, candidate.z));
}

void SeaGullAuto::TakeOverDeadPlayer(const Vector3& position, int playerId) {
  // High enough to see the body and the ground around it, whatever the type's usual height.
  constexpr float kOverTheBody = 20.0f;
  PlaceAt(Vector3(position.x, position.y + kOverTheBody, position.z));
  // SeaGullAuto does not know this command, so it goes on to SeaGull::Command.
  Command("manual on");
  SetAirborne(kOverTheBody);
  player = playerId;
}

void SeaGullAuto::SetAmbientController(IAmbLifeArea* area) {
  SeaGull::SetAmbientController(area);
  // A null area only passes through the base; no new start or target is chosen.
  if (!area) return;
  // The bird's own position is the starting value, and it remains the reference point if the
  // service leaves it untouched.
  Vector3 camera = CurrentState().Position();
  GEntityServices().CameraPosition(camera);
  AttachToManager(nullptr, camera);
}

bool SeaGullAuto::CheckScared() {
  // The disturbance comes from the manager of ambient life; a free bird is never scared.
  return false;
}

void SeaGullAuto::Think() {
  if (IsManaged() && IsBirdDead()) return;
  const Vector3 zero(0, 0, 0);
  const Vector3 direction = CurrentState().Orientation().Direction();
  if (!CheckScared()) {
    // A managed bird that has arrived is pinned: it is told to move to where it is, and its speed
    // is removed.
    if (IsManaged() && (moveFlags & 2u)) {
      MoveTo(CurrentState().Position(), zero, direction, zero);
      // Clearing the speed here also stops the drift left over from the flight.
      SetSpeed(zero);
    } else if (HasTarget() && now >= waitUntil) {
      // The target is followed only once the wait is over; until then the branch below keeps the
      // bird at its place.
      MoveTo(Target(), zero, direction, zero);
    } else {
      Vector3 p = CurrentState().Position();
      if (moveFlags & (2u | 8u)) p.y = GullWaterY(p.x, p.z);
      MoveTo(p, zero, direction, zero);
      const Vector3 ms = CurrentState().ModelSpeed();
      // In model space a negative z is backward motion. The speed is rebuilt from the other two
      // axes: (1, 0.5, -2) becomes (1, 0.5, 0).
      if ((moveFlags & 1u) && ms.z < 0.0f) {
        const Matrix3& r = CurrentState().Orientation();
        SetSpeed(r.Aside() * ms.x + r.Up() * ms.y);
      }
    }
  }
  // Only a managed bird runs state machines; a free one stops here.
  if (!IsManaged()) return;
  UpdateFSMs();
  bool any = false;
  for (int i = 0; i < NFSMSlots() && !any; i++) any = GetFSM(i) != nullptr;
  // Without a state machine nothing would choose the next target, so the bird moves on at random
  // when it arrives.
  if (!any && CondMoveCompleted(this, nullptr, nullptr, 0) >= 0.5f) RandomMove(nullptr, 0, false);
}

void SeaGullAuto::Simulate(float deltaT, int precision) {
  const float dt = deltaT;
  AdvanceMoves(dt);
  UpdateVoice();
  if (precision > 1) {
    // Far away: a kinematic glide along the pilot values.
    if (now > nextThinkTime) {
      if (IsLocal()) Think();
      // The next think follows 2 to 3 seconds later, at random, which spreads the work of many
      // distant birds.
      nextThinkTime = now + (AIRandom().RandomValue() + 2.0f);
    }
    const Vector3 p = CurrentState().Position();
    const float y0 = GLandscapeSurface().SurfaceY(p.x, p.z, nullptr, nullptr);
    // The pilot speed is in model axes and is turned into world axes here.
    const Vector3 speed = CurrentState().Orientation() * pilotSpeed;
    SetSpeed(speed);
    Matrix4P t;
    t.SetRotationY(-pilotHeading);
    // The height is set directly from the surface and the pilot height; no forces act in this
    // branch.
    t.SetPosition(Vector3(p.x + speed.x * dt, y0 + pilotHeight, p.z + speed.z * dt));
    SetTransform(t);
    wingPhase = wingState = wingDive = 0.0f;
    mainRotor = 0.5f;
    rpmWanted = rpm = 1.0f;
    // SeaGull::Simulate is bypassed, as it would apply the full flight to a bird already moved.
    CameraHolder::Simulate(deltaT, precision);
    return;
  }
  if (GetManual()) {
    // Once per drawn frame.
    const int frame = GEntityServices().SimulationFrame();
    // Several steps may fall into one drawn frame; the keys then act only in the first, with that
    // step's dt.
    if (frame != keyboardFrame) {
      keyboardFrame = frame;
      KeyboardPilot(GSeaGullPilotInput().Keys(), dt);
    }
  } else if (IsLocal()) {
    Think();
    // Should the bird go far away next, it thinks at the first such step after this time instead
    // of waiting for an old deadline.
    nextThinkTime = now;
  }
  if (IsManaged() && IsBirdDead()) {
    // A dead bird gives up every wish but a constant roll. Its wings fold only once it has landed
    // or if it is flown by hand, as rpmWanted is ignored in other cases.
    mainRotorWanted = thrustWanted = rpmWanted = cyclicForwardWanted = wingDiveWanted = 0.0f;
    cyclicAsideWanted = 0.5f;
  } else {
    // The control laws write the wishes that SeaGull::Simulate consumes below, so they must run
    // first.
    ControlLaws(dt);
  }
  SeaGull::Simulate(deltaT, precision);
}
