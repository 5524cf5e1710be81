#pragma once

// Small routines the network session's client, manager and server share: the administrator
// chat command names, the texts of NAT negotiation results and voice connection kinds, the
// paths of transferred files, the custom files a player still needs, and list look-ups.
//
// Trust: names of transferred files come from other players. A "$\" name lands in the local
// settings folder, a "#\" name in the session's temporary folder, any other name below the
// working folder; each must pass IsSafeRelativePath (relative, "\" separators, no "..", no
// drive or "/"), else it is refused with one report line. Player names become folder names
// only through EncodeFileName.
//
// Disk paths built here use "/" between components (Linux). Main thread only, except the
// download bodies, which run on their worker threads.

#include <cstdint>
#include <string>
#include <vector>

struct NetworkPlayerIdentity;

// The administrator chat command with exactly `length` characters equal to `text` ignoring
// case ("login" 0 ... "unlock" 16); -1 when none.
int FindChatCommand(const char* text, int length);

// The report line of a NAT negotiation result (0, 1, 2, 4); nothing for other codes.
void ReportNatNegResult(int code);
// "Direct" (1), "NAT" (2), "* BAD VALUE *" otherwise.
const char* ConnectionKindName(int kind);

// The session's temporary folder: the local settings folder + "/Tmp" + the session's port, or
// "Tmp" + port (relative) without a local settings folder.
std::string GetTempFolder();
// The folder of cached multiplayer missions: the local settings folder (created when missing)
// + "/MPMissionsCache/", or "MPMissionsCache/".
std::string GetMPMissionsCacheFolder();
// Appends `text` to "mpStatistics.log" in the local settings folder; nothing without one.
void AppendMPStatistics(const std::string& text);
// The CRC-32/BZIP2 of a file's bytes (polynomial 0x04C11DB7 most significant bit first, start
// 0xFFFFFFFF, complemented), read in 64 KiB blocks; 0 for a file that cannot be opened or read.
uint32_t FileChecksum(const std::string& path);
// The file opens for reading.
bool TransferFileExists(const std::string& path);
// The file's size, or 2147483647 when it cannot be examined (or is larger).
int32_t TransferFileSize(const std::string& path);

// The disk path of a transferred file's name: "$\rest" below the local settings folder (just
// "rest" without one), "#\rest" below GetTempFolder(), any other name below the working folder;
// the empty name stays empty. False, reported and `path` untouched, for a name that would leave
// its folder.
bool ExpandTransferPath(const std::string& name, std::string& path);
// `path` begins (case ignored) with GetTempFolder() + "/players/" + EncodeFileName(player) + "/"
// and what follows stays inside that folder.
bool IsInPlayerFolder(const std::string& path, const std::string& player);
// `path` without that prefix when IsInPlayerFolder, else unchanged.
std::string StripPlayerFolder(const std::string& path, const std::string& player);

// A file another player announced: its path ("dst"), content CRC-32 ("crc") and size ("len").
struct CustomFileEntry {
  std::string dst;
  uint32_t crc = 0;
  int32_t len = 0;
};
// Appends to `wanted` the index of every entry whose file is not present here with that size
// and CRC. An entry whose path is refused is not wanted (it is never written either).
void CollectWantedCustomFiles(const std::vector<CustomFileEntry>& entries, std::vector<int>& wanted);

// The `player` of the first identity whose name equals `text` ignoring case; else the first
// whose number (`playerid`) equals the text's leading integer; else 1.
int FindPlayerByNameOrNumber(const std::vector<NetworkPlayerIdentity>& identities, const std::string& text);

// Splits off the first word: with a blank, the part before the first blank is returned and
// `text` keeps the part after it; otherwise the whole text is returned and `text` emptied.
std::string SplitFirstWord(std::string& text);

// A player to send voice to: the identity's four voice address words, its player id and the
// paths (0x80 radio, 0x40 direct).
struct VoiceTargetRecord {
  uint32_t address[4] = {0, 0, 0, 0};
  int32_t dpnid = 0;
  uint8_t flags = 0;
};
// For each record of `from`: a record of `into` with the same dpnid gains its flags, otherwise
// the record is appended.
void MergeVoiceTargets(const std::vector<VoiceTargetRecord>& from, std::vector<VoiceTargetRecord>& into);

// Background downloads over http or https only, with a body cap and time-outs.
struct DownloadToFileRunnable {
  std::string url;
  std::string fileName;  // a disk path the session chose (never a peer's text)
  uint64_t maxBytes = 64u * 1024u * 1024u;
  uint32_t timeoutMs = 120000;
  bool ok = false;
};
struct DownloadToMemRunnable {
  std::string url;
  uint64_t maxBytes = 16u * 1024u * 1024u;
  uint32_t timeoutMs = 120000;
  std::vector<uint8_t> buffer;  // empty after a failure
  bool ok = false;
};
// Downloads the URL into the file; the file is deleted when the download fails. Returns 0.
int DownloadToFile(DownloadToFileRunnable& task);
// Replaces the task's buffer with the downloaded bytes (empty on failure).
void DownloadToMemory(DownloadToMemRunnable& task);
