// Evaluator errors: recording (first error wins), type errors and the report of an error.

#include <cstring>
#include <string>

#include "config/strings/localized_format.hpp"
#include "config/tree/service_functions.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/vm/vm_context.hpp"

// SetError and SetErrorAt both end here. A null `pos` means the running machine supplies the
// position. `args` fill the "%s" places of the localised text in order.
void GameState::SetErrorV(const SourceDocPos* pos, EvalError code, const RStringCT* args, int count) {
  GameEvaluator& c = *_context;
  // Must come before the first-error test below, since a reset has to work over a recorded error.
  // _errorSet stays on, so GameEvaluator::Reset still clears the old position later.
  if (code == EvalOK || code == EvalHandled) {
    c._error = code;
    c._errorMessage = RStringCT();
    c._errorShown = false;
    c._errorStopped = false;
    return;
  }
  // EvalHandled blocks new errors too: until EvalOK is set, a later error changes neither code,
  // message nor position.
  if (c._error != EvalOK) return;
  c._error = code;
  c._errorShown = false;
  c._errorStopped = false;
  // Without this flag Reset would leave the message and position in a context object that is used
  // again.
  c._errorSet = true;
  RStringCT key("STR_EVAL_", GetErrorName(code));
  const RStringCT format = GScriptLocalizeFunctions->Localize(key.CStr());
  // String tables come from mods and missions: the text is never a printf format. Only "%s"
  // takes the next of the documented arguments.
  RStringCT message = FormatLocalizedText(format.CStr(), args, count);
  if (message.GetLength() > kMaxErrorMessage) message = message.Substring(0, kMaxErrorMessage);
  c._errorMessage = message;
  if (pos) {
    c._errorPos = *pos;
  } else if (_vmContext) {
    c._errorPos = _vmContext->LastInstructionPos();
  }
}

void GameState::SetError(EvalError code, std::initializer_list<RStringCT> args) {
  SetErrorV(nullptr, code, args.begin(), static_cast<int>(args.size()));
}

void GameState::SetErrorAt(const SourceDocPos& pos, EvalError code, std::initializer_list<RStringCT> args) {
  SetErrorV(&pos, code, args.begin(), static_cast<int>(args.size()));
}

namespace {
void PrefixMessage(GameEvaluator& c, const char* name) {
  if (!name) return;
  RStringCT prefixed(name, ": ");
  c._errorMessage = prefixed + c._errorMessage;
}
}  // namespace

// The actual type is the first message argument, the expected one the second. The prefix is added
// last because recording an error replaces the message.
void GameState::TypeError(const GameType& expected, const GameType& actual, const char* name) {
  SetError(EvalType, {GetTypeName(actual), GetTypeName(expected)});
  PrefixMessage(*_context, name);
}

void GameState::TypeErrorAt(const SourceDocPos& pos, const GameType& expected, const GameType& actual,
                            const char* name) {
  SetErrorAt(pos, EvalType, {GetTypeName(actual), GetTypeName(expected)});
  PrefixMessage(*_context, name);
}

// Takes up to 40 characters on each side of the clamped offset. For 100 characters and offset 50
// the window is 10 to 90, with dots at both ends when marked; at offset 60 the end is 100 and the
// trailing dots are left out.
RStringCT GameState::ErrorExcerpt(const char* text, int offset, bool marked) {
  const int length = static_cast<int>(std::strlen(text ? text : ""));
  if (offset < 0) offset = 0;
  if (offset > length) offset = length;
  const int start = offset <= 40 ? 0 : offset - 40;
  const int end = offset + 40 < length ? offset + 40 : length;
  std::string out;
  if (marked && start > 0) out += "...";
  out.append(text + start, offset - start);
  if (marked) out += "|#|";
  out.append(text + offset, end - offset);
  if (marked && end < length) out += "...";
  return RStringCT(out.c_str());
}

void GameState::ShowRecordedError() {
  GameEvaluator& c = *_context;
  // With reports off the shown flag stays unset, so the error can still be written once reports
  // are on again.
  if (!_reportErrors || c._error == EvalOK || c._error == EvalHandled || c._errorShown) return;
  c._errorShown = true;
  const char* text = c._errorPos._content.CStr();
  const int offset = c._errorPos._pos;
  if (_showScriptErrors) {
    const RStringCT marked = ErrorExcerpt(text, offset, true);
    const RStringCT shown = FormatRString("'%s'\nError %s", marked.CStr(), c._errorMessage.CStr());
    ShowTextLines(10000, shown.CStr(), _errorLines, 20);
  }
  const RStringCT plain = ErrorExcerpt(text, offset, false);
  const int length = static_cast<int>(std::strlen(text));
  // The stored offset may lie outside the text: with length 30, offset 35 gives an empty `after`
  // and offset 25 the last 5 characters.
  const int from = offset < 0 ? 0 : (offset > length ? length : offset);
  const int end = from + 40 < length ? from + 40 : length;
  const std::string after(text + from, end - from);
  LogMessage("Error in expression <%s>", plain.CStr());
  LogMessage("  Error position: <%s>", after.c_str());
  LogMessage("  Error %s", c._errorMessage.CStr());
  if (!c._errorPos._sourceFile.IsEmpty()) {
    LogMessage("File %s, line %d", c._errorPos._sourceFile.CStr(), c._errorPos._sourceLine);
    if (_showScriptErrors) {
      const RStringCT file = FormatRString("File %s, line %d", c._errorPos._sourceFile.CStr(), c._errorPos._sourceLine);
      ShowTextLines(10000, file.CStr(), _fileLines, 5);
    }
  }
}
