/*
 * The visibility lookup runs only when the target or the flag changes; repeated calls with the
 * same pair just compare.
 */
#include "sim/ai/targets/target_link.hpp"

#include "entity/entity.hpp"
#include "sim/ai/targets/sensor_list.hpp"

void TargetLink::Update(const Entity* owner, Entity* target, bool flag, const SensorList* tracker) {
  if (target == target_.GetLink() && flag == flag_) return;
  target_ = target;
  flag_ = flag;
  visibility_ = target && tracker ? tracker->GetVisibility(owner, target) : 1.0f;
}
