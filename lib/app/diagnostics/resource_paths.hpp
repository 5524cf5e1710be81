#pragma once

// Names turned into folders and files: the file-name-safe form of a player name, the current
// player's, campaign's and mission's folders, and the search for the pictures and scripts a
// mission names. Folder results end with "\" or are empty. Paths use "\" as separator; the
// platform layer maps them.
//
// Names from missions (which may come from a server) are never allowed out of the data
// folders: a name with "..", a drive (":") or an absolute start ("\\", "/") is refused with
// the invalid-path report line by both FindScript and FindPicture.
//
// The process-wide values read here are set by their owners through the setters below. Main
// thread only.

#include <string>

#include "core/strings/rstring.hpp"

class ParamFile;

// Longest EncodeFileName result.
constexpr int kEncodedFileNameChars = 259;

// The file-name-safe form of `text`: letters, digits and the punctuation
// ! # $ & ' ( ) + , - = @ [ ] ^ _ { } ~ stay; "%" becomes "%%"; every other byte becomes "%"
// and two lower-case hexadecimal digits. Cut at kEncodedFileNameChars characters, never inside
// an escape.
RStringCT EncodeFileName(const char* text);
// The reverse of EncodeFileName: "%%" gives "%", "%" and two hexadecimal digits (either case)
// give that byte; a "%" followed by anything else is kept as it stands. A decoded zero byte
// ends the text.
RStringCT DecodeFileName(const char* text);

// The current player's profile folder with a trailing "\", empty when there is none.
RStringCT GetCurrentUserDirectory();
RStringCT GetCampaignDirectory();
RStringCT GetMissionDirectory();
RStringCT GetMissionParameters();
// The file to load for a picture name, or empty (reported with severity 1).
RStringCT FindPicture(const RStringCT& name);
// The file to run for a script name, or empty.
RStringCT FindScript(const RStringCT& name);

// The current player's profile file: GetCurrentUserDirectory + EncodeFileName of the player
// name + "." + the profile extension. When the file exists it is read into `file` (a syntax
// error is a report line, never fatal: the file is the player's own); true when that read
// succeeded. Otherwise `file` is left empty and named after the path, for a later save.
bool ParseUserProfile(ParamFile& file);
// The path ParseUserProfile reads; empty without a current player or a profile folder.
std::string GetUserProfilePath();

// The values the functions above read, each owned by another part of the program.
void SetCurrentPlayerName(const RStringCT& name);
RStringCT GetCurrentPlayerName();
void SetMissionParameters(const RStringCT& parameters);
void SetCurrentMissionName(const RStringCT& name);
// The campaign folder (with a trailing "\") and whether it lies in the user's folder.
void SetCampaignDirectory(const RStringCT& folder, bool inUserDirectory);
void SetCurrentMissionsFolder(const RStringCT& folder);
void SetResourceWorldName(const RStringCT& world);
// "scripts\" until the main configuration names another.
void SetGlobalScriptsFolder(const RStringCT& folder);
RStringCT GetGlobalScriptsFolder();
// Back to the values at start (tests).
void ResetResourcePathState();

// True for a relative path: it does not start with "\\" or "/" and holds neither ".." nor ":".
bool IsRelativeResourcePath(const char* path);
