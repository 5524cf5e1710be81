#pragma once

// The world's message box on screen: a dark panel across the middle of the interface area with
// the box's text, broken into lines that fit the panel, and under it the answer the player
// gives (Enter). Drawn last, over every other display. Main thread only.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class Engine;

// The text broken at spaces into lines no wider than `width` as `measure` measures them; a word
// wider than a line on its own is broken between characters. At most `maxLines` lines: when the
// text does not fit, the last one ends in "...".
std::vector<std::string> BreakTextIntoLines(const std::string& text, float width, size_t maxLines,
                                            const std::function<float(const std::string&)>& measure);

// Draws the box with `text` (nothing without the engine's interface font).
void DrawMessageBox(Engine& engine, const char* text);
