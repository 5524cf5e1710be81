// Structured text commands: TEXT values made from strings, markup, images and line breaks,
// composed from parts or formatted with arguments.

#include <cctype>
#include <string>
#include <vector>

#include "script/evaluator/game_state.hpp"
#include "script_commands/engine_value_types.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "script_commands/tables/type_unions.hpp"
#include "script_commands/text/text_format.hpp"
#include "ui/text/structured_text.hpp"

// Literal characters collect in `run` and become a node when a valid placeholder or the end is
// reached, which keeps the children in reading order. With one argument, "a%1b" gives three
// children: the text "a", the argument's tree and the text "b". `arguments` must hold at least
// `count` entries.
Ref<INode> FormatStructuredText(const char* format, const Ref<INode>* arguments, int count, bool parseMarkup) {
  Ref<INode> root = CreateTextStructured(nullptr);
  std::string run;
  const size_t limit = kFormatTextLimit;
  auto flush = [&] {
    // Without this test, a format that starts with a placeholder, or has two side by side, would
    // add empty nodes.
    if (run.empty()) return;
    if (parseMarkup) {
      // Each run is parsed by itself, so a tag opened before a placeholder and closed after it
      // reaches the parser as two separate strings.
      CreateTextStructured(root.GetRef(), run.c_str());
    } else {
      CreateTextASCII(root.GetRef(), run.c_str());
    }
    // Clearing the run also restarts the length limit, which therefore applies to each run and not
    // to the whole text.
    run.clear();
  };
  // A null format counts as empty. The loop header does not advance, so each branch moves `c`
  // itself.
  for (const char* c = format ? format : ""; *c;) {
    if (*c != '%') {
      // Characters past the limit are skipped but scanning goes on, so later placeholders still
      // insert their arguments.
      if (run.size() < limit) run += *c;
      c++;
      continue;
    }
    c++;
    if (*c == '%') {
      if (run.size() < limit) run += '%';
      c++;
      continue;
    }
    // The character after the "%" is not consumed here and is read as ordinary text on the next
    // round: "50% off" gives "50 off". The cast matters because isdigit is undefined for negative
    // char values.
    if (!std::isdigit(static_cast<unsigned char>(*c))) continue;
    long n = 0;
    while (std::isdigit(static_cast<unsigned char>(*c))) {
      // Growth stops once n reaches 100000, so n stays at or below 999999 and cannot overflow,
      // while the remaining digits are still consumed.
      if (n < 100000) n = n * 10 + (*c - '0');
      c++;
    }
    // This comes before the flush, so an out-of-range number does not split the run: "a%9b" with
    // one argument stays a single "ab".
    if (n < 1 || n > count) continue;
    flush();
    if (arguments[n - 1].NotNull()) root->AddChild(arguments[n - 1].GetRef());
  }
  flush();
  return root;
}

namespace {

GameValue EmptyText() { return CreateTextValue(nullptr); }

GameValue& Text(GameValue& result, GameState&, const GameValue& arg) {
  // The temporary Ref lives to the end of the statement, which keeps the new tree alive while
  // CreateTextValue takes it.
  return result = CreateTextValue(CreateTextASCII(nullptr, arg.GetString().CStr()).GetRef());
}

GameValue& ParseText(GameValue& result, GameState&, const GameValue& arg) {
  return result = CreateTextValue(CreateTextStructured(nullptr, arg.GetString().CStr()).GetRef());
}

GameValue& Image(GameValue& result, GameState&, const GameValue& arg) {
  return result = CreateTextValue(CreateTextImage(nullptr, arg.GetString().CStr()).GetRef());
}

GameValue& LineBreak(GameValue& result, GameState&) { return result = CreateTextValue(CreateTextBreak(nullptr).GetRef()); }

// The types are checked in a first pass, so one bad element gives an empty text and not a partly
// joined one. An empty array passes the check and gives a root without children.
GameValue& ComposeText(GameValue& result, GameState& state, const GameValue& arg) {
  const GameArrayType& items = arg.GetArrayConst();
  for (int i = 0; i < items.Size(); i++) {
    const GameType type = items[i].GetType();
    if (type != STRING && type != TEXT) {
      state.TypeError(TEXT_STRING, type);
      return result = EmptyText();
    }
  }
  Ref<INode> root = CreateTextStructured(nullptr);
  for (int i = 0; i < items.Size(); i++) {
    Ref<INode> part = GetTextFromValue(items[i]);
    if (part.NotNull()) root->AddChild(part.GetRef());
  }
  return result = CreateTextValue(root.GetRef());
}

GameValue& FormatText(GameValue& result, GameState& state, const GameValue& arg) {
  const GameArrayType& items = arg.GetArrayConst();
  if (items.Size() == 0) {
    state.SetError(EvalDim, {RStringCT("0"), RStringCT("2")});
    return result = EmptyText();
  }
  if (items[0].GetType() != STRING) {
    state.TypeError(STRING, items[0].GetType());
    return result;
  }
  std::vector<Ref<INode>> arguments;
  // Starting at 1 skips the format, so item 1 lands in arguments[0], where "%1" looks for it.
  for (int i = 1; i < items.Size(); i++) {
    const GameValue& item = items[i];
    // Structured arguments keep their tree, with its images and breaks; other values are turned
    // into a plain text node.
    if (const GameDataText* text = dynamic_cast<const GameDataText*>(item.GetData())) {
      arguments.emplace_back(text->GetRoot());
    } else {
      const RStringCT plain = item.GetType() == STRING ? item.GetString() : item.GetText();
      arguments.push_back(CreateTextASCII(nullptr, plain.CStr()));
    }
  }
  const RStringCT format = items[0].GetString();
  // Passing false keeps markup in the format literal: "<t>" appears as those three characters.
  return result = CreateTextValue(
             FormatStructuredText(format.CStr(), arguments.data(), static_cast<int>(arguments.size()), false).GetRef());
}

const NularRow kStructuredNulars[] = {
    {&TEXT, "lineBreak", LineBreak, "Creates a structured text containing a line break.",
     "txt3 = lineBreak"},
};

// The rows declare just ARRAY for composeText and formatText, so the handlers must check the
// elements themselves.
const FunctionRow kStructuredFunctions[] = {
    {&TEXT, "text", Text, &STRING, "text", "Creates a structured text containing the given unformatted text.",
     "txt1 = text \"Hello world.\""},
    {&TEXT, "parseText", ParseText, &STRING, "text", "Creates a structured text by parsing the given markup text.",
     "txt = parseText \"<t color='#ff0000'>Red text</t>\""},
    {&TEXT, "image", Image, &STRING, "filename", "Creates a structured text containing the given image.",
     "txt2 = image \"data\\isniper.paa\""},
    {&TEXT, "composeText", ComposeText, &ARRAY, "[text1, text2, ...]",
     "Creates a structured text by joining the given structured or plain texts.",
     "txt = composeText [\"First line\", image \"data\\isniper.paa\", lineBreak, \"Second line\"]"},
    {&TEXT, "formatText", FormatText, &ARRAY, "[format, arg1, arg2, ...]",
     "Creates a structured text from the format: %1, %2, ... are replaced by the arguments (plain or "
     "structured texts), %% gives one percent sign.",
     "txt = formatText [\"Image: %1\", image \"data\\isniper.paa\"]"},
};

}  // namespace

CommandRows StructuredTextCommandRows() {
  return {kStructuredNulars, RowCount(kStructuredNulars), kStructuredFunctions, RowCount(kStructuredFunctions),
          nullptr, 0};
}
