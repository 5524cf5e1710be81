#pragma once

// The record of one session found on the local network or through the matchmaking service, as
// the session list shows it, and the version marks that say whether this program can join it.

#include <cstdint>

#include "core/strings/rstring.hpp"

// This program's version (1.60) and build, against which sessions are marked.
constexpr int32_t kProgramVersion = 160;
constexpr int32_t kProgramBuild = 88251;

struct SessionInfo {
  RStringCT address;
  RStringCT name;
  // When the session last answered, on the tick-count clock.
  uint32_t lastTime = 0;
  int32_t actualVersion = 0;
  int32_t requiredVersion = 0;
  int32_t requiredBuild = 0;
  bool password = false;
  bool flag0 = false;
  // The marks of the session list: the server's version is older than ours; it requires a newer
  // version or build than ours; its mods differ; mods it needs are missing here.
  bool badActualVersion = false;
  bool badRequiredVersion = false;
  bool badMods = false;
  bool missingMods = false;
  bool reserved = false;
  RStringCT versionText;
  RStringCT missionText;
  int32_t missionKind = 0;
  RStringCT world;
  int32_t valueA = 0;
  int32_t ping = 0;
  int32_t numPlayers = 0;
  int32_t maxPlayers = 0;
  int32_t valueD = 0;
  RStringCT blank;
  RStringCT mods;
  bool equalMods = false;
  int32_t valueB = 0;
  int32_t valueC = 0;

  // Sets the two version marks from the three version fields.
  void UpdateVersionFlags() {
    badActualVersion = actualVersion < kProgramVersion;
    badRequiredVersion = requiredVersion > kProgramVersion || requiredBuild > kProgramBuild;
  }
};
