// Feeds arbitrary bytes as a saved game holding a soldier: the class "Unit" loaded in both
// passes. Whatever it holds, the soldier starts without post-process handles, his current aim
// is his wanted one, and no more placed charges, nor speakers his identity remembers, are
// loaded than the archive has entries.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "soldier/soldier.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

struct FuzzSoldierClass : SerializeClass {
  explicit FuzzSoldierClass(Man& m) : man(m) {}
  LSError Serialize(ParamArchive& ar) override { return man.Serialize(ar); }
  Man& man;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static Ref<ManType> type(new ManType("FuzzMan"));
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad load;
  // An archive older than the soldier's entry does not read it: the soldier is not loaded.
  if (!load.LoadStream(in, false) || !load.HasEntry("Unit") || load.GetArVersion() < 1) return 0;
  Ref<Soldier> soldier(new Soldier(type.GetRef(), 0));
  soldier->postEffectHandles.Add(3);
  FuzzSoldierClass unit(*soldier);
  for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    load.SetPass(pass);
    if (load.Serialize("Unit", unit, 1) != LSOK) return 0;
  }
  if (soldier->postEffectHandles.Size() != 0) std::abort();
  if (soldier->headYRot != soldier->headYRotWanted || soldier->gunXRot != soldier->gunXRotWanted) std::abort();
  if (soldier->pipeBombs.Size() > static_cast<int>(size)) std::abort();
  if (soldier->GetIdentity().SaidSpeakerCount() > static_cast<int>(size)) std::abort();
  return 0;
}
