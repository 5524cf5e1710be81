// The vertex and pixel shader tables: the order of their compile requests (the record order
// of the shader caches), the sharing of identical requests, the restore after a plain reset,
// the failure messages and the per-draw selection. The shaders are made on the recording
// device from byte code a test compiler hands out, one request at a time.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "d3d9/pixel_shaders.hpp"
#include "d3d9/shader_source_compiler.hpp"
#include "d3d9/vertex_shaders.hpp"
#include "model/materials/material_enums.hpp"
#include "platform/gpu/recording_device.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace shader_tables_testing {

using namespace platform::gpu;
using platform::gpu::Buffer;

// Answers every request with a small SPIR-V-looking block and records it as
// "file|entry|name=value,name=value" (no defines: "file|entry|-").
class ScriptedCompiler final : public ShaderSourceCompiler {
public:
  // Requests stay in call order, and the tests clear the list to look at a later step alone. One
  // line is one compile, so a request answered by an already made shader leaves no line here.
  std::vector<std::string> requests;
  std::set<std::string> failing;  // entries that fail with a message
  // The request is recorded before the failure check, so a failing entry still counts as a
  // request. The entry is matched exactly as it arrives, suffix included: "PSGlass" in the failing
  // set hits the basic form alone and leaves PSSSSMGlass and PSThermalGlass to compile.
  Result Compile(const char* fileName, const D3DXMACRO* defines, const char* entry, const char* profile,
                 uint32_t flags, ComRef<Buffer>& code, ComRef<Buffer>& errors) override {
    // Both outputs are emptied first, so a failure returns errors without code and a success
    // returns code without errors, whatever the caller's references held before.
    code.Reset();
    errors.Reset();
    std::string line = std::string(fileName) + "|" + entry + "|";
    if (!defines) line += "-";
    // The define list ends at the entry whose Name is null. The pointer comparison puts a comma
    // before each define but the first, so {A=1, B=2} is recorded as "A=1,B=2".
    for (const D3DXMACRO* d = defines; d && d->Name; ++d)
      line += std::string(d == defines ? "" : ",") + d->Name + "=" + d->Definition;
    requests.push_back(line);
    if (failing.count(entry)) {
      // sizeof counts the terminating zero, so the buffer can be read as a C string.
      const char text[] = "error X3000: syntax error";
      D3DXCreateBuffer(sizeof text, errors.Out());
      std::memcpy(errors->GetBufferPointer(), text, sizeof text);
      return E_FAIL;
    }
    // The fourth word is the number of requests so far, which makes the byte code of successive
    // requests differ. The count starts again when a test clears the requests.
    const uint32_t words[5] = {0x07230203u, 0x10000, 0, uint32_t(requests.size()), 0};
    D3DXCreateBuffer(sizeof words, code.Out());
    std::memcpy(code->GetBufferPointer(), words, sizeof words);
    return S_OK;
  }
};

class ShaderTablesTest : public ::testing::Test {
protected:
  // The vertex shader map is reached through free functions and outlives a VertexShaderTables
  // object. It is emptied before the new device exists, so that no shader of an earlier device can
  // answer a request of this test and upset the request counts.
  void SetUp() override {
    ForgetVertexShaders();
    d3d_ = ComRef<RecordingDirect3D>::Adopt(CreateRecordingDirect3D());
    PresentParameters pp;
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.Windowed = true;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, device_.Out()), D3D_OK);
  }
  // This runs after the test's local tables are gone but before the fixture's members are
  // destroyed, so the map drops its shaders while the device still exists.
  void TearDown() override { ForgetVertexShaders(); }

  // Members are destroyed in reverse order, so the device reference goes before the Direct3D
  // object that made it. The message recorder is a member too and therefore exists before SetUp
  // runs.
  ComRef<RecordingDirect3D> d3d_;
  ComRef<Device> device_;
  ScriptedCompiler compiler_;
  test_support::RecordingFrameFunctions frames_;
};

// The defines at the head of the shader model 3 requests, written as the compiler above joins
// them. The pre-transformed vertex shader is the exception: it is requested with no defines at
// all.
const char* const kModel = "SHADER_MODEL=0x300,SHADER_MODEL_NAME=_3_0,_SM_3_0=1";

// ---- Vertex shaders

// The id map and the pool names as the id table gives them.
TEST_F(ShaderTablesTest, VertexShaderIdsMapToPoolsAndSpecials) {
  // Marks a column with no value in the rows below. The id maps themselves use one past the last
  // index instead: 21 for no pool (pools are 0 to 20) and 6 for no special (specials are 0 to 5).
  constexpr int none = -1;
  struct Row {
    int id, pool, special;
  };
  // The rows must stand in id order, since the loop below takes the row number as the id. A row
  // with neither a pool nor a special is a dummy or a shader kept in a table of its own, such as
  // the terrain, the terrain grass and the shadow volumes.
  const Row rows[] = {{VSBasic, 0, none},          {VSNormalMap, 1, none},
                      {VSNormalMapDiffuse, 2, none}, {VSGrass, 3, none},
                      {VSDummy1, none, none},      {VSDummy2, none, none},
                      {VSShadowVolume, none, none}, {VSWater, none, 0},
                      {VSWaterSimple, none, 1},    {VSSprite, none, 2},
                      {VSPoint, none, 4},          {VSNormalMapThrough, 4, none},
                      {VSDummy3, none, none},      {VSTerrain, none, none},
                      {VSBasicAS, 5, none},        {VSNormalMapAS, 6, none},
                      {VSNormalMapDiffuseAS, 7, none}, {VSGlass, 8, none},
                      {VSNormalMapSpecularThrough, 9, none}, {VSNormalMapThroughNoFade, 10, none},
                      {VSNormalMapSpecularThroughNoFade, 11, none}, {VSShore, none, 3},
                      {VSTerrainGrass, none, none}, {VSSuper, 12, none},
                      {VSMulti, 13, none},         {VSTree, 14, none},
                      {VSTreeNoFade, 15, none},    {VSTreePRT, 16, none},
                      {VSTreePRTNoFade, 17, none}, {VSSkin, 18, none},
                      {VSCalmWater, none, 5},      {VSTreeAdv, 19, none},
                      {VSTreeAdvTrunk, 20, none}};
  ASSERT_EQ(sizeof rows / sizeof rows[0], 33u);
  for (int i = 0; i < 33; i++) {
    EXPECT_EQ(rows[i].id, i);
    // VSGlass, id 17, has pool 8 and no special, so the two maps must give 8 and 6. VSTerrain has
    // neither and must give 21 and 6.
    EXPECT_EQ(vertexShaderPoolIndex[i], rows[i].pool == none ? 21 : rows[i].pool) << i;
    EXPECT_EQ(vertexShaderSpecialIndex[i], rows[i].special == none ? 6 : rows[i].special) << i;
  }
  // The position in this list is the pool number. The same text goes into a request as the value
  // of PRGDEFName, so a changed name or order changes the requests and not just a label.
  const char* const pools[21] = {"Basic", "NormalMap", "NormalMapDiffuse", "Grass", "NormalMapThrough", "BasicAS",
                                 "NormalMapAS", "NormalMapDiffuseAS", "Glass", "NormalMapSpecularThrough",
                                 "NormalMapThroughNoFade", "NormalMapSpecularThroughNoFade", "Super", "Multi", "Tree",
                                 "TreeNoFade", "TreePRT", "TreePRTNoFade", "Skin", "TreeAdv", "TreeAdvTrunk"};
  for (int p = 0; p < 21; p++) EXPECT_STREQ(FindEnumName(GetVertexShaderPoolNames(), p).CStr(), pools[p]) << p;
  EXPECT_EQ(FindEnumName(GetVertexShaderPoolNames(), 21), "");
  // These are in the order in which the defines appear in a pool request, from PRGDEFName to
  // PRGDEFInstancing.
  const char* const defines[6] = {"PRGDEFName",          "PRGDEFUVMapTex1", "PRGDEFMainLight",
                                  "PRGDEFRenderingMode", "PRGDEFSkinning",  "PRGDEFInstancing"};
  for (int d = 0; d < 6; d++) EXPECT_STREQ(FindEnumName(GetVertexShaderPoolDefineNames(), d).CStr(), defines[d]) << d;
}

TEST_F(ShaderTablesTest, VertexShadersAreRequestedInCacheOrder) {
  VertexShaderTables vs;
  vs.Create(device_.Get(), compiler_, "vs_3_0");
  // A reference to the compiler's own list, not a copy. The positions used below hold because the
  // map was empty when Create ran; a shader already in it would drop its request and shift the
  // later ones.
  const auto& r = compiler_.requests;
  // 5 terrain, 5 terrain grass, 4 specials (WaterSimple shares Water), 3 shadow volumes,
  // calm water, 2,200 pool variants, the pre-transformed shader; then the local-light forms:
  // 3 terrain and 3 terrain grass (modes 0, 3, 4), 660 pool variants (main lights 0 and 1).
  ASSERT_EQ(r.size(), 5u + 5 + 4 + 3 + 1 + 2200 + 1 + 6 + 660);
  const std::string m = kModel;
  // Terrain fills positions 0 to 4 and terrain grass 5 to 9, with the rendering mode counting from
  // 0 to 4 in each.
  EXPECT_EQ(r[0], "VSTerrain.hlsl|VSTerrain|" + m + ",PRGDEFRenderingMode=0");
  EXPECT_EQ(r[4], "VSTerrain.hlsl|VSTerrain|" + m + ",PRGDEFRenderingMode=4");
  EXPECT_EQ(r[5], "VSTerrainGrass.hlsl|VSTerrainGrass|" + m + ",PRGDEFRenderingMode=0");
  // The request order is not the order of the special indices: Sprite is special 2 but comes
  // before Water, which is special 0. WaterSimple has no line because its request is the same as
  // Water's.
  const std::vector<std::string> specials = {
      "VSSprite.hlsl|VSSprite|" + m,           "VSWater.hlsl|VSWater|" + m,
      "VSShore.hlsl|VSShore|" + m,             "VSPoint.hlsl|VSPoint|" + m,
      "VSShadowVolume.hlsl|VSShadowVolume|" + m, "VSShadowVolume.hlsl|VSShadowVolumeSkinned|" + m,
      "VSShadowVolume.hlsl|VSShadowVolumeInstanced|" + m, "VSCalmWater.hlsl|VSCalmWater|" + m};
  // The end iterator is exclusive, so this compares positions 10 to 17 and leaves 18 as the first
  // pool request.
  EXPECT_EQ(std::vector<std::string>(r.begin() + 10, r.begin() + 18), specials);
  // These first four pool requests are compared in full, with file, entry and model defines. The
  // long loop further down looks only for the pool's own defines inside each line.
  EXPECT_EQ(r[18], "VS.hlsl|VSShaderPool|" + m +
                       ",PRGDEFName=Basic,PRGDEFUVMapTex1=TEXCOORD0,PRGDEFMainLight=0,PRGDEFRenderingMode=0,"
                       "PRGDEFSkinning=false,PRGDEFInstancing=false");
  EXPECT_EQ(r[19], "VS.hlsl|VSShaderPool|" + m +
                       ",PRGDEFName=Basic,PRGDEFUVMapTex1=TEXCOORD0,PRGDEFMainLight=0,PRGDEFRenderingMode=0,"
                       "PRGDEFSkinning=true,PRGDEFInstancing=false");
  EXPECT_EQ(r[20], "VS.hlsl|VSShaderPool|" + m +
                       ",PRGDEFName=Basic,PRGDEFUVMapTex1=TEXCOORD0,PRGDEFMainLight=0,PRGDEFRenderingMode=0,"
                       "PRGDEFSkinning=false,PRGDEFInstancing=true");
  // After the three plain, skinned and instanced requests the rendering mode steps from 0 to 1,
  // which shows that skinning and instancing form the innermost index.
  EXPECT_EQ(r[21], "VS.hlsl|VSShaderPool|" + m +
                       ",PRGDEFName=Basic,PRGDEFUVMapTex1=TEXCOORD0,PRGDEFMainLight=0,PRGDEFRenderingMode=1,"
                       "PRGDEFSkinning=false,PRGDEFInstancing=false");
  // The pool in its nesting (pool, map, light, mode, skin/instance), the "Through" pools
  // without skinned and second-map variants.
  size_t at = 18;
  // An ordinary pool has 2 x 4 x 5 x 3 = 120 variants and a "Through" pool 1 x 4 x 5 x 2 = 40.
  // With 17 of the first and 4 of the second that is 2040 + 160 = 2200, the pool's share of the
  // request count.
  for (int p = 0; p < kVertexShaderPools; p++) {
    // NormalMapThrough, NormalMapSpecularThrough and their two NoFade forms, by pool number.
    const bool through = p == 4 || p == 9 || p == 10 || p == 11;
    for (int uv = 0; uv < 2; uv++)
      for (int light = 0; light < 4; light++)
        for (int mode = 0; mode < 5; mode++)
          for (int si = 0; si < 3; si++) {
            // The innermost index is 0 for plain, 1 for skinned and 2 for instanced. There is no
            // value for both together.
            const bool exists = !through || (uv == 0 && si != 1);
            EXPECT_EQ(vs.Pool(VertexShaderPoolSlot(p, uv, light, mode, si)) != nullptr, exists) << p << uv << si;
            // The position moves only for variants that exist, so one request too many or too few
            // shifts the lines after it and the comparison fails from there on.
            if (!exists) continue;
            const std::string& line = r[at++];
            // The search text starts at the comma before PRGDEFName and runs on into the next
            // define, so the pool "Tree" cannot match a line of "TreePRT" or "TreeNoFade".
            EXPECT_NE(line.find(",PRGDEFName=" + std::string(FindEnumName(GetVertexShaderPoolNames(), p).CStr()) +
                                ",PRGDEFUVMapTex1=TEXCOORD" + std::to_string(uv) +
                                ",PRGDEFMainLight=" + std::to_string(light) +
                                ",PRGDEFRenderingMode=" + std::to_string(mode) +
                                ",PRGDEFSkinning=" + (si == 1 ? "true" : "false") +
                                ",PRGDEFInstancing=" + (si == 2 ? "true" : "false")),
                      std::string::npos)
                << line;
          }
  }
  // The position is now 18 + 2200 = 2218. The dash says that the defines pointer was null.
  EXPECT_EQ(r[at++], "FPShaders.hlsl|VSNonTL|-");
  // The local-light forms last, so that the table's own records keep their places.
  for (int mode : {0, 3, 4}) {
    // PRGDEFLocalLights is added after the ordinary defines. That makes the request a different
    // key in the shader map, so the form gets a shader of its own instead of sharing the plain
    // one.
    const std::string defines = m + ",PRGDEFRenderingMode=" + std::to_string(mode) + ",PRGDEFLocalLights=1";
    EXPECT_EQ(r[at++], "VSTerrain.hlsl|VSTerrain|" + defines);
    EXPECT_EQ(r[at++], "VSTerrainGrass.hlsl|VSTerrainGrass|" + defines);
    EXPECT_NE(vs.TerrainLocalLights(mode), nullptr);
    EXPECT_NE(vs.TerrainLocalLights(mode), vs.Terrain(mode));
    EXPECT_NE(vs.TerrainGrassLocalLights(mode), nullptr);
  }
  // Modes 1 and 2 have no local-light form and their slots stay null. Selection has to fall back
  // to the plain shader there, as the shadow pass (mode 1) does in the selection test.
  for (int mode : {1, 2}) {
    EXPECT_EQ(vs.TerrainLocalLights(mode), nullptr);
    EXPECT_EQ(vs.TerrainGrassLocalLights(mode), nullptr);
  }
  for (int p = 0; p < kVertexShaderPools; p++) {
    const bool through = p == 4 || p == 9 || p == 10 || p == 11;
    for (int uv = 0; uv < 2; uv++)
      for (int light = 0; light < 4; light++)
        for (int mode = 0; mode < 5; mode++)
          for (int si = 0; si < 3; si++) {
            // Light index 0 is no main light and 1 is the sun, as the selection test shows; sky
            // (2) and horizon or stars (3) get no local-light form. An ordinary pool thus has 2 x
            // 2 x 3 x 3 = 36 forms and a "Through" pool 1 x 2 x 3 x 2 = 12, which gives 17 x 36 +
            // 4 x 12 = 660.
            const bool exists = (!through || (uv == 0 && si != 1)) && light <= 1 && mode != 1 && mode != 2;
            const int slot = VertexShaderPoolSlot(p, uv, light, mode, si);
            EXPECT_EQ(vs.PoolLocalLights(slot) != nullptr, exists) << p << uv << light << mode << si;
            if (!exists) continue;
            // A local-light form equal to the plain shader would mean that the extra define had
            // not reached the key.
            EXPECT_NE(vs.PoolLocalLights(slot), vs.Pool(slot));
            const std::string& line = r[at++];
            EXPECT_NE(line.find(",PRGDEFName=" + std::string(FindEnumName(GetVertexShaderPoolNames(), p).CStr()) +
                                ",PRGDEFUVMapTex1=TEXCOORD" + std::to_string(uv) +
                                ",PRGDEFMainLight=" + std::to_string(light) +
                                ",PRGDEFRenderingMode=" + std::to_string(mode) +
                                ",PRGDEFSkinning=" + (si == 1 ? "true" : "false") +
                                ",PRGDEFInstancing=" + (si == 2 ? "true" : "false") + ",PRGDEFLocalLights=1"),
                      std::string::npos)
                << line;
          }
  }
  // The walk must end exactly at the last request, so nothing is requested beyond what the loops
  // account for.
  EXPECT_EQ(at, r.size());
  EXPECT_EQ(FindEnumName(GetVertexShaderPoolDefineNames(), 5), "PRGDEFInstancing");
  EXPECT_EQ(FindEnumName(GetVertexShaderPoolDefineNames(), 6), "");
}

TEST_F(ShaderTablesTest, IdenticalVertexRequestsShareOneShader) {
  VertexShaderTables vs;
  vs.Create(device_.Get(), compiler_, "vs_3_0");
  // Water and WaterSimple: one request, one device shader.
  ASSERT_NE(vs.Special(0), nullptr);
  // The two slots hold the same device shader, not two shaders made from equal code.
  EXPECT_EQ(vs.Special(0), vs.Special(1));
  // The map holds one entry for each request that was compiled, 2885 in all, with the
  // pre-transformed shader among them. WaterSimple adds none.
  EXPECT_EQ(GetVertexShaderMap().NItems(), 2219 + 666);
  // A request equal in entry and defines is answered from the map, without compiling.
  const D3DXMACRO defines[] = {{"SHADER_MODEL", "0x300"}, {"SHADER_MODEL_NAME", "_3_0"}, {"_SM_3_0", "1"},
                               {"PRGDEFRenderingMode", "3"}, {nullptr, nullptr}};
  ComRef<VertexShader> slot;
  // Cleared so that the next check sees only what the single call below asks for.
  compiler_.requests.clear();
  // The define array here is a separate one from that used by Create, so the match has to come
  // from comparing the texts and not the pointers.
  vs.CompileVertexShader(device_.Get(), compiler_, "VSTerrain.hlsl", defines, "VSTerrain", "vs_3_0", 0, slot);
  EXPECT_TRUE(compiler_.requests.empty());
  EXPECT_EQ(slot.Get(), vs.Terrain(3));
  // The same entry with one define text changed is another shader.
  const D3DXMACRO other[] = {{"SHADER_MODEL", "0x300"}, {"SHADER_MODEL_NAME", "_3_0"}, {"_SM_3_0", "1"},
                             {"PRGDEFRenderingMode", "7"}, {nullptr, nullptr}};
  // Create uses terrain modes 0 to 4 only, so mode 7 cannot be in the map yet. The slot still
  // holds the mode 3 shader at this point and must be given the new one.
  vs.CompileVertexShader(device_.Get(), compiler_, "VSTerrain.hlsl", other, "VSTerrain", "vs_3_0", 0, slot);
  EXPECT_EQ(compiler_.requests.size(), 1u);
  EXPECT_NE(slot.Get(), vs.Terrain(3));
}

// The hash starts at 0 and takes h * 33 + byte over the entry name, then over each define's name
// and value, with nothing between the parts.
TEST_F(ShaderTablesTest, VertexShaderKeyHashesEntryThenDefines) {
  const D3DXMACRO defines[] = {{"AB", "c"}, {nullptr, nullptr}};
  const VertexShaderKey key("VS", defines);
  uint32_t h = 0;
  // For "VSABc" the steps are 86, 86 * 33 + 83 = 2921, 96458, 3183180 and 105045039. The cast to
  // uint8_t keeps a byte above 127 from being added as a negative number where char is signed, and
  // the unsigned type makes longer texts wrap instead of overflowing.
  for (const char* p = "VSABc"; *p; ++p) h = h * 33u + uint8_t(*p);
  EXPECT_EQ(key.Hash(), h);
  // Same concatenation, other split: equal hash, different keys.
  const D3DXMACRO split[] = {{"A", "Bc"}, {nullptr, nullptr}};
  // "A" with "Bc" joins to the same text as "AB" with "c", so the two keys must land in the same
  // bucket.
  const VertexShaderKey other("VS", split);
  EXPECT_EQ(other.Hash(), h);
  // Equality has to compare each name and value by itself. Relying on the hash alone would hand
  // out the wrong shader for such a pair.
  EXPECT_FALSE(key == other);
  // The keys above were never put into the map, so this is the bucket count of an emptied map. The
  // restore test expects the same number again after forgetting the shaders.
  EXPECT_EQ(GetVertexShaderMap().NBuckets(), 15);
}

TEST_F(ShaderTablesTest, RestoreAfterPlainResetCompilesNothing) {
  VertexShaderTables vs;
  vs.Create(device_.Get(), compiler_, "vs_3_0");
  // The lowest and the highest value of each index, so both corners of the pool are compared.
  const int slots[] = {VertexShaderPoolSlot(0, 0, 0, 0, 0), VertexShaderPoolSlot(20, 1, 3, 4, 2)};
  // These are plain pointers that own nothing. Comparing them after the release means something
  // because the map keeps the shaders alive; otherwise a new shader could happen to get an old
  // address.
  VertexShader* before[] = {vs.Pool(slots[0]), vs.Pool(slots[1]), vs.Terrain(2), vs.ShadowVolume(1)};
  // Release empties the slots of the tables but leaves the map alone. The next Create fills the
  // slots from the map.
  vs.Release();
  EXPECT_EQ(vs.Pool(slots[0]), nullptr);
  EXPECT_EQ(vs.Terrain(2), nullptr);
  ASSERT_NE(vs.NonTL(), nullptr);  // released with the declarations
  // Cleared after the first Create, so that a single compile during the restore would show.
  compiler_.requests.clear();
  vs.Create(device_.Get(), compiler_, "vs_3_0");
  EXPECT_TRUE(compiler_.requests.empty());
  VertexShader* after[] = {vs.Pool(slots[0]), vs.Pool(slots[1]), vs.Terrain(2), vs.ShadowVolume(1)};
  for (int i = 0; i < 4; i++) EXPECT_EQ(before[i], after[i]) << i;
  // A re-created device: the map is emptied and everything is requested again.
  vs.Release();
  // Release leaves the pre-transformed shader in place, as checked above. It has to be released
  // separately here before everything is made again.
  vs.ReleaseDeclarations();
  // This step makes the difference between a reset and a new device: with the map still full, the
  // next Create would hand out the shaders of the old device and compile nothing.
  ForgetVertexShaders();
  EXPECT_EQ(GetVertexShaderMap().NBuckets(), 15);
  vs.Create(device_.Get(), compiler_, "vs_3_0");
  // The full count of the first Create, including the pre-transformed shader, so no slot was
  // carried over.
  EXPECT_EQ(compiler_.requests.size(), 2219u + 666);
}

TEST_F(ShaderTablesTest, VertexShaderFailures) {
  // A compile error with no shader in the slot is fatal; a device refusal is logged.
  compiler_.failing = {"VSPoint"};
  // The refusal is for one call only and therefore hits the first shader made, the terrain in mode
  // 0.
  d3d_->InjectFailure("CreateVertexShader", D3DERR_OUTOFVIDEOMEMORY, 1);
  VertexShaderTables vs;
  vs.Create(device_.Get(), compiler_, "vs_3_0");
  EXPECT_EQ(vs.Terrain(0), nullptr);
  // 8876017c is D3DERR_OUTOFVIDEOMEMORY in hexadecimal. The message carries the entry name without
  // the mode, so it does not tell which of the five terrain shaders was refused.
  EXPECT_TRUE(frames_.AnyContains("Cannot create vertex shader VSTerrain, error 8876017c"));
  const auto errors = frames_.Errors();
  // Only the compile error is reported as fatal; the refusal above is found among the messages but
  // not here. The recorder keeps the fatal error and the test goes on, so Create can be seen to
  // finish the other shaders.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Error compiling vertex shader VSPoint");
  EXPECT_EQ(vs.Special(4), nullptr);
  // A failing request whose slot already holds a shader reports nothing.
  frames_.Clear();
  // This replaces the set, so VSPoint compiles again. Special 3, the shore, was filled by the
  // first Create.
  compiler_.failing = {"VSShore"};
  // Without this the map would answer the shore request and the failing compile would never be
  // reached. The tables are deliberately not released, because the case needs a slot that is still
  // full.
  ForgetVertexShaders();
  vs.Create(device_.Get(), compiler_, "vs_3_0");
  EXPECT_TRUE(frames_.Errors().empty());
  // The shader from the first Create stays usable after the failed compile.
  EXPECT_NE(vs.Special(3), nullptr);
}

TEST_F(ShaderTablesTest, VertexDeclarationsAreMadeAndReleased) {
  VertexShaderTables vs;
  // Drops the calls recorded while the device was made, so the list read below starts with this
  // step.
  d3d_->ClearCalls();
  ASSERT_TRUE(vs.CreateDeclarations(device_.Get()));
  // Plain formats, skinned, instanced, the sprite corners, the pre-transformed vertices.
  std::vector<std::string> made;
  // rfind with position 0 tests whether the call starts with the name. The text from " ->" on is
  // cut off so that only the call and its arguments are compared.
  for (const auto& call : d3d_->Calls())
    if (call.rfind("CreateVertexDeclaration", 0) == 0) made.push_back(call.substr(0, call.find(" ->")));
  // Writes an element list in the recorder's form: stream, offset, type, usage and usage index
  // joined by colons, with a blank between elements. Stream 0xFF marks the end of a declaration
  // and is not printed.
  auto line = [](const VertexElement* e) {
    std::string args;
    for (; e->Stream != 0xFF; ++e) {
      if (!args.empty()) args += ' ';
      args += std::to_string(e->Stream) + ":" + std::to_string(e->Offset) + ":" + std::to_string(e->Type) + ":" +
              std::to_string(e->Usage) + ":" + std::to_string(e->UsageIndex);
    }
    return "CreateVertexDeclaration(" + args + ")";
  };
  std::vector<std::string> want;
  // The variant is the outer index and the format the inner one, starting at 1. A format without
  // elements for a variant gives null and is expected to make no declaration.
  for (int v = 0; v < 3; v++)
    for (int d = 1; d < VDCount; d++)
      if (const VertexElement* e = VertexDeclarationElements(VertexDecl(d), DeclVariant(v))) want.push_back(line(e));
  want.push_back(line(VertexDeclarationElements(VDSprite, DVInstanced)));
  want.push_back(line(Vertex2DDeclarationElements()));
  // The lists are compared in order, so this fixes the order of creation as well as the contents.
  EXPECT_EQ(made, want);
  // The expected list comes from the same element functions that the tables can use, so a format
  // missing from both would not show in the comparison. The fixed number catches that: 17 from the
  // loops and the 2 added after them.
  EXPECT_EQ(made.size(), 19u);
  EXPECT_NE(vs.Declarations().Get(VDBasic, DVSkinned), nullptr);
  EXPECT_NE(vs.Declarations().Get2D(), nullptr);
  vs.ReleaseDeclarations();
  // The declarations are gone at once after the release; unlike the shaders they are not expected
  // to be found again.
  EXPECT_EQ(vs.Declarations().Get(VDBasic, DVSkinned), nullptr);
  // One failure: nothing is kept.
  d3d_->InjectFailure("CreateVertexDeclaration", D3DERR_OUTOFVIDEOMEMORY, 1);
  EXPECT_FALSE(vs.CreateDeclarations(device_.Get()));
  // The refusal hits the first declaration made, while the instanced sprite stands near the end of
  // the order. Its slot must be empty too, so a failed call does not leave a partly filled set.
  EXPECT_EQ(vs.Declarations().Get(VDSprite, DVInstanced), nullptr);
}

TEST_F(ShaderTablesTest, VertexShaderSelection) {
  VertexShaderTables vs;
  vs.Create(device_.Get(), compiler_, "vs_3_0");
  // Reads the expected shader from the tables themselves. The cases thus check which slot is
  // chosen; what each slot holds is checked by the cache order test.
  auto pool = [&](int p, int uv, int light, int mode, int si) { return vs.Pool(VertexShaderPoolSlot(p, uv, light, mode, si)); };
  // The selection returns three shaders. The third is the one for the colour pass and is compared
  // with chosen; the first two are both compared with depth. For a single selection depth is not
  // compared, so its value in those rows has no effect.
  struct Case {
    const char* what;
    VertexShaderDrawInputs in;
    bool single;
    VertexShader* chosen;
    VertexShader* depth;
  };
  // Fields not set here keep their defaults. With those a pool shader is taken with second-map
  // index 1, as the first case shows.
  auto in = [](int id, int light, int renderMode) {
    VertexShaderDrawInputs i;
    i.vertexShaderId = id;
    i.mainLight = light;
    i.renderMode = renderMode;
    return i;
  };
  // "Through" pools have no skinned variant, so this draw selects an empty slot. The result must
  // be null and not some other variant of the pool.
  VertexShaderDrawInputs skinnedThrough = in(VSNormalMapThrough, MLSun, 0);
  skinnedThrough.skinned = true;
  // A crater index above zero moves the colour shader to mode 4 although the render mode is 3, and
  // leaves the two depth shaders null.
  VertexShaderDrawInputs crater = in(VSBasic, MLSun, 3);
  crater.craterIndex = 2;
  // The pool has no variant for both flags together. The plain one is taken and a message is
  // written, which is checked after the loop.
  VertexShaderDrawInputs both = in(VSNormalMap, MLSky, 0);
  both.skinned = both.instanced = true;
  // This flag turns the map index from 1 to 0; the other indices stay as they were.
  VertexShaderDrawInputs skip = in(VSTree, MLNone, 0);
  skip.texGenSkipUV = true;
  VertexShaderDrawInputs instancedVolume = in(VSShadowVolume, MLSun, 0);
  instancedVolume.instanced = true;
  // Draws with local lights take the forms that run the light loops, where a variant has one.
  auto lit = [&](VertexShaderDrawInputs i) {
    i.localLights = true;
    return i;
  };
  // The same slot numbers as for the plain pool, read from the table of local-light forms.
  auto local = [&](int p, int uv, int light, int mode, int si) {
    return vs.PoolLocalLights(VertexShaderPoolSlot(p, uv, light, mode, si));
  };
  // Taken from the id map rather than written as numbers, so these cases follow a change in the
  // pool order.
  const int skin = vertexShaderPoolIndex[VSSkin], tree = vertexShaderPoolIndex[VSTree];
  VertexShaderDrawInputs litSkinned = lit(in(VSSkin, MLSun, 0));
  litSkinned.skinned = true;
  VertexShaderDrawInputs litInstancedTree = lit(in(VSTree, MLNone, 0));
  litInstancedTree.instanced = true;
  // Outside the shadow pass, a pool or terrain draw takes mode 0 for colour and mode 3 for depth,
  // whether its render mode is 0, 2 or 3. "basic, sun" gives pool 0, map 1, light 1: mode 0 in the
  // third shader and mode 3 in the first two. Render mode 1 gives a single shader of mode 1, and
  // the special shaders are single too. With local lights the indices stay the same and only the
  // table changes; where it has no form, the plain shader is used.
  const Case cases[] = {
      {"basic, sun", in(VSBasic, MLSun, 0), false, pool(0, 1, 1, 0, 0), pool(0, 1, 1, 3, 0)},
      {"horizon light is index 3", in(VSSuper, MLHorizon, 0), false, pool(12, 1, 3, 0, 0), pool(12, 1, 3, 3, 0)},
      {"stars light is index 3", in(VSSuper, MLStars, 0), false, pool(12, 1, 3, 0, 0), pool(12, 1, 3, 3, 0)},
      {"shadow-buffer pass", in(VSGrass, MLSun, 1), true, pool(3, 1, 1, 1, 0), nullptr},
      {"skinned through: empty slot", skinnedThrough, false, nullptr, pool(4, 1, 1, 3, 1)},
      {"crater: mode 4, no depth variant", crater, false, pool(0, 1, 1, 4, 0), nullptr},
      {"skinned and instanced: plain", both, false, pool(1, 1, 2, 0, 0), pool(1, 1, 2, 3, 0)},
      {"no own coordinates: map 0", skip, false, pool(14, 0, 0, 0, 0), pool(14, 0, 0, 3, 0)},
      {"water simple shares water", in(VSWaterSimple, MLSun, 0), true, vs.Special(0), nullptr},
      {"sprite", in(VSSprite, MLSun, 2), true, vs.Special(2), nullptr},
      {"point", in(VSPoint, MLSun, 0), true, vs.Special(4), nullptr},
      {"calm water", in(VSCalmWater, MLSun, 0), true, vs.Special(5), nullptr},
      {"shadow volume instanced", instancedVolume, true, vs.ShadowVolume(2), nullptr},
      {"terrain", in(VSTerrain, MLSun, 2), false, vs.Terrain(0), vs.Terrain(3)},
      {"terrain shadow pass", in(VSTerrainGrass, MLSun, 1), true, vs.TerrainGrass(1), vs.TerrainGrass(3)},
      {"dummy", in(VSDummy2, MLSun, 0), false, nullptr, nullptr},
      {"lit basic, sun", lit(in(VSBasic, MLSun, 0)), false, local(0, 1, 1, 0, 0), local(0, 1, 1, 3, 0)},
      {"lit colour after the pre-pass", lit(in(VSBasic, MLSun, 3)), false, local(0, 1, 1, 0, 0), local(0, 1, 1, 3, 0)},
      {"lit skinned", litSkinned, false, local(skin, 1, 1, 0, 1), local(skin, 1, 1, 3, 1)},
      {"lit instanced tree, no main light", litInstancedTree, false, local(tree, 1, 0, 0, 2), local(tree, 1, 0, 3, 2)},
      {"lit crater", lit(crater), false, local(0, 1, 1, 4, 0), nullptr},
      {"lit sky: no form", lit(in(VSBasic, MLSky, 0)), false, pool(0, 1, 2, 0, 0), pool(0, 1, 2, 3, 0)},
      {"lit horizon: no form", lit(in(VSSuper, MLHorizon, 0)), false, pool(12, 1, 3, 0, 0), pool(12, 1, 3, 3, 0)},
      {"lit shadow-buffer pass: no form", lit(in(VSGrass, MLSun, 1)), true, pool(3, 1, 1, 1, 0), nullptr},
      {"lit terrain", lit(in(VSTerrain, MLSun, 0)), false, vs.TerrainLocalLights(0), vs.TerrainLocalLights(3)},
      {"lit terrain grass", lit(in(VSTerrainGrass, MLSun, 2)), false, vs.TerrainGrassLocalLights(0),
       vs.TerrainGrassLocalLights(3)},
      {"lit terrain shadow pass", lit(in(VSTerrainGrass, MLSun, 1)), true, vs.TerrainGrass(1), vs.TerrainGrass(3)},
      {"lit sprite", lit(in(VSSprite, MLSun, 0)), true, vs.Special(2), nullptr},
  };
  for (const Case& c : cases) {
    const VertexShaderSelection s = vs.Select(c.in);
    // valid speaks only about the range of the id. The dummy and the skinned "Through" draw are
    // valid although their shaders are null.
    EXPECT_TRUE(s.valid) << c.what;
    EXPECT_EQ(s.single, c.single) << c.what;
    // A single selection puts its shader in the third place as well, so this check serves both
    // kinds.
    EXPECT_EQ(s.shaders[2], c.chosen) << c.what;
    if (!c.single) {
      EXPECT_EQ(s.shaders[0], c.depth) << c.what;
      EXPECT_EQ(s.shaders[1], c.depth) << c.what;
    }
  }
  EXPECT_TRUE(frames_.AnyContains("Error: No skinning and instancing supported together"));
  // Pass variant, fog and shadow booleans.
  VertexShaderDrawInputs f = in(VSBasic, MLSun, 3);
  // The three selections below share this input and change only fog mode and render mode. Together
  // they show that the first fog boolean follows alpha and the second follows fog, and that the
  // render modes 3, 2 and 0 give the pass variants 1, 0 and 2.
  f.fogMode = FMFogAlpha;
  f.receivesShadows = true;
  f.shadowBufferTechnique = 1;
  f.stencilBackFaces = true;
  VertexShaderSelection s = vs.Select(f);
  EXPECT_EQ(s.passVariant, 1);
  EXPECT_EQ(s.fogBools[0], 1);
  EXPECT_EQ(s.fogBools[1], 1);
  // Expected for a draw that receives shadows, with shadow technique 1 and stencil back faces.
  EXPECT_EQ(s.shadowBools[0], 1);
  EXPECT_EQ(s.shadowBools[1], 0);
  EXPECT_EQ(s.shadowBools[2], 1);
  f.fogMode = FMAlpha;
  f.renderMode = 2;
  s = vs.Select(f);
  EXPECT_EQ(s.passVariant, 0);
  EXPECT_EQ(s.fogBools[0], 1);
  EXPECT_EQ(s.fogBools[1], 0);
  f.fogMode = FMFog;
  f.renderMode = 0;
  s = vs.Select(f);
  EXPECT_EQ(s.passVariant, 2);
  EXPECT_EQ(s.fogBools[0], 0);
  EXPECT_EQ(s.fogBools[1], 1);
  // Out of range: nothing.
  frames_.Clear();
  // Ids run from 0 to 32, so 33 is the first one beyond the table. The messages were cleared just
  // before, so the text checked next belongs to this call.
  EXPECT_FALSE(vs.Select(in(33, MLSun, 0)).valid);
  EXPECT_TRUE(frames_.AnyContains("Error: Vertex shader ID out of limits"));
}

// ---- Pixel shaders

// All 122 x 7 names from the rows of the entry table: the basic entry, whether SSSM and SR have
// their own forms ("PSSSSM" / "PSSR" + the basic entry without "PS"), the thermal column ("rule":
// "PSThermal" + the basic entry without "PS", "basic": the basic entry, else the name given) and
// the alpha-only entry; the shadow-buffer and inverse-depth columns are the shared entries but
// where a row names its own.
TEST_F(ShaderTablesTest, EveryPixelEntryNameFollowsItsRow) {
  // One row describes a range of ids whose names follow the same pattern, and the loop below
  // builds the seven names of each id from it.
  struct Row {
    int first, last;
    const char* basic;  // null: no shaders
    // When false, the SSSM and SR columns repeat the basic entry, so those variants share the
    // basic shader.
    bool ownShadowForms;
    const char* thermal;
    const char* alphaOnly;
    bool numbered = false;           // "PSCrater1" .. "PSCrater14"
    const char* shadow = nullptr;  // the shadow-buffer and inverse-depth entry when not shared
  };
  // The ranges must follow one another without gap or overlap, because the loop counts the ids as
  // it goes. A range such as 26 to 40 gives one name to fifteen ids, which then share their
  // shaders; only the crater row numbers its names. In the calm water row the false before the
  // last name just fills the numbered field.
  const Row rows[] = {
      {0, 0, "PSSpecularAlpha", true, "PSSpecularAlphaThermal", "PSAlphaOnlyMod"},
      {1, 1, "PSNormalDXTA", true, "rule", "PSAlphaOnlyMod"},
      {2, 2, "PSNormalMap", true, "rule", "PSAlphaOnlyMod"},
      {3, 3, "PSSpecularNormalMapThrough", true, "rule", "PSAlphaOnlyTree"},
      {4, 4, "PSSpecularNormalMapGrass", true, "rule", "PSAlphaOnlyMod"},
      {5, 5, "PSSpecularNormalMapDiffuse", true, "rule", "PSAlphaOnlyMod"},
      {6, 6, "PSDetailSpecularAlpha", true, "rule", "PSAlphaOnlyMod"},
      {7, 7, "PSInterpolation", false, "rule", "PSAlphaOnly"},
      {8, 8, "PSWater", true, "rule", "PSAlphaOnly"},
      {9, 9, "PSWaterSimple", false, "basic", "PSAlphaOnly"},
      {10, 10, "PSWhite", false, "basic", "PSWhite"},
      {11, 11, "PSWhiteAlpha", false, "basic", "PSWhiteAlpha"},
      {12, 12, "PSReflect", false, "basic", "PSAlphaOnly"},
      {13, 13, "PSReflectNoShadow", false, "basic", "PSAlphaOnly"},
      {14, 14, nullptr, false, nullptr, nullptr},  // Dummy0
      {15, 15, "PSDetailSpecularAlphaMacroAS", true, "rule", "PSAlphaOnly"},
      {16, 16, "PSNormalMapMacroAS", true, "rule", "PSAlphaOnly"},
      {17, 17, "PSSpecularNormalMapDiffuseMacroAS", true, "rule", "PSAlphaOnly"},
      {18, 18, "PSNormalMapSpecularMap", true, "rule", "PSAlphaOnly"},
      {19, 19, "PSNormalMapDetailSpecularMap", true, "rule", "PSAlphaOnly"},
      {20, 20, "PSNormalMapMacroASSpecularMap", true, "rule", "PSAlphaOnly"},
      {21, 21, "PSNormalMapDetailMacroASSpecularMap", true, "rule", "PSAlphaOnly"},
      {22, 22, "PSNormalMapSpecularDIMap", true, "PSNormalMapSpecularDIMapThermal", "PSAlphaOnlyMod"},
      {23, 23, "PSNormalMapDetailSpecularDIMap", true, "rule", "PSAlphaOnly"},
      {24, 24, "PSNormalMapMacroASSpecularDIMap", true, "rule", "PSAlphaOnly"},
      {25, 25, "PSNormalMapDetailMacroASSpecularDIMap", true, "rule", "PSAlphaOnly"},
      {26, 40, "PSTerrain15", true, "rule", "PSAlphaOnly"},
      {41, 55, "PSTerrainSimple15", true, "rule", "PSAlphaOnly"},
      {56, 56, "PSGlass", true, "rule", "PSAlphaOnlyMod"},
      {57, 57, "PSNonTL", false, "basic", "PSAlphaOnly"},
      {58, 58, "PSSpecularNormalMapSpecularThrough", true, "rule", "PSAlphaOnlyTree"},
      {59, 59, "PSGrass", true, "rule", "PSAlphaOnlyMod"},
      {60, 60, "PSSpecularNormalMapThroughSimple", true, "rule", "PSAlphaOnlyTree"},
      {61, 61, "PSSpecularNormalMapSpecularThroughSimple", true, "rule", "PSAlphaOnlyTree"},
      {62, 62, "PSRoad", true, "rule", "PSAlphaOnly"},
      {63, 63, "PSShore", false, "basic", "PSAlphaOnly"},
      {64, 64, "PSShoreWet", false, "basic", "PSAlphaOnly"},
      {65, 65, "PSRoad2Pass", true, "rule", "PSAlphaOnly"},
      {66, 66, "PSShoreFoam", false, "basic", "PSAlphaOnly"},
      {67, 67, "PSNonTLFlare", false, "basic", "PSAlphaOnly"},
      {68, 68, nullptr, false, nullptr, nullptr},  // NormalMapThroughLowEnd
      {69, 83, "PSTerrainGrass15", true, "rule", "PSAlphaOnlyMod"},
      {84, 97, "PSCrater", false, "rule", "PSAlphaOnly", true},
      {98, 98, "PSSprite", true, "rule", "PSAlphaOnly"},
      {99, 99, "PSSpriteSimple", true, "rule", "PSAlphaOnly"},
      {100, 100, "PSCloud", false, "PSCloudThermal", "PSAlphaOnly"},
      {101, 101, "PSHorizon", false, "PSHorizonThermal", "PSAlphaOnly"},
      {102, 102, "PSSuper", true, "PSSuperThermal", "PSAlphaOnlyMod"},
      {103, 103, "PSMulti", true, "rule", "PSAlphaOnlyMod"},
      {104, 104, "PSTerrainX", true, "rule", "PSAlphaOnly"},
      {105, 105, "PSTerrainSimpleX", true, "rule", "PSAlphaOnly"},
      {106, 106, "PSTerrainGrassX", true, "rule", "PSTerrainGrassAlphaX"},
      {107, 107, "PSTree", true, "rule", "PSAlphaOnlyTree"},
      {108, 108, "PSTreePRT", true, "rule", "PSAlphaOnlyMod"},
      {109, 109, "PSTreeSimple", true, "rule", "PSAlphaOnlyTree"},
      {110, 110, "PSSkin", true, "rule", "PSAlphaOnlyMod"},
      {111, 111, "PSCalmWater", true, "PSCalmWaterTi", "PSEmpty", false, "PSEmpty"},
      {112, 112, "PSTreeAToC", true, "rule", "PSAlphaOnlyTreeAToC"},
      {113, 113, "PSGrassAToC", true, "rule", "PSAlphaOnlyModAToC"},
      {114, 114, "PSTreeAdv", true, "rule", "PSAlphaOnlyTreeAdv"},
      {115, 115, "PSTreeAdvSimple", true, "rule", "PSAlphaOnlyTreeAdv"},
      {116, 116, "PSTreeAdvTrunk", true, "rule", "PSAlphaOnlyTreeAdv"},
      {117, 117, "PSTreeAdvTrunkSimple", true, "rule", "PSAlphaOnlyTreeAdv"},
      {118, 118, "PSTreeAdvAToC", true, "rule", "PSAlphaOnlyTreeAdvAToC"},
      {119, 119, "PSTreeAdvSimpleAToC", true, "rule", "PSAlphaOnlyTreeAdvAToC"},
      {120, 120, "PSTreeSN", true, "rule", "PSAlphaOnlyTreeAdv"},
      {121, 121, "PSSpriteExtTi", true, "rule", "PSAlphaOnly"},
  };
  // The number of ids handled so far and, at the same time, the id expected next.
  int covered = 0;
  for (const Row& row : rows) {
    for (int id = row.first; id <= row.last; id++, covered++) {
      // Stops at the first row that leaves a gap or overlaps its neighbour, before the names are
      // compared against the wrong row.
      ASSERT_EQ(id, covered);
      if (!row.basic) {
        for (int v = 0; v < kPixelShaderVariants; v++) EXPECT_STREQ(PixelShaderEntryName(id, v), "") << id;
        continue;
      }
      // Crater ids start at 84, so id 88 gives 88 - 84 + 1 = 5 and the name "PSCrater5".
      const std::string basic = row.numbered ? row.basic + std::to_string(id - row.first + 1) : row.basic;
      // Cuts off the leading "PS" so that the variant's own prefix can take its place: "PSTree"
      // leaves "Tree", which becomes "PSSSSMTree", "PSSRTree" and "PSThermalTree".
      const std::string tail = basic.substr(2);
      const std::string thermal = std::string(row.thermal) == "rule"    ? "PSThermal" + tail
                                  : std::string(row.thermal) == "basic" ? basic
                                                                         : row.thermal;
      // The order is that of the variant numbers: basic, SSSM, SR, shadow buffer, inverse depth,
      // thermal, alpha only.
      const std::string want[kPixelShaderVariants] = {basic,
                                                      row.ownShadowForms ? "PSSSSM" + tail : basic,
                                                      row.ownShadowForms ? "PSSR" + tail : basic,
                                                      row.shadow ? row.shadow : "PSShadowBufferAlpha",
                                                      row.shadow ? row.shadow : "PSInvDepthAlphaTest",
                                                      thermal,
                                                      row.alphaOnly};
      for (int v = 0; v < kPixelShaderVariants; v++) EXPECT_EQ(PixelShaderEntryName(id, v), want[v]) << id << ":" << v;
    }
  }
  // The ranges must reach the last id, so a new id without a row fails here.
  EXPECT_EQ(covered, kPixelShaderIds);
}

TEST_F(ShaderTablesTest, PixelEntryNamesFollowTheSuffixRules) {
  // The enum name and the entry name differ: PSNormal has the basic entry PSSpecularAlpha, and the
  // variant names are built from the entry. Its thermal name is an exception that puts the word at
  // the end.
  EXPECT_STREQ(PixelShaderEntryName(PSNormal, PSVSSSM), "PSSSSMSpecularAlpha");
  EXPECT_STREQ(PixelShaderEntryName(PSNormal, PSVThermal), "PSSpecularAlphaThermal");
  EXPECT_STREQ(PixelShaderEntryName(PSInterpolation, PSVSR), "PSInterpolation");
  EXPECT_STREQ(PixelShaderEntryName(PSInterpolation, PSVThermal), "PSThermalInterpolation");
  EXPECT_STREQ(PixelShaderEntryName(PSWaterSimple, PSVThermal), "PSWaterSimple");
  // Terrain ids take the entry for 15 whatever their own number is, while each crater has its own
  // entry.
  EXPECT_STREQ(PixelShaderEntryName(PSTerrain1 + 6, PSVBasic), "PSTerrain15");
  EXPECT_STREQ(PixelShaderEntryName(PSCrater1 + 4, PSVBasic), "PSCrater5");
  EXPECT_STREQ(PixelShaderEntryName(PSCrater1 + 4, PSVThermal), "PSThermalCrater5");
  EXPECT_STREQ(PixelShaderEntryName(PSCalmWater, PSVShadowBuffer), "PSEmpty");
  EXPECT_STREQ(PixelShaderEntryName(PSCalmWater, PSVThermal), "PSCalmWaterTi");
  EXPECT_STREQ(PixelShaderEntryName(PSTerrainGrassX, PSVAlphaOnly), "PSTerrainGrassAlphaX");
  EXPECT_STREQ(PixelShaderEntryName(PSSkin, PSVShadowBuffer), "PSShadowBufferAlpha");
  EXPECT_STREQ(PixelShaderEntryName(PSSkin, PSVInvDepthAlphaTest), "PSInvDepthAlphaTest");
  EXPECT_STREQ(PixelShaderEntryName(PSDummy0, PSVBasic), "");
  EXPECT_STREQ(PixelShaderEntryName(PSNormalMapThroughLowEnd, PSVAlphaOnly), "");
  // The last argument is the shadow technique: 1 gives the suffix "_nVidia", and 0 and 2 give
  // "_Default". In the SR variant only names starting with PSSR take a suffix, so the shared
  // PSWhite stays as it is.
  EXPECT_EQ(PixelShaderCompileEntry("PSSRTree", PSVSR, 1), "PSSRTree_nVidia");
  EXPECT_EQ(PixelShaderCompileEntry("PSSRTree", PSVSR, 2), "PSSRTree_Default");
  EXPECT_EQ(PixelShaderCompileEntry("PSWhite", PSVSR, 1), "PSWhite");
  // In the shadow-buffer variant the suffix goes on whatever the name is; in the inverse-depth
  // variant the same name stays bare.
  EXPECT_EQ(PixelShaderCompileEntry("PSEmpty", PSVShadowBuffer, 0), "PSEmpty_Default");
  EXPECT_EQ(PixelShaderCompileEntry("PSShadowBufferAlpha", PSVShadowBuffer, 1), "PSShadowBufferAlpha_nVidia");
  EXPECT_EQ(PixelShaderCompileEntry("PSEmpty", PSVInvDepthAlphaTest, 1), "PSEmpty");
  EXPECT_STREQ(PixelShaderSourceFile(PSVSR, 1), "PSSR_nVidia.hlsl");
  // Technique 5 also takes the default file, so a technique other than 1 needs no file of its own
  // here.
  EXPECT_STREQ(PixelShaderSourceFile(PSVSR, 5), "PSSR_Default.hlsl");
}

TEST_F(ShaderTablesTest, PixelShadersAreCompiledOncePerName) {
  PixelShaderTables ps;
  // The first number is the shadow technique; the nVidia test passes 1 in its place. 121 is the
  // highest pixel shader id.
  ps.Create(device_.Get(), compiler_, 0, 0, 121, "ps_3_0");
  const auto& r = compiler_.requests;
  // One request per distinct name, variant by variant.
  std::set<std::string> distinct;
  // The set spans all variants, so a name that appears in several columns, such as PSWhite, counts
  // once.
  for (int v = 0; v < kPixelShaderVariants; v++)
    for (int t = 0; t < kPixelShaderIds; t++)
      if (*PixelShaderEntryName(t, v)) distinct.insert(PixelShaderEntryName(t, v));
  // Then the local-light forms: basic, SSSM and SR of the terrain, grass layer, super and multi
  // materials, one per distinct name.
  std::set<std::string> localForms;
  for (int v = PSVBasic; v <= PSVSR; v++)
    for (int t = 0; t < kPixelShaderIds; t++)
      if (PixelShaderHasLocalLightForm(t)) localForms.insert(PixelShaderLocalLightEntryName(t, v));
  // Eight basic names in three variants each. The fifteen numbered ids of a terrain range add only
  // one name per variant.
  EXPECT_EQ(localForms.size(), 24u);
  // Fewer requests than slots: the count follows the distinct names and not the 122 x 7 places in
  // the table.
  EXPECT_EQ(r.size(), distinct.size() + localForms.size());
  EXPECT_EQ(ps.ListSize(), int(distinct.size() + localForms.size()));
  const std::string d = std::string("|") + kModel;
  EXPECT_EQ(r.front(), "PSBasic.hlsl|PSSpecularAlpha" + d);
  // The cache's record order: variant by variant (outer), id by id (inner), each name at its
  // first slot, from that variant's source and with its suffix.
  const char* const files[kPixelShaderVariants] = {"PSBasic.hlsl", "PSBasicSSSM.hlsl", "PSSR_Default.hlsl", "PS.hlsl",
                                                   "PS.hlsl",      "PSThermal.hlsl",   "PS.hlsl"};
  // Builds the whole expected request list from the name functions, by the rule of the first slot,
  // to compare it line by line with what the compiler was asked.
  std::vector<std::string> order;
  std::set<std::string> seen;
  for (int v = 0; v < kPixelShaderVariants; v++)
    for (int t = 0; t < kPixelShaderIds; t++) {
      const std::string name = PixelShaderEntryName(t, v);
      // Names are remembered without their suffix. PSEmpty is first met in the shadow-buffer
      // column, so its later uses in the inverse-depth and alpha-only columns ask for nothing
      // more.
      if (name.empty() || !seen.insert(name).second) continue;
      // An SR column that repeats the basic name has no form of its own and takes no suffix, hence
      // the test for the PSSR prefix.
      const bool suffix = v == PSVShadowBuffer || (v == PSVSR && name.rfind("PSSR", 0) == 0);
      order.push_back(files[v] + ("|" + name) + (suffix ? "_Default" : "") + d);
    }
  // The local-light forms come after the whole ordinary table, so adding them leaves the positions
  // of the earlier records as they were. They use the same set of seen names.
  for (int v = PSVBasic; v <= PSVSR; v++)
    for (int t = 0; t < kPixelShaderIds; t++) {
      const std::string name = PixelShaderLocalLightEntryName(t, v);
      if (name.empty() || !seen.insert(name).second) continue;
      order.push_back(files[v] + ("|" + name) + (v == PSVSR ? "_Default" : "") + d);
    }
  EXPECT_EQ(r, order);
  std::map<std::string, std::string> fileOf;
  // Takes a line apart at its first and last bar: "PSBasic.hlsl|PSWhite|..." gives the key
  // "PSWhite" and the value "PSBasic.hlsl". The defines contain no bar, so the last one always
  // stands before them.
  for (const auto& line : r) fileOf[line.substr(line.find('|') + 1, line.rfind('|') - line.find('|') - 1)] = line.substr(0, line.find('|'));
  EXPECT_EQ(fileOf["PSWhite"], "PSBasic.hlsl");
  EXPECT_EQ(fileOf["PSSSSMTree"], "PSBasicSSSM.hlsl");
  EXPECT_EQ(fileOf["PSSRTree_Default"], "PSSR_Default.hlsl");
  EXPECT_EQ(fileOf["PSShadowBufferAlpha_Default"], "PS.hlsl");
  EXPECT_EQ(fileOf["PSEmpty_Default"], "PS.hlsl");
  EXPECT_EQ(fileOf["PSThermalTree"], "PSThermal.hlsl");
  EXPECT_EQ(fileOf["PSAlphaOnlyTreeAdvAToC"], "PS.hlsl");
  EXPECT_EQ(fileOf.count("PSEmpty"), 0u);  // shared from the shadow-buffer form
  EXPECT_EQ(fileOf["PSTerrainXLocalLights"], "PSBasic.hlsl");
  EXPECT_EQ(fileOf["PSSSSMTerrainGrass15LocalLights"], "PSBasicSSSM.hlsl");
  EXPECT_EQ(fileOf["PSSRSuperLocalLights_Default"], "PSSR_Default.hlsl");
  // Sharing works for the local-light forms too, since both terrain ids lead to the same entry
  // name.
  EXPECT_EQ(ps.GetLocalLights(PSTerrain1 + 6, PSVSR), ps.GetLocalLights(PSTerrain1, PSVSR));
  EXPECT_NE(ps.GetLocalLights(PSTerrain1, PSVSR), ps.Get(PSTerrain1, PSVSR));
  // These materials have no local-light form, so a caller has to be ready for null and use the
  // ordinary shader.
  for (int id : {int(PSNormal), int(PSTree), int(PSGrass), int(PSRoad)})
    for (int v = 0; v < kPixelShaderVariants; v++) EXPECT_EQ(ps.GetLocalLights(id, v), nullptr) << id << ":" << v;
  // Even a terrain material has the form only in the basic, SSSM and SR variants.
  for (int v : {PSVShadowBuffer, PSVThermal, PSVAlphaOnly}) EXPECT_EQ(ps.GetLocalLights(PSTerrainX, v), nullptr) << v;
  // Sharing: a single shadow-buffer shader, Terrain7 = Terrain1, all of White's columns.
  for (int t = 0; t < kPixelShaderIds; t++) {
    // Variant 3 is the shadow buffer. Calm water is left out because it has its own entry,
    // PSEmpty, and ids without a name have no shader to compare.
    if (t != PSCalmWater && *PixelShaderEntryName(t, 3)) {
      EXPECT_EQ(ps.Get(t, 3), ps.Get(0, 3)) << t;
    }
  }
  EXPECT_EQ(ps.Get(PSTerrain1 + 6, PSVBasic), ps.Get(PSTerrain1, PSVBasic));
  for (int v : {PSVSSSM, PSVSR, PSVThermal, PSVAlphaOnly}) EXPECT_EQ(ps.Get(PSWhite, v), ps.Get(PSWhite, 0)) << v;
  // One shader made in the shadow-buffer column also serves the alpha-only column, although it was
  // compiled with that column's suffix.
  EXPECT_EQ(ps.Get(PSCalmWater, PSVAlphaOnly), ps.Get(PSCalmWater, PSVShadowBuffer));
  // The list keeps the plain entry name, while the compiler was asked for "PSEmpty_Default".
  // Sharing is looked up by the plain name, so a suffixed name in the list would not be found.
  EXPECT_EQ(ps.ListName(ps.ListIndex(PSCalmWater, PSVInvDepthAlphaTest)), "PSEmpty");
  for (int v = 0; v < kPixelShaderVariants; v++) {
    EXPECT_EQ(ps.Get(PSDummy0, v), nullptr);
    EXPECT_EQ(ps.Get(PSNormalMapThroughLowEnd, v), nullptr);
  }
}

TEST_F(ShaderTablesTest, NVidiaTechniqueTakesItsOwnEntries) {
  PixelShaderTables ps;
  ps.Create(device_.Get(), compiler_, 1, 0, 121, "ps_3_0");
  std::set<std::string> entries;
  // Cuts off the defines at the last bar and leaves "file|entry", which is enough to tell the
  // techniques apart.
  for (const auto& line : compiler_.requests) entries.insert(line.substr(0, line.rfind('|')));
  EXPECT_TRUE(entries.count("PSSR_nVidia.hlsl|PSSRSpecularAlpha_nVidia"));
  EXPECT_TRUE(entries.count("PS.hlsl|PSShadowBufferAlpha_nVidia"));
  EXPECT_TRUE(entries.count("PS.hlsl|PSEmpty_nVidia"));
  // The basic variant does not depend on the technique and keeps its plain name and file.
  EXPECT_TRUE(entries.count("PSBasic.hlsl|PSInterpolation"));
  EXPECT_TRUE(entries.count("PSSR_nVidia.hlsl|PSSRTerrainXLocalLights_nVidia"));
  // The two techniques must not mix: a default form in this list would mean that one column
  // ignored the technique.
  for (const auto& e : entries) EXPECT_EQ(e.find("_Default"), std::string::npos) << e;
}

TEST_F(ShaderTablesTest, PixelRestoreAfterPlainResetCompilesNothing) {
  PixelShaderTables ps;
  ps.Create(device_.Get(), compiler_, 0, 0, 121, "ps_3_0");
  // Holds every slot, the null ones included, so the comparison later also shows that empty slots
  // stay empty.
  std::vector<PixelShader*> before;
  for (int t = 0; t < kPixelShaderIds; t++)
    for (int v = 0; v < kPixelShaderVariants; v++) before.push_back(ps.Get(t, v));
  // Release empties the slots but keeps the list of made shaders, from which the next Create fills
  // them. The list belongs to this object, unlike the map of the vertex shaders.
  ps.Release();
  EXPECT_EQ(ps.Get(PSNormal, PSVBasic), nullptr);
  compiler_.requests.clear();
  ps.Create(device_.Get(), compiler_, 0, 0, 121, "ps_3_0");
  EXPECT_TRUE(compiler_.requests.empty());
  // Runs through the slots in the same nesting as the loop that filled the vector, id outside and
  // variant inside; the two must stay alike.
  size_t i = 0;
  for (int t = 0; t < kPixelShaderIds; t++)
    for (int v = 0; v < kPixelShaderVariants; v++) EXPECT_EQ(ps.Get(t, v), before[i++]) << t << ":" << v;
  // Forget drops the list itself, so the next Create has nothing to share and must compile again.
  // That is the step for a new device.
  ps.Forget();
  EXPECT_EQ(ps.ListSize(), 0);
  ps.Create(device_.Get(), compiler_, 0, 0, 121, "ps_3_0");
  EXPECT_FALSE(compiler_.requests.empty());
}

TEST_F(ShaderTablesTest, PixelShaderFailures) {
  // Only the basic form fails. Its SSSM, SR and thermal entries have other names and still
  // compile.
  compiler_.failing = {"PSGlass"};
  PixelShaderTables ps;
  ps.Create(device_.Get(), compiler_, 0, 0, 121, "ps_3_0");
  // 80004005 is E_FAIL in hexadecimal, the result the test compiler returned. The 0 after the name
  // is the variant, here basic.
  EXPECT_TRUE(frames_.AnyContains("Error: 80004005 in D3DXCompileShader while compiling the PSGlass:0 pixel shader "
                                  "(PSBasic.hlsl)"));
  // The compiler's own text is passed on to the messages, so the cause can be read there.
  EXPECT_TRUE(frames_.AnyContains("error X3000: syntax error"));
  const auto errors = frames_.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Error compiling pixel shader PSGlass:0");
  EXPECT_EQ(ps.Get(PSGlass, PSVBasic), nullptr);

  // A device refusal is logged and leaves the slot; the SR form of TerrainX is entered empty.
  PixelShaderTables refused;
  // The compiler must succeed from here on, so that the failures below come from the device alone.
  compiler_.failing.clear();
  frames_.Clear();
  // The count is large enough to refuse all pixel shaders of this Create.
  d3d_->InjectFailure("CreatePixelShader", D3DERR_OUTOFVIDEOMEMORY, 1000);
  refused.Create(device_.Get(), compiler_, 0, 0, 121, "ps_3_0");
  // A refusal names the id and the source file, not the entry: id Normal here has the entry
  // PSSpecularAlpha.
  EXPECT_TRUE(frames_.AnyContains("Cannot create pixel shader Normal in PSBasic.hlsl, error 8876017c"));
  EXPECT_FALSE(frames_.AnyContains("Cannot create pixel shader TerrainX in PSSR_Default.hlsl"));
  EXPECT_TRUE(frames_.AnyContains("Cannot create pixel shader TerrainX with local lights in PSSR_Default.hlsl"));
  // A refused shader is not put in the list, so it can be asked for again. PSSRTerrainX is the one
  // exception: it is entered without a shader and without a message, which is why its slot is null
  // although the list has its name.
  EXPECT_EQ(refused.ListSize(), 1);
  EXPECT_EQ(refused.ListName(0), "PSSRTerrainX");
  EXPECT_EQ(refused.Get(PSTerrainX, PSVSR), nullptr);
}

TEST_F(ShaderTablesTest, PixelShaderSelection) {
  PixelShaderTables ps;
  ps.Create(device_.Get(), compiler_, 0, 0, 121, "ps_3_0");
  // An open context lets one draw be split into several passes; a closed one leads to a single
  // shader in the cases below. Fields not set here keep their defaults.
  auto in = [](int id, int variant, int renderMode, bool open) {
    PixelShaderDrawInputs i;
    i.pixelShaderId = id;
    i.shadowReceiveMode = variant;
    i.renderMode = renderMode;
    i.contextOpen = open;
    return i;
  };
  // The id and variant expected are those after the selection has replaced the requested ones, so
  // they can differ from the input. The masks stay empty for a single shader.
  struct Case {
    const char* what;
    PixelShaderDrawInputs in;
    int id, variant;
    bool single;
    std::vector<int> masks;
    std::vector<const char*> names;  // list names of the shaders set
  };
  PixelShaderDrawInputs sssmNoMask = in(PSNormal, PSVSSSM, 0, false);
  PixelShaderDrawInputs sssmToSR = sssmNoMask;
  // SSSM needs the shadow mask on stage 15. Without it the draw falls back to SR if a shadow depth
  // surface exists, and to the basic variant if not.
  sssmToSR.hasShadowDepthSurface = true;
  PixelShaderDrawInputs sssmMask = sssmNoMask;
  sssmMask.stage15IsShadowMask = true;
  PixelShaderDrawInputs sprite = in(PSSprite, PSVBasic, 0, false);
  PixelShaderDrawInputs spriteDepth = sprite;
  // Without a depth texture the sprite draw changes to PSSpriteSimple; with one it keeps its id
  // and asks for the texture to be bound.
  spriteDepth.depthTextureExists = true;
  PixelShaderDrawInputs crater = in(PSNormal, PSVBasic, 0, false);
  // Crater numbers count from 1, so index 3 is the id PSCrater1 + 2.
  crater.craterIndex = 3;
  PixelShaderDrawInputs treeAtoC = in(PSTree, PSVBasic, 3, true);
  treeAtoC.alphaToCoverageActive = true;
  treeAtoC.alphaToCoverageMask = 4;
  PixelShaderDrawInputs treeAtoCThermal = treeAtoC;
  // The thermal view turns alpha to coverage off even though it is active and its mask fits, so
  // the tree takes the ordinary two blocks.
  treeAtoCThermal.thermalView = true;
  PixelShaderDrawInputs grassWrongBit = in(PSGrass, PSVBasic, 3, true);
  grassWrongBit.alphaToCoverageActive = true;
  // 6 is binary 110, so bit 0, the one for grass, is not set. The tree above gets by with mask 4
  // and the advanced tree below with mask 2.
  grassWrongBit.alphaToCoverageMask = 6;
  PixelShaderDrawInputs advSimple = in(PSTreeAdvSimple, PSVSR, 3, true);
  advSimple.alphaToCoverageActive = true;
  advSimple.alphaToCoverageMask = 2;
  // A draw whose pixel loops hold lights takes the local-light form of its material, where
  // the material has one; the depth passes keep their alpha-only shaders.
  auto lit = [&](PixelShaderDrawInputs i) {
    i.localLightsPerPixel = true;
    return i;
  };
  PixelShaderDrawInputs terrainSR = in(PSTerrainX, PSVSR, 0, false);
  PixelShaderDrawInputs terrainSSSM = in(PSTerrain1 + 4, PSVSSSM, 0, false);
  terrainSSSM.stage15IsShadowMask = true;
  PixelShaderDrawInputs grassOpen = in(PSTerrainGrassX, PSVBasic, 3, true);
  PixelShaderDrawInputs superThermal = in(PSSuper, PSVThermal, 0, false);
  // Both a crater and local lights are asked for. The crater replaces the terrain id first, and
  // crater ids have no local-light form, so the plain PSCrater2 is the result.
  PixelShaderDrawInputs craterOnTerrain = lit(in(PSTerrainX, PSVBasic, 0, false));
  craterOnTerrain.craterIndex = 2;
  // The masks of a split draw cover the bits 0 to 2 without overlap: 3 + 4, or 1 + 2 + 4. An
  // ordinary draw uses the alpha-only shader for bits 0 and 1 and the full shader for bit 2. With
  // alpha to coverage, bit 0 gets the alpha-only form made for it, bit 1 the ordinary alpha-only
  // shader and bit 2 the full form with alpha to coverage.
  const Case cases[] = {
      {"terrain without local lights", terrainSR, PSTerrainX, 2, true, {}, {"PSSRTerrainX"}},
      {"terrain with local lights", lit(terrainSR), PSTerrainX, 2, true, {}, {"PSSRTerrainXLocalLights"}},
      {"terrain SSSM with local lights", lit(terrainSSSM), PSTerrain1 + 4, 1, true, {}, {"PSSSSMTerrain15LocalLights"}},
      {"grass layer, open context", lit(grassOpen), PSTerrainGrassX, 0, false, {3, 4},
       {"PSTerrainGrassAlphaX", "PSTerrainGrassXLocalLights"}},
      {"super, thermal: no local-light form", lit(superThermal), PSSuper, 5, true, {}, {"PSSuperThermal"}},
      {"a material without the form", lit(in(PSNormal, PSVBasic, 0, false)), PSNormal, 0, true, {}, {"PSSpecularAlpha"}},
      {"crater on the ground", craterOnTerrain, PSCrater1 + 1, 0, true, {}, {"PSCrater2"}},
      {"closed context: one shader", in(PSNormal, PSVBasic, 0, false), PSNormal, 0, true, {}, {"PSSpecularAlpha"}},
      {"shadow pass: one shader", in(PSTree, PSVShadowBuffer, 1, true), PSTree, 3, true, {}, {"PSShadowBufferAlpha"}},
      {"open: alpha only, then the variant", in(PSTree, PSVThermal, 3, true), PSTree, 5, false, {3, 4},
       {"PSAlphaOnlyTree", "PSThermalTree"}},
      {"SSSM without mask, no depth surface: basic", sssmNoMask, PSNormal, 0, true, {}, {"PSSpecularAlpha"}},
      {"SSSM without mask: SR", sssmToSR, PSNormal, 2, true, {}, {"PSSRSpecularAlpha"}},
      {"SSSM with mask", sssmMask, PSNormal, 1, true, {}, {"PSSSSMSpecularAlpha"}},
      {"sprite without depth texture", sprite, PSSpriteSimple, 0, true, {}, {"PSSpriteSimple"}},
      {"sprite with depth texture", spriteDepth, PSSprite, 0, true, {}, {"PSSprite"}},
      {"crater 3", crater, PSCrater1 + 2, 0, true, {}, {"PSCrater3"}},
      {"tree with alpha to coverage", treeAtoC, PSTreeAToC, 0, false, {1, 2, 4},
       {"PSAlphaOnlyTreeAToC", "PSAlphaOnlyTree", "PSTreeAToC"}},
      {"thermal: no alpha to coverage", treeAtoCThermal, PSTree, 0, false, {3, 4}, {"PSAlphaOnlyTree", "PSTree"}},
      {"grass needs bit 0", grassWrongBit, PSGrass, 0, false, {3, 4}, {"PSAlphaOnlyMod", "PSGrass"}},
      {"advanced simple tree", advSimple, PSTreeAdvSimpleAToC, 2, false, {1, 2, 4},
       {"PSAlphaOnlyTreeAdvAToC", "PSAlphaOnlyTreeAdv", "PSSRTreeAdvSimpleAToC"}},
  };
  // Turns a shader pointer back into a name, so a failed check prints names and not addresses.
  // Several slots can hold one shader; the list index leads each of them to the same name.
  auto nameOf = [&](PixelShader* s) -> std::string {
    for (int i = 0; i < ps.ListSize(); i++)
      for (int t = 0; t < kPixelShaderIds; t++)
        for (int v = 0; v < kPixelShaderVariants; v++)
          if (ps.Get(t, v) == s && ps.ListIndex(t, v) == i) return ps.ListName(i);
    // The local-light forms have no place among the ordinary slots, so they are looked up in their
    // own table, in the three variants that can have them.
    for (int t = 0; t < kPixelShaderIds; t++)
      for (int v = PSVBasic; v <= PSVSR; v++)
        if (s && ps.GetLocalLights(t, v) == s) return PixelShaderLocalLightEntryName(t, v);
    // A null pointer and an unknown shader give texts that match no expected name, so neither can
    // pass by accident.
    return s ? "?" : "null";
  };
  for (const Case& c : cases) {
    const PixelShaderSelection s = ps.Select(c.in);
    EXPECT_EQ(s.id, c.id) << c.what;
    EXPECT_EQ(s.variant, c.variant) << c.what;
    EXPECT_EQ(s.single, c.single) << c.what;
    if (c.single) {
      // The single shader stands in the first place here, whereas the vertex selection puts its
      // shader in the third.
      EXPECT_EQ(nameOf(s.shaders[0]), c.names[0]) << c.what;
      continue;
    }
    // This check stops the test before the loop could read past the expected masks and names.
    ASSERT_EQ(s.blocks, int(c.masks.size())) << c.what;
    for (int b = 0; b < s.blocks; b++) {
      EXPECT_EQ(s.masks[b], c.masks[b]) << c.what;
      EXPECT_EQ(nameOf(s.shaders[b]), c.names[b]) << c.what << " block " << b;
    }
  }
  EXPECT_TRUE(ps.Select(spriteDepth).bindDepthTexture);
  EXPECT_FALSE(ps.Select(sprite).bindDepthTexture);
  // Ids without shaders and out of range: no pixel shader.
  EXPECT_EQ(ps.Select(in(PSDummy0, 0, 0, false)).shaders[0], nullptr);
  EXPECT_EQ(ps.Select(in(PSNormalMapThroughLowEnd, 2, 0, false)).shaders[0], nullptr);
  // 122 is the first id beyond the table. The answer is still a complete one, a single null
  // shader, so the caller can set it like any other.
  const PixelShaderSelection none = ps.Select(in(122, 0, 0, false));
  EXPECT_TRUE(none.single);
  EXPECT_EQ(none.shaders[0], nullptr);
  // Render mode 2 gives pass variant 0, the same as in the vertex shader selection.
  EXPECT_EQ(ps.Select(in(PSSpriteExtTi, 0, 2, false)).passVariant, 0);
}

}  // namespace shader_tables_testing
