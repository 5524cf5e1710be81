#pragma once

// The game client started as a user starts it, for end-to-end tests: the program as a child
// process in a run folder of its own (the packed sample content's "dta", "anims" and
// "missions" linked into it, HOME and the profile folder below the test's folder) with a
// 640 x 360 window on an X display, run until its report holds a text, then ended the way a
// user ends it: the quit key or the window's close button (both sent through the X server, as
// a window manager would), or a stop signal. Every wait is for a state, bounded by the child's
// guard. Links the X client library (target sim_test_client).

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace test_support {

enum class ClientEnd {
  kQuitKey,      // Escape (the quit key of the sample controls), pressed again at each look
  kCloseWindow,  // WM_DELETE_WINDOW to the client's window, as its close button sends
  kDestroyWindow,  // the client's window destroyed by another X client (a window manager's kill)
  kStopSignal,   // SIGTERM
};

struct ClientRunOptions {
  std::string program;     // the program's path
  std::string contentDir;  // the packed content's folder
  std::string display;     // the X display the window opens on
  // The program's arguments after the window and profile options (e.g. a bank as the file
  // argument, -screenshot=NAME).
  std::vector<std::string> arguments;
  // The run waits until the report holds this text, then ends the client.
  std::string awaited;
  // When set, the run waits until this holds for the report instead (`awaited` then only names
  // the wait in a failure's message).
  std::function<bool(const std::string& report)> until;
  // With it, the run also waits until it answers true (a state outside the client, such as
  // another program's report).
  std::function<bool()> alsoAwaited;
  ClientEnd end = ClientEnd::kQuitKey;
  // Keys (X keysym names) held down while the run waits for the awaited text: pressed at every
  // look once the window is up, released before the client is ended.
  std::vector<std::string> heldKeys;
  // Further NAME=VALUE environment entries of the child.
  std::vector<std::string> environment;
};

struct ClientRun {
  bool reached = false;  // the report held the awaited text
  int exitCode = -1;
  std::string report;    // the report file at the end
  std::string output;    // both outputs, "stdout:\n...\nstderr:\n..."
  std::filesystem::path profiles;
};

// Runs the client in `dir` ("run", "home" and "profiles" below it).
ClientRun RunClient(const TempDir& dir, const ClientRunOptions& options);

// The report file's text in the profile folder (empty when there is none yet).
std::string ReadReport(const std::filesystem::path& profiles);

}  // namespace test_support
