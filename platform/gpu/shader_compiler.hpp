#pragma once

// Our HLSL (shader model 3 style: global constants bound to registers, sampler2D and tex2D)
// compiled by glslang to SPIR-V, and that SPIR-V turned into GLSL 4.50 by SPIRV-Cross for the
// OpenGL device. The SPIR-V is the "byte code" the renderer stores and hands to
// CreateVertexShader / CreatePixelShader.
//
// Conventions the translation fixes once:
// - Constants: one uniform block per stage ("VSConstants" at binding 0, "PSConstants" at
//   binding 1) laid out by register: float register cN at byte 16 N, integer register iN at
//   byte 16 (kIntRegisterBase + N), boolean register bN at byte 16 (kBoolRegisterBase + N)
//   (its first 32-bit word, 0 or 1). Constants name their register: one without is placed
//   where the compiler packs it, which no device call addresses.
// - Samplers: sN of a pixel shader is texture unit N; of a vertex shader unit 16 + N.
// - Vertex inputs: an attribute location per semantic (VertexInputLocation); the outputs of
//   the vertex shader and the inputs of the pixel shader: a location per semantic
//   (VaryingLocation); POSITION out of the vertex shader is the clip position; COLORn out of
//   the pixel shader is target n.
// - Pixel centres: the vertex shader's position is moved by the device's half-pixel offset
//   (uniform "sim_PixelOffset", clip-space units per pixel), so that pixels are addressed as
//   the renderer's shaders expect (centres on integer coordinates).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/device_types.hpp"

namespace platform::gpu {

constexpr uint32_t kFloatRegisterCount = 256;
constexpr uint32_t kIntRegisterBase = 256;
constexpr uint32_t kBoolRegisterBase = 272;
constexpr uint32_t kRegisterCount = 288;  // the block is kRegisterCount x 16 bytes

struct ShaderMacro {
  const char* Name;
  const char* Definition;
};

// Opens included files for the compiler; `Close` gets back what `Open` handed out.
class ShaderInclude {
public:
  virtual Result Open(uint32_t includeType, const char* fileName, const void* parentData, const void** data,
                      uint32_t* bytes) = 0;
  virtual Result Close(const void* data) = 0;

protected:
  ~ShaderInclude() = default;
};

enum class ShaderStage { Vertex, Pixel };

// Compiles `source` (profile "vs_*" or "ps_*") with the null-ended `defines`. On failure the
// result is E_FAIL and `messages` holds the compiler's text.
Result CompileHlslToSpirv(const char* source, size_t length, const ShaderMacro* defines, ShaderInclude* include,
                          const char* entry, const char* profile, uint32_t flags, std::vector<uint32_t>* spirv,
                          std::string* messages);

// GLSL 4.50 of a shader compiled above; false with `messages` on SPIR-V it cannot read. A pixel
// shader ends in the device's alpha test (uniforms `sim_AlphaFunc`, `sim_AlphaRef`) only where
// the text is compiled with `SIM_ALPHA_TEST` defined (a line after the version line).
bool TranslateSpirvToGlsl(const uint32_t* words, size_t count, ShaderStage* stage, std::string* glsl,
                          std::string* messages);

// The stage of the module's first entry point, read without translating (a device creates its
// shaders from cached byte code and translates only what it draws with). False for words that
// are not a whole SPIR-V module (magic, instruction lengths, ended by a function end) or whose
// entry point is neither a vertex nor a pixel shader; the translation still validates fully.
bool ReadSpirvShaderStage(const uint32_t* words, size_t count, ShaderStage* stage);

// -1 for a usage and index without a location.
int VertexInputLocation(uint8_t usage, uint8_t usageIndex);

}  // namespace platform::gpu
