#include "mission/arcade_enums.hpp"

#include <map>
#include <memory>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/strings/stringtable.hpp"

const int kHiddenDisplayId = 0x7FFFFFFF;

namespace {

// Marks a hidden entry in the specs below.
const char* const kHidden = "\x01hidden";

struct EntrySpec {
  int value;
  const char* name;
  const char* display;  // string key, null for none, kHidden for the hidden marker
};

// A built table with the display ids its entries point at. Kept for the whole run. The ids are
// registered when a list first shows the table: the string tables are not loaded before the
// entry point, when the tables are built.
struct BuiltTable {
  std::vector<ValueNameEntry> entries;
  std::unique_ptr<int[]> ids;
};

// The string key behind each display id (-1 until registered).
std::map<const int*, const char*>& DisplayKeys() {
  static std::map<const int*, const char*> keys;
  return keys;
}

// `table` is the table's own storage (one per spec array).
template <int N>
const ValueNameEntry* Build(BuiltTable& table, const EntrySpec (&specs)[N]) {
  if (!table.entries.empty()) return table.entries.data();
  table.ids = std::make_unique<int[]>(N);
  table.entries.reserve(N + 1);
  for (int i = 0; i < N; i++) {
    const int* display = nullptr;
    if (specs[i].display == kHidden) {
      display = &kHiddenDisplayId;
    } else if (specs[i].display) {
      table.ids[i] = -1;
      display = &table.ids[i];
      DisplayKeys()[display] = specs[i].display;
    }
    table.entries.emplace_back(specs[i].value, specs[i].name, display);
  }
  table.entries.emplace_back();
  return table.entries.data();
}

const EntrySpec kTitleType[] = {
    {0, "NONE", "STR_TITTYPE_NONE"},
    {1, "OBJECT", "STR_TITTYPE_OBJECT"},
    {2, "RES", "STR_TITTYPE_RESOURCE"},
    {3, "TEXT", "STR_TITTYPE_TEXT"},
};

const EntrySpec kWaypointType[] = {
    {0, "UNDEF", kHidden},
    {1, "MOVE", "STR_AC_MOVE"},
    {2, "DESTROY", "STR_AC_DESTROY"},
    {3, "GETIN", "STR_AC_GETIN"},
    {4, "SAD", "STR_AC_SEEKANDDESTROY"},
    {5, "JOIN", "STR_AC_JOIN"},
    {6, "LEADER", "STR_AC_LEADER"},
    {7, "GETOUT", "STR_AC_GETOUT"},
    {8, "CYCLE", "STR_AC_CYCLE"},
    {9, "LOAD", "STR_AC_LOAD"},
    {10, "UNLOAD", "STR_AC_UNLOAD"},
    {11, "TR UNLOAD", "STR_AC_TRANSPORTUNLOAD"},
    {12, "HOLD", "STR_AC_HOLD"},
    {13, "SENTRY", "STR_AC_SENTRY"},
    {14, "GUARD", "STR_AC_GUARD"},
    {15, "TALK", "STR_AC_TALK"},
    {16, "SCRIPTED", "STR_AC_SCRIPTED"},
    {17, "SUPPORT", "STR_AC_SUPPORT"},
    {18, "GETIN NEAREST", "STR_AC_GETINNEAREST"},
    {19, "DISMISS", "STR_AC_DISMISS"},
    {20, "AND", "STR_AC_AND"},
    {21, "OR", "STR_AC_OR"},
};

const EntrySpec kSpeedMode[] = {
    {0, "UNCHANGED", "STR_SPEED_UNCHANGED"},
    {1, "LIMITED", "STR_SPEED_LIMITED"},
    {2, "NORMAL", "STR_SPEED_NORMAL"},
    {3, "FULL", "STR_SPEED_FULL"},
};

const EntrySpec kUnitSpeedMode[] = {
    {0, "AUTO", nullptr},
    {1, "SLOW", nullptr},
    {2, "NORMAL", nullptr},
    {3, "FAST", nullptr},
};

const EntrySpec kCombatMode[] = {
    {0, "UNCHANGED", "STR_COMBAT_UNCHANGED"}, {1, "CARELESS", "STR_COMBAT_CARELESS"},
    {2, "SAFE", "STR_COMBAT_SAFE"},           {3, "AWARE", "STR_COMBAT_AWARE"},
    {4, "COMBAT", "STR_COMBAT_COMBAT"},       {5, "STEALTH", "STR_COMBAT_STEALTH"},
};

const EntrySpec kAWPShow[] = {
    {0, "NEVER", "STR_DISP_ARCWP_SHOW_NEVER"},
    {1, "EASY", "STR_DISP_ARCWP_SHOW_EASY"},
    {2, "ALWAYS", "STR_DISP_ARCWP_SHOW_ALWAYS"},
};

const EntrySpec kUnitSpecial[] = {
    {0, "NONE", "STR_SPECIAL_NONE"},
    {1, "CARGO", "STR_SPECIAL_CARGO"},
    {2, "FLY", "STR_SPECIAL_FLYING"},
    {3, "FORM", "STR_SPECIAL_FORM"},
    {4, "CAN_COLLIDE", "STR_SPECIAL_CAN_COLLIDE"},
};

const EntrySpec kUnitAge[] = {
    {0, "ACTUAL", "STR_AGE_ACTUAL"}, {1, "5 MIN", "STR_AGE_5MIN"},     {2, "10 MIN", "STR_AGE_10MIN"},
    {3, "15 MIN", "STR_AGE_15MIN"},  {4, "30 MIN", "STR_AGE_30MIN"},   {5, "60 MIN", "STR_AGE_60MIN"},
    {6, "120 MIN", "STR_AGE_120MIN"}, {7, "UNKNOWN", "STR_AGE_UNKNOWN"},
};

// After "PLAY CDG" only aliases of older files, which are accepted on reading.
const EntrySpec kUnitPlayer[] = {
    {0, "NONPLAY", nullptr},
    {1, "PLAYER COMMANDER", nullptr},
    {2, "PLAYER DRIVER", nullptr},
    {3, "PLAYER GUNNER", nullptr},
    {4, "PLAY C", nullptr},
    {5, "PLAY D", nullptr},
    {6, "PLAY G", nullptr},
    {7, "PLAY CD", nullptr},
    {8, "PLAY CG", nullptr},
    {9, "PLAY DG", nullptr},
    {10, "PLAY CDG", nullptr},
    {10, "PLAY", nullptr},
    {1, "P1 COMMANDER", nullptr},
    {2, "P1 DRIVER", nullptr},
    {3, "P1 GUNNER", nullptr},
    {1, "P2 COMMANDER", nullptr},
    {2, "P2 DRIVER", nullptr},
    {3, "P2 GUNNER", nullptr},
    {0, "-1", nullptr},
    {10, "0", nullptr},
    {1, "1", nullptr},
    {1, "2", nullptr},
    {0, "-1.000000", nullptr},
    {10, "0.000000", nullptr},
    {1, "1.000000", nullptr},
    {1, "2.000000", nullptr},
};

const EntrySpec kLockState[] = {
    {0, "UNLOCKED", "STR_VEHICLE_UNLOCKED"},
    {1, "DEFAULT", "STR_VEHICLE_DEFAULT"},
    {2, "LOCKED", "STR_VEHICLE_LOCKED"},
};

const EntrySpec kSensorActivation[] = {
    {0, "NONE", "STR_SENSORACTIV_NONE"},
    {1, "EAST", "STR_EAST"},
    {2, "WEST", "STR_WEST"},
    {3, "GUER", "STR_GUERRILA"},
    {4, "CIV", "STR_CIVILIAN"},
    {5, "LOGIC", "STR_LOGIC"},
    {6, "ANY", "STR_SENSORACTIV_ANYBODY"},
    {7, "ALPHA", "STR_SENSORACTIV_ALPHA"},
    {8, "BRAVO", "STR_SENSORACTIV_BRAVO"},
    {9, "CHARLIE", "STR_SENSORACTIV_CHARLIE"},
    {10, "DELTA", "STR_SENSORACTIV_DELTA"},
    {11, "ECHO", "STR_SENSORACTIV_ECHO"},
    {12, "FOXTROT", "STR_SENSORACTIV_FOXTROT"},
    {13, "GOLF", "STR_SENSORACTIV_GOLF"},
    {14, "HOTEL", "STR_SENSORACTIV_HOTEL"},
    {15, "INDIA", "STR_SENSORACTIV_INDIA"},
    {16, "JULIET", "STR_SENSORACTIV_JULIET"},
    {17, "EAST SEIZED", "STR_EAST_SEIZED"},
    {18, "WEST SEIZED", "STR_WEST_SEIZED"},
    {19, "GUER SEIZED", "STR_GUERRILA_SEIZED"},
    {253, "STATIC", "STR_SENSORACTIV_STATIC"},
    {254, "VEHICLE", "STR_SENSORACTIV_VEHICLE"},
    {255, "GROUP", "STR_SENSORACTIV_GROUP"},
    {256, "LEADER", "STR_SENSORACTIV_LEADER"},
    {257, "MEMBER", "STR_SENSORACTIV_MEMBER"},
};

const EntrySpec kSensorActivationType[] = {
    {0, "PRESENT", "STR_DISP_ARCSENS_PRESYES"},    {1, "NOT PRESENT", "STR_DISP_ARCSENS_PRESNO"},
    {2, "WEST D", "STR_DISP_ARCSENS_DETWEST"},     {3, "EAST D", "STR_DISP_ARCSENS_DETEAST"},
    {4, "GUER D", "STR_DISP_ARCSENS_DETGUERRILA"}, {5, "CIV D", "STR_DISP_ARCSENS_DETCIVILIAN"},
};

// "WIN" is an older name of "END1": read, never offered or written.
const EntrySpec kSensorType[] = {
    {0, "NONE", "STR_SENSORTYPE_NONE"},
    {1, "EAST G", "STR_SENSORTYPE_GUARD_EAST"},
    {2, "WEST G", "STR_SENSORTYPE_GUARD_WEST"},
    {3, "GUER G", "STR_SENSORTYPE_GUARD_GUERRILA"},
    {4, "SWITCH", "STR_SENSORTYPE_SWITCH"},
    {5, "END1", "STR_SENSORTYPE_END1"},
    {6, "END2", "STR_SENSORTYPE_END2"},
    {7, "END3", "STR_SENSORTYPE_END3"},
    {8, "END4", "STR_SENSORTYPE_END4"},
    {9, "END5", "STR_SENSORTYPE_END5"},
    {10, "END6", "STR_SENSORTYPE_END6"},
    {11, "LOOSE", "STR_SENSORTYPE_LOOSE"},
    {5, "WIN", kHidden},
};

const EntrySpec kMarkerType[] = {
    {0, "ICON", "STR_DISP_ARCMARK_ICON"},
    {1, "RECTANGLE", "STR_DISP_ARCMARK_RECT"},
    {2, "ELLIPSE", "STR_DISP_ARCMARK_ELLIPSE"},
};

// The AI's rules of engagement, formations and ranks: the tables the AI command structure saves
// these values by (the AI library reaches them through its own enumeration header).
const EntrySpec kSemaphore[] = {
    {-1, "NO CHANGE", "STR_NO_CHANGE"}, {0, "BLUE", "STR_IGNORE"},    {1, "GREEN", "STR_BYPASS"},
    {2, "WHITE", "STR_WHITE"},          {3, "YELLOW", "STR_CONTACT"}, {4, "RED", "STR_ENGAGE"},
};

const EntrySpec kFormation[] = {
    {-1, "NO CHANGE", "STR_NO_CHANGE"}, {0, "COLUMN", "STR_COLUMN"},       {1, "STAG COLUMN", "STR_STAGGERED"},
    {2, "WEDGE", "STR_WEDGE"},          {3, "ECH LEFT", "STR_ECHL"},       {4, "ECH RIGHT", "STR_ECHR"},
    {5, "VEE", "STR_VEE"},              {6, "LINE", "STR_LINE"},           {7, "DIAMOND", "STR_DIAMOND"},
    {8, "FILE", "STR_FILE"},
};

// "UNDEFINED" has no display text.
const EntrySpec kRank[] = {
    {-1, "UNDEFINED", kHidden},         {0, "PRIVATE", "STR_PRIVATE"},   {1, "CORPORAL", "STR_CORPORAL"},
    {2, "SERGEANT", "STR_SERGEANT"},    {3, "LIEUTENANT", "STR_LIEUTENANT"}, {4, "CAPTAIN", "STR_CAPTAIN"},
    {5, "MAJOR", "STR_MAJOR"},          {6, "COLONEL", "STR_COLONEL"},
};

const EntrySpec kTitEffect[] = {
    {0, "PLAIN", nullptr},    {1, "PLAIN DOWN", nullptr}, {2, "BLACK", nullptr},
    {3, "BLACK FADED", nullptr}, {4, "BLACK OUT", nullptr}, {5, "BLACK IN", nullptr},
    {6, "WHITE OUT", nullptr},   {7, "WHITE IN", nullptr},  {8, "PLAIN NOFADE", nullptr},
};

// Built before the entry point, in the order of the tables above.
struct TablesAtStart {
  TablesAtStart() {
    GetEnumNames(TitleType{});
    GetEnumNames(ArcadeWaypointType{});
    GetEnumNames(SpeedMode{});
    GetEnumNames(UnitSpeedMode{});
    GetEnumNames(CombatMode{});
    GetEnumNames(AWPShow{});
    GetEnumNames(ArcadeUnitSpecial{});
    GetEnumNames(ArcadeUnitAge{});
    GetEnumNames(ArcadeUnitPlayer{});
    GetEnumNames(LockState{});
    GetEnumNames(ArcadeSensorActivation{});
    GetEnumNames(ArcadeSensorActivationType{});
    GetEnumNames(ArcadeSensorType{});
    GetEnumNames(MarkerType{});
    GetEnumNames(Semaphore{});
    GetEnumNames(Formation{});
    GetEnumNames(Rank{});
    GetEnumNames(TitEffectName{});
  }
} gTablesAtStart;

}  // namespace

const ValueNameEntry* GetEnumNames(TitleType) { static BuiltTable table; return Build(table, kTitleType); }
const ValueNameEntry* GetEnumNames(ArcadeWaypointType) { static BuiltTable table; return Build(table, kWaypointType); }
const ValueNameEntry* GetEnumNames(SpeedMode) { static BuiltTable table; return Build(table, kSpeedMode); }
const ValueNameEntry* GetEnumNames(UnitSpeedMode) { static BuiltTable table; return Build(table, kUnitSpeedMode); }
const ValueNameEntry* GetEnumNames(CombatMode) { static BuiltTable table; return Build(table, kCombatMode); }
const ValueNameEntry* GetEnumNames(AWPShow) { static BuiltTable table; return Build(table, kAWPShow); }
const ValueNameEntry* GetEnumNames(ArcadeUnitSpecial) { static BuiltTable table; return Build(table, kUnitSpecial); }
const ValueNameEntry* GetEnumNames(ArcadeUnitAge) { static BuiltTable table; return Build(table, kUnitAge); }
const ValueNameEntry* GetEnumNames(ArcadeUnitPlayer) { static BuiltTable table; return Build(table, kUnitPlayer); }
const ValueNameEntry* GetEnumNames(LockState) { static BuiltTable table; return Build(table, kLockState); }
const ValueNameEntry* GetEnumNames(ArcadeSensorActivation) { static BuiltTable table; return Build(table, kSensorActivation); }
const ValueNameEntry* GetEnumNames(ArcadeSensorActivationType) { static BuiltTable table; return Build(table, kSensorActivationType); }
const ValueNameEntry* GetEnumNames(ArcadeSensorType) { static BuiltTable table; return Build(table, kSensorType); }
const ValueNameEntry* GetEnumNames(MarkerType) { static BuiltTable table; return Build(table, kMarkerType); }
const ValueNameEntry* GetEnumNames(Semaphore) { static BuiltTable table; return Build(table, kSemaphore); }
const ValueNameEntry* GetEnumNames(Formation) { static BuiltTable table; return Build(table, kFormation); }
const ValueNameEntry* GetEnumNames(Rank) { static BuiltTable table; return Build(table, kRank); }
const ValueNameEntry* GetEnumNames(TitEffectName) { static BuiltTable table; return Build(table, kTitEffect); }

void ListEnumEntries(const ValueNameEntry* table, AutoArray<EnumListItem>& items) {
  items.Clear();
  for (const ValueNameEntry* e = table; e && !e->name.IsEmpty(); ++e) {
    if (e->display == &kHiddenDisplayId) continue;
    EnumListItem item;
    if (e->display && *e->display < 0) {
      auto key = DisplayKeys().find(e->display);
      if (key != DisplayKeys().end()) *const_cast<int*>(e->display) = RegisterString(key->second);
    }
    item.text = e->display ? e->GetDisplayText() : RStringCT(e->name.CStr());
    item.value = e->value;
    items.Add(item);
  }
}

int WaypointTypeFromName(const char* name) { return FindEnumValue(GetEnumNames(ArcadeWaypointType{}), name); }
int BehaviourFromName(const char* name) { return FindEnumValue(GetEnumNames(CombatMode{}), name); }
int FormationFromName(const char* name) { return FindEnumValue(GetEnumNames(Formation{}), name); }
int CombatModeFromName(const char* name) { return FindEnumValue(GetEnumNames(Semaphore{}), name); }
int RankFromName(const char* name) { return FindEnumValue(GetEnumNames(Rank{}), name); }
int SideFromName(const char* name) { return FindEnumValue(GetSideNames(), name); }
