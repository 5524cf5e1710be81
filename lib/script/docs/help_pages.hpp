#pragma once

// The scripting-help page generator: one HTML page per type record and per command overload,
// built from the documentation texts the records carry, with links between the pages. The
// display that shows the pages resolves the links:
//   "type:NAME"            the type page of the record whose TYPE name is NAME (any case);
//   "nular:NAME"           the nular command's page;
//   "function:NAME:INDEX"  the page of one overload of a function (INDEX counted from 0);
//   "operator:NAME:INDEX"  the same for an operator.
// Link names keep the letters as written; the display lowers them for its lookups.
//
// Headings, examples and categories are plain texts and are escaped; descriptions are written
// in the help markup (ParseDescription) and pass through its translation instead.
//
// Pages are built on request and nothing is cached. The game state passed in supplies the
// type registry and the command tables the links are looked up in (GGameState by default).
//
// Thread affinity: main thread only.

#include "core/strings/rstring.hpp"

class GameState;
class GameType;
struct GameTypeType;
struct NularCommandRecord;
struct FunctionCommandRecord;
struct OperatorCommandRecord;

// The text with ", &, ', < and > replaced by their entity references.
RStringCT EscapeHtml(const char* text);

// The links of the registered types (ANY excepted) that intersect `type`, in registration
// order, joined by ", ". With firstNameOnly: only the readable name of the first such record
// that has one, its first letter in lower case ("Number" gives "number"). Empty when no record
// intersects.
RStringCT TypeLinks(const GameType& type, bool firstNameOnly, const GameState& state);
RStringCT TypeLinks(const GameType& type, bool firstNameOnly);

// The link target of the command `name` ("nular:", "function:...:0" or "operator:...:0", tried
// in that order), or empty when no command has that name.
RStringCT CommandLink(const char* name, const GameState& state);
RStringCT CommandLink(const char* name);

RStringCT TypePage(const GameTypeType& type, const GameState& state);
RStringCT NularPage(const NularCommandRecord& record, const GameState& state);
RStringCT FunctionPage(const FunctionCommandRecord& record, const GameState& state);
RStringCT OperatorPage(const OperatorCommandRecord& record, const GameState& state);
RStringCT TypePage(const GameTypeType& type);
RStringCT NularPage(const NularCommandRecord& record);
RStringCT FunctionPage(const FunctionCommandRecord& record);
RStringCT OperatorPage(const OperatorCommandRecord& record);
