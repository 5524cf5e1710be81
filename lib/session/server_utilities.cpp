/*
 * Holds helpers for a hosted session: the current mission and its file bank, the default session
 * name, texts meant for clients and the voice diagnostic texts. SetCurrentMission replaces the
 * stored name and swaps the bank mounted under a fixed prefix, which CurrentMissionPrefix builds
 * for a given world. The mission name and the voice texts are process-wide state without locking.
 */
#include "session/server_utilities.hpp"

#include <cstring>

#include "app/shared/file_bank_list.hpp"
#include "config/strings/localized_format.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/files/file_helpers.hpp"
#include "platform/net/udp_socket.hpp"

namespace {

// Ends before the world name, so removing banks by this prefix catches the old mission whatever
// its world was. For a world "desert" the full prefix is "mpmissions\__cur_mp.desert\".
constexpr const char kCurrentMissionPrefix[] = "mpmissions\\__cur_mp.";
constexpr size_t kMaxHostName = 127;

RStringCT& StoredMission() {
  static RStringCT name;
  return name;
}

// Folds just A to Z, so matching does not depend on the locale.
char LowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// An empty prefix matches any text.
bool PrefixMatchesNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (*text == 0 || LowerLetter(*text) != LowerLetter(*prefix)) return false;
  }
  return true;
}

// One path component: safe, and no "\" inside.
bool IsSingleComponent(const RStringCT& name) {
  return IsSafeRelativePath(name.CStr()) && std::strchr(name.CStr(), '\\') == nullptr;
}

std::string gVoiceTexts[kVoiceDiagnosticSlots];

const char* const kVoiceProblemTexts[kVoiceDiagnosticSlots] = {
    "",
    "",
    "BAD: Get client address failed!",
    "BAD: Packet Size Overflow!",
    "BAD: Voice Packet Size Overflow!",
    "BAD: MaxRetranslateTargets Overflow!",
    "BAD: Retranslate request out of my peerToPeer set!",
    "BAD: Sending empty voice!",
    "BAD: Got empty voice packet!",
};

}  // namespace

const RStringCT& CurrentMission() { return StoredMission(); }

std::string CurrentMissionPrefix(const RStringCT& world) {
  return std::string(kCurrentMissionPrefix) + world.CStr() + "\\";
}

// A refused name changes nothing. Otherwise the name is stored before the bank is looked for, so
// false can also mean a folder mission that is now current; an empty name just clears the mission
// and its bank.
bool SetCurrentMission(const RStringCT& name, const RStringCT& world) {
  // Both become a file name and a bank prefix: a second component, "..", a drive or "/" would
  // reach outside the missions folder.
  if (name.GetLength() > 0 && (!IsSingleComponent(name) || !IsSingleComponent(world))) {
    ReportMessage("Mission \"%s\" of world \"%s\" refused: not a single file name", name.CStr(), world.CStr());
    return false;
  }
  StoredMission() = name;
  // The old bank goes first, because the new one may be mounted under the very same prefix.
  GFileBankList().RemoveBanksByPrefix(kCurrentMissionPrefix);
  if (name.GetLength() == 0) return true;
  const std::string bank = std::string("mpmissions\\") + name.CStr() + "." + world.CStr();
  const std::string prefix = CurrentMissionPrefix(world);
  // A mission kept as a folder has no bank: nothing to open, and nothing to report.
  if (!DiskFileExists((bank + kBankExtension).c_str())) return false;
  const RStringCT stored = GFileBankList().OpenBankWithPrefix(bank.c_str(), prefix.c_str());
  if (stored.GetLength() == 0) return false;
  ReportMessage("Mission bank %s opened under %s", bank.c_str(), stored.CStr());
  return true;
}

// Finds the first bank whose prefix starts with the given text, ignoring case. Null counts as
// empty text and so yields the first bank, if there is one.
QFBank* FindBankByPrefix(const char* text) {
  const char* given = text ? text : "";
  AutoArray<Ref<QFBank>>& banks = GFileBankList().Banks();
  for (int i = 0; i < banks.Size(); i++) {
    if (PrefixMatchesNoCase(banks[i]->GetPrefix().CStr(), given)) return banks[i];
  }
  return nullptr;
}

// Falls back in steps: a fixed localized name without a host name, the bare host name without a
// player, and otherwise the localized format with both.
RStringCT DefaultSessionName(const RStringCT& player) {
  std::string host;
  if (!platform::net::LocalHostName(host) || host.empty()) return LocalizeString("STR_SESSION_NAME_INIT");
  if (host.size() > kMaxHostName) host.resize(kMaxHostName);
  if (player.GetLength() == 0) return RStringCT(host.c_str());
  // Only "%s" conversions are honoured, so a translated format cannot read past its two texts.
  const RStringCT arguments[2] = {player, RStringCT(host.c_str())};
  return FormatLocalizedText(LocalizeString("STR_SESSION_NAME_FORMAT").CStr(), arguments, 2);
}

// Decides who translates. A reference into the global table is sent as its key, so "@STR_X"
// becomes "STR_X" with localized set; other text is sent as resolved on this machine, with a
// report if it was a reference.
ClientText MakeClientText(const char* text, const char* context) {
  ClientText out;
  const char* given = text ? text : "";
  RStringCT table;
  const RStringCT local = LocalizeStringRefWithTable(given, table);
  if (given[0] == '@' && CompareNoCase(table.CStr(), "global") == 0) {
    out.localized = true;
    out.text = RStringCT(given + 1);
    return out;
  }
  if (given[0] == '@') {
    ReportMessage("%s: string %s cannot be localized client-side - move to global stringtable", context ? context : "",
                  given);
  }
  out.text = local;
  return out;
}

// Copies the fixed text of a problem into its slot, where it stays until overwritten. An index out
// of range is ignored here and in SetVoiceDiagnosticText, and reads as an empty text in
// VoiceDiagnosticText.
void SetVoiceDiagnostic(int index) {
  if (index < 0 || index >= kVoiceDiagnosticSlots) return;
  gVoiceTexts[index] = kVoiceProblemTexts[index];
}

void SetVoiceDiagnosticText(int index, const std::string& text) {
  if (index < 0 || index >= kVoiceDiagnosticSlots) return;
  gVoiceTexts[index] = text;
}

std::string VoiceDiagnosticText(int index) {
  if (index < 0 || index >= kVoiceDiagnosticSlots) return std::string();
  return gVoiceTexts[index];
}
