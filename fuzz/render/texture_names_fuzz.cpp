// Feeds arbitrary text as a texture name to the frame-name readers and the bank's front door,
// and as the flare mask of the core configuration (a name with one number in it) to the
// start-up preload of textures.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "fuzz/support/temp_folder.hpp"
#include "render/textures/preloaded_textures.hpp"
#include "render_base/texture_bank.hpp"
#include "render_base/texture_names.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string name = text.substr(0, text.find('\0'));
  AnimatedFrameIndex(name.c_str());
  std::string prefix;
  std::string suffix;
  const int number = SplitFrameName(name.c_str(), prefix, suffix);
  if (number >= 0) FrameName(prefix, number, suffix);
  LoadTextureByName(name.c_str());

  // The mask as a configuration string: quotes and line ends would end it early.
  std::string mask;
  for (char c : name) {
    if (c != '"' && c != '\n' && c != '\r') mask += c;
  }
  static const std::string path = fuzz_support::ProcessTempFolder().File("config.cpp");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fprintf(f, "class CfgCoreData { maskTextureFlare = \"%s\"; textureHalf = \"%s\"; };\n", mask.c_str(), mask.c_str());
  std::fclose(f);
  MainConfig().Clear();
  if (MainConfig().Parse(path.c_str()) == 0) PreloadTextures(true);
  ReleasePreloaded();
  MainConfig().Clear();
  ClearTextureBank();
  return 0;
}
