// The client in this test's process on the dialog mission bank, whose init script opens the
// sample dialog over the mission, driven through the in-process harness with the keys and mouse
// of the sample configuration: Tab twice moves the focus from the text over OK to Count, Enter
// and Count's shortcut B count in the mission's variable, the mouse moved onto Count and clicked
// three times counts three more and its click handler shows the count in the static below the
// picture, a left click on the text focuses it, and Escape closes the dialog without asking the
// program to quit; the next Escape, with the mission view back, does.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "script/evaluator/game_state.hpp"
#include "tests/support/in_process_client.hpp"
#include "ui/controls/text_container.hpp"
#include "ui/framework/controls_container.hpp"
#include "ui/framework/display.hpp"

namespace {

// USB HID usages of the keys.
constexpr uint32_t kKeyTab = 0x2B, kKeyEnter = 0x28, kKeyB = 0x05, kKeyEscape = 0x29;

float SampleCount() {
  return GGameState().VarGet("sampleCount", TheWorld->GetMissionNamespace(), false).GetScalar();
}

TEST(InProcessClient, TheSampleDialogCountsWithItsKeysTakesClicksAndClosesWithEscape) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  const std::filesystem::path bank = std::filesystem::path(SIM_CONTENT_DIR) / "missions" / "dialog.SampleIsland.tbo";
  ASSERT_TRUE(std::filesystem::exists(bank)) << bank;
  test_support::InProcessClient client;
  std::string why;
  ASSERT_TRUE(client.Start({bank.string()}, &why)) << why;
  client.Step(3);

  Display* main = TheWorld->GetMainDisplay();
  ASSERT_NE(main, nullptr);
  Display* dialog = main->GetChild();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetIDD(), 1900);
  ASSERT_NE(dialog->GetFocusedCtrl(), nullptr);
  EXPECT_EQ(dialog->GetFocusedCtrl()->GetIDC(), 1902);
  EXPECT_EQ(SampleCount(), 0.0f);

  ASSERT_TRUE(client.TapKey(kKeyTab));
  ASSERT_TRUE(client.TapKey(kKeyTab));
  EXPECT_EQ(dialog->GetFocusedCtrl()->GetIDC(), 1905);
  ASSERT_TRUE(client.TapKey(kKeyEnter));
  EXPECT_EQ(SampleCount(), 1.0f);
  ASSERT_TRUE(client.TapKey(kKeyB));
  ASSERT_TRUE(client.TapKey(kKeyB));
  EXPECT_EQ(SampleCount(), 3.0f);

  ITextContainer* counted = GetTextContainer(dialog->GetCtrl(1906));
  ASSERT_NE(counted, nullptr);
  EXPECT_STREQ(counted->GetText().CStr(), "3");

  // The cursor starts at the middle of the interface area, over the dialog's text; Count's
  // middle (0.47, 0.705) lies (-0.03, 0.205) from there: (-24, 123) pixels of an 800 x 600
  // screen.
  ASSERT_TRUE(client.MoveMouse(-24, 123));
  client.Step(1);
  for (int click = 0; click < 3; click++) {
    ASSERT_TRUE(client.PressMouseButton(0));
    client.Step(1);
    ASSERT_TRUE(client.ReleaseMouseButton(0));
    client.Step(1);
  }
  EXPECT_EQ(dialog->GetFocusedCtrl()->GetIDC(), 1905);
  EXPECT_EQ(SampleCount(), 6.0f);
  EXPECT_STREQ(counted->GetText().CStr(), "6");

  // Back up onto the text: a click there focuses it and counts nothing.
  ASSERT_TRUE(client.MoveMouse(24, -123));
  client.Step(1);
  ASSERT_TRUE(client.PressMouseButton(0));
  client.Step(1);
  ASSERT_TRUE(client.ReleaseMouseButton(0));
  client.Step(1);
  EXPECT_EQ(dialog->GetFocusedCtrl()->GetIDC(), 1902);
  EXPECT_EQ(SampleCount(), 6.0f);

  ASSERT_TRUE(client.TapKey(kKeyEscape));
  client.Step(1);
  EXPECT_EQ(main->GetChild(), nullptr);
  EXPECT_FALSE(QuitRequested.load());
  EXPECT_EQ(SampleCount(), 6.0f);
  ASSERT_TRUE(client.TapKey(kKeyEscape));
  client.Step(1);
  EXPECT_TRUE(QuitRequested.load());
  QuitRequested = false;
  EXPECT_TRUE(client.CloseWindow());
}

}  // namespace
