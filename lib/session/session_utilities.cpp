/*
 * Supports the session with chat command look-up, transfer paths, file checks, player look-up and
 * downloads. Names of transferred files go through ExpandTransferPath, which checks them before
 * JoinChecked turns them into disk paths. CollectWantedCustomFiles builds on that, comparing size
 * first and content second to decide what must still be fetched. The temporary folder depends on
 * the session's port, and the player folders lie below it, so their paths are only comparable
 * while the port stays the same. Downloads report their outcome through the task's ok field.
 */
#include "session/session_utilities.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/report_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/crc_calculator.hpp"
#include "core/strings/rstring.hpp"
#include "platform/http/http.hpp"
#include "platform/os/file.hpp"
#include "session/network_server.hpp"

namespace {

// A command's code is its position here, so an entry inserted in the middle renumbers all that
// follow. The names must be lower case, because FindChatCommand folds only the typed text.
const char* const kChatCommands[] = {"login",   "logout",  "kick",  "restart", "mission", "missions",
                                     "shutdown", "reassign", "monitor", "userlist", "vote",  "admin",
                                     "init",    "debug",   "exec",  "lock",    "unlock"};

// Folds ASCII letters only and does not depend on the locale; bytes of UTF-8 sequences pass
// unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); i++) {
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  }
  return true;
}

// The local settings folder without a trailing separator; false when there is none.
bool LocalSettingsFolder(std::string& folder) {
  char buffer[1024];
  // An empty path counts as no folder; otherwise the joined names would start at the root of the
  // disk.
  if (!GetLocalSettingsDirectory(buffer, sizeof(buffer)) || buffer[0] == 0) return false;
  folder = buffer;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return true;
}

// A checked bank-style relative name ("a\b") as a disk path below `folder` ("" for the working
// folder).
std::string JoinChecked(const std::string& folder, const std::string& relative) {
  std::string out = folder;
  // Without a folder no separator is written, so the result stays relative: "a\b" becomes "a/b",
  // not "/a/b".
  if (!out.empty()) out += '/';
  for (char c : relative) out += c == '\\' ? '/' : c;
  return out;
}

// Returns false so that a caller can report and fail in one statement.
bool RefuseTransferPath(const std::string& name) {
  ReportMessage("Transfer path \"%s\" refused: it would leave its folder", name.c_str());
  return false;
}

// The closing "/" matters to the prefix test: without it the folder of player "ab" would also
// match that of "abc".
std::string PlayerFolderPrefix(const std::string& player) {
  return GetTempFolder() + "/players/" + EncodeFileName(player.c_str()).CStr() + "/";
}

}  // namespace

int FindChatCommand(const char* text, int length) {
  if (!text || length <= 0) return -1;
  for (int code = 0; code < static_cast<int>(sizeof(kChatCommands) / sizeof(kChatCommands[0])); code++) {
    const char* name = kChatCommands[code];
    // Lengths are compared first, so "mission" (7) cannot match "missions" (8), and the loop below
    // stays inside both texts. The typed text needs no terminator.
    if (static_cast<int>(std::strlen(name)) != length) continue;
    int i = 0;
    while (i < length && Lower(text[i]) == name[i]) i++;
    if (i == length) return code;
  }
  return -1;
}

void ReportNatNegResult(int code) {
  switch (code) {
    case 0: LogMessage("NAT Negotiation completed"); return;
    case 1: LogMessage("NAT Negotiation failed - partner not found"); return;
    case 2: LogMessage("NAT Negotiation failed - unable to communicate with the server"); return;
    case 4: LogMessage("NAT Negotiation failed - unknown error"); return;
    default: return;
  }
}

const char* ConnectionKindName(int kind) {
  switch (kind) {
    case 1: return "Direct";
    case 2: return "NAT";
    default: return "* BAD VALUE *";
  }
}

// With port 5000 the last component is "Tmp5000", so sessions on different ports use different
// folders. The folder is not created here, and the result has no trailing separator, unlike the
// missions cache path.
std::string GetTempFolder() {
  const std::string name = "Tmp" + std::to_string(GetNetworkPort());
  std::string folder;
  if (!LocalSettingsFolder(folder)) return name;
  return folder + "/" + name;
}

std::string GetMPMissionsCacheFolder() {
  std::string folder;
  if (!LocalSettingsFolder(folder)) return "MPMissionsCache/";
  platform::CreateFolders(folder);
  return folder + "/MPMissionsCache/";
}

void AppendMPStatistics(const std::string& text) {
  std::string folder;
  if (!LocalSettingsFolder(folder)) return;
  platform::CreateFolders(folder);
  platform::FileHandle file;
  if (!file.OpenForAppend(folder + "/mpStatistics.log")) return;
  file.Write(text.data(), text.size());
}

bool TransferFileExists(const std::string& path) {
  platform::FileHandle file;
  return file.OpenForRead(path);
}

int32_t TransferFileSize(const std::string& path) {
  // The largest int stands for a missing file, so it cannot be taken for an empty one, whose size
  // is 0.
  if (!platform::FileExists(path)) return INT32_MAX;
  const int64_t size = platform::GetFileSize(path);
  if (size < 0 || size > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(size);
}

bool ExpandTransferPath(const std::string& name, std::string& path) {
  // An empty name succeeds with an empty path, so callers must test for that before opening
  // anything.
  if (name.empty()) {
    path.clear();
    return true;
  }
  if (name[0] == '$' || name[0] == '#') {
    // Only "$\rest" and "#\rest": the prefix stands for a folder, the rest lies below it.
    if (name.size() < 3 || name[1] != '\\') return RefuseTransferPath(name);
    // Drops the two prefix characters: "#\a\b" leaves "a\b", which ends up as "/a/b" below the
    // temporary folder. The check runs on this rest, since the prefix itself is no folder name.
    const std::string rest = name.substr(2);
    if (!IsSafeRelativePath(rest.c_str())) return RefuseTransferPath(name);
    std::string folder;
    if (name[0] == '#') folder = GetTempFolder();
    else if (!LocalSettingsFolder(folder)) folder.clear();
    path = JoinChecked(folder, rest);
    return true;
  }
  if (!IsSafeRelativePath(name.c_str())) return RefuseTransferPath(name);
  path = JoinChecked(std::string(), name);
  return true;
}

bool IsInPlayerFolder(const std::string& path, const std::string& player) {
  const std::string prefix = PlayerFolderPrefix(player);
  if (!StartsWithNoCase(path, prefix)) return false;
  // The matching prefix alone is not enough, since "../" could follow it. The rest is rewritten
  // with "\" because that is the separator IsSafeRelativePath expects.
  std::string rest = path.substr(prefix.size());
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  return IsSafeRelativePath(rest.c_str());
}

std::string StripPlayerFolder(const std::string& path, const std::string& player) {
  if (!IsInPlayerFolder(path, player)) return path;
  // Cutting by the prefix's length is right even when the letter case differs, because the match
  // was made byte for byte.
  return path.substr(PlayerFolderPrefix(player).size());
}

uint32_t FileChecksum(const std::string& path) {
  static const CRCCalculator crc;
  platform::FileHandle file;
  // 0 is also the result for an empty file, as the untouched start value 0xFFFFFFFF complements to
  // 0. A caller that must tell the cases apart needs TransferFileExists.
  if (!file.OpenForRead(path)) return 0;
  std::vector<uint8_t> block(0x10000);
  uint32_t reg = 0xFFFFFFFFu;
  for (;;) {
    const int64_t got = file.Read(block.data(), block.size());
    if (got < 0) return 0;
    if (got == 0) break;
    reg = crc.Continue(reg, block.data(), static_cast<int>(got));
  }
  return ~reg;
}

void CollectWantedCustomFiles(const std::vector<CustomFileEntry>& entries, std::vector<int>& wanted) {
  static const CRCCalculator crc;
  for (size_t i = 0; i < entries.size(); i++) {
    const CustomFileEntry& entry = entries[i];
    std::string path;
    if (!ExpandTransferPath(entry.dst, path) || path.empty()) continue;
    bool present = false;
    // The cheap size comparison spares reading files that cannot match. A missing file reports
    // 2147483647; should an entry announce that very length, opening the file still fails below.
    if (entry.len >= 0 && TransferFileSize(path) == entry.len) {
      platform::FileHandle file;
      if (file.OpenForRead(path)) {
        // In blocks: the size is the local file's, but may be large.
        uint8_t block[65536];
        uint32_t reg = 0xFFFFFFFFu;
        int64_t left = entry.len;
        while (left > 0) {
          const size_t want = left < static_cast<int64_t>(sizeof(block)) ? static_cast<size_t>(left) : sizeof(block);
          // A short read leaves left above 0, so a file that shrank meanwhile counts as not
          // present. For 100000 bytes the reads are 65536 and 34464.
          if (file.Read(block, want) != static_cast<int64_t>(want)) break;
          reg = crc.Continue(reg, block, static_cast<int>(want));
          left -= static_cast<int64_t>(want);
        }
        present = left == 0 && ~reg == entry.crc;
      }
    }
    if (!present) wanted.push_back(static_cast<int>(i));
  }
}

int FindPlayerByNameOrNumber(const std::vector<NetworkPlayerIdentity>& identities, const std::string& text) {
  // All names are tried before any number, so a player named "12" is found ahead of the player
  // whose number is 12.
  for (const NetworkPlayerIdentity& identity : identities) {
    if (CompareNoCase(identity.name.c_str(), text.c_str()) == 0) return identity.player;
  }
  const long number = std::strtol(text.c_str(), nullptr, 10);
  // long has 64 bits on Linux. Clamping keeps 4294967298 from wrapping to 2 and selecting that
  // player.
  const int value = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int>(number);
  for (const NetworkPlayerIdentity& identity : identities) {
    if (identity.playerid == value) return identity.player;
  }
  return 1;
}

std::string SplitFirstWord(std::string& text) {
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) {
    std::string word;
    word.swap(text);
    return word;
  }
  std::string word = text.substr(0, blank);
  // Removes exactly one blank: "kick  bob" leaves " bob", and a text that starts with a blank
  // yields an empty word.
  text.erase(0, blank + 1);
  return word;
}

void MergeVoiceTargets(const std::vector<VoiceTargetRecord>& from, std::vector<VoiceTargetRecord>& into) {
  for (const VoiceTargetRecord& record : from) {
    bool merged = false;
    // Records appended earlier in this call are searched too, so duplicates within from also
    // merge. Flags 0x80 and 0x40 become 0xC0, and the address already stored is kept.
    for (VoiceTargetRecord& existing : into) {
      if (existing.dpnid == record.dpnid) {
        existing.flags = static_cast<uint8_t>(existing.flags | record.flags);
        merged = true;
        break;
      }
    }
    if (!merged) into.push_back(record);
  }
}

int DownloadToFile(DownloadToFileRunnable& task) {
  task.ok = false;
  platform::HttpGetOptions options;
  options.maxBodyBytes = task.maxBytes;
  options.totalTimeoutMs = task.timeoutMs;
  {
    platform::FileHandle file;
    if (file.OpenForWrite(task.fileName)) {
      const platform::HttpResult result = platform::HttpGet(task.url, options, [&file](const uint8_t* data, size_t size) {
        return file.Write(data, size) == static_cast<int64_t>(size);
      });
      task.ok = result == platform::HttpResult::Ok;
    }
  }
  // Runs after the block above has ended the handle's life, so a partial file is not deleted while
  // this function still holds it open.
  if (!task.ok) platform::DeleteFile(task.fileName);
  return 0;
}

void DownloadToMemory(DownloadToMemRunnable& task) {
  task.buffer.clear();
  task.ok = false;
  platform::HttpGetOptions options;
  options.maxBodyBytes = task.maxBytes;
  options.totalTimeoutMs = task.timeoutMs;
  // Bytes gather in a local buffer and reach the task only after success, so a broken transfer
  // leaves no partial data there.
  std::vector<uint8_t> body;
  const platform::HttpResult result = platform::HttpGet(task.url, options, [&body](const uint8_t* data, size_t size) {
    body.insert(body.end(), data, data + size);
    return true;
  });
  if (result != platform::HttpResult::Ok) return;
  task.buffer.swap(body);
  task.ok = true;
}
