#pragma once

// The text formatting of the "format" and "localize" commands, for the program's own code too.

#include <string>

#include "core/containers/ref_count.hpp"
#include "script/values/game_value.hpp"

class INode;

// The longest text "format" makes; the rest is cut.
constexpr int kFormatTextLimit = 2047;

// [format, first argument, ...]: "%N" inserts argument N's text (a STRING its own text, any
// other value its text form), an N out of range nothing; a "%" not followed by digits is
// dropped. Empty text for an empty array or a first element that is not a STRING.
std::string FormatScriptText(const GameArrayType& items);

// The string-table text of the key: "" for an empty key; a key starting with "@" is first looked
// up without the "@" (no report); else the whole key, with the report line "String %s not
// found" and "" when no table has it.
RStringCT LocalizeScriptKey(const char* key);

// A new structured root from `format` and the argument trees: "%%" gives one "%"; "%N" (1 <= N
// <= count) ends the current run of literal characters, appends it (as a plain-text node, or
// parsed as markup with `parseMarkup`) and then appends argument N's tree; an N out of range
// inserts nothing; a "%" followed by anything else is dropped. A literal run is cut at
// kFormatTextLimit characters.
Ref<INode> FormatStructuredText(const char* format, const Ref<INode>* arguments, int count, bool parseMarkup);
