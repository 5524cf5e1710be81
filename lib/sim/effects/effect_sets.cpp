/*
 * Turns effect classes of the main config into compiled expressions and runs them against arrays
 * of input values to drive lights, particle sources and sounds. The Find functions compile a class
 * on first request and keep it in a bank, so many effects share one type. EffectsSource evaluates
 * a set once when it is made and then counts down the life time of its parts. DynamicEffects
 * evaluates again each frame, and for particles it goes through a plan of precomputed memory
 * offsets. That plan skips constants, so InitSource must have filled a source before UpdateSource
 * touches it.
 */
#include "sim/effects/effect_sets.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include <emmintrin.h>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_archive_forms.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/strings/enum_names.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/archive/object_link.hpp"
#include "entity/entity_services.hpp"
#include "model/lod_shape.hpp"
#include "render/scene.hpp"

namespace {

constexpr uint32_t kNaNMarkerBits = 0x7FC87F88u;

// The names of an unknown variable set: none.
const char* const kNoSet[] = {nullptr};

// Gives a valid pointer even for an unknown set, so Compile gets an empty name list instead of
// null. SetCount answers 0 in the same case, and the two must agree.
const char* const* SetNames(int set) {
  const char* const* names = EffectVariables::InputNames(set);
  return names ? names : kNoSet;
}
int SetCount(int set) { return EffectVariables::InputNames(set) ? EffectVariables::InputCount(set) : 0; }

// The result is kept in the expression as well as returned. EffectExpression::Evaluate and
// EffectValueForm::Of look at that flag before they use the steps.
bool CompileText(EffectExpression& e, const char* text, int set) {
  e.compiled = e.expression.Compile(text, SetNames(set), SetCount(set));
  return e.compiled;
}

// The required key as one expression.
void CompileKey(EffectExpression& e, const ParamEntryPtr& cls, const char* key, int set) {
  // A missing key, a class or an array leaves the expression uncompiled with no message from here.
  // The failure shows later, when the value is evaluated and Report names it. Text that is there
  // but does not compile is logged at once, with its place in the config.
  const ParamEntryPtr entry = cls >> key;
  if (entry.IsNull() || entry->IsError() || entry->IsClass() || entry->IsArray()) {
    e.compiled = false;
    return;
  }
  if (!CompileText(e, entry->GetValue().CStr(), set)) {
    LogMessage("Error during compilation of %s", entry->GetContext().CStr());
  }
}

// A nested array cannot be one expression, so it fails here before its text is asked for.
bool CompileItem(EffectExpression& e, const IParamArrayValue& item, int set) {
  if (item.IsArrayValue()) {
    e.compiled = false;
    return false;
  }
  return CompileText(e, item.GetValue().CStr(), set);
}

// All or nothing: the loop stops at the first bad component and then all three are set to constant
// 0. With items 1, a broken text and 3, the result is (0, 0, 0) and not (1, 0, 3). Unlike a scalar
// from CompileKey, a vector is thus never left half compiled.
void CompileVector(EffectVectorExpression& v, const ParamEntryPtr& cls, const char* key, int set) {
  const ParamEntryPtr entry = cls >> key;
  bool ok = entry.NotNull() && !entry->IsError() && entry->IsArray() && entry->GetSize() == 3;
  for (int i = 0; ok && i < 3; i++) ok = CompileItem(v.c[i], (*entry)[i], set);
  if (!ok) {
    for (EffectExpression& c : v.c) c.SetConstant(0.0f);
    // A wrong size or a broken item is logged; an entry that does not exist falls back to zero
    // without a message.
    if (entry.NotNull() && !entry->IsError()) LogMessage("Error during compilation of %s", entry->GetContext().CStr());
  }
}

bool CompileColorItems(EffectColorExpression& c, const IParamArrayValue* items[], int n, int set) {
  // Must come before the loop: callers pass the true item count with an array of only four
  // pointers, so a larger count has to be refused before any item is read.
  if (n != 3 && n != 4) return false;
  for (int i = 0; i < n; i++) {
    if (!CompileItem(c.c[i], *items[i], set)) return false;
  }
  // Three items mean an opaque colour, alpha 1.
  if (n == 3) c.c[3].SetConstant(1.0f);
  return true;
}

void SetWhite(EffectColorExpression& c) {
  for (EffectExpression& e : c.c) e.SetConstant(1.0f);
}

void CompileColor(EffectColorExpression& c, const ParamEntryPtr& cls, const char* key, int set) {
  const ParamEntryPtr entry = cls >> key;
  bool ok = entry.NotNull() && !entry->IsError() && entry->IsArray();
  if (ok) {
    const int n = entry->GetSize();
    const IParamArrayValue* items[4] = {};
    // Copies at most four pointers but hands on the real size. An array of five items therefore
    // fills the four places and is then refused by CompileColorItems, which turns the whole colour
    // white.
    for (int i = 0; i < n && i < 4; i++) items[i] = &(*entry)[i];
    ok = CompileColorItems(c, items, n, set);
  }
  if (!ok) {
    SetWhite(c);
    if (entry.NotNull() && !entry->IsError()) LogMessage("Error during compilation of %s", entry->GetContext().CStr());
  }
}

// Appends one expression per item, broken ones included, so index i here stays index i of the
// config array and of the table InitSource sizes from it. A broken item evaluates to 0 and is
// reported then too.
void CompileList(AutoArray<EffectExpression>& out, const ParamEntryPtr& cls, const char* key, int set) {
  const ParamEntryPtr entry = cls >> key;
  if (entry.IsNull() || entry->IsError() || !entry->IsArray()) return;
  for (int i = 0; i < entry->GetSize(); i++) {
    EffectExpression& e = out.Append();
    if (!CompileItem(e, (*entry)[i], set)) {
      LogMessage("Error during compilation of element %d of %s", i, entry->GetContext().CStr());
    }
  }
}

void CompileColorList(AutoArray<EffectColorExpression>& out, const ParamEntryPtr& cls, const char* key, int set) {
  const ParamEntryPtr entry = cls >> key;
  if (entry.IsNull() || entry->IsError() || !entry->IsArray()) return;
  // Each item must itself be an array of three or four expressions. One that is not becomes white
  // but keeps its place, so the colours after it do not shift.
  for (int i = 0; i < entry->GetSize(); i++) {
    EffectColorExpression& c = out.Append();
    const IParamArrayValue& item = (*entry)[i];
    const int n = item.IsArrayValue() ? item.GetItemCount() : 0;
    const IParamArrayValue* items[4] = {};
    for (int k = 0; k < n && k < 4; k++) items[k] = item.GetItem(k);
    bool ok = n == 3 || n == 4;
    // CompileColorItems dereferences each pointer, so an item that came back null has to be caught
    // first.
    for (int k = 0; ok && k < n; k++) ok = items[k] != nullptr;
    if (!ok || !CompileColorItems(c, items, n, set)) {
      SetWhite(c);
      LogMessage("Error during compilation of element %d of %s", i, entry->GetContext().CStr());
    }
  }
}

// A missing entry or a class gives an empty string, which callers take as the value without a
// further check.
RStringCT RequiredString(const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr e = cls >> key;
  return e.NotNull() && !e->IsError() && !e->IsClass() ? e->GetValue() : RStringCT();
}
// A missing or unsuitable entry counts as 0. For an effect entry without "lifeTime" this means a
// time to live of 0, so its part ends in the first step.
float RequiredNumber(const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr e = cls >> key;
  return e.NotNull() && !e->IsError() && !e->IsClass() && !e->IsArray() ? e->GetFloat() : 0.0f;
}
// Looks the key up with FindEntry, where absence is an ordinary case answered by the fallback. The
// class itself must not be null; the particle type's constructor checks that before its first
// call.
int OptionalInt(const ParamEntryPtr& cls, const char* key, int fallback) {
  const ParamEntryPtr e = cls->FindEntry(key);
  return e.NotNull() && !e->IsClass() && !e->IsArray() ? e->GetInt() : fallback;
}

// Evaluation with its message: "Error during evaluation of expression _<name>", with the class
// for the once-only evaluation.
void Report(const char* name, const RStringCT& cls, bool once) {
  if (once) {
    LogMessage("Error during evaluation of expression _%s in %s", name, cls.CStr());
  } else {
    LogMessage("Error during evaluation of expression _%s", name);
  }
}

// The target is written even when evaluation fails: an expression that did not compile leaves 0
// there, and the message is the only other sign. Vectors and colours keep the components that
// succeeded.
template <class E, class T>
void Eval(const E& e, T& target, const float* values, int count, const char* name, const RStringCT& cls, bool once) {
  if (!e.Evaluate(target, values, count)) Report(name, cls, once);
}

// The per-frame evaluation of a value the once-only one has set: a constant keeps that value.
template <class E, class T>
void EvalVarying(const E& e, T& target, const float* values, int count, const char* name, const RStringCT& cls,
                 bool once) {
  if (!once && e.IsConstant()) return;
  Eval(e, target, values, count, name, cls, once);
}

// Names the table element in the message, such as "size[2]". The label is formatted only after a
// failure, so a good element costs no string work.
void EvalIndexed(const EffectExpression& e, float& target, const float* values, int count, const char* name, int i,
                 const RStringCT& cls, bool once) {
  if (e.Evaluate(target, values, count)) return;
  char label[64];
  std::snprintf(label, sizeof label, "%s[%d]", name, i);
  Report(label, cls, once);
}

template <class T>
using Bank = std::map<std::string, Ref<T>>;

// A static inside the function is built on first use, which keeps the bank independent of the
// order in which other files' globals start. The bank's references keep a type alive while no
// effect uses it, until ClearEffectTypeBanks.
Bank<ParticleSourceType>& ParticleBank() {
  static Bank<ParticleSourceType> bank;
  return bank;
}
Bank<EffectsSourceType>& EffectsBank() {
  static Bank<EffectsSourceType> bank;
  return bank;
}
Bank<LightEffectType>& LightBank() {
  static Bank<LightEffectType> bank;
  return bank;
}

// Makes bank keys ignore case, so "Smoke" and "SMOKE" share one compiled type. Only A to Z change,
// whatever the locale, and null gives an empty key.
std::string Lower(const char* s) {
  std::string out(s ? s : "");
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// The numbers here are plain factors, not expressions; EffectsSource::Init multiplies them with
// the caller's values. Sounds are read without a position.
void ReadEntry(const ParamEntryPtr& cls, EffectEntry& out, bool withPosition) {
  out.type = RequiredString(cls, "type");
  out.intensity = RequiredNumber(cls, "intensity");
  out.interval = RequiredNumber(cls, "interval");
  out.lifeTime = RequiredNumber(cls, "lifeTime");
  if (!withPosition) return;
  const ParamEntryPtr p = cls >> "position";
  if (p.IsNull() || p->IsError()) return;
  // A position is either three numbers in model space or the name of a model point. The name is
  // only stored, because the type is shared and each owner may have another model; EntryOffset
  // looks it up. An array of another size leaves the offset as it was.
  if (p->IsArray()) {
    if (p->GetSize() == 3) out.positionOffset = Vector3((*p)[0].GetFloat(), (*p)[1].GetFloat(), (*p)[2].GetFloat());
  } else if (!p->IsClass()) {
    out.positionName = p->GetValue();
    out.named = true;
  }
}

// Resolves a named point on the owner's own shape. Without an owner or a shape the effect sits at
// the model's origin.
Vector3 EntryOffset(const EffectEntry& entry, const Entity* owner) {
  if (!entry.named) return entry.positionOffset;
  const LODShape* shape = owner ? owner->GetShape() : nullptr;
  return shape ? shape->MemoryPoint(entry.positionName.CStr()) : Vector3(0.0f, 0.0f, 0.0f);
}

}  // namespace

// Copies the bit pattern instead of converting the integer, which would give a large ordinary
// number. The exponent bits are all set and the fraction is not zero, so the result is a NaN.
float EffectNaNMarker() {
  float f;
  std::memcpy(&f, &kNaNMarkerBits, sizeof f);
  return f;
}

bool EffectExpression::Evaluate(float& out, const float* values, int count) const {
  // Written before the compiled test, so a caller that ignores the result still reads 0 and not an
  // old or unset value.
  out = 0.0f;
  if (!compiled) return false;
  return expression.Evaluate(out, values, count);
}

bool EffectVectorExpression::IsConstant() const {
  return c[0].IsConstant() && c[1].IsConstant() && c[2].IsConstant();
}

bool EffectColorExpression::IsConstant() const {
  return c[0].IsConstant() && c[1].IsConstant() && c[2].IsConstant() && c[3].IsConstant();
}

// The call stands left of "&& ok" on purpose of order: each component is evaluated even after an
// earlier one failed. With the operands swapped, a failing x would leave y and z unwritten. The
// colour version below relies on the same order.
bool EffectVectorExpression::Evaluate(Vector3& out, const float* values, int count) const {
  bool ok = c[0].Evaluate(out.x, values, count);
  ok = c[1].Evaluate(out.y, values, count) && ok;
  return c[2].Evaluate(out.z, values, count) && ok;
}

bool EffectColorExpression::Evaluate(Color& out, const float* values, int count) const {
  bool ok = c[0].Evaluate(out.r, values, count);
  ok = c[1].Evaluate(out.g, values, count) && ok;
  ok = c[2].Evaluate(out.b, values, count) && ok;
  return c[3].Evaluate(out.a, values, count) && ok;
}

// ---- EffectValueForm

namespace {

// One step of a list the forms recognise: an input, a finite constant or a binary operation
// ('*', '+', '-', '/'); anything else ends the recognition.
struct FormToken {
  char kind = 0;  // 'I', 'C' or the operation
  int32_t input = 0;
  float constant = 0.0f;
};

// Rewrites the step list as tokens, in the same postfix order. False means that the list is too
// long or holds a step the simple forms do not cover; the expression then stays with the general
// evaluator.
bool Tokenize(const SimpleExpressionSteps& steps, FormToken* out, int max, int& n) {
  namespace st = simple_expression_steps;
  n = steps.Size();
  if (n > max) return false;
  for (int i = 0; i < n; i++) {
    const SimpleExpressionStep& step = steps[i];
    FormToken& t = out[i];
    if (step._function == st::PushInput) {
      if (step._argument < 0) return false;
      t.kind = 'I';
      t.input = step._argument;
    } else if (step._function == st::PushConstant) {
      t.kind = 'C';
      // The step keeps its constant as raw bits in the integer argument, so the bits are copied
      // back, not converted.
      std::memcpy(&t.constant, &step._argument, sizeof t.constant);
      // An infinite or NaN constant stays with the general evaluator, so the linear and reciprocal
      // forms hold only finite parameters.
      if (!std::isfinite(t.constant)) return false;
    } else if (step._function == st::Multiply) {
      t.kind = '*';
    } else if (step._function == st::Add) {
      t.kind = '+';
    } else if (step._function == st::Subtract) {
      t.kind = '-';
    } else if (step._function == st::Divide) {
      t.kind = '/';
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// Reduces a compiled expression to a constant, an input, a * x + b or a / (x + b) where its steps
// match one of those shapes. A general form points into the expression it was made from, so that
// expression must stay in place and outlive the form.
EffectValueForm EffectValueForm::Of(const EffectExpression& e) {
  EffectValueForm f;
  if (!e.compiled) return f;
  if (e.IsConstant()) {
    f.kind = kConstant;
    // A constant needs no inputs, so it is worked out once here with an empty array.
    e.expression.Evaluate(f.a, nullptr, 0);
    return f;
  }
  // Set before any matching, so each early return below leaves a form that works. Only a
  // recognised shape replaces it and clears the pointer.
  f.kind = kGeneral;
  f.general = &e.expression;
  // Five tokens are the longest shape matched below; a longer list is general without further
  // tests.
  FormToken t[5];
  int n = 0;
  if (!Tokenize(e.expression.GetSteps(), t, 5, n)) return f;
  // One place more than the tokens, all zero, so the kinds read as a terminated string. 0.5 * x -
  // 2 becomes "CI*C-" and ends as a = 0.5, b = -2.
  char shape[6] = {};
  for (int i = 0; i < n; i++) shape[i] = t[i].kind;
  const std::string k(shape);
  auto linear = [&f](int32_t input, float a, float b) {
    f.kind = kLinear;
    f.general = nullptr;
    f.input = input;
    f.a = a;
    f.b = b;
  };
  // x * c + (-0) is x * c to the last bit (a zero keeps its sign), x * 1 is x for every value
  // an owner gives, and x - c is x + (-c) by definition.
  if (k == "I") {
    f.kind = kInput;
    f.general = nullptr;
    f.input = t[0].input;
  } else if (k == "IC*") {
    linear(t[0].input, t[1].constant, -0.0f);
  } else if (k == "CI*") {
    linear(t[1].input, t[0].constant, -0.0f);
  } else if (k == "IC+") {
    linear(t[0].input, 1.0f, t[1].constant);
  } else if (k == "CI+") {
    linear(t[1].input, 1.0f, t[0].constant);
  } else if (k == "IC-") {
    linear(t[0].input, 1.0f, -t[1].constant);
  } else if (k == "IC*C+" || k == "IC*C-") {
    linear(t[0].input, t[1].constant, k[4] == '+' ? t[3].constant : -t[3].constant);
  } else if (k == "CI*C+" || k == "CI*C-") {
    linear(t[1].input, t[0].constant, k[4] == '+' ? t[3].constant : -t[3].constant);
  } else if (k == "CIC*+") {
    // The constant comes first here: 1 + x * 2 has tokens 1, x, 2, so the factor is the third
    // token and the addend the first.
    linear(t[1].input, t[2].constant, t[0].constant);
  } else if (k == "CCI*+") {
    linear(t[2].input, t[1].constant, t[0].constant);
  } else if (k == "CIC+/" || k == "CCI+/") {
    f.kind = kReciprocal;
    f.general = nullptr;
    // The input may stand on either side of the sum: 2 / (x + 3) is "CIC+/" and 2 / (3 + x) is
    // "CCI+/". Both give a = 2 and b = 3, and with x = 1 the result is 0.5. Other shapes, such as
    // x / c, stay general; as x * (1 / c) they could differ in the last bit.
    f.input = k[1] == 'I' ? t[1].input : t[2].input;
    f.a = t[0].constant;
    f.b = k[1] == 'I' ? t[2].constant : t[1].constant;
  }
  return f;
}

bool EffectValueForm::Evaluate(float& out, const float* values, int count) const {
  out = 0.0f;
  switch (kind) {
    case kConstant:
      out = a;
      return true;
    case kFailed:
      return false;
    case kGeneral:
      return general->Evaluate(out, values, count);
    default:
      break;
  }
  // Guards the read below: input 4 needs at least five values. With too few the result is 0 and a
  // failure.
  if (count <= input) return false;
  const float x = values[input];
  out = kind == kInput ? x : kind == kLinear ? x * a + b : a / (x + b);
  // An overflow or a division by zero counts as a failure, but the infinity or NaN stays in the
  // output. 1 / (x + 0) at x = 0 returns false with an infinite value.
  return std::isfinite(out);
}

// The count of values that must be passed, one more than the highest index read; a constant needs
// none.
int EffectValueForm::InputsNeeded() const {
  switch (kind) {
    case kInput:
    case kLinear:
    case kReciprocal:
      return input + 1;
    case kGeneral:
      return general->GetInputsNeeded();
    default:
      return 0;
  }
}

// ---- ParticleSourceType

ParticleSourceType::ParticleSourceType(const ParamEntryPtr& cls, int variableSet)
    : name_(cls.NotNull() ? RStringCT(cls->GetName().CStr()) : RStringCT()), variableSet_(variableSet) {
  // Neutral values for the extras: no offset and factors of 1. They are set before the class is
  // tested, so they hold for a missing class too. Such a type returns early without a frame plan,
  // and UpdateSource then has nothing to write.
  for (EffectExpression& e : position.c) e.SetConstant(0.0f);
  sizeCoef.SetConstant(1.0f);
  SetWhite(colorCoef);
  animationSpeedCoef.SetConstant(1.0f);
  if (cls.IsNull() || !cls->IsClass()) return;
  const int set = variableSet;
  shapeName_ = NormalizeParticleShapeName(RequiredString(cls, "particleShape").CStr());
  ntieth_ = OptionalInt(cls, "particleFSNtieth", 1);
  index_ = OptionalInt(cls, "particleFSIndex", 0);
  // At least one frame, whatever the config says.
  frameCount_ = std::max(1, OptionalInt(cls, "particleFSFrameCount", 1));
  loop_ = OptionalInt(cls, "particleFSLoop", 1) != 0;
  animationName_ = RequiredString(cls, "animationName");
  const RStringCT kind = RequiredString(cls, "particleType");
  // Anything but the space-object name, an unknown or empty one included, is drawn as a billboard.
  kind_ = FindEnumValue(ParticleKindNames(), kind) == ParticleSpaceObject ? ParticleSpaceObject : ParticleBillboard;
  onTimerScript_ = RequiredString(cls, "onTimerScript");
  beforeDestroyScript_ = RequiredString(cls, "beforeDestroyScript");
  onSurface_ = OptionalInt(cls, "onSurface", 1) != 0;
  angleVar_ = RequiredNumber(cls, "angleVar");
  sizeVar_ = RequiredNumber(cls, "sizeVar");

  // From here on each expression is compiled against the variable set, which fixes the input index
  // behind each name. A type compiled for one set must therefore not be evaluated with the values
  // of another.
  CompileKey(interval_, cls, "interval", set);
  CompileKey(circleRadius_, cls, "circleRadius", set);
  CompileVector(circleVelocity_, cls, "circleVelocity", set);
  CompileKey(timerPeriod_, cls, "timerPeriod", set);
  CompileKey(lifeTime_, cls, "lifeTime", set);
  CompileVector(moveVelocity_, cls, "moveVelocity", set);
  CompileKey(rotationVelocity_, cls, "rotationVelocity", set);
  CompileKey(weight_, cls, "weight", set);
  CompileKey(volume_, cls, "volume", set);
  CompileKey(rubbing_, cls, "rubbing", set);
  CompileKey(angle_, cls, "angle", set);
  CompileList(size_, cls, "size", set);
  CompileColorList(color_, cls, "color", set);
  CompileList(animationSpeed_, cls, "animationSpeed", set);
  CompileKey(randomDirectionPeriod_, cls, "randomDirectionPeriod", set);
  CompileKey(randomDirectionIntensity_, cls, "randomDirectionIntensity", set);
  CompileKey(lifeTimeVar_, cls, "lifeTimeVar", set);
  CompileVector(positionVar_, cls, "positionVar", set);
  CompileVector(moveVelocityVar_, cls, "moveVelocityVar", set);
  CompileKey(rotationVelocityVar_, cls, "rotationVelocityVar", set);
  CompileColor(colorVar_, cls, "colorVar", set);
  CompileKey(randomDirectionPeriodVar_, cls, "randomDirectionPeriodVar", set);
  CompileKey(randomDirectionIntensityVar_, cls, "randomDirectionIntensityVar", set);
  // The per-frame extras of a continuous set are optional.
  if (cls->FindEntry("position").NotNull()) CompileVector(position, cls, "position", set);
  // The test matters because CompileKey marks a missing key as uncompiled, which would turn the
  // neutral factor 1 into a failing 0 each frame.
  if (cls->FindEntry("sizeCoef").NotNull()) CompileKey(sizeCoef, cls, "sizeCoef", set);
  if (cls->FindEntry("colorCoef").NotNull()) CompileColor(colorCoef, cls, "colorCoef", set);
  if (cls->FindEntry("animationSpeedCoef").NotNull()) CompileKey(animationSpeedCoef, cls, "animationSpeedCoef", set);
  // Must be last: the plan takes its forms from the expressions compiled above and may point into
  // them. Changing an expression later calls for building the plan again.
  BuildFramePlan();
}

void ParticleSourceType::PlanValue(const EffectExpression* c, int n, const void* base, const float* const* targets,
                                   bool onType, const char* name, bool always) {
  bool constant = true;
  // A value is planned as a whole. If one component of a vector varies, all three get slots, so
  // they can be reported together under one name; if all are constant, InitSource has already
  // written them and no slot is made.
  for (int i = 0; i < n; i++) constant = constant && c[i].IsConstant();
  if (constant && !always) return;
  // The targets still belong to newly made objects, so this records the defaults a source starts
  // with.
  float fresh[4] = {};
  for (int i = 0; i < n; i++) std::memcpy(&fresh[i], targets[i], sizeof fresh[i]);
  const uint8_t group = static_cast<uint8_t>(frameNames_.Size());
  frameNames_.Add(name);
  for (int i = 0; i < n; i++) {
    FrameSlot& slot = frame_.Append();
    slot.form = EffectValueForm::Of(c[i]);
    // A byte distance from the start of the source or of its particle type. It is the same for all
    // objects of that class, so UpdateSource can add it to any base address.
    slot.offset = static_cast<uint32_t>(reinterpret_cast<const char*>(targets[i]) - static_cast<const char*>(base));
    slot.onType = onType;
    slot.group = group;
    // The slot's place in the plan is also its bit in UpdateSource's 64-bit failure mask, so the
    // plan must not grow past 64 slots. With each value varying it makes 40.
    slot.index = static_cast<uint8_t>(frame_.Size() - 1);
    // The highest input count the closed forms read without a check of their own. General forms
    // are left out, since their evaluator is given the count itself.
    if (slot.form.kind != EffectValueForm::kGeneral) frameInputs_ = std::max(frameInputs_, slot.form.InputsNeeded());
    if (slot.form.kind == EffectValueForm::kConstant) {
      // An extra's constant that is the fresh type's own value is already in place.
      slot.written = always && std::bit_cast<uint32_t>(slot.form.a) != std::bit_cast<uint32_t>(fresh[i]);
      if (slot.written) frameConstants_[onType].Add(FrameConstant{slot.offset, slot.form.a});
    } else if (slot.form.kind == EffectValueForm::kLinear) {
      const EffectValueForm& f = slot.form;
      // Indexed by the flag: list 0 is written relative to the source, list 1 relative to its
      // particle type.
      frameLinear_[onType].Add(FrameLinear{slot.offset, f.input, f.a, f.b});
    } else {
      frameOthers_.Add(slot);
    }
  }
}

void ParticleSourceType::BuildFramePlan() {
  // Starts from an empty plan, so building it twice does not double the slots.
  frame_.Clear();
  for (AutoArray<FrameConstant>& slots : frameConstants_) slots.Clear();
  for (AutoArray<FrameLinear>& slots : frameLinear_) slots.Clear();
  for (AutoArray<FrameLinearBlock>& blocks : frameLinearBlocks_) blocks.Clear();
  frameOthers_.Clear();
  frameNames_.Clear();
  frameInputs_ = 0;
  // Where each value lives, measured on a source and a type of our own.
  const CParticleSourceBase source;
  // These two objects also supply the defaults that PlanValue compares an extra's constant with.
  // They live only during this call; the plan keeps offsets and no pointers to them.
  const CParticleType type;
  const ParticleRandom& r = source.random;
  auto one = [&](const EffectExpression& e, const float& target, bool onType, const char* name, bool always) {
    const float* targets[1] = {&target};
    PlanValue(&e, 1, onType ? static_cast<const void*>(&type) : &source, targets, onType, name, always);
  };
  auto vector = [&](const EffectVectorExpression& e, const Vector3& target, bool onType, const char* name,
                    bool always) {
    const float* targets[3] = {&target.x, &target.y, &target.z};
    PlanValue(e.c, 3, onType ? static_cast<const void*>(&type) : &source, targets, onType, name, always);
  };
  auto color = [&](const EffectColorExpression& e, const Color& target, bool onType, const char* name, bool always) {
    const float* targets[4] = {&target.r, &target.g, &target.b, &target.a};
    PlanValue(e.c, 4, onType ? static_cast<const void*>(&type) : &source, targets, onType, name, always);
  };
  // The order of the once-only evaluation (the tables are not evaluated per frame), then the
  // extras, which are written every frame: at most 38 slots.
  one(interval_, source.interval, false, "interval", false);
  one(circleRadius_, source.circleRadius, false, "circleRadius", false);
  vector(circleVelocity_, source.circleVelocity, false, "circleVelocity", false);
  one(timerPeriod_, type.timerPeriod, true, "timerPeriod", false);
  one(lifeTime_, type.lifeTime, true, "lifeTime", false);
  vector(moveVelocity_, type.moveVelocity, true, "moveVelocity", false);
  one(rotationVelocity_, type.rotationVelocity, true, "rotationVelocity", false);
  one(weight_, type.weight, true, "weight", false);
  one(volume_, type.volume, true, "volume", false);
  one(rubbing_, type.rubbing, true, "rubbing", false);
  one(angle_, type.angle, true, "angle", false);
  one(randomDirectionPeriod_, type.randomDirectionPeriod, true, "randomDirectionPeriod", false);
  one(randomDirectionIntensity_, type.randomDirectionIntensity, true, "randomDirectionIntensity", false);
  one(lifeTimeVar_, r.lifeTimeVar, false, "lifeTimeVar", false);
  vector(positionVar_, r.positionVar, false, "positionVar", false);
  vector(moveVelocityVar_, r.moveVelocityVar, false, "moveVelocityVar", false);
  one(rotationVelocityVar_, r.rotationVelocityVar, false, "rotationVelocityVar", false);
  color(colorVar_, r.colorVar, false, "colorVar", false);
  one(randomDirectionPeriodVar_, r.randomDirectionPeriodVar, false, "randomDirectionPeriodVar", false);
  one(randomDirectionIntensityVar_, r.randomDirectionIntensityVar, false, "randomDirectionIntensityVar", false);
  vector(position, type.position, true, "position", true);
  one(sizeCoef, type.sizeCoef, true, "sizeCoef", true);
  color(colorCoef, type.colorCoef, true, "colorCoef", true);
  one(animationSpeedCoef, type.animationSpeedCoef, true, "animationSpeedCoef", true);
  // Packs the linear slots in fours for the vector loop, separately for source and type because
  // each has its own base. The order of writes is free, as each slot has its own target.
  for (int b = 0; b < 2; b++) {
    AutoArray<FrameLinear>& slots = frameLinear_[b];
    // Rounds down to a multiple of four: ten slots give 8, so two blocks are made and two slots
    // stay behind.
    const int whole = slots.Size() / 4 * 4;
    for (int i = 0; i < whole; i += 4) {
      FrameLinearBlock& block = frameLinearBlocks_[b].Append();
      for (int j = 0; j < 4; j++) {
        const FrameLinear& s = slots[i + j];
        block.input[j] = s.input;
        block.offset[j] = s.offset;
        block.a[j] = s.a;
        block.b[j] = s.b;
      }
    }
    // The packed slots leave the list, so the scalar loop in UpdateSource handles just the
    // remainder and no value is computed twice.
    slots.Delete(0, whole);
  }
}

// Fills a source from the type: fixed settings first, then each expression once. The per-frame
// extras are not evaluated here; they keep the defaults of the new particle type until
// UpdateSource or the caller writes them.
void ParticleSourceType::InitSource(CParticleSourceBase& source, const float* values, int count) const {
  ParticleParams& p = source.params;
  p.className = name_;
  p.shapeName = shapeName_;
  p.ntieth = ntieth_;
  p.index = index_;
  p.frameCount = frameCount_;
  p.loop = loop_;
  // Drops a shape the source may hold from earlier parameters, since the shape name has just been
  // replaced.
  p.shape.Free();
  p.animationName = animationName_;
  // Each source gets a particle type of its own, as UpdateSource writes into it; sharing one would
  // let the inputs of one effect change another.
  p.type = new CParticleType();
  p.type->kind = kind_;
  p.type->onTimerScript = onTimerScript_;
  p.type->beforeDestroyScript = beforeDestroyScript_;
  p.onSurface = onSurface_;
  source.random.angleVar = angleVar_;
  source.random.sizeVar = sizeVar_;
  // The tables are sized once; the per-frame evaluation writes into them.
  p.type->size.Resize(size_.Size());
  p.type->color.Resize(color_.Size());
  p.type->animationSpeed.Resize(animationSpeed_.Size());
  Evaluate(source, values, count, true);
}

// Writes the values that change with the inputs straight into the source and its type by offset.
// It relies on InitSource for the constants it skips and for the particle type, without which it
// returns.
void ParticleSourceType::UpdateSource(CParticleSourceBase& source, const float* values, int count) const {
  if (!source.params.type) return;
  char* const sourceBase = reinterpret_cast<char*>(&source);
  char* const typeBase = reinterpret_cast<char*>(source.params.type.GetRef());
  auto target = [&](const FrameSlot& s) {
    return reinterpret_cast<float*>((s.onType ? typeBase : sourceBase) + s.offset);
  };
  // The slots that failed by their evaluator's answer; a value that is not finite sends the
  // report to look at every value.
  uint64_t failed = 0;
  bool nonFinite = false;
  // One test covers the closed forms, so the loops below can index the values without checking
  // each slot.
  if (count >= frameInputs_) {
    // v - v is 0 for a finite value and NaN for an infinity or NaN; the sums of those stay 0
    // unless a value is not finite. They stay in the floating-point registers, beside the
    // values themselves.
    __m128 blockCheck = _mm_setzero_ps();
    float check = 0.0f;
    for (int b = 0; b < 2; b++) {
      char* const base = b ? typeBase : sourceBase;
      for (const FrameConstant& s : frameConstants_[b]) *reinterpret_cast<float*>(base + s.offset) = s.value;
      for (const FrameLinearBlock& k : frameLinearBlocks_[b]) {
        // The four inputs lie anywhere in the array, so they are gathered one by one; the results
        // are scattered the same way, because their targets are not adjacent either.
        const __m128 in = _mm_setr_ps(values[k.input[0]], values[k.input[1]], values[k.input[2]], values[k.input[3]]);
        const __m128 v = _mm_add_ps(_mm_mul_ps(in, _mm_loadu_ps(k.a)), _mm_loadu_ps(k.b));
        blockCheck = _mm_add_ps(blockCheck, _mm_sub_ps(v, v));
        alignas(16) float out[4];
        _mm_store_ps(out, v);
        for (int j = 0; j < 4; j++) *reinterpret_cast<float*>(base + k.offset[j]) = out[j];
      }
      for (const FrameLinear& s : frameLinear_[b]) {
        const float v = values[s.input] * s.a + s.b;
        *reinterpret_cast<float*>(base + s.offset) = v;
        check += v - v;
      }
    }
    for (const FrameSlot& s : frameOthers_) {
      const EffectValueForm& f = s.form;
      float v;
      if (f.kind == EffectValueForm::kInput) {
        v = values[f.input];
      } else if (f.kind == EffectValueForm::kReciprocal) {
        v = f.a / (values[f.input] + f.b);
      } else if (!f.Evaluate(v, values, count)) {
        // A bit is needed because the value a failed slot leaves may be finite, such as 0, and
        // would pass the finite check unnoticed.
        failed |= uint64_t{1} << s.index;
      }
      *target(s) = v;
      check += v - v;
    }
    // Any NaN lane (or sum) is unordered with itself.
    const __m128 all = _mm_add_ps(blockCheck, _mm_set1_ps(check));
    nonFinite = _mm_movemask_ps(_mm_cmpunord_ps(all, all)) != 0;
  } else {
    // Too few inputs for the fast loops: each slot is evaluated with its own check. Those that
    // lack their input become 0 and are marked as failed, while the others still get their values.
    for (int i = 0; i < frame_.Size(); i++) {
      // An unwritten constant is already in place from InitSource or from the fresh particle type.
      if (!frame_[i].written) continue;
      float v;
      if (!frame_[i].form.Evaluate(v, values, count)) failed |= uint64_t{1} << i;
      *target(frame_[i]) = v;
    }
  }
  if (failed != 0 || nonFinite) ReportFrameFailures(source, failed);
}

// Finds which values failed, after the fact, from the mask and from the numbers now stored. It
// runs only when UpdateSource noticed something, so a good frame does not pay for it.
void ParticleSourceType::ReportFrameFailures(const CParticleSourceBase& source, uint64_t failed) const {
  const char* const bases[2] = {reinterpret_cast<const char*>(&source),
                                reinterpret_cast<const char*>(source.params.type.GetRef())};
  bool groupFailed = false;
  for (int i = 0; i < frame_.Size(); i++) {
    const FrameSlot& s = frame_[i];
    float v;
    std::memcpy(&v, bases[s.onType] + s.offset, sizeof v);
    groupFailed = groupFailed || ((failed >> i) & 1u) != 0 || !std::isfinite(v);
    // Slots of one value stand next to each other with the same group number, so the message waits
    // for the last of them. If y and z of "position" both fail, it is reported once.
    if (i + 1 < frame_.Size() && frame_[i + 1].group == s.group) continue;
    if (groupFailed) Report(frameNames_[s.group], name_, false);
    groupFailed = false;
  }
}

// With the once flag set, all the values are computed, constants included, and the tables too.
// Without it constants are skipped and the tables stay as they are. The source must already have
// its particle type, which is dereferenced at once.
void ParticleSourceType::Evaluate(CParticleSourceBase& source, const float* values, int count, bool once) const {
  CParticleType& t = *source.params.type;
  ParticleRandom& r = source.random;
  const RStringCT& n = name_;
  EvalVarying(interval_, source.interval, values, count, "interval", n, once);
  EvalVarying(circleRadius_, source.circleRadius, values, count, "circleRadius", n, once);
  EvalVarying(circleVelocity_, source.circleVelocity, values, count, "circleVelocity", n, once);
  EvalVarying(timerPeriod_, t.timerPeriod, values, count, "timerPeriod", n, once);
  EvalVarying(lifeTime_, t.lifeTime, values, count, "lifeTime", n, once);
  EvalVarying(moveVelocity_, t.moveVelocity, values, count, "moveVelocity", n, once);
  EvalVarying(rotationVelocity_, t.rotationVelocity, values, count, "rotationVelocity", n, once);
  EvalVarying(weight_, t.weight, values, count, "weight", n, once);
  EvalVarying(volume_, t.volume, values, count, "volume", n, once);
  EvalVarying(rubbing_, t.rubbing, values, count, "rubbing", n, once);
  EvalVarying(angle_, t.angle, values, count, "angle", n, once);
  if (once) {
    // Bounded by both sizes, so a particle type whose table is shorter than the expression list is
    // not written past its end.
    for (int i = 0; i < size_.Size() && i < t.size.Size(); i++) {
      EvalIndexed(size_[i], t.size[i], values, count, "size", i, n, once);
    }
    for (int i = 0; i < color_.Size() && i < t.color.Size(); i++) {
      if (!color_[i].Evaluate(t.color[i], values, count)) {
        char label[32];
        std::snprintf(label, sizeof label, "color[%d]", i);
        Report(label, n, once);
      }
    }
    for (int i = 0; i < animationSpeed_.Size() && i < t.animationSpeed.Size(); i++) {
      EvalIndexed(animationSpeed_[i], t.animationSpeed[i], values, count, "animationSpeed", i, n, once);
    }
  }
  EvalVarying(randomDirectionPeriod_, t.randomDirectionPeriod, values, count, "randomDirectionPeriod", n, once);
  EvalVarying(randomDirectionIntensity_, t.randomDirectionIntensity, values, count, "randomDirectionIntensity", n, once);
  EvalVarying(lifeTimeVar_, r.lifeTimeVar, values, count, "lifeTimeVar", n, once);
  EvalVarying(positionVar_, r.positionVar, values, count, "positionVar", n, once);
  EvalVarying(moveVelocityVar_, r.moveVelocityVar, values, count, "moveVelocityVar", n, once);
  EvalVarying(rotationVelocityVar_, r.rotationVelocityVar, values, count, "rotationVelocityVar", n, once);
  EvalVarying(colorVar_, r.colorVar, values, count, "colorVar", n, once);
  EvalVarying(randomDirectionPeriodVar_, r.randomDirectionPeriodVar, values, count, "randomDirectionPeriodVar", n, once);
  EvalVarying(randomDirectionIntensityVar_, r.randomDirectionIntensityVar, values, count, "randomDirectionIntensityVar", n,
       once);
}

// ---- EffectsSourceType

EffectsSourceType::EffectsSourceType(const char* name) : name_(name) {
  const ParamEntryPtr cls = MainConfig().FindEntry(name);
  // A name without a class gives a type with empty lists, so an effect made from it has no parts.
  if (cls.IsNull() || !cls->IsClass()) return;
  for (int i = 0; i < cls->GetEntryCount(); i++) {
    const ParamEntryPtr entry = cls->GetEntry(i);
    if (entry.IsNull() || !entry->IsClass()) continue;
    // Plain values, and classes without a usable "simulation", are passed over. The kind is
    // matched without regard to case and unknown kinds are ignored; within each list the config
    // order is kept.
    const ParamEntryPtr simulation = entry->FindEntry("simulation");
    if (simulation.IsNull() || simulation->IsClass() || simulation->IsArray()) continue;
    const RStringCT kind = simulation->GetValue();
    if (CompareNoCase(kind.CStr(), "light") == 0) {
      ReadEntry(entry, lights.Append(), true);
    } else if (CompareNoCase(kind.CStr(), "particles") == 0) {
      ReadEntry(entry, particles.Append(), true);
    } else if (CompareNoCase(kind.CStr(), "sound") == 0) {
      ReadEntry(entry, sounds.Append(), false);
    }
  }
}

LightEffectType::LightEffectType(const ParamEntryPtr& cls, int variableSet, bool continuous)
    : name_(cls.NotNull() ? RStringCT(cls->GetName().CStr()) : RStringCT()) {
  for (EffectExpression& e : position.c) e.SetConstant(0.0f);
  SetWhite(diffuse);
  SetWhite(ambient);
  // A class that is missing gives a light of no brightness.
  brightness.SetConstant(0.0f);
  if (cls.IsNull() || !cls->IsClass()) return;
  const int set = variableSet;
  // Only a continuous light has its position as an expression. A light evaluated once takes its
  // place from the effect entry, by EntryOffset.
  if (continuous) CompileVector(position, cls, "position", set);
  // The same colour is read under another key in each mode, so a class must be written for the
  // mode it is used in.
  CompileColor(diffuse, cls, continuous ? "diffuse" : "color", set);
  CompileColor(ambient, cls, "ambient", set);
  CompileKey(brightness, cls, "brightness", set);
}

Ref<LightEffectType> FindLightEffectType(const char* lightClass, int variableSet, bool continuous) {
  // The set and the mode belong to the key because the compiled result depends on both. "Flash" in
  // set 2 is "flash#2#c" when continuous and "flash#2#1" when evaluated once.
  const std::string key = Lower(lightClass) + "#" + std::to_string(variableSet) + (continuous ? "#c" : "#1");
  // The subscript creates an empty slot for a new key, and the reference lets the new type be
  // stored there. A missing class is stored as well, so later requests do not search the config
  // again.
  Ref<LightEffectType>& slot = LightBank()[key];
  if (!slot) {
    const ParamEntryPtr root = MainConfig().FindEntry("CfgLights");
    const ParamEntryPtr cls = root.NotNull() && root->IsClass() ? root >> lightClass : ParamEntryPtr();
    slot = new LightEffectType(cls.NotNull() && !cls->IsError() ? cls : ParamEntryPtr(), variableSet, continuous);
  }
  return slot;
}

Ref<ParticleSourceType> FindParticleSourceType(const char* cloudletClass, int variableSet) {
  // Keyed by class and variable set, since the input indices inside the compiled expressions hold
  // for that set only.
  const std::string key = Lower(cloudletClass) + "#" + std::to_string(variableSet);
  Ref<ParticleSourceType>& slot = ParticleBank()[key];
  if (!slot) {
    const ParamEntryPtr root = MainConfig().FindEntry("CfgCloudlets");
    const ParamEntryPtr cls = root.NotNull() && root->IsClass() ? root >> cloudletClass : ParamEntryPtr();
    slot = new ParticleSourceType(cls.NotNull() && !cls->IsError() ? cls : ParamEntryPtr(), variableSet);
  }
  return slot;
}

Ref<EffectsSourceType> FindEffectsSourceType(const char* effectClass) {
  // The class name alone is enough here: an effect set stores names and plain numbers, nothing
  // compiled against a variable set.
  Ref<EffectsSourceType>& slot = EffectsBank()[Lower(effectClass)];
  if (!slot) slot = new EffectsSourceType(effectClass);
  return slot;
}

void ClearEffectTypeBanks() {
  // Only the banks' references go. Whoever still holds a type keeps it, while the next Find call
  // reads and compiles the class anew, so old and new types can exist side by side.
  ParticleBank().clear();
  EffectsBank().clear();
  LightBank().clear();
}

// ---- EffectsSource

void EffectsSource::Init(const RStringCT& name, Entity* entity, const EffectVariables& variables, float intensity,
                         float interval, float fireIntensity, float fireInterval, float lifeTime) {
  // Without an owner or a name the set stays empty, and Simulate then reports it as finished.
  if (!entity || name.IsEmpty()) return;
  entity_ = entity;
  const Ref<EffectsSourceType> type = FindEffectsSourceType(name.CStr());
  // A copy, because the first five values are overwritten for each entry while the rest stay as
  // the caller gave them.
  EffectVariables v = variables;
  auto entryVariables = [&](const EffectEntry& e) {
    // The entry's factors scale the caller's numbers: an entry intensity of 0.5 with intensity 4
    // and fireIntensity 10 passes 2 and 5 to the expressions.
    v.SetFirstFive(e.intensity * intensity, e.interval * interval, e.intensity * fireIntensity,
                   e.interval * fireInterval, e.lifeTime * lifeTime);
  };
  Scene* scene = GEntityServices().GetScene();
  for (const EffectEntry& e : type->lights) {
    entryVariables(e);
    const Ref<LightEffectType> lightType = FindLightEffectType(e.type.CStr(), v.Kind(), false);
    Color diffuse, ambient;
    float brightness = 0.0f;
    Eval(lightType->diffuse, diffuse, v.Values(), v.Count(), "diffuse", lightType->GetName(), true);
    Eval(lightType->ambient, ambient, v.Values(), v.Count(), "ambient", lightType->GetName(), true);
    Eval(lightType->brightness, brightness, v.Values(), v.Count(), "brightness", lightType->GetName(), true);
    LightEntry& light = lights_.Append();
    light.light = new LightPoint(diffuse, ambient);
    light.light->SetBrightness(brightness);
    // Kept in model space, so Simulate can place the light again from the owner's current
    // transform.
    light.offset = EntryOffset(e, entity);
    light.light->SetPosition(entity->Transform() * light.offset);
    light.timeToLive = e.lifeTime * lifeTime;
    // The set owns the light through its entry. Without a scene the light is still made and
    // counted down.
    if (scene) scene->AddLight(light.light.GetRef());
  }
  for (const EffectEntry& e : type->particles) {
    entryVariables(e);
    ParticleEntry& p = particleSources_.Append();
    const Ref<ParticleSourceType> cloudlets = FindParticleSourceType(e.type.CStr(), v.Kind());
    cloudlets->InitSource(p.source, v.Values(), v.Count());
    // Must follow InitSource, which makes the particle type this writes to. The type's own
    // "position" expression plays no part in a set that is evaluated once.
    p.source.params.type->position = EntryOffset(e, entity);
    p.timeToLive = e.lifeTime * lifeTime;
  }
  for (const EffectEntry& e : type->sounds) {
    SoundEntry& sound = sounds_.Append();
    sound.timeToLive = e.lifeTime * lifeTime;
    sound.name = e.type;
    sound.sound = new DynSoundObject(e.type);
  }
}

// Returns true when the set is finished: its owner is gone or no part has time left. One living
// light, particle source or sound is enough to keep it going.
bool EffectsSource::Simulate(float deltaT, int precision) {
  Object* entity = entity_.GetLink();
  if (!entity) return true;
  bool alive = false;
  for (int i = 0; i < lights_.Size(); i++) {
    LightEntry& light = lights_[i];
    // The time is taken off before the test, so a part with 0.1 s left ends in a step of 0.1 s
    // without acting in it.
    light.timeToLive -= deltaT;
    if (light.timeToLive > 0.0f) {
      if (light.light) light.light->SetPosition(entity->Transform() * light.offset);
      alive = true;
    } else {
      // The scene's link reads null once the light is gone.
      light.light = nullptr;
    }
  }
  for (int i = 0; i < particleSources_.Size(); i++) {
    ParticleEntry& p = particleSources_[i];
    p.timeToLive -= deltaT;
    // An expired source stays in the list and just emits nothing more, so the entries keep their
    // order and count.
    if (p.timeToLive > 0.0f) {
      p.source.Emit(entity, deltaT);
      alive = true;
    }
  }
  for (int i = 0; i < sounds_.Size(); i++) {
    SoundEntry& sound = sounds_[i];
    sound.timeToLive -= deltaT;
    if (sound.timeToLive > 0.0f) {
      if (sound.sound) sound.sound->Step(*entity, deltaT, precision);
      alive = true;
    } else if (sound.sound) {
      // Stopped once: the reference is cleared right after, and later steps find it null.
      sound.sound->Stop();
      sound.sound = nullptr;
    }
  }
  return !alive;
}

LSError EffectsSource::ParticleEntry::Serialize(ParamArchive& ar) {
  if (LSError e = ar.Serialize("doUnderWater", doUnderWater, 1)) return e;
  if (LSError e = source.Serialize(ar)) return e;
  // The remaining time is stored, not the original one, so a loaded effect goes on from where it
  // was.
  return ar.Serialize("effectTTL", timeToLive, 1);
}

LSError EffectsSource::SoundEntry::Serialize(ParamArchive& ar) {
  if (LSError e = ar.Serialize("doUnderWater", doUnderWater, 1)) return e;
  if (LSError e = ar.Serialize("sound", name, 1)) return e;
  if (LSError e = ar.Serialize("effectTTL", timeToLive, 1)) return e;
  // The sound object is not saved; it is made again from the name. This has to come after the name
  // is read, and the pass test keeps it from being made twice.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    sound = name.IsEmpty() ? nullptr : new DynSoundObject(name);
  }
  return LSOK;
}

LSError EffectsSource::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeObjectLink("entity", entity_, 1)) return e;
  if (LSError e = ar.SerializeValueArray("particleSources", particleSources_, 1)) return e;
  if (LSError e = ar.SerializeValueArray("sounds", sounds_, 1)) return e;
  // Lights are not saved; those the set holds join the scene again.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond) {
    if (Scene* scene = GEntityServices().GetScene()) {
      for (int i = 0; i < lights_.Size(); i++) {
        if (lights_[i].light) scene->AddLight(lights_[i].light.GetRef());
      }
    }
  }
  return LSOK;
}

// ---- DynamicEffects

void DynamicEffects::Init(const ParamEntryPtr& classes, Entity* entity, int variableSet) {
  entity_ = entity;
  variableSet_ = variableSet;
  // The old parts are dropped first, so the object can be set up again for other classes or
  // another owner.
  particles_.Clear();
  sounds_.Clear();
  lights_.Clear();
  if (classes.IsNull() || !classes->IsClass()) return;
  // No inputs are known yet, so the particle sources start from values evaluated at zero: 2 * x +
  // 3 starts as 3. Constant expressions get their final value in this one evaluation.
  EffectVariables zero(variableSet, 0.0f);
  Scene* scene = GEntityServices().GetScene();
  for (int i = 0; i < classes->GetEntryCount(); i++) {
    const ParamEntryPtr entry = classes->GetEntry(i);
    if (entry.IsNull() || !entry->IsClass()) continue;
    const RStringCT simulation = RequiredString(entry, "simulation");
    const RStringCT type = RequiredString(entry, "type");
    if (CompareNoCase(simulation.CStr(), "sound") == 0) {
      sounds_.Add(Ref<DynSoundObject>(new DynSoundObject(type)));
      continue;
    }
    if (CompareNoCase(simulation.CStr(), "light") == 0) {
      Light& light = lights_.Append();
      light.type = FindLightEffectType(type.CStr(), variableSet, true);
      // Black and switched off until the first Simulate gives the light its colours and place, so
      // it does not flash at the origin.
      light.light = new LightPoint(kLightBlack, kLightBlack);
      light.light->SetOn(false);
      if (scene) scene->AddLight(light.light.GetRef());
      continue;
    }
    if (CompareNoCase(simulation.CStr(), "particles") != 0) continue;
    Particles& p = particles_.Append();
    p.type = FindParticleSourceType(type.CStr(), variableSet);
    p.type->InitSource(p.source, zero.Values(), zero.Count());
  }
}

// Runs each frame with the owner's current input values. Lights are evaluated even while inactive,
// so they are switched off by the same pass and are up to date when they come on again.
void DynamicEffects::Simulate(float deltaT, int precision, const float* values, int count, bool active) {
  Object* entity = entity_.GetLink();
  if (!entity) return;
  for (int i = 0; i < lights_.Size(); i++) {
    Light& l = lights_[i];
    Vector3 position;
    Color diffuse, ambient;
    float brightness = 0.0f;
    const RStringCT& name = l.type->GetName();
    Eval(l.type->position, position, values, count, "position", name, false);
    Eval(l.type->diffuse, diffuse, values, count, "diffuse", name, false);
    Eval(l.type->ambient, ambient, values, count, "ambient", name, false);
    Eval(l.type->brightness, brightness, values, count, "brightness", name, false);
    // The position is an expression in model space, evaluated anew each frame, so the light can
    // move with the inputs as well as with the owner.
    l.light->SetPosition(entity->Transform() * position);
    l.light->SetColors(diffuse, ambient);
    l.light->SetBrightness(brightness);
    l.light->SetOn(active);
  }
  // While inactive no particles are emitted and the sounds are not stepped.
  if (!active) return;
  for (int i = 0; i < particles_.Size(); i++) {
    Particles& p = particles_[i];
    // Before Emit, so that particles made in this step already use this frame's values.
    p.type->UpdateSource(p.source, values, count);
    p.source.Emit(entity, deltaT);
  }
  for (int i = 0; i < sounds_.Size(); i++) sounds_[i]->Step(*entity, deltaT, precision);
}
