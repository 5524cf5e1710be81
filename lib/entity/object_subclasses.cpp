/*
 * Sways objects in the wind, picks weighted destruction animations and names plain objects by map
 * type. Both draw paths and SwayedTransform end in WindSway, which depends on the transform,
 * parameters, wind, object id, simulation time and shape centre and keeps no state between calls.
 * The bounds are widened separately, from the same wind parameters, so a change to the sway
 * formula has to be matched there. The destruction entries are filled once by the constructor and
 * afterwards only read by index.
 */
#include "entity/object_subclasses.hpp"

#include <bit>
#include <cmath>

#include "config/strings/stringtable.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/lod_shape.hpp"
#include "render_base/engine.hpp"

SIM_DEFINE_CLASS_TOKEN(ObjectPlain)
SIM_DEFINE_CLASS_TOKEN(ObjectColored)
SIM_DEFINE_CLASS_TOKEN(ObjectWindAnim)

namespace {

constexpr float kTwoPi = 6.2831853f;

// The bit-level reciprocal square root with one refinement step: the same bits on every
// processor, so that every machine sways a tree alike.
float InvSqrtBits(float x) {
  // Halving the bits halves the exponent, so the subtraction gives a first guess at 1/sqrt(x). For
  // x = 1 the guess is about 0.9662 and the refinement brings it to about 0.9983, so even in still
  // air the scale is slightly below 1.
  const uint32_t i = 0x5f3759dfu - (std::bit_cast<uint32_t>(x) >> 1);
  const float y = std::bit_cast<float>(i);
  return y * (1.5f - 0.5f * x * y * y);
}

}  // namespace

// ---- ObjectColored

ObjectColored::ObjectColored(LODShape* shape, int objectNumber, ObjectId id) : Object(shape, objectNumber, id, true) {}

uint32_t ObjectColored::GetSpecialFlags() const {
  return (GetShape() ? static_cast<uint32_t>(GetShape()->Special()) : 0u) | extraFlags_;
}

// ---- wind

WindAnimParams::WindAnimParams(float s, float second, float a, float b, int m)
    : speed(s), secondValue(second), amplitude(a), bias(b), mode(m),
      maxTilt(std::sqrt((0.2f * a) * (0.2f * a) + (a + b) * (a + b))) {}

void WindSway(Matrix4P& transform, const WindAnimParams& p, const Vector3& worldWind, ObjectId id, int64_t timeMs,
              const Vector3& c) {
  const Matrix3 o = transform.Orientation();
  // 2. Bushes lean in their own frame.
  Vector3 wind = worldWind;
  // The bush branch multiplies its lean by o again, so the wind must first be brought into object
  // space, or the lean would turn with the object's heading.
  if (p.mode == 1 && p.bias > 0.0f) wind.SetInverseRotate(worldWind, o);
  // 3. The phase of this object only.
  // Landscape ids are negative; the seed and its successors wrap instead of overflowing.
  const uint32_t seed = 0u - static_cast<uint32_t>(id.Value());
  // r0 varies the speed from 0.9 to 1.1 for draws between 0 and 1, r1 shifts the start and r2 sets
  // the sideways share. With r0 = 0.5, speed 0.5 and 2000 ms the angle is one full turn plus r1.
  // Successive ids share draws: r1 of id 5 is r0 of id 4.
  const float r0 = RandomFromSeed(static_cast<int32_t>(seed));
  const float r1 = RandomFromSeed(static_cast<int32_t>(seed + 1u));
  const float r2 = RandomFromSeed(static_cast<int32_t>(seed + 2u));
  // 4-6.
  const float angle = ((r0 * 0.2f + 0.9f) * static_cast<float>(timeMs) * p.speed * 0.001f + r1) * kTwoPi;
  const float along = p.amplitude * std::sin(angle) + p.bias;
  const float across = p.amplitude * std::cos(angle) * (r2 * 0.4f - 0.2f);
  // Turns the along and across parts into the wind's direction. Both scale with the wind's
  // strength, so zero wind gives no tilt.
  const float tx = wind.x * along - wind.z * across;
  const float tz = wind.z * along + wind.x * across;
  // Scales (tx, 1, tz) to about unit length, so a leaning axis tips over instead of stretching.
  // The added 1 keeps the argument away from zero.
  const float m = InvSqrtBits(tx * tx + tz * tz + 1.0f);
  if (p.mode == 0) {
    // 7. Every axis leans with its height.
    Matrix3 swayed = o;
    for (int axis = 0; axis < 3; axis++) {
      const Vector3 a = o.Column(axis);
      swayed.Column(axis) = Vector3(a.x + a.y * tx * m, a.y * m, a.z + a.y * tz * m);
    }
    // h is the world height of the centre offset, scaled by m. Moving the position by the lean at
    // that height roughly cancels the lean of points equally far below the origin, so the foot
    // stays nearly in place.
    const float h = m * (o.Aside().y * c.x + o.Up().y * c.y + o.Direction().y * c.z);
    transform = Matrix4P(swayed, transform.Position() + Vector3(h * tx * m, h * m - h, h * tz * m));
    return;
  }
  // 8. The bush's up axis tilts about its base.
  Matrix3 swayed = o;
  swayed.SetUp(o * Vector3(tx * m, m, tz * m));
  const float py = c.y;
  // Local point (0, -py, 0) leans by -py times the new up axis, and this shift adds the same
  // amount back less py, so it ends where it began.
  transform = Matrix4P(swayed, transform.Position() + o * Vector3(py * tx * m, py * m - py, py * tz * m));
}

Matrix4P ObjectWindAnim::SwayedTransform(const Matrix4P& transform, ObjectId id) const {
  Matrix4P swayed = transform;
  const Vector3 wind = GEntityServices().WindAt(transform.Position());
  // Without a shape the centre is zero, so the position stays put and only the axes lean.
  const Vector3 centre = GetShape() ? GetShape()->BoundingCenter() : Vector3(0.0f, 0.0f, 0.0f);
  WindSway(swayed, GetWindParams(), wind, id, GEntityServices().SimulationTimeMs(), centre);
  return swayed;
}

float ObjectWindAnim::WindBoundsFactor(float w) const {
  // maxTilt is the largest lean per unit of wind: along reaches amplitude + bias, across 0.2 of
  // the amplitude. With maxTilt 0.4, w = 0.05 gives 1.04, while w = 0.1 would give 1.08 and is
  // capped at 1.05.
  const float f = w * GetWindParams().maxTilt * 2.0f + 1.0f;
  return f < 1.05f ? f : 1.05f;
}

float ObjectWindAnim::GetBoundingInfo(const ObjectVisualState& state, Vector3* box, bool fullBox) const {
  // The base call must come first, as it fills the two corners scaled below. Height is left alone
  // because the sway is mainly sideways.
  const float radius = Object::GetBoundingInfo(state, box, fullBox);
  const float f = WindBoundsFactor(GEntityServices().WindBoundsWeight());
  box[0] = Vector3(box[0].x * f, box[0].y, box[0].z * f);
  box[1] = Vector3(box[1].x * f, box[1].y, box[1].z * f);
  return radius * f;
}

void ObjectWindAnim::DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask,
                               const DrawParameters& dp, float lodTarget, float distance2, const Matrix4P& transform,
                               const ProxyDrawContext* proxy) {
  if (level == 127) return;
  const Matrix4P swayed = dp.noHitMarks ? transform : SwayedTransform(transform, GetObjectId());
  Object::DrawLevel(context, level, clipFlags, specialMask, dp, lodTarget, distance2, swayed, proxy);
}

void ObjectWindAnim::DrawLevelInstanced(int context, int level, const Matrix4P& transform, uint32_t clipFlags,
                                        const DrawParameters& dp, const ObjectInstanceInfo* instances, int count,
                                        float distance2, uint32_t specialFlags, const ProxyDrawContext* proxy,
                                        float last) {
  // These cases pass the caller's instances on unswayed; a value of exactly 400 still counts as
  // unswayed.
  if (dp.noHitMarks || last <= 400.0f || !instances || count <= 0) {
    Object::DrawLevelInstanced(context, level, transform, clipFlags, dp, instances, count, distance2, specialFlags,
                               proxy, last);
    return;
  }
  // Each instance sways with its own object's phase.
  AutoArray<ObjectInstanceInfo> swayed;
  // The caller's array is const, so the sway goes into a local copy that lives only until this
  // function returns.
  swayed.Resize(count);
  for (int i = 0; i < count; i++) {
    swayed[i] = instances[i];
    const ObjectId id = instances[i].object ? instances[i].object->GetObjectId() : GetObjectId();
    swayed[i].transform = SwayedTransform(instances[i].transform, id);
  }
  Object::DrawLevelInstanced(context, level, transform, clipFlags, dp, swayed.Data(), count, distance2, specialFlags,
                             proxy, last);
}

// ---- ObjectDestroyAnim

ObjectDestroyAnim::ObjectDestroyAnim(LODShape* shape, const ParamEntry& cls) {
  if (!shape) return;
  // 1. A destruction animation poses bones.
  if (shape->ModelKind() != 2) shape->SetModelKind(2);
  // 2.
  if (!shape->GetSkeleton()) {
    LogMessage("No skeleton given for %s destruction", shape->GetName().CStr());
    // Leaving here, or above for a null shape, keeps the list empty, which selection reports as
    // -1.
    return;
  }
  // 3.
  const ParamEntryPtr animations = cls.FindEntry("animations");
  if (animations.NotNull() && animations->IsArray()) {
    for (int i = 0; i < animations->GetSize(); i++) {
      const IParamArrayValue& item = (*animations)[i];
      // A malformed item is logged and skipped, so indices count accepted entries and may differ
      // from positions in the config array.
      if (!item.IsArrayValue() || item.GetItemCount() != 3) {
        LogMessage("Bad animation in %s", cls.GetContext("animations").CStr());
        continue;
      }
      Entry& e = entries_.Append();
      e.file = item[0].GetValue();
      e.weight = item[1].GetFloat();
      e.value = item[2].GetFloat();
      // Made for the model's skeleton; a missing file is a rest pose that moves nothing.
      AnimationRTKey key;
      key.name = e.file;
      // Lower case makes spellings that differ only in case produce the same key; e.file keeps the
      // configured spelling.
      key.name.Lower();
      key.skeleton = shape->GetSkeleton();
      e.animation = new AnimationRT(key);
    }
  }
  // 4.
  entries_.Realloc(entries_.Size());
}

int ObjectDestroyAnim::SelectDestroyAnimation(float r) const {
  const int n = entries_.Size();
  if (n == 0) return -1;
  for (int i = 0; i < n - 1; i++) {
    // Subtracts weights until r is used up. With weights 0.5, 0.3, 0.2 and r = 0.6, r becomes 0.1,
    // then -0.2, giving index 1. The last entry takes whatever remains, so its own weight is not
    // read and the sum need not be 1.
    r -= entries_[i].weight;
    if (r <= 0.0f) return i;
  }
  return n - 1;
}

int ObjectDestroyAnim::SelectFor(const Object& object) const {
  return SelectDestroyAnimation(GDamageServices().ObjectRandom(object, 0));
}

float ObjectDestroyAnim::GetDestroyAnimationValue(float r) const {
  // Pass the same r as for the animation, or the value may belong to another entry. An empty list
  // yields 0.
  const int i = SelectDestroyAnimation(r);
  return i >= 0 ? entries_[i].value : 0.0f;
}

// ---- names of plain objects

MapTypeNames NamesOfMapType(int mapType) {
  switch (mapType) {
    case 0:
    case 1: return {"STR_DN_TREE", "obj_tree"};
    case 2: return {"STR_DN_BUSH", "obj_bush"};
    case 3: return {"STR_DN_BUILDING", "obj_building"};
    case 4: return {"STR_DN_HOUSE", "obj_house"};
    case 5:
    case 6:
    case 7: return {"STR_DN_FOREST", "obj_forest"};
    case 8: return {"STR_DN_CHURCH", "obj_church"};
    case 9: return {"STR_DN_CHAPEL", "obj_church"};
    case 10: return {"STR_DN_CROSS", "obj_cross"};
    case 11: return {"STR_DN_ROCK", "obj_rock"};
    case 23: return {"STR_DN_BUS_STOP", "obj_building"};
    // Empty strings rather than null, so callers can test the first character directly.
    default: return {"", ""};
  }
}

RStringCT GetDisplayName(const Object& object) {
  if (!object.GetShape()) return RStringCT();
  const MapTypeNames names = NamesOfMapType(object.GetShape()->MapType());
  return names.displayKey[0] ? LocalizeString(names.displayKey) : RStringCT();
}

RStringCT GetNameSound(const Object& object) {
  if (!object.GetShape()) return RStringCT();
  return RStringCT(NamesOfMapType(object.GetShape()->MapType()).radioWord);
}

// False without a shape or for an unlisted map type, and also when the localized text comes back
// empty.
bool HasNames(const Object& object) { return !GetDisplayName(object).IsEmpty() && !GetNameSound(object).IsEmpty(); }
