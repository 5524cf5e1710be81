#pragma once

// The viewer mode's file maker: runs the external converter named in the registry
// ("HKEY_LOCAL_MACHINE\Software\QXStudio\Tessler", values "path" and "exe") to make a file
// from its source, with its output framed on the standard output. Conversions are serialised;
// a keeper thread ends the output frame's session once no conversion came for 20 to 40 s.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "core/files/file_make_functions.hpp"

class BrakkorTesslerFunctions : public FileMakeFunctions {
public:
  BrakkorTesslerFunctions() = default;
  ~BrakkorTesslerFunctions() override;
  BrakkorTesslerFunctions(const BrakkorTesslerFunctions&) = delete;
  BrakkorTesslerFunctions& operator=(const BrakkorTesslerFunctions&) = delete;

  int Make(const char* source, const char* destination, const char* rule, platform::ChildProcess* process) override;

  // Whether the converter's output session is open (from the first conversion until the
  // keeper closes it).
  bool SessionOpen();

  // The keeper's period, normally 20000 ms.
  void SetKeeperPeriodForTest(int milliseconds) { keeperPeriodMs_ = milliseconds; }
  // Runs one of the keeper's periods now instead of at its time and returns once the keeper
  // has taken it; false when no session is open.
  bool KeeperTickForTest();

private:
  void KeeperLoop();
  void StopKeeper();

  std::mutex mutex_;
  std::condition_variable wake_;    // the keeper: stop, or a period asked for
  std::condition_variable ticked_;  // a period taken, or the session closed
  std::thread keeper_;
  bool sessionOpen_ = false;
  bool recentActivity_ = false;
  bool stopping_ = false;
  bool tickAsked_ = false;
  uint64_t ticks_ = 0;
  int keeperPeriodMs_ = 20000;
};

// Runs the converter on `source` to make `destination` (the rule is not passed on). With
// `process` the running converter is handed back at once; otherwise this waits for it to end.
// 0 when it ran, -1 when the registry does not name it or it cannot be started (a line on the
// standard error says which).
int RunConverter(const char* source, const char* destination, const char* rule, platform::ChildProcess* process);

// The registry key of the converter, and the name its values carry in messages.
constexpr const char* kTesslerRegistryKey = "Software\\QXStudio\\Tessler";
std::string TesslerRegistryValueName(const char* value);

// Installs the converter-running file maker and the shell's texture-making services (the
// engine's device, the background conversions in the shell's process list, the freeze
// watchdog). Viewer mode, at start-up before data is loaded; once.
void InstallViewerFileMake();
