// Text drawing and measuring as the recording engine receives it: screen text snapped to pixels
// or scaled, viewport text, text in the world clipped and cropped (golden call logs), and the
// measured widths against the drawn advance for a table of texts.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "render_base/text_layout.hpp"
#include "tests/render_base/font_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using namespace font_fixture;
using Calls = std::vector<std::string>;

// A 1024 x 768 screen wholly taken by the UI area, field of view 1 x 0.75: square pixels, so
// text of a height the family has is drawn pixel-exact.
class EngineTextTest : public ::testing::Test {
public:
  // Both families hold the same 16-pixel glyphs, so where cases differ between them the cause is
  // the file version. Version 0x101 carries its own advances (A is 3 wide and advances 4) and its
  // quads grow by a pixel when drawn pixel-exact; version 0 has no header and advances by the
  // glyph's width.
  EngineTextTest() {
    engine_.SetScreenSize(1024, 768);
    exact_ = MakeFamily(0x101);
    plain_ = MakeFamily(0);
  }
  Ref<Font> MakeFamily(uint32_t version) {
    Ref<Font> font(new Font());
    // The name given here returns in the logs as the page texture, t16-00.taa or v16-00.taa, which
    // shows the family a quad came from.
    font->AddSize(ReadFont(File(version, Alphabet(16)), version ? "t16" : "v16"));
    return font;
  }
  TextDrawParams Params(Font* font, float pixels) const {
    TextDrawParams p;
    p.font = font;
    // A text size is a fraction of the screen height, so the divisor must match the height set in
    // the constructor; 16 pixels become 16/768.
    p.size = pixels / 768.0f;
    p.color = PackedColor(0xFF102030u);
    return p;
  }
  Calls Take() {
    // The calls are copied before the log is emptied, so each case is compared with its own calls
    // and a failing case leaves nothing behind for the next.
    Calls c = engine_.Calls();
    engine_.ClearCalls();
    return c;
  }

  // Declared first, so the page textures are in place before the constructor reads the fonts and
  // outlive them at the end. The members are public because the case lambdas reach them through an
  // EngineTextTest reference, and a TEST_F body belongs to a derived class, which may not use
  // protected members through a reference to its base.
  PageTextures pages_;
  EngineRecording engine_;
  Ref<Font> exact_, plain_;
};

// Texture coordinates follow from the fixture's alphabet on a 256 x 128 page. A lies at x = 8, y =
// 16, so its plain left edge is 8/256 = 0.03125, and the widened quad starts a texel earlier at
// 7/256 = 0.0273438. When scaled by 1.5, A's advance of 4 becomes 6 and B starts at 10.2 + 6 =
// 16.2.
TEST_F(EngineTextTest, ScreenTextGoldens) {
  struct Case {
    const char* name;
    std::function<void(EngineTextTest&)> draw;
    Calls calls;
  } cases[] = {
      {"pixel-exact 0x101: 10.2 snaps to 11, 20.0 to 20; glyphs and clip one pixel larger at the left and top",
       [](EngineTextTest& t) { t.engine_.DrawTextPixels(Point2(10.2f, 20.0f), t.Params(t.exact_, 16), "AB"); },
       {"pars2D rect=10,19,4,17 clip=-1,-1,32770,32770 flags=108c108 tex=t16-00.taa/0 "
        "c=ff102030,ff102030,ff102030,ff102030 uv=0.0273438,0.117188|0.0429688,0.117188|0.0273438,0.25|0.0429688,0.25",
        "pars2D rect=14,19,5,17 clip=-1,-1,32770,32770 flags=108c108 tex=t16-00.taa/0 "
        "c=ff102030,ff102030,ff102030,ff102030 uv=0.0585938,0.117188|0.078125,0.117188|0.0585938,0.25|0.078125,0.25"}},
      {"a file without the header is drawn at its own size",
       [](EngineTextTest& t) { t.engine_.DrawTextPixels(Point2(10.2f, 20.0f), t.Params(t.plain_, 16), "AB"); },
       {"pars2D rect=11,20,3,16 clip=0,0,32768,32768 flags=108c108 tex=v16-00.taa/0 "
        "c=ff102030,ff102030,ff102030,ff102030 uv=0.03125,0.125|0.0429688,0.125|0.03125,0.25|0.0429688,0.25",
        "pars2D rect=14,20,4,16 clip=0,0,32768,32768 flags=108c108 tex=v16-00.taa/0 "
        "c=ff102030,ff102030,ff102030,ff102030 uv=0.0625,0.125|0.078125,0.125|0.0625,0.25|0.078125,0.25"}},
      {"space and no-break space both advance G + S (spacing 0.5: G = 3, S = 6; A advances its width, 3, + G)",
       [](EngineTextTest& t) {
         // A ends at 3 + 3 = 6 and the space adds 3 + 6 = 9, so B lands at 15. The cases share one
         // family, so the spacing goes back to 0 afterwards; otherwise it would carry over into
         // the later cases.
         t.plain_->SetSpacing(0.5f);
         t.engine_.DrawTextPixels(Point2(0.0f, 0.0f), t.Params(t.plain_, 16), "A B");
         t.engine_.DrawTextPixels(Point2(0.0f, 40.0f), t.Params(t.plain_, 16), "A\u00a0B");
         t.plain_->SetSpacing(0.0f);
       },
       {"pars2D rect=0,0,3,16 clip=0,0,32768,32768 flags=108c108 tex=v16-00.taa/0 "
        "c=ff102030,ff102030,ff102030,ff102030 uv=0.03125,0.125|0.0429688,0.125|0.03125,0.25|0.0429688,0.25",
        "pars2D rect=15,0,4,16 clip=0,0,32768,32768 flags=108c108 tex=v16-00.taa/0 "
        "c=ff102030,ff102030,ff102030,ff102030 uv=0.0625,0.125|0.078125,0.125|0.0625,0.25|0.078125,0.25",
        "pars2D rect=0,40,3,16 clip=0,0,32768,32768 flags=108c108 tex=v16-00.taa/0 "
        "c=ff102030,ff102030,ff102030,ff102030 uv=0.03125,0.125|0.0429688,0.125|0.03125,0.25|0.0429688,0.25",
        "pars2D rect=15,40,4,16 clip=0,0,32768,32768 flags=108c108 tex=v16-00.taa/0 "
        "c=ff102030,ff102030,ff102030,ff102030 uv=0.0625,0.125|0.078125,0.125|0.0625,0.25|0.078125,0.25"}},
      {"24 pixels from a 16-pixel family: scaled by 1.5, not snapped, no widening",
       [](EngineTextTest& t) { t.engine_.DrawTextPixels(Point2(10.2f, 20.0f), t.Params(t.exact_, 24), "AB"); },
       {"pars2D rect=10.2,20,4.5,24 clip=0,0,32768,32768 flags=108c108 tex=t16-00.taa/0 "
        "c=ff102030,ff102030,ff102030,ff102030 uv=0.03125,0.125|0.0429688,0.125|0.03125,0.25|0.0429688,0.25",
        "pars2D rect=16.2,20,6,24 clip=0,0,32768,32768 flags=108c108 tex=t16-00.taa/0 "
        "c=ff102030,ff102030,ff102030,ff102030 uv=0.0625,0.125|0.078125,0.125|0.0625,0.25|0.078125,0.25"}},
      {"shadow mode 2 adds the mode bit; fixed width advances every glyph by maxWidth (6)",
       [](EngineTextTest& t) {
         // B lands at 6 instead of the 3 that A's own width would give. The shadow mode shows as
         // 0x10000000 on top of the usual flags.
         TextDrawParams p = t.Params(t.plain_, 16);
         p.shadow = 2;
         p.fixedWidth = true;
         t.engine_.DrawTextPixels(Point2(0.0f, 0.0f), p, "AB");
       },
       {"pars2D rect=0,0,3,16 clip=0,0,32768,32768 flags=1108c108 tex=v16-00.taa/0 "
        "c=ff102030,ff102030,ff102030,ff102030 uv=0.03125,0.125|0.0429688,0.125|0.03125,0.25|0.0429688,0.25",
        "pars2D rect=6,0,4,16 clip=0,0,32768,32768 flags=1108c108 tex=v16-00.taa/0 "
        "c=ff102030,ff102030,ff102030,ff102030 uv=0.0625,0.125|0.078125,0.125|0.0625,0.25|0.078125,0.25"}},
      {"UI coordinates: position and clip become pixels, the clip grows by a pixel for 0x101",
       [](EngineTextTest& t) {
         // The position is 0.25 x 1024 = 256 and 0.5 x 768 = 384, less one pixel for the widened
         // quad. The clip of 512 x 384 moves out by one pixel on each side, which gives -1,-1 and
         // a size of 514 x 386.
         t.engine_.DrawTextClipped(Point2(0.25f, 0.5f), 16.0f / 768.0f, t.exact_, PackedColor(0x80FFFFFFu),
                                   Rect2D{0.0f, 0.0f, 0.5f, 0.5f}, "A", 0);
       },
       {"pars2D rect=255,383,4,17 clip=-1,-1,514,386 flags=108c108 tex=t16-00.taa/0 "
        "c=80ffffff,80ffffff,80ffffff,80ffffff uv=0.0273438,0.117188|0.0429688,0.117188|0.0273438,0.25|0.0429688,0.25"}},
      {"empty text, no family and a family without sizes draw nothing",
       [](EngineTextTest& t) {
         Ref<Font> none(new Font());
         t.engine_.DrawTextPixels(Point2(0.0f, 0.0f), t.Params(t.exact_, 16), "");
         t.engine_.DrawTextPixels(Point2(0.0f, 0.0f), t.Params(nullptr, 16), "A");
         t.engine_.DrawTextPixels(Point2(0.0f, 0.0f), t.Params(none, 16), "A");
         // Spaces move the pen but have no quad, so a text of nothing else leaves the log empty
         // although it has a width.
         t.engine_.DrawText(Point2(0.0f, 0.0f), 0.02f, t.exact_, PackedColor(0xFFFFFFFFu), "   ", 0);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.draw(*this);
    EXPECT_EQ(Take(), c.calls);
  }
}

TEST_F(EngineTextTest, ViewportAndWorldTextGoldens) {
  struct Case {
    const char* name;
    std::function<void(EngineTextTest&)> draw;
    Calls calls;
  } cases[] = {
      {"viewport text along a direction: one font pixel is 1 across and 2 down",
       [](EngineTextTest& t) {
         // The two direction vectors each span one font height: 16/16 = 1 across and 32/16 = 2
         // down for a font pixel. A therefore runs from 100 to 103 and from 50 to 82. The extra
         // 0x40 turns flags 108c108 into 108c148, and the quad is not widened even though the
         // family is 0x101.
         TextDrawParams p = t.Params(t.exact_, 16);
         p.extraFlags = 0x40;
         t.engine_.DrawTextInViewportAlong(nullptr, Point2(100.0f, 50.0f), Point2(16.0f, 0.0f), Point2(0.0f, 32.0f), p,
                                           "A", Rect2D{0.0f, 0.0f, 400.0f, 300.0f}, nullptr);
       },
       {"drawPoly tex=t16-00.taa/0 flags=108c148 clip=0,0,400,300 mat=- (100,50,0.5,1 uv=0.03125,0.125 c=ff102030) "
        "(103,50,0.5,1 uv=0.0429688,0.125 c=ff102030) (103,82,0.5,1 uv=0.0429688,0.25 c=ff102030) "
        "(100,82,0.5,1 uv=0.03125,0.25 c=ff102030)"}},
      {"3-D text: A cut to start at 0.1, B cut at 0.3, C past the end left out; top 4 texels cropped, 8 kept",
       [](EngineTextTest& t) {
         // Lengths are in font heights, so A covers 0 to 3/16 = 0.1875 and B would end at 0.4375,
         // where C starts. The cut at 0.1 removes 1.6 texels of A, hence u = 9.6/256 = 0.0375. The
         // last argument acts as a height kept, not as a bottom edge: the quad runs from 0.25 to
         // 0.25 + 0.5 below the top.
         t.engine_.DrawText3D(2, Vector3(0.0f, 10.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), 5,
                              t.exact_, PackedColor(0x80FF3300u), "ABC", 0.1f, 0.25f, 0.3f, 0.5f);
       },
       {"text3D 2 t16-00.taa rgba=1,0.2,0,0.501961 flags=5 (0.1,9.75,0 uv=0.0375,0.15625) "
        "(0.1875,9.75,0 uv=0.0429688,0.15625) (0.1875,9.25,0 uv=0.0429688,0.21875) (0.1,9.25,0 uv=0.0375,0.21875)",
        "text3D 2 t16-00.taa rgba=1,0.2,0,0.501961 flags=5 (0.1875,9.75,0 uv=0.0625,0.15625) "
        "(0.3,9.75,0 uv=0.0695312,0.15625) (0.3,9.25,0 uv=0.0695312,0.21875) (0.1875,9.25,0 uv=0.0625,0.21875)"}},
      {"3-D text wholly outside its clip range draws nothing",
       [](EngineTextTest& t) {
         // "AB" ends at 7/16 of a font height, well before the range's start at 5.
         t.engine_.DrawText3D(0, Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), 0,
                              t.exact_, PackedColor(0xFFFFFFFFu), "AB", 5.0f, 0.0f, 9.0f, 1.0f);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.draw(*this);
    EXPECT_EQ(Take(), c.calls);
  }
}

TEST_F(EngineTextTest, GlyphsOfAPageWithoutASizeAreNotDrawn) {
  // With the engine current its bank makes the pages; the page file is missing, so the page has
  // no size.
  Engine* const previous = TheEngine;
  TheEngine = &engine_;
  Ref<Font> font(new Font());
  font->AddSize(ReadFont(File(0x101, Alphabet(16)), "nopages"));
  // Size 16 takes the pixel-exact way and size 24 the scaled one; with the 3-D call after them,
  // three ways of drawing meet a page without a size.
  engine_.DrawTextPixels(Point2(0.0f, 0.0f), Params(font, 16), "AB");
  engine_.DrawTextPixels(Point2(0.0f, 0.0f), Params(font, 24), "AB");
  engine_.DrawText3D(0, Vector3(), Vector3(0.0f, 1.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), 0, font,
                     PackedColor(0xFFFFFFFFu), "AB", 0.0f, 0.0f, 9.0f, 1.0f);
  // The global must not keep pointing at engine_, which dies with the fixture.
  TheEngine = previous;
  EXPECT_EQ(Take(), Calls{});
  // Measuring needs the glyph records alone, so the text keeps its width although its page cannot
  // be drawn.
  EXPECT_GT(engine_.TextWidthParams(Params(font, 16), "AB"), 0.0f);
}

// Where the glyph after a text lands, less where the text started: the drawn advance.
float DrawnAdvance(const Calls& calls, float start, bool widened) {
  // A negative result cannot equal a measured width, so a text whose end marker was not drawn
  // fails the comparison.
  if (calls.empty()) return -1.0f;
  float x = 0.0f;
  // Only the first number of the last call is read, the left edge of the glyph drawn last.
  std::sscanf(calls.back().c_str(), "pars2D rect=%f", &x);
  // A widened quad begins one pixel left of the pen, so that pixel is added back.
  return x + (widened ? 1.0f : 0.0f) - start;
}

// The texts mix spaces, characters beyond ASCII and malformed UTF-8, because measuring and drawing
// have to agree on how many characters a byte string holds and on what each one advances.
TEST_F(EngineTextTest, MeasuredWidthsAreTheDrawnAdvance) {
  // (The no-break space is written \u00a0 so that the B is not read as part of the escape.)
  const char* const texts[] = {"AB",          "A B",        "A\u00a0B",           "   ",        "\xFF\xFEz",
                               "caf\xC3\xA9", "x\xE2\x82", "\xF0\x9F\x98\x80!", "\xC0\xAFq", "\xED\xA0\x80w",
                               "Hello, world ~{}"};
  struct Style {
    const char* name;
    Font* font;
    float pixels;
    bool fixed;
    float spacing;
    // Set for the pixel-exact 0x101 style alone, whose quads start a pixel early.
    bool widened;
  } styles[] = {{"pixel-exact 0x101", exact_, 16, false, 0.0f, true},
                {"pixel-exact, no header, spacing 0.3", plain_, 16, false, 0.3f, false},
                {"scaled 1.5", exact_, 24, false, 0.2f, false},
                {"fixed width", plain_, 16, true, 0.0f, false},
                {"scaled down", plain_, 11, true, 0.1f, false}};
  for (const Style& s : styles) {
    s.font->SetSpacing(s.spacing);
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(s.name) + ": " + text);
      TextDrawParams p = Params(s.font, s.pixels);
      p.fixedWidth = s.fixed;
      // The added bar is visible after any of these texts, even after spaces alone, so its left
      // edge marks the pen position. It also follows the cut-off sequence in "x\xE2\x82" without
      // being swallowed, since a byte that breaks a sequence is read again.
      engine_.DrawTextPixels(Point2(0.0f, 0.0f), p, (std::string(text) + "|").c_str());
      const float drawn = DrawnAdvance(Take(), 0.0f, s.widened);
      // Widths come back as fractions of the screen width, so 1024 turns them into pixels.
      const float measured = engine_.TextWidthParams(p, text) * 1024.0f;
      EXPECT_FLOAT_EQ(measured, drawn);
      EXPECT_GT(measured, 0.0f);
    }
    // Each style sets its own spacing, so this reset serves the checks after the loop: with 0.1
    // left on plain_, the three spaces would measure more than 18.
    s.font->SetSpacing(0.0f);
  }
  // Only spaces: nothing drawn, n x (G + S) measured (S = the width of 'o', 6 pixels).
  engine_.DrawTextPixels(Point2(0.0f, 0.0f), Params(plain_, 16), "   ");
  EXPECT_TRUE(Take().empty());
  EXPECT_FLOAT_EQ(engine_.TextWidth(16.0f / 768.0f, plain_.GetRef(), "   ") * 1024.0f, 18.0f);
  // The cast picks the overload that takes a font; another one takes a family name.
  EXPECT_FLOAT_EQ(engine_.TextWidth(16.0f / 768.0f, static_cast<const Font*>(nullptr), "AB"), 0.0f);
  // The 3-D width counts glyph widths: A 3, B 4, in font heights along the direction.
  const Vector3 w = engine_.TextWidth3D(Vector3(2.0f, 0.0f, 0.0f), exact_, "AB");
  // The advances in this family are 4 and 5, so a width built from them would use 9 instead of 7.
  // The plain family could not show the difference, as its advances equal its widths.
  EXPECT_FLOAT_EQ(w.x, 2.0f * 7.0f / 16.0f);
}

TEST_F(EngineTextTest, KoreanFamiliesSayTheirSupportIsIncomplete) {
  test_support::RecordingFrameFunctions log;
  exact_->SetLangId(kFontLanguageKorean);
  engine_.TextWidthParams(Params(exact_, 16), "A");
  // Comparing the whole list also checks that measuring logs this line once and nothing else.
  EXPECT_EQ(log.Logs(), std::vector<std::string>{"Korean support needs to be reworked"});
}

TEST(WideText, InvalidUtf8BecomesTheReplacementCharacter) {
  struct Case {
    const char* text;
    // The expected values are UTF-16 units, so a character past U+FFFF takes two: U+1F600 becomes
    // 0xD83D, 0xDE00. A well-formed sequence with a forbidden value gives one replacement for all
    // its bytes, whereas a byte that cannot lead gives one by itself and the next byte is judged
    // afresh.
    std::vector<int> chars;
  } cases[] = {
      {"Az", {'A', 'z'}},
      {"\xC3\xA9\xE2\x82\xAC", {0xE9, 0x20AC}},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"\x80x", {0xFFFD, 'x'}},                   // a stray continuation byte
      {"\xE2\x82x", {0xFFFD, 'x'}},               // cut short: the breaking byte is read again
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},             // an overlong lead is no lead
      {"\xE0\x80\xAF", {0xFFFD}},                 // overlong
      {"\xED\xA0\x80", {0xFFFD}},                 // a surrogate
      {"\xF4\x90\x80\x80", {0xFFFD}},             // past U+10FFFF
      {"\xFF", {0xFFFD}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const WideText wide(c.text);
    std::vector<int> got;
    // Size leaves out the terminator, which is why the empty text expects no units at all.
    for (int i = 0; i < wide.Size(); i++) got.push_back(wide[i]);
    EXPECT_EQ(got, c.chars);
  }
  // Past the inline room the text goes on the heap and stays whole.
  const std::string longText(1000, 'k');
  EXPECT_EQ(WideText(longText.c_str()).Size(), 1000);
}

}  // namespace
