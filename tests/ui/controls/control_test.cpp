// The control base: blinking, shortcuts, the default flag, the tooltip kept on the screen, the
// transitions of a commit, and the script events by name and with empty lists.

#include "ui/controls/control.hpp"

#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.hpp"
#include "ui/controls/static.hpp"

namespace {

class ControlBase : public ui_test::UITest {};

TEST_F(ControlBase, BlinkingOnlyWithAPositivePeriod) {
  Config(
      "class Steady { blinkingPeriod = 0; }; class Negative { blinkingPeriod = -1; };"
      "class Blinking { blinkingPeriod = 1; }; class TooShort { blinkingPeriod = 1e-40; };");
  CStatic steady(nullptr, 1, &Class("Steady"));
  CStatic negative(nullptr, 1, &Class("Negative"));
  // A period too short to blink (its frequency is no number) does not blink.
  CStatic tooShort(nullptr, 1, &Class("TooShort"));
  clock_.now = 100250;
  EXPECT_FLOAT_EQ(tooShort.GetAlpha(), 1.0f);
  CStatic blinking(nullptr, 1, &Class("Blinking"));
  steady.SetOwnAlpha(0.5f);
  for (uint32_t t : {100000u, 100250u, 100750u}) {
    clock_.now = t;
    EXPECT_FLOAT_EQ(steady.GetAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(negative.GetAlpha(), 1.0f);
  }
  // A full wave per second: a quarter period at the top, three quarters at the bottom.
  clock_.now = 100250;
  EXPECT_NEAR(blinking.GetAlpha(), 1.0f, 1e-4f);
  clock_.now = 100750;
  EXPECT_NEAR(blinking.GetAlpha(), 0.0f, 1e-4f);
}

TEST_F(ControlBase, ShortcutsAnswerOnlyWhileVisibleAndEnabled) {
  Config("class Keyed { style = 16; shortcuts[] = {28, 0x50000}; };");
  CStatic control(nullptr, 1, &Class("Keyed"));
  EXPECT_EQ(control.GetShortcutCtrl(28), &control);
  EXPECT_EQ(control.GetShortcutCtrl(57), nullptr);
  EXPECT_TRUE(control.HasShortcutOfDevice(0x50000));
  control.ShowCtrl(false);
  EXPECT_EQ(control.GetShortcutCtrl(28), nullptr);
  control.ShowCtrl(true);
  control.EnableCtrl(false);
  EXPECT_EQ(control.GetShortcutCtrl(28), nullptr);
  control.EnableCtrl(true);
  control.SetShortcut(0);
  EXPECT_EQ(control.GetShortcutCtrl(28), nullptr);
  EXPECT_FALSE(control.HasShortcutOfDevice(0x50000));
}

TEST_F(ControlBase, DefaultNeedsAControlThatCanBeOne) {
  Config("class Marked { default = 1; };");
  CStatic control(nullptr, 1, &Class("Marked"));
  EXPECT_EQ(control.GetDefault(), nullptr);
}

TEST_F(ControlBase, ATooltipAtTheRightEdgeEndsThere) {
  Config("class Tipped { tooltip = \"Hint\"; };");
  CStatic control(nullptr, 1, &Class("Tipped"));
  UIViewport viewport(&engine_);
  control.DrawTooltip(viewport, 0.99f, 0.1f);
  const std::vector<std::string> boxes = Calls("pars2D");
  ASSERT_FALSE(boxes.empty());
  float x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(std::sscanf(boxes[0].c_str(), "pars2D rect=%g,%g,%g,%g", &x, &y, &w, &h), 4) << boxes[0];
  EXPECT_FLOAT_EQ(x + w, 800.0f);
  EXPECT_GT(x, 0.0f);
  // Top: 0.1 + 0.02 of 600 pixels.
  EXPECT_FLOAT_EQ(y, 72.0f);
  // The box's four edges.
  EXPECT_EQ(Calls("line2D").size(), 4u);
  // Left of the screen it starts at the left edge.
  engine_.ClearCalls();
  control.DrawTooltip(viewport, -0.5f, 0.1f);
  ASSERT_FALSE(Calls("pars2D").empty());
  EXPECT_EQ(Calls("pars2D")[0].rfind("pars2D rect=0,", 0), 0u) << Calls("pars2D")[0];
}

TEST_F(ControlBase, CommitZeroAppliesThePendingValuesAtOnce) {
  Config("class Box { x = 0.1; y = 0.1; w = 0.2; h = 0.2; };");
  CStatic control(nullptr, 1, &Class("Box"));
  control.SetFade(0.25f);
  control.SetPosTarget(0.5f, 0.6f, 0.1f, 0.1f);
  control.Commit(0.0f);
  EXPECT_FLOAT_EQ(control.GetOwnAlpha(), 0.25f);
  EXPECT_FLOAT_EQ(control.X(), 0.5f);
  EXPECT_FLOAT_EQ(control.Y(), 0.6f);
  EXPECT_TRUE(control.IsCommitted());
  // Over two seconds: half way after one, there after two; the scale had no target and stays.
  control.SetScaleTarget(3.0f);
  control.Commit(2.0f);
  EXPECT_FALSE(control.IsCommitted());
  control.SetFade(1.0f);
  clock_.now += 1000;
  control.UpdateTransitions();
  EXPECT_FLOAT_EQ(control.GetScale(), 2.0f);
  EXPECT_FLOAT_EQ(control.GetOwnAlpha(), 0.25f);
  EXPECT_FLOAT_EQ(control.X(), 0.5f);
  clock_.now += 1000;
  control.UpdateTransitions();
  EXPECT_FLOAT_EQ(control.GetScale(), 3.0f);
  EXPECT_TRUE(control.IsCommitted());
}

TEST_F(ControlBase, EventsByNameAndEmptyLists) {
  CStatic control;
  EXPECT_FALSE(control.FireEventBool(CEButtonClick));
  EXPECT_TRUE(control.FireCanDestroy(CECanDestroy, 2));
  const int id = control.AddEventHandler("onMouseEnter", RStringCT("true"));
  EXPECT_EQ(control.AddEventHandler("onMouseEnter", RStringCT("true")), id + 1);
  control.RemoveEventHandler("onMouseEntr", id);
  control.RemoveAllEventHandlers("onMouseEntr");
  EXPECT_EQ(control.Handlers(CEMouseEnter).Size(), 2);
  control.RemoveEventHandler("ONMOUSEENTER", id);
  EXPECT_EQ(control.Handlers(CEMouseEnter).Size(), 1);
  EXPECT_EQ(EventIndexOf("onvideostopped"), CEVideoStopped);
  EXPECT_EQ(EventIndexOf("onVideoStop"), kNoControlEvent);
  // Handlers run: a true answer counts, a false one vetoes.
  control.SetEventHandler("onButtonClick", RStringCT("true"));
  EXPECT_TRUE(control.FireEventBool(CEButtonClick));
  control.SetEventHandler("onCanDestroy", RStringCT("(_this select 1) != 2"));
  EXPECT_FALSE(control.FireCanDestroy(CECanDestroy, 2));
  EXPECT_TRUE(control.FireCanDestroy(CECanDestroy, 1));
}

}  // namespace
