// Plain text commands: format, localize and the system clipboard.

#include <cctype>
#include <string>

#include "config/strings/stringtable.hpp"
#include "platform/window/window.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "script_commands/text/text_format.hpp"

namespace {

// Returns a copy, so the text does not depend on the lifetime of the script value.
std::string ArgumentText(const GameValue& value) {
  return value.GetType() == STRING ? std::string(value.GetString().CStr()) : std::string(value.GetText().CStr());
}

}  // namespace

// Arguments may be used in any order and more than once: ["%2%1%2", "a", "b"] gives "bab". In "%%"
// both signs go, since the second starts a placeholder of its own; "%%1" therefore inserts
// argument 1.
std::string FormatScriptText(const GameArrayType& items) {
  std::string out;
  if (items.Size() == 0 || items[0].GetType() != STRING) return out;
  const RStringCT formatText = items[0].GetString();
  const char* format = formatText.CStr();
  const int arguments = items.Size() - 1;
  const size_t limit = kFormatTextLimit;
  for (const char* c = format; *c;) {
    if (*c != '%') {
      // Unlike FormatStructuredText, which keeps scanning, this ends the whole result at the
      // limit.
      if (out.size() >= limit) break;
      out += *c++;
      continue;
    }
    c++;
    if (!std::isdigit(static_cast<unsigned char>(*c))) continue;  // the "%" alone is dropped
    long n = 0;
    while (std::isdigit(static_cast<unsigned char>(*c))) {
      if (n < 100000) n = n * 10 + (*c - '0');
      c++;
    }
    if (n < 1 || n > arguments) continue;
    // The format sits at index 0, so argument n is items[n] without an offset.
    const std::string text = ArgumentText(items[static_cast<int>(n)]);
    if (out.size() + text.size() > limit) {
      // `out` is never longer than the limit, so the subtraction cannot wrap. With 2040 characters
      // present and 20 to add, the first 7 go in.
      out.append(text, 0, limit - out.size());
      break;
    }
    out += text;
  }
  return out;
}

RStringCT LocalizeScriptKey(const char* key) {
  if (!key || !*key) return RStringCT();
  if (key[0] == '@') {
    const StringtableItem* item = GStringtableBank().Find(key + 1);
    // An item that is missing or has an empty text falls through to the lookup of the whole key,
    // "@" included.
    if (item && item->text.GetLength() > 0) return item->text;
  }
  return LocalizeString(key);
}

namespace {

GameValue& Format(GameValue& result, GameState&, const GameValue& arg) {
  // A bad array gives an empty string here, with no error set in the game state.
  return result = RStringCT(FormatScriptText(arg.GetArrayConst()).c_str());
}

GameValue& Localize(GameValue& result, GameState&, const GameValue& arg) {
  return result = LocalizeScriptKey(arg.GetString().CStr());
}

GameValue& CopyToClipboard(GameValue& result, GameState&, const GameValue& arg) {
  platform::SetClipboardText(arg.GetString().CStr());
  return result;
}

GameValue& CopyFromClipboard(GameValue& result, GameState&) {
  std::string text;
  // A failed read gives an empty string; clearing drops anything the call may have written before
  // failing.
  if (!platform::GetClipboardText(&text)) text.clear();
  return result = RStringCT(text.c_str());
}

const NularRow kTextNulars[] = {
    {&STRING, "copyFromClipboard", CopyFromClipboard, "Returns the text on the system clipboard.",
     "copyFromClipboard"},
};

// Columns left out take the defaults of FunctionRow, such as the category "General".
const FunctionRow kTextFunctions[] = {
    {&STRING, "format", Format, &ARRAY, "[format, arg1, arg2, ...]",
     "Composes a string: %1, %2, ... in the format are replaced by the texts of the arguments.",
     "format [\"%1 - %2\", 1, \"two\"]", "\"1 - two\""},
    {&STRING, "localize", Localize, &STRING, "key", "Returns the text of the key in the string tables.",
     "localize \"STR_OR\""},
    {&NOTHING, "copyToClipboard", CopyToClipboard, &STRING, "text", "Puts the text on the system clipboard.",
     "copyToClipboard \"hello\""},
};

}  // namespace

CommandRows TextCommandRows() {
  return {kTextNulars, RowCount(kTextNulars), kTextFunctions, RowCount(kTextFunctions), nullptr, 0};
}
