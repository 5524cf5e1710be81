#pragma once

// Collision avoidance of AI-driven ground vehicles: for every vehicle near enough to meet this
// one within a short horizon, slow down or stop for the dangerous ones and steer past the
// others. The rules work on plain records so that the vehicle classes (TankOrCar::AvoidCollision)
// and the tests feed them alike.
//
// Main thread, inside the vehicle's AI step.

#include <limits>
#include <vector>

#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"

// This vehicle as the avoidance sees it.
struct AvoidSelf {
  Vector3 position{0, 0, 0};
  Vector3 direction{0, 0, 1};  // heading, unit, horizontal
  Vector3 velocity{0, 0, 0};
  float forwardSpeed = 0.0f;
  float maxSpeed = 0.0f;  // km/h
  float radius = 1.0f;
  float length = 1.0f;
  float mass = 1000.0f;
  bool onRoad = false;     // the driver follows a road
  bool onDeck = false;     // it stands on a deck (a roadway above the terrain: a bridge, a ship)
  bool kindTest = true;    // passes the vehicle-kind test (cars, tanks and the like)
  float pilotOffset = 0.0f;  // the pilot's own steering offset
};

// Another vehicle.
struct AvoidOther {
  Vector3 position{0, 0, 0};
  Vector3 direction{0, 0, 1};
  Vector3 velocity{0, 0, 0};
  float radius = 1.0f;
  float room = 0.0f;  // the room it asks the others to search for it (its avoidance size; 0: its radius)
  float bottom = 0.0f;  // its lowest point, relative to its position
  bool destroyed = false;  // a wreck
  bool dead = false;       // dead (a vehicle is dead some time before it is a wreck)
  bool hasCommander = true;       // a commanding unit exists
  bool commanderInVehicle = true; // that unit sits in a vehicle
  bool sameSubgroup = false;
  bool onRoad = false;            // its driver follows a road
  bool kindTest = true;
  bool relationSkips = false;     // its group passes our group's relation test (heavy vehicles skip it)
  // It holds the lock our driver stands short of or drives round. Then the way round decides
  // the side it is passed on: wayRight, while there is one (hasWay); none is taken before.
  bool holdsOurLock = false;
  bool hasWay = false;
  bool wayRight = false;
  const void* id = nullptr;       // who it is, for the caller; also the key of the remembered obstacles
};

// A vehicle avoided lately: it stays a candidate until the time, while it is among the others.
struct AvoidRemembered {
  const void* id = nullptr;
  Time until;
};

// How long a vehicle avoided stays remembered after the search last found it.
constexpr float kAvoidRememberTime = 2.0f;

// The vehicle's avoidance state between steps.
struct AvoidMemory {
  float offset = 0.0f;  // the sideways steering offset of this step
  float heldLimit = std::numeric_limits<float>::max();
  Time heldUntil;
  std::vector<AvoidRemembered> remembered;
  // The vehicle's last movement for the stuck test: the last step it moved at 0.1 m/s or more,
  // or its driver did not want to go (standing by his own wish is not being stuck).
  // Unset until the first step: the stuck time counts from there.
  Time lastMoved;
  bool lastMovedSet = false;
};

// One candidate of a call.
struct AvoidCandidate {
  int other = -1;        // index into the others
  Vector3 predicted{0, 0, 0};  // the other's position at closest approach
  float time = 0.0f;     // of closest approach, 0..T
  float clearance = 0.0f;
};

// The look-ahead distance D and the horizon T at speed v.
float AvoidLookAhead(const AvoidSelf& self, float speed);
float AvoidHorizon(float speed);

// The candidates among the others within the search radius max(speed x T, D) plus this
// vehicle's radius and the other's room (the larger of its radius and its avoidance size):
// those whose predicted clearance falls below D within the horizon.
std::vector<AvoidCandidate> FindAvoidCandidates(const AvoidSelf& self, float wantedSpeed,
                                                const std::vector<AvoidOther>& others);
// The same into a list the caller keeps (emptied first), so that a step allocates nothing once
// the list has grown.
void FindAvoidCandidates(const AvoidSelf& self, float wantedSpeed, const std::vector<AvoidOther>& others,
                         std::vector<AvoidCandidate>& found);

// Adjusts wantedSpeed, memory.offset and the remembered obstacles (an entry whose other is not
// among the others has vanished and goes); whether the stuck handling should run (the speed ends
// within 0.05 m/s of 0).
struct AvoidResult {
  bool stuck = false;
  int candidates = 0;
};
AvoidResult AvoidCollisionStep(const AvoidSelf& self, const std::vector<AvoidOther>& others, float& wantedSpeed,
                               AvoidMemory& memory, Time at);
