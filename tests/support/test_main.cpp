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
#endif

// The entry point of every test suite.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
#ifdef SIM_TEST_LEAK_CHECK
  // The leak check runs here, while the driver's worker threads (Mesa's shader cache writer, for
  // one) still wait for work: at exit they are being ended while the check walks the threads,
  // which now and then crashed the check itself. A leak still fails the program as before.
  __lsan_do_leak_check();
#endif
  return result;
}
