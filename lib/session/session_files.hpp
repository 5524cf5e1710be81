#pragma once

// Files between the machines of a session: a file travels as numbered segments of at most 462
// bytes (NMTTransferFile and its kin), the receiver gathers them per destination path and
// writes the file once every segment has arrived; a player's own files (squad picture, custom
// face, sounds) are listed by the server, and each client asks for those it lacks and deletes
// them when their player leaves.
//
// Destinations from peers are checked before anything is kept: "$\..." (the receiver's local
// settings folder) and "#\..." (the server's folder of player files) with a remainder that stays
// below that folder, the mission-cache target itself, or "." (the mission file in memory).
//
// Main thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "net/messages/session_message_records.hpp"

// The folders that received destinations resolve to. An empty folder accepts no destination of
// its prefix.
struct ReceivedFileFolders {
  std::string localSettings;      // "$"
  std::string serverPlayerFiles;  // "#"
  std::string missionCacheTarget; // accepted as it stands (letter case ignored); empty for none
};

// The local file of a received destination: "$\" or "#\" with a remainder that passes the safe
// relative path check, or the mission-cache target. False (out untouched) for anything else,
// "." included.
bool ResolveReceivedPath(const char* path, const ReceivedFileFolders& folders, std::string& out);

// The segment records of `size` bytes for the destination (the array replaced): (size + 461) /
// 462 records of the given transfer type, none for no bytes.
void SplitIntoFileSegments(const uint8_t* data, int32_t size, const char* destination, int32_t type,
                           AutoArray<Ref<NetworkMessageTransferFile>>& out);
// The same for the bytes of a source file; false (the array emptied) when it cannot be read or
// is larger than `maxSize`.
bool PrepareFileSegments(AutoArray<Ref<NetworkMessageTransferFile>>& out, const char* destination,
                         const char* source, int32_t maxSize, int32_t type = NMTTransferFile);

// Where a component's segments go: one guaranteed message to one player.
class FileSegmentSink {
public:
  virtual ~FileSegmentSink() = default;
  virtual void SendSegment(int to, const NetworkMessageTransferFile& segment) = 0;
};
// Sends the segments of the source file to the player (none for an empty file); false when the
// source cannot be read or is larger than `maxSize`.
bool SendFile(FileSegmentSink& sink, int to, const char* destination, const char* source, int32_t maxSize,
              int32_t type = NMTTransferFile);

// What ReceiveFileSegment answers.
enum FileSegmentResult : int {
  kSegmentRefused = -2,  // the segment was not taken (one report line); nothing was written
  kFileWriteFailed = -1, // the file was complete, but writing it failed (the entry is gone)
  kFileIncomplete = 0,
  kFileComplete = 1,
};

// The files being received, one per destination path; at most this many at once.
constexpr int kMaxPendingFiles = 256;
class FileSegmentReceiver {
public:
  explicit FileSegmentReceiver(ReceivedFileFolders folders) : folders_(std::move(folders)) {}

  // Takes one segment. A segment is refused unless totSegments is at least 1 and equals
  // (totSize + 461) / 462, totSize is at most `maxSize`, the segment index is below the count,
  // the bytes are the segment's own (at its index times 462, all of them up to the file's end)
  // and the destination resolves (above) or is "."; a segment of a file already pending must
  // name the same totals, and a new file is refused while kMaxPendingFiles are pending or when
  // the pending files' sizes with its own would pass `maxSize`. A complete file goes to its path
  // (its folders made) or, for ".", into the mission file in memory.
  int ReceiveFileSegment(const NetworkMessageTransferFile& segment, int32_t maxSize);

  // The last file received for ".".
  const std::vector<uint8_t>& MissionFileInMemory() const { return missionFile_; }
  int PendingCount() const { return static_cast<int>(pending_.size()); }

private:
  struct Pending {
    RStringCT path;
    std::string target;  // the resolved file; empty for "."
    int32_t totSize = 0;
    int32_t totSegments = 0;
    std::vector<uint8_t> received;  // one flag per segment
    std::vector<uint8_t> bytes;
    int64_t bytesReceived = 0;
  };

  ReceivedFileFolders folders_;
  std::vector<Pending> pending_;
  std::vector<uint8_t> missionFile_;
};

// The file of a player as the server holds it: where the receivers put it, where it lies here,
// its checksum and size.
struct PlayerFileEntry {
  RStringCT destination;
  std::string source;
  uint32_t crc = 0;
  int32_t size = 0;
};

// What the list of a player's files is built from.
struct PlayerFilesOwner {
  RStringCT name;           // the player's name (the destinations use its file-name-safe form)
  RStringCT face;           // "custom" (any letter case) for a face file of the player's own
  bool hasSquad = false;
  RStringCT squadNick;
  RStringCT squadPicture;
};

// The player's files, in this order: the squad picture (from `squadFolder`), the face ("face.taa",
// else "face.jpg", from `playerFolder`) and every file of `playerFolder`\sound (the list
// replaced). Names that would leave their folder and files that cannot be read are left out.
void BuildPlayerFileList(const PlayerFilesOwner& player, const std::string& playerFolder,
                         const std::string& squadFolder, AutoArray<PlayerFileEntry>& out);
// A player's face ("face.taa", else "face.jpg", from `playerFolder`) or every sound file of it,
// to one player: copied into place under `folders.localSettings` when the receiver is the host's
// own player, else sent as segments to the "$" destination of the list. The number of files
// sent or copied.
int SendPlayerFace(FileSegmentSink& sink, int to, bool toHostsOwnPlayer, const RStringCT& playerName,
                   const std::string& playerFolder, const ReceivedFileFolders& folders, int32_t maxSize);
int SendPlayerSounds(FileSegmentSink& sink, int to, bool toHostsOwnPlayer, const RStringCT& playerName,
                     const std::string& playerFolder, const ReceivedFileFolders& folders, int32_t maxSize);
// The list as the server sends it.
void FillCustomFileList(int32_t player, const RStringCT& name, const AutoArray<PlayerFileEntry>& files,
                        NetworkMessageCustomFileList& out);

// A client's answer to a received file list: the indexes of the entries whose destination it
// lacks, or holds with another size or checksum. An entry that is no file entry or whose
// destination does not resolve under "$\" is left out with a report line.
void CollectWantedCustomFiles(const NetworkMessageCustomFileList& list, const ReceivedFileFolders& folders,
                              NetworkMessageCustomFilesWanted& out);
// Deletes, for each non-empty name, the folder "$\players\" + the name's file-name-safe form
// with everything in it. The number of folders deleted.
int DeleteCustomFiles(const NetworkMessageDeleteCustomFiles& message, const ReceivedFileFolders& folders);
