#include "ai/ai_command_services.hpp"

#include "ai/ai_brain.hpp"
#include "armed/entity_ai.hpp"
#include "entity/entity.hpp"
#include "entity/placement/landscape_surface.hpp"

namespace {

CommandVehicleServices* gCommandVehicleServices = nullptr;

}  // namespace

bool CommandVehicleServices::IsStopped(const Entity& vehicle) const { return vehicle.Speed().SquareSize() < 0.25f; }

Vector3 CommandVehicleServices::GetPredictedPosition(const Entity& vehicle) const {
  return vehicle.Position() + vehicle.Speed() * 2.0f;
}

Vector3 CommandVehicleServices::GetInPosition(const Entity& vehicle, const AIBrain& unit) const {
  return vehicle.Position();
}

bool CommandVehicleServices::Touches(const Entity& mover, const Vector3& at, const Object& other) const {
  const float reach = mover.GetRadius() + other.GetRadius();
  return (at - other.Position()).SquareSize() < reach * reach;
}

bool CommandVehicleServices::HasPathLeft(const AIBrain& unit) const {
  const Entity* vehicle = unit.GetVehicle();
  return vehicle && vehicle->Speed().SquareSize() >= 0.25f;
}

Vector3 CommandVehicleServices::PlaceFor(const AIBrain& unit, const Vector3& point) const {
  Vector3 placed = point;
  placed.y = GLandscapeSurface().RoadSurfaceY(point, nullptr, nullptr);
  return placed;
}

Vector3 CommandVehicleServices::SupplyPoint(const Entity& supplier) const { return supplier.Position(); }

float CommandVehicleServices::GetWorstHitDamage(const EntityAI& entity) const { return entity.GetMaxHitDamage(); }

CommandVehicleServices& GCommandVehicleServices() {
  static CommandVehicleServices base;
  return gCommandVehicleServices ? *gCommandVehicleServices : base;
}

CommandVehicleServices* SetCommandVehicleServices(CommandVehicleServices* services) {
  CommandVehicleServices* previous = gCommandVehicleServices;
  gCommandVehicleServices = services;
  return previous;
}
