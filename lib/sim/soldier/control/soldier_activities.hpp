#pragma once

// A soldier's get-in: the activity that waits for the vehicle, plays the get-in move with a
// context whose events drive it, fades the viewer's screen to black and seats the soldier;
// the animation context that carries the activity's events with the move; and the activities
// of a user action and of opening the gear, which wait for their move's action point.
//
// Life of a get-in: StartGetIn (repeated until the vehicle is ready) -> WaitForAnimation ->
// "anim" -> WaitForAnimationEnd -> (0.25 s before the move ends, or "getIn") -> FadeOut (4 per
// second) -> FinishGetIn -> end; "cancel" ends it before FinishGetIn. While it lasts the
// soldier's control is disabled.
//
// Main thread only.

#include <cstdint>

#include "core/containers/llink.hpp"
#include "core/containers/soft_link.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity.hpp"
#include "entity/entity_activity.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/soldier/moves/moves_type.hpp"

class Entity;
class Man;
class Object;
class Person;

// What a get-in needs of its vehicle; the vehicles install theirs at start-up. Positions are
// the get-in action types: 1 commander, 2 driver, 3 pilot, 4 gunner, 5 cargo, 6 turret.
class GetInVehicleFunctions {
public:
  virtual ~GetInVehicleFunctions() = default;
  // Whether the position can be taken now (the vehicle may stop for it meanwhile).
  virtual bool PrepareGetIn(Entity& vehicle, int position, int cargoIndex) = 0;
  // The soldier's move action that gets him into the position ("getInAction" of a driver,
  // the "cargoGetInAction" entry of a cargo seat with the index clamped); empty for none.
  virtual RStringCT GetInActionName(const Entity& vehicle, int position, int cargoIndex) = 0;
  // Seats the soldier.
  virtual void FinishGetIn(Entity& vehicle, Person& soldier, int position, int cargoIndex) = 0;
  // While the camera's soldier gets in: asks for what the position's view inside needs.
  virtual void PreloadGetInView(Entity& vehicle, int position) {}
};
// Installs the vehicles' functions (null: none, so no vehicle is ever ready); the previous.
GetInVehicleFunctions* SetGetInVehicleFunctions(GetInVehicleFunctions* functions);
GetInVehicleFunctions* GetGetInVehicleFunctions();

// One event of an animation context: the activity it drives (linked, not held) and the state
// it reports to it.
struct ActivityEventAnimation {
  LLink<EntityActivity> activity;
  int32_t state = 0;
  // "State" and the sub-class "activity" holding the activity's "activityType". A loaded event
  // points to no activity; the type it names is kept for the activity to find it again.
  LSError Serialize(ParamArchive& ar, RStringCT& loadedType);
};

// The context of a move that drives an activity: "anim" (state 0) when the move begins,
// "cancel" (1) when it is dropped, "getIn" (2) at its action point. The activity is linked,
// not held: once it has gone the events do nothing.
class ActionContextAnimation : public ActionContextBase {
public:
  ActionContextAnimation() { SetStates(); }
  ActionContextAnimation(EntityActivity* activity, int32_t kind) {
    function = kind;
    SetStates();
    Bind(activity);
  }
  void NotifyAnim() override { Fire(anim_); }
  void NotifyCancel() override { Fire(cancel_); }
  void Perform() override { Fire(getIn_); }
  EntityActivity* GetActivity() const { return getIn_.activity.GetLink(); }
  void Bind(EntityActivity* activity) {
    anim_.activity = activity;
    getIn_.activity = activity;
    cancel_.activity = activity;
  }
  // The activity type a loaded context's events named (empty for a live one or none).
  const RStringCT& GetLoadedActivityType() const { return loadedType_; }
  // "type" = "animation", "function" and the events "anim", "getIn" and "cancel". A user
  // action's context saves as this class and loads as it.
  LSError Serialize(ParamArchive& ar) override;

private:
  void SetStates() {
    anim_.state = 0;
    cancel_.state = 1;
    getIn_.state = 2;
  }
  static void Fire(const ActivityEventAnimation& event) {
    if (EntityActivity* activity = event.activity.GetLink()) activity->OnEvent(event.state);
  }
  ActivityEventAnimation anim_;
  ActivityEventAnimation getIn_;
  ActivityEventAnimation cancel_;
  RStringCT loadedType_;
};

class ActivityGetIn : public EntityActivity {
public:
  // The state functions by their saved index; -1 is none (the activity has ended).
  enum Simulation : int32_t {
    kNoSimulation = -1,
    kStartGetIn = 0,
    kWaitForAnimation = 1,
    kWaitForAnimationEnd = 2,
    kFadeOut = 3,
    kFinishGetIn = 4
  };
  enum DrawState : int32_t { kNoDraw = -1, kDrawNothing = 0, kDrawFade = 1 };

  ActivityGetIn() = default;
  ActivityGetIn(Entity* vehicle, int position, int cargoIndex);

  bool Simulate(Entity& entity, float deltaT, int precision) override;
  bool DisablesControl() const override { return true; }
  void OnEvent(int state) override;
  // Black over the screen at the fade's opacity (alpha rounded to 8 bits; nothing at 0).
  void Draw(Engine& engine) const override;
  const char* GetClassName() const override { return "GetIn"; }
  // "vehicle", "position", "cargoIndex", "State" ("simulation", "draw") and "fadeOut".
  LSError Serialize(ParamArchive& ar) override;

  Entity* GetVehicle() const;
  int GetPosition() const { return position_; }
  int GetCargoIndex() const { return cargoIndex_; }
  float GetFadeOut() const { return fadeOut_; }
  Simulation GetSimulation() const { return simulation_; }
  DrawState GetDrawState() const { return draw_; }
  // After loading: the events of the soldier's first pending get-in context that points to no
  // activity come back to this one; without one a get-in waiting for its move starts it again
  // from the vehicle's answer (so it goes on and gives control back).
  void Rebind(Man& soldier);
  bool IsUnbound() const { return unbound_; }

  static void Register();

private:
  void SetState(Simulation simulation, DrawState draw) {
    simulation_ = simulation;
    draw_ = draw;
  }
  SoftLink<Object> vehicle_;
  int position_ = 0;
  int cargoIndex_ = -1;
  float fadeOut_ = 0.0f;
  Simulation simulation_ = kStartGetIn;
  DrawState draw_ = kDrawNothing;
  // Loaded and not yet given its context back.
  bool unbound_ = false;
};

// The context of a user action's move: an animation context (function 4) that also names the
// action's type. It saves as the animation context it derives from.
class ActionContextUIAction : public ActionContextAnimation {
public:
  ActionContextUIAction(EntityActivity* activity, int32_t kind, int32_t actionType)
      : ActionContextAnimation(activity, kind), actionType(actionType) {}
  int32_t actionType = 0;
};

// A soldier performs a user action when its move reaches the action point: StartAction ->
// "getIn" -> PerformAction (the action's target performs it for the soldier's brain) -> end;
// "cancel" ends it without the action.
class ActivityUIAction : public EntityActivity {
public:
  enum Simulation : int32_t { kNoSimulation = -1, kNothing = 0, kStartAction = 1, kPerformAction = 2 };

  ActivityUIAction() = default;
  explicit ActivityUIAction(const Action& action);

  bool Simulate(Entity& entity, float deltaT, int precision) override;
  void OnEvent(int state) override;
  const char* GetClassName() const override { return "UIAction"; }
  // "action" (the type by name, the target, and a weapon or magazine name) and "state"
  // ("simulation", "draw").
  LSError Serialize(ParamArchive& ar) override;

  const Action* GetAction() const { return action_.GetRef(); }
  Simulation GetSimulation() const { return simulation_; }
  // After loading: the events of the soldier's first pending user-action context that points
  // to no activity come back to this one; without one an action still waiting for its move's
  // events ends (nothing would ever carry it out).
  void Rebind(Man& soldier);
  bool IsUnbound() const { return unbound_; }

  static void Register();

private:
  bool unbound_ = false;
  Ref<Action> action_;
  Simulation simulation_ = kStartAction;
  // A loaded action waits for its target's link (the second pass) before it is made again.
  int32_t loadedType_ = 0;
  SoftLink<Object> loadedTarget_;
  RStringCT loadedName_;
};

// A soldier opens the gear of a container (Gear) or a bag (OpenBag) when the move reaches its
// action point: PrepareDialog -> "getIn" -> OpenDialog -> end; "cancel" ends it. OpenDialog has
// the target perform the action for the soldier's unit, which opens the gear display (for the
// player) or counts his gear as closed at once. A saved gear activity is not made again (its
// class is not registered).
// After loading a soldier: each loaded get-in and user action, in list order, takes back its
// context's events.
void BindLoadedActivityContexts(Man& soldier);

class ActivityGear : public EntityActivity {
public:
  enum Simulation : int32_t { kNoSimulation = -1, kNothing = 0, kPrepareDialog = 1, kOpenDialog = 2 };

  ActivityGear(Entity* target, int kind) : target_(target), kind_(kind) {}

  bool Simulate(Entity& entity, float deltaT, int precision) override;
  void OnEvent(int state) override;
  const char* GetClassName() const override { return "Gear"; }

  Entity* GetTarget() const;
  int GetKind() const { return kind_; }
  Simulation GetSimulation() const { return simulation_; }

private:
  SoftLink<Object> target_;
  int kind_ = 0;
  Simulation simulation_ = kPrepareDialog;
};
