#pragma once

// The report file (".RPT"): the one log every diagnostic of the program ends in. It opens on
// the first line, writes a header once per process, appends lines with CR LF, and is cut to its
// last 2 MiB when it is placed in the local data folder at start-up.
//
// One report per instance: the file is opened for appending and locked for as long as this
// object uses its path. A second instance that finds the report locked (another program of the
// same account, with the same profile folder) writes its own report beside it, named after
// the first with "_2" (then "_3", ... up to "_99") before the extension: "Vexa2Exp_2.RPT".
// Crash output follows the report's name ("Vexa2Exp_2.qxdmp").
//
// Lines written while the report is held (Hold, during the start-up until the `profiles=`
// option has placed the report) wait in a buffer and reach the file, after its header, when
// it opens.
//
// Thread safety: every operation may be called from any thread; one recursive lock makes sure
// the file is opened once and every line reaches it whole. Lines never allocate on the heap.
// The crash operations take no lock (below).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/os/file.hpp"
#include "platform/os/time.hpp"

namespace platform {
struct CrashInfo;
struct ThreadContext;
}  // namespace platform

#if defined(__GNUC__)
#define SIM_REPORT_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define SIM_REPORT_PRINTF(fmt, first)
#endif

// Time prefix of report lines: 0 none, 1 "%2d:%02d:%02d ", 2 "%4d/%02d/%02d, %2d:%02d:%02d ".
// Set from the server configuration; 0 until then. Report lines of every thread read it.
extern std::atomic<int> timeStampFormat;

// Lines kept while the report is held.
constexpr size_t kHeldReportBytes = 32768;
// Siblings tried when the report is locked by another instance: "_2" to "_99".
constexpr int kMaxReportInstances = 99;

// Size the report file is cut to when it is placed (bytes).
constexpr int64_t kReportKeepBytes = 2 * 1024 * 1024;

class ReportFile {
public:
  // The initial path: the executable's path with an extension of three or more characters
  // replaced by "RPT", or ".RPT" appended when it has none.
  ReportFile();
  // A report file at `path` (tests and tools).
  explicit ReportFile(const char* path);
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Opens for appending (creating the file's folder when missing) and writes the header once
  // per object. False when closed afterwards (suppressed, no path or the open failed; nothing
  // is logged then).
  bool Open();
  // One formatted write of at most 1023 characters; nothing when no file is open. Returns the
  // bytes written.
  int Print(const char* format, ...) SIM_REPORT_PRINTF(2, 3);
  // As Print, and the text (line ends at its end folded to one "\n") to the debugger output.
  int PrintContext(const char* format, ...) SIM_REPORT_PRINTF(2, 3);
  // Opens when needed and writes `length` bytes with one write (a whole line with its CR LF).
  void WriteLine(const char* text, size_t length);
  void Flush();
  // Closes the handle; the next line opens the file again (without a second header).
  void Close();
  // Closes, takes the new path (or its first free sibling, above) and cuts the existing file
  // there to its last 2 MiB.
  void Relocate(const char* newPath);
  // Keeps lines in memory (at most kHeldReportBytes; later ones are dropped) instead of opening
  // the file; Release opens it and writes them after the header.
  void Hold();
  void Release();

  // Report writing suppressed (a debugger attached without `hidedebugger`): never opened.
  void SetSuppressed(bool suppressed);
  // The command line shown in the header; null (the default) means the process's own.
  void SetHeaderCommandLine(const char* commandLine);

  std::string Path() const;
  bool IsOpen() const;
  // Which of the report's names this object claimed: 1 the report itself, 2 its "_2" sibling
  // (another instance held the report), ...; 1 before a claim.
  int InstanceNumber() const;

  // Crash output beside the report (diagnostics/crash_handler.cpp). These run inside the crash
  // filter and on the watchdog thread while the main thread is stopped: no heap use, no lock
  // (the report's descriptor and the stack file's path are prepared before), lines made by
  // CrashLine; they write straight to the file, never through Print.
  //
  // The stack file "<report base name>.qxdmp" of a thread with the given registers.
  void WriteStackFile(const platform::ThreadContext& context);
  // The minidump library cannot be loaded on this system: writes its unavailable line.
  // Returns 1.
  int WriteMinidump(const platform::CrashInfo* crash);
  // The version, fault-address, code-byte and register lines; with `skip` without the
  // application's crash-info and mission blocks.
  void WriteFaultInfo(uint64_t address, const platform::ThreadContext& context, bool skip);
  // The whole crash block of one crash, with its stack file.
  void WriteException(const platform::CrashInfo& crash);
  // A register dump framed by "===<title>====>>>>>>BEG" and "...END", with minidump line and
  // stack file (the freeze watchdog's dump).
  void DumpContext(const char* title, const platform::ThreadContext& context, bool skip);
  // Highest address of the main thread's stack (set by the entry point); 0 unknown.
  void SetStackTop(uintptr_t top);
  // End the process with exit code 1 right after a crash report (`autotest=`).
  void SetTerminateAfterCrash(bool terminate);
  bool TerminateAfterCrash() const;
  // The report path with the extension of its file name replaced by `extension` (with its
  // dot; appended when the name has none). False when it does not fit.
  bool SiblingPath(const char* extension, char* out, size_t capacity) const;

private:
  void WriteHeader();
  int WriteRaw(const char* text, size_t length);
  // The crash operations' descriptor of the report: the open one, else a duplicate of the
  // lock's (`owned`: the caller closes it); -1 when there is none.
  int CrashOpen(bool* owned);
  void WriteFaultInfo(int file, uint64_t address, const platform::ThreadContext& context, bool skip);
  // Takes the lock of path_ or of its first free sibling (path_ then names it); with `trim`
  // the claimed file is cut to its last 2 MiB first.
  void ClaimPath(bool trim);
  // The paths the crash operations use, refreshed whenever path_ changes.
  void PublishPaths();

  mutable std::recursive_mutex mutex_;
  char path_[1024] = {};
  int instance_ = 1;
  platform::FileHandle handle_;
  // Holds the instance's lock on path_ while this object uses it; handle_ is a duplicate.
  platform::FileHandle lock_;
  // For the crash operations, which read them without the lock: the open report's descriptor
  // (-1 closed), the lock's descriptor and the stack file's path.
  std::atomic<int> openFd_{-1};
  std::atomic<int> lockFd_{-1};
  char stackPath_[1040] = {};
  bool holding_ = false;
  size_t heldLength_ = 0;
  char held_[kHeldReportBytes];
  bool headerWritten_ = false;
  bool contextWritten_ = false;
  uintptr_t stackTop_ = 0;
  int writesSinceFlush_ = 0;
  bool terminateAfterCrash_ = false;
  bool suppressed_ = false;
  const char* headerCommandLine_ = nullptr;
};

// The process's report file; created on first use, never destroyed (late exit-time lines still
// find it; every write goes straight to the system, so nothing is lost at exit).
ReportFile& GlobalReportFile();

// Cuts the file at `path` to its last 2 MiB, starting at a whole line, through a temporary
// file "<path>.tmp". A file of 2 MiB or less, or any failure, leaves it unchanged. True when
// the file was cut.
bool TrimReportFile(const std::string& path);

// The folder for the program's local data: the `profiles=` override with "/" appended, else
// the user's local application-data folder and "Vexa 2 Ostrand". False (and a log line) when
// the system gives no such folder.
bool GetLocalSettingsDirectory(char* buffer, size_t capacity);
// The `profiles=` override; null or "" clears it.
void SetLocalSettingsOverride(const char* folder);

// Moves the report file into the local data folder as "<executable name up to its first
// dot>.RPT" and cuts it to its last 2 MiB. The folder is created when the file next opens.
void PlaceReportFile(ReportFile& file);
void PlaceReportFile();

// The command line with the value of every `password=` option (any case, '-' or '/', quoted
// or not) shown as '*'; everything else unchanged.
std::string MaskPasswordOptions(std::string_view commandLine);

// Writes the prefix of `format` (timeStampFormat's values) for `time` into `out` and returns
// its length (0 for format 0 or an unknown one).
size_t FormatReportTimePrefix(int format, const platform::LocalTime& time, char* out,
                              size_t capacity);

// Warning display state (process-wide).
void ResetWarningSeverity();
int GetMaxWarningSeverity();
std::string GetLastWarningText();
// Used by the warning path: raises the highest shown severity to `severity` and returns true
// when it was lower; stores the text of the warning being shown.
bool TakeWarningSeverity(int severity);
void StoreLastWarningText(const char* text);
