// Reads arbitrary bytes as the main configuration. The first class of CfgVehicles becomes an
// entity type whose "fsm" list names classes of CfgFSMs; every class of CfgFSMs (at most 32) is
// also loaded on its own. An entity of the type then updates its machines (which may create and
// delete machines in slots), and each machine is saved and loaded again. Missing keys, unknown
// functions, links to unknown states and hostile threshold indices must end in report lines,
// never in a crash or a read outside a table.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/entity.hpp"
#include "entity/fsm/fsm_entity.hpp"
#include "fuzz/support/config_text.hpp"

namespace {

constexpr int kMaxClasses = 32;
constexpr int kUpdates = 16;

// Script handlers answer at once: the input's scripts are not what this target reads.
class FuzzEntity : public Entity {
public:
  explicit FuzzEntity(EntityType* type) : Entity(type) {}
  void RunScriptHandler(const char*) override {}
  float EvaluateScriptHandler(const char* text) override { return text && text[0] ? 1.0f : 0.0f; }
};

void RoundTrip(FSMEntity& fsm) {
  ParamArchiveSave save(1);
  if (save.Serialize("FSM", fsm, 1) != LSOK) return;
  QOStrStream out;
  save.SaveToStream(out, false);
  QIStrStream in(out.str(), static_cast<uint32_t>(out.pcount()));
  ParamArchiveLoad load;
  if (!load.LoadStream(in, false)) return;
  FSMEntity loaded;
  loaded.SetType(fsm.GetType());
  if (load.Serialize("FSM", loaded, 1) != LSOK) return;
  load.SetPass(ParamArchive::PassSecond);
  (void)load.Serialize("FSM", loaded, 1);
}

void Run(const ParamFile& config) {
  Ref<EntityType> type(new EntityPlainType("FuzzType"));
  const ParamEntryPtr vehicles = config.FindEntry("CfgVehicles");
  if (vehicles.NotNull() && vehicles->IsClass() && vehicles->GetEntryCount() > 0) {
    const ParamEntryPtr first = vehicles->GetEntry(0);
    if (first.NotNull() && first->IsClass()) type->Load(first);
  }
  Ref<FuzzEntity> entity(new FuzzEntity(type.GetRef()));
  for (int i = 0; i < kUpdates; i++) entity->UpdateFSMs();

  const ParamEntryPtr machines = config.FindEntry("CfgFSMs");
  if (machines.IsNull() || !machines->IsClass()) return;
  for (int i = 0; i < machines->GetEntryCount() && i < kMaxClasses; i++) {
    const ParamEntryPtr cls = machines->GetEntry(i);
    if (cls.IsNull() || !cls->IsClass()) continue;
    FSMEntityType* machineType = NewFSMEntityType(cls->GetName().CStr(), type->GetFSMFunctionTables());
    FSMEntity fsm(machineType);
    for (int k = 0; k < kUpdates; k++) {
      if (fsm.Update(entity.GetRef())) break;
      RoundTrip(fsm);
    }
    fsm.ReEnterState(entity.GetRef());
    (void)fsm.GetStateName();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  if (fuzz_support::ParseAsMainConfig(data, size)) Run(MainConfig());
  ClearFSMEntityTypes();
  MainConfig().Clear();
  return 0;
}
