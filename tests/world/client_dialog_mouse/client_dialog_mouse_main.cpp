// The client in this test's process on the dialog mission bank, its sample dialog driven from
// outside as a user does: keys and mouse go to the window through the X server
// (tests/support/x11_windows, the mouse over the X test extension) and the test waits for the
// dialog's own state between them. Tab twice moves the focus to Count (the picture matches its
// golden); the mouse moved onto Count and clicked three times counts three in the mission's
// variable and shows 3 in the static below the picture (its golden); Escape closes the dialog
// and the mission view returns, a picture far from the dialog's.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/input/devices/device_frame.hpp"
#include "script/evaluator/game_state.hpp"
#include "tests/support/in_process_client.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/x11_windows.hpp"
#include "ui/controls/text_container.hpp"
#include "ui/framework/controls_container.hpp"
#include "ui/framework/display.hpp"

namespace {

namespace fs = std::filesystem;

const char* const kFocusGolden = "tests/app/goldens/sample_dialog_count_focused_640x360.png";
const char* const kCountedGolden = "tests/app/goldens/sample_dialog_counted_640x360.png";
// The pictures are compared with their goldens within the dialog's rectangle, (0.2, 0.2) to
// (0.8, 0.8) of the 4:3 interface area in the middle of the 640 x 360 frame: around it the
// scene moves between runs (the grass sways, and the mouse that moves the cursor turns the
// player's view by an amount that follows the frame times). The scene shows a little through
// the dialog's background (runs stay within a mean of 0.2 and no pixel off); the counted
// dialog differs from the focused one, with Count lit under the cursor and the count shown, in
// about 2 % of these pixels.
constexpr int kFrameWidth = 640, kDialogLeft = 176, kDialogTop = 72, kDialogRight = 464, kDialogBottom = 288;
constexpr double kMeanTolerance = 1.0;
constexpr int kPixelTolerance = 24;
constexpr double kOffShare = 0.005;
// The dialog covers over a quarter of the frame: with it closed at least 20 % of the pixels
// differ.
constexpr double kClosedShare = 0.2;
// An upper bound on the frames one wait takes, so that an event that never arrives fails the
// test instead of hanging it.
constexpr int kMostFrames = 600;

float SampleCount() {
  return GGameState().VarGet("sampleCount", TheWorld->GetMissionNamespace(), false).GetScalar();
}

template <class Condition>
bool StepUntil(test_support::InProcessClient& client, Condition reached) {
  for (int i = 0; i < kMostFrames; i++) {
    if (reached()) return true;
    client.Step(1);
  }
  return reached();
}

std::vector<uint32_t> DialogPart(const std::vector<uint32_t>& frame) {
  std::vector<uint32_t> part;
  if (frame.size() < size_t(kFrameWidth) * kDialogBottom) return part;
  for (int y = kDialogTop; y < kDialogBottom; y++) {
    const auto row = frame.begin() + ptrdiff_t(y) * kFrameWidth;
    part.insert(part.end(), row + kDialogLeft, row + kDialogRight);
  }
  return part;
}

// The dialog's part of the picture in the file `shot` against the same part of the golden.
void ExpectDialogMatchesGolden(const std::vector<uint32_t>& pixels, const fs::path& shot, const char* golden) {
  std::vector<uint32_t> expected;
  screenshot_files::ReadGolden(shot, fs::path(SIM_SOURCE_DIR) / golden, &expected);
  if (::testing::Test::HasFatalFailure()) return;
  const screenshot_files::PictureDifference d =
      screenshot_files::ComparePictures(DialogPart(pixels), DialogPart(expected), kPixelTolerance);
  EXPECT_LE(d.mean, kMeanTolerance) << shot << " differs from " << golden;
  EXPECT_LE(d.offShare, kOffShare) << shot << " differs from " << golden;
  std::printf("%s within the dialog: mean difference %.3f, %.4f of the pixels off\n", golden, d.mean, d.offShare);
}

int FocusedIdc(const Display& dialog) { return dialog.GetFocusedCtrl() ? dialog.GetFocusedCtrl()->GetIDC() : -1; }

TEST(InProcessClient, TheSampleDialogFollowsKeysAndClicksSentThroughTheXServer) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  const fs::path bank = fs::path(SIM_CONTENT_DIR) / "missions" / "dialog.SampleIsland.tbo";
  ASSERT_TRUE(fs::exists(bank)) << bank;
  test_support::InProcessClient client;
  std::string why;
  ASSERT_TRUE(client.Start({bank.string()}, &why)) << why;
  const std::string& x = client.XDisplay();
  const pid_t self = getpid();
  ASSERT_TRUE(StepUntil(client, [] { return TheWorld->GetMainDisplay() && TheWorld->GetMainDisplay()->GetChild(); }));
  Display* main = TheWorld->GetMainDisplay();
  Display* dialog = main->GetChild();
  EXPECT_EQ(dialog->GetIDD(), 1900);
  ASSERT_EQ(FocusedIdc(*dialog), 1902);
  ITextContainer* counted = GetTextContainer(dialog->GetCtrl(1906));
  ASSERT_NE(counted, nullptr);

  // Tab twice: over OK to Count. Each key is held until the dialog has moved its focus.
  for (int expected : {1, 1905}) {
    ASSERT_TRUE(x11_windows::SendKey(x, self, "Tab", true));
    EXPECT_TRUE(StepUntil(client, [&] { return FocusedIdc(*dialog) == expected; })) << expected;
    ASSERT_TRUE(x11_windows::SendKey(x, self, "Tab", false));
    client.Step(1);
  }
  ASSERT_EQ(FocusedIdc(*dialog), 1905);
  fs::path shot;
  const std::vector<uint32_t> focused = client.SavePicture("dialog_focus", &shot);
  ASSERT_FALSE(focused.empty());
  ExpectDialogMatchesGolden(focused, shot, kFocusGolden);

  // The cursor starts at the middle of the interface area; Count's middle (0.47, 0.705) lies
  // (-0.03, 0.205) from there: (-24, 123) pixels of an 800 x 600 screen.
  ASSERT_TRUE(x11_windows::MoveMouse(x, self, -24, 123));
  ASSERT_TRUE(StepUntil(client, [&] { return dialog->GetMouseOverCtrl() == dialog->GetCtrl(1905); }))
      << "cursor at " << GInputDeviceFrame().cursorX << ", " << GInputDeviceFrame().cursorY;
  for (int count = 1; count <= 3; count++) {
    ASSERT_TRUE(x11_windows::ClickButton(x, self, 1));
    EXPECT_TRUE(StepUntil(client, [&] { return SampleCount() >= static_cast<float>(count); })) << count;
  }
  client.Step(2);
  EXPECT_EQ(SampleCount(), 3.0f);
  EXPECT_STREQ(counted->GetText().CStr(), "3");
  EXPECT_EQ(main->GetChild(), dialog);
  const std::vector<uint32_t> clicked = client.SavePicture("dialog_counted", &shot);
  ASSERT_FALSE(clicked.empty());
  ExpectDialogMatchesGolden(clicked, shot, kCountedGolden);


  // Escape closes the dialog; the mission's own view is back.
  ASSERT_TRUE(x11_windows::SendKey(x, self, "Escape", true));
  EXPECT_TRUE(StepUntil(client, [&] { return main->GetChild() == nullptr; }));
  ASSERT_TRUE(x11_windows::SendKey(x, self, "Escape", false));
  client.Step(1);
  EXPECT_FALSE(QuitRequested.load());
  const std::vector<uint32_t> closed = client.SavePicture("dialog_closed");
  ASSERT_EQ(closed.size(), clicked.size());
  EXPECT_GE(screenshot_files::ComparePictures(closed, clicked, kPixelTolerance).offShare, kClosedShare);
  EXPECT_EQ(SampleCount(), 3.0f);
  EXPECT_TRUE(client.CloseWindow());
}

}  // namespace
