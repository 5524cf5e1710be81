/*
 * Maps evaluator error codes to their names: EvalErrorNames supplies the table and GetErrorName
 * looks a code up in it.
 */
#include "script/evaluator/eval_error.hpp"

const ValueNameEntry* EvalErrorNames() {
  // Built on the first call and never deleted, so the table can still be read during exit. The
  // empty entry ends it and must stay last.
  static const ValueNameEntry* const table = new ValueNameEntry[]{
      {0, "OK"},
      {1, "GEN"},
      {2, "EXPO"},
      {3, "NUM"},
      {4, "VAR"},
      {5, "BAD_VAR"},
      {6, "DIV_ZERO"},
      {7, "TG90"},
      {8, "OPENB"},
      {9, "CLOSEB"},
      {10, "OPEN_BRACKETS"},
      {11, "CLOSE_BRACKETS"},
      {12, "OPEN_BRACES"},
      {13, "CLOSE_BRACES"},
      {14, "EQU"},
      {15, "SEMICOLON"},
      {16, "QUOTE"},
      {17, "SINGLE_QUOTE"},
      {18, "OPER"},
      {19, "LINE_LONG"},
      {20, "TYPE"},
      {21, "NAMESPACE"},
      {22, "DIM"},
      {23, "UNEXPECTED_CLOSEB"},
      {24, "ASSERTATION_FAILED"},
      {25, "HALT_FUNCTION"},
      {26, "FOREIGN"},
      {27, "SCOPE_NAME_DEFINED_TWICE"},
      {28, "SCOPE_NOT_FOUND"},
      {29, "INVALID_TRY_BLOCK"},
      {30, "UNHANDLED_EXCEPTION"},
      {31, "STACK OVERFLOW"},
      {32, "HANDLED"},
      {},
  };
  return table;
}

// Code 6 gives "DIV_ZERO".
const char* GetErrorName(int code) { return FindEnumName(EvalErrorNames(), code).CStr(); }
