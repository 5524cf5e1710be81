// Reads arbitrary bytes as a mission file (mission.sqm, which comes from mission folders and from
// servers): the first byte picks the text (even) or binarized (odd) form, the rest is the file.
// All four sections are read with and without the checks; what loads is saved and loaded again,
// and that second load must succeed and save the same text. The mission section that loads is
// then started as mission start reads it without a world, as a single-player and as a multiplayer
// mission: each side's groups from its unit items (start markers, placement, ids into
// VehiclesMap, synchronisations), the empty vehicles, the guarded-by sensors and the markers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/random_generator.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_file.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/center/mission_objects.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

struct Sections {
  ArcadeTemplate mission, intro, win, loose;
  MissionFileSections Pointers() {
    MissionFileSections s;
    s.mission = &mission;
    s.intro = &intro;
    s.outroWin = &win;
    s.outroLoose = &loose;
    return s;
  }
};

bool Load(const void* data, size_t size, bool binarized, bool noChecks, Sections& out) {
  QIStrStream in(data, static_cast<int>(size));
  ParamArchiveLoad ar;
  if (!ar.LoadStream(in, binarized)) return false;
  return LoadMissionSections(ar, out.Pointers(), true, noChecks) == LSOK;
}

std::string Save(Sections& sections) {
  TemplateArchiveContext context;
  ParamArchiveSave ar(kMissionFileVersion, &context);
  MissionFileSections s = sections.Pointers();
  for (auto [name, t] : {std::pair<const char*, ArcadeTemplate*>{"Mission", s.mission}, {"Intro", s.intro},
                         {"OutroWin", s.outroWin}, {"OutroLoose", s.outroLoose}}) {
    if (ar.Serialize(name, *t, 1) != LSOK) std::abort();
  }
  QOStrStream out;
  if (!ar.SaveToStream(out)) std::abort();
  return std::string(out.str(), out.pcount());
}

// Mission start of every side and the empty objects; the module tables, the type bank and the
// generator are put back, so each input starts alike.
// Both the single-player and the multiplayer start (with no roles) are run.
void StartMission(const ArcadeTemplate& mission) {
  for (int mode : {1, 3}) {
    GRandGen.SetSeed(12345);
    {
      MissionInitList made;
      for (int side : {0, 1, 2, 3, 7}) CreateCenterFromTemplate(mission, side, mode);
      CreateEmptyObjects(mission, made, mode);
      if (GAIModuleTables().vehiclesMap.Size() > kMaxVehiclesMapEntries) std::abort();
    }
    GAIModuleTables().Clear();
    VehicleTypes().Clear();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 1) return 0;
  const bool binarized = (data[0] & 1) != 0;
  for (bool noChecks : {true, false}) {
    Sections first;
    if (!Load(data + 1, size - 1, binarized, noChecks, first)) continue;
    const std::string saved = Save(first);
    Sections second;
    if (!Load(saved.data(), saved.size(), false, false, second)) std::abort();
    if (Save(second) != saved) std::abort();
    if (!noChecks) StartMission(first.mission);
  }
  return 0;
}
