// The turret messages (192, 103, 203) and the weapons update of a position (39) from arbitrary
// bytes through the in-process codec, received by a machine that keeps a copy of a vehicle with a
// turret and a sub-turret and knows three soldiers: every soldier ends in one seat at most, the
// hatch and aim stay finite, and the turrets' updates sent again read back.

#include <cmath>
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
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/turrets/turret_messages.hpp"

namespace {

// Decodes the input to one network message and drops it unless it is one of the four handled
// types. It then builds a fresh vehicle, turrets and soldiers, registers the vehicle and soldiers
// by network id in the static machine, and passes the message to its receiver, which gets that
// machine too. Afterwards the seats are collected and the turrets walked recursively, and a broken
// rule ends the process with abort.
class SilentFrameFunctions : public AppFrameFunctions {};

// The receiving machine: the objects it knows and the owner of the vehicle as the sender.
class FuzzMachine : public INetworkManager, public NetworkObjectFinder {
public:
  int GetClientState() const override { return 10; }
  Entity* FindNetworkObject(const NetworkId& id) const override { return FindObject(id); }
  Entity* FindObject(const NetworkId& id) const override {
    auto it = known.find({id.creator, id.id});
    return it == known.end() ? nullptr : it->second;
  }
  int SenderCreator() const override { return 2; }
  // Holds plain pointers without ownership: the run's local Refs keep the objects alive, so
  // entries from one run must be cleared before the next looks anything up.
  std::map<std::pair<int, int>, Entity*> known;
};

// Adds the gunners of this turret and its sub-turrets to the caller's set, so a soldier who sits
// in two turrets, or in a turret and another seat, is counted twice.
void CheckTurret(Turret& turret, std::multiset<const Entity*>& seated) {
  if (turret.GetGunner()) seated.insert(turret.GetGunner());
  if (!std::isfinite(turret.crewHiddenWanted) || !std::isfinite(turret.yRotWanted) ||
      !std::isfinite(turret.xRotWanted)) {
    std::abort();
  }
  // The two update classes must be consecutive values, as one in between would leave sent null.
  for (int c = NMCUpdateGeneric; c <= NMCUpdatePosition; c++) {
    Ref<NetworkMessage> sent;
    if (c == NMCUpdateGeneric) sent = new NetworkMessageUpdateTurret();
    if (c == NMCUpdatePosition) sent = new NetworkMessageUpdatePositionTurret();
    MessageTransferContext sending(sent.GetRef(), c, true);
    if (turret.TransferMsg(sending) != TMOK) std::abort();
    const std::vector<uint8_t> bytes = EncodeEntityMessage(*sent);
    Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
    // Only decoding and the message type are checked here, not the field values.
    if (!back || back->GetNetworkMessageType() != sent->GetNetworkMessageType()) std::abort();
  }
  for (const auto& child : turret.Turrets()) CheckTurret(*child, seated);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static FuzzMachine machine;
  SetNetworkManager(&machine);
  // Built once and shared by every run; its initializer also registers the turret messages, so
  // that happens before the first decode.
  static const Ref<TransportType> type = [] {
    RegisterTurretMessages();
    Ref<TransportType> t(new TransportType("FuzzTank"));
    Ref<TurretType> main(new TurretType(true));
    main->turrets = {new TurretType(false)};
    t->turretTypes = {main};
    t->transportSoldier = 2;
    return t;
  }();
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (!message) return 0;
  const int messageType = message->GetNetworkMessageType();
  if (messageType != NMTCreateTurret && messageType != NMTUpdateTurret && messageType != NMTUpdatePositionTurret &&
      messageType != NMTUpdateWeapons) {
    return 0;
  }

  machine.known.clear();
  std::vector<Ref<Person>> soldiers;
  // The soldiers get ids {2, 11} to {2, 13}, clear of the vehicle's 1 and the turrets' 2 and 3.
  for (int i = 1; i <= 3; i++) {
    Ref<Person> soldier(new Person());
    soldier->SetBrain(new AIBrain(soldier.GetRef()));
    soldier->SetNetworkId(NetworkId{2, 10 + i});
    machine.known[{2, 10 + i}] = soldier.GetRef();
    soldiers.push_back(soldier);
  }
  Ref<Transport> vehicle(new Transport(type.GetRef()));
  vehicle->SetNetworkId(NetworkId{2, 1});
  vehicle->SetLocal(false);
  machine.known[{2, 1}] = vehicle.GetRef();
  // One soldier drives, one rides as cargo and the third stays unseated, so a message naming a
  // gunner can meet a soldier who already has a seat.
  vehicle->GetInDriver(soldiers[0].GetRef(), false);
  vehicle->GetInCargo(soldiers[1].GetRef(), false, 1);
  // The copy's turrets as the owner announced them.
  Turret& main = *vehicle->Turrets()[0];
  main.SetNetworkId(NetworkId{2, 2});
  main.SetLocal(false);
  main.Turrets()[0]->SetNetworkId(NetworkId{2, 3});
  main.Turrets()[0]->SetLocal(false);
  NetworkMessageCreateTurret announce;
  announce.objectCreator = 2;
  announce.objectId = 2;
  announce.vehicle = NetworkIdField{2, 1};
  announce.path.Add(0);
  // This well-formed announcement has to be accepted, while the result of a fuzzed one below is
  // ignored.
  if (!ReceiveTurretCreate(announce, machine)) std::abort();

  if (messageType == NMTCreateTurret) {
    ReceiveTurretCreate(*message, machine);
  } else if (messageType == NMTUpdateWeapons) {
    ReceiveWeaponsUpdate(*message, machine);
  } else {
    ReceiveTurretUpdate(*message, machine);
  }

  // A multiset keeps repeats: a driver who is also a gunner has count 2 and aborts below. Empty
  // seats are skipped, or several nulls would look like one soldier seated twice.
  std::multiset<const Entity*> seated;
  if (vehicle->GetDriver()) seated.insert(vehicle->GetDriver());
  for (int i = 0; i < vehicle->CargoSeatCount(); i++) {
    if (vehicle->GetCargo(i)) seated.insert(vehicle->GetCargo(i));
  }
  for (const auto& turret : vehicle->Turrets()) CheckTurret(*turret, seated);
  for (const Entity* e : seated) {
    if (seated.count(e) != 1) std::abort();
  }
  return 0;
}
