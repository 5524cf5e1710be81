/*
 * Writes bank files byte by byte into a temporary folder and checks how they are opened, mounted,
 * searched, read, replaced by disk files and unloaded. The builders at the top assemble header and
 * data, the fixture's WriteBank puts them on disk, and QFBank or MountBank reads them back.
 * Opening checks the start of the file and reads the properties, while the table of entries comes
 * later, through LoadHeader or on demand. FileBankTest resets the global switches and mounts
 * around a test, and FilePatchingTest also moves the current folder, because replacement files are
 * searched from there.
 */
#include "core/files/file_bank.hpp"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "platform/os/folders.hpp"
#include "support/temp_dir.hpp"

namespace {

// Records fatal and log lines instead of ending the process.
class MessageRecorder : public AppFrameFunctions {
public:
  // Takes over the global for its own lifetime. Recorders that overlap must end in reverse order,
  // since each puts back the one it found.
  MessageRecorder() : previous_(GFrameFunctions) { GFrameFunctions = this; }
  ~MessageRecorder() override { GFrameFunctions = previous_; }
  void ErrorV(const char* format, va_list args) override { errors.push_back(Format(format, args)); }
  void LogV(const char* format, va_list args) override { logs.push_back(Format(format, args)); }

  std::vector<std::string> errors;
  std::vector<std::string> logs;

private:
  static std::string Format(const char* format, va_list args) {
    // Messages are cut to 1,023 characters, so an expected line longer than that would not match.
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, args);
    return buffer;
  }
  AppFrameFunctions* previous_;
};

// Bank bytes written straight from the layout: entries {name NUL, method, original size,
// reserved, time stamp, data size}, an empty-name terminator, then the data.
std::string U32(uint32_t v) {
  std::string s(4, '\0');
  // Low byte first: 111 becomes 6F 00 00 00.
  for (int i = 0; i < 4; i++) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string Entry(const std::string& name, uint32_t method, uint32_t original, uint32_t time,
                  uint32_t size) {
  // An entry takes its name, one NUL and 20 bytes of fields, so "a.txt" needs 26. The reserved
  // field is written as 0.
  return name + std::string(1, '\0') + U32(method) + U32(original) + U32(0) + U32(time) + U32(size);
}
std::string Terminator() { return Entry("", 0, 0, 0, 0); }
// The name is empty like the terminator's, so it is the method field that keeps the header from
// ending here. The property list follows directly.
std::string VersionEntry() { return Entry("", 0x56657273u, 0, 0, 0); }
std::string Cstr(const std::string& s) { return s + std::string(1, '\0'); }

// "abcabcabc" in the LZSS format: flag byte 0b0111 (three literals, then a reference), the
// literals, a reference of distance 3 and length 6 (b0 = 3, b1 = 6 - 3), and the byte sum.
std::string LzssAbc() {
  // The sum is taken over the unpacked bytes: 3 * (97 + 98 + 99) = 882.
  uint32_t sum = 0;
  for (char c : std::string("abcabcabc")) sum += static_cast<uint8_t>(c);
  // The literal is split after \x07 because a, b and c are hex digits and would be read as part of
  // the escape. Six packed bytes and the 4-byte sum make 10.
  return std::string("\x07" "abc" "\x03\x03", 6) + U32(sum);
}

class FileBankTest : public ::testing::Test {
protected:
  void SetUp() override {
    BanksActive = true;
    FilePatching = true;
  }
  void TearDown() override {
    // Mounts are global: a bank left here would answer for paths in the next test. The switches
    // are reset for the same reason, as some tests change them.
    UnmountAllBanks();
    BanksActive = false;
    FilePatching = true;
  }
  // Writes `bytes` as <dir>/<name>.tbo and returns the path without extension.
  std::string WriteBank(const std::string& name, const std::string& bytes) {
    dir.WriteFile(name + ".tbo", bytes);
    return dir.Str() + "/" + name;
  }
  static std::string Content(const Ref<IFileBuffer>& buffer) {
    // A marker text tells a refused buffer from one that is merely empty.
    if (buffer.IsNull()) return "<null>";
    std::string s(buffer->GetSize(), '\0');
    buffer->Read(s.data(), 0, buffer->GetSize());
    return s;
  }

  test_support::TempDir dir;
  // As a member it is installed before SetUp runs and stays until after TearDown, so messages from
  // mounting and unmounting are caught too.
  MessageRecorder messages;
};

TEST_F(FileBankTest, HeaderWithoutVersionEntryStartsOffsetsAtEndOfHeader) {
  const std::string header = Entry("a.txt", 0, 0, 111, 10) + Entry("b.txt", 0, 0, 222, 20) + Terminator();
  const std::string data = std::string(10, 'A') + std::string(20, 'B');
  QFBank bank;
  ASSERT_TRUE(bank.Open(WriteBank("plain", header + data).c_str()));
  EXPECT_EQ(bank.GetHeaderStart(), 0);
  EXPECT_EQ(bank.GetProperties().Size(), 0);
  EXPECT_TRUE(bank.GetPrefix().IsEmpty());
  // FindFile looks in the table as it stands and does not trigger the load, whereas FileExists
  // does.
  EXPECT_EQ(bank.FindFile("a.txt"), nullptr);  // the header loads lazily
  ASSERT_TRUE(bank.LoadHeader());
  ASSERT_NE(bank.FindFile("a.txt"), nullptr);
  // Entries hold sizes but no offsets, so offsets are summed up: two entries of 26 bytes and the
  // 21-byte terminator put a.txt at 73, and its 10 bytes put b.txt at 83.
  EXPECT_EQ(bank.GetFileOffset("a.txt"), header.size());
  EXPECT_EQ(bank.GetFileOffset("b.txt"), header.size() + 10);
  EXPECT_EQ(bank.FindFile("b.txt")->timeStamp, 222u);
  EXPECT_EQ(Content(bank.OpenFileBuffer("a.txt")), std::string(10, 'A'));
  EXPECT_EQ(Content(bank.OpenFileBuffer("b.txt")), std::string(20, 'B'));
  EXPECT_EQ(Content(bank.OpenFileBuffer("b.txt", 5, kBankToEnd)), std::string(15, 'B'));
  // Only 2 of the 20 bytes lie past offset 18, so the request for 100 is clipped to the end of the
  // entry.
  EXPECT_EQ(Content(bank.OpenFileBuffer("b.txt", 18, 100)), "BB");
  EXPECT_TRUE(bank.OpenFileBuffer("missing.txt").IsNull());
  AutoArray<uint8_t> trailer;
  // The file ends with the last data byte, so there is nothing to read as a trailer.
  EXPECT_FALSE(bank.ReadTrailer(trailer));
  EXPECT_TRUE(messages.errors.empty());
}

TEST_F(FileBankTest, VersionEntryPropertiesAndPrefix) {
  // Properties are name and value pairs, each string ended by a NUL; an empty name ends the list.
  const std::string props = Cstr("Author") + Cstr("someone") + Cstr("PREFIX") + Cstr("rz\\data") +
                            Cstr("version") + Cstr("2") + Cstr("");
  const std::string header = VersionEntry() + props + Entry("x.txt", 0, 0, 0, 10) +
                             Entry("y.txt", 0, 0, 0, 20) + Terminator();
  // The length 6 is given because the text starts with a NUL, which would otherwise end it at
  // once.
  const std::string bytes = header + std::string(10, 'x') + std::string(20, 'y') + std::string("\0trail", 6);
  const std::string path = WriteBank("props", bytes);

  Ref<QFBank> bank = MountBank(path.c_str(), "", nullptr, nullptr);
  ASSERT_TRUE(bank.NotNull());
  // A backslash is appended, so that prefix and entry name join into the full path and "rz\data"
  // cannot match "rz\database".
  EXPECT_EQ(std::string(bank->GetPrefix().CStr()), "rz\\data\\");
  // The version entry has the same 21 bytes as a terminator and the properties take 41, so the
  // file entries start at 62.
  EXPECT_EQ(bank->GetHeaderStart(), static_cast<int64_t>(Entry("", 0, 0, 0, 0).size() + props.size()));
  ASSERT_EQ(bank->GetProperties().Size(), 2);  // the prefix is not kept as a property
  // Property names are looked up regardless of case, and the PREFIX key above is recognised in the
  // same way.
  EXPECT_EQ(std::string(bank->GetProperty("author").CStr()), "someone");
  EXPECT_EQ(std::string(bank->GetProperty("VERSION").CStr()), "2");
  EXPECT_TRUE(bank->GetProperty("none").IsEmpty());

  EXPECT_TRUE(BankOrDiskFileExists("rz\\data\\x.txt"));
  EXPECT_TRUE(BankOrDiskFileExists("RZ\\Data\\Y.TXT"));
  EXPECT_FALSE(BankOrDiskFileExists("rz\\data\\z.txt"));
  EXPECT_EQ(bank->GetFileOffset("x.txt"), header.size());
  EXPECT_EQ(bank->GetFileOffset("y.txt"), header.size() + 10);
  EXPECT_EQ(Content(OpenBankOrFileBuffer("rz\\data\\y.txt")), std::string(20, 'y'));
  EXPECT_EQ(BankFileSize("rz\\data\\y.txt"), 20);
  EXPECT_TRUE(IsInBankData("rz\\data\\x.txt"));
  // Whatever follows the data, after the leading flag byte.
  AutoArray<uint8_t> trailer;
  ASSERT_TRUE(bank->ReadTrailer(trailer));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(trailer.Data()), trailer.Size()), "trail");

  // A prefix given by the caller wins over the bank's own.
  Ref<QFBank> forced = MountBank(path.c_str(), "other");
  ASSERT_TRUE(forced.NotNull());
  EXPECT_EQ(std::string(forced->GetPrefix().CStr()), "other\\");
  // The same file is now mounted twice; the prefix alone decides which mount answers.
  EXPECT_EQ(FindBankForPath("other\\x.txt"), forced.GetRef());
}

TEST_F(FileBankTest, StoredAndCompressedEntries) {
  const std::string packed = LzssAbc();
  // packed.bin takes 10 bytes in the bank and unpacks to 9. The offset of stored.bin must be built
  // from the 10, or its content would be off by one.
  const std::string header = Entry("packed.bin", 0x43707273u, 9, 0, static_cast<uint32_t>(packed.size())) +
                             Entry("stored.bin", 0, 0, 0, 8) + Terminator();
  Ref<QFBank> bank = MountBank(WriteBank("mixed", header + packed + "12345678").c_str(), "m",
                               nullptr, nullptr);
  ASSERT_TRUE(bank.NotNull());
  EXPECT_EQ(Content(bank->OpenFileBuffer("packed.bin")), "abcabcabc");
  // The range counts unpacked bytes: skipping "abc" and taking 4 gives "abca".
  EXPECT_EQ(Content(bank->OpenFileBuffer("packed.bin", 3, 4)), "abca");
  EXPECT_EQ(Content(bank->OpenFileBuffer("stored.bin", 5, kBankToEnd)), "678");
  EXPECT_EQ(BankFileSize("m\\packed.bin"), 9);  // the unpacked size
  EXPECT_EQ(BankFileSize("m\\stored.bin"), 8);
  // An absent file gives 0, the same answer as an empty one, so the size cannot serve as a test
  // for existence.
  EXPECT_EQ(BankFileSize("m\\absent.bin"), 0);
  EXPECT_TRUE(messages.errors.empty());
}

TEST_F(FileBankTest, StreamsOpenBankFilesAndDeferredPointers) {
  const std::string header = Entry("stored.bin", 0, 0, 0, 8) + Terminator();
  Ref<QFBank> bank = MountBank(WriteBank("streams", header + "12345678").c_str(), "s", nullptr, nullptr);
  ASSERT_TRUE(bank.NotNull());
  // One byte more than is read, zeroed beforehand, since Read adds no terminating NUL for the
  // string comparison.
  char text[9] = {};

  QIFStreamB inBank;
  inBank.OpenInBank(*bank, "stored.bin");
  EXPECT_EQ(inBank.Read(text, 8), 8);
  EXPECT_STREQ(text, "12345678");

  QIFStreamB missing;
  missing.OpenInBank(*bank, "absent.bin");
  // A missing entry is not reported by OpenInBank itself; the stream has to be asked through
  // fail().
  EXPECT_TRUE(missing.fail());

  Ref<QFBankPointerToAny> pointer = CreateBankPointer("s\\stored.bin", 2, 3);
  QIFStreamB deferred;
  deferred.OpenBankPointer(*pointer);
  char part[4] = {};
  // The pointer covers 3 bytes from offset 2, so reading starts at '3' of "12345678".
  EXPECT_EQ(deferred.Read(part, 3), 3);
  EXPECT_STREQ(part, "345");
}

TEST_F(FileBankTest, BadEntriesYieldNothingAndSurvive) {
  std::string broken = LzssAbc();
  // The data still unpacks to "abcabcabc", but the stored sum turns from 0x372 into 0x55000372, so
  // the entry is rejected by its checksum alone.
  broken[broken.size() - 1] ^= 0x55;  // checksum off
  const std::string header = Entry("odd.bin", 0x12345678u, 0, 0, 4) +
                             Entry("bad.bin", 0x43707273u, 9, 0, static_cast<uint32_t>(broken.size())) +
                             Entry("huge.bin", 0x43707273u, 0xFFFFFF00u, 0, 4) + Terminator();
  QFBank bank;
  ASSERT_TRUE(bank.Open(WriteBank("bad", header + "oddx" + broken + "hhhh").c_str()));
  // The decoding messages name the bank by its prefix, so one is set for the log lines expected
  // below.
  bank.SetPrefix("bad\\");
  EXPECT_TRUE(bank.OpenFileBuffer("odd.bin").IsNull());
  EXPECT_TRUE(bank.OpenFileBuffer("bad.bin").IsNull());
  // An unpacked size that 4 packed bytes cannot produce never sizes an allocation.
  EXPECT_TRUE(bank.OpenFileBuffer("huge.bin").IsNull());
  auto logged = [&](const std::string& line) {
    // Searches the whole log and not a fixed position, so other messages in between do not matter.
    for (const std::string& l : messages.logs)
      if (l == line) return true;
    return false;
  };
  EXPECT_TRUE(logged("Unknown compression manager"));
  EXPECT_TRUE(logged("Error decoding bad.bin from bad\\"));
  EXPECT_TRUE(logged("Error decoding huge.bin from bad\\"));
}

TEST_F(FileBankTest, NamesAreStoredLowerCaseWithBackslashes) {
  const std::string header = Entry("Dir/File.TXT", 0, 0, 0, 3) + Terminator();
  QFBank bank;
  ASSERT_TRUE(bank.Open(WriteBank("names", header + "abc").c_str()));
  ASSERT_TRUE(bank.FileExists("DIR\\FILE.txt"));
  // The slash and the capitals of the stored name are normalised when the table is built, and
  // names passed to a lookup are treated alike.
  EXPECT_STREQ(bank.FindFile("dir\\file.txt")->GetKey(), "dir\\file.txt");
  EXPECT_EQ(Content(bank.OpenFileBuffer("Dir\\File.Txt")), "abc");
}

TEST_F(FileBankTest, LongNamesAreCutTo1023CharactersInTheTableAndInLookups) {
  const std::string stored = std::string(1023, 'N');
  // The name is 1,027 characters long. The reader must still step over the cut part up to the NUL,
  // or "TAIL" would be taken for the method field.
  const std::string header = Entry(stored + "TAIL", 0, 0, 0, 3) + Terminator();
  QFBank bank;
  ASSERT_TRUE(bank.Open(WriteBank("long", header + "xyz").c_str()));
  ASSERT_TRUE(bank.LoadHeader());
  const std::string lower(1023, 'n');
  ASSERT_NE(bank.FindFile((stored + "TAIL").c_str()), nullptr);
  EXPECT_EQ(bank.FindFile((stored + "TAIL").c_str())->GetKey(), lower);
  // This name is cut to the same 1,023 characters and so finds the entry, although it ends
  // differently. One of 1,022 characters stays distinct.
  EXPECT_NE(bank.FindFile((lower + "other").c_str()), nullptr);
  EXPECT_EQ(bank.FindFile(lower.substr(0, 1022).c_str()), nullptr);
  EXPECT_EQ(Content(bank.OpenFileBuffer(stored.c_str())), "xyz");
}

TEST_F(FileBankTest, TruncatedDataAreaIsRefusedWithSizes) {
  const std::string header = Entry("a.txt", 0, 0, 0, 10) + Entry("b.txt", 0, 0, 0, 100) + Terminator();
  const std::string bytes = header + std::string(50, 'z');  // 60 bytes short
  const std::string path = WriteBank("short", bytes);
  QFBank bank;
  ASSERT_TRUE(bank.Open(path.c_str()));
  EXPECT_FALSE(bank.LoadHeader());
  ASSERT_EQ(messages.errors.size(), 1u);
  // The header takes 73 bytes, so 73 + 110 = 183 are expected and 73 + 50 = 123 are found.
  EXPECT_EQ(messages.errors[0], "Data file too short '" + path + ".tbo'. Expected " +
                                    std::to_string(header.size() + 110) + " B, got " +
                                    std::to_string(bytes.size()) + " B");
  EXPECT_TRUE(bank.IsError());
  // The 10 bytes of a.txt are present, yet a refused bank serves none of its entries.
  EXPECT_TRUE(bank.OpenFileBuffer("a.txt").IsNull());
  EXPECT_FALSE(bank.FileExists("a.txt"));
}

TEST_F(FileBankTest, TruncatedDataAreaBeyond2GiBIsReportedWithTrueSizes) {
  // An expected end past 2^31 once printed as a negative number.
  const std::string header = Entry("big.bin", 0, 0, 0, 0xFFFFFF00u) + Terminator();
  const std::string path = WriteBank("huge", header + "z");
  QFBank bank;
  ASSERT_TRUE(bank.Open(path.c_str()));
  EXPECT_FALSE(bank.LoadHeader());
  ASSERT_EQ(messages.errors.size(), 1u);
  // 49 bytes of header and 4,294,967,040 of data give 4,294,967,089, more than a signed 32-bit
  // integer holds.
  EXPECT_EQ(messages.errors[0], "Data file too short '" + path + ".tbo'. Expected " +
                                    std::to_string(header.size() + 0xFFFFFF00ull) + " B, got " +
                                    std::to_string(header.size() + 1) + " B");
}

TEST_F(FileBankTest, HeaderCutShortReadsAsEnded) {
  // The second entry stops inside its fields: the header ends after the first.
  const std::string bytes = Entry("a.txt", 0, 0, 0, 0) + std::string("b.txt\0\1\2", 8);
  QFBank bank;
  ASSERT_TRUE(bank.Open(WriteBank("cut", bytes).c_str()));
  // A header that breaks off after a complete entry still loads with what it has. If the very
  // first entry is cut, Open refuses the file.
  ASSERT_TRUE(bank.LoadHeader());
  EXPECT_EQ(bank.GetFileCount(), 1);
  EXPECT_TRUE(messages.errors.empty());
}

TEST_F(FileBankTest, NestedPrefixesChooseTheLongest) {
  const std::string path = WriteBank("any", Entry("c", 0, 0, 0, 1) + Terminator() + "1");
  Ref<QFBank> outer = MountBank(path.c_str(), "a");
  Ref<QFBank> inner = MountBank(path.c_str(), "a\\b");
  Ref<QFBank> twin = MountBank(path.c_str(), "a");
  ASSERT_TRUE(outer.NotNull() && inner.NotNull() && twin.NotNull());
  // Both "a\" and "a\b\" fit this path, and the longer prefix wins whatever the order of mounting.
  EXPECT_EQ(FindBankForPath("a\\b\\c"), inner.GetRef());
  EXPECT_EQ(FindBankForPath("A\\B\\C"), inner.GetRef());
  EXPECT_EQ(FindBankForPath("a\\c"), outer.GetRef());  // first mounted wins a tie
  EXPECT_EQ(FindBankForPath("c:\\x"), nullptr);
  // The prefix is compared with its trailing backslash, so "a\" does not claim "ab\c".
  EXPECT_EQ(FindBankForPath("ab\\c"), nullptr);
  EXPECT_EQ(FindBankForPath(""), nullptr);
  EXPECT_TRUE(BankOrDiskFileExists("a\\b\\c"));
  // A bank that answers for the path but lacks the file: the disk is not tried.
  EXPECT_TRUE(OpenBankOrFileBuffer("a\\b\\other").IsNull());
  BanksActive = false;
  EXPECT_EQ(BankFileSize("a\\b\\c"), 0);  // straight to the disk, where it does not exist
}

TEST_F(FileBankTest, OpenFailuresAndFilter) {
  QFBank missing;
  EXPECT_FALSE(missing.Open((dir.Str() + "/nothere").c_str()));
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_EQ(messages.errors[0], "Cannot open file '" + dir.Str() + "/nothere.tbo'");
  EXPECT_TRUE(missing.IsError());
  EXPECT_FALSE(missing.LoadHeader());

  const std::string path = WriteBank("filtered", Entry("c", 0, 0, 0, 0) + Terminator());
  QFBank rejected;
  // The filter is asked during Open, and a refusal leaves the bank in the error state, just as a
  // missing file does.
  EXPECT_FALSE(rejected.Open(path.c_str(), [](QFBank&, BankContextBase*) { return false; }));
  EXPECT_TRUE(rejected.IsError());
  EXPECT_EQ(MountBank(path.c_str(), "f", [](QFBank&, BankContextBase*) { return false; }, nullptr)
                .GetRef(),
            nullptr);
  // A rejected bank must not stay in the list of mounts, where it would capture paths under its
  // prefix.
  EXPECT_EQ(MountedBanks().Size(), 0);
}

// A file that does not start with a bank header is refused when it is opened, with the reason,
// instead of mounting as a bank of no files; the accept filter is not asked.
TEST_F(FileBankTest, AFileThatDoesNotStartWithABankHeaderIsRefusedWhenOpened) {
  // The "control" and "elf" cases are complete entries with a terminator, so nothing but the check
  // of the name's characters can refuse them. In "text" no NUL ends the name, and in "props" no
  // empty name ends the list.
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"text", "This is a text file, renamed.\nIt has no NUL byte.\n", "the file ends inside its first entry"},
      {"empty", "", "the file ends inside its first entry"},
      {"cut", std::string("a.txt\0\0\0", 8), "the file ends inside its first entry"},
      {"control", Entry("\x89PNG\r\n", 0, 0, 0, 0) + Terminator(), "its first entry has no file name"},
      {"elf", Entry("\x7f" "ELF\x02\x01\x01", 0, 0, 0, 0) + Terminator(), "its first entry has no file name"},
      {"props", VersionEntry() + Cstr("product") + Cstr("x") + Cstr("other"), "its property list does not end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.errors.clear();
    const std::string path = WriteBank(c.name, c.bytes);
    // Static, so that the lambda can set it without a capture; a lambda without captures converts
    // to a plain function pointer. It has to be cleared for each case.
    static bool asked;
    asked = false;
    QFBank bank;
    EXPECT_FALSE(bank.Open(path.c_str(), [](QFBank&, BankContextBase*) { return asked = true; }));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(bank.IsError());
    // The pair product and x was complete in the "props" case, yet nothing of a refused list is
    // kept.
    EXPECT_EQ(bank.GetProperties().Size(), 0);
    EXPECT_FALSE(bank.LoadHeader());
    ASSERT_EQ(messages.errors.size(), 1u);
    EXPECT_EQ(messages.errors[0], "Error opening bank " + path + ".tbo: not a bank (" + c.reason + ")");
    EXPECT_EQ(MountBank(path.c_str(), "m").GetRef(), nullptr);
  }
  // What a bank may start with: a version entry and its properties, the terminator of a bank of
  // no files, a stored or a compressed entry.
  const std::string good[] = {VersionEntry() + Cstr("") + Terminator(), Terminator(),
                              Entry("a.txt", 0, 0, 0, 1) + Terminator() + "1",
                              Entry("a.txt", 0x43707273u, 9, 0, 10) + Terminator() + LzssAbc()};
  for (const std::string& bytes : good) {
    QFBank bank;
    // Each round rewrites the same good.tbo; the bank of the round before has been destroyed by
    // then.
    EXPECT_TRUE(bank.Open(WriteBank("good", bytes).c_str()));
    EXPECT_TRUE(bank.LoadHeader());
  }
  UnmountAllBanks();
  messages.errors.clear();
}

TEST(FileBankPath, SafeRelativePaths) {
  // Accepted are names joined by single backslashes. A colon, a forward slash, an empty or "."
  // part, or two dots in a row are refused, even inside a name as in "a..b"; a leading dot is
  // allowed.
  const struct {
    const char* path;
    bool safe;
  } cases[] = {
      {"x.txt", true},       {"dir\\sub\\x.txt", true}, {"..\\x", false},     {"dir\\..\\x", false},
      {"\\x", false},        {"c:\\x", false},          {"c:x", false},       {"a/b", false},
      {"/etc/passwd", false}, {"a\\\\b", false},        {"a\\", false},       {"", false},
      {".", false},          {"..", false},             {".hidden", true},    {"a\\.\\b", false},
      {"a..b", false},       {"a\\b..", false},       {"a.b.c", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeRelativePath(c.path), c.safe) << c.path;
  EXPECT_FALSE(IsSafeRelativePath(nullptr));
}

TEST(FileBankPath, NamesFromOutsideBecomeBankRelativeOrAreRefused) {
  const struct {
    const char* name;
    const char* relative;  // null: refused
  } cases[] = {
      {"", ""}, {"data\\truck.t3d", "data\\truck.t3d"}, {"\\data\\truck.t3d", "data\\truck.t3d"},
      {"\\\\data", nullptr}, {"..\\..\\etc\\passwd", nullptr}, {"c:\\x.t3d", nullptr}, {"\\", ""},
  };
  for (const auto& c : cases) {
    // Preset so the check below shows that a refusal leaves the output alone. One leading
    // backslash is dropped before the rest is judged: "\" becomes empty and is accepted, while
    // "\\data" still starts with one and is refused.
    RStringCT out("untouched");
    EXPECT_EQ(SafeBankRelativeName(c.name, out), c.relative != nullptr) << c.name;
    EXPECT_STREQ(out.CStr(), c.relative ? c.relative : "untouched") << c.name;
  }
}

// File patching reads the prefix folder relative to the current folder.
class FilePatchingTest : public FileBankTest {
protected:
  void SetUp() override {
    FileBankTest::SetUp();
    // The current folder belongs to the whole process, so it is remembered here and put back in
    // TearDown; later tests would otherwise resolve relative paths in this one's folder.
    saved_ = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(dir.Str()));
  }
  void TearDown() override {
    platform::SetCurrentFolder(saved_);
    FileBankTest::TearDown();
  }
  std::string saved_;
};

TEST_F(FilePatchingTest, DiskFileReplacesBankCopy) {
  const std::string header = VersionEntry() + Cstr("prefix") + Cstr("rz\\data") + Cstr("") +
                             Entry("x.txt", 0, 0, 5, 4) + Entry("sub\\y.txt", 0, 0, 6, 4) + Terminator();
  WriteBank("patched", header + "bankBANK");
  // The capital X matters: the disk file is matched to the entry x.txt without regard to case.
  dir.WriteFile("rz/data/X.txt", "disk copy");
  dir.WriteFile("rz/data/notinbank.txt", "ignored");
  // The bare name works because SetUp made the temporary folder the current one.
  Ref<QFBank> bank = MountBank("patched", "", nullptr, nullptr);
  ASSERT_TRUE(bank.NotNull());
  ASSERT_TRUE(bank->LoadHeader());
  EXPECT_TRUE(bank->IsPatched());
  EXPECT_EQ(Content(OpenBankOrFileBuffer("rz\\data\\x.txt")), "disk copy");
  // The 9 bytes of "disk copy", not the 4 recorded in the bank.
  EXPECT_EQ(BankFileSize("rz\\data\\x.txt"), 9);
  EXPECT_FALSE(IsInBankData("rz\\data\\x.txt"));
  EXPECT_TRUE(IsInBankData("rz\\data\\sub\\y.txt"));
  // Replacement goes entry by entry. This file has no copy on disk and is still read from its own
  // offset, the second 4 bytes, though x.txt before it was replaced.
  EXPECT_EQ(Content(OpenBankOrFileBuffer("rz\\data\\sub\\y.txt")), "BANK");
  EXPECT_EQ(bank->GetFileCount(), 2);  // disk files the bank lacks are not added
}

TEST_F(FilePatchingTest, OffOrUnsafePrefixKeepsBankCopy) {
  const std::string header = Entry("x.txt", 0, 0, 0, 4) + Terminator();
  WriteBank("plain", header + "bank");
  dir.WriteFile("p/x.txt", "disk");
  FilePatching = false;
  Ref<QFBank> off = MountBank("plain", "p");
  ASSERT_TRUE(off.NotNull());
  EXPECT_EQ(Content(OpenBankOrFileBuffer("p\\x.txt")), "bank");
  EXPECT_FALSE(off->IsPatched());
  UnmountAllBanks();

  // A bank whose own prefix climbs out of the current folder is never patched from there.
  FilePatching = true;
  dir.WriteFile("outside/x.txt", "disk");
  // Folder p exists from the file written above, so this prefix would lead to outside/x.txt, which
  // exists too. The bank's copy is therefore kept because of the prefix and not for lack of a disk
  // file.
  const std::string hostile = VersionEntry() + Cstr("prefix") + Cstr("p\\..\\outside") + Cstr("") +
                              Entry("x.txt", 0, 0, 0, 4) + Terminator();
  WriteBank("hostile", hostile + "bank");
  Ref<QFBank> bank = MountBank("hostile", "", nullptr, nullptr);
  ASSERT_TRUE(bank.NotNull());
  ASSERT_TRUE(bank->LoadHeader());
  EXPECT_FALSE(bank->IsPatched());
  EXPECT_EQ(Content(bank->OpenFileBuffer("x.txt")), "bank");
}

TEST_F(FileBankTest, UnloadOnlyWhenNobodyElseHoldsTheFile) {
  const std::string path = WriteBank("unload", Entry("c", 0, 0, 0, 2) + Terminator() + "cc");
  QFBank bank;
  ASSERT_TRUE(bank.Open(path.c_str()));
  ASSERT_TRUE(bank.LoadHeader());
  // The buffer shares the bank's open file, so while it is held Unload changes nothing and the
  // bank stays loaded.
  Ref<IFileBuffer> held = bank.OpenFileBuffer("c");
  EXPECT_FALSE(bank.IsFileOpenOnlyHere());
  bank.Unload();
  EXPECT_TRUE(bank.IsLoaded());
  held = nullptr;
  EXPECT_TRUE(bank.IsFileOpenOnlyHere());
  bank.Unload();
  EXPECT_FALSE(bank.IsLoaded());
  EXPECT_TRUE(bank.FileExists("c"));  // loads again on demand
}

TEST_F(FileBankTest, StreamsReachBanksThroughInstalledDiskFunctions) {
  const std::string path = WriteBank("streams", Entry("s.txt", 0, 0, 0, 5) + Terminator() + "hello");
  ASSERT_TRUE(MountBank(path.c_str(), "pre").NotNull());
  // Built around the functions now in force and then installed, so that OpenBankOrFile on a plain
  // stream reaches mounted banks.
  BankDiskFileFunctions functions(GetDiskFileFunctions());
  DiskFileFunctions* previous = SetDiskFileFunctions(&functions);
  QIFStream in;
  in.OpenBankOrFile("pre\\s.txt");
  char text[6] = {};
  in.Read(text, 5);
  QIFStream missing;
  missing.OpenBankOrFile("pre\\none.txt");
  // The bank holds the open file: the file server is told it cannot drop it.
  Ref<QFBank> bank = MountedBanks()[0];
  Ref<IFileBuffer> held = bank->OpenFileBuffer("s.txt");
  const bool released = functions.FlushReadHandle(bank->GetOpenName().CStr());
  // Restored before `functions` goes out of scope. The results were collected in locals, so the
  // checks can follow afterwards.
  SetDiskFileFunctions(previous);
  EXPECT_STREQ(text, "hello");
  EXPECT_TRUE(missing.fail());
  EXPECT_FALSE(released);
  held = nullptr;
  in.Close();
  // Succeeds now that both the held buffer and the stream have let go; the earlier attempt failed
  // while the buffer was held.
  EXPECT_TRUE(GetQFBankFunctions()->ReleaseBankFile(bank->GetOpenName().CStr()));
  EXPECT_FALSE(bank->IsLoaded());
}

TEST(QFBankPointer, SubRangeClipsToItsRange) {
  // No bank is mounted for this path: making a pointer and narrowing it is arithmetic on the range
  // alone.
  Ref<QFBankPointerToAny> p = CreateBankPointer("x\\y", 100, 50);
  Ref<QFBankPointerToAny> a = p->SubRange(10, 20);
  EXPECT_EQ(a->GetStart(), 110u);
  EXPECT_EQ(a->GetSize(), 20u);
  // Starting at 40 of 50 leaves 10 bytes, so the requested 20 are clipped.
  Ref<QFBankPointerToAny> b = p->SubRange(40, 20);
  EXPECT_EQ(b->GetStart(), 140u);
  EXPECT_EQ(b->GetSize(), 10u);
  // 70 lies past the 50-byte range, so the start stops at its end, 100 + 50 = 150, and the size
  // becomes 0 instead of wrapping below zero.
  Ref<QFBankPointerToAny> c = p->SubRange(70, 5);
  EXPECT_EQ(c->GetStart(), 150u);
  EXPECT_EQ(c->GetSize(), 0u);
  EXPECT_STREQ(c->GetName().CStr(), "x\\y");
}

}  // namespace
