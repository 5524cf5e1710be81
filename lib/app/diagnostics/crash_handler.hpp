#pragma once

// The crash filter: when a fault reaches no other handler, it writes the crash block to the
// report file, a stack file of the faulting thread beside it and the minidump line, then hands
// the fault on to the handler installed before it (so the system's own crash handling
// follows). The writers themselves are ReportFile operations (report_file.hpp).
//
// Stack file ".qxdmp", x86-64 variant. The layout of the 32-bit program is kept field for
// field; the register record is an x86-64 one and addresses are 64-bit. Little-endian:
//
//   offset  size  field
//   0       5     "STK7" and a zero byte
//   5       4     int32 103 (format constant)
//   9       4     int32 GetInfoCode of the application-information object
//   13      4     int32 GetBuildNumber
//   17      4     int32 680, the size of the register record
//   21      680   register record:
//                   +0    uint32 parts present: 1 control, 2 integer, 4 segments, 8 floating point
//                   +4    uint32 0
//                   +8    uint64 RIP, RSP, RBP, RFLAGS
//                   +40   uint64 RAX, RBX, RCX, RDX, RSI, RDI, R8 .. R15
//                   +152  uint16 CS, SS, DS, ES, FS, GS
//                   +164  uint32 0
//                   +168  512 bytes FXSAVE image (x87 state, MXCSR, XMM0 .. XMM15)
//   701     4     uint32 length of the executable's file name + 1
//   705     n     the file name (no folder), zero-terminated
//   ...     4     uint32 length of the computer name + 1, then the name, zero-terminated
//   ...     4     int32 size of the executable file (0 when unknown)
//   ...     2     16-bit zero
//   ...     8     uint64 start of the program's code (its first executable segment in memory)
//   ...     4     uint32 code size (the segment's size in the file)
//   ...     8     uint64 run-time address of StackFileAnchor (relates addresses to the map)
//   ...     4*p   CRC-32/BZIP2 of each whole 4096-byte page of the code, p = code size / 4096
//   ...     8     uint64 stack end
//   ...     4     uint32 stack byte count = stack end - RSP
//   ...     n     the stack bytes from RSP up to the stack end (unreadable pieces as zeros)
//
// Stack end: the recorded stack top when it lies at or above RSP within 64 MiB (the main
// thread); otherwise RSP + 16 raised in steps of 16 while 4 readable bytes lie there, up to
// RSP + 16384, the first unreadable step taken back.

#include <cstddef>
#include <cstdint>

class ReportFile;

// One line of crash output, built in a fixed buffer without the heap, a lock or the C
// library's formatter, so that it can be made inside a signal handler or while another thread
// is stopped. Text past the buffer's 1023 characters is dropped.
class CrashLine {
public:
  CrashLine& Text(const char* text);
  // Upper-case hexadecimal, zero-padded to at least `digits` digits.
  CrashLine& Hex(uint64_t value, int digits);
  CrashLine& Dec(int64_t value);
  const char* Data() const { return buffer_; }
  size_t Size() const { return size_; }

private:
  char buffer_[1024];
  size_t size_ = 0;
};
// Writes the line, or the text, to the descriptor `file`; nothing when it is negative.
void CrashWrite(int file, const CrashLine& line);
void CrashWrite(int file, const char* text);

// Installs the crash filter writing to `file` (replacing an earlier one). False when the
// system refused the handler.
bool InstallCrashFilter(ReportFile& file);
// Puts the previous handlers back.
void RemoveCrashFilter();
// What the process's report file does at construction: unless a debugger is attached (and
// `hidedebugger` absent), installs the crash filter; with one, suppresses report writing.
void InstallDefaultCrashFilter(ReportFile& file);

// The name of an exception code ("ACCESS_VIOLATION", ...); "Unknown exception" for others.
const char* ExceptionName(uint32_t code);

// A do-nothing function whose run-time address the stack file records.
void StackFileAnchor();

// CRC-32/BZIP2 (polynomial 0x04C11DB7, not reflected, initial value and final XOR 0xFFFFFFFF).
uint32_t StackFileCrc(const void* data, uint32_t size);
