/*
 * Checks the job queue, the manager whose workers run it, and the JobSystem that holds both pools,
 * by submitting small jobs and reading the states they end in. The queue tests create no threads,
 * so jobs stay queued until the test pops or cancels them and the order is deterministic. The
 * worker tests meet the running job through its events or poll its state. The tests own the jobs,
 * often as locals, so the manager has to let go of each one before it goes out of scope.
 */
#include "core/threads/job_manager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/threads/job_system.hpp"
#include "platform/os/thread.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// Records the order in which jobs ran.
struct RunLog {
  // Workers append from their own threads, so they take this lock; the tests read `order` without
  // it, once the jobs have finished or the manager is gone.
  std::mutex lock;
  std::vector<int> order;
};

// Leaves its tag in the log when it runs and returns true, so it ends as finished.
class TaggedJob : public Job {
public:
  TaggedJob(int tag, RunLog* log) : tag_(tag), log_(log) {}
  bool Run() override {
    std::lock_guard<std::mutex> lock(log_->lock);
    log_->order.push_back(tag_);
    return true;
  }

private:
  int tag_;
  RunLog* log_;
};

// Runs until released or asked to stop; returns `result`.
class BlockingJob : public Job {
public:
  explicit BlockingJob(bool result = false) : result_(result) {}
  bool Run() override {
    started.Set();
    while (!release.IsSet() && !IsRequested()) platform::SleepMs(1);
    // Leave a gap so a cancel that did not wait for Run would be seen returning early.
    platform::SleepMs(5);
    runReturned = true;
    return result_;
  }

  // Both events are manual-reset and start unset: once set, they stay set however often they are
  // polled or waited on.
  platform::Event started{true, false};
  platform::Event release{true, false};
  // Atomic because the worker writes it while the test thread reads it.
  std::atomic<bool> runReturned{false};

private:
  bool result_;
};

// Gives up silently after 5000 sleeps of 1 ms, so callers must still check the state or its
// effects themselves.
void WaitForState(const Job& job, int state) {
  for (int i = 0; i < 5000 && job.GetState() != state; ++i) platform::SleepMs(1);
}

TEST(JobQueue, PopsJobsByDueTime) {
  // The base frame functions' clock stands at 0, so the delay is the due time.
  JobManager manager;
  RunLog log;
  TaggedJob a(1, &log), b(2, &log), c(3, &log), d(4, &log), e(5, &log);
  manager.Submit(&a, 40);
  manager.Submit(&b, 10);
  manager.Submit(&c, 30);
  manager.Submit(&d, 20);
  manager.Submit(&e, 0);
  EXPECT_EQ(a.GetState(), Job::StateQueued);
  EXPECT_EQ(a.GetDueTime(), 40);
  // The semaphore holds one count for each queued job.
  EXPECT_EQ(manager.Queue().GetSemaphore().Count(), 5);
  std::vector<int> popped;
  while (Job* job = manager.Queue().Pop()) popped.push_back(job->GetDueTime());
  EXPECT_EQ(popped, (std::vector<int>{0, 10, 20, 30, 40}));
}

TEST(JobQueue, JobsDueTogetherLeaveInQueueingOrder) {
  JobManager manager;
  RunLog log;
  std::vector<std::unique_ptr<TaggedJob>> jobs;
  const int dues[] = {10, 0, 10, 0, 0, 10, 0};
  for (int i = 0; i < 7; ++i) {
    jobs.push_back(std::make_unique<TaggedJob>(i, &log));
    manager.Submit(jobs.back().get(), dues[i]);
  }
  std::vector<Job*> popped;
  while (Job* job = manager.Queue().Pop()) popped.push_back(job);
  std::vector<Job*> expected;
  // Jobs 1, 3, 4 and 6 are due at 0 and jobs 0, 2 and 5 at 10. A plain heap does not keep equal
  // keys in order, so the queue has to break ties by order of submission.
  for (int i : {1, 3, 4, 6, 0, 2, 5}) expected.push_back(jobs[static_cast<size_t>(i)].get());
  EXPECT_EQ(popped, expected);
}

TEST(JobQueue, RemoveKeepsTheHeapOrdered) {
  JobManager manager;
  RunLog log;
  std::vector<TaggedJob*> jobs;
  const int dues[] = {50, 20, 80, 10, 70, 30, 60, 40, 90};
  for (int i = 0; i < 9; ++i) {
    jobs.push_back(new TaggedJob(i, &log));
    manager.Submit(jobs.back(), dues[i]);
  }
  // The earliest job is due at 10, so neither of these two is at the top: each leaves from inside
  // the heap, and the rest must be put in order around the gap.
  manager.Cancel(jobs[1]);  // due 20
  manager.Cancel(jobs[6]);  // due 60
  EXPECT_EQ(jobs[1]->GetState(), Job::StateCancelled);
  EXPECT_EQ(manager.Queue().GetSemaphore().Count(), 7);
  std::vector<int> popped;
  while (Job* job = manager.Queue().Pop()) popped.push_back(job->GetDueTime());
  EXPECT_EQ(popped, (std::vector<int>{10, 30, 40, 50, 70, 80, 90}));
  for (TaggedJob* job : jobs) delete job;
}

TEST(JobManager, WorkerRunsQueuedJobsInDueOrder) {
  JobManager manager;
  RunLog log;
  TaggedJob a(1, &log), b(2, &log), c(3, &log);
  // All three are queued before any worker exists, so the single thread cannot start the job due
  // at 300 early. The clock stands at 0 throughout, so a due time ranks a job but does not hold it
  // back.
  manager.Submit(&c, 300);
  manager.Submit(&a, 100);
  manager.Submit(&b, 200);
  ASSERT_EQ(manager.CreateThreads(1), 1);
  // The job due last is waited for first; by the time it has finished, the other two waits should
  // end at once.
  WaitForState(c, Job::StateFinished);
  WaitForState(b, Job::StateFinished);
  WaitForState(a, Job::StateFinished);
  EXPECT_EQ(log.order, (std::vector<int>{1, 2, 3}));
  // A job that has left its worker has index -1 again.
  EXPECT_EQ(a.GetWorkerIndex(), -1);
  manager.Stop();
}

TEST(JobManager, CancelOfQueuedJobIsImmediateAndConsumesItsCount) {
  JobManager manager;
  RunLog log;
  TaggedJob a(1, &log), b(2, &log);
  manager.Submit(&a, 0);
  manager.Submit(&b, 5);
  manager.Cancel(&a);
  EXPECT_EQ(a.GetState(), Job::StateCancelled);
  // The cancel took its count back: two submits less one cancel leaves 1. A count left behind
  // would wake a worker for a job that is no longer there.
  EXPECT_EQ(manager.Queue().GetSemaphore().Count(), 1);
  EXPECT_EQ(manager.Queue().Size(), 1);
  // Cancelling again, or a job that never ran, changes nothing.
  manager.Cancel(&a);
  TaggedJob fresh(3, &log);
  manager.Cancel(&fresh);
  EXPECT_EQ(fresh.GetState(), Job::StateNew);
  EXPECT_EQ(manager.Queue().GetSemaphore().Count(), 1);
  // b is still queued: the queue lets go of it before b goes out of scope.
  manager.Stop();
}

TEST(JobManager, CancelOfRunningJobWaitsUntilRunReturns) {
  JobManager manager;
  ASSERT_EQ(manager.CreateThreads(2), 2);
  BlockingJob job;
  manager.Submit(&job, 0);
  ASSERT_EQ(platform::Wait(job.started, 5000), platform::WaitResult::Signalled);
  EXPECT_EQ(job.GetState(), Job::StateRunning);
  EXPECT_GE(job.GetWorkerIndex(), 0);
  // `release` is never set, so only the request made by Cancel can end Run. The flag checked next
  // is therefore true only if Cancel waited for it.
  manager.Cancel(&job);
  EXPECT_TRUE(job.runReturned);
  EXPECT_EQ(job.GetState(), Job::StateCancelled);
  EXPECT_EQ(job.GetRequest(), Job::RequestNone);
}

TEST(JobManager, InterruptEndsInterruptedOnlyWhenRunGivesUp) {
  JobManager manager;
  ASSERT_EQ(manager.CreateThreads(1), 1);
  // An interrupt makes BlockingJob leave its loop in both cases; what Run then returns picks the
  // final state, false for interrupted and true for finished.
  struct Case {
    bool runResult;
    int expectedState;
  } cases[] = {{false, Job::StateInterrupted}, {true, Job::StateFinished}};
  for (const Case& c : cases) {
    BlockingJob job(c.runResult);
    manager.Submit(&job, 0);
    ASSERT_EQ(platform::Wait(job.started, 5000), platform::WaitResult::Signalled);
    // Interrupt only makes the request, so the outcome has to be polled for.
    job.Interrupt();
    WaitForState(job, c.expectedState);
    EXPECT_EQ(job.GetState(), c.expectedState) << c.runResult;
    EXPECT_EQ(job.GetRequest(), Job::RequestNone);
    if (c.expectedState == Job::StateInterrupted) {
      // An interrupted job is cancelled without a worker.
      manager.Cancel(&job);
      EXPECT_EQ(job.GetState(), Job::StateCancelled);
    }
  }
}

TEST(JobManager, RefusesToQueueAJobTwice) {
  // Declared before the manager, so it is destroyed after it and still records whatever the
  // manager logs on its way out.
  test_support::RecordingFrameFunctions log;
  JobManager manager;
  RunLog runs;
  TaggedJob job(1, &runs);
  manager.Submit(&job, 10);
  manager.Submit(&job, 20);
  EXPECT_EQ(manager.Queue().Size(), 1);
  // The refused submit leaves the first one untouched, due time included.
  EXPECT_EQ(job.GetDueTime(), 10);
  EXPECT_TRUE(log.AnyContains("already queued"));
  // The job is still queued: the queue lets go of it before the job goes out of scope.
  manager.Stop();
}

// A job that flags every access made after its owner was told it is safe to free it.
class RaceJob : public Job {
public:
  bool Run() override {
    if (freed.load()) touchedAfterCancel = true;
    // The loop is bounded, so the job can also end by itself before a cancel arrives; the checks
    // on either side of it look for the owner's flag at the start and end of Run.
    for (int i = 0; i < 50 && !IsRequested(); ++i) spin.fetch_add(1);
    if (freed.load()) touchedAfterCancel = true;
    return true;
  }
  std::atomic<bool> freed{false};
  std::atomic<bool> touchedAfterCancel{false};
  std::atomic<int> spin{0};
};

TEST(JobManager, CancelRacingAWorkerNeverReturnsWhileTheJobRuns) {
  JobManager manager;
  ASSERT_EQ(manager.CreateThreads(3), 3);
  // i % 40 takes the pause below from 0 to 39 * 50 = 1950 additions, and the 400 rounds go through
  // that range ten times.
  for (int i = 0; i < 400; ++i) {
    // Heap objects: a worker touching a freed job is a use after free in the sanitizer build.
    auto* job = new RaceJob;
    manager.Submit(job, 0);
    // A varying pause moves the cancel across a worker's wake-up, pop and start of Run.
    for (int k = 0; k < (i % 40) * 50; ++k) job->spin.fetch_add(1);
    manager.Cancel(job);
    const int state = job->GetState();
    // Either the cancel won or the job ended first. Queued or running here would mean that Cancel
    // returned too early.
    EXPECT_TRUE(state == Job::StateCancelled || state == Job::StateFinished) << state;
    job->freed = true;
    EXPECT_FALSE(job->touchedAfterCancel);
    delete job;
  }
}

TEST(JobManager, StopCancelsQueuedJobs) {
  // The log and jobs live outside the block, because the manager's destructor still reaches the
  // queued jobs to cancel them.
  RunLog log;
  TaggedJob a(1, &log), b(2, &log);
  {
    JobManager manager;
    manager.Submit(&a, 0);
    manager.Submit(&b, 0);
  }
  EXPECT_EQ(a.GetState(), Job::StateCancelled);
  EXPECT_EQ(b.GetState(), Job::StateCancelled);
  EXPECT_TRUE(log.order.empty());
}

TEST(JobSystem, WorkerCountsFollowProcessorCount) {
  struct Case {
    // The rows fit processors less two, with at least one thread from two processors up and at
    // most 30 threads: 3 gives 1, 8 gives 6 and 40 gives 30.
    int processors, threads;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {8, 6}, {31, 29}, {40, 30}};
  for (const Case& c : cases) EXPECT_EQ(WorkerThreadCount(c.processors), c.threads) << c.processors;
}

TEST(JobSystem, MakesBothPoolsOnceAndStopsThemRunningJobsCancelled) {
  BlockingJob job;
  {
    JobSystem system;
    system.CreateWorkerThreads(4);
    // This second call must change nothing: 4 processors gave 2 threads, while 8 would give 6.
    system.CreateWorkerThreads(8);
    EXPECT_EQ(system.Jobs().WorkerCount(), 2);
    EXPECT_EQ(system.MicroJobs().ThreadCount(), 2);
    system.Jobs().Submit(&job, 0);
    ASSERT_EQ(platform::Wait(job.started, 5000), platform::WaitResult::Signalled);
  }
  // The system was destroyed with the job still running, so its shutdown must have requested the
  // cancel and waited for Run.
  EXPECT_TRUE(job.runReturned);
  EXPECT_EQ(job.GetState(), Job::StateCancelled);

  JobSystem single;
  single.CreateWorkerThreads(1);
  EXPECT_EQ(single.Jobs().WorkerCount(), 0);
  EXPECT_EQ(single.MicroJobs().ThreadCount(), 0);
}

}  // namespace
