// Reads arbitrary bytes as the main configuration and up to 16 add-on configurations (sections
// separated by a line "--"; the first is the main configuration with its preload list) and
// orders and merges the add-ons by their "requiredAddons". The order ends for any requirement
// graph: a cycle is reported (the fatal handler returns here) and nothing is merged.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/addon_loading.hpp"
#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

constexpr size_t kMaxAddons = 16;

bool Parse(const std::string& text, const std::string& name, ParamFile& file) {
  QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
  QIPreprocessedStream in(&source);
  in.SetSourceLocation(RStringCT(name.c_str()), 1);
  file.SetName(name.c_str());
  return file.ParseStream(in) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> sections;
  size_t start = 0;
  while (sections.size() <= kMaxAddons) {
    const size_t cut = input.find("\n--\n", start);
    sections.push_back(input.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    if (cut == std::string::npos) break;
    start = cut + 4;
  }
  MainConfig().Clear();
  ParamFile main;
  if (Parse(sections[0], "config.cpp", main)) MainConfig().Update(main, true, false);
  AddonConfigList().clear();
  for (size_t i = 1; i < sections.size(); ++i) {
    auto file = std::make_unique<ParamFile>();
    const std::string name = "addon" + std::to_string(i) + "\\config.cpp";
    if (!Parse(sections[i], name, *file)) continue;
    AddonConfigList().push_back(AddonConfig{std::move(file), "addon" + std::to_string(i)});
  }
  OrderAndMergeAddons();
  if (!AddonConfigList().empty()) __builtin_trap();  // merged or dropped, never left behind
  MainConfig().Clear();
  return 0;
}
