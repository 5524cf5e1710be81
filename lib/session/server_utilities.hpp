#pragma once

// Small routines of the session's server: the current mission file, the default name of a
// hosted session, texts that clients localize themselves, the bank found by prefix and the
// texts of the voice topology diagnostics.
//
// The current mission is a packed mission bank "mpmissions\<name>.<world>.tbo", opened under
// the prefix "mpmissions\__cur_mp.<world>\", which is the folder the mission state reads the
// mission "__cur_mp" of that world from. Names come from the operator's configuration or a
// player's vote: each must be one path component.
//
// Main thread only.

#include <string>

#include "core/strings/rstring.hpp"

class QFBank;

// The mission being played, without its world; empty when no mission file is open.
const RStringCT& CurrentMission();
// Stores the name, unloads every bank under "mpmissions\__cur_mp." and, for a non-empty name,
// opens "mpmissions\<name>.<world>" under "mpmissions\__cur_mp.<world>\" (reported with the
// bank and its prefix); true when it is open. False, reported and nothing changed, when the
// name or the world is not one path component; false with the name stored when no such bank
// exists (nothing reported: the mission may be a folder) or it cannot be opened (reported).
bool SetCurrentMission(const RStringCT& name, const RStringCT& world);
// The prefix the current mission's files are found under, for a world.
std::string CurrentMissionPrefix(const RStringCT& world);

// The first loaded bank whose prefix begins with `text` (case ignored); the first bank for an
// empty text; null when none.
QFBank* FindBankByPrefix(const char* text);

// The default name of a hosted session: the host name alone for an empty player name, else the
// localized "STR_SESSION_NAME_FORMAT" with the player name and the host name; the localized
// "STR_SESSION_NAME_INIT" when the host name cannot be read. Host names are cut at 127
// characters.
RStringCT DefaultSessionName(const RStringCT& player);

// A text for clients: an "@KEY" of the "global" string table travels as the key for each client
// to localize ({true, "KEY"}); any other text is sent as it reads here ({false, text}). An "@"
// text of another table is reported with `context`.
struct ClientText {
  bool localized = false;
  RStringCT text;
};
ClientText MakeClientText(const char* text, const char* context);

// The voice topology diagnostics: nine text slots. SetVoiceDiagnostic puts the fixed text of a
// problem (slots 2 to 8; 0 and 1 get the empty text), SetVoiceDiagnosticText any text; other
// indices are ignored.
constexpr int kVoiceDiagnosticSlots = 9;
void SetVoiceDiagnostic(int index);
void SetVoiceDiagnosticText(int index, const std::string& text);
// The slot's text; empty for an index outside 0 to 8.
std::string VoiceDiagnosticText(int index);
