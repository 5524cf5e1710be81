#pragma once

// Waiting for a state another thread brings about: polls the condition until it holds. The five
// seconds are a bound for a hang, not a timing assertion, so a loaded machine passes.

#include <chrono>
#include <thread>

namespace test_support {

template <typename Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace test_support
