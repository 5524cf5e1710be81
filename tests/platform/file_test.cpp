/*
 * Exercises the file layer against real files in a fresh temporary folder per test: handles,
 * mapped views, file information and times, delete, move, create, list and wildcard matching. Many
 * tests create a file under one spelling and reach it through another, with backslashes or other
 * case, so path mapping is checked along with each operation. Failures are checked in two steps,
 * first the return value and then, straight after, the code in LastError. Contents are mostly read
 * back by another route than the one that wrote them.
 */
#include "platform/os/file.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/os/last_error.hpp"
#include "support/temp_dir.hpp"

namespace {

using platform::FileAccess;
using platform::FileDisposition;
using platform::FileHandle;
using platform::OsError;
using test_support::TempDir;

// Returns the whole file as text. A failed open gives a marker that equals none of the expected
// contents, so the caller's comparison fails with readable output. The string is sized first and
// then filled, so a short read would leave zero bytes at its end and fail the comparison too.
std::string ReadAll(const std::string& path) {
  FileHandle file;
  if (!file.OpenForRead(path)) return "<cannot open>";
  std::string text(static_cast<size_t>(file.Size()), '\0');
  file.Read(text.data(), text.size());
  return text;
}

TEST(FileHandle, WritesThenReadsBackThroughWindowsStylePath) {
  TempDir dir;
  const std::string path = dir.Str() + "\\Data.BIN";
  FileHandle file;
  ASSERT_TRUE(file.OpenForWrite(path));
  EXPECT_EQ(file.Write("hello world", 11), 11);
  EXPECT_EQ(file.Position(), 11);
  // Going back to 6 and writing five bytes ends at 11 again, so "world" is overwritten in place
  // and the size stays 11.
  EXPECT_EQ(file.Seek(6, platform::SeekOrigin::Begin), 6);
  EXPECT_EQ(file.Write("WORLD", 5), 5);
  EXPECT_EQ(file.Size(), 11);
  file.Close();
  EXPECT_FALSE(file.IsOpen());

  EXPECT_EQ(dir.ReadFile("Data.BIN"), "hello WORLD");
  ASSERT_TRUE(file.OpenForRead(dir.Str() + "\\data.bin"));  // other case finds the same file
  char buffer[32] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 11);  // short read at the end
  EXPECT_EQ(std::string(buffer, 11), "hello WORLD");
  // The end of the file gives 0, which keeps it apart from the -1 of a failed read.
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
}

TEST(FileHandle, MovesOwnershipAndFailsCleanlyWhenNotOpen) {
  TempDir dir;
  FileHandle a;
  ASSERT_TRUE(a.OpenForWrite(dir.Str() + "/f"));
  FileHandle b = std::move(a);
  // The moved-from handle is looked at on purpose: a move must leave the source closed, so that
  // one descriptor never has two owners.
  EXPECT_FALSE(a.IsOpen());
  EXPECT_TRUE(b.IsOpen());
  char c;
  EXPECT_EQ(a.Read(&c, 1), -1);
  EXPECT_EQ(platform::LastError(), OsError::InvalidHandle);
  EXPECT_EQ(a.Size(), -1);
}

TEST(FileHandle, PositionalReadsReturnTheBytesReallyRead) {
  TempDir dir;
  dir.WriteFile("f.bin", "0123456789");
  FileHandle file;
  ASSERT_TRUE(file.OpenForRead(dir.Str() + "/f.bin"));
  char buffer[8] = {};
  EXPECT_EQ(file.ReadAt(2, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "2345");
  // Ten bytes with a start at 7 leave three, so the count is 3 although 8 were asked for. An
  // offset beyond the end, such as 50 below, gives 0 and no error.
  EXPECT_EQ(file.ReadAt(7, buffer, 8), 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(file.ReadAt(50, buffer, 8), 0);
  EXPECT_EQ(file.Position(), 0);  // positional reads leave the position alone
}

TEST(FileView, MapsTheFileWithOrWithoutLargePages) {
  TempDir dir;
  // Over 2 MiB, not a multiple of it; and a file smaller than one large page.
  std::string big(5u * 1024 * 1024 + 12345, '\0');
  // The value rises by 131/128 per byte, cut to eight bits. One 4096-byte page further on it has
  // risen by 4192, which is 96 modulo 256, so neighbouring pages differ and a swapped page would
  // show.
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>((i * 131) >> 7);
  dir.WriteFile("big.bin", big);
  dir.WriteFile("small.bin", "0123456789");
  for (const bool largePages : {false, true}) {
    SCOPED_TRACE(largePages ? "large pages" : "system pages");
    FileHandle file;
    ASSERT_TRUE(file.OpenForRead(dir.Str() + "/big.bin"));
    platform::FileView view;
    ASSERT_TRUE(view.Map(file, big.size(), largePages));
    ASSERT_EQ(view.Size(), big.size());
    EXPECT_EQ(std::memcmp(view.Data(), big.data(), big.size()), 0);
    if (largePages) {
      // 2u << 20 is 2097152, the large page size, and such a page has to start at a multiple of
      // it. An ordinary mapping promises system page alignment only, so this is checked just for
      // the large case.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(view.Data()) % (2u << 20), 0u);
    }
    file.Close();  // the view does not need the handle
    // The last byte lies in the tail after two full large pages: 5255225 - 4194304 leaves 1060921
    // bytes, which do not fill a third one.
    EXPECT_EQ(view.Data()[big.size() - 1], static_cast<uint8_t>(big.back()));
    view.Unmap();
    EXPECT_EQ(view.Data(), nullptr);

    FileHandle small;
    ASSERT_TRUE(small.OpenForRead(dir.Str() + "/small.bin"));
    ASSERT_TRUE(view.Map(small, 10, largePages));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.Data()), 10), "0123456789");
    // The view still holds the ten bytes mapped above. Mapping zero bytes must drop them and
    // succeed, although mmap itself refuses a length of zero.
    EXPECT_TRUE(view.Map(small, 0, largePages));  // nothing mapped, not an error
    EXPECT_EQ(view.Data(), nullptr);
  }
}

TEST(FileHandle, ScatterReadFillsSegmentsInOrderAndStopsAtTheEnd) {
  TempDir dir;
  dir.WriteFile("f.bin", "abcdefghij");
  FileHandle file;
  ASSERT_TRUE(file.OpenForRead(dir.Str() + "/f.bin"));
  char first[4], second[4], third[4];
  // A known filler makes bytes that the read did not touch visible.
  std::memset(third, '#', sizeof third);
  // The second entry is empty and must be passed over without ending the read. From offset 1 nine
  // bytes remain, shared out as 4 + 0 + 4 + 1.
  const platform::FileSegment segments[] = {{first, 4}, {second, 0}, {second, 4}, {third, 4}};
  EXPECT_EQ(file.ReadScatter(1, segments, 4), 9);
  EXPECT_EQ(std::string(first, 4), "bcde");
  EXPECT_EQ(std::string(second, 4), "fghi");
  EXPECT_EQ(std::string(third, 4), "j###");  // the part past the end is left as it was
}

TEST(FileHandle, ScatterReadHandlesMoreSegmentsThanOneSystemCallTakes) {
  TempDir dir;
  std::string content(3000, '\0');
  // The alphabet repeats every 26 bytes and 1024 is no multiple of 26, so a batch of segments
  // resumed at the wrong multiple of 1024 would give wrong letters.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  dir.WriteFile("big.bin", content);
  FileHandle file;
  ASSERT_TRUE(file.OpenForRead(dir.Str() + "/big.bin"));
  std::vector<char> bytes(content.size(), '\0');
  std::vector<platform::FileSegment> segments;
  // One segment per byte: Linux takes at most 1024 per call, so 3000 need at least three calls.
  // The pointers stay valid because the byte vector already has its full size.
  for (size_t i = 0; i < bytes.size(); ++i) segments.push_back({&bytes[i], 1});
  EXPECT_EQ(file.ReadScatter(0, segments.data(), segments.size()), 3000);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
}

TEST(FileHandle, SetSizeAndSetEndOfFileCutAndExtend) {
  TempDir dir;
  FileHandle file;
  ASSERT_TRUE(file.Open(dir.Str() + "/f", FileAccess::ReadWrite, FileDisposition::CreateAlways));
  ASSERT_EQ(file.Write("0123456789", 10), 10);
  // Cuts to "0123" while the position stays at 10. SetEndOfFile then uses that position as the new
  // size, so the file grows from 4 back to 10.
  ASSERT_TRUE(file.SetSize(4));
  EXPECT_EQ(file.Size(), 4);
  EXPECT_EQ(file.Position(), 10);  // not moved
  ASSERT_TRUE(file.SetEndOfFile());
  EXPECT_EQ(file.Size(), 10);  // extended with zeros up to the position
  char tail[6];
  EXPECT_EQ(file.ReadAt(4, tail, 6), 6);
  // The old digits 4 to 9 must not reappear after the cut; the regrown part reads as zeros.
  EXPECT_EQ(std::string(tail, 6), std::string(6, '\0'));
  EXPECT_TRUE(file.Flush());
  EXPECT_EQ(file.WriteAt(0, "AB", 2), 2);
  file.Close();
  EXPECT_EQ(dir.ReadFile("f").substr(0, 4), "AB23");
}

// One row of the table below. The error counts only when the open is expected to fail, and the
// content only when it is expected to succeed.
struct DispositionCase {
  const char* name;
  bool existing;
  FileDisposition disposition;
  bool opens;
  OsError error;
  const char* contentAfter;  // what the file holds after open + writing "N"
};

class FileDispositionTest : public ::testing::TestWithParam<DispositionCase> {};

TEST_P(FileDispositionTest, BehavesAsTheWindowsDisposition) {
  const DispositionCase& c = GetParam();
  TempDir dir;
  if (c.existing) dir.WriteFile("f.txt", "old");
  FileHandle file;
  // The file, where there is one, was made as f.txt, so each existing case also needs the lookup
  // without case. Without it CreateNew would succeed beside the old file.
  const bool opened = file.Open(dir.Str() + "/F.TXT", FileAccess::Write, c.disposition);
  ASSERT_EQ(opened, c.opens) << c.name;
  if (!opened) {
    EXPECT_EQ(platform::LastError(), c.error) << c.name;
    // A refused open ends the case, as there is no handle to write through.
    return;
  }
  ASSERT_EQ(file.Write("N", 1), 1);
  file.Close();
  // ReadAll goes through FileHandle, so the lower-case name also finds a file that this case has
  // just created as F.TXT.
  EXPECT_EQ(ReadAll(dir.Str() + "/f.txt"), c.contentAfter) << c.name;
}

// The content after writing "N" tells the dispositions apart. Starting from "old", a truncating
// open leaves "N", a plain open overwrites the first byte and leaves "Nld", and an append leaves
// "oldN". The row names become test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileDispositionTest,
    ::testing::Values(
        DispositionCase{"CreateNewMissing", false, FileDisposition::CreateNew, true, OsError::None, "N"},
        DispositionCase{"CreateNewExisting", true, FileDisposition::CreateNew, false, OsError::FileExists, ""},
        DispositionCase{"CreateAlwaysExisting", true, FileDisposition::CreateAlways, true, OsError::None, "N"},
        DispositionCase{"OpenExistingMissing", false, FileDisposition::OpenExisting, false, OsError::FileNotFound, ""},
        DispositionCase{"OpenExistingKeeps", true, FileDisposition::OpenExisting, true, OsError::None, "Nld"},
        DispositionCase{"OpenAlwaysMissing", false, FileDisposition::OpenAlways, true, OsError::None, "N"},
        DispositionCase{"TruncateExisting", true, FileDisposition::TruncateExisting, true, OsError::None, "N"},
        DispositionCase{"TruncateMissing", false, FileDisposition::TruncateExisting, false, OsError::FileNotFound, ""},
        DispositionCase{"AppendExisting", true, FileDisposition::Append, true, OsError::None, "oldN"}),
    [](const ::testing::TestParamInfo<DispositionCase>& info) { return std::string(info.param.name); });

TEST(FileHandle, OpenFailuresSetTheWindowsCodes) {
  TempDir dir;
  FileHandle file;
  // A missing folder on the way gives PathNotFound; a missing file in an existing folder gives
  // FileNotFound, as in the table above.
  EXPECT_FALSE(file.OpenForRead(dir.Str() + "/missing-folder/f.txt"));
  EXPECT_EQ(platform::LastError(), OsError::PathNotFound);
  // On Linux a plain read-only open of a folder succeeds, so the refusal has to come from the file
  // layer itself.
  EXPECT_FALSE(file.OpenForRead(dir.Str()));  // a folder is no file
  EXPECT_EQ(platform::LastError(), OsError::AccessDenied);
  EXPECT_FALSE(file.OpenForRead(""));
  EXPECT_EQ(platform::LastError(), OsError::InvalidName);
  // The explicit length keeps the zero byte inside the string. Passed on as a C string the name
  // would end there and mean the file "a".
  EXPECT_FALSE(file.OpenForRead(std::string("a\0b", 3)));
  EXPECT_EQ(platform::LastError(), OsError::InvalidName);
  // Creating or emptying a file needs write access, so this combination is refused as a bad
  // parameter.
  EXPECT_FALSE(file.Open(dir.Str() + "/x", FileAccess::Read, FileDisposition::CreateAlways));
  EXPECT_EQ(platform::LastError(), OsError::InvalidParameter);
}

TEST(FileInfo, ReportsExistenceSizeAndWriteTime) {
  TempDir dir;
  dir.WriteFile("Sub/f.txt", "12345");
  const std::string file = dir.Str() + "\\SUB\\F.txt";
  EXPECT_TRUE(platform::FileExists(file));
  EXPECT_FALSE(platform::FolderExists(file));
  EXPECT_TRUE(platform::FolderExists(dir.Str() + "\\sub"));
  EXPECT_FALSE(platform::FileExists(dir.Str() + "\\sub"));
  EXPECT_EQ(platform::GetFileSize(file), 5);
  // A missing file gives -1, as 0 is the size of an empty one.
  EXPECT_EQ(platform::GetFileSize(dir.Str() + "\\sub\\none"), -1);
  EXPECT_EQ(platform::LastError(), OsError::FileNotFound);

  // 10.5 microseconds after ten seconds past 1970: both forms of the time.
  const timespec times[2] = {{10, 10500}, {10, 10500}};
  // The system call gets the exact spelling because it does not go through the path mapping. The
  // second entry of the array is the write time.
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir.Path() / "Sub" / "f.txt").c_str(), times, 0), 0);
  platform::FileWriteTime time;
  ASSERT_TRUE(platform::GetFileTime(file, &time));
  EXPECT_EQ(time.unixTime, 10);
  // The first number is the count of 100 ns ticks from 1601 to 1970. Ten seconds add 10 * 10000000
  // ticks and 10500 ns add 105; unixTime drops that fraction.
  EXPECT_EQ(time.fileTime, 116444736000000000ULL + 10ULL * 10000000ULL + 105ULL);
  FileHandle handle;
  ASSERT_TRUE(handle.OpenForRead(file));
  platform::FileWriteTime fromHandle;
  ASSERT_TRUE(handle.GetWriteTime(&fromHandle));
  EXPECT_EQ(fromHandle.fileTime, time.fileTime);
  EXPECT_FALSE(platform::GetFileTime(dir.Str() + "\\nothing", &time));
}

TEST(FileTimeConversion, ConvertsBetweenTheEpochs) {
  EXPECT_EQ(platform::UnixToFileTime(0, 0), platform::kFileTimeUnixEpoch);
  // 10.9999999 seconds give 10: the fraction is cut off, not rounded.
  EXPECT_EQ(platform::FileTimeToUnix(platform::kFileTimeUnixEpoch + 10 * 10000000ULL + 9999999ULL), 10);
  // One tick before 1970 belongs to second -1. Integer division, which rounds towards zero, would
  // give 0 here.
  EXPECT_EQ(platform::FileTimeToUnix(platform::kFileTimeUnixEpoch - 1), -1);
  // 11644473600 seconds lie between 1601 and 1970, so this is tick 0. One second less has no
  // unsigned value and would wrap to a huge time if it were not clamped.
  EXPECT_EQ(platform::UnixToFileTime(-11644473600LL, 0), 0u);
  EXPECT_EQ(platform::UnixToFileTime(-11644473601LL, 0), 0u);  // before 1601: clamped
}

TEST(FileOperations, DeleteRemovesFilesOnlyAndReportsWhy) {
  TempDir dir;
  dir.WriteFile("Folder/f.txt", "");
  EXPECT_TRUE(platform::DeleteFile(dir.Str() + "\\folder\\F.TXT"));
  EXPECT_FALSE(platform::FileExists(dir.Str() + "\\folder\\f.txt"));
  EXPECT_FALSE(platform::DeleteFile(dir.Str() + "\\folder\\f.txt"));
  EXPECT_EQ(platform::LastError(), OsError::FileNotFound);
  EXPECT_FALSE(platform::DeleteFile(dir.Str() + "\\folder"));
  EXPECT_EQ(platform::LastError(), OsError::AccessDenied);
  // The folder can go now because its only file was deleted above.
  EXPECT_TRUE(platform::DeleteFolder(dir.Str() + "\\FOLDER"));
  EXPECT_FALSE(platform::FolderExists(dir.Str() + "\\folder"));
}

TEST(FileOperations, MoveReplacesOnlyWhenAsked) {
  TempDir dir;
  dir.WriteFile("a.txt", "A");
  dir.WriteFile("b.txt", "B");
  const std::string root = dir.Str();
  // The target exists as b.txt, found without case. A bare rename would replace it silently, so
  // the move has to check first, and a refusal leaves both files as they were.
  EXPECT_FALSE(platform::MoveFile(root + "\\a.txt", root + "\\B.TXT"));
  EXPECT_EQ(platform::LastError(), OsError::AlreadyExists);
  EXPECT_EQ(dir.ReadFile("a.txt"), "A");
  EXPECT_EQ(dir.ReadFile("b.txt"), "B");
  EXPECT_TRUE(platform::MoveFile(root + "\\A.txt", root + "\\B.TXT", true));
  EXPECT_EQ(dir.ReadFile("b.txt"), "A");
  EXPECT_FALSE(platform::FileExists(root + "\\a.txt"));
  EXPECT_FALSE(platform::MoveFile(root + "\\missing", root + "\\c"));
  EXPECT_EQ(platform::LastError(), OsError::FileNotFound);
}

TEST(FileOperations, MoveToOtherCaseRenamesTheSpelling) {
  TempDir dir;
  dir.WriteFile("report.rpt", "R");
  // Without case, source and target are the same file. The move must not take that for an occupied
  // target, even though replacing was not asked for.
  ASSERT_TRUE(platform::MoveFile(dir.Str() + "\\report.rpt", dir.Str() + "\\Report.RPT"));
  std::vector<platform::FolderEntry> entries;
  // The listing gives the name as stored on disk; an existence check ignores case and could not
  // tell the two spellings apart.
  ASSERT_TRUE(platform::ListFolder(dir.Str() + "\\*", &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "Report.RPT");
}

TEST(FileOperations, CreateFoldersReusesExistingFoldersWhateverTheirCase) {
  TempDir dir;
  dir.WriteFile("data/keep.txt", "");
  EXPECT_TRUE(platform::CreateFolders(dir.Str() + "\\DATA\\Sub\\Deep"));
  EXPECT_TRUE(platform::FolderExists(dir.Str() + "/data/Sub/Deep"));
  EXPECT_TRUE(platform::CreateFolders(dir.Str() + "\\data\\sub\\deep\\"));  // all there already
  // An existing folder counts as success, but a file of that name does not. CreateFolder makes one
  // level only, so a missing parent is an error here, unlike with CreateFolders.
  EXPECT_TRUE(platform::CreateFolder(dir.Str() + "\\data"));
  EXPECT_FALSE(platform::CreateFolder(dir.Str() + "\\data\\keep.txt"));
  EXPECT_EQ(platform::LastError(), OsError::AlreadyExists);
  EXPECT_FALSE(platform::CreateFolder(dir.Str() + "\\none\\x"));
  EXPECT_EQ(platform::LastError(), OsError::PathNotFound);
  EXPECT_FALSE(platform::CreateFolders(dir.Str() + "\\data\\keep.txt\\x"));
}

TEST(FileOperations, ListFolderMatchesWildcardsWithoutCase) {
  TempDir dir;
  dir.WriteFile("Addons/b.tbo", "bb");
  dir.WriteFile("Addons/A.TBO", "a");
  dir.WriteFile("Addons/c.txt", "");
  dir.WriteFile("Addons/noext", "");
  // Makes a folder whose own name matches "*.tbo". It has to be listed as one entry, and the file
  // inside it not at all.
  dir.WriteFile("Addons/x.tbo/inner", "");
  std::vector<platform::FolderEntry> entries;
  ASSERT_TRUE(platform::ListFolder(dir.Str() + "\\addons\\*.tbo", &entries));
  ASSERT_EQ(entries.size(), 3u);
  // Entries come in name order, although b.tbo was written first.
  EXPECT_EQ(entries[0].name, "A.TBO");
  EXPECT_EQ(entries[0].size, 1u);
  EXPECT_FALSE(entries[0].isFolder);
  EXPECT_EQ(entries[1].name, "b.tbo");
  EXPECT_EQ(entries[1].size, 2u);
  EXPECT_EQ(entries[2].name, "x.tbo");
  EXPECT_TRUE(entries[2].isFolder);
  EXPECT_NE(entries[1].writeTime.fileTime, 0u);

  // The same vector is passed again: 5 entries, then 1, then none show that each call replaces the
  // old content.
  ASSERT_TRUE(platform::ListFolder(dir.Str() + "\\addons\\*.*", &entries));
  EXPECT_EQ(entries.size(), 5u);  // "*.*" includes names without a dot; "." and ".." never listed
  ASSERT_TRUE(platform::ListFolder(dir.Str() + "\\addons\\?.TXT", &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "c.txt");
  // No match in an existing folder is success with an empty list; only the missing folder below is
  // a failure.
  ASSERT_TRUE(platform::ListFolder(dir.Str() + "\\addons\\*.pbo", &entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(platform::ListFolder(dir.Str() + "\\missing\\*", &entries));
  EXPECT_EQ(platform::LastError(), OsError::PathNotFound);
}

struct MatchCase {
  const char* text;
  const char* pattern;
  bool matches;
};

// GoogleTest finds this by the argument's type and uses it to print a parameter, which it would
// otherwise show as raw bytes.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.text << " ~ " << c.pattern; }

class MatchFileNameTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchFileNameTest, MatchesStarAndQuestionMarkWithoutCase) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(platform::MatchFileName(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
}

// "abcabd" against "*ab?" needs the star to let go of its first try: "ab" at 0 leaves "abd"
// unmatched after the question mark, "ab" at 3 fits. The last row shows that case is ignored for
// ASCII letters only.
INSTANTIATE_TEST_SUITE_P(Cases, MatchFileNameTest,
                         ::testing::Values(MatchCase{"grassLong", "Grass*", true}, MatchCase{"Grass", "Grass*", true},
                                           MatchCase{"GRASS", "gr?ss", true}, MatchCase{"", "*", true},
                                           MatchCase{"acbx", "a*b", false}, MatchCase{"acb", "*b", true},
                                           MatchCase{"", "", true}, MatchCase{"a", "", false},
                                           MatchCase{"", "?", false}, MatchCase{"abcabd", "*ab?", true},
                                           MatchCase{"a.b.c", "*.c", true}, MatchCase{"ab", "a**b", true},
                                           MatchCase{"a*b", "a*b", true}, MatchCase{"ÄB", "äb", false}));

// A matcher that goes back to every earlier star would try a vast number of ways to share out the
// letters before giving up. There is no time limit in the test; such a matcher would show as a
// hang.
TEST(MatchFileName, StaysFastOnPathologicalPatterns) {
  const std::string text(5000, 'a');
  EXPECT_FALSE(platform::MatchFileName(text, "*a*a*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(platform::MatchFileName(text + "b", "*a*a*a*a*a*a*a*a*a*a*b"));
}

}  // namespace
