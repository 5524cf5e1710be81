// The crew orders (messages 52 to 60 and 182 to 184) as another machine sends them: arbitrary
// bytes are read through the session's codec into the record of the type they name; an order
// made from it (links found among a tank, its gunner and nothing else) is carried out on the
// tank, whose command state must stay within its values; an order whose vehicle is unknown
// must not be made at all. The record is then received as from a peer: one with nobody aboard
// is refused. A record naming a receiver or target the finder does not know changes neither the
// gun's fire record nor the driver's command state.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_command_network.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/commands/crew_radio_records.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

// What an order may change: the driver's command state and the gun's fire record.
struct CrewState {
  int commandState, turnState;
  Vector3 commandPos;
  const Object* fireTarget;
  const Object* fireGunner;
  int fireInitState, fireMode;
  bool firePrepareOnly, fireCommanded;
  bool operator==(const CrewState& o) const {
    return commandState == o.commandState && turnState == o.turnState && commandPos == o.commandPos &&
           fireTarget == o.fireTarget && fireGunner == o.fireGunner && fireInitState == o.fireInitState &&
           fireMode == o.fireMode && firePrepareOnly == o.firePrepareOnly && fireCommanded == o.fireCommanded;
  }
};

CrewState StateOf(Transport& tank) {
  const WeaponsState& w = tank.Turrets()[0]->GetWeapons();
  return {tank.commandState,        tank.turnState,        tank.commandPos,     w.fireTarget.GetLink(),
          w.fireGunner.GetLink(),   w.fireInitState,       w.fireMode,          w.firePrepareOnly,
          w.fireCommanded};
}

class CrewFinder : public NetworkObjectFinder {
public:
  std::map<std::pair<int, int>, Entity*> objects;
  int sender = 0;
  int SenderCreator() const override { return sender; }
  Entity* FindObject(const NetworkId& id) const override {
    const auto it = objects.find({id.creator, id.id});
    return it == objects.end() ? nullptr : it->second;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 4) return 0;
  int32_t type = 0;
  std::memcpy(&type, data, sizeof(type));
  const NetworkMessageFormatBase* format = CrewMessageFormat(type);
  if (!format) return 0;
  NetworkMessageVMessage record(type);
  if (!DecodeMessage(data, size, *format, record)) return 0;

  static const Ref<TransportType> tankType = [] {
    Ref<TransportType> t(new TransportType("tank"));
    t->turretTypes = {Ref<TurretType>(new TurretType(true)), Ref<TurretType>(new TurretType(false, true))};
    return t;
  }();
  Ref<Transport> tank(new Transport(tankType.GetRef()));
  Ref<Person> crew[3];
  for (Ref<Person>& p : crew) {
    p = new Person();
    p->SetBrain(new AIBrain(p.GetRef()));
  }
  tank->GetInDriver(crew[0].GetRef(), false);
  tank->GetInGunner(crew[1].GetRef(), false);
  tank->GetInCommander(crew[2].GetRef(), false);
  tank->SetEffectiveCommander(crew[2].GetRef());

  CrewFinder nobody;
  if (CrewMessageFromRecord(record, nobody)) std::abort();
  CrewFinder known;
  known.objects = {{{2, 10}, tank.GetRef()}, {{2, 11}, crew[1].GetRef()}, {{2, 12}, crew[0].GetRef()}};
  // Whether the record names a receiver or target that is neither null nor known.
  const auto unknown = [&](const NetworkIdField& id) {
    return (id.creator != 0 || id.id != 0) && !known.FindObject(NetworkId{id.creator, id.id});
  };
  const bool namesReceiver = type != NMTMsgVMove && type != NMTMsgVFormation && type != NMTMsgVAzimut &&
                             type != NMTMsgVStopTurning;
  const bool namesTarget = type == NMTMsgVTarget || type == NMTMsgVFire || type == NMTMsgVWatchTgt;
  const bool unknownLink = (namesReceiver && unknown(record.receiver)) || (namesTarget && unknown(record.target));
  const CrewState before = StateOf(*tank);
  Ref<RadioMessageVehicle> order = CrewMessageFromRecord(record, known);
  if (!order) {
    if (!(StateOf(*tank) == before)) std::abort();
    return 0;
  }
  if (unknownLink) std::abort();
  order->BuildSentence();
  tank->GetRadio()->Transmit(order.GetRef());
  for (int i = 0; i < 4; i++) tank->GetRadio()->Simulate(1.0f, false);
  if (tank->commandState < 0 || tank->commandState > 6 || tank->turnState < 0 || tank->turnState > 3) std::abort();
  Ref<NetworkMessageVMessage> back = CrewMessageRecord(*order);
  if (!back || back->GetNetworkMessageType() != type) std::abort();

  // The same record as the tank's own machine receives it from a peer: refused from a machine
  // with nobody aboard, given on the tank's intercom otherwise.
  tank->SetNetworkId(NetworkId{2, 10});
  known.sender = 7;
  if (ReceiveCrewOrder(record, known)) std::abort();
  known.sender = 2;
  ReceiveCrewOrder(record, known);
  for (int i = 0; i < 4; i++) tank->GetRadio()->Simulate(1.0f, false);
  if (tank->commandState < 0 || tank->commandState > 6 || tank->turnState < 0 || tank->turnState > 3) std::abort();
  return 0;
}
