// The fully armed entity's general update (95) with its nested weapons message (179) and
// magazines (113), from arbitrary bytes through the in-process codec: an update that reads is
// applied to an entity without a gunner (the list taken as sent) and to a weapons state worked by
// a local gunner (merged by identity). Names from the bytes never make a type; every slot holds a
// magazine of the state or none; the state sent again must read back and weigh nothing against
// what it holds. The damage update (124) and the general update of an armed entity (94), with
// a supplier's nested supply message (150), are applied to entities of their own and must come
// back as they were taken.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "net/network_manager.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/messages/armed_messages.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

class LoadedManager : public INetworkManager {
public:
  int GetClientState() const override { return 10; }
};

const char kConfig[] =
    "class CfgMagazines { class Mag30 { scope = 2; picture = \"\"; displayName = \"\"; displayNameShort = \"\";"
    " nameSound = \"\"; class Library { libTextDesc = \"\"; }; type = 256; count = 30; maxLeadSpeed = 0;"
    " initSpeed = 900; reloadAction = \"\"; modelSpecial = \"\"; ammo = \"\"; }; };"
    "class CfgWeapons { class Gun { scope = 2; displayName = \"\"; model = \"\"; type = 1;"
    " muzzles[] = {\"this\"}; magazines[] = {\"Mag30\"}; modes[] = {\"this\"}; primary = 10;"
    " showToPlayer = 1; }; };";

void CheckSlots(const WeaponsState& state) {
  for (const MagazineSlot& slot : state.magazineSlots) {
    if (slot.magazine && std::find(state.magazines.begin(), state.magazines.end(), slot.magazine) ==
                             state.magazines.end()) {
      std::abort();
    }
  }
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// A damage update applied to an entity and sent again carries the same death flag.
void CheckDamageUpdate(NetworkMessage& message) {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  MessageTransferContext receiving(&message, NMCUpdateDamage, false);
  const int result = entity->TransferMsg(receiving);
  if (result != TMOK && result != TMNotFound) return;
  NetworkMessageUpdateDamageVehicleAI sent;
  MessageTransferContext sending(&sent, NMCUpdateDamage, true);
  if (entity->TransferMsg(sending) != TMOK) std::abort();
  if (sent.isDead != static_cast<NetworkMessageUpdateDamageVehicleAI&>(message).isDead) std::abort();
  const std::vector<uint8_t> bytes = EncodeEntityMessage(sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != NMTUpdateDamageVehicleAI) std::abort();
}

// A general update applied to a supplier: it holds a supply exactly when the update carries
// one, with the amounts as they came, and sends them again.
void CheckSupplierUpdate(NetworkMessage& message) {
  static Ref<EntityAIType> truck = [] {
    Ref<EntityAIType> type(new EntityAIType("fuzzTruck"));
    type->_transportFuel = 100.0f;
    return type;
  }();
  auto& update = static_cast<NetworkMessageUpdateVehicleAI&>(message);
  Ref<EntityAI> entity(new EntityAI(truck.GetRef(), nullptr, false));
  MessageTransferContext receiving(&update, NMCUpdateGeneric, false);
  const int result = entity->TransferMsg(receiving);
  if (result != TMOK && result != TMNotFound) return;
  const auto* got = dynamic_cast<const NetworkMessageUpdateSupply*>(update.supply.GetRef());
  if ((got != nullptr) != (entity->GetSupply() != nullptr)) std::abort();
  if (got && (!SameBits(got->fuelCargo, entity->GetSupply()->fuel) || !SameBits(got->ammoCargo, entity->GetSupply()->ammo))) {
    std::abort();
  }
  NetworkMessageUpdateVehicleAI sent;
  MessageTransferContext sending(&sent, NMCUpdateGeneric, true);
  if (entity->TransferMsg(sending) != TMOK) std::abort();
  const std::vector<uint8_t> bytes = EncodeEntityMessage(sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != NMTUpdateVehicleAI) std::abort();
  const auto* again = dynamic_cast<const NetworkMessageUpdateSupply*>(static_cast<NetworkMessageUpdateVehicleAI&>(*back).supply.GetRef());
  if ((again != nullptr) != (got != nullptr)) std::abort();
  if (again && !SameBits(again->repairCargo, got->repairCargo)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static LoadedManager manager;
  SetNetworkManager(&manager);
  static const bool loaded = [] {
    QIStrStream source(kConfig, static_cast<uint32_t>(sizeof(kConfig) - 1));
    QIPreprocessedStream in(&source);
    in.SetSourceLocation(RStringCT("config.cpp"), 1);
    MainConfig().SetName("config.cpp");
    if (MainConfig().ParseStream(in) != 0) std::abort();
    RegisterArmedMessages();
    return MagazineTypes().New("Mag30") && WeaponTypes().New("Gun");
  }();
  if (!loaded) std::abort();
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (!message) return 0;
  if (message->GetNetworkMessageType() == NMTUpdateDamageVehicleAI) {
    CheckDamageUpdate(*message);
    return 0;
  }
  if (message->GetNetworkMessageType() == NMTUpdateVehicleAI) {
    CheckSupplierUpdate(*message);
    return 0;
  }
  if (message->GetNetworkMessageType() != NMTUpdateVehicleAIFull) return 0;
  auto& update = static_cast<NetworkMessageUpdateVehicleAIFull&>(*message);
  const int magazineTypes = MagazineTypes().Size();
  const int weaponTypes = WeaponTypes().Size();

  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  MessageTransferContext receiving(&update, NMCUpdateGeneric, false);
  const int result = entity->TransferMsg(receiving);
  if (result != TMOK && result != TMNotFound) return 0;
  CheckSlots(entity->GetWeapons());

  if (update.weapons) {
    Ref<EntityAIFull> gunner(new EntityAIFull(nullptr));
    WeaponsState merged;
    merged.AddMagazineByName(nullptr, "Mag30");
    merged.AddWeaponByName(nullptr, "Gun", true, false);
    MessageTransferContext nested(update.weapons.GetRef(), NMCUpdateGeneric, false);
    if (merged.TransferMsg(nested, nullptr, gunner) != TMOK) std::abort();
    CheckSlots(merged);
  }
  if (MagazineTypes().Size() != magazineTypes || WeaponTypes().Size() != weaponTypes) std::abort();

  NetworkMessageUpdateVehicleAIFull sent;
  MessageTransferContext sending(&sent, NMCUpdateGeneric, true);
  if (entity->TransferMsg(sending) != TMOK) std::abort();
  const std::vector<uint8_t> bytes = EncodeEntityMessage(sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != NMTUpdateVehicleAIFull) std::abort();
  const auto& b = static_cast<const NetworkMessageUpdateVehicleAIFull&>(*back);
  if (!b.weapons || entity->GetWeapons().CalculateError(*b.weapons) != 0.0f) std::abort();
  return 0;
}
