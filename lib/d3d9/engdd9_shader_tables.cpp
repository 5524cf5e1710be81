// The engine's vertex and pixel shader tables: created through the cached compile entry with
// the engine's include handler and profiles, released with the device objects.

#include "d3d9/engdd9.hpp"
#include "d3d9/pixel_shaders.hpp"
#include "d3d9/shader_source_compiler.hpp"
#include "d3d9/vertex_shaders.hpp"

namespace {
// An empty profile gives the fallback, so shaders can be compiled before SelectShaderModel has set
// one. The pointer returned may belong to the profile string and lasts only while that string is
// unchanged.
const char* ProfileOr(const RStringCT& profile, const char* fallback) {
  return *profile.CStr() ? profile.CStr() : fallback;
}
}  // namespace

// Both ends of the range are included: the full group passes 0 and kPixelShaderIds - 1. The
// compiler is a local object, so the table must not keep it after Create.
void EngineDD9::CreatePixelShaders(int technique, int first, int last) {
  CachedShaderCompiler compiler(&hlslInclude_);
  pixelShaderTables_->Create(device_.Get(), compiler, technique, first, last, ProfileOr(pixelShaderProfile_, "ps_3_0"));
}

void EngineDD9::CreateVertexShaders() {
  CachedShaderCompiler compiler(&hlslInclude_);
  vertexShaderTables_->Create(device_.Get(), compiler, ProfileOr(vertexShaderProfile_, "vs_3_0"));
}

bool EngineDD9::CreateVertexDeclarations() { return vertexShaderTables_->CreateDeclarations(device_.Get()); }

void EngineDD9::ReleasePixelShaders() { pixelShaderTables_->Release(); }

void EngineDD9::ReleaseVertexShaders() { vertexShaderTables_->Release(); }

void EngineDD9::ReleaseVertexDeclarations() { vertexShaderTables_->ReleaseDeclarations(); }

// GenerateShaders calls this before it builds its groups. The vertex side goes through
// ForgetVertexShaders, not directly to the table.
void EngineDD9::ForgetShaderTables() {
  pixelShaderTables_->Forget();
  ForgetVertexShaders();
}

VertexShaderSelection EngineDD9::SelectVertexShader(const VertexShaderDrawInputs& inputs) const {
  return vertexShaderTables_->Select(inputs);
}

PixelShaderSelection EngineDD9::SelectPixelShader(const PixelShaderDrawInputs& inputs) const {
  return pixelShaderTables_->Select(inputs);
}
