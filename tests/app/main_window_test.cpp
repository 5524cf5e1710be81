/*
 * Checks the main window's title, its message handling and its closing after an error, together
 * with the raw keyboard buffer, the mouse movement curve and the start-up progress dialog. Much of
 * this works on process-wide state such as MainWindow, AppReady, QuitRequested, AppMinimized and
 * the windowed setting. Tests that change these save the old values first and put them back at the
 * end, so that the order of the tests does not matter to them.
 */
#include "app/main_window.hpp"
#include "app/title_status.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/diagnostics/window_services.hpp"
#include "app/shell_services.hpp"
#include "script/commands/text_utf16.hpp"

namespace {

// Brings a UTF-16 title to UTF-8, so that it can be compared with plain literals and printed on a
// mismatch.
std::string Narrow(const std::u16string& text) {
  std::string out;
  Utf16ToUtf8(text.data(), text.size(), out);
  return out;
}

TEST(MainWindowTitle, ShowsTheCommandLineWithPasswordsMasked) {
  struct Case {
    bool viewer;
    bool extra;
    const char* commandLine;
    const char* title;
  };
  // Without the extra flag the title is the bare name, whatever the command line holds. The mask
  // has one star per character: secret42 gives 8, and the quoted "two words" gives 9 because its
  // space belongs to the value. The option is found without regard to case and keeps its spelling.
  // The viewer title takes nothing from the command line.
  const Case cases[] = {
      {false, false, "-window -password=secret42", "Vexa 2 Ostrand"},
      {false, true, "", "Vexa 2 Ostrand [console]"},
      {false, true, "-window -password=secret42 -name=x", "Vexa 2 Ostrand [console] -window -password=******** -name=x"},
      {false, true, "\"-PASSWORD=two words\"", "Vexa 2 Ostrand [console] \"-PASSWORD=*********\""},
      {true, true, "-password=secret42", "Brakkor"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Narrow(BuildMainWindowTitle(c.viewer, c.extra, " [console]", c.commandLine)), c.title) << c.commandLine;
  }
}

TEST(MainWindowTitle, SetWindowedChangesTheTitleOfTheMainWindow) {
  const platform::WindowHandle previous = MainWindow;
  const bool windowed = Windowed();
  platform::WindowDescription description;
  MainWindow = platform::CreateAppWindow(description, nullptr);
  SetWindowed(false);
  GetTitleStatus().Update(false, false, RStringCT("(extra)"));
  SetWindowed(true);
  // Only the beginning is compared, since the title may go on after the status text.
  EXPECT_EQ(Narrow(platform::GetWindowTitle(MainWindow)).rfind("Vexa 2 Ostrand (extra)", 0), 0u);
  SetWindowed(false);
  EXPECT_EQ(Narrow(platform::GetWindowTitle(MainWindow)), "Vexa 2 Ostrand");
  SetMainWindowTextF("Frame %d of %s", 3, "x");
  EXPECT_EQ(Narrow(platform::GetWindowTitle(MainWindow)), "Frame 3 of x");
  platform::DestroyAppWindow(MainWindow);
  // The test's own window is gone by now, so MainWindow is put back before SetWindowed can set a
  // title again. The status text is cleared before that call too, or it could return in the title.
  MainWindow = previous;
  GetTitleStatus().Update(false, false, RStringCT());
  SetWindowed(windowed);
}

TEST(MainWindowOnError, TheWatchdogStopsAndTheWindowsCloseOnlyWithAMainWindow) {
  const platform::WindowHandle previous = MainWindow;
  FreezeWatchdog watchdog("game -freezecheck", false, nullptr);
  // The watchdog has to be running here, or finding it disabled after the close would prove
  // nothing.
  ASSERT_TRUE(watchdog.IsEnabled());
  // Without a main window nothing is touched.
  MainWindow = 0;
  CloseMainWindowOnError(watchdog);
  EXPECT_TRUE(watchdog.IsEnabled());

  platform::WindowDescription description;
  MainWindow = platform::CreateAppWindow(description, nullptr);
  // The close sets MainWindow to 0, so a copy of the handle is needed to ask afterwards whether
  // the window still exists.
  const platform::WindowHandle window = MainWindow;
  CreateStartupProgressDialog();
  ASSERT_TRUE(StartupProgressDialogExists());
  CloseMainWindowOnError(watchdog);
  EXPECT_FALSE(watchdog.IsEnabled());
  EXPECT_FALSE(StartupProgressDialogExists());
  EXPECT_FALSE(platform::IsAppWindow(window));
  EXPECT_EQ(MainWindow, 0u);
  // A stopped watchdog takes its calls as one without a thread.
  watchdog.Alive();
  watchdog.Stop();
  MainWindow = previous;
}

TEST(MainWindowProcedure, CloseRequestsQuitAndStopsBeingReady) {
  const bool ready = AppReady;
  const bool quit = QuitRequested;
  // Both flags start opposite to the expected result, so the close message itself must have
  // changed them.
  AppReady = true;
  QuitRequested = false;
  EXPECT_EQ(MainWindowProcedure(1, platform::kMsgClose, 0, 0), 1);
  EXPECT_TRUE(QuitRequested);
  EXPECT_FALSE(AppReady);
  AppReady = ready;
  QuitRequested = quit;
}

TEST(MainWindowProcedure, SizeAndSysCommandsFollowTheWindowState) {
  const bool minimized = AppMinimized;
  const bool windowed = Windowed();
  SetWindowed(false);
  AppMinimized = false;
  MainWindowProcedure(1, wm::kSize, wm::kSizeMinimized, 0);
  EXPECT_TRUE(AppMinimized);
  MainWindowProcedure(1, wm::kSize, wm::kSizeRestored, 0);
  EXPECT_FALSE(AppMinimized);
  // Full screen: maximise does nothing and ALT+SPACE opens no system menu.
  EXPECT_EQ(MainWindowProcedure(1, wm::kSysCommand, wm::kScMaximize, 0), 1);
  EXPECT_EQ(MainWindowProcedure(1, wm::kSysCommand, wm::kScKeyMenu, 0), 1);
  AppMinimized = minimized;
  SetWindowed(windowed);
}

TEST(RawKeyboardEvents, SurplusOfAFrameIsDropped) {
  ClearRawKeyboardEvents();
  int accepted = 0;
  // At most 256 events a frame; the surplus is dropped.
  for (int i = 0; i < 256 + 10; ++i) {
    RawKeyboardEvent event;
    event.makeCode = static_cast<uint32_t>(i);
    accepted += AppendRawKeyboardEvent(event) ? 1 : 0;
  }
  EXPECT_EQ(accepted, 256);
  // Of the 266 events offered, the first 256 are kept: the last slot still holds code 255, so
  // later events do not overwrite earlier ones.
  EXPECT_EQ(RawKeyboardEvents()[255].makeCode, 255u);
  ClearRawKeyboardEvents();
  EXPECT_EQ(RawKeyboardEventCount(), 0);
}

TEST(MouseMovement, CurveKeepsDirectionAndTakesTheTableLength) {
  struct Case {
    float m;
    float value;
  };
  // Past the last table point the final segment is extended, not held at 140: an input of 80 gives
  // about 288.4.
  for (const Case& c : {Case{0, 0}, Case{0.43000793f, 0.21749878f}, Case{1.25f, 1.1999969f}, Case{40, 140},
                        Case{80, 5.9499969f + (80 - 3.8600006f) / (40 - 3.8600006f) * (140 - 5.9499969f)}}) {
    EXPECT_NEAR(MouseMovementCurve(c.m), c.value, 1e-4f) << c.m;
  }
  // The vector 3,4 has the direction 0.6,0.8, which must survive while the length 5 is replaced by
  // the curve's value for 5.
  float dx = 3, dy = 4;  // length 5
  ShapeMouseMovement(dx, dy);
  const float length = MouseMovementCurve(5);
  EXPECT_NEAR(dx, 0.6f * length, 1e-4f);
  EXPECT_NEAR(dy, 0.8f * length, 1e-4f);
  // A zero movement has no direction to divide out and must stay exactly zero.
  float zx = 0, zy = 0;
  ShapeMouseMovement(zx, zy);
  EXPECT_EQ(zx, 0);
  EXPECT_EQ(zy, 0);
}

TEST(StartupProgress, BoxesAreCheckedUpToTheStepOnce) {
  CreateStartupProgressDialog();
  ASSERT_TRUE(StartupProgressDialogExists());
  ShowStartupProgress(3);
  // A lower step after a higher one takes nothing back, so the count stays at 3; step 12 below
  // stops at the ten boxes.
  ShowStartupProgress(2);
  EXPECT_EQ(StartupProgressCount(), 3);
  ShowStartupProgress(12);
  EXPECT_EQ(StartupProgressCount(), 10);
  DestroyStartupProgressDialog();
  EXPECT_FALSE(StartupProgressDialogExists());
}

}  // namespace
