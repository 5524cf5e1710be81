// An object's part of the network messages: the message types of its classes, its items in the
// update and damage-update formats, their transfer in both directions, and object references
// by landscape id.

#include <cmath>

#include "config/archive/param_archive.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/object.hpp"
#include "net/messages/network_message_format.hpp"

// A class without a case here answers -1, so a caller must test the result before using it as a
// message type.
int Object::GetNetworkMessageType(int messageClass) const {
  switch (messageClass) {
    case NMCCreate:
      return NMTCreateObject;
    case NMCUpdateGeneric:
      return NMTUpdateObject;
    case NMCUpdateDamage:
      return NMTUpdateDamageObject;
    default:
      return -1;
  }
}

// The base declares its items first and the object's follow. The names used here are the ones
// BindUpdateFormat and BindDamageFormat bind to record members, so an item renamed, added or
// removed must change in both places.
void Object::DeclareFormat(int messageClass, NetworkMessageFormatBase& format) {
  NetworkObject::DeclareFormat(messageClass, format);
  switch (messageClass) {
    case NMCUpdateGeneric:
      format.AddBool("canSmoke", NDTBool, NCTNone, true, "", 0, 0.0f);
      format.AddFloat("destroyed", NDTFloat, NCTFloat0To1, 0.0f, "", 0, 0.0f);
      break;
    case NMCUpdateDamage:
      format.AddBool("isDestroyed", NDTBool, NCTNone, false, "", 1, 10000.0f);
      format.AddFloat("dammage", NDTFloat, NCTFloatMostly0To1, 0.0f, "", 2, 100.0f);
      break;
    default:
      break;
  }
}

void Object::BindCreateFormat(NetworkMessageFormatBase& format) {
  NetworkObject::BindFormat<NetworkMessageCreateObject>(format);
}

void Object::BindUpdateFormat(NetworkMessageFormatBase& format) {
  NetworkObject::BindFormat<NetworkMessageUpdateObject>(format);
  format.BindItemOffset("canSmoke", MessageFieldOffset(&NetworkMessageUpdateObject::canSmoke));
  format.BindItemOffset("destroyed", MessageFieldOffset(&NetworkMessageUpdateObject::destroyed));
}

void Object::BindDamageFormat(NetworkMessageFormatBase& format) {
  NetworkObject::BindFormat<NetworkMessageUpdateDamageObject>(format);
  format.BindItemOffset("isDestroyed", MessageFieldOffset(&NetworkMessageUpdateDamageObject::isDestroyed));
  format.BindItemOffset("dammage", MessageFieldOffset(&NetworkMessageUpdateDamageObject::dammage));
}

// One function serves both directions: locals are loaded with the object's present state, each
// transfer moves a local to or from the record, and only a receiver stores the locals back. The
// record checks come before the base transfer, so a message of the wrong kind changes nothing.
int Object::TransferMsg(MessageTransferContext& context) {
  NetworkMessage* message = context.GetMessage();
  if (!message) return TMGeneric;
  // The record must be of the kind the class names (or derived from it): any other is refused
  // rather than read as one.
  NetworkMessageUpdateObject* update = nullptr;
  // At most one of the two pointers is set. For any other class both stay null and only the base
  // part is transferred.
  NetworkMessageUpdateDamageObject* damage = nullptr;
  if (context.GetClass() == NMCUpdateGeneric) {
    update = dynamic_cast<NetworkMessageUpdateObject*>(message);
    if (!update) return TMGeneric;
  } else if (context.GetClass() == NMCUpdateDamage) {
    damage = dynamic_cast<NetworkMessageUpdateDamageObject*>(message);
    if (!damage) return TMGeneric;
  } else if (!dynamic_cast<NetworkMessageNetworkObject*>(message)) {
    return TMGeneric;
  }
  const NetworkId id = GetNetworkId();
  // The result 1 is let through like TMOK; any other result leaves before the object's own items
  // are touched.
  if (const int err = NetworkObject::TransferMsg(context, id.creator, id.id, Position()); err != TMOK && err != 1) {
    return err;
  }
  const bool sending = context.IsSending();
  if (update) {
    bool canSmoke = (flags_ & kFlagCanSmoke) != 0;
    float destroyed = GetDestroyPhase();
    context.TransferBool(update->canSmoke, canSmoke);
    context.TransferFloat(update->destroyed, destroyed);
    if (!sending) {
      // Only the one bit changes. The bit operators widen the byte to int, hence the cast back.
      flags_ = static_cast<uint8_t>(canSmoke ? flags_ | kFlagCanSmoke : flags_ & ~kFlagCanSmoke);
      SetDestroyed(destroyed);
    }
  } else if (damage) {
    bool destroyedFlag = IsDestroyed();
    float total = GetTotalDamage();
    context.TransferBool(damage->isDestroyed, destroyedFlag);
    context.TransferFloat(damage->dammage, total);
    if (!sending) {
      flags_ = static_cast<uint8_t>(destroyedFlag ? flags_ | kFlagDestroyed : flags_ & ~kFlagDestroyed);
      // A damage that is no number cannot come from a peer's real state: it is not taken.
      if (std::isfinite(total)) SetTotalDamage(total);
    }
  }
  return TMOK;
}

Object* LoadObjectRefById(ParamArchive& ar) {
  int oid = 0;
  if (ar.Serialize("oid", oid, 1) != LSOK) return nullptr;
  return GDamageServices().StaticObjectLink(ObjectId(oid)).GetLink();
}

// Id 0 means no object here and never reaches the services, while LoadObjectRefById looks up
// whatever number it reads.
Object* LoadObjectLinkByOid(ParamArchive& ar) {
  int oid = 0;
  if (ar.Serialize("oid", oid, 1) != LSOK || oid == 0) return nullptr;
  return GDamageServices().ObjectLink(ObjectId(oid)).GetLink();
}

// An empty link is saved as 0, which is also the default given to SerializeIntDef, and loading
// turns 0 back into an empty link.
LSError SerializeOid(ParamArchive& ar, OLinkObject& link) {
  int oid = 0;
  if (ar.IsSaving()) {
    if (const Object* object = link.GetLink()) oid = object->GetObjectId().Value();
    return ar.SerializeIntDef("oid", oid, 1, 0);
  }
  // Values are read in the first pass only; the link keeps what that pass found.
  if (ar.GetPass() != ParamArchive::PassFirst) return LSOK;
  // The test relies on LSOK converting to false. A failed read returns before the link is
  // assigned, so the link keeps its old value.
  if (LSError e = ar.SerializeIntDef("oid", oid, 1, 0)) return e;
  link = oid != 0 ? GDamageServices().ObjectLink(ObjectId(oid)) : OLinkObject();
  return LSOK;
}

// A sender writes 0 for a null object and gets its own argument back; a receiver ignores the
// argument and returns what the id leads to, or null when the transfer fails.
Object* TransferObjectRefById(MessageTransferContext& context, int32_t& field, Object* object) {
  if (context.IsSending()) {
    int32_t oid = object ? object->GetObjectId().Value() : 0;
    context.TransferInt(field, oid);
    return object;
  }
  int32_t oid = 0;
  if (context.TransferInt(field, oid) != TMOK) return nullptr;
  return GDamageServices().StaticObjectLink(ObjectId(oid)).GetLink();
}
