// The step policies of Entity: how a slice of the frame becomes simulation steps, and the list
// step forms the world's lists use.

#include "entity/entity.hpp"

#include <algorithm>

#include "entity/entity_services.hpp"

namespace {

// Accumulated time below this is nothing to step.
constexpr float kMinStep = 0.0001f;
// Drawn entities step at least this often once their weighted coverage reaches 16.
constexpr float kAdaptiveMinStep = 0.05f;
constexpr float kCoverageLow = 16.0f;
constexpr float kCoverageHigh = 100.0f;

}  // namespace

bool Entity::CheckAreaReady(int importance, int frame) {
  if (areaReadyFrame_ >= frame) return areaReady_;
  areaReady_ = IsAreaReady(importance);
  areaReadyFrame_ = frame;
  return areaReady_;
}

bool Entity::IsAreaReady(int importance) { return GEntityServices().IsAreaReady(this, 2.0f * GetRadius() + 5.0f); }

void Entity::SimulateStep(float dt, int importance) {
  SimulateStepInFrame(dt, importance, GEntityServices().SimulationFrame());
}

void Entity::SimulateStepInFrame(float dt, int importance, int frame) {
  // The step moves the entity: the area around it is tested again at the next step.
  areaReadyFrame_ = frame - 1;
  AdvanceHistory(dt);
  simulationTime_ -= dt;
  forceStep_ = false;
  stepFlag_ = 0;
  Simulate(dt, importance);
  // The state machines run once per step, whatever the entity's own step does, on the machine
  // that simulates the entity only: their actions (scripts among them) must not run once on
  // every machine of a session.
  if (!IsDeleted() && IsLocal()) UpdateFSMs();
}

void Entity::StepPeriod(float dt, int importance) {
  if (editorSimulationDisabled_) return;
  simulationTime_ += dt;
  if ((simulationTime_ >= simulationStep_ || forceStep_) && simulationTime_ > 0.0f) {
    const int frame = GEntityServices().SimulationFrame();
    if (!CheckAreaReady(importance, frame)) return;
    const float step = simulationStep_ > 0.0f ? std::min(simulationStep_, simulationTime_) : simulationTime_;
    SimulateStepInFrame(step, importance, frame);
  }
}

void Entity::StepFixed(float dt, int importance, float step) {
  if (editorSimulationDisabled_) return;
  simulationTime_ += dt;
  if ((simulationTime_ >= step || forceStep_) && CheckAreaReady(importance, GEntityServices().SimulationFrame())) {
    SimulateStep(step, importance);
  }
}

void Entity::StepAll(float dt, int importance) {
  if (editorSimulationDisabled_) return;
  simulationTime_ += dt;
  if (simulationTime_ > kMinStep && CheckAreaReady(importance, GEntityServices().SimulationFrame())) {
    SimulateStep(simulationTime_, importance);
  }
}

void Entity::StepCatchUp(float dt, int importance) {
  if (editorSimulationDisabled_) return;
  simulationTime_ += dt;
  // A period of 0 would never take anything off: such an entity steps the whole time once.
  if (simulationStep_ <= 0.0f) {
    StepAll(0.0f, importance);
    return;
  }
  while (simulationTime_ >= simulationStep_) {
    if (!CheckAreaReady(importance, GEntityServices().SimulationFrame())) break;
    SimulateStep(simulationStep_, importance);
    if (IsDeleted()) break;
  }
}

void Entity::StepDrain(float dt, int importance) {
  if (editorSimulationDisabled_) return;
  simulationTime_ += dt;
  // A period of 0 steps the whole remainder at once (a step of 0 would never end the loop).
  while (simulationTime_ > kMinStep && CheckAreaReady(importance, GEntityServices().SimulationFrame())) {
    const float step = simulationStep_ > 0.0f ? std::min(simulationStep_, simulationTime_) : simulationTime_;
    SimulateStep(step, importance);
    if (IsDeleted()) break;
  }
  simulationTime_ = 0.0f;
}

void Entity::StepAdaptive(float dt, int importance) {
  if (editorSimulationDisabled_) return;
  float coverage = 0.0f;
  if (!GEntityServices().GetCoverage(this, coverage) || simulationStep_ < kAdaptiveMinStep) {
    StepPeriod(dt, importance);
    return;
  }
  const float r = GetRadius();
  const float travel = (dt + simulationTime_) * Speed().Size();
  float w = coverage;
  if (travel > 0.2f * r && r > 0.0f) {
    const float grow = (travel + r) / r;
    w = coverage * grow * grow;
  }
  if (w > kCoverageHigh) {
    StepAll(dt, importance);
  } else if (w < kCoverageLow) {
    StepPeriod(dt, importance);
  } else {
    const float step =
        simulationStep_ - (w - kCoverageLow) * (simulationStep_ - kAdaptiveMinStep) / (kCoverageHigh - kCoverageLow);
    StepFixed(dt, importance, step);
  }
}

void Entity::StepInterpolated(float dt, int importance) {
  if (editorSimulationDisabled_) return;
  if (spanB_ == 0.0f) {
    simulationTime_ += dt;
    if (CheckAreaReady(importance, GEntityServices().SimulationFrame())) SimulateStep(simulationTime_, importance);
    return;
  }
  StepPeriod(dt, importance);
}

void Entity::StepAI(float dt, int importance) {
  if (editorSimulationDisabled_) return;
  aiTime_ += dt;
  if (aiTime_ >= aiPeriod_ && CheckAreaReady(importance, GEntityServices().SimulationFrame())) {
    SimulateAI(aiPeriod_, importance);
    aiTime_ -= aiPeriod_;
  }
}

void Entity::StepAIAll(float dt, int importance) {
  if (editorSimulationDisabled_) return;
  aiTime_ += dt;
  if (aiTime_ > 0.0f) {
    SimulateAI(aiTime_, importance);
    aiTime_ = 0.0f;
  }
}

void Entity::SimulateStepped(float deltaT, int precision) {
  simulationTime_ += deltaT;
  if (simulationTime_ < simulationStep_) return;
  SimulateStep(simulationTime_, precision);
}

void Entity::SimulateAll(float deltaT, int precision) {
  simulationTime_ += deltaT;
  if (simulationTime_ <= 0.0f) return;
  SimulateStep(simulationTime_, precision);
}

void Entity::StepVisual(float deltaT, int precision) {
  if (editorSimulationDisabled_) return;
  visualTime_ += deltaT;
  if (visualTime_ < simulationStep_) return;
  visualTime_ -= simulationStep_;
  SimulateVisual(simulationStep_, precision);
}

void Entity::CatchUpVisual(float deltaT, int precision) {
  if (editorSimulationDisabled_) return;
  visualTime_ += deltaT;
  if (visualTime_ <= 0.0f) return;
  const float step = visualTime_;
  visualTime_ = 0.0f;
  SimulateVisual(step, precision);
}
