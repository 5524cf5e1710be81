/*
 * Pushes synthetic key, mouse, focus and close events into the platform layer and checks what
 * comes out: window messages for keys, focus and closing, records at a sink for the mouse. The
 * DisplayTest fixture opens a window under SDL's dummy driver, so no screen is needed, and takes
 * it down after each test. Tests that look at messages push first and then call Drain, which
 * empties the queue. The two plain tests run without the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/input_devices.hpp"
#include "platform/input/key_state.hpp"
#include "platform/input/synthetic_input.hpp"
#include "platform/window/display.hpp"
#include "platform/window/raw_input.hpp"
#include "platform/window/scan_codes.hpp"
#include "platform/window/window.hpp"
#include "support/scoped_env.hpp"

namespace {

using test_support::ScopedEnv;

std::vector<platform::WindowMessage> gMessages;
// Answers 0 to everything; the tests read messages from the queue, not from calls made here.
int64_t Procedure(platform::WindowHandle, uint32_t, uint64_t, int64_t) { return 0; }

// The sink is a plain function with no access to the fixture, so its records land in a global that
// SetUp clears.
std::vector<platform::RawMouse> gMouse;
void MouseSink(const platform::RawMouse& m, uint32_t) { gMouse.push_back(m); }

class DisplayTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(platform::StartDisplay());
    platform::WindowDescription d;
    d.title = u"display test";
    d.width = 320;
    d.height = 200;
    window_ = platform::CreateAppWindow(d, &Procedure);
    ASSERT_NE(window_, 0u);
    // Throws away what creating the window queued, so that tests can count exact messages.
    Drain();
    gMouse.clear();
  }
  void TearDown() override {
    // The sink outlasts a test unless it is reset, and the mouse test relies on starting without
    // one.
    platform::SetRawMouseSink(nullptr);
    platform::DestroyAppWindow(window_);
    platform::StopDisplay();
  }
  std::vector<platform::WindowMessage> Drain() {
    std::vector<platform::WindowMessage> out;
    platform::WindowMessage m;
    while (platform::PeekAppMessage(&m, 0)) out.push_back(m);
    return out;
  }
  // A member, so it is set before SetUp starts the display and put back only after TearDown has
  // stopped it.
  ScopedEnv driver_{"SDL_VIDEODRIVER", "dummy"};
  platform::WindowHandle window_ = 0;
};

TEST_F(DisplayTest, KeyEventsBecomeRawKeyboardRecordsWithSetOneCodes) {
  ASSERT_TRUE(platform::PushSyntheticKey(platform::kUsageA, true));
  // A release with no press before it still gives a record. Its code 0x1D is also left control's;
  // the E0 flag tells the two apart.
  ASSERT_TRUE(platform::PushSyntheticKey(228 /* right control */, false));
  const auto messages = Drain();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].window, window_);
  EXPECT_EQ(messages[0].message, platform::kMsgInput);
  const platform::RawKeyboard a = platform::UnpackRawKeyboard(messages[0].lParam);
  EXPECT_EQ(a.makeCode, 0x1E);
  EXPECT_EQ(a.flags, 0);
  EXPECT_EQ(a.virtualKey, 'A');
  const platform::RawKeyboard ctrl = platform::UnpackRawKeyboard(messages[1].lParam);
  EXPECT_EQ(ctrl.makeCode, 0x1D);
  EXPECT_EQ(ctrl.flags, platform::kRawKeyBreak | platform::kRawKeyE0);
}

TEST_F(DisplayTest, HeldShiftIsSeenByTheKeyStateQuery) {
  EXPECT_FALSE(platform::IsKeyDown(platform::Key::LeftShift));
  platform::PushSyntheticKey(platform::kUsageLeftShift, true);
  // The query must see the press without the test draining messages first.
  EXPECT_TRUE(platform::IsKeyDown(platform::Key::LeftShift));
  platform::PushSyntheticKey(platform::kUsageLeftShift, false);
  EXPECT_FALSE(platform::IsKeyDown(platform::Key::LeftShift));
}

TEST_F(DisplayTest, MousePacketsGoToTheSinkOnly) {
  platform::PushSyntheticMouseMotion(5, -3);
  // Drained while no sink is set, so this motion is gone; the count of 3 below shows it is not
  // delivered later.
  Drain();
  EXPECT_TRUE(gMouse.empty());  // no sink: dropped
  platform::SetRawMouseSink(&MouseSink);
  platform::PushSyntheticMouseMotion(5, -3);
  platform::PushSyntheticMouseButton(1, true);
  // One notch counts 120, so -2 arrives as -240.
  platform::PushSyntheticMouseWheel(-2);
  EXPECT_TRUE(Drain().empty());
  ASSERT_EQ(gMouse.size(), 3u);
  EXPECT_EQ(gMouse[0].lastX, 5);
  EXPECT_EQ(gMouse[0].lastY, -3);
  EXPECT_EQ(gMouse[1].buttonFlags, platform::kRawMouseButton2Down);
  EXPECT_EQ(gMouse[2].buttonFlags, platform::kRawMouseWheel);
  EXPECT_EQ(gMouse[2].buttonData, -240);
}

TEST_F(DisplayTest, CloseAndFocusBecomeWindowMessages) {
  platform::PushSyntheticFocus(false);
  platform::PushSyntheticWindowClose();
  const auto messages = Drain();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, platform::kMsgActivate);
  EXPECT_EQ(messages[0].wParam, 0u);
  EXPECT_EQ(messages[1].message, platform::kMsgClose);
}

TEST_F(DisplayTest, ClipboardTextRoundTrips) {
  ASSERT_TRUE(platform::SetClipboardText("copied text"));
  std::string text;
  ASSERT_TRUE(platform::GetClipboardText(&text));
  EXPECT_EQ(text, "copied text");
}

TEST(ScanCodes, SampleRowsOfTheKeyTable) {
  // The extended flag matters where keys share a code: keypad enter has the main enter key's 0x1C
  // and differs only by the flag.
  struct Row {
    uint32_t usage;
    uint16_t code;
    bool extended;
    uint16_t vk;
  } rows[] = {
      {41, 0x01, false, 0x1B},   // Escape
      {30, 0x02, false, '1'},    // 1
      {4, 0x1E, false, 'A'},     // A
      {225, 0x2A, false, 0xA0},  // left shift
      {86, 0x4A, false, 0x6D},   // keypad minus
      {88, 0x1C, true, 0x0D},    // keypad enter
      {82, 0x48, true, 0x26},    // up arrow
      {76, 0x53, true, 0x2E},    // delete
      {69, 0x58, false, 0x7B},   // F12
  };
  for (const Row& r : rows) {
    const platform::KeyCodes k = platform::ScanCodesOfUsage(r.usage);
    EXPECT_EQ(k.makeCode, r.code) << r.usage;
    EXPECT_EQ(k.extended, r.extended) << r.usage;
    EXPECT_EQ(k.virtualKey, r.vk) << r.usage;
  }
  // Usages with no key, including one far beyond the table's sample rows, give code 0.
  EXPECT_EQ(platform::ScanCodesOfUsage(0).makeCode, 0);
  EXPECT_EQ(platform::ScanCodesOfUsage(100000).makeCode, 0);
}

TEST(Display, WithoutDisplayEveryQueryReadsEmpty) {
  // Holds only if each fixture test before it stopped the display again; otherwise the checks
  // below would mean nothing, hence ASSERT.
  ASSERT_FALSE(platform::DisplayStarted());
  EXPECT_FALSE(platform::IsKeyDown(platform::Key::LeftShift));
  EXPECT_FALSE(platform::PushSyntheticKey(platform::kUsageA, true));
  EXPECT_FALSE(platform::SetRelativeMouse(true));
  platform::ControllerState s;
  EXPECT_EQ(platform::GetControllerState(0, &s), platform::kControllerNotConnected);
  EXPECT_TRUE(platform::ListJoysticks().empty());
}

}  // namespace
