// The content build's shader-cache run (cmake/generate_shader_caches.cmake) as the build runs it,
// with a stand-in for the program that writes the caches and what it was started with.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/child_program.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// The program enters itself in the key store under the configuration folder at start-up: the
// build's run must get folders of its own, so that the user's registration stays as it was.
TEST(ShaderGenerateRun, TheProgramRunsWithAHomeAndConfigurationFolderOfItsOwn) {
  test_support::TempDir dir;
  const fs::path user = dir.Path() / "user";
  const fs::path run = dir.Path() / "run";
  fs::create_directories(user);
  const fs::path seen = dir.Path() / "seen.txt";
  const fs::path program = dir.WriteFile(
      "program.sh",
      "#!/bin/sh\n"
      "printf '%s\\n%s\\n%s\\n' \"$HOME\" \"$XDG_CONFIG_HOME\" \"$XDG_DATA_HOME\" > '" + seen.string() + "'\n"
      "mkdir -p \"$XDG_CONFIG_HOME/store\" bin\n"
      "touch \"$XDG_CONFIG_HOME/store/registry.txt\" bin/PSShaders_Def.shdc bin/VSShaders_Def.shdc "
      "bin/PPShaders_Def.shdc\n");
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const fs::path input = dir.WriteFile("input.txt", "shader source");

  test_support::ChildProgram cmake;
  ASSERT_TRUE(cmake.Start({SIM_CMAKE_COMMAND, "-DPROGRAM=" + program.string(), "-DRUN_DIR=" + run.string(),
                           "-DINPUTS=" + input.string(), "-P", SIM_GENERATE_SHADER_SCRIPT},
                          dir.Str(), user.string()));
  ASSERT_EQ(cmake.Wait(), 0) << cmake.Both();
  ASSERT_TRUE(fs::exists(run / "bin" / "PSShaders_Def.shdc")) << cmake.Both();

  const std::string home = (run / "home").string();
  EXPECT_EQ(dir.ReadFile("seen.txt"), home + "\n" + home + "/.config\n" + home + "/.local/share\n");
  EXPECT_TRUE(fs::is_empty(user)) << "the run wrote below the user's home";
}

}  // namespace
