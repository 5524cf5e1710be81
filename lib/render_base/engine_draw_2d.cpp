// The 2-D forwarding chain of the engine base and the drawing routines built on it: rectangles
// in one colour, mirrored quadrants, quads and thick lines as screen polygons.

#include <cmath>

#include "core/math/math_utils.hpp"
#include "render_base/engine.hpp"
#include "render_base/texture.hpp"

// Clips nothing of any screen the engine can make (the largest texture edge).
const Rect2D Engine::kFullScreenClip{0.0f, 0.0f, 32768.0f, 32768.0f};

namespace {

// The texture bank's hand-over of a texture for a draw: the levels asked for, at a priority.
MipInfo UseMipmap(Texture* texture, int finest, int coarsest, int priority) {
  // A null texture yields an empty MipInfo, which the callers pass on as an untextured draw.
  if (!texture) return MipInfo{};
  texture->UseMipmap(finest, coarsest, priority);
  // The level handed to the draw is the coarsest one asked for; the callers here pass equal
  // levels, so finest and coarsest coincide.
  return MipInfo{texture, coarsest};
}

// Only mode 2 adds a flag; every other value leaves the flags as they are.
int ModeFlags(int flags, int mode) { return mode == 2 ? flags | Draw2DFlagMode2 : flags; }

ScreenVertex Vertex(float x, float y, float u, float v, PackedColor color) {
  ScreenVertex s;
  s.x = x;
  s.y = y;
  s.u = u;
  s.v = v;
  s.color = color;
  return s;
}

}  // namespace

// ---- The forwarding chain

void Engine::Draw2DMipUI(const MipInfo& mip, PackedColor color, int flags, const Rect2D& rect, const Rect2D& clip) {
  // The clip is converted along with the rectangle, since the next call takes both in screen
  // pixels. The same holds for the other two UI variants.
  Draw2DMip(mip, color, flags, AreaRectToScreen(rect), AreaRectToScreen(clip));
}

void Engine::Draw2DParsExtUI(const Draw2DParamsExt& pars, const Rect2D& rect, const Rect2D& clip) {
  Draw2DParsExt(pars, AreaRectToScreen(rect), AreaRectToScreen(clip));
}

void Engine::Draw2DParsUI(const Draw2DParams& pars, const Rect2D& rect, const Rect2D& clip) {
  Draw2DPars(pars, AreaRectToScreen(rect), AreaRectToScreen(clip));
}

// Packs its loose arguments into the extended parameters, so this path and Draw2DPars meet in
// Draw2DParsExt. Fields not set here, such as the texture coordinates, keep their defaults.
void Engine::Draw2DMip(const MipInfo& mip, PackedColor color, int flags, const Rect2D& rect, const Rect2D& clip) {
  Draw2DParamsExt pars;
  pars.SetColor(color);
  pars.flags = flags;
  pars.texture = mip.texture;
  pars.mipLevel = mip.level;
  Draw2DParsExt(pars, rect, clip);
}

void Engine::Draw2DPars(const Draw2DParams& pars, const Rect2D& rect, const Rect2D& clip) {
  Draw2DParsExt(Draw2DParamsExt::From(pars), rect, clip);
}

// `alpha` replaces the top byte of `rgb`, whatever was there: 0x80102030 with alpha 1.0 becomes
// 0xFF102030. An alpha that converts to zero or less draws nothing.
void Engine::DrawFullScreenAlpha(PackedColor rgb, float alpha) {
  const int a = ToIntFast(alpha * 255.0f);
  if (a <= 0) return;
  // Without the upper limit, 256 would be shifted out of the 32 bits entirely and turn an opaque
  // fill transparent.
  const uint32_t alpha8 = static_cast<uint32_t>(a > 255 ? 255 : a);
  DrawFullScreenColor(PackedColor((rgb.Value() & 0xFFFFFFu) | alpha8 << 24));
}

void Engine::DrawFullScreenColor(PackedColor argb) {
  // The bank's white texture; none until the bank is an engine service.
  Draw2DParams pars;
  pars.SetColor(argb);
  pars.flags = 0x82108;
  const Rect2D screen{0.0f, 0.0f, static_cast<float>(GetWidth2D()), static_cast<float>(GetHeight2D())};
  Draw2DPars(pars, screen, kFullScreenClip);
}

// The texture and flags must be set first, because DrawPoly2D receives only vertices and a clip.
// The Abs variant keeps the same order.
void Engine::DrawTexturedPoly2D(const MipInfo& mip, int flags, const ScreenVertex* vertices, int count,
                                const Rect2D& clip) {
  SetPoly2DTexture(mip, flags);
  DrawPoly2D(vertices, count, clip);
}

void Engine::DrawTexturedPoly2DAbs(const MipInfo& mip, int flags, const ScreenVertex* vertices, int count,
                                   const Rect2D& clip) {
  SetPoly2DTexture(mip, flags);
  DrawPoly2DAbs(vertices, count, clip);
}

// The caller must have called PrepareLineDraw2D before this; it lets a run of lines share one
// preparation. The line's ends are in UI coordinates, but the clip is passed on unconverted.
void Engine::DrawLine2DUINoPrepare(const Line2D& line, PackedColor from, PackedColor to, const Rect2D& clip) {
  DrawLine2D(UICornersToScreen(line), from, to, clip);
}

// As the UI variant, including the need for preparation, but the ends are in area units.
void Engine::DrawLine2DAbsNoPrepare(const Line2D& line, PackedColor from, PackedColor to, const Rect2D& clip) {
  DrawLine2D(AreaCornersToScreen(line), from, to, clip);
}

void Engine::DrawLine2DUI(const Line2D& line, PackedColor from, PackedColor to, const Rect2D& clip) {
  PrepareLineDraw2D();
  DrawLine2DUINoPrepare(line, from, to, clip);
}

void Engine::DrawLine2DAbs(const Line2D& line, PackedColor from, PackedColor to, const Rect2D& clip) {
  PrepareLineDraw2D();
  DrawLine2DAbsNoPrepare(line, from, to, clip);
}

// The ends are already in screen pixels, so they go through without conversion.
void Engine::DrawLine2DPixel(const Line2D& line, PackedColor from, PackedColor to, const Rect2D& clip) {
  PrepareLineDraw2D();
  DrawLine2D(line, from, to, clip);
}

// Prepares once for the whole batch, and not at all when it is empty. The ends are converted from
// area units, as in DrawLine2DAbs. Each entry has both its ends, so consecutive lines need not
// touch.
void Engine::DrawPolyline2DUI(const ColoredLine2D* lines, int count, const Rect2D& clip) {
  if (count <= 0) return;
  PrepareLineDraw2D();
  for (int i = 0; i < count; i++) DrawLine2D(AreaCornersToScreen(lines[i].line), lines[i].from, lines[i].to, clip);
}

void Engine::DrawPolyline2DPixel(const ColoredLine2D* lines, int count, const Rect2D& clip) {
  if (count <= 0) return;
  PrepareLineDraw2D();
  for (int i = 0; i < count; i++) DrawLine2D(lines[i].line, lines[i].from, lines[i].to, clip);
}

// ---- The drawing routines

void Engine::Draw2DOneColor(const MipInfo& mip, PackedColor color, const Rect2D& rect, const Rect2D& clip, int mode) {
  // Rectangle and clip are screen pixels here; Draw2D is the same draw for area units and converts
  // both before calling this.
  Draw2DParams pars;
  pars.SetColor(color);
  pars.texture = mip.texture;
  pars.mipLevel = mip.level;
  pars.flags = ModeFlags(Draw2DFlagsDefault, mode);
  Draw2DPars(pars, rect, clip);
}

void Engine::Draw2D(const MipInfo& mip, PackedColor color, const Rect2D& rect, const Rect2D& clip, int mode) {
  Draw2DOneColor(mip, color, AreaRectToScreen(rect), AreaRectToScreen(clip), mode);
}

namespace {

// The four quadrants of a rectangle with their texture rectangles (u0, v0, u1, v1): the texture
// from the top-left corner, mirrored left to right, top to bottom, and both.
struct Quadrant {
  Rect2D rect;
  float u0, v0, u1, v1;
};

void MirroredQuadrants(const Rect2D& r, float su, float sv, Quadrant (&out)[4]);

// One quadrant's rectangle and its draw parameters, for a texture spread over `rect` as it
// would be on a 1600 x 1200 user interface (scales 1 without a texture).
struct QuadrantDraw {
  Rect2D rect;
  Draw2DParams pars;
};

// Fills `out` for both the rectangle and the polygon path, so they share the same texture mapping.
// The rectangles stay in the units of `rect`, and flags keep the defaults of Draw2DParams.
void MirroredQuadrantDraws(const Engine& engine, Texture* texture, PackedColor color, const Rect2D& rect,
                           QuadrantDraw (&out)[4]) {
  const MipInfo mip = UseMipmap(texture, 0, 0, 100);
  float su = 1.0f;
  float sv = 1.0f;
  if (texture) {
    // Texture widths per area unit. On an area 1600 wide a 256-texel texture gives 1/256; on one
    // 800 wide it gives 1/128, so a rectangle covering the same share of the area shows the same
    // amount of texture.
    su = 1600.0f / (static_cast<float>(engine.UIAreaWidth()) * static_cast<float>(texture->Level0Width()));
    sv = 1200.0f / (static_cast<float>(engine.UIAreaHeight()) * static_cast<float>(texture->Level0Height()));
  }
  Quadrant quadrants[4];
  MirroredQuadrants(rect, su, sv, quadrants);
  for (int i = 0; i < 4; i++) {
    const Quadrant& q = quadrants[i];
    Draw2DParams& pars = out[i].pars;
    pars.SetColor(color);
    pars.texture = mip.texture;
    pars.mipLevel = mip.level;
    pars.u0 = q.u0, pars.v0 = q.v0, pars.u1 = q.u1, pars.v1 = q.v1;
    out[i].rect = q.rect;
  }
}

// Mirroring comes from swapping the ends of a texture range, while the rectangles keep positive
// sizes. With r.w = 512 and su = 1/256, U is 1: the left half runs 0 to 1 and the right half 1 to
// 0. Both halves meet at the same coordinate, so no seam shows, and the outer corners all carry
// the texture's (0, 0).
void MirroredQuadrants(const Rect2D& r, float su, float sv, Quadrant (&out)[4]) {
  const float w = r.w * 0.5f;
  const float h = r.h * 0.5f;
  const float U = r.w * su * 0.5f;
  const float V = r.h * sv * 0.5f;
  out[0] = {{r.x, r.y, w, h}, 0.0f, 0.0f, U, V};
  out[1] = {{r.x + w, r.y, w, h}, U, 0.0f, 0.0f, V};
  out[2] = {{r.x, r.y + h, w, h}, 0.0f, V, U, 0.0f};
  out[3] = {{r.x + w, r.y + h, w, h}, U, V, 0.0f, 0.0f};
}

}  // namespace

// Takes rectangle and clip in area units; Draw2DParsUI converts them to pixels for each quadrant.
void Engine::DrawMirroredQuadrants(Texture* texture, PackedColor color, const Rect2D& rect, const Rect2D& clip) {
  QuadrantDraw draws[4];
  MirroredQuadrantDraws(*this, texture, color, rect, draws);
  for (const QuadrantDraw& d : draws) {
    Draw2DParsUI(d.pars, d.rect, clip);
  }
}

// Converts pixels to area units first because the texture scale is worked out per area unit; the
// pixels come back in Draw2DParsUI.
void Engine::DrawMirroredQuadrantsScreen(Texture* texture, PackedColor color, const Rect2D& rect, const Rect2D& clip) {
  DrawMirroredQuadrants(texture, color, ScreenRectToArea(rect), ScreenRectToArea(clip));
}

// Unlike DrawMirroredQuadrants, it converts neither rectangle nor clip: the quadrant corners reach
// DrawPoly in the units the caller used.
void Engine::DrawMirroredQuadrantsPoly(const PolyViewport* viewport, Texture* texture, PackedColor color,
                                       const Rect2D& rect, const Rect2D& clip, const PolyDrawData* data) {
  QuadrantDraw draws[4];
  MirroredQuadrantDraws(*this, texture, color, rect, draws);
  for (const QuadrantDraw& d : draws) {
    DrawQuadPoly(viewport, Draw2DParamsExt::From(d.pars), d.rect, clip, data);
  }
}

void Engine::DrawQuadPoly(const PolyViewport* viewport, const Draw2DParamsExt& p, const Rect2D& r, const Rect2D& clip,
                          const PolyDrawData* data) {
  // The corners run round the outline from the top left, through top right and bottom right;
  // swapping two would make the quad cross itself. Each carries its own colour and texture
  // coordinates.
  const ScreenVertex vertices[4] = {
      Vertex(r.x, r.y, p.uTL, p.vTL, p.colorTL),
      Vertex(r.x + r.w, r.y, p.uTR, p.vTR, p.colorTR),
      Vertex(r.x + r.w, r.y + r.h, p.uBR, p.vBR, p.colorBR),
      Vertex(r.x, r.y + r.h, p.uBL, p.vBL, p.colorBL),
  };
  DrawPoly(MipInfo{p.texture, p.mipLevel}, vertices, 4, clip, p.flags, DefaultDrawMaterial, viewport, data);
}

// Builds a quad around the line by moving both ends sideways, to either side, by the same offset.
void Engine::DrawThickLine(const PolyViewport* viewport, const Line2D& line, PackedColor from, PackedColor to,
                           const Rect2D& clip, float width, int flags, const PolyDrawData* data) {
  // A positive width is in area units and becomes a fraction of the area width: 4 on 1600 gives
  // 0.0025. A negative one is used directly, without its sign, in the line's own units. As `t` is
  // applied on both sides, the full thickness is twice `t`.
  const float t = width > 0.0f ? width / static_cast<float>(UIAreaWidth()) : -width;
  const float dx = line.x2 - line.x1;
  const float dy = line.y2 - line.y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  float ox = t;
  float oy = -t;
  // The offset is the line's direction turned by a right angle, with length |t|: for dx = 3, dy =
  // 4 it is (0.8t, -0.6t). A line of zero length keeps the diagonal offset set above, which avoids
  // dividing by zero.
  if (length > 0.0f) {
    ox = t * dy / length;
    oy = -t * dx / length;
  }
  // u runs along the line and v across it, so a line texture would stretch over its length; the
  // colour passes from `from` to `to` between the ends.
  const ScreenVertex vertices[4] = {
      Vertex(line.x1 - ox, line.y1 - oy, 0.0f, 0.0f, from),
      Vertex(line.x1 + ox, line.y1 + oy, 0.0f, 1.0f, from),
      Vertex(line.x2 + ox, line.y2 + oy, 1.0f, 1.0f, to),
      Vertex(line.x2 - ox, line.y2 - oy, 1.0f, 0.0f, to),
  };
  // The bank's core texture 6 (a soft line); none until the bank is an engine service.
  const MipInfo mip = UseMipmap(nullptr, 1, 1, 100);
  // The fixed flags are joined to the caller's, so a caller can add flags but not remove these.
  DrawPoly(mip, vertices, 4, clip, flags | 0x8C110, DefaultDrawMaterial, viewport, data);
}

// Each line is a separate polygon, so lines sharing an end are not joined at the corner. A count
// of zero or less draws nothing.
void Engine::DrawThickLines(const PolyViewport* viewport, const ColoredLine2D* lines, int count, const Rect2D& clip,
                            float width, int flags, const PolyDrawData* data) {
  for (int i = 0; i < count; i++) DrawThickLine(viewport, lines[i].line, lines[i].from, lines[i].to, clip, width, flags, data);
}
