// An entity's part of the network messages: the message types of its classes, its items in the
// creation, update, position-update and damage-update formats, their transfer in both
// directions, the creation of a remote copy from a creation message and the error estimates
// by which the session decides when to send an update.

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"
#include "entity/entity_services.hpp"
#include "entity/network/replication_services.hpp"
#include "net/messages/entity_message_records.hpp"
#include "net/messages/network_message_codec.hpp"

namespace {

// In any other client state, received positions are applied at once and received hits are set
// without notification.
constexpr int kClientStateInGame = 10;
// The "prec" item packs two values: the low six bits carry the importance level and this bit asks
// the receiver to forget its motion history. Level 3 with a reset goes out as 3 + 64 = 67, and 67
// & 0x3F gives 3 again.
constexpr int kPrecResetFlag = 0x40;
constexpr int kPrecImportanceMask = 0x3F;

// Rejects infinities as well as NaN. One bad component fails the whole vector, and through the
// overload below the whole matrix.
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Matrix3& m) { return Finite(m.Aside()) && Finite(m.Up()) && Finite(m.Direction()); }

// The wanted phases of the state's animation sources, in order.
AutoArray<float> WantedPhases(const EntityVisualState& state) {
  // The result has one phase per source, and the index is the only thing that identifies a source.
  // Both machines therefore need the same sources in the same order.
  AutoArray<float> phases;
  const AutoArray<AnimationSourceValue>& values = state.SourceValues();
  phases.Resize(values.Size());
  for (int i = 0; i < values.Size(); i++) phases[i] = values[i].phaseWanted;
  return phases;
}

template <class Record>
Record* RecordOf(MessageTransferContext& context) {
  // A record of another class gives null here, which TransferMsg answers with TMGeneric instead of
  // reading foreign fields.
  return dynamic_cast<Record*>(context.GetMessage());
}

// The model name a creation message may open: the type's own model (empty), or a name that
// stays inside the banks.
RStringCT SafeModelName(const RStringCT& shape) {
  // The name returned is the one the check filled in, not the peer's string. On refusal the empty
  // name selects the type's own model, so creation still goes ahead.
  RStringCT name;
  if (SafeBankRelativeName(shape.CStr(), name)) return name;
  LogMessage("Model name %s from a peer refused; the type's own model is used", shape.CStr());
  return RStringCT();
}

// The entity's own message formats, built by the message registry on their first use.
void BindEntityMessageFormats(EntityMessageFormats& formats) {
  // Each format is declared before it is bound, because binding refers by name to items that the
  // declaration adds.
  Entity::DeclareFormat(NMCCreate, formats.create);
  Entity::BindCreateFormat(formats.create);
  Entity::DeclareFormat(NMCCreate, formats.dynSoundCreate);
  // The sound source's creation format is the entity's creation format with one more item. Its
  // offset is bound separately because the shared bind function knows only the fields of the plain
  // creation record.
  formats.dynSoundCreate.Add("soundName", NDTString, NCTNone, "", 0, 0.0f);
  Entity::BindCreateFormat(formats.dynSoundCreate);
  formats.dynSoundCreate.BindItemOffset("soundName", MessageFieldOffset(&NetworkMessageCreateDynSoundSource::soundName));
  Entity::DeclareFormat(NMCUpdateGeneric, formats.update);
  Entity::BindUpdateFormat(formats.update);
  Entity::DeclareFormat(NMCUpdatePosition, formats.position);
  Entity::BindPositionFormat(formats.position);
  Entity::DeclareFormat(NMCUpdateDamage, formats.damage);
  Entity::BindDamageFormat(formats.damage);
}

// Installed wherever the library is linked.
[[maybe_unused]] const bool gEntityMessageFormatsInstalled = (SetEntityMessageFormatsBinder(BindEntityMessageFormats), true);

}  // namespace

// ---- message types and formats

int Entity::GetNetworkMessageType(int messageClass) const {
  switch (messageClass) {
    case NMCCreate:
      return NMTCreateVehicle;
    case NMCUpdateGeneric:
      return NMTUpdateVehicle;
    case NMCUpdatePosition:
      return NMTUpdatePositionVehicle;
    case NMCUpdateDamage:
      return NMTUpdateDamageVehicle;
    default:
      return Object::GetNetworkMessageType(messageClass);
  }
}

void Entity::DeclareFormat(int messageClass, NetworkMessageFormatBase& format) {
  // Creation and position formats start from the bare network object, so they carry none of the
  // items Object declares for itself. The update and damage formats do build on Object's items.
  if (messageClass == NMCCreate || messageClass == NMCUpdatePosition) {
    NetworkObject::DeclareFormat(messageClass, format);
  } else {
    Object::DeclareFormat(messageClass, format);
  }
  switch (messageClass) {
    case NMCCreate:
      format.AddInt("list", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
      format.Add("type", NDTString, NCTSmallSigned, "", 0, 0.0f);
      format.Add("shape", NDTString, NCTNone, "", 0, 0.0f);
      format.AddVector3("position", NDTVector, NCTNone, Vector3(), "", 0, 0.0f);
      format.Add("orientation", NDTMatrix, NCTNone, "", 0, 0.0f);
      format.Add("name", NDTString, NCTNone, "", 0, 0.0f);
      // The default of -1 means no slot in the mission's vehicle table: CreateFromMessage skips
      // negative indices. Zero is a real index, so it could not serve as the default.
      format.AddInt("idVehicle", NDTInteger, NCTSmallSigned, -1, "", 0, 0.0f);
      format.Add("hierParent", NDTNetworkId, NCTNone, "", 0, 0.0f);
      break;
    case NMCUpdateGeneric:
      // In the update, position and damage formats, the last number of an item equals the weight
      // CalculateError gives the same value, here 10000 for a changed side. Change both together.
      format.AddInt("targetSide", NDTInteger, NCTSmallUnsigned, 1, "", 1, 10000.0f);
      format.Add("animations", NDTFloatArray, NCTNone, "", 2, 10.0f);
      break;
    case NMCUpdatePosition:
      format.AddVector3("position", NDTVector, NCTNone, Vector3(), "", 2, 1.0f);
      format.Add("orientation", NDTMatrix, NCTMatrixOrientation, "", 2, 1.0f);
      format.AddVector3("speed", NDTVector, NCTNone, Vector3(), "", 7, 1.0f);
      format.AddVector3("angVelocity", NDTVector, NCTNone, Vector3(), "", 7, 1.0f);
      format.AddInt("prec", NDTInteger, NCTSmallUnsigned, 4, "", 1, 10.0f);
      break;
    case NMCUpdateDamage:
      format.Add("hit", NDTFloatArray, NCTFloat0To1, "", 2, 10000.0f);
      break;
    default:
      break;
  }
}

// Offsets are taken from the record type R, so the format fits R and records derived from it. An
// item added to DeclareFormat needs its line here too, with exactly the same name.
void Entity::BindCreateFormat(NetworkMessageFormatBase& format) {
  using R = NetworkMessageCreateVehicle;
  NetworkObject::BindFormat<R>(format);
  format.BindItemOffset("list", MessageFieldOffset(&R::list));
  format.BindItemOffset("type", MessageFieldOffset(&R::type));
  format.BindItemOffset("shape", MessageFieldOffset(&R::shape));
  format.BindItemOffset("position", MessageFieldOffset(&R::position));
  format.BindItemOffset("orientation", MessageFieldOffset(&R::orientation));
  format.BindItemOffset("name", MessageFieldOffset(&R::name));
  format.BindItemOffset("idVehicle", MessageFieldOffset(&R::idVehicle));
  format.BindItemOffset("hierParent", MessageFieldOffset(&R::hierParent));
}

void Entity::BindUpdateFormat(NetworkMessageFormatBase& format) {
  using R = NetworkMessageUpdateVehicle;
  NetworkObject::BindFormat<R>(format);
  // These first two items are not declared by Entity; they come from Object's part of the
  // declaration, yet their offsets must be those of the entity's own record.
  format.BindItemOffset("canSmoke", MessageFieldOffset(&R::canSmoke));
  format.BindItemOffset("destroyed", MessageFieldOffset(&R::destroyed));
  format.BindItemOffset("targetSide", MessageFieldOffset(&R::targetSide));
  format.BindItemOffset("animations", MessageFieldOffset(&R::animations));
}

void Entity::BindPositionFormat(NetworkMessageFormatBase& format) {
  using R = NetworkMessageUpdatePositionVehicle;
  NetworkObject::BindFormat<R>(format);
  format.BindItemOffset("position", MessageFieldOffset(&R::position));
  format.BindItemOffset("orientation", MessageFieldOffset(&R::orientation));
  format.BindItemOffset("speed", MessageFieldOffset(&R::speed));
  format.BindItemOffset("angVelocity", MessageFieldOffset(&R::angVelocity));
  format.BindItemOffset("prec", MessageFieldOffset(&R::prec));
}

void Entity::BindDamageFormat(NetworkMessageFormatBase& format) {
  using R = NetworkMessageUpdateDamageVehicle;
  NetworkObject::BindFormat<R>(format);
  // As in the update format, the first two items are declared by Object and only "hit" by Entity.
  format.BindItemOffset("isDestroyed", MessageFieldOffset(&R::isDestroyed));
  format.BindItemOffset("dammage", MessageFieldOffset(&R::dammage));
  format.BindItemOffset("hit", MessageFieldOffset(&R::hit));
}

// ---- transfer

int Entity::TransferMsg(MessageTransferContext& context) {
  const int messageClass = context.GetClass();
  const bool sending = context.IsSending();
  // The record must be the entity record of its class (or derived from it).
  NetworkMessageCreateVehicle* create = nullptr;
  // At most one of the four pointers is set, and the branches below test them in turn. The
  // position record needs no test of its own: it is what remains once the other three have
  // returned.
  NetworkMessageUpdateVehicle* update = nullptr;
  NetworkMessageUpdatePositionVehicle* position = nullptr;
  NetworkMessageUpdateDamageVehicle* damage = nullptr;
  switch (messageClass) {
    case NMCCreate:
      if (!(create = RecordOf<NetworkMessageCreateVehicle>(context))) return TMGeneric;
      break;
    case NMCUpdateGeneric:
      if (!(update = RecordOf<NetworkMessageUpdateVehicle>(context))) return TMGeneric;
      break;
    case NMCUpdatePosition:
      if (!(position = RecordOf<NetworkMessageUpdatePositionVehicle>(context))) return TMGeneric;
      break;
    case NMCUpdateDamage:
      if (!(damage = RecordOf<NetworkMessageUpdateDamageVehicle>(context))) return TMGeneric;
      break;
    default:
      return Object::TransferMsg(context);
  }
  // Receipt of a position update notes the entity's age before anything is read.
  const int64_t now = GEntityServices().SimulationTimeMs();
  bool outOfDate = now >= networkTimeStamp_;
  // The base part runs first in both directions. TMNotFound does not stop the transfer; any other
  // error ends it before the entity's own fields are touched.
  if (const int err = Object::TransferMsg(context); err != TMOK && err != TMNotFound) return err;

  if (create) {
    if (!sending) return TMOK;  // receipt is CreateFromMessage
    EntityType* type = GetEntityType();
    // An entity without a type sends empty names. The shape sent is the type's model path, which
    // the receiver checks again with SafeModelName.
    create->type = type ? type->GetName() : RStringCT();
    create->shape = type ? type->GetModelPath() : RStringCT();
    create->position = Position();
    create->orientation = Orientation();
    // The parent starts as the null id and is replaced only when the container has a network id. A
    // container without one is logged, and the copy is announced as having no parent.
    create->hierParent = NetworkIdField();
    if (Object* container = GetContainer()) {
      const NetworkId id = container->GetNetworkId();
      if (id.IsNull()) {
        LogMessage("Ref to nonnetwork object %s", container->GetDebugName().CStr());
      } else {
        create->hierParent = NetworkIdField{id.creator, id.id};
      }
    }
    return TMOK;
  }

  if (update) {
    // One call serves both directions: it writes the side when sending and reads it when
    // receiving.
    context.TransferInt(update->targetSide, targetSide_);
    if (sending) {
      update->animations = WantedPhases(CurrentState());
    } else {
      AutoArray<AnimationSourceValue>& values = CurrentState().SourceValues();
      // The shorter of the two lists decides, so a peer's count can never index past the local
      // sources. With 5 local sources and 3 received phases, the first 3 are set and the last 2
      // keep their old targets.
      const int n = values.Size() < update->animations.Size() ? values.Size() : update->animations.Size();
      for (int i = 0; i < n; i++) {
        // A bad phase is skipped on its own; the rest of the list still applies.
        if (!std::isfinite(update->animations[i])) continue;
        values[i].phaseWanted = update->animations[i];
        // Reached only for an accepted phase, so an update with no usable phases does not start
        // the animator.
        StartAnimator();
      }
    }
    return TMOK;
  }

  if (damage) {
    if (sending) {
      damage->hit = hitDamages_;
    } else {
      // Hits that arrive while the client is still joining describe damage already done, so they
      // are set without notification.
      const bool notify = GReplicationServices().GetClientState() == kClientStateInGame;
      // The same rule as for phases: surplus values on either side are ignored, and hit points
      // without a received value keep theirs.
      const int n = hitDamages_.Size() < damage->hit.Size() ? hitDamages_.Size() : damage->hit.Size();
      for (int i = 0; i < n; i++) {
        // A value that is no number cannot come from a peer's real state.
        if (std::isfinite(damage->hit[i])) SetHit(nullptr, i, damage->hit[i], notify);
      }
    }
    return TMOK;
  }

  // Position update.
  if (sending) {
    // Adding the flag works like setting a bit only as long as the precision level stays below
    // 0x40.
    int prec = GetPrecisionLevel() + (historyResetPending_ ? kPrecResetFlag : 0);
    // Cleared once it is in the message, so a single position update carries the reset and later
    // ones are smoothed again.
    historyResetPending_ = false;
    position->prec = prec;
    // An attached entity sends its placement relative to what it is attached to. The receiver
    // chooses the meaning by its own IsAttached(), so both machines must agree on the attachment.
    if (IsAttached()) {
      position->orientation = attachedTrans_;
      position->position = attachedOffset_;
    } else {
      position->orientation = Orientation();
      // The offset is taken off here and added back by BuildNetworkTransform on the receiving
      // side. A height of 12 with an offset of 2 travels as 10.
      position->position = Position() - GetNetworkPositionOffset();
    }
    position->speed = Speed();
    position->angVelocity = angularVelocity_;
    return TMOK;
  }
  const int prec = position->prec;
  if ((prec & kPrecResetFlag) != 0) {
    // Dropping the running correction and marking the entity out of date together make the last
    // condition of the direct placement below true. After a reset, a free, unattached entity is
    // therefore placed at once rather than smoothed across the gap.
    outOfDate = true;
    remoteCorrection_.reset();
    ResetVisualStateHistory();
  }
  // Importance values past "unset" have no list of their own.
  const int importance = prec & kPrecImportanceMask;
  SetPrecisionLevel(importance > kPrecisionUnset ? kPrecisionUnset : importance);
  // The four values are copied and checked before any of them is used, so one bad component drops
  // the whole placement and no half of it reaches the entity.
  const Matrix3 orientation = position->orientation;
  const Vector3 pos = position->position;
  const Vector3 speed = position->speed;
  const Vector3 angVelocity = position->angVelocity;
  if (!Finite(orientation) || !Finite(pos) || !Finite(speed) || !Finite(angVelocity)) {
    LogMessage("Position update of %s with values that are no numbers ignored", GetDebugName().CStr());
    return TMGeneric;
  }
  // An entity that is not free takes no placement from the network. The message still counts as
  // handled.
  if (!IsFree()) return TMOK;
  // Attached entities are not smoothed: the relative placement, speed and spin take effect at
  // once.
  if (IsAttached()) {
    attachedTrans_ = orientation;
    attachedOffset_ = pos;
    SetSpeed(speed);
    SetAngularMotion(angVelocity, orientation);
    return TMOK;
  }
  // The limits are squared, so still means slower than 0.1 in both speed and spin. A speed of 0.05
  // on each axis gives 0.0075 and counts as still.
  const bool stopped = !IsMoving() && speed.SquareSize() < 0.01f && angVelocity.SquareSize() < 0.01f;
  // The entity is placed directly when smoothing has no use or no basis: the client is not in the
  // game, there is no engine state, the entity stands still, or it is out of date with no
  // correction running. An entity already being smoothed stays smoothed even when out of date.
  if (GReplicationServices().GetClientState() != kClientStateInGame || !HasEngineState() || stopped ||
      (outOfDate && !remoteCorrection_)) {
    remoteCorrection_.reset();
    SetTransform(BuildNetworkTransform(orientation, pos, CurrentState()));
    GDamageServices().OnObjectMoved(*this);
    return TMOK;
  }
  // A running correction is reused and its fields are overwritten below, so what was left of the
  // previous error is replaced, not added to.
  if (!remoteCorrection_) remoteCorrection_ = std::make_unique<RemoteCorrection>();
  RemoteCorrection& rc = *remoteCorrection_;
  rc.orientation = orientation;
  rc.position = pos;
  rc.speed = speed;
  rc.angularVelocity = angVelocity;
  rc.receiveTimeMs = now;
  rc.positionError = pos - Position();
  Vector3 limited = rc.positionError;
  // Each axis is limited to 1 either way, so a large error cannot turn into a burst of speed. An
  // error of (3, -0.4, -2) becomes (1, -0.4, -1).
  for (int i = 0; i < 3; i++) limited[i] = limited[i] > 1.0f ? 1.0f : limited[i] < -1.0f ? -1.0f : limited[i];
  // The limited error is added to the speed difference so that the entity also drifts toward the
  // received place. At speed 8, with 10 received and 3 still to go, the correction is 10 - 8 + 1 =
  // 3.
  rc.speedCorrection = speed - Speed() + limited;
  // This is a plain difference of matrix elements, not a rotation. SmoothRemoteCorrection adds it
  // in portions and makes the result a proper orientation again.
  rc.orientationDifference = orientation - Orientation();
  MarkMoving();
  return TMOK;
}

// ---- creation of a remote copy

Ref<Entity> Entity::CreateFromMessage(MessageTransferContext& context) {
  auto* message = dynamic_cast<NetworkMessageCreateVehicle*>(context.GetMessage());
  // Only a received creation message can make an entity. Anything else gives a null reference,
  // which is also the answer to every refusal below.
  if (!message || context.GetClass() != NMCCreate || context.IsSending()) return Ref<Entity>();
  const int list = message->list;
  // Placement and list type are checked before the entity exists, so a message refused here leaves
  // nothing to undo.
  if (!Finite(message->position) || !Finite(message->orientation)) {
    LogMessage("Creation of %s with a placement that is no number refused", message->type.CStr());
    return Ref<Entity>();
  }
  if (list < 0 || list > 6) {
    LogMessage("%s", "Bad list type");
    return Ref<Entity>();
  }
  const RStringCT shape = SafeModelName(message->shape);
  Ref<Entity> entity(GReplicationServices().CreateNonAIVehicleWithID(message->type.CStr(), shape.CStr()));
  if (!entity) return entity;
  const Matrix4P transform(message->orientation, message->position);
  entity->SetTransformCheckUniform(transform);
  // The state starts from the transform the entity ended up with, not from the message's matrix.
  entity->InitState(entity->Transform(), true);
  EntityType* type = entity->GetEntityType();
  // An entity without a type counts as no soldier and so gets OnCreated; persons skip that call
  // here.
  const bool soldier = type && type->IsPersonType();
  if (!soldier) entity->OnCreated();
  // Object's constructor marks anything with a named model as primary, the kind whose network id
  // is its object id. The copy needs the entity kind because it takes its id from the message.
  if (entity->GetKind() == KindPrimary) entity->SetKind(KindEntity);
  if (!GReplicationServices().AddByListType(entity, list)) {
    LogMessage("%s", "Bad list type");
    return Ref<Entity>();
  }
  if (message->idVehicle >= 0) {
    // An index out of range costs only the table slot; the entity is still created and returned.
    if (message->idVehicle >= kMaxVehicleIndex) {
      LogMessage("Vehicle index %d of %s out of range", message->idVehicle, entity->GetDebugName().CStr());
    } else {
      // The table grows to the index whatever the entity; only an AI entity is stored.
      const bool ai = type && type->IsAIType();
      GReplicationServices().SetMissionVehicle(message->idVehicle, ai ? entity.GetRef() : nullptr);
      if (!ai) LogMessage("NonAI vehicle where AI expected - %s", entity->GetDebugName().CStr());
    }
  }
  // The script variable is set on this machine too, so scripts here find the copy under the same
  // name.
  if (!message->name.IsEmpty()) {
    entity->SetVarName(message->name);
    GReplicationServices().SetScriptVariable(message->name.CStr(), entity);
  }
  // The copy takes the sender's id, so later messages can refer to it. Being marked not local
  // matters for movement: SmoothRemoteCorrection eases only remote entities and snaps local ones.
  entity->SetNetworkId(NetworkId{message->objectCreator, message->objectId});
  entity->SetLocal(false);
  return entity;
}

// ---- error estimates

float Object::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  const float age = static_cast<float>(nowMs - lastSent.time) * 0.001f;
  // Age alone builds up error, so an unchanged object slowly gains a claim to be sent again. After
  // 10 seconds it amounts to 0.05 for a position and 0.02 for the other classes.
  float error = age * (messageClass == NMCUpdatePosition ? 0.005f : 0.002f);
  if (messageClass == NMCUpdateDamage) {
    if (const auto* m = dynamic_cast<const NetworkMessageUpdateDamageObject*>(&lastSent)) {
      // Damage that moved by 0.3 since the last message adds 3. A changed destroyed state adds
      // 10000, which outweighs any such difference.
      error += std::fabs(m->dammage - GetTotalDamage()) * 10.0f;
      if (m->isDestroyed != IsDestroyed()) error += 10000.0f;
    }
  }
  return error;
}

// Adds the entity's own differences to the base estimate. If the last message is not of the
// expected record type, the base estimate stands alone.
float Entity::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = Object::CalculateError(messageClass, lastSent, nowMs);
  switch (messageClass) {
    case NMCUpdateGeneric:
      if (const auto* m = dynamic_cast<const NetworkMessageUpdateVehicle*>(&lastSent)) {
        if (m->targetSide != targetSide_) error += 10000.0f;
        // Compares the phases last sent with the wanted ones, not with how far the animation has
        // got, since only wanted phases are sent.
        error += 10.0f * ArrayDifference(m->animations, WantedPhases(CurrentState()));
      }
      break;
    case NMCUpdatePosition: {
      const auto* m = dynamic_cast<const NetworkMessageUpdatePositionVehicle*>(&lastSent);
      // An entity that is static or not free adds nothing for its placement; only the age term
      // remains.
      if (!m || !IsFree() || (GetFlags() & kFlagStatic) != 0) break;
      const float dt = static_cast<float>(nowMs - lastSent.time) * 0.001f;
      const bool attached = IsAttached();
      // Measured in the form TransferMsg sends, relative when attached and without the network
      // offset otherwise. Any other form would count the offset itself as a lasting error.
      const Vector3 position = attached ? attachedOffset_ : Position() - GetNetworkPositionOffset();
      const Matrix3& orientation = attached ? attachedTrans_ : Orientation();
      // Up and direction are enough, because the third axis follows from them. Differences in
      // speed and spin are multiplied by the time since sending, giving the drift they cause: 2
      // m/s off for 0.5 s counts as 1.
      error += m->position.Distance(position) + m->orientation.Up().Distance(orientation.Up()) +
               m->orientation.Direction().Distance(orientation.Direction()) + dt * m->speed.Distance(Speed()) +
               dt * m->angVelocity.Distance(angularVelocity_);
      if (m->prec != GetPrecisionLevel()) error += 10.0f;
      break;
    }
    case NMCUpdateDamage:
      if (const auto* m = dynamic_cast<const NetworkMessageUpdateDamageVehicle*>(&lastSent)) {
        // The weight is so high that even a small change at a hit point outranks ordinary movement
        // errors.
        error += 10000.0f * ArrayDifference(m->hit, hitDamages_);
      }
      break;
    default:
      break;
  }
  return error;
}
