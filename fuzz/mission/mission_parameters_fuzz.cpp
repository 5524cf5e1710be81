// Loads the "Mission" section of a mission folder with a mission-parameters file (the wizard's
// file, which also comes with downloaded missions): the input is cut at each 0x01 byte into the
// texts of the parameters file, the units file "u.cfg" and "mission.sqm" (in that order; a
// missing mission part gives a small mission of two groups). They are written to a temporary
// folder made once per process; the parameters' "Units" and "Added" entries, their counts, group
// indices, file names and ranks come from the texts. Every load must keep the units the patch
// makes within its cap.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_loading.hpp"
#include "mission/mission_state.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

const char kDefaultMission[] = R"(version=11;
class Mission
{
	class Intel {};
	class Groups
	{
		items=2;
		class Item0 { side="WEST"; class Vehicles { items=1;
			class Item0 { position[]={10,0,10}; id=0; side="WEST"; vehicle="Soldier"; player="PLAYER COMMANDER"; leader=1; }; }; };
		class Item1 { side="EAST"; class Vehicles { items=1;
			class Item0 { position[]={500,0,500}; id=3; side="EAST"; vehicle="Soldier"; rank="CORPORAL"; leader=1; }; }; };
	};
};
)";

// The units the patch may add in all (the loader's total cap) plus what a mission brings.
constexpr int kMaxUnitsAfterPatch = 16 * 1024 + 4096;

// The folder's name, kept in plain storage so that the exit handler that removes the folder
// can still read it after the static strings are gone.
char gFolderName[64] = "/tmp/mission_parameters_fuzz_XXXXXX";

const std::string& Folder() {
  static const std::string folder = [] {
    if (!mkdtemp(gFolderName)) std::abort();
    const std::string made(gFolderName);
    std::filesystem::create_directories(made + "/missions/m1");
    std::atexit([] { std::filesystem::remove_all(gFolderName); });
    return made;
  }();
  return folder;
}

void Write(const std::string& path, const char* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  const std::string& folder = Folder();
  const std::string missionDir = folder + "/missions/m1/";
  const std::string paths[3] = {folder + "/params.cfg", missionDir + "u.cfg", missionDir + "mission.sqm"};

  const char* text = reinterpret_cast<const char*>(data);
  size_t start = 0;
  int part = 0;
  for (size_t i = 0; i <= size && part < 3; i++) {
    if (i == size || data[i] == 0x01) {
      Write(paths[part], text + start, i - start);
      part++;
      start = i + 1;
    }
  }
  for (; part < 3; part++) {
    if (part == 2) Write(paths[2], kDefaultMission, sizeof(kDefaultMission) - 1);
    else Write(paths[part], "", 0);
  }

  SetCampaignDirectory(false, RStringCT((folder + "\\").c_str()), false);
  SetMission(RStringCT("island"), RStringCT("m1"), RStringCT("missions\\"), RStringCT(paths[0].c_str()), RStringCT(),
             false);
  CurrentTemplate.Clear();
  if (LoadMission(true, true, true)) {
    int units = CurrentTemplate.emptyVehicles.Size();
    for (const ArcadeGroupInfo& group : CurrentTemplate.groups) units += group.units.Size();
    // Groups the file itself holds may be empty; the patch never adds one, and stays in its cap
    // (the mission part is short enough that what it brings fits the margin).
    if (size < 65536 && units > kMaxUnitsAfterPatch + static_cast<int>(size)) std::abort();
  }
  CurrentTemplate.Clear();
  ResetMissionState();
  return 0;
}
