/*
 * Gives the session's states, modes, categories and events their texts and looks them up in either
 * direction. Each GetEnumNames overload leaves its argument unnamed, because the type alone picks
 * the table, and returns the table's first entry. The functions at the end pass that pointer to
 * FindEnumName or FindEnumValue, so their callers work with plain ints and C strings. A new
 * enumerator needs its own entry before the closing empty one, or its look-up by value gives an
 * empty text.
 */
#include "session/session_names.hpp"

#include "config/strings/enum_names.hpp"

// The array is static, so the returned pointer stays valid after the call. Each entry pairs its
// constant with its text, so moving an entry does not change the value behind a name.
const ValueNameEntry* GetEnumNames(NetworkClientState) {
  static const ValueNameEntry names[] = {{NCSNone, "NONE"},
                                         {NCSCreated, "CREATED"},
                                         {NCSConnected, "CONNECTED"},
                                         {NCSLoggedIn, "LOGGED IN"},
                                         {NCSMissionSelected, "MISSION SELECTED"},
                                         {NCSMissionAsked, "MISSION ASKED"},
                                         {NCSRoleAssigned, "ROLE ASSIGNED"},
                                         {NCSMissionReceived, "MISSION RECEIVED"},
                                         {NCSGameLoaded, "GAME LOADED"},
                                         {NCSBriefingShown, "BRIEFING SHOWN"},
                                         {NCSBriefingRead, "BRIEFING READ"},
                                         {NCSGameFinished, "GAME FINISHED"},
                                         {NCSDebriefingRead, "DEBRIEFING READ"},
                                         {}};
  return names;
}

const ValueNameEntry* GetEnumNames(NetworkServerState) {
  static const ValueNameEntry names[] = {{NSSNone, "NONE"},
                                         {NSSSelectingMission, "SELECTING MISSION"},
                                         {NSSEditingMission, "EDITING MISSION"},
                                         {NSSAssigningRoles, "ASSIGNING ROLES"},
                                         {NSSSendingMission, "SENDING MISSION"},
                                         {NSSLoadingGame, "LOADING GAME"},
                                         {NSSBriefing, "BRIEFING"},
                                         {NSSPlaying, "PLAYING"},
                                         {NSSDebriefing, "DEBRIEFING"},
                                         {NSSMissionAborted, "MISSION ABORTED"},
                                         {}};
  return names;
}

const ValueNameEntry* GetEnumNames(SoldierRespawnMode) {
  // The enumeration belongs to the soldier code, so a mode added there also needs an entry here.
  static const ValueNameEntry names[] = {{RespawnNone, "NONE"},       {RespawnBird, "BIRD"},
                                         {RespawnInstant, "INSTANT"}, {RespawnBase, "BASE"},
                                         {RespawnGroup, "GROUP"},     {RespawnSide, "SIDE"},
                                         {}};
  return names;
}

const ValueNameEntry* GetEnumNames(ServerDebugCategory) {
  // The texts hold no blanks, so a category can be given as one word of a command.
  static const ValueNameEntry names[] = {{SDCTotalSent, "TotalSent"}, {SDCUserSent, "UserSent"},
                                         {SDCConsole, "Console"},     {SDCUserInfo, "UserInfo"},
                                         {SDCUserQueue, "UserQueue"}, {SDCJIPQueue, "JIPQueue"},
                                         {}};
  return names;
}

const ValueNameEntry* GetEnumNames(NetworkServerEvent) {
  // These texts double as configuration keys: changing one stops existing server configurations
  // from matching it.
  static const ValueNameEntry names[] = {{NSEDoubleIdDetected, "DoubleIdDetected"},
                                         {NSEOnUserConnected, "OnUserConnected"},
                                         {NSEOnUserDisconnected, "OnUserDisconnected"},
                                         {NSEOnHackedData, "OnHackedData"},
                                         {NSEOnDifferentData, "OnDifferentData"},
                                         {NSEOnUnsignedData, "OnUnsignedData"},
                                         {NSERegularCheck, "RegularCheck"},
                                         {}};
  return names;
}

namespace {
// Built before the entry point.
const ValueNameEntry* const gClientStateNamesAtStart = GetEnumNames(NetworkClientState{});
// Constants in one source file are initialised in the order they stand, so the overloads are
// called from client states to server events.
const ValueNameEntry* const gServerStateNamesAtStart = GetEnumNames(NetworkServerState{});
const ValueNameEntry* const gRespawnModeNamesAtStart = GetEnumNames(SoldierRespawnMode{});
const ValueNameEntry* const gDebugCategoryNamesAtStart = GetEnumNames(ServerDebugCategory{});
const ValueNameEntry* const gServerEventNamesAtStart = GetEnumNames(NetworkServerEvent{});
}  // namespace

// Takes an int, so a number from the network needs no cast: 10 gives "BRIEFING READ", while 13 has
// no entry and gives an empty text.
const char* NetworkClientStateName(int state) {
  return FindEnumName(GetEnumNames(NetworkClientState{}), state).CStr();
}
const char* NetworkServerStateName(int state) {
  return FindEnumName(GetEnumNames(NetworkServerState{}), state).CStr();
}
const char* RespawnModeName(int mode) { return FindEnumName(GetEnumNames(SoldierRespawnMode{}), mode).CStr(); }
// Test for the miss value before using the result as a mode: 0x80000000 read as an int is the
// lowest negative number.
int RespawnModeByName(const char* name) { return FindEnumValue(GetEnumNames(SoldierRespawnMode{}), name); }
// 0 is a hit here, since "TotalSent" has the value 0, so a caller must not take zero for a miss.
int ServerDebugCategoryByName(const char* name) { return FindEnumValue(GetEnumNames(ServerDebugCategory{}), name); }
const char* NetworkServerEventName(int event) {
  return FindEnumName(GetEnumNames(NetworkServerEvent{}), event).CStr();
}
