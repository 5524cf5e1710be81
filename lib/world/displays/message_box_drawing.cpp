/*
 * Wraps a message to the panel's inner width and draws it with its answer line, centred
 * vertically. The text is broken first because the number of lines sets the panel's height, and
 * the height sets its top edge. The wrapping knows nothing of fonts: it measures through a
 * callback, here the engine's text width at the size and font used for drawing, so measuring and
 * drawing agree. Nothing is kept between calls.
 */
#include "world/displays/message_box_drawing.hpp"

#include <algorithm>
#include <cmath>

#include "render_base/engine.hpp"
#include "render_base/font.hpp"

namespace {

// Fractions of the interface area.
constexpr float kPanelLeft = 0.1f;
constexpr float kPanelWidth = 0.8f;
constexpr float kMargin = 0.02f;
constexpr float kTextSize = 0.04f;
constexpr float kLineHeight = 1.25f * kTextSize;
// Bounds the panel: eight lines plus gap and answer give 0.04 + 10 x 0.05 = 0.54 of the height, so
// raising this needs the sum checked.
constexpr size_t kMaxLines = 8;
constexpr uint32_t kPanelColor = 0xE0101418u;
constexpr uint32_t kFrameColor = 0xFFB0B0B0u;
constexpr uint32_t kTextColor = 0xFFFFFFFFu;
constexpr uint32_t kAnswerColor = 0xFFC8C8A0u;
constexpr const char* kAnswer = "OK (Enter)";

}  // namespace

std::vector<std::string> BreakTextIntoLines(const std::string& text, float width, size_t maxLines,
                                            const std::function<float(const std::string&)>& measure) {
  std::vector<std::string> lines;
  bool dropped = false;
  std::string line;
  // Closes the current line. An empty one is skipped, so no blank lines come out; past maxLines
  // the text is discarded and only the fact is kept for the dots.
  auto finish = [&] {
    if (line.empty()) return;
    if (lines.size() < maxLines) {
      lines.push_back(line);
    } else {
      dropped = true;
    }
    line.clear();
  };
  size_t at = 0;
  while (at < text.size()) {
    // With no space left the word runs to the end, and the step past it ends the loop.
    const size_t space = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, space - at);
    at = space + 1;
    if (word.empty()) continue;
    const std::string joined = line.empty() ? word : line + " " + word;
    if (measure(joined) <= width) {
      line = joined;
      continue;
    }
    finish();
    // A word too wide for a line of its own goes out in pieces that fit (at least one
    // character each).
    for (const char c : word) {
      // A word that fits a line passes through whole. The last piece stays open, so the next word
      // can still join it.
      if (!line.empty() && measure(line + c) > width) finish();
      line += c;
    }
  }
  finish();
  if (dropped && !lines.empty()) lines.back() += "...";
  return lines;
}

void DrawMessageBox(Engine& engine, const char* text) {
  const Font* font = engine.GetDebugFont();
  if (!font) return;
  const char* family = font->Name().CStr();
  const float textWidth = kPanelWidth - 2.0f * kMargin;
  const std::vector<std::string> lines =
      BreakTextIntoLines(text ? text : "", textWidth, kMaxLines,
                         [&](const std::string& s) { return engine.TextWidth(kTextSize, family, s.c_str()); });
  // The text's lines, a gap of one line, the answer.
  const float height = 2.0f * kMargin + kLineHeight * static_cast<float>(lines.size() + 2);
  const float top = 0.5f - 0.5f * height;
  // Untextured rectangles in interface-area pixels: a thin frame, then the panel inside it.
  const float w = static_cast<float>(engine.UIAreaWidth()), h = static_cast<float>(engine.UIAreaHeight());
  const Rect2D area{0.0f, 0.0f, w, h};
  const Rect2D panel{std::nearbyint(kPanelLeft * w), std::nearbyint(top * h), std::nearbyint(kPanelWidth * w),
                     std::nearbyint(height * h)};
  // The frame is a filled rectangle one pixel larger on each side, so it must come before the
  // panel that covers its middle.
  engine.Draw2D(MipInfo{}, PackedColor(kFrameColor), Rect2D{panel.x - 1.0f, panel.y - 1.0f, panel.w + 2.0f, panel.h + 2.0f},
                area, 0);
  engine.Draw2D(MipInfo{}, PackedColor(kPanelColor), panel, area, 0);
  float y = top + kMargin;
  for (const std::string& line : lines) {
    engine.DrawText(kPanelLeft + kMargin, y, kTextSize, family, kTextColor, line.c_str());
    y += kLineHeight;
  }
  y += kLineHeight;
  const float answerWidth = engine.TextWidth(kTextSize, family, kAnswer);
  engine.DrawText(0.5f - 0.5f * answerWidth, y, kTextSize, family, kAnswerColor, kAnswer);
}
