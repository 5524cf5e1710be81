// The static control: line breaking of the multi-line kind, scrolling keys, the frame with a
// title that does not fit, and the plain text's background.

#include "ui/controls/static.hpp"

#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.hpp"

namespace {

class StaticControl : public ui_test::UITest {
protected:
  // A text height of 16 pixels of the 600-pixel area: the font's one size at scale 1.
  static constexpr float kSize = 16.0f / 600.0f;
  std::unique_ptr<CStatic> Make(int style, float w, float h, const char* text) {
    Config("class S { style = " + std::to_string(style) + "; x = 0.1; y = 0.1; w = " + std::to_string(w) +
           "; h = " + std::to_string(h) + "; sizeEx = " + std::to_string(kSize) + "; };");
    auto control = std::make_unique<CStatic>(nullptr, 1, &Class("S"));
    control->SetFont(font_.GetRef());
    control->SetText(RStringCT(text));
    return control;
  }
  float Width(const char* text) { return engine_.TextWidth(kSize, font_.GetRef(), text); }
};

TEST_F(StaticControl, BackslashNEndsALine) {
  auto control = Make(CStatic::kMulti, 0.5f, 0.5f, "A\\nB");
  ASSERT_EQ(control->GetLineCount(), 2);
  EXPECT_STREQ(control->GetLine(0).CStr(), "A\\n");
  EXPECT_STREQ(control->GetLine(1).CStr(), "B");
  // Drawn without the two characters.
  UIViewport viewport(&engine_);
  control->OnDraw(viewport, 1.0f);
  EXPECT_EQ(Calls("pars2D").size(), 2u);
}

TEST_F(StaticControl, AnOverWideWordBreaksAtTheFirstCharacterThatDoesNotFit) {
  // Room for ABCDE and a bit, not for ABCDEF.
  const float w = 0.016f + Width("ABCDE") + 0.5f * (Width("ABCDEF") - Width("ABCDE"));
  auto control = Make(CStatic::kMulti, w, 0.5f, "ABCDEFGHIJK");
  ASSERT_EQ(control->GetLineCount(), 3);
  EXPECT_STREQ(control->GetLine(0).CStr(), "ABCDE");
  EXPECT_STREQ(control->GetLine(1).CStr(), "FGHIJ");
  EXPECT_STREQ(control->GetLine(2).CStr(), "K");
  // A space is a break opportunity: the line ends after it.
  control->SetText(RStringCT("AB CDEFG"));
  ASSERT_EQ(control->GetLineCount(), 2);
  EXPECT_STREQ(control->GetLine(0).CStr(), "AB ");
}

TEST_F(StaticControl, UpAndDownScrollWithinTheLines) {
  auto fits = Make(CStatic::kMulti, 0.5f, 0.5f, "A\\nB");
  EXPECT_TRUE(fits->OnKeyDown(ui_keys::kUp));
  EXPECT_FLOAT_EQ(fits->GetFirstLine(), 0.0f);
  EXPECT_TRUE(fits->OnKeyDown(ui_keys::kDown));
  EXPECT_FLOAT_EQ(fits->GetFirstLine(), 0.0f);
  EXPECT_TRUE(fits->OnKeyUp(ui_keys::kDown));
  // Four lines in a box two lines high: down to the last line that leaves the box full.
  auto tall = Make(CStatic::kMulti, 0.5f, 2 * kSize + 0.001f, "A\\nB\\nC\\nD");
  for (int i = 0; i < 5; i++) tall->OnKeyDown(ui_keys::kDown);
  EXPECT_FLOAT_EQ(tall->GetFirstLine(), 2.0f);
  // A single-line static scrolls nothing.
  auto single = Make(CStatic::kText, 0.5f, 0.5f, "A");
  EXPECT_FALSE(single->OnKeyDown(ui_keys::kUp));
  EXPECT_TRUE(single->OnKeyDown(ui_keys::kC));
}

TEST_F(StaticControl, ATitleWiderThanItsFrameDrawsAClosedRectangle) {
  auto control = Make(CStatic::kFrame, 0.02f, 0.2f, "A WIDE TITLE");
  UIViewport viewport(&engine_);
  control->OnDraw(viewport, 1.0f);
  EXPECT_EQ(Calls("pars2D").size(), 0u);
  const std::vector<std::string> lines = Calls("line2D");
  ASSERT_EQ(lines.size(), 4u);
  // (80, 60) to (96, 180): the left edge, the top, the bottom and the right edge.
  EXPECT_EQ(lines[0].rfind("line2D 80,179 80,60 ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("line2D 80,60 95,60 ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("line2D 80,179 96,179 ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("line2D 95,179 95,60 ", 0), 0u) << lines[3];
  // A title that fits draws its text and an open-topped frame of five lines.
  engine_.ClearCalls();
  auto fits = Make(CStatic::kFrame, 0.5f, 0.2f, "AB");
  fits->OnDraw(viewport, 1.0f);
  EXPECT_EQ(Calls("pars2D").size(), 2u);
  EXPECT_EQ(Calls("line2D").size(), 5u);
}

TEST_F(StaticControl, APlainTextFillsItsBackgroundOnlyWhenNotTransparent) {
  auto control = Make(CStatic::kText, 0.25f, 0.1f, "");
  UIViewport viewport(&engine_);
  control->OnDraw(viewport, 1.0f);
  EXPECT_TRUE(engine_.Calls().empty());
  control->SetBackgroundColor(PackedColor(0x80102030u));
  control->OnDraw(viewport, 0.5f);
  const std::vector<std::string> fills = Calls("pars2D");
  ASSERT_EQ(fills.size(), 1u);
  // Half the alpha, the colour channels kept.
  EXPECT_NE(fills[0].find("c=40102030"), std::string::npos) << fills[0];
  EXPECT_NE(fills[0].find("rect=80,60,200,60"), std::string::npos) << fills[0];
}

}  // namespace
