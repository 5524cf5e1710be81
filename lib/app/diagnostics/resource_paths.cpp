/*
 * One process-wide state holds the player, campaign, mission and world names, and the directory
 * functions join them into folders on each call, so a setter takes effect at once. FindPicture and
 * FindScript first refuse names that could leave the data folders, then try the candidates from
 * the mission's folder outwards and return the first that exists. EncodeFileName and
 * DecodeFileName convert between free text and file names, and the profile path uses the encoded
 * player name.
 */
#include "app/diagnostics/resource_paths.hpp"

#include <cstring>
#include <string>

#include "app/product_file.hpp"
#include "app/profile_folders.hpp"
#include "config/files/param_file.hpp"
#include "platform/os/file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/strings/path_utils.hpp"

namespace {

// The folder values are joined as they stand, with no separator added between them, so each
// non-empty one must bring its own trailing "\".
struct ResourcePathState {
  RStringCT playerName;
  RStringCT missionParameters;
  RStringCT missionName;
  RStringCT campaignFolder;
  bool campaignInUserDirectory = false;
  RStringCT missionsFolder;
  RStringCT worldName;
  RStringCT scriptsFolder = "scripts\\";
};

// A function-local static is built on first use, so callers do not depend on the order of static
// initialisation.
ResourcePathState& PathState() {
  static ResourcePathState state;
  return state;
}

bool IsKeptCharacter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating zero of its string, so a zero byte has to be excluded first.
  return c != 0 && std::strchr("!#$&'()+,-=@[]^_{}~", c) != nullptr;
}

bool EqualsNoCase(const char* a, const char* b) { return CompareNoCase(a, b) == 0; }

// Changes ASCII letters only; other bytes, such as those of UTF-8 sequences, pass through
// unaltered.
std::string Lowered(const char* text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

bool Exists(const std::string& path) { return BankOrDiskFileExists(path.c_str()); }

void ReportInvalidPath(const char* prefix, const char* path) {
  ReportMessage("Invalid path (only relative paths supported): '%s%s'", prefix, path);
}

}  // namespace

bool IsRelativeResourcePath(const char* path) {
  if (!path) return false;
  if (path[0] == '\\' || path[0] == '/') return false;
  // The two dots are refused wherever they stand, so a plain name such as "a..b" fails too.
  return std::strstr(path, "..") == nullptr && std::strchr(path, ':') == nullptr;
}

// For example "a b%" becomes "a%20b%%": the space is byte 0x20 and the percent sign is doubled.
// Null is treated as empty text.
RStringCT EncodeFileName(const char* text) {
  static const char kHex[] = "0123456789abcdef";
  char buffer[kEncodedFileNameChars + 1];
  int length = 0;
  for (const char* p = text ? text : ""; *p && length < kEncodedFileNameChars; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (IsKeptCharacter(c)) {
      buffer[length++] = static_cast<char>(c);
    } else if (c == '%') {
      if (kEncodedFileNameChars - length < 2) break;
      buffer[length++] = '%';
      buffer[length++] = '%';
    } else {
      // An escape that does not fit ends the whole text: with 257 characters written only 2 are
      // left, so the result stays at 257 even if a shorter character follows.
      if (kEncodedFileNameChars - length < 3) break;
      buffer[length++] = '%';
      // c is unsigned, so bytes from 0x80 up give table indices from 0 to 15 as well: 0xE9 becomes
      // "%e9".
      buffer[length++] = kHex[c >> 4];
      buffer[length++] = kHex[c & 15];
    }
  }
  buffer[length] = 0;
  return RStringCT(buffer);
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

RStringCT DecodeFileName(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    if (p[1] == '%') {
      out += '%';
      ++p;
      continue;
    }
    // Each digit is looked at only after the one before it proved valid, so a "%" near the end
    // never leads to a read past the terminator. A failed first digit makes low -1 too, so one
    // test covers both. "%4" at the end therefore keeps its "%", and the "4" is copied on the next
    // round.
    const int high = p[1] ? HexDigit(p[1]) : -1;
    const int low = high >= 0 && p[2] ? HexDigit(p[2]) : -1;
    if (low < 0) {
      out += '%';
      continue;
    }
    const char c = static_cast<char>(high * 16 + low);
    if (c == 0) break;
    out += c;
    // Skips the two digits; the loop's own step then leaves the last one. "%41" gives 4 * 16 + 1 =
    // 65, the letter "A".
    p += 2;
  }
  return RStringCT(out.c_str());
}

RStringCT GetCurrentUserDirectory() {
  const std::string folder = GetProfileFolder(PathState().playerName.CStr());
  if (folder.empty()) return RStringCT();
  return RStringCT((folder + "\\").c_str());
}

std::string GetUserProfilePath() {
  // Without a player there is no profile (a file named only by its extension is none).
  if (PathState().playerName.IsEmpty()) return std::string();
  // An empty folder must end here, or the path would become a bare file name relative to the
  // working directory.
  const RStringCT folder = GetCurrentUserDirectory();
  if (folder.IsEmpty()) return std::string();
  return std::string(folder.CStr()) + EncodeFileName(PathState().playerName.CStr()).CStr() + "." + GetExtensionProfile();
}

bool ParseUserProfile(ParamFile& file) {
  file.Clear();
  const std::string path = GetUserProfilePath();
  // Named before the checks, so a profile that does not exist yet still carries the path it can be
  // saved under.
  file.SetName(path.c_str());
  if (path.empty() || !platform::FileExists(path)) return false;
  const bool read = file.ParseReportingErrors(path.c_str()) == 0;
  // Set again after the parse, so that the file carries this path whatever the parse did to its
  // name.
  file.SetName(path.c_str());
  return read;
}

RStringCT GetCampaignDirectory() {
  const ResourcePathState& state = PathState();
  if (!state.campaignInUserDirectory) return state.campaignFolder;
  return RStringCT((std::string(GetCurrentUserDirectory().CStr()) + state.campaignFolder.CStr()).c_str());
}

RStringCT GetMissionDirectory() {
  const ResourcePathState& state = PathState();
  if (state.missionName.CStr()[0] == 0) return RStringCT();
  // These missions carry the world name in their folder. With no campaign folder, "missions\",
  // "test" and world "island" give "missions\test.island\", or "missions\test\" when mission
  // parameters are set and the name is neither of the two special ones.
  const bool temporary = state.missionParameters.CStr()[0] == 0 ||
                         EqualsNoCase(state.missionName.CStr(), "__cur_mp") ||
                         EqualsNoCase(state.missionName.CStr(), "__cur_sp");
  std::string folder = GetCampaignDirectory().CStr();
  folder += state.missionsFolder.CStr();
  folder += state.missionName.CStr();
  if (temporary) {
    folder += '.';
    folder += state.worldName.CStr();
  }
  folder += '\\';
  return RStringCT(folder.c_str());
}

RStringCT GetMissionParameters() { return PathState().missionParameters; }

// Tries the mission folder, "dtaExt\" in the campaign folder, "dtaExt\" at the root, and last the
// normalised texture name. An empty or "#" name comes back unchanged, without a look at files.
RStringCT FindPicture(const RStringCT& name) {
  if (name.CStr()[0] == 0) return name;
  const std::string lowered = Lowered(name.CStr());
  if (lowered[0] == '#') return name;  // a procedural texture
  // One leading "\" names a path from the data root; anything that could leave the data
  // folders is refused.
  const char* rest = lowered.c_str() + (lowered[0] == '\\' ? 1 : 0);
  // The check sees the name without its one leading "\", so a name that begins with two is still
  // refused.
  if (!IsRelativeResourcePath(rest)) {
    ReportInvalidPath("", name.CStr());
    return RStringCT();
  }
  // A name that starts with "\" skips the folder searches and goes straight to the normalised
  // form.
  if (lowered[0] != '\\') {
    const std::string mission = GetMissionDirectory().CStr();
    // The existence test uses the folder as it was set, while the returned path is lowered as a
    // whole, folder included. Without a mission the test is skipped, since the bare name would
    // otherwise be tried before the campaign's.
    if (!mission.empty() && Exists(mission + lowered)) return RStringCT(Lowered((mission + lowered).c_str()).c_str());
    const std::string campaign = std::string(GetCampaignDirectory().CStr()) + "dtaExt\\" + lowered;
    if (Exists(campaign)) return RStringCT(Lowered(campaign.c_str()).c_str());
    const std::string root = "dtaExt\\" + lowered;
    if (Exists(root)) return RStringCT(Lowered(root.c_str()).c_str());
  }
  const RStringCT normalized = NormalizeTextureName(RStringCT(lowered.c_str()));
  if (Exists(normalized.CStr())) return normalized;
  SeverityMessage(1, "Picture %s not found", name.CStr());
  return RStringCT();
}

// Unlike FindPicture, this keeps the case of the name in the path it returns.
RStringCT FindScript(const RStringCT& name) {
  const char* text = name.CStr();
  if (text[0] == '\\') {
    const char* rest = text + 1;
    if (!IsRelativeResourcePath(rest)) {
      ReportInvalidPath("\\", rest);
      return RStringCT();
    }
    // A leading "\" allows the root alone: no other folder is tried, and the result comes back
    // without it.
    if (Exists(rest)) return RStringCT(rest);
    WarningMessage("Script %s not found", rest);
    return RStringCT();
  }
  if (!IsRelativeResourcePath(text)) {
    ReportInvalidPath("", text);
    return RStringCT();
  }
  const ResourcePathState& state = PathState();
  const std::string mission = GetMissionDirectory().CStr();
  if (!mission.empty() && Exists(mission + text)) return RStringCT((mission + text).c_str());
  // With a campaign folder set, its own "scripts\" is searched. Without one, a match in the root
  // folder is merely reported and the search goes on to the global scripts folder.
  if (state.campaignFolder.CStr()[0] != 0) {
    const std::string campaign = std::string(GetCampaignDirectory().CStr()) + "scripts\\" + text;
    if (Exists(campaign)) return RStringCT(campaign.c_str());
  } else {
    const std::string root = std::string("scripts\\") + text;
    if (Exists(root)) ReportMessage("Root \"scripts\" folder no longer supported, '%s' ignored", root.c_str());
  }
  const std::string global = std::string(state.scriptsFolder.CStr()) + text;
  if (Exists(global)) return RStringCT(global.c_str());
  // The last candidate is the name itself, taken from the root.
  if (Exists(text)) return name;
  WarningMessage("Script %s not found", text);
  return RStringCT();
}

void SetCurrentPlayerName(const RStringCT& name) { PathState().playerName = name; }
RStringCT GetCurrentPlayerName() { return PathState().playerName; }
void SetMissionParameters(const RStringCT& parameters) { PathState().missionParameters = parameters; }
void SetCurrentMissionName(const RStringCT& name) { PathState().missionName = name; }
// The folder and the flag belong together: GetCampaignDirectory puts the user's directory in front
// only when the flag is set.
void SetCampaignDirectory(const RStringCT& folder, bool inUserDirectory) {
  PathState().campaignFolder = folder;
  PathState().campaignInUserDirectory = inUserDirectory;
}
void SetCurrentMissionsFolder(const RStringCT& folder) { PathState().missionsFolder = folder; }
void SetResourceWorldName(const RStringCT& world) { PathState().worldName = world; }
void SetGlobalScriptsFolder(const RStringCT& folder) { PathState().scriptsFolder = folder; }
RStringCT GetGlobalScriptsFolder() { return PathState().scriptsFolder; }
// Assigning a fresh state brings the member defaults back, including "scripts\" as the global
// scripts folder.
void ResetResourcePathState() { PathState() = ResourcePathState(); }
