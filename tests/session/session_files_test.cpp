// Files between the session's machines: segmenting, gathering and the checks on what peers
// send; the players' own file lists, the files a client asks for and their deletion.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/io/crc_calculator.hpp"
#include "session/session_files.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::TempDir;

std::vector<uint8_t> SegmentPattern(int size) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (int k = 0; k < size; k++) bytes[static_cast<size_t>(k)] = static_cast<uint8_t>(k * 7 + 3);
  return bytes;
}

int FilesBelowFolder(const std::filesystem::path& folder) {
  int n = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

// A segment as a peer would send it, with its fields given one by one.
NetworkMessageTransferFile Segment(const char* path, int32_t totSize, int32_t offset, int32_t totSegments,
                                   int32_t curSegment, int length) {
  NetworkMessageTransferFile s;
  s.path = RStringCT(path);
  s.totSize = totSize;
  s.offset = offset;
  s.totSegments = totSegments;
  s.curSegment = curSegment;
  s.data.Resize(length);
  for (int k = 0; k < length; k++) s.data[k] = static_cast<uint8_t>(k);
  return s;
}

TEST(SessionFilesTest, FilesGoAsSegmentsOf462Bytes) {
  struct Case {
    int size;
    std::vector<int> lengths;
  };
  const Case cases[] = {{462, {462}}, {463, {462, 1}}, {0, {}}, {1000, {462, 462, 76}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::vector<uint8_t> bytes = SegmentPattern(c.size);
    AutoArray<Ref<NetworkMessageTransferFile>> segments;
    SplitIntoFileSegments(bytes.data(), c.size, "$\\a.bin", NMTTransferMissionFile, segments);
    ASSERT_EQ(segments.Size(), static_cast<int>(c.lengths.size()));
    for (int k = 0; k < segments.Size(); k++) {
      const NetworkMessageTransferFile& s = *segments[k];
      EXPECT_EQ(s.GetNetworkMessageType(), NMTTransferMissionFile);
      EXPECT_EQ(s.data.Size(), c.lengths[static_cast<size_t>(k)]);
      EXPECT_EQ(s.offset, 462 * k);
      EXPECT_EQ(s.curSegment, k);
      EXPECT_EQ(s.totSegments, segments.Size());
      EXPECT_EQ(s.totSize, c.size);
      EXPECT_EQ(s.data[0], bytes[static_cast<size_t>(s.offset)]);
    }
  }
}

TEST(SessionFilesTest, SegmentsOutOfOrderCompleteTheFileOnDisk) {
  TempDir dir;
  dir.WriteFile("source.bin", std::string(1000, 'x'));
  const std::vector<uint8_t> bytes = SegmentPattern(1000);
  {
    FILE* f = std::fopen((dir.Path() / "source.bin").string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  AutoArray<Ref<NetworkMessageTransferFile>> segments;
  ASSERT_TRUE(PrepareFileSegments(segments, "$\\players\\Anna\\face.jpg", (dir.Str() + "/source.bin").c_str(), 1 << 20));
  ASSERT_EQ(segments.Size(), 3);
  // A file larger than its cap is not prepared.
  AutoArray<Ref<NetworkMessageTransferFile>> none;
  EXPECT_FALSE(PrepareFileSegments(none, "$\\x", (dir.Str() + "/source.bin").c_str(), 999));
  EXPECT_EQ(none.Size(), 0);

  ReceivedFileFolders folders;
  folders.localSettings = dir.Str() + "/local";
  FileSegmentReceiver receiver(folders);
  EXPECT_EQ(receiver.ReceiveFileSegment(*segments[2], 1 << 20), kFileIncomplete);
  EXPECT_EQ(receiver.ReceiveFileSegment(*segments[0], 1 << 20), kFileIncomplete);
  // A segment again changes nothing.
  EXPECT_EQ(receiver.ReceiveFileSegment(*segments[0], 1 << 20), kFileIncomplete);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "local"));
  EXPECT_EQ(receiver.ReceiveFileSegment(*segments[1], 1 << 20), kFileComplete);
  EXPECT_EQ(receiver.PendingCount(), 0);
  const std::string written = dir.ReadFile("local/players/Anna/face.jpg");
  EXPECT_EQ(written, std::string(bytes.begin(), bytes.end()));
}

TEST(SessionFilesTest, DotKeepsTheFileInMemory) {
  TempDir dir;
  ReceivedFileFolders folders;
  folders.localSettings = dir.Str();
  FileSegmentReceiver receiver(folders);
  const std::vector<uint8_t> bytes = SegmentPattern(500);
  AutoArray<Ref<NetworkMessageTransferFile>> segments;
  SplitIntoFileSegments(bytes.data(), 500, ".", NMTTransferMissionFile, segments);
  EXPECT_EQ(receiver.ReceiveFileSegment(*segments[1], 1000), kFileIncomplete);
  EXPECT_EQ(receiver.ReceiveFileSegment(*segments[0], 1000), kFileComplete);
  EXPECT_EQ(receiver.MissionFileInMemory(), bytes);
  EXPECT_EQ(FilesBelowFolder(dir.Path()), 0);
}

TEST(SessionFilesTest, HostileSegmentsAreRefusedAndNothingIsWritten) {
  TempDir dir;
  ReceivedFileFolders folders;
  folders.localSettings = dir.Str() + "/local";
  folders.serverPlayerFiles = dir.Str() + "/players";
  struct Case {
    const char* what;
    NetworkMessageTransferFile segment;
  };
  const Case cases[] = {
      {"no segments", Segment("$\\a", 10, 0, 0, 0, 10)},
      {"zero bytes", Segment("$\\a", 0, 0, 1, 0, 0)},
      {"totals disagree", Segment("$\\a", 463, 0, 1, 0, 462)},
      {"offset past the size", Segment("$\\a", 10, 462, 1, 0, 10)},
      {"bytes past the size", Segment("$\\a", 10, 0, 1, 0, 11)},
      {"wrapping offset", Segment("$\\a", 10, 2147483647, 1, 0, 10)},
      {"index past the count", Segment("$\\a", 10, 0, 1, 1, 10)},
      {"negative index", Segment("$\\a", 10, 0, 1, -1, 10)},
      {"short middle segment", Segment("$\\a", 1000, 0, 3, 0, 100)},
      {"above the cap", Segment("$\\a", 5000, 0, 11, 0, 462)},
      {"negative size", Segment("$\\a", -462, 0, 1, 0, 0)},
      {"parent folder", Segment("$\\..\\x", 10, 0, 1, 0, 10)},
      {"absolute path", Segment("/etc/x", 10, 0, 1, 0, 10)},
      {"drive", Segment("c:\\x", 10, 0, 1, 0, 10)},
      {"no separator", Segment("$x", 10, 0, 1, 0, 10)},
      {"root only", Segment("$\\", 10, 0, 1, 0, 10)},
      {"drive after the prefix", Segment("#\\c:\\x", 10, 0, 1, 0, 10)},
      {"slash inside", Segment("$\\a/../../x", 10, 0, 1, 0, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::RecordingFrameFunctions record;
    FileSegmentReceiver receiver(folders);
    EXPECT_EQ(receiver.ReceiveFileSegment(c.segment, 4096), kSegmentRefused);
    EXPECT_EQ(receiver.PendingCount(), 0);
    EXPECT_TRUE(record.AnyContains("refused"));
  }
  // A second segment of a pending file must name its totals.
  FileSegmentReceiver receiver(folders);
  EXPECT_EQ(receiver.ReceiveFileSegment(Segment("$\\b", 500, 0, 2, 0, 462), 4096), kFileIncomplete);
  EXPECT_EQ(receiver.ReceiveFileSegment(Segment("$\\b", 463, 462, 2, 1, 1), 4096), kSegmentRefused);
  EXPECT_EQ(FilesBelowFolder(dir.Path()), 0);
  // No more than kMaxPendingFiles files at once; a pending one still takes its segments.
  constexpr int32_t kRoomy = 1 << 20;
  FileSegmentReceiver many(folders);
  for (int k = 0; k < kMaxPendingFiles; k++) {
    const std::string path = "$\\f" + std::to_string(k);
    ASSERT_EQ(many.ReceiveFileSegment(Segment(path.c_str(), 500, 0, 2, 0, 462), kRoomy), kFileIncomplete);
  }
  EXPECT_EQ(many.ReceiveFileSegment(Segment("$\\one_more", 500, 0, 2, 0, 462), kRoomy), kSegmentRefused);
  EXPECT_EQ(many.ReceiveFileSegment(Segment("$\\f0", 500, 462, 2, 1, 38), kRoomy), kFileComplete);
  EXPECT_EQ(many.PendingCount(), kMaxPendingFiles - 1);
  std::filesystem::remove(dir.Path() / "local" / "f0");
  // Nor more bytes pending than one file may have: each first segment claims its file's size.
  FileSegmentReceiver large(folders);
  EXPECT_EQ(large.ReceiveFileSegment(Segment("$\\g0", 3000, 0, 7, 0, 462), 4096), kFileIncomplete);
  EXPECT_EQ(large.ReceiveFileSegment(Segment("$\\g1", 3000, 0, 7, 0, 462), 4096), kSegmentRefused);
  EXPECT_EQ(large.ReceiveFileSegment(Segment("$\\g2", 1000, 0, 3, 0, 462), 4096), kFileIncomplete);
  EXPECT_EQ(large.PendingCount(), 2);
  // Without a folder for "#" nothing goes there.
  FileSegmentReceiver noServer(ReceivedFileFolders{dir.Str(), "", ""});
  EXPECT_EQ(noServer.ReceiveFileSegment(Segment("#\\a", 10, 0, 1, 0, 10), 4096), kSegmentRefused);
  // The good forms land below their folders.
  FileSegmentReceiver good(folders);
  EXPECT_EQ(good.ReceiveFileSegment(Segment("#\\p1\\face.jpg", 10, 0, 1, 0, 10), 4096), kFileComplete);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "players" / "p1" / "face.jpg"));
}

TEST(SessionFilesTest, FileThatCannotBeWrittenReportsAndIsDropped) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path() / "local" / "taken");
  FileSegmentReceiver receiver(ReceivedFileFolders{dir.Str() + "/local", "", ""});
  EXPECT_EQ(receiver.ReceiveFileSegment(Segment("$\\taken", 10, 0, 1, 0, 10), 4096), kFileWriteFailed);
  EXPECT_EQ(receiver.PendingCount(), 0);
}

// A player folder with the given files (relative name, content).
void MakePlayerFiles(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& f : files) dir.WriteFile(f.first, f.second);
}

TEST(SessionFilesTest, PlayerFileListHoldsSquadPictureFaceAndSounds) {
  TempDir dir;
  MakePlayerFiles(dir, {{"p/face.jpg", "JPEG"}, {"p/sound/b.ogg", "bb"}, {"p/sound/a.wav", "a"}, {"sq/logo.paa", "LOGO"}});
  std::filesystem::create_directories(dir.Path() / "p" / "sound" / "folder");
  PlayerFilesOwner player;
  player.name = RStringCT("Anna B.");
  player.face = RStringCT("CusTom");
  player.hasSquad = true;
  player.squadNick = RStringCT("TAG");
  player.squadPicture = RStringCT("logo.paa");
  AutoArray<PlayerFileEntry> list;
  BuildPlayerFileList(player, dir.Str() + "/p", dir.Str() + "/sq", list);
  ASSERT_EQ(list.Size(), 4);
  EXPECT_STREQ(list[0].destination.CStr(), "$\\squads\\TAG\\logo.paa");
  EXPECT_STREQ(list[1].destination.CStr(), "$\\players\\Anna%20B%2e\\face.jpg");
  EXPECT_EQ(list[1].size, 4);
  EXPECT_EQ(list[1].crc, CRCCalculator().CRC("JPEG", 4));
  EXPECT_STREQ(list[2].destination.CStr(), "$\\players\\Anna%20B%2e\\sound\\a.wav");
  EXPECT_STREQ(list[3].destination.CStr(), "$\\players\\Anna%20B%2e\\sound\\b.ogg");

  // "face.taa" goes before "face.jpg".
  dir.WriteFile("p/face.taa", "TAA");
  BuildPlayerFileList(player, dir.Str() + "/p", dir.Str() + "/sq", list);
  EXPECT_STREQ(list[1].destination.CStr(), "$\\players\\Anna%20B%2e\\face.taa");

  // Nothing custom: no face, no squad picture that leaves its folder, no sounds.
  TempDir empty;
  PlayerFilesOwner plain;
  plain.name = RStringCT("Bob");
  plain.face = RStringCT("Face20");
  plain.hasSquad = true;
  plain.squadNick = RStringCT("..");
  plain.squadPicture = RStringCT("logo.paa");
  BuildPlayerFileList(plain, empty.Str(), dir.Str() + "/sq", list);
  EXPECT_EQ(list.Size(), 0);
}

// The segments a component sends, by player.
struct SentSegments : FileSegmentSink {
  void SendSegment(int to, const NetworkMessageTransferFile& segment) override {
    players.push_back(to);
    paths.push_back(segment.path.CStr());
  }
  std::vector<int> players;
  std::vector<std::string> paths;
};

TEST(SessionFilesTest, FaceAndSoundsGoAsSegmentsOrAreCopiedForTheHostsOwnPlayer) {
  TempDir dir;
  MakePlayerFiles(dir, {{"p/face.jpg", std::string(500, 'f')}, {"p/sound/a.wav", "a"}, {"p/sound/b.ogg", "b"}});
  const ReceivedFileFolders folders{dir.Str() + "/local", "", ""};
  SentSegments sent;
  EXPECT_EQ(SendPlayerFace(sent, 7, false, RStringCT("Anna"), dir.Str() + "/p", folders, 1 << 20), 1);
  ASSERT_EQ(sent.paths.size(), 2u);
  EXPECT_EQ(sent.players[1], 7);
  EXPECT_EQ(sent.paths[0], "$\\players\\Anna\\face.jpg");
  EXPECT_EQ(SendPlayerSounds(sent, 8, false, RStringCT("Anna"), dir.Str() + "/p", folders, 1 << 20), 2);
  ASSERT_EQ(sent.paths.size(), 4u);
  EXPECT_EQ(sent.paths[3], "$\\players\\Anna\\sound\\b.ogg");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "local"));

  SentSegments none;
  EXPECT_EQ(SendPlayerFace(none, 2, true, RStringCT("Anna"), dir.Str() + "/p", folders, 1 << 20), 1);
  EXPECT_EQ(SendPlayerSounds(none, 2, true, RStringCT("Anna"), dir.Str() + "/p", folders, 1 << 20), 2);
  EXPECT_TRUE(none.paths.empty());
  EXPECT_EQ(dir.ReadFile("local/players/Anna/face.jpg"), std::string(500, 'f'));
  EXPECT_EQ(dir.ReadFile("local/players/Anna/sound/b.ogg"), "b");
  // No face file: nothing goes.
  EXPECT_EQ(SendPlayerFace(none, 7, false, RStringCT("Anna"), dir.Str() + "/nobody", folders, 1 << 20), 0);
  EXPECT_TRUE(none.paths.empty());
}

TEST(SessionFilesTest, ClientWantsWhatItLacksAndDeletesWhatLeft) {
  TempDir dir;
  MakePlayerFiles(dir, {{"players/Anna/face.jpg", "JPEG"}, {"players/Anna/sound/a.wav", "old"}});
  const ReceivedFileFolders folders{dir.Str(), "", ""};
  AutoArray<PlayerFileEntry> files;
  const auto entry = [&](const char* dst, const char* content) {
    PlayerFileEntry e;
    e.destination = RStringCT(dst);
    e.size = static_cast<int32_t>(std::strlen(content));
    e.crc = CRCCalculator().CRC(content, e.size);
    files.Add(e);
  };
  entry("$\\players\\Anna\\face.jpg", "JPEG");        // held as it is
  entry("$\\players\\Anna\\sound\\a.wav", "new");     // held with other bytes
  entry("$\\players\\Anna\\sound\\b.wav", "b");       // missing
  entry("$\\..\\outside", "x");                        // refused
  entry("#\\players\\Anna\\face.jpg", "JPEG");        // not a receiver's destination
  NetworkMessageCustomFileList list;
  FillCustomFileList(9, RStringCT("Anna"), files, list);
  list.fileList.Add(Ref<NetworkMessage>());  // no entry at all
  test_support::RecordingFrameFunctions record;
  NetworkMessageCustomFilesWanted wanted;
  CollectWantedCustomFiles(list, folders, wanted);
  EXPECT_EQ(wanted.player, 9);
  ASSERT_EQ(wanted.filesWanted.Size(), 2);
  EXPECT_EQ(wanted.filesWanted[0], 1);
  EXPECT_EQ(wanted.filesWanted[1], 2);
  EXPECT_TRUE(record.AnyContains("refused"));

  NetworkMessageDeleteCustomFiles deletion;
  deletion.list.Add(RStringCT(""));
  EXPECT_EQ(DeleteCustomFiles(deletion, folders), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "players" / "Anna" / "face.jpg"));
  deletion.list.Add(RStringCT("Anna"));
  EXPECT_EQ(DeleteCustomFiles(deletion, folders), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "players" / "Anna"));
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "players"));
}

}  // namespace
