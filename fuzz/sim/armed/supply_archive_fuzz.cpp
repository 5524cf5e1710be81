// A supplier's saved supply from arbitrary archive text: the amounts, the weapon, magazine and
// backpack cargo and the two links, read in both passes onto a crate of a small configuration; then it is
// saved and read again onto a second crate, and the cargo must come back whole. The bank's types
// go after each input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/archive/param_archive.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

const char kConfig[] =
    "class CfgMagazines { class Mag30 { scope = 2; count = 30; ammo = \"\"; initSpeed = 900; }; };"
    "class CfgWeapons { class Rifle { scope = 2; type = 1; model = \"\"; magazines[] = {\"Mag30\"}; }; };";

void LoadConfig() {
  QIStrStream source(kConfig, sizeof(kConfig) - 1);
  QIPreprocessedStream in(&source);
  MainConfig().Clear();
  MainConfig().SetName("fuzz.cpp");
  MainConfig().ParseStream(in);
}

LSError LoadSupply(EntityAI& crate, const char* data, size_t size) {
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad load;
  if (!load.LoadStream(in)) return LSStructure;
  for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    load.SetPass(pass);
    if (const LSError r = crate.GetSupply()->Serialize(load, crate)) return r;
  }
  return LSOK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  VehicleTypes().Clear();
  LoadConfig();
  {
    Ref<EntityAIType> type(new EntityAIType("crate"));
    type->_transportMaxWeapons = 4;
    type->_transportMaxMagazines = 4;
    type->_transportMaxBackpacks = 2;
    // The one bag type a saved "backpacks" entry can name.
    Ref<EntityAIType> bag(new EntityAIType("FuzzBag"));
    bag->SetBackpack(true);
    VehicleTypes().Add(bag.GetRef());
    Ref<EntityAIFull> crate(new EntityAIFull(type.GetRef()));
    if (LoadSupply(*crate, reinterpret_cast<const char*>(data), size) == LSOK) {
      ParamArchiveSave save(1);
      if (crate->GetSupply()->Serialize(save, *crate) != LSOK) std::abort();
      QOStrStream out;
      if (!save.SaveToStream(out)) std::abort();
      const std::string text(out.str(), out.pcount());
      Ref<EntityAIFull> back(new EntityAIFull(type.GetRef()));
      if (LoadSupply(*back, text.data(), text.size()) != LSOK) std::abort();
      if (back->GetWeaponCargo().size() != crate->GetWeaponCargo().size() ||
          back->GetMagazineCargo().size() != crate->GetMagazineCargo().size() ||
          back->GetBackpackCargo().size() != crate->GetBackpackCargo().size()) {
        std::abort();
      }
    }
  }
  // Types made for the input's names go, so nothing of one input stays for the next.
  VehicleTypes().Clear();
  MainConfig().Clear();
  return 0;
}
