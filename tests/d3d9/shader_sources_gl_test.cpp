// Our shader sources (shaders/ of the source tree, the renderer's source folder) compiled through
// the engine's compile entry and the device layer for every request the vertex and pixel shader
// tables make, and every shader drawn with on the GL
// device (EGL without a surface, Mesa's software driver), which links it into a program.
//
// The requests are split into slices (one vertex shader pool, the other vertex shaders, the
// pixel shaders of one shadow-buffer technique), one test each, so that the test shards share
// the work; the tables make all their requests and only those of the slice reach the compiler
// (the rest fail without a message, which leaves their slots empty).

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "d3d9/pixel_shaders.hpp"
#include "d3d9/shader_source_compiler.hpp"
#include "d3d9/shader_sources.hpp"
#include "d3d9/vertex_shaders.hpp"
#include "model/materials/material_enums.hpp"
#include "platform/gpu/gl_device.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace shader_sources_testing {

using namespace platform::gpu;
using platform::gpu::Buffer;

class SliceCompiler final : public ShaderSourceCompiler {
public:
  // Requests of `file` whose defines contain `define` ("" for all) reach the compiler.
  SliceCompiler(std::vector<std::string> files, std::string define)
      : folder_(&include_), files_(std::move(files)), define_(std::move(define)) {}
  Result Compile(const char* fileName, const D3DXMACRO* defines, const char* entry, const char* profile,
                 uint32_t flags, ComRef<Buffer>& code, ComRef<Buffer>& errors) override {
    code.Reset();
    errors.Reset();
    bool inSlice = false;
    for (const auto& f : files_) inSlice |= f == fileName;
    if (inSlice && !define_.empty()) {
      inSlice = false;
      for (const D3DXMACRO* d = defines; d && d->Name; ++d) inSlice |= define_ == std::string(d->Name) + "=" + d->Definition;
    }
    if (!inSlice) return E_FAIL;
    ++compiled;
    return folder_.Compile(fileName, defines, entry, profile, flags, code, errors);
  }
  int compiled = 0;

private:
  HLSLInclude include_;
  CachedShaderCompiler folder_;
  std::vector<std::string> files_;
  std::string define_;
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
  SliceCompiler compiler({"VS.hlsl"}, std::string("PRGDEFName=") + FindEnumName(GetVertexShaderPoolNames(), p).CStr());
  VertexShaderTables vs;
  vs.Create(device_.Get(), compiler, "vs_3_0");
  ExpectNoMessages();
  const bool through = p == 4 || p == 9 || p == 10 || p == 11;
  EXPECT_EQ(compiler.compiled, through ? 40 : 120);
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
        }
}

INSTANTIATE_TEST_SUITE_P(EveryPool, PoolSliceTest, ::testing::Range(0, kVertexShaderPools));

TEST_F(ShaderSourcesGLTest, SpecialVertexShadersCompileAndLink) {
  SliceCompiler compiler({"VSTerrain.hlsl", "VSTerrainGrass.hlsl", "VSSprite.hlsl", "VSPoint.hlsl", "VSWater.hlsl",
                          "VSShore.hlsl", "VSShadowVolume.hlsl", "VSCalmWater.hlsl", "FPShaders.hlsl"},
                         "");
  VertexShaderTables vs;
  vs.Create(device_.Get(), compiler, "vs_3_0");
  ExpectNoMessages();
  EXPECT_EQ(compiler.compiled, 5 + 5 + 4 + 3 + 1 + 1);
  std::vector<VertexShader*> all;
  for (int i = 0; i < 5; i++) all.push_back(vs.Terrain(i)), all.push_back(vs.TerrainGrass(i));
  for (int i = 0; i < 6; i++) all.push_back(vs.Special(i));
  for (int i = 0; i < 3; i++) all.push_back(vs.ShadowVolume(i));
  all.push_back(vs.NonTL());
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
                         "");
  PixelShaderTables ps;
  ps.Create(device_.Get(), compiler, technique, 0, 121, "ps_3_0");
  ExpectNoMessages();
  EXPECT_EQ(compiler.compiled, ps.ListSize());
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
  EXPECT_EQ(int(distinct.size()), ps.ListSize());
}

INSTANTIATE_TEST_SUITE_P(BothTechniques, PixelSliceTest, ::testing::Values(0, 1));

}  // namespace shader_sources_testing
