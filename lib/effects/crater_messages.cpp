/*
 * Carries the creation of a crater through a network message, in both directions. Writing lets the
 * crater transfer its own fields first and then copies the crater values. Reading makes the entity
 * from the type name in the message and then restores those values. A mark on a vehicle uses a
 * derived message, recognised by dynamic_cast on both sides.
 */
#include "effects/crater_messages.hpp"

#include <cmath>

#include "armed/vehicle_type_bank.hpp"

int Crater::GetNetworkMessageType(int messageClass) const {
  if (messageClass == NMCCreate) return NMTCreateCrater;
  // Created once, never moved or changed afterwards.
  if (messageClass == NMCUpdateGeneric || messageClass == NMCUpdatePosition) return -1;
  return Smoke::GetNetworkMessageType(messageClass);
}

int CraterOnVehicle::GetNetworkMessageType(int messageClass) const {
  if (messageClass == NMCCreate) return NMTCreateCraterOnVehicle;
  // Both update classes still end in Crater's -1.
  return Crater::GetNetworkMessageType(messageClass);
}

bool WriteCraterMessage(Crater& crater, NetworkMessageCreateCrater& message) {
  MessageTransferContext context(&message, NMCCreate, true);
  if (crater.TransferMsg(context) != TMOK) return false;
  message.timeToLive = crater.GetTimeToLive();
  message.size = crater.GetSize();
  message.effectsType = crater.GetEffectsType();
  message.effectsTimeToLive = crater.GetEffectsTimeToLive();
  message.alpha = crater.GetAlpha();
  // The message's class decides here, so a vehicle message with a plain crater fails, after the
  // shared fields were already written.
  if (auto* onVehicle = dynamic_cast<NetworkMessageCreateCraterOnVehicle*>(&message)) {
    const CraterOnVehicle* mark = DynCast<CraterOnVehicle>(&crater);
    if (!mark) return false;
    const Object* vehicle = mark->GetHitObject();
    const NetworkId id = vehicle ? vehicle->GetNetworkId() : NetworkId();
    onVehicle->vehicle = NetworkIdField{id.creator, id.id};
    onVehicle->pos = mark->GetModelPosition();
    onVehicle->dir = mark->GetNormal();
  }
  return true;
}

namespace {

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

Ref<Crater> CreateCraterFromMessage(const NetworkMessageCreateCrater& message, Object* vehicle) {
  if (message.type.IsEmpty()) return Ref<Crater>();
  Ref<EntityType> type = VehicleTypes().New(message.type.CStr());
  if (!type) return Ref<Crater>();
  Ref<Object> object = type->CreateEntity(0);
  Ref<Crater> crater(DynCast<Crater>(object.GetRef()));
  if (!crater) return Ref<Crater>();
  // A position that is not finite leaves the transform the entity was created with, and the
  // orientation is dropped with it.
  if (Finite(message.position)) crater->SetTransform(Matrix4P(message.orientation, message.position));
  crater->SetTimeToLive(message.timeToLive);
  // The speed is the reciprocal of the life: 20 seconds give 0.05. A life of zero or less takes
  // the fixed high speed instead of a division by zero.
  crater->SetAnimationSpeed(message.timeToLive > 0.0f ? 1.0f / message.timeToLive : 100000.0f);
  crater->SetAlpha(message.alpha);
  crater->InitEffects(message.effectsType, message.effectsTimeToLive, message.timeToLive, message.size);
  if (const auto* onVehicle = dynamic_cast<const NetworkMessageCreateCraterOnVehicle*>(&message)) {
    if (CraterOnVehicle* mark = DynCast<CraterOnVehicle>(crater.GetRef())) {
      mark->Attach(vehicle, onVehicle->pos, onVehicle->dir);
    }
  }
  return crater;
}
