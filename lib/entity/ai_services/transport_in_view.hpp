#pragma once

// The transport a soldier looks at: visited over the entities of the world's Vehicles list, the
// functor keeps the transport that best lies along the view line, scored by its look-at
// priority, how close it is to the view axis and to the eye, and whether it faces the eye. The
// soldier's view-distance query uses the result.
//
// Main thread only.

#include <functional>

#include "core/math/vector3.hpp"

class Entity;

class TransportInView {
public:
  // The look-at priority of a transport (the world's; larger is more interesting).
  using Priority = std::function<float(const Entity&)>;

  // view: the view direction (unit); eye: the eye position; skip: the soldier's own entity;
  // closeness in 0..1 (the weight of nearness; 0 takes distance as nearly irrelevant); facing:
  // the weight of a transport turned towards the eye; minDistance: nearer transports are
  // skipped; viewTangent: the scene camera's vertical view tangent.
  TransportInView(const Vector3& view, const Vector3& eye, const Entity* skip, float closeness, float facing,
                  float minDistance, float viewTangent, Priority priority);

  // Scores one entity of the list (only transports count).
  void operator()(Entity* entity);

  // The best transport so far (the earliest of equal scores), or null.
  Entity* Best() const { return best_; }
  float BestScore() const { return bestScore_; }
  // The distance bias: 1 / closeness - 1, or 100,000 for a closeness of 0.
  float DistanceBias() const { return bias_; }

private:
  Vector3 view_;
  Vector3 eye_;
  const Entity* skip_;
  float facing_;
  float minDistance_;
  float coneAngle_;
  float bias_;
  Priority priority_;
  Entity* best_ = nullptr;
  float bestScore_ = 0.0f;
};
