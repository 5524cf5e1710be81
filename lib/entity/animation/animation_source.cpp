/*
 * Computes the phases that drive model animations, from stored values, hit-point damage,
 * simulation time, the clock or a reader function. Sources hold no per-entity data: user phases
 * live as pairs of current and wanted value in the entity's visual state, found by index. SetPhase
 * writes the wanted value, Simulate moves the current one towards it, and GetPhase reads the state
 * it is given.
 */
#include "entity/animation/animation_source.hpp"

#include <cmath>
#include <mutex>
#include <set>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity.hpp"
#include "entity/entity_services.hpp"
#include "model/animation/animation_type.hpp"

namespace {

// Null for a missing entity or an index outside the state's values, so callers must check before
// writing.
AnimationSourceValue* StatePair(Entity* entity, int index) {
  if (!entity) return nullptr;
  AutoArray<AnimationSourceValue>& values = entity->CurrentState().SourceValues();
  return index >= 0 && index < values.Size() ? &values[index] : nullptr;
}

const AnimationSourceValue* StatePair(const EntityVisualState& state, int index) {
  const AutoArray<AnimationSourceValue>& values = state.SourceValues();
  return index >= 0 && index < values.Size() ? &values[index] : nullptr;
}

float Frac(float x) { return x - std::floor(x); }

// Takes off one day at most: 1.25 becomes 0.25, but 2.25 would become 1.25.
float DayFraction(float f) { return f >= 1.0f ? f - 1.0f : f; }

// A missing hit point is reported once per hit-point name and model: the phase is read every
// time the object is drawn. Drawing threads read phases, hence the lock.
void ReportMissingHitPoint(const char* name, const EntityType& type) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::string key = type.GetModelPath().CStr();
  // The newline keeps path and name apart in the key. Names differing only in the case of ASCII
  // letters share one report.
  key += '\n';
  for (const char* c = name; *c; c++) key += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The lock covers just the set; the message is written after it is released.
    if (!reported.insert(key).second) return;
  }
  LogMessage("class HitPoints::%s not found in %s", name, type.GetName().CStr());
}

}  // namespace

void AnimationSource::Animate(Matrix4P& out, const AnimationType& animation, int level, const Entity* entity,
                              const EntityVisualState& state) const {
  animation.GetTransform(out, level, GetPhase(entity, state));
}

void AnimationSourceUserBase::SetPhase(Entity* entity, float value) const {
  AnimationSourceValue* pair = StatePair(entity, userIndex_);
  if (!pair) return;
  pair->phaseWanted = value;
  // Only the wanted value has changed so far; the animator has to run for the phase to follow.
  entity->StartAnimator();
}

void AnimationSourceUser::InitState(Entity* entity) const {
  // Both values start equal, so a new entity has no movement pending.
  if (AnimationSourceValue* pair = StatePair(entity, userIndex_)) *pair = AnimationSourceValue{initPhase_, initPhase_};
}

float AnimationSourceUser::GetPhase(const Entity* entity, const EntityVisualState& state) const {
  const AnimationSourceValue* pair = StatePair(state, userIndex_);
  return pair ? pair->phase : 0.0f;
}

// Returns true while the phase was still moving. At rate 2 and dt 0.1 a step is at most 0.2, so
// going from 0 to 1 takes about five calls, and a further one settles it and returns false.
bool AnimationSourceUser::Simulate(Entity* entity, float dt) const {
  AnimationSourceValue* pair = StatePair(entity, userIndex_);
  if (!pair) return false;
  const float d = pair->phaseWanted - pair->phase;
  // Snapping the last tiny difference stops rounding residue from keeping the animation running.
  if (std::fabs(d) < 1e-6f) {
    pair->phase = pair->phaseWanted;
    return false;
  }
  // A negative dt counts as zero; a negative step would hand clamp reversed bounds.
  const float step = rate_ * std::max(dt, 0.0f);
  pair->phase += std::clamp(d, -step, step);
  return true;
}

float AnimationSourceDirect::GetPhase(const Entity* entity, const EntityVisualState& state) const {
  // The simulation's state, not the drawn one: a wanted phase is set at once, not interpolated.
  const AnimationSourceValue* pair = StatePair(entity ? entity->CurrentState() : state, userIndex_);
  return pair ? pair->phaseWanted : 0.0f;
}

float AnimationSourceHit::GetPhase(const Entity* entity, const EntityVisualState& state) const {
  const EntityType* type = entity ? entity->GetEntityType() : nullptr;
  if (!type) return 0.0f;
  const int index = type->FindHitPointIndex(hitPoint_.CStr());
  // An unknown hit point reads as undamaged, and the report tells why the animation stays still.
  if (index < 0) {
    ReportMissingHitPoint(hitPoint_.CStr(), *type);
    return 0.0f;
  }
  return raw_ ? entity->GetHitDamageRaw(index) : entity->GetHitPointDamage(index);
}

float AnimationSourceTime::GetPhase(const Entity* entity, const EntityVisualState& state) const {
  return static_cast<float>(GEntityServices().SimulationTimeMs()) * 0.001f;
}

// The hand turns twice a day: 0.75 (18:00) gives 1.5, hence phase 0.5.
float ClockHourPhase(float f) { return Frac(2.0f * DayFraction(f)); }
// One turn an hour: 0.53125 (12:45) gives 12.75, hence phase 0.75.
float ClockMinutePhase(float f) { return Frac(24.0f * DayFraction(f)); }
float ClockSecondPhase(float f) {
  // Taking off half before rounding makes the hand tick in whole seconds: 30.7 becomes 30.2, then
  // 30, giving phase 0.5.
  return std::nearbyint(Frac(1440.0f * DayFraction(f)) * 60.0f - 0.5f) / 60.0f;
}

float AnimationSourceClockHour::GetPhase(const Entity* entity, const EntityVisualState& state) const {
  return ClockHourPhase(GEntityServices().TimeOfDay());
}
float AnimationSourceClockMinute::GetPhase(const Entity* entity, const EntityVisualState& state) const {
  return ClockMinutePhase(GEntityServices().TimeOfDay());
}
float AnimationSourceClockSecond::GetPhase(const Entity* entity, const EntityVisualState& state) const {
  return ClockSecondPhase(GEntityServices().TimeOfDay());
}

float AnimationSourceMemberFuncVisualState::GetPhase(const Entity* entity, const EntityVisualState& state) const {
  if (!entity) return 0.0f;
  // The reader takes precedence over the plain function; with neither set the phase is 0.
  if (reader_) return (*reader_)(*entity, state);
  return func_ ? func_(*entity, state) : 0.0f;
}
