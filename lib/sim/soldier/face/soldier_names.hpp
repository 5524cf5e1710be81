#pragma once

// The soldier module's enum name tables: how soldier actions, posture classes and cover kinds
// are written in configuration, saves, scripts and the editor. Each table is built before the
// entry point runs (static initialisation, in source order) and released at exit in reverse.
//
// Main thread only.

#include "config/strings/enum_names.hpp"

// The soldier actions; the same names in the same order form the action-name table that a
// soldier move graph maps to its own action indices.
enum ManAction : int {
  ManActStop, ManActStopRelaxed, ManActTurnL, ManActTurnR, ManActTurnLRelaxed, ManActTurnRRelaxed,
  ManActReloadMagazine, ManActReloadMGun, ManActReloadAT, ManActReloadMortar, ManActThrowPrepare,
  ManActThrowGrenade,
  ManActWalkF, ManActWalkLF, ManActWalkRF, ManActWalkL, ManActWalkR, ManActWalkLB, ManActWalkRB, ManActWalkB,
  ManActSlowF, ManActSlowLF, ManActSlowRF, ManActSlowL, ManActSlowR, ManActSlowLB, ManActSlowRB, ManActSlowB,
  ManActFastF, ManActFastLF, ManActFastRF, ManActFastL, ManActFastR, ManActFastLB, ManActFastRB, ManActFastB,
  ManActDown, ManActUp, ManActLying, ManActStand, ManActCombat, ManActCrouch, ManActPlayerStand,
  ManActPlayerCrouch, ManActPlayerProne, ManActCanNotMove,
  ManActCivil, ManActCivilLying, ManActFireNotPossible, ManActDie, ManActWeaponOn, ManActWeaponOff,
  ManActDefault, ManActJumpOff,
  ManActStrokeFist, ManActStrokeGun, ManActSitDown, ManActSalute, ManActBinocOn, ManActBinocOff, ManActPutDown,
  ManActPutDownEnd, ManActMedic, ManActTreated,
  ManActLadderOnDown, ManActLadderOnUp, ManActLadderOff, ManActLadderOffTop, ManActLadderOffBottom,
  ManActGetInCar, ManActGetOutCar, ManActGetInTank, ManActGetOutTank, ManActTakeFlag, ManActHandGunOn,
  ManActEvasiveForward, ManActEvasiveLeft, ManActEvasiveRight, ManActEvasiveBack, ManActStartSwim,
  ManActStopSwim,
  ManActDiary, ManActGear, ManActSurrender, ManActGetOver,
  ManActN
};

// The posture class of a move (the up degree of its action map).
enum ManPos : int {
  ManPosDead, ManPosWeapon, ManPosBinocLying, ManPosLyingNoWeapon, ManPosLying, ManPosHandGunLying,
  ManPosCrouch, ManPosHandGunCrouch, ManPosCombat, ManPosHandGunStand, ManPosStand, ManPosSwimming,
  ManPosNoWeapon, ManPosBinoc, ManPosBinocStand,
  ManPosN
};

enum CoverType : int {
  CoverNone, CoverRightCornerHigh, CoverRightCornerMiddle, CoverRightCornerLow, CoverLeftCornerHigh,
  CoverLeftCornerMiddle, CoverLeftCornerLow, CoverEdgeMiddle, CoverEdgeLow, CoverWall,
  CoverTypeN
};

enum CoverState : int { CoverStateNo, CoverStateMovingInDirect, CoverStateInCover, CoverStateMovingOut, CoverStateN };

enum CoverClearance : int { CoverClearanceLow, CoverClearanceNormal, CoverClearanceN };

// The tables (value order, ended by the empty entry).
const ValueNameEntry* GetManActionNames();
const ValueNameEntry* GetManPosNames();
const ValueNameEntry* GetCoverTypeNames();
const ValueNameEntry* GetCoverStateNames();
const ValueNameEntry* GetCoverClearanceNames();
