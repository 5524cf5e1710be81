#pragma once

// The client run by the application tests on a mission bank (tests/support/client_run.hpp with
// this target's program and packed content).

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/client_run.hpp"

namespace test_support {

// The client on a mission bank given as its file argument, until the report holds `awaited`
// (or, when `until` is given, until it holds for the report; `awaited` then names the wait);
// then the player leaves as `end` says. The report, both outputs and the exit code.
inline ClientRun RunClientOnBank(const TempDir& dir, const std::string& display, const std::filesystem::path& bank,
                                  const std::vector<std::string>& extra, const char* awaited,
                                  ClientEnd end = ClientEnd::kQuitKey,
                                  std::function<bool(const std::string& report)> until = {}) {
  ClientRunOptions options;
  options.program = SIM_PROGRAM;
  options.contentDir = SIM_CONTENT_DIR;
  options.display = display;
  options.arguments = extra;
  options.arguments.push_back(bank.string());
  options.awaited = awaited;
  options.end = end;
  options.until = std::move(until);
  // The leak check is off, as for the intro's golden test (tests/app/client_window_test.cpp).
  options.environment = {"LSAN_OPTIONS=detect_leaks=0"};
  ClientRun run = RunClient(dir, options);
  EXPECT_TRUE(run.reached) << awaited << "\n" << run.output << run.report;
  return run;
}

}  // namespace test_support
