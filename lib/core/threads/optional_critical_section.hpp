#pragma once

// OptionalCriticalSection: a recursive lock that can be switched off when it is made, for
// objects that are shared between threads only in some configurations. Disabled, every
// operation does nothing.

#include "platform/os/sync.hpp"

class OptionalCriticalSection {
public:
  explicit OptionalCriticalSection(bool enabled) : enabled_(enabled) {}
  OptionalCriticalSection(const OptionalCriticalSection&) = delete;
  OptionalCriticalSection& operator=(const OptionalCriticalSection&) = delete;

  void Lock() {
    if (enabled_) section_.Enter();
  }
  void Unlock() {
    if (enabled_) section_.Leave();
  }
  bool IsEnabled() const { return enabled_; }

private:
  platform::CriticalSection section_;
  bool enabled_;
};
