/*
 * Keeps a record of one target: a link to the object, its side, type and position, and how
 * accurate and how old that knowledge is. Decayed lowers an accuracy with age, and SquareOf turns
 * a coordinate into a grid index. Serialize writes and reads the record, stopping at the first
 * error.
 */
#include "ai/ai_target_info.hpp"

#include <cmath>

#include "armed/vehicle_type_bank.hpp"
#include "entity/archive/object_link.hpp"
#include "entity/object.hpp"

namespace {

// The age up to which a record keeps its full accuracy, and the span of its decay after it.
constexpr float kFullAccuracyAge = 2.0f;
constexpr float kDecaySpan = 7200.0f;
// Records older than this vouch for nothing at all (2 s of full accuracy plus the span).
constexpr float kNoAccuracyAge = 7202.0f;

}  // namespace

AITargetInfo::AITargetInfo(Object* object) : idExact(object) {}

EntityAI* AITargetInfo::GetEntity() const { return dynamic_cast<EntityAI*>(GetObject()); }

const SoftLinkTracker* AITargetInfo::IdentityKey() const {
  const SoftLinkTracker* tracker = idExact.GetTracker();
  return tracker == NullSoftLinkTracker() ? nullptr : tracker;
}

// Up to 2 s the factor would exceed 1 and is clamped, then it falls linearly. An accuracy of 4 at
// an age of 3602 s gives 1 - 3600 / 7200 = 0.5, so 2.
float AITargetInfo::Decayed(float accuracy, Time since) {
  const float age = now - since;
  if (age > kNoAccuracyAge) return 0.0f;
  float factor = 1.0f - (age - kFullAccuracyAge) / kDecaySpan;
  if (factor < 0.0f) factor = 0.0f;
  if (factor > 1.0f) factor = 1.0f;
  return accuracy * factor;
}

// Rounds down, not toward zero: -10 with squares of 50 gives -0.2 and so square -1. The negated
// comparisons also catch NaN, and the bound keeps the cast within int32_t.
int32_t AITargetInfo::SquareOf(float coordinate, float squareSize) {
  if (!(squareSize > 0.0f)) return 0;
  const float g = coordinate / squareSize;
  if (!(std::fabs(g) < 1e9f)) return 0;
  return static_cast<int32_t>(std::floor(g));
}

LSError AITargetInfo::Serialize(ParamArchive& ar) {
  if (LSError e = SerializeObjectLink(ar, "IdExact", idExact)) return e;
  if (LSError e = ar.SerializeSideEnum("side", side, 1)) return e;
  RStringCT typeName;
  if (ar.IsSaving() && type) typeName = type->GetName();
  if (LSError e = ar.SerializeStringDefCStr("type", typeName, 1, "")) return e;
  // The type is stored by name and looked up again in the first loading pass only. An empty name,
  // or one whose type is not an EntityAIType, leaves it null.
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
