// The multiplayer score table on the in-game screen: the ten rows shown (the local player's
// always among them) and, with more than one side present, the sides' sums below.

#include <algorithm>
#include <cstdio>
#include <string>

#include "config/tree/service_functions.hpp"
#include "render_base/engine.hpp"
#include "render_base/texture.hpp"
#include "sim/ai/stats/ai_stats.hpp"
#include "sim/ai/targets/target_normal.hpp"

namespace {

// Paints the score table in two blocks: one line per shown row under a title of icons, then one
// line per side. DrawMPTable first sums every row by side, then hands positions and colours to
// TablePainter, which lays out the columns once and draws backgrounds, texts and lines. Layout
// values are fractions of the screen, and the painter multiplies them by the 2D size for
// rectangles and lines but not for text. Later drawing covers earlier drawing, so backgrounds come
// first, then highlights and texts, then lines.
constexpr float kRowHeight = 0.04516129f;
constexpr float kTitleTop = 0.15f;
constexpr float kSidesTop = 0.66935486f;
constexpr int kRowsShown = 10;
constexpr int kColumns = 8;
constexpr float kNameIndent = 0.008f;

PackedColor WithAlpha(PackedColor color, float alpha) {
  // Scales the colour's own alpha, so a half-transparent style colour stays fainter than an opaque
  // one: 128 at alpha 0.5 gives 64. The clamp keeps the value in a byte's range before the cast,
  // and the 0.5 added below rounds instead of cutting off.
  const float a = std::clamp(static_cast<float>(color.A8()) * alpha, 0.0f, 255.0f);
  return PackedColor(color.R8(), color.G8(), color.B8(), static_cast<uint8_t>(a + 0.5f));
}

// The counters of one line of either table: kills of infantry, soft, armour and aircraft,
// deaths and total (player kills are summed but not shown).
struct Sums {
  int infantry = 0, soft = 0, armour = 0, air = 0, players = 0, deaths = 0, total = 0;
  void Add(const AIStatsMPRow& row) {
    infantry += row.killsInfantry;
    soft += row.killsSoft;
    armour += row.killsArmor;
    air += row.killsAir;
    players += row.killsPlayers;
    deaths += row.killed;
    // The total is taken from the row as it stands, not worked out from the counters added above.
    total += row.total;
  }
};

// Keeps references to the engine and the style, so both must outlive it. Column edges and screen
// size are copied at construction, so later changes to the style's widths would not move the
// columns.
class TablePainter {
public:
  TablePainter(Engine& engine, const MPTableStyle& style, float alpha)
      : engine_(engine), style_(style), alpha_(alpha),
        width_(static_cast<float>(engine.GetWidth2D())), height_(static_cast<float>(engine.GetHeight2D())) {
    // Centres the table: a width of 0.8 leaves 0.1 on either side. Row fills and horizontal lines
    // use tableWidth while columns add up their own widths, so the two must agree for the edges to
    // meet.
    left_ = (1.0f - style.tableWidth) * 0.5f;
    float x = left_;
    for (int c = 0; c < kColumns; c++) {
      columnLeft_[c] = x;
      x += style.width[c];
    }
  }

  PackedColor SideColor(int side) const {
    switch (side) {
      case TEast: return style_.colorEast;
      case TWest: return style_.colorWest;
      case TGuerrila: return style_.colorRes;
      case TCivilian: return style_.colorCiv;
      // Any other side value gets the table's general colour, the one Lines uses too.
      default: return style_.color;
    }
  }

  void Fill(float x, float y, float w, float h, PackedColor color) {
    Draw2DParams pars;
    pars.SetColor(WithAlpha(color, alpha_));
    const Rect2D rect{x * width_, y * height_, w * width_, h * height_};
    engine_.Draw2DPars(pars, rect, Screen());
  }

  void ColumnBackgrounds(float top, int rows) {
    // The callers count the title line in `rows` when the block has one.
    for (int c = 0; c < kColumns; c++) Fill(columnLeft_[c], top, style_.width[c], rows * kRowHeight, style_.colorBg[c]);
  }

  void Title(float top) {
    Fill(left_, top, style_.tableWidth, kRowHeight, style_.colorTitleBg);
    for (int c = 0; c < kColumns; c++) {
      const auto* texture = static_cast<Texture*>(style_.pictureTexture[c].GetRef());
      // A column without a picture keeps an empty title cell; the height test also prevents a
      // division by zero in the aspect.
      if (!texture || texture->Level0Height() <= 0) continue;
      const float aspect = static_cast<float>(texture->Level0Width()) / static_cast<float>(texture->Level0Height());
      // Width is a fraction of the screen's width and height one of its height, so 0.75 corrects
      // for a 4:3 screen: at 800 by 600 a square picture comes out about 27.1 by 27.1 pixels.
      const float w = 0.75f * kRowHeight * aspect;
      Draw2DParams pars;
      pars.texture = const_cast<Texture*>(texture);
      pars.SetColor(PackedColor(0xFFFFFFFFu));
      const Rect2D rect{(columnLeft_[c] + (style_.width[c] - w) * 0.5f) * width_, top * height_, w * width_,
                        kRowHeight * height_};
      engine_.Draw2DPars(pars, rect, Screen());
    }
  }

  // A number centred in its column; 0 stays blank unless `always`.
  void Number(int column, float top, int value, PackedColor color, bool always) {
    if (value == 0 && !always) return;
    // Large enough for the longest int, "-2147483648", which takes 12 characters with its
    // terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    const float size = style_.size;
    // The measured width is in the same screen fractions as the columns, so the text position
    // needs no scaling by width_.
    const float w = engine_.TextWidth(size, style_.font.CStr(), text);
    const float x = columnLeft_[column] + (style_.width[column] - w) * 0.5f;
    engine_.DrawText(x, top + (kRowHeight - size) * 0.5f, size, style_.font.CStr(), WithAlpha(color, alpha_).Value(),
                     text);
  }

  // The name at 0.8 of the size, indented and clipped to its column, on the full size's line.
  // A player's name is lowered to stay centred on the line; a side's keeps the full size's top.
  void Name(float top, const char* name, PackedColor color, bool lowered) {
    const float size = 0.8f * style_.size;
    const float y = top + (kRowHeight - style_.size) * 0.5f + (lowered ? 0.1f * style_.size : 0.0f);
    // The indent is taken off the width as well, so the clipping edge stays at the column's right
    // border.
    engine_.DrawTextRect(columnLeft_[1] + kNameIndent, y, style_.width[1] - kNameIndent, size, size,
                         style_.font.CStr(), WithAlpha(color, alpha_).Value(), name);
  }

  // Fills columns 2 to 7 only. Place and name are drawn by the caller, which is why a side's line
  // has an empty first column.
  void Counters(float top, const Sums& sums, PackedColor color) {
    Number(2, top, sums.infantry, color, false);
    Number(3, top, sums.soft, color, false);
    Number(4, top, sums.armour, color, false);
    Number(5, top, sums.air, color, false);
    Number(6, top, sums.deaths, color, false);
    Number(7, top, sums.total, color, false);
  }

  // Horizontal lines at `top` and under each of `rows` rows; vertical lines at the left edge
  // and the right edge of every column (two, a pixel either side, for a double line).
  void Lines(float top, int rows) {
    const PackedColor color = WithAlpha(style_.color, alpha_);
    const float x1 = left_ * width_;
    const float x2 = (left_ + style_.tableWidth) * width_;
    // One line more than there are rows, so that the last row is closed at the bottom.
    for (int r = 0; r <= rows; r++) {
      const float y = (top + r * kRowHeight) * height_;
      engine_.DrawLine2D(Line2D{x1, y, x2, y}, color, color, Screen());
    }
    const float y1 = top * height_;
    const float y2 = (top + rows * kRowHeight) * height_;
    engine_.DrawLine2D(Line2D{x1, y1, x1, y2}, color, color, Screen());
    for (int c = 0; c < kColumns; c++) {
      const float x = (columnLeft_[c] + style_.width[c]) * width_;
      if (style_.doubleLine[c]) {
        engine_.DrawLine2D(Line2D{x - 1.0f, y1, x - 1.0f, y2}, color, color, Screen());
        engine_.DrawLine2D(Line2D{x + 1.0f, y1, x + 1.0f, y2}, color, color, Screen());
      } else {
        engine_.DrawLine2D(Line2D{x, y1, x, y2}, color, color, Screen());
      }
    }
  }

  float Left() const { return left_; }

private:
  // The clip rectangle given to the engine: the whole 2D screen, in pixels.
  Rect2D Screen() const { return Rect2D{0.0f, 0.0f, width_, height_}; }

  Engine& engine_;
  const MPTableStyle& style_;
  float alpha_;
  float width_, height_;
  float left_ = 0.0f;
  float columnLeft_[kColumns] = {};
};

}  // namespace

// Draws the current rows in the order they are stored and does not sort them.
void AIStatsMission::DrawMPTable(Engine& engine, float alpha) {
  // Sides' sums, and how many sides are present.
  Sums sides[4];
  bool present[4] = {};
  for (int i = 0; i < rows_.Size(); i++) {
    if (!rows_[i]) continue;
    // The side is used as an index into the four-element arrays, so a row with any other side is
    // left out of the sums, though it can still appear in the upper table.
    const int side = rows_[i]->side;
    if (side < TEast || side > TCivilian) continue;
    sides[side].Add(*rows_[i]);
    present[side] = true;
  }
  int sidesPresent = 0;
  for (bool p : present) sidesPresent += p ? 1 : 0;
  // Must come before the painter is built, because its constructor reads the column widths from
  // the style.
  if (!style_.loaded) LoadMPTableColumns();

  const int ownId = GAIStatsWorld().playerId();
  int ownSide = -1;
  TablePainter painter(engine, style_, alpha);
  // With no rows at all this is 0, and only the title line is drawn.
  const int shown = std::min(kRowsShown, rows_.Size());
  painter.ColumnBackgrounds(kTitleTop, shown + 1);
  painter.Title(kTitleTop);
  for (int i = 0; i < shown; i++) {
    const AIStatsMPRow& row = *rows_[i];
    const float top = kTitleTop + (i + 1) * kRowHeight;
    // A row with player id 1 is never highlighted, even when it matches the local id. ownSide then
    // stays -1, so no side's line is highlighted below either.
    if (row.dpid == ownId && ownId != 1) {
      painter.Fill(painter.Left(), top, style_.tableWidth, kRowHeight, style_.colorSelected);
      ownSide = row.side;
    }
    const PackedColor color = painter.SideColor(row.side);
    // The place is drawn even when it is 0, unlike the counters.
    painter.Number(0, top, row.place, color, true);
    painter.Name(top, row.name.CStr(), color, true);
    // A sum over a single row lets player lines and side lines share Counters.
    Sums sums;
    sums.Add(row);
    painter.Counters(top, sums, color);
  }
  painter.Lines(kTitleTop, shown + 1);

  // With a single side its sums would have nothing to be compared with, so the lower block is left
  // out.
  if (sidesPresent <= 1) return;
  // The display order, which differs from the index order of `sides`; kNames runs parallel to it
  // and must be changed together with it.
  static const int kOrder[4] = {TWest, TEast, TGuerrila, TCivilian};
  static const char* const kNames[4] = {"STR_WEST", "STR_EAST", "STR_GUERRILA", "STR_CIVILIAN"};
  painter.ColumnBackgrounds(kSidesTop, sidesPresent);
  int line = 0;
  for (int k = 0; k < 4; k++) {
    const int side = kOrder[k];
    if (!present[side]) continue;
    const float top = kSidesTop + line * kRowHeight;
    if (side == ownSide) painter.Fill(painter.Left(), top, style_.tableWidth, kRowHeight, style_.colorSelected);
    const PackedColor color = painter.SideColor(side);
    painter.Name(top, GLocalizeStringFunctions->Localize(kNames[k]).CStr(), color, false);
    painter.Counters(top, sides[side], color);
    line++;
  }
  painter.Lines(kSidesTop, sidesPresent);
}
