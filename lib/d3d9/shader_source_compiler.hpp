#pragma once

// The compile requests of the vertex and pixel shader tables go through ShaderSourceCompiler:
// a source file of the shader folder (by its file name, "VS.hlsl"), the null-ended defines,
// the entry, the profile and the flags; the byte code and the compiler's messages come back
// in counted buffers the caller releases. The tables never read sources themselves.
//
// CachedShaderCompiler is the engine's: every request goes to CompileShaderCached (answered
// from the open shader cache, else compiled from the source folder), with one source text per
// file for all requests of that file and the given include handler.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/gpu/d3dx.hpp"

class QOStrStreamDataPrefixedLine;

class ShaderSourceCompiler {
public:
  virtual ~ShaderSourceCompiler() = default;
  // `code` and `errors` are emptied first; on success `code` holds the byte code.
  virtual platform::gpu::Result Compile(const char* fileName, const platform::gpu::D3DXMACRO* defines,
                                        const char* entry, const char* profile, uint32_t flags,
                                        platform::gpu::ComRef<platform::gpu::Buffer>& code,
                                        platform::gpu::ComRef<platform::gpu::Buffer>& errors) = 0;
};

class CachedShaderCompiler final : public ShaderSourceCompiler {
public:
  // The source folder is the one InitShaderSourcePaths built (ShaderSourceFolder).
  explicit CachedShaderCompiler(platform::gpu::ShaderInclude* include);
  ~CachedShaderCompiler() override;
  platform::gpu::Result Compile(const char* fileName, const platform::gpu::D3DXMACRO* defines, const char* entry,
                                const char* profile, uint32_t flags,
                                platform::gpu::ComRef<platform::gpu::Buffer>& code,
                                platform::gpu::ComRef<platform::gpu::Buffer>& errors) override;

private:
  platform::gpu::ShaderInclude* include_;
  std::map<std::string, std::unique_ptr<QOStrStreamDataPrefixedLine>> sources_;
};
