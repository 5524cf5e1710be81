/*
 * Runs a child program that fails on purpose, then checks the text report and the binary stack
 * file it leaves behind. A parser walks the stack file front to back into a plain struct, which
 * the test compares with the child's executable on disk and with the addresses printed in the
 * report. The executable is read through its ELF headers, and page checksums are recomputed by a
 * second, simpler routine. The remaining tests call the exception name, checksum and sibling path
 * helpers directly.
 */
#include "app/diagnostics/crash_handler.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/report_file.hpp"
#include "platform/os/process.hpp"
#include "support/temp_dir.hpp"

namespace {

// The whole file in one read (the child's executable is tens of megabytes).
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Calling str() on an rvalue lets the stream give up its buffer instead of copying it.
  return std::move(bytes).str();
}

// CRC-32/BZIP2 bit by bit, independent of the table-driven code under test.
uint32_t BitwiseBzip2Crc(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    // This CRC variant takes the most significant bit first, so a byte enters at the top of the
    // register and the shifts go left.
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return ~crc;
}

// Little-endian reads from a file image; a read past the end marks the reader failed.
class Reader {
public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  uint64_t Get(int size) {
    // A failed read returns 0 and leaves the position where it was. The flag is never cleared, so
    // the parser can read on and check once at the end.
    if (pos_ + size > bytes_.size()) {
      failed_ = true;
      return 0;
    }
    uint64_t v = 0;
    // The first byte is the lowest: 67 00 00 00 in hex gives 103.
    for (int i = 0; i < size; ++i) v |= uint64_t(uint8_t(bytes_[pos_ + i])) << (8 * i);
    pos_ += size;
    return v;
  }
  std::string Bytes(size_t n) {
    if (pos_ + n > bytes_.size()) {
      failed_ = true;
      return std::string();
    }
    std::string s = bytes_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  size_t Position() const { return pos_; }
  bool Failed() const { return failed_; }

private:
  // Held by reference, so the string passed to the constructor must outlive the reader.
  const std::string& bytes_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// The program's first executable loadable segment, from its ELF program headers.
struct CodeSegment {
  int number = 0;  // 1-based among the loadable segments
  uint64_t fileOffset = 0;
  uint64_t fileSize = 0;
};
bool FindCodeSegment(const std::string& elf, CodeSegment& segment) {
  // A 64-bit ELF header is 64 bytes long. The literal is split because E is a hex digit and would
  // otherwise be taken into the \x7F escape.
  if (elf.size() < 64 || elf.compare(0, 4, "\x7F" "ELF") != 0) return false;
  auto u16 = [&](size_t at) { return uint32_t(uint8_t(elf[at])) | uint32_t(uint8_t(elf[at + 1])) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  auto u64 = [&](size_t at) { return uint64_t(u32(at)) | uint64_t(u32(at + 4)) << 32; };
  const uint64_t phoff = u64(0x20);
  const uint32_t phentsize = u16(0x36), phnum = u16(0x38);
  for (uint32_t i = 0; i < phnum; ++i) {
    const size_t ph = phoff + size_t(i) * phentsize;
    // A 64-bit program header takes 56 bytes; a table that runs past the end of the file ends the
    // search.
    if (ph + 56 > elf.size()) return false;
    // Counted before the executable test, so the number includes the segment itself: if the second
    // loadable segment is the first executable one, the number is 2.
    if (u32(ph) == 1 /* PT_LOAD */) ++segment.number;
    if (u32(ph) == 1 /* PT_LOAD */ && (u32(ph + 4) & 1) /* PF_X */) {
      segment.fileOffset = u64(ph + 8);
      segment.fileSize = u64(ph + 32);
      return true;
    }
  }
  return false;
}

struct StackFile {
  uint32_t flags = 0;
  uint64_t rip = 0, rsp = 0;
  std::string exeName, computerName;
  int32_t exeSize = 0;
  uint64_t codeStart = 0, anchor = 0;
  uint32_t codeSize = 0;
  std::vector<uint32_t> pageCrcs;
  uint64_t stackEnd = 0;
  uint32_t stackCount = 0;
};

// Parses a stack file from its documented layout; checks the fixed fields on the way.
void ParseStackFile(const std::string& bytes, StackFile& out) {
  Reader r(bytes);
  // The explicit length 5 keeps the zero byte that ends the signature in the comparison.
  EXPECT_EQ(r.Bytes(5), std::string("STK7\0", 5));
  EXPECT_EQ(r.Get(4), 103u);
  EXPECT_EQ(r.Get(4), 160u);
  EXPECT_EQ(r.Get(4), 88251u);
  EXPECT_EQ(r.Get(4), 680u);
  const size_t record = r.Position();
  out.flags = uint32_t(r.Get(4));
  r.Get(4);
  out.rip = r.Get(8);
  out.rsp = r.Get(8);
  // Skips the rest of the 680-byte record. The fields read so far take 4 + 4 + 8 + 8 = 24 bytes,
  // so 656 are passed over.
  r.Bytes(680 - (r.Position() - record));
  const uint32_t nameLength = uint32_t(r.Get(4));
  out.exeName = r.Bytes(nameLength);
  const uint32_t computerLength = uint32_t(r.Get(4));
  out.computerName = r.Bytes(computerLength);
  out.exeSize = int32_t(r.Get(4));
  EXPECT_EQ(r.Get(2), 0u);
  out.codeStart = r.Get(8);
  out.codeSize = uint32_t(r.Get(4));
  out.anchor = r.Get(8);
  // Only whole pages have a checksum: a code size of 10000 gives two, and the last 1808 bytes have
  // none.
  for (uint32_t i = 0; i < out.codeSize / 4096; ++i) out.pageCrcs.push_back(uint32_t(r.Get(4)));
  out.stackEnd = r.Get(8);
  out.stackCount = uint32_t(r.Get(4));
  // The stack bytes are not kept. Reading them proves that the count fits the file and moves to
  // the end for the check below.
  r.Bytes(out.stackCount);
  EXPECT_FALSE(r.Failed());
  EXPECT_EQ(r.Position(), bytes.size()) << "nothing follows the stack bytes";
}

size_t CrashCountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const std::string kRule55(55, '=');
const std::string kDash55(55, '-');

// One way for the child to fail, with the exit status and the report texts expected from it; the
// mode is passed to the child as its second argument.
struct ChildCase {
  const char* mode;
  int exitCode;  // -1: any failure status
  std::vector<std::string> reportLines;
};

class CrashChildTest : public ::testing::TestWithParam<ChildCase> {};

TEST_P(CrashChildTest, ReportAndStackFileBesideIt) {
  const ChildCase& c = GetParam();
  test_support::TempDir dir;
  const std::string report = (dir.Path() / "child.RPT").string();
  platform::ChildProcess child;
  ASSERT_TRUE(child.Start(SIM_APP_CRASH_CHILD, {report, c.mode}));
  ASSERT_EQ(child.Wait(-1), platform::ChildProcess::WaitResult::Finished);
  if (c.exitCode >= 0) {
    EXPECT_EQ(child.ExitCode(), c.exitCode);
  } else {
    EXPECT_NE(child.ExitCode(), 0);
    // The child returns 3 when its trigger did not stop it, so that status is no proof of a crash.
    EXPECT_NE(child.ExitCode(), 3);
  }

  const std::string text = ReadAll(report);
  EXPECT_NE(text.find("child started\r\n"), std::string::npos);
  for (const std::string& line : c.reportLines) EXPECT_NE(text.find(line), std::string::npos) << line;

  const std::filesystem::path stackPath = dir.Path() / "child.qxdmp";
  if (std::string(c.mode) == "fatal") {
    // A fatal message is no crash: no stack file beside the report.
    EXPECT_FALSE(std::filesystem::exists(stackPath));
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(stackPath));
  StackFile stack;
  ParseStackFile(ReadAll(stackPath), stack);
  // The stored name length includes the terminating zero, so the expected string carries one too.
  EXPECT_EQ(stack.exeName, std::string("app_crash_child") + '\0');
  EXPECT_EQ(stack.computerName.size(), std::strlen(stack.computerName.c_str()) + 1);
  EXPECT_EQ(uint64_t(stack.exeSize), std::filesystem::file_size(SIM_APP_CRASH_CHILD));
  EXPECT_EQ(stack.flags & 0x7u, 0x7u);  // control, integer and segment parts
  EXPECT_GE(stack.stackEnd, stack.rsp);
  // The dump covers the stack from the stack pointer up to its recorded end, with no gap and
  // nothing extra.
  EXPECT_EQ(stack.stackEnd - stack.rsp, stack.stackCount);
  EXPECT_GT(stack.stackCount, 0u);

  // The code pages of the running child are the bytes of its file's executable segment.
  CodeSegment segment;
  const std::string elf = ReadAll(SIM_APP_CRASH_CHILD);
  ASSERT_TRUE(FindCodeSegment(elf, segment));
  EXPECT_EQ(stack.codeSize, segment.fileSize);
  ASSERT_EQ(stack.pageCrcs.size(), segment.fileSize / 4096);
  for (size_t i = 0; i < stack.pageCrcs.size(); ++i) {
    const uint8_t* page = reinterpret_cast<const uint8_t*>(elf.data() + segment.fileOffset + i * 4096);
    ASSERT_EQ(stack.pageCrcs[i], BitwiseBzip2Crc(page, 4096)) << "page " << i;
  }
  EXPECT_GE(stack.anchor, stack.codeStart);
  EXPECT_LT(stack.anchor, stack.codeStart + stack.codeSize);

  // The crash block: opening lines, exception, registers, closing line; the fault address
  // of the exception line is the stack file's instruction pointer.
  const size_t open = text.find(kRule55 + "\r\n" + kDash55 + "\r\n");
  ASSERT_NE(open, std::string::npos);
  char exception[96];
  // The line is built from the instruction pointer in the stack file, so finding it shows that the
  // report and the stack file describe the same fault.
  std::snprintf(exception, sizeof(exception), "Exception code: C0000005 ACCESS_VIOLATION at %08llX\r\n",
                static_cast<unsigned long long>(stack.rip));
  const size_t at = text.find(exception, open);
  ASSERT_NE(at, std::string::npos) << exception;
  const size_t fault = text.find("Fault address:  ", at);
  const size_t bytes = text.find("Fault code bytes:", at);
  const size_t registers = text.find("\r\nRegisters:\r\nRAX:", at);
  const size_t rip = text.find("CS:RIP:", at);
  const size_t close = text.find(kRule55 + "\r\n", rip);
  // A missing item has position npos, the largest value, and so fails one of these comparisons. If
  // only CS:RIP: is missing, the search for the closing line starts at npos and finds nothing,
  // which fails the last check.
  EXPECT_LT(fault, bytes);
  EXPECT_LT(bytes, registers);
  EXPECT_LT(registers, rip);
  EXPECT_NE(close, std::string::npos);
  // Segment number and offset of the fault: the code segment, counted from 1.
  char where[64];
  std::snprintf(where, sizeof(where), "Fault address:  %08llX %02X:%08llX app_crash_child\r\n",
                static_cast<unsigned long long>(stack.rip), segment.number,
                static_cast<unsigned long long>(stack.rip - stack.codeStart));
  // Comparing positions, not mere presence, ties the segment number and offset to the line inside
  // the crash block.
  EXPECT_EQ(text.find(where), fault) << where;
  EXPECT_EQ(text.find("Allocator:"), std::string::npos) << "no engine: no crash-info block";
  EXPECT_EQ(CrashCountOf(text, "Exception code:"), 1u);
}

// Autotest must end with status 1, while segv accepts any failure status other than 3. The mode
// also names the test, so modes must be unique and consist of characters googletest allows in
// names.
INSTANTIATE_TEST_SUITE_P(
    Modes, CrashChildTest,
    ::testing::Values(
        ChildCase{"segv", -1, {"Version 1.60.88251\r\nFault address:  ", "SS:RSP:", "DS:", "Flags:"}},
        ChildCase{"autotest", 1, {"error: Minidump is unavailable, dlghelp.dll load error...\r\n"}},
        ChildCase{"fatal", 1, {"ErrorMessage: fatal on purpose\r\n"}}),
    [](const ::testing::TestParamInfo<ChildCase>& info) { return std::string(info.param.mode); });

TEST(CrashHandler, ExceptionNamesAndCrc) {
  // The last row shows that a code outside the table still gets a printable text and not null.
  struct {
    uint32_t code;
    const char* name;
  } const cases[] = {{0xC0000005u, "ACCESS_VIOLATION"},     {0x80000002u, "DATATYPE_MISALIGNMENT"},
                     {0xC00000FDu, "STACK_OVERFLOW"},       {0xC0000094u, "INT_DIVIDE_BY_ZERO"},
                     {0xC0000092u, "FLT_STACK_CHECK"},      {0x12345678u, "Unknown exception"}};
  for (const auto& c : cases) EXPECT_STREQ(ExceptionName(c.code), c.name) << std::hex << c.code;
  // The catalogued check value of CRC-32/BZIP2.
  EXPECT_EQ(StackFileCrc("123456789", 9), 0xFC891918u);
}

TEST(CrashHandler, StackFileNameReplacesTheExtensionOfTheFileName) {
  // Only the last dot of the last path component counts: the dot in x.y stays, and game.a.RPT
  // loses just .RPT. A name without an extension gets the new one appended.
  struct {
    const char* report;
    const char* stack;
  } const cases[] = {{"/tmp/x/game.RPT", "/tmp/x/game.qxdmp"},
                     {"/tmp/x.y/game", "/tmp/x.y/game.qxdmp"},
                     {"/tmp/x/game.a.RPT", "/tmp/x/game.a.qxdmp"},
                     {"game.RPT", "game.qxdmp"}};
  for (const auto& c : cases) {
    ReportFile file(c.report);
    char out[64];
    ASSERT_TRUE(file.SiblingPath(".qxdmp", out, sizeof(out)));
    EXPECT_STREQ(out, c.stack);
  }
  ReportFile file("/tmp/x/game.RPT");
  char small[8];
  // The result would need 17 characters and a terminating zero, more than the 8 bytes given, so
  // the call reports failure. An empty report name fails as well.
  EXPECT_FALSE(file.SiblingPath(".qxdmp", small, sizeof(small)));
  ReportFile empty("");
  EXPECT_FALSE(empty.SiblingPath(".qxdmp", small, sizeof(small)));
}

}  // namespace
