#pragma once

// DisplayScriptingHelp: the scripting-help display. It shows one page of the help generator
// (script/docs/help_pages.hpp) at a time and follows the links in it. So far only the page and
// its link handling exist; the display's controls are built with the rest of the UI.
//
// Thread affinity: main thread only.

#include "core/strings/rstring.hpp"

class GameState;

class DisplayScriptingHelp {
public:
  // Pages and links are looked up in `state`, which must outlive the display.
  explicit DisplayScriptingHelp(const GameState& state);
  DisplayScriptingHelp();

  // Follows a link of the shown page. Handled links show their page:
  //   "type:NAME"            the first registered type whose TYPE name is NAME (any case);
  //   "nular:NAME"           the nular command NAME;
  //   "function:NAME:INDEX"  overload INDEX (decimal, from 0) of the function NAME;
  //   "operator:NAME:INDEX"  the same for an operator (the name may itself hold ':').
  // Command names are lowered for the lookup. False, with the page unchanged, for a link of
  // another form, a name that is not registered or an index out of range.
  bool HandleLink(const char* link);

  // The HTML of the page shown; empty before the first link.
  const RStringCT& GetPage() const { return _page; }

private:
  const GameState& _state;
  RStringCT _page;
};
