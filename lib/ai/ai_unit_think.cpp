#include <cmath>

#include "ai/ai_unit.hpp"
#include "core/math/random_generator.hpp"

float NVGogglesThreshold(int id, float general) {
  float t = static_cast<float>(id) * 0.02f + 0.5f - 0.2f * general;
  if (t <= 0.3f) t = 0.3f;
  if (t >= 0.7f) t = 0.7f;
  return t;
}

float IdleHeadSweepSide(int seed, int32_t nowMs) {
  const int32_t cycle = ((nowMs % 20000) + 20000) % 20000;
  const float t = static_cast<float>(cycle) * 0.00005f;
  const float s = static_cast<float>(seed & 15) * (1.0f / 15.0f);
  return (2.0f * std::fabs(s + t - 0.5f) - 0.5f) * 3.0f;
}

int32_t AIUnit::DrawThinkPhase() {
  const int32_t ms = static_cast<int32_t>(GRandGen.RandomValue() * 1000.0f);
  return ms < 0 ? 0 : ms > 999 ? 999 : ms;
}

bool AIUnit::Think(int level) {
  // A unit another machine simulates is thought for there.
  if (!IsLocal()) return false;
  if (!IsAlive() || !GetSubgroup()) return false;
  if (now > expensiveThinkTime_) {
    // The next whole second of the clock plus the unit's phase.
    const int32_t ms = now.Ms();
    expensiveThinkTime_ = Time(ms - ms % 1000 + 1000 + expensiveThinkFrac_);
  }
  return false;
}

bool AISubgroup::ThinkUnits(int level) {
  bool any = false;
  for (int i = 0; i < units_.Size(); i++) {
    // A unit's think may take it out of the subgroup; it lives until its step ends.
    Ref<AIUnit> unit(units_[i].GetLink());
    if (unit && unit->GetPerson() && unit->Think(level)) any = true;
  }
  return any;
}
