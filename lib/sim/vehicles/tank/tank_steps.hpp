#pragma once

// The calculations of the tank's step that need nothing but numbers: the tracks' thrust response,
// the track drive's force and torque, the hull's friction, the lift out of the ground and the
// drowning damage. Model space throughout; masses in kg, speeds in m/s, `maxSpeed` in km/h.

#include "core/math/vector3.hpp"

namespace tank_steps {

// The pilot's wishes and the thrusts the tracks deliver.
struct Thrusts {
  float wantedL = 0.0f, wantedR = 0.0f;
  float l = 0.0f, r = 0.0f;
  float turnSpeedWanted = 0.0f;
};

// One step of the thrust response: each track moves toward its wish (with the wheel keys'
// extra) at 1 per second while the wish and the thrust point the same way and at 2 per second
// otherwise, both scaled by one factor so that their changes keep their ratio; the extra decays
// at 0.05 per second.
void ThrustResponse(Thrusts& t, float deltaT);

// The drive of the two tracks: the force along +z and the torque, relative to the centre of
// mass. `broken*` are 1 for a broken part, 0 otherwise; `onlyWater` when the tracks touch
// nothing but water. A type without a positive `maxSpeed` gets no drive.
struct Drive {
  Vector3 force = Vector3(0, 0, 0);
  Vector3 torque = Vector3(0, 0, 0);
};
Drive TrackDrive(float thrustL, float thrustR, float vz, float maxSpeed, float halfDiagonal, float leverY, float mass,
                 float engineBroken, float leftTrackBroken, float rightTrackBroken, bool onlyWater);

// The hull's friction at model speed v.
Vector3 HullFriction(const Vector3& v, float mass);

// Sunk deeper than 0.4 m: the height to lift the body by and the factor of its speed after the
// work of the lift is taken from its kinetic energy (0 when nothing remains); (0, 1) otherwise.
struct Lift {
  float height = 0.0f;
  float speedFactor = 1.0f;
};
Lift SinkLift(float deepest, float mass, float speed2);

// The damage per step of a tank in `deepest` metres of water.
float DrowningDamage(float deepest, bool canFloat, float deltaT);

}  // namespace tank_steps
