/*
 * Lets scripts create, destroy, enable, adjust and commit post effects through TheEngine. A
 * command given a name turns it into a ScriptEffect index with EffectIndex, and a switch picks the
 * engine call for that built-in effect. A command given a number turns it into a handle with
 * ValidHandle and uses the engine's handle calls. Adjusting first flattens the script's array into
 * a buffer of floats and calls the engine last, so a badly typed list changes no effect.
 * Registration at the end binds the handlers to operand types, which the handlers rely on when
 * they read their arguments.
 */
#include "script_commands/post_effect_commands.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "config/strings/enum_names.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "render_base/engine.hpp"
#include "script/evaluator/command_records.hpp"
#include "script/evaluator/eval_error.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_value.hpp"

// Named (not anonymous): the folder's sources are compiled together.
namespace post_effect_commands {

// ---- Effect names and kinds (the engine's script effect table).

enum ScriptEffect { kRadialBlur, kFilmGrain, kSSAO, kChromAberration, kWetDistortion, kColorCorrections, kDynamicBlur,
                    kColorInversion };

// The empty entry closes the list for FindEnumValue, which is given no count. A new effect needs
// an entry here and also in EffectType, LayoutOf and the switches below; their default branches
// pass over an index they do not list.
const ValueNameEntry* EffectNames() {
  static const ValueNameEntry kNames[] = {
      {kRadialBlur, "RadialBlur"},   {kFilmGrain, "FilmGrain"},           {kSSAO, "SSAO"},
      {kChromAberration, "ChromAberration"}, {kWetDistortion, "WetDistortion"}, {kColorCorrections, "ColorCorrections"},
      {kDynamicBlur, "DynamicBlur"}, {kColorInversion, "ColorInversion"}, {}};
  return kNames;
}

// The script effect index of a name, or kEnumValueNotFound.
int EffectIndex(const GameValue& name) { return FindEnumValue(EffectNames(), name.GetString()); }

// Script effect index -> the engine's effect type.
int EffectType(int index) {
  // Indexed by ScriptEffect, so the order must follow the enum: kFilmGrain is 1 and gives 7, kSSAO
  // is 2 and gives 6. An index outside 0 to 7 gives 0.
  static constexpr int kTypes[8] = {1, 7, 6, 2, 3, 4, 5, 8};
  return index >= 0 && index < 8 ? kTypes[index] : 0;
}

// These two repeat entries of EffectType and must stay equal to them. BoolParam compares them with
// a type that comes from EffectType in the name form and from GetPostEffectType in the handle
// form.
constexpr int kTypeFilmGrain = 7;
constexpr int kTypeSSAO = 6;
// Size of the float buffer in both adjust commands. The longest named layout fills 15 floats; the
// handle form tests its count against this limit before it writes.
constexpr int kMaxParams = 32;

RStringCT Num(int v) { return RStringFromInt(v); }

// ---- Handles

int ToHandle(const GameValue& value) {
  // CreateOne uses this conversion for the priority too. There -1 is not treated as an error and
  // goes on to the engine.
  if (value.GetType() != SCALAR) {
    ReportMessage("Invalid post effect parameter type.");
    return -1;
  }
  const float v = value.GetScalar();
  // These are refused before the cast, because casting a float that does not fit an int is
  // undefined. NaN and the infinities fail the first test; the second also refuses -2147483648,
  // although an int could hold it.
  if (!std::isfinite(v) || std::fabs(v) >= 2147483648.0f) return -1;
  // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4, where a bare cast would cut
  // 2.9 down to 2.
  return static_cast<int>(std::nearbyint(v));
}

// The handle of `value`; false (with the message) for the invalid handle.
bool ValidHandle(const GameValue& value, int& handle) {
  // The handle is written even when the answer is false, and is then -1. A value that is no number
  // causes two messages, ToHandle's and the one below; the number -1, or -0.8 after rounding,
  // causes only the one below.
  handle = ToHandle(value);
  if (handle != -1) return true;
  ReportMessage("Invalid post effect handle.");
  return false;
}

// ---- ppEffectCreate

// One [name, priority]; -1 when it cannot be made.
int CreateOne(GameState& state, const GameValue& pair) {
  if (pair.GetType() != ARRAY || pair.GetArrayConst().Size() != 2) {
    const int n = pair.GetType() == ARRAY ? pair.GetArrayConst().Size() : 1;
    // The error carries the size found and the size wanted: a pair with three elements reports 3
    // and 2.
    state.SetError(EvalDim, {Num(n), Num(2)});
    return -1;
  }
  const GameArrayType& a = pair.GetArrayConst();
  // A first element that is no string is treated like an unknown name: -1 without an evaluator
  // error, and the caller writes the message.
  const int index = a[0].GetType() == STRING ? EffectIndex(a[0]) : kEnumValueNotFound;
  if (index == kEnumValueNotFound) return -1;
  const int priority = ToHandle(a[1]);
  // Without an engine the answer is -1, which the caller cannot tell from a creation that failed.
  return TheEngine ? TheEngine->CreatePostEffect(EffectType(index), priority) : -1;
}

// Accepts two shapes. ["SSAO", 100] has two elements with a string first and answers one handle,
// or -1 on failure. [["SSAO", 100], ["FilmGrain", 200]] answers an array of handles in the same
// order. Whatever does not fit the first shape is taken as the second.
GameValue& PPEffectCreate(GameValue& result, GameState& state, const GameValue& arg) {
  const GameArrayType& a = arg.GetArrayConst();
  if (a.Size() == 2 && a[0].GetType() == STRING) {
    const int handle = CreateOne(state, arg);
    if (handle == -1) ReportMessage("Post process effect creation failed");
    result = GameValue(static_cast<float>(handle));
    return result;
  }
  GameArrayType handles;
  // Sized up front so that handles[i] belongs to a[i]. An element that is no array is skipped and
  // its slot keeps the default value.
  handles.Resize(a.Size());
  for (int i = 0; i < a.Size(); i++) {
    if (a[i].GetType() != ARRAY) continue;
    const int handle = CreateOne(state, a[i]);
    if (handle == -1) {
      ReportMessage("Post process effect creation failed");
      // The list form is all or nothing: when the third pair fails, the effects made for the first
      // two are destroyed again and result stays as it came in. The SCALAR test passes over the
      // slots of skipped elements, which hold no handle.
      for (int j = 0; j < i; j++)
        if (handles[j].GetType() == SCALAR && TheEngine) TheEngine->DestroyPostEffect(ToHandle(handles[j]));
      return result;
    }
    handles[i] = GameValue(static_cast<float>(handle));
  }
  result = GameValue(handles);
  return result;
}

// ---- ppEffectDestroy

GameValue& PPEffectDestroy(GameValue& result, GameState&, const GameValue& arg) {
  // Each value is handled on its own: in [3, "x", 5] the string only writes its messages, and 3
  // and 5 are still destroyed.
  auto destroy = [](const GameValue& v) {
    int handle = -1;
    if (ValidHandle(v, handle) && TheEngine) TheEngine->DestroyPostEffect(handle);
  };
  if (arg.GetType() == ARRAY) {
    for (const GameValue& v : arg.GetArrayConst()) destroy(v);
  } else {
    destroy(arg);
  }
  return result;
}

// ---- ppEffectEnable

void EnableBuiltIn(int index, bool on) {
  if (!TheEngine) return;
  // A misspelt name arrives as an index outside the enum, falls to the default branch and does
  // nothing, without a message.
  switch (index) {
    case kRadialBlur: TheEngine->EnableRadialBlur(on); break;
    case kFilmGrain: TheEngine->EnableFilmGrain(on); break;
    case kSSAO: TheEngine->EnableSSAO(on); break;
    case kChromAberration: TheEngine->EnableChromAber(on); break;
    case kWetDistortion: TheEngine->EnableWetDistort(on); break;
    case kColorCorrections: TheEngine->EnableColors(on); break;
    case kDynamicBlur: TheEngine->EnableDynBlur(on); break;
    case kColorInversion: TheEngine->EnableColorInversion(on); break;
    default: break;
  }
}

// Shared by the number and the array form, so both report a bad handle alike. The handle is
// checked before the engine, so the message appears even when there is no engine.
void EnableHandle(const GameValue& value, bool on) {
  int handle = -1;
  if (ValidHandle(value, handle) && TheEngine) TheEngine->EnablePostEffect(handle, on);
}

GameValue& PPEffectEnableName(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  EnableBuiltIn(EffectIndex(left), right.GetBool());
  return result;
}

// Names and handles may be mixed, as in ["SSAO", 3]: strings switch the built-in effects, numbers
// the custom ones. Elements of other types are skipped without a message.
GameValue& PPEffectEnableArray(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const bool on = right.GetBool();
  for (const GameValue& v : left.GetArrayConst()) {
    if (v.GetType() == STRING) EnableBuiltIn(EffectIndex(v), on);
    else if (v.GetType() == SCALAR) EnableHandle(v, on);
  }
  return result;
}

GameValue& PPEffectEnableHandle(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  EnableHandle(left, right.GetBool());
  return result;
}

// ---- ppEffectAdjust

// The value a Boolean takes at a place of an effect type's list: 0 for true where the record's
// flag is on for a small number, else 1 for true and -1 for false.
float BoolParam(int type, int place, bool value) {
  // The place counts from 0 in the flattened list, so these are the sixth value of film grain and
  // the tenth and eleventh of SSAO. For film grain, true gives 0 at place 5 but 1 at place 4.
  const bool smallMeansOn = (type == kTypeFilmGrain && place == 5) || (type == kTypeSSAO && (place == 9 || place == 10));
  if (smallMeansOn) return value ? 0.0f : 1.0f;
  return value ? 1.0f : -1.0f;
}

// Works in two passes: the first checks and counts the elements, the second writes the floats. The
// count has to come first, because the second pass writes into a buffer of fixed size without
// testing n.
GameValue& PPEffectAdjustHandle(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  int handle = -1;
  if (!ValidHandle(left, handle)) return result;
  const GameArrayType& a = right.GetArrayConst();
  // The count of numbers, nested arrays flattened; 0 when anything else is met.
  int count = 0;
  for (const GameValue& v : a) {
    if (v.GetType() == SCALAR || v.GetType() == BOOL) {
      ++count;
    } else if (v.GetType() == ARRAY) {
      // Only one level of nesting is taken: an array inside an inner array marks the whole list as
      // bad through the large negative count.
      for (const GameValue& inner : v.GetArrayConst())
        if (inner.GetType() != SCALAR && inner.GetType() != BOOL) count = -kMaxParams * 1000;
      count += v.GetArrayConst().Size();
    } else {
      count = -kMaxParams * 1000;
    }
  }
  // [0.5, [1, 2, 3]] counts 4 and passes. An empty list, one with more than 32 values and one with
  // an element of another type end here with the same message and error.
  if (count <= 0 || count > kMaxParams) {
    ReportMessage("Too many post effect params set");
    state.SetError(EvalDim, {Num(a.Size()), Num(kMaxParams)});
    return result;
  }
  // The type is needed only to translate Booleans. Without an engine it is 0, which matches
  // neither special type, so true becomes 1 and false -1.
  const int type = TheEngine ? TheEngine->GetPostEffectType(handle) : 0;
  float values[kMaxParams];
  int n = 0;
  for (const GameValue& v : a) {
    if (v.GetType() == SCALAR) {
      values[n] = v.GetScalar();
      ++n;
    } else if (v.GetType() == BOOL) {
      // n is the place in the flattened list and not the element's index: in [1, [2, 3], true] the
      // Boolean has index 2 but place 3.
      values[n] = BoolParam(type, n, v.GetBool());
      ++n;
    } else {
      for (const GameValue& inner : v.GetArrayConst()) {
        // A Boolean in an inner array passes the count above but is a type error here. The engine
        // has not been called yet, so the effect keeps its values.
        if (inner.GetType() != SCALAR) {
          state.TypeError(SCALAR, inner.GetType());
          return result;
        }
        values[n++] = inner.GetScalar();
      }
    }
  }
  const int r = TheEngine ? TheEngine->AdjustPostEffect(handle, values, n) : 0;
  // Zero means the engine took the values. Another answer goes into the error as the wanted count,
  // beside the operand's own number of elements, in which an inner array counts as one.
  if (r != 0) {
    ReportMessage("Incorrect number of post effect params");
    state.SetError(EvalDim, {Num(a.Size()), Num(r)});
  }
  return result;
}

// The operand layout of a named effect: one letter per element (N a number, B a Boolean, C an
// array of four numbers), the fewest elements allowed (the layout's length when all are needed).
struct NamedLayout {
  // The letters give the type of each element and, through strlen, the largest number of elements.
  // Only trailing elements can be left out, down to the minimum.
  const char* elements;
  int minimum;
};

// Film grain takes 1 to 6 elements and SSAO 1 to 11; the other effects need their whole layout. A
// minimum of 0 marks an index that has no layout.
NamedLayout LayoutOf(int index) {
  switch (index) {
    case kRadialBlur: return {"NNNN", 4};
    case kFilmGrain: return {"NNNNNB", 1};
    case kSSAO: return {"NNNNNNNNNBB", 1};
    case kChromAberration: return {"NNB", 3};
    case kWetDistortion: return {"NNNNNNNNNNNNNNN", 15};
    case kColorCorrections: return {"NNNCCC", 6};
    case kDynamicBlur: return {"N", 1};
    case kColorInversion: return {"NNN", 3};
    default: return {"", 0};
  }
}

// The layout decides what is accepted, so a number where a B stands is a type error, while the
// handle form would take it. Nothing reaches the engine until the whole operand is converted.
GameValue& PPEffectAdjustName(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const int index = EffectIndex(left);
  const NamedLayout layout = LayoutOf(index);
  // An unknown name ends here without an error, before the operand is looked at.
  if (layout.minimum == 0) return result;
  const GameArrayType& a = right.GetArrayConst();
  const int maximum = static_cast<int>(std::strlen(layout.elements));
  if (a.Size() < layout.minimum || a.Size() > maximum) {
    state.SetError(EvalDim, {Num(a.Size()), Num(maximum)});
    return result;
  }
  const int type = EffectType(index);
  float values[kMaxParams];
  int n = 0;
  for (int i = 0; i < a.Size(); i++) {
    const char kind = layout.elements[i];
    const GameValue& v = a[i];
    if (kind == 'N') {
      // The comma expression raises the error first and then yields result as the value to return.
      if (v.GetType() != SCALAR) return state.TypeError(SCALAR, v.GetType()), result;
      values[n++] = v.GetScalar();
    } else if (kind == 'B') {
      if (v.GetType() != BOOL) return state.TypeError(BOOL, v.GetType()), result;
      // No layout has a C before a B, so n equals i here, and the Booleans of film grain and SSAO
      // land on the places that BoolParam singles out.
      values[n] = BoolParam(type, n, v.GetBool());
      ++n;
    } else {
      if (v.GetType() != ARRAY) return state.TypeError(ARRAY, v.GetType()), result;
      const GameArrayType& c = v.GetArrayConst();
      // Exactly four are needed so that the later values keep their places: the three arrays of
      // the colour corrections fill values 3 to 6, 7 to 10 and 11 to 14.
      if (c.Size() != 4) {
        state.SetError(EvalDim, {Num(c.Size()), Num(4)});
        return result;
      }
      for (const GameValue& x : c) {
        if (x.GetType() != SCALAR) return state.TypeError(SCALAR, x.GetType()), result;
        values[n++] = x.GetScalar();
      }
    }
  }
  if (!TheEngine) return result;
  Engine& e = *TheEngine;
  switch (index) {
    case kRadialBlur: e.AdjustRadialBlur(values[0], values[1], values[2], values[3]); break;
    // The count goes along because trailing elements may be absent: [0.5, 1] gives n = 2, and the
    // values from index 2 on are uninitialised.
    case kFilmGrain: e.AdjustFilmGrain(values, n); break;
    case kSSAO: e.AdjustSSAO(values, n); break;
    // BoolParam stored 1 or -1 for the third element, so the comparison with 0 turns it back into
    // the Boolean.
    case kChromAberration: e.AdjustChromAber(values[0], values[1], values[2] > 0.0f); break;
    case kWetDistortion: {
      float v15[15];
      // All fifteen values are set, because this layout has a minimum of 15.
      for (int i = 0; i < 15; i++) v15[i] = values[i];
      e.AdjustWetDistort(v15);
      break;
    }
    case kColorCorrections: {
      float v15[15];
      // Three numbers and three arrays of four make the fifteen values; the minimum of 6 elements
      // ensures that none is missing.
      for (int i = 0; i < 15; i++) v15[i] = values[i];
      e.AdjustColors(v15);
      break;
    }
    case kDynamicBlur: e.AdjustDynBlur(values[0]); break;
    case kColorInversion: e.AdjustColorInversion(values[0], values[1], values[2], 0.0f); break;
    default: break;
  }
  return result;
}

// ---- ppEffectCommit and ppEffectCommitted

float CommitTime(const GameValue& right) {
  const float t = right.GetScalar();
  // A negative time becomes 0, and so does NaN, for which the comparison is false.
  return t > 0.0f ? t : 0.0f;
}

void CommitHandle(const GameValue& value, float time) {
  int handle = -1;
  if (ValidHandle(value, handle) && TheEngine) TheEngine->CommitPostEffect(handle, time);
}

GameValue& PPEffectCommitName(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (!TheEngine) return result;
  const float t = CommitTime(right);
  Engine& e = *TheEngine;
  switch (EffectIndex(left)) {
    case kRadialBlur: e.CommitRadialBlur(t); break;
    case kFilmGrain: e.CommitFilmGrain(t); break;
    case kSSAO: e.CommitSSAO(t); break;
    case kChromAberration: e.CommitChromAber(t); break;
    case kWetDistortion: e.CommitWetDistort(t); break;
    case kColorCorrections: e.CommitColors(t); break;
    case kDynamicBlur: e.CommitDynBlur(t); break;
    case kColorInversion: e.CommitColorInversion(t); break;
    default: break;
  }
  return result;
}

GameValue& PPEffectCommitHandle(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  CommitHandle(left, CommitTime(right));
  return result;
}

// The time is read once and used for all elements. They have to be handles: a name is not looked
// up here but reported as an invalid handle, unlike in PPEffectEnableArray.
GameValue& PPEffectCommitArray(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const float t = CommitTime(right);
  for (const GameValue& v : left.GetArrayConst()) CommitHandle(v, t);
  return result;
}

// Starts from true, so an unknown name or a missing engine counts as committed, and a script that
// waits for the commit goes on.
GameValue& PPEffectCommittedName(GameValue& result, GameState&, const GameValue& arg) {
  bool committed = true;
  if (TheEngine) {
    Engine& e = *TheEngine;
    switch (EffectIndex(arg)) {
      case kRadialBlur: committed = e.IsRadialBlurCommitted(); break;
      case kFilmGrain: committed = e.IsFilmGrainCommitted(); break;
      case kSSAO: committed = e.IsSSAOCommitted(); break;
      case kChromAberration: committed = e.IsChromAberCommitted(); break;
      case kWetDistortion: committed = e.IsWetDistortCommitted(); break;
      case kColorCorrections: committed = e.IsColorsCommitted(); break;
      case kDynamicBlur: committed = e.IsDynBlurCommitted(); break;
      case kColorInversion: committed = e.IsColorInversionCommitted(); break;
      default: break;
    }
  }
  result = GameValue(committed);
  return result;
}

// An invalid handle writes its message and still answers true, which lets a waiting script
// continue.
GameValue& PPEffectCommittedHandle(GameValue& result, GameState&, const GameValue& arg) {
  int handle = -1;
  bool committed = true;
  if (ValidHandle(arg, handle) && TheEngine) committed = TheEngine->IsPostEffectCommitted(handle);
  result = GameValue(committed);
  return result;
}

constexpr int kOperatorPriority = 4;
constexpr const char* kCategory = "Visual";
constexpr const char* kCommittedText =
    "Check whether given post process effect is commited. A disabled effect is not drawn and so does not complete "
    "its commit until it is enabled again.";

}  // namespace post_effect_commands

void RegisterPostEffectCommands(GameState& state) {
  namespace pp = post_effect_commands;
  // One operator stands for the whole set, since this function adds all of it in one go. The
  // lookup uses the lower-case spelling, although the operator is registered in mixed case.
  if (state.FindOperator("ppeffectadjust")) return;
  const char* created = "Create post process effect specified by name and priority";
  const char* destroyed = "Destroy post process effect given by handle";
  state.NewFunction(FunctionCommandRecord(BOOL, "ppEffectCommitted", pp::PPEffectCommittedName, STRING, "effect",
                                          pp::kCommittedText, "", "", "5501", "", pp::kCategory));
  state.NewFunction(FunctionCommandRecord(BOOL, "ppEffectCommitted", pp::PPEffectCommittedHandle, SCALAR, "effect",
                                          pp::kCommittedText, "", "", "5501", "", pp::kCategory));
  // Registered twice with one handler, because a single pair answers a number and a list of pairs
  // an array; the two records differ only in the return type.
  state.NewFunction(
      FunctionCommandRecord(SCALAR, "ppEffectCreate", pp::PPEffectCreate, ARRAY, "effect", created, "", "", "5501", "", pp::kCategory));
  state.NewFunction(
      FunctionCommandRecord(ARRAY, "ppEffectCreate", pp::PPEffectCreate, ARRAY, "effect", created, "", "", "5501", "", pp::kCategory));
  // Both records share one handler, which tells a number from an array itself.
  state.NewFunction(FunctionCommandRecord(NOTHING, "ppEffectDestroy", pp::PPEffectDestroy, SCALAR, "effect", destroyed, "",
                                          "", "5501", "", pp::kCategory));
  state.NewFunction(FunctionCommandRecord(NOTHING, "ppEffectDestroy", pp::PPEffectDestroy, ARRAY, "effect", destroyed, "",
                                          "", "5501", "", pp::kCategory));

  const char* enableText = "Enable/disable specified post process effect, is overloaded form multiple effects.";
  const char* enableExample =
      "\"radialBlurr\" ppEffectEnable true, [\"chromAberration\", \"radialBlurr\"] ppEffectEnable true";
  const char* commitText = "Set time when old pars are replaced by last set, if 0 set immediately";
  // The type of the left operand selects one of three handlers, so each reads its left value
  // without testing the type. A handler moved to another type would need its own test.
  state.NewOperator(OperatorCommandRecord(NOTHING, "ppEffectEnable", pp::kOperatorPriority, pp::PPEffectEnableName, STRING,
                                          BOOL, "string", "bool", enableText, enableExample, "", "2.92", "", pp::kCategory));
  state.NewOperator(OperatorCommandRecord(NOTHING, "ppEffectEnable", pp::kOperatorPriority, pp::PPEffectEnableArray, ARRAY,
                                          BOOL, "array", "bool", enableText, enableExample, "", "2.92", "", pp::kCategory));
  state.NewOperator(OperatorCommandRecord(NOTHING, "ppEffectEnable", pp::kOperatorPriority, pp::PPEffectEnableHandle, SCALAR,
                                          BOOL, "number", "bool", "Enable / disable post process effect",
                                          "hndl ppEffectEnable true", "", "2.92", "", pp::kCategory));
  state.NewOperator(OperatorCommandRecord(NOTHING, "ppEffectAdjust", pp::kOperatorPriority, pp::PPEffectAdjustName, STRING,
                                          ARRAY, "string", "array", "Adjust parameters for specified post process effect",
                                          "", "", "2.92", "", pp::kCategory));
  state.NewOperator(OperatorCommandRecord(NOTHING, "ppEffectAdjust", pp::kOperatorPriority, pp::PPEffectAdjustHandle, SCALAR,
                                          ARRAY, "number", "array", "Set post process effect parameters",
                                          "hndl ppEffectAdjust [0.0075, 0.0075, 0.1, 0.1]", "", "2.92", "", pp::kCategory));
  state.NewOperator(OperatorCommandRecord(NOTHING, "ppEffectCommit", pp::kOperatorPriority, pp::PPEffectCommitName, STRING,
                                          SCALAR, "string", "number", commitText, "...", "", "2.92", "", pp::kCategory));
  state.NewOperator(OperatorCommandRecord(NOTHING, "ppEffectCommit", pp::kOperatorPriority, pp::PPEffectCommitHandle, SCALAR,
                                          SCALAR, "number", "number", commitText, "hndl ppEffectCommit 0", "", "2.92",
                                          "", pp::kCategory));
  state.NewOperator(OperatorCommandRecord(NOTHING, "ppEffectCommit", pp::kOperatorPriority, pp::PPEffectCommitArray, ARRAY,
                                          SCALAR, "array", "scalar", commitText, "hndl ppEffectCommit 0", "", "2.92", "",
                                          pp::kCategory));
}
