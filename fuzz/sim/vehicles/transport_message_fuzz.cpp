// The transport's general update (97) from arbitrary bytes through the in-process codec, applied
// to a crewed vehicle whose machine knows three soldiers by network id: every soldier ends in one
// seat at most, the lock is one of its three states, and the vehicle's update sent again reads
// back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/transport/transport_messages.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace {

// Applies a decoded transport update to a vehicle that already carries one soldier, then counts
// who sits where. Ids in the message can resolve to soldiers through a small network manager
// installed before the transfer. The manager and the vehicle type last across runs, whereas the
// soldiers and the vehicle are built anew, and the id map is refilled before the message is
// applied. Input that decodes to nothing or to another message type ends the run early.
class SilentFrameFunctions : public AppFrameFunctions {};

class KnownPersons : public INetworkManager {
public:
  int GetClientState() const override { return 10; }
  // An id outside the map gives null, so the vehicle also meets references to soldiers its machine
  // doesn't know.
  Entity* FindNetworkObject(const NetworkId& id) const override {
    auto it = known.find({id.creator, id.id});
    return it == known.end() ? nullptr : it->second;
  }
  // Keyed by creator and id; the plain pointers keep no soldier alive.
  std::map<std::pair<int, int>, Entity*> known;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static KnownPersons persons;
  SetNetworkManager(&persons);
  // Runs once, so the messages are registered a single time and before the first decode.
  static const Ref<TransportType> type = [] {
    RegisterTransportMessages();
    Ref<TransportType> t(new TransportType("FuzzTruck"));
    t->turretTypes = {new TurretType(true)};
    t->transportSoldier = 2;
    return t;
  }();
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (!message || message->GetNetworkMessageType() != NMTUpdateTransport) return 0;

  std::vector<Ref<Person>> soldiers;
  // Entries from the previous run must go before this run's soldiers take the same keys, {2, 1} to
  // {2, 3}.
  persons.known.clear();
  for (int i = 1; i <= 3; i++) {
    Ref<Person> soldier(new Person());
    soldier->SetBrain(new AIBrain(soldier.GetRef()));
    soldier->SetNetworkId(NetworkId{2, i});
    persons.known[{2, i}] = soldier.GetRef();
    soldiers.push_back(soldier);
  }
  Ref<Transport> vehicle(new Transport(type.GetRef()));
  // One soldier is aboard beforehand, so an update can name somebody already seated. If {2, 1}
  // became driver yet stayed in cargo, he would be counted twice below.
  vehicle->GetInCargo(soldiers[0].GetRef(), false, 1);
  MessageTransferContext receiving(message.GetRef(), NMCUpdateGeneric, false);
  const int result = vehicle->TransferMsg(receiving);
  if (result == TMOK || result == TMNotFound) {
    // A multiset keeps repeats that a set would swallow. Empty seats are skipped, or two of them
    // would look like one occupant seated twice.
    std::multiset<const Entity*> seated;
    if (vehicle->GetDriver()) seated.insert(vehicle->GetDriver());
    for (int i = 0; i < vehicle->CargoSeatCount(); i++) {
      if (vehicle->GetCargo(i)) seated.insert(vehicle->GetCargo(i));
    }
    for (const auto& turret : vehicle->Turrets()) {
      if (turret->GetGunner()) seated.insert(turret->GetGunner());
    }
    for (const Entity* e : seated) {
      if (seated.count(e) != 1) std::abort();
    }
    if (vehicle->lock < Transport::kUnlocked || vehicle->lock > Transport::kLocked) std::abort();
    NetworkMessageUpdateTransport sent;
    MessageTransferContext sending(&sent, NMCUpdateGeneric, true);
    if (vehicle->TransferMsg(sending) != TMOK) std::abort();
    const std::vector<uint8_t> bytes = EncodeEntityMessage(sent);
    Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
    if (!back || back->GetNetworkMessageType() != NMTUpdateTransport) std::abort();
  }
  return 0;
}
