#include <gtest/gtest.h>

#include <string>

#include "materials_fixture.hpp"

namespace {

using material_test::MaterialTest;
using material_test::Probe;

TEST_F(MaterialTest, FiltersFollowTheShaderAndTheTextureKind) {
  struct Case {
    const char* shader;
    int kind;  // source kind of the stage's texture; -100: the stage has none
    int stage;
    TexFilter expected;
  };
  const Case cases[] = {
      {"Road", 0, 1, TFAnizotropic16},  // 5 + 2
      {"Road", 2, 1, TFAnizotropic8},   // 4 + 2
      {"Tree", 2, 1, TFTrilinear},      // 4 - 1 is below 4
      {"Tree", 0, 1, TFAnizotropic2},   // 5 - 1
      {"Road2Pass", 0, 1, TFTrilinear}, // 5 - 2
      {"Normal", -1, 1, TFTrilinear},
      {"Normal", 5, 1, TFTrilinear},
      {"Normal", 11, 1, TFAnizotropic2},
      {"Normal", -100, 0, TFAnizotropic4},  // stage 0 without texture takes base 5
      {"Terrain3", 0, 0, TFAnizotropic8},
      {"Terrain3", 0, 1, TFAnizotropic4},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shader) + " kind " + std::to_string(c.kind));
    std::string text = std::string("pixelShaderID = \"") + c.shader + "\"; class texGen0 {};";
    if (c.kind != -100) text += " class stage1 { texture = \"k" + std::to_string(n) + ".paa\"; texGen = 0; };";
    if (c.kind != -100 && c.stage == 0) text += " class stage0 { texture = \"z" + std::to_string(n) + ".paa\"; };";
    Ref<TexMaterial> m = GTexMaterialBank().New(WriteMaterial("filter" + std::to_string(n++) + ".kvmat", text).c_str());
    m->Load();
    if (c.kind != -100) Probe(m->GetStageTexture(1))->SetSourceKind(c.kind);
    ASSERT_FALSE(m->FiltersChosen());
    const float scales[2] = {1, 1};
    ASSERT_TRUE(m->PrepareTextures(1, scales, nullptr));
    EXPECT_TRUE(m->FiltersChosen());
    EXPECT_EQ(m->GetStage(c.stage).filter, c.expected);
  }
}

TEST_F(MaterialTest, FiltersSetByTheFileAreKept) {
  Ref<TexMaterial> m = GTexMaterialBank().New(WriteMaterial("kept.kvmat", R"(pixelShaderID = "Road"; class texGen0 {};
class stage0 { texture = "a.paa"; filter = "Point"; };)").c_str());
  m->ChooseFilters();
  EXPECT_EQ(m->GetStage(0).filter, TFPoint);
}

TEST_F(MaterialTest, TexturesAreAskedForTheDetailTheirGeneratorsNeed) {
  Ref<TexMaterial> m = GTexMaterialBank().New(WriteMaterial("prepare.kvmat", R"(
pixelShaderID = "DetailMacroAS";
class texGen0 { uvSource = "tex"; class uvTransform { aside[] = {2, 0, 0}; up[] = {0, 3, 0}; dir[] = {0, 0, 1}; pos[] = {0, 0, 0}; }; };
class texGen1 { uvSource = "tex1"; };
class texGen2 { uvSource = "pos"; class uvTransform { aside[] = {2, 0, 0}; up[] = {0, 2, 0}; dir[] = {0, 0, 2}; pos[] = {0, 0, 0}; }; };
class texGen3 { uvSource = "norm"; };
class stage0 { texture = "a.paa"; texGen = 0; };
class stage1 { texture = "b.paa"; texGen = 1; };
class stage2 { texture = "c.paa"; texGen = 2; };
class stage3 { texture = "d.paa"; texGen = 3; };
class stageTI { texture = "ti.paa"; };
)").c_str());
  m->Load();
  const float scales[2] = {0.5f, 0.25f};
  int out = 1;
  EXPECT_TRUE(m->PrepareTextures(10, scales, &out));
  EXPECT_EQ(out, 1);
  auto only = [&](int stage) { return Probe(m->GetStageTexture(stage))->mipmaps; };
  ASSERT_EQ(only(0).size(), 1u);
  EXPECT_FLOAT_EQ(only(0)[0].area, 60);  // 10 x |2 x 3|
  EXPECT_EQ(only(0)[0].scale, 0.5f);
  ASSERT_EQ(only(1).size(), 1u);
  EXPECT_FLOAT_EQ(only(1)[0].area, 10);
  EXPECT_EQ(only(1)[0].scale, 0.25f);  // the second set's scale
  ASSERT_EQ(only(2).size(), 1u);
  EXPECT_NEAR(only(2)[0].area, 40, 1e-4);  // 10 x |8|^(2/3)
  EXPECT_EQ(only(2)[0].scale, 1);
  EXPECT_TRUE(only(3).empty());
  EXPECT_EQ(Probe(m->GetStageTexture(3))->wholeRequests, 1);
  // The thermal texture of DetailMacroAS copies stage 2's request.
  const auto& ti = Probe(m->GetStageTI().tex)->mipmaps;
  ASSERT_EQ(ti.size(), 1u);
  EXPECT_NEAR(ti[0].area, 40, 1e-4);
  EXPECT_EQ(ti[0].scale, 1);

  // A whole texture whose headers are not loaded yet is not ready.
  Probe(m->GetStageTexture(3))->headersLoaded = false;
  EXPECT_FALSE(m->PrepareTextures(10, scales, &out));
  EXPECT_EQ(out, 0);
  EXPECT_EQ(Probe(m->GetStageTexture(3))->wholeRequests, 1);
}

TEST_F(MaterialTest, MipmapFlagsFollowTheShadersStageMask) {
  Ref<TexMaterial> m = GTexMaterialBank().New(WriteMaterial("multi.kvmat", R"(pixelShaderID = "Multi";
class texGen0 {}; class stage0 { texture = "a.paa"; texGen = 0; }; class stage1 { texture = "b.paa"; texGen = 0; };
class stage4 { texture = "c.paa"; texGen = 0; };)").c_str());
  m->Load();
  const float scales[2] = {1, 1};
  m->PrepareTextures(1, scales, nullptr);
  EXPECT_FALSE(Probe(m->GetStageTexture(0))->mipmaps.at(0).flag);
  EXPECT_TRUE(Probe(m->GetStageTexture(1))->mipmaps.at(0).flag);
  EXPECT_FALSE(Probe(m->GetStageTexture(4))->mipmaps.at(0).flag);
  EXPECT_EQ(m->GetStageTexture(4)->GetSourceKind(), 3);  // Multi's stage 4 is a kind-3 texture
}

TEST_F(MaterialTest, NotLoadedMaterialsAreNotReady) {
  Ref<TexMaterial> m = GTexMaterialBank().New(WriteMaterial("later.kvmat", "").c_str());
  ASSERT_EQ(m->LoadState(), TexMaterial::kNotLoaded);
  int out = 1;
  const float scales[2] = {1, 1};
  EXPECT_FALSE(m->PrepareTextures(1, scales, &out));
  EXPECT_EQ(out, 0);
  m->ReloadModifiedTextures();  // nothing while the file is not read
}

TEST_F(MaterialTest, ReloadModifiedTexturesReachesEveryStage) {
  Ref<TexMaterial> m = GTexMaterialBank().New(WriteMaterial("reloadtex.kvmat", R"(class texGen0 {};
class stage0 { texture = "a.paa"; }; class stage12 { texture = "b.paa"; }; class stageTI { texture = "c.paa"; };)").c_str());
  m->Load();
  m->ReloadModifiedTextures();
  EXPECT_EQ(Probe(m->GetStageTexture(0))->reloads, 1);
  EXPECT_EQ(Probe(m->GetStageTexture(12))->reloads, 1);
  EXPECT_EQ(Probe(m->GetStageTI().tex)->reloads, 1);
}

TEST_F(MaterialTest, VertexDataAndThroughShaderTables) {
  struct Case {
    const char* vertexShader;
    const char* pixelShader;
    bool tex1;
    int needs;
    bool through;
  };
  const Case cases[] = {
      {"Basic", "Normal", false, 7, false},
      {"NormalMap", "NormalMap", false, 39, false},
      {"NormalMap", "NormalMapThrough", true, 47, true},
      {"Terrain", "Road", false, 1063, false},
      {"Point", "NormalDXTA", false, 261, true},
      {"ShadowVolume", "TreeSN", false, 64, true},
      {"Sprite", "Tree", true, 12, true},
      {"Dummy1", "TreeAToC", false, 0, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertexShader);
    std::string text = std::string("vertexShaderID = \"") + c.vertexShader + "\"; pixelShaderID = \"" +
                       c.pixelShader + "\"; class texGen0 {}; class texGen1 { uvSource = \"" +
                       (c.tex1 ? "tex1" : "tex") + "\"; }; class stage1 { texture = \"x.paa\"; };";
    Ref<TexMaterial> m = GTexMaterialBank().New(WriteMaterial("vd" + std::to_string(n++) + ".kvmat", text).c_str());
    EXPECT_EQ(m->VertexDataNeeds(), c.needs);
    EXPECT_EQ(m->IsThroughShader(), c.through);
  }
}

}  // namespace

namespace {

using material_test::MaterialTest;

TEST_F(MaterialTest, TerrainFiltersGoInPairsPastTheLastStage) {
  struct Case {
    int last;        // the last stage with a texture
    int pairedTo;    // the highest stage that gets Anizotropic4
  };
  const Case cases[] = {{3, 4}, {4, 4}, {5, 6}, {6, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE("last stage " + std::to_string(c.last));
    const std::string text = "pixelShaderID = \"TerrainX\"; class texGen0 {}; class stage" + std::to_string(c.last) +
                             " { texture = \"t.paa\"; texGen = 0; };";
    Ref<TexMaterial> m = GTexMaterialBank().New(
        WriteMaterial("pairs" + std::to_string(c.last) + ".kvmat", text).c_str());
    ASSERT_EQ(m->LastStage(), c.last);
    m->ChooseFilters();
    EXPECT_EQ(m->GetStage(0).filter, TFAnizotropic8);
    for (int i = 1; i <= c.pairedTo; i++) EXPECT_EQ(m->GetStage(i).filter, TFAnizotropic4) << i;
    EXPECT_EQ(m->GetStage(c.pairedTo + 1).filter, TFAnizotropic) << c.pairedTo + 1;
  }
}

}  // namespace
