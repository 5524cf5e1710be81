// Our shader sources (shaders/ of the source tree, the renderer's source folder) compiled through
// the engine's compile entry and the device layer for every request the vertex and pixel shader
// tables make, and every shader drawn with on the GL
// device (EGL without a surface, Mesa's software driver), which links it into a program.
//
// The requests are split into slices (one vertex shader pool, the other vertex shaders, the
// pixel shaders of one shadow-buffer technique), one test each, so that the test shards share
// the work; the tables make all their requests and only those of the slice get a shader (the
// rest fail without a message, which leaves their slots empty).
//
// The build's generate run already compiled every request of the group, in the tables' order,
// into its shader cache (SIM_SHADER_CACHE_DIR): a slice whose group cache was written from these
// very sources (the header's file sizes and checksums match) takes each request's code from the
// record in the same place, and compiles from the source only the requests after the first
// record that is missing or keyed otherwise (all of them when there is no such cache, as for
// the nVidia technique's pixel shaders). Every shader is still linked and drawn here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/io/qo_stream.hpp"
#include "d3d9/pixel_shaders.hpp"
#include "d3d9/shader_cache.hpp"
#include "d3d9/shader_source_compiler.hpp"
#include "d3d9/shader_sources.hpp"
#include "d3d9/special_constants.hpp"
#include "d3d9/vertex_shaders.hpp"
#include "model/materials/material_enums.hpp"
#include "platform/gpu/gl_device.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace shader_sources_testing {

using namespace platform::gpu;
using platform::gpu::Buffer;

// The group's cache of the build's generate run ("VSShaders_Def", "PSShaders_Def"), open for
// reading; null when it is missing or was written from other sources than ours.
std::unique_ptr<ShaderCache> OpenGeneratedCache(const ShaderDependencyList& files, const char* name) {
  const std::filesystem::path path = std::filesystem::path(SIM_SHADER_CACHE_DIR) / (std::string(name) + ".shdc");
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return nullptr;
  QOStrStream expected;
  if (!WriteShaderCacheHeader(files, expected, true)) return nullptr;
  std::string header(expected.pcount(), '\0');
  std::ifstream in(path, std::ios::binary);
  if (!in.read(header.data(), std::streamsize(header.size())) ||
      std::memcmp(header.data(), expected.str(), header.size()) != 0)
    return nullptr;
  auto cache = std::make_unique<ShaderCache>();
  const std::string folder = std::string(SIM_SHADER_CACHE_DIR) + "/";
  if (!cache->Open(files, RStringCT(name), RStringCT(folder.c_str()), false) || !cache->IsReading()) return nullptr;
  return cache;
}

class SliceCompiler final : public ShaderSourceCompiler {
public:
  // Requests of `file` whose defines contain `define` ("" for all) get a shader: from `cache`
  // (the group's records in request order, may be null) while its records follow the requests,
  // else compiled from the source.
  SliceCompiler(std::vector<std::string> files, std::string define, std::unique_ptr<ShaderCache> cache = nullptr)
      : folder_(&include_), files_(std::move(files)), define_(std::move(define)), cache_(std::move(cache)) {}
  Result Compile(const char* fileName, const D3DXMACRO* defines, const char* entry, const char* profile,
                 uint32_t flags, ComRef<Buffer>& code, ComRef<Buffer>& errors) override {
    code.Reset();
    errors.Reset();
    bool inSlice = false;
    for (const auto& f : files_) inSlice |= f == fileName;
    std::string key = entry;
    for (const D3DXMACRO* d = defines; d && d->Name; ++d) key += std::string(" ") + d->Name + "=" + d->Definition;
    if (inSlice && !define_.empty()) {
      inSlice = false;
      for (const D3DXMACRO* d = defines; d && d->Name; ++d) inSlice |= define_ == std::string(d->Name) + "=" + d->Definition;
    }
    // A request refused before comes again where the generate run's tables found the shader
    // they had made (the vertex tables ask once per entry and defines): it has no record.
    if (refused_.count(key)) return E_FAIL;
    // Every other request of the group moves through the records, in the slice or not.
    ComRef<Buffer> recorded;
    if (cache_ && !(cache_->CheckKey("D3DXCompileShader", entry, profile) && cache_->ReadShader(recorded.Out())))
      cache_.reset();
    if (!inSlice) {
      refused_.insert(key);
      return E_FAIL;
    }
    ++compiled;
    if (recorded) {
      ++replayed;
      code = std::move(recorded);
      return S_OK;
    }
    return folder_.Compile(fileName, defines, entry, profile, flags, code, errors);
  }
  // Requests of the slice; those of them answered from the cache.
  int compiled = 0;
  int replayed = 0;

private:
  HLSLInclude include_;
  CachedShaderCompiler folder_;
  std::vector<std::string> files_;
  std::string define_;
  std::unique_ptr<ShaderCache> cache_;
  // Requests refused so far (entry and defines): the slice's own get their shader the first time.
  std::set<std::string> refused_;
};

class ShaderSourcesGLTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The build's source folder: lib/d3d9/ShaderSources_3_0, which is shaders/.
    SetRecordedRendererSourcePath(nullptr);
    InitShaderSourcePaths();
    ForgetVertexShaders();
    d3d_ = ComRef<GLDirect3D>::Adopt(CreateGLDirect3D());
    PresentParameters pp;
    pp.BackBufferWidth = 8;
    pp.BackBufferHeight = 8;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.EnableAutoDepthStencil = true;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, device_.Out()), D3D_OK)
        << "no GL context (EGL surfaceless with Mesa's llvmpipe is expected)";
    ASSERT_TRUE(declarations_.Create(device_.Get()));
  }
  void TearDown() override {
    if (device_) {
      device_->SetVertexShader(nullptr);
      device_->SetPixelShader(nullptr);
      device_->SetVertexDeclaration(nullptr);
    }
    ForgetVertexShaders();
  }

  // No compiler text, no fatal error and no refused shader were reported.
  void ExpectNoMessages() {
    for (const auto& line : frames_.Reports()) ADD_FAILURE() << line;
    for (const auto& line : frames_.Errors()) ADD_FAILURE() << line;
    for (const auto& line : frames_.Logs()) ADD_FAILURE() << line;
  }

  // One triangle with the shaders; D3D_OK only when their program linked.
  Result Draw(VertexShader* vs, PixelShader* ps) {
    const float vertices[3][10] = {};
    device_->SetVertexDeclaration(declarations_.Get2D());
    device_->SetVertexShader(vs);
    device_->SetPixelShader(ps);
    return device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 40);
  }

  // Compiles one shader of the other stage to pair with.
  template <class T>
  ComRef<T> Partner(const char* file, const char* entry, const char* profile) {
    HLSLInclude include;
    CachedShaderCompiler compiler(&include);
    const D3DXMACRO defines[] = {{"SHADER_MODEL", "0x300"}, {"PRGDEFRenderingMode", "0"}, {nullptr, nullptr}};
    ComRef<Buffer> code, errors;
    EXPECT_EQ(compiler.Compile(file, defines, entry, profile, 0, code, errors), S_OK);
    ComRef<T> out;
    if (!code) return out;
    const auto* words = static_cast<const uint32_t*>(code->GetBufferPointer());
    if constexpr (std::is_same_v<T, VertexShader>) device_->CreateVertexShader(words, code->GetBufferSize(), out.Out());
    else device_->CreatePixelShader(words, code->GetBufferSize(), out.Out());
    return out;
  }

  ComRef<GLDirect3D> d3d_;
  ComRef<Device> device_;
  VertexDeclarationTable declarations_;
  test_support::RecordingFrameFunctions frames_;
};

class PoolSliceTest : public ShaderSourcesGLTest, public ::testing::WithParamInterface<int> {};

TEST_P(PoolSliceTest, CompilesAndLinks) {
  const int p = GetParam();
  SliceCompiler compiler({"VS.hlsl"}, std::string("PRGDEFName=") + FindEnumName(GetVertexShaderPoolNames(), p).CStr(),
                         OpenGeneratedCache(VertexShaderDependencies, "VSShaders_Def"));
  VertexShaderTables vs;
  vs.Create(device_.Get(), compiler, "vs_3_0");
  ExpectNoMessages();
  const bool through = p == 4 || p == 9 || p == 10 || p == 11;
  // With the local-light forms of main lights 0 and 1 in modes 0, 3 and 4.
  EXPECT_EQ(compiler.compiled, through ? 40 + 12 : 120 + 36);
  RecordProperty("replayed", compiler.replayed);
  const ComRef<PixelShader> ps = Partner<PixelShader>("PSBasic.hlsl", "PSNormalMap", "ps_3_0");
  ASSERT_TRUE(ps);
  for (int uv = 0; uv < 2; uv++)
    for (int light = 0; light < 4; light++)
      for (int mode = 0; mode < 5; mode++)
        for (int si = 0; si < 3; si++) {
          if (through && (uv == 1 || si == 1)) continue;
          VertexShader* s = vs.Pool(VertexShaderPoolSlot(p, uv, light, mode, si));
          ASSERT_NE(s, nullptr) << uv << " " << light << " " << mode << " " << si;
          EXPECT_EQ(Draw(s, ps.Get()), D3D_OK) << uv << " " << light << " " << mode << " " << si;
          if (!VertexShaderHasLocalLightForm(light, mode)) continue;
          VertexShader* local = vs.PoolLocalLights(VertexShaderPoolSlot(p, uv, light, mode, si));
          ASSERT_NE(local, nullptr) << uv << " " << light << " " << mode << " " << si;
          EXPECT_EQ(Draw(local, ps.Get()), D3D_OK) << "local lights " << uv << " " << light << " " << mode << " " << si;
        }
}

INSTANTIATE_TEST_SUITE_P(EveryPool, PoolSliceTest, ::testing::Range(0, kVertexShaderPools));

TEST_F(ShaderSourcesGLTest, SpecialVertexShadersCompileAndLink) {
  SliceCompiler compiler({"VSTerrain.hlsl", "VSTerrainGrass.hlsl", "VSSprite.hlsl", "VSPoint.hlsl", "VSWater.hlsl",
                          "VSShore.hlsl", "VSShadowVolume.hlsl", "VSCalmWater.hlsl", "FPShaders.hlsl"},
                         "", OpenGeneratedCache(VertexShaderDependencies, "VSShaders_Def"));
  VertexShaderTables vs;
  vs.Create(device_.Get(), compiler, "vs_3_0");
  ExpectNoMessages();
  EXPECT_EQ(compiler.compiled, 5 + 5 + 4 + 3 + 1 + 1 + 3 + 3);
  RecordProperty("replayed", compiler.replayed);
  std::vector<VertexShader*> all;
  for (int i = 0; i < 5; i++) all.push_back(vs.Terrain(i)), all.push_back(vs.TerrainGrass(i));
  for (int i = 0; i < 6; i++) all.push_back(vs.Special(i));
  for (int i = 0; i < 3; i++) all.push_back(vs.ShadowVolume(i));
  all.push_back(vs.NonTL());
  for (int mode : {0, 3, 4}) all.push_back(vs.TerrainLocalLights(mode)), all.push_back(vs.TerrainGrassLocalLights(mode));
  const ComRef<PixelShader> ps = Partner<PixelShader>("PSBasic.hlsl", "PSNormalMap", "ps_3_0");
  ASSERT_TRUE(ps);
  for (size_t i = 0; i < all.size(); i++) {
    ASSERT_NE(all[i], nullptr) << i;
    EXPECT_EQ(Draw(all[i], ps.Get()), D3D_OK) << i;
  }
}

class PixelSliceTest : public ShaderSourcesGLTest, public ::testing::WithParamInterface<int> {};

// Technique 0 (and every technique but 1) takes the "_Default" entries, technique 1 "_nVidia".
TEST_P(PixelSliceTest, CompilesAndLinks) {
  const int technique = GetParam();
  SliceCompiler compiler({"PSBasic.hlsl", "PSBasicSSSM.hlsl", "PSSR_Default.hlsl", "PSSR_nVidia.hlsl", "PSThermal.hlsl",
                          "PS.hlsl"},
                         "", OpenGeneratedCache(PixelShaderDependencies, MakeShaderCacheName(technique, "PS").CStr()));
  PixelShaderTables ps;
  ps.Create(device_.Get(), compiler, technique, 0, 121, "ps_3_0");
  ExpectNoMessages();
  EXPECT_EQ(compiler.compiled, ps.ListSize());
  RecordProperty("replayed", compiler.replayed);
  const ComRef<VertexShader> vs = Partner<VertexShader>("VSTerrain.hlsl", "VSTerrain", "vs_3_0");
  ASSERT_TRUE(vs);
  std::set<PixelShader*> distinct;
  for (int t = 0; t < kPixelShaderIds; t++)
    for (int v = 0; v < kPixelShaderVariants; v++) {
      if (!*PixelShaderEntryName(t, v)) continue;
      EXPECT_NE(ps.Get(t, v), nullptr) << PixelShaderEntryName(t, v) << " " << v;
      if (ps.Get(t, v) && distinct.insert(ps.Get(t, v)).second) {
        EXPECT_EQ(Draw(vs.Get(), ps.Get(t, v)), D3D_OK) << PixelShaderEntryName(t, v) << " " << v;
      }
    }
  // The local-light forms of the basic, SSSM and SR variants, for the ids that have them.
  for (int t = 0; t < kPixelShaderIds; t++)
    for (int v = 0; v < kPixelShaderVariants; v++) {
      const bool has = PixelShaderHasLocalLightForm(t) && v <= PSVSR;
      EXPECT_EQ(ps.GetLocalLights(t, v) != nullptr, has) << PixelShaderEntryName(t, v) << " " << v;
      if (has && ps.GetLocalLights(t, v) && distinct.insert(ps.GetLocalLights(t, v)).second) {
        EXPECT_NE(ps.GetLocalLights(t, v), ps.Get(t, v));
        EXPECT_EQ(Draw(vs.Get(), ps.GetLocalLights(t, v)), D3D_OK) << PixelShaderLocalLightEntryName(t, v);
      }
    }
  EXPECT_EQ(int(distinct.size()), ps.ListSize());
}

INSTANTIATE_TEST_SUITE_P(BothTechniques, PixelSliceTest, ::testing::Values(0, 1));


// The mesh shaders take the buffer's packed coordinates raw (SHORT2, -32767..32767) and decode
// them through texture-generation stage 0 (c8, c9): with a UV range of 0.5..1 in u the quad
// across the screen samples only the right half of a four-texel row.
TEST_F(ShaderSourcesGLTest, MeshShadersDecodePackedCoordinatesThroughTheTextureGenerationRows) {
  HLSLInclude include;
  CachedShaderCompiler compiler(&include);
  const D3DXMACRO defines[] = {{"SHADER_MODEL", "0x300"},     {"PRGDEFName", "Basic"},
                               {"PRGDEFUVMapTex1", "TEXCOORD0"}, {"PRGDEFMainLight", "0"},
                               {"PRGDEFRenderingMode", "0"},    {"PRGDEFSkinning", "false"},
                               {"PRGDEFInstancing", "false"},   {nullptr, nullptr}};
  ComRef<Buffer> code, errors;
  ASSERT_EQ(compiler.Compile("VS.hlsl", defines, "VSShaderPool", "vs_3_0", 0, code, errors), S_OK)
      << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  ComRef<VertexShader> vs;
  ASSERT_EQ(device_->CreateVertexShader(static_cast<const uint32_t*>(code->GetBufferPointer()),
                                        code->GetBufferSize(), vs.Out()),
            D3D_OK);
  const ComRef<PixelShader> ps = Partner<PixelShader>("PSBasic.hlsl", "PSWhite", "ps_3_0");
  ASSERT_TRUE(ps);

  // Texels 0..3: red, green, blue, white.
  const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  ComRef<platform::gpu::Texture> sys, tex;
  ASSERT_EQ(device_->CreateTexture(4, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, sys.Out(), nullptr), D3D_OK);
  ASSERT_EQ(device_->CreateTexture(4, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, tex.Out(), nullptr), D3D_OK);
  LockedRect locked;
  ASSERT_EQ(sys->LockRect(0, &locked, nullptr, 0), D3D_OK);
  std::memcpy(locked.pBits, texels, sizeof texels);
  sys->UnlockRect(0);
  ASSERT_EQ(device_->UpdateTexture(sys.Get(), tex.Get()), D3D_OK);

  // Identity object-to-view and projection: the positions are clip positions.
  const float transform[7][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0},
                                 {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  device_->SetVertexShaderConstantF(0, transform[0], 7);
  // The decode of u range 0.5..1 and v range 0..1: scale = range / 65534, offset = min + range / 2.
  const float uMin = 0.5f, uRange = 0.5f, vMin = 0.0f, vRange = 1.0f;
  const float rows[2][4] = {{uRange / 65534, 0, 0, uMin + uRange / 2}, {0, vRange / 65534, 0, vMin + vRange / 2}};
  device_->SetVertexShaderConstantF(8, rows[0], 2);
  const float white[4] = {1, 1, 1, 1};
  device_->SetPixelShaderConstantF(8, white, 1);
  // The object colour and light factor the engine gives a single object by default.
  device_->SetVertexShaderConstantF(25, white, 1);
  device_->SetVertexShaderConstantF(38, white, 1);
  const int32_t off[2] = {0, 0};
  device_->SetVertexShaderConstantB(0, off, 2);

  struct Vertex {
    float x, y, z;
    uint32_t normal;
    int16_t u, v;
  };
  const uint32_t up = 0x00807F80u;
  // Across the screen in x; past its edges in y, beyond the rasteriser's half-pixel shift.
  const Vertex quad[4] = {{-1, 2, 0.5f, up, -32767, 0}, {1, 2, 0.5f, up, 32767, 0},
                          {-1, -2, 0.5f, up, -32767, 0}, {1, -2, 0.5f, up, 32767, 0}};
  device_->SetVertexDeclaration(declarations_.Get(VDBasic, DVPlain));
  device_->SetVertexShader(vs.Get());
  device_->SetPixelShader(ps.Get());
  device_->SetTexture(0, tex.Get());
  device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_ZENABLE, 0);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF123456u, 1.0f, 0);
  device_->BeginScene();
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
  device_->EndScene();
  device_->SetTexture(0, nullptr);

  ComRef<Surface> back, copy;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, back.Out()), D3D_OK);
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, copy.Out(), nullptr), D3D_OK);
  ASSERT_EQ(device_->GetRenderTargetData(back.Get(), copy.Get()), D3D_OK);
  ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      uint32_t p = 0;
      std::memcpy(&p, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
      // The left half of the screen decodes to u 0.5..0.75 (texel 2), the right half to 0.75..1.
      const uint32_t expected = x < 4 ? texels[2] : texels[3];
      EXPECT_EQ(p & 0xFFFFFFu, expected & 0xFFFFFFu) << x << "," << y;
    }
  copy->UnlockRect();
}
// The sea's vertex program reads what the water setup uploads: the wave heights and slopes
// at c46 (as the engine packs them from the scene's waves) and the time in seconds in c172.w.
// A band across the middle of the screen rises by the wave height a quarter period after the
// wave's trough has passed, and sinks by it three quarters on.
TEST_F(ShaderSourcesGLTest, SeaSurfaceRisesAndFallsWithTheUploadedTimeAndWaveHeight) {
  HLSLInclude include;
  CachedShaderCompiler compiler(&include);
  const D3DXMACRO defines[] = {{"SHADER_MODEL", "0x300"}, {nullptr, nullptr}};
  ComRef<Buffer> code, errors;
  ASSERT_EQ(compiler.Compile("VSWater.hlsl", defines, "VSWater", "vs_3_0", 0, code, errors), S_OK)
      << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  ComRef<VertexShader> vs;
  ASSERT_EQ(device_->CreateVertexShader(static_cast<const uint32_t*>(code->GetBufferPointer()),
                                        code->GetBufferSize(), vs.Out()),
            D3D_OK);
  const ComRef<PixelShader> ps = Partner<PixelShader>("PS.hlsl", "PSEmpty", "ps_3_0");  // black
  ASSERT_TRUE(ps);

  // Identity object-to-view and projection: the positions are clip positions.
  const float transform[7][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0},
                                 {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  device_->SetVertexShaderConstantF(0, transform[0], 7);
  const int32_t off[8] = {};
  device_->SetVertexShaderConstantB(0, off, 8);
  // One wave along x of frequency 0.04 per metre and height 0.5; none along z.
  const float waves[3] = {0.04f, 0.0f, 0.5f};
  const float parameters[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  Vector4 wave[4];
  WaterWaveConstants(waves, parameters, wave);
  device_->SetVertexShaderConstantF(46, &wave[0].x, 4);
  // Deep-water waves: the angular speed is the root of g x the wave number.
  const float omega = std::sqrt(9.81f * 6.2831853f * waves[0]);

  struct Vertex {
    float x, y, z;
    uint32_t normal;
    int16_t u, v;
  };
  const uint32_t up = 0x00807F80u;
  // Across the screen in x, clip y from -0.3 to 0.3 (no pixel centre on an edge); a height of
  // 0.5 moves it by two rows of eight.
  const Vertex band[4] = {{-1, 0.3f, 0.5f, up, 0, 0}, {1, 0.3f, 0.5f, up, 0, 0},
                          {-1, -0.3f, 0.5f, up, 0, 0}, {1, -0.3f, 0.5f, up, 0, 0}};
  device_->SetVertexDeclaration(declarations_.Get(VDBasic, DVPlain));
  device_->SetVertexShader(vs.Get());
  device_->SetPixelShader(ps.Get());
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_ZENABLE, 0);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);

  // The rows the band covers in the middle column when drawn at `seconds`.
  const auto coveredRows = [&](float seconds) {
    const float camera[4] = {0, 0, -10, seconds};
    device_->SetVertexShaderConstantF(172, camera, 1);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF123456u, 1.0f, 0);
    device_->BeginScene();
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, band, sizeof(Vertex)), D3D_OK);
    device_->EndScene();
    ComRef<Surface> back, copy;
    EXPECT_EQ(device_->GetBackBuffer(0, 0, back.Out()), D3D_OK);
    EXPECT_EQ(device_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, copy.Out(), nullptr),
              D3D_OK);
    EXPECT_EQ(device_->GetRenderTargetData(back.Get(), copy.Get()), D3D_OK);
    LockedRect locked;
    EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<int> rows;
    for (int y = 0; y < 8; y++) {
      uint32_t p = 0;
      std::memcpy(&p, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * 4, 4);
      if ((p & 0xFFFFFFu) == 0) rows.push_back(y);
    }
    copy->UnlockRect();
    return rows;
  };
  const float pi = 3.14159265f;
  const std::vector<int> raised = coveredRows(0.5f * pi / omega);
  const std::vector<int> lowered = coveredRows(1.5f * pi / omega);
  // A calm sea (no height) leaves the band where it is drawn.
  const float calm[3] = {0.04f, 0.0f, 0.0f};
  WaterWaveConstants(calm, parameters, wave);
  device_->SetVertexShaderConstantF(46, &wave[0].x, 4);
  const std::vector<int> still = coveredRows(0.5f * pi / omega);
  ASSERT_FALSE(still.empty());
  EXPECT_TRUE(still.front() >= 2 && still.back() <= 5) << still.front() << ".." << still.back();
  std::vector<int> up2, down2;
  for (int r : still) up2.push_back(r - 2), down2.push_back(r + 2);
  EXPECT_EQ(raised, up2);
  EXPECT_EQ(lowered, down2);
}

// A single object's mesh shader takes the object colour (c25) and light factor (c38) that the
// engine sets for it, as an instance takes its own: the sun's share of the lighting scales with
// the factor, the ambient share stays, and the colour tints the whole. A quad facing the sun
// (ambient 0.2, sun 0.6) under a white texture and the unlit white pixel shader shows the
// vertex lighting itself.
TEST_F(ShaderSourcesGLTest, SingleObjectMeshShaderTakesTheObjectColourAndLightFactor) {
  HLSLInclude include;
  CachedShaderCompiler compiler(&include);
  const D3DXMACRO defines[] = {{"SHADER_MODEL", "0x300"},     {"PRGDEFName", "Basic"},
                               {"PRGDEFUVMapTex1", "TEXCOORD0"}, {"PRGDEFMainLight", "1"},
                               {"PRGDEFRenderingMode", "0"},    {"PRGDEFSkinning", "false"},
                               {"PRGDEFInstancing", "false"},   {nullptr, nullptr}};
  ComRef<Buffer> code, errors;
  ASSERT_EQ(compiler.Compile("VS.hlsl", defines, "VSShaderPool", "vs_3_0", 0, code, errors), S_OK)
      << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  ComRef<VertexShader> vs;
  ASSERT_EQ(device_->CreateVertexShader(static_cast<const uint32_t*>(code->GetBufferPointer()),
                                        code->GetBufferSize(), vs.Out()),
            D3D_OK);
  const ComRef<PixelShader> ps = Partner<PixelShader>("PSBasic.hlsl", "PSWhite", "ps_3_0");
  ASSERT_TRUE(ps);
  ComRef<platform::gpu::Texture> sys, tex;
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, sys.Out(), nullptr), D3D_OK);
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, tex.Out(), nullptr), D3D_OK);
  LockedRect locked;
  ASSERT_EQ(sys->LockRect(0, &locked, nullptr, 0), D3D_OK);
  const uint32_t whiteTexel = 0xFFFFFFFFu;
  std::memcpy(locked.pBits, &whiteTexel, 4);
  sys->UnlockRect(0);
  ASSERT_EQ(device_->UpdateTexture(sys.Get(), tex.Get()), D3D_OK);

  // Identity object-to-view and projection; the texture generation passes the coordinates on.
  const float transform[7][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0},
                                 {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  device_->SetVertexShaderConstantF(0, transform[0], 7);
  const float rows[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  device_->SetVertexShaderConstantF(8, rows[0], 2);
  const float eye[4] = {0, 10, 0, 1}, ambient[4] = {0.2f, 0.2f, 0.2f, 1}, down[4] = {0, -1, 0, 0},
              sun[4] = {0.6f, 0.6f, 0.6f, 1}, specular[4] = {1, 0, 0, 0};
  device_->SetVertexShaderConstantF(7, eye, 1);
  device_->SetVertexShaderConstantF(24, ambient, 1);
  device_->SetVertexShaderConstantF(27, down, 1);
  device_->SetVertexShaderConstantF(28, sun, 1);
  device_->SetVertexShaderConstantF(31, specular, 1);
  const float white[4] = {1, 1, 1, 1};
  device_->SetPixelShaderConstantF(8, white, 1);
  const int32_t off[8] = {};
  device_->SetVertexShaderConstantB(0, off, 8);

  struct Vertex {
    float x, y, z;
    uint32_t normal;
    int16_t u, v;
  };
  // The packed normal (1 - 2 x the colour's r, g, b): straight up.
  const uint32_t up = 0x00800080u;
  const Vertex quad[4] = {{-1, 2, 0.5f, up, 0, 0}, {1, 2, 0.5f, up, 0, 0}, {-1, -2, 0.5f, up, 0, 0}, {1, -2, 0.5f, up, 0, 0}};
  device_->SetVertexDeclaration(declarations_.Get(VDBasic, DVPlain));
  device_->SetVertexShader(vs.Get());
  device_->SetPixelShader(ps.Get());
  device_->SetTexture(0, tex.Get());
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_ZENABLE, 0);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  ComRef<Surface> back, copy;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, back.Out()), D3D_OK);
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, copy.Out(), nullptr), D3D_OK);

  struct Case {
    float colour[4];
    float light;
    float expected;  // the red, green and blue level
  };
  const Case cases[] = {
      {{1, 1, 1, 1}, 1.0f, 0.8f},       // ambient + the whole sun
      {{1, 1, 1, 1}, 0.375f, 0.425f},   // ambient + 0.375 of the sun
      {{1, 1, 1, 1}, 0.0f, 0.2f},       // in full shadow: ambient only
      {{0.5f, 0.25f, 1, 1}, 1.0f, 0.0f},  // tinted: 0.4, 0.2, 0.8 (checked below)
  };
  for (const Case& c : cases) {
    device_->SetVertexShaderConstantF(25, c.colour, 1);
    const float light[4] = {c.light, c.light, c.light, c.light};
    device_->SetVertexShaderConstantF(38, light, 1);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF123456u, 1.0f, 0);
    device_->BeginScene();
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device_->EndScene();
    ASSERT_EQ(device_->GetRenderTargetData(back.Get(), copy.Get()), D3D_OK);
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t p = 0;
    std::memcpy(&p, static_cast<const uint8_t*>(locked.pBits) + 4 * locked.Pitch + 4 * 4, 4);
    copy->UnlockRect();
    const float r = float((p >> 16) & 0xFF) / 255, g = float((p >> 8) & 0xFF) / 255, b = float(p & 0xFF) / 255;
    const float tint = 0.8f;
    const float want[3] = {c.expected > 0 ? c.expected : tint * c.colour[0], c.expected > 0 ? c.expected : tint * c.colour[1],
                           c.expected > 0 ? c.expected : tint * c.colour[2]};
    EXPECT_NEAR(r, want[0], 0.01f) << "light " << c.light;
    EXPECT_NEAR(g, want[1], 0.01f) << "light " << c.light;
    EXPECT_NEAR(b, want[2], 0.01f) << "light " << c.light;
  }
  device_->SetTexture(0, nullptr);
}

// The highlight of a lit mesh is the sun's lit diffuse times the material's specular colour
// (c240), not the lit diffuse alone: a matt material (specular 0) under the "Normal" pixel shader
// shows ambient + sun and nothing more, however broad its highlight (power 1), where the lit
// diffuse added once more would wash it out towards white. A quad facing the sun and the eye
// (ambient 0.2, sun 0.4) under a white texture.
TEST_F(ShaderSourcesGLTest, MeshHighlightTakesTheMaterialsSpecularColour) {
  HLSLInclude include;
  CachedShaderCompiler compiler(&include);
  const D3DXMACRO defines[] = {{"SHADER_MODEL", "0x300"},     {"PRGDEFName", "Basic"},
                               {"PRGDEFUVMapTex1", "TEXCOORD0"}, {"PRGDEFMainLight", "1"},
                               {"PRGDEFRenderingMode", "0"},    {"PRGDEFSkinning", "false"},
                               {"PRGDEFInstancing", "false"},   {nullptr, nullptr}};
  ComRef<Buffer> code, errors;
  ASSERT_EQ(compiler.Compile("VS.hlsl", defines, "VSShaderPool", "vs_3_0", 0, code, errors), S_OK)
      << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  ComRef<VertexShader> vs;
  ASSERT_EQ(device_->CreateVertexShader(static_cast<const uint32_t*>(code->GetBufferPointer()),
                                        code->GetBufferSize(), vs.Out()),
            D3D_OK);
  // The pixel shader of the "Normal" materials: vertex lighting plus the vertex highlight.
  const ComRef<PixelShader> ps = Partner<PixelShader>("PSBasic.hlsl", "PSSpecularAlpha", "ps_3_0");
  ASSERT_TRUE(ps);
  ComRef<platform::gpu::Texture> sys, tex;
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, sys.Out(), nullptr), D3D_OK);
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, tex.Out(), nullptr), D3D_OK);
  LockedRect locked;
  ASSERT_EQ(sys->LockRect(0, &locked, nullptr, 0), D3D_OK);
  const uint32_t whiteTexel = 0xFFFFFFFFu;
  std::memcpy(locked.pBits, &whiteTexel, 4);
  sys->UnlockRect(0);
  ASSERT_EQ(device_->UpdateTexture(sys.Get(), tex.Get()), D3D_OK);

  const float transform[7][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0},
                                 {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  device_->SetVertexShaderConstantF(0, transform[0], 7);
  const float rows[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  device_->SetVertexShaderConstantF(8, rows[0], 2);
  // The eye straight above the quad, the sun straight down on it: the highlight is at its peak.
  const float eye[4] = {0, 1000, 0, 1}, ambient[4] = {0.2f, 0.2f, 0.2f, 1}, down[4] = {0, -1, 0, 0},
              sun[4] = {0.4f, 0.4f, 0.4f, 1}, power[4] = {1, 0, 0, 0}, white[4] = {1, 1, 1, 1};
  device_->SetVertexShaderConstantF(7, eye, 1);
  device_->SetVertexShaderConstantF(24, ambient, 1);
  device_->SetVertexShaderConstantF(25, white, 1);
  device_->SetVertexShaderConstantF(27, down, 1);
  device_->SetVertexShaderConstantF(28, sun, 1);
  device_->SetVertexShaderConstantF(31, power, 1);
  device_->SetVertexShaderConstantF(38, white, 1);
  device_->SetPixelShaderConstantF(8, white, 1);
  const int32_t off[8] = {};
  device_->SetVertexShaderConstantB(0, off, 8);

  struct Vertex {
    float x, y, z;
    uint32_t normal;
    int16_t u, v;
  };
  const uint32_t up = 0x00800080u;  // the packed normal straight up
  const Vertex quad[4] = {{-1, 2, 0.5f, up, 0, 0}, {1, 2, 0.5f, up, 0, 0}, {-1, -2, 0.5f, up, 0, 0}, {1, -2, 0.5f, up, 0, 0}};
  device_->SetVertexDeclaration(declarations_.Get(VDBasic, DVPlain));
  device_->SetVertexShader(vs.Get());
  device_->SetPixelShader(ps.Get());
  device_->SetTexture(0, tex.Get());
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_ZENABLE, 0);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  ComRef<Surface> back, copy;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, back.Out()), D3D_OK);
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, copy.Out(), nullptr), D3D_OK);

  struct Case {
    float highlight[4];  // c240: lit diffuse x the material's specular colour
    float expected[3];
  };
  const Case cases[] = {
      {{0, 0, 0, 1}, {0.6f, 0.6f, 0.6f}},            // matt: ambient + sun only
      {{0.3f, 0.1f, 0, 1}, {0.9f, 0.7f, 0.6f}},      // a reddish highlight on top
  };
  for (const Case& c : cases) {
    device_->SetVertexShaderConstantF(240, c.highlight, 1);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF123456u, 1.0f, 0);
    device_->BeginScene();
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device_->EndScene();
    ASSERT_EQ(device_->GetRenderTargetData(back.Get(), copy.Get()), D3D_OK);
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t p = 0;
    std::memcpy(&p, static_cast<const uint8_t*>(locked.pBits) + 4 * locked.Pitch + 4 * 4, 4);
    copy->UnlockRect();
    const float got[3] = {float((p >> 16) & 0xFF) / 255, float((p >> 8) & 0xFF) / 255, float(p & 0xFF) / 255};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.expected[k], 0.015f) << "highlight " << c.highlight[0] << " channel " << k;
  }
  device_->SetTexture(0, nullptr);
}

// The terrain, terrain-grass, sprite and point programs take the distance to the eye for their
// fog from c7, the eye in object space that every object draw sets, and not from c172, which
// their setups never upload and where calm water leaves its wave table. Each program draws a
// screen-filling quad 100.5 m from the eye, the fog ending at 200 m (factor 0.5) through the
// unlit white pixel shader and a black scene colour (the fog colour, PS c12), with c172 holding a
// point far off. The sprite quad also shows that sprites face the camera by c39.
TEST_F(ShaderSourcesGLTest, TerrainGrassSpriteAndPointFogByTheEyeInObjectSpace) {
  HLSLInclude include;
  CachedShaderCompiler compiler(&include);
  const D3DXMACRO defines[] = {{"SHADER_MODEL", "0x300"}, {"PRGDEFRenderingMode", "0"}, {nullptr, nullptr}};
  const auto compile = [&](const char* file, const char* entry) {
    ComRef<Buffer> code, errors;
    ComRef<VertexShader> vs;
    EXPECT_EQ(compiler.Compile(file, defines, entry, "vs_3_0", 0, code, errors), S_OK)
        << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    if (code)
      device_->CreateVertexShader(static_cast<const uint32_t*>(code->GetBufferPointer()), code->GetBufferSize(),
                                  vs.Out());
    return vs;
  };
  const ComRef<PixelShader> ps = Partner<PixelShader>("PSBasic.hlsl", "PSWhite", "ps_3_0");
  ASSERT_TRUE(ps);
  ComRef<platform::gpu::Texture> sys, tex;
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, sys.Out(), nullptr), D3D_OK);
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, tex.Out(), nullptr), D3D_OK);
  LockedRect locked;
  ASSERT_EQ(sys->LockRect(0, &locked, nullptr, 0), D3D_OK);
  const uint32_t whiteTexel = 0xFFFFFFFFu;
  std::memcpy(locked.pBits, &whiteTexel, 4);
  sys->UnlockRect(0);
  ASSERT_EQ(device_->UpdateTexture(sys.Get(), tex.Get()), D3D_OK);

  // Identity object-to-view and projection; the eye 100 m behind the screen.
  const float transform[7][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0},
                                 {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  device_->SetVertexShaderConstantF(0, transform[0], 7);
  // The terrain programs light by the sun alone (the quad's normals point into the ground, so
  // a light going up meets them head-on), the point takes its colour from c24.
  const float eye[4] = {0, 0, -100, 1}, ambient[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1},
              up[4] = {0, 1, 0, 0}, fog[4] = {0, 0, 200, 1.0f / 200}, farOff[4] = {0, 0, -10000, 5},
              white[4] = {1, 1, 1, 1};
  device_->SetVertexShaderConstantF(7, eye, 1);
  device_->SetVertexShaderConstantF(24, ambient, 1);
  device_->SetVertexShaderConstantF(27, up, 1);
  device_->SetVertexShaderConstantF(28, white, 1);
  device_->SetVertexShaderConstantF(31, fog, 1);
  device_->SetVertexShaderConstantF(172, farOff, 1);
  const float noFade[4] = {0, 0, 0, 0};
  device_->SetVertexShaderConstantF(34, noFade, 1);
  // Sprites face the camera by its view direction (c39); c40 and c41 hold a pool draw's
  // texture-coordinate flags, which no sprite setup replaces. Instance 0: centre and size,
  // colour, frame.
  const float view[4] = {0, 0, 1, 1}, uvSets[2][4] = {{0, 1, 0, 0}, {0, 0, 0, 0}};
  device_->SetVertexShaderConstantF(39, view, 1);
  device_->SetVertexShaderConstantF(40, uvSets[0], 2);
  const float sprite[3][4] = {{0, 0, 0.5f, 1}, {1, 1, 1, 1}, {0, 0, 1, 0}};
  device_->SetVertexShaderConstantF(46, sprite[0], 3);
  // Points: the render size and the projection's scales; the quad covers the middle pixels.
  const float pointScreen[4] = {8, 8, 1, 1};
  device_->SetVertexShaderConstantF(50, pointScreen, 1);
  const int32_t fogOnly[8] = {0, 1, 0, 0, 0, 0, 0, 0};  // b1: fog on, no fog alpha, no shadows
  device_->SetVertexShaderConstantB(0, fogOnly, 8);
  // As the engine uploads them: c0 the lit ambient of the main light (white here), c12 the scene
  // colour, which the fog blends to (black).
  device_->SetPixelShaderConstantF(0, white, 1);
  device_->SetPixelShaderConstantF(12, black, 1);
  device_->SetPixelShaderConstantF(8, white, 1);

  struct MeshVertex {
    float x, y, z;
    uint32_t normal;
    int16_t u, v;
  };
  const MeshVertex mesh[4] = {{-1, 1, 0.5f, 0x00800080u, 0, 0},
                              {1, 1, 0.5f, 0x00800080u, 0, 0},
                              {-1, -1, 0.5f, 0x00800080u, 0, 0},
                              {1, -1, 0.5f, 0x00800080u, 0, 0}};
  struct PointVertex {
    float x, y, z;
    int16_t u, v;
    uint32_t colour;
  };
  const PointVertex points[4] = {{0, 0, 0.5f, 0, 1, 0xFFFFFFFFu},
                                 {0, 0, 0.5f, 1, 1, 0xFFFFFFFFu},
                                 {0, 0, 0.5f, 0, 0, 0xFFFFFFFFu},
                                 {0, 0, 0.5f, 1, 0, 0xFFFFFFFFu}};
  // A corner code as a colour: red the corner's x, green its y, blue and alpha the instance.
  const uint32_t corners[4] = {0x0000FF00u, 0x00FFFF00u, 0x00000000u, 0x00FF0000u};

  struct Case {
    const char* file;
    const char* entry;
    VertexDeclaration* declaration;
    const void* vertices;
    unsigned stride;
  };
  const Case cases[] = {
      {"VSTerrain.hlsl", "VSTerrain", declarations_.Get(VDBasic, DVPlain), mesh, sizeof(MeshVertex)},
      {"VSTerrainGrass.hlsl", "VSTerrainGrass", declarations_.Get(VDBasic, DVPlain), mesh, sizeof(MeshVertex)},
      {"VSSprite.hlsl", "VSSprite", declarations_.Get(VDSprite, DVInstanced), corners, 4},
      {"VSPoint.hlsl", "VSPoint", declarations_.Get(VDPoint, DVPlain), points, sizeof(PointVertex)},
  };
  ComRef<Surface> back, copy;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, back.Out()), D3D_OK);
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, copy.Out(), nullptr), D3D_OK);
  device_->SetTexture(0, tex.Get());
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_ZENABLE, 0);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  for (const Case& c : cases) {
    const ComRef<VertexShader> vs = compile(c.file, c.entry);
    ASSERT_TRUE(vs) << c.entry;
    ASSERT_NE(c.declaration, nullptr) << c.entry;
    device_->SetVertexDeclaration(c.declaration);
    device_->SetVertexShader(vs.Get());
    device_->SetPixelShader(ps.Get());
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF123456u, 1.0f, 0);
    device_->BeginScene();
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, c.vertices, c.stride), D3D_OK) << c.entry;
    device_->EndScene();
    ASSERT_EQ(device_->GetRenderTargetData(back.Get(), copy.Get()), D3D_OK);
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t p = 0;
    std::memcpy(&p, static_cast<const uint8_t*>(locked.pBits) + 4 * locked.Pitch + 4 * 4, 4);
    copy->UnlockRect();
    // (200 - 100.51) / 200 at the corners.
    EXPECT_NEAR(float((p >> 16) & 0xFF) / 255, 0.497f, 0.02f) << c.entry << std::hex << " pixel " << p;
    EXPECT_NEAR(float(p & 0xFF) / 255, 0.497f, 0.02f) << c.entry << std::hex << " pixel " << p;
  }
  device_->SetTexture(0, nullptr);
}
}  // namespace shader_sources_testing

namespace shader_sources_testing {

// Grass and trees fade out between the fade start and end that c34 carries as the per-draw
// constants set it: (0, fog distance, fade end, 1 / (fade end - fade start)). A screen-filling
// grass quad 100.5 m from the eye is drawn unlit white and blended by its alpha over black.
TEST_F(ShaderSourcesGLTest, GrassFadesOutTowardsTheFadeEndOfTheDrawConstants) {
  HLSLInclude include;
  CachedShaderCompiler compiler(&include);
  const D3DXMACRO defines[] = {{"SHADER_MODEL", "0x300"},     {"PRGDEFName", "Grass"},
                               {"PRGDEFUVMapTex1", "TEXCOORD0"}, {"PRGDEFMainLight", "1"},
                               {"PRGDEFRenderingMode", "0"},    {"PRGDEFSkinning", "false"},
                               {"PRGDEFInstancing", "false"},   {nullptr, nullptr}};
  ComRef<Buffer> code, errors;
  ASSERT_EQ(compiler.Compile("VS.hlsl", defines, "VSShaderPool", "vs_3_0", 0, code, errors), S_OK)
      << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  ComRef<VertexShader> vs;
  ASSERT_EQ(device_->CreateVertexShader(static_cast<const uint32_t*>(code->GetBufferPointer()),
                                        code->GetBufferSize(), vs.Out()),
            D3D_OK);
  const ComRef<PixelShader> ps = Partner<PixelShader>("PSBasic.hlsl", "PSWhite", "ps_3_0");
  ASSERT_TRUE(ps);
  ComRef<platform::gpu::Texture> sys, tex;
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, sys.Out(), nullptr), D3D_OK);
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, tex.Out(), nullptr), D3D_OK);
  LockedRect locked;
  ASSERT_EQ(sys->LockRect(0, &locked, nullptr, 0), D3D_OK);
  const uint32_t whiteTexel = 0xFFFFFFFFu;
  std::memcpy(locked.pBits, &whiteTexel, 4);
  sys->UnlockRect(0);
  ASSERT_EQ(device_->UpdateTexture(sys.Get(), tex.Get()), D3D_OK);

  const float transform[7][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0},
                                 {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  device_->SetVertexShaderConstantF(0, transform[0], 7);
  const float rows[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  device_->SetVertexShaderConstantF(8, rows[0], 2);
  const float eye[4] = {0, 0, -100, 1}, white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1}, down[4] = {0, -1, 0, 0},
              noAlpha[4] = {0, 0, 1000, 0.001f};
  device_->SetVertexShaderConstantF(7, eye, 1);
  device_->SetVertexShaderConstantF(24, white, 1);
  device_->SetVertexShaderConstantF(25, white, 1);
  device_->SetVertexShaderConstantF(27, down, 1);
  device_->SetVertexShaderConstantF(28, black, 1);
  device_->SetVertexShaderConstantF(31, noAlpha, 1);
  device_->SetVertexShaderConstantF(38, white, 1);
  device_->SetPixelShaderConstantF(8, white, 1);
  const int32_t off[8] = {};
  device_->SetVertexShaderConstantB(0, off, 8);

  struct Vertex {
    float x, y, z;
    uint32_t normal;
    int16_t u, v;
  };
  const uint32_t up = 0x00800080u;
  const Vertex quad[4] = {{-1, 1, 0.5f, up, 0, 0}, {1, 1, 0.5f, up, 0, 0}, {-1, -1, 0.5f, up, 0, 0}, {1, -1, 0.5f, up, 0, 0}};
  device_->SetVertexDeclaration(declarations_.Get(VDBasic, DVPlain));
  device_->SetVertexShader(vs.Get());
  device_->SetPixelShader(ps.Get());
  device_->SetTexture(0, tex.Get());
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_ZENABLE, 0);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  ComRef<Surface> back, copy;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, back.Out()), D3D_OK);
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, copy.Out(), nullptr), D3D_OK);

  struct Case {
    float fadeEnd, fadeLength;
    float expected;  // the grey level: what is left of the grass
  };
  const Case cases[] = {
      {150, 100, 0.495f},  // half way through the fade
      {100, 50, 0.0f},     // beyond the fade end
      {1000, 100, 1.0f},   // before the fade start
  };
  for (const Case& c : cases) {
    // y: the fog distance, which the fade does not use.
    const float fade[4] = {0, -0.00062383f, c.fadeEnd, 1.0f / c.fadeLength};
    device_->SetVertexShaderConstantF(34, fade, 1);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device_->BeginScene();
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device_->EndScene();
    ASSERT_EQ(device_->GetRenderTargetData(back.Get(), copy.Get()), D3D_OK);
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t p = 0;
    std::memcpy(&p, static_cast<const uint8_t*>(locked.pBits) + 4 * locked.Pitch + 4 * 4, 4);
    copy->UnlockRect();
    EXPECT_NEAR(float((p >> 8) & 0xFF) / 255, c.expected, 0.02f) << "fade end " << c.fadeEnd << std::hex << " pixel " << p;
  }
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  device_->SetTexture(0, nullptr);
}

// The mesh pixel shaders light with the terms the engine uploads for every drawn run: c0 the lit
// ambient (emissive included), c1 the lit diffuse; c2 (the diffuse times the light colour) and
// c4 (only glass, super, skin and water set it, so it holds another draw's value here) are not
// an ambient or a glow of these shaders. A layered terrain quad lit edge-on (no diffuse share)
// with white maps shows twice the ambient.
TEST_F(ShaderSourcesGLTest, TerrainPixelShaderLightsWithTheLitAmbientOfTheLightingConstants) {
  HLSLInclude include;
  CachedShaderCompiler compiler(&include);
  const D3DXMACRO defines[] = {{"SHADER_MODEL", "0x300"}, {"PRGDEFRenderingMode", "0"}, {nullptr, nullptr}};
  ComRef<Buffer> code, errors;
  ASSERT_EQ(compiler.Compile("VSTerrain.hlsl", defines, "VSTerrain", "vs_3_0", 0, code, errors), S_OK)
      << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  ComRef<VertexShader> vs;
  ASSERT_EQ(device_->CreateVertexShader(static_cast<const uint32_t*>(code->GetBufferPointer()),
                                        code->GetBufferSize(), vs.Out()),
            D3D_OK);
  const ComRef<PixelShader> ps = Partner<PixelShader>("PSBasic.hlsl", "PSTerrainX", "ps_3_0");
  ASSERT_TRUE(ps);
  ComRef<platform::gpu::Texture> sys, tex;
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, sys.Out(), nullptr), D3D_OK);
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, tex.Out(), nullptr), D3D_OK);
  LockedRect locked;
  ASSERT_EQ(sys->LockRect(0, &locked, nullptr, 0), D3D_OK);
  const uint32_t whiteTexel = 0xFFFFFFFFu;
  std::memcpy(locked.pBits, &whiteTexel, 4);
  sys->UnlockRect(0);
  ASSERT_EQ(device_->UpdateTexture(sys.Get(), tex.Get()), D3D_OK);

  const float transform[7][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0},
                                 {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  device_->SetVertexShaderConstantF(0, transform[0], 7);
  // The light along the ground's normal map's (1, 1, 1) turned edge-on: n . l = 0.
  const float eye[4] = {0, 0, -100, 1}, white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1},
              light[4] = {0, 0, 1, 0}, noFog[4] = {0, 0, 1000, 0.001f}, landscape[4] = {0, 0, 0.01f, 0.01f};
  device_->SetVertexShaderConstantF(7, eye, 1);
  device_->SetVertexShaderConstantF(24, white, 1);
  device_->SetVertexShaderConstantF(27, light, 1);
  device_->SetVertexShaderConstantF(28, black, 1);
  device_->SetVertexShaderConstantF(31, noFog, 1);
  device_->SetVertexShaderConstantF(33, landscape, 1);
  const int32_t off[8] = {};
  device_->SetVertexShaderConstantB(0, off, 8);
  // The lighting pixel constants of a sunlit draw; a stale c4 from a glass draw before.
  const float litAmbient[4] = {0.25f, 0.25f, 0.25f, 1}, throughLight[4] = {1, 1, 1, 1}, stale[4] = {0.3f, 0.3f, 0.3f, 1};
  device_->SetPixelShaderConstantF(0, litAmbient, 1);
  device_->SetPixelShaderConstantF(1, black, 1);
  device_->SetPixelShaderConstantF(2, throughLight, 1);
  device_->SetPixelShaderConstantF(4, stale, 1);
  device_->SetPixelShaderConstantF(8, white, 1);
  device_->SetPixelShaderConstantF(12, black, 1);
  // Only the first terrain layer is present.
  const float layers[6][4] = {{1, 1, 1, 1}};
  device_->SetPixelShaderConstantF(19, layers[0], 6);

  struct Vertex {
    float x, y, z;
    uint32_t normal;
    int16_t u, v;
  };
  // The packed normal pointing into the ground (the terrain program turns it).
  const uint32_t down = 0x00FFFFFFu;
  const Vertex quad[4] = {{-1, 1, 0.5f, down, 0, 0}, {1, 1, 0.5f, down, 0, 0}, {-1, -1, 0.5f, down, 0, 0}, {1, -1, 0.5f, down, 0, 0}};
  device_->SetVertexDeclaration(declarations_.Get(VDBasic, DVPlain));
  device_->SetVertexShader(vs.Get());
  device_->SetPixelShader(ps.Get());
  for (int stage : {0, 1, 3, 4, 6, 8, 10}) device_->SetTexture(stage, tex.Get());
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_ZENABLE, 0);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  ComRef<Surface> back, copy;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, back.Out()), D3D_OK);
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, copy.Out(), nullptr), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF123456u, 1.0f, 0);
  device_->BeginScene();
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
  device_->EndScene();
  ASSERT_EQ(device_->GetRenderTargetData(back.Get(), copy.Get()), D3D_OK);
  ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  uint32_t p = 0;
  std::memcpy(&p, static_cast<const uint8_t*>(locked.pBits) + 4 * locked.Pitch + 4 * 4, 4);
  copy->UnlockRect();
  for (int shift : {16, 8, 0}) EXPECT_NEAR(float((p >> shift) & 0xFF) / 255, 0.5f, 0.02f) << std::hex << "pixel " << p;
  for (int stage : {0, 1, 3, 4, 6, 8, 10}) device_->SetTexture(stage, nullptr);
}

}  // namespace shader_sources_testing

namespace shader_sources_testing {

// The shadow matrix of c35..c37 maps camera-space positions (the shadow projection builds it from
// the camera frame), so a receiver applies it after the object-to-camera rows of c0..c2. The
// object-to-camera rows mirror x here; the shadow map (stage 15, as the engine binds it) holds a far
// depth in its left texel and a near one in its right, and the matrix takes camera x to the map's
// u. The screen's left half (camera x < 0) is lit, its right half shadowed; read in object space
// the two would swap.
TEST_F(ShaderSourcesGLTest, ShadowReceiverTakesTheShadowMatrixFromCameraSpace) {
  HLSLInclude include;
  CachedShaderCompiler compiler(&include);
  const D3DXMACRO defines[] = {{"SHADER_MODEL", "0x300"},     {"PRGDEFName", "Basic"},
                               {"PRGDEFUVMapTex1", "TEXCOORD0"}, {"PRGDEFMainLight", "1"},
                               {"PRGDEFRenderingMode", "0"},    {"PRGDEFSkinning", "false"},
                               {"PRGDEFInstancing", "false"},   {nullptr, nullptr}};
  ComRef<Buffer> code, errors;
  ASSERT_EQ(compiler.Compile("VS.hlsl", defines, "VSShaderPool", "vs_3_0", 0, code, errors), S_OK)
      << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  ComRef<VertexShader> vs;
  ASSERT_EQ(device_->CreateVertexShader(static_cast<const uint32_t*>(code->GetBufferPointer()),
                                        code->GetBufferSize(), vs.Out()),
            D3D_OK);
  const ComRef<PixelShader> ps = Partner<PixelShader>("PSSR_Default.hlsl", "PSSRSpecularAlpha_Default", "ps_3_0");
  ASSERT_TRUE(ps);
  // A white diffuse map and the 2 x 1 shadow map (depth in red: far, near).
  auto makeTexture = [&](int width, const uint32_t* texels, ComRef<platform::gpu::Texture>& out) {
    ComRef<platform::gpu::Texture> sys;
    ASSERT_EQ(device_->CreateTexture(width, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, sys.Out(), nullptr), D3D_OK);
    ASSERT_EQ(device_->CreateTexture(width, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, out.Out(), nullptr), D3D_OK);
    LockedRect locked;
    ASSERT_EQ(sys->LockRect(0, &locked, nullptr, 0), D3D_OK);
    std::memcpy(locked.pBits, texels, 4 * width);
    sys->UnlockRect(0);
    ASSERT_EQ(device_->UpdateTexture(sys.Get(), out.Get()), D3D_OK);
  };
  const uint32_t whiteTexel = 0xFFFFFFFFu, depths[2] = {0xFFFF0000u, 0xFF000000u};
  ComRef<platform::gpu::Texture> white, map;
  makeTexture(1, &whiteTexel, white);
  makeTexture(2, depths, map);

  // Object to camera: x mirrored; identity projection.
  const float transform[7][4] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0},
                                 {0, 1, 0, 0},  {0, 0, 1, 0}, {0, 0, 0, 1}};
  device_->SetVertexShaderConstantF(0, transform[0], 7);
  const float rows[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  device_->SetVertexShaderConstantF(8, rows[0], 2);
  // Unlit white (no sun): the diffuse is the ambient, halved in the shadow.
  const float eye[4] = {0, 0, -10, 1}, one[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1}, down[4] = {0, -1, 0, 0},
              specular[4] = {1, 0, 0, 0};
  device_->SetVertexShaderConstantF(7, eye, 1);
  device_->SetVertexShaderConstantF(24, one, 1);
  device_->SetVertexShaderConstantF(25, one, 1);
  device_->SetVertexShaderConstantF(27, down, 1);
  device_->SetVertexShaderConstantF(28, black, 1);
  device_->SetVertexShaderConstantF(31, specular, 1);
  device_->SetVertexShaderConstantF(38, one, 1);
  // Camera space to the map: u = 0.5 + 0.5 x, v = 0.5, depth 0.5.
  const float shadow[3][4] = {{0.5f, 0, 0, 0.5f}, {0, 0, 0, 0.5f}, {0, 0, 0, 0.5f}};
  device_->SetVertexShaderConstantF(35, shadow[0], 3);
  int32_t bools[8] = {};
  bools[4] = 1;  // a shadow receiver
  device_->SetVertexShaderConstantB(0, bools, 8);
  const float mapSize[4] = {2, 0.5f, 0, 1.5f};
  device_->SetPixelShaderConstantF(14, mapSize, 1);
  device_->SetPixelShaderConstantF(8, one, 1);
  device_->SetPixelShaderConstantF(12, black, 1);

  struct Vertex {
    float x, y, z;
    uint32_t normal;
    int16_t u, v;
  };
  const uint32_t up = 0x00800080u;
  const Vertex quad[4] = {{-1, 1, 0.5f, up, 0, 0}, {1, 1, 0.5f, up, 0, 0}, {-1, -1, 0.5f, up, 0, 0}, {1, -1, 0.5f, up, 0, 0}};
  device_->SetVertexDeclaration(declarations_.Get(VDBasic, DVPlain));
  device_->SetVertexShader(vs.Get());
  device_->SetPixelShader(ps.Get());
  device_->SetTexture(0, white.Get());
  // Stage 15, where the engine binds the shadow map (stage 14 is the thermal view's).
  device_->SetTexture(15, map.Get());
  device_->SetSamplerState(15, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device_->SetSamplerState(15, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  device_->SetSamplerState(15, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_ZENABLE, 0);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  ComRef<Surface> back, copy;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, back.Out()), D3D_OK);
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, copy.Out(), nullptr), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF123456u, 1.0f, 0);
  device_->BeginScene();
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
  device_->EndScene();
  ASSERT_EQ(device_->GetRenderTargetData(back.Get(), copy.Get()), D3D_OK);
  LockedRect locked;
  ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  auto green = [&](int x) {
    uint32_t p = 0;
    std::memcpy(&p, static_cast<const uint8_t*>(locked.pBits) + 4 * locked.Pitch + 4 * x, 4);
    return float((p >> 8) & 0xFF) / 255;
  };
  const float left = green(1), right = green(6);
  copy->UnlockRect();
  EXPECT_NEAR(left, 1.0f, 0.02f) << "the left half is lit";
  EXPECT_NEAR(right, 0.5f, 0.02f) << "the right half is in the shadow";
  for (int stage : {0, 14, 15}) device_->SetTexture(stage, nullptr);
}
}  // namespace shader_sources_testing

namespace shader_sources_testing {

// The programs whose setups leave out registers the pool shaders read (the lit ambient c24, the
// fog and specular terms c31) light and fog by what their own draws upload. Each test draws a
// screen-filling quad (identity object-to-view and projection) with white maps and reads the
// middle pixel; the left-out registers hold another draw's values.
class UploadedRegistersGLTest : public ShaderSourcesGLTest {
protected:
  void SetUp() override {
    ShaderSourcesGLTest::SetUp();
    if (HasFatalFailure()) return;
    ComRef<platform::gpu::Texture> sys;
    ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, sys.Out(), nullptr), D3D_OK);
    ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, white_.Out(), nullptr), D3D_OK);
    LockedRect locked;
    ASSERT_EQ(sys->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint32_t texel = 0xFFFFFFFFu;
    std::memcpy(locked.pBits, &texel, 4);
    sys->UnlockRect(0);
    ASSERT_EQ(device_->UpdateTexture(sys.Get(), white_.Get()), D3D_OK);
    for (int stage : {0, 1, 3, 4, 6, 8, 10}) device_->SetTexture(stage, white_.Get());
    const float transform[7][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0},
                                   {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    device_->SetVertexShaderConstantF(0, transform[0], 7);
    const float rows[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}}, eye[4] = {0, 0, -100, 1}, one[4] = {1, 1, 1, 1},
                black[4] = {0, 0, 0, 1};
    device_->SetVertexShaderConstantF(8, rows[0], 2);
    device_->SetVertexShaderConstantF(7, eye, 1);
    device_->SetVertexShaderConstantF(25, one, 1);
    device_->SetVertexShaderConstantF(38, one, 1);
    device_->SetPixelShaderConstantF(8, one, 1);
    device_->SetPixelShaderConstantF(12, black, 1);  // the fog colour
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZENABLE, 0);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  }
  void TearDown() override {
    for (int stage : {0, 1, 3, 4, 6, 8, 10}) device_->SetTexture(stage, nullptr);
    ShaderSourcesGLTest::TearDown();
  }

  ComRef<VertexShader> CompileVertex(const char* file, const char* entry, const D3DXMACRO* defines) {
    HLSLInclude include;
    CachedShaderCompiler compiler(&include);
    ComRef<Buffer> code, errors;
    ComRef<VertexShader> vs;
    EXPECT_EQ(compiler.Compile(file, defines, entry, "vs_3_0", 0, code, errors), S_OK)
        << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    if (code)
      device_->CreateVertexShader(static_cast<const uint32_t*>(code->GetBufferPointer()), code->GetBufferSize(),
                                  vs.Out());
    return vs;
  }

  // Vertices with a packed normal, over the screen and past its edges.
  struct Vertex {
    float x, y, z;
    uint32_t normal;
    int16_t u, v;
  };
  // Draws the quad with a packed normal and answers the middle pixel's red, green and blue.
  Vector3 DrawQuad(VertexShader* vs, PixelShader* ps, uint32_t normal) {
    const Vertex quad[4] = {{-1, 2, 0.5f, normal, 0, 0}, {1, 2, 0.5f, normal, 0, 0},
                            {-1, -2, 0.5f, normal, 0, 0}, {1, -2, 0.5f, normal, 0, 0}};
    device_->SetVertexDeclaration(declarations_.Get(VDBasic, DVPlain));
    device_->SetVertexShader(vs);
    device_->SetPixelShader(ps);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device_->BeginScene();
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device_->EndScene();
    return MiddlePixel();
  }
  Vector3 MiddlePixel() {
    ComRef<Surface> back, copy;
    EXPECT_EQ(device_->GetBackBuffer(0, 0, back.Out()), D3D_OK);
    EXPECT_EQ(device_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, copy.Out(), nullptr),
              D3D_OK);
    EXPECT_EQ(device_->GetRenderTargetData(back.Get(), copy.Get()), D3D_OK);
    LockedRect locked;
    EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t p = 0;
    std::memcpy(&p, static_cast<const uint8_t*>(locked.pBits) + 4 * locked.Pitch + 4 * 4, 4);
    copy->UnlockRect();
    return Vector3(float((p >> 16) & 0xFF) / 255, float((p >> 8) & 0xFF) / 255, float(p & 0xFF) / 255);
  }

  ComRef<platform::gpu::Texture> white_;
};

#define EXPECT_GREY(c, level, what)                     \
  do {                                                  \
    EXPECT_NEAR((c).x, level, 0.02f) << what << " red";   \
    EXPECT_NEAR((c).y, level, 0.02f) << what << " green"; \
    EXPECT_NEAR((c).z, level, 0.02f) << what << " blue";  \
  } while (0)

// The terrain and terrain-grass draws upload no vertex ambient (c24 is another draw's, a red
// here): their vertex programs give the sun's share and the terrain pixel shaders without a
// normal map add the lit ambient of the lighting pixel constants (PS c0). Ambient 0.125 and a sun
// of 0.125 straight onto the ground, over white layers (the layer composite doubles them): 0.5.
TEST_F(UploadedRegistersGLTest, TerrainProgramsLightWithTheLitAmbientOfThePixelConstants) {
  const D3DXMACRO defines[] = {{"SHADER_MODEL", "0x300"}, {"PRGDEFRenderingMode", "0"}, {nullptr, nullptr}};
  const float stale[4] = {0.6f, 0, 0, 1}, down[4] = {0, -1, 0, 0}, sun[4] = {0.125f, 0.125f, 0.125f, 1},
              noFog[4] = {0, 1, 1000, 0.001f}, landscape[4] = {0, 0, 0.01f, 0.01f}, noFade[4] = {0, 0, 1e6f, 1e-6f},
              litAmbient[4] = {0.125f, 0.125f, 0.125f, 1};
  device_->SetVertexShaderConstantF(24, stale, 1);
  device_->SetVertexShaderConstantF(27, down, 1);
  device_->SetVertexShaderConstantF(28, sun, 1);
  device_->SetVertexShaderConstantF(31, noFog, 1);
  device_->SetVertexShaderConstantF(33, landscape, 1);
  device_->SetVertexShaderConstantF(34, noFade, 1);
  const int32_t off[8] = {};
  device_->SetVertexShaderConstantB(0, off, 8);
  device_->SetPixelShaderConstantF(0, litAmbient, 1);
  const float layers[6][4] = {{1, 1, 1, 1}};  // the first layer alone
  device_->SetPixelShaderConstantF(19, layers[0], 6);
  struct Case {
    const char* file;
    const char* entry;
    const char* pixelEntry;
  };
  const Case cases[] = {
      {"VSTerrain.hlsl", "VSTerrain", "PSTerrainSimpleX"},
      {"VSTerrain.hlsl", "VSTerrain", "PSTerrainSimple15"},
      {"VSTerrainGrass.hlsl", "VSTerrainGrass", "PSTerrainGrassX"},
  };
  // The packed normal (1 - 2 x the colour) points down, into the ground, as the segment builder
  // makes it.
  const uint32_t intoTheGround = 0x0080FF80u;
  for (const Case& c : cases) {
    const ComRef<VertexShader> vs = CompileVertex(c.file, c.entry, defines);
    const ComRef<PixelShader> ps = Partner<PixelShader>("PSBasic.hlsl", c.pixelEntry, "ps_3_0");
    ASSERT_TRUE(vs && ps) << c.entry << " " << c.pixelEntry;
    EXPECT_GREY(DrawQuad(vs.Get(), ps.Get(), intoTheGround), 0.5f, c.entry << " " << c.pixelEntry);
  }
}

// Calm water's setup uploads its eye and its wave table alone: it lights and fogs by the table
// (the engine's own packing of the context's values), not by c24 and c31, which hold another
// draw's (here a fog ending at the eye). White lit diffuse and material under a sun straight
// down, the fog from 0 to 200 m with the surface 100.5 m off, the material's alpha 0.5 blended
// over black through the unlit white pixel shader: 0.4975 x 0.5.
TEST_F(UploadedRegistersGLTest, CalmWaterLightsAndFogsByItsWaveTable) {
  const D3DXMACRO defines[] = {{"SHADER_MODEL", "0x300"}, {nullptr, nullptr}};
  const ComRef<VertexShader> vs = CompileVertex("VSCalmWater.hlsl", "VSCalmWater", defines);
  const ComRef<PixelShader> ps = Partner<PixelShader>("PSBasic.hlsl", "PSWhite", "ps_3_0");
  ASSERT_TRUE(vs && ps);
  const float staleAmbient[4] = {0.6f, 0, 0, 1}, staleFog[4] = {1, 0.25f, 0, 1}, black[4] = {0, 0, 0, 1};
  device_->SetVertexShaderConstantF(24, staleAmbient, 1);
  device_->SetVertexShaderConstantF(28, black, 1);
  device_->SetVertexShaderConstantF(31, staleFog, 1);
  CalmWaterBlock block;
  block.lightDirection = Vector3(0, -1, 0);
  block.lightDiffuse = Color(1, 1, 1, 1);
  block.diffuse = Color(1, 1, 1, 0.5f);
  block.specularPower = 4;
  block.fogStart = 0;
  block.fogEnd = 200;
  CalmWaterTables tables;
  ComputeCalmWaterTables(block, 1.0f, tables);
  device_->SetVertexShaderConstantF(172, &tables.vertex[0].x, kCalmWaterVertexRegisters);
  const int32_t fogOnly[8] = {0, 1, 0, 0, 0, 0, 0, 0};
  device_->SetVertexShaderConstantB(0, fogOnly, 8);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  const uint32_t up = 0x00800080u;
  EXPECT_GREY(DrawQuad(vs.Get(), ps.Get(), up), 0.4975f * 0.5f, "calm water");
}

// Main light 3 of the pool serves the horizon and the sky's bodies (sun, moon and their halos),
// whose draws upload no fog range: they are not fogged by the c31 another draw left (a fog ending
// at the eye), even with the fog on. The body's lit colour (c27) shows as it is.
TEST_F(UploadedRegistersGLTest, SkyBodiesAreNotFoggedByAnotherDrawsFogRange) {
  const D3DXMACRO defines[] = {{"SHADER_MODEL", "0x300"},     {"PRGDEFName", "Basic"},
                               {"PRGDEFUVMapTex1", "TEXCOORD0"}, {"PRGDEFMainLight", "3"},
                               {"PRGDEFRenderingMode", "0"},    {"PRGDEFSkinning", "false"},
                               {"PRGDEFInstancing", "false"},   {nullptr, nullptr}};
  const ComRef<VertexShader> vs = CompileVertex("VS.hlsl", "VSShaderPool", defines);
  const ComRef<PixelShader> ps = Partner<PixelShader>("PSBasic.hlsl", "PSWhite", "ps_3_0");
  ASSERT_TRUE(vs && ps);
  const float body[4] = {0.5f, 0.5f, 0.5f, 1}, staleFog[4] = {1, 0.25f, 0, 1};
  device_->SetVertexShaderConstantF(27, body, 1);
  device_->SetVertexShaderConstantF(31, staleFog, 1);
  for (const bool fogAlpha : {false, true}) {
    const int32_t fog[8] = {fogAlpha ? 1 : 0, 1, 0, 0, 0, 0, 0, 0};
    device_->SetVertexShaderConstantB(0, fog, 8);
    EXPECT_GREY(DrawQuad(vs.Get(), ps.Get(), 0x00800080u), 0.5f, "fog alpha " << fogAlpha);
  }
}

// The point setup uploads c50 = (render width, render height, the projection's x scale, its y
// scale): a point's quad covers the same few pixels (three by three) at every distance and for
// any projection. An 8 x 8 target, x scale 2 and y scale 4; the point's centre a quarter pixel
// off a pixel centre, so that no quad edge falls on one.
TEST_F(UploadedRegistersGLTest, PointQuadCoversAFixedNumberOfPixels) {
  const D3DXMACRO defines[] = {{"SHADER_MODEL", "0x300"}, {nullptr, nullptr}};
  const ComRef<VertexShader> vs = CompileVertex("VSPoint.hlsl", "VSPoint", defines);
  const ComRef<PixelShader> ps = Partner<PixelShader>("PSBasic.hlsl", "PSWhite", "ps_3_0");
  ASSERT_TRUE(vs && ps);
  const float sx = 2, sy = 4;
  const float projection[4][4] = {{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, 1, 1}, {0, 0, -0.1f, 0}};
  device_->SetVertexShaderConstantF(3, projection[0], 4);
  const float screen[4] = {8, 8, sx, sy}, white[4] = {1, 1, 1, 1};
  device_->SetVertexShaderConstantF(50, screen, 1);
  device_->SetVertexShaderConstantF(24, white, 1);
  const int32_t off[8] = {};
  device_->SetVertexShaderConstantB(0, off, 8);
  struct PointVertex {
    float x, y, z;
    int16_t u, v;
    uint32_t colour;
  };
  // Pixel coordinates (4.25, 4.25) from the top left: normalised (0.0625, -0.0625).
  for (const float depth : {2.0f, 20.0f}) {
    const float x = 0.0625f * depth / sx, y = -0.0625f * depth / sy;
    const PointVertex point[4] = {{x, y, depth, 0, 1, 0xFFFFFFFFu},
                                  {x, y, depth, 1, 1, 0xFFFFFFFFu},
                                  {x, y, depth, 0, 0, 0xFFFFFFFFu},
                                  {x, y, depth, 1, 0, 0xFFFFFFFFu}};
    device_->SetVertexDeclaration(declarations_.Get(VDPoint, DVPlain));
    device_->SetVertexShader(vs.Get());
    device_->SetPixelShader(ps.Get());
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device_->BeginScene();
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, point, sizeof(PointVertex)), D3D_OK);
    device_->EndScene();
    ComRef<Surface> back, copy;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, back.Out()), D3D_OK);
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, copy.Out(), nullptr),
              D3D_OK);
    ASSERT_EQ(device_->GetRenderTargetData(back.Get(), copy.Get()), D3D_OK);
    LockedRect locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    int covered = 0, minX = 8, maxX = -1, minY = 8, maxY = -1;
    for (int py = 0; py < 8; py++)
      for (int px = 0; px < 8; px++) {
        uint32_t p = 0;
        std::memcpy(&p, static_cast<const uint8_t*>(locked.pBits) + py * locked.Pitch + px * 4, 4);
        if ((p & 0xFFFFFFu) == 0) continue;
        covered++;
        minX = std::min(minX, px), maxX = std::max(maxX, px), minY = std::min(minY, py), maxY = std::max(maxY, py);
      }
    copy->UnlockRect();
    EXPECT_EQ(covered, 9) << "depth " << depth;
    EXPECT_EQ(maxX - minX, 2) << "depth " << depth;
    EXPECT_EQ(maxY - minY, 2) << "depth " << depth;
    EXPECT_TRUE(minX <= 4 && maxX >= 4 && minY <= 4 && maxY >= 4) << "depth " << depth;
  }
}

#undef EXPECT_GREY

}  // namespace shader_sources_testing
