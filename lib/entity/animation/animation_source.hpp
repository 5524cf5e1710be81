#pragma once

// Animation sources: what turns an entity (or its visual state) into the value that drives a
// model animation's phase. An entity type binds one source to every animation of its model
// when it builds its model data; all entities of the type share the sources. Sources that need
// per-entity state keep it in the entity's visual state: one {phase, phaseWanted} pair per user
// index that the type handed out (AnimationSourceValue).
//
// Kinds every type knows: user sources (the phase moves toward a wanted phase at a rate), direct
// sources (the wanted phase at once), hit sources (the damage of a hit point), the simulation
// time and the three clock hands, and functors over the visual state ("damage"). Types add
// their own kinds through EntityType::CreateAnimationSource.
//
// Phases are read on the drawing threads (through const calls only); the state is changed on
// the main thread.

#include <cstdint>
#include <memory>
#include <utility>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/io/lserror.hpp"
#include "core/math/matrix4p.hpp"
#include "core/strings/rstring_pool.hpp"

class AnimationType;
class Entity;
class EntityVisualState;

class AnimationSource : public RefCount {
public:
  explicit AnimationSource(const char* name = nullptr) : name_(name) {}
  ~AnimationSource() override = default;

  const RStringPooled& GetName() const { return name_; }

  // Sets the entity's per-source state (nothing by default).
  virtual void InitState(Entity* entity) const {}
  // The source's value for the entity as the visual state shows it.
  virtual float GetPhase(const Entity* entity, const EntityVisualState& state) const = 0;
  // Asks for a phase (nothing by default).
  virtual void SetPhase(Entity* entity, float value) const {}
  // The index of the entity's state pair of user and direct sources, else -1.
  virtual int GetUserIndex() const { return -1; }
  // Advances the per-entity state by dt seconds; true while the phase still moves.
  virtual bool Simulate(Entity* entity, float dt) const { return false; }
  // The animation's transform in a level at this source's phase.
  virtual void Animate(Matrix4P& out, const AnimationType& animation, int level, const Entity* entity,
                       const EntityVisualState& state) const;

private:
  RStringPooled name_;
};

class AnimationSourceUserBase : public AnimationSource {
public:
  AnimationSourceUserBase(const char* name, int userIndex) : AnimationSource(name), userIndex_(userIndex) {}
  // Stores the wanted phase, then lets the entity start its animator.
  void SetPhase(Entity* entity, float value) const override;
  int GetUserIndex() const override { return userIndex_; }

protected:
  int32_t userIndex_;
};

// The current phase, moved toward the wanted one at `rate` phase units a second.
class AnimationSourceUser : public AnimationSourceUserBase {
public:
  AnimationSourceUser(int userIndex, float rate, float initPhase)
      : AnimationSourceUserBase(nullptr, userIndex), rate_(rate), initPhase_(initPhase) {}
  void InitState(Entity* entity) const override;
  float GetPhase(const Entity* entity, const EntityVisualState& state) const override;
  bool Simulate(Entity* entity, float dt) const override;
  float GetRate() const { return rate_; }
  float GetInitPhase() const { return initPhase_; }

private:
  float rate_;
  float initPhase_;
};

// The wanted phase at once, read from the entity's current (simulation) state whatever state
// is drawn.
class AnimationSourceDirect : public AnimationSourceUserBase {
public:
  using AnimationSourceUserBase::AnimationSourceUserBase;
  float GetPhase(const Entity* entity, const EntityVisualState& state) const override;
};

// A hit point's damage: raw, or at least the entity's total damage past 0.8 stretched to 0..1.
// An unknown hit point gives 0; "class HitPoints::%s not found in %s" is reported once per name
// and model.
class AnimationSourceHit : public AnimationSource {
public:
  // Named by the `source` text that made it.
  AnimationSourceHit(const char* name, const char* hitPoint, bool raw)
      : AnimationSource(name), hitPoint_(hitPoint), raw_(raw) {}
  float GetPhase(const Entity* entity, const EntityVisualState& state) const override;

private:
  RStringPooled hitPoint_;
  uint8_t raw_;
};

// The simulation time in seconds.
class AnimationSourceTime : public AnimationSource {
public:
  using AnimationSource::AnimationSource;
  float GetPhase(const Entity* entity, const EntityVisualState& state) const override;
};

// The clock hands as fractions of a turn: the hour hand turns twice a day, the minute hand once
// an hour, the second hand once a minute in whole seconds.
class AnimationSourceClockHour : public AnimationSource {
public:
  using AnimationSource::AnimationSource;
  float GetPhase(const Entity* entity, const EntityVisualState& state) const override;
};
class AnimationSourceClockMinute : public AnimationSource {
public:
  using AnimationSource::AnimationSource;
  float GetPhase(const Entity* entity, const EntityVisualState& state) const override;
};
class AnimationSourceClockSecond : public AnimationSource {
public:
  using AnimationSource::AnimationSource;
  float GetPhase(const Entity* entity, const EntityVisualState& state) const override;
};

// A reader of a value of the animated entity over one of its visual states.
class AnimatedMemberFuncVisualState {
public:
  virtual ~AnimatedMemberFuncVisualState() = default;
  virtual float operator()(const Entity& animated, const EntityVisualState& state) const = 0;
};

// The member-function adapter: a const member function of a class (a vehicle, a weapon's
// holder) over its kind of visual state, called on the animated entity seen as that class.
// 0 when the entity is not of that class or the state not of that kind.
template <class Class, class State = EntityVisualState, class Animated = Entity>
class ConstMembFunc1 : public AnimatedMemberFuncVisualState {
public:
  using Reader = float (Class::*)(const State& state) const;
  explicit ConstMembFunc1(Reader reader) : reader_(reader) {}
  float operator()(const Entity& animated, const EntityVisualState& state) const override {
    const auto* part = dynamic_cast<const Animated*>(&animated);
    const auto* object = part ? dynamic_cast<const Class*>(part) : nullptr;
    const auto* own = dynamic_cast<const State*>(&state);
    return object && own && reader_ ? (object->*reader_)(*own) : 0.0f;
  }

private:
  Reader reader_;
};

// A value read by a function of the entity over its visual state: a plain function, or a
// member-function adapter that the source owns.
class AnimationSourceMemberFuncVisualState : public AnimationSource {
public:
  using Func = float (*)(const Entity& entity, const EntityVisualState& state);
  // Unnamed: a bound one is never found again by a source name.
  explicit AnimationSourceMemberFuncVisualState(Func func) : func_(func) {}
  explicit AnimationSourceMemberFuncVisualState(std::unique_ptr<AnimatedMemberFuncVisualState> reader)
      : reader_(std::move(reader)) {}
  float GetPhase(const Entity* entity, const EntityVisualState& state) const override;

private:
  Func func_ = nullptr;
  std::unique_ptr<AnimatedMemberFuncVisualState> reader_;
};

// The hand values of a time of day (a fraction of a day; 1 and above count one day less).
float ClockHourPhase(float dayFraction);
float ClockMinutePhase(float dayFraction);
float ClockSecondPhase(float dayFraction);

// The state pairs of an entity's animation sources in a save archive: the class `name` with
// "items" (the count) and one class "Item%d" per pair holding "phase" and "phaseWanted " (the
// key ends in a blank), both 0 by default and from archive version 1. The first error ends the
// transfer. Loading copies the pairs that fit into the list as it is (its length is the type's);
// a missing class leaves the list unchanged. Nothing is written for an empty list.
struct AnimationSourceValue;
class ParamArchive;
LSError SerializeAnimationStates(ParamArchive& ar, const char* name, AutoArray<AnimationSourceValue>& pairs);
