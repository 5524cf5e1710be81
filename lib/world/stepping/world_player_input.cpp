// The player's input as the soldier's control reads it: the input layer's actions (looked up
// by name once), its poll number, and whether the world's player person may act now.

#include <algorithm>

#include "app/frame_loop.hpp"
#include "app/input/difficulty_settings.hpp"
#include "app/input/input.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/car/car_pilots.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "world/camera/camera_shake.hpp"
#include "world/world.hpp"

namespace {

// Connects the global input layer and the world's state to the input interfaces that soldiers,
// cars, helicopters and the steered bird read. The adapters resolve their action names in their
// constructors and keep the ids in arrays, so a later read is an index and a query to GInput(). An
// id of kNoUserAction mostly reads as 0 or not pressed. Whether the user's input is switched on is
// handled in two ways: the bird's Keys() tests it itself, while the car and helicopter adapters
// only report it through Suspended(). The adapters keep a plain reference to the world, so it must
// outlive them.
class WorldPlayerInput final : public PlayerControlInput {
public:
  // The enumerator's value is the array index, so the control actions have to run from 0 to
  // PCACount - 1 without gaps. An action not found here stays kNoUserAction for the adapter's
  // whole life.
  explicit WorldPlayerInput(World& world) : world_(world) {
    for (int i = 0; i < PCACount; i++) actions_[i] = FindUserAction(PlayerControlActionName(PlayerControlAction(i)));
  }
  unsigned PollNumber() const override { return GInput().PollNumber(); }
  // Turns false as soon as the user's input is switched off, while IsPlayerPerson stays true, so a
  // caller can tell the player's own soldier being held from a soldier that is not the player's.
  bool ControlsSoldier(const Man& man) const override {
    return world_.GetPlayerPerson() == &man && world_.IsUserInputEnabled() && man.IsLocal();
  }
  bool IsPlayerPerson(const Man& man) const override { return world_.GetPlayerPerson() == &man && man.IsLocal(); }
  bool InputSuspended() const override { return !world_.IsUserInputEnabled(); }
  float Value(PlayerControlAction action) override {
    const UserAction ua = actions_[action];
    return ua == kNoUserAction ? 0.0f : GInput().GetActionValue(ua);
  }
  bool Triggered(PlayerControlAction action) override {
    const UserAction ua = actions_[action];
    return ua != kNoUserAction && GInput().IsActionTriggered(ua, true);
  }
  float Axis(PlayerControlAction positive, PlayerControlAction negative, float zoom) override {
    const UserAction p = actions_[positive], n = actions_[negative];
    // With one side missing no difference can be formed, so the base class's axis answers instead.
    if (p == kNoUserAction || n == kNoUserAction) return PlayerControlInput::Axis(positive, negative, zoom);
    // The axis as Input::GetActionAxis makes it (the curve of the side pressed), but like the
    // control's plain values it leaves the codes unmarked for later readers of the frame.
    Input& input = GInput();
    const ActionValue a = input.GetActionValueRaw(p, true, false, 1.0f, 1);
    const ActionValue b = input.GetActionValueRaw(n, true, false, 1.0f, 1);
    // With the negative side at rest the positive one passes through whole, keeping its own
    // offset, scale and curve.
    if (b.value <= 0) return a.Evaluate(zoom);
    // The positive side's curve wins when both are pressed: 0.75 against 0.25 gives 0.5 on a's
    // curve. With a at 0 and b at 0.5 the value is -0.5 on b's curve.
    const ActionValue& source = a.value > 0 ? a : b;
    ActionValue axis;
    axis.value = a.value - b.value;
    axis.offset = 0;
    axis.scale = source.scale;
    axis.curve = source.curve;
    return axis.Evaluate(zoom);
  }
  int CameraType() const override { return world_.GetCameraType(); }
  int PreviousCameraType() const override { return world_.GetPreviousCameraType(); }
  float CameraBlend() const override { return world_.GetCameraBlend(); }
  float RecoilCoef() const override { return GDifficultySettings.GetRecoilCoef(); }
  void AimDeadZone(float& horizontal, float& vertical) const override {
    GDifficultySettings.GetAimDeadZone(horizontal, vertical);
  }
  float HeadBobOption() const override { return GDifficultySettings.headBob; }
  bool FreeLook() const override { return world_.IsFreeLook(); }
  // A running camera effect (a scripted scene) holds the controls.
  bool SceneControlled() const override { return world_.GetCameraEffect() != nullptr; }
  bool LookAroundToggle() const override { return FrameLookAroundToggle(); }
  bool IsCameraOn(const Man& man) const override { return world_.GetCameraObject() == &man; }
  // Compares the person of the camera's brain, where IsCameraOn compares the camera object itself.
  // Without a brain the answer is false.
  bool IsCameraOnPerson(const Man& man) const override {
    const AIBrain* brain = world_.GetCameraBrain();
    return brain && brain->GetPerson() == &man;
  }
  // The impulse becomes a camera-shake source of the player's fire that lasts the step and the
  // frame after it (the world ages its sources after the soldiers' step).
  void ShakeCamera(float strengthX, float strengthY, float dt) override {
    // The stronger direction counts, not the sum: 0.2 and 0.5 shake with 0.5.
    const float power = std::max(strengthX, strengthY);
    // A step of 0 would add a source with no duration.
    if (power <= 0.0f || dt <= 0.0f) return;
    world_.GetCameraShake().AddSource(kShakePlayerFire, power, 2.0f * dt, GCameraShakeConfig.defaultFrequency, nullptr);
  }

private:
  World& world_;
  UserAction actions_[PCACount];
};

// The driving keys of a car the world's player person drives.
class WorldCarDriverInput final : public CarDriverInput {
public:
  explicit WorldCarDriverInput(World& world) : world_(world) {
    // The order is a contract with Keys(), which reads the values by position: 0 is forward, 8 is
    // turbo. The array takes its size from the list, so the compiler does not compare it with
    // kKeys; change both together.
    const char* const names[] = {"CarForward", "CarBack", "CarFastForward", "CarSlowForward", "CarLeft",
                                 "CarRight",   "CarWheelLeft", "CarWheelRight", "VehicleTurbo"};
    for (int i = 0; i < kKeys; i++) actions_[i] = FindUserAction(names[i]);
    // Stored in pairs, positive side first: 0 and 1 for the horizontal axis, 2 and 3 for the
    // vertical.
    const char* const aims[] = {"CarAimRight", "CarAimLeft", "CarAimUp", "CarAimDown"};
    for (int i = 0; i < 4; i++) aims_[i] = FindUserAction(aims[i]);
    fire_ = FindUserAction("Fire");
  }
  // Does not look at whether the user's input is on. Keys() does not either and goes on returning
  // held keys, so the caller has to ask Suspended() as well.
  bool ControlsDriver(const Entity& driver) const override {
    return world_.GetPlayerPerson() == &driver && driver.IsLocal();
  }
  bool ControlsCommander(const Entity& person) const override {
    return world_.GetPlayerPerson() == &person && person.IsLocal();
  }
  float FireKey() override { return fire_ == kNoUserAction ? 0.0f : GInput().GetActionValue(fire_); }
  // Right and up are positive. A missing side gives 0 here, without the base class fallback of the
  // soldier's axis, and the zoom is fixed at 1.
  float AimAxis(bool vertical) override {
    const UserAction positive = aims_[vertical ? 2 : 0], negative = aims_[vertical ? 3 : 1];
    if (positive == kNoUserAction || negative == kNoUserAction) return 0.0f;
    return GInput().GetActionAxis(positive, negative).Evaluate(1.0f);
  }
  bool VehicleAimActive() const override { return world_.VehicleAimActive(); }
  int CameraType() const override { return world_.GetCameraType(); }
  bool Suspended() const override { return !world_.IsUserInputEnabled(); }
  // Opposite keys are not cancelled against each other: with forward and back both held, both
  // values reach the caller.
  CarKeys Keys() override {
    float v[kKeys];
    for (int i = 0; i < kKeys; i++) v[i] = actions_[i] == kNoUserAction ? 0.0f : GInput().GetActionValue(actions_[i]);
    CarKeys keys;
    keys.forward = v[0];
    keys.back = v[1];
    keys.fastForward = v[2];
    keys.slowForward = v[3];
    keys.left = v[4];
    keys.right = v[5];
    keys.wheelLeft = v[6];
    keys.wheelRight = v[7];
    keys.turbo = v[8];
    return keys;
  }

private:
  static constexpr int kKeys = 9;
  World& world_;
  UserAction actions_[kKeys];
  UserAction aims_[4];
  UserAction fire_ = kNoUserAction;
};

// The helicopter keys of a helicopter the world's player person flies.
class WorldHeliPilotInput final : public HeliPilotInput {
public:
  explicit WorldHeliPilotInput(World& world) : world_(world) {
    // The order of kHeliKeyNames must match the field table in Keys(), as only the index joins a
    // name to its field.
    for (int i = 0; i < kKeys; i++) actions_[i] = FindUserAction(kHeliKeyNames[i]);
  }
  bool ControlsDriver(const Entity& driver) const override {
    return world_.GetPlayerPerson() == &driver && driver.IsLocal();
  }
  bool Suspended() const override { return !world_.IsUserInputEnabled(); }
  HeliKeys Keys() override {
    float v[kKeys];
    for (int i = 0; i < kKeys; i++) v[i] = actions_[i] == kNoUserAction ? 0.0f : GInput().GetActionValue(actions_[i]);
    HeliKeys keys;
    // Entry i receives the value of name i. A table shorter than kKeys would still compile, with
    // null pointers at its end that the loop below writes through.
    float* const fields[kKeys] = {&keys.forceCommanding, &keys.up,          &keys.down,        &keys.left,
                                  &keys.right,           &keys.cyclicLeft,  &keys.cyclicRight, &keys.rudderLeft,
                                  &keys.rudderRight,     &keys.forward,     &keys.back,        &keys.fastForward,
                                  &keys.throttlePos,     &keys.throttleNeg, &keys.turbo,
                                  &keys.aimLeft,         &keys.aimRight,    &keys.aimUp,       &keys.aimDown};
    for (int i = 0; i < kKeys; i++) *fields[i] = v[i];
    return keys;
  }

private:
  static constexpr int kKeys = 19;
  World& world_;
  UserAction actions_[kKeys];
};

// The keys of the bird the user steers by hand (none while the user's input is off).
class WorldSeaGullPilotInput final : public SeaGullPilotInput {
public:
  explicit WorldSeaGullPilotInput(World& world) : world_(world) {
    // Same order as the field table in Keys(): "HeliLeft" at index 8 feeds bankLeft,
    // "HeliCyclicLeft" at index 6 feeds cyclicLeft. A name left out would leave a null pointer for
    // the lookup.
    static const char* const kNames[kKeys] = {"SeagullForward",  "SeagullBack",    "SeagullFastForward", "VehicleTurbo",
                                              "SeagullUp",       "SeagullDown",    "HeliCyclicLeft",     "HeliCyclicRight",
                                              "HeliLeft",        "HeliRight",      "HeliRudderLeft",     "HeliRudderRight",
                                              "AimLeft",         "AimRight",       "AimUp",              "AimDown",
                                              "LookLeftCont",    "LookRightCont",  "LookUpCont",         "LookDownCont"};
    for (int i = 0; i < kKeys; i++) actions_[i] = FindUserAction(kNames[i]);
    fire_ = FindUserAction("Fire");
  }
  SeaGullKeys Keys() override {
    SeaGullKeys keys;
    // Returns the default-constructed keys, so the defaults of SeaGullKeys have to mean that
    // nothing is pressed.
    if (!world_.IsUserInputEnabled()) return keys;
    float* const fields[kKeys] = {&keys.forward,    &keys.back,        &keys.fastForward, &keys.turbo,
                                  &keys.up,         &keys.down,        &keys.cyclicLeft,  &keys.cyclicRight,
                                  &keys.bankLeft,   &keys.bankRight,   &keys.rudderLeft,  &keys.rudderRight,
                                  &keys.aimLeft,    &keys.aimRight,    &keys.aimUp,       &keys.aimDown,
                                  &keys.lookLeft,   &keys.lookRight,   &keys.lookUp,      &keys.lookDown};
    for (int i = 0; i < kKeys; i++) *fields[i] = actions_[i] == kNoUserAction ? 0.0f : GInput().GetActionValue(actions_[i]);
    // Fire is a yes or no from the trigger test, unlike the car's FireKey, which passes on the
    // action's value.
    keys.fire = fire_ != kNoUserAction && GInput().IsActionTriggered(fire_);
    return keys;
  }

private:
  static constexpr int kKeys = 20;
  World& world_;
  UserAction actions_[kKeys];
  UserAction fire_;
};

}  // namespace

std::unique_ptr<SeaGullPilotInput> MakeWorldSeaGullPilotInput(World& world) {
  return std::make_unique<WorldSeaGullPilotInput>(world);
}

std::unique_ptr<HeliPilotInput> MakeWorldHeliPilotInput(World& world) {
  return std::make_unique<WorldHeliPilotInput>(world);
}

// Depends on the camera object alone, not on the player or a vehicle. The car adapter's method of
// the same name forwards to this.
bool World::VehicleAimActive() const { return GetCameraObject() != nullptr; }

std::unique_ptr<CarDriverInput> MakeWorldCarDriverInput(World& world) {
  return std::make_unique<WorldCarDriverInput>(world);
}

// The caller owns the result. Making one looks up PCACount names, so it is meant to be kept rather
// than made for each read.
std::unique_ptr<PlayerControlInput> MakeWorldPlayerInput(World& world) { return std::make_unique<WorldPlayerInput>(world); }
