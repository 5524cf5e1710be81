// The bird's three messages: their formats, errors and transfers, and the creation of a bird
// from a received creation message.

#include "sim/vehicles/sea_gull/sea_gull_messages.hpp"

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/network_message_codec.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// Beyond what any pilot of a bird sets (its type's speed, the keyboard's few tens of m/s).
constexpr float kGullPilotSpeedLimit = 1000.0f;

// The finite test has to come before the clamp, because std::clamp hands a NaN straight back. An
// infinity also yields the fallback, not the nearer bound. With bounds -10 and 10, a value of 12
// becomes 10 and a NaN becomes the fallback, for which TransferMsg passes the member's present
// value.
float GullFinite(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }

// Each format is declared first, then the entity's fields are bound, then the bird's own by item
// name. The names repeat the strings in SeaGullAuto::DeclareFormat, so an item added or renamed
// there has to be changed here too.
struct SeagullFormats {
  NetworkMessageFormatBase create, update, position;
  SeagullFormats() {
    SeaGullAuto::DeclareFormat(NMCCreate, create);
    Entity::BindCreateFormat(create);
    create.BindItemOffset("player", MessageFieldOffset(&NetworkMessageCreateSeagull::player));

    SeaGullAuto::DeclareFormat(NMCUpdateGeneric, update);
    Entity::BindUpdateFormat(update);
    using U = NetworkMessageUpdateSeagull;
    update.BindItemOffset("pilotSpeed", MessageFieldOffset(&U::pilotSpeed));
    update.BindItemOffset("pilotHeading", MessageFieldOffset(&U::pilotHeading));
    update.BindItemOffset("pilotHeight", MessageFieldOffset(&U::pilotHeight));
    update.BindItemOffset("state", MessageFieldOffset(&U::state));

    SeaGullAuto::DeclareFormat(NMCUpdatePosition, position);
    Entity::BindPositionFormat(position);
    using P = NetworkMessageUpdatePositionSeagull;
    position.BindItemOffset("rpmWanted", MessageFieldOffset(&P::rpmWanted));
    position.BindItemOffset("mainRotorWanted", MessageFieldOffset(&P::mainRotorWanted));
    position.BindItemOffset("cyclicForwardWanted", MessageFieldOffset(&P::cyclicForwardWanted));
    position.BindItemOffset("cyclicAsideWanted", MessageFieldOffset(&P::cyclicAsideWanted));
    position.BindItemOffset("wingDiveWanted", MessageFieldOffset(&P::wingDiveWanted));
    position.BindItemOffset("thrustWanted", MessageFieldOffset(&P::thrustWanted));
  }
};

// Built on the first call and kept until the program ends, so the format pointers that
// RegisterSeagullMessages hands out stay valid.
const SeagullFormats& GullFormats() {
  static const SeagullFormats formats;
  return formats;
}

template <class Record>
Record* GullRecordOf(MessageTransferContext& context) {
  // Null when the context carries another kind of record; the callers in TransferMsg test for it
  // before touching a field.
  return dynamic_cast<Record*>(context.GetMessage());
}

// A bird from a creation message: the entity framework's creation (its list, name and id rules),
// then the bird's own item.
Ref<Entity> CreateReceivedSeagull(NetworkMessage& message, const NetworkObjectFinder&) {
  auto* create = dynamic_cast<NetworkMessageCreateSeagull*>(&message);
  if (!create) return Ref<Entity>();
  MessageTransferContext context(create, NMCCreate, false);
  // This reads the entity's items from the same context, so it must run before the bird's
  // TransferMsg below, which on receipt takes only the player.
  Ref<Entity> entity = Entity::CreateFromMessage(context);
  auto* gull = DynCast<SeaGullAuto>(entity.GetRef());
  // The cast fails both when no entity was made and when one of another type was. Only the second
  // case leaves something to log and to mark for deletion.
  if (!gull) {
    if (entity) {
      LogMessage("Seagull message of %s, which is no seagull", create->type.CStr());
      entity->SetDelete();
    }
    return Ref<Entity>();
  }
  if (gull->TransferMsg(context) != TMOK) return Ref<Entity>();
  return entity;
}

}  // namespace

// One per m/s of speed difference, ten per radian and per metre. A heading off by 0.1 and a height
// off by 0.5 give 1 + 5 = 6, while a changed state alone adds 100. The weights equal the last
// arguments in DeclareFormat.
float SeagullUpdateError(const NetworkMessageUpdateSeagull& a, const NetworkMessageUpdateSeagull& b) {
  float error = a.pilotSpeed.Distance(b.pilotSpeed) + 10.0f * std::fabs(a.pilotHeading - b.pilotHeading) +
                10.0f * std::fabs(a.pilotHeight - b.pilotHeight);
  if (a.state != b.state) error += 100.0f;
  return error;
}

// All six controls weigh the same: 0.1 off in thrust and 0.05 off in rpm give 1.5.
float SeagullPositionError(const NetworkMessageUpdatePositionSeagull& a, const NetworkMessageUpdatePositionSeagull& b) {
  return 10.0f * (std::fabs(a.rpmWanted - b.rpmWanted) + std::fabs(a.mainRotorWanted - b.mainRotorWanted) +
                  std::fabs(a.cyclicForwardWanted - b.cyclicForwardWanted) +
                  std::fabs(a.cyclicAsideWanted - b.cyclicAsideWanted) +
                  std::fabs(a.wingDiveWanted - b.wingDiveWanted) + std::fabs(a.thrustWanted - b.thrustWanted));
}

float NetworkMessageUpdateSeagull::CalculateError(const NetworkMessage& other) const {
  // The type number guards the unchecked static_cast below; a message of another kind counts as no
  // error.
  if (other.GetNetworkMessageType() != NMTUpdateSeagull) return 0.0f;
  const auto& o = static_cast<const NetworkMessageUpdateSeagull&>(other);
  float error = targetSide != o.targetSide ? 10000.0f : 0.0f;
  error += 10.0f * ArrayDifference(animations, o.animations);
  return error + SeagullUpdateError(*this, o);
}

float NetworkMessageUpdatePositionSeagull::CalculateError(const NetworkMessage& other) const {
  if (other.GetNetworkMessageType() != NMTUpdatePositionSeagull) return 0.0f;
  const auto& o = static_cast<const NetworkMessageUpdatePositionSeagull&>(other);
  // Position counts one per metre. The up and direction axes are compared as vectors, so for unit
  // axes each adds at most 2, reached when that axis is reversed.
  float error = position.Distance(o.position) + orientation.Up().Distance(o.orientation.Up()) +
                orientation.Direction().Distance(o.orientation.Direction());
  if (prec != o.prec) error += 10.0f;
  return error + SeagullPositionError(*this, o);
}

// The entity's items come first and the bird's follow. A message class without a case here keeps
// just the entity's items.
void SeaGullAuto::DeclareFormat(int messageClass, NetworkMessageFormatBase& format) {
  Entity::DeclareFormat(messageClass, format);
  switch (messageClass) {
    case NMCCreate:
      format.AddInt("player", NDTInteger, NCTNone, 0, "", 0, 0.0f);
      break;
    case NMCUpdateGeneric:
      format.AddVector3("pilotSpeed", NDTVector, NCTNone, Vector3(0, 0, 0), "", 2, 1.0f);
      format.AddFloat("pilotHeading", NDTFloat, NCTNone, 0.0f, "", 2, 10.0f);
      format.AddFloat("pilotHeight", NDTFloat, NCTNone, 0.0f, "", 2, 10.0f);
      format.AddInt("state", NDTInteger, NCTSmallUnsigned, 0, "", 1, 100.0f);
      break;
    case NMCUpdatePosition:
      format.AddFloat("rpmWanted", NDTFloat, NCTFloat0To2, 0.0f, "", 2, 10.0f);
      format.AddFloat("mainRotorWanted", NDTFloat, NCTNone, 0.0f, "", 2, 10.0f);
      format.AddFloat("cyclicForwardWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
      format.AddFloat("cyclicAsideWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
      format.AddFloat("wingDiveWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
      format.AddFloat("thrustWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
      break;
    default:
      break;
  }
}

// These numbers must pair with the kinds registered in RegisterSeagullMessages, where each is tied
// to its format and record.
int SeaGullAuto::GetNetworkMessageType(int messageClass) const {
  switch (messageClass) {
    case NMCCreate:
      return NMTCreateSeagull;
    case NMCUpdateGeneric:
      return NMTUpdateSeagull;
    case NMCUpdatePosition:
      return NMTUpdatePositionSeagull;
    default:
      return SeaGull::GetNetworkMessageType(messageClass);
  }
}

// One routine serves both directions: sending copies members into the record, receiving copies the
// record into members after bounding the update values.
int SeaGullAuto::TransferMsg(MessageTransferContext& context) {
  const bool sending = context.IsSending();
  // TMNotFound from the base transfer counts as success, so it does not keep the bird's own values
  // from being transferred.
  const auto ok = [](int err) { return err == TMOK || err == TMNotFound; };
  switch (context.GetClass()) {
    case NMCCreate: {
      auto* create = GullRecordOf<NetworkMessageCreateSeagull>(context);
      // A creation record of another kind is left to the base class, whereas the two update cases
      // refuse one with TMGeneric.
      if (!create) return SeaGull::TransferMsg(context);
      // On receipt the entity's items were read by the creation.
      if (sending) {
        if (const int err = SeaGull::TransferMsg(context); !ok(err)) return err;
        create->player = player;
      } else {
        player = create->player;
      }
      return TMOK;
    }
    case NMCUpdateGeneric: {
      auto* update = GullRecordOf<NetworkMessageUpdateSeagull>(context);
      if (!update) return TMGeneric;
      // The base transfer runs first, so an error there returns before any of the bird's own
      // values change.
      if (const int err = SeaGull::TransferMsg(context); !ok(err)) return err;
      if (sending) {
        update->pilotSpeed = pilotSpeed;
        update->pilotHeading = pilotHeading;
        update->pilotHeight = pilotHeight;
        update->state = state;
        return TMOK;
      }
      // A peer's values that no pilot could set are not taken.
      const Vector3& s = update->pilotSpeed;
      // Each part bounded: the far bird glides along it, and a speed near the float's limit
      // would put it at infinity.
      if (std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z)) {
        // A speed of 5000 along one axis is cut to 1000. If any part is NaN or infinite, the whole
        // old vector stays, so old and new parts are never mixed.
        pilotSpeed = Vector3(std::clamp(s.x, -kGullPilotSpeedLimit, kGullPilotSpeedLimit),
                             std::clamp(s.y, -kGullPilotSpeedLimit, kGullPilotSpeedLimit),
                             std::clamp(s.z, -kGullPilotSpeedLimit, kGullPilotSpeedLimit));
      }
      // Headings are not wrapped to one turn: KeyboardPilot adds up to 3 to an atan2 result,
      // giving about 6.14 at most, which these bounds let through.
      pilotHeading = GullFinite(update->pilotHeading, -10.0f, 10.0f, pilotHeading);
      pilotHeight = GullFinite(update->pilotHeight, -1000.0f, 10000.0f, pilotHeight);
      // MoveTo has cases for 0 to 3 only; with any other number it would choose no new heading,
      // height or speed, so the present state is kept.
      if (update->state >= 0 && update->state <= 3) state = update->state;
      return TMOK;
    }
    case NMCUpdatePosition: {
      auto* position = GullRecordOf<NetworkMessageUpdatePositionSeagull>(context);
      if (!position) return TMGeneric;
      if (const int err = SeaGull::TransferMsg(context); !ok(err)) return err;
      if (sending) {
        position->rpmWanted = rpmWanted;
        position->mainRotorWanted = mainRotorWanted;
        position->cyclicForwardWanted = cyclicForwardWanted;
        position->cyclicAsideWanted = cyclicAsideWanted;
        position->wingDiveWanted = wingDiveWanted;
        position->thrustWanted = thrustWanted;
        return TMOK;
      }
      rpmWanted = GullFinite(position->rpmWanted, 0.0f, 1.0f, rpmWanted);
      mainRotorWanted = GullFinite(position->mainRotorWanted, 0.0f, 2.0f, mainRotorWanted);
      cyclicForwardWanted = GullFinite(position->cyclicForwardWanted, -10.0f, 10.0f, cyclicForwardWanted);
      cyclicAsideWanted = GullFinite(position->cyclicAsideWanted, -10.0f, 10.0f, cyclicAsideWanted);
      // ControlLaws keeps this control within -0.4 and 0.4, so the bounds leave its values
      // unchanged.
      wingDiveWanted = GullFinite(position->wingDiveWanted, -1.0f, 1.0f, wingDiveWanted);
      thrustWanted = GullFinite(position->thrustWanted, -10.0f, 10.0f, thrustWanted);
      return TMOK;
    }
    default:
      return SeaGull::TransferMsg(context);
  }
}

float SeaGullAuto::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = SeaGull::CalculateError(messageClass, lastSent, nowMs);
  if (messageClass == NMCUpdateGeneric) {
    if (const auto* m = dynamic_cast<const NetworkMessageUpdateSeagull*>(&lastSent)) {
      // The present values are gathered by sending the bird into a scratch record, so they pass
      // through the same code as a real update before being compared with the last one sent.
      NetworkMessageUpdateSeagull current;
      MessageTransferContext send(&current, NMCUpdateGeneric, true);
      // TransferMsg is not const because receiving writes members; the bird's own part only reads
      // them when sending. If the transfer fails, the base error is returned alone.
      if (const_cast<SeaGullAuto*>(this)->TransferMsg(send) == TMOK) error += SeagullUpdateError(*m, current);
    }
  } else if (messageClass == NMCUpdatePosition) {
    if (const auto* m = dynamic_cast<const NetworkMessageUpdatePositionSeagull*>(&lastSent)) {
      NetworkMessageUpdatePositionSeagull current;
      MessageTransferContext send(&current, NMCUpdatePosition, true);
      if (const_cast<SeaGullAuto*>(this)->TransferMsg(send) == TMOK) error += SeagullPositionError(*m, current);
    }
  }
  return error;
}

void RegisterSeagullMessages() {
  CreateMessageKind create;
  create.format = &GullFormats().create;
  create.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageCreateSeagull()); };
  create.create = &CreateReceivedSeagull;
  create.fromServerOnly = true;
  RegisterCreateMessageKind(NMTCreateSeagull, create);
  UpdateMessageKind update;
  update.format = &GullFormats().update;
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateSeagull()); };
  // The message class selects the case in TransferMsg, and that case casts to the record type made
  // by newRecord, so the two must be changed together.
  update.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateSeagull, update);
  UpdateMessageKind position;
  position.format = &GullFormats().position;
  position.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdatePositionSeagull()); };
  position.messageClass = NMCUpdatePosition;
  RegisterUpdateMessageKind(NMTUpdatePositionSeagull, position);
}
