#include "net/messages/game_message_records.hpp"

#include "net/messages/record_declaration.hpp"

namespace {

using record_declaration::For;
using record_declaration::S;
using record_declaration::U;

const Vector3 kZero(0.0f, 0.0f, 0.0f);
const Vector3 kForward(0.0f, 0.0f, 1.0f);

// The script variables' formats: a reference or the id words, the name and the value's bytes.
bool DeclareVariable(int32_t type, NetworkMessageFormatBase& format) {
  switch (type) {
    case NMTPublicVariable: {
      using R = NetworkMessagePublicVariable;
      For<R>(format).String("name", &R::name).Array("value", NDTRawData, &R::value);
      return true;
    }
    case NMTTeamMemberSetVariable: {
      using R = NetworkMessageTeamMemberSetVariable;
      For<R>(format).Int("id", &R::id, U).Int("creator", &R::creator, U).String("name", &R::name)
          .Array("value", NDTRawData, &R::value);
      return true;
    }
    case NMTObjectSetVariable: {
      using R = NetworkMessageObjectSetVariable;
      For<R>(format).Id("object", &R::object).String("name", &R::name).Array("value", NDTRawData, &R::value);
      return true;
    }
    case NMTGroupSetVariable: {
      using R = NetworkMessageGroupSetVariable;
      For<R>(format).Id("group", &R::group).String("name", &R::name).Array("value", NDTRawData, &R::value);
      return true;
    }
    default: return false;
  }
}

bool DeclareGroupAndUnit(int32_t type, NetworkMessageFormatBase& format) {
  switch (type) {
    case NMTGroupSynchronization: {
      using R = NetworkMessageGroupSynchronization;
      For<R>(format).Id("group", &R::group).Int("synchronization", &R::synchronization).Bool("active", &R::active, true);
      return true;
    }
    case NMTAskForCreateUnit: {
      using R = NetworkMessageAskForCreateUnit;
      For<R>(format).Id("group", &R::group).String("type", &R::type).Vector("position", &R::position, NCTNone, kZero)
          .String("init", &R::init).Float("skill", &R::skill, 0.5f).Int("rank", &R::rank);
      return true;
    }
    case NMTAskForReceiveUnitAnswer: {
      using R = NetworkMessageAskForReceiveUnitAnswer;
      For<R>(format).Id("from", &R::from).Id("to", &R::to).Int("answer", &R::answer, U);
      return true;
    }
    case NMTAskForGroupRespawn: {
      using R = NetworkMessageAskForGroupRespawn;
      For<R>(format).Id("person", &R::person).Id("killer", &R::killer).Id("group", &R::group).Int("from", &R::from);
      return true;
    }
    case NMTGroupRespawnDone: {
      using R = NetworkMessageGroupRespawnDone;
      For<R>(format).Id("person", &R::person).Id("killer", &R::killer).Id("respawn", &R::respawn).Int("to", &R::to);
      return true;
    }
    case NMTAskForOrderGetIn: case NMTAskForAllowGetIn: {
      using R = NetworkMessageAskForGetInFlag;
      For<R>(format).Id("unit", &R::unit).Bool("flag", &R::flag);
      return true;
    }
    case NMTAttachObject: {
      using R = NetworkMessageAttachObject;
      For<R>(format).Id("obj", &R::obj).Id("attachTo", &R::attachTo).Int("memIndex", &R::memIndex, NCTNone, -1)
          .Vector("pos", &R::pos, NCTNone, kZero).Int("flags", &R::flags);
      return true;
    }
    case NMTDetectorActivation: {
      using R = NetworkMessageDetectorActivation;
      For<R>(format).Id("detector", &R::detector).Bool("active", &R::active, true);
      return true;
    }
    case NMTAskForDeleteVehicle:
      For<NetworkMessageAskForDeleteVehicle>(format).Id("vehicle", &NetworkMessageAskForDeleteVehicle::vehicle);
      return true;
    case NMTDetachObject: For<NetworkMessageDetachObject>(format).Id("obj", &NetworkMessageDetachObject::obj); return true;
    default: return false;
  }
}

bool DeclareChat(int32_t type, NetworkMessageFormatBase& format) {
  switch (type) {
    case NMTChat: {
      using R = NetworkMessageChat;
      For<R>(format).Int("channel", &R::channel, S).Id("sender", &R::sender).Array("units", NDTNetworkIdArray, &R::units)
          .String("name", &R::name).String("text", &R::text);
      return true;
    }
    case NMTLocalizedChat: {
      using R = NetworkMessageLocalizedChat;
      For<R>(format).Int("channel", &R::channel, S).Id("sender", &R::sender).Array("units", NDTNetworkIdArray, &R::units)
          .String("name", &R::name).Array("args", NDTLocalizedStringArray, &R::args);
      return true;
    }
    case NMTRadioChat: {
      using R = NetworkMessageRadioChat;
      For<R>(format).Int("channel", &R::channel, S).Id("sender", &R::sender).Array("units", NDTNetworkIdArray, &R::units)
          .String("text", &R::text).Array("sentence", NDTSentence, &R::sentence).String("wordsClass", &R::wordsClass);
      return true;
    }
    case NMTRadioChatWave: {
      using R = NetworkMessageRadioChatWave;
      For<R>(format).Int("channel", &R::channel, S).Id("sender", &R::sender).Array("units", NDTNetworkIdArray, &R::units)
          .String("senderName", &R::senderName).String("wave", &R::wave);
      return true;
    }
    case NMTMarkerCreate: {
      using R = NetworkMessageMarkerCreate;
      For<R>(format).Int("channel", &R::channel, S).Id("sender", &R::sender).Array("units", NDTNetworkIdArray, &R::units)
          .Message("marker", NMTMarker, &R::marker);
      return true;
    }
    case NMTMarkerDelete: For<NetworkMessageMarkerDelete>(format).String("name", &NetworkMessageMarkerDelete::name); return true;
    case NMTKBReact: {
      using R = NetworkMessageKBReact;
      For<R>(format).Id("from", &R::from).Id("to", &R::to).String("topic", &R::topic).String("message", &R::message)
          .Messages("arguments", NMTPublicVariable, &R::arguments);
      return true;
    }
    case NMTNetworkCommandMsg: {
      using R = NetworkMessageNetworkCommand;
      For<R>(format).Int("type", &R::type, U).Array("content", NDTRawData, &R::content);
      return true;
    }
    default: return false;
  }
}

bool DeclareDamageAndFire(int32_t type, NetworkMessageFormatBase& format) {
  switch (type) {
    case NMTAskForDamage: {
      using R = NetworkMessageAskForDamage;
      For<R>(format).Id("who", &R::who).Id("owner", &R::owner).Vector("modelPos", &R::modelPos, NCTNone, kZero)
          .Float("val", &R::val).Float("valRange", &R::valRange).String("ammo", &R::ammo, S)
          .Vector("originDir", &R::originDir, NCTNone, kZero);
      return true;
    }
    case NMTAskForSetDamage: case NMTAskForSetMaxHitZoneDamage: {
      using R = NetworkMessageAskForSetDamage;
      For<R>(format).Id("who", &R::who).Float("dammage", &R::dammage);
      return true;
    }
    case NMTAskForApplyDoDamage: {
      using R = NetworkMessageAskForApplyDoDamage;
      For<R>(format).Id("who", &R::who).Id("owner", &R::owner).String("ammo", &R::ammo, S).Float("damage", &R::damage)
          .Array("hits", NDTFloatArray, &R::hits);
      return true;
    }
    case NMTExplosionDamageEffects: {
      using R = NetworkMessageExplosionDamageEffects;
      For<R>(format).Id("owner", &R::owner).Id("directHit", &R::directHit)
          .Int("componentIndex", &R::componentIndex, NCTNone, -1).String("type", &R::type, S)
          .Vector("pos", &R::pos, NCTNone, kZero).Vector("surfNormal", &R::surfNormal, NCTNone, Vector3(0.0f, 1.0f, 0.0f))
          .Vector("inSpeed", &R::inSpeed, NCTNone, kZero).Vector("outSpeed", &R::outSpeed, NCTNone, kZero)
          .Bool("enemyDamage", &R::enemyDamage).Float("energyFactor", &R::energyFactor, 1.0f, NCTFloatMostly0To1)
          .Float("explosionFactor", &R::explosionFactor, 0.0f, NCTFloat0To1);
      return true;
    }
    case NMTFireWeapon: {
      using R = NetworkMessageFireWeapon;
      For<R>(format).Id("vehicle", &R::vehicle).Id("gunner", &R::gunner).Id("target", &R::target)
          .Vector("pos", &R::pos, NCTNone, kForward).Vector("dir", &R::dir, NCTNone, kForward).Int("weapon", &R::weapon, S)
          .Int("magazineCreator", &R::magazineCreator, U).Int("magazineId", &R::magazineId, U)
          .Float("visible", &R::visible);
      return true;
    }
    case NMTAskForFireWeapon: {
      using R = NetworkMessageAskForFireWeapon;
      For<R>(format).Id("vehicle", &R::vehicle).Id("turret", &R::turret).Int("weapon", &R::weapon, S)
          .Id("target", &R::target).Bool("forceLock", &R::forceLock);
      return true;
    }
    case NMTAskForSelectWeapon: {
      using R = NetworkMessageAskForSelectWeapon;
      For<R>(format).Id("vehicle", &R::vehicle).Id("turret", &R::turret).Int("weapon", &R::weapon, S);
      return true;
    }
    case NMTAskForAmmo: {
      using R = NetworkMessageAskForAmmo;
      For<R>(format).Id("vehicle", &R::vehicle).Id("turret", &R::turret).Int("weapon", &R::weapon, S)
          .Int("burst", &R::burst, U, 1);
      return true;
    }
    case NMTUpdateWeapons: {
      using R = NetworkMessageUpdateWeapons;
      For<R>(format).Id("vehicle", &R::vehicle).Id("turret", &R::turret).Id("gunner", &R::gunner)
          .Message("weapons", NMTUpdateEntityAIWeaponsRecord, &R::weapons);
      return true;
    }
    case NMTVehicleDamaged: {
      using R = NetworkMessageVehicleDamaged;
      For<R>(format).Id("damaged", &R::damaged).Id("killer", &R::killer).Float("damage", &R::damage)
          .String("ammo", &R::ammo, S);
      return true;
    }
    case NMTVehicleDestroyed: {
      using R = NetworkMessageVehicleDestroyed;
      For<R>(format).Id("killed", &R::killed).Id("killer", &R::killer);
      return true;
    }
    case NMTIncomingMissile: {
      using R = NetworkMessageIncomingMissile;
      For<R>(format).Id("target", &R::target).Id("shot", &R::shot).Id("owner", &R::owner);
      return true;
    }
    case NMTLaunchedCounterMeasures: {
      using R = NetworkMessageLaunchedCounterMeasures;
      For<R>(format).Id("cm", &R::cm).Id("testedSystem", &R::testedSystem).Int("count", &R::count, NCTNone, 1);
      return true;
    }
    case NMTWeaponLocked: {
      using R = NetworkMessageWeaponLocked;
      For<R>(format).Id("target", &R::target).Id("gunner", &R::gunner).Bool("locked", &R::locked);
      return true;
    }
    case NMTAskForInflameFire: {
      using R = NetworkMessageAskForInflameFire;
      For<R>(format).Id("fireplace", &R::fireplace).Bool("fire", &R::fire);
      return true;
    }
    case NMTStaticObjectDestructed: {
      using R = NetworkMessageStaticObjectDestructed;
      For<R>(format).Id("object", &R::object).Bool("now", &R::now).Bool("immediate", &R::immediate, true);
      return true;
    }
    case NMTAskForActivateMine: {
      using R = NetworkMessageAskForActivateMine;
      For<R>(format).Id("mine", &R::mine).Bool("activate", &R::activate, true);
      return true;
    }
    default: return false;
  }
}

bool DeclareCargoAndGear(int32_t type, NetworkMessageFormatBase& format) {
  switch (type) {
    case NMTAddWeaponCargo: case NMTRemoveWeaponCargo: {
      using R = NetworkMessageWeaponCargo;
      For<R>(format).Id("vehicle", &R::vehicle).String("weapon", &R::weapon, S);
      return true;
    }
    case NMTAddMagazineCargo: {
      using R = NetworkMessageAddMagazineCargo;
      For<R>(format).Id("vehicle", &R::vehicle).OptionalMessage("magazine", NMTMagazineRecord, &R::magazine);
      return true;
    }
    case NMTRemoveMagazineCargo: {
      using R = NetworkMessageRemoveMagazineCargo;
      For<R>(format).Id("vehicle", &R::vehicle).String("type", &R::type, S).Int("ammo", &R::ammo, U);
      return true;
    }
    case NMTAddBackpackCargo: case NMTRemoveBackpackCargo: {
      using R = NetworkMessageBackpackCargo;
      For<R>(format).Id("vehicle", &R::vehicle).Id("backpack", &R::backpack);
      return true;
    }
    case NMTClearWeaponCargo: case NMTClearMagazineCargo: case NMTClearBackpackCargo:
      For<NetworkMessageClearCargo>(format).Id("vehicle", &NetworkMessageClearCargo::vehicle);
      return true;
    case NMTAskWeapon: {
      using R = NetworkMessageAskWeapon;
      For<R>(format).Id("from", &R::from).Id("to", &R::to).String("weapon", &R::weapon, S).Int("slots", &R::slots, U)
          .Bool("useBackpack", &R::useBackpack);
      return true;
    }
    case NMTAskMagazine: {
      using R = NetworkMessageAskMagazine;
      For<R>(format).Id("from", &R::from).Id("to", &R::to).String("type", &R::type, S)
          .Bool("useBackpack", &R::useBackpack);
      return true;
    }
    case NMTAskBackpack: {
      using R = NetworkMessageAskBackpack;
      For<R>(format).Id("from", &R::from).Id("to", &R::to).String("name", &R::name, S);
      return true;
    }
    case NMTReplaceWeapon: {
      using R = NetworkMessageReplaceWeapon;
      For<R>(format).Id("from", &R::from).Id("to", &R::to).String("weapon", &R::weapon, S)
          .Bool("useBackpack", &R::useBackpack);
      return true;
    }
    case NMTReplaceMagazine: {
      using R = NetworkMessageReplaceMagazine;
      For<R>(format).Id("from", &R::from).Id("to", &R::to).Message("magazine", NMTMagazineRecord, &R::magazine)
          .Bool("reload", &R::reload).Bool("useBackpack", &R::useBackpack);
      return true;
    }
    case NMTReplaceBackpack: {
      using R = NetworkMessageReplaceBackpack;
      For<R>(format).Id("from", &R::from).Id("to", &R::to).Id("backpack", &R::backpack);
      return true;
    }
    case NMTReturnWeapon: {
      using R = NetworkMessageReturnWeapon;
      For<R>(format).Id("from", &R::from).String("weapon", &R::weapon, S);
      return true;
    }
    case NMTReturnMagazine: {
      using R = NetworkMessageReturnMagazine;
      For<R>(format).Id("from", &R::from).Message("magazine", NMTMagazineRecord, &R::magazine);
      return true;
    }
    case NMTReturnBackpack: {
      using R = NetworkMessageReturnBackpack;
      For<R>(format).Id("from", &R::from).Id("backpack", &R::backpack);
      return true;
    }
    case NMTCancelTakeFlag: For<NetworkMessageCancelTakeFlag>(format).Id("flag", &NetworkMessageCancelTakeFlag::flag); return true;
    default: return false;
  }
}

bool DeclarePoolAndBackpack(int32_t type, NetworkMessageFormatBase& format) {
  switch (type) {
    case NMTPoolAskWeapon: case NMTPoolReplaceWeapon: {
      using R = NetworkMessagePoolWeapon;
      For<R>(format).Int("creator", &R::creator, U).Int("id", &R::id, U).String("weapon", &R::weapon, S)
          .Int("slot", &R::slot, U).Bool("useBackpack", &R::useBackpack);
      return true;
    }
    case NMTPoolAskMagazine: {
      using R = NetworkMessagePoolAskMagazine;
      For<R>(format).Int("creator", &R::creator, U).Int("id", &R::id, U).String("type", &R::type, S)
          .Int("slot", &R::slot, U).Bool("useBackpack", &R::useBackpack);
      return true;
    }
    case NMTPoolAskBackpack: {
      using R = NetworkMessagePoolAskBackpack;
      For<R>(format).Int("creator", &R::creator, U).Int("id", &R::id, U).String("name", &R::name, S);
      return true;
    }
    case NMTPoolReplaceMagazine: {
      using R = NetworkMessagePoolReplaceMagazine;
      For<R>(format).Int("creator", &R::creator, U).Int("id", &R::id, U)
          .Message("magazine", NMTMagazineRecord, &R::magazine).Int("slot", &R::slot, U)
          .Bool("useBackpack", &R::useBackpack);
      return true;
    }
    case NMTPoolReplaceBackpack: {
      using R = NetworkMessagePoolReplaceBackpack;
      For<R>(format).Int("creator", &R::creator, U).Int("id", &R::id, U).Int("bagCreator", &R::bagCreator, U)
          .Int("bagId", &R::bagId, U).String("typeName", &R::typeName);
      return true;
    }
    case NMTPoolReturnWeapon: For<NetworkMessagePoolReturnWeapon>(format).String("weapon", &NetworkMessagePoolReturnWeapon::weapon, S); return true;
    case NMTPoolReturnMagazine:
      For<NetworkMessagePoolReturnMagazine>(format).Message("magazine", NMTMagazineRecord,
                                                            &NetworkMessagePoolReturnMagazine::magazine);
      return true;
    case NMTPoolReturnBackpack: {
      using R = NetworkMessagePoolReturnBackpack;
      For<R>(format).Int("creator", &R::creator, U).Int("id", &R::id, U).String("typeName", &R::typeName);
      return true;
    }
    case NMTDropBackpack: {
      using R = NetworkMessageDropBackpack;
      For<R>(format).Id("backpack", &R::backpack).Vector("pos", &R::pos, NCTNone, kZero).Matrix("orient", &R::orient, M3Identity);
      return true;
    }
    case NMTTakeBackpack: {
      using R = NetworkMessageTakeBackpack;
      For<R>(format).Id("backpack", &R::backpack).Id("soldier", &R::soldier);
      return true;
    }
    case NMTAssemble: {
      using R = NetworkMessageAssemble;
      For<R>(format).Id("weapon", &R::weapon).Matrix("transform", &R::transform, M3Identity)
          .Vector("position", &R::position, NCTNone, kZero);
      return true;
    }
    case NMTDisAssemble: {
      using R = NetworkMessageDisAssemble;
      For<R>(format).Id("weapon", &R::weapon).Id("backpack", &R::backpack);
      return true;
    }
    default: return false;
  }
}

bool DeclareVehicle(int32_t type, NetworkMessageFormatBase& format) {
  switch (type) {
    case NMTAskForGetIn: {
      // The cargo index travels signed: its "any place" value is -1.
      using R = NetworkMessageAskForGetIn;
      For<R>(format).Id("soldier", &R::soldier).Id("vehicle", &R::vehicle).Int("position", &R::position, U)
          .Id("turret", &R::turret).Int("cargoIndex", &R::cargoIndex, S, -1);
      return true;
    }
    case NMTAskForGetOut: {
      using R = NetworkMessageAskForGetOut;
      For<R>(format).Id("soldier", &R::soldier).Id("vehicle", &R::vehicle).Id("turret", &R::turret)
          .Bool("parachute", &R::parachute).Bool("eject", &R::eject);
      return true;
    }
    case NMTAskWaitForGetOut: {
      using R = NetworkMessageAskWaitForGetOut;
      For<R>(format).Id("vehicle", &R::vehicle).Id("unit", &R::unit);
      return true;
    }
    case NMTAskForChangePosition: {
      using R = NetworkMessageAskForChangePosition;
      For<R>(format).Id("soldier", &R::soldier).Id("vehicle", &R::vehicle).Int("type", &R::type, U, 37)
          .Id("turret", &R::turret).Int("cargoIndex", &R::cargoIndex, S, -1);
      return true;
    }
    case NMTAskForHideBody: For<NetworkMessageAskForHideBody>(format).Id("vehicle", &NetworkMessageAskForHideBody::vehicle); return true;
    case NMTAskForAddImpulse: {
      using R = NetworkMessageAskForAddImpulse;
      For<R>(format).Id("vehicle", &R::vehicle).Vector("force", &R::force, NCTNone, kZero)
          .Vector("torque", &R::torque, NCTNone, kZero);
      return true;
    }
    case NMTAskForMoveVector: {
      using R = NetworkMessageAskForMoveVector;
      For<R>(format).Id("vehicle", &R::vehicle).Vector("pos", &R::pos, NCTNone, kZero);
      return true;
    }
    case NMTAskForMoveMatrix: {
      using R = NetworkMessageAskForMoveMatrix;
      For<R>(format).Id("vehicle", &R::vehicle).Vector("pos", &R::pos, NCTNone, kZero).Matrix("orient", &R::orient, M3Identity);
      return true;
    }
    case NMTAskForEnableVMode: case NMTAskForIRLaser: case NMTAskForAllowCrewInImmobile: case NMTAskForPilotLight: {
      using R = NetworkMessageAskForEnable;
      For<R>(format).Id("vehicle", &R::vehicle).Bool("enable", &R::enable, true);
      return true;
    }
    case NMTAskForForceGunLight: {
      using R = NetworkMessageAskForForceGunLight;
      For<R>(format).Id("vehicle", &R::vehicle).Bool("force", &R::force, true);
      return true;
    }
    case NMTAskForChangeSide: {
      using R = NetworkMessageAskForChangeSide;
      For<R>(format).Id("vehicle", &R::vehicle).Int("side", &R::side, S);
      return true;
    }
    case NMTAskForAnimationPhase: {
      using R = NetworkMessageAskForAnimationPhase;
      For<R>(format).Id("vehicle", &R::vehicle).String("animation", &R::animation).Float("phase", &R::phase);
      return true;
    }
    case NMTAttachPerson: {
      using R = NetworkMessageAttachPerson;
      For<R>(format).Id("person", &R::person).Id("unit", &R::unit);
      return true;
    }
    case NMTVehicleInit: {
      using R = NetworkMessageVehicleInit;
      For<R>(format).Id("vehicle", &R::vehicle).String("init", &R::init);
      return true;
    }
    case NMTVehMPEventHandlers: {
      using R = NetworkMessageVehMPEventHandlers;
      For<R>(format).Id("vehicle", &R::vehicle).Int("eventNum", &R::eventNum)
          .Array("handlers", NDTStringArray, &R::handlers);
      return true;
    }
    case NMTVehMPEvent: {
      using R = NetworkMessageVehMPEvent;
      For<R>(format).Int("eventNum", &R::eventNum).Array("pars", NDTRawData, &R::pars);
      return true;
    }
    default: return false;
  }
}

bool DeclareGroupCommand(int32_t type, NetworkMessageFormatBase& format) {
  switch (type) {
    case NMTAskForJoinGroup: {
      using R = NetworkMessageAskForJoinGroup;
      For<R>(format).Id("join", &R::join).Id("group", &R::group).Bool("silent", &R::silent);
      return true;
    }
    case NMTAskForJoinUnits: {
      using R = NetworkMessageAskForJoinUnits;
      For<R>(format).Id("join", &R::join).Array("units", NDTNetworkIdArray, &R::units).Bool("silent", &R::silent)
          .Int("id", &R::id, S, -1);
      return true;
    }
    case NMTDeleteCommand: {
      using R = NetworkMessageDeleteCommand;
      For<R>(format).Int("creator", &R::creator, U).Int("id", &R::id, U).Id("subgrp", &R::subgrp);
      return true;
    }
    case NMTWaypointCreate: case NMTWaypointUpdate: {
      using R = NetworkMessageWaypointChange;
      For<R>(format).Id("group", &R::group).Int("index", &R::index, U).Message("waypoint", NMTWaypointRecord, &R::waypoint);
      return true;
    }
    case NMTWaypointDelete: {
      using R = NetworkMessageWaypointDelete;
      For<R>(format).Id("group", &R::group).Int("index", &R::index, U).Message("waypoint", NMTWaypointRecord, &R::waypoint)
          .Int("idWP", &R::idWP, U);
      return true;
    }
    case NMTWaypointsCopy: {
      using R = NetworkMessageWaypointsCopy;
      For<R>(format).Id("to", &R::to).Id("from", &R::from);
      return true;
    }
    case NMTHCSetGroup: {
      using R = NetworkMessageHCSetGroup;
      For<R>(format).Id("unit", &R::unit).Id("group", &R::group).Int("team", &R::team, U).String("name", &R::name, S);
      return true;
    }
    case NMTHCRemoveGroup: case NMTGroupSetUnconsciousLeader: case NMTGroupSelectLeader: {
      using R = NetworkMessageUnitGroup;
      For<R>(format).Id("unit", &R::unit).Id("group", &R::group);
      return true;
    }
    case NMTHCClearGroups: For<NetworkMessageHCClearGroups>(format).Id("unit", &NetworkMessageHCClearGroups::unit); return true;
    case NMTAskForTeamSwitch: case NMTTeamSwitchResult: case NMTFinishTeamSwitch: {
      using R = NetworkMessageTeamSwitch;
      For<R>(format).Int("player", &R::player).Id("from", &R::from).Id("to", &R::to).Id("killer", &R::killer)
          .Bool("respawn", &R::respawn);
      if (type == NMTTeamSwitchResult) {
        For<NetworkMessageTeamSwitchResult>(format).Bool("result", &NetworkMessageTeamSwitchResult::result, true);
      } else if (type == NMTFinishTeamSwitch) {
        using F = NetworkMessageFinishTeamSwitch;
        For<F>(format).Id("fromGroup", &F::fromGroup).Id("fromLeader", &F::fromLeader);
      }
      return true;
    }
    case NMTShowTarget: {
      using R = NetworkMessageShowTarget;
      For<R>(format).Id("vehicle", &R::vehicle).Id("target", &R::target);
      return true;
    }
    case NMTShowGroupDir: {
      using R = NetworkMessageShowGroupDir;
      For<R>(format).Id("vehicle", &R::vehicle).Vector("dir", &R::dir, NCTNone, kForward);
      return true;
    }
    case NMTRevealTarget: {
      using R = NetworkMessageRevealTarget;
      For<R>(format).Int("to", &R::to).Id("group", &R::group).Id("target", &R::target);
      return true;
    }
    case NMTAskForAirportSetSide: {
      using R = NetworkMessageAskForAirportSetSide;
      For<R>(format).Int("airportId", &R::airportId, S).Int("side", &R::side, S);
      return true;
    }
    default: return false;
  }
}

bool DeclareOwnershipAndSound(int32_t type, NetworkMessageFormatBase& format) {
  switch (type) {
    case NMTChangeOwner: {
      using R = NetworkMessageChangeOwner;
      For<R>(format).Int("creator", &R::creator, U).Int("id", &R::id, U).Int("owner", &R::owner, NCTNone, 1)
          .Bool("disconnected", &R::disconnected);
      return true;
    }
    case NMTDeleteObject: case NMTOwnerChanged: {
      using R = NetworkMessageObjectIdWords;
      For<R>(format).Int("creator", &R::creator, U).Int("id", &R::id, U);
      return true;
    }
    case NMTForceDeleteObject: For<NetworkMessageForceDeleteObject>(format).Id("object", &NetworkMessageForceDeleteObject::object); return true;
    case NMTChangeCreatorId:
      For<NetworkMessageChangeCreatorId>(format).Int("creator", &NetworkMessageChangeCreatorId::creator, U);
      return true;
    case NMTAskRemoteControlled: {
      using R = NetworkMessageAskRemoteControlled;
      For<R>(format).Id("whom", &R::whom).Id("who", &R::who);
      return true;
    }
    case NMTSetFlagOwner: case NMTSetFlagCarrier: {
      using R = NetworkMessageFlag;
      For<R>(format).Id("owner", &R::owner).Id("carrier", &R::carrier);
      return true;
    }
    case NMTPlaySound: {
      using R = NetworkMessagePlaySound;
      For<R>(format).String("name", &R::name).Vector("position", &R::position, NCTNone, kZero)
          .Vector("speed", &R::speed, NCTNone, kZero).Float("volume", &R::volume).Float("frequency", &R::frequency)
          .Int("creator", &R::creator, U).Int("soundId", &R::soundId, U);
      return true;
    }
    case NMTSoundState: {
      using R = NetworkMessageSoundState;
      For<R>(format).Int("state", &R::state, U).Int("creator", &R::creator, U).Int("soundId", &R::soundId, U);
      return true;
    }
    case NMTCreateClientCameraPosition: case NMTUpdateClientCameraPosition: {
      using R = NetworkMessageClientCameraPosition;
      const bool create = type == NMTCreateClientCameraPosition;
      NetworkObject::DeclareFormat(create ? NMCCreate : NMCUpdateGeneric, format);
      NetworkObject::BindFormat<R>(format);
      if (create) {
        For<R>(format).Int("dpnid", &R::dpnid);
      } else {
        const Vector3 none(kNoCameraCoordinate, kNoCameraCoordinate, kNoCameraCoordinate);
        For<R>(format).Vector("position", &R::position, NCTVectorPosition, none, 2, 1.0f);
      }
      return true;
    }
    default: return false;
  }
}

template <class R>
NetworkMessage* Shared(int32_t type) {
  return new R(type);
}

}  // namespace

bool DeclareGameMessageFormat(int32_t type, NetworkMessageFormatBase& format) {
  return DeclareVariable(type, format) || DeclareGroupAndUnit(type, format) || DeclareChat(type, format) ||
         DeclareDamageAndFire(type, format) || DeclareCargoAndGear(type, format) ||
         DeclarePoolAndBackpack(type, format) || DeclareVehicle(type, format) || DeclareGroupCommand(type, format) ||
         DeclareOwnershipAndSound(type, format);
}

Ref<NetworkMessage> NewGameMessageRecord(int32_t type) {
  NetworkMessage* record = nullptr;
  switch (type) {
    case NMTPublicVariable: record = new NetworkMessagePublicVariable(); break;
    case NMTTeamMemberSetVariable: record = new NetworkMessageTeamMemberSetVariable(); break;
    case NMTObjectSetVariable: record = new NetworkMessageObjectSetVariable(); break;
    case NMTGroupSetVariable: record = new NetworkMessageGroupSetVariable(); break;
    case NMTGroupSynchronization: record = new NetworkMessageGroupSynchronization(); break;
    case NMTAskForCreateUnit: record = new NetworkMessageAskForCreateUnit(); break;
    case NMTAskForReceiveUnitAnswer: record = new NetworkMessageAskForReceiveUnitAnswer(); break;
    case NMTAskForGroupRespawn: record = new NetworkMessageAskForGroupRespawn(); break;
    case NMTGroupRespawnDone: record = new NetworkMessageGroupRespawnDone(); break;
    case NMTAskForOrderGetIn: case NMTAskForAllowGetIn: record = Shared<NetworkMessageAskForGetInFlag>(type); break;
    case NMTAttachObject: record = new NetworkMessageAttachObject(); break;
    case NMTDetachObject: record = new NetworkMessageDetachObject(); break;
    case NMTChat: record = new NetworkMessageChat(); break;
    case NMTLocalizedChat: record = new NetworkMessageLocalizedChat(); break;
    case NMTRadioChat: record = new NetworkMessageRadioChat(); break;
    case NMTRadioChatWave: record = new NetworkMessageRadioChatWave(); break;
    case NMTMarkerCreate: record = new NetworkMessageMarkerCreate(); break;
    case NMTMarkerDelete: record = new NetworkMessageMarkerDelete(); break;
    case NMTKBReact: record = new NetworkMessageKBReact(); break;
    case NMTNetworkCommandMsg: record = new NetworkMessageNetworkCommand(); break;
    case NMTAskForDamage: record = new NetworkMessageAskForDamage(); break;
    case NMTAskForSetDamage: case NMTAskForSetMaxHitZoneDamage: record = Shared<NetworkMessageAskForSetDamage>(type); break;
    case NMTAskForApplyDoDamage: record = new NetworkMessageAskForApplyDoDamage(); break;
    case NMTExplosionDamageEffects: record = new NetworkMessageExplosionDamageEffects(); break;
    case NMTFireWeapon: record = new NetworkMessageFireWeapon(); break;
    case NMTAskForFireWeapon: record = new NetworkMessageAskForFireWeapon(); break;
    case NMTAskForSelectWeapon: record = new NetworkMessageAskForSelectWeapon(); break;
    case NMTAskForAmmo: record = new NetworkMessageAskForAmmo(); break;
    case NMTUpdateWeapons: record = new NetworkMessageUpdateWeapons(); break;
    case NMTVehicleDamaged: record = new NetworkMessageVehicleDamaged(); break;
    case NMTVehicleDestroyed: record = new NetworkMessageVehicleDestroyed(); break;
    case NMTIncomingMissile: record = new NetworkMessageIncomingMissile(); break;
    case NMTLaunchedCounterMeasures: record = new NetworkMessageLaunchedCounterMeasures(); break;
    case NMTWeaponLocked: record = new NetworkMessageWeaponLocked(); break;
    case NMTAskForInflameFire: record = new NetworkMessageAskForInflameFire(); break;
    case NMTDetectorActivation: record = new NetworkMessageDetectorActivation(); break;
    case NMTAskForDeleteVehicle: record = new NetworkMessageAskForDeleteVehicle(); break;
    case NMTStaticObjectDestructed: record = new NetworkMessageStaticObjectDestructed(); break;
    case NMTAskForActivateMine: record = new NetworkMessageAskForActivateMine(); break;
    case NMTAddWeaponCargo: case NMTRemoveWeaponCargo: record = Shared<NetworkMessageWeaponCargo>(type); break;
    case NMTAddMagazineCargo: record = new NetworkMessageAddMagazineCargo(); break;
    case NMTRemoveMagazineCargo: record = new NetworkMessageRemoveMagazineCargo(); break;
    case NMTAddBackpackCargo: case NMTRemoveBackpackCargo: record = Shared<NetworkMessageBackpackCargo>(type); break;
    case NMTClearWeaponCargo: case NMTClearMagazineCargo: case NMTClearBackpackCargo:
      record = Shared<NetworkMessageClearCargo>(type);
      break;
    case NMTAskWeapon: record = new NetworkMessageAskWeapon(); break;
    case NMTAskMagazine: record = new NetworkMessageAskMagazine(); break;
    case NMTAskBackpack: record = new NetworkMessageAskBackpack(); break;
    case NMTReplaceWeapon: record = new NetworkMessageReplaceWeapon(); break;
    case NMTReplaceMagazine: record = new NetworkMessageReplaceMagazine(); break;
    case NMTReplaceBackpack: record = new NetworkMessageReplaceBackpack(); break;
    case NMTReturnWeapon: record = new NetworkMessageReturnWeapon(); break;
    case NMTReturnMagazine: record = new NetworkMessageReturnMagazine(); break;
    case NMTReturnBackpack: record = new NetworkMessageReturnBackpack(); break;
    case NMTCancelTakeFlag: record = new NetworkMessageCancelTakeFlag(); break;
    case NMTPoolAskWeapon: case NMTPoolReplaceWeapon: record = Shared<NetworkMessagePoolWeapon>(type); break;
    case NMTPoolAskMagazine: record = new NetworkMessagePoolAskMagazine(); break;
    case NMTPoolAskBackpack: record = new NetworkMessagePoolAskBackpack(); break;
    case NMTPoolReplaceMagazine: record = new NetworkMessagePoolReplaceMagazine(); break;
    case NMTPoolReplaceBackpack: record = new NetworkMessagePoolReplaceBackpack(); break;
    case NMTPoolReturnWeapon: record = new NetworkMessagePoolReturnWeapon(); break;
    case NMTPoolReturnMagazine: record = new NetworkMessagePoolReturnMagazine(); break;
    case NMTPoolReturnBackpack: record = new NetworkMessagePoolReturnBackpack(); break;
    case NMTDropBackpack: record = new NetworkMessageDropBackpack(); break;
    case NMTTakeBackpack: record = new NetworkMessageTakeBackpack(); break;
    case NMTAssemble: record = new NetworkMessageAssemble(); break;
    case NMTDisAssemble: record = new NetworkMessageDisAssemble(); break;
    case NMTAskForGetIn: record = new NetworkMessageAskForGetIn(); break;
    case NMTAskForGetOut: record = new NetworkMessageAskForGetOut(); break;
    case NMTAskWaitForGetOut: record = new NetworkMessageAskWaitForGetOut(); break;
    case NMTAskForChangePosition: record = new NetworkMessageAskForChangePosition(); break;
    case NMTAskForHideBody: record = new NetworkMessageAskForHideBody(); break;
    case NMTAskForAddImpulse: record = new NetworkMessageAskForAddImpulse(); break;
    case NMTAskForMoveVector: record = new NetworkMessageAskForMoveVector(); break;
    case NMTAskForMoveMatrix: record = new NetworkMessageAskForMoveMatrix(); break;
    case NMTAskForEnableVMode: case NMTAskForIRLaser: case NMTAskForAllowCrewInImmobile: case NMTAskForPilotLight:
      record = Shared<NetworkMessageAskForEnable>(type);
      break;
    case NMTAskForForceGunLight: record = new NetworkMessageAskForForceGunLight(); break;
    case NMTAskForChangeSide: record = new NetworkMessageAskForChangeSide(); break;
    case NMTAskForAnimationPhase: record = new NetworkMessageAskForAnimationPhase(); break;
    case NMTAttachPerson: record = new NetworkMessageAttachPerson(); break;
    case NMTVehicleInit: record = new NetworkMessageVehicleInit(); break;
    case NMTVehMPEventHandlers: record = new NetworkMessageVehMPEventHandlers(); break;
    case NMTVehMPEvent: record = new NetworkMessageVehMPEvent(); break;
    case NMTAskForJoinGroup: record = new NetworkMessageAskForJoinGroup(); break;
    case NMTAskForJoinUnits: record = new NetworkMessageAskForJoinUnits(); break;
    case NMTDeleteCommand: record = new NetworkMessageDeleteCommand(); break;
    case NMTWaypointCreate: case NMTWaypointUpdate: record = Shared<NetworkMessageWaypointChange>(type); break;
    case NMTWaypointDelete: record = new NetworkMessageWaypointDelete(); break;
    case NMTWaypointsCopy: record = new NetworkMessageWaypointsCopy(); break;
    case NMTHCSetGroup: record = new NetworkMessageHCSetGroup(); break;
    case NMTHCRemoveGroup: case NMTGroupSetUnconsciousLeader: case NMTGroupSelectLeader:
      record = Shared<NetworkMessageUnitGroup>(type);
      break;
    case NMTHCClearGroups: record = new NetworkMessageHCClearGroups(); break;
    case NMTAskForTeamSwitch: record = new NetworkMessageAskForTeamSwitch(); break;
    case NMTTeamSwitchResult: record = new NetworkMessageTeamSwitchResult(); break;
    case NMTFinishTeamSwitch: record = new NetworkMessageFinishTeamSwitch(); break;
    case NMTShowTarget: record = new NetworkMessageShowTarget(); break;
    case NMTShowGroupDir: record = new NetworkMessageShowGroupDir(); break;
    case NMTRevealTarget: record = new NetworkMessageRevealTarget(); break;
    case NMTAskForAirportSetSide: record = new NetworkMessageAskForAirportSetSide(); break;
    case NMTChangeOwner: record = new NetworkMessageChangeOwner(); break;
    case NMTDeleteObject: case NMTOwnerChanged: record = Shared<NetworkMessageObjectIdWords>(type); break;
    case NMTForceDeleteObject: record = new NetworkMessageForceDeleteObject(); break;
    case NMTChangeCreatorId: record = new NetworkMessageChangeCreatorId(); break;
    case NMTAskRemoteControlled: record = new NetworkMessageAskRemoteControlled(); break;
    case NMTSetFlagOwner: case NMTSetFlagCarrier: record = Shared<NetworkMessageFlag>(type); break;
    case NMTPlaySound: record = new NetworkMessagePlaySound(); break;
    case NMTSoundState: record = new NetworkMessageSoundState(); break;
    case NMTCreateClientCameraPosition: case NMTUpdateClientCameraPosition:
      record = Shared<NetworkMessageClientCameraPosition>(type);
      break;
    default: break;
  }
  return Ref<NetworkMessage>(record);
}
