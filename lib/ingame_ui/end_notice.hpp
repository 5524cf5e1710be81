#pragma once

// The mission's end as the player sees it, the least form of the in-game interface's end
// screen: the scene dimmed, a title in the middle of the screen (the way the mission ended)
// and below it the way out.
//
// Main thread only.

#include <string>

class Engine;

struct EndNotice {
  std::string title;   // "You are dead", or the ending's own text
  std::string wayOut;  // how the player leaves
};

// Draws the notice over the scene in the engine's interface font; nothing without a font or
// with an empty title.
void DrawEndNotice(Engine& engine, const EndNotice& notice);
