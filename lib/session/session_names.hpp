#pragma once

// The vocabularies the session writes into logs, mission files, the server configuration and
// the dedicated server's console: the client and server states, the respawn modes, the server's
// debug output categories and its configurable events, as enum-name tables (ended by the empty
// entry), with one look-up per direction.
//
// The tables are built before the entry point runs. Main thread only.

#include <cstdint>

#include "sim/soldier/health/soldier_death.hpp"

struct ValueNameEntry;

// Client states (the values go over the network).
enum NetworkClientState {
  NCSNone = 0,
  NCSCreated = 1,
  NCSConnected = 2,
  NCSLoggedIn = 3,
  NCSMissionSelected = 4,
  NCSMissionAsked = 5,
  NCSRoleAssigned = 6,
  NCSMissionReceived = 7,
  NCSGameLoaded = 8,
  NCSBriefingShown = 9,
  NCSBriefingRead = 10,  // in game
  NCSGameFinished = 11,
  NCSDebriefingRead = 12,
};

enum NetworkServerState {
  NSSNone = 0,
  NSSSelectingMission = 1,
  NSSEditingMission = 2,
  NSSAssigningRoles = 3,
  NSSSendingMission = 4,
  NSSLoadingGame = 5,
  NSSBriefing = 6,
  NSSPlaying = 7,
  NSSDebriefing = 8,
  NSSMissionAborted = 9,
};

enum ServerDebugCategory {
  SDCTotalSent = 0,
  SDCUserSent = 1,
  SDCConsole = 2,
  SDCUserInfo = 3,
  SDCUserQueue = 4,
  SDCJIPQueue = 5,
};

enum NetworkServerEvent {
  NSEDoubleIdDetected = 0,
  NSEOnUserConnected = 1,
  NSEOnUserDisconnected = 2,
  NSEOnHackedData = 3,
  NSEOnDifferentData = 4,
  NSEOnUnsignedData = 5,
  NSERegularCheck = 6,
};

const ValueNameEntry* GetEnumNames(NetworkClientState);
const ValueNameEntry* GetEnumNames(NetworkServerState);
// The respawn modes of the soldiers' library.
const ValueNameEntry* GetEnumNames(SoldierRespawnMode);
const ValueNameEntry* GetEnumNames(ServerDebugCategory);
const ValueNameEntry* GetEnumNames(NetworkServerEvent);

// "NONE", "CREATED", ... "DEBRIEFING READ"; "" for a value without an entry.
const char* NetworkClientStateName(int state);
// "NONE", "SELECTING MISSION", ... "MISSION ABORTED"; "" for a value without an entry.
const char* NetworkServerStateName(int state);
// "NONE" ... "SIDE"; "" for a value without an entry.
const char* RespawnModeName(int mode);
// The value of a name, letter case ignored; 0x80000000 for a text that is none of the names.
int RespawnModeByName(const char* name);
int ServerDebugCategoryByName(const char* name);
// "DoubleIdDetected" ... "RegularCheck" (also the server configuration's keys); "" otherwise.
const char* NetworkServerEventName(int event);
