#pragma once

// The network log "net.log": one line per NetLogMessage, "%9.3f: " seconds since the logger
// was made, then the text; flushed every 2^k lines (k = bit length of the construction
// argument). Written only while enabled: the global logger starts enabled (unless "nolog.txt"
// exists in the current folder) and the entry point turns it off until the `netlog` option
// turns it on again. Thread-safe: one lock serialises every operation.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

class NetLogger {
public:
  // `flushArgument` sets the flush mask (7 gives a flush every 8 lines); `path` is the log file.
  explicit NetLogger(int flushArgument, const char* path = "net.log");
  // Writes "NetLogger: stop - <date>" when enabled and open, then closes.
  ~NetLogger();
  NetLogger(const NetLogger&) = delete;
  NetLogger& operator=(const NetLogger&) = delete;

  void SetEnabled(bool enabled);
  bool IsEnabled() const;
  // One line (cut to 511 characters including its "\n"), also sent to the debugger output.
  void LogV(const char* format, va_list args);

private:
  void OpenLocked();
  double ElapsedSeconds() const;

  mutable std::mutex mutex_;
  std::string path_;
  std::FILE* file_ = nullptr;
  int lineCount_ = 0;
  int flushMask_ = 0;
  uint64_t startMicros_ = 0;
  bool enabled_ = true;
};

NetLogger& GlobalNetLogger();
void NetLogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
