// Reads arbitrary bytes as the product file of a data folder: an even first byte makes it
// "dta/product.cpp" (configuration text), an odd one "dta/product.bin" (binarized). Whatever it
// holds, the reader answers settings that are texts of their own.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/product_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "fuzz_folder.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size == 0) return 0;
  static const std::string root = [] {
    const std::string folder = fuzz_support::Folder() + "/product";
    std::system(("mkdir -p '" + folder + "/dta'").c_str());
    return folder;
  }();
  const bool binarized = (data[0] & 1) != 0;
  std::remove((root + "/dta/product.cpp").c_str());
  std::remove((root + "/dta/product.bin").c_str());
  fuzz_support::WriteFile(root + (binarized ? "/dta/product.bin" : "/dta/product.cpp"), data + 1, size - 1);
  const ProductFileResult result = FindAndReadProductFile(root, std::string());
  if (!result.found) __builtin_trap();
  // Each setting is a whole text (no embedded terminator cut short by a copy).
  for (const std::string* text : {&result.settings.profilePathDefault, &result.settings.profilePathCommon,
                                  &result.settings.extensionSave, &result.settings.extensionAddon}) {
    if (text->find('\0') != std::string::npos) __builtin_trap();
  }
  return 0;
}
