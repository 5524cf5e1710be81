// Feeds arbitrary bytes to the texture header file reader (through a disk file, as the bank
// layer opens it, in a folder removed at exit), with and without a prefix, then asks the
// manager for headers of every name.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/support/temp_folder.hpp"
#include "render/textures/texture_headers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz_support::ProcessTempFolder().File("texHeaders.bin");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  TextureHeaderManager& manager = TextureHeaderManager::Instance();
  manager.LoadFromFile(path.c_str(), false, false, (size & 1) ? "pack\\" : "");
  manager.Validate();
  MipmapInfo levels[16];
  TextureSourcePac source;
  source.SetName(RStringCT("pack\\a.taa"));
  source.Init(levels, 16);
  manager.Clear();
  return 0;
}
