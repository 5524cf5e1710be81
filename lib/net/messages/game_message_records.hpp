/*
 * Holds the data records of the game's network messages together with the numeric ids they travel
 * under. A record reports its id through GetNetworkMessageType, either as a compile-time constant
 * (GameRecord) or as a value chosen at construction (SharedGameRecord and the camera record), and
 * its format is looked up by the same id. The encoder in message_encoding.cpp walks that format's
 * items and reaches the fields by byte offset, casting to the C++ type the item's data type
 * implies, so a field and its format item must change together. Apart from reporting ids the
 * records are passive, except that the camera record also measures how far it has moved.
 */
#pragma once

// The message records of the game: script variables; groups, units, triggers and attachment;
// chat, radio, markers, conversation replies and network commands; damage, fire and weapons;
// cargo, gear exchange and backpacks; vehicles, crews and vehicle events; groups, waypoints and
// team switch; ownership, flags, sounds and camera positions. Each record holds the fields of
// its items in item order; a client's decoded record takes its format's defaults
// (message_registry.hpp) where the host's format lacks an item. Records that several types share
// keep the type they were made for.
//
// Header-only records; their formats are declared in game_message_records.cpp and registered
// with the type table. The libraries that apply these messages register their receipts with the
// formats found here (CatalogueMessageFormat).

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "net/messages/entity_message_records.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/network_message_format.hpp"

// Script variables.
constexpr int32_t NMTPublicVariable = 10;
constexpr int32_t NMTTeamMemberSetVariable = 11;
// An id goes on the wire as an unsigned number of seven bits a byte, so ids below 128 cost one
// byte and the larger ones here two: 231 (0xE7) is sent as E7 01.
constexpr int32_t NMTObjectSetVariable = 231;
constexpr int32_t NMTGroupSetVariable = 235;
// Groups, units, triggers and attachment.
constexpr int32_t NMTGroupSynchronization = 129;
constexpr int32_t NMTAskForCreateUnit = 131;
constexpr int32_t NMTAskForReceiveUnitAnswer = 133;
constexpr int32_t NMTAskForGroupRespawn = 134;
constexpr int32_t NMTGroupRespawnDone = 135;
constexpr int32_t NMTAskForOrderGetIn = 221;
constexpr int32_t NMTAskForAllowGetIn = 222;
constexpr int32_t NMTAttachObject = 233;
constexpr int32_t NMTDetachObject = 234;
// Chat, radio, markers, conversation replies and commands.
constexpr int32_t NMTRadioChat = 13;
constexpr int32_t NMTRadioChatWave = 14;
constexpr int32_t NMTMarkerCreate = 48;
constexpr int32_t NMTMarkerDelete = 49;
// NMTNetworkCommand (118); the session server names the id in its own table of types.
constexpr int32_t NMTNetworkCommandMsg = 118;
// A nested record is sent without its id. The reader takes the nested type from the format item
// that holds the marker, so both ends must agree on it there.
constexpr int32_t NMTMarker = 177;
constexpr int32_t NMTLocalizedChat = 191;
constexpr int32_t NMTKBReact = 230;
// Damage, fire and weapons.
constexpr int32_t NMTAskForDamage = 24;
constexpr int32_t NMTAskForSetDamage = 25;
constexpr int32_t NMTAskForSelectWeapon = 30;
constexpr int32_t NMTAskForAmmo = 31;
constexpr int32_t NMTExplosionDamageEffects = 37;
constexpr int32_t NMTFireWeapon = 38;
constexpr int32_t NMTUpdateWeapons = 39;
constexpr int32_t NMTVehicleDestroyed = 47;
constexpr int32_t NMTUpdateEntityAIWeaponsRecord = 179;
constexpr int32_t NMTAskForActivateMine = 138;
constexpr int32_t NMTVehicleDamaged = 139;
constexpr int32_t NMTAskForApplyDoDamage = 189;
constexpr int32_t NMTAskForFireWeapon = 220;
constexpr int32_t NMTAskForSetMaxHitZoneDamage = 257;
// Cargo, gear exchange and backpacks.
constexpr int32_t NMTAddWeaponCargo = 40;
constexpr int32_t NMTRemoveWeaponCargo = 41;
constexpr int32_t NMTAddMagazineCargo = 42;
constexpr int32_t NMTAddBackpackCargo = 43;
constexpr int32_t NMTRemoveBackpackCargo = 44;
constexpr int32_t NMTRemoveMagazineCargo = 45;
// The id of the magazine records held inside others, such as NetworkMessageAddMagazineCargo and
// NetworkMessageReplaceMagazine. The holder's format item must name it, since the encoder picks
// the nested format by that number alone.
constexpr int32_t NMTMagazineRecord = 113;
constexpr int32_t NMTAskWeapon = 154;
constexpr int32_t NMTAskMagazine = 155;
constexpr int32_t NMTAskBackpack = 156;
constexpr int32_t NMTReplaceWeapon = 157;
constexpr int32_t NMTReplaceMagazine = 158;
constexpr int32_t NMTReplaceBackpack = 159;
constexpr int32_t NMTReturnWeapon = 160;
constexpr int32_t NMTReturnMagazine = 161;
constexpr int32_t NMTReturnBackpack = 162;
constexpr int32_t NMTCancelTakeFlag = 163;
constexpr int32_t NMTPoolAskWeapon = 164;
constexpr int32_t NMTPoolAskMagazine = 165;
constexpr int32_t NMTPoolAskBackpack = 166;
constexpr int32_t NMTPoolReplaceWeapon = 167;
constexpr int32_t NMTPoolReplaceMagazine = 168;
constexpr int32_t NMTPoolReplaceBackpack = 169;
constexpr int32_t NMTPoolReturnWeapon = 170;
constexpr int32_t NMTPoolReturnMagazine = 171;
constexpr int32_t NMTPoolReturnBackpack = 172;
constexpr int32_t NMTDropBackpack = 251;
constexpr int32_t NMTTakeBackpack = 253;
constexpr int32_t NMTAssemble = 254;
constexpr int32_t NMTDisAssemble = 255;
// The three clearing ids share one record, NetworkMessageClearCargo, so the id alone tells which
// kind of cargo is emptied.
constexpr int32_t NMTClearWeaponCargo = 264;
constexpr int32_t NMTClearMagazineCargo = 265;
constexpr int32_t NMTClearBackpackCargo = 266;
// Vehicles, crews and vehicle events.
constexpr int32_t NMTAttachPerson = 19;
constexpr int32_t NMTAskForGetIn = 26;
constexpr int32_t NMTAskForGetOut = 27;
constexpr int32_t NMTAskWaitForGetOut = 28;
constexpr int32_t NMTAskForChangePosition = 29;
constexpr int32_t NMTAskForAddImpulse = 32;
constexpr int32_t NMTAskForMoveVector = 33;
constexpr int32_t NMTAskForMoveMatrix = 34;
constexpr int32_t NMTVehicleInit = 46;
constexpr int32_t NMTAskForHideBody = 117;
constexpr int32_t NMTAskForAnimationPhase = 142;
constexpr int32_t NMTAskForEnableVMode = 258;
constexpr int32_t NMTAskForForceGunLight = 259;
constexpr int32_t NMTAskForIRLaser = 260;
constexpr int32_t NMTAskForChangeSide = 261;
constexpr int32_t NMTVehMPEventHandlers = 262;
constexpr int32_t NMTVehMPEvent = 263;
constexpr int32_t NMTAskForAllowCrewInImmobile = 274;
// The highest id declared here. DecodeMessagePayload drops a message whose id is not below
// kMessageTypeCount, so a new id has to stay under that count as well as be unused.
constexpr int32_t NMTAskForPilotLight = 275;
// Groups, units, waypoints and team switch.
constexpr int32_t NMTAskForJoinGroup = 35;
constexpr int32_t NMTAskForJoinUnits = 36;
constexpr int32_t NMTDeleteCommand = 65;
constexpr int32_t NMTWaypointRecord = 83;
constexpr int32_t NMTShowTarget = 128;
constexpr int32_t NMTRevealTarget = 185;
constexpr int32_t NMTWaypointCreate = 213;
constexpr int32_t NMTWaypointUpdate = 214;
constexpr int32_t NMTWaypointDelete = 215;
constexpr int32_t NMTHCSetGroup = 216;
constexpr int32_t NMTHCRemoveGroup = 217;
constexpr int32_t NMTHCClearGroups = 218;
constexpr int32_t NMTAskForAirportSetSide = 223;
constexpr int32_t NMTAskForTeamSwitch = 227;
constexpr int32_t NMTTeamSwitchResult = 228;
constexpr int32_t NMTFinishTeamSwitch = 229;
constexpr int32_t NMTWaypointsCopy = 232;
constexpr int32_t NMTGroupSetUnconsciousLeader = 248;
constexpr int32_t NMTGroupSelectLeader = 249;
constexpr int32_t NMTShowGroupDir = 256;
// Ownership, flags, sounds and camera positions.
constexpr int32_t NMTSetFlagOwner = 50;
constexpr int32_t NMTSetFlagCarrier = 51;
constexpr int32_t NMTChangeOwner = 61;
constexpr int32_t NMTPlaySound = 62;
constexpr int32_t NMTSoundState = 63;
constexpr int32_t NMTDeleteObject = 64;
constexpr int32_t NMTForceDeleteObject = 146;
constexpr int32_t NMTCreateClientCameraPosition = 267;
constexpr int32_t NMTUpdateClientCameraPosition = 268;
constexpr int32_t NMTAskRemoteControlled = 269;
constexpr int32_t NMTOwnerChanged = 270;
constexpr int32_t NMTChangeCreatorId = 273;

// The camera position of a player who has none of his own (he looks through his own person).
constexpr float kNoCameraCoordinate = -3.40282347e+38f;
// A chat text travels with at most this many characters.
constexpr int kChatTextLimit = 150;

// A format of the game's messages declared into `format` (empty on entry); false for a type that
// is not one of them.
bool DeclareGameMessageFormat(int32_t type, NetworkMessageFormatBase& format);
// A new empty record of one of the game's types; null for any other.
Ref<NetworkMessage> NewGameMessageRecord(int32_t type);

// The base of a record of one type, and of a record that several types share.
template <int32_t Type>
class GameRecord : public NetworkMessage {
public:
  // The answer is the template argument, so these records store no type and cannot be given a
  // different one at run time.
  int GetNetworkMessageType() const override { return Type; }
};
// Serves ids whose messages carry the same fields. The id is stored in each object, and a record
// made without an argument takes DefaultType: for NetworkMessageWeaponCargo that is 40, so a
// message 41 must be built with NMTRemoveWeaponCargo passed in.
template <int32_t DefaultType>
class SharedGameRecord : public NetworkMessage {
public:
  // Being explicit, it keeps a bare integer from turning into a record by itself. Derived classes
  // take this constructor over with a using declaration and write none of their own.
  explicit SharedGameRecord(int32_t type = DefaultType) : type_(type) {}
  int GetNetworkMessageType() const override { return type_; }

private:
  // There is no setter, so the id has to be picked when the record is made.
  int32_t type_;
};

// --- Script variables -------------------------------------------------------------------------

class NetworkMessagePublicVariable : public GameRecord<NMTPublicVariable> {
public:
  RStringCT name;
  // The value is carried as bytes that this layer does not interpret; as a raw data item they go
  // as a count and then the bytes. The same record also serves as one argument of
  // NetworkMessageKBReact.
  AutoArray<uint8_t> value;
};
class NetworkMessageTeamMemberSetVariable : public GameRecord<NMTTeamMemberSetVariable> {
public:
  // Here id comes before creator, the reverse of the other records that carry the pair as plain
  // integers. Both are int32_t, so an initialiser or a format item with the two swapped would
  // still compile.
  int32_t id = 0, creator = 0;
  RStringCT name;
  AutoArray<uint8_t> value;
};
class NetworkMessageObjectSetVariable : public GameRecord<NMTObjectSetVariable> {
public:
  // Unlike the loose integers of the team member record, this reference is one NetworkIdField,
  // which the encoder writes as two variable-length numbers, creator first.
  NetworkIdField object;
  RStringCT name;
  AutoArray<uint8_t> value;
};
class NetworkMessageGroupSetVariable : public GameRecord<NMTGroupSetVariable> {
public:
  NetworkIdField group;
  RStringCT name;
  AutoArray<uint8_t> value;
};

// --- Groups, units, triggers and attachment -----------------------------------------------------

class NetworkMessageGroupSynchronization : public GameRecord<NMTGroupSynchronization> {
public:
  NetworkIdField group;
  int32_t synchronization = 0;
  // Starts true, so a record for which no value arrives counts as active unless the format's own
  // default replaces it.
  bool active = true;
};
class NetworkMessageAskForCreateUnit : public GameRecord<NMTAskForCreateUnit> {
public:
  NetworkIdField group;
  RStringCT type;
  Vector3 position{0.0f, 0.0f, 0.0f};
  RStringCT init;
  float skill = 0.5f;
  int32_t rank = 0;
};
class NetworkMessageAskForReceiveUnitAnswer : public GameRecord<NMTAskForReceiveUnitAnswer> {
public:
  NetworkIdField from, to;
  int32_t answer = 0;
};
class NetworkMessageAskForGroupRespawn : public GameRecord<NMTAskForGroupRespawn> {
public:
  NetworkIdField person, killer, group;
  int32_t from = 0;
};
class NetworkMessageGroupRespawnDone : public GameRecord<NMTGroupRespawnDone> {
public:
  NetworkIdField person, killer, respawn;
  int32_t to = 0;
};
// 221 and 222.
class NetworkMessageAskForGetInFlag : public SharedGameRecord<NMTAskForOrderGetIn> {
public:
  using SharedGameRecord::SharedGameRecord;
  NetworkIdField unit;
  // One flag serves both ids, so its meaning depends on the record's type. A default-built record
  // is an NMTAskForOrderGetIn with the flag clear.
  bool flag = false;
};
class NetworkMessageAttachObject : public GameRecord<NMTAttachObject> {
public:
  NetworkIdField obj, attachTo;
  // Starts at -1, as 0 is itself a usable index. The item's compression matters for such a value:
  // -1 takes one byte as NCTSmallSigned but five as NCTSmallUnsigned.
  int32_t memIndex = -1;
  Vector3 pos{0.0f, 0.0f, 0.0f};
  int32_t flags = 0;
};
class NetworkMessageDetachObject : public GameRecord<NMTDetachObject> {
public:
  NetworkIdField obj;
};

// --- Chat, radio, markers, conversation replies and commands ------------------------------------

class NetworkMessageChat : public GameRecord<NMTChat> {
public:
  int32_t channel = 0;
  NetworkIdField sender;
  // An array item sends its count first, so an empty list costs a single byte and is not an error.
  // The units are references of two numbers each, not nested records.
  AutoArray<NetworkIdField> units;
  RStringCT name, text;
};
class NetworkMessageLocalizedChat : public GameRecord<NMTLocalizedChat> {
public:
  int32_t channel = 0;
  NetworkIdField sender;
  AutoArray<NetworkIdField> units;
  RStringCT name;
  // Each argument has its own kind, sent ahead of its text. There is no finished text beside the
  // arguments, as there is in NetworkMessageChat.
  AutoArray<NetworkLocalizedString> args;
};
class NetworkMessageRadioChat : public GameRecord<NMTRadioChat> {
public:
  int32_t channel = 0;
  NetworkIdField sender;
  AutoArray<NetworkIdField> units;
  RStringCT text;
  AutoArray<NetworkSentenceWord> sentence;
  RStringCT wordsClass;
};
class NetworkMessageRadioChatWave : public GameRecord<NMTRadioChatWave> {
public:
  int32_t channel = 0;
  NetworkIdField sender;
  AutoArray<NetworkIdField> units;
  RStringCT senderName, wave;
};
class NetworkMessageMarkerCreate : public GameRecord<NMTMarkerCreate> {
public:
  int32_t channel = 0;
  NetworkIdField sender;
  AutoArray<NetworkIdField> units;
  // The encoder applies the nested format's offsets to whatever object this points to, without
  // asking the object for its type, so it must hold a record of exactly that type.
  Ref<NetworkMessage> marker;  // an NMTMarker record
};
class NetworkMessageMarkerDelete : public GameRecord<NMTMarkerDelete> {
public:
  RStringCT name;
};
class NetworkMessageKBReact : public GameRecord<NMTKBReact> {
public:
  NetworkIdField from, to;
  RStringCT topic, message;
  // Inside an array each nested record is preceded by a presence byte, so an empty Ref survives as
  // a gap and later arguments keep their positions.
  AutoArray<Ref<NetworkMessage>> arguments;  // NMTPublicVariable records
};
class NetworkMessageNetworkCommand : public GameRecord<NMTNetworkCommandMsg> {
public:
  // This is the command's own kind and is unrelated to the message id, which stays 118 whatever is
  // stored here.
  int32_t type = 0;
  AutoArray<uint8_t> content;
};

// --- Damage, fire and weapons -----------------------------------------------------------------

class NetworkMessageAskForDamage : public GameRecord<NMTAskForDamage> {
public:
  NetworkIdField who, owner;
  Vector3 modelPos{0.0f, 0.0f, 0.0f};
  float val = 0.0f, valRange = 0.0f;
  RStringCT ammo;
  Vector3 originDir{0.0f, 0.0f, 0.0f};
};
// 25 and 257.
class NetworkMessageAskForSetDamage : public SharedGameRecord<NMTAskForSetDamage> {
public:
  using SharedGameRecord::SharedGameRecord;
  NetworkIdField who;
  // Both ids carry the same single amount, so only the type tells an NMTAskForSetDamage from an
  // NMTAskForSetMaxHitZoneDamage. The default constructor gives the former.
  float dammage = 0.0f;
};
class NetworkMessageAskForApplyDoDamage : public GameRecord<NMTAskForApplyDoDamage> {
public:
  NetworkIdField who, owner;
  RStringCT ammo;
  float damage = 0.0f;
  // The list has no fixed length: its count travels with it, and nothing at this level ties that
  // count to the target.
  AutoArray<float> hits;
};
class NetworkMessageExplosionDamageEffects : public GameRecord<NMTExplosionDamageEffects> {
public:
  NetworkIdField owner, directHit;
  // Starting at -1 keeps an unfilled record from naming component 0.
  int32_t componentIndex = -1;
  RStringCT type;
  Vector3 pos{0.0f, 0.0f, 0.0f};
  // Starts as a unit vector along y rather than as zero, so an unfilled record still holds a
  // vector that can serve as a normal.
  Vector3 surfNormal{0.0f, 1.0f, 0.0f};
  Vector3 inSpeed{0.0f, 0.0f, 0.0f}, outSpeed{0.0f, 0.0f, 0.0f};
  bool enemyDamage = false;
  float energyFactor = 1.0f, explosionFactor = 0.0f;
};
class NetworkMessageFireWeapon : public GameRecord<NMTFireWeapon> {
public:
  NetworkIdField vehicle, gunner, target;
  Vector3 pos{0.0f, 0.0f, 1.0f}, dir{0.0f, 0.0f, 1.0f};
  // The magazine is named by two plain integers, while vehicle, gunner and target are references,
  // so the two kinds of item are encoded differently.
  int32_t weapon = 0, magazineCreator = 0, magazineId = 0;
  float visible = 0.0f;
};
class NetworkMessageAskForFireWeapon : public GameRecord<NMTAskForFireWeapon> {
public:
  NetworkIdField vehicle, turret;
  int32_t weapon = 0;
  NetworkIdField target;
  bool forceLock = false;
};
class NetworkMessageAskForSelectWeapon : public GameRecord<NMTAskForSelectWeapon> {
public:
  NetworkIdField vehicle, turret;
  int32_t weapon = 0;
};
class NetworkMessageAskForAmmo : public GameRecord<NMTAskForAmmo> {
public:
  NetworkIdField vehicle, turret;
  int32_t weapon = 0, burst = 1;
};
class NetworkMessageUpdateWeapons : public NetworkMessage {
public:
  // Written out by hand, but the effect is the same as deriving from GameRecord<NMTUpdateWeapons>.
  int GetNetworkMessageType() const override { return NMTUpdateWeapons; }

  NetworkIdField vehicle;
  NetworkIdField turret;  // none: the vehicle's own weapons
  NetworkIdField gunner;
  // Counts as one level of nesting, and a record held inside it as the next, against the limit
  // kMaxMessageNesting.
  Ref<NetworkMessage> weapons;  // an NMTUpdateEntityAIWeapons record (179)
};
class NetworkMessageVehicleDamaged : public GameRecord<NMTVehicleDamaged> {
public:
  NetworkIdField damaged, killer;
  float damage = 0.0f;
  RStringCT ammo;
};
class NetworkMessageVehicleDestroyed : public GameRecord<NMTVehicleDestroyed> {
public:
  NetworkIdField killed, killer;
};
class NetworkMessageAskForActivateMine : public GameRecord<NMTAskForActivateMine> {
public:
  NetworkIdField mine;
  bool activate = true;
};

// --- Cargo, gear exchange and backpacks -----------------------------------------------------------

// 40 and 41.
class NetworkMessageWeaponCargo : public SharedGameRecord<NMTAddWeaponCargo> {
public:
  using SharedGameRecord::SharedGameRecord;
  NetworkIdField vehicle;
  // Adding and removing carry identical fields, so a removal built without its id would be sent as
  // an addition.
  RStringCT weapon;
};
class NetworkMessageAddMagazineCargo : public GameRecord<NMTAddMagazineCargo> {
public:
  NetworkIdField vehicle;
  // Adding sends the whole magazine record, while removing describes the magazine by type and
  // ammo. For none to arrive as none the item has to be an NDTOptionalMessage, which sends a zero
  // byte; an NDTMessage item sends a new empty record in its place.
  Ref<NetworkMessage> magazine;  // a magazine record (113), or none
};
class NetworkMessageRemoveMagazineCargo : public GameRecord<NMTRemoveMagazineCargo> {
public:
  NetworkIdField vehicle;
  RStringCT type;
  // Type and ammo together are all that picks the magazine, so two that are alike in both cannot
  // be told apart by this message.
  int32_t ammo = 0;
};
// 43 and 44.
class NetworkMessageBackpackCargo : public SharedGameRecord<NMTAddBackpackCargo> {
public:
  using SharedGameRecord::SharedGameRecord;
  NetworkIdField vehicle;
  // A backpack is named by reference where a weapon goes by name, so one particular backpack is
  // meant and not just its kind.
  NetworkIdField backpack;
};
// 264, 265 and 266: the container's weapons, magazines or backpacks are gone.
class NetworkMessageClearCargo : public SharedGameRecord<NMTClearWeaponCargo> {
public:
  using SharedGameRecord::SharedGameRecord;
  // No contents are listed, since the id carries the whole meaning. A default-built record clears
  // weapons.
  NetworkIdField vehicle;
};

// The exchange between a soldier ("to") and a container ("from").
class NetworkMessageGearTransfer : public NetworkMessage {
public:
  // Both ends have the same C++ type, so a swap compiles and silently reverses the transfer. The
  // derived classes supply the type id, which this base leaves open.
  NetworkIdField from;
  NetworkIdField to;
};
class NetworkMessageAskWeapon : public NetworkMessageGearTransfer {
public:
  int GetNetworkMessageType() const override { return NMTAskWeapon; }
  RStringCT weapon;
  int32_t slots = 0;
  bool useBackpack = false;
};
class NetworkMessageAskMagazine : public NetworkMessageGearTransfer {
public:
  int GetNetworkMessageType() const override { return NMTAskMagazine; }
  RStringCT type;
  bool useBackpack = false;
};
class NetworkMessageAskBackpack : public NetworkMessageGearTransfer {
public:
  int GetNetworkMessageType() const override { return NMTAskBackpack; }
  RStringCT name;
};
class NetworkMessageReplaceWeapon : public NetworkMessageGearTransfer {
public:
  int GetNetworkMessageType() const override { return NMTReplaceWeapon; }
  RStringCT weapon;
  bool useBackpack = false;
};
class NetworkMessageReplaceMagazine : public NetworkMessageGearTransfer {
public:
  int GetNetworkMessageType() const override { return NMTReplaceMagazine; }
  Ref<NetworkMessage> magazine;  // a magazine record (113)
  bool reload = false;
  bool useBackpack = false;
};
class NetworkMessageReplaceBackpack : public NetworkMessageGearTransfer {
public:
  int GetNetworkMessageType() const override { return NMTReplaceBackpack; }
  // The replacement is given as a reference, whereas NetworkMessageAskBackpack asks by name.
  NetworkIdField backpack;
};
class NetworkMessageReturnWeapon : public GameRecord<NMTReturnWeapon> {
public:
  // Only the container is named. With no soldier to send, the return records do not use the
  // NetworkMessageGearTransfer base.
  NetworkIdField from;
  RStringCT weapon;
};
class NetworkMessageReturnMagazine : public GameRecord<NMTReturnMagazine> {
public:
  NetworkIdField from;
  Ref<NetworkMessage> magazine;  // a magazine record (113)
};
class NetworkMessageReturnBackpack : public GameRecord<NMTReturnBackpack> {
public:
  NetworkIdField from;
  NetworkIdField backpack;
};
class NetworkMessageCancelTakeFlag : public GameRecord<NMTCancelTakeFlag> {
public:
  NetworkIdField flag;
};

// The exchange with the server's pool; the asking unit by its id words.
// 164 and 167.
class NetworkMessagePoolWeapon : public SharedGameRecord<NMTPoolAskWeapon> {
public:
  using SharedGameRecord::SharedGameRecord;
  // Kept as two integers, these follow the compression of their own items; the halves of a
  // NetworkIdField go as variable-length numbers whichever supported compression is named.
  int32_t creator = 0, id = 0;
  RStringCT weapon;
  // Asking and replacing share all fields of this record, so a replacement must be built with
  // NMTPoolReplaceWeapon; the default is the request.
  int32_t slot = 0;
  bool useBackpack = false;
};
class NetworkMessagePoolAskMagazine : public GameRecord<NMTPoolAskMagazine> {
public:
  int32_t creator = 0, id = 0;
  RStringCT type;
  int32_t slot = 0;
  bool useBackpack = false;
};
class NetworkMessagePoolAskBackpack : public GameRecord<NMTPoolAskBackpack> {
public:
  int32_t creator = 0, id = 0;
  RStringCT name;
};
class NetworkMessagePoolReplaceMagazine : public GameRecord<NMTPoolReplaceMagazine> {
public:
  int32_t creator = 0, id = 0;
  Ref<NetworkMessage> magazine;  // a magazine record (113)
  int32_t slot = 0;
  bool useBackpack = false;
};
class NetworkMessagePoolReplaceBackpack : public GameRecord<NMTPoolReplaceBackpack> {
public:
  // Two pairs of id words stand side by side, all of one type, so a mix-up between the unit's pair
  // and the bag's pair would not be caught by the compiler.
  int32_t creator = 0, id = 0, bagCreator = 0, bagId = 0;
  RStringCT typeName;
};
class NetworkMessagePoolReturnWeapon : public GameRecord<NMTPoolReturnWeapon> {
public:
  // The weapon is the only field: this record does not say who gave it back.
  RStringCT weapon;
};
class NetworkMessagePoolReturnMagazine : public GameRecord<NMTPoolReturnMagazine> {
public:
  Ref<NetworkMessage> magazine;  // a magazine record (113)
};
class NetworkMessagePoolReturnBackpack : public GameRecord<NMTPoolReturnBackpack> {
public:
  int32_t creator = 0, id = 0;
  RStringCT typeName;
};

class NetworkMessageDropBackpack : public GameRecord<NMTDropBackpack> {
public:
  NetworkIdField backpack;
  Vector3 pos{0.0f, 0.0f, 0.0f};
  // The identity has a direction of length one. That matters for the packed matrix form, which
  // writes a direction shorter than 0.5 as ten zero bytes and so loses the orientation.
  Matrix3 orient = M3Identity;
};
class NetworkMessageTakeBackpack : public GameRecord<NMTTakeBackpack> {
public:
  NetworkIdField backpack, soldier;
};
class NetworkMessageAssemble : public GameRecord<NMTAssemble> {
public:
  NetworkIdField weapon;
  Matrix3 transform = M3Identity;
  // A 3x3 matrix has no room for a place, so the position travels beside the transform.
  Vector3 position{0.0f, 0.0f, 0.0f};
};
class NetworkMessageDisAssemble : public GameRecord<NMTDisAssemble> {
public:
  NetworkIdField weapon, backpack;
};

// --- Vehicles, crews and vehicle events -----------------------------------------------------------

class NetworkMessageAskForGetIn : public GameRecord<NMTAskForGetIn> {
public:
  NetworkIdField soldier, vehicle;
  // An integer code here, not a place in the world like the Vector3 fields of the same name in
  // other records.
  int32_t position = 0;
  NetworkIdField turret;
  int32_t cargoIndex = -1;
};
class NetworkMessageAskForGetOut : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTAskForGetOut; }
  NetworkIdField soldier;
  NetworkIdField vehicle;
  NetworkIdField turret;
  bool parachute = false;
  bool eject = false;
};

class NetworkMessageAskWaitForGetOut : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTAskWaitForGetOut; }
  NetworkIdField vehicle;
  // The unit's soldier.
  NetworkIdField unit;
};

class NetworkMessageAskForChangePosition : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTAskForChangePosition; }
  NetworkIdField soldier;
  NetworkIdField vehicle;
  // This is the kind of move and not the message id, which is 29.
  int32_t type = 37;  // the move to the driver's seat
  NetworkIdField turret;
  int32_t cargoIndex = -1;
};
// 117: the shared one-item format of a "vehicle" reference.
class NetworkMessageAskForHideBody : public GameRecord<NMTAskForHideBody> {
public:
  NetworkIdField vehicle;
};
class NetworkMessageAskForAddImpulse : public GameRecord<NMTAskForAddImpulse> {
public:
  NetworkIdField vehicle;
  Vector3 force{0.0f, 0.0f, 0.0f}, torque{0.0f, 0.0f, 0.0f};
};
class NetworkMessageAskForMoveVector : public GameRecord<NMTAskForMoveVector> {
public:
  NetworkIdField vehicle;
  Vector3 pos{0.0f, 0.0f, 0.0f};
};
class NetworkMessageAskForMoveMatrix : public GameRecord<NMTAskForMoveMatrix> {
public:
  NetworkIdField vehicle;
  Vector3 pos{0.0f, 0.0f, 0.0f};
  // Position and orientation are separate items, so each can have its own compression: in their
  // packed forms they take 4 and 10 bytes instead of 12 and 36.
  Matrix3 orient = M3Identity;
};
// 258, 260, 274 and 275.
class NetworkMessageAskForEnable : public SharedGameRecord<NMTAskForEnableVMode> {
public:
  using SharedGameRecord::SharedGameRecord;
  NetworkIdField vehicle;
  // Starts true, so a record given only its vehicle asks to switch the feature on. Which feature
  // is decided by the id, NMTAskForEnableVMode unless another is passed in.
  bool enable = true;
};
class NetworkMessageAskForForceGunLight : public GameRecord<NMTAskForForceGunLight> {
public:
  NetworkIdField vehicle;
  // The layout matches NetworkMessageAskForEnable, but the class is unrelated to it, so code that
  // handles the shared record must not cast this one to it.
  bool force = true;
};
class NetworkMessageAskForChangeSide : public GameRecord<NMTAskForChangeSide> {
public:
  NetworkIdField vehicle;
  int32_t side = 0;
};
class NetworkMessageAskForAnimationPhase : public GameRecord<NMTAskForAnimationPhase> {
public:
  NetworkIdField vehicle;
  RStringCT animation;
  float phase = 0.0f;
};
class NetworkMessageAttachPerson : public GameRecord<NMTAttachPerson> {
public:
  NetworkIdField person, unit;
};
class NetworkMessageVehicleInit : public GameRecord<NMTVehicleInit> {
public:
  NetworkIdField vehicle;
  RStringCT init;
};
class NetworkMessageVehMPEventHandlers : public GameRecord<NMTVehMPEventHandlers> {
public:
  NetworkIdField vehicle;
  // A plain number, so both ends must number the events alike.
  int32_t eventNum = 0;
  AutoArray<RStringCT> handlers;
};
class NetworkMessageVehMPEvent : public GameRecord<NMTVehMPEvent> {
public:
  int32_t eventNum = 0;
  // The record has no vehicle field, so whatever the event refers to has to be inside these bytes,
  // whose layout this layer does not know.
  AutoArray<uint8_t> pars;
};

// --- Groups, units, waypoints and team switch -------------------------------------------------------

class NetworkMessageAskForJoinGroup : public GameRecord<NMTAskForJoinGroup> {
public:
  NetworkIdField join, group;
  bool silent = false;
};
class NetworkMessageAskForJoinUnits : public GameRecord<NMTAskForJoinUnits> {
public:
  NetworkIdField join;
  AutoArray<NetworkIdField> units;
  bool silent = false;
  // Starts at -1, whereas the integer fields of this name in the other records start at 0.
  int32_t id = -1;
};
class NetworkMessageDeleteCommand : public GameRecord<NMTDeleteCommand> {
public:
  int32_t creator = 0, id = 0;
  NetworkIdField subgrp;
};
// 213 and 214.
class NetworkMessageWaypointChange : public SharedGameRecord<NMTWaypointCreate> {
public:
  using SharedGameRecord::SharedGameRecord;
  NetworkIdField group;
  int32_t index = 0;
  Ref<NetworkMessage> waypoint;  // an NMTWaypoint record (83)
};
class NetworkMessageWaypointDelete : public GameRecord<NMTWaypointDelete> {
public:
  NetworkIdField group;
  int32_t index = 0;
  Ref<NetworkMessage> waypoint;  // an NMTWaypoint record (83)
  int32_t idWP = 0;
};
class NetworkMessageWaypointsCopy : public GameRecord<NMTWaypointsCopy> {
public:
  // The destination comes first, the reverse of the from, to order in the other records that hold
  // both. The types are equal, so a swap would compile and copy the wrong way.
  NetworkIdField to, from;
};
class NetworkMessageHCSetGroup : public GameRecord<NMTHCSetGroup> {
public:
  NetworkIdField unit, group;
  int32_t team = 0;
  RStringCT name;
};
// 217, 248 and 249.
class NetworkMessageUnitGroup : public SharedGameRecord<NMTHCRemoveGroup> {
public:
  using SharedGameRecord::SharedGameRecord;
  // Three requests send the same pair. The default id is NMTHCRemoveGroup, so a change of leader
  // must pass its own id to the constructor.
  NetworkIdField unit, group;
};
class NetworkMessageHCClearGroups : public GameRecord<NMTHCClearGroups> {
public:
  NetworkIdField unit;
};
// 227, 228 and 229 share the first five fields.
class NetworkMessageTeamSwitch : public NetworkMessage {
public:
  // The player is an integer, while from, to and killer are references. These fields sit in the
  // common base, so code that reads them can take any of the three records as a
  // NetworkMessageTeamSwitch.
  int32_t player = 0;
  NetworkIdField from, to, killer;
  bool respawn = false;
};
class NetworkMessageAskForTeamSwitch : public NetworkMessageTeamSwitch {
public:
  int GetNetworkMessageType() const override { return NMTAskForTeamSwitch; }
};
class NetworkMessageTeamSwitchResult : public NetworkMessageTeamSwitch {
public:
  int GetNetworkMessageType() const override { return NMTTeamSwitchResult; }
  // Starts true, so a result that nobody set reads as success.
  bool result = true;
};
class NetworkMessageFinishTeamSwitch : public NetworkMessageTeamSwitch {
public:
  int GetNetworkMessageType() const override { return NMTFinishTeamSwitch; }
  NetworkIdField fromGroup, fromLeader;
};
class NetworkMessageShowTarget : public GameRecord<NMTShowTarget> {
public:
  NetworkIdField vehicle, target;
};
class NetworkMessageShowGroupDir : public GameRecord<NMTShowGroupDir> {
public:
  NetworkIdField vehicle;
  Vector3 dir{0.0f, 0.0f, 1.0f};
};
class NetworkMessageRevealTarget : public GameRecord<NMTRevealTarget> {
public:
  // An integer in this record, not a NetworkIdField as in NetworkMessageKBReact.
  int32_t to = 0;
  NetworkIdField group, target;
};
class NetworkMessageAskForAirportSetSide : public GameRecord<NMTAskForAirportSetSide> {
public:
  int32_t airportId = 0, side = 0;
};

// --- Ownership, flags, sounds and camera positions ------------------------------------------------

class NetworkMessageChangeOwner : public GameRecord<NMTChangeOwner> {
public:
  int32_t creator = 0, id = 0;
  int32_t owner = 1;
  bool disconnected = false;
};
// 64 and 270: an object's id words.
class NetworkMessageObjectIdWords : public SharedGameRecord<NMTDeleteObject> {
public:
  using SharedGameRecord::SharedGameRecord;
  // A default-built record is a deletion. To report a new owner with the same two words,
  // NMTOwnerChanged has to be passed in.
  int32_t creator = 0, id = 0;
};
// The creator id the server gives a machine for the objects it makes from now on.
class NetworkMessageChangeCreatorId : public GameRecord<NMTChangeCreatorId> {
public:
  int32_t creator = 0;
};
class NetworkMessageForceDeleteObject : public GameRecord<NMTForceDeleteObject> {
public:
  // Holds a NetworkIdField where the plain deletion carries two integers, so the two records
  // cannot stand in for each other.
  NetworkIdField object;
};
class NetworkMessageAskRemoteControlled : public GameRecord<NMTAskRemoteControlled> {
public:
  NetworkIdField whom, who;
};
// 50 and 51.
class NetworkMessageFlag : public SharedGameRecord<NMTSetFlagOwner> {
public:
  using SharedGameRecord::SharedGameRecord;
  NetworkIdField owner, carrier;
};
class NetworkMessagePlaySound : public GameRecord<NMTPlaySound> {
public:
  RStringCT name;
  Vector3 position{0.0f, 0.0f, 0.0f}, speed{0.0f, 0.0f, 0.0f};
  float volume = 0.0f, frequency = 0.0f;
  // The pair names the sound, and NetworkMessageSoundState carries the same two fields to refer
  // back to it.
  int32_t creator = 0, soundId = 0;
};
class NetworkMessageSoundState : public GameRecord<NMTSoundState> {
public:
  int32_t state = 0, creator = 0, soundId = 0;
};
// The camera position object's creation (267) and update (268); the update's error is the
// camera's move.
class NetworkMessageClientCameraPosition : public NetworkMessageNetworkObject {
public:
  // Repeats the stored-type pattern of SharedGameRecord, because that template derives straight
  // from NetworkMessage while this record needs NetworkMessageNetworkObject as its base. The
  // default is the creation, so an update must pass NMTUpdateClientCameraPosition.
  explicit NetworkMessageClientCameraPosition(int32_t type = NMTCreateClientCameraPosition) : type_(type) {}
  int GetNetworkMessageType() const override { return type_; }
  float CalculateError(const NetworkMessage& last) const override {
    float error = NetworkMessageNetworkObject::CalculateError(last);
    // The test also guards the cast below, since only the id shows that the other record is of
    // this class. When either side is a creation, just the base error counts.
    if (type_ != NMTUpdateClientCameraPosition || last.GetNetworkMessageType() != NMTUpdateClientCameraPosition) {
      return error;
    }
    // The move is added in the units of the position: a camera that went from (0, 0, 0) to (3, 0,
    // 4) adds 5 to the base error.
    return error + position.Distance(static_cast<const NetworkMessageClientCameraPosition&>(last).position);
  }

  int32_t dpnid = 0;
  // A record is without a camera until a position is set. The marker is the lowest finite float,
  // so it can be recognised with an ordinary equality test, which a NaN would not allow.
  Vector3 position{kNoCameraCoordinate, kNoCameraCoordinate, kNoCameraCoordinate};

private:
  int32_t type_;
};
