#pragma once

// What frame preparation reads of the camera object: its frame, its camera transform for a
// view type, its field of view, speed and camera extra value. The object class carries only its
// transform so far, so every view type looks along the object's axes from the eye point of its
// model, with the default field of view and no speed; these helpers are the one place that
// changes when objects get their camera data.

#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "entity/object.hpp"
#include "world/camera/camera_vehicle.hpp"
#include "world/viewer/edit_cursor.hpp"
#include "world/viewer/object_viewer.hpp"

namespace frame_object {

// The field of view of an object that names none.
inline constexpr float kDefaultFieldOfView = 0.7f;

inline Matrix4P Frame(const Object& object) { return object.Transform(); }
inline Matrix3 RenderOrientation(const Object& object) { return object.Orientation(); }
// Where an object's eyes are in its model: the memory point "pilot" (a soldier's eyes, a
// driver's seat); the model origin for a model without it.
Vector3 EyePoint(const Object& object);
// The viewer's edit cursor looks from behind itself (or through the landscape's camera object);
// a soldier from where his pose puts the camera of the type; a bird's internal view from its
// model origin along its head; every other object from its eye point, along its own axes.
Matrix4P CameraTransform(const Object& object, int cameraType);
// The model viewer's camera zooms, the edit cursor's camera object too; a script camera zooms
// on its target and turns its frame to it (read before its camera transform); every other
// object views with the default.
// A soldier's zoom gives his field of view; the default for every other object.
float PersonFieldOfView(const Object& object);
inline float CameraFieldOfView(Object& object) {
  if (const EditCursor* cursor = DynCast<const EditCursor>(&object)) return cursor->CameraFieldOfView();
  if (CameraVehicle* camera = DynCast<CameraVehicle>(&object)) return camera->GetCameraFov();
  const CameraViewer* viewer = DynCast<const CameraViewer>(&object);
  return viewer ? viewer->GetCameraFov() : PersonFieldOfView(object);
}
inline Vector3 Speed(const Object& object) { return Vector3(0.0f, 0.0f, 0.0f); }
inline float CameraExtraValue(const Object& object) { return 0.0f; }

}  // namespace frame_object
