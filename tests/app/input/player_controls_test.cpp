/*
 * Runs the loading of control defaults and player profiles against real files in a temporary
 * folder. The fixture points the process-wide start-up options and player name at that folder, and
 * the functions under test find the profile through these globals, not through a path argument.
 * Defaults are loaded first and the profile is laid over them, so a value that the profile does
 * not supply keeps its default. One Input and one DifficultySettings serve a whole test, and a
 * later load therefore acts on what an earlier one left.
 */
#include "app/input/player_controls.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/diagnostics/resource_paths.hpp"
#include "app/startup_options.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "config/files/param_file.hpp"
#include "input_test_support.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using input_test::ParseText;

const char* const kControlsMainConfig = R"(
class CfgDefaultKeysMapping { MoveForward[] = {17}; };
class CfgDifficulties {
  default = "Veteran";
  class Recruit { class Flags { HUD[] = {1, 1}; }; };
  class Veteran { class Flags { HUD[] = {0, 1}; }; skillEnemy = 0.6; };
};
class CfgDefaultSettings { class UserInfo { mouseSmoothing = 7; class Difficulties {}; }; };
)";

// A profile root in a temporary folder and a current player named "Tester".
class PlayerControlsTest : public ::testing::Test {
protected:
  // The old globals are saved before they are overwritten, since other tests in the same process
  // read them too.
  void SetUp() override {
    savedOptions_ = GStartupOptions;
    savedPlayer_ = GetCurrentPlayerName();
    GStartupOptions.ProfilesFolder = dir_.Str();
    SetCurrentPlayerName(RStringCT("Tester"));
    cfg_ = ParseText(kControlsMainConfig);
  }
  void TearDown() override {
    GStartupOptions = savedOptions_;
    SetCurrentPlayerName(savedPlayer_);
  }
  static const char* ProfileFile() { return "Users/Tester/Tester.cfg"; }

  test_support::TempDir dir_;
  StartupOptions savedOptions_;
  RStringCT savedPlayer_;
  std::unique_ptr<ParamFile> cfg_;
  Input input_;
  DifficultySettings difficulty_;
};

TEST_F(PlayerControlsTest, DefaultsThenAProfileTheFirstRunWrites) {
  LoadControlDefaults(*cfg_, input_, difficulty_);
  const int move = FindUserAction("MoveForward");
  EXPECT_EQ(input_.UserBinding(move).keys, (std::vector<InputCode>{17}));
  EXPECT_EQ(difficulty_.currentLevel, 1);  // the default level is the current one

  // No profile yet: the configuration's default profile is written and applies at once.
  ParamFile profile;
  EXPECT_FALSE(LoadPlayerControls(*cfg_, profile, input_, difficulty_));
  EXPECT_EQ(input_.mouseSmoothing, 7);
  ParamFile written;
  ASSERT_EQ(written.Parse((dir_.Str() + "/" + ProfileFile()).c_str()), 0);
  ASSERT_TRUE(written.FindEntry("mouseSmoothing").NotNull());
  EXPECT_EQ(written.FindEntry("mouseSmoothing")->GetInt(), 7);

  // The next run reads it back, and with it the player's own choices.
  dir_.WriteFile(ProfileFile(), "mouseSmoothing = 7;\nkeyMoveForward[] = {30, 528};\n"
                                "class Difficulties { class Veteran { class Flags { HUD = 1; }; skillEnemy = 0.9; }; };\n");
  ParamFile again;
  EXPECT_TRUE(LoadPlayerControls(*cfg_, again, input_, difficulty_));
  EXPECT_EQ(input_.mouseSmoothing, 7);
  // 528 is 512 + 16: the 512 part comes back as 0x9D in the top byte and 16 stays as the key below
  // it, while 30 passes unchanged.
  EXPECT_EQ(input_.UserBinding(move).keys, (std::vector<InputCode>{30, (0x9Du << 24) + 16}));
  EXPECT_TRUE(difficulty_.IsEnabled(DTHUD));
  EXPECT_FLOAT_EQ(difficulty_.GetSkill(1), 0.9f);
}

TEST_F(PlayerControlsTest, AProfileThatDoesNotReadIsReportedAndKept) {
  test_support::RecordingFrameFunctions rec;
  // The key line is well formed by itself and only the class is left open. Finding 17 instead of
  // 30 at the end shows that a file failing later on contributes no binding at all.
  const std::string broken = "keyMoveForward[] = {30;\nclass Unclosed {\n";
  dir_.WriteFile(ProfileFile(), broken);
  LoadControlDefaults(*cfg_, input_, difficulty_);
  ParamFile profile;
  EXPECT_FALSE(LoadPlayerControls(*cfg_, profile, input_, difficulty_));
  EXPECT_TRUE(rec.Errors().empty());
  EXPECT_FALSE(rec.Reports().empty());
  // The player's file is left as it was and the defaults apply.
  EXPECT_EQ(dir_.ReadFile(ProfileFile()), broken);
  EXPECT_EQ(input_.UserBinding(FindUserAction("MoveForward")).keys, (std::vector<InputCode>{17}));
}

TEST_F(PlayerControlsTest, NewJoystickExtendsThePlayersProfileFile) {
  auto cfg = ParseText("class CfgDefaultKeysMapping { Fire[] = {57, 0x20001, 0x30008}; };\n");
  input_.LoadKeyDefaults(*cfg);
  dir_.WriteFile(ProfileFile(), "keyFire[] = {5};\nmouseSmoothing = 3;\n");
  input_.AddJoystickDefaults(512);
  ParamFile written;
  ASSERT_EQ(written.Parse((dir_.Str() + "/" + ProfileFile()).c_str()), 0);
  ParamEntryPtr fire = written.FindEntry("keyFire");
  ASSERT_TRUE(fire.NotNull());
  // The player's 5 stays first, and only the two joystick defaults are added, each moved by the
  // offset 512 (0x200): 0x20001 becomes 0x20201 and 0x30008 becomes 0x30208. The plain key 57 is
  // not copied.
  ASSERT_EQ(fire->GetSize(), 3);
  EXPECT_EQ((*fire)[1].GetInt(), 0x20201);
  EXPECT_EQ((*fire)[2].GetInt(), 0x30208);
  EXPECT_EQ(written.FindEntry("mouseSmoothing")->GetInt(), 3);

  // A profile that does not read is not replaced.
  test_support::RecordingFrameFunctions rec;
  const std::string broken = "keyFire[] = {5;\n";
  dir_.WriteFile(ProfileFile(), broken);
  // A different offset makes this another new joystick; with 512 again, an unchanged file could
  // just mean that nothing was left to add.
  input_.AddJoystickDefaults(768);
  EXPECT_EQ(dir_.ReadFile(ProfileFile()), broken);
}

TEST_F(PlayerControlsTest, ProfilePathFollowsThePlayerName) {
  SetCurrentPlayerName(RStringCT("A b"));
  EXPECT_EQ(GetUserProfilePath(), dir_.Str() + "\\Users\\A%20b\\A%20b.cfg");
  // No player, no profile: nothing is read or written.
  SetCurrentPlayerName(RStringCT());
  EXPECT_EQ(GetUserProfilePath(), "");
  ParamFile profile;
  EXPECT_FALSE(LoadPlayerControls(*cfg_, profile, input_, difficulty_));
  // The configuration does hold a default profile, which a named player would get written here.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "Users"));
}

}  // namespace
