#pragma once

// The job system: the background-job pool and the micro-job pool, sized from the processor
// count. One global instance exists from start-up to exit; its threads are made by
// CreateWorkerThreads (called once by the entry point) and stopped when it is destroyed.
//
// Without workers (fewer than 2 processors) micro-jobs run on the caller and submitted jobs
// stay queued, so submitters check the pools through the processor count first.

#include "core/threads/job_manager.hpp"
#include "core/threads/micro_jobs.hpp"

class JobSystem {
public:
  JobSystem() = default;
  // Cancels every queued job (state 4), stops the workers.
  ~JobSystem();
  JobSystem(const JobSystem&) = delete;
  JobSystem& operator=(const JobSystem&) = delete;

  // Makes the threads for GetProcessorCount() processors.
  void CreateWorkerThreads();
  // Makes the threads for the given processor count. A second call does nothing.
  void CreateWorkerThreads(int processorCount);
  void Stop();

  JobManager& Jobs() { return jobs_; }
  MicroJobManager& MicroJobs() { return microJobs_; }

private:
  JobManager jobs_;
  MicroJobManager microJobs_;
  bool created_ = false;
};

// Threads of each pool for n processors: none below 2, else max(n - 2, 1) with n capped at 32.
int WorkerThreadCount(int processorCount);

// The global job system.
JobSystem& GetJobSystem();

// The operations of the global job system.
void CreateWorkerThreads();
void SubmitJob(Job* job, int delay);
void SubmitJob(Job* job);
void CancelJob(Job* job);
void ProcessMicroJobs(IMicroJobContext* context, int contextSize, IMicroJob* const* jobs, int count);
