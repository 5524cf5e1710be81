#include <gtest/gtest.h>

// The entry point of every test suite.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
