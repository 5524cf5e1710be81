// The engine's shader groups over their caches, with the engine's own vertex and pixel shader
// tables: the shader model, the generate run over the build's caches and the repository's
// sources, and normal starts and resets replaying the caches without any source, on the
// recording device.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "d3d9/pixel_shaders.hpp"
#include "d3d9/shader_cache.hpp"
#include "d3d9/vertex_shaders.hpp"
#include "engdd9_fixture.hpp"

namespace engdd9_testing {
namespace {

namespace fs = std::filesystem;

// Trace steps that note the freeze watchdog's switch-offs still in force when each step began.
class WatchedSteps : public TraceSteps {
public:
  const TestHost* host = nullptr;
  std::map<std::string, int> watchdogOff;

  void CreatePixelShaders() override { TraceSteps::CreatePixelShaders(), Note("CreatePixelShaders"); }
  void CreateVertexShaders() override { TraceSteps::CreateVertexShaders(), Note("CreateVertexShaders"); }
  bool CreateVertexDeclarations() override {
    Note("CreateVertexDeclarations");
    return TraceSteps::CreateVertexDeclarations();
  }
  bool CreatePostProcess() override { return Note("CreatePostProcess"), TraceSteps::CreatePostProcess(); }
  void RestorePostProcessResources() override {
    TraceSteps::RestorePostProcessResources();
    Note("RestorePostProcessResources");
  }

private:
  void Note(const char* step) {
    if (host) watchdogOff[step] = host->watchdogDisables - host->watchdogEnables;
  }
};

// The records of a cache file read by the format: after the header (39 + 8 n bytes), each a
// key of three zero-ended texts and 11 22 22 11, the code size, the code and 00 AA AA 00.
struct CacheRecordView {
  std::string entry, profile;
  uint32_t codeSize = 0;
};
std::vector<CacheRecordView> ReadRecords(const std::string& bytes, size_t files, bool* whole) {
  std::vector<CacheRecordView> out;
  size_t at = 39 + 8 * files;
  *whole = bytes.size() >= at;
  auto text = [&](std::string* s) {
    const size_t end = bytes.find('\0', at);
    if (end == std::string::npos) return false;
    *s = bytes.substr(at, end - at);
    at = end + 1;
    return true;
  };
  auto u32 = [&](uint32_t* v) {
    if (bytes.size() - at < 4) return false;
    std::memcpy(v, bytes.data() + at, 4);
    at += 4;
    return true;
  };
  while (*whole && at < bytes.size()) {
    CacheRecordView r;
    std::string function;
    uint32_t mark = 0, end = 0;
    *whole = text(&function) && function == "D3DXCompileShader" && text(&r.entry) && text(&r.profile) && u32(&mark) &&
             mark == 0x11222211u && u32(&r.codeSize) && bytes.size() - at >= r.codeSize;
    if (!*whole) break;
    at += r.codeSize;
    *whole = u32(&end) && end == 0x00AAAA00u;
    if (*whole) out.push_back(r);
  }
  return out;
}

class EngineDD9Shaders : public EngineDD9Test {
protected:
  void SetUp() override {
    EngineDD9Test::SetUp();
    watched_.d3d = d3d_;
    watched_.host = &host_;
    SetDeviceResourceSteps(&watched_);
    build_ = Caches();
  }
  void TearDown() override {
    EngineDD9Test::TearDown();
    SetRecordedRendererSourcePath(nullptr);
    InitShaderSourcePaths();
    GStartupOptions.ShaderModel3 = true;
  }
  // The renderer's folder moved to one that holds no shader sources: nothing can be compiled.
  void WithoutSources() {
    recorded_ = (dir_.Path() / "renderer" / "engdd9.cpp").string();
    SetRecordedRendererSourcePath(recorded_.c_str());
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
    for (const auto& m : watched_.marks)
      for (const char* n : {"ForgetShaders", "CreatePixelShaders", "CreateVertexShaders", "CreateVertexDeclarations",
                            "CreatePostProcess", "RestorePostProcessResources", "DestroyPostProcess"})
        if (m.name == n) out.push_back(m.name);
    return out;
  }
  size_t Created(size_t from, const char* call) const { return Trace(from, {call}).size(); }
  // The post-process cache's records of a profile: the chain creates each of them at a start
  // and again after every reset.
  size_t PostProcessRecords(const char* profile) const {
    bool whole = false;
    size_t n = 0;
    for (const CacheRecordView& r : ReadRecords(build_.at("PP"), 5, &whole)) n += r.profile == profile;
    return n;
  }

  WatchedSteps watched_;
  std::map<std::string, std::string> build_;
  std::string recorded_;
};

// The build's caches hold a record per compile of the tables, in their request order.
TEST_F(EngineDD9Shaders, TheBuildsCachesHoldTheTablesRecords) {
  const std::map<std::string, size_t> files = {{"PS", 9}, {"VS", 12}, {"PP", 5}};
  std::map<std::string, std::vector<CacheRecordView>> records;
  for (const auto& [group, bytes] : build_) {
    EXPECT_EQ(bytes.rfind(std::string("QXShaderCache-id: 0004", 23), 0), 0u) << group;
    bool whole = false;
    records[group] = ReadRecords(bytes, files.at(group), &whole);
    EXPECT_TRUE(whole) << group;
  }
  // The vertex shader pool alone requests 2,200 variants; shared ones leave no record.
  EXPECT_GT(records["VS"].size(), 1000u);
  EXPECT_GT(records["PS"].size(), 100u);
  for (const CacheRecordView& r : records["VS"]) EXPECT_EQ(r.profile, "vs_3_0") << r.entry;
  for (const CacheRecordView& r : records["PS"]) EXPECT_EQ(r.profile, "ps_3_0") << r.entry;
  ASSERT_FALSE(records["VS"].empty());
  EXPECT_EQ(records["VS"].front().entry, "VSTerrain");
  // The pre-transformed shader ends the table's records; the local-light forms follow it, the
  // terrain programs' first and the pool's after them.
  const auto& vs = records["VS"];
  const auto nonTL = std::find_if(vs.begin(), vs.end(), [](const CacheRecordView& r) { return r.entry == "VSNonTL"; });
  ASSERT_NE(nonTL, vs.end());
  ASSERT_GE(vs.end() - nonTL, 8);
  EXPECT_EQ(nonTL[1].entry, "VSTerrain");
  EXPECT_EQ(nonTL[2].entry, "VSTerrainGrass");
  EXPECT_EQ(nonTL[6].entry, "VSTerrainGrass");
  EXPECT_EQ(nonTL[7].entry, "VSShaderPool");
  EXPECT_EQ(vs.back().entry, "VSShaderPool");
}

// With the repository's sources, whose sizes and CRCs the build's headers hold, the generate
// run replays every record and leaves each cache byte-identical.
TEST_F(EngineDD9Shaders, GenerateOverMatchingCachesReplaysThemAndLeavesThemByteIdentical) {
  EXPECT_FALSE(Generate());
  EXPECT_EQ(GroupSteps(), (std::vector<std::string>{"ForgetShaders", "CreatePostProcess", "CreatePixelShaders",
                                                    "CreateVertexShaders", "CreateVertexDeclarations",
                                                    "DestroyPostProcess"}));
  EXPECT_EQ(host_.windowsDestroyed, host_.windowsCreated);
  EXPECT_EQ(Caches(), build_);
  EXPECT_TRUE(messages_.Errors().empty());
  // The run's device is gone: a start after it shares none of its shaders but makes its own.
  const size_t from = CallCount();
  ASSERT_TRUE(Start());
  bool whole = false;
  EXPECT_EQ(Created(from, "CreateVertexShader"),
            ReadRecords(build_.at("VS"), 12, &whole).size() + PostProcessRecords("vs_3_0"));
}

TEST_F(EngineDD9Shaders, ANormalStartAndAResetReplayTheCachesWithoutTheSources) {
  WithoutSources();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(messages_.Errors().empty());
  EXPECT_EQ(GroupSteps(), (std::vector<std::string>{"CreatePixelShaders", "CreateVertexShaders",
                                                    "CreateVertexDeclarations", "CreatePostProcess"}));
  // Every record became a device shader (one per record: shared requests have none), no cache
  // was emptied, and the tables hold them.
  bool whole = false;
  EXPECT_EQ(Created(0, "CreateVertexShader"),
            ReadRecords(build_.at("VS"), 12, &whole).size() + PostProcessRecords("vs_3_0"));
  EXPECT_EQ(Created(0, "CreatePixelShader"),
            ReadRecords(build_.at("PS"), 9, &whole).size() + PostProcessRecords("ps_3_0"));
  EXPECT_EQ(Caches(), build_);
  const VertexShaderTables& vs = engine_->GetVertexShaderTables();
  EXPECT_NE(vs.Pool(0), nullptr);
  EXPECT_NE(vs.NonTL(), nullptr);
  EXPECT_NE(engine_->GetPixelShaderTables().Get(0, 0), nullptr);
  EXPECT_GT(engine_->GetPixelShaderTables().ListSize(), 0);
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

  // A plain reset takes every shader back from the sharing map and the name list: no device
  // shader of the tables is made again and the slots are filled as before; the post-process
  // chain is built anew.
  watched_.marks.clear();
  const size_t from = CallCount();
  ASSERT_TRUE(engine_->Reset());
  EXPECT_EQ(GroupSteps(), (std::vector<std::string>{"CreatePixelShaders", "CreateVertexShaders",
                                                    "CreateVertexDeclarations", "RestorePostProcessResources"}));
  EXPECT_EQ(Created(from, "CreateVertexShader"), PostProcessRecords("vs_3_0"));
  EXPECT_EQ(Created(from, "CreatePixelShader"), PostProcessRecords("ps_3_0"));
  EXPECT_NE(vs.Pool(0), nullptr);
  EXPECT_NE(engine_->GetPixelShaderTables().Get(0, 0), nullptr);
  EXPECT_EQ(Caches(), build_);
  EXPECT_TRUE(messages_.Errors().empty());
}

// A long compile of the pixel shaders, the declarations or the post-process chain is not a hung
// main thread; the vertex shaders are compiled with the watchdog as it was.
TEST_F(EngineDD9Shaders, TheWatchdogIsOffWhilePixelShadersDeclarationsAndThePostProcessChainAreMade) {
  ASSERT_TRUE(Start());
  const std::map<std::string, int> started = {
      {"CreatePixelShaders", 1}, {"CreateVertexShaders", 0}, {"CreateVertexDeclarations", 1}, {"CreatePostProcess", 1}};
  EXPECT_EQ(watched_.watchdogOff, started);
  EXPECT_EQ(host_.watchdogDisables, host_.watchdogEnables);
  // The reset holds the watchdog off throughout; the groups switch it off once more.
  watched_.watchdogOff.clear();
  ASSERT_TRUE(engine_->Reset());
  const std::map<std::string, int> reset = {{"CreatePixelShaders", 2},
                                            {"CreateVertexShaders", 1},
                                            {"CreateVertexDeclarations", 2},
                                            {"RestorePostProcessResources", 2}};
  EXPECT_EQ(watched_.watchdogOff, reset);
  EXPECT_EQ(host_.watchdogDisables, host_.watchdogEnables);
}

TEST_F(EngineDD9Shaders, ShaderModel2IsFatalAndAStartWithoutCachesIsToo) {
  GStartupOptions.ShaderModel3 = false;  // the sm2 option
  EXPECT_FALSE(Start());
  EXPECT_EQ(messages_.Errors(), std::vector<std::string>{"Error: Shader model 2 not supported anymore"});
  EXPECT_TRUE(GroupSteps().empty());

  GStartupOptions.ShaderModel3 = true;
  messages_.Clear();
  fs::remove_all(dir_.Path() / "bin");
  WithoutSources();
  Start();
  ASSERT_FALSE(messages_.Errors().empty());
  EXPECT_EQ(messages_.Errors()[0], "Shaders not valid (mismatch of exe and data?)");
}

TEST_F(EngineDD9Shaders, FailedDeclarationsEndTheStartBeforeThePostProcessGroup) {
  watched_.declarations = false;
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
  watched_.d3d = d3d_;
  SetDeviceResourceSteps(&watched_);
  EXPECT_FALSE(Start());
  EXPECT_EQ(messages_.Errors(), std::vector<std::string>{"Error: Shader model 2 not supported anymore"});
}

}  // namespace
}  // namespace engdd9_testing
