// The cargo change messages (40-45, 264-266) from arbitrary bytes through the in-process codec, applied to
// a copy of a crate holding one rifle, one magazine and one bag. The first byte picks the sender
// (bit 0: the crate's owner, else another machine) and whether the crate is kept here (bit 1).
// Received names never add a type to the banks, the crate never holds itself, and a copy tells
// the session nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/messages/cargo_messages.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/types/weapon_types.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

class CargoFuzzMachine : public INetworkManager, public NetworkObjectFinder {
public:
  Entity* FindObject(const NetworkId& id) const override {
    auto it = known.find({id.creator, id.id});
    return it == known.end() ? nullptr : it->second;
  }
  int SenderCreator() const override { return sender; }
  void SendObjectRequest(const NetworkMessage& message) override { sent++; }
  std::map<std::pair<int, int>, Entity*> known;
  int sender = 2;
  int sent = 0;
};

struct CargoFuzzWorld {
  Ref<EntityAIType> crate, bag;
  Ref<WeaponType> rifle;
  Ref<MagazineType> clip;
};

CargoFuzzWorld& World() {
  static CargoFuzzWorld world = [] {
    CargoFuzzWorld w;
    w.crate = new EntityAIType("FuzzCrate");
    w.crate->_transportMaxWeapons = 3;
    w.crate->_transportMaxMagazines = 3;
    w.crate->_transportMaxBackpacks = 2;
    w.bag = new EntityAIType("FuzzBag");
    w.bag->SetBackpack(true);
    w.clip = MagazineTypes().New("FuzzClip");
    w.rifle = WeaponTypes().New("FuzzRifle");
    RegisterCargoMessages();
    return w;
  }();
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 1) return 0;
  CargoFuzzWorld& world = World();
  Ref<NetworkMessage> message = DecodeEntityMessage(data + 1, size - 1);
  if (!message || !CargoMessageFormat(message->GetNetworkMessageType())) return 0;

  static CargoFuzzMachine machine;
  Ref<EntityAIFull> crate(new EntityAIFull(world.crate.GetRef()));
  Ref<EntityAIFull> bag(new EntityAIFull(world.bag.GetRef()));
  crate->SetNetworkId(NetworkId{2, 1});
  bag->SetNetworkId(NetworkId{2, 2});
  crate->AddWeaponCargo(world.rifle.GetRef(), 1, true);
  Ref<Magazine> magazine(new Magazine(world.clip.GetRef()));
  magazine->SetAmmo(5);
  crate->AddMagazineToCargo(magazine.GetRef(), true);
  crate->AddBackpackToCargo(bag.GetRef(), true, nullptr);
  crate->SetLocal((data[0] & 2) != 0);
  machine.known.clear();
  machine.known[{2, 1}] = crate.GetRef();
  machine.known[{2, 2}] = bag.GetRef();
  machine.sender = (data[0] & 1) != 0 ? 2 : 3;
  machine.sent = 0;
  INetworkManager* previous = SetNetworkManager(&machine);
  const int weaponTypes = WeaponTypes().Size(), magazineTypes = MagazineTypes().Size();

  ReceiveCargoMessage(*message, machine);

  if (WeaponTypes().Size() != weaponTypes || MagazineTypes().Size() != magazineTypes) std::abort();
  for (const Ref<Entity>& held : crate->GetBackpackCargo()) {
    if (held.GetRef() == crate.GetRef()) std::abort();
  }
  if (machine.sent != 0) std::abort();
  SetNetworkManager(previous);
  return 0;
}
