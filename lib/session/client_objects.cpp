// The client's network objects: the copies of objects other machines own (made from the
// server's creation messages through each kind's maker, updated from its update messages,
// removed by its deletions) and the move of an object between this client and another owner.

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity.hpp"
#include "entity/entity_services.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/messages/network_message_codec.hpp"
#include "core/math/random_generator.hpp"
#include "session/network_client.hpp"
#include "sim/soldier/health/soldier_death.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

// What the kinds' makers and receipts ask of the client: its objects by id, and the machine that
// sent the message. Everything a client receives comes through the server, which hands on an
// object's messages only from its owner, the machine whose creator word the object's id has.
class ClientObjectFinder final : public NetworkObjectFinder {
public:
  // Made on the stack for one message. `senderCreator` is the creator word of the message's object
  // id, or 0 for a game event.
  ClientObjectFinder(NetworkClient& client, int senderCreator) : client_(client), sender_(senderCreator) {}
  // Looks among the client's own objects as well as the remote ones. Null means an unknown id or
  // an object that is no entity.
  Entity* FindObject(const NetworkId& id) const override { return DynCast<Entity>(client_.GetObject(id)); }
  int SenderCreator() const override { return sender_; }
  bool SenderIsServer() const override { return true; }
  // Appends to `out` without clearing it, and walks the remote objects only. Entries with no
  // object, or one that is no entity, are passed over.
  void SenderObjects(std::vector<Entity*>& out) const override {
    client_.ForEachRemoteObject([&](const NetworkRemoteObjectInfo& info) {
      if (info.id.creator != sender_) return;
      if (Entity* entity = DynCast<Entity>(info.object.GetRef())) out.push_back(entity);
    });
  }

private:
  NetworkClient& client_;
  int sender_;
};

}  // namespace

// An entry already under this id is overwritten. The table holds a counted reference, so a remote
// object lives at least as long as its entry.
void NetworkClient::AddRemoteObject(const NetworkId& id, Object* object) {
  NetworkRemoteObjectInfo& info = remoteObjects_[id];
  info.id = id;
  info.object = object;
}

bool NetworkClient::IsRemoteObject(const NetworkId& id) const { return remoteObjects_.count(id) != 0; }

Object* NetworkClient::FindRemoteObject(const NetworkId& id) const {
  const auto it = remoteObjects_.find(id);
  return it == remoteObjects_.end() ? nullptr : it->second.object.GetRef();
}

// The client's own objects are asked first, so a local object wins over a remote entry with the
// same id.
Object* NetworkClient::GetObject(const NetworkId& id) {
  if (NetworkLocalObjectInfo* local = FindLocalObject(id)) return local->object;
  return FindRemoteObject(id);
}

// Returns true only when the message led to a filed object. The state test, the countdown and the
// duplicate test come before any maker runs, so a refused creation builds nothing.
bool NetworkClient::CreateRemoteObject(NetworkMessage& message, int32_t type) {
  auto* header = dynamic_cast<NetworkMessageNetworkObject*>(&message);
  if (!header) return false;
  const NetworkId id{header->objectCreator, header->objectId};
  if (!IsInGame()) {
    ReportMessage("Creation of %d:%d ignored, state %s", id.creator, id.id, NetworkClientStateName(clientState_));
    return false;
  }
  // Counted before the duplicate test and the maker, so a creation that is then refused still
  // lowers the number expected. The test for more than zero keeps it from going negative.
  if (clientState_ == NCSMissionReceived && objectsToCreate_[1] > 0) objectsToCreate_[1]--;
  // Creator 0 is refused along with ids already in use, and with the same report.
  if (id.creator == 0 || FindLocalObject(id) || IsRemoteObject(id)) {
    ReportMessage("Object %d:%d already exists", id.creator, id.id);
    return false;
  }
  const ClientObjectFinder finder(*this, id.creator);
  // A kind that is no entity (a centre, a group, a command) files its object itself.
  if (const ObjectMessageKind* kind = FindObjectMessageKind(type)) {
    // No AddRemoteObject follows here, because the receipt has filed the object by the time it
    // returns true.
    if (kind->receive && kind->receive(message, finder)) return true;
    ReportMessage("Cannot create object %d:%d", id.creator, id.id);
    return false;
  }
  Ref<Object> object;
  if (const CreateMessageKind* kind = FindCreateMessageKind(type)) {
    if (kind->create) object = kind->create(message, finder);
  } else if (type == NMTCreateVehicle) {
    // The `false` marks the context as receiving; TransferCreation passes `true` to send.
    MessageTransferContext context(&message, NMCCreate, false);
    object = Entity::CreateFromMessage(context);
  }
  if (!object) {
    ReportMessage("Cannot create object %d:%d", id.creator, id.id);
    return false;
  }
  // Filed only once the maker has succeeded, so a lookup of this id while the maker runs does not
  // find the half-made object.
  AddRemoteObject(id, object.GetRef());
  return true;
}

void NetworkClient::OnUpdateMessage(NetworkMessage& message, int32_t type, int messageClass) {
  auto* header = dynamic_cast<NetworkMessageNetworkObject*>(&message);
  if (!header) return;
  // Only class 0 updates count towards the number expected, and they count even if the object
  // turns out to be local or unknown.
  if (clientState_ == NCSMissionReceived && messageClass == 0 && updatesExpected_ > 0) updatesExpected_--;
  const NetworkId id{header->objectCreator, header->objectId};
  // This client is the authority on its own objects, so an update that arrives for one, for
  // example after ownership moved here, must not overwrite its state.
  if (FindLocalObject(id)) {
    LogMessage("Client: Object (id %d:%d, type Type_%d) is local - update is ignored.", id.creator, id.id, type);
    return;
  }
  // A kind that is no entity finds its object itself.
  if (const ObjectMessageKind* kind = FindObjectMessageKind(type)) {
    if (kind->receive) kind->receive(message, ClientObjectFinder(*this, id.creator));
    return;
  }
  Object* object = FindRemoteObject(id);
  if (!object) {
    LogMessage("Client: Object %d:%d (type Type_%d) not found.", id.creator, id.id, type);
    return;
  }
  MessageTransferContext context(&message, messageClass, false);
  // A failed transfer is only logged; the entity's time stamp below is set all the same.
  if (const int result = object->TransferMsg(context); !TransferSucceeded(result)) {
    LogMessage("Client: Update Type_%d of %d:%d not applied (error %d)", type, id.creator, id.id, result);
  }
  if (auto* entity = DynCast<Entity>(object)) {
    // The stamp lies one update interval ahead of the simulation clock: at 10000 ms with an
    // interval of 0.5 s it becomes 10500.
    entity->SetNetworkTimeStamp(GEntityServices().SimulationTimeMs() +
                                static_cast<int64_t>(entity->GetUpdateInterval() * 1000.0f));
  }
}

void NetworkClient::OnGameEvent(NetworkMessage& message, int32_t type) {
  const ObjectMessageKind* kind = FindObjectMessageKind(type);
  if (!kind || !kind->receive) {
    LogMessage("Client: Type_%d has no receipt on this machine", type);
    return;
  }
  // No object id is read from an event here, so the finder gets creator 0, which
  // CreateRemoteObject refuses as an object's creator.
  kind->receive(message, ClientObjectFinder(*this, 0));
}

// An unknown id is ignored, so a deletion that arrives twice does nothing the second time.
void NetworkClient::RemoteObjectDestroyed(const NetworkId& id) {
  const auto it = remoteObjects_.find(id);
  if (it == remoteObjects_.end()) return;
  // This reference keeps the object alive after its entry is erased. The entry goes first, so code
  // run by DestroyObject no longer finds the object in the table.
  Ref<Object> object = it->second.object;
  remoteObjects_.erase(it);
  if (object) object->DestroyObject();
}

// Queues a transport to respawn after its own delay times `factor`. With a delay of 30 s, a factor
// of 0.5 and a clock at 100000 ms, the entry is due at 115000. Other objects are ignored.
void NetworkClient::AddRespawnVehicle(Object* vehicle, const Vector3& position, float factor) {
  const auto* transport = DynCast<Transport>(vehicle);
  if (!transport) return;
  const double delay = static_cast<double>(transport->respawnDelay) * factor * 1000.0;
  // An infinite or NaN delay counts as zero, which makes the vehicle due now.
  const double time = static_cast<double>(GEntityServices().SimulationTimeMs()) + (std::isfinite(delay) ? delay : 0.0);
  NetworkRespawnVehicleEntry entry;
  entry.position = position;
  // Converting a double outside the int64 range is undefined, so times beyond 9.2e18, just inside
  // that range, are pinned to the limits.
  entry.timeMs = time >= 9.2e18 ? INT64_MAX : time <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(time);
  entry.vehicle = vehicle;
  respawnVehicles_.push_back(entry);
}

// Moves an object between the remote and local tables. The message names the new owner: if that is
// this client the object is taken over, otherwise it is given up and its later updates are
// accepted from outside.
void NetworkClient::OnChangeOwner(NetworkMessage& message) {
  auto* change = dynamic_cast<NetworkMessageChangeOwner*>(&message);
  if (!change) return;
  const NetworkId id{change->creator, change->id};
  if (change->owner == playerId_) {
    // The object becomes this client's.
    const auto it = remoteObjects_.find(id);
    // The reference is copied before the erase, which drops the table's own and invalidates `it`.
    Ref<Object> object = it == remoteObjects_.end() ? Ref<Object>() : it->second.object;
    if (it != remoteObjects_.end()) remoteObjects_.erase(it);
    if (!object) {
      ReportMessage("Client: Remote object %d:%d not found", id.creator, id.id);
      return;
    }
    object->SetLocal(true);
    NetworkLocalObjectInfo& local = AddLocalObject(object.GetRef());
    // The remote table's reference is gone, so the local record takes one to keep the object alive
    // after this method returns.
    local.held = object;
    // With no confirmed message in a slot, CollectUpdateCandidates gives it the largest error, so
    // the new owner's first updates rank ahead of the rest.
    for (NetworkUpdateInfo& slot : local.updates) slot = NetworkUpdateInfo();
    // The person of a player who left plays for nobody.
    if (auto* person = DynCast<Person>(object.GetRef()); person && change->disconnected) {
      person->SetRemotePlayer(Person::kNoRemotePlayer);
    }
    // A vehicle waiting for its respawn now respawns here.
    if (auto* transport = DynCast<Transport>(object.GetRef()); transport && transport->respawning) {
      Vector3 position(0.0f, 0.0f, 0.0f);
      switch (missionHeader_.respawn) {
        case 2:  // INSTANT
          position = transport->Position();
          break;
        case 3: {  // BASE
          position = transport->Position();
          // Without a matching marker the vehicle keeps its present position.
          if (const ArcadeMarkerInfo* marker = FindFirstRespawnMarker(
                  GSoldierDeathServices().Markers(), transport->RespawnMarkerNames(), GRandGen)) {
            position = marker->position;
          }
          break;
        }
        default:
          LogMessage("Respawn type");
          break;
      }
      // The factor 0.5 halves the vehicle's respawn delay after a change of owner.
      AddRespawnVehicle(transport, position, 0.5f);
    }
    return;
  }
  // The object leaves for another owner: the server hears of it before anything else.
  Ref<NetworkMessageObjectIdWords> reply = new NetworkMessageObjectIdWords(NMTOwnerChanged);
  reply->creator = id.creator;
  reply->id = id.id;
  reply->time = SessionTime();
  SendMessage(kNetworkServerPlayer, reply.GetRef(), NMTOwnerChanged, kSendGuaranteed);
  NetworkLocalObjectInfo* local = FindLocalObject(id);
  // A reference is needed before RemoveLocalObject, which may drop the last one. A record without
  // `held` has only its plain pointer, so a new reference is made from that.
  Ref<Object> object = local ? (local->held ? local->held : Ref<Object>(local->object)) : Ref<Object>();
  if (local) RemoveLocalObject(id);
  if (!object) {
    ReportMessage("Client: Local object %d:%d not found", id.creator, id.id);
    return;
  }
  // From here OnUpdateMessage finds the object among the remote ones and applies the new owner's
  // updates.
  object->SetLocal(false);
  AddRemoteObject(id, object.GetRef());
}
