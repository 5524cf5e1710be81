#pragma once

// The enumerations of the AI command structure and the AI units, with their name tables: the
// one place where each value gets the word it is saved, loaded, shown and parsed by.
//
// Each enumeration has one accessor GetEnumNames(E) returning its table (ended by the entry with
// the empty name; the first entry holding a value is the name written, later ones are aliases
// read as that value). The rules of engagement, formations and ranks are the mission template's
// tables (mission/arcade_enums.hpp) and the mission end codes the game flow's
// (app/tools/game_flow.hpp); this header brings them in, so the AI reaches all 31 here.
//
// SerializeEnumValue and SerializeEnumDef save and load a field by its enumeration's table: the
// first for fields that are always written (a missing key is an error), the second for fields
// with a default (not written when equal to it; a missing key or an older archive loads it).
//
// Tables are built before the entry point, in the order of ai_enums.cpp, and never change.
// Main thread only.

#include <cstdint>

#include "app/tools/game_flow.hpp"
#include "config/archive/param_archive.hpp"
#include "config/strings/enum_names.hpp"
#include "mission/arcade_enums.hpp"

// The states of a group's mission machine (the index in its state table).
enum GroupMissionState : int32_t {
  GMSInit, GMSTurn, GMSMoveMove, GMSTalkMove, GMSTalkGetOut, GMSTalkWalk, GMSDismissMove, GMSDismissDismiss,
  GMSDestroyMove, GMSDestroyBrown, GMSDestroyAttack, GMSGetInMove, GMSGetInSync, GMSGetInGetIn,
  GMSGetInNearestMove, GMSGetInNearestSync, GMSGetInNearestGetIn, GMSSeekAndDestroyMove, GMSSeekAndDestroyCheck,
  GMSSeekAndDestroyWait, GMSSeekAndDestroyOverlook, GMSSeekAndDestroyBrown, GMSJoinMove, GMSJoinSync, GMSJoinJoin,
  GMSLeaderMove, GMSLeaderSync, GMSLeaderJoin, GMSGetOutMove, GMSGetOutGetOut, GMSLoadMove, GMSLoadGetIn,
  GMSUnloadMove, GMSUnloadGetOut, GMSTransportUnloadMove, GMSTransportUnloadGetOut, GMSHoldMove, GMSHoldWait,
  GMSHoldOverlook, GMSSentryMove, GMSSentryWait, GMSSentryOverlook, GMSSentryBrown, GMSGuardMove, GMSGuardWait,
  GMSGuardAttack, GMSGuardOverlook, GMSGuardBrown, GMSGuardBrownTarget, GMSGravonWait, GMSGravonAttack,
  GMSGravonOverlook, GMSGravonMove, GMSSupportMove, GMSSupportWait, GMSSupportTransport, GMSSupportSupply,
  GMSScripted, GMSLogic, GMSSync, GMSCountdown, GMSNext, GMSUnlock, GMSFlee, GMSDone, GMSFail,
};

// The kind of one mission-statistics event.
enum AIStatsEventType : int32_t {
  SETUnitLost, SETKillsEnemyInfantry, SETKillsEnemySoft, SETKillsEnemyArmor, SETKillsEnemyAir,
  SETKillsFriendlyInfantry, SETKillsFriendlySoft, SETKillsFriendlyArmor, SETKillsFriendlyAir,
  SETKillsCivilInfantry, SETKillsCivilSoft, SETKillsCivilArmor, SETKillsCivilAir, SETUser,
};
// The per-category kill counters (the kill kinds of AIStatsEventType from 0).
enum AIStatsKillCategory : int32_t {
  SKCEnemyInfantry, SKCEnemySoft, SKCEnemyArmor, SKCEnemyAir, SKCFriendlyInfantry, SKCFriendlySoft,
  SKCFriendlyArmor, SKCFriendlyAir, SKCCivilInfantry, SKCCivilSoft, SKCCivilArmor, SKCCivilAir,
};

// What a side centre does; "NORMAL" and "TRAINING" are read as ARCADE.
enum AICenterMode : int32_t { AICMDisabled = 0, AICMArcade = 1, AICMIntro = 2, AICMNetwork = 3 };
// The kind of a group mission; "TRAINING" is read as ARCADE.
enum MissionAction : int32_t { MANoMission = 0, MAArcade = 1 };
// The colour team of a unit inside its group.
enum Team : int32_t { TeamMain, TeamRed, TeamGreen, TeamBlue, TeamYellow };

// The type id of a radio message.
enum RadioMessageType : int32_t {
  RMTCommand = 0, RMTFormation, RMTBehaviour, RMTOpenFire, RMTCeaseFire, RMTLooseFormation, RMTReportStatus,
  RMTTarget, RMTSubgroupAnswer, RMTReturnToFormation, RMTFireStatus, RMTUnitAnswer, RMTUnitKilled, RMTText,
  RMTReportTarget, RMTObjectDestroyed, RMTContact, RMTUnderFire, RMTClear, RMTRepeatCommand, RMTWhereAreYou,
  RMTNotifyCommand, RMTCommandConfirm, RMTWatchAround, RMTWatchDir, RMTWatchPos, RMTWatchTgt, RMTWatchAuto,
  RMTUnitPos, RMTFormationPos, RMTTeam, RMTSupportAsk, RMTSupportConfirm, RMTSupportReady, RMTSupportDone,
  RMTJoin, RMTJoinDone, RMTTalk, RMTSupportNotAvailable, RMTTask, RMTTaskReceived, RMTTaskResult, RMTCovering,
  RMTCoverMe, RMTSuppress,
  // No names: a queue holding them cannot save them by name.
  RMTThrowingGrenade, RMTThrowingSmoke, RMTReloading,
  RMTVehicleMove = 256, RMTVehicleFire, RMTVehicleFormation, RMTVehicleSimpleCommand, RMTVehicleTarget,
  RMTVehicleLoad, RMTVehicleAzimut, RMTVehicleStopTurning, RMTVehicleFireFailed, RMTVehicleLoadMagazine,
  RMTVehicleWatchTgt, RMTVehicleWatchPos,
};

// An answer reported upward: units -1 .. 9, subgroups from 256, groups from 512.
enum AIAnswer : int32_t {
  AINoAnswer = -1, AIUnitDestroyed = 0, AIHealthCritical, AIDammageCritical, AIFuelCritical, AIReportPosition,
  AIReportSemaphore, AIAmmoCritical, AIFuelLow, AIAmmoLow, AIIsLeader,
  AICommandCompleted = 256, AICommandFailed, AISubgroupDestinationUnreacheable,
  AIMissionCompleted = 512, AIMissionFailed, AIDestinationUnreacheable = 516, AIGroupDestroyed,
};

enum ReportSubject : int32_t { ReportNew = 0, ReportDestroy = 1 };
// The open-fire order; "0" and "1" (a yes/no number) are read as HOLD FIRE and OPEN FIRE.
enum OpenFireState : int32_t { OFSNeverFire = 0, OFSHoldFire = 1, OFSOpenFire = 2 };
enum FormationPos : int32_t { FPInFormation, FPAdvance, FPStayBack, FPFlankLeft, FPFlankRight };
enum UnitPosition : int32_t { UPUp = 0, UPMiddle = 1, UPDown = 2, UPAuto = 3 };

// The kind of a subgroup command (values 22 .. 30 have no name).
enum CommandMessage : int32_t {
  CmdNoCommand = 0, CmdWait, CmdAttack, CmdHide, CmdMove, CmdHeal, CmdRepair, CmdRefuel, CmdRearm, CmdSupport, CmdJoin,
  CmdGetIn, CmdFire, CmdGetOut, CmdStop, CmdExpect, CmdAction, CmdScripted, CmdDismiss, CmdHealSoldier, CmdFirstAid,
  CmdAttackAndFire, CmdFireAtPosition = 31, CmdRepairVehicle = 32,
};
// How strictly a command binds its subgroup (2 has no name; 3 is written "NORMAL").
enum CommandDiscretion : int32_t { CDUndefined = 0, CDMajor = 1, CDNormal = 3, CDMinor = 4, CDMinorHidden = 5 };
enum CommandMovement : int32_t { CMoveUndefined, CMoveFast, CMoveFastCover, CMoveCautious, CMoveInDanger };
enum CommandContext : int32_t {
  CCUndefined, CCAuto, CCAutoSilent, CCJoin, CCAutoJoin, CCEscape, CCMission, CCUI, CCUIJoin,
};

enum ThinkPrecision : int32_t { TPOperative, TPFast, TPStrategic, TPCommand };
// What a subgroup does about its route.
enum SubgroupMode : int32_t { SGMWait = 0, SGMPlanAndGo = 1, SGMDirectGo = 2 };
// The two configurable behaviour machines of a brain (each its own one-entry table).
enum BrainFsmKind : int32_t { BFKFormation = 0 };
enum DangerFsmKind : int32_t { DFKDanger = 0 };
enum SuppressiveFireMode : int32_t { SFMNo, SFMAuto, SFMYes, SFMIntense };
enum ReportState : int32_t { RSNormal, RSLow, RSCritical };
enum MoveMode : int32_t { MMDirectNormal, MMDirectExact, MMNormal, MMExact };
enum PlanningMode : int32_t {
  PMDoNotPlan, PMDoNotPlanFormation, PMLeaderPlanned, PMLeaderDirect, PMFormationPlanned, PMVehiclePlanned,
};
enum UnitPlanState : int32_t {
  UPSWait, UPSInit, UPSInitFailed, UPSBusy, UPSOk, UPSDelay, UPSCargo, UPSStopping, UPSReplan, UPSStopped,
  UPSPlanning,
};
enum WatchMode : int32_t { WMNo, WMDir, WMPos, WMPosGlance, WMTgt, WMAround, WMTgtGlance };
// A unit counts as alive in ALIVE, ASLEEP and UNCONSCIOUS.
enum LifeState : int32_t { LSAlive, LSDead, LSDeadRespawn, LSDeadSwitching, LSAsleep, LSUnconscious };
// Bits of AI behaviour switched off on one unit (32 has no name); saved as a plain number.
enum DisabledAIFlag : int32_t {
  DATarget = 1, DAMove = 2, DAAutoTarget = 4, DAAnim = 8, DATeamSwitch = 16, DAFSM = 64,
};
// What a path point is: on a road, on a bridge, inside a building, an open-terrain cell.
enum OperItemType : int32_t { OITRoad, OITBridge, OITHouse, OITGrid, OITError };

const ValueNameEntry* GetEnumNames(GroupMissionState);
const ValueNameEntry* GetEnumNames(AIStatsEventType);
const ValueNameEntry* GetEnumNames(AIStatsKillCategory);
const ValueNameEntry* GetEnumNames(AICenterMode);
const ValueNameEntry* GetEnumNames(MissionAction);
const ValueNameEntry* GetEnumNames(Team);
const ValueNameEntry* GetEnumNames(RadioMessageType);
const ValueNameEntry* GetEnumNames(AIAnswer);
const ValueNameEntry* GetEnumNames(ReportSubject);
const ValueNameEntry* GetEnumNames(OpenFireState);
const ValueNameEntry* GetEnumNames(FormationPos);
const ValueNameEntry* GetEnumNames(UnitPosition);
const ValueNameEntry* GetEnumNames(CommandMessage);
const ValueNameEntry* GetEnumNames(CommandDiscretion);
const ValueNameEntry* GetEnumNames(CommandMovement);
const ValueNameEntry* GetEnumNames(CommandContext);
const ValueNameEntry* GetEnumNames(ThinkPrecision);
const ValueNameEntry* GetEnumNames(SubgroupMode);
const ValueNameEntry* GetEnumNames(BrainFsmKind);
const ValueNameEntry* GetEnumNames(DangerFsmKind);
const ValueNameEntry* GetEnumNames(SuppressiveFireMode);
const ValueNameEntry* GetEnumNames(ReportState);
const ValueNameEntry* GetEnumNames(MoveMode);
const ValueNameEntry* GetEnumNames(PlanningMode);
const ValueNameEntry* GetEnumNames(UnitPlanState);
const ValueNameEntry* GetEnumNames(WatchMode);
const ValueNameEntry* GetEnumNames(LifeState);
const ValueNameEntry* GetEnumNames(DisabledAIFlag);
const ValueNameEntry* GetEnumNames(OperItemType);

// The name of a value of E (the first entry with it), empty when the table has none.
template <class E>
const RStringPooled& FindEnumName(E value) {
  return FindEnumName(GetEnumNames(E{}), static_cast<int>(value));
}

// A field always written by name; loading a missing key is the archive's no-entry error.
template <class E>
LSError SerializeEnumValue(ParamArchive& ar, const char* name, E& value, int minVersion) {
  return ar.SerializeEnum(name, value, minVersion, GetEnumNames(E{}));
}
// A field with a default, by name.
template <class E>
LSError SerializeEnumDef(ParamArchive& ar, const char* name, E& value, int minVersion, E defaultValue) {
  return ar.SerializeEnumDef(name, value, minVersion, GetEnumNames(E{}), defaultValue);
}
