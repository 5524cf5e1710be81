#include "entity/entity.hpp"

#include "world/entity_list.hpp"

int InterpolationMode = 2;

Entity* EntityType::CreateEntity(int) { return new Entity(this); }

Entity::Entity(EntityType* type) : type_(type) {}

Entity::~Entity() = default;

void Entity::SetDelete() {
  if (deleted_) return;
  deleted_ = 1;
  PrepareDelete();
  if (list_) list_->Mark(this);
}

void Entity::SetInVehicle(int inVehicle) {
  const bool entering = inVehicle > 0 && inVehicle_ == 0;
  inVehicle_ = static_cast<uint8_t>(inVehicle > 0 ? inVehicle : 0);
  if (entering && list_) list_->Mark(this);
}

void Entity::SimulateStepped(float deltaT, int precision) {
  simulationTime_ += deltaT;
  if (simulationTime_ < simulationStep_) return;
  const float step = simulationTime_;
  simulationTime_ = 0.0f;
  Simulate(step, precision);
}

void Entity::SimulateAll(float deltaT, int precision) {
  simulationTime_ += deltaT;
  if (simulationTime_ <= 0.0f) return;
  const float step = simulationTime_;
  simulationTime_ = 0.0f;
  Simulate(step, precision);
}

void Entity::StepVisual(float deltaT, int precision) {
  if (simulationDisabled_) return;
  visualTime_ += deltaT;
  if (visualTime_ < simulationStep_) return;
  visualTime_ -= simulationStep_;
  SimulateVisual(simulationStep_, precision);
}

void Entity::CatchUpVisual(float deltaT, int precision) {
  if (simulationDisabled_) return;
  visualTime_ += deltaT;
  if (visualTime_ <= 0.0f) return;
  const float step = visualTime_;
  visualTime_ = 0.0f;
  SimulateVisual(step, precision);
}
