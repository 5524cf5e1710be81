/*
 * Holds the one global job system and forwards the free functions to it. It runs two separate
 * pools, one for queued jobs and one for micro jobs, each started with the same number of workers.
 */
#include "core/threads/job_system.hpp"

#include <algorithm>

#include "core/threads/threads.hpp"

namespace {

// Made right after the thread start hook (thread_base.cpp) and destroyed before it goes.
__attribute__((init_priority(112))) JobSystem GJobSystem;

}  // namespace

JobSystem::~JobSystem() {
  Stop();
}

// Two processors give 1 worker, four give 2, and 32 or more give 30; a single processor gets none.
int WorkerThreadCount(int processorCount) {
  if (processorCount < 2) return 0;
  const int n = std::min(processorCount, 32);
  return n >= 3 ? n - 2 : 1;
}

void JobSystem::CreateWorkerThreads() {
  CreateWorkerThreads(GetProcessorCount());
}

void JobSystem::CreateWorkerThreads(int processorCount) {
  // Only the first call counts, even when it starts no workers.
  if (created_) return;
  created_ = true;
  const int count = WorkerThreadCount(processorCount);
  if (count == 0) return;
  microJobs_.CreateThreads(count);
  jobs_.CreateThreads(count);
}

void JobSystem::Stop() {
  jobs_.Stop();
  microJobs_.Stop();
}

JobSystem& GetJobSystem() {
  return GJobSystem;
}

void CreateWorkerThreads() {
  GJobSystem.CreateWorkerThreads();
}

void SubmitJob(Job* job, int delay) {
  GJobSystem.Jobs().Submit(job, delay);
}

void SubmitJob(Job* job) {
  GJobSystem.Jobs().Submit(job);
}

void CancelJob(Job* job) {
  GJobSystem.Jobs().Cancel(job);
}

void ProcessMicroJobs(IMicroJobContext* context, int contextSize, IMicroJob* const* jobs, int count) {
  GJobSystem.MicroJobs().ProcessMicroJobs(context, contextSize, jobs, count);
}
