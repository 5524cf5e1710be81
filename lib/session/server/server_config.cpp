// The server configuration file: the keys applied when the server loads it.

#include <algorithm>
#include <cstring>

#include "app/report_file.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "net/transport/net_server.hpp"
#include "platform/os/file.hpp"
#include "session/network_server.hpp"

namespace {

// Folds only the letters A to Z. The loop stops at the shorter text's end, and the last comparison
// then tells "full" from "fuller": one side is at its zero, the other at 'e'.
bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    const char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

// A value entry (not a class, not an array); null when absent.
ParamEntryPtr ValueEntry(const ParamFile& config, const char* name) {
  ParamEntryPtr entry = config.FindEntryNoInheritance(name);
  if (entry.IsNull() || entry->IsClass() || entry->IsArray()) return ParamEntryPtr();
  return entry;
}

// A single value written under an array's key counts as absent, so motd = "text" gives no lines.
ParamEntryPtr ArrayEntry(const ParamFile& config, const char* name) {
  ParamEntryPtr entry = config.FindEntryNoInheritance(name);
  if (entry.IsNull() || !entry->IsArray()) return ParamEntryPtr();
  return entry;
}

// A null CStr becomes an empty text, since a std::string cannot be built from a null pointer.
std::string TextOf(const RStringCT& text) { return text.CStr() ? text.CStr() : ""; }

}  // namespace

// Sets configLoaded before the file is looked at, so the game master commands and votes that ask
// for it work with a missing file too. The result is true in every case; a bad file shows only in
// the warning.
bool NetworkServer::LoadServerConfig(const char* path) {
  configLoaded = true;
  config = std::make_unique<ParamFile>();
  config->SetErrorContextShown(false);  // it holds the passwords
  missionListIndex = -1;
  const std::string file = path ? path : "";
  configPath_ = file;
  // The operator's own file: a missing or broken one is said to the operator (on standard error
  // too) and read as empty; the session runs on the defaults.
  if (file.empty() || !platform::FileExists(file)) {
    WarningMessage("Server configuration %s not found", file.c_str());
  } else if (config->ParseReportingErrors(file.c_str()) != 0) {
    // Replaces the object, so that nothing of a half-read file is applied below.
    config = std::make_unique<ParamFile>();
    WarningMessage("Server configuration %s cannot be read; the server runs on the defaults", file.c_str());
  }
  // Taken only now: the branch above may have replaced the object, and an earlier reference would
  // point to the deleted one.
  const ParamFile& c = *config;

  // Keys are read in two ways. Those with a default here overwrite the member even when absent;
  // those inside an if leave the member as it was.
  ParamEntryPtr entry = ValueEntry(c, "motdInterval");
  motdInterval = entry.NotNull() ? entry->GetFloat() : 5.0f;
  if (ParamEntryPtr lines = ArrayEntry(c, "motd")) {
    for (int i = 0; i < lines->GetSize(); i++) motd.push_back(TextOf((*lines)[i].GetValue()));
  }
  entry = ValueEntry(c, "voteThreshold");
  voteThreshold = entry.NotNull() ? entry->GetFloat() : 0.5f;
  if ((entry = ValueEntry(c, "reportingIP"))) reportingIP = TextOf(entry->GetValue());
  if ((entry = ValueEntry(c, "equalModRequired"))) equalModRequired = entry->GetBool();
  if ((entry = ValueEntry(c, "verifySignatures"))) {
    const int value = entry->GetInt();
    verifySignatures = value > 0;
    // Levels above 2 count as 2: a value of 5 gives 2, and 1 stays 1. At 0 or below checking is
    // off and signatureLevel is left alone.
    if (verifySignatures) signatureLevel = std::min(value, 2);
  }
  entry = ValueEntry(c, "requiredBuild");
  requiredBuild = entry.NotNull() ? entry->GetInt() : 0;
  // The transport's admission refuses a lower build (0: any).
  SetServerRequiredBuild(static_cast<uint32_t>(std::max(requiredBuild, 0)));
  if ((entry = ValueEntry(c, "persistent"))) persistent = entry->GetBool();
  if (ParamEntryPtr files = ArrayEntry(c, "additionalSignedFiles")) {
    additionalSignedFiles.resize(static_cast<size_t>(files->GetSize()));
    for (int i = 0; i < files->GetSize(); i++) additionalSignedFiles[static_cast<size_t>(i)] = TextOf((*files)[i].GetValue());
  }
  entry = ValueEntry(c, "maxPlayers");
  maxPlayers = entry.NotNull() ? entry->GetInt() : 64;
  // Only a text is accepted, and a word other than these three leaves the format unchanged.
  if ((entry = ValueEntry(c, "timeStampFormat")) && entry->IsTextValue()) {
    const RStringCT text = entry->GetValue();
    if (EqualsNoCase(text.CStr(), "none")) timeStampFormat = 0;
    else if (EqualsNoCase(text.CStr(), "short")) timeStampFormat = 1;
    else if (EqualsNoCase(text.CStr(), "full")) timeStampFormat = 2;
  }
  static const char* const kEvents[6] = {"OnUserConnected", "OnUserDisconnected", "OnHackedData",
                                         "OnDifferentData", "OnUnsignedData",     "RegularCheck"};
  // The position in kEvents is the index in eventHandlers, so the order of the names is fixed by
  // whoever reads the handlers. An absent event clears its handler.
  for (int i = 0; i < 6; i++) {
    entry = ValueEntry(c, kEvents[i]);
    eventHandlers[i] = entry.NotNull() ? TextOf(entry->GetValue()) : std::string();
  }
  return true;
}
