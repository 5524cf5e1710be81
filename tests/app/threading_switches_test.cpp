// The shell's threading switches: the processor-dependent defaults of the start-up, and their
// refresh when `cpucount=` gives another processor count.

#include "app/threading_switches.hpp"

#include <gtest/gtest.h>

#include "app/command_line.hpp"
#include "app/startup_options.hpp"
#include "core/threads/threads.hpp"

namespace {

// Leaves the switches and the configured processor count as found.
class ThreadingSwitchesTest : public ::testing::Test {
protected:
  void TearDown() override {
    SetThreadingSwitches(saved_);
    SetProcessorCount(0);
  }
  ThreadingSwitches saved_ = GetThreadingSwitches();
};

TEST_F(ThreadingSwitchesTest, OneProcessorReplaysOnTheMainThreadMoreUseTheRenderThread) {
  struct Case {
    int processors;
    int setting;
  };
  for (const Case c : {Case{1, 1}, Case{2, 2}, Case{4, 2}, Case{31, 2}}) {
    SCOPED_TRACE(c.processors);
    SetThreadingSwitches(ThreadingSwitches{});
    RefreshThreadingDefaults(c.processors);
    EXPECT_EQ(GetThreadingSwitches().threadedRendering, c.setting);
    EXPECT_TRUE(GetThreadingSwitches().sceneMicroJobs);
    // The scene prepares lights only for the passes that light: no recording serves two.
    EXPECT_FALSE(GetThreadingSwitches().objectLightsForEveryPass);
  }
}

TEST_F(ThreadingSwitchesTest, TheProcessorCountOfTheCommandLineRefreshesThem) {
  for (const int count : {1, 6, 1}) {
    SCOPED_TRACE(count);
    StartupOptions options;
    ReadMainPass(ParameterFile(), "-cpucount=" + std::to_string(count), options, DefaultStartupPassHooks());
    EXPECT_EQ(GetThreadingSwitches().threadedRendering, count > 1 ? 2 : 1);
    EXPECT_TRUE(GetThreadingSwitches().sceneMicroJobs);
  }
}

}  // namespace
