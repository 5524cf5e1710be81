/*
 * Creates threads that inherit the creator's floating-point modes and keeps a list of those
 * running. StartThreadWithFpu packs the routine into a StartBlock and starts StartTrampoline
 * suspended; the trampoline attaches the thread to the memory functions, applies the modes, lists
 * the thread, runs the routine and undoes these steps at the end. The rest works out the processor
 * count, from the command line or the affinity mask, and maps priority levels and thread switches.
 */
#include "core/threads/threads.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/strings/command_line_scan.hpp"
#include "core/memory/mem_functions.hpp"
#include "platform/os/folders.hpp"

namespace {

// What the creator hands to the new thread. Allocated by the creator, freed by the thread
// before its routine runs.
struct StartBlock {
  platform::ThreadEntry routine;
  void* argument;
  uint32_t mxcsr;  // the creator's SSE control and status register
  int index;
  char name[32];
};

// The registry of running threads. Never destroyed: detached threads may still end (and
// unlist themselves) while the process runs its exit-time destructors.
struct ThreadRegistry {
  std::mutex lock;
  std::vector<ThreadListEntry> entries;  // guarded by lock
};

ThreadRegistry& Registry() {
  static ThreadRegistry* registry = new ThreadRegistry;
  return *registry;
}

// True when the entry was added (the id was not listed yet).
bool RegisterThread(uint32_t threadId, int index, const char* name) {
  ThreadRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.lock);
  for (const ThreadListEntry& entry : registry.entries) {
    if (entry.threadId == threadId) return false;
  }
  registry.entries.push_back(ThreadListEntry{threadId, index, name});
  return true;
}

void UnregisterThread(uint32_t threadId) {
  ThreadRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.lock);
  auto& entries = registry.entries;
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const ThreadListEntry& e) { return e.threadId == threadId; }),
                entries.end());
}

uint32_t StartTrampoline(void* argument) {
  // Comes before the registry insert and the delete of the block, and the detach comes after the
  // unlisting, so the memory work in between runs attached.
  GMemFunctions->ThreadAttach();
  auto* block = static_cast<StartBlock*>(argument);
  // The platform layer hands the x87 control word over already; the SSE modes are set here
  // again from the block so the rule does not depend on how the thread was created.
  platform::SetFpuState(block->mxcsr);
  const platform::ThreadEntry routine = block->routine;
  void* const routineArgument = block->argument;
  const uint32_t threadId = platform::CurrentThreadId();
  const bool listed = RegisterThread(threadId, block->index, block->name);
  delete block;

  const uint32_t result = routine(routineArgument);

  // Skipped when the id was listed already, so that this thread does not remove an entry it did
  // not add.
  if (listed) UnregisterThread(threadId);
  GMemFunctions->ThreadDetach();
  return result;
}

// The `cpucount=` value; 0 = not set.
std::atomic<int> GConfiguredProcessorCount{0};

// Stops at the first character that is not a digit: "12abc" gives 12, "-3" gives -3 and text
// without digits 0. Digits are dropped once the value reaches 1000000, so it stays below 10000000
// and fits an int.
int ParseCount(std::string_view text) {
  long long value = 0;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < 1000000) value = value * 10 + (text[i] - '0');
  }
  return static_cast<int>(negative ? -value : value);
}

// Reads `cpucount=` once before main(), after the memory start-up.
struct ProcessorCountStartup {
  ProcessorCountStartup() {
    const std::string line = platform::CommandLine();
    std::string_view value;
    if (FindCommandLineValue(line, "cpucount", value)) SetProcessorCount(ParseCount(value));
  }
};

__attribute__((init_priority(109))) ProcessorCountStartup GProcessorCountStartup;

}  // namespace

platform::Thread StartThreadWithFpu(size_t stackSize, platform::ThreadEntry routine, void* argument,
                                    int index, platform::ThreadPriority priority, const char* name,
                                    uint32_t* threadId, bool startSuspended) {
  platform::Thread thread;
  if (!routine) return thread;
  auto* block = new StartBlock{routine, argument, platform::GetFpuState(), index, {}};
  if (name) {
    // At most 31 characters are copied; the block's name was zeroed, so it stays terminated.
    const size_t n = std::min(std::string_view(name).size(), sizeof(block->name) - 1);
    std::copy(name, name + n, block->name);
  }
  platform::ThreadOptions options;
  options.stackSize = stackSize;
  options.name = name;
  options.priority = priority;
  // Suspended in any case, so that the priority is set and *threadId written before the routine
  // can run.
  options.createSuspended = true;
  if (!thread.Start(&StartTrampoline, block, options)) {
    // The trampoline never ran, so the block is still the creator's to free; after a successful
    // start it must not be touched here.
    delete block;
    return thread;
  }
  thread.SetPriority(priority);
  if (threadId) *threadId = thread.Id();
  if (!startSuspended) thread.Resume();
  return thread;
}

bool FindRegisteredThread(uint32_t threadId, ThreadListEntry& entry) {
  ThreadRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.lock);
  for (const ThreadListEntry& e : registry.entries) {
    if (e.threadId == threadId) {
      // Copied out under the lock, because the entry can move or vanish once the lock is released.
      entry = e;
      return true;
    }
  }
  return false;
}

int RegisteredThreadCount() {
  ThreadRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.lock);
  return static_cast<int>(registry.entries.size());
}

bool StartThread(SimpleThread* out, int stackSize, platform::ThreadEntry routine, void* argument) {
  uint32_t id = 0;
  platform::Thread thread =
      StartThreadWithFpu(stackSize < 0 ? 0 : static_cast<size_t>(stackSize), routine, argument, 0,
                         platform::ThreadPriority::Normal, nullptr, &id);
  if (!thread.IsValid()) return false;
  if (out) out->Assign(std::move(thread), id);
  return true;
}

bool WaitThread(SimpleThread& thread, uint32_t* exitCode) {
  // On either failure *exitCode keeps its old value.
  if (!thread.IsValid()) return false;
  if (!thread.Handle().Join(platform::INFINITE)) return false;
  if (exitCode) thread.Handle().GetExitCode(*exitCode);
  return true;
}

platform::ThreadPriority ThreadPriorityForLevel(int level) {
  using P = platform::ThreadPriority;
  static constexpr P kLevels[] = {P::Idle,   P::Lowest,      P::BelowNormal, P::Normal,
                                  P::AboveNormal, P::Highest, P::TimeCritical};
  // Levels outside -3..3 are clamped: 0 picks entry 3 (Normal), 2 picks Highest, and 7 is treated
  // as 3 (TimeCritical).
  return kLevels[std::clamp(level, -3, 3) + 3];
}

void SetThreadPriorityLevel(SimpleThread& thread, int level) {
  if (thread.IsValid()) thread.Handle().SetPriority(ThreadPriorityForLevel(level));
}

void SetThreadName(uint32_t threadId, const char* name) {
  if (!name) return;
  // Other threads cannot be renamed from here; their ids are ignored.
  if (threadId == 0xFFFFFFFFu || threadId == platform::CurrentThreadId()) {
    platform::SetCurrentThreadName(name);
  }
}

// A configured count wins and is not halved: 12 stays 12, 40 becomes 31. Otherwise 8 or more
// affinity bits are halved before the cap, so 6 gives 6, 8 gives 4, 16 gives 8 and 64 gives 31.
int ProcessorCountFor(int configured, int affinityBits) {
  if (configured > 0) return std::min(configured, 31);
  int n = affinityBits > 0 ? affinityBits : 0;
  if (n >= 8) n /= 2;
  return std::min(n, 31);
}

int GetProcessorCount() {
  const int affinityBits = static_cast<int>(platform::ProcessorCountFromAffinity());
  return ProcessorCountFor(GConfiguredProcessorCount.load(std::memory_order_relaxed), affinityBits);
}

void SetProcessorCount(int count) {
  // Zero or a negative count is stored as it is and makes GetProcessorCount use the affinity
  // again.
  GConfiguredProcessorCount.store(std::min(count, 31), std::memory_order_relaxed);
}

bool IsExtThreadEnabledFor(int mask, int flag, bool defaultValue) {
  // -1 means that no mask is set. With mask 5, flag 4 gives true and flag 2 false, whatever the
  // default.
  if (mask == -1) return defaultValue;
  return (mask & flag) != 0;
}

bool IsExtThreadEnabled(int flag, bool defaultValue) {
  return IsExtThreadEnabledFor(StartupExtThreadsMask, flag, defaultValue);
}
