#include "app/diagnostics/crash_handler.hpp"

#include <climits>
#include <cstdio>
#include <cstring>

#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/report_file.hpp"
#include "core/diagnostics/app_info_functions.hpp"
#include "platform/os/crash_signals.hpp"

namespace {

constexpr uint32_t kRegisterRecordSize = 680;
constexpr uint32_t kCodePage = 4096;
constexpr uint64_t kStackTopReach = 64ull * 1024 * 1024;
constexpr uint64_t kStackProbeLimit = 16384;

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
  explicit StackFileWriter(int file) : file_(file) {}
  ~StackFileWriter() { Flush(); }

  void Bytes(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
      if (used_ == sizeof(buffer_)) Flush();
      size_t n = sizeof(buffer_) - used_;
      if (n > size) n = size;
      std::memcpy(buffer_ + used_, p, n);
      used_ += n;
      p += n;
      size -= n;
    }
  }
  void U16(uint16_t v) { uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}; Bytes(b, 2); }
  void U32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Bytes(b, 4);
  }
  void U64(uint64_t v) { U32(uint32_t(v)); U32(uint32_t(v >> 32)); }
  void Text(const char* text) {
    const uint32_t length = static_cast<uint32_t>(std::strlen(text)) + 1;
    U32(length);
    Bytes(text, length);
  }
  void Flush() {
    if (used_ > 0 && ok_) ok_ = platform::CrashFileWrite(file_, buffer_, used_);
    used_ = 0;
  }

private:
  int file_;
  uint8_t buffer_[4096];
  size_t used_ = 0;
  bool ok_ = true;
};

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
  if (stackTop != 0 && stackTop >= stackPointer && stackTop - stackPointer <= kStackTopReach) {
    return stackTop;
  }
  uint64_t end = stackPointer + 16;
  uint32_t probe;
  while (end < stackPointer + kStackProbeLimit) {
    if (!platform::ReadMemory(&probe, end, sizeof(probe))) return end - 16;
    end += 16;
  }
  return end;
}

ReportFile* gCrashReport = nullptr;

void CrashFilter(const platform::CrashInfo& crash) {
  GlobalFreezeWatchdog().SetTimeout(INT_MAX);
  ReportFile* report = gCrashReport;
  if (!report) return;
  // Without a report file the block still reaches the debugger output and the stack file is
  // still written beside the configured path.
  report->Open();
  report->WriteException(crash);
  report->WriteMinidump(&crash);
  if (report->TerminateAfterCrash()) platform::ExitProcessNow(1);
  report->Close();
}

}  // namespace

const char* ExceptionName(uint32_t code) {
  switch (code) {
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

__attribute__((noinline)) void StackFileAnchor() {
  __asm__ volatile("");
}

uint32_t StackFileCrc(const void* data, uint32_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < size; ++i) crc = (crc << 8) ^ kCrcTable.entries[((crc >> 24) ^ p[i]) & 0xFF];
  return crc ^ 0xFFFFFFFFu;
}

bool InstallCrashFilter(ReportFile& file) {
  gCrashReport = &file;
  return platform::InstallCrashHandler(CrashFilter);
}

void RemoveCrashFilter() {
  platform::RemoveCrashHandler();
  gCrashReport = nullptr;
}

void InstallDefaultCrashFilter(ReportFile& file) {
  if (GlobalFreezeWatchdog().DebuggerAttached()) {
    file.SetSuppressed(true);
    return;
  }
  InstallCrashFilter(file);
}

// ---------------------------------------------------------------------------------------------
// ReportFile crash operations

void ReportFile::SetStackTop(uintptr_t top) {
  stackTop_ = top;
}

void ReportFile::SetTerminateAfterCrash(bool terminate) {
  terminateAfterCrash_ = terminate;
}

bool ReportFile::TerminateAfterCrash() const {
  return terminateAfterCrash_;
}

bool ReportFile::SiblingPath(const char* extension, char* out, size_t capacity) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const size_t length = std::strlen(path_);
  if (length == 0) return false;
  size_t nameStart = 0;
  for (size_t i = 0; i < length; ++i) {
    if (path_[i] == '/' || path_[i] == '\\') nameStart = i + 1;
  }
  size_t stem = length;
  for (size_t i = length; i > nameStart; --i) {
    if (path_[i - 1] == '.') {
      stem = i - 1;
      break;
    }
  }
  const size_t extensionLength = std::strlen(extension);
  if (stem + extensionLength + 1 > capacity) return false;
  std::memcpy(out, path_, stem);
  std::memcpy(out + stem, extension, extensionLength + 1);
  return true;
}

void ReportFile::WriteStackFile(const platform::ThreadContext& context) {
  char name[sizeof(path_) + 8];
  if (!SiblingPath(".qxdmp", name, sizeof(name))) return;
  const int file = platform::CrashFileCreate(name);
  if (file < 0) return;  // nothing to write to; no message
  {
    StackFileWriter out(file);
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
    const uint32_t pages = image.codeSize / kCodePage;
    uint8_t page[kCodePage];
    for (uint32_t i = 0; i < pages; ++i) {
      const uint64_t at = image.codeStart + uint64_t(i) * kCodePage;
      out.U32(platform::ReadMemory(page, at, kCodePage) ? StackFileCrc(page, kCodePage) : 0);
    }

    const uint64_t end = StackEnd(context.rsp, stackTop_);
    const uint64_t count64 = end > context.rsp ? end - context.rsp : 0;
    const uint32_t count = static_cast<uint32_t>(count64);
    out.U64(end);
    out.U32(count);
    for (uint64_t at = context.rsp; at < context.rsp + count;) {
      const size_t n = context.rsp + count - at < kCodePage ? size_t(context.rsp + count - at) : kCodePage;
      if (!platform::ReadMemory(page, at, n)) std::memset(page, 0, n);
      out.Bytes(page, n);
      at += n;
    }
  }
  platform::CrashFileClose(file);
}

int ReportFile::WriteMinidump(const platform::CrashInfo*) {
  // The system's debugging library does not exist here.
  PrintContext("error: Minidump is unavailable, dlghelp.dll load error...\r\n");
  return 1;
}

void ReportFile::WriteFaultInfo(uint64_t address, const platform::ThreadContext& c, bool skip) {
  typedef unsigned long long U64;
  if (!skip) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!contextWritten_ && handle_.IsOpen()) {
      if (GApplicationInfoFunctions->WriteCrashInfo(&handle_)) contextWritten_ = true;
    }
  }
  PrintContext("Version %s.%d\r\n", GApplicationInfoFunctions->AppVersionText(),
               GApplicationInfoFunctions->GetBuildNumber());
  platform::ModuleLocation module;
  platform::FindModuleOfAddress(address, module);
  PrintContext("Fault address:  %08llX %02X:%08llX %s\r\n", U64(address), module.section,
               U64(module.offset), module.name);
  if (!skip) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (handle_.IsOpen()) GApplicationInfoFunctions->WriteMissionContext(&handle_);
  }
  uint8_t code[32];
  if (address >= 16 && platform::ReadMemory(code, address - 16, sizeof(code))) {
    char text[16 * 3 + 1];
    for (int half = 0; half < 2; ++half) {
      for (int i = 0; i < 16; ++i) std::snprintf(text + 3 * i, 4, " %02X", code[16 * half + i]);
      PrintContext(half == 0 ? "Prev. code bytes:%s\r\n" : "Fault code bytes:%s\r\n", text);
    }
  }
  PrintContext("\r\nRegisters:\r\n");
  PrintContext("RAX:%016llX RBX:%016llX\r\nRCX:%016llX RDX:%016llX\r\nRSI:%016llX RDI:%016llX\r\n",
               U64(c.rax), U64(c.rbx), U64(c.rcx), U64(c.rdx), U64(c.rsi), U64(c.rdi));
  PrintContext("R8:%016llX  R9:%016llX\r\nR10:%016llX R11:%016llX\r\nR12:%016llX R13:%016llX\r\n"
               "R14:%016llX R15:%016llX\r\n",
               U64(c.r8), U64(c.r9), U64(c.r10), U64(c.r11), U64(c.r12), U64(c.r13), U64(c.r14),
               U64(c.r15));
  PrintContext("CS:RIP:%04X:%016llX\r\n", c.cs, U64(c.rip));
  PrintContext("SS:RSP:%04X:%016llX  RBP:%016llX\r\n", c.ss, U64(c.rsp), U64(c.rbp));
  PrintContext("DS:%04X  ES:%04X  FS:%04X  GS:%04X\r\n", c.ds, c.es, c.fs, c.gs);
  PrintContext("Flags:%08X\r\n", static_cast<unsigned>(c.rflags));
}

void ReportFile::WriteException(const platform::CrashInfo& crash) {
  Print("=======================================================\r\n");
  Print("-------------------------------------------------------\r\n");
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    GApplicationInfoFunctions->WriteExtraInfo(handle_.IsOpen() ? &handle_ : nullptr);
  }
  PrintContext("Exception code: %08X %s at %08llX\r\n", crash.code, ExceptionName(crash.code),
               static_cast<unsigned long long>(crash.address));
  Flush();
  WriteStackFile(crash.context);
  WriteFaultInfo(crash.address, crash.context, false);
  Print("=======================================================\r\n");
}

void ReportFile::DumpContext(const char* title, const platform::ThreadContext& context, bool skip) {
  // The minidump would be written first; here only its unavailable line is.
  WriteMinidump(nullptr);
  WriteStackFile(context);
  Open();
  if (title) Print("===%s====>>>>>>BEG\r\n", title);
  WriteFaultInfo(context.rip, context, skip);
  Flush();
  if (title) Print("===%s====>>>>>>END\r\n", title);
  Flush();
  Close();
}

__attribute__((noinline)) void ReportFile::DumpCallerContext() {
  platform::ThreadContext context;
  platform::CaptureCurrentContext(context);
  WriteStackFile(context);
}
