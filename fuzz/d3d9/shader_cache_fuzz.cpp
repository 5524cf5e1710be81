// Reads an arbitrary file as a shader cache: opened trusted (as at a normal start, on a machine
// with and without the group's sources), then replayed record by record with the keys of a
// small group until a record is refused. Fatal errors are swallowed by a frame-functions object
// that returns.

#include <unistd.h>

#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/shader_cache.hpp"
#include "fuzz/support/temp_folder.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

const std::string& Folder() {
  static const std::string folder = fuzz_support::ProcessTempFolder().Path() + "/";
  return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const char* const kEntries[] = {"PSWhite", "PSRed", "VSBasic", "PSWhite"};
  for (bool withSources : {false, true}) {
    // A list with one missing file stands for a player's machine; an empty one has every source.
    ShaderDependencyList files;
    if (!withSources) files.Add(RStringCT((Folder() + "absent.hlsl").c_str()));
    {
      std::ofstream out(Folder() + "fuzz.shdc", std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    OpenShaderCache(files, RStringCT("fuzz"), RStringCT(Folder().c_str()), false);
    for (const char* entry : kEntries) {
      ShaderCache* cache = TheShaderCache;
      if (!cache) break;
      platform::gpu::Buffer* code = nullptr;
      if (!cache->CheckKey("D3DXCompileShader", entry, "ps_3_0") || !cache->ReadShader(&code)) {
        if (cache->MayInvalidate()) cache->Invalidate();
        CloseShaderCache();
        break;
      }
      if (code->GetBufferSize() > size) __builtin_trap();
      code->Release();
    }
    CloseShaderCache();
  }
  return 0;
}
