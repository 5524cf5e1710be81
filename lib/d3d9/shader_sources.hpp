#pragma once

// The renderer's HLSL sources and the one compile entry every shader of the renderer passes
// through.
//
// The sources live in the folder "ShaderSources_3_0" beside the renderer's own source file: the
// build records that file's path (SIM_RENDERER_SOURCE_PATH, an absolute path in the source tree)
// and lib/d3d9/ShaderSources_3_0 is a link to the repository's shaders/ folder. A machine
// without the source tree has no sources and replays the shader cache files (shader_cache.hpp).
//
// CompileShaderCached answers a request from the open shader cache when its next record is the
// request's, else compiles through the device layer's D3DXCompileShader (SPIR-V byte code) and
// appends the result to a cache open for writing. Defines are not part of a record's key: a
// cache is replayed in request order, so every caller issues its requests in a fixed order.
//
// Main thread only: the paths and lists are written once, before any compile, and only read
// afterwards.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/io/qo_stream.hpp"
#include "core/strings/rstring.hpp"
#include "platform/gpu/d3dx.hpp"

// ---- Source folder, files and the groups' dependency lists

// The folder of the sources: the recorded path cut after its last separator ("\" or "/"; or
// after a leading drive "X:"), followed by "ShaderSources_3_0\". A path without a file-name part
// logs "Unexpected file path" and gives ".\ShaderSources_3_0\".
const char* ShaderSourceFolder();

// The full paths, valid once InitShaderSourcePaths ran (empty before).
extern RStringCT FPShadersFile, PSFile, PSBasicFile, PSBasicSSSMFile, PSSRDefaultFile, PSSRnVidiaFile,
    PSThermalFile, VSFile, VSTerrainFile, VSTerrainGrassFile, VSSpriteFile, VSPointFile, VSWaterFile,
    VSShoreFile, VSShadowVolumeFile, VSCalmWaterFile, PSIncludeFile, VSIncludeFile, PSVSIncludeFile,
    CommonIncludeFile;

// The files a group's cache header covers, in header order.
using ShaderDependencyList = AutoArray<RStringCT>;
extern ShaderDependencyList PostProcessShaderDependencies;
extern ShaderDependencyList PixelShaderDependencies;
extern ShaderDependencyList VertexShaderDependencies;

// Builds the folder from the recorded path, the 20 file paths and the three lists.
void InitShaderSourcePaths();
// The recorded path InitShaderSourcePaths() uses in place of the build's (null: the build's).
// Tests point it at a folder of their own; the caller keeps the text alive.
void SetRecordedRendererSourcePath(const char* path);
// The same from another recorded path (a file path whose folder holds "ShaderSources_3_0").
void InitShaderSourcePaths(const char* recordedPath);

// ---- Compiler input

// A source text built on its first request.
class LazyLoadFile {
public:
  virtual ~LazyLoadFile() = default;
  // The text (not NUL-terminated) and its length in bytes.
  virtual const char* GetData(uint32_t& length) = 0;
};

// A source file with a first line "#line 1 "<path>"" and CR LF before its bytes, so that the
// compiler names the real file and line; a missing file contributes no bytes.
class QOStrStreamDataPrefixedLine : public LazyLoadFile {
public:
  explicit QOStrStreamDataPrefixedLine(RStringCT path) : path_(path) {}
  const char* GetData(uint32_t& length) override;

private:
  RStringCT path_;
  QOStrStream text_;
  bool built_ = false;
};

// The defines of one request: 16 records without the heap, ended by a record of two nulls.
using ShaderDefines = AutoArray<platform::gpu::D3DXMACRO, MemAllocLocal<platform::gpu::D3DXMACRO, 16>>;

// Appends "SHADER_MODEL" "0x300", "SHADER_MODEL_NAME" "_3_0", "_SM_3_0" "1" and, with
// `terminate`, the null record. The texts are static.
void AddShaderModelDefines(ShaderDefines& defines, bool terminate);

// Include files of the source folder: a name beginning with "..\" resolves in the folder's
// parent. Stateless; the engine passes one to every compile.
class HLSLInclude : public platform::gpu::ShaderInclude {
public:
  platform::gpu::Result Open(uint32_t includeType, const char* fileName, const void* parentData, const void** data,
                             uint32_t* bytes) override;
  platform::gpu::Result Close(const void* data) override;
};

// ---- The compile entry

// What a compile hands back; the caller releases both (right after creating its shader).
struct CompiledShader {
  platform::gpu::ComRef<platform::gpu::Buffer> code;
  platform::gpu::ComRef<platform::gpu::Buffer> errors;
};

// `defines` is null-terminated. On failure the compiler's HRESULT, with its messages in
// `out.errors` when it produced any. A failing compile with D3DXSHADER_SKIPOPTIMIZATION is
// tried once more without that flag.
platform::gpu::Result CompileShaderCached(LazyLoadFile& source, const platform::gpu::D3DXMACRO* defines,
                                          platform::gpu::ShaderInclude* include, const char* entry,
                                          const char* profile, uint32_t flags, CompiledShader& out);

// What CompileShaderCached did since the start of the process: requests it compiled (the open
// cache did not answer them) and requests the open cache answered.
struct ShaderRequestCounts {
  uint32_t compiled = 0;
  uint32_t replayed = 0;
};
ShaderRequestCounts GetShaderRequestCounts();
