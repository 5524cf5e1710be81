#pragma once

// Crash signals: the process-wide handler of faults nothing else handles (the counterpart of
// an unhandled-exception filter), with the few services a crash writer may use while the
// process is in an unknown state.
//
// InstallCrashHandler takes over SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT (abort, a failed
// assertion, an uncaught exception), keeping the handlers that
// were installed before (a sanitizer's, or the default). On a fault the handler runs on an
// alternate stack (so a stack overflow can still be reported; threads other than the one that
// installed the handler get one through EnsureCrashAltStack), turns the signal into an
// exception code of the table in crash report lines, puts the previous handlers back, calls
// the filter, then hands the signal to the previous handler (the default handler ends the
// process as the system does) and, when that returns, installs itself again.
//
// Everything else here is safe to call from the filter, or from a thread that dumps another
// one it has stopped: no heap and no lock that a stopped thread may hold. FindModuleOfAddress
// reads a table of the loaded modules taken beforehand (at InstallCrashHandler and after each
// library load, RefreshModuleTable), never the loader's own lists. The filter runs on the
// faulting thread while other threads go on.

#include <cstddef>
#include <cstdint>

#include "platform/os/thread_context.hpp"

namespace platform {

// Exception codes a crash is reported with (the values of the system this program came from).
constexpr uint32_t kExceptionDatatypeMisalignment = 0x80000002u;
constexpr uint32_t kExceptionBreakpoint = 0x80000003u;
constexpr uint32_t kExceptionAccessViolation = 0xC0000005u;
constexpr uint32_t kExceptionInPageError = 0xC0000006u;
constexpr uint32_t kExceptionIllegalInstruction = 0xC000001Du;
constexpr uint32_t kExceptionFltDenormalOperand = 0xC000008Du;
constexpr uint32_t kExceptionFltDivideByZero = 0xC000008Eu;
constexpr uint32_t kExceptionFltInexactResult = 0xC000008Fu;
constexpr uint32_t kExceptionFltInvalidOperation = 0xC0000090u;
constexpr uint32_t kExceptionFltOverflow = 0xC0000091u;
constexpr uint32_t kExceptionFltUnderflow = 0xC0000093u;
constexpr uint32_t kExceptionIntDivideByZero = 0xC0000094u;
constexpr uint32_t kExceptionIntOverflow = 0xC0000095u;
constexpr uint32_t kExceptionPrivInstruction = 0xC0000096u;
constexpr uint32_t kExceptionStackOverflow = 0xC00000FDu;
// The code of a program that ended itself with abort (its C runtime's fatal exit).
constexpr uint32_t kExceptionFatalAppExit = 0x40000015u;

struct CrashInfo {
  uint32_t code = 0;          // exception code (above)
  uint64_t address = 0;       // instruction that faulted
  uint64_t dataAddress = 0;   // the address the instruction touched, when the signal tells
  int signal = 0;
  ThreadContext context;
};

// Exception code of a fault signal and its si_code (access violation for an unknown one).
uint32_t ExceptionCodeOfSignal(int signal, int signalCode, uint64_t dataAddress, uint64_t stackPointer);

using CrashFilter = void (*)(const CrashInfo& info);
// Installs the handler with `filter` (replacing an earlier filter of ours). False when the
// system refused.
bool InstallCrashHandler(CrashFilter filter);
// Puts the handlers back that were there before InstallCrashHandler.
void RemoveCrashHandler();
// Gives the calling thread an alternate signal stack when it has none (kept until it ends).
void EnsureCrashAltStack();

// Facts about the running program, read once (the first call) and kept.
struct ProcessImageInfo {
  char fileName[256] = {};      // the executable's file name, no folder
  char computerName[256] = {};  // the host name
  int64_t fileSize = 0;         // bytes; 0 when unknown
  uint64_t codeStart = 0;       // first executable segment of the program in memory
  uint32_t codeSize = 0;        // its size in the file (bytes)
};
const ProcessImageInfo& GetProcessImageInfo();

// Where an address lies: the file name of the module (program or library) that holds it, the
// 1-based number of its loadable segment and the offset inside that segment. "Unknown module",
// 0 and the address itself when no module holds it.
struct ModuleLocation {
  char name[256] = {};
  int section = 0;
  uint64_t offset = 0;
};
void FindModuleOfAddress(uint64_t address, ModuleLocation& location);
// Takes the table FindModuleOfAddress reads (the program and its libraries, with their
// loadable segments) again. Not from a signal handler.
void RefreshModuleTable();

// Copies `size` bytes from `address` of this process when all of them are readable; false
// (and nothing defined in `out`) otherwise. Never faults.
bool ReadMemory(void* out, uint64_t address, size_t size);

// Plain file writing for crash output: the path is used as given (no mapping, no allocation)
// and a symbolic link at its name is refused. Create returns -1 on failure; Write is true
// when every byte was written. Duplicate gives a second descriptor of an open file (-1 on
// failure).
int CrashFileCreate(const char* path);
bool CrashFileWrite(int file, const void* data, size_t size);
void CrashFileClose(int file);
int CrashFileDuplicate(int file);
// Standard error, for the crash line a user must see.
void CrashWriteStandardError(const void* data, size_t size);

// Ends the process at once with `code`: no destructors, no exit-time functions.
[[noreturn]] void ExitProcessNow(int code);

}  // namespace platform
