// The gear hand-over messages (154-162) from arbitrary bytes through the in-process codec. The
// first byte picks the receiving machine's side (bit 0: it keeps the soldier, else the box) and
// the sender (bit 1: the box's machine, else the soldier's) and where the soldier stands (bit 2:
// far from the box); the rest is the message. Received names never add a type to the banks, the
// box never holds more than it was given plus one returned item, nothing at all from a return
// while the soldier is far (no hand-over waits for it), and whatever the receipt sends decodes
// again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/messages/cargo_messages.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/soldier/gear/gear_transfer_receipt.hpp"
#include "sim/soldier/soldier.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

class GearFuzzMachine : public INetworkManager, public NetworkObjectFinder {
public:
  Entity* FindObject(const NetworkId& id) const override {
    auto it = known.find({id.creator, id.id});
    return it == known.end() ? nullptr : it->second;
  }
  Entity* FindNetworkObject(const NetworkId& id) const override { return FindObject(id); }
  int SenderCreator() const override { return sender; }
  void SenderObjects(std::vector<Entity*>& out) const override {
    for (const auto& [key, entity] : known) {
      if (key.first == sender) out.push_back(entity);
    }
  }
  void SendObjectRequest(const NetworkMessage& message) override {
    const std::vector<uint8_t> bytes = EncodeEntityMessage(message);
    Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
    if (!back) std::abort();
    const int type = back->GetNetworkMessageType();
    if (!GearTransferFormat(type) && !CargoMessageFormat(type)) std::abort();
  }
  std::map<std::pair<int, int>, Entity*> known;
  int sender = 3;
};

const char* const kGearFuzzMoves = R"(
class CfgGearFuzzMoves {
  class ManActions { Default = ""; };
  class Actions { class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = "Stand"; }; };
  class BlendAnims { empty[] = {}; };
  class States { class Stand { actions = "NoActions"; connectTo[] = {}; }; };
};
class CfgVehicles { class GearFuzzMan { scope = 2; model = ""; simulation = "soldier"; moves = "CfgGearFuzzMoves"; }; };
)";

struct GearFuzzWorld {
  Ref<ManType> type;
  Ref<WeaponType> rifle;
  Ref<MagazineType> clip;
};

GearFuzzWorld& World() {
  static GearFuzzWorld world = [] {
    GearFuzzWorld w;
    const std::string text(kGearFuzzMoves);
    QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
    QIPreprocessedStream in(&source);
    MainConfig().ParseStream(in);
    w.type = new ManType("GearFuzzMan");
    w.type->Load(MainConfig() >> "CfgVehicles" >> "GearFuzzMan");
    w.type->_weaponSlots = 0x1 | 0x2 | 0x4 | 0xC00 | 0x80;
    // Types the configuration does not hold are still made (their keys reported).
    w.clip = MagazineTypes().New("FuzzClip");
    w.clip->type = 0x100;
    w.rifle = WeaponTypes().New("FuzzRifle");
    w.rifle->type = 1;
    Ref<MuzzleType> muzzle(new MuzzleType("FuzzRifle"));
    muzzle->magazines.Add(w.clip);
    muzzle->modes.Add(Ref<WeaponModeType>(new WeaponModeType("Single")));
    w.rifle->muzzles.Add(muzzle);
    RegisterGearTransferMessages();
    return w;
  }();
  return world;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 1) return 0;
  GearFuzzWorld& world = World();
  Ref<NetworkMessage> message = DecodeEntityMessage(data + 1, size - 1);
  if (!message || !GearTransferFormat(message->GetNetworkMessageType())) return 0;

  static GearFuzzMachine machine;
  INetworkManager* previous = SetNetworkManager(&machine);
  // Each input starts with no hand-over waiting for its return.
  ClearPendingGearHandOvers();
  const bool keepsSoldier = (data[0] & 1) != 0;
  machine.sender = (data[0] & 2) != 0 ? 2 : 3;
  Ref<Soldier> box(new Soldier(world.type.GetRef(), 0));
  Ref<Soldier> soldier(new Soldier(world.type.GetRef(), 0));
  box->SetNetworkId(NetworkId{2, 1});
  soldier->SetNetworkId(NetworkId{3, 1});
  box->SetLocal(!keepsSoldier);
  soldier->SetLocal(keepsSoldier);
  // Bit 2 stands the soldier far from the box (a return must then answer a hand-over).
  if ((data[0] & 4) != 0) soldier->SetPosition(Vector3(50.0f, 0.0f, 0.0f));
  machine.known.clear();
  machine.known[{2, 1}] = box.GetRef();
  machine.known[{3, 1}] = soldier.GetRef();
  box->AddWeaponCargoGlobal(world.rifle.GetRef(), 1);
  Ref<Magazine> magazine(new Magazine(world.clip.GetRef()));
  magazine->SetAmmo(5);
  box->AddMagazineToCargo(magazine.GetRef(), true);
  const int weaponTypes = WeaponTypes().Size(), magazineTypes = MagazineTypes().Size();

  ReceiveGearTransfer(*message, machine);

  if (WeaponTypes().Size() != weaponTypes || MagazineTypes().Size() != magazineTypes) std::abort();
  const size_t held = box->GetWeaponCargo().size() + box->GetMagazineCargo().size() + box->GetBackpackCargo().size();
  if (held > 3) std::abort();
  const int type = message->GetNetworkMessageType();
  const bool isReturn = type == NMTReturnWeapon || type == NMTReturnMagazine || type == NMTReturnBackpack;
  if (isReturn && (data[0] & 4) != 0 && held > 2) std::abort();
  SetNetworkManager(previous);
  return 0;
}
