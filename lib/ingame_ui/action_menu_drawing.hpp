#pragma once

// The drawing of the open action menu: a list of the offered actions on a translucent box, the
// selected row on a box of its own and in its own colour, the whole list taking the menu's
// opacity as it fades out. The look comes from CfgInGameUI >> Actions.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "core/math/color.hpp"

class ActionMenu;
class Engine;
class ParamEntryPtr;

struct ActionMenuLook {
  // The rows' font family (empty: the engine's debug font) and text height (a fraction of the
  // UI area's height).
  std::string font;
  float size = 0.035f;
  // The list's place (UI-area fractions): the `align` code's two low bits put the list's left
  // edge (0 and 3), its centre (2) or its right edge (1; a class without the key reads 5) at
  // `x`; its top is at `y`.
  int align = 0;
  float x = 0.05f, y = 0.55f;
  // The most rows shown at once; the list scrolls to keep the selection in them.
  int rows = 12;
  PackedColor background{0x80000000u}, backgroundSelected{0xB0303030u};
  PackedColor text{0xFFC0C0C0u}, select{0xFFFFFFFFu};

  // Reads CfgInGameUI >> Actions: "font", "size", "align", "x" (or "right"), "y" (or
  // "bottom"), "rows", "colorBackground", "colorBackgroundSelected", "colorText" and
  // "colorSelect"; what is missing keeps the value above. Without the class nothing is read.
  void Load(const ParamEntryPtr& inGameUI);
};

// The first of the rows shown and how many: at most `rows` (at least 1) of the `count` rows,
// scrolled only as far as needed to show `selected`.
struct ActionMenuWindow {
  int first = 0, shown = 0;
};
ActionMenuWindow ActionMenuRows(int count, int selected, int rows);

// Draws the menu when it is open, in `fallbackFont` when the look names no font.
void DrawActionMenu(Engine& engine, const ActionMenu& menu, const ActionMenuLook& look, const char* fallbackFont);
