/*
 * Keeps the action names and derives a display-name key for each, then answers lookups by index
 * and by name. On the first descriptor request Table builds an ActionTable, which runs each name
 * through RuleKey and lets a matching kKeyExceptions entry replace the result. Descriptors point
 * into that table, so it has to outlive every caller. FindUserAction scans the name array directly
 * and does not need the table, while EqualTextNoCase supplies its comparison.
 */
#include "app/input/user_action.hpp"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// The position of a name is its action index, so the constants in the header must agree with it:
// "MoveFastForward" is element 6, as UAMoveFastForward says. A surplus name does not compile, but
// a missing one would leave a null at the end, which RuleKey would pass to strlen.
const char* const kActionNames[kUserActionCount] = {
    "MoveForward", "MoveBack", "TurnLeft", "TurnRight", "MoveUp", "MoveDown", "MoveFastForward",
    "MoveSlowForward", "MoveLeft", "MoveRight",
    "EvasiveForward", "EvasiveLeft", "EvasiveRight", "EvasiveBack", "Stand", "Crouch", "Prone",
    "LeanLeft", "LeanRight", "LeanLeftToggle",
    "LeanRightToggle", "WalkRunToggle", "WalkRunTemp", "ToggleWeapons", "SwitchWeapon", "Fire",
    "DefaultAction", "ReloadMagazine", "LockTargets", "LockTarget",
    "RevealTarget", "TempRaiseWeapon", "ToggleRaiseWeapon", "PrevAction", "NextAction", "Action",
    "ActionContext", "Headlights", "NightVision", "Binocular",
    "Handgun", "Compass", "CompassToggle", "Watch", "WatchToggle", "MiniMap", "MiniMapToggle",
    "ShowMap", "HideMap", "Help",
    "TimeInc", "TimeDec", "Optics", "OpticsMode", "PersonView", "TacticalView", "ZoomIn",
    "ZoomInToggle", "ZoomOut", "ZoomOutToggle",
    "ZoomContIn", "ZoomContOut", "ZeroingUp", "ZeroingDown", "LookAround", "LookAroundToggle",
    "LookLeftDown", "LookDown", "LookRightDown", "LookLeft",
    "LookCenter", "LookRight", "LookLeftUp", "LookUp", "LookRightUp", "LookLeftCont",
    "LookRightCont", "LookDownCont", "LookUpCont", "PrevChannel",
    "NextChannel", "Chat", "VoiceOverNet", "PushToTalk", "PushToTalkAll", "PushToTalkSide",
    "PushToTalkCommand", "PushToTalkGroup", "PushToTalkVehicle", "PushToTalkDirect",
    "NetworkStats", "NetworkPlayers", "DSInterface", "SelectAll", "Turbo", "VehicleTurbo", "Walk",
    "HoldBreath", "Salute", "SitDown",
    "Surrender", "GetOver", "AimUp", "AimDown", "AimLeft", "AimRight", "AimHeadUp", "AimHeadDown",
    "AimHeadLeft", "AimHeadRight",
    "IngamePause", "MenuSelect", "MenuBack", "ForceCommandingMode", "SwitchCommand", "HeliUp",
    "HeliDown", "HeliLeft", "HeliRight", "HeliCyclicLeft",
    "HeliCyclicRight", "HeliRudderLeft", "HeliRudderRight", "HeliForward", "HeliBack",
    "HeliFastForward", "AutoHover", "AutoHoverCancel", "HeliThrottlePos", "HeliThrottleNeg",
    "SeagullUp", "SeagullDown", "SeagullForward", "SeagullBack", "SeagullFastForward", "CarLeft",
    "CarRight", "CarWheelLeft", "CarWheelRight", "CarForward",
    "CarBack", "CarFastForward", "CarSlowForward", "CarAimUp", "CarAimDown", "CarAimLeft",
    "CarAimRight", "CommandLeft", "CommandRight", "CommandForward",
    "CommandBack", "CommandFast", "CommandSlow", "SwitchGunnerWeapon", "VehLockTargets",
    "SwapGunner", "HeliManualFire", "TurnIn", "TurnOut", "CancelAction",
    "CommandWatch", "TeamSwitch", "TeamSwitchPrev", "TeamSwitchNext", "Gear", "GetOut", "Eject",
    "LandGear", "LandGearUp", "FlapsDown",
    "FlapsUp", "LaunchCM", "NextCM", "BrakSwitchCamera", "BrakFreeLook", "BrakSelect",
    "BrakResetCamera", "BrakMagnetizePoints", "BrakMagnetizePlanes", "BrakMagnetizeYFixed",
    "BrakTerrainRaise1m", "BrakTerrainRaise10cm", "BrakTerrainLower1m", "BrakTerrainLower10cm",
    "BrakTerrainRaise5m", "BrakTerrainRaise50cm", "BrakTerrainLower5m", "BrakTerrainLower50cm",
    "BrakTerrainShowNode", "BrakSelectionType",
    "BrakLeft", "BrakRight", "BrakForward", "BrakBack", "BrakMoveLeft", "BrakMoveRight",
    "BrakMoveForward", "BrakMoveBack", "BrakTurbo", "BrakUp",
    "BrakDown", "BrakLookLeft", "BrakLookRight", "BrakLookUp", "BrakLookDown", "BrakZoomIn",
    "BrakZoomOut", "BrakTextureInfo", "Diary", "User1",
    "User2", "User3", "User4", "User5", "User6", "User7", "User8", "User9", "User10", "User11",
    "User12", "User13", "User14", "User15", "User16", "User17", "User18", "User19", "User20",
};

// The name must match its kActionNames spelling exactly, case included, because the constructor
// compares with strcmp. An entry that matches nothing is ignored without a message, and the action
// keeps its rule key.
struct KeyException {
  const char* name;
  const char* key;
};

// Display-name keys that do not follow the naming rule.
const KeyException kKeyExceptions[] = {
    {"MoveFastForward", "STR_USRACT_FAST_FORWARD"},
    {"MoveSlowForward", "STR_USRACT_SLOW_FORWARD"},
    {"LockTarget", "STR_USRACT_LOCK_OR_ZOOM"},
    {"MiniMap", "STR_USRACT_GPS"},
    {"MiniMapToggle", "STR_USRACT_GPS_TOGGLE"},
    {"LookAround", "STR_USRACT_LOOK_ARROUND"},
    {"LookAroundToggle", "STR_USRACT_LOOK_ARROUND_TOGGLE"},
    {"DSInterface", "STR_USRACT_NETWORK_DS_INTERFACE"},
    {"Salute", "STR_ACTION_SALUTE"},
    {"SitDown", "STR_ACTION_SITDOWN"},
    {"Surrender", "STR_ACTION_SURRENDER"},
    {"GetOver", "STR_ACTION_GET_OVER"},
    {"AimHeadUp", "STR_USRACT_LOOK_UP"},
    {"AimHeadDown", "STR_USRACT_LOOK_DOWN"},
    {"AimHeadLeft", "STR_USRACT_LOOK_LEFT"},
    {"AimHeadRight", "STR_USRACT_LOOK_RIGHT"},
    {"SwitchCommand", "STR_USRACT_SWITCH_COMMANDING_MENU"},
    {"AutoHover", "STR_ACTION_HOVER"},
    {"AutoHoverCancel", "STR_ACTION_HOVER_CANCEL"},
    {"HeliThrottlePos", "STR_USRACT_THRUST_ANALOGUE"},
    {"HeliThrottleNeg", "STR_USRACT_BRAKE_ANALOGUE"},
    {"CarAimUp", "STR_USRACT_AIM_UP"},
    {"CarAimDown", "STR_USRACT_AIM_DOWN"},
    {"CarAimLeft", "STR_USRACT_AIM_LEFT"},
    {"CarAimRight", "STR_USRACT_AIM_RIGHT"},
    {"SwitchGunnerWeapon", "STR_USRACT_CHANGE_GUNNER_WEAPON"},
    {"GetOut", "STR_ACTION_GETOUT"},
    {"Eject", "STR_ACTION_EJECT"},
    {"LandGear", "STR_ACTION_GEAR_DOWN"},
    {"LandGearUp", "STR_ACTION_GEAR_UP"},
    {"FlapsDown", "STR_ACTION_FLAPS_DOWN"},
    {"FlapsUp", "STR_ACTION_FLAPS_UP"},
    {"LaunchCM", "STR_ACTION_LAUNCHCM"},
    {"NextCM", "STR_ACTION_NEXTCM"},
    {"BrakMagnetizeYFixed", "STR_USRACT_BRAK_MAGNETIZE_YFIXED"},
};

// "STR_USRACT_" and the name in upper case, a "_" before each new word: an upper-case letter
// after a lower-case letter or a digit, an upper-case letter that starts a capitalised word
// after an upper-case run, and a digit after a letter ("BrakTerrainRaise10cm" gives
// "STR_USRACT_BRAK_TERRAIN_RAISE_10CM").
std::string RuleKey(const char* name) {
  std::string key = "STR_USRACT_";
  const size_t n = std::strlen(name);
  for (size_t i = 0; i < n; ++i) {
    // The ctype functions are undefined for negative values, which a plain char may hold, hence
    // the casts.
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (i > 0) {
      const unsigned char p = static_cast<unsigned char>(name[i - 1]);
      const bool nextLower = i + 1 < n && std::islower(static_cast<unsigned char>(name[i + 1]));
      const bool upperStart = std::isupper(c) && (std::islower(p) || std::isdigit(p) || (std::isupper(p) && nextLower));
      // Only the first digit of a number is separated: "User10" gives "USER_10". The unit in
      // "Raise1m" stays attached because a lower-case letter never starts a word.
      const bool digitStart = std::isdigit(c) && std::isalpha(p);
      if (upperStart || digitStart) key += '_';
    }
    key += static_cast<char>(std::toupper(c));
  }
  return key;
}

// The rows hold raw pointers into the strings of keys, so the two arrays must live together and
// the strings must stay unchanged after construction. A copy of the table would have rows still
// pointing into the source's strings.
struct ActionTable {
  std::string keys[kUserActionCount];
  UserActionDesc rows[kUserActionCount];
  ActionTable() {
    for (int i = 0; i < kUserActionCount; ++i) {
      keys[i] = RuleKey(kActionNames[i]);
      for (const KeyException& e : kKeyExceptions) {
        if (std::strcmp(e.name, kActionNames[i]) == 0) keys[i] = e.key;
      }
      // Taken only after the exceptions have been applied, since assigning to the string later
      // could free the buffer this pointer refers to.
      rows[i] = UserActionDesc{kActionNames[i], keys[i].c_str()};
    }
  }
};

// The initialisation of a local static runs once even when several threads arrive together; the
// others wait for the finished table.
const ActionTable& Table() {
  // Built on first use and never destroyed: exit-time code may still ask for names.
  static const ActionTable* table = new ActionTable();
  return *table;
}

}  // namespace

bool EqualTextNoCase(const char* a, const char* b) {
  // Two nulls count as equal, a null and a string do not.
  if (!a || !b) return a == b;
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  // The loop stops at the end of the shorter text, so this is true only when both ended: "Fire"
  // against "FireX" compares the terminator with X and fails.
  return *a == *b;
}

const UserActionDesc* GetUserActionDesc(UserAction action) {
  // Lets callers pass the kNoUserAction of a failed search straight in and get null back. A
  // non-null result stays valid for the rest of the run.
  if (action < 0 || action >= kUserActionCount) return nullptr;
  return &Table().rows[action];
}

UserAction FindUserAction(const char* name) {
  if (!name) return kNoUserAction;
  // The loop position is itself the action index, so "movefastforward" answers 6. If a name
  // occurred twice, the lower index would win.
  for (int i = 0; i < kUserActionCount; ++i) {
    if (EqualTextNoCase(kActionNames[i], name)) return i;
  }
  return kNoUserAction;
}
