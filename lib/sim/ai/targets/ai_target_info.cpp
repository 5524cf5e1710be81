#include "sim/ai/targets/ai_target_info.hpp"

#include <algorithm>
#include <cmath>

#include "entity/archive/object_link.hpp"
#include "entity/object.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"

namespace {

// The age up to which a record keeps its full accuracy, and the span of its decay after it.
constexpr float kFullAccuracyAge = 2.0f;
constexpr float kDecaySpan = 7200.0f;
// Records older than this vouch for nothing at all (2 s of full accuracy plus the span).
constexpr float kNoAccuracyAge = 7202.0f;
// A side change needs an accuracy of at least min(record's, this).
constexpr float kSideOverrideAccuracy = 2.1f;
// A new fix is taken when its error is at most this share of the record's.
constexpr float kBetterFixShare = 0.75f;
// The object moved beyond both errors times this.
constexpr float kMovedBeyondErrors = 1.5f;
// A heading turned by more than about 30 degrees renews the map entry.
constexpr float kRemapCosine = 0.866f;

}  // namespace

AITargetInfo::AITargetInfo(Object* object) : idExact(object) {}

EntityAI* AITargetInfo::GetEntity() const { return dynamic_cast<EntityAI*>(GetObject()); }

float AITargetInfo::Decayed(float accuracy, Time since) {
  const float age = now - since;
  if (age > kNoAccuracyAge) return 0.0f;
  float factor = 1.0f - (age - kFullAccuracyAge) / kDecaySpan;
  if (factor < 0.0f) factor = 0.0f;
  if (factor > 1.0f) factor = 1.0f;
  return accuracy * factor;
}

int32_t AITargetInfo::SquareOf(float coordinate, float squareSize) {
  if (!(squareSize > 0.0f)) return 0;
  const float g = coordinate / squareSize;
  if (!(std::fabs(g) < 1e9f)) return 0;
  return static_cast<int32_t>(std::floor(g));
}

bool AITargetInfo::Merge(const TargetNormal& target, float squareSize, AITargetMerge& next) {
  const float knownSide = GetSideAccuracy();
  const float knownType = GetTypeAccuracy();
  bool changed = false;
  bool remap = false;
  next.side = side;
  if (target.GetSideAccuracy() >= std::min(knownSide, kSideOverrideAccuracy)) {
    next.side = target.side;
    accuracySide = target.GetSideAccuracy();
    timeSide = now;
    changed = true;
  }
  next.type = type.GetRef();
  if (target.GetTypeAccuracy() > knownType) {
    next.type = target.type.GetRef();
    accuracyType = target.GetTypeAccuracy();
    timeType = now;
    changed = true;
  }
  next.dir = dir;
  if (target.GetLastSeen() > time) {
    const Vector3 e = target.GetEstimatedPosition();
    const float error = target.GetPositionError();
    const float spread = (precisionPos + error) * kMovedBeyondErrors;
    if (precisionPos * kBetterFixShare >= error || (e - realPos).SquareSize() >= spread * spread) {
      realPos = e;
      precisionPos = error;
      changed = true;
      next.dir = target.GetDirection();
      if (Vector3::CosAngle(next.dir, dir) < kRemapCosine) remap = true;
    }
    time = target.GetLastSeen();
  }
  if (vanished != target.vanished) {
    vanished = target.vanished;
    changed = remap = true;
  }
  if (destroyed != target.destroyed) {
    destroyed = target.destroyed;
    changed = remap = true;
    next.side = target.side;
  }
  if (!changed) return false;
  next.x = SquareOf(realPos.x, squareSize);
  next.z = SquareOf(realPos.z, squareSize);
  // The map entry stays valid while the square, side, type and heading hold.
  return remap || next.x != x || next.z != z || next.side != side || next.type != type.GetRef();
}

LSError AITargetInfo::Serialize(ParamArchive& ar) {
  if (LSError e = SerializeObjectLink(ar, "IdExact", idExact)) return e;
  if (LSError e = ar.SerializeSideEnum("side", side, 1)) return e;
  RStringCT typeName;
  if (ar.IsSaving() && type) typeName = type->GetName();
  if (LSError e = ar.SerializeStringDefCStr("type", typeName, 1, "")) return e;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    type.Free();
    if (!typeName.IsEmpty()) {
      Ref<EntityType> t = VehicleTypes().New(typeName.CStr());
      type = dynamic_cast<EntityAIType*>(t.GetRef());
    }
    inMap = false;
  }
  if (LSError e = ar.SerializeVector3("realPos", realPos, 1)) return e;
  if (LSError e = ar.SerializeVector3("pos", pos, 1)) return e;
  if (LSError e = ar.Serialize("x", x, 1)) return e;
  if (LSError e = ar.Serialize("z", z, 1)) return e;
  if (LSError e = ar.SerializeVector3Def("dir", dir, 1, Vector3(0.0f, 0.0f, 0.0f))) return e;
  if (LSError e = ar.SerializeFloatDef("accuracySide", accuracySide, 1, 4.0f)) return e;
  if (LSError e = ar.SerializeTime("timeSide", timeSide, 1)) return e;
  if (LSError e = ar.SerializeFloatDef("accuracyType", accuracyType, 1, 4.0f)) return e;
  if (LSError e = ar.SerializeTime("timeType", timeType, 1)) return e;
  if (LSError e = ar.SerializeTime("time", time, 1)) return e;
  return ar.SerializeFloatDef("precisionPos", precisionPos, 1, 0.0f);
}
