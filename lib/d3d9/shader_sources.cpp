/*
 * Locates the HLSL sources, serves them to the compiler and answers compile requests from the open
 * shader cache where it can. InitShaderSourcePaths has to run before any compile, as the file
 * paths, the dependency lists and the include handler all build on the folder text it writes.
 * CompileShaderCached is where the parts meet: it tries the cache first and touches the source
 * text only on a miss. The first miss while reading closes the cache, so the rest of the group is
 * compiled.
 */
#include "d3d9/shader_sources.hpp"

#include <cstdio>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "d3d9/shader_cache.hpp"


// The build's record of the renderer's source file (renderer_source_path.cpp).
const char* RendererSourcePath();

namespace {

char gShaderSourceFolder[256] = "";
const char* gRecordedPath = nullptr;

bool IsSourcePathSeparator(char c) { return c == '\\' || c == '/'; }

// The cut points one past the last separator, so the separator stays in the folder: "D:\src\a.cpp"
// gives "D:\src\ShaderSources_3_0\".
void BuildSourceFolder(const char* recorded) {
  const char* cut = nullptr;
  for (const char* p = recorded; *p; ++p)
    if (IsSourcePathSeparator(*p)) cut = p + 1;
  // Reached only without a separator: "D:a.cpp" gives "D:ShaderSources_3_0\". Testing the first
  // character first keeps the read of the second inside the string.
  if (!cut && recorded[0] && recorded[1] == ':') cut = recorded + 2;
  if (!cut) {
    LogMessage("Unexpected file path");
    std::snprintf(gShaderSourceFolder, sizeof gShaderSourceFolder, ".\\ShaderSources_3_0\\");
    return;
  }
  const int folderLength = static_cast<int>(cut - recorded);
  std::snprintf(gShaderSourceFolder, sizeof gShaderSourceFolder, "%.*sShaderSources_3_0\\", folderLength, recorded);
}

RStringCT SourceFilePath(const char* name) { return RStringCT(gShaderSourceFolder, name); }

// Clearing first lets InitShaderSourcePaths run again for another folder without the old paths
// staying in the list.
void FillDependencyList(ShaderDependencyList& list, std::initializer_list<const RStringCT*> files) {
  list.Clear();
  for (const RStringCT* f : files) list.Add(*f);
  list.Realloc(list.Size());
}

}  // namespace

RStringCT FPShadersFile, PSFile, PSBasicFile, PSBasicSSSMFile, PSSRDefaultFile, PSSRnVidiaFile, PSThermalFile, VSFile,
    VSTerrainFile, VSTerrainGrassFile, VSSpriteFile, VSPointFile, VSWaterFile, VSShoreFile, VSShadowVolumeFile,
    VSCalmWaterFile, PSIncludeFile, VSIncludeFile, PSVSIncludeFile, CommonIncludeFile;

ShaderDependencyList PostProcessShaderDependencies;
ShaderDependencyList PixelShaderDependencies;
ShaderDependencyList VertexShaderDependencies;

const char* ShaderSourceFolder() { return gShaderSourceFolder; }

// Stores only the pointer. The folder and the paths change at the next InitShaderSourcePaths()
// call without an argument.
void SetRecordedRendererSourcePath(const char* path) { gRecordedPath = path; }

void InitShaderSourcePaths() { InitShaderSourcePaths(gRecordedPath ? gRecordedPath : RendererSourcePath()); }

void InitShaderSourcePaths(const char* recordedPath) {
  // A null path is handled as an empty one and so ends in the ".\ShaderSources_3_0\" fallback.
  BuildSourceFolder(recordedPath ? recordedPath : "");
  FPShadersFile = SourceFilePath("FPShaders.hlsl");
  PSFile = SourceFilePath("PS.hlsl");
  PSBasicFile = SourceFilePath("PSBasic.hlsl");
  PSBasicSSSMFile = SourceFilePath("PSBasicSSSM.hlsl");
  PSSRDefaultFile = SourceFilePath("PSSR_Default.hlsl");
  PSSRnVidiaFile = SourceFilePath("PSSR_nVidia.hlsl");
  PSThermalFile = SourceFilePath("PSThermal.hlsl");
  VSFile = SourceFilePath("VS.hlsl");
  VSTerrainFile = SourceFilePath("VSTerrain.hlsl");
  VSTerrainGrassFile = SourceFilePath("VSTerrainGrass.hlsl");
  VSSpriteFile = SourceFilePath("VSSprite.hlsl");
  VSPointFile = SourceFilePath("VSPoint.hlsl");
  VSWaterFile = SourceFilePath("VSWater.hlsl");
  VSShoreFile = SourceFilePath("VSShore.hlsl");
  VSShadowVolumeFile = SourceFilePath("VSShadowVolume.hlsl");
  VSCalmWaterFile = SourceFilePath("VSCalmWater.hlsl");
  PSIncludeFile = SourceFilePath("PS.h");
  VSIncludeFile = SourceFilePath("VS.h");
  PSVSIncludeFile = SourceFilePath("psvs.h");
  CommonIncludeFile = SourceFilePath("common.h");

  // The lists take the path values as they stand now, so they must be filled after the assignments
  // above.
  FillDependencyList(PostProcessShaderDependencies,
           {&FPShadersFile, &PSFile, &PSIncludeFile, &PSVSIncludeFile, &CommonIncludeFile});
  FillDependencyList(PixelShaderDependencies, {&PSFile, &PSIncludeFile, &PSBasicFile, &PSBasicSSSMFile, &PSSRDefaultFile,
                                     &PSSRnVidiaFile, &PSThermalFile, &PSVSIncludeFile, &CommonIncludeFile});
  FillDependencyList(VertexShaderDependencies,
           {&VSIncludeFile, &VSFile, &VSTerrainFile, &VSSpriteFile, &VSPointFile, &VSWaterFile, &VSShoreFile,
            &VSTerrainGrassFile, &VSShadowVolumeFile, &VSCalmWaterFile, &PSVSIncludeFile, &CommonIncludeFile});
}

// ---- Compiler input

const char* QOStrStreamDataPrefixedLine::GetData(uint32_t& length) {
  if (!built_) {
    // Set before the file is opened, so a missing file is not tried again: this object then keeps
    // returning the "#line" line alone.
    built_ = true;
    text_.WriteText("#line 1 \"");
    text_.WriteText(path_.CStr());
    text_.WriteText("\"\r\n");
    QIFStreamB in;
    in.OpenBankOrFile(path_.CStr());
    if (!in.fail()) in.CopyTo(text_);
  }
  length = text_.pcount();
  return text_.str();
}

void AddShaderModelDefines(ShaderDefines& defines, bool terminate) {
  defines.Add(platform::gpu::D3DXMACRO{"SHADER_MODEL", "0x300"});
  defines.Add(platform::gpu::D3DXMACRO{"SHADER_MODEL_NAME", "_3_0"});
  defines.Add(platform::gpu::D3DXMACRO{"_SM_3_0", "1"});
  // Without the null record the caller can append its own defines, and must then end the list
  // itself before compiling.
  if (terminate) defines.Add(platform::gpu::D3DXMACRO{nullptr, nullptr});
}

// On success the caller receives a block from new[] and gives it back through Close. The failure
// paths leave `data` and `bytes` untouched and free what they allocated.
platform::gpu::Result HLSLInclude::Open(uint32_t includeType, const char* fileName, const void* parentData, const void** data,
                         uint32_t* bytes) {
  char path[512];
  const char* folder = gShaderSourceFolder;
  if (fileName[0] == '.' && fileName[1] == '.' && fileName[2] == '\\') {
    // The folder's parent: the folder up to the separator before its own trailing one.
    int end = static_cast<int>(std::strlen(folder));
    if (end > 0 && IsSourcePathSeparator(folder[end - 1])) --end;
    while (end > 0 && !IsSourcePathSeparator(folder[end - 1])) --end;
    // Leaves out the parent's trailing separator because the name is appended from its own
    // backslash on. With the folder "D:\src\ShaderSources_3_0\", "..\x.h" becomes "D:\src" plus
    // "\x.h".
    const int keep = end > 0 ? end - 1 : 0;
    std::snprintf(path, sizeof path, "%.*s%s", keep, folder, fileName + 2);
  } else {
    std::snprintf(path, sizeof path, "%s%s", folder, fileName);
  }
  QIFStreamB in;
  in.OpenBankOrFile(path);
  if (in.fail()) {
    ReportMessage("Cannot open HLSL include %s", path);
    return platform::gpu::D3DXERR_INVALIDDATA;
  }
  const int64_t size = in.GetDataSize();
  // Bounds the size before the casts to 32 bits below, which would otherwise cut it short.
  if (size < 0 || size > 0x7FFFFFFF) return platform::gpu::D3DXERR_INVALIDDATA;
  auto* block = new char[size > 0 ? size_t(size) : 1];
  if (in.Read(block, static_cast<uint32_t>(size)) != static_cast<uint32_t>(size)) {
    delete[] block;
    return platform::gpu::D3DXERR_INVALIDDATA;
  }
  *data = block;
  *bytes = static_cast<uint32_t>(size);
  return platform::gpu::S_OK;
}

platform::gpu::Result HLSLInclude::Close(const void* data) {
  // Has to stay the counterpart of the new char[] in Open.
  delete[] static_cast<const char*>(data);
  return platform::gpu::S_OK;
}

// ---- The compile entry

namespace {
ShaderRequestCounts shaderRequests;
}  // namespace

ShaderRequestCounts GetShaderRequestCounts() { return shaderRequests; }

platform::gpu::Result CompileShaderCached(LazyLoadFile& source, const platform::gpu::D3DXMACRO* defines, platform::gpu::ShaderInclude* include,
                           const char* entry, const char* profile, uint32_t flags, CompiledShader& out) {
  static const char kFunction[] = "D3DXCompileShader";
  if (ShaderCache* cache = TheShaderCache; cache && cache->IsReading()) {
    platform::gpu::Buffer* code = nullptr;
    // The key stands before the code in a record, so CheckKey must come first. A wrong key or a
    // bad record both fall through to compiling.
    if (cache->CheckKey(kFunction, entry, profile) && cache->ReadShader(&code)) {
      out.code = platform::gpu::ComRef<platform::gpu::Buffer>::Adopt(code);
      out.errors.Reset();
      ++shaderRequests.replayed;
      return platform::gpu::S_OK;
    }
    // This and every later request of the group is compiled.
    if (cache->MayInvalidate()) cache->Invalidate();
    CloseShaderCache();
  }
  uint32_t length = 0;
  // Reached only when the cache did not answer, so a replayed request never opens its source file.
  const char* text = source.GetData(length);
  // Counts requests, not compiler runs: the second attempt below adds nothing, and a failed
  // compile is counted too.
  ++shaderRequests.compiled;
  out.code.Reset();
  out.errors.Reset();
  platform::gpu::Result r = platform::gpu::D3DXCompileShader(text, length, defines, include, entry, profile, flags, out.code.Out(),
                                              out.errors.Out(), nullptr);
  if (platform::gpu::Failed(r) && (flags & platform::gpu::D3DXSHADER_SKIPOPTIMIZATION)) {
    // Both buffers are emptied before the second attempt, so the messages handed back belong to
    // that attempt alone.
    out.code.Reset();
    out.errors.Reset();
    r = platform::gpu::D3DXCompileShader(text, length, defines, include, entry, profile,
                                         flags & ~platform::gpu::D3DXSHADER_SKIPOPTIMIZATION, out.code.Out(),
                                         out.errors.Out(), nullptr);
  }
  // A failed compile leaves before the cache is touched and adds no record.
  if (platform::gpu::Failed(r)) return r;
  if (ShaderCache* cache = TheShaderCache; cache && !cache->IsReading() && out.code) {
    // In writing mode CheckKey appends the key, so it has to come right before the code. The key
    // holds the function, entry and profile, not the flags, so a result of the second attempt is
    // recorded like any other.
    cache->CheckKey(kFunction, entry, profile);
    cache->WriteShader(out.code.Get());
  }
  return platform::gpu::S_OK;
}
