#pragma once

// The clearance of the external (third-person) camera: the desired camera point behind the
// player's vehicle is pulled in towards the focus point when something stands between them,
// let out again slowly once the view clears, and kept outside the vehicle's own surface.
//
// The obstacle tests are bundles of five rays: the same-index offsets of a start and an end
// pattern, each pattern being the centre and +s, -s along the up axis, then +s, -s along the
// aside axis across the view. The world the world answers through CameraSweepFunctions; the default answers that nothing
// is in the way.
//
// Main thread only.

#include "core/math/vector3.hpp"

class Object;

struct CameraSweepRay {
  Vector3 from;
  Vector3 to;
};

// Which objects a sweep tests.
enum class CameraSweepObjects {
  kAllButVehicle,  // every object of the world except the vehicle
  kVehicleOnly,    // the vehicle alone
};

class CameraSweepFunctions {
public:
  virtual ~CameraSweepFunctions() = default;
  // The smallest distance, measured from each ray's start along it, that is free of obstacles
  // on all five rays; at most `maxDistance`. Small objects count only when `smallObjects`.
  virtual float Sweep(const CameraSweepRay (&rays)[5], float maxDistance, bool smallObjects,
                      CameraSweepObjects objects, const Object* vehicle) {
    return maxDistance;
  }
};

// The installed answers; never null. Setting null puts the default back; returns the previous.
CameraSweepFunctions* GetCameraSweepFunctions();
CameraSweepFunctions* SetCameraSweepFunctions(CameraSweepFunctions* functions);

// Adjusts `camera` (the desired point, relative to `vehiclePosition` like `focus`) and the
// clearance distance `clearance` that the caller keeps between frames, for a frame of `dt`
// seconds. An obstruction seen by the narrow sweep pulls the camera in at once; one seen only by
// the wide sweep pulls it in by at most 4 m/s; a clear view lets it out by at most 1 m/s; the
// camera always stays 0.2 m outside the vehicle. A camera point on the focus point is left
// where it is.
void AdjustExternalCamera(const Vector3& focus, float& clearance, Vector3& camera, const Object* vehicle,
                          const Vector3& vehiclePosition, float dt);

// The pattern sizes in use: the medium and wide patterns are sized from the camera distance of
// the first adjustment of the process (0.2 and 0.5 of it) and keep that size; 0 before.
float ExternalCameraMediumPattern();
float ExternalCameraWidePattern();
