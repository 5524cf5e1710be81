/*
 * Pairs the enumerations of the AI, its commands and its radio with texts, through one
 * GetEnumNames overload for each type. The argument only selects the overload; its value is not
 * read. A caller receives the first entry and walks on until the empty one, so the table's length
 * is not passed along. Several tables give one value more than one name: reading accepts all of
 * them, while a front-to-back search by value yields the first. Texts are unique only within their
 * own table, so a text has meaning only together with its enumeration.
 */
#include "sim/ai/ai_enums.hpp"

// Each table is a function-local static built on first use; the object at the end asks for every
// table in this file's order during static initialisation, so all exist before the entry point
// and are destroyed in reverse order at exit.

const ValueNameEntry* GetEnumNames(GroupMissionState) {
  // Each text is the constant without its GMS prefix, and a new state should follow that pattern.
  // It must stand before the closing empty entry, because a walk through the table ends there and
  // would not reach anything behind it.
  static const ValueNameEntry names[] = {
      {GMSInit, "Init"},
      {GMSTurn, "Turn"},
      {GMSMoveMove, "MoveMove"},
      {GMSTalkMove, "TalkMove"},
      {GMSTalkGetOut, "TalkGetOut"},
      {GMSTalkWalk, "TalkWalk"},
      {GMSDismissMove, "DismissMove"},
      {GMSDismissDismiss, "DismissDismiss"},
      {GMSDestroyMove, "DestroyMove"},
      {GMSDestroyBrown, "DestroyBrown"},
      {GMSDestroyAttack, "DestroyAttack"},
      {GMSGetInMove, "GetInMove"},
      {GMSGetInSync, "GetInSync"},
      {GMSGetInGetIn, "GetInGetIn"},
      {GMSGetInNearestMove, "GetInNearestMove"},
      {GMSGetInNearestSync, "GetInNearestSync"},
      {GMSGetInNearestGetIn, "GetInNearestGetIn"},
      {GMSSeekAndDestroyMove, "SeekAndDestroyMove"},
      {GMSSeekAndDestroyCheck, "SeekAndDestroyCheck"},
      {GMSSeekAndDestroyWait, "SeekAndDestroyWait"},
      {GMSSeekAndDestroyOverlook, "SeekAndDestroyOverlook"},
      {GMSSeekAndDestroyBrown, "SeekAndDestroyBrown"},
      {GMSJoinMove, "JoinMove"},
      {GMSJoinSync, "JoinSync"},
      {GMSJoinJoin, "JoinJoin"},
      {GMSLeaderMove, "LeaderMove"},
      {GMSLeaderSync, "LeaderSync"},
      {GMSLeaderJoin, "LeaderJoin"},
      {GMSGetOutMove, "GetOutMove"},
      {GMSGetOutGetOut, "GetOutGetOut"},
      {GMSLoadMove, "LoadMove"},
      {GMSLoadGetIn, "LoadGetIn"},
      {GMSUnloadMove, "UnloadMove"},
      {GMSUnloadGetOut, "UnloadGetOut"},
      {GMSTransportUnloadMove, "TransportUnloadMove"},
      {GMSTransportUnloadGetOut, "TransportUnloadGetOut"},
      {GMSHoldMove, "HoldMove"},
      {GMSHoldWait, "HoldWait"},
      {GMSHoldOverlook, "HoldOverlook"},
      {GMSSentryMove, "SentryMove"},
      {GMSSentryWait, "SentryWait"},
      {GMSSentryOverlook, "SentryOverlook"},
      {GMSSentryBrown, "SentryBrown"},
      {GMSGuardMove, "GuardMove"},
      {GMSGuardWait, "GuardWait"},
      {GMSGuardAttack, "GuardAttack"},
      {GMSGuardOverlook, "GuardOverlook"},
      {GMSGuardBrown, "GuardBrown"},
      {GMSGuardBrownTarget, "GuardBrownTarget"},
      {GMSGravonWait, "GravonWait"},
      {GMSGravonAttack, "GravonAttack"},
      {GMSGravonOverlook, "GravonOverlook"},
      {GMSGravonMove, "GravonMove"},
      {GMSSupportMove, "SupportMove"},
      {GMSSupportWait, "SupportWait"},
      {GMSSupportTransport, "SupportTransport"},
      {GMSSupportSupply, "SupportSupply"},
      {GMSScripted, "Scripted"},
      {GMSLogic, "Logic"},
      {GMSSync, "Sync"},
      {GMSCountdown, "Countdown"},
      {GMSNext, "Next"},
      {GMSUnlock, "Unlock"},
      {GMSFlee, "Flee"},
      {GMSDone, "Done"},
      {GMSFail, "Fail"},
      {},
  };
  return names;
}

// Twelve of the texts return in the kill category table below, but they belong to another type.
// Only "LOST" and "USER" are found here alone, so a value from one table must not be used as a
// value of the other.
const ValueNameEntry* GetEnumNames(AIStatsEventType) {
  static const ValueNameEntry names[] = {
      {SETUnitLost, "LOST"},
      {SETKillsEnemyInfantry, "ENEMY INF"},
      {SETKillsEnemySoft, "ENEMY SOFT"},
      {SETKillsEnemyArmor, "ENEMY ARMOR"},
      {SETKillsEnemyAir, "ENEMY AIR"},
      {SETKillsFriendlyInfantry, "FRIEND INF"},
      {SETKillsFriendlySoft, "FRIEND SOFT"},
      {SETKillsFriendlyArmor, "FRIEND ARMOR"},
      {SETKillsFriendlyAir, "FRIEND AIR"},
      {SETKillsCivilInfantry, "CIVIL INF"},
      {SETKillsCivilSoft, "CIVIL SOFT"},
      {SETKillsCivilArmor, "CIVIL ARMOR"},
      {SETKillsCivilAir, "CIVIL AIR"},
      {SETUser, "USER"},
      {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(AIStatsKillCategory) {
  // Three groups, enemy, friendly and civil, each run through infantry, soft, armor and air. The
  // texts repeat those of the event table, so a change to one of them has to be made in both to
  // keep them alike.
  static const ValueNameEntry names[] = {
      {SKCEnemyInfantry, "ENEMY INF"},     {SKCEnemySoft, "ENEMY SOFT"},     {SKCEnemyArmor, "ENEMY ARMOR"},
      {SKCEnemyAir, "ENEMY AIR"},          {SKCFriendlyInfantry, "FRIEND INF"}, {SKCFriendlySoft, "FRIEND SOFT"},
      {SKCFriendlyArmor, "FRIEND ARMOR"},  {SKCFriendlyAir, "FRIEND AIR"},  {SKCCivilInfantry, "CIVIL INF"},
      {SKCCivilSoft, "CIVIL SOFT"},        {SKCCivilArmor, "CIVIL ARMOR"},   {SKCCivilAir, "CIVIL AIR"},
      {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(AICenterMode) {
  // AICMArcade has three names. "ARCADE", "NORMAL" and "TRAINING" all read as the same mode, and a
  // search by value from the front gives "ARCADE". The difference is therefore lost when a text is
  // read and written back: "TRAINING" returns as "ARCADE". Moving "ARCADE" behind the others would
  // change the text that is written.
  static const ValueNameEntry names[] = {
      {AICMDisabled, "DISABLED"}, {AICMArcade, "ARCADE"}, {AICMIntro, "INTRO"},
      {AICMNetwork, "NETWORK"},   {AICMArcade, "NORMAL"}, {AICMArcade, "TRAINING"},
      {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(MissionAction) {
  // "TRAINING" is a second name for MAArcade, as in the mode table above, but "NORMAL" is not
  // accepted here.
  static const ValueNameEntry names[] = {{MANoMission, "NO MISSION"}, {MAArcade, "ARCADE"}, {MAArcade, "TRAINING"}, {}};
  return names;
}

const ValueNameEntry* GetEnumNames(Team) {
  // "MAIN" is an entry like the colours, so the main team has a text of its own and is not
  // expressed by an empty one.
  static const ValueNameEntry names[] = {
      {TeamMain, "MAIN"}, {TeamRed, "RED"}, {TeamGreen, "GREEN"}, {TeamBlue, "BLUE"}, {TeamYellow, "YELLOW"}, {},
  };
  return names;
}

// In the order the radio's tables list them (0-9, 11, 10, 12-22, 28-41, 23-27, 256-267, 42-44);
// no value has two names, so the order changes no lookup.
const ValueNameEntry* GetEnumNames(RadioMessageType) {
  // The vehicle messages carry the prefix "V ", which keeps "V TARGET" and "V FORM" apart from the
  // plain "TARGET" and "FORM". Without it, two values would share one text and a search by name
  // could reach only one of them.
  static const ValueNameEntry names[] = {
      {RMTCommand, "COMMAND"},
      {RMTFormation, "FORM"},
      {RMTBehaviour, "BEHAVIOUR"},
      {RMTOpenFire, "OPEN FIRE"},
      {RMTCeaseFire, "CEASE FIRE"},
      {RMTLooseFormation, "LOOSE FORM"},
      {RMTReportStatus, "STATUS"},
      {RMTTarget, "TARGET"},
      {RMTSubgroupAnswer, "SUBGRP ANS"},
      {RMTReturnToFormation, "RETURN TO FORM"},
      {RMTUnitAnswer, "UNIT ANS"},
      {RMTFireStatus, "FIRE STATUS"},
      {RMTUnitKilled, "UNIT KILLED"},
      {RMTText, "TEXT"},
      {RMTReportTarget, "REPORT TARGET"},
      {RMTObjectDestroyed, "OBJ DESTROYED"},
      {RMTContact, "CONTACT"},
      {RMTUnderFire, "UNDER FIRE"},
      {RMTClear, "CLEAR"},
      {RMTRepeatCommand, "REPEAT COMMAND"},
      {RMTWhereAreYou, "WHERE ARE YOU"},
      {RMTNotifyCommand, "NOTIFY"},
      {RMTCommandConfirm, "CONFIRM"},
      {RMTUnitPos, "POSITION"},
      {RMTFormationPos, "FORM POS"},
      {RMTTeam, "TEAM"},
      {RMTSupportAsk, "SUPPORT ASK"},
      {RMTSupportConfirm, "SUPPORT CONFIRM"},
      {RMTSupportReady, "SUPPORT READY"},
      {RMTSupportDone, "SUPPORT DONE"},
      {RMTJoin, "JOIN"},
      {RMTJoinDone, "JOIN DONE"},
      {RMTTalk, "TALK"},
      {RMTSupportNotAvailable, "SUPPORT NOT AVAILABLE"},
      {RMTTask, "TASK"},
      {RMTTaskReceived, "TASK RECEIVED"},
      {RMTTaskResult, "TASK RESULT"},
      {RMTWatchAround, "WATCH AROUND"},
      {RMTWatchDir, "WATCH DIR"},
      {RMTWatchPos, "WATCH POS"},
      {RMTWatchTgt, "WATCH TGT"},
      {RMTWatchAuto, "WATCH AUTO"},
      {RMTVehicleMove, "V MOVE"},
      {RMTVehicleFire, "V FIRE"},
      {RMTVehicleFormation, "V FORM"},
      {RMTVehicleSimpleCommand, "V SIMPLE COMMAND"},
      {RMTVehicleTarget, "V TARGET"},
      {RMTVehicleLoad, "V LOAD"},
      {RMTVehicleAzimut, "V AZIMUT"},
      {RMTVehicleStopTurning, "V STOP TURNING"},
      {RMTVehicleFireFailed, "V FIRE FAILED"},
      {RMTVehicleLoadMagazine, "V LOAD MAGAZINE"},
      {RMTVehicleWatchTgt, "V WATCH TGT"},
      {RMTVehicleWatchPos, "V WATCH POS"},
      {RMTCovering, "COVERING"},
      {RMTCoverMe, "COVER ME"},
      {RMTSuppress, "SUPPRESS"},
      {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(AIAnswer) {
  // Related answers differ by a single word: "FUEL LOW" and "FUEL CRIT" are separate values, as
  // are "UNREACH" and "SUBGRP UNREACH". "NO ANSWER" is a regular entry, so that text yields
  // AINoAnswer and not a failed look-up.
  static const ValueNameEntry names[] = {
      {AINoAnswer, "NO ANSWER"},
      {AIUnitDestroyed, "DESTROYED"},
      {AIHealthCritical, "HEALTH CRIT"},
      {AIDammageCritical, "DAMM CRIT"},
      {AIFuelCritical, "FUEL CRIT"},
      {AIReportPosition, "REPORT POS"},
      {AIReportSemaphore, "REPORT SEM"},
      {AIAmmoCritical, "AMMO CRIT"},
      {AIFuelLow, "FUEL LOW"},
      {AIAmmoLow, "AMMO LOW"},
      {AIIsLeader, "LEADER"},
      {AICommandCompleted, "COMM OK"},
      {AICommandFailed, "COMM FAIL"},
      {AISubgroupDestinationUnreacheable, "SUBGRP UNREACH"},
      {AIMissionCompleted, "MISS OK"},
      {AIMissionFailed, "MISS FAIL"},
      {AIDestinationUnreacheable, "UNREACH"},
      {AIGroupDestroyed, "GRP DESTROYED"},
      {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(ReportSubject) {
  // Only these two subjects have a text; any other value runs into the empty entry.
  static const ValueNameEntry names[] = {{ReportNew, "NEW"}, {ReportDestroy, "DESTROY"}, {}};
  return names;
}

const ValueNameEntry* GetEnumNames(OpenFireState) {
  // The digits are further names for two of the states: "0" reads as OFSHoldFire and "1" as
  // OFSOpenFire. They are texts to match, not the numeric values of the constants. They stand
  // last, so a front-to-back search by value still gives "HOLD FIRE" and "OPEN FIRE". OFSNeverFire
  // has no digit.
  static const ValueNameEntry names[] = {
      {OFSNeverFire, "NEVER FIRE"}, {OFSHoldFire, "HOLD FIRE"}, {OFSOpenFire, "OPEN FIRE"},
      {OFSHoldFire, "0"},           {OFSOpenFire, "1"},         {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(FormationPos) {
  // The texts are written without blanks, so "FlankLeft" matches and "Flank Left" does not.
  static const ValueNameEntry names[] = {
      {FPInFormation, "InFormation"}, {FPAdvance, "Advance"},       {FPStayBack, "StayBack"},
      {FPFlankLeft, "FlankLeft"},     {FPFlankRight, "FlankRight"}, {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(UnitPosition) {
  // "Auto" is a position value of its own, so a unit set to it is told apart from one set to "Up",
  // "Middle" or "Down".
  static const ValueNameEntry names[] = {{UPUp, "Up"}, {UPMiddle, "Middle"}, {UPDown, "Down"}, {UPAuto, "Auto"}, {}};
  return names;
}

const ValueNameEntry* GetEnumNames(CommandMessage) {
  // Some commands begin like others: "FIRE" and "FIRE AT POSITION", "HEAL" and "HEAL SOLDIER",
  // "REPAIR" and "REPAIR VEHICLE". Texts must therefore be compared whole, since a match on the
  // beginning alone would pick the wrong command.
  static const ValueNameEntry names[] = {
      {CmdNoCommand, "NO CMD"},
      {CmdWait, "WAIT"},
      {CmdAttack, "ATTACK"},
      {CmdHide, "HIDE"},
      {CmdMove, "MOVE"},
      {CmdHeal, "HEAL"},
      {CmdRepair, "REPAIR"},
      {CmdRefuel, "REFUEL"},
      {CmdRearm, "REARM"},
      {CmdSupport, "SUPPORT"},
      {CmdJoin, "JOIN"},
      {CmdGetIn, "GET IN"},
      {CmdFire, "FIRE"},
      {CmdFireAtPosition, "FIRE AT POSITION"},
      {CmdGetOut, "GET OUT"},
      {CmdStop, "STOP"},
      {CmdExpect, "EXPECT"},
      {CmdAction, "ACTION"},
      {CmdScripted, "SCRIPTED"},
      {CmdDismiss, "DISMISS"},
      {CmdHealSoldier, "HEAL SOLDIER"},
      {CmdFirstAid, "FIRST AID"},
      {CmdAttackAndFire, "ATTACK AND FIRE"},
      {CmdRepairVehicle, "REPAIR VEHICLE"},
      {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(CommandDiscretion) {
  // CDNormal has two names. "NORMAL NO HIDE" is accepted when reading, but a front-to-back search
  // by value gives "NORMAL", so the longer text does not survive being read and written again.
  static const ValueNameEntry names[] = {
      {CDUndefined, "UNDEF"}, {CDMajor, "MAJOR"}, {CDNormal, "NORMAL"},         {CDNormal, "NORMAL NO HIDE"},
      {CDMinor, "MINOR"},     {CDMinorHidden, "MINOR HIDDEN"}, {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(CommandMovement) {
  // "UNDEF" also occurs in the tables before and after this one, each time for a different
  // enumeration's undefined value.
  static const ValueNameEntry names[] = {
      {CMoveUndefined, "UNDEF"},  {CMoveFast, "FAST"},          {CMoveFastCover, "FAST COVER"},
      {CMoveCautious, "CAUTIOS"}, {CMoveInDanger, "IN DANGER"}, {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(CommandContext) {
  // The joined words "AUTOSILENT", "AUTOJOIN" and "UIJOIN" hold no blank, unlike the texts of the
  // movement table above, so a text with a blank in it finds no entry.
  static const ValueNameEntry names[] = {
      {CCUndefined, "UNDEF"},  {CCAuto, "AUTO"},     {CCAutoSilent, "AUTOSILENT"}, {CCJoin, "JOIN"},
      {CCAutoJoin, "AUTOJOIN"}, {CCEscape, "ESCAPE"}, {CCMission, "MISSION"},       {CCUI, "UI"},
      {CCUIJoin, "UIJOIN"},     {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(ThinkPrecision) {
  // These are short forms, so the full words do not match: "STRAT" is found, "STRATEGIC" is not.
  static const ValueNameEntry names[] = {
      {TPOperative, "OPER"}, {TPFast, "FAST"}, {TPStrategic, "STRAT"}, {TPCommand, "COMM"}, {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(SubgroupMode) {
  static const ValueNameEntry names[] = {{SGMWait, "WAIT"}, {SGMPlanAndGo, "PLAN AND GO"}, {SGMDirectGo, "DIRECT GO"}, {}};
  return names;
}

const ValueNameEntry* GetEnumNames(BrainFsmKind) {
  // One kind only, yet the table form is kept, so it is searched like the others and a second kind
  // needs just another entry.
  static const ValueNameEntry names[] = {{BFKFormation, "Formation"}, {}};
  return names;
}

const ValueNameEntry* GetEnumNames(DangerFsmKind) {
  static const ValueNameEntry names[] = {{DFKDanger, "Danger"}, {}};
  return names;
}

const ValueNameEntry* GetEnumNames(SuppressiveFireMode) {
  // Four settings, not a yes or no: "Auto" and "Intense" have values of their own, so the result
  // must not be reduced to a bool.
  static const ValueNameEntry names[] = {{SFMNo, "No"}, {SFMAuto, "Auto"}, {SFMYes, "Yes"}, {SFMIntense, "Intense"}, {}};
  return names;
}

const ValueNameEntry* GetEnumNames(ReportState) {
  // "NORMAL" also names a movement mode, a discretion and a centre mode in other tables; the
  // overload decides which one is meant.
  static const ValueNameEntry names[] = {{RSNormal, "NORMAL"}, {RSLow, "LOW"}, {RSCritical, "CRITICAL"}, {}};
  return names;
}

const ValueNameEntry* GetEnumNames(MoveMode) {
  // The word "DIRECT" makes a different mode: "DIRECT EXACT" and "EXACT" are separate values.
  static const ValueNameEntry names[] = {
      {MMDirectNormal, "DIRECT NORMAL"}, {MMDirectExact, "DIRECT EXACT"}, {MMNormal, "NORMAL"}, {MMExact, "EXACT"}, {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(PlanningMode) {
  // Two writing styles meet here: the first two texts are joined words, the others have blanks.
  // Both must stay as they are, because "DO NOT PLAN" would not match "DoNotPlan" even with letter
  // case ignored.
  static const ValueNameEntry names[] = {
      {PMDoNotPlan, "DoNotPlan"},           {PMDoNotPlanFormation, "DoNotPlanFormation"},
      {PMLeaderPlanned, "LEADER PLANNED"},  {PMLeaderDirect, "LEADER DIRECT"},
      {PMFormationPlanned, "FORMATION PLANNED"}, {PMVehiclePlanned, "VEHICLE PLANNED"},
      {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(UnitPlanState) {
  // "INIT" and "INITFAILED" are two states, and the latter has no blank. "STOPPING" and "STOPPED"
  // are likewise separate, so a unit still coming to a halt can be told from one that stands.
  static const ValueNameEntry names[] = {
      {UPSWait, "WAIT"},         {UPSInit, "INIT"},   {UPSInitFailed, "INITFAILED"}, {UPSBusy, "BUSY"},
      {UPSOk, "OK"},             {UPSDelay, "DELAY"}, {UPSCargo, "CARGO"},           {UPSStopping, "STOPPING"},
      {UPSReplan, "REPLAN"},     {UPSStopped, "STOPPED"}, {UPSPlanning, "PLANNING"},  {},
  };
  return names;
}

// "TGT-GLANCE" (6) stands before "AROUND" (5).
const ValueNameEntry* GetEnumNames(WatchMode) {
  static const ValueNameEntry names[] = {
      {WMNo, "NO"},   {WMDir, "DIR"},                {WMPos, "POS"},       {WMPosGlance, "POS-GLANCE"},
      {WMTgt, "TGT"}, {WMTgtGlance, "TGT-GLANCE"}, {WMAround, "AROUND"}, {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(LifeState) {
  // Three states begin with "DEAD". Comparing only the first four letters would treat
  // "DEAD-RESPAWN" and "DEAD-SWITCHING" as plain "DEAD".
  static const ValueNameEntry names[] = {
      {LSAlive, "ALIVE"},           {LSDead, "DEAD"},     {LSDeadRespawn, "DEAD-RESPAWN"},
      {LSDeadSwitching, "DEAD-SWITCHING"}, {LSAsleep, "ASLEEP"}, {LSUnconscious, "UNCONSCIOUS"},
      {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(DisabledAIFlag) {
  // Each entry names a single flag. No entry stands for several at once, so a combination has to
  // be looked up flag by flag.
  static const ValueNameEntry names[] = {
      {DATarget, "TARGET"}, {DAAutoTarget, "AUTOTARGET"}, {DAMove, "MOVE"}, {DAAnim, "ANIM"},
      {DATeamSwitch, "TEAMSWITCH"}, {DAFSM, "FSM"},       {},
  };
  return names;
}

const ValueNameEntry* GetEnumNames(OperItemType) {
  // "Error" is a regular entry: the text yields OITError, which is not the same as a text that is
  // missing from the table.
  static const ValueNameEntry names[] = {
      {OITRoad, "Road"}, {OITBridge, "Bridge"}, {OITHouse, "House"}, {OITGrid, "Grid"}, {OITError, "Error"}, {},
  };
  return names;
}

namespace {

// Its constructor does the work, and the object itself holds no data. A table added above needs a
// call here at the matching place; without it the table would be set up only when first asked for,
// outside the fixed order.
struct AIEnumTablesAtStart {
  AIEnumTablesAtStart() {
    // The braces make a zero value that serves only to choose the overload, even if the
    // enumeration has no constant for zero. The returned pointer is dropped, because the call
    // itself is what counts.
    GetEnumNames(GroupMissionState{});
    GetEnumNames(AIStatsEventType{});
    GetEnumNames(AIStatsKillCategory{});
    GetEnumNames(AICenterMode{});
    GetEnumNames(MissionAction{});
    GetEnumNames(Team{});
    GetEnumNames(RadioMessageType{});
    GetEnumNames(AIAnswer{});
    GetEnumNames(ReportSubject{});
    GetEnumNames(OpenFireState{});
    GetEnumNames(FormationPos{});
    GetEnumNames(UnitPosition{});
    GetEnumNames(CommandMessage{});
    GetEnumNames(CommandDiscretion{});
    GetEnumNames(CommandMovement{});
    GetEnumNames(CommandContext{});
    GetEnumNames(ThinkPrecision{});
    GetEnumNames(SubgroupMode{});
    GetEnumNames(BrainFsmKind{});
    GetEnumNames(DangerFsmKind{});
    GetEnumNames(SuppressiveFireMode{});
    GetEnumNames(ReportState{});
    GetEnumNames(MoveMode{});
    GetEnumNames(PlanningMode{});
    GetEnumNames(UnitPlanState{});
    GetEnumNames(WatchMode{});
    GetEnumNames(LifeState{});
    GetEnumNames(DisabledAIFlag{});
    GetEnumNames(OperItemType{});
  }
} gAIEnumTablesAtStart;

}  // namespace
