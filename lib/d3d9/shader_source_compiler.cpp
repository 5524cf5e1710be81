/*
 * Keeps one source text per shader file name and passes requests for that file to
 * CompileShaderCached with the shared include handler.
 */
#include "d3d9/shader_source_compiler.hpp"

#include "d3d9/shader_sources.hpp"

namespace gpu = platform::gpu;

CachedShaderCompiler::CachedShaderCompiler(gpu::ShaderInclude* include) : include_(include) {}

CachedShaderCompiler::~CachedShaderCompiler() = default;

gpu::Result CachedShaderCompiler::Compile(const char* fileName, const gpu::D3DXMACRO* defines, const char* entry,
                                          const char* profile, uint32_t flags, gpu::ComRef<gpu::Buffer>& code,
                                          gpu::ComRef<gpu::Buffer>& errors) {
  code.Reset();
  errors.Reset();
  // The lookup inserts an empty slot for a new name, filled right below. Later requests with other
  // defines or entries reuse the same text.
  std::unique_ptr<QOStrStreamDataPrefixedLine>& source = sources_[fileName];
  if (!source) source = std::make_unique<QOStrStreamDataPrefixedLine>(RStringCT(ShaderSourceFolder(), fileName));
  CompiledShader out;
  const gpu::Result r = CompileShaderCached(*source, defines, include_, entry, profile, flags, out);
  code = out.code;
  errors = out.errors;
  return r;
}
