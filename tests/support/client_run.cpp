#include "tests/support/client_run.hpp"

#include <csignal>
#include <fstream>
#include <sstream>

#include "tests/support/child_program.hpp"
#include "tests/support/x11_windows.hpp"

namespace test_support {

namespace fs = std::filesystem;

std::string ReadReport(const fs::path& profiles) {
  std::ifstream in(profiles / "Vexa2Exp.RPT", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ClientRun RunClient(const TempDir& dir, const ClientRunOptions& options) {
  ClientRun run;
  const fs::path folder = dir.Path() / "run", home = dir.Path() / "home";
  run.profiles = dir.Path() / "profiles";
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  fs::create_directories(home, ignored);
  for (const char* content : {"dta", "anims", "missions"})
    fs::create_directory_symlink(fs::path(options.contentDir) / content, folder / content, ignored);
  // An earlier run's report would answer the wait at once.
  fs::remove(run.profiles / "Vexa2Exp.RPT", ignored);

  std::vector<std::string> argv = {options.program, "-window", "-x=640", "-y=360",
                                   "-profiles=" + run.profiles.string()};
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  ChildStartOptions start;
  start.environment = options.environment;
  start.environment.push_back("DISPLAY=" + options.display);
  ChildProgram program;
  if (!program.Start(argv, folder.string(), home.string(), start)) {
    run.output = "the client did not start";
    return run;
  }
  // The awaited text, and the window up so that the user's action has somewhere to go. The
  // held keys are pressed once the window is up, at every look from then on.
  bool windowUp = false;
  run.reached = program.WaitUntil(
      [&](const std::string&) {
        const std::string report = ReadReport(run.profiles);
        const bool awaited =
            (options.until ? options.until(report) : report.find(options.awaited) != std::string::npos) &&
            (!options.alsoAwaited || options.alsoAwaited());
        if (!awaited && options.heldKeys.empty()) return false;
        if (!windowUp) windowUp = x11_windows::CountWindows(options.display, program.Pid()) > 0;
        if (windowUp)
          for (const std::string& key : options.heldKeys) x11_windows::SendKey(options.display, program.Pid(), key.c_str(), true);
        return awaited && windowUp;
      },
      options.awaited);
  for (const std::string& key : options.heldKeys) x11_windows::SendKey(options.display, program.Pid(), key.c_str(), false);
  if (options.end == ClientEnd::kStopSignal) {
    program.Signal(SIGTERM);
  } else {
    // Done again at each look until the client has gone: a key pressed between two frames'
    // reads is still seen by the next one, and a close is taken once.
    program.WaitUntil(
        [&](const std::string&) {
          if (options.end == ClientEnd::kQuitKey) {
            x11_windows::PressKey(options.display, program.Pid(), "Escape");
          } else if (options.end == ClientEnd::kDestroyWindow) {
            x11_windows::DestroyWindows(options.display, program.Pid());
          } else {
            x11_windows::CloseWindows(options.display, program.Pid());
          }
          return false;
        },
        "the client's end");
  }
  run.exitCode = program.Wait();
  run.report = ReadReport(run.profiles);
  run.output = program.Both();
  return run;
}

}  // namespace test_support
