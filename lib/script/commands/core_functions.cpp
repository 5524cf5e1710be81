// Core functions (one argument, written before it): mathematics, logic, text and conversions.
// The control-flow and evaluator functions join this table from their own file.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/math/random_generator.hpp"
#include "script/commands/core_command_tables.hpp"
#include "script/commands/core_command_utils.hpp"
#include "script/commands/text_utf16.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"

namespace {

// Pi / 180, the factor from degrees to radians. Together with Deg it lets scripts work in degrees
// while the library functions take and return radians.
constexpr double kRad = 0.01745329252;
constexpr double kInvTwoPi = 0.15915494309137826;

// Turns radians into degrees by way of full turns: asin 0.5 gives 0.5236, which is about 0.0833 of
// a turn, and times 360 that is 30. Calculated in double and narrowed to float at the end.
float Deg(double radians) { return static_cast<float>(radians * 360.0 * kInvTwoPi); }

// The argument is widened to double as x, the name that expr must use, and only the final value is
// narrowed to float. Input outside a function's domain sets no error: sqrt -1 gives a NaN and ln 0
// minus infinity, which scripts can detect with finite.
#define SCALAR_FUNCTION(name, expr)                                                  \
  GameValue& name(GameValue& result, GameState& state, const GameValue& arg) {      \
    const double x = arg.GetScalar();                                                \
    result = static_cast<float>(expr);                                               \
    return result;                                                                   \
  }

// FuncRound adds a half and takes the floor, so ties go up: 2.5 gives 3 and -2.5 gives -2. FuncLog
// goes through the base-2 logarithm: for 100 it is 6.6439 * 0.30103 = 2. Sine, cosine and tangent
// take degrees, and their inverse functions return them.
SCALAR_FUNCTION(FuncSin, std::sin(x * kRad))
SCALAR_FUNCTION(FuncCos, std::cos(x * kRad))
SCALAR_FUNCTION(FuncTan, std::tan(x * kRad))
SCALAR_FUNCTION(FuncAsin, Deg(std::asin(x)))
SCALAR_FUNCTION(FuncAcos, Deg(std::acos(x)))
SCALAR_FUNCTION(FuncAtan, Deg(std::atan(x / 1.0)))
SCALAR_FUNCTION(FuncDeg, Deg(x))
SCALAR_FUNCTION(FuncRad, x * kRad)
SCALAR_FUNCTION(FuncLog, std::log2(x) * std::log10(2.0))
SCALAR_FUNCTION(FuncLn, std::log(x))
SCALAR_FUNCTION(FuncExp, std::exp(x))
SCALAR_FUNCTION(FuncSqrt, std::sqrt(x))
SCALAR_FUNCTION(FuncAbs, std::fabs(x))
SCALAR_FUNCTION(FuncFloor, std::floor(x))
SCALAR_FUNCTION(FuncCeil, std::ceil(x))
SCALAR_FUNCTION(FuncRound, std::floor(x + 0.5))
SCALAR_FUNCTION(FuncNegate, -x)

GameValue& FuncRandom(GameValue& result, GameState& state, const GameValue& arg) {
  // One draw from the shared generator per call, so each call moves its sequence on. A negative
  // argument gives a result between it and 0.
  result = arg.GetScalar() * GRandGen.RandomValue();
  return result;
}

GameValue& FuncFinite(GameValue& result, GameState& state, const GameValue& arg) {
  result = std::isfinite(static_cast<double>(arg.GetScalar()));
  return result;
}

GameValue& FuncPlus(GameValue& result, GameState& state, const GameValue& arg) {
  // Used for both numbers and arrays. The Duplicate after the assignment is there for arrays:
  // without it +[1, 2] would not be the separate copy that the command promises.
  result = arg;
  result.Duplicate();
  return result;
}

GameValue& FuncNot(GameValue& result, GameState& state, const GameValue& arg) {
  result = !arg.GetBool();
  return result;
}

GameValue& FuncCount(GameValue& result, GameState& state, const GameValue& arg) {
  result = static_cast<float>(arg.GetArrayConst().Size());
  return result;
}

GameValue& FuncComment(GameValue& result, GameState& state, const GameValue& arg) { return result; }

GameValue& FuncTypeName(GameValue& result, GameState& state, const GameValue& arg) {
  result = state.GetTypeNameRaw(arg.GetType());
  return result;
}

GameValue& FuncStr(GameValue& result, GameState& state, const GameValue& arg) {
  result = arg.GetText();
  return result;
}

GameValue& FuncParseNumber(GameValue& result, GameState& state, const GameValue& arg) {
  // atof: leading white space, then the longest decimal prefix (sign, fraction, exponent).
  const char* p = arg.GetString().CStr();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  // The start is taken after the white space but before the sign, so the sign is part of the text
  // converted below.
  const char* start = p;
  if (*p == '+' || *p == '-') p++;
  // Set by a digit before or after the point, so 5. and .5 are numbers, while a lone sign or point
  // gives 0.
  bool digits = false;
  while (*p >= '0' && *p <= '9') p++, digits = true;
  if (*p == '.') {
    p++;
    while (*p >= '0' && *p <= '9') p++, digits = true;
  }
  // An exponent counts only when at least one digit follows the e and its optional sign. Otherwise
  // p stays before the e: 1e+ is read as 1, while 1.5e3abc gives 1500.
  if (digits && (*p == 'e' || *p == 'E')) {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') e++;
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') e++;
      p = e;
    }
  }
  // Only the scanned prefix goes to strtod, which would otherwise also accept forms such as 0x10,
  // inf or nan. Here 0x10 gives 0, and inf, having no digits, gives 0 as well.
  result = digits ? static_cast<float>(std::strtod(std::string(start, p - start).c_str(), nullptr)) : 0.0f;
  return result;
}

// Shared by toUpper and toLower. The map works on single UTF-16 units, so the number of units
// stays the same, and a letter whose other case needs two letters cannot be expanded.
GameValue& CaseMap(GameValue& result, const GameValue& arg, char16_t (*map)(char16_t)) {
  const RStringCT text = arg.GetString();
  if (text.IsEmpty()) {
    result = text;
    return result;
  }
  std::u16string units;
  units.reserve(1024);
  Utf8ToUtf16(text.CStr(), static_cast<size_t>(text.GetLength()), units);
  for (char16_t& u : units) u = map(u);
  std::string out;
  out.reserve(1024);
  Utf16ToUtf8(units.data(), units.size(), out);
  // The length is taken from the new bytes, because a letter may need a different number of UTF-8
  // bytes in the other case.
  result = RStringCT(out.c_str(), static_cast<int>(out.size()));
  return result;
}

GameValue& FuncToUpper(GameValue& result, GameState& state, const GameValue& arg) {
  return CaseMap(result, arg, ToUpperUnit);
}
GameValue& FuncToLower(GameValue& result, GameState& state, const GameValue& arg) {
  return CaseMap(result, arg, ToLowerUnit);
}

// Each element is a UTF-16 unit and not a whole character: U+1F600 becomes the two numbers 55357
// and 56832. FuncToString joins them again.
GameValue& FuncToArray(GameValue& result, GameState& state, const GameValue& arg) {
  const RStringCT text = arg.GetString();
  std::u16string units;
  Utf8ToUtf16(text.CStr(), static_cast<size_t>(text.GetLength()), units);
  if (units.size() > static_cast<size_t>(kMaxScriptArraySize)) {
    // Too long a text sets the error but still returns an array, cut to the first
    // kMaxScriptArraySize units.
    state.SetError(EvalForeignError, {RStringCT("Array too large")});
    units.resize(kMaxScriptArraySize);
  }
  GameDataArray* array = new GameDataArray();
  array->_value.Realloc(static_cast<int>(units.size()));
  for (char16_t u : units) array->_value.Add(GameValue(static_cast<float>(u)));
  result = GameValue(array);
  return result;
}

GameValue& FuncToString(GameValue& result, GameState& state, const GameValue& arg) {
  const GameArrayType& items = arg.GetArrayConst();
  std::u16string units;
  for (const GameValue& item : items) {
    // Keeps the low 16 bits, so 65601 (65536 + 65) gives the same unit as 65.
    const char16_t u = static_cast<char16_t>(RoundIndex(item.GetScalar()) & 0xFFFF);
    // A zero ends the text: [65, 0, 66] gives "A", and the elements after the zero are not read.
    if (u == 0) break;
    units += u;
  }
  std::string out;
  Utf16ToUtf8(units.data(), units.size(), out);
  result = RStringCT(out.c_str(), static_cast<int>(out.size()));
  return result;
}

}  // namespace

// The order of these calls is the order of the table: the RegisterCoreFlowFunctions calls in
// between insert their groups at fixed places, so gathering them in one spot would reorder the
// commands.
void RegisterCoreFunctions(GameState& state) {
  const char* c = "Default";
  auto add = [&](const GameType& ret, const char* name, FunctionHandler h, const GameType& arg, const char* argDesc,
                 const char* desc, const char* example = "", const char* exampleResult = "",
                 const char* since = "") {
    state.NewFunction(FunctionCommandRecord(ret, name, h, arg, argDesc, desc, example, exampleResult, since, "", c));
  };
  add(SCALAR, "sin", FuncSin, SCALAR, "x", "The sine of x, the argument is in degrees.", "sin 30", "0.5");
  add(SCALAR, "random", FuncRandom, SCALAR, "x", "Random real value from 0 to x. (0 <= random &lt; 1)", "random 1");
  add(SCALAR, "cos", FuncCos, SCALAR, "x", "The cosine of x, the argument is in degrees.", "cos 60", "0.5");
  // tg and tan, atg and atan, and ! and not are pairs of names for one handler.
  add(SCALAR, "tg", FuncTan, SCALAR, "x", "The tangens of x, the argument is in degrees.", "tg 45", "1");
  add(SCALAR, "tan", FuncTan, SCALAR, "x", "The tangens of x, the argument is in degrees.", "tan 45", "1");
  add(SCALAR, "asin", FuncAsin, SCALAR, "x", "The arcsine of x, the result is in degrees.", "asin 0.5", "30");
  add(SCALAR, "acos", FuncAcos, SCALAR, "x", "The arccosine of x, the result is in degrees.", "acos 0.5", "60");
  add(SCALAR, "atg", FuncAtan, SCALAR, "x", "The arctangens of x, the result is in degrees.", "atg 1", "45");
  add(SCALAR, "atan", FuncAtan, SCALAR, "x", "The arctangens of x, the result is in degrees.", "atan 1", "45");
  add(SCALAR, "deg", FuncDeg, SCALAR, "x", "Converts x from radians to degrees.", "deg 1", "57.295");
  add(SCALAR, "rad", FuncRad, SCALAR, "x", "Converts x from degrees to radians.", "rad 180", "3.1415");
  add(SCALAR, "log", FuncLog, SCALAR, "x", "The base-10 logarithm of x.", "log 10", "1");
  add(SCALAR, "ln", FuncLn, SCALAR, "x", "The natural logarithm of x.", "ln 10", "2.302");
  add(SCALAR, "exp", FuncExp, SCALAR, "x", "Let x be a number, then exp x is equal to e to the power of x.",
      "exp 1", "2.7182");
  add(SCALAR, "sqrt", FuncSqrt, SCALAR, "x", "The square root of x.", "sqrt 9", "3");
  add(SCALAR, "abs", FuncAbs, SCALAR, "x", "Absolute value of x.", "abs -3", "3");
  add(SCALAR, "floor", FuncFloor, SCALAR, "x", "The floor value of x.", "floor 5.25", "5");
  add(SCALAR, "ceil", FuncCeil, SCALAR, "x", "The ceiling value of x.", "ceil 5.25", "6");
  add(SCALAR, "round", FuncRound, SCALAR, "x", "The round value of x.", "round -5.25", "-5");
  add(BOOL, "finite", FuncFinite, SCALAR, "x", "True, if number is finite (not infinite and valid number)",
      "finite 10/0", "false");
  add(SCALAR, "+", FuncPlus, SCALAR, "a", "Unary plus: returns a.", "+5", "5");
  add(ARRAY, "+", FuncPlus, ARRAY, "a", "Unary plus: returns a copy of the array.", "+[1, 2]", "[1, 2]");
  add(SCALAR, "-", FuncNegate, SCALAR, "a", "Unary minus: zero minus a.", "-3", "-3");
  add(BOOL, "!", FuncNot, BOOL, "a", "not a", "!true", "false");
  add(BOOL, "not", FuncNot, BOOL, "a", "not a", "not false", "true");
  add(SCALAR, "count", FuncCount, ARRAY, "array", "Number of elements in array.", "count [0, 0, 1, 2]", "4");
  RegisterCoreFlowFunctions(state, 0);
  add(NOTHING, "comment", FuncComment, STRING, "comment", "This function does nothing. It's used to create comments.",
      "comment \"This is a comment.\"", "", "1.85");
  RegisterCoreFlowFunctions(state, 1);
  add(STRING, "typeName", FuncTypeName, ANY, "any", "Returns the type name of the value.", "typeName 1", "\"SCALAR\"",
      "2.00");
  RegisterCoreFlowFunctions(state, 2);
  add(STRING, "str", FuncStr, ANY, "any", "Converts any value into a string.", "str(2 + 3)", "\"5\"", "2.00");
  RegisterCoreFlowFunctions(state, 3);
  add(SCALAR, "parseNumber", FuncParseNumber, STRING, "string", "Parse string containing real number.",
      "parseNumber \"0.125\"", "0.125", "2.92");
  add(STRING, "toUpper", FuncToUpper, STRING, "string", "Convert the string to upper case.", "toUpper \"ab\"",
      "\"AB\"", "5195");
  add(STRING, "toLower", FuncToLower, STRING, "string", "Convert the string to lower case.", "toLower \"AB\"",
      "\"ab\"", "5195");
  add(ARRAY, "toArray", FuncToArray, STRING, "string", "Convert the string to an array of characters.",
      "toArray \"AB\"", "[65, 66]", "5195");
  add(STRING, "toString", FuncToString, ARRAY, "characters", "Convert an array of characters to a string.",
      "toString [65, 66]", "\"AB\"", "5195");
  RegisterCoreFlowFunctions(state, 4);
}
