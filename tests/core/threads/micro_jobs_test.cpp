/*
 * Checks how a batch of micro-jobs is split into ranges, how participants take jobs from them, and
 * how the manager runs whole batches with and without contexts. The caller of ProcessMicroJobs
 * takes part as thread 0 beside the created threads. The call returns only when the batch is done,
 * and the tests depend on that: they read the counters straight afterwards without waiting.
 */
#include "core/threads/micro_jobs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <set>
#include <vector>

#include "core/memory/scratch_stack.hpp"
#include "platform/os/thread.hpp"

namespace {

// Each range gets count / participants jobs, and the first count % participants ranges get one
// more: 10 over 4 is 2 each with 2 left over, so 3, 3, 2, 2. With more participants than jobs the
// last ranges are empty.
TEST(SplitMicroJobs, GivesTheFirstRangesTheRemainder) {
  struct Case {
    int count, participants;
    std::vector<int> sizes;
  } cases[] = {
      {10, 4, {3, 3, 2, 2}},
      {8, 4, {2, 2, 2, 2}},
      {3, 5, {1, 1, 1, 0, 0}},
      {31, 2, {16, 15}},
  };
  for (const Case& c : cases) {
    // Filled with -1 so that a range the split did not write would show up, even where 0 is
    // expected.
    std::vector<int> sizes(c.participants, -1);
    SplitMicroJobs(c.count, c.participants, sizes.data());
    EXPECT_EQ(sizes, c.sizes) << c.count << " over " << c.participants;
  }
}

TEST(TakeMicroJob, WalksOwnRangeThenStealsFromTheNext) {
  MicroJobBatch batch;
  batch.rangeCount = 3;
  const int bounds[3][2] = {{0, 2}, {2, 4}, {4, 5}};
  for (int r = 0; r < 3; ++r) {
    batch.ranges[r].start = bounds[r][0];
    batch.ranges[r].end = bounds[r][1];
    // The cursor starts one before the range, so that advancing it gives the first job: in the
    // last range it goes from 3 to 4.
    batch.ranges[r].cursor = bounds[r][0] - 1;
    batch.currentRange[r] = r;
  }
  std::vector<int> taken;
  int job;
  // Participant 2 takes job 4; participant 0 its own 0 and 1, then steals from range 1.
  ASSERT_TRUE(TakeMicroJob(batch, 2, job));
  EXPECT_EQ(job, 4);
  while (TakeMicroJob(batch, 0, job)) taken.push_back(job);
  EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3}));
  // Participant 0 stays on the range it last took from, even though its final search also found
  // range 2 empty.
  EXPECT_EQ(batch.currentRange[0], 1);
  // Nothing is left anywhere, so participant 1 gets nothing either, although it never took a job
  // from its own range.
  EXPECT_FALSE(TakeMicroJob(batch, 2, job));
  EXPECT_FALSE(TakeMicroJob(batch, 1, job));
}

// Counts the jobs of its thread; thread contexts are folded into the caller's.
class CountingContext : public IMicroJobContext {
public:
  // `live` is shared by the caller's context and those made from it, so it shows whether each one
  // was destroyed.
  explicit CountingContext(std::atomic<int>* live) : live_(live) { live_->fetch_add(1); }
  ~CountingContext() override { live_->fetch_sub(1); }
  // The context is built in memory the manager supplies, so it must be ended by a destructor call
  // and not by delete.
  IMicroJobContext* CreateThreadContext(void* memory) override {
    ++created;
    return new (memory) CountingContext(live_);
  }
  void MergeThreadContext(IMicroJobContext* context) override {
    ++merged;
    jobs += static_cast<CountingContext*>(context)->jobs;
  }
  // A plain int is enough: each thread counts in its own context, and the sums meet only in the
  // merge.
  int jobs = 0;
  int created = 0;
  int merged = 0;

private:
  std::atomic<int>* live_;
};

// Counts how often it ran and on which threads.
class CountingJob : public IMicroJob {
public:
  void Run(IMicroJobContext* context, int threadIndex) override {
    runs.fetch_add(1);
    lastThread = threadIndex;
    lastThreadId = platform::CurrentThreadId();
    // Batches may run without a context; where there is one, these tests pass a CountingContext,
    // which the cast relies on.
    if (context) ++static_cast<CountingContext*>(context)->jobs;
  }
  std::atomic<int> runs{0};
  std::atomic<int> lastThread{-1};
  std::atomic<uint32_t> lastThreadId{0};
};

TEST(MicroJobManager, RunsEveryJobOnceAcrossRepeatedBatches) {
  MicroJobManager manager;
  ASSERT_EQ(manager.CreateThreads(3), 3);
  std::vector<CountingJob> jobs(257);
  std::vector<IMicroJob*> pointers;
  for (CountingJob& job : jobs) pointers.push_back(&job);
  std::set<int> threadsSeen;
  for (int batch = 0; batch < 40; ++batch) {
    manager.ProcessMicroJobs(nullptr, 0, pointers.data(), static_cast<int>(pointers.size()));
    for (CountingJob& job : jobs) {
      // Exactly one more run per batch: a job that was skipped, run twice or left over for the
      // next batch would break the count.
      ASSERT_EQ(job.runs.load(), batch + 1);
      threadsSeen.insert(job.lastThread);
    }
  }
  // Three created threads plus the caller give the indices 0 to 3. Which of them took part depends
  // on timing, so only the bounds are checked.
  for (int index : threadsSeen) {
    EXPECT_GE(index, 0);
    EXPECT_LE(index, 3);
  }
  manager.Stop();
}

TEST(MicroJobManager, GivesEachThreadAContextAndMergesThemAll) {
  std::atomic<int> live{0};
  MicroJobManager manager;
  ASSERT_EQ(manager.CreateThreads(3), 3);
  std::vector<CountingJob> jobs(500);
  std::vector<IMicroJob*> pointers;
  for (CountingJob& job : jobs) pointers.push_back(&job);
  {
    CountingContext context(&live);
    // The size is passed along because the manager sees only the interface and has to reserve
    // memory for the thread contexts.
    manager.ProcessMicroJobs(&context, sizeof(CountingContext), pointers.data(), 500);
    // Three and not four: the caller counts in the context it passed in.
    EXPECT_EQ(context.created, 3);
    EXPECT_EQ(context.merged, 3);
    EXPECT_EQ(context.jobs, 500);
    // Thread contexts were destroyed in place and the scratch block given back.
    EXPECT_EQ(live.load(), 1);
    EXPECT_EQ(ScratchStack::Top(), 0);
  }
  EXPECT_EQ(live.load(), 0);
}

TEST(MicroJobManager, SingleJobAndNoThreadsRunOnTheCaller) {
  MicroJobManager withThreads;
  ASSERT_EQ(withThreads.CreateThreads(2), 2);
  CountingJob one;
  IMicroJob* single[1] = {&one};
  withThreads.ProcessMicroJobs(nullptr, 0, single, 1);
  EXPECT_EQ(one.runs.load(), 1);
  EXPECT_EQ(one.lastThread.load(), 0);
  // A single job stays on the calling thread although two threads are available.
  EXPECT_EQ(one.lastThreadId.load(), platform::CurrentThreadId());

  // CreateThreads was never called here, so the caller has to work through the whole batch.
  MicroJobManager none;
  std::vector<CountingJob> jobs(5);
  std::vector<IMicroJob*> pointers;
  for (CountingJob& job : jobs) pointers.push_back(&job);
  none.ProcessMicroJobs(nullptr, 0, pointers.data(), 5);
  for (CountingJob& job : jobs) {
    EXPECT_EQ(job.runs.load(), 1);
    EXPECT_EQ(job.lastThreadId.load(), platform::CurrentThreadId());
  }
}

// A micro-job that starts a batch of its own while the outer one runs.
class NestingJob : public IMicroJob {
public:
  NestingJob(MicroJobManager* manager, CountingJob* inner) : manager_(manager), inner_(inner) {}
  void Run(IMicroJobContext*, int) override {
    // The same job appears twice, so each outer job adds two runs and six of them give the 12
    // expected below.
    IMicroJob* jobs[2] = {inner_, inner_};
    manager_->ProcessMicroJobs(nullptr, 0, jobs, 2);
  }

private:
  MicroJobManager* manager_;
  CountingJob* inner_;
};

TEST(MicroJobManager, NestedBatchRunsSeriallyOnItsCaller) {
  MicroJobManager manager;
  ASSERT_EQ(manager.CreateThreads(2), 2);
  CountingJob inner;
  std::vector<NestingJob> outer(6, NestingJob(&manager, &inner));
  std::vector<IMicroJob*> pointers;
  for (NestingJob& job : outer) pointers.push_back(&job);
  // The outer batch cannot end before its nested ones do, so a nested call that waited for the
  // outer batch to finish would never return.
  manager.ProcessMicroJobs(nullptr, 0, pointers.data(), 6);
  EXPECT_EQ(inner.runs.load(), 12);
}

}  // namespace
