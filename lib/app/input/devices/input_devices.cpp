/*
 * Starts the input devices, moves their readings into the Input object once a frame and closes
 * them again. InitInputDevices puts gDeviceInputFunctions in front of the installed
 * InputFunctions, so that questions about the game controller are answered from gController while
 * other calls pass on to the previous object. ReadInputDevices then runs keyboard, mouse,
 * joysticks, controller and trackers in that order. ReleaseInputDevices undoes the start and does
 * nothing unless gDevicesRunning is set.
 */
#include "app/input/devices/input_devices.hpp"

#include <algorithm>
#include <memory>

#include "app/diagnostics/app_state.hpp"
#include "app/input/devices/device_frame.hpp"
#include "app/input/devices/head_trackers.hpp"
#include "app/input/devices/joystick_devices.hpp"
#include "app/input/devices/key_tables.hpp"
#include "app/input/devices/raw_mouse.hpp"
#include "app/input/devices/xcontroller.hpp"
#include "app/input/input.hpp"
#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/input/input_devices.hpp"
#include "platform/window/display.hpp"

namespace {

// Null until a start outside viewer mode finds the platform's input devices working, and again
// after release; users test it first.
Ref<XController> gController;
bool gDevicesRunning = false;
platform::WindowHandle gWindow = 0;
// Indexed by action; holds only what the latest DropMissingJoystickBindings call removed.
std::vector<InputCode> gSetAside[kUserActionCount];

// Answers the game-controller questions of the action evaluation from the controller object and
// hands the rest to the functions installed before.
class DeviceInputFunctions : public InputFunctions {
public:
  // Set while this object is installed; the forwarding calls accept null here.
  InputFunctions* previous = nullptr;
  const char* ControlledObjectKind() const override { return previous ? previous->ControlledObjectKind() : nullptr; }
  bool GameControllerPresent() const override { return gController.NotNull(); }
  int GameControllerType() const override { return gController.NotNull() ? gController->ControllerType() : 0; }
  // The loaded scheme's dead zones and thresholds go to the game controller.
  void GameControllerReadScheme(const ParamClass& scheme) override {
    if (gController.NotNull()) gController->LoadDeadZones(scheme);
    if (previous) previous->GameControllerReadScheme(scheme);
  }
  // The player's switches apply to the trackers at once.
  void HeadTrackersSwitched(bool trackIR, bool freeTrack) override {
    GTrackIR().Switch(trackIR);
    GFreeTrack().Switch(freeTrack);
    if (previous) previous->HeadTrackersSwitched(trackIR, freeTrack);
  }
};
DeviceInputFunctions gDeviceInputFunctions;

// Looks up ControllerSchemes / name in the config. The result is null when either entry is missing
// or is not a class, or when the name is empty; the caller then loads no dead zones.
const ParamClass* SchemeClass(const ParamClass& config, const std::string& name) {
  ParamEntryPtr schemes = config.FindEntry("ControllerSchemes");
  const ParamClass* cls = schemes.IsNull() ? nullptr : schemes->GetClassInterface();
  if (!cls || name.empty()) return nullptr;
  ParamEntryPtr scheme = cls->FindEntry(name.c_str());
  return scheme.IsNull() ? nullptr : scheme->GetClassInterface();
}

}  // namespace

bool InitInputDevices(platform::WindowHandle mainWindow) {
  // gDevicesRunning stays false here, so a later ReleaseInputDevices has nothing to undo.
  if (IsDedicatedServer()) return true;
  if (!platform::StartDisplay()) {
    ErrorMessage("Cannot initialize DirectInput. ( DirectX %d required.)", 8);
    return false;
  }
  gWindow = mainWindow;
  BuildKeyTables();
  StartRawMouse(mainWindow, false);
  RegisterRawKeyboard(mainWindow, true);
  // Set before the viewer mode return, so that release also stops the raw mouse in that mode.
  gDevicesRunning = true;
  if (ViewerMode()) return true;

  const bool devices = platform::StartInputDevices();
  JoystickDevices& list = GJoystickDevices();
  if (const ParamClass* profile = GJoystickProfileFunctions->Profile()) list.LoadProfile(*profile);
  list.Enumerate(mainWindow);
  gController.Free();
  if (devices) {
    gController = new XController();
    const ParamClass* config = GJoystickProfileFunctions->MainConfig();
    gController->LoadRumbleCoefficients(config);
    if (config) {
      if (const ParamClass* scheme = SchemeClass(*config, GInput().controller)) gController->LoadDeadZones(*scheme);
    }
  }
  // On a repeated start the object may already be installed. Without this test it would become its
  // own previous, and a forwarded call would recurse without end.
  if (GInputFunctions != &gDeviceInputFunctions) {
    gDeviceInputFunctions.previous = GInputFunctions;
    GInputFunctions = &gDeviceInputFunctions;
  }
  GTrackIR().Start();
  GFreeTrack().Start();

  // The pad count serves only the message below; a result of 0 means that the slot answered.
  int pads = 0;
  for (int slot = 0; slot < 4; ++slot) {
    platform::ControllerState state;
    if (platform::GetControllerState(slot, &state) == 0) ++pads;
  }
  if (list.DeviceCount() == 0 && pads == 0) {
    ReportMessage("Input: no joystick or game controller found");
  } else {
    ReportMessage("Input: %d joystick(s), %d game controller(s)", list.DeviceCount(), pads);
  }
  return true;
}

void ReleaseInputDevices() {
  if (!gDevicesRunning) return;
  StopRawMouse();
  GTrackIR().Shutdown();
  GFreeTrack().Shutdown();
  GJoystickDevices().Clear();
  gController.Free();
  // The previous functions come back only if this object is still the installed one. If another
  // was put in front of it, the chain stays as it is, and this object reports no controller
  // because gController is already null.
  if (GInputFunctions == &gDeviceInputFunctions) {
    GInputFunctions = gDeviceInputFunctions.previous;
    gDeviceInputFunctions.previous = nullptr;
  }
  platform::StopInputDevices();
  gDevicesRunning = false;
}

bool InputDevicesRunning() { return gDevicesRunning; }

XController* GGameController() { return gController.GetRef(); }

int GuardedActiveController() {
  return GInput().IsGameControllerEnabled() && gController.NotNull() ? gController->ActiveController() : -1;
}

bool GuardedActiveControllerHeld() {
  return GInput().IsGameControllerEnabled() && gController.NotNull() && gController->IsActiveControllerHeld();
}

void ReadInputDevices(uint32_t frameMs) {
  Input& input = GInput();
  platform::PumpDisplayEvents();
  // Keyboard and mouse are processed before the world is asked, so they run even while it has user
  // input disabled.
  input.ProcessKeyboard(GInputDeviceFunctions->Now(), frameMs);
  input.ProcessMouse(frameMs);
  if (!GInputDeviceFunctions->IsUserInputEnabled()) return;
  GJoystickDevices().Read(input, gWindow);
  if (gController.NotNull() && input.IsGameControllerEnabled()) {
    JoystickReading r;
    gController->ReadState(r);
    for (int j = 0; j < 32; ++j) {
      // Scales the integer range to -1..1: 16384 gives about 0.5, and -32768, which would fall
      // just below -1, is clamped.
      input.state.controllerValues[j] = std::clamp(static_cast<float>(r.values[j]) / 32767.0f, -1.0f, 1.0f);
      input.state.controllerPressed[j] = r.pressed[j];
      input.state.controllerNew[j] = r.newlyPressed[j];
    }
  }
  ReadHeadTrackers();
}

void SkipInputDevicesFrame() { ClearRawMousePackets(); }

void ForgetJoystickMoves() { GJoystickDevices().ForgetMoves(); }

const std::vector<InputCode>& SetAsideBindings(UserAction action) {
  // Static, because the function returns a reference that must outlive the call.
  static const std::vector<InputCode> kNone;
  return action >= 0 && action < kUserActionCount ? gSetAside[action] : kNone;
}

// Moves each joystick code whose offset matches no entry in state.joysticks from the action's own
// bindings to gSetAside. With only offset 0 attached, a joystick axis code of offset 1 is set
// aside, while a keyboard code on the same action stays. The joystick list must therefore be
// filled before the call, or every joystick code goes.
void Input::DropMissingJoystickBindings() {
  for (int a = 0; a < kUserActionCount; ++a) {
    gSetAside[a].clear();
    std::vector<InputCode>& keys = own_[a].keys;
    std::vector<InputCode> kept;
    for (InputCode code : keys) {
      const uint32_t device = InputDevice(code);
      const bool joystick =
          device == kDeviceJoystickButton || device == kDeviceJoystickAxis || device == kDeviceJoystickHat;
      bool present = false;
      if (joystick) {
        const int offset = static_cast<int>(InputJoystickOffset(code));
        for (const InputJoystickState& j : state.joysticks) present = present || j.offset == offset;
      }
      if (joystick && !present) gSetAside[a].push_back(code);
      else kept.push_back(code);
    }
    // The kept codes stay in their former order.
    keys.swap(kept);
  }
}
