/*
 * Turns a crash, or the stopped context of a thread, into report text and a binary stack file. The
 * installed filter finds the report through a global pointer and calls WriteException, which
 * writes the header, the stack file and the fault details; DumpContext takes a similar path for a
 * context without an exception. Text is assembled in CrashLine buffers and binary data in
 * StackFileWriter, both of fixed size, because heap and locks may be unusable at that moment. The
 * stack top has to be set beforehand if the whole stack is wanted; otherwise its end is found by
 * probing.
 */
#include "app/diagnostics/crash_handler.hpp"

#include <climits>
#include <cstdio>
#include <cstring>

#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/report_file.hpp"
#include "core/diagnostics/app_info_functions.hpp"
#include "platform/os/crash_signals.hpp"

namespace {

// Must equal what WriteRegisterRecord emits: 8 bytes of flags and padding, 4 * 8 and 14 * 8 for
// the registers, 6 * 2 for the segments and 4 of padding make 168, and the 512-byte FXSAVE area
// completes 680.
constexpr uint32_t kRegisterRecordSize = 680;
constexpr uint32_t kCodePage = 4096;
constexpr uint64_t kStackTopReach = 64ull * 1024 * 1024;
constexpr uint64_t kStackProbeLimit = 16384;

// CRC-32 table for the polynomial 0x04C11DB7, most significant bit first. It is computed at
// compile time, so a crash during early start-up finds it ready.
struct CrcTable {
  uint32_t entries[256];
  constexpr CrcTable() : entries() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
      entries[i] = c;
    }
  }
};
constexpr CrcTable kCrcTable;

// Collects the stack file in a fixed buffer and writes it in blocks.
class StackFileWriter {
public:
  // The descriptor is borrowed: the destructor flushes but does not close it.
  explicit StackFileWriter(int file) : file_(file) {}
  ~StackFileWriter() { Flush(); }

  void Bytes(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
      // A full buffer is flushed only when more data arrives, and the loop splits data larger than
      // the buffer, so callers may pass any size.
      if (used_ == sizeof(buffer_)) Flush();
      size_t n = sizeof(buffer_) - used_;
      if (n > size) n = size;
      std::memcpy(buffer_ + used_, p, n);
      used_ += n;
      p += n;
      size -= n;
    }
  }
  // The integers are taken apart by shifts, which fixes the file's byte order as little-endian.
  void U16(uint16_t v) { uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}; Bytes(b, 2); }
  void U32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Bytes(b, 4);
  }
  void U64(uint64_t v) { U32(uint32_t(v)); U32(uint32_t(v >> 32)); }
  void Text(const char* text) {
    // The stored length counts the terminating zero: "abc" is written as 4 followed by four bytes.
    const uint32_t length = static_cast<uint32_t>(std::strlen(text)) + 1;
    U32(length);
    Bytes(text, length);
  }
  void Flush() {
    // After one failed write the rest is discarded. The buffer is emptied all the same, since
    // Bytes would otherwise loop forever on a full one.
    if (used_ > 0 && ok_) ok_ = platform::CrashFileWrite(file_, buffer_, used_);
    used_ = 0;
  }

private:
  int file_;
  uint8_t buffer_[4096];
  size_t used_ = 0;
  bool ok_ = true;
};

// The order and widths are part of the file format; a change here also needs a new
// kRegisterRecordSize.
void WriteRegisterRecord(StackFileWriter& out, const platform::ThreadContext& c) {
  out.U32(c.flags);
  out.U32(0);
  for (uint64_t v : {c.rip, c.rsp, c.rbp, c.rflags}) out.U64(v);
  for (uint64_t v : {c.rax, c.rbx, c.rcx, c.rdx, c.rsi, c.rdi, c.r8, c.r9, c.r10, c.r11, c.r12,
                     c.r13, c.r14, c.r15}) {
    out.U64(v);
  }
  for (uint16_t v : {c.cs, c.ss, c.ds, c.es, c.fs, c.gs}) out.U16(v);
  out.U32(0);
  out.Bytes(c.fxsave, sizeof(c.fxsave));
}

uint64_t StackEnd(uint64_t stackPointer, uintptr_t stackTop) {
  // The recorded top is used only when it lies at or above the stack pointer and within 64 MiB of
  // it. A crash on another thread's stack usually fails this test and falls through to probing.
  if (stackTop != 0 && stackTop >= stackPointer && stackTop - stackPointer <= kStackTopReach) {
    return stackTop;
  }
  uint64_t end = stackPointer + 16;
  uint32_t probe;
  while (end < stackPointer + kStackProbeLimit) {
    // Probes go upwards in 16-byte steps, and a failing one ends the range one step lower: a first
    // failure at the stack pointer + 48 gives + 32. Without a failure the range ends at 16,384
    // bytes.
    if (!platform::ReadMemory(&probe, end, sizeof(probe))) return end - 16;
    end += 16;
  }
  return end;
}

// A global because the platform's handler is a plain function with no argument for the report. It
// is not owned, so the report must stay alive until RemoveCrashFilter.
ReportFile* gCrashReport = nullptr;

void CrashFilter(const platform::CrashInfo& crash) {
  // The crashed thread may hold any lock (an event's among them): nothing here may take one.
  GlobalFreezeWatchdog().SetTimeoutInSignalHandler(INT_MAX);
  ReportFile* report = gCrashReport;
  if (!report) return;
  // Without a report file the block still reaches standard error and the stack file is still
  // written beside the configured path.
  report->WriteException(crash);
  report->WriteMinidump(&crash);
  // Comes last because nothing more can be written once the process ends; without the setting,
  // control goes back to the platform's handler.
  if (report->TerminateAfterCrash()) platform::ExitProcessNow(1);
}

}  // namespace

CrashLine& CrashLine::Text(const char* text) {
  // Text that does not fit is cut silently, with one byte kept for the terminator. A null pointer
  // appends nothing.
  for (; text && *text && size_ < sizeof(buffer_) - 1; ++text) buffer_[size_++] = *text;
  buffer_[size_] = 0;
  return *this;
}

// `digits` is a minimum, not a limit: 0x1A3 with 8 gives "000001A3", while a 64-bit address with 8
// is printed in full. The do loop makes zero produce one digit.
CrashLine& CrashLine::Hex(uint64_t value, int digits) {
  char reversed[16];
  int count = 0;
  do {
    reversed[count++] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0 && count < 16);
  while (count < digits && count < 16) reversed[count++] = '0';
  char text[17];
  for (int i = 0; i < count; ++i) text[i] = reversed[count - 1 - i];
  text[count] = 0;
  return Text(text);
}

CrashLine& CrashLine::Dec(int64_t value) {
  char reversed[21];
  int count = 0;
  // Negating in unsigned arithmetic also works for the smallest int64, whose magnitude does not
  // fit the signed type.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    reversed[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  char text[22];
  int at = 0;
  if (value < 0) text[at++] = '-';
  while (count > 0) text[at++] = reversed[--count];
  text[at] = 0;
  return Text(text);
}

void CrashWrite(int file, const CrashLine& line) {
  // A negative descriptor is ignored, which lets callers write without checking what CrashOpen
  // returned.
  if (file >= 0 && line.Size() > 0) platform::CrashFileWrite(file, line.Data(), line.Size());
}

void CrashWrite(int file, const char* text) {
  if (file >= 0 && text) platform::CrashFileWrite(file, text, std::strlen(text));
}

// Returns string literals, so it needs no memory while the crash is handled.
const char* ExceptionName(uint32_t code) {
  switch (code) {
    case 0x40000015u: return "FATAL_APP_EXIT";
    case 0x80000001u: return "GUARD_PAGE";
    case 0x80000002u: return "DATATYPE_MISALIGNMENT";
    case 0x80000003u: return "BREAKPOINT";
    case 0x80000004u: return "SINGLE_STEP";
    case 0xC0000005u: return "ACCESS_VIOLATION";
    case 0xC0000006u: return "IN_PAGE_ERROR";
    case 0xC0000008u: return "INVALID_HANDLE";
    case 0xC000001Du: return "ILLEGAL_INSTRUCTION";
    case 0xC0000025u: return "NONCONTINUABLE_EXCEPTION";
    case 0xC0000026u: return "INVALID_DISPOSITION";
    case 0xC000008Cu: return "ARRAY_BOUNDS_EXCEEDED";
    case 0xC000008Du: return "FLT_DENORMAL_OPERAND";
    case 0xC000008Eu: return "FLT_DIVIDE_BY_ZERO";
    case 0xC000008Fu: return "FLT_INEXACT_RESULT";
    case 0xC0000090u: return "FLT_INVALID_OPERATION";
    case 0xC0000091u: return "FLT_OVERFLOW";
    case 0xC0000092u: return "FLT_STACK_CHECK";
    case 0xC0000093u: return "FLT_UNDERFLOW";
    case 0xC0000094u: return "INT_DIVIDE_BY_ZERO";
    case 0xC0000095u: return "INT_OVERFLOW";
    case 0xC0000096u: return "PRIV_INSTRUCTION";
    case 0xC00000FDu: return "STACK_OVERFLOW";
    default: return "Unknown exception";
  }
}

// Its address is stored in the stack file next to the code start. The noinline attribute and the
// empty assembler statement keep it a function of its own.
__attribute__((noinline)) void StackFileAnchor() {
  __asm__ volatile("");
}

// Starts with all bits set and inverts the result, so empty data gives 0. The top byte of the
// running value, combined with the next data byte, selects the table entry.
uint32_t StackFileCrc(const void* data, uint32_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < size; ++i) crc = (crc << 8) ^ kCrcTable.entries[((crc >> 24) ^ p[i]) & 0xFF];
  return crc ^ 0xFFFFFFFFu;
}

bool InstallCrashFilter(ReportFile& file) {
  // Set before the handler is installed, so a crash right afterwards already finds its report;
  // RemoveCrashFilter undoes the two steps in reverse order.
  gCrashReport = &file;
  return platform::InstallCrashHandler(CrashFilter);
}

void RemoveCrashFilter() {
  platform::RemoveCrashHandler();
  gCrashReport = nullptr;
}

void InstallDefaultCrashFilter(ReportFile& file) {
  // With a debugger attached no filter is installed, which leaves the crash to the debugger, and
  // the report is suppressed.
  if (GlobalFreezeWatchdog().DebuggerAttached()) {
    file.SetSuppressed(true);
    return;
  }
  InstallCrashFilter(file);
}

// ---------------------------------------------------------------------------------------------
// ReportFile crash operations

void ReportFile::SetStackTop(uintptr_t top) {
  // Zero means unknown and makes StackEnd probe for the end.
  stackTop_ = top;
}

void ReportFile::SetTerminateAfterCrash(bool terminate) {
  terminateAfterCrash_ = terminate;
}

bool ReportFile::TerminateAfterCrash() const {
  return terminateAfterCrash_;
}

bool ReportFile::SiblingPath(const char* extension, char* out, size_t capacity) const {
  // Takes the report's mutex, so this belongs to normal operation and must not be called from the
  // crash path.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const size_t length = std::strlen(path_);
  if (length == 0) return false;
  size_t nameStart = 0;
  for (size_t i = 0; i < length; ++i) {
    if (path_[i] == '/' || path_[i] == '\\') nameStart = i + 1;
  }
  size_t stem = length;
  // Searches backwards and stops at the name, so dots in folders are ignored: with ".bin",
  // "logs.d/run.1.txt" becomes "logs.d/run.1.bin" and "logs.d/run" becomes "logs.d/run.bin".
  for (size_t i = length; i > nameStart; --i) {
    if (path_[i - 1] == '.') {
      stem = i - 1;
      break;
    }
  }
  const size_t extensionLength = std::strlen(extension);
  // The extra byte is for the terminator. On failure `out` is left untouched.
  if (stem + extensionLength + 1 > capacity) return false;
  std::memcpy(out, path_, stem);
  std::memcpy(out + stem, extension, extensionLength + 1);
  return true;
}

void ReportFile::WriteStackFile(const platform::ThreadContext& context) {
  // The path was prepared when the report took its name (no lock here).
  const int file = platform::CrashFileCreate(stackPath_);
  if (file < 0) return;  // nothing to write to; no message
  {
    // The inner scope ends the writer's life, and with it the last flush, before the descriptor is
    // closed.
    StackFileWriter out(file);
    // Five bytes: the four characters and the literal's terminating zero.
    out.Bytes("STK7", 5);
    out.U32(103);
    out.U32(static_cast<uint32_t>(GApplicationInfoFunctions->GetInfoCode()));
    out.U32(static_cast<uint32_t>(GApplicationInfoFunctions->GetBuildNumber()));
    out.U32(kRegisterRecordSize);
    WriteRegisterRecord(out, context);

    const platform::ProcessImageInfo& image = platform::GetProcessImageInfo();
    out.Text(image.fileName);
    out.Text(image.computerName);
    out.U32(static_cast<uint32_t>(image.fileSize > INT32_MAX ? INT32_MAX : image.fileSize));
    out.U16(0);
    out.U64(image.codeStart);
    out.U32(image.codeSize);
    out.U64(reinterpret_cast<uint64_t>(&StackFileAnchor));
    // Only whole pages are counted: a code size of 10,000 gives two checksums. A reader can derive
    // the same number from the size written above.
    const uint32_t pages = image.codeSize / kCodePage;
    uint8_t page[kCodePage];
    for (uint32_t i = 0; i < pages; ++i) {
      const uint64_t at = image.codeStart + uint64_t(i) * kCodePage;
      // An unreadable page still gets an entry, 0, so that later checksums keep their position.
      out.U32(platform::ReadMemory(page, at, kCodePage) ? StackFileCrc(page, kCodePage) : 0);
    }

    const uint64_t end = StackEnd(context.rsp, stackTop_);
    // An end at or below the stack pointer gives an empty stack instead of a huge unsigned
    // difference.
    const uint64_t count64 = end > context.rsp ? end - context.rsp : 0;
    const uint32_t count = static_cast<uint32_t>(count64);
    out.U64(end);
    out.U32(count);
    for (uint64_t at = context.rsp; at < context.rsp + count;) {
      const size_t n = context.rsp + count - at < kCodePage ? size_t(context.rsp + count - at) : kCodePage;
      // Unreadable parts become zeros, because the byte count is already in the file and must be
      // met. A stack of 9,000 bytes goes out as 4,096, 4,096 and 808.
      if (!platform::ReadMemory(page, at, n)) std::memset(page, 0, n);
      out.Bytes(page, n);
      at += n;
    }
  }
  platform::CrashFileClose(file);
}

int ReportFile::CrashOpen(bool* owned) {
  *owned = false;
  // Read from an atomic without the report's mutex, which the crashed thread might hold. `owned`
  // tells the caller to close the descriptor; the report's own open one must stay open.
  const int open = openFd_.load();
  if (open >= 0) return open;
  // Closed (an inactive window): a second descriptor of the instance's locked file.
  const int duplicate = platform::CrashFileDuplicate(lockFd_.load());
  *owned = duplicate >= 0;
  return duplicate;
}

int ReportFile::WriteMinidump(const platform::CrashInfo*) {
  // The system's debugging library does not exist here.
  bool owned = false;
  const int file = CrashOpen(&owned);
  CrashWrite(file, "error: Minidump is unavailable, dlghelp.dll load error...\r\n");
  if (owned) platform::CrashFileClose(file);
  return 1;
}

void ReportFile::WriteFaultInfo(uint64_t address, const platform::ThreadContext& c, bool skip) {
  bool owned = false;
  const int file = CrashOpen(&owned);
  WriteFaultInfo(file, address, c, skip);
  if (owned) platform::CrashFileClose(file);
}

void ReportFile::WriteFaultInfo(int file, uint64_t address, const platform::ThreadContext& c, bool skip) {
  // Every line is built in a fixed buffer by CrashLine and written with one system call: no
  // lock, no heap, no formatter of the C library, since the thread that holds them may be the
  // one that faulted or the one stopped for the dump.
  if (!skip && !contextWritten_ && file >= 0) {
    int descriptor = file;
    if (GApplicationInfoFunctions->WriteCrashInfo(&descriptor)) contextWritten_ = true;
  }
  CrashLine version;
  version.Text("Version ").Text(GApplicationInfoFunctions->AppVersionText()).Text(".");
  version.Dec(GApplicationInfoFunctions->GetBuildNumber()).Text("\r\n");
  CrashWrite(file, version);
  platform::ModuleLocation module;
  platform::FindModuleOfAddress(address, module);
  CrashLine fault;
  fault.Text("Fault address:  ").Hex(address, 8).Text(" ").Hex(uint64_t(module.section), 2).Text(":");
  fault.Hex(module.offset, 8).Text(" ").Text(module.name).Text("\r\n");
  CrashWrite(file, fault);
  // Unlike the crash info, the mission lines are repeated in each report that is not skipped,
  // since the mission may have changed since the last one.
  if (!skip && file >= 0) {
    int descriptor = file;
    GApplicationInfoFunctions->WriteMissionContext(&descriptor);
  }
  uint8_t code[32];
  // Reads 16 bytes before the address and 16 from it on, so the second line begins with the
  // faulting byte. The comparison prevents a wrap below zero; after a jump to a null pointer both
  // lines are left out.
  if (address >= 16 && platform::ReadMemory(code, address - 16, sizeof(code))) {
    for (int half = 0; half < 2; ++half) {
      CrashLine bytes;
      bytes.Text(half == 0 ? "Prev. code bytes:" : "Fault code bytes:");
      for (int i = 0; i < 16; ++i) bytes.Text(" ").Hex(code[16 * half + i], 2);
      CrashWrite(file, bytes.Text("\r\n"));
    }
  }
  CrashWrite(file, "\r\nRegisters:\r\n");
  struct Named {
    const char* name;
    uint64_t value;
    const char* after;
  };
  // `after` holds the layout: the first register of a pair ends in spaces, the second in a line
  // end.
  const Named integer[] = {{"RAX:", c.rax, " "},   {"RBX:", c.rbx, "\r\n"}, {"RCX:", c.rcx, " "},
                           {"RDX:", c.rdx, "\r\n"}, {"RSI:", c.rsi, " "},   {"RDI:", c.rdi, "\r\n"},
                           {"R8:", c.r8, "  "},     {"R9:", c.r9, "\r\n"},   {"R10:", c.r10, " "},
                           {"R11:", c.r11, "\r\n"}, {"R12:", c.r12, " "},   {"R13:", c.r13, "\r\n"},
                           {"R14:", c.r14, " "},   {"R15:", c.r15, "\r\n"}};
  CrashLine registers;
  // The fourteen registers take 300 characters in one CrashLine, which cuts what does not fit; its
  // capacity must allow for registers added here.
  for (const Named& r : integer) registers.Text(r.name).Hex(r.value, 16).Text(r.after);
  CrashWrite(file, registers);
  CrashLine segments;
  segments.Text("CS:RIP:").Hex(c.cs, 4).Text(":").Hex(c.rip, 16).Text("\r\n");
  segments.Text("SS:RSP:").Hex(c.ss, 4).Text(":").Hex(c.rsp, 16).Text("  RBP:").Hex(c.rbp, 16).Text("\r\n");
  segments.Text("DS:").Hex(c.ds, 4).Text("  ES:").Hex(c.es, 4).Text("  FS:").Hex(c.fs, 4);
  segments.Text("  GS:").Hex(c.gs, 4).Text("\r\n");
  // Prints the low 32 bits of the flags register.
  segments.Text("Flags:").Hex(uint32_t(c.rflags), 8).Text("\r\n");
  CrashWrite(file, segments);
}

void ReportFile::WriteException(const platform::CrashInfo& crash) {
  bool owned = false;
  const int file = CrashOpen(&owned);
  CrashWrite(file, "=======================================================\r\n");
  CrashWrite(file, "-------------------------------------------------------\r\n");
  if (file >= 0) {
    int descriptor = file;
    // The callback receives the address of a local copy, so the descriptor used for the rest of
    // the report cannot be changed by it.
    GApplicationInfoFunctions->WriteExtraInfo(&descriptor);
  }
  CrashLine exception;
  exception.Text("Exception code: ").Hex(crash.code, 8).Text(" ").Text(ExceptionName(crash.code));
  exception.Text(" at ").Hex(crash.address, 8).Text("\r\n");
  CrashWrite(file, exception);
  // A user of the program sees the crash too (a service manager keeps standard error).
  platform::CrashWriteStandardError(exception.Data(), exception.Size());
  // Written between the exception line and the fault details, so the exception line is already out
  // if reading the stack goes wrong.
  WriteStackFile(crash.context);
  WriteFaultInfo(file, crash.address, crash.context, false);
  CrashWrite(file, "=======================================================\r\n");
  if (owned) platform::CrashFileClose(file);
}

void ReportFile::DumpContext(const char* title, const platform::ThreadContext& context, bool skip) {
  // Runs on the watchdog thread while the main thread is stopped, wherever it was: nothing
  // here may wait for a lock the main thread holds.
  bool owned = false;
  const int file = CrashOpen(&owned);
  CrashWrite(file, "error: Minidump is unavailable, dlghelp.dll load error...\r\n");
  WriteStackFile(context);
  if (title) CrashWrite(file, CrashLine().Text("===").Text(title).Text("====>>>>>>BEG\r\n"));
  // No exception supplies an address here, so the instruction pointer of the stopped thread takes
  // its place. `skip` leaves out the crash-info and mission blocks.
  WriteFaultInfo(file, context.rip, context, skip);
  if (title) CrashWrite(file, CrashLine().Text("===").Text(title).Text("====>>>>>>END\r\n"));
  if (owned) platform::CrashFileClose(file);
}

