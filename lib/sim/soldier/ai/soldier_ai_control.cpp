// The AI's control of a soldier: what his brain and path want becomes the wanted speeds,
// turning, posture and the one move he asks the move graph for, as the player's control does
// from the keys. The posture choice keeps a hysteresis so that soldiers do not bob up and down.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

SoldierAIServices gDefaultAIServices;
SoldierAIServices* gAIServices = &gDefaultAIServices;

float ClampTo(float v, float limit) { return std::min(std::max(v, -limit), limit); }

// now + 30.0f without the float conversion: 30 s is exactly 30000 ms.
Time ThirtySecondsOn(Time t) { return Time(time_detail::Saturate(int64_t(t.Ms()) + 30000)); }

bool IsHandGunPostureValue(int p) {
  return p == ManPosHandGunLying || p == ManPosHandGunCrouch || p == ManPosHandGunStand;
}

// raise(X): wanted and bound both to X within the current range; limit(X): the bound only.
void Raise(AIPostureChoice& c, int x) { c.wanted = c.bound = std::min(std::max(x, c.wanted), c.bound); }
void Limit(AIPostureChoice& c, int x) { c.bound = std::min(std::max(x, c.wanted), c.bound); }

void CoverPosture(const AIPostureInputs& in, AIPostureChoice& c) {
  if (in.forward >= 2.0f || std::fabs(in.side) >= 1.0f) {
    c.wanted = 6, c.bound = 8;
    return;
  }
  switch (in.coverType) {
    case CoverRightCornerHigh:
    case CoverLeftCornerHigh:
    case CoverWall: c.wanted = 6, c.bound = 8; break;
    case CoverRightCornerMiddle:
    case CoverLeftCornerMiddle: c.wanted = c.bound = 6; break;
    case CoverRightCornerLow:
    case CoverLeftCornerLow: c.wanted = c.bound = 4; break;
    case CoverEdgeMiddle: c.wanted = c.bound = in.fireState >= 1 ? 8 : 6; break;
    case CoverEdgeLow: c.wanted = c.bound = in.fireState >= 1 ? 6 : 4; break;
    default: break;
  }
}

// Whether the brain may still fire at the target: alive, and not known to it as destroyed or
// vanished (a target the brain has no record of stays, as one given by a script).
bool FireTargetValid(const AIBrain& brain, const EntityAI& target) {
  if (target.IsDead()) return false;
  const TargetNormal* known = brain.FindKnownTarget(&target);
  return !known || (!known->destroyed && !known->vanished);
}

// Whether a loaded launcher is worth raising: for a unit alone in its group, its current
// target (else the one it is to fire at) is armoured above 10; for a unit of a larger group,
// some target of the group's list is known, hostile or of an unknown side, and armoured at 50
// or more.
bool LauncherTargetWarranted(const AIBrain* brain, const EntityAI* fireTarget) {
  const AIGroup* group = brain ? brain->GetGroup() : nullptr;
  if (!group || group->UnitsCount() <= 1) {
    const TargetNormal* current = brain ? brain->GetCurrentTarget() : nullptr;
    const EntityAIType* type = current && current->type ? current->type.GetRef()
                               : fireTarget              ? fireTarget->GetAIType()
                                                         : nullptr;
    return type && type->GetArmor() > 10.0f;
  }
  const TargetList& targets = group->GetTargets();
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
    for (int i = 0; i < targets.Count(sub); i++) {
      const TargetNormal* t = targets.Get(sub, i);
      if (!t || !t->isKnown || !t->type) continue;
      if (t->sideClass != 2 && t->side != TSideUnknown) continue;
      if (t->type->GetArmor() >= 50.0f) return true;
    }
  }
  return false;
}

}  // namespace

int SoldierAIServices::GroupSuggestedMode(const AIBrain& brain) const { return AIBrain::kCombatSafe; }

SoldierAIServices& GSoldierAI() { return *gAIServices; }

SoldierAIServices* SetSoldierAIServices(SoldierAIServices* services) {
  SoldierAIServices* previous = gAIServices;
  gAIServices = services ? services : &gDefaultAIServices;
  return previous == &gDefaultAIServices ? nullptr : previous;
}

AIPostureChoice ChooseAIPosture(const AIPostureInputs& in) {
  AIPostureChoice c;
  c.wanted = ManPosLying, c.bound = ManPosStand;
  if (in.postureLevel >= 1 || !in.hasProneNoWeapon) {
    if (in.leaderDirectOrFleeing) {
      c.wanted = ManPosCombat, c.bound = ManPosStand;
    } else if (in.launcherReady) {
      c.wanted = c.bound = ManPosWeapon;
    } else if (in.launcherWarranted) {
      c.wanted = c.bound = ManPosWeapon;
      c.holdFactor = 2.0f;
    } else {
      switch (in.unitPos) {
        case 0: c.wanted = ManPosCombat; break;
        case 1: c.wanted = c.bound = ManPosCrouch; break;
        case 2: c.bound = ManPosLying; break;
        default: c.wanted = ManPosLying, c.bound = ManPosStand; break;
      }
      const bool inCover = in.coverType != CoverNone &&
                           (in.coverState == CoverStateMovingInDirect || in.coverState == CoverStateInCover);
      if (inCover) {
        CoverPosture(in, c);
      } else if (in.inDanger && !in.pathThroughObjects) {
        Limit(c, ManPosLying);
      } else if (in.pathEndReachable) {
        Raise(c, ManPosCombat);
      } else if (in.mode <= AIBrain::kCombatSafe) {
        Raise(c, ManPosStand);
      } else if (in.mode == AIBrain::kCombatAware) {
        Raise(c, ManPosCombat);
      } else if (in.mode == AIBrain::kCombatCombat) {
        if (in.forward >= in.lyingLimitSpeedCombat || in.pathThroughObjects) Raise(c, ManPosCombat);
        else if (in.lyingNow) Limit(c, ManPosLying);
        else if (!in.formationKept || in.crouchDraw) Limit(c, ManPosCrouch);
        else Limit(c, ManPosLying);
      } else {
        if (in.dangerCost < 400.0f && in.forward > in.lyingLimitSpeedStealth) Raise(c, ManPosCombat);
        else Raise(c, ManPosLying);
      }
    }
  } else {
    c.wanted = c.bound = ManPosLying;
    c.holdFactor = 0.0f;
  }
  if (c.bound == ManPosLying && in.fireTargetWithin60) {
    c.bound = !in.pathThroughObjects && in.nearTargetDraw ? ManPosCrouch : ManPosCombat;
  }
  if (!in.legsCarry) {
    c.wanted = in.launcherSelected ? ManPosWeapon : ManPosLying;
    c.bound = ManPosLying;
  }
  if (in.deepWater) c.wanted = c.bound = ManPosSwimming;
  return c;
}

int ApplyAIPostureHysteresis(int current, const AIPostureChoice& choice, bool holdFarAhead) {
  if (current < choice.wanted || holdFarAhead) return choice.wanted;
  if (choice.bound < current) return choice.bound;
  return current;
}

float AIHeadingSpeedCap(float headingError, float maxSpeed) {
  const float e = std::fabs(headingError);
  if (e >= 1.5707964f) return 0.0f;
  return std::max(maxSpeed * (1.0f - e * 0.63661975f), 0.0f);
}

ManAction AIMovementAction(float v, float s, float limit, float walkLimit, float creep, bool fastOff, bool slowOff) {
  if (fastOff) limit = 100.0f;
  if (slowOff) walkLimit = 100.0f;
  ManAction a = ManActStop;
  if (v > limit) a = ManActFastF;
  else if (v > walkLimit) a = ManActSlowF;
  else if (v > creep) a = ManActWalkF;
  else if (v < -limit) a = ManActFastB;
  else if (v < -walkLimit) a = ManActSlowB;
  else if (v < -creep) a = ManActWalkB;
  const float as = std::fabs(s);
  if (as < creep) return a;
  const bool left = s < 0.0f;
  const bool beyond = as > limit;
  switch (a) {
    case ManActStop:
      return beyond ? (left ? ManActSlowL : ManActSlowR) : (left ? ManActWalkL : ManActWalkR);
    case ManActWalkF: return left ? ManActWalkLF : ManActWalkRF;
    case ManActWalkB: return left ? ManActWalkLB : ManActWalkRB;
    case ManActSlowF: return left ? ManActSlowLF : ManActSlowRF;
    case ManActSlowB: return left ? ManActSlowLB : ManActSlowRB;
    case ManActFastF: return beyond ? (left ? ManActFastLF : ManActFastRF) : (left ? ManActSlowLF : ManActSlowRF);
    case ManActFastB: return beyond ? (left ? ManActFastLB : ManActFastRB) : (left ? ManActSlowLB : ManActSlowRB);
    default: return a;
  }
}

void Man::SetAIPostureNow(int posture) {
  aiPosture = posture;
  if (aiPostureHoldUntil > now) aiPostureHoldUntil = now;
}

bool Man::RandomPeriodic(int slot, float period, float probability) {
  slot = slot == 0 ? 0 : 1;
  const int64_t index = static_cast<int64_t>(std::floor(now.Ms() * 0.001 / period));
  if (periodicIndex_[slot] != index) {
    periodicIndex_[slot] = index;
    periodicValue_[slot] = SoldierRandom().RandomValue() < probability;
  }
  return periodicValue_[slot];
}

void Man::AIControl(float dt, int precision) {
  const ManType* type = GetManType();
  SoldierAIServices& services = GSoldierAI();
  AIBrain* brain = GetBrain();

  // 1. The player's inputs play no part.
  holdBreath = leanZRotWanted = headYRotWantedPan = lookXRotWantedSaved = 0.0f;
  headYRotWantedCont = headXRotWantedCont = recoilTurnWanted = 0.0f;
  ir = irEnable;
  flir = false;
  // The camera on him: nothing locks a target through his zoom, and his zoom follows the view
  // the camera shows (the optics of his selected weapon in the optics view).
  if (GPlayerControlInput().IsCameraOn(*this)) {
    zoom.lockTarget = false;
    UpdateZoom(dt, false);
  }

  // 2. While an activity holds him (getting in, say) it plays his moves: he turns no more and
  // asks for nothing.
  if (ActivitiesDisableControl()) {
    turnWanted = 0.0f;
    return;
  }

  // 3. An external move plays before anything else.
  TakeNextExternalMove();
  if (Moves().GetExternalMove().id >= 0) {
    walkSpeedWanted = sideSpeedWanted = turnWanted = 0.0f;
    walkSlowly = false;
    SetMoveWanted(Moves().GetExternalMove(), precision < 2);
    return;
  }

  // 4. The weapon step, then the brain's path.
  AISteering steer;
  if (!IsDead()) AIWeaponStep(dt);
  bool formationKept = true;
  bool taskStep = false;
  bool actionTask = false;
  AIPathInfo& path = aiPath_;
  path.Reset();
  if (brain) {
    if (EntityAI* target = GetFireTarget(); target && !FireTargetValid(*brain, *target)) SetFireTarget(nullptr, -1);
    services.ReadPath(*brain, path);
    const int state = services.GetBrainState(*brain);
    if (state == SoldierAIServices::BrainStopping) {
      services.OnVehicleStopped(*brain);
    } else if (state == SoldierAIServices::BrainMoving) {
      if (coverState == CoverStateMovingOut) {
        // Leaving a cover: he moves toward its exit (where he came in from), facing where he
        // watches; with no way left to go, or near its point again, the cover is dropped.
        const float grid = GDamageServices().LandGrid() * 0.03125f * 0.5f;
        const EntityAI* aimAt = GetFireTarget();
        const Vector3 aim = aimAt ? aimAt->AimingPosition() - AimingPosition() : services.WatchDirection(*brain);
        const CoverMovement move = MoveInCover(cover, cover.entry, aim);
        steer.forward = move.forward, steer.side = move.side, steer.headingError = move.turn;
        if ((steer.forward == 0.0f && steer.side == 0.0f) || (Position() - cover.point).SquareSize() < grid * grid) {
          coverState = CoverStateNo;
          cover = CoverVars();
        }
      } else {
        formationKept = services.FollowPath(*this, *brain, steer, dt);
        if (cover.type == CoverNone) {
          GetFormationMove(*brain);
        } else if (coverState == CoverStateMovingInDirect || coverState == CoverStateInCover) {
          // In a cover, or walking straight into one: the cover steers him, toward his place in
          // it and out to peek.
          const EntityAI* aimAt = GetFireTarget();
          const Vector3 aim = aimAt ? aimAt->AimingPosition() - AimingPosition() : services.WatchDirection(*brain);
          if (coverState == CoverStateMovingInDirect) MoveIntoCover(cover);
          const CoverMovement move =
              coverState == CoverStateInCover ? PeekFromCover(cover, aim) : MoveInCover(cover, cover.point, aim);
          steer.forward = move.forward, steer.side = move.side, steer.headingError = move.turn;
        }
      }
      pathThroughObjects = path.throughObjects;
      const bool unsupported = (!GetLandContact() || quickUpdate) && fallStartTime < now && now - fallStartTime > 0.6f;
      if (unsupported && !inDeepWater) steer.forward = steer.side = 0.0f;
      if (steer.taskKind == 0 || steer.taskKind == 1) {
        // Climbing a ladder the path leads over: the control ends with the ladder's move.
        if (ladderIndex < 0 && steer.taskEntity) {
          StartLadder(steer.taskEntity, steer.taskLadder, steer.taskKind == 0);
          services.OnTaskTaken(*brain);
        }
        taskStep = true;
      } else if (steer.taskKind >= 2) {
        // A user action on the entity the path leads through (a door): performed by its name
        // once it can be; until then he waits at it. He goes on to his move (his posture
        // stays as it is).
        auto* entity = DynCast<EntityAI>(steer.taskEntity);
        const char* name = steer.taskAction.CStr();
        if (entity && entity->CheckUserActionCondition(name)) {
          entity->RunUserActionStatement(name);
          services.OnTaskTaken(*brain);
        } else {
          steer.forward = steer.side = 0.0f;
        }
        actionTask = true;
      }
      if (!taskStep && !actionTask && path.points >= 2 && path.reachable) {
        const float d2 = (Position() - path.end).SquareSize();
        if (d2 < 100.0f) steer.forward = ClampTo(steer.forward, 5.0f), steer.side = ClampTo(steer.side, 5.0f);
        if (path.exactEnd && d2 < 4.0f) steer.forward = ClampTo(steer.forward, 1.0f), steer.side = ClampTo(steer.side, 1.0f);
        if (path.exactEnd && d2 < 0.25f) steer.forward = steer.side = 0.0f;
      }
      // Steering: the heading error caps the forward speed; the body turns at three times the
      // error within the type's turning speed.
      const float w = (type ? type->maxSpeed : 0.0f) * 0.2777778f;
      const float cap = std::min(AIHeadingSpeedCap(steer.headingError, w), 1.2f * w);
      steer.forward = ClampTo(steer.forward, cap);
      const float maxTurn = type ? type->maxTurnAngularVelocity : 0.0f;
      turnWanted = ClampTo(steer.headingError * 3.0f, maxTurn);
    }
    if (state != SoldierAIServices::BrainMoving) {
      steer.forward = steer.side = 0.0f;
      turnWanted = 0.0f;
    }
    // The path's steering heads him along his way or his formation's direction, never toward
    // the target he is to fire at; his gun reaches only so far round. Standing, he turns to face
    // the target he is to fire at. Moving, he turns only by as much
    // as the target lies beyond half the reach of his gun (at the very edge of its reach the gun
    // cannot follow its own wander onto it), so that he can still fire at a target he walks
    // past or away from; the path's course is kept by the sideways speed.
    EntityAI* fireAt = GetFireTarget();
    const Vector3 to = fireAt ? fireAt->Position() - Position() : Vector3(0.0f, 0.0f, 0.0f);
    if (fireAt && to.SquareSizeXZ() > 1.0f) {
      const Vector3& d = Orientation().Direction();
      const float sine = d.z * to.x - d.x * to.z, cosine = d.x * to.x + d.z * to.z;
      const float maxTurn = type ? type->maxTurnAngularVelocity : 0.0f;
      if (std::fabs(steer.forward) < 0.1f && std::fabs(steer.side) < 0.1f) {
        turnWanted = ClampTo(std::atan2(sine, cosine) * 3.0f, maxTurn);
      } else if (type && !GetWeapons().firePrepareOnly) {
        const float reach = 0.5f * std::min(std::fabs(type->minGunTurnAI), std::fabs(type->maxGunTurnAI));
        // A target plainly within the reach needs no angle: tan(e) < reach (with a margin far
        // above the angle's rounding) gives e < atan(reach) < reach.
        if (!(cosine > 0.0f && std::fabs(sine) < cosine * reach * 0.99999f)) {
          const float error = std::atan2(sine, cosine);
          const float beyond = error > reach ? error - reach : error < -reach ? error + reach : 0.0f;
          if (beyond != 0.0f) turnWanted = ClampTo(beyond * 3.0f, maxTurn);
        }
      }
    }
  } else {
    turnWanted = 0.0f;
  }

  // The moves he is in, looked up once for the rest of the step: the posture rules and the
  // action below change nothing of them.
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  const ManVisualState* visual = DynCast<const ManVisualState>(GetVisualState());
  const int primaryMove = visual ? visual->moveBlend.primary.move.id : GetCurrentMove();
  ActionMap* ownMap = graph ? graph->GetMoveActionMap(primaryMove) : nullptr;
  ActionMap* map = graph ? (ownMap ? ownMap : graph->GetNoActions()) : nullptr;
  const int current = map ? map->upDegree : ManPosStand;
  // As CurrentUpDegree and GetActionMove answer for the visual state.
  const int visualUp = !visual ? ManPosStand : graph && ownMap ? ownMap->upDegree : Moves().GetDefaultUpDegree();
  const bool swimming = visualUp == 11;
  const auto actionMove = [&](ManAction a) -> int {
    if (!graph || !visual) return ActionMap::NoEntry().move;
    const int index = graph->GetAction(a);
    return (ownMap ? ownMap->GetAction(index) : graph->FindActionMove(visualUp, index)).move;
  };
  const int combatMode = brain ? brain->GetCombatMode() : AIBrain::kCombatSafe;
  // The mode the posture rules and the relaxed moves go by: the group's suggestion or the
  // brain's own, raised to COMBAT in danger.
  const bool danger = brain && services.InDanger(*brain);
  const int own = combatMode;
  const int ownEffective = own != AIBrain::kCombatCareless && danger ? AIBrain::kCombatCombat : own;
  const int mode = std::max(brain ? services.GroupSuggestedMode(*brain) : AIBrain::kCombatSafe, ownEffective);

  // 6. The wanted posture and its bound.
  const bool hasPrimary = PrimaryWeaponSlot() >= 0;
  if (!taskStep && !actionTask) {
    const bool dark = services.IsDark();
    if (irEnable) ir = dark && ownEffective == AIBrain::kCombatCombat;
    lightWanted = (dark && ownEffective == AIBrain::kCombatCombat && !hasNVGoggles) || lightForced;

    AIPostureInputs in;
    in.postureLevel = steer.postureLevel;
    in.hasProneNoWeapon = type && type->hasProneNoWeapon;
    in.leaderDirectOrFleeing = brain && services.LeaderDirectOrFleeing(*brain);
    EntityAI* target = GetFireTarget();
    // The selected round, read once: what IsLauncherSelected and IsAimedLikeLauncher answer.
    const AmmoType* ammo = GetSelectedAmmo();
    const int ammoKind = ammo ? static_cast<int>(ammo->simulation) : AmmoNone;
    const bool aimedLikeLauncher =
        ammoKind == AmmoShotMissile || (ammoKind == AmmoLaserDesignate && !IsMuzzleBinocular());
    in.launcherReady = aimedLikeLauncher && CanLockAimedTarget(steer.forward);
    in.launcherWarranted = aimedLikeLauncher && mode >= AIBrain::kCombatCombat && IsLoadedLauncherSelected() &&
                           LauncherTargetWarranted(brain, target);
    in.unitPos = unitPosCommanded != 3 ? unitPosCommanded : unitPosScripted != 3 ? unitPosScripted : unitPosFSM;
    in.coverType = cover.type;
    in.coverState = coverState;
    in.forward = steer.forward;
    in.side = steer.side;
    in.fireState = brain ? services.FireState(*brain) : 0;
    in.inDanger = danger;
    in.pathThroughObjects = pathThroughObjects;
    in.pathEndReachable = path.points >= 2 && path.reachable;
    in.mode = mode;
    in.lyingLimitSpeedCombat = type ? type->lyingLimitSpeedCombat : 0.0f;
    in.lyingLimitSpeedStealth = type ? type->lyingLimitSpeedStealth : 0.0f;
    in.lyingNow = IsLyingPosture(current);
    in.formationKept = formationKept;
    if (mode == AIBrain::kCombatCombat) in.crouchDraw = RandomPeriodic(0, 30.0f, type ? type->crouchProbabilityCombat : 0.0f);
    if (mode == AIBrain::kCombatStealth && brain) in.dangerCost = services.DangerCost(*brain, Position());
    in.fireTargetWithin60 = target && (target->Position() - Position()).SquareSize() < 3600.0f;
    if (in.fireTargetWithin60) in.nearTargetDraw = RandomPeriodic(1, 60.0f, 0.8f);
    in.legsCarry = GetHitPointDamage(type ? type->hitPointLegs : -1) < 0.9f;
    in.launcherSelected = ammoKind == AmmoShotMissile;
    in.deepWater = inDeepWater;
    AIPostureChoice choice = ChooseAIPosture(in);
    // In the Weapon posture a change is held longer, unless the rules set their own hold.
    if (current == ManPosWeapon && choice.holdFactor == AIPostureChoice().holdFactor) choice.holdFactor = 3.0f;

    // 7. Hysteresis: up at once, down to the bound, each change held for a random time.
    const int before = aiPosture;
    aiPosture = ApplyAIPostureHysteresis(aiPosture, choice, aiPostureHoldUntil > ThirtySecondsOn(now));
    if (aiPosture != before) {
      const float skill = brain ? brain->GetAbility(5) : 5.0f;
      aiPostureHoldUntil = now + SoldierRandom().RandomValue() * (skill + 0.5f) * choice.holdFactor;
    }
    if (!hasPrimary) {
      if (handGun) {
        if (aiPosture == ManPosStand) SetAIPostureNow(ManPosNoWeapon);
        else if (aiPosture == ManPosCombat) SetAIPostureNow(ManPosHandGunStand);
        else if (aiPosture == ManPosLying) SetAIPostureNow(ManPosHandGunLying);
      } else if (aiPosture == ManPosCombat || aiPosture == ManPosStand) {
        SetAIPostureNow(ManPosNoWeapon);
      } else if (aiPosture == ManPosLying) {
        SetAIPostureNow(ManPosLyingNoWeapon);
      }
    }
  }

  // 8. The action.
  ManAction action = ManActN;
  const bool held = now < aiPostureHoldUntil;
  bool movement = false;
  if (taskStep) {
    action = ManActN;
  } else if (swimming && !inDeepWater) {
    action = ManActStopSwim;
  } else if (!swimming && inDeepWater) {
    action = ManActStartSwim;
  } else if (aiPosture == ManPosWeapon && !held && current != ManPosWeapon) {
    action = ManActWeaponOn;
  } else if (IsBinocularSelected() && ((GetFireTarget() && std::fabs(steer.forward) < 0.1f) || idleLookDelay > 0.0f ||
                                       now < forceBinocUntil)) {
    action = ManActBinocOn;
    if (now >= forceBinocUntil) forceBinocUntil = now + 4.0f;
  } else if (handGun && !IsHandGunPostureValue(current) && current != ManPosNoWeapon && hasPrimary) {
    action = ManActHandGunOn;
  } else if (!handGun && IsHandGunPostureValue(current)) {
    if (current == ManPosHandGunCrouch) action = hasPrimary ? ManActCrouch : ManActCivil;
    else if (current == ManPosHandGunLying) action = hasPrimary ? ManActLying : ManActCivilLying;
    else action = hasPrimary ? ManActCombat : ManActCivil;
  } else if (aiPosture != current && !held) {
    const bool hg = handGun;
    if (current == ManPosWeapon) {
      action = hg ? ManActHandGunOn : ManActWeaponOff;
    } else if (aiPosture == ManPosLying || aiPosture == ManPosHandGunLying) {
      if (current == ManPosHandGunLying) movement = true;
      else if (!hg) action = ManActLying;
      else action = current == ManPosHandGunCrouch || current == ManPosHandGunStand ? ManActDown : ManActHandGunOn;
    } else if (aiPosture == ManPosCrouch) {
      if (current == ManPosHandGunCrouch) movement = true;
      else if (hg) action = current == ManPosHandGunLying || current == ManPosHandGunStand ? ManActCrouch : ManActHandGunOn;
      else if (actionMove(ManActCrouch) >= 0) action = ManActCrouch;
      else movement = true;
    } else if (aiPosture == ManPosCombat || aiPosture == ManPosHandGunStand) {
      if (current == ManPosHandGunStand) movement = true;
      else if (!hg) action = ManActCombat;
      else action = current == ManPosHandGunLying ? ManActDown : current == ManPosHandGunCrouch ? ManActUp : ManActHandGunOn;
    } else if (aiPosture == ManPosStand) {
      if (current == ManPosHandGunStand) movement = true;
      else action = ManActStand;
    } else if (aiPosture == ManPosNoWeapon) {
      action = ManActCivil;
    } else if (aiPosture == ManPosLyingNoWeapon) {
      action = ManActCivilLying;
    } else {
      movement = true;
    }
  } else {
    movement = true;
  }

  const float limit = map ? map->limitFast : 5.0f;
  if (movement) {
    float walkLimit = 0.6f * limit;
    const float creep = std::min(0.2f * limit, 0.1f);
    float v = steer.forward;
    if (waterDepth > 1.0f) v = ClampTo(v, 1.5f);
    else if (waterDepth > 0.6f) v = ClampTo(v, 2.5f);
    bool fastOff = false, slowOff = false;
    if (!IsLyingPosture(current)) {
      const float slope = groundSlopeX;
      if (slope < -0.5f || slope > 0.2f) fastOff = true;
      if (slope < -0.7f || slope > 0.4f) slowOff = true;
    }
    if (walkSlowly && steer.forward * steer.forward + steer.side * steer.side < 2.25f) fastOff = slowOff = true;
    if (aiPosture == ManPosCrouch || aiPosture == ManPosHandGunCrouch) fastOff = true;
    if (aiPosture == ManPosNoWeapon && actionMove(ManActSlowF) != actionMove(ManActWalkF)) fastOff = true;
    if (steer.moveLevel < 1) fastOff = slowOff = true;
    action = AIMovementAction(v, steer.side, limit, walkLimit, creep, fastOff, slowOff);
    const bool relaxed = !GetFireTarget() && mode < AIBrain::kCombatCombat;
    if (action == ManActStop && std::fabs(turnWanted) > 0.5f) {
      action = turnWanted < 0.0f ? ManActTurnL : ManActTurnR;
      const ManAction soft = turnWanted < 0.0f ? ManActTurnLRelaxed : ManActTurnRRelaxed;
      if (relaxed && actionMove(soft) >= 0) action = soft;
    } else if (action == ManActStop && relaxed && actionMove(ManActStopRelaxed) >= 0) {
      action = ManActStopRelaxed;
    }
    (void)walkLimit;
  }

  // 9. The request: a kept wanted move first.
  if (action != ManActN) {
    MoveRef move(actionMove(action));
    if (move.id < 0 && type && !map) move = MoveRef(type->GetDefaultMove());
    if (Moves().KeepsWanted() && Moves().GetWantedMove().id >= 0) move = Moves().GetWantedMove();
    SetMoveWanted(move, precision < 2);
  }
  walkSpeedWanted = ClampTo(steer.forward, limit);
  sideSpeedWanted = ClampTo(steer.side, limit);
  walkSlowly = !steer.normalSpeed;
}
