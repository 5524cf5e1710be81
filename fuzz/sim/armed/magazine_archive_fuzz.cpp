// Magazines and weapons states from arbitrary archive text. A magazine is made from the text's
// "type" (a class the configuration does not hold still gives a stored type) and loaded; then it
// is saved and loaded again, and the count must come back. The same text is then loaded as a
// weapons state over a small configuration of one two-muzzle weapon and its magazines (both
// passes), its queries are walked, and it is saved and loaded again: the slots and magazines
// must come back, and so must a saved bag of the bank's bag type "FuzzBag" (one of a type that
// cannot be made is left out). The text is also read
// as a stored message 113 ("type" and "MsgBody"), which must save and read back to the same
// items. The bank's types go after each input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/archive/param_archive.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/entity.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/weapons/weapons_state.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

const char kConfig[] =
    "class CfgMagazines { class Mag30 { scope = 2; count = 30; ammo = \"\"; initSpeed = 900; };"
    " class Gren1 { scope = 2; count = 1; ammo = \"\"; initSpeed = 20; }; };"
    "class CfgWeapons { class Rifle { scope = 2; type = 1; model = \"\"; muzzles[] = {\"this\", \"GL\"};"
    " magazines[] = {\"Mag30\"}; modes[] = {\"Single\", \"Burst\"}; primary = 10; showToPlayer = 1;"
    " class Single { showToPlayer = 1; }; class Burst { burst = 3; showToPlayer = 1; };"
    " class GL { magazines[] = {\"Gren1\"}; modes[] = {\"this\"}; primary = 5; showToPlayer = 1; }; }; };";

// The configuration, and the bag type "FuzzBag" in the type bank (a bag needs no model).
void LoadConfig() {
  QIStrStream source(kConfig, sizeof(kConfig) - 1);
  QIPreprocessedStream in(&source);
  MainConfig().Clear();
  MainConfig().SetName("fuzz.cpp");
  MainConfig().ParseStream(in);
  Ref<EntityAIType> bag(new EntityAIType("FuzzBag"));
  bag->SetBackpack(true);
  VehicleTypes().Add(bag.GetRef());
}

LSError LoadState(WeaponsState& state, const char* data, size_t size) {
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad load;
  if (!load.LoadStream(in)) return LSStructure;
  load.SetPass(ParamArchive::PassFirst);
  LSError r = state.Serialize(load);
  if (r != LSOK) return r;
  load.SetPass(ParamArchive::PassSecond);
  return state.Serialize(load);
}

void Walk(const WeaponsState& state) {
  for (int i = -1; i <= state.SlotCount(); i++) {
    (void)state.GetSlotAmmo(i);
    (void)state.GetSlotMode(i);
    (void)state.IsSlotThrown(i);
    (void)state.SlotNeedsAmmo(i);
  }
  (void)state.GetVisionPars();
  (void)state.BestWeaponValue();
  (void)state.SelectBestWeapon(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  {
    QIStrStream in(data, static_cast<uint32_t>(size));
    ParamArchiveLoad load;
    if (!load.LoadStream(in)) return 0;
    Ref<Magazine> magazine = Magazine::CreateFromArchive(load);
    if (magazine && magazine->Serialize(load) == LSOK) {
      ParamArchiveSave save(1);
      if (magazine->Serialize(save) != LSOK) std::abort();
      QOStrStream out;
      if (!save.SaveToStream(out)) std::abort();
      const std::string text(out.str(), out.pcount());
      QIStrStream again(text.data(), static_cast<uint32_t>(text.size()));
      ParamArchiveLoad reload;
      if (!reload.LoadStream(again)) std::abort();
      Ref<Magazine> back = Magazine::CreateFromArchive(reload);
      if (back && back->Serialize(reload) == LSOK && back->GetAmmo() != magazine->GetAmmo()) std::abort();
    }
  }
  {
    QIStrStream in(data, static_cast<uint32_t>(size));
    ParamArchiveLoad load;
    NetworkMessageMagazine message;
    if (load.LoadStream(in) && message.Serialize(load) == LSOK) {
      ParamArchiveSave save(1);
      if (message.Serialize(save) != LSOK) std::abort();
      QOStrStream out;
      if (!save.SaveToStream(out)) std::abort();
      const std::string text(out.str(), out.pcount());
      QIStrStream again(text.data(), static_cast<uint32_t>(text.size()));
      ParamArchiveLoad reload;
      NetworkMessageMagazine back;
      if (!reload.LoadStream(again) || back.Serialize(reload) != LSOK) std::abort();
      if (back.ammo != message.ammo || back.id != message.id || std::strcmp(back.type.CStr(), message.type.CStr()) != 0) {
        std::abort();
      }
    }
  }
  VehicleTypes().Clear();
  LoadConfig();
  {
    WeaponsState state;
    if (LoadState(state, reinterpret_cast<const char*>(data), size) == LSOK) {
      Walk(state);
      ParamArchiveSave save(7);
      if (state.Serialize(save) != LSOK) std::abort();
      QOStrStream out;
      if (!save.SaveToStream(out)) std::abort();
      const std::string text(out.str(), out.pcount());
      WeaponsState back;
      if (LoadState(back, text.data(), text.size()) != LSOK) std::abort();
      if (back.SlotCount() != state.SlotCount() || back.magazines.size() != state.magazines.size()) std::abort();
      if (back.backpack.IsNull() != state.backpack.IsNull()) std::abort();
      if (back.backpack && back.backpack->GetEntityType() != state.backpack->GetEntityType()) std::abort();
      for (int i = 0; i < state.SlotCount(); i++) {
        if ((back.magazineSlots[i].magazine == nullptr) != (state.magazineSlots[i].magazine == nullptr)) std::abort();
      }
    }
  }
  // Types made for the input's names go, so nothing of one input stays for the next.
  VehicleTypes().Clear();
  MainConfig().Clear();
  return 0;
}
