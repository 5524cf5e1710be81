// Reads arbitrary bytes as shader byte code (as a shader cache file hands it over) and turns
// it into GLSL as the GL device does at shader creation. Byte code is refused or translated;
// a translated shader is a vertex or a pixel shader with its main function.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/shader_compiler.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint32_t> words(size / 4);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
  platform::gpu::ShaderStage stage;
  std::string glsl, messages;
  if (platform::gpu::TranslateSpirvToGlsl(words.data(), words.size(), &stage, &glsl, &messages) &&
      glsl.find("void main()") == std::string::npos)
    std::abort();
  return 0;
}
