// Text drawing and measuring: the size choice, the layout walk shared by drawing and measuring,
// screen text, viewport text and text in the world, and the engine's font list.
//
// Every routine walks the same layout (TextLayout::Step): a measured width is the advance the
// drawing moved by, whatever the text holds.

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/strings/language_table.hpp"
#include "core/containers/auto_array.hpp"
#include "core/math/math_utils.hpp"
#include "core/memory/mem_alloc.hpp"
#include "render_base/engine.hpp"
#include "render_base/text_layout.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"

namespace {

// The clip of the UI-coordinate text routines that take none.
constexpr Rect2D kNoTextClip{-1000.0f, -1000.0f, 2000.0f, 2000.0f};
// Formatted text is cut to 2047 bytes plus the terminator. A cut inside a UTF-8 sequence decodes
// as a replacement character.
constexpr int kFormatCapacity = 2048;

TextDrawParams MakeParams(float size, Font* font, PackedColor color, int shadow) {
  TextDrawParams p;
  p.size = size;
  p.font = font;
  p.color = color;
  p.shadow = shadow;
  p.material = DefaultDrawMaterial;
  return p;
}

// Besides the text this checks that the font has at least one size, which lets the callers
// dereference the result of FindNearestSize without a test of their own.
bool HasText(const char* text, const Font* font) { return text && *text && font && font->SizeCount() > 0; }

ScreenVertex Corner(const Point2& p, float u, float v, PackedColor color) {
  ScreenVertex s;
  s.x = p.x;
  s.y = p.y;
  s.u = u;
  s.v = v;
  s.color = color;
  return s;
}

// The bank's answer for the pages of one call, asked once per page (UseMipmap with 0, 0 and
// 100), with the reciprocal size of level 0.
class PageCache {
public:
  struct Entry {
    const Texture* page = nullptr;
    MipInfo mip;
    float invW = 1.0f, invH = 1.0f;
  };
  // Looks at the last page used, then at the filled slots, then asks the bank. Once eight slots
  // are full, further pages take turns in the last one, so a returned entry must not be kept
  // across another Get. The page must not be null, which the callers check.
  const Entry& Get(Texture* page) {
    if (last_ && last_->page == page) return *last_;
    for (int i = 0; i < count_; i++) {
      if (entries_[i].page == page) return *(last_ = &entries_[i]);
    }
    Entry& e = count_ < kSlots ? entries_[count_++] : entries_[kSlots - 1];
    e.page = page;
    e.mip = bank_->UseMipmap(page, 0, 0, 100);
    const int w = page->MipWidth(0), h = page->MipHeight(0);
    // A page whose file gave no size has no texels to map: its glyphs are not drawn.
    if (w <= 0 || h <= 0) e.mip.texture = nullptr;
    // A zero reciprocal avoids a division by zero; such an entry has no texture and is skipped by
    // the drawing.
    e.invW = w > 0 ? 1.0f / static_cast<float>(w) : 0.0f;
    e.invH = h > 0 ? 1.0f / static_cast<float>(h) : 0.0f;
    return *(last_ = &e);
  }

private:
  static constexpr int kSlots = 8;
  // Fetched once when the cache is built; a cache lives for a single drawing call.
  AbstractTextBank* bank_ = CurrentTextBank();
  Entry entries_[kSlots];
  Entry* last_ = nullptr;
  int count_ = 0;
};

Point2 Add(const Point2& a, const Point2& b) { return Point2(a.x + b.x, a.y + b.y); }
Point2 Scale(const Point2& a, float k) { return Point2(a.x * k, a.y * k); }

}  // namespace

// ---- UTF-8 and the layout

int WideText::Decode(const unsigned char*& s, uint16_t units[2]) {
  // Consumes at least one byte on each call, so loops over it come to an end. The caller must test
  // for the terminating zero first, because it would be consumed here as an ordinary character.
  if (*s < 0x80) {
    units[0] = *s++;
    return 1;
  }
  uint32_t cp = 0;
  int more = 0;
  const unsigned char b = *s;
  uint32_t minimum = 0;
  // The lead byte gives the length and the first bits. C0 and C1 could only start overlong forms
  // of ASCII and F5 upwards lies past U+10FFFF, so they fall to the replacement branch, as does a
  // stray continuation byte.
  if (b >= 0xC2 && b <= 0xDF) {
    cp = b & 0x1F, more = 1, minimum = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    cp = b & 0x0F, more = 2, minimum = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    cp = b & 0x07, more = 3, minimum = 0x10000;
  } else {
    units[0] = kReplacementCharacter;
    s++;
    return 1;
  }
  s++;
  int taken = 0;
  // The terminating zero is no continuation byte, so a sequence cut off by the end of the string
  // stops here without reading past it. The bytes E2 82 AC build up 0x2, 0x82 and then 0x20AC.
  while (taken < more && (*s & 0xC0) == 0x80) {
    cp = cp << 6 | (*s & 0x3F);
    s++;
    taken++;
  }
  // A sequence cut short, too long for its value, a surrogate or past U+10FFFF is one
  // replacement character; the bytes that broke it are read afresh.
  if (taken < more || cp < minimum || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    // s already stands on the byte that broke the sequence, so E2 82 41 gives one replacement
    // character and then a normal A.
    units[0] = kReplacementCharacter;
    return 1;
  }
  if (cp >= 0x10000) {
    // Splits the value into a surrogate pair: U+1F600 becomes 0xF600, whose upper bits give 0xD83D
    // and lower ten bits 0xDE00.
    cp -= 0x10000;
    units[0] = static_cast<uint16_t>(0xD800 + (cp >> 10));
    units[1] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
    return 2;
  }
  units[0] = static_cast<uint16_t>(cp);
  return 1;
}

// A null text is taken as an empty one. The result is indexed by 16-bit unit, so a character past
// U+FFFF fills two places.
WideText::WideText(const char* utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
  // A character never takes more 16-bit units than it has bytes.
  chars_.Reserve(static_cast<int>(std::strlen(reinterpret_cast<const char*>(s))));
  uint16_t units[2];
  while (*s) {
    const int n = Decode(s, units);
    for (int k = 0; k < n; k++) chars_.AddFast(units[k]);
  }
}

TextLayout::TextLayout(const FontWithSize& size, const Font& font, bool fixedWidth, float scaleH, bool round)
    : size_(&size), scaleH_(scaleH), fixedWidth_(fixedWidth) {
  // The font's space width and spacing are factors of the width of the letter o, or of the widest
  // glyph for fixed width text and for fonts without an o.
  const Glyph* o = size.GetGlyph('o');
  const float unit = static_cast<float>(fixedWidth || !o ? size.MaxWidth() : o->w);
  space_ = font.SpaceWidth() * unit * scaleH;
  spacing_ = font.Spacing() * unit * scaleH;
  // Rounded after scaling, so that neither the space nor the gap between letters pushes a
  // pixel-exact pen off the pixel grid.
  if (round) {
    space_ = static_cast<float>(ToIntFast(space_));
    spacing_ = static_cast<float>(ToIntFast(spacing_));
  }
}

// ---- The size choice

Engine::FontSizeChoice Engine::ChooseFontSize(const Font* font, float s) const {
  FontSizeChoice choice;
  // Leaves the choice at its defaults. The callers here test HasText first and so can dereference
  // the size.
  if (!font || font->SizeCount() == 0) return choice;
  const float h = static_cast<float>(UIAreaHeight());
  const float w = static_cast<float>(GetWidth2D());
  const float hs = static_cast<float>(GetHeight2D());
  const UIArea& area = GetUIArea();
  const float den = hs * area.fovLeft;
  // The horizontal stretch needed for the field of view: 1920x1080 with fovTop 0.75 and fovLeft
  // 1.3333 gives about 1, with fovLeft 1 about 1.33. A zero denominator counts as no stretch.
  const float a = den > 0.0f ? w * area.fovTop / den : 1.0f;
  const float g = s * a * h;
  const float e = s * h;
  const float lo = std::min(g, e);
  const float hi = std::max(g, e);
  // Within seven percent of square the stretch is dropped, so that glyphs can be drawn texel for
  // pixel.
  if (a >= 0.93f && a <= 1.07f) {
    FontWithSize* candidate = font->FindExactSize(lo);
    if (!candidate) candidate = font->FindNearestSize(hi);
    const float ch = static_cast<float>(candidate->Height());
    // A size is used unscaled if it is within 1.3 pixels of the wanted height or less than a tenth
    // below it. For 23.76 wanted pixels, 24 passes; 20 is offered by FindExactSize but is 3.76
    // short against a limit of 2.38, so it is scaled below.
    if (std::fabs(ch - lo) < 1.3f || (ch < lo && lo - ch < 0.1f * lo)) {
      choice.size = candidate;
      choice.pixelExact = true;
      return choice;
    }
  }
  // Sizes are picked by the larger of the two heights and scaled from there: a 20 pixel size for
  // 23.76 pixels gets scaleV 1.188. The division relies on Font::Load leaving out sizes with a
  // height below 1.
  choice.size = font->FindNearestSize(hi);
  choice.scaleV = s * h / static_cast<float>(choice.size->Height());
  choice.scaleH = choice.scaleV * a;
  return choice;
}

// ---- Screen text

void Engine::DrawTextPixelsClipped(const Point2& pos, const Rect2D& clip, const TextDrawParams& p, const char* text) {
  if (!HasText(text, p.font)) return;
  const FontSizeChoice choice = ChooseFontSize(p.font, p.size);
  const FontWithSize& size = *choice.size;
  float x = pos.x;
  float y = pos.y;
  Rect2D c = clip;
  // Fonts of these versions are drawn with one extra texel row above and column to the left of
  // each glyph, but only when unscaled.
  const bool widened = choice.pixelExact && size.Version() >= 0x100;
  if (choice.pixelExact) {
    x = static_cast<float>(ToIntFast(x + 0.5f));
    y = static_cast<float>(ToIntFast(y + 0.5f));
    const float cx = static_cast<float>(ToIntFast(c.x + 0.5f));
    const float cy = static_cast<float>(ToIntFast(c.y + 0.5f));
    // The size absorbs what the corner moved by, so the right and bottom edges stay put: a corner
    // moved left by 0.4 makes the clip 0.4 wider.
    c.w += c.x - cx;
    c.h += c.y - cy;
    c.x = cx;
    c.y = cy;
    // One pixel more on each side, so the extra texels of a glyph at the clip's edge are not cut
    // away.
    if (widened) c = Rect2D{c.x - 1.0f, c.y - 1.0f, c.w + 2.0f, c.h + 2.0f};
  }
  // The scale and rounding passed here must match those in TextWidthParams, or centred and
  // right-aligned text drifts from its measured width.
  const TextLayout layout(size, *p.font, p.fixedWidth, choice.scaleH, choice.pixelExact);
  Draw2DParams pars;
  pars.SetColor(p.color);
  // Of the shadow values only 2 has an effect here.
  pars.flags = kTextDrawFlags | (p.shadow == 2 ? Draw2DFlagMode2 : 0);
  PageCache pages;
  const float edge = widened ? 1.0f : 0.0f;
  // The characters are decoded as they are drawn (no 16-bit copy of the text), with the
  // units WideText would hold.
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  uint16_t units[2];
  int count = 0, next = 0;
  for (;;) {
    // Holds the one or two units of the current character. Both halves of a surrogate pair go
    // through Step separately, just as the measuring does with WideText.
    if (next == count) {
      if (!*s) break;
      if (*s < 0x80) {
        units[0] = *s++;
        count = 1;
      } else {
        count = WideText::Decode(s, units);
      }
      next = 0;
    }
    const Glyph* glyph = nullptr;
    const float step = layout.Step(units[next++], glyph);
    // Characters without a page and pages without a usable level are not drawn, yet the pen still
    // moves on below, which keeps the rest of the text in place.
    if (glyph && glyph->page) {
      const PageCache::Entry& page = pages.Get(glyph->page);
      if (page.mip.texture && page.mip.level >= 0) {
        pars.texture = page.mip.texture;
        pars.mipLevel = page.mip.level;
        // The edge widens the texture window and the rectangle alike. A glyph at x 10 with width 8
        // and edge 1 reads texels 9 to 18 into a rectangle 9 pixels wide, still one texel per
        // pixel.
        pars.u0 = (glyph->x - edge) * page.invW;
        pars.v0 = (glyph->y - edge) * page.invH;
        pars.u1 = static_cast<float>(glyph->x + glyph->w) * page.invW;
        pars.v1 = static_cast<float>(glyph->y + glyph->h) * page.invH;
        const Rect2D rect{x - edge, y - edge, glyph->w * choice.scaleH + edge, glyph->h * choice.scaleV + edge};
        Draw2DPars(pars, rect, c);
      }
    }
    x += step;
  }
}

void Engine::DrawTextPixels(const Point2& pos, const TextDrawParams& p, const char* text) {
  DrawTextPixelsClipped(pos, kFullScreenClip, p, text);
}

// The arguments are expanded once and the result is passed on as plain text, so percent signs in
// it are not interpreted again.
void Engine::DrawTextPixelsF(const Point2& pos, const TextDrawParams& p, const char* format, ...) {
  char buffer[kFormatCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  DrawTextPixels(pos, p, buffer);
}

void Engine::DrawTextPixelsAt(const Point2& pos, float size, Font* font, PackedColor color, const char* text,
                              int shadow) {
  DrawTextPixels(pos, MakeParams(size, font, color, shadow), text);
}

void Engine::DrawTextPixelsAtF(const Point2& pos, float size, Font* font, PackedColor color, int shadow,
                               const char* format, ...) {
  char buffer[kFormatCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  DrawTextPixelsAt(pos, size, font, color, buffer, shadow);
}

// Position and clip are turned into pixels here; the text size stays a fraction of the UI area's
// height, which ChooseFontSize multiplies out.
void Engine::DrawTextUI(const Point2& pos, const Rect2D& clip, const TextDrawParams& p, const char* text) {
  DrawTextPixelsClipped(UIToScreen(pos), UIRectToScreen(clip), p, text);
}

void Engine::DrawText(const Point2& pos, float size, Font* font, PackedColor color, const char* text, int shadow) {
  DrawTextUI(pos, kNoTextClip, MakeParams(size, font, color, shadow), text);
}

void Engine::DrawTextF(const Point2& pos, float size, Font* font, PackedColor color, int shadow, const char* format,
                       ...) {
  char buffer[kFormatCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  DrawText(pos, size, font, color, buffer, shadow);
}

void Engine::DrawTextClipped(const Point2& pos, float size, Font* font, PackedColor color, const Rect2D& clip,
                             const char* text, int shadow) {
  DrawTextUI(pos, clip, MakeParams(size, font, color, shadow), text);
}

void Engine::DrawTextClippedF(const Point2& pos, float size, Font* font, PackedColor color, const Rect2D& clip,
                              int shadow, const char* format, ...) {
  char buffer[kFormatCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  DrawTextClipped(pos, size, font, color, clip, buffer, shadow);
}

// ---- Measuring

float Engine::TextWidthParams(const TextDrawParams& p, const char* text) const {
  if (p.font && p.font->LangId() == kFontLanguageKorean) LogMessage("%s", "Korean support needs to be reworked");
  // The area's width is the divisor at the end, so an area without width measures as 0.
  if (!HasText(text, p.font) || UIAreaWidth() <= 0) return 0.0f;
  const FontSizeChoice choice = ChooseFontSize(p.font, p.size);
  const TextLayout layout(*choice.size, *p.font, p.fixedWidth, choice.scaleH, choice.pixelExact);
  const WideText wide(text);
  // Summed in the order the drawing moves its pen, so the two agree to the last bit.
  float width = 0.0f;
  for (int i = 0; i < wide.Size(); i++) {
    const Glyph* glyph = nullptr;
    width += layout.Step(wide[i], glyph);
  }
  // Back to UI units: 170 pixels in an area 850 wide give 0.2.
  return width / static_cast<float>(UIAreaWidth());
}

float Engine::TextWidth(float size, const Font* font, const char* text) const {
  // The parameters want a mutable font, but measuring does not change it; colour and shadow have
  // no influence on the width.
  return TextWidthParams(MakeParams(size, const_cast<Font*>(font), PackedColor(0xFF000000u), 0), text);
}

float Engine::TextWidthF(float size, const Font* font, const char* format, ...) const {
  char buffer[kFormatCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return TextWidth(size, font, buffer);
}

Vector3 Engine::TextWidth3D(const Vector3& direction, const Font* font, const char* text) const {
  if (!HasText(text, font)) return Vector3(0.0f, 0.0f, 0.0f);
  // The same size choice and steps as in DrawText3D, so the measured vector matches the drawn
  // line.
  const FontWithSize& size = *font->FindNearestSize(48.0f);
  const TextLayout layout(size, *font, false, 1.0f, false);
  const WideText wide(text);
  float width = 0.0f;
  for (int i = 0; i < wide.Size(); i++) width += layout.Step3D(wide[i]);
  // The direction vector stands for one font height, so the pixel sum is divided by the height of
  // the size used.
  return direction * (width / static_cast<float>(size.Height()));
}

// ---- Viewport text

namespace {

// Glyph quads along r (one font pixel along the line) and d (one font pixel down).
void DrawGlyphRun(Engine& engine, const PolyViewport* viewport, Point2 pen, const Point2& r, const Point2& d,
                  const TextLayout& layout, const TextDrawParams& p, const char* text, const Rect2D& clip,
                  const PolyDrawData* data) {
  // Works for slanted text, since each glyph is a parallelogram spanned by r and d and the pen
  // moves along r alone. The layout's steps are font pixels, which r converts to viewport units.
  PageCache pages;
  const WideText wide(text);
  const int flags = p.extraFlags | kTextDrawFlags;
  for (int i = 0; i < wide.Size(); i++) {
    const Glyph* glyph = nullptr;
    const float step = layout.Step(wide[i], glyph);
    if (glyph && glyph->page) {
      const PageCache::Entry& page = pages.Get(glyph->page);
      const MipInfo mip = page.mip;
      if (mip.texture && mip.level >= 0) {
        const float u0 = glyph->x * page.invW, v0 = glyph->y * page.invH;
        const float u1 = static_cast<float>(glyph->x + glyph->w) * page.invW;
        const float v1 = static_cast<float>(glyph->y + glyph->h) * page.invH;
        const Point2 across = Scale(r, glyph->w);
        const Point2 down = Scale(d, glyph->h);
        // The corners run from the top left along the line, then down and back, each with its
        // matching texture corner.
        const ScreenVertex quad[4] = {Corner(pen, u0, v0, p.color), Corner(Add(pen, across), u1, v0, p.color),
                                      Corner(Add(Add(pen, across), down), u1, v1, p.color),
                                      Corner(Add(pen, down), u0, v1, p.color)};
        engine.DrawPoly(mip, quad, 4, clip, flags, p.material, viewport, data);
      }
    }
    pen = Add(pen, Scale(r, step));
  }
}

}  // namespace

void Engine::DrawTextInViewportAlong(const PolyViewport* viewport, const Point2& pos, const Point2& direction,
                                     const Point2& down, const TextDrawParams& p, const char* text, const Rect2D& clip,
                                     const PolyDrawData* data) {
  if (!HasText(text, p.font)) return;
  const FontWithSize& size = *p.font->FindNearestSize(48.0f);
  // Direction and down each describe one font height; dividing by the height gives the vectors for
  // one font pixel. The size in the parameters plays no part here.
  const float k = 1.0f / static_cast<float>(size.Height());
  const TextLayout layout(size, *p.font, p.fixedWidth, 1.0f, false);
  DrawGlyphRun(*this, viewport, pos, Scale(direction, k), Scale(down, k), layout, p, text, clip, data);
}

void Engine::DrawTextInViewport(const PolyViewport* viewport, const Point2& pos, const TextDrawParams& p,
                                const char* text, const Rect2D& clip, const PolyDrawData* data) {
  if (!HasText(text, p.font)) return;
  const FontSizeChoice choice = ChooseFontSize(p.font, p.size);
  float across = 0.0f, vertical = 0.0f;
  if (choice.pixelExact) {
    // One font pixel covers one screen pixel across. The vertical step assumes a 4:3 area: at 792
    // by 594 pixels, 4/3 of 1/792 is exactly 1/594.
    across = 1.0f / static_cast<float>(UIAreaWidth());
    vertical = across * 4.0f / 3.0f;
  } else {
    // Otherwise the glyph is scaled to the wanted size: 0.04 with a 20 pixel font gives 0.002 down
    // and 0.0015 across per font pixel.
    vertical = p.size / static_cast<float>(choice.size->Height());
    across = vertical * 0.75f;
  }
  // The layout stays in font pixels with scale 1, because the two step vectors already carry the
  // scaling.
  const TextLayout layout(*choice.size, *p.font, p.fixedWidth, 1.0f, choice.pixelExact);
  DrawGlyphRun(*this, viewport, pos, Point2(across, 0.0f), Point2(0.0f, vertical), layout, p, text, clip, data);
}

void Engine::DrawTextInViewportSized(const PolyViewport*, const Point2&, float, float, const TextDrawParams&,
                                     const char*, const Rect2D&, const PolyDrawData*) {
  LogMessage("%s", "Obsolete, sizeH and sizeW calculation missing");
}

// ---- Text in the world

void Engine::DrawText3D(int context, const Vector3& start, const Vector3& up, const Vector3& right, int materialFlags,
                        const Font* font, PackedColor color, const char* text, float clipStart, float topCrop,
                        float clipEnd, float heightLimit) {
  if (!HasText(text, font)) return;
  const FontWithSize& size = *font->FindNearestSize(48.0f);
  const float h = static_cast<float>(size.Height());
  const TextLayout layout(size, *font, false, 1.0f, false);
  const uint32_t argb = color.Value();
  // Splits the packed colour, alpha in the top byte, into fractions from 0 to 1.
  const Color tint(static_cast<float>(argb >> 16 & 0xFF) / 255.0f, static_cast<float>(argb >> 8 & 0xFF) / 255.0f,
                   static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
  const WideText wide(text);
  float pen = 0.0f;  // font heights along the line
  for (int i = 0; i < wide.Size(); i++) {
    const int c = wide[i];
    // The space and the no-break space are never drawn but still advance the pen.
    const Glyph* glyph = c != 32 && c != 160 ? size.GetGlyph(c) : nullptr;
    const float step = layout.Step3D(c) / h;
    if (glyph && glyph->page && glyph->w > 0) {
      const float span = glyph->w / h;
      // clipStart and clipEnd are distances along the line in font heights. Glyphs wholly outside
      // are skipped while the pen goes on, so clipping does not shift the text.
      if (clipStart <= pen + span && clipEnd > pen) {
        const float left = std::max(pen, clipStart);
        const float rightEdge = std::min(pen + span, clipEnd);
        // The crop and the height limit are given in font heights and turned into font pixels,
        // kept within the glyph. A crop as deep as the glyph leaves bottom equal to top, and the
        // test below drops it.
        const float top = std::min(topCrop * h, static_cast<float>(glyph->h));
        const float bottom = std::min(static_cast<float>(glyph->h), top + heightLimit * h);
        Texture* page = glyph->page;
        const float wt = static_cast<float>(page->MipWidth(0));
        const float ht = static_cast<float>(page->MipHeight(0));
        if (rightEdge > left && bottom > top && wt > 0.0f && ht > 0.0f) {
          // The texture is trimmed along with the quad. With h 48, a glyph at texel 100, pen 2 and
          // left 2.25, the quad starts at texel 112.
          const float u0 = (glyph->x + (left - pen) * h) / wt;
          const float u1 = (glyph->x + (rightEdge - pen) * h) / wt;
          const float v0 = (glyph->y + top) / ht;
          const float v1 = (glyph->y + bottom) / ht;
          TextQuad3D quad;
          // The start point is the top of the line: the rows go down from it by subtracting up.
          // Both right and up stand for one font height.
          const Vector3 l = start + right * left, r = start + right * rightEdge;
          const Vector3 t = up * (top / h), b = up * (bottom / h);
          quad.corner[0] = l - t;
          quad.corner[1] = r - t;
          quad.corner[2] = r - b;
          quad.corner[3] = l - b;
          const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
          for (int k = 0; k < 4; k++) quad.u[k] = us[k], quad.v[k] = vs[k];
          DrawTextQuad3D(context, quad, page, tint, materialFlags);
        }
      }
    }
    pen += step;
  }
}

// ---- The font list and the least-form text calls

Ref<Font> Engine::LoadFont(const FontID& id) {
  if (id.IsNull()) return Ref<Font>();
  char lowered[256];
  // The lowered name serves for both the lookup and the load; names are cut to 255 bytes.
  std::snprintf(lowered, sizeof lowered, "%s", id.name.CStr());
  ToLowerInPlace(lowered);
  if (Font* known = FindLoadedFont(lowered)) return Ref<Font>(known);
  Ref<Font> font(new Font());
  font->Load(lowered);
  font->SetLangId(id.langId);
  // Kept in the list even if no size was loaded, so a missing family is not loaded again on each
  // call. HasText then turns its drawing into nothing.
  fonts_.Add(font);
  return font;
}

// Returns a plain pointer; the list holds the reference that keeps the font alive.
Font* Engine::FindLoadedFont(const char* name) const {
  if (!name) return nullptr;
  for (int i = 0; i < fonts_.Size(); i++) {
    if (CompareNoCase(fonts_[i]->Name().CStr(), name) == 0) return fonts_[i].GetRef();
  }
  return nullptr;
}

void Engine::DrawText(float x, float y, float size, const char* font, uint32_t argb, const char* text) {
  if (!font || !*font) return;
  // Found by a search of the font list after the first load. The local reference holds the font
  // until the text is drawn.
  const Ref<Font> family = LoadFont(FontID{RStringCT(font), GetLanguageId()});
  DrawText(Point2(x, y), size, family.GetRef(), PackedColor(argb), text, 0);
}

float Engine::TextWidth(float size, const char* font, const char* text) const {
  if (!font || !*font) return 0.0f;
  // A text is often measured before it is first drawn (to centre it): the family loads here as
  // the drawing would load it, so both see the same font.
  const Ref<Font> family = const_cast<Engine*>(this)->LoadFont(FontID{RStringCT(font), GetLanguageId()});
  return TextWidth(size, static_cast<const Font*>(family.GetRef()), text);
}

void Engine::DrawTextRect(float x, float y, float w, float h, float size, const char* font, uint32_t argb,
                          const char* text) {
  if (!font || !*font) return;
  const Ref<Font> family = LoadFont(FontID{RStringCT(font), GetLanguageId()});
  // The rectangle gives both the starting corner and the clip; text that does not fit is cut and
  // not wrapped.
  DrawTextClipped(Point2(x, y), size, family.GetRef(), PackedColor(argb), Rect2D{x, y, w, h}, text, 0);
}
