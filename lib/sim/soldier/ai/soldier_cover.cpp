// Cover positions: whether a candidate of the cover search is usable (probes toward the
// obstacle at the cover's height, then the free space around it), and when an AI soldier in
// cover peeks out.

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// How far the body needs to be clear of an obstacle in the cover, per cover type (m).
constexpr float kCoverClearance[CoverTypeN] = {0.0f, 0.3f, 0.3f, 0.8f, 0.3f, 0.3f, 0.8f, 0.3f, 0.8f, 0.8f};
// The angle a corner's direction is turned off the line straight back from the obstacle.
constexpr float kCornerTurn = 0.74612826f;

bool IsRightCorner(int type) { return type >= CoverRightCornerHigh && type <= CoverRightCornerLow; }
bool IsLeftCorner(int type) { return type >= CoverLeftCornerHigh && type <= CoverLeftCornerLow; }

Vector3 CoverHeadingVector(float heading) { return Vector3(std::sin(heading), 0.0f, std::cos(heading)); }

// The soldier's own probe: the installed surface, and the objects' geometry without him.
class ManCoverProbe final : public CoverProbe {
public:
  explicit ManCoverProbe(const Man& man) : man_(man) {}
  float GroundY(const Vector3& point) const override {
    return GLandscapeSurface().RoadSurfaceY(point, nullptr, nullptr);
  }
  bool SegmentBlocked(const Vector3& from, const Vector3& to) const override {
    return Man::ObstacleHitFraction(man_, from, to) <= 1.0f;
  }
  void ClipFreeBox(Vector3& boxMin, Vector3& boxMax, const Matrix4P& frame, float margin) const override {
    GLandscapeSurface().ClipFreeBox(boxMin, boxMax, frame, &man_, margin);
  }

private:
  const Man& man_;
};

}  // namespace

bool CheckCoverCandidate(CoverVars& out, const CoverProbe& probe, const Vector3& position, float heading,
                         int type) {
  if (type < CoverNone || type >= CoverTypeN) return false;
  const Vector3 f = CoverHeadingVector(heading);
  const Vector3 s(f.z, 0.0f, -f.x);
  constexpr float kCos50 = 0.64278761f, kSin50 = 0.76604444f;
  Vector3 h = -f;
  if (IsRightCorner(type)) h = -f * kCos50 - s * kSin50;
  else if (IsLeftCorner(type)) h = -f * kCos50 + s * kSin50;
  const float g = probe.GroundY(position);
  h.Normalize();
  if (std::fabs(h.y) > 0.8f) return false;
  h.y = 0.0f;
  h.Normalize();

  int found = CoverNone;
  Vector3 point = position;
  float direction = heading + 3.14159265f;
  if (type >= CoverWall) {
    found = type;
  } else if (type == CoverEdgeMiddle || type == CoverEdgeLow) {
    const float e = type == CoverEdgeMiddle ? 1.2f : 0.6f;
    const Vector3 low(position.x, g + e - 0.15f, position.z), high(position.x, g + e + 0.25f, position.z);
    if (probe.SegmentBlocked(low, low + h * 3.0f) && !probe.SegmentBlocked(high, high + h * 5.0f)) found = type;
  } else {
    Vector3 near = position - f * 0.1f, far = position + f * 0.1f;
    near.y = far.y = g + 0.2f;
    if (probe.SegmentBlocked(near, near + h * 2.0f) && !probe.SegmentBlocked(far, far + h * 5.0f)) {
      if (IsRightCorner(type)) direction += kCornerTurn;
      else if (IsLeftCorner(type)) direction -= kCornerTurn;
      // The height class of the corner from the obstacle's height above the ground, counted
      // down from the candidate's type; a class below its side's Low is none.
      const float above = position.y + 0.2f - g;
      int down = -1;
      if (above > 1.8f) down = 0, point.y = g + 1.6f;
      else if (above > 1.2f) down = 1, point.y = g + 1.0f;
      else if (above > 0.4f) down = 2, point.y = g + 0.3f;
      const int low = IsLeftCorner(type) ? CoverLeftCornerLow : CoverRightCornerLow;
      if (type != CoverNone && down >= 0 && type + down <= low) found = type + down;
    }
  }
  if (found == CoverNone) return false;

  Matrix4P frame;
  frame.SetDirectionAndUp(CoverHeadingVector(direction), Vector3(0.0f, 1.0f, 0.0f));
  frame.SetPosition(Vector3(position.x, g, position.z));
  Vector3 lo(-3.0f, -0.5f, -3.0f), hi(3.0f, 2.0f, 0.0f);
  probe.ClipFreeBox(lo, hi, frame, found >= CoverEdgeMiddle ? -0.5f : -0.2f);
  if (lo.x >= hi.x || lo.z >= hi.z || lo.x >= 0.0f || hi.x < 0.0f) return false;
  if (hi.z < -0.2f) {
    // Nothing reaches the obstacle's side of the box: the cover moves back to where it does.
    const Vector3 back = frame.Direction() * (hi.z + 0.2f);
    point += back;
    frame.SetPosition(frame.Position() + back);
    lo.z -= hi.z + 0.2f;
    hi.z = -0.2f;
  }
  const float k = kCoverClearance[found];
  const float depth = -lo.z;
  if (hi.x - lo.x < 2.0f * std::max(k, 0.3f) || depth < std::max(k, 0.5f) + std::max(k, 0.3f)) return false;
  out.type = found;
  out.point = point;
  out.directionPoint = point + frame.Direction();
  out.transform = frame;
  out.freeLeft = -lo.x;
  out.freeRight = hi.x;
  out.freeBack = depth;
  return true;
}

bool Man::CheckCoverPosition(CoverVars& out, const Vector3& position, float heading, int type) const {
  return CheckCoverCandidate(out, ManCoverProbe(*this), position, heading, type);
}

float CoverThreat(float suppression, float tired) {
  const float s = std::min(std::max((suppression - 300.0f) / 700.0f, 0.0f), 1.0f) + 1.3f * tired;
  return std::min(std::max(s, 0.0f), 1.0f);
}

float CoverPeekProbability(int fireState, float threat) {
  switch (fireState) {
    case 1: return (1.0f - threat) * 0.5f;
    case 2: return 1.0f - threat;
    case 3: return 1.0f - 0.33f * threat;
    default: return 0.0f;
  }
}

bool CoverPeeksNow(int seed, float time, float probability) {
  const float phase = std::fmod(static_cast<float>(seed) + time, 15.0f);
  return (phase < 0.0f ? phase + 15.0f : phase) < 15.0f * probability;
}

namespace {

float WrapCoverAngle(float a) {
  constexpr float kPi = 3.14159265f;
  a = std::fmod(a + kPi, 2.0f * kPi);
  return (a < 0.0f ? a + 2.0f * kPi : a) - kPi;
}

// 1 below 45 degrees, 0 from 72 on (the edge of a corner's blocked range exactly), linear between.
float PeekRamp(float a) {
  if (a >= 1.2566371f - 1e-6f) return 0.0f;
  return std::min(std::max(1.0f - (a - 0.78539816f) * 2.1220658f, 0.0f), 1.0f);
}

}  // namespace

CoverHeading CoverBodyHeading(int type, float coverHeading, const Vector3& aim, float body, float maxGunTurnAI) {
  constexpr float kHalfPi = 1.5707963f, kPi = 3.14159265f;
  constexpr float k18 = 0.31415927f, k72 = 1.2566371f;
  CoverHeading out;
  const float c = coverHeading;
  out.heading = out.coverHeading = c;
  if (aim.SquareSize() <= 0.1f) return out;
  const float aimHeading = std::atan2(aim.x, aim.z);
  if (type == CoverEdgeMiddle || type == CoverEdgeLow) {
    out.heading = aimHeading;
    return out;
  }
  if (type == CoverWall) {
    const float diff = WrapCoverAngle(aimHeading - c);
    out.heading = out.coverHeading =
        std::fabs(diff) < kHalfPi ? c + (diff < 0.0f ? -1.0f : 1.0f) * (kPi - std::fabs(diff)) : aimHeading;
    return out;
  }
  const float g = 0.9f * maxGunTurnAI;
  float lo = -k72, hi = k72, gunMin = -g, gunMax = g, side = 0.0f;
  if (IsRightCorner(type)) lo = -k72, hi = -k18, gunMin = 0.0f, side = -kHalfPi;
  else if (IsLeftCorner(type)) lo = k18, hi = k72, gunMax = 0.0f, side = kHalfPi;
  const float x = WrapCoverAngle(aimHeading - c);
  // The body takes the part of the aim beyond the gun's reach: none at the limit, all of it
  // from a right angle on.
  float m = 0.0f;
  if (x > gunMax) m = x >= kHalfPi || gunMax >= kHalfPi ? x : x * (x - gunMax) / (kHalfPi - gunMax);
  else if (x < gunMin) m = x <= -kHalfPi || gunMin <= -kHalfPi ? x : x * (x - gunMin) / (-kHalfPi - gunMin);
  if (m > lo && m < hi) {
    const float middle = 0.5f * (lo + hi), half = 0.5f * (hi - lo);
    if (std::fabs(m - middle) < 0.2f * half) m = WrapCoverAngle(body - c) >= middle ? hi : lo;
    else m = m - lo < hi - m ? lo : hi;
  }
  out.peek = PeekRamp(std::fabs(m));
  if (out.peek <= 0.0f) out.peek = -PeekRamp(std::fabs(m - side));
  out.heading = out.coverHeading = c + m;
  return out;
}

const CoverTypeParams& CoverParams(int type) {
  static constexpr CoverTypeParams kParams[CoverTypeN] = {
      {0.0f, 0.0f, 0.0f, 0.0f},     {0.25f, 0.2f, 1.0f, 0.3f},   {0.25f, 0.2f, 1.0f, 0.3f},
      {0.3f, -0.1f, 1.3f, 0.8f},    {-0.25f, -0.05f, 1.0f, 0.3f}, {-0.25f, -0.05f, 1.0f, 0.3f},
      {-0.3f, 0.1f, 1.3f, 0.8f},    {0.0f, 0.0f, 1.0f, 0.3f},    {0.0f, 0.0f, 1.3f, 0.8f},
      {0.0f, 0.0f, 1.3f, 0.8f}};
  return kParams[type >= CoverNone && type < CoverTypeN ? type : CoverNone];
}

// The fire state of the brain's vehicle (the soldier himself on foot): 3 while a suppress order
// lasts, else 2 while the brain's combat mode is COMBAT or STEALTH, else 0 (no peeking, fire held
// behind an edge).
int SoldierAIServices::FireState(const AIBrain& brain) const {
  // The class token's kind test: far cheaper than a run-time type cast down this deep hierarchy.
  const auto* vehicle = DynCast<const EntityAIFull>(brain.GetVehicle());
  if (vehicle && vehicle->suppressUntil > now) return 3;
  return brain.GetCombatMode() >= AIBrain::kCombatCombat ? 2 : 0;
}

namespace {

// A point in the frame of a cover transform (x aside, y up, z along its direction).
Vector3 InCoverFrame(const Matrix4P& frame, const Vector3& world) {
  Matrix4P inverse;
  inverse.SetInvertRotation(frame);
  return inverse.TransformPoint(world);
}

float FrameHeading(const Matrix4P& frame) {
  const Vector3 d = frame.Direction();
  return std::atan2(d.x, d.z);
}

bool SameCover(const CoverVars& a, const CoverVars& b) {
  return a.type == b.type && (a.point - b.point).SquareSize() < 1e-6f && (a.entry - b.entry).SquareSize() < 1e-6f;
}

}  // namespace

void Man::MoveIntoCover(const CoverVars& record) {
  if (coverState > CoverStateMovingInDirect || record.type == CoverNone) return;
  AIBrain* brain = GetBrain();
  SoldierAIServices& services = GSoldierAI();
  const Vector3 planned = Position();
  const Vector3 local = InCoverFrame(record.transform, planned);
  if (local.x > -record.freeLeft && local.x < record.freeRight && local.z > -record.freeBack && local.z < 0.0f &&
      local.y > -1.0f && local.y < 1.0f) {
    cover = record;
    coverState = CoverStateInCover;
    return;
  }
  if (cover.type == CoverNone || !SameCover(cover, record)) {
    if (!brain || services.CoverReached(*brain)) return;
    const AIPathInfo path = services.GetPath(*brain);
    if (path.points <= 0) return;
    const float near = GDamageServices().LandGrid() * 0.03125f;
    const float entryDistance = (record.entry - planned).Size();
    if (entryDistance > 2.0f * (1.41421356f * near))
      LogMessage("%s: moving in direct condition failed, dist %g", GetDebugName().CStr(), entryDistance);
    if ((path.end - planned).SquareSize() <= near * near) {
      cover = record;
      coverState = CoverStateMovingInDirect;
    }
    return;
  }
  if (brain && !services.CoverReached(*brain)) {
    services.MarkCoverReached(*brain);
    coverEntered = 1;
  }
}

CoverMovement Man::GetFormationMove(AIBrain& brain) {
  SoldierAIServices& services = GSoldierAI();
  if (cover.type == CoverNone && !services.CoverReached(brain)) {
    if (const CoverVars* wanted = services.BrainCover(brain)) {
      MoveIntoCover(*wanted);
    } else if (services.OpenCover(brain)) {
      services.MarkCoverReached(brain);
      coverEntered = 1;
      inOpenCover = true;
    }
  }
  return CoverMovement();
}

CoverMovement Man::MoveInCover(const CoverVars& record, const Vector3& point, const Vector3& aim, float* heading) {
  const Vector3 d = Orientation().Direction();
  const float body = std::atan2(d.x, d.z);
  const ManType* type = GetManType();
  const CoverHeading h = CoverBodyHeading(record.type, FrameHeading(record.transform), aim, body,
                                          type ? type->maxGunTurnAI : 0.0f);
  if (heading) *heading = h.coverHeading;
  CoverMovement move;
  move.turn = WrapCoverAngle(h.heading - body);
  if (std::fabs(move.turn) < 1.5707963f) {
    Matrix4P inverse;
    inverse.SetInvertRotation(Transform());
    const Vector3 local = inverse.TransformPoint(point);
    move.forward = std::min(std::max(1.5f * local.z, -1.2f), 3.5f);
    move.side = std::min(std::max(local.x, -1.2f), 1.2f);
    if (std::fabs(move.forward) < 0.05f) move.forward = 0.0f;
    if (std::fabs(move.side) < 0.05f) move.side = 0.0f;
  }
  return move;
}

CoverMovement Man::PeekFromCover(const CoverVars& record, const Vector3& aim) {
  SoldierAIServices& services = GSoldierAI();
  const AIBrain* brain = GetBrain();
  const float threat = CoverThreat(brain ? services.Suppression(*brain, AimingPosition()) : 0.0f, tired);
  const int fireState = brain ? services.FireState(*brain) : 0;
  const float probability = CoverPeekProbability(fireState, threat);
  const bool peeking = brain && CoverPeeksNow(services.RandomSeed(*brain), static_cast<float>(now.Ms() * 0.001), probability);
  const CoverTypeParams& params = CoverParams(record.type);
  const Matrix4P& frame = record.transform;
  Vector3 local = InCoverFrame(frame, record.point);
  local.z -= params.back;
  local.x += peeking ? params.peekSide : params.hiddenSide;
  const float side = std::max(params.clearance, 0.3f);
  local.x = std::min(std::max(local.x, side - record.freeLeft), record.freeRight - side);
  local.z = std::min(std::max(local.z, side - record.freeBack), -std::max(params.clearance, 0.5f));
  // Near a target the body keeps close to a middle cover's line; the aim vector alone is no
  // distance (without a target it is the watch direction).
  const EntityAI* fireTarget = GetFireTarget();
  const bool targetNear = fireTarget && (fireTarget->AimingPosition() - AimingPosition()).SquareSize() < 25.0f;
  if ((record.type == CoverRightCornerMiddle || record.type == CoverLeftCornerMiddle || record.type == CoverEdgeMiddle) &&
      targetNear)
    local.x = std::min(std::max(local.x, -0.6f), 0.6f);
  const Vector3 target = frame.TransformPoint(local);
  const Vector3 d = Orientation().Direction();
  const ManType* type = GetManType();
  const CoverHeading h = CoverBodyHeading(record.type, FrameHeading(frame), aim, std::atan2(d.x, d.z),
                                          type ? type->maxGunTurnAI : 0.0f);
  CoverMovement move = MoveInCover(record, target, aim);
  if (move.forward == 0.0f && move.side == 0.0f) inFormation = true;
  if (peeking && h.peek != 0.0f && !(GetPendingActionContext() && GetPendingActionContext()->function == 2)) {
    const float k = std::min(std::max(1.0f - (local.x * local.x + local.z * local.z - 0.49f) * 0.5f, 0.0f), 1.0f) * h.peek;
    if (IsRightCorner(record.type)) leanZRotWanted = k;
    else if (IsLeftCorner(record.type)) leanZRotWanted = -k;
  }
  return move;
}

bool Man::IsCoverFree() const {
  // The player's person and an AI soldier both count as covered while standing in a cover.
  return !(cover.type != CoverNone && coverState == CoverStateInCover);
}

float Man::GetCoverValue() const {
  const AIBrain* brain = GetBrain();
  SoldierAIServices& services = GSoldierAI();
  if (GetCoverKind() > 0 || (brain && services.CoverReached(*brain))) return 1.0f;
  float here = 0.0f, end = 0.0f;
  if (!brain || !services.PathCosts(*brain, Position(), here, end) || end <= 0.0f) return 1.0f;
  return std::min(here / end, 0.99f);
}
