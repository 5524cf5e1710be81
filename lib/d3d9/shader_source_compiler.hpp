#pragma once

// The compile requests of the vertex and pixel shader tables go through ShaderSourceCompiler:
// a source file of the shader folder (by its file name, "VS.hlsl"), the null-ended defines,
// the entry, the profile and the flags; the byte code and the compiler's messages come back
// in counted buffers the caller releases. The tables never read sources themselves, so the
// same requests can be answered from compiled sources or from a replayed cache.
//
// FolderShaderCompiler answers them by compiling the files of one folder through the device
// layer's compiler, with includes resolved in that folder. Each file's text is read once.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <string>

#include "platform/gpu/d3dx.hpp"

class ShaderSourceCompiler {
public:
  virtual ~ShaderSourceCompiler() = default;
  // `code` and `errors` are emptied first; on success `code` holds the byte code.
  virtual platform::gpu::Result Compile(const char* fileName, const platform::gpu::D3DXMACRO* defines,
                                        const char* entry, const char* profile, uint32_t flags,
                                        platform::gpu::ComRef<platform::gpu::Buffer>& code,
                                        platform::gpu::ComRef<platform::gpu::Buffer>& errors) = 0;
};

class FolderShaderCompiler final : public ShaderSourceCompiler {
public:
  // `folder` ends with a path separator.
  explicit FolderShaderCompiler(std::string folder);
  platform::gpu::Result Compile(const char* fileName, const platform::gpu::D3DXMACRO* defines, const char* entry,
                                const char* profile, uint32_t flags,
                                platform::gpu::ComRef<platform::gpu::Buffer>& code,
                                platform::gpu::ComRef<platform::gpu::Buffer>& errors) override;
  // Compile requests that reached the compiler.
  int Compiles() const { return compiles_; }

private:
  class Include;
  const std::string& Text(const std::string& fileName);
  std::string folder_;
  std::map<std::string, std::string> texts_;
  int compiles_ = 0;
};
