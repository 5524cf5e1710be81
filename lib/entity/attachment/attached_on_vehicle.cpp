/*
 * Keeps an object riding on a vehicle by storing a position and direction in the vehicle's space
 * and turning them into a world transform at each update. The registered flag changes together
 * with the entity services' list, so attaching, detaching and destruction stay paired. Loading
 * restores the offsets first and attaches afterwards.
 */
#include "entity/attachment/attached_on_vehicle.hpp"

#include "entity/archive/object_link.hpp"
#include "entity/entity_services.hpp"
#include "entity/object.hpp"

AttachedOnVehicle::AttachedOnVehicle(Object* vehicle, const Vector3& position, const Vector3& direction)
    : vehicle_(vehicle), position_(position), direction_(direction.Normalized()), registered_(vehicle ? 1 : 0) {
  if (registered_) GEntityServices().AddVehicleAttached(this);
}

AttachedOnVehicle::~AttachedOnVehicle() {
  if (registered_) GEntityServices().RemoveVehicleAttached(this);
}

void AttachedOnVehicle::Detach() {
  // The flag decides, not the link: the link can already be empty because the vehicle is gone
  // while this object is still listed.
  if (registered_) GEntityServices().RemoveVehicleAttached(this);
  registered_ = 0;
  vehicle_ = nullptr;
}

void AttachedOnVehicle::AttachToVehicle(Object* vehicle, const Vector3& position, const Vector3& direction) {
  Detach();
  vehicle_ = vehicle;
  position_ = position;
  direction_ = direction.Normalized();
  registered_ = vehicle ? 1 : 0;
  if (registered_) GEntityServices().AddVehicleAttached(this);
  Update();
}

void AttachedOnVehicle::UpdatePosition(const Matrix4P& vehicleTransform) {
  Object* object = dynamic_cast<Object*>(this);
  if (!object) return;
  const float scale = object->Scale();
  Matrix3 orientation;
  orientation.SetDirectionAndUp(vehicleTransform.Rotate(direction_), vehicleTransform.Orientation().Up());
  orientation.SetScale(scale);
  // An unturned, unscaled vehicle at (100, 0, 50) with a stored position of (0, 2, 1) puts the
  // object at (100, 2, 51).
  object->SetTransform(Matrix4P(orientation, vehicleTransform.TransformPoint(position_)));
}

void AttachedOnVehicle::Update() {
  if (Object* vehicle = vehicle_.GetLink()) UpdatePosition(vehicle->RenderVisualState().Transform());
}

LSError AttachedOnVehicle::SerializeAttachment(ParamArchive& ar) {
  AttachmentRecord attachment;
  if (ar.IsSaving()) {
    attachment.entity = PinnedSoftLink<Object>(GetVehicle());
    attachment.pos = GetAttachedPosition();
    attachment.dir = GetAttachedDirection();
  }
  if (LSError e = attachment.Serialize(ar)) return e;
  if (ar.IsLoading()) {
    if (ar.GetPass() == ParamArchive::PassFirst) {
      SetAttachedPosition(attachment.pos);
      SetAttachedDirection(attachment.dir);
    } else if (ar.GetPass() == ParamArchive::PassSecond) {
      // The offsets come from the members filled in the first pass, since this pass works with a
      // new record.
      AttachToVehicle(attachment.entity.GetLink(), GetAttachedPosition(), GetAttachedDirection());
    }
  }
  return LSOK;
}
