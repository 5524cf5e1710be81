// Feeds arbitrary bytes as a world file opened by name: Landscape::LoadWorld takes the name,
// opens the file from a folder, then from a bank (the bank writer packs the folder and the bank
// is mounted), reads it as a binary world and, when it is not one, again from its start as an
// editable world. The files live in a folder
// removed at exit. A load that succeeds must leave square power-of-two grids whose material
// indices name a slot of the table. Seeds: binary and editable world files of the world-file
// and editable-world seeds.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/files/bank_writer.hpp"
#include "core/files/file_bank.hpp"
#include "fuzz/support/config_text.hpp"
#include "fuzz/support/temp_folder.hpp"
#include "terrain/landscape.hpp"

namespace {

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void CheckGrids(const Landscape& land) {
  const int range = land.GetLandRange();
  if (range < 1 || (range & (range - 1)) != 0 || land.GetTerrainRange() < range) std::abort();
  if (land.GetGeographyGrid().Width() != range || land.GetMaterialIndex().Width() != range) std::abort();
  for (int z = 0; z < range; z++) {
    for (int x = 0; x < range; x++) {
      if (land.GetMaterialIndex().Get(x, z) >= land.GetLandMaterials().Size()) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  static Landscape* land = new Landscape(nullptr, nullptr);
  static const std::string folder = fuzz_support::ProcessTempFolder().File("world");
  static const std::string bank = fuzz_support::ProcessTempFolder().File("world_bank");
  static const bool made = std::filesystem::create_directories(folder);
  (void)made;
  const std::string file = folder + "/fuzz.wrp";
  WriteFile(file, data, size);
  // From the folder.
  if (land->LoadWorld(file.c_str(), ParamEntryPtr()) == 0) CheckGrids(*land);
  // From a bank. The writer keeps a bank newer than its files: the old one goes first.
  std::remove((bank + ".tbo").c_str());
  if (WriteBank((bank + ".tbo").c_str(), folder.c_str()) == 0 && MountBank(bank.c_str(), "fuzzworld").NotNull()) {
    const bool banksWereActive = BanksActive;
    BanksActive = true;
    if (land->LoadWorld("fuzzworld\\fuzz.wrp", ParamEntryPtr()) == 0) CheckGrids(*land);
    // The landscape keeps the world's stream open for its cells: a world without a file lets
    // go of it before the bank goes.
    land->LoadWorld("", ParamEntryPtr());
    BanksActive = banksWereActive;
  }
  UnmountAllBanks();
  return 0;
}
