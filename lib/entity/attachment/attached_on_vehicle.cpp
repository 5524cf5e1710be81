#include "entity/attachment/attached_on_vehicle.hpp"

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
  if (registered_) GEntityServices().RemoveVehicleAttached(this);
  registered_ = 0;
  vehicle_ = nullptr;
}

void AttachedOnVehicle::Update() {
  if (Object* vehicle = vehicle_.GetLink()) UpdatePosition(vehicle->RenderVisualState().Transform());
}
