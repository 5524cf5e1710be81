#pragma once

// TargetLink: a unit's link to the object it targets, with the flag it was targeted with and
// how visible the target is to the link's owner. The link shares the target's link tracker, so
// it reads null once the target is gone; the visibility is taken from the sensor matrix when
// the target or the flag changes.
//
// Main thread only.

#include "core/containers/soft_link.hpp"

class Entity;
class SensorList;

class TargetLink {
public:
  // When the target or the flag differs from the stored ones: the link is re-pointed, the flag
  // stored and the visibility recomputed from the tracker for the owner (1 without a target,
  // and without a tracker). Nothing changes otherwise.
  void Update(const Entity* owner, Entity* target, bool flag, const SensorList* tracker);

  Entity* GetTarget() const { return target_.GetLink(); }
  bool GetFlag() const { return flag_; }
  float GetVisibility() const { return visibility_; }

private:
  SoftLink<Entity> target_;
  bool flag_ = false;
  float visibility_ = 1.0f;
};
