#include "platform/os/crash_signals.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/folders.hpp"

namespace platform {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kAltStackSize = 256 * 1024;  // the crash writer formats lines on it

std::atomic<CrashFilter> gFilter{nullptr};
struct sigaction gPrevious[sizeof(kCrashSignals) / sizeof(kCrashSignals[0])];
bool gInstalled = false;

void CopyText(char* out, size_t capacity, const char* text) {
  size_t n = std::strlen(text);
  if (n >= capacity) n = capacity - 1;
  std::memcpy(out, text, n);
  out[n] = 0;
}

int SignalIndex(int signal) {
  for (size_t i = 0; i < sizeof(kCrashSignals) / sizeof(kCrashSignals[0]); ++i) {
    if (kCrashSignals[i] == signal) return static_cast<int>(i);
  }
  return -1;
}

void CrashHandler(int signal, siginfo_t* info, void* ucontext);

bool SetOurHandler(int signal, struct sigaction* previous) {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_sigaction = CrashHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  return sigaction(signal, &action, previous) == 0;
}

void PutPreviousBack() {
  for (size_t i = 0; i < sizeof(kCrashSignals) / sizeof(kCrashSignals[0]); ++i) {
    sigaction(kCrashSignals[i], &gPrevious[i], nullptr);
  }
}

void CrashHandler(int signal, siginfo_t* info, void* ucontext) {
  const int savedErrno = errno;
  const int index = SignalIndex(signal);
  // While the filter runs the previous handlers are in place: a fault inside the crash writer
  // goes to them (and the signal being handled is blocked, so it ends the process).
  PutPreviousBack();
  CrashInfo crash;
  ContextFromSignalFrame(ucontext, crash.context);
  crash.signal = signal;
  crash.address = crash.context.rip;
  crash.dataAddress = reinterpret_cast<uint64_t>(info ? info->si_addr : nullptr);
  crash.code = ExceptionCodeOfSignal(signal, info ? info->si_code : 0, crash.dataAddress, crash.context.rsp);
  if (CrashFilter filter = gFilter.load()) filter(crash);

  const struct sigaction& previous = gPrevious[index < 0 ? 0 : index];
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(signal, info, ucontext);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
  } else {
    // The default action: a fault raised by an instruction comes back when we return and
    // ends the process; a signal sent by kill or raise is sent again.
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof(fallback));
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    if (!info || info->si_code <= 0) raise(signal);
    errno = savedErrno;
    return;
  }
  // The previous handler returned: we take over again.
  for (size_t i = 0; i < sizeof(kCrashSignals) / sizeof(kCrashSignals[0]); ++i) {
    SetOurHandler(kCrashSignals[i], nullptr);
  }
  errno = savedErrno;
}

// The loaded modules as FindModuleOfAddress sees them: two tables, one readable while the
// other is refilled.
constexpr int kMaxModules = 128;
constexpr int kMaxModuleSegments = 16;
struct ModuleEntry {
  char name[256];
  int segmentCount;
  uint64_t start[kMaxModuleSegments];
  uint64_t size[kMaxModuleSegments];
};
struct ModuleTable {
  int count;
  ModuleEntry modules[kMaxModules];
};
ModuleTable gModuleTables[2];
std::atomic<int> gCurrentModuleTable{-1};

int AddModule(dl_phdr_info* info, size_t, void* data) {
  ModuleTable* table = static_cast<ModuleTable*>(data);
  if (table->count >= kMaxModules) return 1;
  ModuleEntry& entry = table->modules[table->count];
  entry.segmentCount = 0;
  for (int i = 0; i < info->dlpi_phnum && entry.segmentCount < kMaxModuleSegments; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    entry.start[entry.segmentCount] = info->dlpi_addr + ph.p_vaddr;
    entry.size[entry.segmentCount] = ph.p_memsz > ph.p_filesz ? ph.p_memsz : ph.p_filesz;
    ++entry.segmentCount;
  }
  const char* name = info->dlpi_name;
  if (!name || !name[0]) name = GetProcessImageInfo().fileName;
  CopyText(entry.name, sizeof(entry.name), name);
  ++table->count;
  return 0;
}

int FindProgramCode(dl_phdr_info* info, size_t, void* data) {
  // The first object reported is the program itself.
  ProcessImageInfo* image = static_cast<ProcessImageInfo*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) {
      image->codeStart = info->dlpi_addr + ph.p_vaddr;
      image->codeSize = ph.p_filesz > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ph.p_filesz);
      break;
    }
  }
  return 1;
}

ProcessImageInfo ReadProcessImageInfo() {
  ProcessImageInfo image;
  const std::string path = ExecutablePath();
  const size_t slash = path.find_last_of('/');
  CopyText(image.fileName, sizeof(image.fileName),
           (slash == std::string::npos ? path : path.substr(slash + 1)).c_str());
  if (gethostname(image.computerName, sizeof(image.computerName) - 1) != 0) image.computerName[0] = 0;
  image.computerName[sizeof(image.computerName) - 1] = 0;
  struct stat st;
  if (!path.empty() && stat(path.c_str(), &st) == 0) image.fileSize = st.st_size;
  dl_iterate_phdr(FindProgramCode, &image);
  return image;
}

}  // namespace

uint32_t ExceptionCodeOfSignal(int signal, int signalCode, uint64_t dataAddress, uint64_t stackPointer) {
  switch (signal) {
    case SIGSEGV: {
      // A fault just below or at the stack pointer is a thread running off its stack.
      const uint64_t window = 64 * 1024;
      if (signalCode == SEGV_ACCERR || signalCode == SEGV_MAPERR) {
        if (dataAddress + window >= stackPointer && dataAddress <= stackPointer + 256) {
          return kExceptionStackOverflow;
        }
      }
      return kExceptionAccessViolation;
    }
    case SIGBUS:
      return signalCode == BUS_ADRALN ? kExceptionDatatypeMisalignment : kExceptionInPageError;
    case SIGILL:
      return (signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG) ? kExceptionPrivInstruction
                                                                    : kExceptionIllegalInstruction;
    case SIGFPE:
      switch (signalCode) {
        case FPE_INTDIV: return kExceptionIntDivideByZero;
        case FPE_INTOVF: return kExceptionIntOverflow;
        case FPE_FLTDIV: return kExceptionFltDivideByZero;
        case FPE_FLTOVF: return kExceptionFltOverflow;
        case FPE_FLTUND: return kExceptionFltUnderflow;
        case FPE_FLTRES: return kExceptionFltInexactResult;
        case FPE_FLTSUB: return kExceptionFltDenormalOperand;
        default: return kExceptionFltInvalidOperation;
      }
    case SIGTRAP:
      return kExceptionBreakpoint;
    case SIGABRT:
      return kExceptionFatalAppExit;
    default:
      return kExceptionAccessViolation;
  }
}

bool InstallCrashHandler(CrashFilter filter) {
  GetProcessImageInfo();  // read now, not inside a crash
  RefreshModuleTable();
  EnsureCrashAltStack();
  gFilter.store(filter);
  if (gInstalled) return true;
  for (size_t i = 0; i < sizeof(kCrashSignals) / sizeof(kCrashSignals[0]); ++i) {
    if (!SetOurHandler(kCrashSignals[i], &gPrevious[i])) {
      for (size_t k = 0; k < i; ++k) sigaction(kCrashSignals[k], &gPrevious[k], nullptr);
      return false;
    }
  }
  gInstalled = true;
  return true;
}

void RemoveCrashHandler() {
  if (!gInstalled) return;
  PutPreviousBack();
  gInstalled = false;
  gFilter.store(nullptr);
}

void EnsureCrashAltStack() {
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
      current.ss_size >= kAltStackSize) {
    return;
  }
  // Never freed by us: the stack must outlive the thread's last signal. Once handed to the kernel
  // the block is referenced only by it, so a thread-local pointer keeps it visibly owned. Mapped,
  // not allocated: a runtime that unmaps the thread's alternate stack when the thread ends (the
  // address sanitizer does) then unmaps this one cleanly instead of failing on a heap block.
  static thread_local void* tAltStack = nullptr;
  void* memory = tAltStack;
  if (!memory) {
    memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
  }
  stack_t stack;
  stack.ss_sp = memory;
  stack.ss_size = kAltStackSize;
  stack.ss_flags = 0;
  if (sigaltstack(&stack, nullptr) != 0) {
    if (memory != tAltStack) munmap(memory, kAltStackSize);
    return;
  }
  tAltStack = memory;
}

const ProcessImageInfo& GetProcessImageInfo() {
  static const ProcessImageInfo image = ReadProcessImageInfo();
  return image;
}

void RefreshModuleTable() {
  // Refills the table not in use; only one thread refreshes at a time.
  static std::atomic_flag busy = ATOMIC_FLAG_INIT;
  while (busy.test_and_set(std::memory_order_acquire)) {
  }
  const int next = gCurrentModuleTable.load() == 0 ? 1 : 0;
  ModuleTable& table = gModuleTables[next];
  table.count = 0;
  dl_iterate_phdr(AddModule, &table);
  gCurrentModuleTable.store(next);
  busy.clear(std::memory_order_release);
}

void FindModuleOfAddress(uint64_t address, ModuleLocation& location) {
  CopyText(location.name, sizeof(location.name), "Unknown module");
  location.section = 0;
  location.offset = address;
  const int current = gCurrentModuleTable.load();
  if (current < 0) return;
  const ModuleTable& table = gModuleTables[current];
  for (int m = 0; m < table.count; ++m) {
    const ModuleEntry& entry = table.modules[m];
    for (int i = 0; i < entry.segmentCount; ++i) {
      if (address >= entry.start[i] && address <= entry.start[i] + entry.size[i]) {
        CopyText(location.name, sizeof(location.name), entry.name);
        location.section = i + 1;
        location.offset = address - entry.start[i];
        return;
      }
    }
  }
}

bool ReadMemory(void* out, uint64_t address, size_t size) {
  if (size == 0) return true;
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  return got == static_cast<ssize_t>(size);
}

int CrashFileCreate(const char* path) {
  if (!path || !path[0]) return -1;
  int fd;
  do {
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool CrashFileWrite(int file, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(file, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void CrashFileClose(int file) {
  if (file >= 0) close(file);
}

int CrashFileDuplicate(int file) {
  return file >= 0 ? fcntl(file, F_DUPFD_CLOEXEC, 0) : -1;
}

void CrashWriteStandardError(const void* data, size_t size) {
  CrashFileWrite(STDERR_FILENO, data, size);
}

void ExitProcessNow(int code) {
  _exit(code);
}

}  // namespace platform
