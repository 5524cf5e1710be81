// The open action menu's box and rows.

#include "ingame_ui/action_menu_drawing.hpp"

#include <algorithm>

#include "config/main/config_value_helpers.hpp"
#include "config/tree/param_entry.hpp"
#include "ingame_ui/action_menu.hpp"
#include "render_base/engine.hpp"

namespace {

// The box round the text and the text's inset from it (UI-area fractions).
constexpr float kBorder = 0.008f;

PackedColor Faded(PackedColor colour, float alpha) {
  const float a = static_cast<float>(colour.Value() >> 24) * std::clamp(alpha, 0.0f, 1.0f);
  return PackedColor((colour.Value() & 0x00FFFFFFu) | (static_cast<uint32_t>(a + 0.5f) << 24));
}

void ReadColour(const ParamEntryPtr& cls, const char* key, PackedColor& colour) {
  const ParamEntryPtr e = cls->FindEntry(key);
  if (e.NotNull() && !e->IsClass()) colour = GetPackedColor(*e);
}

void ReadFloat(const ParamEntryPtr& cls, const char* key, float& value) {
  const ParamEntryPtr e = cls->FindEntry(key);
  if (e.NotNull() && !e->IsClass()) value = e->GetFloat();
}

// A box in UI-area fractions filled with one colour.
void FillBox(Engine& engine, float left, float top, float width, float height, PackedColor colour) {
  const Point2 a = engine.UIToScreen(Point2(left, top));
  const Point2 b = engine.UIToScreen(Point2(left + width, top + height));
  const Rect2D rect{a.x, a.y, b.x - a.x, b.y - a.y};
  const Rect2D screen{0.0f, 0.0f, static_cast<float>(engine.GetWidth2D()), static_cast<float>(engine.GetHeight2D())};
  engine.Draw2DOneColor(MipInfo{}, colour, rect, screen, 0);
}

}  // namespace

void ActionMenuLook::Load(const ParamEntryPtr& inGameUI) {
  if (inGameUI.IsNull() || !inGameUI->IsClass()) return;
  const ParamEntryPtr cls = inGameUI->FindEntry("Actions");
  if (cls.IsNull() || !cls->IsClass()) return;
  if (const ParamEntryPtr e = cls->FindEntry("font"); e.NotNull() && !e->IsClass()) font = e->GetValue().CStr();
  ReadFloat(cls, "size", size);
  align = 5;
  if (const ParamEntryPtr e = cls->FindEntry("align"); e.NotNull() && !e->IsClass()) align = e->GetInt();
  ReadFloat(cls, "right", x);
  ReadFloat(cls, "x", x);
  ReadFloat(cls, "bottom", y);
  ReadFloat(cls, "y", y);
  if (const ParamEntryPtr e = cls->FindEntry("rows"); e.NotNull() && !e->IsClass()) rows = e->GetInt();
  ReadColour(cls, "colorBackground", background);
  ReadColour(cls, "colorBackgroundSelected", backgroundSelected);
  ReadColour(cls, "colorText", text);
  ReadColour(cls, "colorSelect", select);
}

ActionMenuWindow ActionMenuRows(int count, int selected, int rows) {
  ActionMenuWindow window;
  if (count <= 0) return window;
  window.shown = std::min(count, std::max(rows, 1));
  window.first = std::max(std::clamp(selected, 0, count - 1) - window.shown + 1, 0);
  return window;
}

void DrawActionMenu(Engine& engine, const ActionMenu& menu, const ActionMenuLook& look, const char* fallbackFont) {
  if (!menu.IsOpen() || menu.Entries().empty()) return;
  const char* family = look.font.empty() ? fallbackFont : look.font.c_str();
  if (!family || !*family) return;
  const float alpha = menu.GetAlpha();
  if (alpha <= 0.01f) return;
  const int count = static_cast<int>(menu.Entries().size());
  const ActionMenuWindow window = ActionMenuRows(count, menu.SelectedRow(), look.rows);
  float width = 0.0f;
  for (int i = window.first; i < window.first + window.shown; i++) {
    width = std::max(width, engine.TextWidth(look.size, family, menu.Entries()[static_cast<size_t>(i)].text.c_str()));
  }
  width += 2.0f * kBorder;
  const float height = look.size * static_cast<float>(window.shown) + 2.0f * kBorder;
  float left = look.x;
  switch (look.align & 3) {
    case 1:
      width = std::min(width, look.x);
      left = look.x - width;
      break;
    case 2:
      width = std::min(width, 1.0f);
      left = look.x - 0.5f * width;
      break;
    default:
      width = std::min(width, 1.0f - look.x);
      break;
  }
  const float top = look.y;
  FillBox(engine, left, top, width, height, Faded(look.background, alpha));
  float y = top + kBorder;
  for (int i = window.first; i < window.first + window.shown; i++) {
    const bool selected = i == menu.SelectedRow();
    if (selected) FillBox(engine, left + kBorder, y, width - 2.0f * kBorder, look.size, Faded(look.backgroundSelected, alpha));
    engine.DrawText(left + kBorder, y, look.size, family, Faded(selected ? look.select : look.text, alpha).Value(),
                    menu.Entries()[static_cast<size_t>(i)].text.c_str());
    y += look.size;
  }
}
