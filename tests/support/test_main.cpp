#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIM_TEST_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SIM_TEST_LEAK_CHECK 1
#endif
#ifdef SIM_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

int ThreadCount() {
  std::error_code error;
  int count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error))
    ++count;
  return count;
}

// Threads told to stop by the tests' tear-downs (the driver's workers, the sound mixer, detached
// helpers) may still be on their way out: the leak check walks every thread, and one caught half
// ended has now and then crashed the check itself. Wait (at most a few seconds) until the number
// of threads has held still for a while.
void LetEndingThreadsEnd() {
  using namespace std::chrono_literals;
  int last = ThreadCount();
  int still = 0;
  for (int i = 0; i < 150 && still < 5; ++i) {
    std::this_thread::sleep_for(20ms);
    const int now = ThreadCount();
    still = now == last ? still + 1 : 0;
    last = now;
  }
}

}  // namespace
#endif

// The entry point of every test suite.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
#ifdef SIM_TEST_LEAK_CHECK
  // The leak check runs here, while the driver's worker threads still wait for work (at exit they
  // are being ended while the check runs). A leak still fails the program as before.
  LetEndingThreadsEnd();
  __lsan_do_leak_check();
#endif
  return result;
}
