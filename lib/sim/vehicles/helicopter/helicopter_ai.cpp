// The helicopter's AI pilot: each step of an AI driver chooses one of stopping (landing, or
// hovering low for units to get in or out), an attack run past the unit's target, leading its
// subgroup along the planned path and following the leader in formation, then avoids the other
// aircraft it would meet and sets the controller's targets. Also the helicopter's answers to the
// crew's damage and to the question whether the crew may get out where it flies.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/math/math_utils.hpp"
#include "entity/entity_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_queries.hpp"

namespace {

constexpr float kHeliAiPi = 3.1415927f;

// The terrain height with the sea under a point, and the road-or-terrain surface with water.
float HeliAiGroundY(const Vector3& p) { return TheLandscape ? TheLandscape->SurfaceYAboveWater(p.x, p.z) : 0.0f; }
float HeliAiRoadY(const Vector3& p) {
  return TheLandscape ? TheLandscape->RoadSurfaceYAboveWater(Vector3(p.x, p.y, p.z)) : 0.0f;
}

float HeliAiHorizontal(const Vector3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// The steering point: this far along the path past the point nearest the position predicted
// this many seconds ahead.
constexpr float kHeliAiSteerAhead = 4.0f;
constexpr float kHeliAiSteerTime = 2.0f;

// Operative path nodes: the action kinds the pilot makes a stop of, and the one it flies past
// (a node that sends the path round again).
bool HeliAiStopNode(int kind) { return kind == 7 || kind == 9 || kind == 10 || kind == 11; }
constexpr int kHeliAiPassNode = 8;

// The length left along the nodes from the helicopter through node i onward, up to the first
// node it stops at or the last node, walking at most 2n nodes; false when the walk ends on a
// node flown past (no end to slow down for).
bool HeliAiLengthToStopNode(const AIPathInfo& path, const Vector3& position, float& length) {
  const int n = path.nodes.Size() - 1;
  int j = std::clamp(path.nodeIndex, 0, n);
  length = HeliAiHorizontal(path.nodes[j].position - position);
  for (int steps = 0; j < n && !HeliAiStopNode(path.nodes[j].kind) && steps < 2 * n; steps++, j++) {
    length += (path.nodes[j + 1].position - path.nodes[j].position).Size();
  }
  return path.nodes[j].kind != kHeliAiPassNode;
}

bool HeliAiOtherAirborne(const EntityAI& other) {
  if (other.IsAirborne()) return true;
  const auto* aircraft = DynCast<const PlaneOrHeli>(&other);
  return aircraft && !aircraft->GetLandContact();
}

}  // namespace

bool HelicopterAuto::CanGetOutHere() const {
  const Vector3& p = CurrentState().Position();
  if (!GetLandContact() && p.y - HeliAiRoadY(p) > 5.0f) return false;
  return Helicopter::CanGetOutHere();
}

bool HelicopterAuto::CanLeaveNormally() const {
  const Vector3& p = CurrentState().Position();
  if (!GetLandContact() && p.y - HeliAiRoadY(p) > 5.0f) return false;
  return Helicopter::CanLeaveNormally();
}

bool HelicopterAuto::GetOutHigh() const {
  const Vector3& p = CurrentState().Position();
  return p.y - HeliAiGroundY(p) > 30.0f;
}

Vector3 HelicopterAuto::PlannedStopPosition() const {
  return stopMode != StopMode::None ? stopPosition : Helicopter::PlannedStopPosition();
}

bool HelicopterAuto::IsCombatReady() const {
  if (IsDead() || GetTotalDamageClamped() >= 0.7f) return false;
  return !(CurrentState().Orientation().Up().y < -0.7f && (GetLandContact() || GetObjectContact()));
}

void HelicopterAuto::DamageCrew(Object* killer, float amount, const RStringCT& ammo) {
  if (AIBrain* unit = DriverBrain()) {
    if (GetTotalDamage() < 0.7f) {
      killer = this;
    } else {
      killer = nullptr;
      if (CombatModeInDanger(*unit) >= AIBrain::kCombatCombat) {
        RandomGenerator& random = bailOutRandom ? *bailOutRandom : GRandGen;
        HoldBailOutBefore(now + random.PlusMinus(2.0f, 1.0f));
      }
    }
  }
  Helicopter::DamageCrew(killer, amount, ammo);
}

void HelicopterAuto::AIPilot(AIBrain& unit, float dt) {
  const HelicopterType* type = HeliType();
  if (!type) return;
  const EntityVisualState& cs = CurrentState();
  const Vector3 position = cs.Position();
  const Vector3 forward = cs.Orientation().Direction();
  const float vz = cs.ModelSpeed().z;
  const float Vm = type->maxSpeed / 3.6f;
  const HelicopterVisualState* hs = HeliState();
  const float rotorSpeed = hs ? hs->rotorSpeed : 0.0f;
  const bool landContact = GetLandContact() != 0;
  const int combat = CombatModeInDanger(unit);

  // 1. Setup: the combat factor from the distance of the gunner's target, the speed wish and
  // the steering offset toward the planned path.
  pilotSpeedHelper = pilotHeightHelper = pilotDirHelper = true;
  manualCyclic = verticalSpeedMode = false;
  SetHeightAboveSurface(true);
  float targetDistance = 1e10f;
  TurretContext gun;
  if (GetPrimaryGunnerTurret(gun) && gun.weapons) {
    if (const Object* target = gun.weapons->fireTarget.GetLink()) targetDistance = (target->Position() - position).Size();
  }
  float k = std::clamp(2.0f - targetDistance / 400.0f, 0.0f, 1.0f);
  if (combat < AIBrain::kCombatAware) k = 0.0f;
  float s = k * Vm / 2.0f;
  const AIPathInfo path = GSoldierAI().GetPath(unit);
  float e = 0.0f;
  if (path.points >= 2) {
    const Vector3 point =
        path.positions.Size() >= 2
            ? AirPathSteerPoint(path.positions,
                                position + cs.Speed() * kHeliAiSteerTime +
                                    cs.Acceleration() * (0.5f * kHeliAiSteerTime * kHeliAiSteerTime),
                                kHeliAiSteerAhead)
            : path.end;
    const Vector3 steer = cs.PositionWorldToModel(point);
    e = std::atan2(steer.x, steer.z);
  }

  // 2. The attack run's target.
  const TargetNormal* current = unit.GetCurrentTarget();
  if (current && current != sweepTarget.GetLink() && type->enableSweep) {
    sweepTarget = const_cast<TargetNormal*>(current);
    sweepPhase = 0;
    sweepTimeout = now + 10.0f;
  }
  if (const TargetNormal* target = sweepTarget.GetLink()) {
    const EntityAI* object = target->GetObject();
    const AIGroup* group = unit.GetGroup();
    const bool known = !group || target->KnowledgeLevel(*group) >= 3 || target == unit.GetTargetAssigned();
    if (combat < AIBrain::kCombatAware || !object || object->IsDead() || !GSoldierAI().CanEngage(unit, object) ||
        !known) {
      sweepTarget = nullptr;
    }
  }

  // 3-4. Direct attitude off, the stop, the gear.
  diveLimit = bankLimit = 10.0f;
  static const StopSearchWorld landscape;
  UpdateStopMode(&unit, stratGoToPos, 1.3f * type->GetStopDistance(), landscape);
  const Vector3& v = Speed();
  if (pilotGear && !landContact && position.y - HeliAiRoadY(position) > 5.0f && rotorSpeedWanted > 0.5f && v.y >= 0.0f) {
    pilotGear = false;
  }
  if (landContact) pilotGear = true;

  bool done = false;
  const int planning = unit.GetPlanningState();
  const Entity* person = unit.GetPerson();
  if (planning != AIBrain::kPlanStopping && planning != AIBrain::kPlanStopped) stopReported = false;
  if (planning == AIBrain::kPlanStopping || planning == AIBrain::kPlanStopped) {
    // A. Stopping.
    Vector3 T = stopPosition;
    if (stopMode == StopMode::GetIn) T.y += 1.0f;
    if (stopMode == StopMode::GetOut) T.y += 1.5f;
    Vector3 Dr = forward;
    const Vector3 wind = TheLandscape ? TheLandscape->GetWind(position) : Vector3(0, 0, 0);
    const float w = wind.Size();
    if (w > 1.5f) {
      const float f = std::clamp(0.2f * w, 0.0f, 0.5f);
      Dr = forward * (1.0f - f) - wind * f;
      Dr.y = 0.0f;
      if (Dr.SquareSize() > 0.0f) Dr.Normalize();
    }
    FlyTo(dt, T, T, Vector3(0, 0, 0), Dr);
    if (state == HelicopterAutopilotState::ALIGN || state == HelicopterAutopilotState::REACHED) pilotGear = true;
    s = 0.0f;
    if (landContact) {
      if (stopMode == StopMode::Land) {
        EngineOff();
        if (rotorSpeed < 0.7f) {
          StartGetOutWait(now);
          GSoldierAI().OnVehicleStopped(unit);
          if (unit.GetPerson() != person || !unit.GetPerson()) return;
        }
      }
      if (planning == AIBrain::kPlanStopping && Speed().SquareSize() < 100.0f) {
        StartGetOutWait(now);
        GSoldierAI().OnVehicleStopped(unit);
        if (!unit.GetPerson()) return;
      }
    }
    if (stopMode == StopMode::Land) {
      done = true;
      const LODShape* shape = GetShape();
      const float lowest = shape ? position.y + shape->Min().y : position.y;
      const float surface = HeliAiRoadY(position);
      if (state == HelicopterAutopilotState::REACHED && (position.y - surface <= 2.5f || lowest - surface < 0.5f)) {
        EngineOff();
      }
    } else if (stopMode == StopMode::GetIn || stopMode == StopMode::GetOut) {
      if (state == HelicopterAutopilotState::REACHED && (landContact || position.y <= T.y + 0.5f) &&
          planning == AIBrain::kPlanStopping && !stopReported) {
        stopReported = true;
        StartGetOutWait(now);
        GSoldierAI().OnVehicleStopped(unit);
      }
      done = true;
    }
  } else if (!landContact && sweepTarget.GetLink() && type->enableSweep && IsCombatReady()) {
    // B. The attack run.
    const TargetNormal& target = *sweepTarget.GetLink();
    const EntityAI* object = target.GetObject();
    const EntityAIType* targetType = target.type.GetRef();
    const bool marker = targetType && (targetType->laserTarget || targetType->nvTarget);
    s = marker ? 0.0f : Vm / 2.0f;
    Vector3 A = target.GetEstimatedPosition();
    AimSolution aim;
    if (object && gun.weapons && GetAimPoint(gun, gun.weapons->currentWeapon, *object, false, aim)) {
      A = aim.point;
    } else if (object) {
      A = object->AimingPosition() + object->Speed() * (0.01f * (object->Position() - position).Size());
    }
    const float error = target.GetPositionError();
    if (error > 25.0f) {
      const float ms = static_cast<float>(GEntityServices().SimulationTimeMs() % 31000);
      const float angle = 2.0f * kHeliAiPi * (static_cast<float>(unit.GetId() % 16) / 15.0f + ms / 31000.0f);
      A += Vector3(std::sin(angle) * error, 0.0f, std::cos(angle) * error);
    }
    const Vector3 rel = A - position;
    const float d = HeliAiHorizontal(rel);
    const Vector3 aimModel = cs.PositionWorldToModel(A);
    const float fast = marker ? 0.3f * Vm : 0.0f;
    if (sweepPhase == 0) {
      e = 0.0f;
      if (d > (marker ? 600.0f : 400.0f) || std::fabs(std::atan2(aimModel.x, aimModel.z)) < 0.5f) {
        sweepPhase = 2;
        sweepTimeout = now + 25.0f;
      }
    } else if (sweepPhase == 2) {
      e = std::atan2(aimModel.x, aimModel.z);
      s = std::max(s / 2.0f, 0.96f * vz);
      if (d < 100.0f) {
        sweepPhase = 3;
        sweepTimeout = now + 5.0f;
        sweepVector = rel;
      } else if (aimModel.z > 20.0f && std::fabs(e) < 0.2f && vz > fast && d > 0.0f) {
        diveLimit = std::min(std::max((rel.y - 3.0f) / d, -0.7f), 0.0f);
      }
    } else if (sweepPhase == 3) {
      const Vector3 pass = cs.DirectionWorldToModel(sweepVector);
      e = std::atan2(pass.x, pass.z);
      if (std::fabs(e) <= 0.6f || (d >= 50.0f && d <= 150.0f)) {
        if (vz > fast && aimModel.z > 20.0f && d > 0.0f) {
          const float below = -rel.y - 25.0f;
          const float L = below < 0.0f ? -0.1f : below <= 10.0f ? -0.1f - 0.06f * below : -0.7f;
          diveLimit = std::min(std::max((rel.y - 3.0f) / d, L), 0.0f);
        }
      } else {
        sweepPhase = 0;
        sweepTimeout = now + 10.0f;
      }
    }
    pilotHeight = std::clamp(A.y + std::clamp(0.1f * d, 30.0f, 50.0f) - HeliAiGroundY(position), 30.0f,
                             marker ? 60.0f : 200.0f);
    if (now >= sweepTimeout) sweepTarget = nullptr;
  } else if (auto* own = dynamic_cast<AIUnit*>(&unit); !own || own->FormationLeader() == own) {
    // C. Leading the subgroup along the planned path (its two ends).
    const float limit = limitSpeed > 0.0f ? limitSpeed : Vm;
    s = limit;
    // The operative path's nodes, when the path facts carry them: the node made for (i), the
    // last one (n), whether the path ends here and whether its node is one to stop exactly at.
    const int n = path.nodes.Size() - 1;
    const int i = path.nodeIndex;
    const bool nodes = n >= 0;
    const bool atEnd = nodes && !(i < n || path.nodes[n].kind == kHeliAiPassNode);
    const bool exact =
        nodes ? atEnd || (i >= 0 && i <= n && HeliAiStopNode(path.nodes[i].kind)) : path.exactEnd;
    if (path.points < 2) {
      s = 0.0f;
      pilotHeight = std::min(pilotHeight, defPilotHeight);
    } else {
      if (path.age > 2.0f) HeliEngineOn();
      if (!path.directOrFormation) {
        // The end of a path it leads on: stopped there, or lost when far off the path.
        const float base = GetAIType() ? GetAIType()->_precision : 0.0f;
        const float p = exact ? base : base * std::clamp(0.5f * Speed().Size(), 1.0f, 10.0f);
        if (HeliAiHorizontal(path.end - position) < p || path.pastEnd) GSoldierAI().OnVehicleStopped(unit);
        if (path.nearestDistance > 3.0f * p) GSoldierAI().OnStopPositionNotFound(unit);
      }
      pilotHeight = defPilotHeight;
      // Slowing toward the end: the stop under way, the strategic goal at the path's end or
      // under an ordered stop, else the length left along the nodes (the path's end without
      // node facts).
      float m = FLT_MAX;
      float left = 0.0f;
      if (stopMode != StopMode::None) {
        m = std::max((stopPosition - position).Size() / 15.0f, 5.0f);
      } else if ((atEnd || orderedStopMode != StopMode::None) && stratGoToPos.SquareSize() > 0.1f) {
        m = std::max((stratGoToPos - position).Size() / 15.0f, 5.0f);
      } else if (!nodes) {
        m = std::max(HeliAiHorizontal(path.end - position) / 15.0f, 5.0f);
      } else if (n > 0 && HeliAiLengthToStopNode(path, position, left)) {
        m = std::max(left / 15.0f, 5.0f);
      }
      s = std::clamp(s, -m, m);
    }
    s = std::clamp(s, -limit, limit);
    s = std::min(s, Interpolate(std::fabs(e), 0.0f, kHeliAiPi / 2.0f, Vm, vz));
    if (k >= 0.3f && pilotHeight >= 25.0f) s = std::max(s, k * Vm / 2.0f);
  } else {
    // D. Following the leader in formation.
    AIUnit* leader = own->FormationLeader();
    const Entity* lead = leader ? leader->GetVehicle() : nullptr;
    if (!IsEngineOnNow() && lead) {
      const auto* leadAI = DynCast<const EntityAI>(lead);
      if ((leadAI && HeliAiOtherAirborne(*leadAI)) || (lead->Position() - position).Size() > 200.0f) HeliEngineOn();
    }
    GSoldierAI().DropPath(unit);
    limitSpeed = 1.5f * Vm;
    if (!lead) {
      FlyTo(dt, position, position + forward, Vector3(0, 0, 0), forward);
    } else {
      const EntityVisualState& ls = lead->CurrentState();
      Vector3 Fv = ls.Orientation().Direction();
      Fv.y = 0.0f;
      if (Fv.SquareSize() > 0.0f) Fv.Normalize(); else Fv = Vector3(0, 0, 1);
      const Vector3 side(Fv.z, 0.0f, -Fv.x);
      const Vector3& offset = own->GetFormationOffset();
      const Vector3 o = side * offset.x + Vector3(0, offset.y, 0) + Fv * offset.z;
      const Vector3 P = ls.Position() + o;
      const Vector3 Lp = ls.Position() + Fv * (2.0f * HeliAiHorizontal(lead->Speed())) + o;
      FlyTo(dt, P, Lp, lead->Speed(), Fv);
      pilotHeight = std::max(ls.Position().y - HeliAiGroundY(ls.Position()), defPilotHeight);
    }
    done = true;
  }

  // E. Every step: the other aircraft, the avoidance bounds, then the speed and the heading.
  AvoidCollisions(unit);
  if (stopMode == StopMode::None) {
    if (now < avoidHighUntil) {
      pilotHeight = std::max(pilotHeight, avoidHighHeight);
    } else {
      avoidHighHeight = 0.0f;
    }
    if (now < avoidLowUntil) {
      pilotHeight = std::min(pilotHeight, std::max(30.0f, avoidLowHeight));
    } else {
      avoidLowHeight = 100000.0f;
    }
  }
  if (!done) {
    const float c = std::min(std::max(0.35f * std::fabs(vz), 0.5f), pilotHeight);
    pilotSpeed = Vector3(0, 0, s);
    if (c > 0.0f) LookAhead(c);
    if (vz - s <= Vm / 2.0f || s < 0.0f || vz >= 20.0f) {
      const float l = k > 0.1f ? kHeliAiPi - 1.8849556f * k : kHeliAiPi;
      pilotHeading = std::atan2(forward.x, forward.z) + std::clamp(e, -l, l);
    } else {
      Brake();
    }
    if (rotorSpeedWanted < 0.1f) {
      pilotHeight = 0.0f;
      if (!pilotGear && position.y - HeliAiRoadY(position) < 30.0f) pilotGear = true;
    }
  }
}

void HelicopterAuto::AvoidCollisions(const AIBrain& unit) {
  const HelicopterVisualState* hs = HeliState();
  if (GetLandContact() || (hs ? hs->rotorSpeed : 0.0f) <= 0.1f || !TheLandscape) return;
  if (GSoldierAI().LeaderDirectOrFleeing(unit)) return;
  const HelicopterType* type = HeliType();
  const EntityVisualState& cs = CurrentState();
  const Vector3 position = cs.Position();
  const float Vm = type ? type->maxSpeed / 3.6f : 0.0f;
  const float r = std::max(2.0f * GetRadius(), 15.0f);
  AutoArray<PredictedCollision> close;
  TheLandscape->FindCloseApproaches(close, *this, 4.0f, 4.0f * r,
                                    std::max(4.0f * std::max(cs.ModelSpeed().z, 0.2f * Vm), 4.0f * r));
  const float ground = HeliAiGroundY(position);
  const AIGroup* group = unit.GetGroup();
  for (int i = 0; i < close.Size(); i++) {
    const auto* other = dynamic_cast<const EntityAI*>(close[i].object);
    if (!other || other == this || !HeliAiOtherAirborne(*other)) continue;
    const float gap = close[i].distance;
    const auto* otherCrewed = DynCast<const Transport>(other);
    const AIBrain* otherUnit = otherCrewed ? otherCrewed->DriverBrain() : nullptr;
    if (group && otherUnit && otherUnit->GetGroup() == group) {
      const bool near = close[i].time <= 2.0f || HeliAiHorizontal(other->Position() - position) <= r;
      if (!near || gap > 2.0f * r) continue;
    }
    const EntityVisualState& os = other->CurrentState();
    if (cs.PositionWorldToModel(os.Position()).z <= 0.0f) continue;
    if (os.PositionWorldToModel(position).z > 0.0f) {
      if (os.Position().y < position.y) {
        avoidHighHeight = std::max(avoidHighHeight, os.Position().y - ground + r);
        avoidHighUntil = std::max(avoidHighUntil, now + 10.0f);
      } else {
        avoidLowHeight = std::min(avoidLowHeight, os.Position().y - ground - r);
        avoidLowUntil = std::max(avoidLowUntil, now + 10.0f);
      }
    }
    if (gap < r) pilotSpeed = Vector3(0, 0, std::max(other->Speed().DotProduct(cs.Orientation().Direction()) - 2.0f, 0.0f));
  }
}
