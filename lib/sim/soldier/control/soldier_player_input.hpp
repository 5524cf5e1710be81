#pragma once

// What the player's control of a soldier reads of the user's input and of the world, installed
// by the world (the soldier code does not see the input layer). The default answers "nobody
// controls a soldier" and "nothing pressed".

class Man;

// The user actions the player's control reads; the installer maps each to the input layer's
// action of the name PlayerControlActionName gives.
enum PlayerControlAction : int {
  PCAMoveForward, PCAMoveBack, PCATurnLeft, PCATurnRight, PCAMoveUp, PCAMoveDown, PCAMoveFastForward,
  PCAMoveSlowForward, PCAMoveLeft, PCAMoveRight, PCAEvasiveForward, PCAEvasiveLeft, PCAEvasiveRight,
  PCAEvasiveBack, PCAStand, PCACrouch, PCAProne, PCAWalkRunToggle, PCAWalkRunTemp, PCALookCenter,
  PCALookLeftDown, PCALookDown, PCALookRightDown, PCALookLeft, PCALookRight, PCALookLeftUp, PCALookUp,
  PCALookRightUp, PCALookLeftCont, PCALookRightCont, PCALookDownCont, PCALookUpCont, PCATurbo, PCAWalk,
  PCAHoldBreath, PCAAimUp, PCAAimDown, PCAAimLeft, PCAAimRight, PCATempRaiseWeapon, PCAToggleRaiseWeapon,
  PCALeanLeft, PCALeanRight, PCALeanLeftToggle, PCALeanRightToggle, PCALookAround, PCAZoomIn, PCAZoomOut,
  PCAZoomContIn, PCAZoomContOut, PCAZoomInToggle, PCAZoomOutToggle, PCAZeroingUp, PCAZeroingDown, PCAAimHeadUp, PCAAimHeadDown, PCAAimHeadLeft, PCAAimHeadRight,
  PCAHeadlights, PCABinocular, PCAHandgun, PCALockTarget, PCALaunchCM, PCACount
};
// The input layer's name of the action ("MoveForward", ...).
const char* PlayerControlActionName(PlayerControlAction action);

// Camera types as the control sees them.
enum PlayerCameraType : int { PlayerCamInternal = 0, PlayerCamGunner = 1, PlayerCamExternal = 2, PlayerCamGroup = 3 };

class PlayerControlInput {
public:
  virtual ~PlayerControlInput() = default;
  // Advances once per input poll: the control runs at most once per value.
  virtual unsigned PollNumber() const { return 0; }
  // Whether `man` is the world's player person and the world lets the player act now.
  virtual bool ControlsSoldier(const Man& man) const { return false; }
  // Whether `man` is the world's player person on this machine, whether or not the world lets
  // him act now.
  virtual bool IsPlayerPerson(const Man& man) const { return ControlsSoldier(man); }
  // Whether the world holds the player's input back (a cut scene, a dialog).
  virtual bool InputSuspended() const { return false; }
  // The analog value 0..1 of the action.
  virtual float Value(PlayerControlAction action) { return 0.0f; }
  // Whether the action was triggered since the last poll; the trigger is consumed.
  virtual bool Triggered(PlayerControlAction action) { return false; }
  // The signed axis of two opposite actions through the response curve of the one pressed, at
  // a zoom factor (the field of view over its normal 0.7); without curves the plain difference.
  virtual float Axis(PlayerControlAction positive, PlayerControlAction negative, float zoom) {
    return Value(positive) - Value(negative);
  }
  virtual int CameraType() const { return PlayerCamInternal; }
  // The camera type the world blends from, and how far it is (1: the blend is done).
  virtual int PreviousCameraType() const { return CameraType(); }
  virtual float CameraBlend() const { return 1.0f; }
  // Whether a scene-control object of the world holds the controls (the light key is ignored).
  virtual bool SceneControlled() const { return false; }
  // The world's control mode (1 forces the player to walk slowly).
  virtual int ControlMode() const { return 0; }
  // The difficulty's scale of the player's recoil.
  virtual float RecoilCoef() const { return 1.0f; }
  // Whether the world's free look is on (the look keys turn the free look, not the head).
  virtual bool FreeLook() const { return false; }
  // Whether the look-around toggle is on.
  virtual bool LookAroundToggle() const { return false; }
  // Whether the player is commanding his group (the command mode on, with units chosen); his
  // cursor then also follows his look.
  virtual bool CommandsGroup(const Man& man) const { return false; }
  // Whether the world's camera is on `man`.
  virtual bool IsCameraOn(const Man& man) const { return false; }
  // Whether the brain acting for the world's camera object (he himself, or the vehicle he sits
  // in) is `man`'s.
  virtual bool IsCameraOnPerson(const Man& man) const { return false; }
  // The half widths (radians) of the aim dead zones: the weapon turns within them before the
  // body follows (horizontal), and the look lags the weapon's pitch by at most the vertical one.
  // The difficulty's values times the input's dead-zone factor; none by default.
  virtual void AimDeadZone(float& horizontal, float& vertical) const { horizontal = vertical = 0.0f; }
  // The user's head-bob option (scales the positive head-bob strengths of moves).
  virtual float HeadBobOption() const { return 1.0f; }
  // A shake impulse of the step (strengths about x and y) for the world's camera shake and the
  // force-feedback device; nothing for strengths of 0.
  virtual void ShakeCamera(float strengthX, float strengthY, float dt) {}
};

PlayerControlInput& GPlayerControlInput();
// Installs `input` (null: the default); the one installed before is returned.
PlayerControlInput* SetPlayerControlInput(PlayerControlInput* input);
