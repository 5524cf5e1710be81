// Feeds arbitrary bytes as the "texHeaders.bin" of a bank through the start-up path:
// TextureHeaderManager::LoadFromMountedBanks finds the file in every mounted bank, reads it
// under the bank's prefix and folder, and validates the entries against the bank's files (a
// texture "data\a.paa" of 128 bytes, time stamp 1000000000, sits beside it). The bank is packed by the bank writer in
// a folder removed at exit, mounted, read with and without the existence check, and unmounted.
// Then the texture source asks the manager for the headers of the bank's texture.

#include <utime.h>

#include <cstddef>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/bank_writer.hpp"
#include "core/files/file_bank.hpp"
#include "fuzz/support/config_text.hpp"
#include "fuzz/support/temp_folder.hpp"
#include "render/textures/texture_headers.hpp"

namespace {

constexpr time_t kTextureTime = 1000000000;

void WriteFile(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  static const std::string folder = fuzz_support::ProcessTempFolder().File("pack");
  static const std::string bank = fuzz_support::ProcessTempFolder().File("pack_bank");
  static const bool made = [] {
    std::filesystem::create_directories(folder + "/data");
    const std::vector<uint8_t> texture(128, 0);
    WriteFile(folder + "/data/a.paa", texture.data(), texture.size());
    // A fixed time stamp, so that an entry can match it (seeds carry it) and pass validation.
    utimbuf times{kTextureTime, kTextureTime};
    if (utime((folder + "/data/a.paa").c_str(), &times) != 0) std::abort();
    return true;
  }();
  (void)made;
  WriteFile(folder + "/data/texHeaders.bin", data, size);
  // The writer keeps a bank newer than its files: the old one goes first.
  std::remove((bank + ".tbo").c_str());
  if (WriteBank((bank + ".tbo").c_str(), folder.c_str()) != 0) return 0;
  const bool banksWereActive = BanksActive;
  BanksActive = true;
  if (MountBank(bank.c_str(), "pack").NotNull()) {
    TextureHeaderManager& manager = TextureHeaderManager::Instance();
    for (bool checkExistence : {false, true}) {
      manager.Clear();
      manager.LoadFromMountedBanks(checkExistence);
      MipmapInfo levels[16];
      TextureSourcePac source;
      source.SetName(RStringCT("pack\\data\\a.paa"));
      source.Init(levels, 16);
    }
    manager.Clear();
  }
  UnmountAllBanks();
  BanksActive = banksWereActive;
  return 0;
}
