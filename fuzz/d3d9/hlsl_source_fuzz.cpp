// Compiles an arbitrary HLSL source with arbitrary include files, read as the engine reads its
// shader sources: the main file through QOStrStreamDataPrefixedLine and every #include through
// HLSLInclude, from a source folder "ShaderSources_3_0" (and, for "..\" names, its parent) made
// in the process's temporary folder; then through the compiler to SPIR-V and its GLSL check.
//
// The input is text: a first line "<entry> <profile>", the main source, then any number of
// files, each starting with a line "//@file <name>" (a name of letters, digits, '_' and '.',
// optionally after "..\"). A compile ends with byte code or a failure, whatever the files say,
// and includes that include themselves end at the compiler's include depth.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/shader_sources.hpp"
#include "fuzz/support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

class SilentFrameFunctions : public AppFrameFunctions {};

bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > 40 || name == "." || name == "..") return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return false;
  return true;
}

void Write(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const fs::path root = fuzz_support::ProcessTempFolder().File("renderer");
  static const fs::path sources = root / "ShaderSources_3_0";
  static const std::string recorded = (root / "engdd9.cpp").string();
  static const bool started = [] {
    InitShaderSourcePaths(recorded.c_str());
    return true;
  }();
  (void)started;

  // A fresh folder: no file of an earlier input is found.
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::create_directories(sources);

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t at = input.find('\n');
  if (at == std::string_view::npos) return 0;
  const std::string_view header = input.substr(0, at);
  const size_t space = header.find(' ');
  if (space == std::string_view::npos) return 0;
  const std::string entry(header.substr(0, space));
  const std::string profile(header.substr(space + 1));
  ++at;

  static constexpr std::string_view kMarker = "//@file ";
  fs::path file = sources / "main.hlsl";
  while (true) {
    size_t next = input.find(kMarker, at);
    while (next != std::string_view::npos && next > 0 && input[next - 1] != '\n') next = input.find(kMarker, next + 1);
    const std::string_view text = input.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
    if (!file.empty()) Write(file, text);
    if (next == std::string_view::npos) break;
    const size_t nameStart = next + kMarker.size();
    const size_t lineEnd = input.find('\n', nameStart);
    std::string_view name = input.substr(nameStart, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                                      : lineEnd - nameStart);
    at = lineEnd == std::string_view::npos ? input.size() : lineEnd + 1;
    const bool parent = name.substr(0, 3) == "..\\";
    if (parent) name.remove_prefix(3);
    file = ValidName(name) ? (parent ? root : sources) / std::string(name) : fs::path();
  }

  QOStrStreamDataPrefixedLine source(RStringCT((std::string(ShaderSourceFolder()) + "main.hlsl").c_str()));
  ShaderDefines defines;
  AddShaderModelDefines(defines, true);
  HLSLInclude include;
  CompiledShader out;
  const platform::gpu::Result r =
      CompileShaderCached(source, defines.Data(), &include, entry.c_str(), profile.c_str(), 0, out);
  if (platform::gpu::Failed(r) == static_cast<bool>(out.code)) std::abort();
  return 0;
}
