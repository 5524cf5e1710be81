/*
 * Cuts files into numbered segments for sending, rebuilds them on the receiving side, and keeps
 * players' own files in step between server and clients. A source is read whole, split and handed
 * to the sink segment by segment; the receiver gathers the segments in one pending entry per path
 * and stores the result once the last gap is filled. For player files, the server's list carries
 * checksum and size, and a client answers with indexes into that list, so entry order must survive
 * the exchange. Received destinations pass through ResolveReceivedPath, and player files through a
 * narrower form that knows only "$".
 */
#include "session/session_files.hpp"

#include <cstring>

#include "app/diagnostics/resource_paths.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/files/file_helpers.hpp"
#include "core/io/crc_calculator.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "platform/os/file.hpp"

namespace {

// Folders of player files nest no deeper than this below the folder a deletion starts at.
constexpr int kMaxDeleteDepth = 8;

// The receiver tests for "." itself because "." has no root prefix for ResolveReceivedPath to
// resolve.
bool IsMissionInMemoryTarget(const char* path) { return CompareNoCase(path, ".") == 0; }

// The whole file, when it exists and holds at most `maxSize` bytes.
bool ReadSessionFile(const std::string& name, int64_t maxSize, std::vector<uint8_t>& out) {
  if (!platform::FileExists(name)) return false;
  QIFStream in;
  in.OpenFile(name.c_str());
  if (in.fail()) return false;
  const int64_t size = in.GetDataSize();
  // The limit is applied before the buffer is sized, so an oversized file costs no memory. The
  // limits used here fit in 32 bits, which keeps the later casts of the size exact.
  if (size < 0 || size > maxSize) return false;
  out.resize(static_cast<size_t>(size));
  if (size > 0 && in.Read(out.data(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size)) return false;
  return !in.fail();
}

bool WriteSessionFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  CreatePath(name.c_str());
  QOFStream out(name.c_str());
  if (out.Fail()) return false;
  // The stream is asked for failure again after Close, so an error while writing or closing is not
  // reported as a stored file.
  if (!bytes.empty()) out.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  out.Close();
  return !out.Fail();
}

// Deletes the folder and what it holds; false when something stayed.
bool DeletePlayerFolderTree(const std::string& folder, int depth) {
  // The starting folder has depth 0, so depth 8 is still emptied and depth 9 is refused. A refused
  // level makes its parents report false too.
  if (depth > kMaxDeleteDepth || platform::IsSymbolicLink(folder)) return false;
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder + "\\*", &entries)) return false;
  bool all = true;
  for (const platform::FolderEntry& entry : entries) {
    const std::string path = folder + "\\" + entry.name;
    // A link to a folder takes the other branch and is removed as an entry itself; the recursion
    // does not enter the folder it points to.
    if (entry.isFolder && !platform::IsSymbolicLink(path)) {
      // The call stands before "&& all" on purpose: the other way round, one failure would
      // short-circuit the deletion of the remaining entries.
      all = DeletePlayerFolderTree(path, depth + 1) && all;
    } else {
      all = platform::DeleteFile(path) && all;
    }
  }
  return platform::DeleteFolder(folder) && all;
}

// A checked destination under "$\": the local file, or false.
bool ResolveUnderLocalSettings(const char* destination, const ReceivedFileFolders& folders, std::string& out) {
  // Only the local settings folder is copied into the set, so "#\" destinations and the
  // mission-cache target cannot match here even when the caller's folders allow them.
  if (std::strncmp(destination, "$\\", 2) != 0) return false;
  ReceivedFileFolders only;
  only.localSettings = folders.localSettings;
  return ResolveReceivedPath(destination, only, out);
}

}  // namespace

bool ResolveReceivedPath(const char* path, const ReceivedFileFolders& folders, std::string& out) {
  if (!path) return false;
  // The cache target is compared as a whole and bypasses the prefix rules. The result takes the
  // spelling held here, not the letter case the peer sent.
  if (!folders.missionCacheTarget.empty() && CompareNoCase(path, folders.missionCacheTarget.c_str()) == 0) {
    out = folders.missionCacheTarget;
    return true;
  }
  const std::string* root = nullptr;
  if (path[0] == '$') root = &folders.localSettings;
  if (path[0] == '#') root = &folders.serverPlayerFiles;
  // The order of the tests matters: an empty path has no root and stops before path[1] is read,
  // and "$" alone stops before path + 2 is used. With localSettings "C:\s",
  // "$\players\ann\face.taa" becomes "C:\s\players\ann\face.taa".
  if (!root || root->empty() || path[1] != '\\' || !IsSafeRelativePath(path + 2)) return false;
  out = *root + "\\" + (path + 2);
  return true;
}

void SplitIntoFileSegments(const uint8_t* data, int32_t size, const char* destination, int32_t type,
                           AutoArray<Ref<NetworkMessageTransferFile>>& out) {
  // Rounds up: 1000 bytes give (1000 + 461) / 462 = 3 segments, at offsets 0, 462 and 924, the
  // last one holding 76 bytes.
  const int32_t count = size > 0 ? (size + kFileSegmentSize - 1) / kFileSegmentSize : 0;
  out.Resize(count);
  for (int32_t k = 0; k < count; k++) {
    Ref<NetworkMessageTransferFile> segment(new NetworkMessageTransferFile(type));
    segment->path = RStringCT(destination ? destination : "");
    // Each segment repeats the totals, so the receiver can open its entry from whichever segment
    // arrives first.
    segment->totSize = size;
    segment->offset = k * kFileSegmentSize;
    segment->totSegments = count;
    segment->curSegment = k;
    const int32_t length = size - segment->offset < kFileSegmentSize ? size - segment->offset : kFileSegmentSize;
    segment->data.Resize(length);
    std::memcpy(segment->data.Data(), data + segment->offset, static_cast<size_t>(length));
    out[k] = segment;
  }
}

bool PrepareFileSegments(AutoArray<Ref<NetworkMessageTransferFile>>& out, const char* destination,
                         const char* source, int32_t maxSize, int32_t type) {
  std::vector<uint8_t> bytes;
  // On failure the array is emptied, so segments left from an earlier call cannot be sent by
  // mistake. An empty source counts as success with no segments.
  if (!source || !ReadSessionFile(source, maxSize, bytes)) {
    out.Clear();
    return false;
  }
  SplitIntoFileSegments(bytes.data(), static_cast<int32_t>(bytes.size()), destination, type, out);
  return true;
}

bool SendFile(FileSegmentSink& sink, int to, const char* destination, const char* source, int32_t maxSize,
              int32_t type) {
  AutoArray<Ref<NetworkMessageTransferFile>> segments;
  // The source is read and split completely before the first send, so an unreadable or oversized
  // file puts no segment on the way.
  if (!PrepareFileSegments(segments, destination, source, maxSize, type)) return false;
  for (int k = 0; k < segments.Size(); k++) sink.SendSegment(to, *segments[k]);
  return true;
}

namespace {

// One player file to one player: copied for the host's own player, else sent.
bool DeliverPlayerFile(FileSegmentSink& sink, int to, bool toHostsOwnPlayer, const std::string& source,
                       const std::string& destination, const ReceivedFileFolders& folders, int32_t maxSize) {
  if (!toHostsOwnPlayer) return SendFile(sink, to, destination.c_str(), source.c_str(), maxSize);
  std::string target;
  // The local copy obeys the same destination rule as a file list entry, so the host's own player
  // gets the file where a remote client would put it.
  if (!ResolveUnderLocalSettings(destination.c_str(), folders, target)) return false;
  CreatePath(target.c_str());
  return CopyFileContent(source.c_str(), target.c_str());
}

}  // namespace

int SendPlayerFace(FileSegmentSink& sink, int to, bool toHostsOwnPlayer, const RStringCT& playerName,
                   const std::string& playerFolder, const ReceivedFileFolders& folders, int32_t maxSize) {
  // The encoded name must be formed just as in BuildPlayerFileList and DeleteCustomFiles;
  // otherwise the files would land in a folder that the later deletion does not find.
  const std::string destination = std::string("$\\players\\") + EncodeFileName(playerName.CStr()).CStr() + "\\";
  for (const char* file : {"face.taa", "face.jpg"}) {
    const std::string source = playerFolder + "\\" + file;
    if (!platform::FileExists(source)) continue;
    // The first file that exists decides the result: when "face.taa" is present but cannot be
    // delivered, the answer is 0 and "face.jpg" is not tried.
    return DeliverPlayerFile(sink, to, toHostsOwnPlayer, source, destination + file, folders, maxSize) ? 1 : 0;
  }
  return 0;
}

int SendPlayerSounds(FileSegmentSink& sink, int to, bool toHostsOwnPlayer, const RStringCT& playerName,
                     const std::string& playerFolder, const ReceivedFileFolders& folders, int32_t maxSize) {
  const std::string destination =
      std::string("$\\players\\") + EncodeFileName(playerName.CStr()).CStr() + "\\sound\\";
  std::vector<platform::FolderEntry> sounds;
  if (!platform::ListFolder(playerFolder + "\\sound\\*.*", &sounds)) return 0;
  int delivered = 0;
  for (const platform::FolderEntry& sound : sounds) {
    // Subfolders are skipped, and a name that fails the path check is left out. A sound that
    // cannot be delivered lowers the count but does not stop the rest.
    if (sound.isFolder || !IsSafeRelativePath(sound.name.c_str())) continue;
    const std::string source = playerFolder + "\\sound\\" + sound.name;
    if (DeliverPlayerFile(sink, to, toHostsOwnPlayer, source, destination + sound.name, folders, maxSize)) delivered++;
  }
  return delivered;
}

int FileSegmentReceiver::ReceiveFileSegment(const NetworkMessageTransferFile& segment, int32_t maxSize) {
  const char* path = segment.path.CStr();
  // The peer's numbers are widened to 64 bits first, so the sums and products below cannot
  // overflow and slip past the checks.
  const int64_t totSize = segment.totSize;
  const int64_t length = segment.data.Size();
  const int64_t offset = segment.offset;
  // For 1000 bytes only a count of 3 agrees. A size of 0 would need 0 segments and is therefore
  // refused, which matches a sender that sends none for an empty file.
  const bool totalsAgree = segment.totSegments >= 1 && totSize >= 0 && totSize <= maxSize &&
                           segment.totSegments == (totSize + kFileSegmentSize - 1) / kFileSegmentSize;
  const int64_t ownOffset = static_cast<int64_t>(segment.curSegment) * kFileSegmentSize;
  // In a file of 1000 bytes, index 2 must come with offset 924 and exactly 76 bytes. This bounds
  // the memcpy below, since the range then lies inside totSize.
  const bool ownBytes = segment.curSegment >= 0 && segment.curSegment < segment.totSegments && offset == ownOffset &&
                        offset + length <= totSize &&
                        length == (totSize - offset < kFileSegmentSize ? totSize - offset : kFileSegmentSize);
  std::string target;
  const bool memory = IsMissionInMemoryTarget(path);
  if (!totalsAgree || !ownBytes || (!memory && !ResolveReceivedPath(path, folders_, target))) {
    LogMessage("File segment %d of \"%s\" refused (size %d, offset %d, %d bytes, %d segments)", segment.curSegment,
               path, segment.totSize, segment.offset, static_cast<int>(length), segment.totSegments);
    return kSegmentRefused;
  }

  Pending* file = nullptr;
  // Paths match without regard to letter case, so two spellings of one destination fill the same
  // entry.
  for (Pending& p : pending_) {
    if (CompareNoCase(p.path.CStr(), path) == 0) file = &p;
  }
  // The flags and the buffer were sized from the first segment's totals; a later segment with
  // other totals could index beyond them.
  if (file && (file->totSize != segment.totSize || file->totSegments != segment.totSegments)) {
    LogMessage("File segment %d of \"%s\" refused: the file was announced with %d bytes", segment.curSegment, path,
               file->totSize);
    return kSegmentRefused;
  }
  if (!file && static_cast<int>(pending_.size()) >= kMaxPendingFiles) {
    LogMessage("File segment %d of \"%s\" refused: %d files are pending", segment.curSegment, path,
               kMaxPendingFiles);
    return kSegmentRefused;
  }
  if (!file) {
    // The files pending together hold at most one file's allowance: each takes its whole size
    // at its first segment, so a sender's first segments alone cannot claim more.
    int64_t pendingBytes = 0;
    // With a limit of 1000000 and 600000 bytes pending, a new file of 400000 is taken and one of
    // 400001 refused. Segments of files already pending skip this test.
    for (const Pending& p : pending_) pendingBytes += p.totSize;
    if (pendingBytes + totSize > maxSize) {
      LogMessage("File segment %d of \"%s\" refused: %lld bytes of files are pending", segment.curSegment, path,
                 static_cast<long long>(pendingBytes));
      return kSegmentRefused;
    }
  }
  if (!file) {
    Pending p;
    p.path = segment.path;
    p.target = target;
    p.totSize = segment.totSize;
    p.totSegments = segment.totSegments;
    p.received.assign(static_cast<size_t>(segment.totSegments), 0);
    p.bytes.assign(static_cast<size_t>(segment.totSize), 0);
    pending_.push_back(std::move(p));
    // The pointer is taken after push_back, which may move the entries.
    file = &pending_.back();
  }
  // Completion is judged by these flags, so a repeated segment merely rewrites its own range and
  // cannot complete the file early.
  file->received[static_cast<size_t>(segment.curSegment)] = 1;
  if (length > 0) std::memcpy(file->bytes.data() + offset, segment.data.Data(), static_cast<size_t>(length));
  file->bytesReceived += length;
  for (uint8_t flag : file->received) {
    if (!flag) return kFileIncomplete;
  }

  // The entry is moved out and erased before anything is written, so a failed write leaves nothing
  // pending and a resend starts afresh. The pointer must not be used after the erase.
  Pending done = std::move(*file);
  pending_.erase(pending_.begin() + (file - pending_.data()));
  if (memory) {
    missionFile_ = std::move(done.bytes);
    return kFileComplete;
  }
  if (!WriteSessionFile(done.target, done.bytes)) {
    LogMessage("Cannot write the received file %s", done.target.c_str());
    return kFileWriteFailed;
  }
  return kFileComplete;
}

void BuildPlayerFileList(const PlayerFilesOwner& player, const std::string& playerFolder,
                         const std::string& squadFolder, AutoArray<PlayerFileEntry>& out) {
  out.Clear();
  const CRCCalculator crc;
  // Player files are pictures and short sounds.
  constexpr int64_t kMaxPlayerFile = 64 << 20;
  // Reads the source whole for its checksum and tells whether an entry was added; the face lookup
  // below uses that answer to fall back from "face.taa" to "face.jpg".
  const auto add = [&](const std::string& source, const std::string& destination) {
    std::vector<uint8_t> bytes;
    if (!ReadSessionFile(source, kMaxPlayerFile, bytes)) return false;
    PlayerFileEntry entry;
    entry.destination = RStringCT(destination.c_str());
    entry.source = source;
    entry.crc = crc.CRC(bytes.data(), static_cast<int>(bytes.size()));
    entry.size = static_cast<int32_t>(bytes.size());
    out.Add(entry);
    return true;
  };
  if (player.hasSquad && player.squadPicture.GetLength() > 0) {
    const std::string rest = std::string(player.squadNick.CStr()) + "\\" + player.squadPicture.CStr();
    // Nick and picture are checked as one path before the picture name is joined to the squad
    // folder, so the check covers both the source and the destination.
    if (IsSafeRelativePath(rest.c_str())) {
      add(squadFolder + "\\" + player.squadPicture.CStr(), "$\\squads\\" + rest);
    }
  }
  const std::string safeName = EncodeFileName(player.name.CStr()).CStr();
  // Without a usable folder name neither face nor sounds are listed, but a squad picture added
  // above stays.
  if (!IsSafeRelativePath(safeName.c_str())) return;
  const std::string destination = "$\\players\\" + safeName + "\\";
  if (CompareNoCase(player.face.CStr(), "custom") == 0) {
    if (!add(playerFolder + "\\face.taa", destination + "face.taa")) add(playerFolder + "\\face.jpg", destination + "face.jpg");
  }
  std::vector<platform::FolderEntry> sounds;
  if (platform::ListFolder(playerFolder + "\\sound\\*.*", &sounds)) {
    for (const platform::FolderEntry& sound : sounds) {
      if (sound.isFolder || !IsSafeRelativePath(sound.name.c_str())) continue;
      add(playerFolder + "\\sound\\" + sound.name, destination + "sound\\" + sound.name);
    }
  }
}

void FillCustomFileList(int32_t player, const RStringCT& name, const AutoArray<PlayerFileEntry>& files,
                        NetworkMessageCustomFileList& out) {
  out.player = player;
  out.name = name;
  out.fileList.Clear();
  for (int k = 0; k < files.Size(); k++) {
    Ref<NetworkMessageCustomFile> entry(new NetworkMessageCustomFile());
    entry->dst = files[k].destination;
    // The checksum travels as a signed number with the same bits, 0xFFFFFFFF as -1, and
    // CollectWantedCustomFiles casts it back before comparing.
    entry->crc = static_cast<int32_t>(files[k].crc);
    entry->len = files[k].size;
    out.fileList.Add(Ref<NetworkMessage>(entry.GetRef()));
  }
}

void CollectWantedCustomFiles(const NetworkMessageCustomFileList& list, const ReceivedFileFolders& folders,
                              NetworkMessageCustomFilesWanted& out) {
  out.player = list.player;
  out.filesWanted.Clear();
  const CRCCalculator crc;
  for (int k = 0; k < list.fileList.Size(); k++) {
    const NetworkMessage* record = list.fileList[k].GetRef();
    std::string local;
    // The record type must be confirmed before the static_cast below. Skipped entries still use up
    // their index, so the answer keeps pointing at the right places in the sender's list.
    if (!record || record->GetNetworkMessageType() != NMTCustomFile) {
      LogMessage("File list of player %d: entry %d is no file", list.player, k);
      continue;
    }
    const auto& entry = static_cast<const NetworkMessageCustomFile&>(*record);
    if (!ResolveUnderLocalSettings(entry.dst.CStr(), folders, local)) {
      LogMessage("File list of player %d: destination \"%s\" refused", list.player, entry.dst.CStr());
      continue;
    }
    std::vector<uint8_t> bytes;
    // The announced length doubles as the read limit. For a length of 1000, a local file of 1200
    // bytes is rejected unread, one of 800 fails the size comparison, and only an equal size
    // reaches the checksum.
    const bool same = entry.len >= 0 && ReadSessionFile(local, entry.len, bytes) &&
                      static_cast<int64_t>(bytes.size()) == entry.len &&
                      crc.CRC(bytes.data(), static_cast<int>(bytes.size())) == static_cast<uint32_t>(entry.crc);
    if (!same) out.filesWanted.Add(k);
  }
}

int DeleteCustomFiles(const NetworkMessageDeleteCustomFiles& message, const ReceivedFileFolders& folders) {
  int deleted = 0;
  for (int k = 0; k < message.list.Size(); k++) {
    // An empty name identifies no player, and its destination could be the folder that the players
    // share.
    if (message.list[k].GetLength() == 0) continue;
    const std::string destination = std::string("$\\players\\") + EncodeFileName(message.list[k].CStr()).CStr();
    std::string folder;
    if (!ResolveUnderLocalSettings(destination.c_str(), folders, folder) || folder.size() <= 8) continue;
    // A folder that could be emptied only in part is not counted, though the files already removed
    // stay removed.
    if (platform::FolderExists(folder) && DeletePlayerFolderTree(folder, 0)) deleted++;
  }
  return deleted;
}
