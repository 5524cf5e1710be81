// The engine's shader groups over their caches: the shader model, the generate run writing
// the three caches, and normal starts and resets replaying them, on the recording device with
// resource steps that compile the test's own sources through the one compile entry.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "d3d9/shader_cache.hpp"
#include "engdd9_fixture.hpp"
#include "shader_fixture_sources.hpp"

namespace engdd9_testing {
namespace {

namespace fs = std::filesystem;
using namespace shader_cache_testing;

// Trace steps whose shader groups compile: each group's codes and results in request order.
class CompilingSteps : public TraceSteps {
public:
  struct Group {
    std::vector<std::string> codes;
    std::vector<Result> results;
  };
  std::map<std::string, Group> groups;

  void CreatePixelShaders() override {
    TraceSteps::CreatePixelShaders();
    Group& g = Fresh("PS");
    for (const FixtureRequest& r : PixelRequests()) Compile(g, r.file, r.entry, r.define, "ps_3_0");
  }
  void CreateVertexShaders() override {
    TraceSteps::CreateVertexShaders();
    Compile(Fresh("VS"), "VS.hlsl", "VSBasic", nullptr, "vs_3_0");
  }
  bool CreatePostProcess() override {
    TraceSteps::CreatePostProcess();
    PostProcess();
    return true;
  }
  void RestorePostProcessResources() override {
    TraceSteps::RestorePostProcessResources();
    PostProcess();
  }

private:
  Group& Fresh(const std::string& name) { return groups[name] = Group(); }
  void PostProcess() {
    Group& g = Fresh("PP");
    Compile(g, "FPShaders.hlsl", "VSNonTL", nullptr, "vs_3_0");
    Compile(g, "PS.hlsl", "PSRed", nullptr, "ps_3_0", D3DXSHADER_PARTIALPRECISION);
  }
  void Compile(Group& g, const char* file, const char* entry, const char* define, const char* profile,
               uint32_t flags = 0) {
    auto* engine = static_cast<EngineDD9*>(TheEngine);
    ShaderDefines defines;
    EngineDD9::AddShaderModelDefines(defines, false);
    if (define) defines.Add(D3DXMACRO{define, "1"});
    defines.Add(D3DXMACRO{nullptr, nullptr});
    QOStrStreamDataPrefixedLine source(RStringCT(ShaderSourceFolder(), file));
    CompiledShader out;
    g.results.push_back(
        CompileShaderCached(source, defines.Data(), engine->GetHLSLInclude(), entry, profile, flags, out));
    g.codes.push_back(out.code ? std::string(static_cast<const char*>(out.code->GetBufferPointer()),
                                             out.code->GetBufferSize())
                               : std::string());
  }
};

class EngineDD9Shaders : public EngineDD9Test {
protected:
  void SetUp() override {
    EngineDD9Test::SetUp();
    compiling_.d3d = d3d_;
    SetDeviceResourceSteps(&compiling_);
    recorded_ = (dir_.Path() / "renderer" / "engdd9.cpp").string();
    WriteFixtureSources(dir_.Path() / "renderer" / "ShaderSources_3_0");
    SetRecordedRendererSourcePath(recorded_.c_str());
    fs::remove_all(dir_.Path() / "bin");
  }
  void TearDown() override {
    EngineDD9Test::TearDown();
    SetRecordedRendererSourcePath(nullptr);
    InitShaderSourcePaths();
    GStartupOptions.ShaderModel3 = true;
  }
  bool Generate() {
    engine_ = std::make_unique<EngineDD9>();
    EngineDD9CreateParams params;
    params.windowed = true;
    params.width = 640;
    params.height = 360;
    params.generateShaders = true;
    const bool ok = engine_->Init(params);
    engine_.reset();
    return ok;
  }
  std::map<std::string, std::string> Caches() const {
    std::map<std::string, std::string> out;
    for (const char* g : {"PS", "VS", "PP"}) out[g] = dir_.ReadFile(std::string("bin/") + g + "Shaders_Def.shdc");
    return out;
  }
  std::vector<std::string> GroupSteps() const {
    std::vector<std::string> out;
    for (const auto& m : compiling_.marks)
      for (const char* n : {"ForgetShaders", "CreatePixelShaders", "CreateVertexShaders", "CreateVertexDeclarations",
                            "CreatePostProcess", "RestorePostProcessResources", "DestroyPostProcess"})
        if (m.name == n) out.push_back(m.name);
    return out;
  }

  CompilingSteps compiling_;
  std::string recorded_;
};

TEST_F(EngineDD9Shaders, GenerateWritesThePostProcessPixelAndVertexCachesAndASecondRunKeepsThemByteIdentical) {
  EXPECT_FALSE(Generate());
  EXPECT_EQ(GroupSteps(), (std::vector<std::string>{"ForgetShaders", "CreatePostProcess", "CreatePixelShaders",
                                                    "CreateVertexShaders", "CreateVertexDeclarations",
                                                    "DestroyPostProcess"}));
  EXPECT_EQ(host_.windowsDestroyed, host_.windowsCreated);
  const std::map<std::string, std::string> first = Caches();
  const std::map<std::string, CompilingSteps::Group> compiled = compiling_.groups;
  ASSERT_EQ(compiled.at("PS").codes.size(), PixelRequests().size());
  // Each cache: its group's header (one pair per listed file), then a record per request.
  const std::map<std::string, size_t> files = {{"PS", 9}, {"VS", 12}, {"PP", 5}};
  for (const auto& [group, bytes] : first) {
    EXPECT_EQ(bytes.rfind(std::string("QXShaderCache-id: 0004", 23), 0), 0u) << group;
    size_t records = 0;
    for (const std::string& code : compiled.at(group).codes) records += code.size() + 4 + 4;
    EXPECT_GT(bytes.size(), 39 + 8 * files.at(group) + records) << group;
    for (Result r : compiled.at(group).results) EXPECT_EQ(r, S_OK) << group;
  }
  EXPECT_EQ(first.at("PP").substr(39 + 8 * 5, 18), std::string("D3DXCompileShader") + '\0');

  compiling_.groups.clear();
  EXPECT_FALSE(Generate());
  EXPECT_EQ(Caches(), first);
  for (const auto& [group, g] : compiling_.groups) EXPECT_EQ(g.codes, compiled.at(group).codes) << group;
  EXPECT_TRUE(messages_.Errors().empty());
}

TEST_F(EngineDD9Shaders, ANormalStartAndAResetReplayTheCachesWithoutTheSources) {
  EXPECT_FALSE(Generate());
  const std::map<std::string, CompilingSteps::Group> compiled = compiling_.groups;
  const std::map<std::string, std::string> caches = Caches();
  // Nothing can be compiled any more: every answer comes from the caches.
  fs::remove_all(dir_.Path() / "renderer");
  compiling_.groups.clear();
  compiling_.marks.clear();
  ASSERT_TRUE(Start());
  EXPECT_EQ(GroupSteps(), (std::vector<std::string>{"CreatePixelShaders", "CreateVertexShaders",
                                                    "CreateVertexDeclarations", "CreatePostProcess"}));
  for (const auto& [group, g] : compiling_.groups) {
    EXPECT_EQ(g.codes, compiled.at(group).codes) << group;
    for (Result r : g.results) EXPECT_EQ(r, S_OK) << group;
  }
  EXPECT_EQ(engine_->VertexShaderProfile(), RStringCT("vs_3_0"));
  EXPECT_EQ(engine_->PixelShaderProfile(), RStringCT("ps_3_0"));
  EXPECT_EQ(engine_->ShaderModelName(), RStringCT("vs_3_0"));
  EXPECT_FALSE(engine_->IsShaderModel2());
  EXPECT_EQ(engine_->MaxBonesPerDraw(), 56);
  EXPECT_EQ(engine_->MaxInstances(), 33);
  EXPECT_EQ(engine_->MaxSpriteInstances(), 56);
  EXPECT_EQ(engine_->MaxShadowVolumeInstances(), 56);
  EXPECT_EQ(engine_->InstancedDrawMaxInstances(), 33);
  EXPECT_EQ(engine_->InstancedDrawMaxSpriteInstances(), 56);

  // A reset rebuilds the groups, the post-process chain replaying its cache from the start.
  compiling_.groups.clear();
  compiling_.marks.clear();
  ASSERT_TRUE(engine_->Reset());
  EXPECT_EQ(GroupSteps(), (std::vector<std::string>{"CreatePixelShaders", "CreateVertexShaders",
                                                    "CreateVertexDeclarations", "RestorePostProcessResources"}));
  EXPECT_EQ(compiling_.groups.at("PP").codes, compiled.at("PP").codes);
  for (Result r : compiling_.groups.at("PP").results) EXPECT_EQ(r, S_OK);
  EXPECT_EQ(Caches(), caches);
  EXPECT_TRUE(messages_.Errors().empty());
}

TEST_F(EngineDD9Shaders, ShaderModel2IsFatalAndAStartWithoutCachesIsToo) {
  GStartupOptions.ShaderModel3 = false;  // the sm2 option
  EXPECT_FALSE(Start());
  EXPECT_EQ(messages_.Errors(), std::vector<std::string>{"Error: Shader model 2 not supported anymore"});
  EXPECT_TRUE(GroupSteps().empty());

  GStartupOptions.ShaderModel3 = true;
  messages_.Clear();
  Start();
  ASSERT_FALSE(messages_.Errors().empty());
  EXPECT_EQ(messages_.Errors()[0], "Shaders not valid (mismatch of exe and data?)");
}

TEST_F(EngineDD9Shaders, FailedDeclarationsEndTheStartBeforeThePostProcessGroup) {
  EXPECT_FALSE(Generate());
  compiling_.marks.clear();
  compiling_.declarations = false;
  EXPECT_FALSE(Start());
  EXPECT_TRUE(messages_.AnyContains("Error while creating shader declarations"));
  EXPECT_EQ(GroupSteps(),
            (std::vector<std::string>{"CreatePixelShaders", "CreateVertexShaders", "CreateVertexDeclarations"}));
  EXPECT_EQ(TheShaderCache, nullptr);
}

TEST_F(EngineDD9Shaders, ADeviceOfShaderModel2IsRefused) {
  RecordingConfig config = DefaultRecordingConfig();
  config.caps.VertexShaderVersion = 0xFFFE0200u;
  config.caps.PixelShaderVersion = 0xFFFF0200u;
  Configure(config);
  compiling_.d3d = d3d_;
  SetDeviceResourceSteps(&compiling_);
  EXPECT_FALSE(Start());
  EXPECT_EQ(messages_.Errors(), std::vector<std::string>{"Error: Shader model 2 not supported anymore"});
}

}  // namespace
}  // namespace engdd9_testing
