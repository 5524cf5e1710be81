#include "net/transport/transport_support.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "app/net_logger.hpp"
#include "platform/os/thread.hpp"
#include "platform/os/time.hpp"

namespace {

uint64_t SystemMicros() { return platform::PerformanceCounter() / 1000; }

std::atomic<TransportClock> gClock{nullptr};
std::atomic<TransportLogSink> gSink{nullptr};
std::atomic<TransportSleeper> gSleeper{nullptr};

}  // namespace

char* FormatNetAddress(const NetAddress& a, char* buffer, int size) {
  std::snprintf(buffer, size, "%u.%u.%u.%u:%u", a.ip >> 24, (a.ip >> 16) & 0xFF, (a.ip >> 8) & 0xFF, a.ip & 0xFF,
                a.port);
  return buffer;
}

uint64_t GetTimeMicros() {
  const TransportClock clock = gClock.load(std::memory_order_relaxed);
  return clock ? clock() : SystemMicros();
}

TransportClock SetTransportClock(TransportClock clock) { return gClock.exchange(clock); }

void TransportSleep(uint32_t ms) {
  const TransportSleeper sleeper = gSleeper.load(std::memory_order_relaxed);
  if (sleeper) sleeper(ms);
  else platform::SleepMs(ms);
}

TransportSleeper SetTransportSleeper(TransportSleeper sleeper) { return gSleeper.exchange(sleeper); }

TransportLogSink SetTransportLogSink(TransportLogSink sink) { return gSink.exchange(sink); }

bool TransportLogEnabled() { return gSink.load(std::memory_order_relaxed) || GlobalNetLogger().IsEnabled(); }

void TransportLog(const char* format, ...) {
  const TransportLogSink sink = gSink.load(std::memory_order_relaxed);
  NetLogger& logger = GlobalNetLogger();
  if (!sink && !logger.IsEnabled()) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  NetLogMessage("%s", line);
  if (sink) sink(line);
}

void AnswerRateLimiter::SetLimit(int limit) {
  platform::ScopedCriticalSection hold(lock_);
  limit_ = limit;
}

bool AnswerRateLimiter::Take(uint32_t ip, uint64_t nowMicros, int datagrams) {
  platform::ScopedCriticalSection hold(lock_);
  const uint64_t second = nowMicros / 1000000;
  if (second != second_) {
    second_ = second;
    answers_.clear();
  }
  int& n = answers_[ip];
  if (datagrams > limit_ - n) return false;
  n += datagrams;
  return true;
}
