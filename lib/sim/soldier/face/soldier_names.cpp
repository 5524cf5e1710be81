/*
 * Pairs the values of the soldier enums with their texts in constant tables, and hands each table
 * out through a getter as a bare pointer to its first row. No length goes with the pointer, so a
 * reader walks the rows until the empty entry that closes the table. Rows follow the order of the
 * enum, which counts up from 0, so a row's position equals its value.
 */
#include "sim/soldier/face/soldier_names.hpp"

namespace {

// Built at static initialisation, in this order; released at exit in reverse.
const ValueNameEntry kManActionNames[] = {
    {ManActStop, "Stop"}, {ManActStopRelaxed, "StopRelaxed"}, {ManActTurnL, "TurnL"}, {ManActTurnR, "TurnR"},
    {ManActTurnLRelaxed, "TurnLRelaxed"}, {ManActTurnRRelaxed, "TurnRRelaxed"},
    {ManActReloadMagazine, "ReloadMagazine"}, {ManActReloadMGun, "ReloadMGun"}, {ManActReloadAT, "ReloadAT"},
    {ManActReloadMortar, "ReloadMortar"}, {ManActThrowPrepare, "ThrowPrepare"},
    {ManActThrowGrenade, "ThrowGrenade"},
    {ManActWalkF, "WalkF"}, {ManActWalkLF, "WalkLF"}, {ManActWalkRF, "WalkRF"}, {ManActWalkL, "WalkL"},
    {ManActWalkR, "WalkR"}, {ManActWalkLB, "WalkLB"}, {ManActWalkRB, "WalkRB"}, {ManActWalkB, "WalkB"},
    {ManActSlowF, "SlowF"}, {ManActSlowLF, "SlowLF"}, {ManActSlowRF, "SlowRF"}, {ManActSlowL, "SlowL"},
    {ManActSlowR, "SlowR"}, {ManActSlowLB, "SlowLB"}, {ManActSlowRB, "SlowRB"}, {ManActSlowB, "SlowB"},
    {ManActFastF, "FastF"}, {ManActFastLF, "FastLF"}, {ManActFastRF, "FastRF"}, {ManActFastL, "FastL"},
    {ManActFastR, "FastR"}, {ManActFastLB, "FastLB"}, {ManActFastRB, "FastRB"}, {ManActFastB, "FastB"},
    {ManActDown, "Down"}, {ManActUp, "Up"}, {ManActLying, "Lying"}, {ManActStand, "Stand"},
    {ManActCombat, "Combat"}, {ManActCrouch, "Crouch"}, {ManActPlayerStand, "PlayerStand"},
    {ManActPlayerCrouch, "PlayerCrouch"}, {ManActPlayerProne, "PlayerProne"}, {ManActCanNotMove, "CanNotMove"},
    {ManActCivil, "Civil"}, {ManActCivilLying, "CivilLying"}, {ManActFireNotPossible, "FireNotPossible"},
    {ManActDie, "Die"}, {ManActWeaponOn, "WeaponOn"}, {ManActWeaponOff, "WeaponOff"}, {ManActDefault, "Default"},
    {ManActJumpOff, "JumpOff"},
    {ManActStrokeFist, "StrokeFist"}, {ManActStrokeGun, "StrokeGun"}, {ManActSitDown, "SitDown"},
    {ManActSalute, "Salute"}, {ManActBinocOn, "BinocOn"}, {ManActBinocOff, "BinocOff"}, {ManActPutDown, "PutDown"},
    {ManActPutDownEnd, "PutDownEnd"}, {ManActMedic, "Medic"}, {ManActTreated, "Treated"},
    {ManActLadderOnDown, "LadderOnDown"}, {ManActLadderOnUp, "LadderOnUp"}, {ManActLadderOff, "LadderOff"},
    {ManActLadderOffTop, "LadderOffTop"}, {ManActLadderOffBottom, "LadderOffBottom"},
    {ManActGetInCar, "GetInCar"}, {ManActGetOutCar, "GetOutCar"}, {ManActGetInTank, "GetInTank"},
    {ManActGetOutTank, "GetOutTank"}, {ManActTakeFlag, "TakeFlag"}, {ManActHandGunOn, "HandGunOn"},
    {ManActEvasiveForward, "EvasiveForward"}, {ManActEvasiveLeft, "EvasiveLeft"},
    {ManActEvasiveRight, "EvasiveRight"}, {ManActEvasiveBack, "EvasiveBack"}, {ManActStartSwim, "StartSwim"},
    {ManActStopSwim, "StopSwim"},
    {ManActDiary, "Diary"}, {ManActGear, "Gear"}, {ManActSurrender, "Surrender"}, {ManActGetOver, "GetOver"},
    {}};
// The enum's last member equals the number of actions, and the extra one is the closing entry. An
// action added without its row stops the build here. Only the number of rows is checked: swapped
// or doubled rows would still pass, so keep the order by hand.
static_assert(sizeof(kManActionNames) / sizeof(kManActionNames[0]) == ManActN + 1);

// Some texts also occur among the actions with other values: "Lying" is 4 here but 38 there,
// "Stand" 10 here but 39 there. A text therefore has a meaning only together with its table.
const ValueNameEntry kManPosNames[] = {
    {ManPosDead, "Dead"},       {ManPosWeapon, "Weapon"},
    {ManPosBinocLying, "BinocLying"}, {ManPosLyingNoWeapon, "LyingNoWeapon"},
    {ManPosLying, "Lying"},     {ManPosHandGunLying, "HandGunLying"},
    {ManPosCrouch, "Crouch"},   {ManPosHandGunCrouch, "HandGunCrouch"},
    {ManPosCombat, "Combat"},   {ManPosHandGunStand, "HandGunStand"},
    {ManPosStand, "Stand"},     {ManPosSwimming, "Swimming"},
    {ManPosNoWeapon, "NoWeapon"}, {ManPosBinoc, "Binoc"},
    {ManPosBinocStand, "BinocStand"}, {}};
// 15 postures and the closing entry make 16 rows.
static_assert(sizeof(kManPosNames) / sizeof(kManPosNames[0]) == ManPosN + 1);

// A value added to the enum needs its row at the same position here, before the closing entry.
// CoverWall, value 9, stands in row 9, and the closing entry in row 10, which equals CoverTypeN.
const ValueNameEntry kCoverTypeNames[] = {
    {CoverNone, "None"},
    {CoverRightCornerHigh, "RightCornerHigh"},
    {CoverRightCornerMiddle, "RightCornerMiddle"},
    {CoverRightCornerLow, "RightCornerLow"},
    {CoverLeftCornerHigh, "LeftCornerHigh"},
    {CoverLeftCornerMiddle, "LeftCornerMiddle"},
    {CoverLeftCornerLow, "LeftCornerLow"},
    {CoverEdgeMiddle, "EdgeMiddle"},
    {CoverEdgeLow, "EdgeLow"},
    {CoverWall, "Wall"},
    {}};

// "No" is a real row with value 0, not the end mark; the end is the empty entry after "MovingOut".
const ValueNameEntry kCoverStateNames[] = {{CoverStateNo, "No"},
                                           {CoverStateMovingInDirect, "MovingInDirect"},
                                           {CoverStateInCover, "InCover"},
                                           {CoverStateMovingOut, "MovingOut"},
                                           {}};

const ValueNameEntry kCoverClearanceNames[] = {{CoverClearanceLow, "Low"}, {CoverClearanceNormal, "Normal"}, {}};

}  // namespace

// The tables live in static storage, so callers keep the pointer as long as the program runs and
// must not free it. C++ leaves the order of dynamic initialisation across source files open, so
// static initialisers elsewhere should not rely on the rows being filled.
const ValueNameEntry* GetManActionNames() { return kManActionNames; }
const ValueNameEntry* GetManPosNames() { return kManPosNames; }
const ValueNameEntry* GetCoverTypeNames() { return kCoverTypeNames; }
const ValueNameEntry* GetCoverStateNames() { return kCoverStateNames; }
const ValueNameEntry* GetCoverClearanceNames() { return kCoverClearanceNames; }
