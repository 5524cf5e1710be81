/*
 * Holds each switch in its own atomic, so other threads read them without a lock. Every write, the
 * processor-based defaults included, goes through SetThreadingSwitches.
 */
#include "app/threading_switches.hpp"

#include <atomic>

#include "core/threads/threads.hpp"

namespace {

std::atomic<int> gThreadedRendering{0};
std::atomic<bool> gSceneMicroJobs{false};
std::atomic<bool> gObjectLightsForEveryPass{false};

}  // namespace

ThreadingSwitches GetThreadingSwitches() {
  ThreadingSwitches s;
  s.threadedRendering = gThreadedRendering.load(std::memory_order_acquire);
  s.sceneMicroJobs = gSceneMicroJobs.load(std::memory_order_acquire);
  s.objectLightsForEveryPass = gObjectLightsForEveryPass.load(std::memory_order_acquire);
  return s;
}

void RefreshThreadingDefaults() { RefreshThreadingDefaults(GetProcessorCount()); }

// Replaces all three switches: objectLightsForEveryPass is not assigned here, so a refresh puts it
// back to false. One processor gives mode 1; two or more give mode 2.
void RefreshThreadingDefaults(int processors) {
  ThreadingSwitches s;
  s.threadedRendering = processors > 1 ? 2 : 1;
  s.sceneMicroJobs = true;
  SetThreadingSwitches(s);
}

void SetThreadingSwitches(const ThreadingSwitches& switches) {
  gThreadedRendering.store(switches.threadedRendering, std::memory_order_release);
  gSceneMicroJobs.store(switches.sceneMicroJobs, std::memory_order_release);
  gObjectLightsForEveryPass.store(switches.objectLightsForEveryPass, std::memory_order_release);
}
