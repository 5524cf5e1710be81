#pragma once

// The evaluator errors. The message of an error is the string-table text of the key
// "STR_EVAL_" followed by the error's name; texts come from the tables (they may come from
// mods and missions), so they are formatted with the counted formatter: "%s" takes the next
// argument, nothing else is read.

#include "config/strings/enum_names.hpp"

enum EvalError {
  EvalOK = 0,
  EvalGen = 1,
  EvalExpo = 2,
  EvalNum = 3,
  EvalVar = 4,
  EvalBadVar = 5,
  EvalDivZero = 6,
  EvalTg90 = 7,
  EvalOpenB = 8,
  EvalCloseB = 9,
  EvalOpenBrackets = 10,
  EvalCloseBrackets = 11,
  EvalOpenBraces = 12,
  EvalCloseBraces = 13,
  EvalEqu = 14,
  EvalSemicolon = 15,
  EvalQuote = 16,
  EvalSingleQuote = 17,
  EvalOper = 18,
  EvalLineLong = 19,
  EvalType = 20,
  EvalNamespace = 21,
  EvalDim = 22,
  EvalUnexpectedCloseB = 23,
  EvalAssertationFailed = 24,
  EvalHaltFunction = 25,
  EvalForeignError = 26,
  EvalScopeNameDefinedTwice = 27,
  EvalScopeNotFound = 28,
  EvalInvalidTryBlock = 29,
  EvalUnhandledException = 30,
  EvalStackOverflow = 31,
  EvalHandled = 32,
};

// The enum name table of EvalError (ended by {-1, no name}).
const ValueNameEntry* EvalErrorNames();
// The name of a code, or the empty string for a value not in the table.
const char* GetErrorName(int code);
