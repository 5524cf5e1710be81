#pragma once

// The respawn count-down of a multiplayer mission: a coloured box and a centred line of text
// with a drop shadow, saying how many seconds are left until the player (or the player's
// destroyed vehicle) respawns. Laid out by CfgInGameUI >> MPTable >> RespawnMessage of the main
// configuration, read on the first call that draws and kept for the rest of the process; the
// pixels are worked out again every frame, so a resized interface area moves the box.
//
// The text is a string-table text holding one number conversion; it is formatted by the
// counted formatter, never handed to printf.
//
// Main thread only.

#include <cstdint>

#include "core/strings/rstring.hpp"
#include "render_base/font.hpp"

class Engine;

struct RespawnMessageLayout {
  float y = 0.0f;     // top of the text, a fraction of the area's height
  float size = 0.0f;  // text height, a fraction of the area's height
  RStringCT font;  // the name; the font itself is loaded by the engine with the layout
  uint32_t color = 0;
  float xBg = 0.0f, yBg = 0.0f, wBg = 0.0f, hBg = 0.0f;  // fractions of the area
  uint32_t colorBg = 0;
  int shadow = 0;  // draw mode of the box
};

class RespawnMessageDrawer {
public:
  // `textKey` is the string-table key of the text; `readShadow` whether the box's draw mode
  // comes from the layout's `shadow` (else mode 0).
  RespawnMessageDrawer(const char* textKey, bool readShadow) : textKey_(textKey), readShadow_(readShadow) {}

  // Draws the message for `seconds` left; nothing when that rounds to 0 or less. True when it
  // drew.
  bool Draw(Engine& engine, float seconds);
  bool LayoutRead() const { return layoutRead_; }

private:
  void ReadLayout();

  const char* textKey_;
  bool readShadow_;
  bool layoutRead_ = false;
  RespawnMessageLayout layout_;
  Ref<Font> font_;
};

// The in-game drawing step's two calls, with the network session's count-downs.
void DrawRespawnMessage(Engine& engine);
void DrawVehicleRespawnMessage(Engine& engine);
// Whether the mission's description lets the count-down show: `respawnDialog` missing or true.
bool RespawnDialogEnabled();
