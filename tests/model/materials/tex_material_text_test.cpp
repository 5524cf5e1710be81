#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/archive/param_archive.hpp"
#include "core/io/qo_stream.hpp"

#include "core/files/file_server.hpp"
#include "core/files/file_server_async.hpp"
#include "materials_fixture.hpp"
#include "support/eventually.hpp"

namespace {

using material_test::MaterialTest;
using material_test::Probe;

bool SameColor(const Color& c, float r, float g, float b, float a) {
  return c.r == r && c.g == g && c.b == b && c.a == a;
}

// Every key of the generator layout, written by hand.
constexpr const char* kGeneratorLayout = R"(
emmisive[] = {0.1, 0.2, 0.3, 1};
ambient[] = {0.5, 0.5, 0.5, 1};
diffuse[] = {0.25, 0.5, 0.75, 0.5};
forcedDiffuse[] = {0.125, 0, 0, 0};
specular[] = {1, 1, 1, 1};
specularPower = 40;
pixelShaderID = "normalMap";
vertexShaderID = "NormalMap";
mainLight = "Sky";
fogMode = "Alpha";
renderFlags[] = {"NoZWrite", "Sparkle", "AddBlend"};
surfaceInfo = "metal";
class texGen0 { uvSource = "tex"; };
class texGen1 {
  uvSource = "tex1";
  class uvTransform { aside[] = {2, 0, 0}; up[] = {0, 3, 0}; dir[] = {0, 0, 1}; pos[] = {0.5, 0.25, 0}; };
};
class stage0 { texture = "Data\Diffuse.paa"; };
class stage1 { texture = "data\normal.paa"; texGen = 1; filter = "Trilinear"; };
class stage9 { texture = "data\detail.paa"; };
class stageTI { texture = "data\ti.paa"; };
)";

TEST_F(MaterialTest, GeneratorLayoutReadsEveryKey) {
  Ref<TexMaterial> m = LoadFile("full.kvmat", kGeneratorLayout);
  EXPECT_TRUE(SameColor(m->GetEmissive(), 0.1f, 0.2f, 0.3f, 1));
  EXPECT_TRUE(SameColor(m->GetAmbient(), 0.5f, 0.5f, 0.5f, 1));
  EXPECT_TRUE(SameColor(m->GetDiffuse(), 0.25f, 0.5f, 0.75f, 0.5f));
  EXPECT_TRUE(SameColor(m->GetForcedDiffuse(), 0.125f, 0, 0, 0));
  EXPECT_TRUE(SameColor(m->GetSpecular(), 1, 1, 1, 1));
  EXPECT_EQ(m->GetSpecularPower(), 40);
  EXPECT_EQ(m->GetPixelShaderID(), PSNormalMap);
  EXPECT_EQ(m->GetVertexShaderID(), VSNormalMap);
  EXPECT_EQ(m->GetMainLight(), MLSky);
  EXPECT_EQ(m->GetFogMode(), FMAlpha);
  EXPECT_EQ(m->GetRenderFlags(), (1u << RFNoZWrite) | (1u << RFAddBlend));
  EXPECT_TRUE(log_.AnyContains("Unknown flag Sparkle"));
  ASSERT_NE(m->GetSurfaceInfo(), nullptr);
  EXPECT_STREQ(m->GetSurfaceInfo()->GetName().CStr(), "metal");

  ASSERT_NE(m->GetStageTexture(0), nullptr);
  EXPECT_STREQ(m->GetStageTexture(0)->GetName().CStr(), "data\\diffuse.paa");
  EXPECT_EQ(m->GetStage(1).texGen, 1);
  EXPECT_EQ(m->GetStage(1).filter, TFTrilinear);
  EXPECT_EQ(m->GetStage(9).texGen, 7);  // its own index capped at 7
  EXPECT_EQ(m->GetStage(9).filter, TFAnizotropic);
  ASSERT_NE(m->GetStageTI().tex, nullptr);
  EXPECT_STREQ(m->GetStageTI().tex->GetName().CStr(), "data\\ti.paa");
  EXPECT_EQ(m->LastStage(), 9);
  EXPECT_EQ(m->NTexGens(), 8);  // stage 9 reads generator 7
  EXPECT_FALSE(m->FiltersChosen());

  EXPECT_EQ(m->GetTexGen(0).uvSource, UVTex);
  EXPECT_EQ(m->GetTexGen(0).uvTransform, M4Identity);
  const Matrix4P& t = m->GetTexGen(1).uvTransform;
  EXPECT_EQ(m->GetTexGen(1).uvSource, UVTex1);
  EXPECT_EQ(t.Element(0), 2);   // aside x
  EXPECT_EQ(t.Element(4), 3);   // up y
  EXPECT_EQ(t.Element(9), 0.5f);  // pos x
  EXPECT_EQ(t.Element(10), 0.25f);
  EXPECT_EQ(m->GetTexGen(2).uvSource, UVNone);  // class absent
  EXPECT_NE(m->SourceTime(), 0);
}

TEST_F(MaterialTest, OlderLayoutTakesGeneratorsFromTheStageClasses) {
  Ref<TexMaterial> m = LoadFile("old.kvmat", R"(
class stage1 { texture = "n.paa"; uvSource = "pos"; };
class stage8 { texture = "never.paa"; };
)");
  EXPECT_EQ(m->GetTexGen(1).uvSource, UVPos);
  EXPECT_EQ(m->GetStage(1).texGen, 1);
  EXPECT_EQ(m->GetTexGen(0).uvSource, UVNone);  // stage0 absent
  EXPECT_EQ(m->GetStageTexture(8), nullptr);     // stages 8 to 14 are not read
  EXPECT_EQ(m->LastStage(), 1);
  EXPECT_EQ(m->NTexGens(), 2);
}

TEST_F(MaterialTest, LastStageAndGeneratorCountFollowTheStages) {
  Ref<TexMaterial> m = LoadFile("one.kvmat", "class texGen0 {}; class stage0 { texture = \"a.paa\"; texGen = 3; };");
  EXPECT_EQ(m->LastStage(), 0);
  EXPECT_EQ(m->NTexGens(), 4);
}

TEST_F(MaterialTest, BadFieldsAreRefusedOrClamped) {
  Ref<TexMaterial> m = LoadFile("bad.kvmat", R"(
diffuse[] = {0.5, 0.5, 0.5};
ambient[] = {};
pixelShaderID = "NoSuchShader";
class texGen0 {};
class stage1 { texture = "a.paa"; texGen = 12; filter = "Anisotropic8"; };
)");
  EXPECT_TRUE(SameColor(m->GetDiffuse(), 1, 1, 1, 1));  // three numbers: refused
  EXPECT_TRUE(SameColor(m->GetAmbient(), 1, 1, 1, 1));  // empty: absent
  EXPECT_EQ(m->GetStage(1).texGen, 7);
  EXPECT_EQ(m->GetStage(1).filter, TFAnizotropic);  // unknown name
  EXPECT_EQ(static_cast<int>(m->GetPixelShaderID()), kEnumValueNotFound);
  EXPECT_TRUE(log_.AnyContains("Unknown enum value NoSuchShader"));
  EXPECT_TRUE(log_.AnyContains("4 expected"));
}

TEST_F(MaterialTest, FailedLoadsGiveTheDefaultContent) {
  const std::string broken = WriteMaterial("broken.kvmat", "pixelShaderID = \"NormalMap\"; class stage0 {");
  const std::string empty = WriteMaterial("empty.kvmat", "");
  const std::string missing = (dir_.Path() / "missing.kvmat").string();
  for (const std::string& name : {broken, empty, missing}) {
    log_.Clear();
    Ref<TexMaterial> m = GTexMaterialBank().New(name.c_str());
    EXPECT_EQ(m->GetPixelShaderID(), PSNormal) << name;
    EXPECT_EQ(m->LoadState(), TexMaterial::kLoaded);
    EXPECT_EQ(m->SourceTime(), 0);
    if (name == missing) {
      ASSERT_EQ(log_.Severities().size(), 1u);
      EXPECT_EQ(log_.Severities()[0].first, 1);
      EXPECT_EQ(log_.Severities()[0].second, "Cannot load material file " + name + ".");
      EXPECT_TRUE(log_.AnyContains("Cannot load material file " + name));
    } else {
      EXPECT_TRUE(log_.AnyContains("Material " + name + " load failed")) << name;
    }
  }
}

// Starts the program's file server (on this thread) for the scope and stops it again.
class RunningFileServer {
public:
  RunningFileServer() { StartFileServer(false); }
  ~RunningFileServer() { StopFileServer(); }
  RunningFileServer(const RunningFileServer&) = delete;
  RunningFileServer& operator=(const RunningFileServer&) = delete;
};

TEST_F(MaterialTest, FilesLoadLazilyThroughTheFileServer) {
  const std::string a = WriteMaterial("lazy_a.kvmat", "pixelShaderID = \"Detail\";");
  const std::string b = WriteMaterial("lazy_b.kvmat", "pixelShaderID = \"Grass\";");
  RunningFileServer server;
  // Naming a material only asks for its file.
  Ref<TexMaterial> first = GTexMaterialBank().New(a.c_str());
  Ref<TexMaterial> second = GTexMaterialBank().New(b.c_str());
  EXPECT_EQ(first->LoadState(), TexMaterial::kNotLoaded);
  // The first query reads the file at once.
  EXPECT_EQ(first->GetPixelShaderID(), PSDetail);
  // The file server's completion reads the other without any query.
  EXPECT_TRUE(test_support::Eventually([&] {
    UpdateFileServer();
    return second->IsLoaded();
  }));
  EXPECT_EQ(second->GetPixelShaderID(), PSGrass);
}

TEST_F(MaterialTest, ConfigurationClassesDefineHashNames) {
  LoadMainConfig(R"(
class CfgMaterials { class Water { pixelShaderID = "Water"; nextPass = "#Foam"; }; class Foam { fogMode = "None"; }; };
)");
  Ref<TexMaterial> m = GTexMaterialBank().New("#water");
  EXPECT_EQ(m->LoadState(), TexMaterial::kLoaded);
  EXPECT_EQ(m->GetPixelShaderID(), PSWater);
  ASSERT_NE(m->GetNextPass(), nullptr);
  EXPECT_EQ(m->GetNextPass(), GTexMaterialBank().New("#foam").GetRef());
  EXPECT_EQ(m->GetNextPass()->GetFogMode(), FMNone);

  Ref<TexMaterial> none = GTexMaterialBank().New("#nothing");
  EXPECT_TRUE(log_.AnyContains("Material #nothing not found in CfgMaterials"));
  EXPECT_EQ(none->GetPixelShaderID(), PSNormal);
}

TEST_F(MaterialTest, ClassMaterialsWhoseNextPassesFormARingStopAtADepth) {
  LoadMainConfig(R"(
class CfgMaterials { class Ping { nextPass = "#Pong"; }; class Pong { nextPass = "#Ping"; }; class Self { nextPass = "#Self"; }; };
)");
  Ref<TexMaterial> ring = GTexMaterialBank().New("#ping");
  EXPECT_EQ(ring->LoadState(), TexMaterial::kLoaded);
  EXPECT_TRUE(log_.AnyContains("nested too deep"));
  Ref<TexMaterial> self = GTexMaterialBank().New("#self");
  EXPECT_EQ(self->LoadState(), TexMaterial::kLoaded);
}

TEST_F(MaterialTest, ReloadFollowsTheFileTime) {
  const std::string name = WriteMaterial("reload.kvmat", "pixelShaderID = \"Detail\";");
  Ref<TexMaterial> m = GTexMaterialBank().New(name.c_str());
  ASSERT_EQ(m->GetPixelShaderID(), PSDetail);
  const auto stamp = std::filesystem::last_write_time(name);
  WriteMaterial("reload.kvmat", "pixelShaderID = \"Grass\";");
  std::filesystem::last_write_time(name, stamp);
  GetFileServer()->FlushReadHandle(name.c_str());
  m->ReloadIfChanged(false);  // same time: nothing
  EXPECT_EQ(m->GetPixelShaderID(), PSDetail);
  m->ReloadIfChanged(true);
  EXPECT_EQ(m->GetPixelShaderID(), PSGrass);

  WriteMaterial("reload.kvmat", "pixelShaderID = \"Tree\";");
  std::filesystem::last_write_time(name, stamp + std::chrono::seconds(10));
  GetFileServer()->FlushReadHandle(name.c_str());
  GTexMaterialBank().ReloadChanged();
  EXPECT_EQ(m->GetPixelShaderID(), PSTree);
}

TEST_F(MaterialTest, ReloadFromTextReplacesTheFields) {
  const std::string name = WriteMaterial("edited.kvmat", "pixelShaderID = \"Detail\";");
  Ref<TexMaterial> m = GTexMaterialBank().New(name.c_str());
  m->Load();
  const std::string text = "pixelShaderID = \"Super\"; specularPower = 7;";
  EXPECT_TRUE(GTexMaterialBank().ReloadFromText(name.c_str(), text.data(), static_cast<int>(text.size())));
  EXPECT_EQ(m->GetPixelShaderID(), PSSuper);
  EXPECT_EQ(m->GetSpecularPower(), 7);
  EXPECT_FALSE(m->ReloadFromText("", 0));
  EXPECT_TRUE(log_.AnyContains("Material " + name + " reload failed"));
  EXPECT_FALSE(GTexMaterialBank().ReloadFromText("nobody.kvmat", text.data(), static_cast<int>(text.size())));
  EXPECT_FALSE(GTexMaterialBank().New("#x")->ReloadFromText(text.data(), static_cast<int>(text.size())));
}

TEST_F(MaterialTest, TextForAMaterialNotReadYetMakesItLoaded) {
  const std::string name = WriteMaterial("pending.kvmat", "pixelShaderID = \"Detail\";");
  Ref<TexMaterial> m = GTexMaterialBank().New(name.c_str());
  ASSERT_LT(m->LoadState(), TexMaterial::kLoaded);  // the file server has not answered yet
  const std::string text = "pixelShaderID = \"Super\";";
  EXPECT_TRUE(m->ReloadFromText(text.data(), static_cast<int>(text.size())));
  EXPECT_EQ(m->LoadState(), TexMaterial::kLoaded);
  EXPECT_EQ(m->GetPixelShaderID(), PSSuper);
}

TEST_F(MaterialTest, StageCoordinateChecks) {
  struct Case {
    const char* shader;
    int stage;
    bool reported;
    UVSource after;
    int mipLimit;
  };
  const Case cases[] = {
      {"Skin", 3, true, UVTex, 0},   {"Skin", 0, false, UVTex, 0},      {"Super", 5, true, UVTex, 0},
      {"Skin", 6, false, UVNone, 1}, {"NormalMap", 2, false, UVNone, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    log_.Clear();
    char text[256];
    std::snprintf(text, sizeof(text),
                  "pixelShaderID = \"%s\"; class texGen0 {uvSource=\"tex\";}; class texGen4 {uvSource=\"None\";};"
                  " class stage%d { texture = \"t%d.paa\"; texGen = 4; };",
                  c.shader, c.stage, n);
    Ref<TexMaterial> m = LoadFile("uv" + std::to_string(n++) + ".kvmat", text);
    SCOPED_TRACE(std::string(c.shader) + " stage " + std::to_string(c.stage));
    EXPECT_EQ(log_.AnyContains("Bad uvSource None in "), c.reported);
    if (c.reported) {
      EXPECT_TRUE(log_.AnyContains("stage " + std::to_string(c.stage) + " (" + c.shader + ", tex t"));
    }
    EXPECT_EQ(m->GetTexGen(4).uvSource, c.after);
    EXPECT_EQ(Probe(m->GetStageTexture(c.stage))->mipLimit, c.mipLimit);
  }
  // Stage 7 of Super and Skin is a texture of kind 2, never checked.
  Ref<TexMaterial> m = LoadFile("stage7.kvmat", R"(pixelShaderID = "Super"; class texGen0 {};
class stage7 { texture = "mask.paa"; texGen = 4; };)");
  EXPECT_EQ(m->GetStageTexture(7)->GetSourceKind(), 2);
  EXPECT_EQ(m->GetTexGen(4).uvSource, UVNone);
}

TEST_F(MaterialTest, NumberedTerrainShadersTakeTheCompactLayout) {
  // Terrain5: layers 0 and 2, three source stages per layer from stage 3.
  std::string text = "pixelShaderID = \"Terrain5\"; class texGen0 {};";
  for (int i = 0; i <= 8; i++) text += " class stage" + std::to_string(i) + " { texture = \"s" + std::to_string(i) + ".paa\"; texGen = 0; };";
  Ref<TexMaterial> m = LoadFile("terrain5.kvmat", text);
  auto name = [&](int stage) -> std::string {
    Texture* t = m->GetStageTexture(stage);
    return t ? t->GetName().CStr() : "-";
  };
  const char* expected[] = {"s0.paa", "s1.paa", "s2.paa", "s3.paa", "s4.paa", "-", "-", "s6.paa",
                            "s7.paa", "-",      "-",      "-",      "-",      "-", "-"};
  for (int i = 0; i < TexMaterial::kNStages; i++) EXPECT_EQ(name(i), expected[i]) << "stage " << i;
  EXPECT_EQ(m->GetTerrainLayerMask(), 5);
  EXPECT_EQ(m->LastStage(), 14);
  EXPECT_EQ(m->GetPixelShaderID(), PSTerrainX);

  // The X forms only count their layers: i runs while i < (last stage - 2) / 2.
  Ref<TexMaterial> x = LoadFile("terrainx.kvmat", R"(pixelShaderID = "TerrainSimpleX"; class texGen0 {};
class stage4 { texture = "a.paa"; texGen = 0; }; class stage8 { texture = "b.paa"; texGen = 0; };
class stage10 { texture = "c.paa"; texGen = 0; };)");
  EXPECT_EQ(x->GetTerrainLayerMask(), 0b1101);
  EXPECT_EQ(x->GetPixelShaderID(), PSTerrainSimpleX);
}

TEST_F(MaterialTest, LightingCombinesWithTheObjectUnlessEmissive) {
  MaterialLighting object;
  object.ambient = Color(0.5f, 0.5f, 0.5f, 1);
  object.diffuse = Color(1, 0.5f, 1, 1);
  object.emissive = Color(0.25f, 0, 0, 1);
  object.specularPower = 3;
  object.value = 77;
  Ref<TexMaterial> dull = LoadFile("dull.kvmat", "ambient[] = {0.5, 1, 1, 0.5}; specularPower = 2.5;");
  MaterialLighting out;
  dull->GetLighting(out, object);
  EXPECT_TRUE(SameColor(out.ambient, 0.25f, 0.5f, 0.5f, 0.5f));
  EXPECT_TRUE(SameColor(out.diffuse, 1, 0.5f, 1, 1));
  EXPECT_TRUE(SameColor(out.emissive, 0.25f, 0, 0, 1));
  EXPECT_EQ(out.specularPower, 5);
  EXPECT_EQ(out.value, 77u);

  Ref<TexMaterial> glowing = LoadFile("glow.kvmat", "emmisive[] = {1, 1, 1, 1}; specularPower = 2.5;");
  glowing->GetLighting(out, object);
  EXPECT_TRUE(SameColor(out.emissive, 1, 1, 1, 1));
  EXPECT_TRUE(SameColor(out.ambient, 1, 1, 1, 1));
  EXPECT_EQ(out.specularPower, 2);
  EXPECT_EQ(out.value, 0u);
}

}  // namespace

namespace {

using material_test::MaterialTest;

TEST_F(MaterialTest, SourceImageNamesLoadTheirConvertedTextures) {
  struct Case {
    const char* written;
    const char* loaded;
  };
  const Case cases[] = {
      {"data\\rock.tga", "data\\rock.taa"},
      {"Data\\Rock.PNG", "data\\rock.taa"},  // folded first
      {"data/a.png", "data/a.taa"},
      {"data\\rock.tga.paa", "data\\rock.tga.paa"},
      {"data.tga\\rock", "data.tga\\rock"},  // the extension is the file part's
      {"data\\rock.tgax", "data\\rock.tgax"},
  };
  int n = 0;
  for (const Case& c : cases) {
    Ref<TexMaterial> m = LoadFile("image" + std::to_string(n++) + ".kvmat",
                                  std::string("class texGen0 {}; class stage0 { texture = \"") + c.written + "\"; };");
    ASSERT_NE(m->GetStageTexture(0), nullptr) << c.written;
    EXPECT_STREQ(m->GetStageTexture(0)->GetName().CStr(), c.loaded);
  }
}

TEST_F(MaterialTest, TheEmptyNameIsNoMaterial) {
  Ref<TexMaterial> m = GTexMaterialBank().New("");
  EXPECT_EQ(m->LoadState(), TexMaterial::kLoaded);
  EXPECT_EQ(m->GetPixelShaderID(), PSNormal);
  EXPECT_EQ(m->SourceTime(), 0);
  EXPECT_TRUE(log_.Severities().empty());
  EXPECT_FALSE(log_.AnyContains("Cannot load material file"));
}

TEST_F(MaterialTest, StagesAreNotWritten) {
  Ref<TexMaterial> m = LoadFile("saved.kvmat", R"(pixelShaderID = "Detail"; class texGen0 {};
class stage0 { texture = "a.paa"; }; class stageTI { texture = "ti.paa"; };)");
  ParamArchiveSave ar(0);
  ASSERT_EQ(m->Serialize(ar), LSOK);
  int reported = 0;
  for (const std::string& line : log_.Logs()) reported += line == "TexMaterial save not implemented" ? 1 : 0;
  EXPECT_EQ(reported, 2);  // stage 0 and stageTI
  QOStrStream out;
  ASSERT_TRUE(ar.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  EXPECT_NE(text.find("Detail"), std::string::npos) << text;
  EXPECT_EQ(text.find("stage"), std::string::npos) << text;
}

}  // namespace
