// Feeds arbitrary bytes as a saved game holding a soldier's activity: the class "Activity" with
// "className" and the activity's keys, loaded in both passes through the activity registry
// (a get-in or a user action). A loaded activity is then stepped on a soldier; with no vehicle,
// no target and no move carrying its context in this world, it must end within a few steps and
// give the soldier's control back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "sim/soldier/control/soldier_activities.hpp"
#include "sim/soldier/soldier.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const bool registered = (ActivityGetIn::Register(), ActivityUIAction::Register(), true);
  (void)registered;
  static Ref<ManType> type(new ManType("FuzzMan"));
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad load;
  if (!load.LoadStream(in, false)) return 0;
  Ref<EntityActivity> activity;
  for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    load.SetPass(pass);
    ParamArchive item;
    if (!load.OpenSubclass("Activity", item)) return 0;
    if (!activity) {
      RStringCT className;
      if (item.Serialize("className", className, 1) == LSOK) activity = CreateEntityActivity(className.CStr());
    }
    const LSError result = activity ? activity->Serialize(item) : LSOK;
    load.CloseSubclass(item);
    if (!activity || result != LSOK) return 0;
  }
  Ref<Soldier> soldier(new Soldier(type.GetRef(), 0));
  soldier->AddActivity(activity.GetRef());
  for (int i = 0; i < 4; i++) soldier->SimulateAI(0.05f, 0);
  if (soldier->ActivitiesDisableControl() || soldier->Activities().Size() != 0) std::abort();
  return 0;
}
