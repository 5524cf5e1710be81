/*
 * Moves craters between the machines of a session, each as a single creation message. On the
 * sending side TransferMsg lets the base class fill the entity part of the record and then adds
 * the crater's own values. On the receiving side the registered create function looks up the
 * vehicle, builds the crater from the message's type, marks it as not local and lists it. Both
 * directions rely on the same formats, which tie item names to offsets in the record classes, so a
 * new field has to be added to the record, the format, the writer and the reader alike.
 */
#include "sim/effects/destruction/crater_messages.hpp"

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/network/replication_services.hpp"
#include "net/messages/network_message_codec.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"

// Declared ahead because TransferMsg below uses it before its definition.
bool WriteCraterItems(Crater& crater, NetworkMessageCreateCrater& message);

int Crater::GetNetworkMessageType(int messageClass) const {
  if (messageClass == NMCCreate) return NMTCreateCrater;
  // Created once, never moved or changed afterwards.
  if (messageClass == NMCUpdateGeneric || messageClass == NMCUpdatePosition) return -1;
  return Smoke::GetNetworkMessageType(messageClass);
}

// Replaces only the creation type. The other classes go through Crater, so the -1 for updates
// holds for craters on vehicles as well.
int CraterOnVehicle::GetNetworkMessageType(int messageClass) const {
  if (messageClass == NMCCreate) return NMTCreateCraterOnVehicle;
  return Crater::GetNetworkMessageType(messageClass);
}

int Crater::TransferMsg(MessageTransferContext& context) {
  // Only the sending of a creation is handled here; everything else, and a record of an unexpected
  // class, is left to the base.
  if (context.GetClass() != NMCCreate || !context.IsSending()) return Smoke::TransferMsg(context);
  auto* message = dynamic_cast<NetworkMessageCreateCrater*>(context.GetMessage());
  if (message == nullptr) return Smoke::TransferMsg(context);
  // The entity part comes first, and an error there is returned before any crater value is
  // written.
  if (const int err = Smoke::TransferMsg(context); err != TMOK) return err;
  return WriteCraterItems(*this, *message) ? TMOK : TMGeneric;
}

// Goes through the virtual TransferMsg, so the record is filled just as in a normal send.
bool WriteCraterMessage(Crater& crater, NetworkMessageCreateCrater& message) {
  MessageTransferContext context(&message, NMCCreate, true);
  return crater.TransferMsg(context) == TMOK;
}

bool WriteCraterItems(Crater& crater, NetworkMessageCreateCrater& message) {
  message.timeToLive = crater.GetTimeToLive();
  message.size = crater.GetSize();
  message.effectsType = crater.GetEffectsType();
  message.effectsTimeToLive = crater.GetEffectsTimeToLive();
  message.alpha = crater.GetAlpha();
  // The record decides which form is written. A vehicle record with a plain crater fails, while a
  // crater on a vehicle written to a ground record simply leaves its vehicle values out.
  if (auto* onVehicle = dynamic_cast<NetworkMessageCreateCraterOnVehicle*>(&message)) {
    const CraterOnVehicle* mark = DynCast<CraterOnVehicle>(&crater);
    if (!mark) return false;
    const Object* vehicle = mark->GetHitObject();
    // A mark whose vehicle is gone sends a default id in its place.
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
  // A position with an infinite or NaN part is not applied, and the crater keeps the place its
  // creation gave it.
  if (Finite(message.position)) crater->SetTransform(Matrix4P(message.orientation, message.position));
  crater->SetTimeToLive(message.timeToLive);
  // A life of 20 gives a speed of 0.05. Zero, a negative number or NaN fails the comparison and
  // gets the large fixed speed, which avoids a division by zero.
  crater->SetAnimationSpeed(message.timeToLive > 0.0f ? 1.0f / message.timeToLive : 100000.0f);
  crater->SetAlpha(message.alpha);
  crater->InitEffects(message.effectsType, message.effectsTimeToLive, message.timeToLive, message.size);
  if (const auto* onVehicle = dynamic_cast<const NetworkMessageCreateCraterOnVehicle*>(&message)) {
    // Both the record and the created object must be of the vehicle form; otherwise the crater
    // stays a plain one.
    if (CraterOnVehicle* mark = DynCast<CraterOnVehicle>(crater.GetRef())) {
      mark->Attach(vehicle, onVehicle->pos, onVehicle->dir);
    }
  }
  return crater;
}

const NetworkMessageFormatBase& CraterCreateFormat(bool onVehicle) {
  // One builder serves both formats, so the shared items keep the same order in each.
  static const auto make = [](bool vehicle) {
    NetworkMessageFormatBase f;
    Entity::DeclareFormat(NMCCreate, f);
    f.AddFloat("timeToLive", NDTFloat, NCTNone, 20.0f, "", 0, 0.0f);
    f.AddFloat("size", NDTFloat, NCTNone, 1.0f, "", 0, 0.0f);
    f.Add("effectsType", NDTString, NCTNone, "", 0, 0.0f);
    f.AddFloat("effectsTimeToLive", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
    f.AddFloat("alpha", NDTFloat, NCTNone, 1.0f, "", 0, 0.0f);
    if (vehicle) {
      f.Add("vehicle", NDTNetworkId, NCTNone, "", 0, 0.0f);
      f.AddVector3("pos", NDTVector, NCTNone, Vector3(), "", 0, 0.0f);
      f.AddVector3("dir", NDTVector, NCTNone, Vector3(0.0f, 1.0f, 0.0f), "", 0, 0.0f);
    }
    Entity::BindCreateFormat(f);
    using R = NetworkMessageCreateCraterOnVehicle;
    // The shared fields are declared in the base record, so their offsets, although named through
    // the vehicle record, fit the ground record too.
    f.BindItemOffset("timeToLive", MessageFieldOffset(&R::timeToLive));
    f.BindItemOffset("size", MessageFieldOffset(&R::size));
    f.BindItemOffset("effectsType", MessageFieldOffset(&R::effectsType));
    f.BindItemOffset("effectsTimeToLive", MessageFieldOffset(&R::effectsTimeToLive));
    f.BindItemOffset("alpha", MessageFieldOffset(&R::alpha));
    if (vehicle) {
      f.BindItemOffset("vehicle", MessageFieldOffset(&R::vehicle));
      f.BindItemOffset("pos", MessageFieldOffset(&R::pos));
      f.BindItemOffset("dir", MessageFieldOffset(&R::dir));
    }
    return f;
  };
  // Built on first use and kept, so the references handed out and the addresses stored at
  // registration stay valid.
  static const NetworkMessageFormatBase ground = make(false);
  static const NetworkMessageFormatBase vehicle = make(true);
  return onVehicle ? vehicle : ground;
}

namespace {

Ref<Entity> CreateReceivedCrater(NetworkMessage& message, const NetworkObjectFinder& find) {
  auto* create = dynamic_cast<NetworkMessageCreateCrater*>(&message);
  if (create == nullptr) return Ref<Entity>();
  Object* vehicle = nullptr;
  if (const auto* onVehicle = dynamic_cast<const NetworkMessageCreateCraterOnVehicle*>(create)) {
    // The id 0:0 stands for no vehicle and is not looked up.
    if (onVehicle->vehicle.creator != 0 || onVehicle->vehicle.id != 0) {
      vehicle = find.FindObject(NetworkId{onVehicle->vehicle.creator, onVehicle->vehicle.id});
    }
  }
  Ref<Crater> crater = CreateCraterFromMessage(*create, vehicle);
  if (!crater) {
    LogMessage("Crater of %s from %d:%d not created", create->type.CStr(), create->objectCreator, create->objectId);
    return Ref<Entity>();
  }
  // Identity and the local flag are set before the crater is listed, so the list receives it as
  // another machine's object.
  crater->SetNetworkId(NetworkId{create->objectCreator, create->objectId});
  crater->SetLocal(false);
  // If listing fails, null is returned and the local reference is released on return.
  if (!GReplicationServices().AddByListType(crater.GetRef(), create->list)) return Ref<Entity>();
  return Ref<Entity>(crater.GetRef());
}

}  // namespace

void RegisterCraterMessages() {
  CreateMessageKind ground;
  ground.format = &CraterCreateFormat(false);
  ground.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageCreateCrater()); };
  ground.create = &CreateReceivedCrater;
  RegisterCreateMessageKind(NMTCreateCrater, ground);
  // Copied from the ground kind, so the create function is shared; it tells the two records apart
  // by their class.
  CreateMessageKind vehicle = ground;
  vehicle.format = &CraterCreateFormat(true);
  vehicle.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageCreateCraterOnVehicle()); };
  RegisterCreateMessageKind(NMTCreateCraterOnVehicle, vehicle);
}
