// The crew's requests (27 get out, 28 wait for get-out, 29 change position) as another machine
// sends them: arbitrary bytes read through the session's codec and applied to a crewed tank
// kept here whose machine knows its crew, a soldier in cargo of machine 3 and the turrets by
// network id. Whatever the request, every soldier ends in one seat at most; a seat change keeps
// everyone aboard and a get-out lets out at most the soldier named; a wait for get-out lets
// nobody out and lists at most the unit of the soldier it names, who sits aboard; the request
// sent again reads back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/transport/transport_position_messages.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

class SeatFinder : public NetworkObjectFinder {
public:
  std::map<std::pair<int, int>, Entity*> objects;
  int sender = 3;
  Entity* FindObject(const NetworkId& id) const override {
    const auto it = objects.find({id.creator, id.id});
    return it == objects.end() ? nullptr : it->second;
  }
  int SenderCreator() const override { return sender; }
};

// The seats the person holds.
int SeatsOf(const Transport& tank, const Entity* person) {
  int n = tank.GetDriver() == person ? 1 : 0;
  for (const Turret* t : tank.TurretsInOrder()) n += t->GetGunner() == person ? 1 : 0;
  for (int i = 0; i < tank.CargoSeatCount(); i++) n += tank.GetCargo(i) == person ? 1 : 0;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const bool registered = [] {
    RegisterTransportPositionMessages();
    return true;
  }();
  (void)registered;
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  const int type = message ? message->GetNetworkMessageType() : 0;
  if (type != NMTAskForChangePosition && type != NMTAskForGetOut && type != NMTAskWaitForGetOut) return 0;

  static const Ref<TransportType> tankType = [] {
    Ref<TransportType> t(new TransportType("tank"));
    t->turretTypes = {Ref<TurretType>(new TurretType(true)), Ref<TurretType>(new TurretType(false, true))};
    t->transportSoldier = 2;
    t->driverCompartments = 1;
    t->cargoCompartments.Add(1);
    for (const Ref<TurretType>& turret : t->turretTypes) turret->gunnerCompartments = 1;
    return t;
  }();
  Ref<Transport> tank(new Transport(tankType.GetRef()));
  tank->SetNetworkId(NetworkId{2, 1});
  tank->TurretsInOrder()[0]->SetNetworkId(NetworkId{2, 2});
  tank->TurretsInOrder()[1]->SetNetworkId(NetworkId{2, 3});
  Ref<Person> crew[4];
  const int ids[4][2] = {{2, 10}, {2, 11}, {2, 12}, {3, 20}};
  SeatFinder finder;
  finder.objects[{2, 1}] = tank.GetRef();
  for (int i = 0; i < 4; i++) {
    crew[i] = new Person();
    crew[i]->SetBrain(new AIBrain(crew[i].GetRef()));
    crew[i]->SetNetworkId(NetworkId{ids[i][0], ids[i][1]});
    finder.objects[{ids[i][0], ids[i][1]}] = crew[i].GetRef();
  }
  crew[3]->GetBrain()->SetPlayer(true);
  tank->GetInDriver(crew[0].GetRef(), false);
  tank->GetInGunner(crew[1].GetRef(), false);
  tank->GetInCommander(crew[2].GetRef(), false);
  tank->GetInCargo(crew[3].GetRef(), false, 0);
  tank->SetEffectiveCommander(crew[3].GetRef());

  int aboard = 0;
  if (type == NMTAskForChangePosition) {
    ReceiveChangePosition(*message, finder);
  } else if (type == NMTAskWaitForGetOut) {
    ReceiveWaitForGetOut(*message, finder);
    if (tank->GettingOutCount() > 1) std::abort();
    for (const Ref<Person>& p : crew) {
      if (tank->IsGettingOut(p->GetBrain()) && !tank->ContainsPerson(p.GetRef())) std::abort();
    }
  } else {
    ReceiveGetOut(*message, finder);
  }
  for (const Ref<Person>& p : crew) {
    const int seats = SeatsOf(*tank, p.GetRef());
    if (seats > 1) std::abort();
    aboard += seats;
  }
  if (aboard < (type == NMTAskForGetOut ? 3 : 4)) std::abort();
  const std::vector<uint8_t> again = EncodeEntityMessage(*message);
  Ref<NetworkMessage> back = DecodeEntityMessage(again.data(), again.size());
  if (!back || back->GetNetworkMessageType() != type) std::abort();
  return 0;
}
