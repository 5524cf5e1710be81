// The shipped sample dialog of the core configuration: it loads with its background, five
// statics, two buttons and an active text through the default factory, takes its sounds from
// "DefaultSounds" (the failed focus move falling back to the fail sound), and draws its layers
// through the 2-D calls; its keys move the focus to the counting button, count in the mission's
// variable, and close it with OK or Escape.

#include <gtest/gtest.h>

#include <string>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "tests/ui/ui_fixture.hpp"
#include "ui/controls/button.hpp"
#include "ui/controls/static.hpp"
#include "ui/framework/display.hpp"

namespace {

class SampleDialog : public ui_test::UITest {};

TEST_F(SampleDialog, TheShippedDialogLoadsItsStaticsAndDraws) {
  MainConfig().Clear();
  ASSERT_EQ(MainConfig().Parse((std::string(SIM_SOURCE_DIR) + "/content/dta/bin/config.cpp").c_str()), 0);
  Display dialog;
  ASSERT_TRUE(dialog.Load("RscSampleDialog"));
  EXPECT_EQ(dialog.GetIDD(), 1900);
  EXPECT_EQ(dialog.ControlCount(CLBackground), 1);
  ASSERT_EQ(dialog.ControlCount(CLControls), 8);
  for (int idc : {1901, 1902, 1903, 1904, 1906}) {
    ASSERT_NE(dialog.GetCtrl(idc), nullptr) << idc;
    EXPECT_EQ(dialog.GetCtrl(idc)->GetType(), CStatic::kType);
  }
  for (int idc : {1, 1905}) {
    ASSERT_NE(dialog.GetCtrl(idc), nullptr) << idc;
    EXPECT_EQ(dialog.GetCtrl(idc)->GetType(), CButton::kType);
  }
  ASSERT_NE(dialog.GetCtrl(2), nullptr);
  EXPECT_EQ(dialog.GetCtrl(2)->GetType(), CActiveText::kType);
  auto* body = dynamic_cast<CStatic*>(dialog.GetCtrl(1902));
  ASSERT_NE(body, nullptr);
  EXPECT_GE(body->GetLineCount(), 2);
  // The multi-line body is the one control that takes the focus.
  EXPECT_EQ(dialog.GetFocusedCtrl(), body);
  EXPECT_NE(std::string(dialog.GetSound(DSOK).name.CStr()).find("ui_ok.wav"), std::string::npos);
  EXPECT_TRUE(dialog.GetSound(DSChangeFocusFailed).name == dialog.GetSound(DSFail).name);
  EXPECT_FALSE(clock_.AnyContains("Warning"));

  dialog.DrawHUD(1.0f);
  bool picture = false;
  for (const std::string& c : Calls("pars2D")) picture |= c.find("tex=#(argb,8,8,3)color(0.25,0.55,0.85,1)") != std::string::npos;
  EXPECT_TRUE(picture);
  // The background's fill comes first: (160, 120), 480 x 360.
  ASSERT_FALSE(Calls("pars2D").empty());
  EXPECT_NE(Calls("pars2D")[0].find("rect=160,120,480,360"), std::string::npos) << Calls("pars2D")[0];
  EXPECT_FALSE(Calls("line2D").empty());
}

TEST_F(SampleDialog, ItsKeysCountAndCloseIt) {
  MainConfig().Clear();
  ASSERT_EQ(MainConfig().Parse((std::string(SIM_SOURCE_DIR) + "/content/dta/bin/config.cpp").c_str()), 0);
  Set("sampleCount", GameValue(0.0f));
  Display dialog;
  ASSERT_TRUE(dialog.Load("RscSampleDialog"));
  // Tab twice: from the text over OK to Count; Enter there counts.
  dialog.StackKeyDown(15);
  dialog.StackKeyDown(15);
  ASSERT_EQ(dialog.GetFocusedCtrl(), dialog.GetCtrl(1905));
  dialog.StackKeyDown(28);
  dialog.StackKeyUp(28);
  EXPECT_FLOAT_EQ(Var("sampleCount").GetScalar(), 1.0f);
  // Its shortcut B counts from anywhere; Enter is OK's shortcut once the text has the focus.
  ASSERT_TRUE(dialog.FocusCtrlById(1902));
  dialog.StackKeyDown(48);
  dialog.StackKeyUp(48);
  EXPECT_FLOAT_EQ(Var("sampleCount").GetScalar(), 2.0f);
  EXPECT_EQ(dialog.GetExitCode(), -1);
  dialog.StackKeyDown(28);
  dialog.StackKeyUp(28);
  EXPECT_EQ(dialog.GetExitCode(), 1);

  Display again;
  ASSERT_TRUE(again.Load("RscSampleDialog"));
  again.StackKeyDown(1);
  EXPECT_EQ(again.GetExitCode(), 2);
}

}  // namespace
