/*
 * Turns a source value into a matrix that moves, turns or hides a part of a model, set up from a
 * configuration class or a binary stream. A factory picks the concrete type by name or stored id;
 * the configuration path also runs Load, while the stream path returns a new object whose
 * Serialize has yet to read its fields. GetTransform sends the value through GetPhase, which wraps
 * and limits it and maps it linearly onto an angle, an offset or a 0..1 phase, and then builds the
 * matrix from the result. Overrides of Load and Serialize run the base version first.
 */
#include "model/animation/animation_type.hpp"

#include <cfloat>
#include <cmath>

#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"

namespace {

// x - 0.5 rounded to the nearest integer, ties to even: a floor that at an exact integer x
// gives x - 1 or x (so a wrapped value lands on maxValue or minValue there).
float FastFloor(float x) { return std::nearbyint(x - 0.5f); }

// A null or non-class cls yields a null entry, so optional keys fall back to their defaults
// without a check by the caller.
ParamEntryPtr Member(const ParamEntryPtr& cls, const char* name) {
  if (cls.IsNull() || !cls->IsClass()) return ParamEntryPtr();
  return cls->FindEntry(name);
}

// A required key: the configuration layer reports a missing one and it reads as 0 or empty.
ParamEntryPtr Required(const ParamEntryPtr& cls, const char* name) { return cls >> name; }

float RequiredFloat(const ParamEntryPtr& cls, const char* name) {
  const ParamEntryPtr e = Required(cls, name);
  return e ? e->GetFloat() : 0.0f;
}

// Names are lowered here, so selection and axis names match whatever case the configuration uses.
RStringPooled RequiredName(const ParamEntryPtr& cls, const char* name) {
  const ParamEntryPtr e = Required(cls, name);
  return RStringPooled::FromLowerCase(e ? e->GetValue().CStr() : "");
}

RStringPooled OptionalName(const ParamEntryPtr& cls, const char* name) {
  const ParamEntryPtr e = Member(cls, name);
  return RStringPooled::FromLowerCase(e ? e->GetValue().CStr() : "");
}

bool OptionalBool(const ParamEntryPtr& cls, const char* name, bool defaultValue) {
  const ParamEntryPtr e = Member(cls, name);
  return e ? e->GetBool() : defaultValue;
}

Vector3 RequiredVector(const ParamEntryPtr& cls, const char* name) {
  const ParamEntryPtr e = Required(cls, name);
  Vector3 v;
  if (!e || !e->IsArray()) return v;
  // A shorter array leaves the remaining components as constructed, and elements past the third
  // are ignored.
  for (int i = 0; i < 3 && i < e->GetSize(); i++) v[i] = (*e)[i].GetFloat();
  return v;
}

// The same call reads or writes depending on the stream's direction, so the order of the transfers
// is the stored layout.
void TransferFloat(SerializeBinStream& f, float& v) { f.Transfer(&v, 4); }
void TransferVector(SerializeBinStream& f, Vector3& v) {
  TransferFloat(f, v.x);
  TransferFloat(f, v.y);
  TransferFloat(f, v.z);
}

// The right-handed turn by t about the unit axis u: cos t I + sin t [u]x + (1 - cos t) u u^T.
Matrix3 TurnAbout(const Vector3& u, float t) {
  // u must have length 1. For u = (0, 0, 1) and a quarter turn, c = 0 and s = 1, so entry (0,1) is
  // -1 and (1,0) is 1, which takes (1, 0, 0) to (0, 1, 0).
  const float c = std::cos(t), s = std::sin(t), k = 1.0f - c;
  Matrix3 m;
  for (int r = 0; r < 3; r++) {
    for (int col = 0; col < 3; col++) m.Set(r, col, k * u[r] * u[col] + (r == col ? c : 0.0f));
  }
  m.Set(0, 1, m.Get(0, 1) - s * u.z);
  m.Set(0, 2, m.Get(0, 2) + s * u.y);
  m.Set(1, 0, m.Get(1, 0) + s * u.z);
  m.Set(1, 2, m.Get(1, 2) - s * u.x);
  m.Set(2, 0, m.Get(2, 0) - s * u.y);
  m.Set(2, 1, m.Get(2, 1) + s * u.x);
  return m;
}

// p' = R (p - c) + c.
Matrix4P AboutPivot(const Matrix3& r, const Vector3& c) { return Matrix4P(r, c - r * c); }

Matrix3 FromRows(const Vector3& r0, const Vector3& r1, const Vector3& r2) {
  Matrix3 m;
  for (int c = 0; c < 3; c++) {
    m.Set(0, c, r0[c]);
    m.Set(1, c, r1[c]);
    m.Set(2, c, r2[c]);
  }
  return m;
}

// The table is handed out as a bare pointer without a length, so the empty last entry has to stay
// as its end mark.
const ValueNameEntry kAddressModes[] = {
    {AnimAddressClamp, "Clamp"}, {AnimAddressLoop, "Loop"}, {AnimAddressMirror, "Mirror"}, {}};

}  // namespace

const ValueNameEntry* AnimationAddressModeNames() { return kAddressModes; }

// ---- AnimationType

float AnimationType::GetPhase(float v, float out0, float out1) const {
  // In Clamp mode a range of 0 does no harm: the two end tests return before the division. In the
  // wrapping modes it makes v not a number, which becomes phaseBeg_ below.
  const float range = maxValue_ - minValue_;
  if (sourceAddress_ == AnimAddressLoop) {
    // With min 0 and max 1, a value of 2.3 gives g = 2.3, the floor takes off 2, and v becomes
    // 0.3.
    const float g = (v - minValue_) / range;
    v = (g - FastFloor(g)) * range + minValue_;
  } else if (sourceAddress_ == AnimAddressMirror) {
    // The period is twice the range, and its second half is folded back at maxValue_. With min 0
    // and max 1, a value of 1.25 gives h = 0.625 and stays 1.25, then becomes 2 - 1.25 = 0.75.
    const float w = 2.0f * range;
    const float h = (v - minValue_) / w;
    v = (h - FastFloor(h)) * w + minValue_;
    if (v > maxValue_) v = 2.0f * maxValue_ - v;
  }
  // The phase limits apply after wrapping and in source units, so they cut off part of the output.
  // With min 0, max 10, phaseEnd 5 and outputs 0 to 1, a value of 8 is held to 5 and gives 0.5.
  // phaseEnd_ comes last and wins if the limits cross.
  v = std::isnan(v) ? phaseBeg_ : std::max(v, phaseBeg_);
  v = std::min(v, phaseEnd_);
  if (v <= minValue_) return out0;
  if (v >= maxValue_) return out1;
  return out0 + (v - minValue_) / range * (out1 - out0);
}

void AnimationType::GetValueRange(float& low, float& high) const {
  if (sourceAddress_ == AnimAddressClamp) {
    low = std::max(phaseBeg_, minValue_);
    high = std::max(phaseEnd_, maxValue_);
    return;
  }
  // The wrapping modes accept a value of any size, so no limit is reported.
  low = -FLT_MAX;
  high = FLT_MAX;
}

void AnimationType::Load(const ParamEntryPtr& cls, LODShape* model) {
  name_ = cls ? RStringCT(cls->GetName().CStr()) : RStringCT();
  const ParamEntryPtr source = Member(cls, "source");
  source_ = source ? source->GetValue() : RStringCT();
  const ParamEntryPtr minValue = Member(cls, "minValue");
  const ParamEntryPtr maxValue = Member(cls, "maxValue");
  // Read before the phase limits, which take these as their defaults; without either phase key the
  // whole range is used.
  minValue_ = minValue ? minValue->GetFloat() : 0.0f;
  maxValue_ = maxValue ? maxValue->GetFloat() : 1.0f;
  const ParamEntryPtr phaseBeg = Member(cls, "phaseBeg");
  const ParamEntryPtr phaseEnd = Member(cls, "phaseEnd");
  phaseBeg_ = phaseBeg ? phaseBeg->GetFloat() : minValue_;
  phaseEnd_ = phaseEnd ? phaseEnd->GetFloat() : maxValue_;
  sourceAddress_ = AnimAddressClamp;
  if (const ParamEntryPtr address = Member(cls, "sourceAddress")) {
    // A number is the mode itself; a text is looked up by name (without case).
    const bool number = address->IsIntValue() || address->IsFloatValue();
    const int value = number ? address->GetInt() : FindEnumValue(kAddressModes, address->GetValue());
    if (value >= AnimAddressClamp && value <= AnimAddressMirror) sourceAddress_ = static_cast<AnimationAddressMode>(value);
  }
}

void AnimationType::Serialize(SerializeBinStream& f) {
  // The id is written only when saving. On loading, CreateAnimationTypeById has already taken it
  // from the stream to choose the class, and reading it again here would shift the fields that
  // follow.
  if (f.IsSaving()) {
    int32_t id = GetTypeId();
    f.TransferInt32(id);
  }
  f.TransferString(name_);
  f.TransferString(source_);
  TransferFloat(f, phaseBeg_);
  TransferFloat(f, phaseEnd_);
  TransferFloat(f, minValue_);
  TransferFloat(f, maxValue_);
  int32_t address = sourceAddress_;
  f.TransferInt32(address);
  // A stored mode outside the table reads as Clamp, as an unknown configured name does.
  sourceAddress_ = address >= AnimAddressClamp && address <= AnimAddressMirror
                       ? static_cast<AnimationAddressMode>(address)
                       : AnimAddressClamp;
}

// ---- Factory

namespace {

// The ids are also what Serialize stores, so changing the number of a type makes existing streams
// load as another type. The caller owns the new object.
AnimationType* NewType(int id) {
  switch (id) {
    case AnimTypeRotation: return new AnimationRotationType;
    case AnimTypeRotationX: return new AnimationRotationXType;
    case AnimTypeRotationY: return new AnimationRotationYType;
    case AnimTypeRotationZ: return new AnimationRotationZType;
    case AnimTypeTranslation: return new AnimationTranslationType;
    case AnimTypeTranslationX: return new AnimationTranslationXType;
    case AnimTypeTranslationY: return new AnimationTranslationYType;
    case AnimTypeTranslationZ: return new AnimationTranslationZType;
    case AnimTypeDirect: return new AnimationGenericType;
    case AnimTypeHide: return new AnimationHideType;
    default: return nullptr;
  }
}

}  // namespace

// The position in kNames serves as the type id given to NewType, so the order of the names must
// match the id values. "disabled" returns null without a message, which lets a caller have no
// animation on purpose; an unknown name also returns null but is logged.
AnimationType* CreateAnimationType(const ParamEntryPtr& cls, LODShape* model) {
  static const char* const kNames[] = {"rotation",     "rotationX",    "rotationY",    "rotationZ",
                                       "translation",  "translationX", "translationY", "translationZ",
                                       "direct",       "hide"};
  const RStringCT type = RequiredName(cls, "type").CStr();
  if (CompareNoCase(type.CStr(), "disabled") == 0) return nullptr;
  for (int id = 0; id < 10; id++) {
    if (CompareNoCase(type.CStr(), kNames[id]) != 0) continue;
    AnimationType* result = NewType(id);
    result->Load(cls, model);
    return result;
  }
  LogMessage("Unknown animation type %s", type.CStr());
  return nullptr;
}

// Reads just the id. The caller must go on with Serialize on the result to read the fields, and a
// null result leaves them unread in the stream.
AnimationType* CreateAnimationTypeById(SerializeBinStream& f) {
  int32_t id = -1;
  f.TransferInt32(id);
  AnimationType* result = NewType(id);
  if (!result) LogMessage("Unknown animation type %d", id);
  return result;
}

// ---- Rotations

void AnimationRotationType::Load(const ParamEntryPtr& cls, LODShape* model) {
  AnimationType::Load(cls, model);
  const RStringPooled selection = RequiredName(cls, "selection");
  const bool memory = OptionalBool(cls, "memory", true);
  AnimationAxisDef* def;
  // The presence of "axis" decides the definition: one name for the axis, or a begin and end pair
  // that are both required. With "axis" present, "begin" and "end" are not looked at.
  if (Member(cls, "axis")) {
    def = new AnimationRotationAxisDef;
    def->name1 = OptionalName(cls, "axis");
  } else {
    def = new AnimationRotationOrientedAxisDef;
    def->name1 = RequiredName(cls, "begin");
    def->name2 = RequiredName(cls, "end");
  }
  def->selection = selection;
  def->memory = memory ? 1 : 0;
  anim_.SetDefinition(def);
  // Used as radians without conversion, since GetTransform passes the interpolated angle straight
  // to the sine and cosine; the direct type's "angle" is converted from degrees.
  angle0_ = RequiredFloat(cls, "angle0");
  angle1_ = RequiredFloat(cls, "angle1");
}

void AnimationRotationAxisAlignedBaseType::Load(const ParamEntryPtr& cls, LODShape* model) {
  AnimationType::Load(cls, model);
  AnimationAxisDef* def = new AnimationRotationAxisAlignedAxisDef;
  def->selection = RequiredName(cls, "selection");
  def->memory = OptionalBool(cls, "memory", true) ? 1 : 0;
  // "axis" is required here, and there is no fallback to a begin and end pair.
  def->name1 = RequiredName(cls, "axis");
  anim_.SetDefinition(def);
  angle0_ = RequiredFloat(cls, "angle0");
  angle1_ = RequiredFloat(cls, "angle1");
}

void AnimationRotationType::GetTransform(Matrix4P& out, int level, float value) const {
  // A level without a bone gets the identity, so the axis and centre are read only where the level
  // is bound.
  if (anim_.GetBone(level) < 0) {
    out = M4Identity;
    return;
  }
  const float t = GetPhase(value, angle0_, angle1_);
  out = AboutPivot(TurnAbout(anim_.Axis(level), t), anim_.Center(level));
}

Vector3 AnimationRotationType::GetLevelCenter(int level) const {
  return anim_.GetBone(level) >= 0 ? anim_.Center(level) : GetCenter();
}

void AnimationRotationType::Serialize(SerializeBinStream& f) {
  AnimationType::Serialize(f);
  TransferFloat(f, angle0_);
  TransferFloat(f, angle1_);
}

// Turns in the opposite sense to TurnAbout for the same t: a quarter turn takes (0, 1, 0) to (0,
// 0, -1). The Y and Z versions follow the same sense, so mixing them with TurnAbout needs a change
// of sign. level indexes center_ directly and must be a valid level.
void AnimationRotation::GetRotationX(Matrix4P& out, float t, int level) const {
  const float c = std::cos(t), s = std::sin(t);
  out = AboutPivot(FromRows(Vector3(1, 0, 0), Vector3(0, c, s), Vector3(0, -s, c)), center_[level]);
}

void AnimationRotation::GetRotationY(Matrix4P& out, float t, int level) const {
  const float c = std::cos(t), s = std::sin(t);
  out = AboutPivot(FromRows(Vector3(c, 0, -s), Vector3(0, 1, 0), Vector3(s, 0, c)), center_[level]);
}

void AnimationRotation::GetRotationZ(Matrix4P& out, float t, int level) const {
  const float c = std::cos(t), s = std::sin(t);
  out = AboutPivot(FromRows(Vector3(c, s, 0), Vector3(-s, c, 0), Vector3(0, 0, 1)), center_[level]);
}

// A pure move does not depend on a pivot, so unlike the rotations these three make no use of the
// level's centre.
void AnimationRotation::GetTranslationX(Matrix4P& out, float d, int level) const { out.SetTranslation(Vector3(d, 0, 0)); }
void AnimationRotation::GetTranslationY(Matrix4P& out, float d, int level) const { out.SetTranslation(Vector3(0, d, 0)); }
void AnimationRotation::GetTranslationZ(Matrix4P& out, float d, int level) const { out.SetTranslation(Vector3(0, 0, d)); }

// ---- Translations

void AnimationTranslationType::Load(const ParamEntryPtr& cls, LODShape* model) {
  AnimationType::Load(cls, model);
  const RStringPooled selection = RequiredName(cls, "selection");
  const bool memory = OptionalBool(cls, "memory", true);
  AnimationAxisDef* def;
  if (Member(cls, "axis")) {
    def = new AnimationTranslationAxisDef;
    def->name1 = OptionalName(cls, "axis");
  } else {
    def = new AnimationTranslationOrientedAxisDef;
    def->name1 = RequiredName(cls, "begin");
    def->name2 = RequiredName(cls, "end");
  }
  def->selection = selection;
  def->memory = memory ? 1 : 0;
  anim_.SetDefinition(def);
  offset0_ = RequiredFloat(cls, "offset0");
  offset1_ = RequiredFloat(cls, "offset1");
}

void AnimationTranslationAxisAlignedBaseType::Load(const ParamEntryPtr& cls, LODShape* model) {
  AnimationType::Load(cls, model);
  AnimationAxisDef* def = new AnimationTranslationAxisAlignedAxisDef;
  def->selection = RequiredName(cls, "selection");
  def->memory = OptionalBool(cls, "memory", true) ? 1 : 0;
  // Optional here, unlike in the axis-aligned rotation: a missing key leaves an empty name.
  def->name1 = OptionalName(cls, "axis");
  anim_.SetDefinition(def);
  offset0_ = 0.0f;
  offset1_ = 0.0f;
}

void AnimationTranslationType::GetTransform(Matrix4P& out, int level, float value) const {
  if (anim_.GetBone(level) < 0) {
    out = M4Identity;
    return;
  }
  // The axis is scaled by the offset, so its length counts as well as its direction. With offsets
  // 0 and 2 and the default range 0 to 1, a value of 0.25 moves by half the axis vector.
  out.SetTranslation(anim_.Axis(level) * GetPhase(value, offset0_, offset1_));
}

Vector3 AnimationTranslationType::GetLevelCenter(int level) const {
  return anim_.GetBone(level) >= 0 ? anim_.Center(level) : GetCenter();
}

void AnimationTranslationType::Serialize(SerializeBinStream& f) {
  AnimationType::Serialize(f);
  TransferFloat(f, offset0_);
  TransferFloat(f, offset1_);
}

// ---- Direct

void AnimationGenericType::Load(const ParamEntryPtr& cls, LODShape* model) {
  AnimationType::Load(cls, model);
  anim_.SetNames(RequiredName(cls, "selection").CStr(), "");
  anim_.ClearBones();
  anim_.SetInitialized();
  axisDir_ = RequiredVector(cls, "axisDir");
  axisPos_ = RequiredVector(cls, "axisPos");
  axisOffset_ = RequiredFloat(cls, "axisOffset");
  // Degrees to radians: 90 becomes about 1.5708.
  angle_ = RequiredFloat(cls, "angle") * 0.017453292f;
}

void AnimationGenericType::GetTransform(Matrix4P& out, int level, float value) const {
  // One phase drives both the turn and the move, which gives a screw motion. With angle 90 degrees
  // and axisOffset 2, a phase of 0.5 turns by 45 degrees and moves by 1 along the axis.
  const float s = GetPhase(value, 0.0f, 1.0f);
  const float t = s * angle_;
  const float d = s * axisOffset_;
  Vector3 u = axisDir_;
  u.NormalizeSize();
  // Without an axis there is nothing to turn about or move along (the rotation formula would
  // scale by cos t instead).
  if (u.SquareSize() == 0.0f) {
    out = M4Identity;
    return;
  }
  // The minus sign makes a positive angle turn the other way from AnimationRotationType. The move
  // is added to the position afterwards; it runs along the axis, which the turn leaves unchanged.
  out = AboutPivot(TurnAbout(u, -t), axisPos_);
  out.SetPosition(out.Position() + u * d);
}

Vector3 AnimationGenericType::GetCenter() const {
  LogMessage("%s", "No center for generic matrix animation");
  return Vector3();
}

void AnimationGenericType::Serialize(SerializeBinStream& f) {
  AnimationType::Serialize(f);
  TransferVector(f, axisPos_);
  TransferVector(f, axisDir_);
  TransferFloat(f, angle_);
  TransferFloat(f, axisOffset_);
}

// Half a turn about the Y axis: (1, 2, 3) becomes (-1, 2, -3). As this is a rotation and not a
// mirroring, the angle and offset keep their signs, and a second call restores the first state.
void AnimationGenericType::Reverse(LODShape* model) {
  axisPos_.x = -axisPos_.x;
  axisPos_.z = -axisPos_.z;
  axisDir_.x = -axisDir_.x;
  axisDir_.z = -axisDir_.z;
}

// ---- Hide

void AnimationHideType::Load(const ParamEntryPtr& cls, LODShape* model) {
  AnimationType::Load(cls, model);
  anim_.SetNames(RequiredName(cls, "selection").CStr(), "");
  anim_.ClearBones();
  anim_.SetInitialized();
  const ParamEntryPtr hide = Member(cls, "hideValue");
  // The fallback needs phaseEnd_, so the base Load has to come before this.
  hideValue_ = hide ? hide->GetFloat() : phaseEnd_;
}

void AnimationHideType::GetTransform(Matrix4P& out, int level, float value) const {
  const float s = GetPhase(value, 0.0f, 1.0f);
  // The threshold is compared with the phase and not with the source value: with min 0, max 10 and
  // hideValue 0.5, the part vanishes from value 5 upwards. The zero matrix collapses its points
  // into one, so nothing is left to see.
  out = s < hideValue_ ? M4Identity : M4Zero;
}

Vector3 AnimationHideType::GetCenter() const {
  LogMessage("%s", "No center supported");
  return Vector3();
}

void AnimationHideType::Serialize(SerializeBinStream& f) {
  AnimationType::Serialize(f);
  TransferFloat(f, hideValue_);
}
