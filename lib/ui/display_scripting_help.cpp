/*
 * Turns a help link into a page of HTML: HandleLink takes a prefix off the link, looks the rest up
 * in the GameState chosen at construction and stores the generated page in _page. Each branch
 * returns as soon as its lookup fails, before _page is assigned, so the last page stays after a
 * bad link.
 */
#include "ui/display_scripting_help.hpp"

#include <cstring>
#include <string>

#include "core/strings/rstring.hpp"
#include "script/docs/help_pages.hpp"
#include "script/evaluator/game_state.hpp"

namespace {

// Moves the pointer past the prefix only on a match, so HandleLink can try one prefix after
// another on the same pointer.
bool TakePrefix(const char*& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (std::strncmp(text, prefix, n) != 0) return false;
  text += n;
  return true;
}

// Splits "NAME:INDEX" at its last ':' into a lower-case name and the index. False when there is
// no ':', the name is empty or the index is not a plain decimal number.
bool SplitOverload(const char* text, RStringCT& key, int& index) {
  // Splitting at the last colon lets the name hold colons itself: "::0" gives the name ":" and
  // index 0.
  const char* colon = std::strrchr(text, ':');
  if (!colon || colon == text || !colon[1]) return false;
  long long value = 0;
  for (const char* p = colon + 1; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    // Testing after each digit keeps value small enough that the next multiplication by ten cannot
    // overflow, however long the digit string is.
    if (value > 0x7FFFFFFF) return false;
  }
  key = LowerCaseName(std::string(text, static_cast<size_t>(colon - text)).c_str());
  index = static_cast<int>(value);
  return true;
}

}  // namespace

DisplayScriptingHelp::DisplayScriptingHelp(const GameState& state) : _state(state) {}
DisplayScriptingHelp::DisplayScriptingHelp() : _state(GGameState()) {}

bool DisplayScriptingHelp::HandleLink(const char* link) {
  if (!link) return false;
  const char* rest = link;
  if (TakePrefix(rest, "type:")) {
    for (int i = 0; i < _state.GetTypeCount(); i++) {
      const GameTypeType* record = _state.GetTypeRecord(i);
      if (CompareNoCase(record->name, rest) == 0) {
        _page = TypePage(*record, _state);
        return true;
      }
    }
    return false;
  }
  if (TakePrefix(rest, "nular:")) {
    const NularCommandRecord* nular = _state.FindNular(LowerCaseName(rest).CStr());
    if (!nular) return false;
    _page = NularPage(*nular, _state);
    return true;
  }
  RStringCT key;
  int index = 0;
  if (TakePrefix(rest, "function:")) {
    if (!SplitOverload(rest, key, index)) return false;
    const GameFunctions* function = _state.FindFunction(key.CStr());
    // SplitOverload never yields a negative index, so only the upper bound needs a test.
    if (!function || index >= function->_overloads.Size()) return false;
    _page = FunctionPage(function->_overloads[index], _state);
    return true;
  }
  if (TakePrefix(rest, "operator:")) {
    if (!SplitOverload(rest, key, index)) return false;
    const GameOperators* op = _state.FindOperator(key.CStr());
    if (!op || index >= op->_overloads.Size()) return false;
    _page = OperatorPage(op->_overloads[index], _state);
    return true;
  }
  return false;
}
