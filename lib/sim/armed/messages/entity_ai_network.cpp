// The general updates of armed entities (94) and fully armed entities (95).

#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/messages/armed_messages.hpp"

// TransferMsg casts to the record classes of these types. If the two did not agree, the casts
// would give null and the armed entity's items would be left out.
int EntityAI::GetNetworkMessageType(int messageClass) const {
  if (messageClass == NMCUpdateGeneric) return NMTUpdateVehicleAI;
  if (messageClass == NMCUpdateDamage) return NMTUpdateDamageVehicleAI;
  return Entity::GetNetworkMessageType(messageClass);
}

int EntityAI::TransferMsg(MessageTransferContext& context) {
  // One method serves sending and receiving, with the entity's items first. TMOK and TMNotFound
  // both let the transfer go on; another result ends it and is returned.
  const int r = Entity::TransferMsg(context);
  if (context.GetClass() == NMCUpdateDamage && (r == TMOK || r == TMNotFound)) {
    if (auto* damage = dynamic_cast<NetworkMessageUpdateDamageVehicleAI*>(context.GetMessage())) {
      // Transferred through a local, so that a received value reaches the entity by SetIsDead and
      // not by a direct write to isDead_.
      bool dead = isDead_;
      if (const int e = context.TransferBool(damage->isDead, dead); e != TMOK && e != TMNotFound) return e;
      SetIsDead(dead);
    }
    return r;
  }
  if (context.GetClass() != NMCUpdateGeneric || (r != TMOK && r != TMNotFound)) return r;
  auto* update = dynamic_cast<NetworkMessageUpdateVehicleAI*>(context.GetMessage());
  if (!update) return r;
  if (const int e = context.TransferBool(update->pilotLight, pilotLight_); e != TMOK && e != TMNotFound) return e;
  if (const int e = TransferSupplyMsg(*update, context); e != TMOK && e != TMNotFound) return e;
  if (context.IsSending()) {
    update->assembleTo = ArmedNetworkRef(assembledWeapon_.GetRef());
    return r;
  }
  // The weapon a bag holds is out of the world: a newly held one gives up its place and goes
  // into this entity.
  Entity* held = ArmedNetworkObject(update->assembleTo);
  // Acts only on a change, so a repeated update does not move the weapon again. An id unknown here
  // gives null, which also lets go of the weapon held until now.
  if (held != assembledWeapon_.GetRef()) {
    assembledWeapon_ = held;
    if (held) {
      // Only an EntityAI has this lock to release; another entity is moved without it.
      if (auto* armed = dynamic_cast<EntityAI*>(held)) armed->ReleasePositionLock();
      held->MoveIntoContainer(this);
    }
  }
  return r;
}

// Brings both sides in line before the nested transfer. Sending without supply sends none,
// receiving none drops the supply here, and receiving one where none exists makes it first.
int EntityAI::TransferSupplyMsg(NetworkMessageUpdateVehicleAI& update, MessageTransferContext& context) {
  if (context.IsSending()) {
    // Cleared first, so a record that already held a supply message does not keep it when the
    // entity has none.
    update.supply = nullptr;
    if (supply_.IsNull()) return TMOK;
    update.supply = new NetworkMessageUpdateSupply();
  } else if (update.supply.IsNull()) {
    supply_ = nullptr;
    return TMOK;
  } else if (supply_.IsNull()) {
    const EntityAIType* type = GetAIType();
    if (!type) return TMOK;
    supply_ = new Supply(*type, false);
  }
  MessageTransferContext nested(update.supply.GetRef(), NMCUpdateGeneric, context.IsSending());
  // The nested context is built without this flag, so it has to be handed on.
  nested.SetInitialUpdate(context.IsInitialUpdate());
  return supply_->TransferMsg(nested);
}

// Compares the present state with the last record sent, without building a new record. The weights
// 10, 100 and 10000 match those of the record comparisons and should change together with them.
float EntityAI::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = Entity::CalculateError(messageClass, lastSent, nowMs);
  if (messageClass == NMCUpdateDamage) {
    if (const auto* m = dynamic_cast<const NetworkMessageUpdateDamageVehicleAI*>(&lastSent)) {
      if (m->isDead != isDead_) error += 10000.0f;
    }
    return error;
  }
  if (messageClass != NMCUpdateGeneric) return error;
  if (const auto* m = dynamic_cast<const NetworkMessageUpdateVehicleAI*>(&lastSent)) {
    if (m->pilotLight != pilotLight_) error += 10.0f;
    if (supply_ && m->supply) error += supply_->CalculateError(*m->supply);
    // The id is read directly because ArmedNetworkRef would log a line at each estimate for a
    // weapon without a network id.
    const NetworkId held = assembledWeapon_ ? assembledWeapon_->GetNetworkId() : NetworkId();
    if (!(m->assembleTo == NetworkIdField{held.creator, held.id})) error += 100.0f;
  }
  return error;
}

int EntityAIFull::GetNetworkMessageType(int messageClass) const {
  if (messageClass == NMCUpdateGeneric) return NMTUpdateVehicleAIFull;
  return EntityAI::GetNetworkMessageType(messageClass);
}

int EntityAIFull::TransferMsg(MessageTransferContext& context) {
  const int r = EntityAI::TransferMsg(context);
  // The damage update has no further items here, and one whose items were not found still counts
  // as done.
  if (context.GetClass() == NMCUpdateDamage) return r == TMNotFound ? TMOK : r;
  if (context.GetClass() != NMCUpdateGeneric) return r;
  if (r != TMOK && r != TMNotFound) return r;
  auto* update = dynamic_cast<NetworkMessageUpdateVehicleAIFull*>(context.GetMessage());
  if (!update) return r;
  // No fire target record is kept here: none goes out and a received one is not taken.
  if (context.IsSending()) {
    update->fireTarget = NetworkIdField();
    update->weapons = new NetworkMessageUpdateEntityAIWeapons();
  }
  // A received update without a weapons record leaves the weapons as they are and counts as
  // success.
  if (!update->weapons) return TMOK;
  MessageTransferContext nested(update->weapons.GetRef(), NMCUpdateGeneric, context.IsSending());
  nested.SetInitialUpdate(context.IsInitialUpdate());
  const AIBrain* driver = DriverBrainOf(*this);
  const int e = weapons_.TransferMsg(nested, this, driver ? driver->GetPerson() : nullptr);
  return e == TMNotFound ? TMOK : e;
}

float EntityAIFull::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = EntityAI::CalculateError(messageClass, lastSent, nowMs);
  if (messageClass != NMCUpdateGeneric) return error;
  if (const auto* m = dynamic_cast<const NetworkMessageUpdateVehicleAIFull*>(&lastSent)) {
    // The state here counts as having no target, so a last record that names one adds 100.
    if (!(m->fireTarget == NetworkIdField())) error += 100.0f;
    if (m->weapons) error += weapons_.CalculateError(*m->weapons);
  }
  return error;
}
