// Buttons and active texts: the press and click sequence through the dialog's mouse and keys,
// key repeat, a click handler keeping an OK button from closing, losing the focus while held,
// the active text's own text box, the action in the mission's namespace with one script step,
// and the focus pulse of the face.

#include "ui/controls/button.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/dialog_input_fixture.hpp"
#include "ui/controls/ui_services.hpp"
#include "ui/framework/controls_container.hpp"

namespace {

constexpr int kEnter = 28;

int GScriptSteps = 0;
void CountScriptStep() { GScriptSteps++; }

class Buttons : public ui_test::DialogInputTest {
protected:
  void SetUp() override {
    const std::string events = " onButtonDown = \"log = log + 'd'\"; onButtonUp = \"log = log + 'u'\";"
                               " onButtonClick = \"log = log + 'c'; false\";"
                               " soundPush[] = {\"\\ui\\push.wav\", 1, 1}; soundEscape[] = {\"\\ui\\escape.wav\", 1, 1};"
                               " soundClick[] = {\"\\ui\\click.wav\", 1, 1};";
    Config(
        "class RscButtons { class controls {"
        "  class Push { type = 1; idc = 10; x = 0.1; y = 0.1; w = 0.2; h = 0.1; text = \"Push\";" + events + " };"
        "  class Link { type = 11; idc = 11; x = 0.1; y = 0.3; w = 0.6; h = 0.1; sizeEx = 0.04; text = \"Go\";" +
        events + " };"
        "  class OK { type = 1; idc = 1; x = 0.5; y = 0.1; w = 0.2; h = 0.1; text = \"OK\"; };"
        "  class Count { type = 1; idc = 12; x = 0.1; y = 0.5; w = 0.2; h = 0.1;"
        "   action = \"count = count + 1\"; onButtonClick = \"log = log + str count; false\"; };"
        " }; };"
        "class Pulse { type = 1; period = 0.5; colorBackground[] = {0, 0, 0, 1}; colorFocused[] = {1, 1, 1, 1};"
        " colorFocused2[] = {0, 0, 1, 1}; };"
        "class Steady: Pulse { period = 0; };");
    dialog_.LoadFromEntry(Class("RscButtons"));
    static_cast<CActiveText*>(dialog_.GetCtrl(11))->SetFont(font_.GetRef());
    SetUIScriptQueueStep(CountScriptStep);
    GScriptSteps = 0;
  }
  void TearDown() override { SetUIScriptQueueStep(nullptr); }

  // A left press at one point and its release at another, a frame each.
  void PressAndRelease(float x0, float y0, float x1, float y1) {
    MouseAt(x0, y0);
    Button(0, 1, 0, true);
    dialog_.OnSimulate();
    Quiet();
    MouseAt(x1, y1);
    Button(0, 0, 1, false);
    dialog_.OnSimulate();
    Quiet();
  }
  bool Pressed(int idc) { return static_cast<CButton*>(dialog_.GetCtrl(idc))->IsPressed(); }

  ControlsContainer dialog_{nullptr};
};

TEST_F(Buttons, AReleaseOutsideTheButtonIsNoClick) {
  const size_t sounds = Sounds();
  PressAndRelease(0.2f, 0.15f, 0.9f, 0.9f);
  EXPECT_EQ(Log(), "du");
  ASSERT_EQ(Sounds(), sounds + 2);
  EXPECT_NE(SoundName(sounds).find("push"), std::string::npos);
  EXPECT_NE(SoundName(sounds + 1).find("escape"), std::string::npos);
  // Released over it: the click, with its sound.
  Set("log", GameValue(RStringCT("")));
  PressAndRelease(0.2f, 0.15f, 0.21f, 0.15f);
  EXPECT_EQ(Log(), "dc");
  EXPECT_NE(SoundName(Sounds() - 1).find("click"), std::string::npos);
}

TEST_F(Buttons, AHeldKeyPressesAButtonOnceAndAnActiveTextOnEveryRepeat) {
  ASSERT_TRUE(dialog_.FocusCtrlById(10));
  for (int i = 0; i < 3; i++) EXPECT_TRUE(dialog_.OnKeyDown(kEnter));
  EXPECT_TRUE(Pressed(10));
  EXPECT_TRUE(dialog_.OnKeyUp(kEnter));
  EXPECT_FALSE(Pressed(10));
  EXPECT_EQ(Log(), "dc");

  Set("log", GameValue(RStringCT("")));
  ASSERT_TRUE(dialog_.FocusCtrlById(11));
  for (int i = 0; i < 3; i++) EXPECT_TRUE(dialog_.OnKeyDown(kEnter));
  EXPECT_TRUE(dialog_.OnKeyUp(kEnter));
  EXPECT_EQ(Log(), "dddc");
}

TEST_F(Buttons, AClickHandlerAnsweringTrueKeepsTheOKButtonFromClosing) {
  ASSERT_TRUE(dialog_.FocusCtrlById(1));
  dialog_.GetCtrl(1)->SetEventHandler("onButtonClick", RStringCT("true"));
  dialog_.OnKeyDown(kEnter);
  dialog_.OnKeyUp(kEnter);
  EXPECT_EQ(dialog_.GetExitCode(), -1);
  dialog_.GetCtrl(1)->SetEventHandler("onButtonClick", RStringCT("false"));
  dialog_.OnKeyDown(kEnter);
  dialog_.OnKeyUp(kEnter);
  EXPECT_EQ(dialog_.GetExitCode(), 1);
}

TEST_F(Buttons, LosingTheFocusWhileHeldReleasesWithoutAClick) {
  ASSERT_TRUE(dialog_.FocusCtrlById(10));
  dialog_.OnKeyDown(kEnter);
  ASSERT_TRUE(Pressed(10));
  // The key goes on to the OK button, which was never pressed by it.
  ASSERT_TRUE(dialog_.FocusCtrlById(1));
  EXPECT_FALSE(Pressed(10));
  dialog_.OnKeyUp(kEnter);
  EXPECT_EQ(Log(), "d");
  EXPECT_EQ(dialog_.GetExitCode(), -1);
}

TEST_F(Buttons, AnActiveTextTakesClicksOnlyOnItsText) {
  // The right part of its rectangle holds no text: the press reaches nothing.
  PressAndRelease(0.65f, 0.35f, 0.65f, 0.35f);
  EXPECT_EQ(Log(), "");
  EXPECT_NE(dialog_.GetFocusedCtrl(), dialog_.GetCtrl(11));
  // On the text (it starts 0.008 in from the left edge).
  PressAndRelease(0.115f, 0.35f, 0.115f, 0.35f);
  EXPECT_EQ(Log(), "dc");
  EXPECT_EQ(dialog_.GetFocusedCtrl(), dialog_.GetCtrl(11));
}

TEST_F(Buttons, TheActionRunsInTheMissionNamespaceBeforeTheClickEvent) {
  Set("count", GameValue(2.0f));
  PressAndRelease(0.2f, 0.55f, 0.2f, 0.55f);
  EXPECT_FLOAT_EQ(Var("count").GetScalar(), 3.0f);
  EXPECT_EQ(Log(), "3");
  EXPECT_EQ(GScriptSteps, 1);
}

TEST_F(Buttons, TheFocusedFacePulsesBetweenItsTwoColoursUnlessThePeriodIsZero) {
  CButton pulse(nullptr, 1, &Class("Pulse"));
  CButton steady(nullptr, 2, &Class("Steady"));
  pulse.OnSetFocus();
  steady.OnSetFocus();
  EXPECT_EQ(pulse.FaceColor().Value(), 0xFF0000FFu);
  clock_.now += 500;
  // Half a period on: the first colour.
  EXPECT_EQ(pulse.FaceColor().Value(), 0xFFFFFFFFu);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(steady.FaceColor().Value(), 0xFF0000FFu);
    clock_.now += 170;
  }
  pulse.OnKillFocus();
  EXPECT_EQ(pulse.FaceColor().Value(), 0xFF000000u);
}

}  // namespace
