/*
 * Checks the status text that the shell adds to the main window's caption. A fixture gives each
 * test a fresh window, a small string table for the notes and a fixed command line, then puts the
 * shared state back. One test composes status objects directly; the others change the global
 * status and switches and read the caption back from the window. The switches and the global
 * status outlive a test, so their order within a test matters.
 */
#include "app/title_status.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/diagnostics/app_state.hpp"
#include "app/main_window.hpp"
#include "config/strings/stringtable.hpp"
#include "core/io/qi_stream.hpp"
#include "script/commands/text_utf16.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// A process started with a session password on its command line.
class CommandLineFrameFunctions : public test_support::RecordingFrameFunctions {
public:
  // The caption tests expect the host to stay readable and the password's seven characters to
  // appear as seven asterisks.
  void GetCommandLine(std::string& out) override { out = "-connect=host -password=hunter2"; }
};

class TitleStatusTest : public ::testing::Test {
protected:
  TitleStatusTest() : previousWindow_(MainWindow) {
    // The two keys supply the notes in brackets: a lost connection with no text composes to " (no
    // answer)".
    const std::string csv =
        "Language,English\n"
        "STR_MP_CONNECTION_LOST,no answer\n"
        "STR_MP_CONNECTION_DESYNC,out of step\n";
    QIStrStream in(csv.data(), static_cast<uint32_t>(csv.size()));
    GStringtableBank().AddStringtable(kTable, in, 1000.0f, true, kStringtableCSV);
    MainWindow = platform::CreateAppWindow(platform::WindowDescription{}, nullptr);
  }
  // The status is switched off and emptied while the test's window still exists; only then is the
  // window destroyed and the earlier handle put back.
  ~TitleStatusTest() override {
    SetShowStatusInTitle(false);
    GetTitleStatus().Update(false, false, RStringCT());
    platform::DestroyAppWindow(MainWindow);
    MainWindow = previousWindow_;
    SetMainWindowExtraText("");
    GStringtableBank().UnloadStringtable(kTable);
  }

  static std::string Caption() {
    std::string out;
    // The window's title is UTF-16, so it is converted to UTF-8 to compare with plain literals.
    const std::u16string title = platform::GetWindowTitle(MainWindow);
    Utf16ToUtf8(title.data(), title.size(), out);
    return out;
  }

  static constexpr const char* kTable = "TitleStatusTest";
  CommandLineFrameFunctions frame_;
  platform::WindowHandle previousWindow_;
};

TEST_F(TitleStatusTest, ComposesTextAndOneNote) {
  struct Case {
    bool lost;
    bool second;
    const char* text;
    const char* composed;
  };
  // Text and note each bring their own leading space, and an empty status composes to nothing, so
  // no stray space is left.
  const Case cases[] = {
      {false, false, "", ""},
      {false, false, "3 players", " 3 players"},
      {true, false, "", " (no answer)"},
      {true, true, "3 players", " 3 players (no answer)"},  // lost connection wins
      {false, true, "3 players", " 3 players (out of step)"},
  };
  for (const Case& c : cases) {
    TitleStatus status;
    status.lostConnection = c.lost;
    status.secondState = c.second;
    status.text = RStringCT(c.text);
    EXPECT_STREQ(status.Compose().CStr(), c.composed) << c.text << c.lost << c.second;
  }
}

TEST_F(TitleStatusTest, CaptionCarriesStatusAndMaskedCommandLineOnlyWithStatusOn) {
  GetTitleStatus().Update(true, false, RStringCT());
  EXPECT_EQ(Caption(), "Vexa 2 Ostrand");

  // No update follows the switch: the lost connection recorded while the status was off must
  // appear at once.
  SetShowStatusInTitle(true);
  EXPECT_EQ(Caption(), "Vexa 2 Ostrand (no answer) -connect=host -password=*******");

  GetTitleStatus().Update(false, true, RStringCT("Lobby"));
  EXPECT_EQ(Caption(), "Vexa 2 Ostrand Lobby (out of step) -connect=host -password=*******");

  SetShowStatusInTitle(false);
  EXPECT_EQ(Caption(), "Vexa 2 Ostrand");
  EXPECT_EQ(Caption().find("hunter2"), std::string::npos);
  EXPECT_EQ(platform::GetWindowIcon(MainWindow), "APPICON");
}

// The shell shows the status in the caption of a window, not in full screen.
TEST_F(TitleStatusTest, WindowedPresentationTurnsTheStatusOn) {
  // Kept so that the last line can restore the mode for later tests.
  const bool windowed = Windowed();
  SetWindowed(false);
  GetTitleStatus().Update(false, false, RStringCT("Lobby"));
  EXPECT_EQ(Caption(), "Vexa 2 Ostrand");
  SetWindowed(true);
  EXPECT_TRUE(ShowStatusInTitle());
  EXPECT_EQ(Caption(), "Vexa 2 Ostrand Lobby -connect=host -password=*******");
  SetWindowed(false);
  EXPECT_FALSE(ShowStatusInTitle());
  EXPECT_EQ(Caption(), "Vexa 2 Ostrand");
  SetWindowed(windowed);
}

}  // namespace
