// The crew orders' sentences, the magazine order's effect, empty orders for loading, and the
// orders as network records.

#include <strings.h>

#include <cmath>
#include <cstdio>

#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/network_message_codec.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_radio_sentences.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/commands/crew_radio_records.hpp"
#include "sim/vehicles/transport/transport.hpp"

// ---- Speakers and speech.

namespace {

// The relative position `to` seen from `from` that an order speaks: bearing and distance in
// tens.
void AddSpokenPosition(RadioMessageVehicle::Sentence& sentence, const Vector3& from, const Vector3& to) {
  const Vector3 d = to - from;
  const SentenceRelativePosition position = RelativePositionOf(d.x, d.z);
  // SpeakAs adds formatted values before plain numbers, so the bearing comes before the distance.
  // Two digits are kept: a bearing of 3 becomes 03.
  sentence.formatted.push_back({"%02d", position.bearing});
  sentence.numbers.push_back(position.distance);
}

// The word for an object: its type's spoken name with its displayed name; "unknown" for no
// object, an object without a type or a type without a spoken name.
// The shown text of a spoken word: the string table's text of the key; the word itself while
// no table holds the key.
std::string WordText(const char* key, const char* word) {
  const RStringCT text = TryLocalizeString(key);
  return text.IsEmpty() ? word : text.CStr();
}

RadioMessageVehicle::Word NamedWord(const RStringCT& nameSound, const RStringCT& displayName) {
  // The spoken word needs a sound name, while the shown text can do without: a type with no sound
  // name but a displayed one is spoken as "unknown" and still shows its name.
  if (nameSound.IsEmpty()) {
    return {"unknown", displayName.IsEmpty() ? WordText("STR_WORD_UNKNOWN", "unknown") : displayName.CStr()};
  }
  return {nameSound.CStr(), displayName.CStr()};
}

RadioMessageVehicle::Word ObjectWord(const Object* object) {
  const auto* entity = DynCast<const EntityAI>(object);
  const EntityAIType* type = entity ? entity->GetAIType() : nullptr;
  if (!type) return NamedWord(RStringCT(), RStringCT());
  return NamedWord(type->_nameSound, type->_displayName);
}

}  // namespace

// The sender is looked up from the vehicle on each call and not stored, so it follows changes in
// the crew.
AIBrain* RadioMessageVehicle::GetSender() const {
  const Transport* vehicle = GetVehicle();
  return vehicle ? vehicle->CrewOrderBrain() : nullptr;
}

AIBrain* RadioMessageVehicle::CommanderSender() const {
  const Transport* vehicle = GetVehicle();
  return vehicle ? vehicle->EffectiveCommanderBrain() : nullptr;
}

AIBrain* RadioMessageVSimpleCommand::GetSender() const {
  // The range test depends on the enum order: every value from SCKeyFire to SCCancelManualFire
  // counts as a crew order. These and the two fire commands come from the crew-order brain, all
  // other commands from the effective commander.
  const bool crewOrder = cmd == SCFire || cmd == SCCeaseFire || (cmd >= SCKeyFire && cmd <= SCCancelManualFire);
  return crewOrder ? RadioMessageVehicle::GetSender() : CommanderSender();
}

bool RadioMessageVehicle::SpeakAs(const SentenceContext* speaker, const RadioPauses& pauses, RadioSentence& words) {
  const Sentence sentence = BuildSentence();
  // An empty name is how the BuildSentence methods say that there is nothing to speak; the order
  // then stays silent.
  if (sentence.name.empty() || !speaker) return false;
  SentenceParams params;
  // Parameters go in as words, then formatted values, then numbers, whatever order the builder
  // filled them in. A sentence that refers to its parameters by position depends on this.
  for (const Word& word : sentence.words) params.Add(Ref<SentenceParam>(new SentenceParamWordText(word.word.c_str(), word.text.c_str())));
  for (const Sentence::Formatted& number : sentence.formatted) {
    params.Add(Ref<SentenceParam>(new SentenceParamFormat(number.format.c_str(), number.value)));
  }
  for (int n : sentence.numbers) params.Add(Ref<SentenceParam>(new SentenceParamNumber(n)));
  return SpeakSentence(speaker, sentence.name.c_str(), params, nullptr, pauses, words);
}

ParamEntryPtr RadioMessageVehicle::GetSpeakerProtocol() const {
  const AIBrain* sender = GetSender();
  return sender ? UnitSentenceContext(sender).Protocol() : ParamEntryPtr();
}

bool RadioMessageVehicle::MakeSentence(RadioSentence& words, const RadioPauses& pauses) {
  const AIBrain* sender = GetSender();
  if (!sender) return false;
  const UnitSentenceContext speaker(sender);
  return SpeakAs(&speaker, pauses, words);
}

// ---- Sentences.

RadioMessageVehicle::Sentence RadioMessageVMove::BuildSentence() const {
  const Transport* vehicle = GetVehicle();
  // The move order is spoken to the driver, so an empty driver seat silences it.
  if (!vehicle || !vehicle->GetDriver()) return {};
  // The protocol's move-sentence selector picks the words for the place.
  Sentence sentence{"SelectVehicleMoveSentence", {}, {}, {}};
  // The bearing is taken from where the vehicle stands when the sentence is built, so building it
  // later may give another one.
  AddSpokenPosition(sentence, vehicle->Position(), destination);
  return sentence;
}

RadioMessageVehicle::Sentence RadioMessageVFire::BuildSentence() const {
  // A missing receiver silences the order, but a missing target does not: ObjectWord then says
  // "unknown".
  if (!GetVehicle() || !ReceiverBrain()) return {};
  return {"VehicleFire", {ObjectWord(GetTarget())}, {}, {}};
}

RadioMessageVehicle::Sentence RadioMessageVTarget::BuildSentence() const {
  const Transport* vehicle = GetVehicle();
  if (!vehicle || !ReceiverBrain()) return {};
  const Object* target = GetTarget();
  // A null target is an order of its own, to have no target, and carries no position.
  if (!target) return {"VehicleNoTarget", {}, {}, {}};
  Sentence sentence{"VehicleTarget", {ObjectWord(target)}, {}, {}};
  AddSpokenPosition(sentence, vehicle->Position(), target->Position());
  return sentence;
}

RadioMessageVehicle::Sentence RadioMessageVWatchTgt::BuildSentence() const {
  const Transport* vehicle = GetVehicle();
  const Object* target = GetTarget();
  if (!vehicle || !ReceiverBrain() || !target) return {};
  Sentence sentence{"VehicleWatchTgt", {ObjectWord(target)}, {}, {}};
  AddSpokenPosition(sentence, vehicle->Position(), target->Position());
  return sentence;
}

RadioMessageVehicle::Sentence RadioMessageVLoad::BuildSentence() const {
  const Transport* vehicle = GetVehicle();
  TurretContext seat;
  // The checks depend on their order: FindTurret fills `seat`, and only then can seat.weapons be
  // tested. The weapon number counts slots of the receiver's own turret, so a receiver who has
  // left his turret makes the order silent.
  if (!vehicle || !ReceiverBrain() || !vehicle->FindTurret(GetReceiver(), seat) || !seat.weapons) return {};
  const MagazineSlot* slot = seat.weapons->Slot(weapon);
  if (!slot || !slot->weapon) return {};
  return {"VehicleLoad", {NamedWord(slot->weapon->nameSound, slot->weapon->displayName)}, {}, {}};
}

RadioMessageVehicle::Sentence RadioMessageVLoadMagazine::BuildSentence() const {
  Transport* vehicle = GetVehicle();
  if (!vehicle || !ReceiverBrain()) return {};
  // A magazine is named by creator and id together. One that is not found in the vehicle leaves
  // the order unspoken.
  const Magazine* magazine = vehicle->FindMagazineById(creator, magazineId);
  const MagazineType* type = magazine ? magazine->GetType() : nullptr;
  if (!type) return {};
  return {"VehicleLoadMagazine", {NamedWord(type->nameSound, type->displayName)}, {}, {}};
}

RadioMessageVehicle::Sentence RadioMessageVFormation::BuildSentence() const {
  const Transport* vehicle = GetVehicle();
  return vehicle && vehicle->GetDriver() ? Sentence{"VehicleJoin", {}, {}, {}} : Sentence{};
}

RadioMessageVehicle::Sentence RadioMessageVAzimut::BuildSentence() const {
  const Transport* vehicle = GetVehicle();
  if (!vehicle || !vehicle->GetDriver()) return {};
  // kWords and kTexts run clockwise from north in the same order, because one sector number
  // indexes both.
  static const char* const kWords[] = {"north", "northEast", "east", "southEast",
                                       "south", "southWest", "west", "northWest"};
  static const char* const kTexts[] = {"STR_WORD_NORTH",     "STR_WORD_NORTHEAST", "STR_WORD_EAST",
                                       "STR_WORD_SOUTHEAST", "STR_WORD_SOUTH",     "STR_WORD_SOUTHWEST",
                                       "STR_WORD_WEST",      "STR_WORD_NORTHWEST"};
  Sentence sentence{"VehicleAzimut", {}, {}, {}};
  // Eighths of a turn, wrapped so that westward angles (negative) name their sector too.
  const int sector = ((static_cast<int>(std::lround(azimut * 1.2732395093040454)) % 8) + 8) % 8;
  // The factor 1.2732 is 8 / (2 pi): an azimut of pi / 2 gives 2, east, and -pi / 2 gives -2,
  // which wraps to 6, west.
  sentence.words.push_back({kWords[sector], WordText(kTexts[sector], kWords[sector])});
  return sentence;
}

RadioMessageVehicle::Sentence RadioMessageVStopTurning::BuildSentence() const {
  const Transport* vehicle = GetVehicle();
  if (!vehicle || !vehicle->GetDriver()) return {};
  // The words come from the vehicle's command state at the moment the sentence is built and not
  // from the order's azimut, so the same order can be spoken differently later.
  switch (vehicle->commandState) {
    case Transport::kCmdBack:
      return {"VehicleBackward", {}, {}, {}};
    case Transport::kCmdSlow:
      return {"VehicleSlower", {}, {}, {}};
    case Transport::kCmdForward:
      return {"VehicleForward", {}, {}, {}};
    case Transport::kCmdFast:
      return {"VehicleFaster", {}, {}, {}};
    default:
      return {"VehicleStop", {}, {}, {}};
  }
}

RadioMessageVehicle::Sentence RadioMessageVWatchPos::BuildSentence() const {
  const Transport* vehicle = GetVehicle();
  if (!vehicle || !ReceiverBrain()) return {};
  Sentence sentence{"VehicleWatchPos", {}, {}, {}};
  AddSpokenPosition(sentence, vehicle->Position(), position);
  return sentence;
}

RadioMessageVehicle::Sentence RadioMessageVFireFailed::BuildSentence() const {
  const Transport* vehicle = GetVehicle();
  return vehicle && vehicle->CrewOrderBrain() ? Sentence{"VehicleFireFailed", {}, {}, {}} : Sentence{};
}

RadioMessageVehicle::Sentence RadioMessageVSimpleCommand::BuildSentence() const {
  const Transport* vehicle = GetVehicle();
  if (!vehicle || !ActingBrain(*vehicle)) return {};
  static const char* const kSentences[] = {
      "VehicleForward", "VehicleStop",       "VehicleBackward", "VehicleFaster", "VehicleSlower",
      "VehicleLeft",    "VehicleRight",      "VehicleDirectFire", "VehicleCeaseFire"};
  const int resolved = ResolveCommand();
  // The table is indexed by the command value itself, so its entries must follow the enum from
  // SCForward, which has to be 0, to SCCeaseFire. A resolved value of 1 gives VehicleStop.
  if (resolved >= SCForward && resolved <= SCCeaseFire) return {kSentences[resolved], {}, {}, {}};
  if (resolved == SCManualFire) return {"VehicleManualFire", {}, {}, {}};
  if (resolved == SCCancelManualFire) return {"VehicleCancelManualFire", {}, {}, {}};
  LogMessage("Simple command %d", resolved);
  return {};
}

// ---- The magazine order.

void RadioMessageVLoadMagazine::Apply(Transport& vehicle) {
  AIBrain* brain = ReceiverBrain();
  // A player in the receiver's place is left out: the order loads magazines only for a brain that
  // no player controls.
  if (!CrewReceiverActs(brain) || brain->IsAnyPlayer()) return;
  TurretContext seat;
  // The seat is looked up when the order takes effect, so a receiver who has changed places loads
  // in his present turret, and one without a turret loads nothing.
  if (vehicle.FindTurret(GetReceiver(), seat) && seat.weapons) {
    vehicle.LoadMagazineInTurret(seat, creator, magazineId, weapon.c_str(), muzzle.c_str());
  }
}

bool RadioMessageVLoadMagazine::SameOrder(int otherCreator, int otherId, const char* otherWeapon,
                                          const char* otherMuzzle) const {
  // Both ids must match exactly while the names ignore case, so "Gun" and "gun" are the same
  // weapon. The arguments go straight to strcasecmp and must not be null.
  return creator == otherCreator && magazineId == otherId && strcasecmp(weapon.c_str(), otherWeapon) == 0 &&
         strcasecmp(muzzle.c_str(), otherMuzzle) == 0;
}

// ---- Empty orders.

Ref<RadioMessageVehicle> CreateVehicleRadioMessage(int type) {
  // Makes a blank order of the class that belongs to the type, with its fields left for the loader
  // to fill. A new order class needs a case here, or loading it yields null and a log line.
  switch (type) {
    case kMsgVMove: return new RadioMessageVMove();
    case kMsgVFire: return new RadioMessageVFire();
    case kMsgVFormation: return new RadioMessageVFormation();
    case kMsgVSimpleCommand: return new RadioMessageVSimpleCommand();
    case kMsgVTarget: return new RadioMessageVTarget();
    case kMsgVLoad: return new RadioMessageVLoad();
    case kMsgVAzimut: return new RadioMessageVAzimut();
    case kMsgVStopTurning: return new RadioMessageVStopTurning();
    case kMsgVFireFailed: return new RadioMessageVFireFailed();
    case kMsgVLoadMagazine: return new RadioMessageVLoadMagazine();
    case kMsgVWatchTgt: return new RadioMessageVWatchTgt();
    case kMsgVWatchPos: return new RadioMessageVWatchPos();
    default:
      LogMessage("Message Type %d", type);
      return nullptr;
  }
}

// ---- Network records.

int CrewMessageNetworkType(int radioType) {
  // The entries follow the radio types from kMsgVMove to kMsgVWatchPos, since the offset from
  // kMsgVMove is the index. A type added to that range needs its entry at the same place.
  // CrewMessageRecord takes -1 to mean that the type has no record.
  static const int kTypes[] = {NMTMsgVMove,      NMTMsgVFire,       NMTMsgVFormation,   NMTMsgVSimpleCommand,
                               NMTMsgVTarget,    NMTMsgVLoad,       NMTMsgVAzimut,      NMTMsgVStopTurning,
                               NMTMsgVFireFailed, NMTMsgVLoadMagazine, NMTMsgVWatchTgt, NMTMsgVWatchPos};
  return radioType >= kMsgVMove && radioType <= kMsgVWatchPos ? kTypes[radioType - kMsgVMove] : -1;
}

namespace {

using VRecord = NetworkMessageVMessage;

// Adds an item and ties it to its member in the record; both calls must use the same name, as the
// binding finds the item by it.
void AddReference(NetworkMessageFormatBase& f, const char* name, NetworkIdField VRecord::*field) {
  f.Add(name, NDTNetworkId, NCTNone, "", 0, 0.0f);
  f.BindItemOffset(name, MessageFieldOffset(field));
}

// Every record starts with the vehicle and then carries only the fields its type needs. A member
// not listed for a type is not sent, so the receiving record keeps its initial value even if
// CrewMessageRecord filled it in. The formation order has no case because the vehicle says it all.
NetworkMessageFormatBase BuildCrewFormat(int type) {
  NetworkMessageFormatBase f;
  AddReference(f, "vehicle", &VRecord::vehicle);
  switch (type) {
    case NMTMsgVTarget:
    case NMTMsgVFire:
    case NMTMsgVWatchTgt:
      AddReference(f, "receiver", &VRecord::receiver);
      AddReference(f, "target", &VRecord::target);
      break;
    case NMTMsgVMove:
      // The destination shares the record's `position` member with the watch-position order; the
      // record type tells them apart.
      f.AddVector3("destination", NDTVector, NCTNone, Vector3(0, 0, 0), "", 0, 0.0f);
      f.BindItemOffset("destination", MessageFieldOffset(&VRecord::position));
      break;
    case NMTMsgVSimpleCommand:
      AddReference(f, "receiver", &VRecord::receiver);
      f.AddInt("cmd", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
      f.BindItemOffset("cmd", MessageFieldOffset(&VRecord::cmd));
      break;
    case NMTMsgVLoad:
      AddReference(f, "receiver", &VRecord::receiver);
      f.AddInt("weapon", NDTInteger, NCTSmallSigned, 0, "", 0, 0.0f);
      f.BindItemOffset("weapon", MessageFieldOffset(&VRecord::weapon));
      break;
    case NMTMsgVAzimut:
    case NMTMsgVStopTurning:
      f.AddFloat("azimut", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
      f.BindItemOffset("azimut", MessageFieldOffset(&VRecord::azimut));
      break;
    case NMTMsgVFireFailed:
      // The item is named sender but the member is `receiver`, the same one that CrewMessageRecord
      // fills and CrewMessageFromRecord reads back.
      AddReference(f, "sender", &VRecord::receiver);
      break;
    case NMTMsgVLoadMagazine:
      AddReference(f, "receiver", &VRecord::receiver);
      f.AddInt("magazineCreator", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
      f.BindItemOffset("magazineCreator", MessageFieldOffset(&VRecord::magazineCreator));
      f.AddInt("magazineId", NDTInteger, NCTSmallSigned, 0, "", 0, 0.0f);
      f.BindItemOffset("magazineId", MessageFieldOffset(&VRecord::magazineId));
      // The item called weapon is a string here and lands in `weaponName`; in the load order the
      // same name is a slot number in `weapon`.
      f.Add("weapon", NDTString, NCTNone, "", 0, 0.0f);
      f.BindItemOffset("weapon", MessageFieldOffset(&VRecord::weaponName));
      f.Add("muzzle", NDTString, NCTNone, "", 0, 0.0f);
      f.BindItemOffset("muzzle", MessageFieldOffset(&VRecord::muzzle));
      break;
    case NMTMsgVWatchPos:
      AddReference(f, "receiver", &VRecord::receiver);
      f.AddVector3("position", NDTVector, NCTNone, Vector3(0, 0, 0), "", 0, 0.0f);
      f.BindItemOffset("position", MessageFieldOffset(&VRecord::position));
      break;
    default:
      break;
  }
  return f;
}

NetworkIdField IdOf(const Object* object) {
  // An empty field stands for no object; Find turns the pair 0, 0 back into null.
  if (!object) return {};
  const NetworkId id = object->GetNetworkId();
  return {id.creator, id.id};
}

Entity* Find(const NetworkObjectFinder& find, const NetworkIdField& id) {
  // Only the pair 0, 0 means nobody and skips the lookup. An id with one of the two set is still
  // searched for, and a null answer then means not known here, which CrewMessageFromRecord must
  // keep apart from nobody.
  return id.creator == 0 && id.id == 0 ? nullptr : find.FindObject(NetworkId{id.creator, id.id});
}

}  // namespace

const NetworkMessageFormatBase* CrewMessageFormat(int networkType) {
  static const int kTypes[] = {NMTMsgVTarget,     NMTMsgVFire,         NMTMsgVMove,     NMTMsgVFormation,
                               NMTMsgVSimpleCommand, NMTMsgVLoad,      NMTMsgVAzimut,   NMTMsgVStopTurning,
                               NMTMsgVFireFailed, NMTMsgVLoadMagazine, NMTMsgVWatchTgt, NMTMsgVWatchPos};
  // Built once, on the first call, and not changed afterwards, so the returned pointers stay valid
  // while the program runs. The formats stand in the order of kTypes, which lets the search below
  // use one index for both.
  static const std::vector<NetworkMessageFormatBase> formats = [] {
    std::vector<NetworkMessageFormatBase> all;
    for (int type : kTypes) all.push_back(BuildCrewFormat(type));
    return all;
  }();
  for (size_t i = 0; i < std::size(kTypes); i++) {
    if (kTypes[i] == networkType) return &formats[i];
  }
  return nullptr;
}

Ref<NetworkMessageVMessage> CrewMessageRecord(const RadioMessageVehicle& message) {
  const int type = CrewMessageNetworkType(message.GetType());
  if (type < 0 || !message.GetVehicle()) return nullptr;
  Ref<NetworkMessageVMessage> record(new NetworkMessageVMessage(type));
  record->vehicle = IdOf(message.GetVehicle());
  record->receiver = IdOf(message.GetReceiver());
  // Each cast succeeds only for the order's own class, so the others leave their members at the
  // initial values. RadioMessageWithTarget covers the target, fire and watch-target orders.
  if (const auto* m = dynamic_cast<const RadioMessageWithTarget*>(&message)) record->target = IdOf(m->GetTarget());
  if (const auto* m = dynamic_cast<const RadioMessageVMove*>(&message)) record->position = m->destination;
  if (const auto* m = dynamic_cast<const RadioMessageVWatchPos*>(&message)) record->position = m->position;
  if (const auto* m = dynamic_cast<const RadioMessageVSimpleCommand*>(&message)) record->cmd = m->cmd;
  if (const auto* m = dynamic_cast<const RadioMessageVLoad*>(&message)) record->weapon = m->weapon;
  if (const auto* m = dynamic_cast<const RadioMessageVAzimut*>(&message)) record->azimut = m->azimut;
  if (const auto* m = dynamic_cast<const RadioMessageVStopTurning*>(&message)) record->azimut = m->azimut;
  if (const auto* m = dynamic_cast<const RadioMessageVLoadMagazine*>(&message)) {
    record->magazineCreator = m->creator;
    record->magazineId = m->magazineId;
    record->weaponName = RStringCT(m->weapon.c_str());
    record->muzzle = RStringCT(m->muzzle.c_str());
  }
  return record;
}

namespace {

// A target named by another machine becomes known to the vehicle's crew-order brain's group
// before the order applies: at full accuracy, at once, with no position of its own.
void LearnReceivedTarget(const Transport& vehicle, Object* target) {
  auto* entity = DynCast<EntityAI>(target);
  AIBrain* brain = entity ? vehicle.CrewOrderBrain() : nullptr;
  const AIGroup* group = brain ? brain->GetGroup() : nullptr;
  // A target the group already knows is left as it is, so a received order does not replace that
  // knowledge with the values below.
  if (!group || group->GetTargets().Find(entity)) return;
  brain->AddTarget(entity, 4.0f, 4.0f, 1e10f, Vector3(0.0f, 0.0f, 0.0f), 0.0f);
}

}  // namespace

Ref<RadioMessageVehicle> CrewMessageFromRecord(const NetworkMessageVMessage& record, const NetworkObjectFinder& find) {
  auto* vehicle = DynCast<Transport>(Find(find, record.vehicle));
  if (!vehicle) return nullptr;
  Entity* receiver = Find(find, record.receiver);
  Object* target = Find(find, record.target);
  const int type = record.GetNetworkMessageType();
  // A receiver or target this machine does not know would turn the order into one to nobody or
  // about nothing (a fire order would clear the seat's target): such an order is dropped.
  const bool namesReceiver = type != NMTMsgVMove && type != NMTMsgVFormation && type != NMTMsgVAzimut &&
                             type != NMTMsgVStopTurning;
  const bool namesTarget = type == NMTMsgVTarget || type == NMTMsgVFire || type == NMTMsgVWatchTgt;
  // Tells an id that names something unknown here from the pair 0, 0, which names nothing on
  // purpose. A target order with target 0, 0 passes and becomes an order to have no target; one
  // with 3, 17 that finds no object is dropped.
  const auto unresolved = [](const NetworkIdField& id, const void* found) {
    return (id.creator != 0 || id.id != 0) && !found;
  };
  if ((namesReceiver && unresolved(record.receiver, receiver)) || (namesTarget && unresolved(record.target, target))) {
    return nullptr;
  }
  // This follows the drop test, so an order dropped there teaches the group nothing, and it
  // precedes the order itself, so the target is known when the order applies.
  if (type == NMTMsgVTarget || type == NMTMsgVFire || type == NMTMsgVWatchTgt) LearnReceivedTarget(*vehicle, target);
  // The class made here must agree with the type, as Issue casts by GetType without checking.
  switch (type) {
    case NMTMsgVTarget: return new RadioMessageVTarget(vehicle, receiver, target);
    case NMTMsgVFire: return new RadioMessageVFire(vehicle, receiver, target);
    case NMTMsgVWatchTgt: return new RadioMessageVWatchTgt(vehicle, receiver, target);
    case NMTMsgVMove: return new RadioMessageVMove(vehicle, record.position);
    case NMTMsgVFormation: return new RadioMessageVFormation(vehicle);
    case NMTMsgVSimpleCommand: return new RadioMessageVSimpleCommand(vehicle, receiver, record.cmd);
    case NMTMsgVLoad: return new RadioMessageVLoad(vehicle, receiver, record.weapon);
    case NMTMsgVAzimut: return new RadioMessageVAzimut(vehicle, record.azimut);
    case NMTMsgVStopTurning: return new RadioMessageVStopTurning(vehicle, record.azimut);
    case NMTMsgVFireFailed: return new RadioMessageVFireFailed(vehicle, receiver);
    case NMTMsgVLoadMagazine:
      return new RadioMessageVLoadMagazine(vehicle, receiver, record.magazineCreator, record.magazineId,
                                           record.weaponName.CStr(), record.muzzle.CStr());
    case NMTMsgVWatchPos: return new RadioMessageVWatchPos(vehicle, receiver, record.position);
    default: return nullptr;
  }
}
