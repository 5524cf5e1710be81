// The end screen's drawing: a dim veil over the whole screen, the title and the way out
// centred on it.

#include "ingame_ui/end_notice.hpp"

#include "render_base/engine.hpp"
#include "render_base/font.hpp"

namespace {

constexpr uint32_t kVeil = 0x80000000u;  // half-transparent black
constexpr uint32_t kTitleColor = 0xFFFFFFFFu;
constexpr uint32_t kWayOutColor = 0xFFC8C8C8u;
constexpr float kTitleSize = 0.08f, kWayOutSize = 0.045f;
constexpr float kTitleTop = 0.40f, kWayOutTop = 0.52f;

void DrawCentred(Engine& engine, const char* family, float top, float size, uint32_t color, const std::string& text) {
  if (text.empty()) return;
  const float width = engine.TextWidth(size, family, text.c_str());
  engine.DrawText(0.5f - 0.5f * width, top, size, family, color, text.c_str());
}

}  // namespace

void DrawEndNotice(Engine& engine, const EndNotice& notice) {
  const Font* font = engine.GetDebugFont();
  if (!font || notice.title.empty()) return;
  // An untextured rectangle over the whole screen, in its pixels.
  const Rect2D screen{0.0f, 0.0f, static_cast<float>(engine.GetWidth2D()), static_cast<float>(engine.GetHeight2D())};
  engine.Draw2DOneColor(MipInfo{}, PackedColor(kVeil), screen, screen, 0);
  const char* family = font->Name().CStr();
  DrawCentred(engine, family, kTitleTop, kTitleSize, kTitleColor, notice.title);
  DrawCentred(engine, family, kWayOutTop, kWayOutSize, kWayOutColor, notice.wayOut);
}
