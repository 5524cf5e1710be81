/*
 * Supplies the script tests with a message source that answers from a fixed table in memory.
 * Constructing the object makes it the active localiser and remembers the one it replaced;
 * destroying it puts that one back. Tests compare log lines and type names with these exact words,
 * so changing a text here changes what they must expect.
 */
#pragma once

// Shared pieces of the script tests: a localiser with the evaluator's message texts (the real
// ones live in the string tables), installed for the lifetime of the object.

#include <map>
#include <string>

#include "config/tree/service_functions.hpp"
#include "script/evaluator/game_state.hpp"

namespace script_test {

class TestLocalizer : public LocalizeStringFunctions {
public:
  // The installed pointer is this object's own address, which is why copying is deleted below: a
  // copy would not be installed, yet would restore previous_ a second time.
  TestLocalizer() : previous_(SetScriptLocalizeFunctions(this)) {
    texts_ = {
        {"STR_EVAL_GEN", "Generic error in expression"},
        {"STR_EVAL_VAR", "Undefined variable in expression: %s"},
        {"STR_EVAL_TYPE", "Type %s, expected %s"},
        {"STR_EVAL_DIM", "%s elements provided, %s expected"},
        {"STR_EVAL_NAMESPACE", "Local variable in global space"},
        {"STR_EVAL_SEMICOLON", "Missing ;"},
        {"STR_EVAL_NUM", "Invalid number in expression"},
        {"STR_EVAL_FOREIGN", "%s"},
        {"STR_EVAL_DIV_ZERO", "Zero divisor"},
        {"STR_EVAL_TYPEANY", "Any Value"},
        {"STR_EVAL_TYPENOTHING", "Nothing"},
        {"STR_EVAL_TYPESCALAR", "Number"},
        {"STR_EVAL_TYPEBOOL", "Bool"},
        {"STR_EVAL_TYPEARRAY", "Array"},
        {"STR_EVAL_TYPESTRING", "String"},
        {"STR_EVAL_TYPENAMESPACE", "Namespace"},
    };
  }
  // Objects that overlap must be destroyed in reverse order of construction, or an outdated
  // localiser is put back.
  ~TestLocalizer() override { SetScriptLocalizeFunctions(previous_); }
  TestLocalizer(const TestLocalizer&) = delete;
  TestLocalizer& operator=(const TestLocalizer&) = delete;

  RStringCT Localize(const char* key) override {
    auto it = texts_.find(key);
    // A key with no text comes back as itself, so it shows up by name in the message.
    return RStringCT(it == texts_.end() ? key : it->second.c_str());
  }
  void Set(const std::string& key, const std::string& text) { texts_[key] = text; }

private:
  LocalizeStringFunctions* previous_;
  std::map<std::string, std::string> texts_;
};

}  // namespace script_test
