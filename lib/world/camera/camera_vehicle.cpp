#include "world/camera/camera_vehicle.hpp"

#include <algorithm>
#include <cmath>

#include <cstdio>
#include <string>

#include "app/diagnostics/server_console.hpp"
#include "app/input/input.hpp"
#include "app/report_file.hpp"
#include "platform/os/file.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/values/game_value.hpp"
#include "terrain/landscape.hpp"
#include "world/time/clock.hpp"
#include "world/world.hpp"

namespace {
// A camera never sinks closer to the ground than this, metres.
constexpr float kHolderMinHeightAboveGround = 0.2f;
// Where a reset target is put along the view, metres.
constexpr float kResetTargetDistance = 100000.0f;

float HolderClamp(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }
float GroundY(const Vector3& p) { return TheLandscape ? TheLandscape->SurfaceY(p.x, p.z) : 0.0f; }

UserAction ActionNamed(const char* name) { return FindUserAction(name); }
float InputValue(UserAction action) { return action == kNoUserAction ? 0.0f : GInput().GetActionValue(action); }
bool Triggered(UserAction action) { return action != kNoUserAction && GInput().IsActionTriggered(action); }
// A press of the key in this frame; the press is consumed.
bool TakeKeyPress(int scanCode) {
  InputKeyState& key = GInput().state.keys[scanCode];
  if (!key.pressed) return false;
  key.pressed = false;
  return true;
}

// A frame looking along `direction` with the world up.
Matrix3 HolderLookAlong(const Vector3& direction) {
  Matrix3 o;
  o.SetDirectionAndUp(direction, Vector3(0, 1, 0));
  return o;
}
void NoObjectScriptValue(Object*, GameValue& value) { value = GameValue(); }

// The folder of "clipboard.txt": the local settings folder with a separator, created when
// needed; without one the file name alone.
std::string ClipboardFilePath() {
  char folder[1024];
  if (!GetLocalSettingsDirectory(folder, sizeof(folder)) || folder[0] == 0) return "clipboard.txt";
  std::string path(folder);
  if (path.back() != '/' && path.back() != '\\') path += '/';
  platform::CreateFolders(path);
  return path + "clipboard.txt";
}
}  // namespace

void (*GCameraObjectScriptValue)(Object* object, GameValue& value) = NoObjectScriptValue;

// ---- CameraVehicle

CameraVehicle::CameraVehicle(EntityType* type) : CameraHolder(type) {}

void CameraVehicle::Command(const char* command) {
  if (EqualTextNoCase(command, "inertia on")) {
    inertia_ = true;
  } else if (EqualTextNoCase(command, "inertia off")) {
    inertia_ = false;
  } else {
    CameraHolder::Command(command);
  }
}

void CameraVehicle::Commit(float time) {
  // 1. The commit's span.
  commitStart_ = now;
  const Time end = now + time;
  acceleration_ = 0.001f;
  accelerationTime_ = 0.0f;

  // 2. Position; a cut of more than 5 m drops what was kept for the old view.
  if (setFlags_.position) {
    if (time <= 0.0f && (setPars_.position - goalPosition_).SquareSize() > 25.0f && TheWorld) {
      TheWorld->GetScene().ReleaseCameraLists();
      TheWorld->ResetLightingState();
    }
    goalPosition_ = setPars_.position;
    positionEnd_ = end;
    setFlags_.position = false;
    if (inertia_ && time > 0.0f) {
      // Accelerate, cruise and brake: a = 4 d / T^2 at least reaches the goal with no cruise.
      const float d = Position().Distance(goalPosition_);
      acceleration_ = std::max(0.001f, 4.0f * d / (time * time));
      const float f = time * time - 4.0f * d / acceleration_;
      accelerationTime_ = f >= 0.0f ? (time - std::sqrt(f)) * 0.5f : time * 0.5f;
    }
  }
  // 3. Target.
  if (setFlags_.target) {
    previousTarget_ = currentTarget_;
    currentTarget_ = setPars_.target;
    targetChangeEnd_ = end;
    targetChangeStart_ = now;
    setFlags_.target = false;
  }
  // 4. Fov range.
  if (setFlags_.fovRange) {
    fovEnd_ = end;
    goalFovMin_ = setPars_.fovMin;
    goalFovMax_ = setPars_.fovMax;
    setFlags_.fovRange = false;
  }
  // 5. Focus.
  if (setFlags_.focus) {
    focusEnd_ = end;
    goalFocusBlur_ = setPars_.focusBlur;
    goalFocusDistance_ = setPars_.focusDistance;
    setFlags_.focus = false;
  }
  // 6-7.
  commitEnd_ = std::max(commitEnd_, end);
  if (time <= 0.0f) Simulate(0.0f, 0);
}

void CameraVehicle::CommitPrepared(float time) {
  CopyPrepared();
  Commit(time);
  preloadEnd_ = std::min(preloadEnd_, now + time);
}

void CameraVehicle::Preload(float time) {
  if (time <= 0.0f || time > 30.0f) time = 30.0f;
  preloadPosition_ = preparedFlags_.position ? preparedPars_.position
                     : setFlags_.position    ? setPars_.position
                                             : Position();
  preloadDirection_ = Orientation().Direction();
  const CameraTarget* target = preparedFlags_.target ? &preparedPars_.target
                               : setFlags_.target    ? &setPars_.target
                                                     : nullptr;
  if (target && target->IsValid()) preloadDirection_ = target->Position() - preloadPosition_;
  preloadFov_ = preparedFlags_.fov ? preparedPars_.fov : setFlags_.fov ? setPars_.fov : 1.0f;
  preloadEnd_ = now + time;
  preloaded_ = false;
}

void CameraVehicle::ResetTarget() {
  const Vector3 ahead = Position() + Orientation().Direction() * kResetTargetDistance;
  currentTarget_ = CameraTarget();
  currentTarget_.position = ahead;
  previousTarget_ = CameraTarget();
  lastTargetPosition_ = ahead;
}

bool CameraVehicle::GetTargetPosition(Vector3& position) const {
  if (manual_) {
    if (!currentTarget_.IsValid()) return false;
    position = currentTarget_.Position();
    return true;
  }
  const bool oldValid = previousTarget_.IsValid();
  const bool newValid = currentTarget_.IsValid();
  if (oldValid && newValid && now < targetChangeEnd_) {
    const Vector3 from = Position();
    Vector3 uOld = previousTarget_.Position() - from;
    Vector3 uNew = currentTarget_.Position() - from;
    const float dOld = uOld.NormalizeSize();
    const float dNew = uNew.NormalizeSize();
    const float span = targetChangeEnd_ - targetChangeStart_;
    const float s = span > 0.0f ? HolderClamp((now - targetChangeStart_) / span, 0.0f, 1.0f) : 1.0f;
    position = from + (uOld * (1.0f - s) + uNew * s) * ((1.0f - s) * dOld + s * dNew);
    return true;
  }
  if (newValid) {
    position = currentTarget_.Position();
    return true;
  }
  if (oldValid) {
    position = previousTarget_.Position();
    return true;
  }
  return false;
}

float CameraVehicle::GetCameraFov() {
  Vector3 target;
  if (GetTargetPosition(target)) lastTargetPosition_ = target;
  if (lastTargetPosition_.SquareSize() <= 0.0f) return currentFov_;
  const Vector3 view = lastTargetPosition_ - Position();
  const float distance = view.Size();
  if (distance <= 0.0f) return currentFov_;
  SetOrientation(HolderLookAlong(view));
  currentFov_ = std::min(std::max(10.0f / distance, currentFovMin_), currentFovMax_);
  return currentFov_;
}

void CameraVehicle::GetFocus(float& distance, float& blur) const {
  blur = currentFocusBlur_;
  if (currentFocusDistance_ >= 0.0f) {
    distance = currentFocusDistance_;
    return;
  }
  // Automatic focus: the distance to the point looked at (the object or ground hit along the
  // view needs the collision queries of the entity framework; the target stands in for it).
  Vector3 target;
  distance = GetTargetPosition(target) ? Position().Distance(target) : -1.0f;
}

void CameraVehicle::Simulate(float deltaT, int precision) {
  // 1. Preloading: the landscape here keeps all of its data, so the area is ready at once.
  if (!preloaded_) preloaded_ = true;
  if (manual_) {
    SimulateManual(deltaT);
  } else {
    SimulateScripted(deltaT);
  }
}

void CameraVehicle::SimulateScripted(float dt) {
  if (goalPosition_.SquareSize() > 0.0f && !IsAttached()) {
    if (now < positionEnd_) {
      const Vector3 r = goalPosition_ - Position();
      const float total = positionEnd_ - commitStart_;
      const float tr = positionEnd_ - now;
      if (accelerationTime_ > 0.0f) {
        const float a = acceleration_;
        const float ta = accelerationTime_;
        float b;
        if (tr <= ta) {
          b = a * tr * tr * 0.5f;
        } else {
          const float te = total - tr;
          b = te >= ta ? a * ta * (tr - ta) + a * ta * ta * 0.5f : a * ta * (total - ta) - a * te * te * 0.5f;
        }
        MoveTo(goalPosition_ - r.Normalized() * b);
      } else {
        speed_ = tr > 0.0f ? r * (1.0f / tr) : VZero;
        MoveTo(Position() + speed_ * dt);
      }
    } else {
      MoveTo(goalPosition_);
      speed_ = VZero;
    }
  }
  // Fov bounds and focus move by the share dt / (time left) of their way.
  auto share = [&](Time end) {
    const float left = end - now;
    return left > 0.0f ? HolderClamp(dt / left, 0.0f, 1.0f) : 1.0f;
  };
  if (goalFovMin_ >= 0.0f) {
    if (now < fovEnd_) {
      const float k = share(fovEnd_);
      currentFovMin_ += (goalFovMin_ - currentFovMin_) * k;
      currentFovMax_ += (goalFovMax_ - currentFovMax_) * k;
    } else {
      currentFovMin_ = goalFovMin_;
      currentFovMax_ = goalFovMax_;
    }
  }
  if (now < focusEnd_) {
    const float k = share(focusEnd_);
    currentFocusDistance_ += (goalFocusDistance_ - currentFocusDistance_) * k;
    currentFocusBlur_ += (goalFocusBlur_ - currentFocusBlur_) * k;
  } else {
    currentFocusDistance_ = goalFocusDistance_;
    currentFocusBlur_ = goalFocusBlur_;
  }
}

void CameraVehicle::SimulateManual(float dt) {
  static const UserAction kTurbo = ActionNamed("BrakTurbo");
  static const UserAction kBrakForward = ActionNamed("BrakMoveForward");
  static const UserAction kBrakBack = ActionNamed("BrakMoveBack");
  static const UserAction kBrakLeft = ActionNamed("BrakMoveLeft");
  static const UserAction kBrakRight = ActionNamed("BrakMoveRight");
  static const UserAction kForward = ActionNamed("MoveForward");
  static const UserAction kBack = ActionNamed("MoveBack");
  static const UserAction kTurnLeft = ActionNamed("TurnLeft");
  static const UserAction kTurnRight = ActionNamed("TurnRight");
  static const UserAction kUp = ActionNamed("BrakUp");
  static const UserAction kDown = ActionNamed("BrakDown");
  static const UserAction kZoomIn = ActionNamed("BrakZoomIn");
  static const UserAction kZoomOut = ActionNamed("BrakZoomOut");
  static const UserAction kLookLeft = ActionNamed("BrakLookLeft");
  static const UserAction kLookRight = ActionNamed("BrakLookRight");
  static const UserAction kLookUp = ActionNamed("BrakLookUp");
  static const UserAction kLookDown = ActionNamed("BrakLookDown");
  static const UserAction kFreeLook = ActionNamed("BrakFreeLook");
  static const UserAction kToggleWeapons = ActionNamed("ToggleWeapons");
  static const UserAction kHeadlights = ActionNamed("Headlights");
  static const UserAction kOptics = ActionNamed("Optics");
  static const UserAction kLockTarget = ActionNamed("LockTarget");
  static const UserAction kDefaultAction = ActionNamed("DefaultAction");
  static const UserAction kAction = ActionNamed("Action");

  // Manual flight runs in real time, whatever the time acceleration.
  const float acc = TheWorld ? TheWorld->GetAccTime() : 1.0f;
  if (acc > 0.0f) dt /= acc;
  if (!currentTarget_.IsValid()) ResetTarget();

  const float k = 1.0f + 7.0f * InputValue(kTurbo);
  const float forward =
      3.0f * k * (4.0f * (InputValue(kBrakForward) - InputValue(kBrakBack)) + (InputValue(kForward) - InputValue(kBack)));
  const float sideways =
      3.0f * k * (4.0f * (InputValue(kBrakRight) - InputValue(kBrakLeft)) + (InputValue(kTurnRight) - InputValue(kTurnLeft)));
  const float up = 4.0f * k * (InputValue(kUp) - InputValue(kDown));
  const float zoom = InputValue(kZoomOut) - InputValue(kZoomIn);
  const float yawRate = InputValue(kLookLeft) - InputValue(kLookRight);
  const float pitchRate = InputValue(kLookDown) - InputValue(kLookUp);

  if (Triggered(kFreeLook)) {
    currentFov_ = 0.7f;
    ResetTarget();
  }
  // The numeric keypad's divide key (0xB5) picks a target like ToggleWeapons; Delete (0xD3)
  // toggles inertia.
  // The keypad press is taken whether or not ToggleWeapons fired, so it never carries over.
  const bool keypadPick = TakeKeyPress(0xB5);
  const bool pick = Triggered(kToggleWeapons) || keypadPick;
  if (TakeKeyPress(0xD3)) inertia_ = !inertia_;
  if (Triggered(kHeadlights)) crosshairs_ = !crosshairs_;
  if (Triggered(kOptics)) {
    SetDelete();
    return;
  }
  if (Triggered(kLockTarget)) currentFocusBlur_ = currentFocusBlur_ > 0.5f ? 0.0f : 1.0f;
  if (Triggered(kDefaultAction)) {
    // The left Shift key asks for the position relative to a target object.
    const RStringCT text = StateScript(GInput().state.keys[0x2A].value > 0.0f);
    SaveAndCopyText(text.CStr(), static_cast<size_t>(text.GetLength()), ClipboardFilePath().c_str());
  }
  if (Triggered(kAction)) RunClipboardScript();

  // Zoom.
  currentFov_ = HolderClamp(currentFov_ * std::pow(4.0f, zoom * dt), 0.01f, 2.0f);
  currentFovMin_ = currentFovMax_ = currentFov_;

  // Flight in the heading frame (the view levelled).
  Vector3 heading = Orientation().Direction();
  heading.y = 0.0f;
  if (heading.SquareSize() <= 1e-6f) heading = Vector3(0, 0, 1);
  const Matrix3 frame = HolderLookAlong(heading);
  const Vector3 desired = frame * Vector3(sideways, up, forward);
  if (inertia_) {
    const float limits[3] = {5.0f, 5.0f, 10.0f};
    for (int i = 0; i < 3; ++i) speed_[i] += HolderClamp(4.0f * desired[i] - speed_[i], -limits[i], limits[i]) * dt;
  } else {
    speed_ = desired;
  }
  Vector3 position = Position() + speed_ * dt;
  position.y = std::max(position.y, GroundY(position) + kHolderMinHeightAboveGround);
  MoveTo(position);

  // Turning; any turn looks ahead again.
  const float yaw = currentFov_ * yawRate * dt * 2.0f;
  const float pitch = currentFov_ * pitchRate * dt * 2.0f;
  if (yaw != 0.0f || pitch != 0.0f) {
    // SetRotationY turns the view towards -x (left) for a positive angle.
    Matrix3 turn;
    turn.SetRotationY(yaw);
    Matrix3 o = turn * Orientation();
    Matrix3 tilt;
    tilt.SetRotationAxis(o.Aside(), pitch);
    o = tilt * o;
    SetOrientation(o);
    ResetTarget();
  }
  if (pick) PickTarget();
}

void CameraVehicle::PickTarget() {
  // Objects within 2 m of the view ray over 500 m need the object grid's ray queries; without
  // them the target is the point where the view ray meets the ground.
  const Vector3 from = Position();
  const Vector3 dir = Orientation().Direction();
  if (dir.y < 0.0f) {
    const float t = (from.y - GroundY(from)) / -dir.y;
    currentTarget_ = CameraTarget();
    currentTarget_.position = from + dir * t;
    previousTarget_ = CameraTarget();
  }
}

RStringCT CameraVehicle::StateScript(bool relative) const {
  std::string text;
  char line[256];
  // The time of day of the clock.
  float day = GClock.GetTimeOfDay();
  day -= std::floor(day);
  const int seconds = static_cast<int>(day * 86400.0f);
  std::snprintf(line, sizeof(line), ";comment \"%d:%02d:%02d\";\r\n", seconds / 3600, seconds / 60 % 60, seconds % 60);
  text += line;

  Object* object = currentTarget_.object.GetLink();
  if (object) {
    // Objects have no script names here: every target object is found again by its place.
    const Vector3 p = object->Position();
    std::snprintf(line, sizeof(line), "%s camPrepareTarget ([%.1f,%.1f] nearestObject %d);\r\n", "_camera", p.x, p.z,
                  object->GetObjectId().Value());
  } else {
    const Vector3 p = currentTarget_.position;
    std::snprintf(line, sizeof(line), "%s camPrepareTarget [%.2f,%.2f,%.2f];\r\n", "_camera", p.x, p.z,
                  p.y - GroundY(p));
  }
  text += line;

  const Vector3 pos = Position();
  if (object && relative) {
    // The offset in the target's frame, in script order (x, forward, up).
    Matrix4P inverse;
    inverse.SetInvertRotation(Matrix4P(HolderLookAlong(object->Orientation().Direction()), object->Position()));
    const Vector3 r = inverse * pos;
    std::snprintf(line, sizeof(line), "%s camPrepareRelPos [%.2f,%.2f,%.2f];\r\n", "_camera", r.x, r.z, r.y);
  } else {
    std::snprintf(line, sizeof(line), "%s camPreparePos [%.2f,%.2f,%.2f];\r\n", "_camera", pos.x, pos.z,
                  pos.y - GroundY(pos));
  }
  text += line;
  std::snprintf(line, sizeof(line), "%s camPrepareFOV %.3f;\r\n", "_camera", currentFov_);
  text += line;
  text += "_camera camCommitPrepared 0\r\n";
  return RStringCT(text.c_str());
}

void CameraVehicle::RunClipboardScript() {
  // The text is whatever another program put on the clipboard; running it as a script is what
  // this key is for (it replays the lines DefaultAction wrote, or lines edited by hand).
  const RStringCT text = PasteTextFromClipboard();
  if (text.IsEmpty()) return;
  goalPosition_ = VZero;
  goalFovMin_ = goalFovMax_ = -1.0f;
  GameState& state = GGameState();
  GameVarSpace vars(false);
  state.BeginContext(&vars, false);
  GameValue self;
  GCameraObjectScriptValue(this, self);
  vars.VarLocal("_camera");
  vars.VarSet("_camera", self, false);
  state.Execute(text.CStr());
  state.EndContext();
  // What the script committed is applied at once.
  if (goalPosition_.SquareSize() > 0.0f && now >= positionEnd_) MoveTo(goalPosition_);
  if (goalFovMin_ >= 0.0f) {
    currentFovMin_ = goalFovMin_;
    currentFovMax_ = goalFovMax_;
  }
}
