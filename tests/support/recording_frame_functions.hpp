#pragma once

// A frame-functions object for tests: records every message instead of writing a report, and
// installs itself into GFrameFunctions for its lifetime (the previous object comes back when it
// is destroyed). Thread-safe: messages may arrive from any thread.
//
// Header-only on purpose: the test-support library is linked into suites that do not link the
// core library, so nothing here may be compiled into it.

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"

namespace test_support {

class RecordingFrameFunctions : public AppFrameFunctions {
public:
  RecordingFrameFunctions() : previous_(GFrameFunctions) { GFrameFunctions = this; }
  ~RecordingFrameFunctions() override { GFrameFunctions = previous_; }
  RecordingFrameFunctions(const RecordingFrameFunctions&) = delete;
  RecordingFrameFunctions& operator=(const RecordingFrameFunctions&) = delete;

  void ReportV(const char* format, va_list args) override { Record(reports_, format, args); }
  void LogV(const char* format, va_list args) override { Record(logs_, format, args); }
  void DebugOutputV(const char* format, va_list args) override { Record(debugOutput_, format, args); }
  void ErrorV(const char* format, va_list args) override { Record(errors_, format, args); }
  void WarningV(const char* format, va_list args) override { Record(warnings_, format, args); }
  void SeverityV(int severity, const char* format, va_list args) override {
    std::string text = Format(format, args);
    std::lock_guard<std::mutex> lock(mutex_);
    severities_.emplace_back(severity, std::move(text));
  }

  std::vector<std::string> Reports() const { return Copy(reports_); }
  std::vector<std::string> Logs() const { return Copy(logs_); }
  std::vector<std::string> DebugOutput() const { return Copy(debugOutput_); }
  std::vector<std::string> Errors() const { return Copy(errors_); }
  std::vector<std::string> Warnings() const { return Copy(warnings_); }
  std::vector<std::pair<int, std::string>> Severities() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return severities_;
  }

  // True when any recorded line of logs, reports, warnings, errors, severities or debug
  // output contains `text`.
  bool AnyContains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto* list : {&reports_, &logs_, &debugOutput_, &errors_, &warnings_}) {
      for (const auto& line : *list) {
        if (line.find(text) != std::string::npos) return true;
      }
    }
    for (const auto& entry : severities_) {
      if (entry.second.find(text) != std::string::npos) return true;
    }
    return false;
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.clear();
    logs_.clear();
    debugOutput_.clear();
    errors_.clear();
    warnings_.clear();
    severities_.clear();
  }

  static std::string Format(const char* format, va_list args) {
    char buffer[2048];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    return n < 0 ? std::string() : std::string(buffer);
  }

private:
  void Record(std::vector<std::string>& list, const char* format, va_list args) {
    std::string text = Format(format, args);
    std::lock_guard<std::mutex> lock(mutex_);
    list.push_back(std::move(text));
  }
  std::vector<std::string> Copy(const std::vector<std::string>& list) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return list;
  }

  AppFrameFunctions* previous_;
  mutable std::mutex mutex_;
  std::vector<std::string> reports_, logs_, debugOutput_, errors_, warnings_;
  std::vector<std::pair<int, std::string>> severities_;
};

}  // namespace test_support
