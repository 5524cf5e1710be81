// The engine's 2-D drawing routines as the recording engine receives them: every routine drawn
// on an 800 x 600 screen with the default UI area (680 x 510 pixels at 60, 45), as golden call
// logs.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "render_base/texture.hpp"

namespace {

using Calls = std::vector<std::string>;

// One row of the golden table: `draw` runs against a fresh recording engine and the shared
// texture, and the engine's whole log must then equal `calls`. The comparison covers the full
// vector, so an extra, missing or reordered call fails the row as surely as a wrong number. `name`
// is used just to label a failure.
struct Case {
  const char* name;
  std::function<void(EngineRecording&, Texture*)> draw;
  Calls calls;
};

// Given as x, y, width, height, so the right edge is 300 and the bottom edge 170. The polygon logs
// show those corner sums, while the `pars2D` logs show the width and height.
const Rect2D kRect{100.0f, 50.0f, 200.0f, 120.0f};
// It starts at 0,0, so a routine that moves the clip by the UI area's corner is easy to spot: the
// log then reads 60,45,400,300, with the size unchanged.
const Rect2D kClip{0.0f, 0.0f, 400.0f, 300.0f};
// The alpha of 0x80 is neither 0 nor full, so a routine that dropped or replaced it would change
// the logged c=80ff0000.
const PackedColor kColor{0x80FF0000u};

// The area's pixels follow from the default `UIArea` on 800 x 600: 0.85 x 800 = 680 and 0.85 x 600
// = 510 for the size, 0.075 x 800 = 60 and 0.075 x 600 = 45 for the corner. A changed default
// would alter the expected numbers of each row that goes through the area.
TEST(EngineDraw2D, RoutinesGiveTheirPrimitiveCalls) {
  const Case cases[] = {
      {"one colour, mode 1 (screen pixels)",
       [](EngineRecording& e, Texture* t) { e.Draw2DOneColor(MipInfo{t, 0}, kColor, kRect, kClip, 1); },
       {"pars2D rect=100,50,200,120 clip=0,0,400,300 flags=8c108 tex=ui.taa/0 c=80ff0000,80ff0000,80ff0000,80ff0000 "
        "uv=0,0|1,0|0,1|1,1"}},
      {"one colour, mode 2 adds the mode bit",
       [](EngineRecording& e, Texture* t) { e.Draw2DOneColor(MipInfo{t, 1}, kColor, kRect, kClip, 2); },
       {"pars2D rect=100,50,200,120 clip=0,0,400,300 flags=1008c108 tex=ui.taa/1 c=80ff0000,80ff0000,80ff0000,80ff0000 "
        "uv=0,0|1,0|0,1|1,1"}},
      {"one colour in UI-area pixels moves both rectangles by the area's corner",
       [](EngineRecording& e, Texture* t) { e.Draw2D(MipInfo{t, 0}, kColor, kRect, kClip, 0); },
       {"pars2D rect=160,95,200,120 clip=60,45,400,300 flags=8c108 tex=ui.taa/0 c=80ff0000,80ff0000,80ff0000,80ff0000 "
        "uv=0,0|1,0|0,1|1,1"}},
      // The 64 x 32 texture: su = 1600 / (680 x 64), sv = 1200 / (510 x 32); U = 200 su / 2,
      // V = 120 sv / 2.
      {"mirrored quadrants at the 1600 x 1200 scale",
       [](EngineRecording& e, Texture* t) { e.DrawMirroredQuadrants(t, kColor, kRect, kClip); },
       {"pars2D rect=160,95,100,60 clip=60,45,400,300 flags=8c108 tex=ui.taa/0 c=80ff0000,80ff0000,80ff0000,80ff0000 "
        "uv=0,0|3.67647,0|0,4.41177|3.67647,4.41177",
        "pars2D rect=260,95,100,60 clip=60,45,400,300 flags=8c108 tex=ui.taa/0 c=80ff0000,80ff0000,80ff0000,80ff0000 "
        "uv=3.67647,0|0,0|3.67647,4.41177|0,4.41177",
        "pars2D rect=160,155,100,60 clip=60,45,400,300 flags=8c108 tex=ui.taa/0 c=80ff0000,80ff0000,80ff0000,80ff0000 "
        "uv=0,4.41177|3.67647,4.41177|0,0|3.67647,0",
        "pars2D rect=260,155,100,60 clip=60,45,400,300 flags=8c108 tex=ui.taa/0 c=80ff0000,80ff0000,80ff0000,80ff0000 "
        "uv=3.67647,4.41177|0,4.41177|3.67647,0|0,0"}},
      {"mirrored quadrants without a texture use scale 1",
       [](EngineRecording& e, Texture*) { e.DrawMirroredQuadrants(nullptr, kColor, kRect, kClip); },
       {"pars2D rect=160,95,100,60 clip=60,45,400,300 flags=8c108 tex=-/0 c=80ff0000,80ff0000,80ff0000,80ff0000 "
        "uv=0,0|100,0|0,60|100,60",
        "pars2D rect=260,95,100,60 clip=60,45,400,300 flags=8c108 tex=-/0 c=80ff0000,80ff0000,80ff0000,80ff0000 "
        "uv=100,0|0,0|100,60|0,60",
        "pars2D rect=160,155,100,60 clip=60,45,400,300 flags=8c108 tex=-/0 c=80ff0000,80ff0000,80ff0000,80ff0000 "
        "uv=0,60|100,60|0,0|100,0",
        "pars2D rect=260,155,100,60 clip=60,45,400,300 flags=8c108 tex=-/0 c=80ff0000,80ff0000,80ff0000,80ff0000 "
        "uv=100,60|0,60|100,0|0,0"}},
      {"mirrored quadrants from screen pixels land where they were given",
       [](EngineRecording& e, Texture*) { e.DrawMirroredQuadrantsScreen(nullptr, kColor, kRect, kClip); },
       {"pars2D rect=100,50,100,60 clip=0,0,400,300 flags=8c108 tex=-/0 c=80ff0000,80ff0000,80ff0000,80ff0000 "
        "uv=0,0|100,0|0,60|100,60",
        "pars2D rect=200,50,100,60 clip=0,0,400,300 flags=8c108 tex=-/0 c=80ff0000,80ff0000,80ff0000,80ff0000 "
        "uv=100,0|0,0|100,60|0,60",
        "pars2D rect=100,110,100,60 clip=0,0,400,300 flags=8c108 tex=-/0 c=80ff0000,80ff0000,80ff0000,80ff0000 "
        "uv=0,60|100,60|0,0|100,0",
        "pars2D rect=200,110,100,60 clip=0,0,400,300 flags=8c108 tex=-/0 c=80ff0000,80ff0000,80ff0000,80ff0000 "
        "uv=100,60|0,60|100,0|0,0"}},
      {"a quad in fan order with its corners' colours and coordinates",
       [](EngineRecording& e, Texture* t) {
         // Only the top-left and bottom-right coordinates are set below. The other two corners
         // keep the defaults of the structure, which the log shows as 1,0 for the top right and
         // 0,1 for the bottom left.
         Draw2DParamsExt p;
         p.texture = t;
         p.mipLevel = 2;
         // Four different colours make the vertex order visible. The log reads 1, 2, 4, 3, which
         // is top left, top right, bottom right, bottom left: round the outline, as a fan needs,
         // and not row by row as the `pars2D` logs list their corners.
         p.colorTL = PackedColor(0xFF000001u), p.colorTR = PackedColor(0xFF000002u);
         p.colorBL = PackedColor(0xFF000003u), p.colorBR = PackedColor(0xFF000004u);
         p.uTL = 0.1f, p.vTL = 0.2f, p.uBR = 0.9f, p.vBR = 0.8f;
         // The polygon routine takes the rectangle as screen pixels: its corners come out at
         // 100,50 and 300,170 with no shift by the UI area, and the clip stays at 0,0.
         e.DrawQuadPoly(nullptr, p, kRect, kClip, nullptr);
       },
       {"drawPoly tex=ui.taa/2 flags=8c108 clip=0,0,400,300 mat=- (100,50,0.5,1 uv=0.1,0.2 c=ff000001) "
        "(300,50,0.5,1 uv=1,0 c=ff000002) (300,170,0.5,1 uv=0.9,0.8 c=ff000004) (100,170,0.5,1 uv=0,1 c=ff000003)"}},
      {"mirrored quadrants as polygons",
       [](EngineRecording& e, Texture*) {
         // The 20 x 10 rectangle splits into quadrants of 10 x 5, and without a texture one pixel
         // is one coordinate unit. The shared centre 10,5 has uv 10,5 in all four polygons and
         // each outer corner has 0,0, so the quadrants meet without a seam.
         e.DrawMirroredQuadrantsPoly(nullptr, nullptr, kColor, Rect2D{0.0f, 0.0f, 20.0f, 10.0f}, kClip, nullptr);
       },
       {"drawPoly tex=-/0 flags=8c108 clip=0,0,400,300 mat=- (0,0,0.5,1 uv=0,0 c=80ff0000) (10,0,0.5,1 uv=10,0 "
        "c=80ff0000) (10,5,0.5,1 uv=10,5 c=80ff0000) (0,5,0.5,1 uv=0,5 c=80ff0000)",
        "drawPoly tex=-/0 flags=8c108 clip=0,0,400,300 mat=- (10,0,0.5,1 uv=10,0 c=80ff0000) (20,0,0.5,1 uv=0,0 "
        "c=80ff0000) (20,5,0.5,1 uv=0,5 c=80ff0000) (10,5,0.5,1 uv=10,5 c=80ff0000)",
        "drawPoly tex=-/0 flags=8c108 clip=0,0,400,300 mat=- (0,5,0.5,1 uv=0,5 c=80ff0000) (10,5,0.5,1 uv=10,5 "
        "c=80ff0000) (10,10,0.5,1 uv=10,0 c=80ff0000) (0,10,0.5,1 uv=0,0 c=80ff0000)",
        "drawPoly tex=-/0 flags=8c108 clip=0,0,400,300 mat=- (10,5,0.5,1 uv=10,5 c=80ff0000) (20,5,0.5,1 uv=0,5 "
        "c=80ff0000) (20,10,0.5,1 uv=0,0 c=80ff0000) (10,10,0.5,1 uv=10,0 c=80ff0000)"}},
      // Width 3.4 on the 680-pixel area: t = 0.005, offset t (dy, -dx) / length.
      {"a thick line, width in UI-area pixels",
       [](EngineRecording& e, Texture*) {
         // The width becomes 3.4 / 680 = 0.005. The line runs straight down with length 1, so the
         // offset is (0.005, 0). The corners are start minus offset, start plus offset, end plus
         // offset, end minus offset, so the quad is 0.01 across: the offset applies to each side.
         // The first colour goes to the two start corners and the second to the end corners.
         e.DrawThickLine(nullptr, Line2D{0.0f, 0.0f, 0.0f, 1.0f}, PackedColor(0xFF0000FFu), PackedColor(0xFF00FF00u),
                         kClip, 3.4f, 1, nullptr);
       },
       {"drawPoly tex=-/0 flags=8c111 clip=0,0,400,300 mat=- (-0.005,0,0.5,1 uv=0,0 c=ff0000ff) (0.005,0,0.5,1 "
        "uv=0,1 c=ff0000ff) (0.005,1,0.5,1 uv=1,1 c=ff00ff00) (-0.005,1,0.5,1 uv=1,0 c=ff00ff00)"}},
      {"a thick line, negative width in the line's units",
       [](EngineRecording& e, Texture*) {
         // A negative width skips the division by the area's width, so -0.5 gives an offset length
         // of 0.5. With dx = 4 and length 4 the offset is 0.5 x (0, -4) / 4 = (0, -0.5). Without
         // dividing by the length it would be (0, -2), and long lines would grow thicker. The mode
         // of 0 here, against 1 in the row above, gives flags ending in 0 and not 1.
         e.DrawThickLine(nullptr, Line2D{0.0f, 0.0f, 4.0f, 0.0f}, PackedColor(0xFF0000FFu), PackedColor(0xFF00FF00u),
                         kClip, -0.5f, 0, nullptr);
       },
       {"drawPoly tex=-/0 flags=8c110 clip=0,0,400,300 mat=- (0,0.5,0.5,1 uv=0,0 c=ff0000ff) (0,-0.5,0.5,1 uv=0,1 "
        "c=ff0000ff) (4,-0.5,0.5,1 uv=1,1 c=ff00ff00) (4,0.5,0.5,1 uv=1,0 c=ff00ff00)"}},
      {"a zero-length thick line still draws a small quad",
       [](EngineRecording& e, Texture*) {
         // Both ends are the same point, so dividing by the length would be 0 / 0 and give NaN
         // corners. The log requires a finite offset of (0.25, -0.25) instead, and one polygon is
         // still sent.
         e.DrawThickLine(nullptr, Line2D{2.0f, 3.0f, 2.0f, 3.0f}, PackedColor(0xFF0000FFu), PackedColor(0xFF00FF00u),
                         kClip, -0.25f, 0, nullptr);
       },
       {"drawPoly tex=-/0 flags=8c110 clip=0,0,400,300 mat=- (1.75,3.25,0.5,1 uv=0,0 c=ff0000ff) (2.25,2.75,0.5,1 "
        "uv=0,1 c=ff0000ff) (2.25,2.75,0.5,1 uv=1,1 c=ff00ff00) (1.75,3.25,0.5,1 uv=1,0 c=ff00ff00)"}},
      {"thick lines, one polygon each; none for a count of 0",
       [](EngineRecording& e, Texture*) {
         // One horizontal and one vertical line, each of length 1, so the offset turns with the
         // direction: (0, -1) for the first and (1, 0) for the second.
         const Engine::ColoredLine2D lines[] = {
             {Line2D{0.0f, 0.0f, 1.0f, 0.0f}, PackedColor(0xFF000001u), PackedColor(0xFF000002u)},
             {Line2D{5.0f, 5.0f, 5.0f, 6.0f}, PackedColor(0xFF000003u), PackedColor(0xFF000004u)},
         };
         // This call must leave no trace: both logged polygons belong to the call after it.
         e.DrawThickLines(nullptr, lines, 0, kClip, -1.0f, 0, nullptr);
         e.DrawThickLines(nullptr, lines, 2, kClip, -1.0f, 0, nullptr);
       },
       {"drawPoly tex=-/0 flags=8c110 clip=0,0,400,300 mat=- (0,1,0.5,1 uv=0,0 c=ff000001) (0,-1,0.5,1 uv=0,1 "
        "c=ff000001) (1,-1,0.5,1 uv=1,1 c=ff000002) (1,1,0.5,1 uv=1,0 c=ff000002)",
        "drawPoly tex=-/0 flags=8c110 clip=0,0,400,300 mat=- (4,5,0.5,1 uv=0,0 c=ff000003) (6,5,0.5,1 uv=0,1 "
        "c=ff000003) (6,6,0.5,1 uv=1,1 c=ff000004) (4,6,0.5,1 uv=1,0 c=ff000004)"}},
      {"lines relative to the UI area, in UI-area pixels and in pixels",
       [](EngineRecording& e, Texture*) {
         // The same clip goes to all three routines and is logged as 0,0,400,300 each time. The
         // line routines move their end points but not the clip, unlike `Draw2D` above.
         const Rect2D clip = kClip;
         // The end points are fractions of the UI area: 0,0 lands on its corner 60,45 and 1,1 on
         // 60 + 680 = 740 and 45 + 510 = 555.
         e.DrawLine2DUI(Line2D{0.0f, 0.0f, 1.0f, 1.0f}, PackedColor(0xFF000001u), PackedColor(0xFF000002u), clip);
         // The end points are pixels counted from the area's corner, so 10,10 becomes 70,55 with
         // no scaling.
         e.DrawLine2DAbs(Line2D{0.0f, 0.0f, 10.0f, 10.0f}, PackedColor(0xFF000001u), PackedColor(0xFF000002u), clip);
         // Screen pixels pass through unchanged. Each single-line call does its own
         // `prepareLines`, hence three of them in the log.
         e.DrawLine2DPixel(Line2D{1.0f, 2.0f, 3.0f, 4.0f}, PackedColor(0xFF000001u), PackedColor(0xFF000002u), clip);
       },
       {"prepareLines", "line2D 60,45 740,555 ff000001 ff000002 clip=0,0,400,300", "prepareLines",
        "line2D 60,45 70,55 ff000001 ff000002 clip=0,0,400,300", "prepareLines",
        "line2D 1,2 3,4 ff000001 ff000002 clip=0,0,400,300"}},
      {"a polyline prepares once; none for a count of 0",
       [](EngineRecording& e, Texture*) {
         const Engine::ColoredLine2D lines[] = {
             {Line2D{0.0f, 0.0f, 1.0f, 0.0f}, PackedColor(0xFF000001u), PackedColor(0xFF000002u)},
             {Line2D{5.0f, 5.0f, 5.0f, 6.0f}, PackedColor(0xFF000003u), PackedColor(0xFF000004u)},
         };
         // A count of 0 must return before the preparation, so the log holds one `prepareLines`
         // and not two.
         e.DrawPolyline2DPixel(lines, 0, kClip);
         // Despite the shared suffix, the points here are not fractions as in `DrawLine2DUI`: x =
         // 1 becomes 61, a shift by the area's corner, where a fraction would have given 740.
         e.DrawPolyline2DUI(lines, 2, kClip);
       },
       {"prepareLines", "line2D 60,45 61,45 ff000001 ff000002 clip=0,0,400,300",
        "line2D 65,50 65,51 ff000003 ff000004 clip=0,0,400,300"}},
  };
  // The reference keeps the texture alive across all rows, which receive just a plain pointer. Its
  // name is what the logs print after `tex=`.
  Ref<Texture> texture(new Texture("ui.taa"));
  // The two sizes differ so that swapped axes show. For the mirrored rows, 100 x 1600 / (680 x 64)
  // = 3.67647 and 60 x 1200 / (510 x 32) = 4.41177.
  texture->SetLevel0Dimensions(64, 32);
  for (const Case& c : cases) {
    // A new engine per row, so that no calls from earlier rows are left in the log.
    EngineRecording engine;
    engine.SetUIAreaRecord(UIArea());
    c.draw(engine, texture.GetRef());
    EXPECT_EQ(engine.Calls(), c.calls) << c.name;
  }
}

// A long texture name keeps its whole line in the log.
TEST(EngineDraw2D, LongLinesAreLoggedWhole) {
  const std::string name = std::string(200, 'n') + ".taa";
  Ref<Texture> texture(new Texture(name.c_str()));
  EngineRecording engine;
  engine.SetUIAreaRecord(UIArea());
  engine.Draw2DOneColor(MipInfo{texture.GetRef(), 0}, kColor, kRect, kClip, 1);
  // Apart from the texture everything stays at its default, so the polygon log also pins those
  // defaults: mip level 0, white in all four corners and the full 0 to 1 coordinate range.
  Draw2DParamsExt pars;
  pars.texture = texture.GetRef();
  engine.DrawQuadPoly(nullptr, pars, kRect, kClip, nullptr);
  // The parentheses round the expected value are needed: the preprocessor does not treat braces as
  // grouping, so the comma inside them would split the macro's argument.
  EXPECT_EQ(engine.Calls(),
            (Calls{"pars2D rect=100,50,200,120 clip=0,0,400,300 flags=8c108 tex=" + name +
                       "/0 c=80ff0000,80ff0000,80ff0000,80ff0000 uv=0,0|1,0|0,1|1,1",
                   "drawPoly tex=" + name +
                       "/0 flags=8c108 clip=0,0,400,300 mat=- (100,50,0.5,1 uv=0,0 c=ffffffff) (300,50,0.5,1 uv=1,0 "
                       "c=ffffffff) (300,170,0.5,1 uv=1,1 c=ffffffff) (100,170,0.5,1 uv=0,1 c=ffffffff)"}));
}

}  // namespace
