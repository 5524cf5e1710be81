#pragma once

// The name tables of the arcade template's enumerations: the single source of each value's
// name in mission files and scripts and of its display name in lists.
//
// Each table ends with the empty-named entry. The first entry holding a value is its canonical
// name (what files are written with); later entries of the same value are aliases accepted on
// reading. An entry whose display id is kHiddenDisplayId is accepted on reading but never
// offered in a list.
//
// The AI's combat-mode, formation and rank tables and the title-effect table are defined here
// too: the template and its file need them, and this library sits below the subsystems that
// act on those values, which reach the tables from here.
//
// Tables are built on first use and never change. Main thread only.

#include <cstdint>

#include "config/strings/enum_names.hpp"
#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"

enum TitleType : int32_t { TitleNone = 0, TitleObject = 1, TitleResource = 2, TitleText = 3 };

enum ArcadeWaypointType : int32_t {
  ACUNDEFINED = 0,
  ACMOVE = 1,
  ACDESTROY = 2,
  ACGETIN = 3,
  ACSEEKANDDESTROY = 4,
  ACJOIN = 5,
  ACLEADER = 6,
  ACGETOUT = 7,
  ACCYCLE = 8,
  ACLOAD = 9,
  ACUNLOAD = 10,
  ACTRANSPORTUNLOAD = 11,
  ACHOLD = 12,
  ACSENTRY = 13,
  ACGUARD = 14,
  ACTALK = 15,
  ACSCRIPTED = 16,
  ACSUPPORT = 17,
  ACGETINNEAREST = 18,
  ACDISMISS = 19,
  ACAND = 20,
  ACOR = 21,
};

enum SpeedMode : int32_t { SpeedUnchanged = 0, SpeedLimited = 1, SpeedNormal = 2, SpeedFull = 3 };
enum UnitSpeedMode : int32_t { UnitSpeedAuto = 0, UnitSpeedSlow = 1, UnitSpeedNormal = 2, UnitSpeedFast = 3 };
enum CombatMode : int32_t {
  CMUnchanged = 0,
  CMCareless = 1,
  CMSafe = 2,
  CMAware = 3,
  CMCombat = 4,
  CMStealth = 5,
};
enum AWPShow : int32_t { ShowNever = 0, ShowEasy = 1, ShowAlways = 2 };
enum ArcadeUnitSpecial : int32_t { ASpNone = 0, ASpCargo = 1, ASpFlying = 2, ASpForm = 3, ASpCanCollide = 4 };
enum ArcadeUnitAge : int32_t {
  AAActual = 0,
  AA5Min = 1,
  AA10Min = 2,
  AA15Min = 3,
  AA30Min = 4,
  AA60Min = 5,
  AA120Min = 6,
  AAUnknown = 7,
};
enum ArcadeUnitPlayer : int32_t {
  APNonplayable = 0,
  APPlayerCommander = 1,
  APPlayerDriver = 2,
  APPlayerGunner = 3,
  APPlayableC = 4,
  APPlayableD = 5,
  APPlayableG = 6,
  APPlayableCD = 7,
  APPlayableCG = 8,
  APPlayableDG = 9,
  APPlayableCDG = 10,
};
enum LockState : int32_t { LSUnlocked = 0, LSDefault = 1, LSLocked = 2 };
enum ArcadeSensorActivation : int32_t {
  ASANone = 0,
  ASAEast = 1,
  ASAWest = 2,
  ASAGuerrila = 3,
  ASACivilian = 4,
  ASALogic = 5,
  ASAAnybody = 6,
  ASAAlpha = 7,
  ASAJuliet = 16,
  ASAEastSeized = 17,
  ASAWestSeized = 18,
  ASAGuerrilaSeized = 19,
  ASAStatic = 253,
  ASAVehicle = 254,
  ASAGroup = 255,
  ASALeader = 256,
  ASAMember = 257,
};
enum ArcadeSensorActivationType : int32_t {
  ASATPresent = 0,
  ASATNotPresent = 1,
  ASATWestDetected = 2,
  ASATEastDetected = 3,
  ASATGuerrilaDetected = 4,
  ASATCivilianDetected = 5,
};
enum ArcadeSensorType : int32_t {
  ASTNone = 0,
  ASTEastGuarded = 1,
  ASTWestGuarded = 2,
  ASTGuerrilaGuarded = 3,
  ASTSwitch = 4,
  ASTEnd1 = 5,
  ASTEnd6 = 10,
  ASTLoose = 11,
};
enum MarkerType : int32_t { MTIcon = 0, MTRectangle = 1, MTEllipse = 2 };

// The AI's tables (waypoint keys "combatMode", "formation"; unit key "rank"), with the display
// keys of their entries. The AI command structure saves these values by the same tables.
enum Semaphore : int32_t {
  SemaphoreNoChange = -1,
  SemaphoreBlue = 0,
  SemaphoreGreen = 1,
  SemaphoreWhite = 2,
  SemaphoreYellow = 3,
  SemaphoreRed = 4,
};
enum Formation : int32_t {
  FormNoChange = -1,
  FormColumn = 0,
  FormStaggeredColumn = 1,
  FormWedge = 2,
  FormEcholonLeft = 3,
  FormEcholonRight = 4,
  FormVee = 5,
  FormLine = 6,
  FormDiamond = 7,
  FormFile = 8,
};
enum Rank : int32_t {
  RankUndefined = -1,
  RankPrivate = 0,
  RankCorporal = 1,
  RankSergeant = 2,
  RankLieutenant = 3,
  RankCaptain = 4,
  RankMajor = 5,
  RankColonel = 6,
};
// The title effects (effects key "titleEffect").
enum TitEffectName : int32_t {
  TitPlain = 0,
  TitPlainDown = 1,
  TitBlack = 2,
  TitBlackFaded = 3,
  TitBlackOut = 4,
  TitBlackIn = 5,
  TitWhiteOut = 6,
  TitWhiteIn = 7,
  TitPlainNoFade = 8,
};

// The shared display id of entries that are never listed; no string key receives it. It holds
// the largest int: the entry has no display text.
extern const int kHiddenDisplayId;
// The same id under the name the AI tables use for "no display text".
inline const int& NoDisplayTextId = kHiddenDisplayId;

// One accessor per enumeration: the first entry of its table.
const ValueNameEntry* GetEnumNames(TitleType);
const ValueNameEntry* GetEnumNames(ArcadeWaypointType);
const ValueNameEntry* GetEnumNames(SpeedMode);
const ValueNameEntry* GetEnumNames(UnitSpeedMode);
const ValueNameEntry* GetEnumNames(CombatMode);
const ValueNameEntry* GetEnumNames(AWPShow);
const ValueNameEntry* GetEnumNames(ArcadeUnitSpecial);
const ValueNameEntry* GetEnumNames(ArcadeUnitAge);
const ValueNameEntry* GetEnumNames(ArcadeUnitPlayer);
const ValueNameEntry* GetEnumNames(LockState);
const ValueNameEntry* GetEnumNames(ArcadeSensorActivation);
const ValueNameEntry* GetEnumNames(ArcadeSensorActivationType);
const ValueNameEntry* GetEnumNames(ArcadeSensorType);
const ValueNameEntry* GetEnumNames(MarkerType);
const ValueNameEntry* GetEnumNames(Semaphore);
const ValueNameEntry* GetEnumNames(Formation);
const ValueNameEntry* GetEnumNames(Rank);
const ValueNameEntry* GetEnumNames(TitEffectName);

// One row of a list built from a table.
struct EnumListItem {
  RStringCT text;
  int value = 0;
};
// The rows a combo box or an enum argument offers: every entry up to the terminator except the
// hidden ones, under the localised display text, or the name for an entry without one.
void ListEnumEntries(const ValueNameEntry* table, AutoArray<EnumListItem>& items);

// The name parsers of the mission loader and the script commands (kEnumValueNotFound when the
// name is not in the table).
int WaypointTypeFromName(const char* name);
int BehaviourFromName(const char* name);
int FormationFromName(const char* name);
int CombatModeFromName(const char* name);
int RankFromName(const char* name);
int SideFromName(const char* name);
