/*
 * Fills and reads the network records for chat, scripted variables, boarding, team switches and
 * similar game requests, and decides when such records may be sent. Each TransferMsg runs in both
 * directions: when sending it turns live pointers into network ids, and when receiving it looks
 * the ids up through the GameObjectResolver it is given. The Make functions build a message from
 * game values, and several return false when there is nothing valid to send. Script values travel
 * as serialised bytes that the TransferMsg methods move without decoding. The small helpers for
 * units, unit lists and the first failing status are shared by nearly all of them.
 */
#include "session/game_message_contents.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "entity/entity.hpp"
#include "session/script_value_transfer.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"

namespace {

// The first failing status of the steps, else success.
template <size_t N>
int FirstFailedStep(const int (&steps)[N]) {
  // The callers' braced arrays have already run every transfer, left to right, before this loop
  // starts. A failed step therefore does not stop the later ones; this only picks which status is
  // reported.
  for (int status : steps) {
    if (!TransferSucceeded(status)) return status;
  }
  return TMOK;
}

// A unit travels as its person's network id.
struct BrainRef {
  AIBrain* brain;
  // A null brain and a brain without a person both give a default NetworkId, so callers need no
  // null check of their own.
  NetworkId GetNetworkId() const {
    const Entity* person = brain ? brain->GetPerson() : nullptr;
    return person ? person->GetNetworkId() : NetworkId();
  }
  RStringCT GetDebugName() const { return brain ? brain->GetDebugName() : RStringCT(); }
};

// Sending writes the id of the unit's person into the field; receiving replaces `brain` with
// whatever unit the resolver finds for that id.
int TransferBrain(const MessageTransferContext& ctx, NetworkIdField& field, AIBrain*& brain,
                  const GameObjectResolver& objects) {
  if (ctx.IsSending()) {
    BrainRef ref{brain};
    // The wrapper lives on the stack, so the link is good only for this call. No brain gives a
    // null link rather than a link to an empty wrapper.
    BrainRef* link = brain ? &ref : nullptr;
    return TransferRef(ctx, field, link, [](const NetworkIdField&) { return static_cast<BrainRef*>(nullptr); });
  }
  // A creator of 0 marks an empty link and is never looked up. A lookup that finds nothing still
  // counts as success, so one unknown unit does not fail the whole message.
  brain = field.creator == 0 ? nullptr : objects.FindBrain(field);
  return TMOK;
}

// The destination is resized to the source before the loop, so entry k means the same unit on both
// sides and the count survives even when some units cannot be resolved.
int TransferBrains(const MessageTransferContext& ctx, AutoArray<NetworkIdField>& field, AutoArray<AIBrain*>& brains,
                   const GameObjectResolver& objects) {
  if (ctx.IsSending()) {
    field.Resize(brains.Size());
    for (int k = 0; k < brains.Size(); k++) TransferBrain(ctx, field[k], brains[k], objects);
    return TMOK;
  }
  // Entries the receiver does not know arrive as empty links.
  brains.Resize(field.Size());
  for (int k = 0; k < field.Size(); k++) TransferBrain(ctx, field[k], brains[k], objects);
  return TMOK;
}

// The arguments are copied as a whole, with no ids to resolve, so this step cannot report a
// failure.
int MoveLocalizedArgs(const MessageTransferContext& ctx, AutoArray<NetworkLocalizedString>& field,
                      AutoArray<NetworkLocalizedString>& value) {
  if (ctx.IsSending()) {
    field = value;
  } else {
    value = field;
  }
  return TMOK;
}

// The bytes go to a temporary first, so a value that cannot be written leaves `out` as it was; on
// success the old contents are replaced, not appended to.
bool SerialisedValue(const GameValue& value, const GameState& state, AutoArray<uint8_t>& out) {
  std::vector<uint8_t> bytes;
  if (!WriteScriptValue(value, state, bytes)) return false;
  out.Clear();
  for (uint8_t b : bytes) out.Add(b);
  return true;
}

}  // namespace

// Pairs a message type with the client state it needs. With `exact` false the state is a minimum;
// with `exact` true it must match.
GameMessageGate GameMessageGateOf(int32_t type) {
  switch (type) {
    // Creations and the changes that belong to a mission being set up.
    case NMTMarkerCreate:
    case NMTDropBackpack: case NMTTakeBackpack: case NMTAssemble: case NMTDisAssemble:
    case NMTWaypointCreate: case NMTWaypointUpdate: case NMTWaypointDelete: case NMTWaypointsCopy:
    case NMTHCSetGroup: case NMTHCRemoveGroup: case NMTHCClearGroups:
    case NMTGroupSetUnconsciousLeader: case NMTGroupSelectLeader:
      return {7, false};
    // Game requests, in the game alone.
    case NMTAskForSetDamage: case NMTAskForSetMaxHitZoneDamage: case NMTAskForApplyDoDamage:
    case NMTAskForSelectWeapon: case NMTAskForAmmo: case NMTAskForFireWeapon: case NMTExplosionDamageEffects:
    case NMTFireWeapon: case NMTVehicleDestroyed: case NMTVehicleDamaged: case NMTIncomingMissile:
    case NMTLaunchedCounterMeasures: case NMTWeaponLocked:
    case NMTAskForEnableVMode: case NMTAskForForceGunLight: case NMTAskForPilotLight: case NMTAskForIRLaser:
    case NMTAskForGetIn: case NMTAskForGetOut: case NMTAskWaitForGetOut: case NMTAskForChangePosition:
    case NMTAskForAddImpulse: case NMTAskForMoveMatrix: case NMTAskForMoveVector: case NMTAskForHideBody:
    case NMTAskForJoinUnits: case NMTAskForJoinGroup: case NMTShowTarget: case NMTShowGroupDir:
    case NMTPlaySound: case NMTSoundState:
      return {10, true};
    default:
      // Types not listed above get a minimum of 0, which any non-negative state meets.
      return {0, false};
  }
}

// For example, a client in state 8 may send NMTMarkerCreate (8 >= 7) but not NMTFireWeapon, which
// needs exactly 10; in state 11 the marker still passes and the shot is still refused.
bool ClientMaySendGameMessage(int32_t type, int clientState) {
  const GameMessageGate gate = GameMessageGateOf(type);
  return gate.exact ? clientState == gate.leastState : clientState >= gate.leastState;
}

// Sounds go out with no flags. Chat carries both flags unless the server state is exactly 7, where
// it falls through to kSendGuaranteed alone like every remaining type.
int GameMessageSendFlags(int32_t type, int serverState) {
  if (type == NMTPlaySound || type == NMTSoundState) return 0;
  if ((type == NMTChat || type == NMTLocalizedChat) && serverState != 7) return kSendGuaranteed | kSendAtOnce;
  return kSendGuaranteed;
}

// The cast is unchecked, so the context must hold a NetworkMessageChat; the other chat messages
// below rely on their own record type in the same way.
int ChatMessage::TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects) {
  auto& m = static_cast<NetworkMessageChat&>(*ctx.GetMessage());
  const int steps[] = {ctx.TransferInt(m.channel, channel), TransferBrain(ctx, m.sender, sender, objects),
                       TransferBrains(ctx, m.units, units, objects), ctx.TransferString(m.name, name),
                       ctx.TransferString(m.text, text)};
  return FirstFailedStep(steps);
}

// Differs from plain chat in its last step: a list of localized arguments travels in place of
// finished text.
int LocalizedChatMessage::TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects) {
  auto& m = static_cast<NetworkMessageLocalizedChat&>(*ctx.GetMessage());
  const int steps[] = {ctx.TransferInt(m.channel, channel), TransferBrain(ctx, m.sender, sender, objects),
                       TransferBrains(ctx, m.units, units, objects), ctx.TransferString(m.name, name),
                       MoveLocalizedArgs(ctx, m.args, args)};
  return FirstFailedStep(steps);
}

// Carries no sender name; the spoken sentence and its words class go along with the text.
int RadioChatMessage::TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects) {
  auto& m = static_cast<NetworkMessageRadioChat&>(*ctx.GetMessage());
  const int steps[] = {ctx.TransferInt(m.channel, channel), TransferBrain(ctx, m.sender, sender, objects),
                       TransferBrains(ctx, m.units, units, objects), ctx.TransferString(m.text, text),
                       ctx.TransferSentence(m.sentence, sentence), ctx.TransferString(m.wordsClass, wordsClass)};
  return FirstFailedStep(steps);
}

int RadioChatWaveMessage::TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects) {
  auto& m = static_cast<NetworkMessageRadioChatWave&>(*ctx.GetMessage());
  const int steps[] = {ctx.TransferInt(m.channel, channel), TransferBrain(ctx, m.sender, sender, objects),
                       TransferBrains(ctx, m.units, units, objects), ctx.TransferString(m.senderName, senderName),
                       ctx.TransferString(m.wave, wave)};
  return FirstFailedStep(steps);
}

int KBReactMessage::TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects) {
  auto& m = static_cast<NetworkMessageKBReact&>(*ctx.GetMessage());
  const int steps[] = {TransferBrain(ctx, m.from, from, objects), TransferBrain(ctx, m.to, to, objects),
                       ctx.TransferString(m.topic, topic), ctx.TransferString(m.message, message)};
  // Returning here keeps the argument list untouched when one of the plain fields failed.
  if (const int status = FirstFailedStep(steps); !TransferSucceeded(status)) return status;
  if (ctx.IsSending()) {
    // Cleared first, so sending through a record that was already filled does not repeat its
    // arguments.
    m.arguments.Clear();
    for (const Argument& a : arguments) {
      // Each argument is wrapped in its own public variable record, since the list holds nested
      // messages rather than name and value pairs.
      Ref<NetworkMessagePublicVariable> entry(new NetworkMessagePublicVariable());
      entry->name = a.name;
      entry->value = a.value;
      m.arguments.Add(Ref<NetworkMessage>(entry.GetRef()));
    }
    return TMOK;
  }
  // Entries that are missing or of another type are left out.
  arguments.Clear();
  for (const Ref<NetworkMessage>& entry : m.arguments) {
    if (!entry || entry->GetNetworkMessageType() != NMTPublicVariable) continue;
    // The type check above is what makes this unchecked cast valid.
    const auto& variable = static_cast<const NetworkMessagePublicVariable&>(*entry);
    arguments.Add(Argument{variable.name, variable.value});
  }
  return TMOK;
}

ChatMessage MakeChat(int channel, AIBrain* sender, const AutoArray<AIBrain*>& receivers, const RStringCT& name,
                     const RStringCT& text) {
  ChatMessage chat;
  chat.channel = channel;
  chat.sender = sender;
  chat.units = receivers;
  chat.name = name;
  const char* s = text.CStr();
  // The limit counts bytes. A text of exactly kChatTextLimit bytes passes whole; one byte more and
  // only the first kChatTextLimit are kept.
  chat.text = std::strlen(s) > static_cast<size_t>(kChatTextLimit) ? RStringCT(std::string(s, kChatTextLimit).c_str())
                                                                    : text;
  return chat;
}

// The value stays serialised on arrival; only the object is resolved here.
int ObjectSetVariableMessage::TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects) {
  auto& m = static_cast<NetworkMessageObjectSetVariable&>(*ctx.GetMessage());
  const int steps[] = {TransferRef(ctx, m.object, object,
                                   [&objects](const NetworkIdField& id) { return objects.FindObject(id); }),
                       ctx.TransferString(m.name, name), ctx.TransferRawData(m.value, value)};
  return FirstFailedStep(steps);
}

int GroupSetVariableMessage::TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects) {
  auto& m = static_cast<NetworkMessageGroupSetVariable&>(*ctx.GetMessage());
  const int steps[] = {TransferRef(ctx, m.group, group,
                                   [&objects](const NetworkIdField& id) { return objects.FindGroup(id); }),
                       ctx.TransferString(m.name, name), ctx.TransferRawData(m.value, value)};
  return FirstFailedStep(steps);
}

bool MakePublicVariable(const RStringCT& name, const GameValue* value, const GameState& state,
                        NetworkMessagePublicVariable& out) {
  // Nil is refused here, unlike in MakeObjectSetVariable, where it is a valid value to send.
  if (!value || value->IsNil()) return false;
  out.name = name;
  return SerialisedValue(*value, state, out.value);
}

// A null object or value returns false before `out` is touched. If serialising fails later, the
// object and name are already set, so callers must go by the result.
bool MakeObjectSetVariable(Object* object, const RStringCT& name, const GameValue* value, const GameState& state,
                           ObjectSetVariableMessage& out) {
  if (!object || !value) return false;
  out.object = object;
  out.name = name;
  out.value.Clear();
  // Nil travels as an empty byte array, which is why the value is cleared just above.
  if (value->IsNil()) return true;
  return SerialisedValue(*value, state, out.value);
}

// The team member is named by its creator and id pair, with no pointer to resolve. Nil gets no
// special case and goes to the serialiser like any other value.
bool MakeTeamMemberSetVariable(int32_t creator, int32_t id, const RStringCT& name, const GameValue* value,
                               const GameState& state, NetworkMessageTeamMemberSetVariable& out) {
  if (!value) return false;
  out.creator = creator;
  out.id = id;
  out.name = name;
  return SerialisedValue(*value, state, out.value);
}

// One class serves two records. The record's own type picks the layout: `type` goes through
// eventNum for NMTVehMPEvent and through the type field otherwise.
int NetworkCommandMessage::TransferMsg(const MessageTransferContext& ctx) {
  NetworkMessage* record = ctx.GetMessage();
  if (record->GetNetworkMessageType() == NMTVehMPEvent) {
    auto& m = static_cast<NetworkMessageVehMPEvent&>(*record);
    const int steps[] = {ctx.TransferInt(m.eventNum, type), ctx.TransferRawData(m.pars, content)};
    return FirstFailedStep(steps);
  }
  auto& m = static_cast<NetworkMessageNetworkCommand&>(*record);
  const int steps[] = {ctx.TransferInt(m.type, type), ctx.TransferRawData(m.content, content)};
  return FirstFailedStep(steps);
}

bool MakeVehMPEvent(int kind, const GameValue& arguments, const GameState& state, NetworkCommandMessage& out) {
  // Assigning a fresh message drops whatever `out` carried before; the event number is then set
  // separately from the record type.
  out = NetworkCommandMessage(NMTVehMPEvent);
  out.type = kind;
  return SerialisedValue(arguments, state, out.content);
}

bool MakeFireWeapon(Entity* vehicle, Entity* gunner, Object* target, const Vector3& pos, const Vector3& dir,
                    int weapon, const Magazine* magazine, float visible, NetworkMessageFireWeapon& out) {
  // Checked first because the record names the magazine by its creator and id, read from this
  // pointer below.
  if (!magazine) return false;
  // A context over `out` itself lets TransferRef fill the three id fields directly, so the links
  // are encoded as in the other messages.
  const MessageTransferContext ctx(&out, NMCCreate, true);
  const auto none = [](const NetworkIdField&) { return static_cast<Object*>(nullptr); };
  // Widened to Object* so that all three links can share the one finder, which returns Object*.
  Object* firing = vehicle;
  Object* person = gunner;
  TransferRef(ctx, out.vehicle, firing, none);
  TransferRef(ctx, out.gunner, person, none);
  TransferRef(ctx, out.target, target, none);
  out.pos = pos;
  out.dir = dir;
  out.weapon = weapon;
  out.magazineCreator = magazine->creator;
  out.magazineId = magazine->id;
  out.visible = visible;
  return true;
}

int AskForJoinUnitsMessage::TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects) {
  auto& m = static_cast<NetworkMessageAskForJoinUnits&>(*ctx.GetMessage());
  const int steps[] = {TransferRef(ctx, m.join, join,
                                   [&objects](const NetworkIdField& id) { return objects.FindGroup(id); }),
                       TransferBrains(ctx, m.units, units, objects), ctx.TransferBool(m.silent, silent),
                       ctx.TransferInt(m.id, id)};
  return FirstFailedStep(steps);
}

namespace {

// An object of the receiving machine by id.
auto ObjectsOf(const GameObjectResolver& objects) {
  // The resolver is captured by reference, so the returned finder must not outlive it; the callers
  // use it within the same expression.
  return [&objects](const NetworkIdField& id) { return objects.FindObject(id); };
}

}  // namespace

int AskForGetInMessage::TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects) {
  // The two records hold the same fields in the same order.
  auto* in = dynamic_cast<NetworkMessageAskForGetIn*>(ctx.GetMessage());
  auto* change = dynamic_cast<NetworkMessageAskForChangePosition*>(ctx.GetMessage());
  // At most one of the two casts is expected to match; a record of any other type is rejected
  // before a field is touched.
  if (!in && !change) return TMGeneric;
  // Binding references to whichever record is present lets one list of steps serve both. The seat
  // kind is called `position` in one record and `type` in the other.
  NetworkIdField& soldierId = in ? in->soldier : change->soldier;
  NetworkIdField& vehicleId = in ? in->vehicle : change->vehicle;
  int32_t& kind = in ? in->position : change->type;
  NetworkIdField& turretId = in ? in->turret : change->turret;
  int32_t& cargo = in ? in->cargoIndex : change->cargoIndex;
  const int steps[] = {TransferRef(ctx, soldierId, soldier, ObjectsOf(objects)),
                       TransferRef(ctx, vehicleId, vehicle, ObjectsOf(objects)), ctx.TransferInt(kind, position),
                       TransferRef(ctx, turretId, turret,
                                   [&objects](const NetworkIdField& id) { return objects.FindTurret(id); }),
                       ctx.TransferInt(cargo, cargoIndex)};
  return FirstFailedStep(steps);
}

int TeamSwitchMessage::TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects) {
  auto* m = dynamic_cast<NetworkMessageTeamSwitch*>(ctx.GetMessage());
  // Requiring the record's type to equal `type_` is what allows the unchecked casts to the larger
  // records further down.
  if (!m || m->GetNetworkMessageType() != type_) return TMGeneric;
  const int steps[] = {ctx.TransferInt(m->player, player), TransferRef(ctx, m->from, from, ObjectsOf(objects)),
                       TransferRef(ctx, m->to, to, ObjectsOf(objects)),
                       TransferRef(ctx, m->killer, killer, ObjectsOf(objects)), ctx.TransferBool(m->respawn, respawn)};
  if (const int status = FirstFailedStep(steps); !TransferSucceeded(status)) return status;
  if (type_ == NMTTeamSwitchResult) return ctx.TransferBool(static_cast<NetworkMessageTeamSwitchResult*>(m)->result, result);
  // Only the finishing record also carries the group and leader of the unit being left; the
  // request form ends after the shared fields.
  if (type_ == NMTFinishTeamSwitch) {
    auto* finish = static_cast<NetworkMessageFinishTeamSwitch*>(m);
    const int more[] = {TransferRef(ctx, finish->fromGroup, fromGroup,
                                    [&objects](const NetworkIdField& id) { return objects.FindGroup(id); }),
                        TransferBrain(ctx, finish->fromLeader, fromLeader, objects)};
    return FirstFailedStep(more);
  }
  return TMOK;
}

// A null command id is refused with `out` unchanged; the subgroup id is copied without a check.
bool MakeDeleteCommand(const NetworkId& command, const NetworkIdField& subgroup, NetworkMessageDeleteCommand& out) {
  if (command.IsNull()) return false;
  out.creator = command.creator;
  out.id = command.id;
  out.subgrp = subgroup;
  return true;
}

namespace {

// Borrows BrainRef for its null handling: a missing unit gives the fields of a default NetworkId
// instead of a crash.
void AskerId(AIBrain* unit, int32_t& creator, int32_t& id) {
  const NetworkId asker = BrainRef{unit}.GetNetworkId();
  creator = asker.creator;
  id = asker.id;
}

}  // namespace

// The three pool requests identify the asking unit by its person's id, written as two plain
// integers.
void MakePoolAskWeapon(AIBrain* unit, const RStringCT& weapon, int slot, bool useBackpack, NetworkMessagePoolWeapon& out) {
  AskerId(unit, out.creator, out.id);
  out.weapon = weapon;
  out.slot = slot;
  out.useBackpack = useBackpack;
}

void MakePoolAskMagazine(AIBrain* unit, const RStringCT& type, int slot, bool useBackpack,
                         NetworkMessagePoolAskMagazine& out) {
  AskerId(unit, out.creator, out.id);
  out.type = type;
  out.slot = slot;
  out.useBackpack = useBackpack;
}

void MakePoolAskBackpack(AIBrain* unit, const RStringCT& name, NetworkMessagePoolAskBackpack& out) {
  AskerId(unit, out.creator, out.id);
  out.name = name;
}

int ClientCameraPositionObject::TransferMsg(MessageTransferContext& ctx, const ClientCameraView& view,
                                            void (*voicePosition)(int32_t player, const Vector3& position)) {
  const int status = NetworkObject::TransferMsg(ctx, creator, id, position);
  if (!TransferSucceeded(status)) return status;
  auto& m = static_cast<NetworkMessageClientCameraPosition&>(*ctx.GetMessage());
  // A create record carries dpnid and stops here, so the camera position handled below belongs to
  // the other message classes.
  if (ctx.GetClass() == NMCCreate) return ctx.TransferInt(m.dpnid, dpnid);
  if (ctx.IsSending()) {
    // No position is sent without a scene camera, or when the view is through the player's own
    // person with no override. An override makes the camera count again even then.
    const bool none = !view.sceneHasCamera || (view.throughOwnPerson && !view.cameraOverride);
    m.position = none ? Vector3(kNoCameraCoordinate, kNoCameraCoordinate, kNoCameraCoordinate) : view.position;
    // The local copy follows what was sent, including the marker for no camera.
    position = m.position;
    return TMOK;
  }
  position = m.position;
  // All three coordinates must equal the marker to mean no camera; a position that matches it on
  // one or two axes is still real.
  const bool known = !(position.x == kNoCameraCoordinate && position.y == kNoCameraCoordinate &&
                       position.z == kNoCameraCoordinate);
  // The callback is optional; the position is stored above whether or not it is called.
  if (known && voicePosition) voicePosition(dpnid, position);
  return TMOK;
}

std::string ClientCameraPositionObject::GetDebugName() const {
  char text[64];
  std::snprintf(text, sizeof(text), "ClientCameraPositionObject: dpnid = %x", static_cast<unsigned>(dpnid));
  return text;
}

// Types outside the table are left out of the lines but still counted in the total: for 3, 3 and
// -1, with 3 a valid type, the total is 3 and the only line is "2 ... Type_3".
std::string DumpOverriddenStatistics(const AutoArray<int32_t>& overriddenTypes) {
  int counts[kMessageTypeCount] = {};
  for (int32_t type : overriddenTypes) {
    if (type >= 0 && type < kMessageTypeCount) counts[type]++;
  }
  std::string text;
  char line[128];
  const auto append = [&text](const char* s) {
    // Each append adds at most `room`, so the text never passes the limit and this subtraction
    // cannot wrap. Once the text is full, later lines add nothing.
    const size_t room = kOverriddenDumpLimit - text.size();
    text.append(s, std::min(std::strlen(s), room));
  };
  std::snprintf(line, sizeof(line), "AddInitAndRemoveOverridden statistics ... total messages = %d\n",
                overriddenTypes.Size());
  append(line);
  for (int type = 0; type < kMessageTypeCount; type++) {
    if (counts[type] == 0) continue;
    std::snprintf(line, sizeof(line), "%d ... Type_%d\n", counts[type], type);
    append(line);
  }
  append("\n\n");
  return text;
}
