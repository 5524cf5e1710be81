/*
 * Feeds command line text and parameter files through the start-up parsing and checks the options
 * that come out. Text is cut into arguments first, then the second, third and main passes read
 * them into one StartupOptions, with the parameter file's arguments ahead of the command line's.
 * Hooks take the side effects, so most tests can look at recorded values instead of changed
 * process state. The second pass can end the start, and then the later passes must not run. A few
 * tests do touch process-wide state, such as the stored command line and the player name, and put
 * it back at the end.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/diagnostics/resource_paths.hpp"
#include "app/profile_folders.hpp"
#include "platform/os/folders.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::RecordingFrameFunctions;
using test_support::TempDir;

// Each view is copied into an owned string, so the result does not depend on the text staying
// alive. The callback returns false to go on; returning true would end the walk at that argument.
std::vector<std::string> Arguments(std::string_view text) {
  std::vector<std::string> out;
  ForEachArgument(text, [&](std::string_view argument) {
    out.emplace_back(argument);
    return false;
  });
  return out;
}

// Hooks that only record, so no pass touches the report file or the processor count.
struct RecordedHooks {
  std::vector<std::string> profiles;
  std::vector<std::string> names;
  std::vector<int> counts;
  // The lambdas capture this, so the RecordedHooks object must outlive every use of the hooks it
  // hands out and must not be moved meanwhile.
  StartupPassHooks Hooks() {
    StartupPassHooks hooks;
    hooks.profilesChanged = [this](const std::string& folder) { profiles.push_back(folder); };
    hooks.playerName = [this](const std::string& name) { names.push_back(name); };
    hooks.processorCount = [this](int count) { counts.push_back(count); };
    return hooks;
  }
};

// Options and recordings pile up over a run, so each case needs its own AllPasses; a reused one
// would carry over earlier mods and switches.
struct AllPasses {
  StartupOptions options;
  RecordedHooks recorded;
  bool keepRunning = true;

  void Run(const ParameterFile& parameters, std::string_view commandLine) {
    const StartupPassHooks hooks = recorded.Hooks();
    // A false result means the start is over. Returning here leaves whatever the third and main
    // passes would have set or called untouched, which the -donothing tests rely on.
    keepRunning = ReadSecondPass(parameters, commandLine, options, hooks);
    if (!keepRunning) return;
    ReadThirdPass(parameters, commandLine, options, hooks);
    ReadMainPass(parameters, commandLine, options, hooks);
  }
  void Run(std::string_view commandLine) { Run(ParameterFile(), commandLine); }
};

TEST(CommandLine, ArgumentsAreCutAtBlanksAndWholeQuotes) {
  struct Case {
    const char* text;
    std::vector<std::string> arguments;
  };
  // A quote groups words only when it opens an argument. So "-mod=a b" in quotes gives one
  // argument without the quotes, while -mod="a b" is cut at the blank into -mod="a and b". An
  // unclosed quote runs to the end of the text, an empty pair gives no argument, and backslashes
  // are plain characters.
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"  -x=800   -window ", {"-x=800", "-window"}},
      {"\"-mod=a b\" -nosplash", {"-mod=a b", "-nosplash"}},
      {"-mod=\"a b\"", {"-mod=\"a", "b\""}},
      {"\"unclosed rest of line", {"unclosed rest of line"}},
      {"\"\" a \"\"", {"a"}},
      {"C:\\Games\\mission.tbo", {"C:\\Games\\mission.tbo"}},
      {"a\r\nb", {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Arguments(c.text), c.arguments) << c.text;

  int seen = 0;
  // The callback returns true at b, so c is never visited and the count stays at 2.
  ForEachArgument("a b c", [&](std::string_view) { return ++seen == 2; });
  EXPECT_EQ(seen, 2);
}

TEST(CommandLine, RawCommandLineLeavesOutTheProgramAndCutsBackToTheArguments) {
  // The command line is held for the whole process, so it is saved here and restored at the end
  // for the tests that follow.
  const std::vector<std::string> saved = platform::CommandLineArguments();
  const std::vector<std::string> arguments = {"/opt/game/run", "-x=1", "-mod=a b", "mission.tbo"};
  platform::SetCommandLine(arguments);
  // The quotes go round the whole argument, option name included, because a quote after the equals
  // sign would not hold the blank. That is what lets the next check cut the text back into the
  // same arguments.
  EXPECT_EQ(RawCommandLine(), "-x=1 \"-mod=a b\" mission.tbo");
  EXPECT_EQ(Arguments(RawCommandLine()), std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  platform::SetCommandLine(saved);
}

TEST(CommandLine, OptionsMatchWithoutCaseInBothForms) {
  AllPasses run;
  run.Run("-X=800 /Y=600 -WINDOWED -nOsPlAsH /port=2400x -cpucount=40 -maxVRAM=64 -ip=10.0.0.1 "
          "-interpolation=0 -unknown=1 mission.tbo");
  const StartupOptions& o = run.options;
  EXPECT_EQ(o.Width, 800);
  EXPECT_EQ(o.Height, 600);
  EXPECT_FALSE(o.WindowOption);  // word options must match the whole argument
  EXPECT_TRUE(o.NoSplash);
  // Digits are read up to the first other character, so 2400x gives 2400, and the one option fills
  // both port fields.
  EXPECT_EQ(o.Port, 2400);
  EXPECT_EQ(o.ServerPort, 2400);
  // 40 is above the limit and is lowered to 31, and the hook gets the limited number, not the
  // typed one.
  EXPECT_EQ(o.CpuCount, 31);
  EXPECT_EQ(run.recorded.counts, std::vector<int>{31});
  // 64 is below the minimum and is raised to 128 units of 1048576 bytes, which is 134217728.
  EXPECT_EQ(o.MaxVram, 128u * 1048576u);
  // The address is checked byte by byte in memory, first part at the lowest address, so the check
  // does not depend on the byte order of the machine.
  const uint8_t* ip = reinterpret_cast<const uint8_t*>(&o.BindAddress);
  EXPECT_EQ(ip[0], 10);
  EXPECT_EQ(ip[3], 1);
  EXPECT_EQ(o.InterpolationMode, 7);
  EXPECT_EQ(o.FileArgument, "mission.tbo");
}

TEST(CommandLine, MainPassTable) {
  struct Case {
    const char* line;
    bool (*check)(const StartupOptions&);
  };
  // Order matters in several rows: of -server and -connect the later one decides, and -sm3 after
  // -sm2 turns the model back on. 4096 is cut to 2047 units of 1048576 bytes, which still fits a
  // signed 32-bit number. A world name of 79 characters is kept whole, while the longer one is
  // dropped, not shortened.
  const Case cases[] = {
      {"-server -connect=1.2.3.4", [](const StartupOptions& o) { return !o.DedicatedServer && o.ConnectAddress == "1.2.3.4"; }},
      {"-connect=1.2.3.4 -server", [](const StartupOptions& o) { return o.DedicatedServer; }},
      {"-maxVRAM=4096", [](const StartupOptions& o) { return o.MaxVram == 2047u * 1048576u; }},
      {"-worldCfg=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
       [](const StartupOptions& o) { return o.WorldName.empty(); }},
      {"-worldCfg=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
       [](const StartupOptions& o) { return o.WorldName.size() == 79; }},
      {"-window", [](const StartupOptions& o) { return o.Windowed && o.WindowOption; }},
      {"-autotest=t.cfg", [](const StartupOptions& o) {
         return o.AutotestFile == "t.cfg" && !o.PauseAllowed && o.MessageBoxesOff && o.TerminateAfterCrash;
       }},
      {"-sm2", [](const StartupOptions& o) { return !o.ShaderModel3; }},
      {"-sm2 -sm3", [](const StartupOptions& o) { return o.ShaderModel3; }},
      {"-x=abc -y=12px", [](const StartupOptions& o) { return o.Width == 0 && o.Height == 12; }},
      {"-ip=1.2.3", [](const StartupOptions& o) { return o.BindAddress == 0xFFFFFFFFu; }},
      {"-brakkor", [](const StartupOptions& o) { return o.ViewerMode && !o.ViewerLoadsAddons && o.InterpolationMode == 7; }},
      {"-brakkor+addons", [](const StartupOptions& o) { return o.ViewerMode && o.ViewerLoadsAddons && o.InterpolationMode == 2; }},
      {"-mod=@a -MOD=@b -beta=x -beta=y", [](const StartupOptions& o) {
         // Repeated -mod options append to the fixed start of the list, joined by semicolons,
         // while -beta values go to a list of their own.
         return o.ModList == "RZ;Radidirez;@a;@b" && o.CommandLineMods && o.BetaMods == std::vector<std::string>{"x", "y"};
       }},
      {"-checkSignaturesNow -noFilePatching -noTexHeaders -nopatchcheck -noesrb", [](const StartupOptions& o) {
         return o.CheckSignatures && !o.FilePatching && !o.TextureHeaders && !o.PatchCheck && !o.ShowRatingScreen;
       }},
      {"-password=secret -pid=p.pid -config=s.cfg -init=hint\"x\"", [](const StartupOptions& o) {
         return o.Password == "secret" && o.PidFile == "p.pid" && o.ServerConfig == "s.cfg" && o.InitStatement == "hint\"x\"";
       }},
  };
  for (const Case& c : cases) {
    AllPasses run;
    run.Run(c.line);
    EXPECT_TRUE(c.check(run.options)) << c.line;
  }
}

TEST(CommandLine, DoNothingEndsTheStartAsAPrefix) {
  // The match ignores case and needs only the beginning, so /DoNothingPlease counts too. It also
  // works between other options.
  for (const char* line : {"-donothing", "/DoNothingPlease", "-mod=a -donothing -mod=b"}) {
    AllPasses run;
    run.Run(line);
    EXPECT_FALSE(run.keepRunning) << line;
  }
  // Cut at the blank, neither -do nor -nothing starts with -donothing, so the start goes on.
  AllPasses run;
  run.Run("-do -nothing");
  EXPECT_TRUE(run.keepRunning);
}

TEST(CommandLine, ProfilesFolderLosesTrailingBackslashAndIsCreated) {
  TempDir dir;
  const std::string folder = (dir.Path() / "profiles").string();
  AllPasses run;
  // The text ends in a backslash and then the closing quote. The backslash does not escape the
  // quote, so it stays in the value and is removed afterwards. Quoting the whole argument also
  // keeps a temporary path with blanks in one piece.
  run.Run("\"-profiles=" + folder + "\\\" -name=Bob");
  EXPECT_EQ(run.options.ProfilesFolder, folder);
  EXPECT_EQ(run.recorded.profiles, std::vector<std::string>{folder});
  EXPECT_EQ(run.recorded.names, std::vector<std::string>{"Bob"});
  // The recording hook creates nothing, so the folder must come from the passes themselves.
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(CommandLine, ShippedNameOptionSetsThePlayerNameThatStartUpKeeps) {
  // The player name outlives a test, so it is cleared before and after.
  ResetPlayerName();
  StartupOptions options;
  // The default hooks are used here because the recording ones would never reach the real player
  // name. InitPlayerName must then leave the name already set alone.
  ReadThirdPass(ParameterFile(), "-name=Sarge", options, DefaultStartupPassHooks());
  EXPECT_STREQ(GetCurrentPlayerName().CStr(), "Sarge");
  InitPlayerName();
  EXPECT_STREQ(GetCurrentPlayerName().CStr(), "Sarge");
  ResetPlayerName();
}

TEST(CommandLine, OverlongFileArgumentKeepsTheEarlierOne) {
  RecordingFrameFunctions recording;
  AllPasses run;
  // 511 characters is the longest file argument taken, and it replaces first.tbo. With 512 the
  // argument is refused with a message and the earlier one stays.
  run.Run("first.tbo " + std::string(511, 'a'));
  EXPECT_EQ(run.options.FileArgument.size(), 511u);
  AllPasses longer;
  longer.Run("first.tbo " + std::string(512, 'a'));
  EXPECT_EQ(longer.options.FileArgument, "first.tbo");
  EXPECT_TRUE(recording.AnyContains("too long"));
}

TEST(CommandLine, SlashStartsAnOptionOnlyBeforeAKnownOptionThatIsNoExistingPath) {
  TempDir dir;
  dir.WriteFile("mission.tbo", "");
  dir.WriteFile("server", "");
  const std::string bank = dir.Str() + "/mission.tbo";
  struct Case {
    std::string line;
    std::string fileArgument;
    bool server;
  };
  // A slash can open an option or an absolute path. In the fourth row /x=5 is a known option,
  // while /unknownword names none and becomes the file argument.
  const Case cases[] = {
      {"/server " + bank, bank, true},
      {"-server " + bank + " /NOSPLASH", bank, true},
      {"/tmp/not-there.tbo", "/tmp/not-there.tbo", false},  // no option of that name: a path
      {"/x=5 /unknownword", "/unknownword", false},
      {"-server " + dir.Str() + "/server", dir.Str() + "/server", true},  // an existing path
      {"\"" + dir.Str() + "\" /server", dir.Str(), true},                  // folders too
  };
  for (const Case& c : cases) {
    AllPasses run;
    run.Run(c.line);
    EXPECT_EQ(run.options.FileArgument, c.fileArgument) << c.line;
    EXPECT_EQ(run.options.DedicatedServer, c.server) << c.line;
  }
  // Options with a value match up to the equals sign, but word options need the whole argument, so
  // one extra letter in /hidedebuggers is enough to fail.
  EXPECT_TRUE(IsOption("/mod=@a"));
  EXPECT_TRUE(IsOption("/scriptDebugger=x"));
  EXPECT_TRUE(IsOption("/hidedebugger"));
  EXPECT_FALSE(IsOption("/hidedebuggers"));
}

TEST(ParameterFileTest, ArgumentsComeFirstAndTheCommandLineWins) {
  struct Case {
    const char* name;
    const char* text;
  };
  // Both forms: a class "Arg", or values at the root. Classes "XBOX" and "DEBUG" are skipped.
  const Case cases[] = {
      {"game.par",
       "class Arg {\n  a = \"-x=640\";\n  b = \"-nosplash\";\n  class Nested { c = \"-mod=@par\"; };\n"
       "  class xbox { d = \"-nosound\"; };\n  class Debug { e = \"-noland\"; };\n};\nf = \"-netlog\";\n"},
      {"game.txt",
       "a = \"-x=640\";\nb = \"-nosplash\";\nclass Nested { c = \"-mod=@par\"; };\n"
       "class XBOX { d = \"-nosound\"; };\nclass DEBUG { e = \"-noland\"; };\n"},
  };
  // Both files must give the same result. The width is 640 from the file and then 800 from the
  // command line, so the later value wins, while mods add up in reading order, @par before @cmd.
  // Nested classes are walked too, and the skipped class names match in any case.
  for (const Case& c : cases) {
    TempDir dir;
    ParameterFile parameters;
    ASSERT_TRUE(parameters.Load(dir.WriteFile(c.name, c.text).string())) << c.name;
    AllPasses run;
    run.Run(parameters, "-x=800 -mod=@cmd");
    const StartupOptions& o = run.options;
    EXPECT_EQ(o.Width, 800) << c.name;
    EXPECT_TRUE(o.NoSplash) << c.name;
    EXPECT_EQ(o.ModList, "RZ;Radidirez;@par;@cmd") << c.name;
    EXPECT_FALSE(o.NoSound) << c.name;
    EXPECT_FALSE(o.NoLand) << c.name;
    EXPECT_FALSE(o.NetLog) << c.name;  // outside the "Arg" class
  }
}

TEST(ParameterFileTest, MissingFileGivesNoArgumentsAndExThreadsIsRefusedThere) {
  TempDir dir;
  ParameterFile missing;
  // A failed load leaves an object that can still be passed to the passes and simply adds no
  // arguments.
  EXPECT_FALSE(missing.Load((dir.Path() / "none.par").string()));
  AllPasses run;
  run.Run(missing, "-nosplash");
  EXPECT_TRUE(run.options.NoSplash);

  RecordingFrameFunctions recording;
  ParameterFile parameters;
  ASSERT_TRUE(parameters.Load(dir.WriteFile("t.par", "class Arg { a = \"-exThreads=7\"; b = \"-par=other.par\"; };").string()));
  StartupOptions options;
  // Only this call sets ParFile. The -par inside the loaded file is passed over by the second
  // pass, so first.par is still there at the end.
  ReadParameterFileOption("-par=first.par", options);
  EXPECT_EQ(options.ParFile, "first.par");
  EXPECT_TRUE(ReadSecondPass(parameters, "-exthreads=3", options, RecordedHooks().Hooks()));
  const std::vector<std::string> logs = recording.Logs();
  // Exactly one message shows that the file's -exThreads is refused and the command line's
  // -exthreads=3 is accepted without a log.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0], "-exThreads can be specified via command line onle, not in the .par file");
  EXPECT_EQ(options.ParFile, "first.par");
}

TEST(ParameterFileTest, BrokenFileGivesNoArgumentsAndDoNothingThereStopsTheCommandLine) {
  TempDir dir;
  RecordingFrameFunctions recording;
  ParameterFile broken;
  // The class is never closed, so the load fails and even the complete -nosplash entry before the
  // break is dropped. The command line is still read as usual.
  EXPECT_FALSE(broken.Load(dir.WriteFile("b.par", "class Arg { a = \"-nosplash\";\n").string()));
  EXPECT_TRUE(recording.Errors().empty());
  AllPasses run;
  run.Run(broken, "-x=640");
  EXPECT_FALSE(run.options.NoSplash);
  EXPECT_EQ(run.options.Width, 640);

  ParameterFile parameters;
  ASSERT_TRUE(parameters.Load(dir.WriteFile("d.par", "class Arg { a = \"-donothing\"; };").string()));
  const std::string folder = (dir.Path() / "never").string();
  AllPasses stopped;
  // The file's arguments are read first, so its -donothing ends the start before the command line
  // is reached: no profile is reported, no folder is made and the mod list keeps only its fixed
  // start.
  stopped.Run(parameters, "\"-profiles=" + folder + "\" -mod=late");
  EXPECT_FALSE(stopped.keepRunning);
  EXPECT_TRUE(stopped.recorded.profiles.empty());
  EXPECT_EQ(stopped.options.ModList, "RZ;Radidirez");
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(CommandLine, NumbersAndAddresses) {
  // An optional sign and the leading digits are read, no digits give 0, and values outside the
  // 32-bit range stop at its nearest end.
  EXPECT_EQ(ParseDecimal("123abc"), 123);
  EXPECT_EQ(ParseDecimal("-5"), -5);
  EXPECT_EQ(ParseDecimal(""), 0);
  EXPECT_EQ(ParseDecimal("99999999999"), INT32_MAX);
  EXPECT_EQ(ParseDecimal("-99999999999"), INT32_MIN);
  // Exactly four parts from 0 to 255 are needed, and even a trailing blank fails. Failure gives
  // all bits set, the same bits as 255.255.255.255.
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "a.b.c.d", "1.2.3.4 "}) {
    EXPECT_EQ(ParseIPv4Address(bad), 0xFFFFFFFFu) << bad;
  }
  const uint32_t address = ParseIPv4Address("192.168.0.7");
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&address);
  EXPECT_EQ(bytes[0], 192);
  EXPECT_EQ(bytes[1], 168);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 7);
}

}  // namespace
