// The difficulty dialog's value controls: a slider's thumb and a two-decimal text, and the log
// line for a control of another type.

#include "ui/display_difficulty.hpp"

#include <gtest/gtest.h>

#include "support/recording_frame_functions.hpp"
#include "ui/controls/static.hpp"
#include "ui/controls/slider.hpp"
#include "ui/framework/controls_container.hpp"

namespace {

TEST(DisplayDifficulty, SlidersTakeTheValueWithinTheirRangeAndTextsTwoDecimals) {
  test_support::RecordingFrameFunctions log;
  CSlider slider;
  slider.SetRange(0.0f, 2.0f);
  slider.ShowCtrl(false);
  DisplayDifficulty::SetSliderValue(&slider, 0.75f);
  EXPECT_TRUE(slider.IsVisible());
  EXPECT_EQ(slider.GetThumbPos(), 0.75f);
  DisplayDifficulty::SetSliderValue(&slider, 5.0f);
  EXPECT_EQ(slider.GetThumbPos(), 2.0f);

  CStatic text;
  text.ShowCtrl(false);
  DisplayDifficulty::SetValueText(&text, 0.756f);
  EXPECT_TRUE(text.IsVisible());
  EXPECT_STREQ(text.GetText().CStr(), "0.76");
  DisplayDifficulty::SetValueText(&text, 1.0f);
  EXPECT_STREQ(text.GetText().CStr(), "1.00");
  EXPECT_TRUE(log.Logs().empty());

  // The wrong kind of control is shown but otherwise left alone, and logged.
  DisplayDifficulty::SetSliderValue(&text, 0.5f);
  EXPECT_STREQ(text.GetText().CStr(), "1.00");
  EXPECT_TRUE(log.AnyContains("Unexpected control type"));
  log.Clear();
  slider.ShowCtrl(false);
  DisplayDifficulty::SetValueText(&slider, 0.5f);
  EXPECT_TRUE(slider.IsVisible());
  EXPECT_EQ(slider.GetThumbPos(), 2.0f);
  EXPECT_TRUE(log.AnyContains("Unexpected control type"));
}

}  // namespace
