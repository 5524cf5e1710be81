#include "world/frame/frame_object.hpp"

#include "model/lod_shape.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace frame_object {

Vector3 EyePoint(const Object& object) {
  const LODShape* shape = object.GetShape();
  return shape ? shape->MemoryPoint("pilot") : Vector3(0.0f, 0.0f, 0.0f);
}

float PersonFieldOfView(const Object& object) {
  const Man* man = DynCast<const Man>(&object);
  if (man) return man->GetFieldOfView();
  // A vehicle views with the zoom of the seat of the person it carries the camera for.
  const auto* vehicle = DynCast<const Transport>(&object);
  return vehicle && vehicle->SeatZoom() ? vehicle->CurrentFovFactor() : kDefaultFieldOfView;
}

Matrix4P CameraTransform(const Object& object, int cameraType) {
  if (const EditCursor* cursor = DynCast<const EditCursor>(&object)) return cursor->CameraTransform();
  if (const Man* man = DynCast<const Man>(&object)) return Frame(object) * man->GetCameraTransform(cameraType);
  // A bird's internal view looks along its head.
  if (const auto* bird = DynCast<const SeaGullAuto>(&object); bird && cameraType == 0) {
    return Frame(object) * bird->InternalCameraTransform();
  }
  Matrix4P transform = Frame(object);
  transform.SetPosition(transform.TransformPoint(EyePoint(object)));
  return transform;
}

}  // namespace frame_object
