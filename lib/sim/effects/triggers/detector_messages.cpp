// The trigger's creation message: its format, the transfer of its items and the client's copy
// made from it.

#include "sim/effects/triggers/detector_messages.hpp"

#include <cmath>
#include <initializer_list>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/network_message_codec.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/effects/triggers/detector.hpp"

// The format is built once, on the first call, and later calls return the same object, so a
// pointer to it stays valid while the program runs. Entity declares and binds its own creation
// items; the trigger's are added here. A new item needs a field in the record, a declaration and a
// binding here, and a copy in both the sending and the receiving half of Detector::TransferMsg, or
// its value does not get from one trigger to the other.
const NetworkMessageFormatBase& DetectorCreateFormat() {
  static const NetworkMessageFormatBase format = [] {
    using R = NetworkMessageCreateDetector;
    NetworkMessageFormatBase f;
    Entity::DeclareFormat(NMCCreate, f);
    f.AddFloat("a", NDTFloat, NCTNone, 50.0f, "", 0, 0.0f);
    f.AddFloat("b", NDTFloat, NCTNone, 50.0f, "", 0, 0.0f);
    // Sine 0 and cosine 1 belong together as an angle of zero. The defaults of the trigger's plain
    // items repeat the initial values of the fields in NetworkMessageCreateDetector, so a changed
    // default has to be changed in both places.
    f.AddFloat("sinAngle", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
    f.AddFloat("cosAngle", NDTFloat, NCTNone, 1.0f, "", 0, 0.0f);
    f.AddBool("rectangular", NDTBool, NCTNone, false, "", 0, 0.0f);
    f.AddInt("activationBy", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
    f.AddInt("activationType", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
    f.AddBool("repeating", NDTBool, NCTNone, false, "", 0, 0.0f);
    f.AddFloat("timeoutMin", NDTFloat, NCTNone, 50.0f, "", 0, 0.0f);
    f.AddFloat("timeoutMid", NDTFloat, NCTNone, 50.0f, "", 0, 0.0f);
    f.AddFloat("timeoutMax", NDTFloat, NCTNone, 50.0f, "", 0, 0.0f);
    f.AddBool("interruptable", NDTBool, NCTNone, false, "", 0, 0.0f);
    f.AddInt("action", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
    // This item and the next use the signed packing, unlike the other integers here, because their
    // default of -1 lies below zero.
    f.AddInt("assignedStatic", NDTInteger, NCTSmallSigned, -1, "", 0, 0.0f);
    f.AddInt("assignedVehicle", NDTInteger, NCTSmallSigned, -1, "", 0, 0.0f);
    f.Add("text", NDTString, NCTNone, "", 0, 0.0f);
    f.Add("expCond", NDTString, NCTNone, "this", 0, 0.0f);
    f.Add("expActiv", NDTString, NCTNone, "", 0, 0.0f);
    f.Add("expDesactiv", NDTString, NCTNone, "", 0, 0.0f);
    f.Add("synchronizations", NDTIntArray, NCTSmallUnsigned, "", 0, 0.0f);
    // The item names its content by the kind NMTEffects; RegisterDetectorMessages supplies that
    // kind's format and the function that makes its record.
    f.AddRef("effects", NDTMessage, NMTEffects, "", 0, 0.0f);
    Entity::BindCreateFormat(f);
// The macro makes the item's name from the field's, so both must be spelled alike:
// DETECTOR_BIND(a) becomes f.BindItemOffset("a", MessageFieldOffset(&R::a)).
#define DETECTOR_BIND(field) f.BindItemOffset(#field, MessageFieldOffset(&R::field))
    DETECTOR_BIND(a);
    DETECTOR_BIND(b);
    DETECTOR_BIND(sinAngle);
    DETECTOR_BIND(cosAngle);
    DETECTOR_BIND(rectangular);
    DETECTOR_BIND(activationBy);
    DETECTOR_BIND(activationType);
    DETECTOR_BIND(repeating);
    DETECTOR_BIND(timeoutMin);
    DETECTOR_BIND(timeoutMid);
    DETECTOR_BIND(timeoutMax);
    DETECTOR_BIND(interruptable);
    DETECTOR_BIND(action);
    DETECTOR_BIND(assignedStatic);
    DETECTOR_BIND(assignedVehicle);
    DETECTOR_BIND(text);
    DETECTOR_BIND(expCond);
    DETECTOR_BIND(expActiv);
    DETECTOR_BIND(expDesactiv);
    DETECTOR_BIND(synchronizations);
    DETECTOR_BIND(effects);
#undef DETECTOR_BIND
    return f;
  }();
  return format;
}

// Built once like the creation format, but without entity items: the effects record derives from
// NetworkMessage directly and describes no object of its own.
const NetworkMessageFormatBase& EffectsMessageFormat() {
  static const NetworkMessageFormatBase format = [] {
    using R = NetworkMessageEffects;
    NetworkMessageFormatBase f;
    f.Add("condition", NDTString, NCTNone, "", 0, 0.0f);
    f.Add("sound", NDTString, NCTNone, "", 0, 0.0f);
    f.Add("voice", NDTString, NCTNone, "", 0, 0.0f);
    f.Add("soundEnv", NDTString, NCTNone, "", 0, 0.0f);
    f.Add("soundDet", NDTString, NCTNone, "", 0, 0.0f);
    f.Add("track", NDTString, NCTNone, "", 0, 0.0f);
    f.AddInt("titleType", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
    f.AddInt("titleEffect", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
    f.Add("title", NDTString, NCTNone, "", 0, 0.0f);
#define EFFECTS_BIND(field) f.BindItemOffset(#field, MessageFieldOffset(&R::field))
    EFFECTS_BIND(condition);
    EFFECTS_BIND(sound);
    EFFECTS_BIND(voice);
    EFFECTS_BIND(soundEnv);
    EFFECTS_BIND(soundDet);
    EFFECTS_BIND(track);
    EFFECTS_BIND(titleType);
    EFFECTS_BIND(titleEffect);
    EFFECTS_BIND(title);
#undef EFFECTS_BIND
    return f;
  }();
  return format;
}

// Measures how far two updates lie apart: a different targetSide adds 10000, and the difference of
// the animations counts tenfold. With equal sides and an array difference of 2 the result is 20;
// with different sides it is 10020. assignedGroup takes no part, so a change of group alone gives
// 0, as does a message of another type.
float NetworkMessageUpdateDetector::CalculateError(const NetworkMessage& other) const {
  if (other.GetNetworkMessageType() != NMTUpdateDetector) return 0.0f;
  const auto& o = static_cast<const NetworkMessageUpdateDetector&>(other);
  const float error = targetSide != o.targetSide ? 10000.0f : 0.0f;
  return error + 10.0f * ArrayDifference(animations, o.animations);
}

// Entity declares and binds its update items around the single item added here.
// Detector::TransferMsg converts that item between the trigger's link to a group and a creator and
// id pair.
const NetworkMessageFormatBase& DetectorUpdateFormat() {
  static const NetworkMessageFormatBase format = [] {
    NetworkMessageFormatBase f;
    Entity::DeclareFormat(NMCUpdateGeneric, f);
    f.Add("assignedGroup", NDTNetworkId, NCTNone, "", 0, 0.0f);
    Entity::BindUpdateFormat(f);
    f.BindItemOffset("assignedGroup", MessageFieldOffset(&NetworkMessageUpdateDetector::assignedGroup));
    return f;
  }();
  return format;
}

// The creation and the general update have message types of their own, whose records TransferMsg
// expects for these two classes; other classes keep the entity's answer.
int Detector::GetNetworkMessageType(int messageClass) const {
  if (messageClass == NMCCreate) return NMTCreateDetector;
  if (messageClass == NMCUpdateGeneric) return NMTUpdateDetector;
  return Entity::GetNetworkMessageType(messageClass);
}

namespace {

bool AllFinite(std::initializer_list<float> values) {
  for (float v : values) {
    // False for NaN and for both infinities, so a single bad value fails the whole list.
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

// Copies between the trigger and a message record, the direction given by the context. The general
// update runs the entity's transfer both ways and then handles the group. The creation runs the
// entity's transfer only when sending; when receiving it checks the record, copies the fields and
// rebuilds what is derived from them. A record of the wrong type gives TMGeneric before anything
// is copied.
int Detector::TransferMsg(MessageTransferContext& context) {
  if (context.GetClass() == NMCUpdateGeneric) {
    auto* update = dynamic_cast<NetworkMessageUpdateDetector*>(context.GetMessage());
    if (update == nullptr) return TMGeneric;
    // An item the entity part did not find is tolerated here, and the group is still transferred;
    // any other error ends the update. Sending a creation message is stricter and accepts TMOK
    // alone.
    if (const int err = Entity::TransferMsg(context); err != TMOK && err != TMNotFound) return err;
    // The group goes by its network id (none without a group, or for a group not announced);
    // a reference this machine cannot resolve leaves the trigger's group as it is.
    if (context.IsSending()) {
      const AIGroup* group = assignedGroup_.GetLink();
      const NetworkId id = group ? group->GetNetworkId() : NetworkId();
      update->assignedGroup = NetworkIdField{id.creator, id.id};
    } else if (update->assignedGroup == NetworkIdField()) {
      // The empty id is tested before the lookup, so that it clears the group. Taken as an id that
      // cannot be resolved, it would leave the old group in place.
      assignedGroup_ = nullptr;
    } else if (AIGroup* group = GDetectorWorld().GroupOfNetworkId(
                   NetworkId{update->assignedGroup.creator, update->assignedGroup.id})) {
      assignedGroup_ = group;
    }
    return TMOK;
  }
  if (context.GetClass() != NMCCreate) return Entity::TransferMsg(context);
  auto* m = dynamic_cast<NetworkMessageCreateDetector*>(context.GetMessage());
  if (m == nullptr) return TMGeneric;
  if (context.IsSending()) {
    // The receiving machine's creation reads the entity items itself.
    if (const int err = Entity::TransferMsg(context); err != TMOK) return err;
    m->a = a_;
    m->b = b_;
    m->sinAngle = sinAngle_;
    m->cosAngle = cosAngle_;
    m->rectangular = rectangular_;
    m->activationBy = activationBy_;
    m->activationType = activationType_;
    m->repeating = repeating_;
    m->timeoutMin = timeoutMin_;
    m->timeoutMid = timeoutMid_;
    m->timeoutMax = timeoutMax_;
    m->interruptable = interruptable_;
    m->action = action_;
    m->assignedStatic = assignedStatic_;
    m->assignedVehicle = assignedVehicle_;
    m->text = text_;
    m->expCond = expCond_;
    m->expActiv = expActiv_;
    m->expDesactiv = expDesactiv_;
    m->synchronizations = synchronizations_;
    // Each send makes a new effects record; the reference stored in the message keeps it alive
    // after this function returns.
    Ref<NetworkMessageEffects> effects(new NetworkMessageEffects());
    effects->condition = effects_.condition;
    effects->sound = effects_.sound;
    effects->voice = effects_.voice;
    effects->soundEnv = effects_.soundEnv;
    effects->soundDet = effects_.soundDet;
    effects->track = effects_.track;
    effects->titleType = effects_.titleType;
    effects->titleEffect = effects_.titleEffect;
    effects->title = effects_.title;
    m->effects = Ref<NetworkMessage>(effects.GetRef());
    return TMOK;
  }
  // Both checks come before the first assignment, so a refused message leaves the fields copied
  // below unchanged.
  if (!AllFinite({m->a, m->b, m->sinAngle, m->cosAngle, m->timeoutMin, m->timeoutMid, m->timeoutMax})) {
    LogMessage("Trigger %d:%d with values that are no numbers refused", m->objectCreator, m->objectId);
    return TMGeneric;
  }
  // The cast gives null both for a missing nested message and for one of another type, so one test
  // covers the two cases.
  const auto* effects = dynamic_cast<const NetworkMessageEffects*>(m->effects.GetRef());
  if (effects == nullptr) {
    LogMessage("Trigger %d:%d without its effects refused", m->objectCreator, m->objectId);
    return TMGeneric;
  }
  a_ = m->a;
  b_ = m->b;
  sinAngle_ = m->sinAngle;
  cosAngle_ = m->cosAngle;
  rectangular_ = m->rectangular;
  activationBy_ = m->activationBy;
  activationType_ = m->activationType;
  repeating_ = m->repeating;
  timeoutMin_ = m->timeoutMin;
  timeoutMid_ = m->timeoutMid;
  timeoutMax_ = m->timeoutMax;
  interruptable_ = m->interruptable;
  action_ = m->action;
  assignedStatic_ = m->assignedStatic;
  assignedVehicle_ = m->assignedVehicle;
  text_ = m->text;
  synchronizations_ = m->synchronizations;
  effects_.condition = effects->condition;
  effects_.sound = effects->sound;
  effects_.voice = effects->voice;
  effects_.soundEnv = effects->soundEnv;
  effects_.soundDet = effects->soundDet;
  effects_.track = effects->track;
  effects_.titleType = effects->titleType;
  effects_.titleEffect = effects->titleEffect;
  effects_.title = effects->title;
  // focal_ does not travel in the message and is derived from the a_ and b_ just set: 50 and 30
  // give sqrt(2500 - 900) = 40, equal values give 0. The lower bound of 0 keeps the root defined
  // when b_ is the larger.
  focal_ = std::sqrt(std::fmax(0.0f, a_ * a_ - b_ * b_));
  // The three expressions go through SetStatements instead of being assigned like the other
  // strings, so this call must stay even though it looks like one more copy.
  SetStatements(m->expCond, m->expActiv, m->expDesactiv);
  return TMOK;
}

// The true in the context selects the sending half of TransferMsg, which reads the trigger and
// fills the message.
bool WriteDetectorMessage(Detector& detector, NetworkMessageCreateDetector& message) {
  MessageTransferContext context(&message, NMCCreate, true);
  return detector.TransferMsg(context) == TMOK;
}

// One context serves two steps: the entity factory makes the object from the message, then
// TransferMsg fills in the trigger's own items.
Ref<Detector> CreateDetectorFromMessage(NetworkMessageCreateDetector& message) {
  MessageTransferContext context(&message, NMCCreate, false);
  Ref<Entity> entity = Entity::CreateFromMessage(context);
  Ref<Detector> detector(dynamic_cast<Detector*>(entity.GetRef()));
  if (!detector) {
    // Reported here only when an entity was made but is not a Detector; when the factory returns
    // nothing, this function adds no report.
    if (entity) LogMessage("Trigger message of %s, which is no trigger", message.type.CStr());
    return detector;
  }
  // Registration comes after this check, so a trigger whose items were refused is not registered
  // and its reference is dropped on return.
  if (detector->TransferMsg(context) != TMOK) return Ref<Detector>();
  // SensorsMap and the synchronisation records of its ids (within the id bound).
  RegisterDetector(detector.GetRef());
  return detector;
}

// Taken from the message catalogue by type, unlike the formats built item by item above.
const NetworkMessageFormatBase& DetectorActivationFormat() { return *CatalogueMessageFormat(NMTDetectorActivation); }

// The checks run from message type to sender, then to the trigger, and last to its radio rules.
// The sender is judged before the object lookup, so a message from a machine that may not notify
// causes no search and no activation.
bool ReceiveDetectorActivation(NetworkMessage& message, const NetworkObjectFinder& finder) {
  const auto* m = dynamic_cast<const NetworkMessageDetectorActivation*>(&message);
  if (m == nullptr) return false;
  if (!finder.SenderMayNotify()) {
    LogMessage("Radio activation of %d:%d refused: not from %s", m->detector.creator, m->detector.id,
               finder.ReceiverIsServer() ? "a machine of the session" : "the server");
    return false;
  }
  // An id that finds nothing and an id that belongs to another kind of object both end as an
  // unknown trigger.
  auto* detector = dynamic_cast<Detector*>(finder.FindObject(NetworkId{m->detector.creator, m->detector.id}));
  if (detector == nullptr) {
    LogMessage("Radio activation of unknown trigger %d:%d", m->detector.creator, m->detector.id);
    return false;
  }
  // The radio's own rules hold for every machine: a radio trigger whose text is not "null",
  // again only when it repeats.
  if (!detector->RadioActivateFromNetwork()) {
    LogMessage("Radio activation of trigger %d:%d refused", m->detector.creator, m->detector.id);
    return false;
  }
  return true;
}

// Each kind couples a message type with its format and a function that makes an empty record. The
// kinds hold pointers to the formats, which works because the format functions return references
// that outlive this call.
void RegisterDetectorMessages() {
  NestedMessageKind effects;
  effects.format = &EffectsMessageFormat();
  effects.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageEffects()); };
  RegisterNestedMessageKind(NMTEffects, effects);
  CreateMessageKind kind;
  kind.format = &DetectorCreateFormat();
  kind.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageCreateDetector()); };
  // Returns a null reference for a record of another type or a refused trigger, and otherwise
  // passes the new trigger on as a plain entity.
  kind.create = [](NetworkMessage& message, const NetworkObjectFinder&) -> Ref<Entity> {
    auto* create = dynamic_cast<NetworkMessageCreateDetector*>(&message);
    if (!create) return Ref<Entity>();
    Ref<Detector> detector = CreateDetectorFromMessage(*create);
    return Ref<Entity>(detector.GetRef());
  };
  // Creation is limited to the server's messages by this flag, while for activations
  // ReceiveDetectorActivation asks the finder about the sender itself.
  kind.fromServerOnly = true;
  RegisterCreateMessageKind(NMTCreateDetector, kind);
  UpdateMessageKind update;
  update.format = &DetectorUpdateFormat();
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateDetector()); };
  update.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateDetector, update);
  ObjectMessageKind activation;
  activation.format = &DetectorActivationFormat();
  activation.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageDetectorActivation()); };
  activation.messageClass = NMCUpdateGeneric;
  activation.receive = ReceiveDetectorActivation;
  RegisterObjectMessageKind(NMTDetectorActivation, activation);
}
