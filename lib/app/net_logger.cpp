/*
 * Writes time-stamped lines to a log file and copies them to the debugger output. NetLogMessage
 * passes its arguments to LogV on one global logger, which opens the file at the first enabled
 * line, so a logger that stays disabled creates no file. The mutex covers the enabled flag, the
 * file and the line counter.
 */
#include "app/net_logger.hpp"

#include <chrono>
#include <cstring>
#include <ctime>

#include "core/diagnostics/app_frame_functions.hpp"

namespace {

// The steady clock is used so that changes to the system time can't make elapsed times jump or run
// backwards.
uint64_t NowMicros() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// The C library's 24-character date form without its line end.
void DateText(std::time_t when, char* out, size_t capacity) {
  char buffer[32] = "";
  std::tm local{};
  std::tm* t = std::localtime(&when);
  // localtime returns a pointer to shared storage, or null on failure, so the result is copied and
  // a zeroed date stands in for null.
  if (t) local = *t;
  std::strftime(buffer, sizeof(buffer), "%a %b %d %H:%M:%S %Y", &local);
  std::snprintf(out, capacity, "%s", buffer);
}

}  // namespace

NetLogger::NetLogger(int flushArgument, const char* path) : path_(path ? path : "net.log") {
  // The mask covers the argument's bit length: 7 and 4 both have 3 bits and give mask 7, while 0
  // gives mask 0, a flush after each line.
  int bits = 0;
  for (unsigned v = static_cast<unsigned>(flushArgument); v; v >>= 1) ++bits;
  flushMask_ = (1 << bits) - 1;
  startMicros_ = NowMicros();
  if (std::FILE* probe = std::fopen("nolog.txt", "r")) {
    std::fclose(probe);
    enabled_ = false;
  }
}

NetLogger::~NetLogger() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (enabled_ && file_) {
    char date[32];
    DateText(std::time(nullptr), date, sizeof(date));
    std::fprintf(file_, "NetLogger: stop - %s\n", date);
  }
  enabled_ = false;
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void NetLogger::SetEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  enabled_ = enabled;
}

bool NetLogger::IsEnabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled_;
}

double NetLogger::ElapsedSeconds() const {
  return static_cast<double>(NowMicros() - startMicros_) * 1e-6;
}

// The caller must hold mutex_, which isn't recursive; ElapsedSeconds takes no lock and can be
// called here.
void NetLogger::OpenLocked() {
  file_ = std::fopen(path_.c_str(), "a+");
  lineCount_ = 0;
  if (!file_) return;
  char date[32];
  // The file may open long after construction, so the elapsed time is subtracted to get the date
  // of the logger's start.
  DateText(std::time(nullptr) - static_cast<std::time_t>(ElapsedSeconds()), date, sizeof(date));
  std::fprintf(file_, "%9.3f: NetLogger: start - %s\n", 0.0, date);
  // Microsecond clock ticks per second.
  std::fprintf(file_, "%9.3f: Clk(%u)\n", 0.0, 1000000u);
}

void NetLogger::LogV(const char* format, va_list args) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_) return;
  // If opening fails, file_ stays null and the next line tries again; the debugger still gets the
  // text.
  if (!file_) OpenLocked();
  char line[512];
  int prefix = std::snprintf(line, sizeof(line), "%9.3f: ", ElapsedSeconds());
  if (prefix < 0) return;
  // Leave room for the "\n": the whole line stays within 511 characters.
  size_t room = sizeof(line) - 1 - static_cast<size_t>(prefix);
  int n = std::vsnprintf(line + prefix, room, format, args);
  if (n < 0) return;
  // Measured again because n is the untruncated length. An 11-character prefix leaves room for 500
  // bytes, at most 499 characters of text, so the newline lands at index 510 and the terminator at
  // 511.
  size_t length = std::strlen(line);
  line[length++] = '\n';
  line[length] = 0;
  DebugOutputMessage("%.*s", static_cast<int>(length - 1), line);
  if (file_) {
    std::fwrite(line, 1, length, file_);
    if ((++lineCount_ & flushMask_) == 0) std::fflush(file_);
  }
}

NetLogger& GlobalNetLogger() {
  // Built at the first call, which is where the elapsed times start from.
  static NetLogger logger(7);
  return logger;
}

void NetLogMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  GlobalNetLogger().LogV(format, args);
  va_end(args);
}
