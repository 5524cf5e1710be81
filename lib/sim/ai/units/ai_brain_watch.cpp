// What a unit watches: a knowledge, a glance at one, or a position.

#include "sim/ai/ai_enums.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"

void AIBrain::SetWatchTarget(TargetNormal* target, bool glance) {
  if (glance) {
    glanceTarget_ = target;
    watchMode_ = WMTgtGlance;
  } else {
    watchTarget_ = target;
    watchMode_ = WMTgt;
  }
}

void AIBrain::SetWatchPosition(const Vector3& position, bool glance) {
  watchPosition_ = position;
  watchMode_ = glance ? WMPosGlance : WMPos;
}

void AIBrain::ResetWatch() {
  watchTarget_ = nullptr;
  glanceTarget_ = nullptr;
  watchMode_ = WMNo;
}

const TargetNormal* AIBrain::GetWatchTarget() const { return watchTarget_.GetLink(); }
const TargetNormal* AIBrain::GetGlanceTarget() const { return glanceTarget_.GetLink(); }
