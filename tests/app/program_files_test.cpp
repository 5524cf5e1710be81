// The program as a child process, on what it reads from its environment and its file argument:
// the home and XDG folders, the `profiles=` folder, the key store it opens at start-up, bank
// and absolute-path file arguments, and a script extension found in a mod folder.

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/bank_fixture.hpp"
#include "tests/app/program_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

using program_fixture::kBanner;
using program_fixture::kGuardSeconds;
using program_fixture::Program;
using program_fixture::ReadAll;
using program_fixture::RunServerOnce;
using program_fixture::WriteFile;

TEST(ProgramFiles, HomeAndXdgFoldersHoldTheRunsFilesUnlessProfilesConfinesThem) {
  test_support::TempDir dir;
  const fs::path home = dir.Path() / "home";
  const fs::path profiles = dir.Path() / "profiles";
  {
    Program program(dir);
    EXPECT_EQ(RunServerOnce(program, {"-profiles=" + profiles.string()}), 0) << program.Both();
  }
  // With `profiles=` the report and the user configuration are there, and the run made no
  // local data folder.
  EXPECT_NE(ReadAll(profiles / "Vexa2Exp.RPT").find("-profiles="), std::string::npos);
  EXPECT_TRUE(fs::exists(profiles / "Users"));
  EXPECT_FALSE(fs::exists(home / ".local" / "share"));

  {
    Program program(dir);
    EXPECT_EQ(RunServerOnce(program, {}), 0) << program.Both();
  }
  // Without it the report lies in the XDG data folder below HOME, the user configuration in the
  // profile folder of the XDG configuration folder, and the key store beside it holds the
  // program as the one that opens banks of its products.
  const fs::path config = home / ".config" / "Vexa 2 Ostrand";
  EXPECT_NE(ReadAll(home / ".local" / "share" / "Vexa 2 Ostrand" / "Vexa2Exp.RPT").find("-server"), std::string::npos);
  EXPECT_TRUE(fs::exists(config / "Vexa2Exp.cfg"));
  const std::string store = ReadAll(config / "registry.txt");
  EXPECT_NE(store.find("AppsTable\\\\Vexa 2 DM"), std::string::npos) << store;
  EXPECT_NE(store.find(fs::canonical(SIM_PROGRAM).string()), std::string::npos) << store;
}

TEST(ProgramFiles, ABankOfThisProductAsTheFileArgumentStartsTheServer) {
  test_support::TempDir dir;
  Program program(dir);
  // A bank without a product property: the bank launcher looks the product "Vexa 2 DM" up in
  // the key store, which names this program after its first start.
  WriteFile(dir.Path() / "run" / "own.tbo", bank_fixture::Bank({{"readme.txt", "sample"}}));
  const fs::path profiles = dir.Path() / "profiles";
  EXPECT_EQ(RunServerOnce(program, {"-profiles=" + profiles.string(), "own.tbo"}), 0) << program.Both();
  const std::string report = ReadAll(profiles / "Vexa2Exp.RPT");
  EXPECT_EQ(report.find("No application is registered"), std::string::npos) << report;
}

TEST(ProgramFiles, AFileArgumentThatIsNotABankEndsTheProgramWithItsReasonAndStartsNothing) {
  test_support::TempDir dir;
  Program program(dir);
  // A text file renamed, and a key store that names another program for the default product
  // (the one a bank without properties belongs to): that program must not be started.
  const fs::path bank = dir.Path() / "elsewhere" / "bad.tbo";
  WriteFile(bank, "Not a bank at all.\nJust some text.\n");
  const fs::path output = dir.Path() / "launched.txt";
  const fs::path other = dir.Path() / "other-game";
  WriteFile(other, "#!/bin/sh\ntouch \"" + output.string() + "\"\n");
  ASSERT_EQ(chmod(other.c_str(), 0755), 0);
  WriteFile(dir.Path() / "home" / ".config" / "Vexa 2 Ostrand" / "registry.txt",
            "registry store 1\nkey \"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Classes\\\\.tbo\\\\AppsTable\\\\Vexa 2 DM\"\n"
            "string \"\" \"" + other.string() + "\"\n");
  program.Start({"-profiles=" + (dir.Path() / "profiles").string(), bank.string()});
  EXPECT_EQ(program.Wait(), 1) << program.Both();
  EXPECT_NE(program.Errors().find("Error opening bank " + bank.string() + ": not a bank (the file ends inside its first entry)"),
            std::string::npos)
      << program.Both();
  EXPECT_FALSE(fs::exists(output));
  // A fatal message is no crash: it leaves no stack file.
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
    EXPECT_NE(entry.path().extension(), ".qxdmp") << entry.path();
}

TEST(ProgramFiles, AnAbsolutePathIsTheFileArgumentAndTheStoreNamesItsProgram) {
  test_support::TempDir dir;
  Program program(dir);
  // A bank of another product, by its absolute path, and a key store that registers a program
  // for that product: this program starts that one with the same arguments and ends.
  const fs::path bank = dir.Path() / "elsewhere" / "foreign.tbo";
  WriteFile(bank, bank_fixture::Bank({{"readme.txt", "other"}}, {{"product", "Other Game"}}));
  const fs::path output = dir.Path() / "launched.txt";
  const fs::path other = dir.Path() / "other-game";
  WriteFile(other, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + output.string() +
                       ".part\"\nmv \"" + output.string() + ".part\" \"" + output.string() + "\"\n");
  ASSERT_EQ(chmod(other.c_str(), 0755), 0);
  std::string escaped;
  for (const char c : other.string()) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  WriteFile(dir.Path() / "home" / ".config" / "Vexa 2 Ostrand" / "registry.txt",
            "registry store 1\nkey \"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Classes\\\\.tbo\\\\AppsTable\\\\Other Game\"\n"
            "string \"\" \"" + escaped + "\"\n");
  const std::string profiles = "-profiles=" + (dir.Path() / "profiles").string();
  program.Start({profiles, bank.string()});
  EXPECT_EQ(program.Wait(), 0) << program.Both();
  // The started program runs on by itself; wait for what it wrote.
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds);
  while (!fs::exists(output) && std::chrono::steady_clock::now() < guard) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ReadAll(output), "-noLauncher\n" + profiles + "\n" + bank.string() + "\n");
}

TEST(ProgramFiles, CallExtensionWithAModActiveCallsTheModsLibrary) {
  test_support::TempDir dir;
  Program program(dir);
  const fs::path run = dir.Path() / "run";
  // The mod "@marker" holds the extension; a unit of the server's mission calls it from its
  // init statement.
  fs::create_directories(run / "@marker");
  fs::copy_file(SIM_MARKER_EXTENSION, run / "@marker" / "marker_ext.so");
  const fs::path marker = dir.Path() / "marker.txt";
  std::string mission = ReadAll(fs::path(SIM_CONTENT_DIR) / "mpmissions" / "sample.SampleIsland" / "mission.sqm");
  const std::string lead = "text=\"lead\";";
  const size_t at = mission.find(lead);
  ASSERT_NE(at, std::string::npos);
  mission.insert(at + lead.size(), "\ninit=\"\"\"marker_ext\"\" callExtension \"\"" + marker.string() + "\"\"\";");
  WriteFile(run / "mpmissions" / "marked.SampleIsland" / "mission.sqm", mission);
  WriteFile(dir.Path() / "server.cfg", "class Missions { class M { template=\"marked.SampleIsland\"; }; };\n");
  const fs::path profiles = dir.Path() / "profiles";
  EXPECT_EQ(RunServerOnce(program, {"-config=" + (dir.Path() / "server.cfg").string(),
                                    "-profiles=" + profiles.string(), "-mod=@marker"}),
            0)
      << program.Both();
  EXPECT_EQ(ReadAll(marker), "called") << ReadAll(profiles / "Vexa2Exp.RPT");
}

}  // namespace
