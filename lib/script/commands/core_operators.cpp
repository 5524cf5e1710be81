// Core operators (two arguments, written between them): arithmetic, comparison, logic, text and
// arrays, and the namespace variable operators.

#include <cmath>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/commands/core_command_tables.hpp"
#include "script/commands/core_command_utils.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"

namespace {

using V = const GameValue&;

// One divided by two pi. OpAtan2 multiplies radians by 360 and by this to get degrees: for 5 atan2
// 3, 1.0304 rad * 360 * 0.159155 gives about 59.036.
constexpr double kInvTwoPi = 0.15915494309137826;

// Both operands are read as floats before `expr` runs. The type assigned to `result` follows from
// `expr`: a float for arithmetic, a bool for comparisons. Each expansion is a function of its own,
// which lets ScalarOperationOf tell the operators apart by address.
#define SCALAR_OPERATOR(name, expr)                                  \
  GameValue& name(GameValue& result, GameState& state, V l, V r) {  \
    const float a = l.GetScalar();                                   \
    const float b = r.GetScalar();                                   \
    result = expr;                                                   \
    return result;                                                   \
  }

// Power and arctangent are computed in double and narrowed to float once, at the end. In OpMin and
// OpMax a NaN on either side makes the comparison false, so b is the result.
SCALAR_OPERATOR(OpPower, static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b))))
SCALAR_OPERATOR(OpMultiply, a * b)
SCALAR_OPERATOR(OpAdd, a + b)
SCALAR_OPERATOR(OpSubtract, a - b)
SCALAR_OPERATOR(OpGreaterEqual, a >= b)
SCALAR_OPERATOR(OpLessEqual, a <= b)
SCALAR_OPERATOR(OpGreater, a > b)
SCALAR_OPERATOR(OpLess, a < b)
SCALAR_OPERATOR(OpEqual, a == b)
SCALAR_OPERATOR(OpNotEqual, a != b)
SCALAR_OPERATOR(OpMin, b > a ? a : b)
SCALAR_OPERATOR(OpMax, a > b ? a : b)
SCALAR_OPERATOR(OpAtan2, static_cast<float>(std::atan2(static_cast<double>(a), static_cast<double>(b)) * 360.0 *
                                            kInvTwoPi))

GameValue& OpDivide(GameValue& result, GameState& state, V l, V r) {
  const float b = r.GetScalar();
  // Negative zero also compares equal to 0.0f and is refused here. A NaN divisor does not, and
  // passes through into the division.
  if (b == 0.0f) {
    state.SetError(EvalDivZero);
    result = 0.0f;
    return result;
  }
  result = l.GetScalar() / b;
  return result;
}

// Uses fmod, so the remainder takes the sign of the left operand: 4.5 % 3 is 1.5 and -4.5 % 3 is
// -1.5. A zero divisor sets the error and gives 0, as in OpDivide.
GameValue& OpModulo(GameValue& result, GameState& state, V l, V r) {
  const float b = r.GetScalar();
  if (b == 0.0f) {
    state.SetError(EvalDivZero);
    result = 0.0f;
    return result;
  }
  result = static_cast<float>(std::fmod(static_cast<double>(l.GetScalar()), static_cast<double>(b)));
  return result;
}

GameValue& OpStringEqual(GameValue& result, GameState& state, V l, V r) {
  result = CompareNoCase(l.GetString().CStr(), r.GetString().CStr()) == 0;
  return result;
}

GameValue& OpStringNotEqual(GameValue& result, GameState& state, V l, V r) {
  result = CompareNoCase(l.GetString().CStr(), r.GetString().CStr()) != 0;
  return result;
}

GameValue& OpStringAdd(GameValue& result, GameState& state, V l, V r) {
  // Held as local strings so that the pointers handed to memcpy below stay valid until the copies
  // are done.
  const RStringCT a = l.GetString();
  const RStringCT b = r.GetString();
  // Each text is measured once: the lengths size the check and the copies.
  const int la = a.GetLength();
  const int lb = b.GetLength();
  // The sum is widened to 64 bits before the comparison, because two int lengths could overflow.
  // When the text would be too long, the result is the left string alone, with the error set.
  if (static_cast<int64_t>(la) + lb > kMaxScriptStringLength) {
    state.SetError(EvalForeignError, {RStringCT("String too long")});
    result = a;
    return result;
  }
  RStringCT joined;
  // If no buffer is given, `joined` stays as constructed and becomes the result. The terminator is
  // written after la + lb characters, so the buffer needs room for one character more than the
  // length asked for.
  if (char* chars = joined.CreateBuffer(la + lb)) {
    std::memcpy(chars, a.CStr(), static_cast<size_t>(la));
    std::memcpy(chars + la, b.CStr(), static_cast<size_t>(lb));
    chars[la + lb] = 0;
  }
  result = joined;
  return result;
}

// `a` and `b` refer to arrays held by the operands, and `result` is overwritten before they are
// read. A caller must therefore not pass as `result` the sole holder of either array.
GameValue& OpArrayAdd(GameValue& result, GameState& state, V l, V r) {
  const GameArrayType& a = l.GetArrayConst();
  const GameArrayType& b = r.GetArrayConst();
  GameDataArray* array = new GameDataArray();
  // `result` takes ownership of the new array before it is filled, so the early return below leaks
  // nothing and leaves an empty array as the answer.
  result = GameValue(array);
  if (static_cast<int64_t>(a.Size()) + b.Size() > kMaxScriptArraySize) {
    state.SetError(EvalForeignError, {RStringCT("Array too large")});
    return result;
  }
  // Reserving the final size first spares the two loops from growing the array step by step.
  array->_value.Realloc(a.Size() + b.Size());
  for (const GameValue& v : a) array->_value.Add(v);
  for (const GameValue& v : b) array->_value.Add(v);
  return result;
}

// Every element of `a` is compared with the elements of `b` until one matches, so the cost grows
// with the product of the sizes. Order and duplicates among the kept elements survive, and all
// copies of a matched one go: [0, 1, 1, 2, 0] - [1] gives [0, 2, 0].
GameValue& OpArraySubtract(GameValue& result, GameState& state, V l, V r) {
  const GameArrayType& a = l.GetArrayConst();
  const GameArrayType& b = r.GetArrayConst();
  GameDataArray* array = new GameDataArray();
  result = GameValue(array);
  for (const GameValue& v : a) {
    bool found = false;
    for (const GameValue& w : b) {
      if (v.IsEqualTo(w)) {
        found = true;
        break;
      }
    }
    if (!found) array->_value.Add(v);
  }
  return result;
}

// Both operands arrive as finished values, so the && here skips no script code; it merely avoids
// reading the right value when the left one is false.
GameValue& OpAnd(GameValue& result, GameState& state, V l, V r) {
  result = l.GetBool() && r.GetBool();
  return result;
}

GameValue& OpOr(GameValue& result, GameState& state, V l, V r) {
  result = l.GetBool() || r.GetBool();
  return result;
}

// The value's data when it is a plain number (the usual index), taken without asking its type;
// else null.
const GameDataScalar* PlainNumber(V value) {
  // The type is recognised by comparing the address of the simple type, with no virtual type
  // query. The cast holds as long as data constructed with GTypeScalar is a GameDataScalar. Null
  // data gives null, and callers then take the slower GetType and GetScalar route.
  const GameData* data = value.GetData();
  return data && data->ConstructedSimpleType() == &GTypeScalar ? static_cast<const GameDataScalar*>(data) : nullptr;
}

GameValue& OpSelect(GameValue& result, GameState& state, V l, V r) {
  const GameArrayType& a = l.GetArrayConst();
  const GameDataScalar* number = PlainNumber(r);
  // Three routes to an index: a plain number directly, a boolean as 0 or 1, and anything else
  // through GetScalar. OpSelect is registered for both SCALAR and BOOL on the right, hence the
  // boolean case.
  const int index = number                ? RoundIndex(number->_value)
                    : r.GetType() == BOOL ? (r.GetBool() ? 1 : 0)
                                          : RoundIndex(r.GetScalar());
  // An index equal to the size is tolerated: `result` is left as it came in and no error is set.
  // For [1, 2, 3], index 2 gives 3, index 3 changes nothing, and index 4 or -1 sets the error.
  if (index >= 0 && index < a.Size()) {
    result = a[index];
  } else if (index != a.Size()) {
    state.SetError(EvalDivZero);
  }
  return result;
}

// Works on the left operand's own array, in place. `result` is not written on any path, which
// matches the registration as NOTHING.
GameValue& OpResize(GameValue& result, GameState& state, V l, V r) {
  GameData* data = l.GetData();
  // Must come before GetArray(), which hands out the array for modification.
  if (data && data->IsReadOnly()) {
    state.SetError(EvalBadVar);
    return result;
  }
  const int size = RoundIndex(r.GetScalar());
  // A size of exactly kMaxScriptArraySize is accepted here, while OpSet refuses that number as an
  // index, since storing there would need one element more.
  if (size < 0 || size > kMaxScriptArraySize) {
    state.SetError(EvalDivZero);
    return result;
  }
  l.GetArray().Resize(size);
  return result;
}

// The data as an array, or null: what dynamic_cast answers, without its search. Every array,
// and no other data, is made with the simple type ARRAY (GameDataArray's constructors).
GameDataArray* AsArrayData(GameData* data) {
  if (!data || data->ConstructedSimpleType() != &GTypeArray) return nullptr;
  return static_cast<GameDataArray*>(data);
}

// The pair's length, the index type, the index range and the read-only flag are all checked before
// the array is touched, so a failure in any of these leaves it as it was. `result` is never
// written.
GameValue& OpSet(GameValue& result, GameState& state, V l, V r) {
  const GameArrayType& p = r.GetArrayConst();
  if (p.Size() != 2) {
    state.SetError(EvalDim, {RStringFromInt(p.Size()), RStringCT("2")});
    return result;
  }
  // The plain-number test comes first, so the usual index needs no GetType call. Another kind of
  // value is still accepted if it reports SCALAR.
  const GameDataScalar* number = PlainNumber(p[0]);
  if (!number && !(p[0].GetType() == SCALAR)) {
    state.TypeError(SCALAR, p[0].GetType());
    return result;
  }
  const int index = RoundIndex(number ? number->_value : p[0].GetScalar());
  // The largest index allowed is kMaxScriptArraySize - 1, which keeps index + 1, the size the
  // array may grow to, within the limit.
  if (index < 0 || index >= kMaxScriptArraySize) {
    state.SetError(EvalDivZero);
    return result;
  }
  GameData* data = l.GetData();
  if (data && data->IsReadOnly()) {
    state.SetError(EvalBadVar);
    return result;
  }
  GameDataArray* array = AsArrayData(data);
  if (!array) return result;
  // The new value is kept before the array can change (it may be an element of it).
  const GameValue value = p[1];
  // Grows but never shrinks. Setting index 4 in an array of 2 resizes it to 5, and elements 2 and
  // 3 are whatever Resize fills in.
  if (array->_value.Size() < index + 1) array->_value.Resize(index + 1);
  // An array must not come to contain itself through nesting, because a walk over its nested
  // elements would then have no end. A value that isn't an array needs no such test.
  if (const GameDataArray* inner = AsArrayData(value.GetData())) {
    if (inner->Contains(array)) {
      LogMessage("Recursive array");
      state.SetError(EvalDim, {RStringFromInt(p.Size()), RStringCT("2")});
      return result;
    }
  }
  array->_value[index] = value;
  return result;
}

// A linear search with the same IsEqualTo that OpFind and OpArraySubtract use. An empty array
// gives false.
GameValue& OpIn(GameValue& result, GameState& state, V l, V r) {
  bool found = false;
  for (const GameValue& v : r.GetArrayConst()) {
    if (l.IsEqualTo(v)) {
      found = true;
      break;
    }
  }
  result = found;
  return result;
}

// Gives the position of the first match, as a float because script numbers are floats: [5, 7, 7]
// find 7 is 1. Without a match the initial -1 remains.
GameValue& OpFind(GameValue& result, GameState& state, V l, V r) {
  const GameArrayType& a = l.GetArrayConst();
  int index = -1;
  for (int i = 0; i < a.Size(); i++) {
    if (a[i].IsEqualTo(r)) {
      index = i;
      break;
    }
  }
  result = static_cast<float>(index);
  return result;
}

// The [name, value] pair of setVariable and of getVariable with a default: two items, the first
// a string. Answers false with the state's error set otherwise; `name` gets the name in lower
// case.
bool NameAndValue(GameState& state, const GameArrayType& p, RStringCT& name) {
  if (p.Size() != 2) {
    state.SetError(EvalDim, {RStringFromInt(p.Size()), RStringCT("2")});
    return false;
  }
  if (!(p[0].GetType() == STRING)) {
    state.TypeError(STRING, p[0].GetType());
    return false;
  }
  // The compiler lower-cases identifiers too, so a variable set as "Foo" here is the one a script
  // reads as foo or FOO. `name` is not touched when a check above fails.
  name = LowerCaseName(p[0].GetString().CStr());
  return true;
}

GameValue& OpSetVariable(GameValue& result, GameState& state, V l, V r) {
  // dynamic_cast gives null both for null data and for data of another kind; either way the call
  // ends without an error. Problems with the pair itself are reported by NameAndValue.
  GameDataNamespace* ns = dynamic_cast<GameDataNamespace*>(l.GetData());
  if (!ns) return result;
  const GameArrayType& p = r.GetArrayConst();
  RStringCT name;
  if (NameAndValue(state, p, name)) ns->VarSet(name.CStr(), p[1], false);
  return result;
}

// The two forms differ when the variable is missing: with a string on the right, `result` is left
// as it came in, and with a pair it becomes the second item. For ["a", 0] and no variable a, the
// answer is 0.
GameValue& OpGetVariable(GameValue& result, GameState& state, V l, V r) {
  if (!(l.GetType() == NAMESPACE)) return result;
  const GameDataNamespace* ns = dynamic_cast<const GameDataNamespace*>(l.GetData());
  if (!ns) return result;
  if (r.GetType() == STRING) {
    const RStringCT name = LowerCaseName(r.GetString().CStr());
    // Read into a local first, so whatever VarGet does to it on a miss does not reach `result`.
    GameValue value;
    if (ns->VarGet(name.CStr(), value)) result = value;
    return result;
  }
  if (r.GetType() == ARRAY) {
    const GameArrayType& p = r.GetArrayConst();
    RStringCT name;
    if (!NameAndValue(state, p, name)) return result;
    GameValue value;
    result = ns->VarGet(name.CStr(), value) ? value : p[1];
  }
  return result;
}

// The operation a number operator's handler does, for the virtual machine to do it in place.
ScalarOperation ScalarOperationOf(OperatorHandler handler) {
  // Matching is by function address, not by operator name, so the string versions of "==", "!="
  // and "+" are not mistaken for the number ones. Handlers not listed, such as OpDivide and
  // OpModulo with their zero check, get kNone. An entry added here must mean exactly what its
  // handler computes.
  static constexpr struct {
    OperatorHandler handler;
    ScalarOperation operation;
  } kOperations[] = {
      {OpMultiply, ScalarOperation::kMultiply},   {OpAdd, ScalarOperation::kAdd},
      {OpSubtract, ScalarOperation::kSubtract},   {OpGreaterEqual, ScalarOperation::kGreaterEqual},
      {OpLessEqual, ScalarOperation::kLessEqual}, {OpGreater, ScalarOperation::kGreater},
      {OpLess, ScalarOperation::kLess},           {OpEqual, ScalarOperation::kEqual},
      {OpNotEqual, ScalarOperation::kNotEqual},
  };
  for (const auto& entry : kOperations) {
    if (entry.handler == handler) return entry.operation;
  }
  return ScalarOperation::kNone;
}

// The array operation a handler does, for the virtual machine to do it in its usual case.
ArrayOperation ArrayOperationOf(OperatorHandler handler, const GameType& right) {
  // OpSelect serves two registrations, so the right operand's type is needed to tell them apart:
  // the numeric one gets kSelect and the boolean one kNone.
  if (handler == OpSelect && right == SCALAR) return ArrayOperation::kSelect;
  if (handler == OpSet) return ArrayOperation::kSet;
  return ArrayOperation::kNone;
}

}  // namespace

void RegisterCoreOperators(GameState& state) {
  const char* c = "Default";
  auto add = [&](const GameType& ret, const char* name, int priority, OperatorHandler h, const GameType& left,
                 const GameType& right, const char* desc, const char* example = "", const char* exampleResult = "",
                 const char* since = "") {
    OperatorCommandRecord record(ret, name, priority, h, left, right, "a", "b", desc, example, exampleResult, since,
                                 "", c);
    // Both marks are set before the record goes to NewOperator. Each is kNone for an operator that
    // has no in-place version.
    record._operator->_scalar = ScalarOperationOf(h);
    record._operator->_array = ArrayOperationOf(h, right);
    state.NewOperator(record);
  };
  // A higher priority binds tighter, and equal priorities group from the left, as CompileBinary
  // reads them: 2 + 3 * 4 is 14, and 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64. Priorities must lie between 0
  // and 10, the levels CompileBinary handles.
  add(SCALAR, "^", 9, OpPower, SCALAR, SCALAR, "a raised to the power of b", "10 ^ 3", "1000");
  add(SCALAR, "*", 7, OpMultiply, SCALAR, SCALAR, "a multiplied by b", "2 * 3", "6");
  add(SCALAR, "/", 7, OpDivide, SCALAR, SCALAR, "a divided by b", "6 / 3", "2");
  add(SCALAR, "%", 7, OpModulo, SCALAR, SCALAR,
      "The remainder of a divided by b. Note that the remainder is calculated in the real domain.", "4.5 % 3", "1.5");
  add(SCALAR, "mod", 7, OpModulo, SCALAR, SCALAR,
      "The remainder of a divided by b. Note that the remainder is calculated in the real domain.", "4.5 mod 3", "1.5");
  add(SCALAR, "atan2", 7, OpAtan2, SCALAR, SCALAR, "The arctangens of a/b, the result is in degrees.", "5 atan2 3",
      "59.0362");
  add(SCALAR, "+", 6, OpAdd, SCALAR, SCALAR, "a plus b", "2 + 3", "5");
  add(SCALAR, "-", 6, OpSubtract, SCALAR, SCALAR, "a minus b", "3 - 2", "1");
  add(BOOL, ">=", 3, OpGreaterEqual, SCALAR, SCALAR, "a greater or equal than b", "3 >= 2", "true");
  add(BOOL, "<=", 3, OpLessEqual, SCALAR, SCALAR, "a lesser or equal than b", "3 <= 2", "false");
  add(BOOL, ">", 3, OpGreater, SCALAR, SCALAR, "a greater than b", "3 > 2", "true");
  add(BOOL, "<", 3, OpLess, SCALAR, SCALAR, "a lesser than b", "3 < 2", "false");
  add(BOOL, "==", 3, OpEqual, SCALAR, SCALAR, "a equal to b", "3 == 2", "false");
  add(BOOL, "!=", 3, OpNotEqual, SCALAR, SCALAR, "a not equal to b", "3 != 2", "true");
  // The compiler looks an operator up by name alone and reads one priority from the entry, so
  // overloads sharing a name must also share a priority.
  add(BOOL, "==", 3, OpStringEqual, STRING, STRING, "a equal to b (case insensitive)", "\"a\" == \"A\"", "true");
  add(BOOL, "!=", 3, OpStringNotEqual, STRING, STRING, "a not equal to b (case insensitive)", "\"a\" != \"A\"",
      "false");
  add(STRING, "+", 6, OpStringAdd, STRING, STRING, "string a and string b concatenated", "\"a\" + \"b\"", "\"ab\"");
  add(ARRAY, "+", 6, OpArrayAdd, ARRAY, ARRAY, "array a and array b concatenated", "[0, 1] + [2]", "[0, 1, 2]");
  add(ARRAY, "-", 6, OpArraySubtract, ARRAY, ARRAY, "all elements of a not contained in b",
      "[0, 1, 2, 4, 0, 1, 2, 3, 4, 5] - [1, 2, 3]", "[0, 4, 0, 4, 5]");
  // Binds tighter than "||", so a || b && c groups as a || (b && c).
  add(BOOL, "&&", 2, OpAnd, BOOL, BOOL, "a and b", "true && false", "false");
  add(BOOL, "and", 2, OpAnd, BOOL, BOOL, "a and b", "true and false", "false");
  add(BOOL, "||", 1, OpOr, BOOL, BOOL, "a or b", "true || false", "true");
  add(BOOL, "or", 1, OpOr, BOOL, BOOL, "a or b", "true or false", "true");
  // The named operators at 4 sit below arithmetic and above comparison: a select i + 1 == 2 groups
  // as (a select (i + 1)) == 2.
  add(ANY, "select", 4, OpSelect, ARRAY, SCALAR, "Select index b of array a. Index 0 denotes the first element.",
      "[1, 2, 3] select 1", "2");
  add(ANY, "select", 4, OpSelect, ARRAY, BOOL, "Select index of array a: false selects element 0, true element 1.",
      "[1, 2] select true", "2");
  add(NOTHING, "set", 4, OpSet, ARRAY, ARRAY, "Changes an element of the array, resizing it when needed.",
      "array set [0, \"Hello\"]", "", "1.75");
  add(NOTHING, "resize", 4, OpResize, ARRAY, SCALAR, "Changes the array size.", "array resize 2", "", "1.75");
  RegisterCoreFlowOperators(state, 0);
  add(BOOL, "in", 4, OpIn, ANY, ARRAY, "Checks whether a is in the array b.", "1 in [0, 1, 2]", "true");
  add(SCALAR, "find", 4, OpFind, ARRAY, ANY, "Finds the index of b in the array a, -1 when absent.",
      "[0, 1, 2] find 1", "1", "2.92");
  RegisterCoreFlowOperators(state, 1);
  // Same priority as "+" and "-", so 1 + 5 min 3 is (1 + 5) min 3 = 3.
  add(SCALAR, "min", 6, OpMin, SCALAR, SCALAR, "The smaller of a and b.", "3 min 2", "2");
  add(SCALAR, "max", 6, OpMax, SCALAR, SCALAR, "The greater of a and b.", "3 max 2", "3");
  add(NOTHING, "setVariable", 4, OpSetVariable, NAMESPACE, ARRAY, "Set variable to given value in the given namespace.",
      "missionNamespace setVariable [\"a\", 1]", "", "5501");
  add(ANY, "getVariable", 4, OpGetVariable, NAMESPACE, STRING, "Return the value of variable in the given namespace.",
      "missionNamespace getVariable \"a\"", "", "5501");
  add(ANY, "getVariable", 4, OpGetVariable, NAMESPACE, ARRAY,
      "Return the value of variable in the given namespace, or the default value given.",
      "missionNamespace getVariable [\"a\", 0]", "", "rev.80912");
}
