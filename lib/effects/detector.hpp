#pragma once

// Detector: a mission trigger placed in the world. Least form: its activation type and whether
// it has fired, which the world's mission-end check reads. The effects and world-objects
// subsystem grows it into the trigger with its area, condition and statements.
//
// Main thread only.

#include <cstdint>

#include "entity/entity.hpp"

// Activation types of a detector (the values the mission file stores).
enum DetectorActivation : int32_t {
  kDetectorActNone = 0,
  kDetectorActEnd1 = 5,
  kDetectorActEnd2 = 6,
  kDetectorActEnd3 = 7,
  kDetectorActEnd4 = 8,
  kDetectorActEnd5 = 9,
  kDetectorActEnd6 = 10,
  kDetectorActLoose = 11,
};

class Detector : public Entity {
  SIM_CLASS_TOKEN(Detector, Entity)
  explicit Detector(int activation = kDetectorActNone, EntityType* type = nullptr)
      : Entity(type), activation_(activation) {}
  // The detector a "detector" flag type makes (the id is the creation tables' empty id).
  Detector(EntityType* type, ObjectId id) : Entity(type), activation_(kDetectorActNone) {}

  int GetActivationType() const { return activation_; }
  void SetActivationType(int activation) { activation_ = activation; }
  bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }

private:
  int32_t activation_;
  bool active_ = false;
};
