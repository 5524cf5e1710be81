#pragma once

// The one global Input object: the player's bindings of user actions to input codes, the
// control settings of the profile, the controller schemes, and the evaluation of actions
// against the live device state that the keyboard, mouse, joystick, game-controller and
// head-tracker processing write each frame.
//
// Created on first use (GInput()) and never destroyed before exit. Main thread only: all
// queries and updates run inside the frame.

#include <cstdint>
#include <string>
#include <vector>

#include "app/input/response_curve.hpp"
#include "app/input/user_action.hpp"

class ParamClass;

// One action's binding within one binding set.
struct ActionBinding {
  std::vector<InputCode> keys;
  float deadZone = 0.0f;
  Ref<IActionResponseCurve> curve = Ref<IActionResponseCurve>(GetIdentityResponseCurve());
};

// The result of one evaluation; Evaluate gives the final value for a zoom factor.
struct ActionValue {
  float scale = 1.0f;
  float value = 0.0f;
  float offset = 0.0f;
  Ref<IActionResponseCurve> curve;
  // The final value; 0 where the curve's numbers give no number (NaN).
  float Evaluate(float zoom) const;

private:
  float EvaluateUnchecked(float zoom) const;
};

// What the input needs of the rest of the program, installed at start-up. The default answers
// "no controlled object" and "no game controller".
class InputFunctions {
public:
  virtual ~InputFunctions() = default;
  // The controller kind of the object the player controls ("Characters", "Ground",
  // "Aircraft"); null when there is none.
  virtual const char* ControlledObjectKind() const { return nullptr; }
  // Whether a game controller object exists, and its type (0 gamepad, 1 joystick, 2 wheel).
  virtual bool GameControllerPresent() const { return false; }
  virtual int GameControllerType() const { return 0; }
  // Hands the loaded controller scheme's class to the game controller (when one exists) so
  // that it reads its dead zones from it. The class lives in the main configuration.
  virtual void GameControllerReadScheme(const ParamClass& scheme) {}
  // The player's head-tracker switches as the profile gives them (TrackIR, FreeTrack); the
  // head-tracker layer applies them to the devices that are present.
  virtual void HeadTrackersSwitched(bool trackIR, bool freeTrack) {}
};
extern InputFunctions* GInputFunctions;

// The live device state, written by the device processing.
struct InputKeyState {
  float value = 0;
  bool pressed = false;
  bool doubleTap = false;
  bool doubleTapHold = false;
  uint8_t requestedLevel = 1;
  uint8_t grantedLevel = 1;
};
struct InputMouseButtonState {
  float value = 0;
  bool click = false;
  bool doubleClick = false;
  float secondValue = 0;
  bool secondFlag = false;
  uint8_t requestedLevel = 1;
  uint8_t grantedLevel = 1;
};
struct InputJoystickState {
  int offset = 0;
  // Per half-axis exponents; count 0 means none.
  float exponents[16] = {};
  int exponentCount = 0;
  int mode = 0;  // 0 "Custom", 1 "Scheme", 2 "Disable"
  bool gameController = false;
  float buttons[32] = {};
  bool buttonPressed[32] = {};
  bool buttonNew[32] = {};
  uint8_t buttonRequested[32] = {};
  uint8_t buttonGranted[32] = {};
  bool hat[8] = {};
  bool hatNew[8] = {};
  float axes[8] = {};
  InputJoystickState() {
    for (int i = 0; i < 32; ++i) buttonRequested[i] = buttonGranted[i] = 1;
  }
};
struct InputDeviceState {
  InputKeyState keys[256];
  bool keyboardSuspended = false;
  InputMouseButtonState mouseButtons[8];
  // Movement since the last frame: 0 left, 1 right, 2 up, 3 down; wheel 0 up, 1 down.
  float mouseAxes[4] = {};
  bool mouseAxisTrigger[4] = {};
  float mouseWheel[2] = {};
  uint8_t mouseAxisRequested[6] = {1, 1, 1, 1, 1, 1};
  uint8_t mouseAxisGranted[6] = {1, 1, 1, 1, 1, 1};
  std::vector<InputJoystickState> joysticks;
  float controllerValues[32] = {};
  bool controllerPressed[32] = {};
  bool controllerNew[32] = {};
  uint8_t controllerRequested[32] = {};
  uint8_t controllerGranted[32] = {};
  float headAxes[6] = {};
  InputDeviceState() {
    for (int i = 0; i < 32; ++i) controllerRequested[i] = controllerGranted[i] = 1;
  }
};

class Input {
public:
  Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // --- Bindings and settings ---
  // Reads the main configuration once at start-up: RscButtonImages, DoubleTapAndHoldActions,
  // CfgDefaultKeysMapping, UserActionsConflictGroups, UserActionGroups.
  void LoadKeyDefaults(const ParamClass& mainConfig);
  // Every setting back to its default; the scheme name from `mainConfig` (or "Default").
  void ResetControls(const ParamClass* mainConfig);
  void LoadControls(const ParamClass& profile, const ParamClass& mainConfig);
  void SaveControls(ParamClass& profile) const;
  // For a joystick offset of 256 or more: appends to every action the default joystick codes
  // of offset 0 moved to the new offset, and saves the controls into the profile.
  void AddJoystickDefaults(int offset, ParamClass& profile, const ParamClass& mainConfig);
  // The same for the current player's profile file against the main configuration: read,
  // extended and written back. A profile file that exists but does not read is left alone
  // (only the controls in memory get the new codes).
  void AddJoystickDefaults(int offset);
  // (Re)builds the scheme sets from the scheme named by the controller setting.
  void LoadControllerScheme(const ParamClass& mainConfig);
  // The lists that apply to `action` now: the player's list and, in scheme mode, the scheme's.
  // Returns the number of lists (0..2).
  int GetActionBindings(UserAction action, const ActionBinding** lists);
  // GetActionBindings of the action called `name`; no lists (0) for an unknown name.
  int FindActionBindings(const char* name, const ActionBinding** lists);
  bool AreActionsInConflict(UserAction a, UserAction b) const;

  const std::vector<InputCode>& GetDefaultKeys(UserAction action) const { return defaults_[action]; }
  bool IsDoubleTapAndHold(UserAction action) const { return doubleTapHold_[action]; }
  ActionBinding& UserBinding(UserAction action) { return own_[action]; }
  const ActionBinding& MouseCurve(UserAction action) const { return mouse_[action]; }
  struct ActionGroup {
    std::string name;
    std::vector<UserAction> actions;
  };
  const std::vector<ActionGroup>& GetActionGroups() const { return groups_; }
  struct ButtonImage {
    int id = -1;
    std::string image;
    std::string size;
  };
  ButtonImage GetButtonImage(int id) const;

  // Settings of the profile.
  std::string controller;
  int sensitivity = 1;  // 0 Low, 1 Medium, 2 High; -1 undefined
  bool vibrations = true;
  bool customScheme = true;
  bool trackIRPresent = false, trackIROn = true;
  bool freeTrackPresent = false, freeTrackOn = true;
  struct AxisYOverride {
    std::string kind;
    bool reversed = false;
  };
  std::vector<AxisYOverride> axisYOverrides;
  bool revMouse = false;
  float mouseSensitivityX = 1.0f, mouseSensitivityY = 1.0f;
  float floatingZoneArea = 0.0f;
  int mouseSmoothing = 30;
  // Exponents as stored (1 / the profile value); a stored 0 keeps an infinite exponent here.
  float joystickExponents[16] = {2, 2, 2, 2, 2, 2, 1, 1, 2, 2, 2, 2, 2, 2, 1, 1};
  // The exponent an axis is raised to: the stored one clamped to 1/16..16 (1 for a NaN), so
  // that a stored 0 leaves a usable axis.
  static float EvaluatedExponent(float exponent);

  struct SchemeSet {
    std::string kind;
    ActionBinding tables[3][kUserActionCount];
  };
  const std::vector<SchemeSet>& GetSchemeSets() const { return schemes_; }

  // Keyboard and mouse settings of the system, read by the keyboard and mouse processing.
  uint32_t keyRepeatDelayMs = 500;     // 250 x (system keyboard delay + 1)
  uint32_t keyRepeatIntervalMs = 250;  // 400 - 12 x system keyboard speed
  uint32_t doubleClickMs = 500;        // the system's double-click time
  uint32_t mouseClickLimitMs = 200;    // half the double-click time, at most 200
  bool mouseButtonsSwapped = false;
  // Sets them from the system's values; a negative value is one the system does not tell
  // (its setting keeps the default above).
  void SetSystemInputSettings(int keyboardDelay, int keyboardSpeed, int doubleClickTimeMs, bool buttonsSwapped);

  // --- Evaluation ---
  InputDeviceState state;
  int blockCounter = 0;

  float GetActionValue(UserAction action, bool respectBlock = true, float digitalMultiplier = 1.0f, uint8_t level = 1);
  float GetActionValueMarked(UserAction action, bool respectBlock = true, float digitalMultiplier = 1.0f);
  ActionValue GetActionValueRaw(UserAction action, bool respectBlock, bool markUsed, float digitalMultiplier,
                                uint8_t level);
  ActionValue GetActionAxis(UserAction positive, UserAction negative, bool respectBlock = true);
  bool IsActionTriggered(UserAction action, bool consume = false, bool respectBlock = true, bool markUsed = false,
                         uint8_t level = 1, bool swallow = false);
  bool IsActionActive(UserAction action, bool respectBlock = true);
  bool IsGameControllerEnabled() const;
  // Menus driven by a pad: true when game-controller slot `slot` (0..31) was newly pressed,
  // then once after `firstDelay` seconds of holding it and every `repeatInterval` seconds
  // after that. False while blocked (with respectBlock) and for a slot that is not down. No
  // level check. `consume` clears the newly-pressed flag it answered.
  bool IsControllerButtonRepeated(int slot, float firstDelay, float repeatInterval, bool consume = true,
                                  bool respectBlock = true);

  // The one-shot typed-code flags (0..8), raised by the keyboard processing when it
  // recognises a typed code; a flag may be signed (flag 5: faster or slower time).
  static constexpr int kCodeFlagCount = 9;
  void RaiseCodeFlag(int k, int8_t value);
  // Flag k, cleared when `clear` is set; 0 for k outside 0..8.
  int8_t TakeCodeFlag(int k, bool clear = true);
  // Combined forward values, 0..1.
  float GetForwardOnFoot(bool respectBlock = true);
  float GetForwardHeli(bool respectBlock = true);
  float GetForwardSeagull(bool respectBlock = true);
  float GetForwardCar(bool respectBlock = true);

  // --- Frame steps (device processing, frame timing, world step) ---
  // Requested levels become granted levels; the requests fall back to the ordinary level 1.
  // Runs once per input poll and advances the poll number.
  void MoveLevels();
  uint32_t PollNumber() const { return pollNumber_; }
  // Ages the active combinations by one frame, dropping those that reach 0.
  void AgeCombinations();
  void ClearConsumed();
  // Clears the used-input list; a right button used in the frame keeps its double click
  // claimed for the next one.
  void ClearUsedInputs();
  // Releases a swallowed key or button once the processing sees it up.
  void Unswallow(InputCode code);
  // Hides keyboard key `key` (0..255) from the actions until the processing sees it up (a
  // display took the key).
  void SwallowKey(int key);
  void Reset();

  // --- Device processing (app/input/devices) ---
  // The frame's keyboard events (now and the frame length in ms); empties the event list.
  void ProcessKeyboard(uint32_t now, uint32_t frameMs);
  // The frame's raw mouse packets: buttons, movement half-axes, wheel, cursor clamp.
  void ProcessMouse(uint32_t frameMs);
  void ResetMouseFrame();
  // One mouse button event (0 left, 1 right, 2 middle, 3 and 4 the extra buttons).
  void MouseButton(int button, bool down, uint32_t time);
  // Moves the binding codes of absent joysticks to the set-aside lists (emptied first).
  void DropMissingJoystickBindings();

private:
  uint32_t pollNumber_ = 0;
  struct Sums {
    float digital = 0, joystick = 0, mouse = 0, controller = 0;
  };
  void ReadCode(InputCode code, UserAction action, bool respectBlock, bool markUsed, float multiplier, uint8_t level,
                Sums& sums);
  bool TriggerCode(InputCode code, bool consume, uint8_t level);
  bool ActiveCode(InputCode code);
  bool Used(InputCode code, uint8_t level) const;
  void MarkUsed(InputCode code, uint8_t level);
  bool Swallowed(InputCode code) const;
  bool ModifierDown(InputCode code);
  // Typed-code entry of one frame (device processing); false when the entry ends.
  bool TypeCodeKeys(uint32_t now);
  bool ComboBlocks(InputCode plainKey) const;
  InputJoystickState* FindJoystick(InputCode code);
  void ReadSchemeTable(const ParamClass& cls, ActionBinding table[kUserActionCount], bool reversedY);
  bool OverrideFor(const char* kind, bool& reversed) const;

  std::vector<InputCode> defaults_[kUserActionCount];
  bool doubleTapHold_[kUserActionCount] = {};
  ActionBinding own_[kUserActionCount];
  ActionBinding mouse_[kUserActionCount];
  ActionBinding scratch_;
  std::vector<SchemeSet> schemes_;
  std::vector<ActionGroup> groups_;
  std::vector<ButtonImage> buttonImages_;
  struct NamedList {
    std::string name;
    std::vector<int> items;
  };
  std::vector<NamedList> conflictActionGroups_;
  std::vector<std::vector<int>> collisionGroups_;
  std::vector<std::vector<int>> exceptions_;

  bool consumed_[kUserActionCount] = {};
  struct UsedInput {
    InputCode code;
    uint8_t level;
  };
  std::vector<UsedInput> used_;
  std::vector<InputCode> swallowed_;
  struct Combination {
    InputCode code;
    int age;
  };
  std::vector<Combination> combinations_;
  bool rightButtonUsed_ = false;
  int8_t codeFlags_[kCodeFlagCount] = {};
  // Auto-repeat of the game-controller slots: whether the slot repeats already, and the time
  // (ms, AppTickCount) of its press or last repeat.
  bool controllerRepeating_[32] = {};
  uint32_t controllerRepeatTime_[32] = {};
};

// The global input object.
Input& GInput();
