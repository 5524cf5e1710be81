#pragma once

// Collects the diagnostic lines of platform/os while in scope, so negative tests can check that
// a refusal was logged without printing it. One capture at a time; lines from any thread.

#include <mutex>
#include <string>
#include <vector>

#include "platform/os/diagnostics.hpp"

namespace test_support {

class OsLogCapture {
public:
  OsLogCapture() : previous_(platform::SetDiagnosticSink(&Collect)) {
    std::lock_guard<std::mutex> guard(Lock());
    Store().clear();
  }
  ~OsLogCapture() { platform::SetDiagnosticSink(previous_); }
  OsLogCapture(const OsLogCapture&) = delete;
  OsLogCapture& operator=(const OsLogCapture&) = delete;

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> guard(Lock());
    return Store();
  }

private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::string>& Store() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Collect(const std::string& line) {
    std::lock_guard<std::mutex> guard(Lock());
    Store().push_back(line);
  }

  platform::DiagnosticSink previous_;
};

}  // namespace test_support
