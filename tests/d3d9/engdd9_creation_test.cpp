#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "d3d9/format_names.hpp"
#include "d3d9/texture_d3d9.hpp"
#include "engdd9_fixture.hpp"

namespace engdd9_testing {
namespace {

namespace fs = std::filesystem;

TEST(FormatNames, NamesTheFormatsMessagesUseAndOtherForTheRest) {
  EXPECT_STREQ(FormatName(D3DFMT_A8B8G8R8), "OTHER");
  EXPECT_STREQ(FormatName(D3DFMT_UNKNOWN), "UNKNOWN");
  EXPECT_STREQ(FormatName(D3DFMT_DXT3), "DXT3");
  EXPECT_STREQ(FormatName(D3DFMT_D24S8), "D24S8");
  EXPECT_STREQ(FormatName(D3DFMT_INDEX16), "OTHER");
  EXPECT_EQ(FormatBitDepth(D3DFMT_X8R8G8B8), 32);
  EXPECT_EQ(FormatBitDepth(D3DFMT_A16B16G16R16F), 64);
  EXPECT_EQ(FormatBitDepth(D3DFMT_A32B32G32R32F), 128);
  EXPECT_EQ(FormatBitDepth(D3DFMT_DXT1), 4);
  EXPECT_EQ(FormatBitDepth(D3DFMT_DXT5), 8);
  EXPECT_EQ(FormatBitDepth(D3DFMT_INDEX16), 16);
  EXPECT_EQ(FormatBitDepth(FOURCC_INTZ), 0);
}

using EngineDD9Creation = EngineDD9Test;

TEST_F(EngineDD9Creation, WindowedStartCreatesTheDeviceAndShowsThreeBlackFrames) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(messages_.Errors().empty());
  EXPECT_EQ(TheEngine, engine_.get());
  EXPECT_EQ(engine_->GetWidth2D(), 640);
  EXPECT_EQ(engine_->GetHeight2D(), 360);
  EXPECT_EQ(engine_->GetPixelDepth(), 32);
  EXPECT_EQ(engine_->GetMaxTextureSize(), 8192);
  EXPECT_FALSE(engine_->CapsUnknown());
  EXPECT_TRUE(engine_->HasTwoSidedStencil());
  // Hardware vertex processing on a pure device, several processors: multithreaded.
  EXPECT_EQ(engine_->BehaviorFlags(), D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE | D3DCREATE_MULTITHREADED);
  std::vector<std::string> trace =
      Trace(0, {"CreateDevice", "SetGammaRamp", "GetBackBuffer", "GetDepthStencilSurface", "SetViewport", "Clear", "Present"});
  const std::vector<std::string> expected = {
      "CreateDevice(0, 1, 7, 84, 640, 360, 22, 1) -> #",
      "[StartRenderThreads]",
      "GetBackBuffer(0, 0)",
      "GetDepthStencilSurface()",
      "[CreateSceneTargets]",
      "SetViewport(0, 0, 640, 360, 0, 1)",
      "SetGammaRamp(0, 0, 65535)",
      "[CreateSceneCopyAndThermal]",
      "Clear(0, 1, 0x00000000, 1, 0)",
      "Present(null, null, 0)",
      "Clear(0, 1, 0x00000000, 1, 0)",
      "Present(null, null, 0)",
      "Clear(0, 1, 0x00000000, 1, 0)",
      "Present(null, null, 0)",
      "[CreatePixelShaders]",
      "[CreateVertexShaders]",
      "[CreateVertexDeclarations]",
      "[CreatePostProcess]",
      // The glow's two aperture texels cleared to black.
      "Clear(0, 1, 0x00000000, 1, 0)",
      "Clear(0, 1, 0x00000000, 1, 0)",
  };
  for (std::string& line : trace)
    if (line.find('#') != std::string::npos) line = line.substr(0, line.find('#') + 1);
  EXPECT_EQ(trace, expected);
  EXPECT_EQ(std::string(engine_->GetDeviceDescription().CStr()), "D3D9, Device: Recording device, Driver:recording 1.0.0.1");
}

TEST_F(EngineDD9Creation, OneProcessorGetsNoMultithreadedDevice) {
  host_.processors = 1;
  ASSERT_TRUE(Start());
  EXPECT_EQ(engine_->BehaviorFlags() & D3DCREATE_MULTITHREADED, 0u);
}

TEST_F(EngineDD9Creation, NoWindowEndsTheStartWithoutAFatalError) {
  host_.windowAvailable = false;
  EXPECT_FALSE(Start());
  EXPECT_TRUE(messages_.Errors().empty());
  EXPECT_EQ(engine_->GetDevice(), nullptr);
  EXPECT_EQ(CreateEngineDD9(EngineDD9CreateParams()), nullptr);
}

struct ModeCase {
  const char* name;
  std::vector<DisplayMode> modes;
  int width, height, bits;
  DisplayMode expected;
};

class ModeScoring : public EngineDD9Test, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeScoring, FullScreenTakesTheLowestScore) {
  const ModeCase& c = GetParam();
  RecordingConfig config = DefaultRecordingConfig();
  config.modes = c.modes;
  Configure(config);
  // Full screen starts at the monitor's size; the wanted mode comes as a mode change.
  ASSERT_TRUE(Start(false));
  engine_->SwitchWindowResolution(0, 0, c.width, c.height, c.bits);
  const PresentParameters& pp = engine_->GetPresentParameters();
  EXPECT_EQ(pp.BackBufferWidth, c.expected.Width);
  EXPECT_EQ(pp.BackBufferHeight, c.expected.Height);
  EXPECT_EQ(pp.FullScreen_RefreshRateInHz, c.expected.RefreshRate);
  EXPECT_EQ(pp.BackBufferFormat, c.expected.Format);
  EXPECT_FALSE(pp.Windowed);
  EXPECT_EQ(engine_->GetRefreshRate(), static_cast<int>(c.expected.RefreshRate));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ModeScoring,
    ::testing::Values(
        // |75 - 75| = 0 against 15: an unset refresh prefers 75 Hz.
        ModeCase{"Refresh75", {{1280, 1024, 60, D3DFMT_X8R8G8B8}, {1280, 1024, 75, D3DFMT_X8R8G8B8}}, 1280, 1024, 32,
                 {1280, 1024, 75, D3DFMT_X8R8G8B8}},
        // The format penalty: A8R8G8B8 (0) beats X8R8G8B8 (180) at the same size.
        ModeCase{"AlphaFormat", {{1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_A8R8G8B8}}, 1024, 768, 32,
                 {1024, 768, 60, D3DFMT_A8R8G8B8}},
        // 16 bits asked: R5G6B5 (100 + 0) beats X8R8G8B8 (180 + 10 x 20 x 16).
        ModeCase{"SixteenBits", {{1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_R5G6B5}}, 1024, 768, 16,
                 {1024, 768, 60, D3DFMT_R5G6B5}},
        // The nearest area wins over the format.
        ModeCase{"NearestSize", {{800, 600, 60, D3DFMT_A8R8G8B8}, {1280, 720, 60, D3DFMT_X8R8G8B8}}, 1280, 768, 32,
                 {1280, 720, 60, D3DFMT_X8R8G8B8}},
        // No mode at all: the wanted size with refresh 0 in X8R8G8B8.
        ModeCase{"NoModes", {}, 1111, 555, 32, {1111, 555, 0, D3DFMT_X8R8G8B8}}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// Format fallbacks chosen from the device's format table.
struct FallbackCase {
  const char* name;
  std::function<void(RecordingConfig&)> change;
  int hdrPrecision;
  FormatId scene, filterable, floatTarget;
  int precisionAfter;
};

class FormatFallbacks : public EngineDD9Test, public ::testing::WithParamInterface<FallbackCase> {};

void Remove(RecordingConfig& c, FormatId format, ResourceTypeId type = D3DRTYPE_TEXTURE) {
  c.formats.erase(std::remove_if(c.formats.begin(), c.formats.end(),
                                 [&](const FormatSupport& s) { return s.format == format && s.type == type; }),
                  c.formats.end());
}
void Strip(RecordingConfig& c, FormatId format, uint32_t usage) {
  for (FormatSupport& s : c.formats)
    if (s.format == format) s.usage &= ~usage;
}

TEST_P(FormatFallbacks, PickTheFirstFormatTheDevicePasses) {
  const FallbackCase& c = GetParam();
  RecordingConfig config = DefaultRecordingConfig();
  if (c.change) c.change(config);
  Configure(config);
  ASSERT_TRUE(Start());
  engine_->SetHDRPrecision(c.hdrPrecision);
  EXPECT_EQ(engine_->GetHdrTargetFormat(), c.scene) << FormatName(engine_->GetHdrTargetFormat());
  EXPECT_EQ(engine_->GetHdrFilterableFormat(), c.filterable) << FormatName(engine_->GetHdrFilterableFormat());
  EXPECT_EQ(engine_->GetRenderTargetFloatFormat(), c.floatTarget);
  EXPECT_EQ(engine_->GetHDRPrecision(), c.precisionAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatFallbacks,
    ::testing::Values(
        // Precision 1: the first listed format that blends; it filters itself.
        FallbackCase{"DefaultScene", nullptr, 1, D3DFMT_A2R10G10B10, D3DFMT_A2R10G10B10, D3DFMT_R32F, 1},
        // Precision 2 takes the first 64-bit format.
        FallbackCase{"HalfFloat", nullptr, 2, D3DFMT_A16B16G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_R32F, 2},
        // An 8-bit scene format that cannot be filtered keeps X8R8G8B8; no R32F target: R16F.
        FallbackCase{"EightBitScene",
                     [](RecordingConfig& c) {
                       for (FormatId f : {D3DFMT_A2R10G10B10, D3DFMT_A16B16G16R16, D3DFMT_A32B32G32R32F, D3DFMT_R32F})
                         Remove(c, f);
                       // Half floats stay for plain textures (the rescale's weight table).
                       Strip(c, D3DFMT_A16B16G16R16F, D3DUSAGE_RENDERTARGET);
                       Strip(c, D3DFMT_X8R8G8B8, D3DUSAGE_QUERY_FILTER);
                     },
                     1, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R16F, 1},
        // Precision 4 where no 32-bit float target blends: the precision falls back to 2.
        FallbackCase{"NoFullFloat", nullptr, 4, D3DFMT_A16B16G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_R32F, 2}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

// A missing capability ends the start with its fixed text.
struct FatalCase {
  const char* name;
  std::function<void(RecordingConfig&)> change;
  const char* injectCall;
  Result injectResult;
  const char* text;
};

class FatalTexts : public EngineDD9Test, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalTexts, MissingCapabilityIsFatalWithItsText) {
  const FatalCase& c = GetParam();
  RecordingConfig config = DefaultRecordingConfig();
  if (c.change) c.change(config);
  Configure(config);
  if (c.injectCall) d3d_->InjectFailure(c.injectCall, c.injectResult, 1);
  EXPECT_FALSE(Start());
  ASSERT_FALSE(messages_.Errors().empty());
  EXPECT_EQ(messages_.Errors().front(), c.text);
  // Nothing is left of the device or the window.
  EXPECT_EQ(engine_->GetDevice(), nullptr);
  EXPECT_EQ(host_.windowsCreated, host_.windowsDestroyed);
  engine_.reset();
  EXPECT_EQ(d3d_->LiveDefaultPoolResources(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Caps, FatalTexts,
    ::testing::Values(
        FatalCase{"NoDepth", [](RecordingConfig& c) { Remove(c, D3DFMT_D24S8, D3DRTYPE_SURFACE); }, nullptr, 0,
                  "Display adapter does not support format D24S8 for X8R8G8B8."},
        FatalCase{"NoDepthMatch", nullptr, "CheckDepthStencilMatch", D3DERR_NOTAVAILABLE,
                  "Display adapter does not support format D24S8 with X8R8G8B8/A2R10G10B10."},
        FatalCase{"PixelShader1", [](RecordingConfig& c) { c.caps.PixelShaderVersion = 0xFFFF0104u; }, nullptr, 0,
                  "Pixel Shader 2.0 support required"},
        FatalCase{"NoDxt3", [](RecordingConfig& c) { Remove(c, D3DFMT_DXT3); }, nullptr, 0,
                  "DXT1..DXT5 support missing."},
        FatalCase{"No1555", [](RecordingConfig& c) { Remove(c, D3DFMT_A1R5G5B5); }, nullptr, 0,
                  "Texture format ARGB1555 required."},
        FatalCase{"No4444", [](RecordingConfig& c) { Remove(c, D3DFMT_A4R4G4B4); }, nullptr, 0,
                  "Texture format ARGB4444 required."},
        FatalCase{"SquareOnly", [](RecordingConfig& c) { c.caps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY; }, nullptr,
                  0, "Only square texture supported by HW."},
        FatalCase{"DeviceRefused", nullptr, "CreateDevice", D3DERR_NOTAVAILABLE,
                  "Cannot create 3D device:\n  Adapter 0 (Recording device) Windowed\n  Resolution 640x360, format "
                  "X8R8G8B8/A2R10G10B10/D24S8, refresh 0 Hz.\n  Error D3DERR_NOTAVAILABLE"}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

TEST_F(EngineDD9Creation, NoDeviceFactoryIsFatal) {
  host_.d3d = nullptr;
  EXPECT_FALSE(Start());
  ASSERT_EQ(messages_.Errors().size(), 1u);
  EXPECT_EQ(messages_.Errors()[0], "DX9 SDK version 32 required.");
  EXPECT_EQ(host_.windowsCreated, 0);
}

TEST_F(EngineDD9Creation, ALostDeviceAtCreationIsWaitedOutOneSecondAtATime) {
  d3d_->InjectFailure("CreateDevice", D3DERR_DEVICELOST, 3);
  ASSERT_TRUE(Start());
  EXPECT_EQ(host_.sleeps, 3);
}

TEST_F(EngineDD9Creation, FsaaQualityIsBoundByTheDeviceLevels) {
  RecordingConfig config = DefaultRecordingConfig();
  config.multiSampleQualityLevels = 2;
  Configure(config);
  ASSERT_TRUE(Start());
  engine_->SetFSAA(4);
  EXPECT_EQ(engine_->GetMaxFSAA(), 2);
  EXPECT_EQ(engine_->GetFsaaType(), D3DMULTISAMPLE_NONMASKABLE);
  EXPECT_EQ(engine_->GetFsaaQuality(), 1);
}

TEST_F(EngineDD9Creation, WindowIsClampedToTheMonitorWorkArea) {
  ASSERT_TRUE(Start());
  int x = -50, y = 100, w = 2000, h = 1500;
  engine_->ClampWindowToMonitor(x, y, w, h);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);

  // A start larger than the work area opens and keeps the clamped rectangle.
  engine_.reset();
  ASSERT_TRUE(Start(true, 3000, 2000));
  const VideoSettings& s = engine_->GetVideoSettings();
  EXPECT_EQ(s.windowX, 0);
  EXPECT_EQ(s.windowY, 0);
  EXPECT_EQ(s.windowWidth, 1920);
  EXPECT_EQ(s.windowHeight, 1080);
  EXPECT_EQ(engine_->GetWidth2D(), 1920);
  EXPECT_EQ(engine_->GetHeight2D(), 1080);
}

TEST_F(EngineDD9Creation, GammaRampFollowsTheGamma) {
  ASSERT_TRUE(Start());
  const size_t from = CallCount();
  engine_->SetGamma(2.0f);
  engine_->SetGamma(0.0f);  // clamped to 0.001: everything below full is 0
  EXPECT_EQ(Trace(from, {"SetGammaRamp"}),
            (std::vector<std::string>{"SetGammaRamp(0, 0, 65535)", "SetGammaRamp(0, 0, 65535)"}));
  EXPECT_FLOAT_EQ(engine_->GetGamma(), 0.001f);
}

// Every entry of the ramp is round(65535 x (i / 255)^(1 / gamma)), the same on all three channels
// (the values worked out by hand for these entries).
TEST_F(EngineDD9Creation, GammaRampEntriesAreTheRoundedPowerOfOneOverTheGamma) {
  ASSERT_TRUE(Start());
  struct Case {
    float gamma;
    uint16_t at[5];  // entries 1, 64, 128, 200, 254
  };
  const int entries[5] = {1, 64, 128, 200, 254};
  for (const Case& c : {Case{2.0f, {4104, 32832, 46431, 58039, 65406}}, Case{0.5f, {1, 4128, 16513, 40314, 65022}},
                        Case{1.8f, {3017, 30405, 44687, 57261, 65392}}, Case{1.0f, {257, 16448, 32896, 51400, 65278}}}) {
    engine_->SetGamma(c.gamma);
    const platform::gpu::GammaRamp ramp = d3d_->LastGammaRamp();
    EXPECT_EQ(ramp.red[0], 0) << c.gamma;
    EXPECT_EQ(ramp.red[255], 65535) << c.gamma;
    for (int k = 0; k < 5; k++) {
      const int i = entries[k];
      EXPECT_EQ(ramp.red[i], c.at[k]) << c.gamma << " entry " << i;
      EXPECT_EQ(ramp.green[i], c.at[k]) << c.gamma << " entry " << i;
      EXPECT_EQ(ramp.blue[i], c.at[k]) << c.gamma << " entry " << i;
    }
  }
}

// A window is clamped to a work area away from the screen's origin and wider than it is high: the
// width against the area's width and right edge, the height against its height and bottom.
TEST_F(EngineDD9Creation, AWindowIsClampedAlongEachAxisByThatAxisOfTheWorkArea) {
  ASSERT_TRUE(Start());
  host_.workArea = Engine::MonitorRect{100, 50, 1380, 850};  // 1280 x 800
  struct Case {
    int x, y, w, h;
    int wantX, wantY, wantW, wantH;
  };
  const Case cases[] = {
      {200, 100, 640, 360, 200, 100, 640, 360},     // inside: kept
      {1000, 700, 640, 360, 740, 490, 640, 360},    // past the right and bottom edges
      {20, 10, 640, 360, 100, 50, 640, 360},        // before the left and top edges
      {0, 0, 1300, 820, 100, 50, 1280, 800},        // larger than the area
      {740, 490, 640, 360, 740, 490, 640, 360},     // touching the right and bottom edges
      {741, 491, 640, 360, 740, 490, 640, 360},     // one past them
      {100, 50, 1280, 800, 100, 50, 1280, 800},     // the area itself
  };
  for (const Case& c : cases) {
    int x = c.x, y = c.y, w = c.w, h = c.h;
    engine_->ClampWindowToMonitor(x, y, w, h);
    EXPECT_EQ(x, c.wantX) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    EXPECT_EQ(y, c.wantY) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    EXPECT_EQ(w, c.wantW) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    EXPECT_EQ(h, c.wantH) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
}

TEST_F(EngineDD9Creation, ProfileCarriesTheBaseKeysBesideTheVideoKeys) {
  host_.profilePath = (dir_.Path() / "player.cfg").string();
  dir_.WriteFile("player.cfg", "brightness=0.625;\ngamma=1.5;\nIGUIScale=0.5;\nfovTop=0.8;\nfovLeft=1.2;\n");
  ASSERT_TRUE(Start());
  EXPECT_FLOAT_EQ(engine_->GetGamma(), 1.5f);
  EXPECT_FLOAT_EQ(engine_->GetBrightness(), 0.625f);
  engine_->SetBrightness(0.75f);
  engine_->Done();

  ParamFile saved;
  ASSERT_EQ(saved.Parse(host_.profilePath.c_str()), 0);
  ASSERT_TRUE(saved.FindEntry("brightness").NotNull());
  EXPECT_FLOAT_EQ(saved.FindEntry("brightness")->GetFloat(), 0.75f);
  ASSERT_TRUE(saved.FindEntry("IGUIScale").NotNull());
  EXPECT_FLOAT_EQ(saved.FindEntry("IGUIScale")->GetFloat(), 0.5f);
  ASSERT_TRUE(saved.FindEntry("gamma").NotNull());
  EXPECT_FLOAT_EQ(saved.FindEntry("gamma")->GetFloat(), 1.5f);
  EXPECT_TRUE(saved.FindEntry("winW").IsNull());  // the window goes to the user configuration
  EXPECT_TRUE(fs::exists(dir_.Path() / "user.cfg"));
}

TEST_F(EngineDD9Creation, TextureLevelsComeFromTheProfileAndAChangeResetsAsItNeeds) {
  host_.profilePath = (dir_.Path() / "player.cfg").string();
  dir_.WriteFile("player.cfg", "TexQuality=1;\nTexMemory=2;\n");
  ASSERT_TRUE(Start());
  Engine& engine = *engine_;
  EXPECT_EQ(engine.GetTextureQuality(), 1);
  EXPECT_EQ(engine.GetTextureMemory(), 2);
  auto resets = [&](size_t from) {
    const std::vector<std::string> trace = Trace(from, {"Reset("});
    return std::count_if(trace.begin(), trace.end(), [](const std::string& c) { return c.rfind("Reset(", 0) == 0; });
  };

  size_t from = CallCount();
  engine.SetTextureQuality(2);  // within the memory level: no reset
  EXPECT_EQ(engine.GetTextureQuality(), 2);
  EXPECT_EQ(resets(from), 0);
  from = CallCount();
  engine.SetTextureMemory(1);  // lowers the quality with it
  EXPECT_EQ(engine.GetTextureMemory(), 1);
  EXPECT_EQ(engine.GetTextureQuality(), 1);
  EXPECT_EQ(resets(from), 1);
  from = CallCount();
  engine.SetTextureQuality(3);  // raises the memory level: a reset
  EXPECT_EQ(engine.GetTextureMemory(), 3);
  EXPECT_EQ(resets(from), 1);
}

// Quality chosen during a run, through the calls the video options make, is what the next start
// reads: the end of the run writes the settings as they are then, not as they were read at the
// start, and keeps what the scene wrote into the profile just before (as the client's end does).
TEST_F(EngineDD9Creation, QualityChosenDuringARunIsWhatTheNextStartReads) {
  host_.profilePath = (dir_.Path() / "player.cfg").string();
  host_.configPath = GStartupOptions.UserConfigPath;
  dir_.WriteFile("player.cfg", "TexQuality=1;\nTexMemory=2;\nshadowQuality=3;\n");
  ASSERT_TRUE(Start());
  ASSERT_EQ(engine_->GetTextureQuality(), 1);
  const int postFxBefore = engine_->GetPostFXQuality();
  const int postFxChosen = postFxBefore == 1 ? 2 : 1;
  engine_->SetTextureQuality(2);
  engine_->SetPostFXQuality(postFxChosen);
  ASSERT_EQ(engine_->GetTextureQuality(), 2);
  ASSERT_EQ(engine_->GetPostFXQuality(), postFxChosen);
  // The scene's settings reach the profile first, at the scene's end.
  {
    ParamFile profile;
    ASSERT_EQ(profile.Parse(host_.profilePath.c_str()), 0);
    profile.Add("shadowQuality", 0);
    ASSERT_EQ(SaveParamFile(profile), 0);
  }
  engine_->Done();
  engine_.reset();
  TheEngine = nullptr;

  ASSERT_TRUE(Start());
  EXPECT_EQ(engine_->GetTextureQuality(), 2);
  EXPECT_EQ(engine_->GetPostFXQuality(), postFxChosen);
  ParamFile saved;
  ASSERT_EQ(saved.Parse(host_.profilePath.c_str()), 0);
  ASSERT_TRUE(saved.FindEntry("shadowQuality").NotNull());
  EXPECT_EQ(saved.FindEntry("shadowQuality")->GetInt(), 0);
}

TEST_F(EngineDD9Creation, DoneReleasesTheDeviceAndTheWindowOnce) {
  ASSERT_TRUE(Start());
  const size_t from = CallCount();
  engine_->Done();
  engine_->Done();
  EXPECT_EQ(engine_->GetDevice(), nullptr);
  EXPECT_EQ(host_.windowsDestroyed, 1);
  EXPECT_EQ(Trace(from), (std::vector<std::string>{"[ReleasePostProcessResources]", "[ReleaseContextState]",
                                                   "[ReleaseShaderObjects]", "[ReleaseDeclarations]",
                                                   "[ReleaseContextState]", "[ReleaseSceneCopyAndThermal]",
                                                   "[ReleaseShaderObjects]", "[StopRenderThreads]",
                                                   "[ReleaseRenderTargets]", "[ReleaseShadowMaps]", "[ForgetShaders]"}));
  EXPECT_EQ(std::string(engine_->GetDeviceDescription().CStr()), "D3D9: <null>");
}

}  // namespace
}  // namespace engdd9_testing
