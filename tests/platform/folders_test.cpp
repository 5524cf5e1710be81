/*
 * Checks the process-wide settings of the platform layer: the stored command line, the known
 * folders, the program's path and the current folder. Two small readers turn the joined command
 * line back into arguments, so its quoting is judged by parsing and not only by comparing text.
 * Environment, home override and current folder are shared by all tests in the process, so the
 * tests that change them put them back.
 */
#include "platform/os/folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/file.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::TempDir;

// The Windows reader of a command line: white space separates arguments outside quotes; a
// double quote toggles quoting; 2n backslashes before a quote give n backslashes and the quote
// acts, 2n+1 give n backslashes and a literal quote; other backslashes are literal.
std::vector<std::string> SplitWindowsCommandLine(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size()) {
      if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
      // Backslashes are counted before anything is stored, as their meaning depends on whether a
      // quote follows. At the end of "C:\\Program Files\\\\" two of them give one backslash and
      // the quote closes; a single one would make the quote literal.
      size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2) {
          arg += '"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(backslashes, '\\');
        // A blank outside quotes is left in place, so that the check at the top of the loop ends
        // the argument.
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
      }
    }
    // Runs for an empty argument too: "" toggles quoting twice, adds nothing and still counts.
    args.push_back(arg);
  }
  return args;
}

// The program's own simpler reader: an argument starting with a quote runs to the next quote,
// any other to the next white space.
std::vector<std::string> SplitSimpleCommandLine(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    size_t end;
    if (line[i] == '"') {
      end = line.find('"', i + 1);
      if (end == std::string::npos) end = line.size();
      args.push_back(line.substr(i + 1, end - i - 1));
      // With no closing quote this goes one past the end of the line, which the >= test above
      // copes with.
      i = end + 1;
    } else {
      end = line.find_first_of(" \t", i);
      if (end == std::string::npos) end = line.size();
      args.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return args;
}

class CommandLineTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CommandLineTest, RoundTripsThroughTheWindowsReader) {
  const std::vector<std::string>& argv = GetParam();
  std::vector<const char*> raw;
  // The raw pointers borrow from the parameter's strings, which outlive the call.
  for (const std::string& arg : argv) raw.push_back(arg.c_str());
  platform::SetCommandLine(static_cast<int>(raw.size()), raw.data());
  EXPECT_EQ(platform::CommandLineArguments(), argv);
  EXPECT_EQ(SplitWindowsCommandLine(platform::CommandLine()), argv) << platform::CommandLine();
}

// The rows hold what quoting gets wrong most easily: spaces, literal quotes, an empty argument, a
// trailing backslash before a closing quote, and a backslash directly before a quote.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(std::vector<std::string>{"/opt/game/bin/game", "-nosplash", "-mod=@a;@b"},
                      std::vector<std::string>{"game", "-profiles=/home/me/My Profiles", "-name=Bob Smith"},
                      std::vector<std::string>{"game", "say \"hi\"", "a\"b", "\"", ""},
                      std::vector<std::string>{"game", "C:\\Program Files\\", "back\\\\slash\\", "x\\\"y z"},
                      std::vector<std::string>{"game", "tab\there", "new\nline"}));

TEST(CommandLine, LeavesPlainArgumentsAsTheyAreForTheSimpleReader) {
  const char* argv[] = {"/opt/game", "-world=Empty", "-profiles=/home/me/My Profiles", "-x=1024"};
  platform::SetCommandLine(4, argv);
  // The quotes go around the whole argument, not just the value. The simple reader knows a quote
  // only at the start of an argument and would split -profiles="/home/me/My Profiles" at the
  // space.
  EXPECT_EQ(platform::CommandLine(), "/opt/game -world=Empty \"-profiles=/home/me/My Profiles\" -x=1024");
  EXPECT_EQ(SplitSimpleCommandLine(platform::CommandLine()),
            (std::vector<std::string>{"/opt/game", "-world=Empty", "-profiles=/home/me/My Profiles", "-x=1024"}));
}

// Sets (or, with null, removes) an environment variable for one test and restores it after.
class ScopedEnvironment {
public:
  // Only the pointer to the name is kept, so the name must outlive the object; string literals do.
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    hadValue_ = old != nullptr;
    // Copied, because the setenv or unsetenv below may invalidate what getenv returned.
    if (old) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    // An unset variable and an empty one are different states, so the flag decides, not the saved
    // text.
    if (hadValue_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

private:
  const char* name_;
  bool hadValue_ = false;
  std::string old_;
};

TEST(KnownFolders, FollowHomeAndTheXdgVariables) {
  TempDir dir;
  const std::string home = dir.Str() + "/home";
  const std::string homeWithSlashes = home + "//";
  struct Case {
    const char* home;
    const char* data;
    const char* config;
    std::string wantHome, wantData, wantConfig;
  };
  const Case cases[] = {
      {home.c_str(), nullptr, nullptr, home, home + "/.local/share", home + "/.config"},
      {homeWithSlashes.c_str(), "/srv/data/", "/srv/config", home, "/srv/data", "/srv/config"},
      // Relative XDG values are ignored; an empty or relative HOME falls to the passwd entry.
      {home.c_str(), "data", "", home, home + "/.local/share", home + "/.config"},
  };
  for (const Case& c : cases) {
    // The guards live for one round, so each case starts from the restored environment.
    ScopedEnvironment h("HOME", c.home), d("XDG_DATA_HOME", c.data), k("XDG_CONFIG_HOME", c.config);
    EXPECT_EQ(platform::HomeFolder(), c.wantHome);
    EXPECT_EQ(platform::LocalAppDataFolder(), c.wantData);
    EXPECT_EQ(platform::ConfigFolder(), c.wantConfig);
    EXPECT_EQ(platform::DocumentsFolder(), c.wantConfig);
  }
  ScopedEnvironment h("HOME", "relative/home");
  // The right answer depends on the machine's user entry, so only the rejected value is ruled out.
  EXPECT_NE(platform::HomeFolder(), "relative/home");
}

TEST(KnownFolders, LieBelowTheOverrideWhichIgnoresTheEnvironment) {
  TempDir dir;
  ScopedEnvironment d("XDG_DATA_HOME", "/srv/data"), k("XDG_CONFIG_HOME", "/srv/config");
  const std::string before = platform::HomeFolder();
  platform::SetHomeFolderOverride(dir.Str() + "/");
  // Passing true also creates the folder, as the checks below show. The slash at the end of the
  // override is dropped from the result.
  EXPECT_EQ(platform::LocalAppDataFolder(true), dir.Str() + "/.local/share");
  EXPECT_EQ(platform::DocumentsFolder(true), dir.Str() + "/.config");
  EXPECT_TRUE(platform::FolderExists(dir.Str() + "/.local/share"));
  EXPECT_TRUE(platform::FolderExists(dir.Str() + "/.config"));
  platform::SetHomeFolderOverride(dir.Str() + "/plain");
  dir.WriteFile("plain", "");
  EXPECT_EQ(platform::DocumentsFolder(true), "");  // cannot be created below a file
  // An empty string removes the override. Later tests in this process would otherwise still get
  // the temporary folder.
  platform::SetHomeFolderOverride("");
  EXPECT_EQ(platform::HomeFolder(), before);
}

TEST(ProgramPath, NamesThisTestProgram) {
  const std::string path = platform::ExecutablePath();
  const std::string folder = platform::ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(path.substr(0, folder.size() + 1), folder + "/");
  // Tied to the name of the test binary, so renaming that target means changing this text.
  EXPECT_EQ(path.substr(folder.size() + 1), "platform_tests");
}

TEST(CurrentFolder, ChangesAndMapsWindowsStylePaths) {
  TempDir dir;
  dir.WriteFile("Work/Inner/f.txt", "");
  const std::string before = platform::CurrentFolder();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(platform::SetCurrentFolder(dir.Str() + "\\work"));
  // The folder was asked for as "work" but is reported with its spelling on disk.
  EXPECT_EQ(platform::CurrentFolder(), dir.Str() + "/Work");
  EXPECT_TRUE(platform::FileExists("INNER\\F.TXT"));  // relative paths mean the new folder
  EXPECT_FALSE(platform::SetCurrentFolder(dir.Str() + "\\none"));
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  ASSERT_TRUE(platform::SetCurrentFolder(before));
}

}  // namespace
