// The player's control of his soldier: the user's actions, read through the installed player
// input, become the soldier's wanted speeds, turning, look and aim angles and the move he asks
// the move graph for. The control never moves the soldier; the physical step does.

#include <algorithm>
#include <cmath>

#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/pose/soldier_visual_state.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

PlayerControlInput gDefaultPlayerInput;
PlayerControlInput* gPlayerInput = &gDefaultPlayerInput;

const char* const kActionNames[PCACount] = {
    "MoveForward",    "MoveBack",       "TurnLeft",       "TurnRight",     "MoveUp",       "MoveDown",
    "MoveFastForward", "MoveSlowForward", "MoveLeft",     "MoveRight",     "EvasiveForward", "EvasiveLeft",
    "EvasiveRight",   "EvasiveBack",    "Stand",          "Crouch",        "Prone",        "WalkRunToggle",
    "WalkRunTemp",    "LookCenter",     "LookLeftDown",   "LookDown",      "LookRightDown", "LookLeft",
    "LookRight",      "LookLeftUp",     "LookUp",         "LookRightUp",   "LookLeftCont", "LookRightCont",
    "LookDownCont",   "LookUpCont",     "Turbo",          "Walk",          "HoldBreath",   "AimUp",
    "AimDown",        "AimLeft",        "AimRight",      "TempRaiseWeapon", "ToggleRaiseWeapon",
    "LeanLeft",       "LeanRight",      "LeanLeftToggle", "LeanRightToggle", "LookAround",   "ZoomIn",
    "ZoomOut",        "ZoomContIn",     "ZoomContOut",    "ZoomInToggle",  "ZoomOutToggle", "ZeroingUp",
    "ZeroingDown",    "AimHeadUp",      "AimHeadDown",    "AimHeadLeft",   "AimHeadRight", "Headlights",
    "Binocular",      "Handgun",        "LockTarget",     "LaunchCM",
};

constexpr float kDiagonal = 0.70710677f;
// How far below the ground he lies on a lying soldier's weapon may point (20 degrees).
constexpr float kLyingAimBelowGround = 0.34906585f;

// The movement table: (level, forward direction, side direction) to the move action.
ManAction MovementAction(int level, int fDir, int sDir) {
  static const ManAction table[3][3][3] = {
      {{ManActWalkLB, ManActWalkB, ManActWalkRB}, {ManActWalkL, ManActStop, ManActWalkR}, {ManActWalkLF, ManActWalkF, ManActWalkRF}},
      {{ManActSlowLB, ManActSlowB, ManActSlowRB}, {ManActSlowL, ManActStop, ManActSlowR}, {ManActSlowLF, ManActSlowF, ManActSlowRF}},
      {{ManActFastLB, ManActFastB, ManActFastRB}, {ManActFastL, ManActStop, ManActFastR}, {ManActFastLF, ManActFastF, ManActFastRF}},
  };
  return table[level][fDir + 1][sDir + 1];
}

// The digital look keys: a held diagonal or side key pans the head to its angle (and stops the
// pitch), up and down change the look's pitch; the centre key clears both.
void DigitalLookKeys(PlayerControlInput& in, float dt, bool center, float& panYaw, float& pitchChange) {
  const auto value = [&](PlayerControlAction a) { return in.Value(a); };
  pitchChange = -(value(PCALookDown) + kDiagonal * (value(PCALookLeftDown) + value(PCALookRightDown)) -
                  value(PCALookUp) - kDiagonal * (value(PCALookLeftUp) + value(PCALookRightUp))) * dt;
  struct Pan { PlayerControlAction action; float yaw; };
  static const Pan pans[] = {{PCALookLeftUp, 0.7853982f},   {PCALookLeft, 1.5707964f},   {PCALookLeftDown, 3.1101768f},
                             {PCALookRightUp, -0.7853982f}, {PCALookRight, -1.5707964f}, {PCALookRightDown, -3.1101768f}};
  panYaw = 0.0f;
  for (const Pan& pan : pans) {
    if (value(pan.action) > 0.0f) {
      panYaw = pan.yaw;
      pitchChange = 0.0f;
      break;
    }
  }
  if (center) panYaw = pitchChange = 0.0f;
}

// Calls left in which the look-around key does not count (it counts down while the key is up).
int gLookAroundSuppressed = 0;

int Direction(float value, float threshold) { return value > threshold ? 1 : value < -threshold ? -1 : 0; }

bool IsLyingMap(const ActionMap* map) { return !map || map->upDegree == 0 || Man::IsLyingPosture(map->upDegree); }

int Posture(const Man& man) {
  const ManVisualState* state = DynCast<const ManVisualState>(man.GetVisualState());
  return state ? man.CurrentUpDegree(*state) : ManPosStand;
}

// The move that brings the posture in line with what he holds and has selected: the weapon
// taken out or put away, the launcher raised or lowered, the hand gun or the primary weapon in
// hands. False when the posture fits, or when the current posture has no move for the change
// (a graph without that posture leaves him as he is and the movement keys still work).
bool WeaponPostureChange(const Man& man, ManAction& action) {
  const int posture = Posture(man);
  const bool deep = man.inDeepWater;
  const bool launcher = man.IsAimedLikeLauncher();
  const bool handGun = man.IsHandGunSelected();
  const bool ownsPrimary = man.WeaponSlotOfType(kWeaponTypePrimary) >= 0;
  const bool ownsWeapon = ownsPrimary || man.WeaponSlotOfType(kWeaponTypeHandGun) >= 0;
  const bool inHands = posture != ManPosLyingNoWeapon && posture != ManPosSwimming && posture != ManPosNoWeapon;
  if (ownsWeapon != inHands && !launcher && !man.IsMuzzleBinocular() && !deep) {
    if (inHands) action = posture == ManPosLying ? ManActCivilLying : ManActCivil;
    else action = handGun ? ManActHandGunOn : posture == ManPosLyingNoWeapon ? ManActLying : ManActCombat;
    return true;
  }
  if (launcher && posture != ManPosWeapon && !deep) {
    action = ManActWeaponOn;
    return true;
  }
  if (posture == ManPosWeapon && !launcher && !deep) {
    action = handGun ? ManActHandGunOn : ManActWeaponOff;
    return true;
  }
  if (handGun && man.IsRiflePosture()) {
    action = ManActHandGunOn;
    return true;
  }
  if (!handGun && man.IsHandGunPosture()) {
    if (posture == ManPosHandGunCrouch) action = ownsPrimary ? ManActCrouch : ManActCivil;
    else if (posture == ManPosHandGunLying) action = ownsPrimary ? ManActCombat : ManActCivilLying;
    else action = ownsPrimary ? ManActCombat : ManActCivil;
    return true;
  }
  return false;
}

// The posture a group's leader shows his group: it follows his own down at once and up by one
// step at most every kLeaderPostureRiseTime seconds, within Lying..Stand.
constexpr float kLeaderPostureRiseTime = 10.0f;
void UpdateLeaderPosture(Man& man) {
  AIBrain* brain = man.GetBrain();
  AIGroup* group = man.CommanderGroup();
  if (!brain || !group || group->GetLeader() != brain) return;
  const int posture = std::clamp(Posture(man), int(ManPosLying), int(ManPosStand));
  MovesState& moves = man.Moves();
  if (man.leaderPosture < posture) {
    if (now - moves.GetUpDegreeChangeTime() < kLeaderPostureRiseTime) return;
    man.leaderPosture++;
  } else if (man.leaderPosture != posture) {
    man.leaderPosture = posture;
  } else {
    return;
  }
  moves.SetUpDegreeChangeTime(now);
}

// The weapon upkeep at the end of a run: the selection seen, and the designator's laser off
// once no designator is selected.
void WeaponUpkeep(Man& man) {
  man.selectedWeaponSeen = man.GetWeapons().CheckSlot(man.GetWeapons().currentWeapon);
  if (!man.IsDesignatorSelected()) man.GetWeapons().laserTargetOn = false;
}

// The first slot holding binoculars; -1 without one.
int BinocularSlot(const Man& man) {
  const WeaponsState& weapons = man.GetWeapons();
  for (int i = 0; i < weapons.SlotCount(); i++) {
    const WeaponType* weapon = weapons.magazineSlots[i].weapon.GetRef();
    if (weapon && weapon->simulation == WSBinocular) return i;
  }
  return -1;
}

bool WeaponPostureAction(const Man& man, ManAction& action) {
  ManAction change = ManActStop;
  if (!WeaponPostureChange(man, change) || man.GetActionMove(change).move < 0) return false;
  action = change;
  return true;
}

}  // namespace

const char* PlayerControlActionName(PlayerControlAction action) {
  return action >= 0 && action < PCACount ? kActionNames[action] : nullptr;
}

PlayerControlInput& GPlayerControlInput() { return *gPlayerInput; }

PlayerControlInput* SetPlayerControlInput(PlayerControlInput* input) {
  PlayerControlInput* previous = gPlayerInput;
  gPlayerInput = input ? input : &gDefaultPlayerInput;
  return previous == &gDefaultPlayerInput ? nullptr : previous;
}

void Man::SuppressLookAround(int calls) { gLookAroundSuppressed = calls > 0 ? calls : 0; }

bool Man::ProcessLookInput(float dt, bool freeLookRequest) {
  PlayerControlInput& in = GPlayerControlInput();
  const auto value = [&](PlayerControlAction a) { return in.Value(a); };
  headYRotWantedCont = (value(PCALookLeftCont) - value(PCALookRightCont)) * float(M_PI);
  headXRotWantedCont = (value(PCALookUpCont) - value(PCALookDownCont)) * float(M_PI);
  const bool center = in.Triggered(PCALookCenter);
  if (in.FreeLook() || freeLookRequest) {
    // The keys turn the free look; its pitch is kept to come back to.
    if (lookXRotWantedSaved == 0.0f) lookXRotWantedSaved = lookXRotWanted;
    lookYRotWanted += 2.0f * dt *
                      ((value(PCALookLeftUp) + value(PCALookLeftDown)) * kDiagonal + value(PCALookLeft) - value(PCALookRight) -
                       (value(PCALookRightUp) + value(PCALookRightDown)) * kDiagonal);
    lookXRotWanted -= 2.0f * dt *
                      ((value(PCALookRightDown) + value(PCALookLeftDown)) * kDiagonal + value(PCALookDown) - value(PCALookUp) -
                       (value(PCALookRightUp) + value(PCALookLeftUp)) * kDiagonal);
  } else {
    if (lookXRotWantedSaved != 0.0f) {
      lookXRotWanted = lookXRotWantedSaved;
      lookXRotWantedSaved = 0.0f;
    }
    float panYaw = 0.0f, pitchChange = 0.0f;
    DigitalLookKeys(in, dt, center, panYaw, pitchChange);
    lookXRotWanted += pitchChange;
    headYRotWantedPan = panYaw;
    lookYRotWanted = 0.0f;
  }
  bool lookAround = value(PCALookAround) > 0.5f;
  if (gLookAroundSuppressed > 0) {
    if (!lookAround) gLookAroundSuppressed--;
    lookAround = false;
  }
  if (center || (lookAround && in.LookAroundToggle())) lookYRotWanted = lookXRotWanted = 0.0f;
  return center;
}

void Man::PlayerControl(float dt, int precision) {
  PlayerControlInput& in = GPlayerControlInput();
  const auto value = [&](PlayerControlAction a) { return in.Value(a); };
  const auto triggered = [&](PlayerControlAction a) { return in.Triggered(a); };
  const ManType* type = GetManType();
  const bool dead = IsDead();

  // While an activity (getting in, say) holds him, his keys neither move nor turn him.
  if (ActivitiesDisableControl()) {
    turnWanted = walkSpeedWanted = sideSpeedWanted = leanZRotWanted = 0.0f;
    headYRotWantedPan = lookXRotWantedSaved = headYRotWantedCont = headXRotWantedCont = 0.0f;
    recoilTurnWanted = 0.0f;
    walkSlowly = false;
    return;
  }

  // Held aim.
  gunXRotWanted = gunXRotAim;
  gunYRotWanted = gunYRotAim;

  // Aim mode: through the optics in the gunner view; head aim with the free look or a move that
  // forces it, but not in the gunner view without optics.
  const bool gunnerView = in.CameraType() == PlayerCamGunner;
  const bool opticsAim = gunnerView && CanUseOptics(RenderVisualState(), this);
  const bool forcesAim = TestMoveProperty([](const MoveInfoBase& info) {
    const auto* man = dynamic_cast<const MoveInfoManCommon*>(&info);
    return man && man->forceAim;
  });
  const bool headAim = (in.FreeLook() || forcesAim) && !(gunnerView && !opticsAim);

  // Analog head turn and the look keys.
  headYRotWantedCont = (value(PCALookLeftCont) - value(PCALookRightCont)) * float(M_PI);
  headXRotWantedCont = (value(PCALookUpCont) - value(PCALookDownCont)) * float(M_PI);
  float panYaw = 0.0f, pitchChange = 0.0f;
  const bool lookCenter = triggered(PCALookCenter);
  DigitalLookKeys(in, dt, lookCenter, panYaw, pitchChange);
  lookXRotWanted += pitchChange;
  headYRotWantedPan = panYaw;

  // Zoom; the optics' post-process effects follow the view in his step, after this control.
  // The lock key held in the internal, gunner or external view marks the zoom as locking a
  // target.
  const int camera = in.CameraType();
  zoom.lockTarget = value(PCALockTarget) > 0.5f &&
                    (camera == PlayerCamInternal || camera == PlayerCamGunner || camera == PlayerCamExternal);
  UpdateZoom(dt, lookCenter);

  // Zeroing: one distance up or down within the optics mode's list, for every slot of the weapon.
  if (const MagazineSlot* selected = GetWeapons().CurrentSlot()) {
    const OpticsModePars* mode = SelectedOpticsMode();
    const int count = mode ? mode->discreteDistance.Size() : 0;
    int index = selected->discreteDistanceIndex;
    if (triggered(PCAZeroingUp) && index < count - 1) index++;
    if (triggered(PCAZeroingDown) && index >= 1) index--;
    if (index != selected->discreteDistanceIndex) {
      const WeaponType* weapon = selected->weapon.GetRef();
      for (MagazineSlot& slot : GetWeapons().magazineSlots) {
        if (slot.weapon.GetRef() == weapon) slot.discreteDistanceIndex = index;
      }
    }
  }

  // Walk or run: the temporary key inverts the toggle, unless the toggle was pressed while it
  // was held.
  bool walk = walkToggle;
  if (triggered(PCAWalkRunToggle)) {
    walkToggleHeld = true;
    walkToggle = !walkToggle;
    walk = walkToggle;
  } else if (value(PCAWalkRunTemp) > 0.5f) {
    if (!walkToggleHeld) walk = !walk;
  } else {
    walkToggleHeld = false;
  }
  if (forceWalk) walk = true;
  const float walkFactor = walk ? 0.5f : 1.0f;

  // Movement input.
  float fast = value(PCAMoveFastForward);
  if (value(PCATurbo) > 0.5f) fast = std::fmin(std::fmax(fast + value(PCAMoveForward), 0.0f), 1.0f);
  float forward = value(PCAMoveForward) * walkFactor + value(PCAMoveSlowForward) * 0.5f + fast * 2.0f - value(PCAMoveBack);
  float side = value(PCATurnRight) - value(PCATurnLeft);
  float turn = dead ? 0.0f : (value(PCAMoveRight) - value(PCAMoveLeft)) * 1.5f;
  const bool unsupported =
      (!GetLandContact() || quickUpdate) && fallStartTime < now && now - fallStartTime > 0.6f;
  const bool noMovement = unsupported && !inDeepWater;
  if (noMovement) forward = side = 0.0f;

  // The look-around toggle coming on holds the free look for the two runs that follow while the
  // look-around key is held, so the press that switched it on does not reset the look at once.
  const bool lookAroundToggle = in.LookAroundToggle();
  if (lookAroundToggle && !lookAroundToggleSeen) freeLookDelay = 2;
  if (!lookAroundToggle) freeLookDelay = 0;
  lookAroundToggleSeen = lookAroundToggle;
  const bool lookAroundHeld = value(PCALookAround) > 0.5f;
  const bool freeLookWaits = lookAroundHeld && freeLookDelay > 0;
  if (freeLookDelay > 0) freeLookDelay--;
  // Aiming, one of three ways. Through the optics with the head-aim keys the weapon and the view
  // turn together within the weapon's limits; with the free look (or a move that forces it) the
  // head-aim keys turn the look alone and the weapon holds its aim; otherwise the standard aim
  // below.
  if (!dead) {
    ProcessLeanInput();
    // Aiming slows down as the view zooms in.
    const float fovFactor = GetFieldOfView() / 0.7f;
    const bool enteringHeadAim = headAim && !freeAimActive;
    if (enteringHeadAim) {
      gunYRotPrev = gunYRot;
      turnWanted = 0.0f;
      lookXRotWantedBase = lookXRotWanted;
    } else if (!headAim && freeAimActive) {
      headYRotWanted = 0.0f;
      if (opticsAim) gunYRotAim = gunYRotWanted = gunYRotPrev;
    }
    freeAimActive = headAim;
    if (headAim) {
      // The head axes, through their curves at the zoom.
      const float horizontal = in.Axis(PCAAimHeadRight, PCAAimHeadLeft, fovFactor) * 3.0f * fovFactor;
      const float vertical = in.Axis(PCAAimHeadUp, PCAAimHeadDown, fovFactor) * 3.0f * fovFactor;
      if (opticsAim) {
        const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
        const float limit = state ? BlendedLimitGunMovement(*state) : 1.0f;
        float pitch = vertical * dt + gunXRotWanted, yaw = gunYRotWanted - horizontal * dt;
        if (type) {
          pitch = std::fmin(std::fmax(pitch, type->minGunElev * limit), type->maxGunElev * limit);
          yaw = std::fmin(std::fmax(yaw, type->minGunTurnAI * limit), type->maxGunTurnAI * limit);
        }
        // Lying, the weapon points at most 20 degrees below the ground he lies on.
        if (IsLyingPosture()) pitch = std::fmax(pitch, -kLyingAimBelowGround);
        gunXRotWanted = gunXRotAim = pitch;
        gunYRotWanted = gunYRotAim = yaw;
        float lookPitch = pitch, lookYaw = yaw;
        ClampLookAngles(lookPitch, lookYaw);
        lookXRotWanted = lookPitch, lookYRotWanted = lookYaw;
        ClampHeadAngles(pitch, yaw);
        headXRotWanted = pitch, headYRotWanted = yaw;
      } else {
        // While the key that switched the toggle on is still down the free look waits.
        if (lookCenter || (lookAroundHeld && in.LookAroundToggle() && !freeLookWaits)) {
          lookYRotWanted = lookXRotWanted = 0.0f;
        } else if (!freeLookWaits) {
          lookXRotWanted += vertical * dt;
          lookYRotWanted -= horizontal * dt;
          ClampLookAngles(lookXRotWanted, lookYRotWanted);
        }
        float pitch = lookXRotWanted, yaw = lookYRotWanted;
        ClampHeadAngles(pitch, yaw);
        headXRotWanted = pitch, headYRotWanted = yaw;
      }
      holdBreath = value(PCAHoldBreath);
      recoilTurnWanted = recoilYRotSpeed * 0.2f;
    } else {
      // Standard aim: the aim keys pitch the weapon within the type's limits and turn it within
      // the horizontal dead zone; what goes past the dead zone turns the body, and the head returns
      // to it. The look pitch follows the weapon's, lagging by at most the vertical dead zone.
      float vertical = in.Axis(PCAAimUp, PCAAimDown, fovFactor) * 3.0f * fovFactor;
      float horizontal = in.Axis(PCAAimRight, PCAAimLeft, fovFactor) * 3.0f * fovFactor;
      // While the move shows the weapon aim, the weapon's inertia filters the aim; otherwise the
      // model follows the input at once, so that raising the weapon starts from the present rate.
      const bool showsWeaponAim = TestMoveProperty([](const MoveInfoBase& info) {
        const auto* man = dynamic_cast<const MoveInfoManCommon*>(&info);
        return man && man->showWeaponAim;
      });
      if (showsWeaponAim) ApplyAimInput(aimInput, horizontal, vertical, dt, 0.0f);
      else aimInput.horizontal = horizontal, aimInput.vertical = vertical;
      float headReturn = dt > 0.0f ? -headYRotWanted / dt : 0.0f;
      if (dt > 0.0f && std::fabs(horizontal) >= std::fabs(headReturn) && horizontal * headReturn > 0.0f) {
        headReturn = 0.0f;
      }
      headYRotWanted = 0.0f;
      const bool weaponsDisabled = TestMoveProperty([](const MoveInfoBase& info) {
        const auto* man = dynamic_cast<const MoveInfoManCommon*>(&info);
        return man && man->disableWeapons;
      });
      if (weaponsDisabled) {
        gunYRotWanted = headYRotWanted;
        gunXRotWanted = headXRotWanted;
      }
      float pitch = vertical * dt + gunXRotWanted;
      if (type) pitch = std::fmin(std::fmax(pitch, type->minGunElev), type->maxGunElev);
      float yaw = gunYRotWanted, lookPitch = pitch, excessTurn = 0.0f;
      if (!weaponsDisabled) {
        float zoneX = 0.0f, zoneY = 0.0f;
        in.AimDeadZone(zoneX, zoneY);
        zoneX = std::fmax(zoneX, 0.0f), zoneY = std::fmax(zoneY, 0.0f);
        const float wantedYaw = gunYRotWanted - horizontal * dt;
        yaw = std::fmin(std::fmax(wantedYaw, -zoneX), zoneX);
        // The yaw is positive to the left, the body's turn rate to the right.
        excessTurn = dt > 0.0f ? (yaw - wantedYaw) / dt : 0.0f;
        lookPitch = pitch - std::fmin(std::fmax(pitch - lookXRotWanted, -zoneY), zoneY);
      }
      gunXRotWanted = gunXRotAim = pitch;
      gunYRotWanted = gunYRotAim = yaw;
      lookXRotWanted = lookPitch;
      headXRotWanted = lookPitch;
      holdBreath = value(PCAHoldBreath);
      turn += headReturn + excessTurn;
      recoilTurnWanted = recoilYRotSpeed * 0.2f;
    }
  }
  if (noMovement) turn = 0.0f;
  turnWanted = turn;

  // A pending external move: nothing else this run.
  TakeNextExternalMove();
  if (Moves().GetExternalMove().id >= 0) {
    SetMoveWanted(Moves().GetExternalMove(), precision < 2);
    selectedWeaponSeen = GetWeapons().CheckSlot(GetWeapons().currentWeapon);
    return;
  }

  // Lights and toggles: the weapon's light and laser go on and off together, on foot and while
  // no scene holds the controls.
  if (AIBrain* brain = GetBrain()) {
    if (brain->IsFreeSoldier() && !in.SceneControlled() && triggered(PCAHeadlights)) {
      lightWanted = !lightWanted;
      ir = !ir;
    }
  }
  if (triggered(PCAWalk)) walkModeToggle = !walkModeToggle;
  const bool sprint = value(PCATurbo) > 0.5f;
  turnWanted = std::fmin(std::fmax(turnWanted, -9.0f), 9.0f);

  // The binocular key raises the binoculars or goes back to the weapon chosen; the hand-gun key
  // switches between the hand gun and the primary weapon.
  if (triggered(PCABinocular)) {
    if (IsBinocularSelected()) {
      if (IsHandGunSelected()) SelectHandGunSlot();
      else SelectPrimaryWeapon();
    } else if (const int slot = BinocularSlot(*this); slot >= 0) {
      GetWeapons().SelectWeapon(this, slot, false);
    }
  }
  if (triggered(PCAHandgun)) {
    const bool chosen = IsHandGunSelected();
    if (chosen && !IsHandGunPosture()) {
      PlayAction(ManActHandGunOn);
    } else if (const int slot = chosen ? PrimaryWeaponSlot() : WeaponSlotOfType(kWeaponTypeHandGun); slot >= 0) {
      if (chosen || Posture(*this) == ManPosStand) PlayAction(ManActHandGunOn);
      GetWeapons().SelectWeapon(this, slot, false);
    }
  }

  // The move action: posture keys first, then swimming, then the movement.
  walkSpeedWanted = sideSpeedWanted = 0.0f;
  walkSlowly = false;
  bool slow = in.ControlsSoldier(*this) && (walkModeToggle || in.ControlMode() == 1);
  const float slope2 = groundSlopeX * groundSlopeX + groundSlopeZ * groundSlopeZ;
  const bool legsCarry = GetHitPointDamage(type ? type->hitPointLegs : -1) < 0.9f;
  const bool lying = IsLyingPosture();
  float fx = float(Direction(forward, 0.2f)), sx = float(Direction(side, 0.2f));
  if (fx != 0.0f || sx != 0.0f) {
    const float len = std::sqrt(fx * fx + sx * sx);
    fx /= len, sx /= len;
  }
  const float dirSlope = groundSlopeX * fx + groundSlopeZ * sx;
  ManAction action = ManActStop;
  bool postureKey = false, none = false, handGunFixUp = false;
  if (triggered(PCAMoveUp)) {
    action = ManActUp, postureKey = handGunFixUp = true;
  } else if (triggered(PCAMoveDown)) {
    action = ManActDown, postureKey = handGunFixUp = true;
    PutAwayLauncher();
  } else if (triggered(PCAStand)) {
    action = ManActPlayerStand, postureKey = true;
  } else if (triggered(PCACrouch)) {
    action = ManActPlayerCrouch, postureKey = true;
  } else if (triggered(PCAProne)) {
    // Too steep a slope to lie down on: the key does nothing.
    if (!lying && slope2 > 0.6f) none = true;
    else action = ManActPlayerProne, postureKey = handGunFixUp = true, PutAwayLauncher();
  } else if (triggered(PCAEvasiveForward) && legsCarry && dirSlope >= -0.5f && dirSlope <= 0.2f) {
    action = ManActEvasiveForward;
  } else if (triggered(PCAEvasiveBack) && legsCarry && dirSlope >= -0.5f && dirSlope <= 0.2f) {
    action = ManActEvasiveBack;
  } else if (IsMuzzleBinocular() && !IsBinocularPosture()) {
    action = ManActBinocOn;
  } else if (IsBinocularPosture() && !IsMuzzleBinocular()) {
    action = ManActBinocOff;
  } else if (IsSwimming() && !inDeepWater) {
    action = ManActStopSwim;
  } else if (!IsSwimming() && inDeepWater) {
    action = ManActStartSwim;
  } else if (WeaponPostureAction(*this, action)) {
  } else if (lying && value(PCAEvasiveLeft) > 0.0f) {
    action = noMovement ? ManActStop : ManActEvasiveLeft;
    if (!noMovement) sideSpeedWanted = 1.1f * tired - 1.7f;
  } else if (lying && value(PCAEvasiveRight) > 0.0f) {
    action = noMovement ? ManActStop : ManActEvasiveRight;
    if (!noMovement) sideSpeedWanted = 1.7f - 1.1f * tired;
  } else if (lying && slope2 > 0.6f && legsCarry) {
    action = ManActPlayerStand;
  } else {
    const ActionMap* map = GetActionMap(GetCurrentMove());
    int level = 0;
    if (sprint || (fast < 0.1f && map && map->useFastMove) || std::fabs(side) > 1.5f || std::fabs(forward) > 1.9f) level = 1;
    slow = slow || walk || (std::fabs(forward) < 0.6f && std::fabs(side) < 0.6f);
    const int fDir = Direction(forward, 0.1f);
    // Walking forward or back, a sideways component needs a firmer push.
    const int sDir = Direction(side, fDir != 0 ? 0.5f : 0.1f);
    float cap = (type ? type->maxSpeed : 0.0f) / 3.6f;
    if (std::fabs(leanZRot) + std::fabs(leanZRotWanted) > 0.5f) cap = std::fmin(cap, 2.5f);
    if (waterDepth > 1.0f) cap = std::fmin(cap, 0.6f);
    else if (waterDepth > 0.6f) cap = std::fmin(cap, 2.5f);
    const float limit = map ? map->limitFast : 5.0f;
    const float walkLimit = map ? 0.6f * map->limitFast : 1.0f;
    if (std::fmax(std::fabs(forward), std::fabs(side)) < 0.9f) walkSlowlyUntil = now + 0.33f;
    walkSlowly = now < walkSlowlyUntil;
    slow = slow || walkSlowly;
    if (slow) cap *= 0.5f;
    walkSpeedWanted = cap * forward;
    sideSpeedWanted = cap * side;
    const float moveSlope = groundSlopeX * float(fDir) + groundSlopeZ * float(sDir);
    if (lying) {
      level += 1;
      if (slow && level == 1) level = 0;
    } else {
      level = (moveSlope >= -0.5f && moveSlope <= 0.2f ? level : 0) + 1;
      if ((slow && level == 1) || moveSlope < -0.7f || moveSlope > 0.4f) level = 0;
    }
    if (level == 2 && cap < limit) level = 1;
    if (level == 1 && cap < walkLimit) level = 0;
    const float clampTo = level == 1 ? limit : walkLimit;
    if (level < 2) {
      walkSpeedWanted = std::fmin(std::fmax(walkSpeedWanted, -clampTo), clampTo);
      sideSpeedWanted = std::fmin(std::fmax(sideSpeedWanted, -clampTo), clampTo);
    }
    if (!legsCarry && !lying && !inDeepWater && (fDir != 0 || sDir != 0)) {
      action = handGun ? ManActDown : ManActLying;
      postureKey = true;
    } else {
      action = MovementAction(level, fDir, sDir);
    }
  }
  if (none) {
    UpdateLeaderPosture(*this);
    WeaponUpkeep(*this);
    return;
  }
  // A posture key with the hand gun chosen: standing he takes the hand gun out; in any other
  // posture the key's move is done with the primary weapon.
  if (handGunFixUp && handGun && !IsHandGunPosture()) {
    if (Posture(*this) == ManPosStand) action = ManActHandGunOn;
    else SelectPrimaryWeapon();
  }

  // Turning on the spot, seen from outside.
  if ((!in.ControlsSoldier(*this) || in.CameraType() == PlayerCamExternal || in.CameraType() == PlayerCamGroup) &&
      action == ManActStop && std::fabs(turnWanted) > 0.5f) {
    action = turnWanted < 0.0f ? ManActTurnL : ManActTurnR;
  }

  // The request: a kept wanted move first; getting up into an occupied place cannot be done.
  MoveRef move(ActionMoveId(action).id);
  if (move.id < 0 && type && !GetActionMap(GetCurrentMove())) move = MoveRef(type->GetDefaultMove());
  if (Moves().KeepsWanted() && Moves().GetWantedMove().id >= 0) {
    move = Moves().GetWantedMove();
    postureKey = false;  // the kept move stays kept as it was
  } else if (lying && move.id >= 0 && !IsLyingMap(GetActionMap(move.id)) && !IsMoveFree(move.id)) {
    // He stays down with what he has just selected: the interface shows the new selection.
    if (GetWeapons().CheckSlot(GetWeapons().currentWeapon) != selectedWeaponSeen) {
      GArmedViewServices().PlayerWeaponsChanged();
    }
    move = MoveRef(ActionMoveId(ManActCanNotMove).id);
  }
  // A posture key's move is asked for again until he is in it.
  if (SetMoveWanted(move, precision < 2) && postureKey) Moves().SetWantedMoveUntilReached(move);

  UpdateLeaderPosture(*this);
  WeaponUpkeep(*this);
}
