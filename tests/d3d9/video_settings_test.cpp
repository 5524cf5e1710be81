// The video settings: the round trip through the user configuration file and the profile, the
// defaults of missing keys, the limits, the render-resolution choice, the class defaults, what
// each change needs, and the lists of the options screens over the recording device's modes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup_options.hpp"
#include "app/user_config.hpp"
#include "config/files/param_file.hpp"
#include "d3d9/video_memory.hpp"
#include "d3d9/video_settings.hpp"
#include "platform/gpu/recording_device.hpp"
#include "support/temp_dir.hpp"

namespace gpu = platform::gpu;

namespace {

// The user configuration path of the test, restored however the test ends.
struct UserConfigPathScope {
  // The old path is already in `previous` when this body runs, because default member initialisers
  // are evaluated before the constructor body. Setting the path in the initialiser list of another
  // member could lose that order.
  explicit UserConfigPathScope(const std::string& path) { GStartupOptions.UserConfigPath = path; }
  ~UserConfigPathScope() { GStartupOptions.UserConfigPath = previous; }
  std::string previous = GStartupOptions.UserConfigPath;
};

// Saves one set of settings, reads it back into fresh objects and compares field by field. The
// user configuration goes through the path in the startup options, while the profile is a
// ParamFile the test writes and parses itself. The scope is declared after the directory, so the
// path is restored before the directory object is destroyed.
TEST(VideoConfig, RoundTripThroughTheUserConfigurationAndTheProfile) {
  test_support::TempDir dir;
  UserConfigPathScope scope(dir.Str() + "/user.cfg");
  // The file exists beforehand with keys that are not video settings, so the save has to merge
  // into it. A save that wrote a new file would lose someOtherSetting.
  dir.WriteFile("user.cfg", "language=\"English\";\nsomeOtherSetting=7;\n");

  VideoSettings saved;
  // The values differ between related fields, such as 1680 for full screen, 1024 for the window
  // and 1600 for the default window. A key written or read under the wrong name therefore shows up
  // as a wrong number.
  saved.windowed = false;
  saved.width = saved.fullscreenWidth = 1680;
  saved.height = saved.fullscreenHeight = 1050;
  saved.bitsPerPixel = 16;
  saved.refreshRate = 75;
  saved.windowX = 40;
  saved.windowY = 50;
  saved.windowWidth = 1024;
  saved.windowHeight = 640;
  saved.defaultWindowWidth = 1600;
  saved.defaultWindowHeight = 1000;
  saved.renderWidthWanted = 1344;
  saved.renderHeightWanted = 840;
  saved.fsaa = 3;
  saved.anisotropy = 2;
  saved.postEffectQuality = 4;
  saved.hdrPrecision = 2;
  saved.vsync = false;
  saved.alphaToCoverage = 3;
  saved.fxaa = 2;
  saved.fxaaSharpness = 1;
  saved.gamma = 1.25f;
  saved.textureQuality = 2;
  saved.textureMemory = 3;
  saved.gpuMaxFramesAhead = 2;
  saved.gpuDetectedFramesAhead = 1;
  VideoMemory memory;
  memory.lastDeviceId = "4318,1548,0";
  // Both shifts stay within a signed 32-bit int: 512 << 20 is 536870912 and 1024 << 20 is
  // 1073741824. Doubling the second figure would overflow.
  memory.localVideoMemory = 512 << 20;
  memory.nonLocalVideoMemory = 1024 << 20;

  ParamFile profile;
  ASSERT_TRUE(SaveVideoConfigFile(saved, memory, profile));
  const std::string profilePath = dir.Str() + "/player.profile";
  // SaveToFile and Parse give 0 on success, unlike the two user configuration calls, which give
  // true.
  ASSERT_EQ(profile.SaveToFile(profilePath.c_str()), 0);

  ParamFile user, profileRead;
  ASSERT_TRUE(ParseUserConfig(user));
  ASSERT_EQ(profileRead.Parse(profilePath.c_str()), 0);
  EXPECT_EQ(user.FindEntry("someOtherSetting")->GetInt(), 7);  // other keys stay
  EXPECT_EQ(user.FindEntry("HDRPrecision")->GetInt(), 16);     // stored as bits
  EXPECT_TRUE(profileRead.FindEntry("FSAA").IsNull());          // each key in its own file
  EXPECT_TRUE(user.FindEntry("gamma").IsNull());

  VideoSettings loaded;
  // Set by hand before loading, so the expected back buffer is the stored full-screen size of 1680
  // x 1050 and not the 1024 x 640 window.
  loaded.windowed = false;
  VideoMemory loadedMemory;
  VideoLimits limits;
  // The mask has to contain 2, the precision that was saved. Otherwise the load would replace it
  // with one the mask permits and the round trip would fail.
  limits.hdrPrecisionMask = 1 | 2;
  EXPECT_NE(LoadVideoConfig(loaded, loadedMemory, limits, profileRead, user, {}), VideoApply::Reset);  // no device
  EXPECT_EQ(loaded.width, 1680);
  EXPECT_EQ(loaded.height, 1050);
  EXPECT_EQ(loaded.fullscreenWidth, 1680);
  EXPECT_EQ(loaded.bitsPerPixel, 16);
  EXPECT_EQ(loaded.refreshRate, 75);
  EXPECT_EQ(loaded.windowX, 40);
  EXPECT_EQ(loaded.windowY, 50);
  EXPECT_EQ(loaded.windowWidth, 1024);
  EXPECT_EQ(loaded.windowHeight, 640);
  EXPECT_EQ(loaded.defaultWindowWidth, 1600);
  EXPECT_EQ(loaded.defaultWindowHeight, 1000);
  EXPECT_EQ(loaded.renderWidthWanted, 1344);
  EXPECT_EQ(loaded.renderHeightWanted, 840);
  EXPECT_EQ(loaded.renderWidth, 1344);  // 4/5 of the back buffer
  EXPECT_EQ(loaded.renderHeight, 840);
  EXPECT_EQ(loaded.fsaa, 3);
  EXPECT_EQ(loaded.anisotropy, 2);
  EXPECT_EQ(loaded.postEffectQuality, 4);
  // The mask is derived from the quality on loading: quality 4 sets the lowest five bits, (1 << 5)
  // - 1 = 31.
  EXPECT_EQ(loaded.postEffectMask, 31);
  EXPECT_EQ(loaded.hdrPrecision, 2);
  EXPECT_FALSE(loaded.vsync);
  EXPECT_EQ(loaded.alphaToCoverage, 3);
  EXPECT_EQ(loaded.fxaa, 2);
  EXPECT_EQ(loaded.fxaaSharpness, 1);
  EXPECT_FLOAT_EQ(loaded.gamma, 1.25f);
  EXPECT_EQ(loaded.textureQuality, 2);
  EXPECT_EQ(loaded.textureMemory, 3);
  EXPECT_EQ(loaded.gpuMaxFramesAhead, 2);
  EXPECT_EQ(loaded.gpuDetectedFramesAhead, 0);  // measured again each run
  EXPECT_EQ(loadedMemory.lastDeviceId, "4318,1548,0");
  EXPECT_EQ(loadedMemory.localVideoMemory, 512 << 20);
  EXPECT_EQ(loadedMemory.nonLocalVideoMemory, 1024 << 20);

  // After initialisation, or with figures of the adapter description, the stored figures of a
  // previous adapter are not taken.
  VideoMemory described;
  // This flag marks the figures as coming from the adapter description. The 7 is a value the
  // stored 512 << 20 would visibly replace, and the empty device id shows that the id is skipped
  // together with the sizes.
  described.dxgiFigures = true;
  described.localVideoMemory = 7;
  LoadVideoConfig(loaded, described, limits, profileRead, user, {});
  EXPECT_EQ(described.localVideoMemory, 7);
  EXPECT_EQ(described.lastDeviceId, "");
}

// The class in the file is left open, so parsing fails and the save reports false. The user's text
// must survive byte for byte, since writing back a partly parsed file would drop whatever could
// not be read.
TEST(VideoConfig, AFileThatCannotBeReadIsNotOverwritten) {
  test_support::TempDir dir;
  UserConfigPathScope scope(dir.Str() + "/user.cfg");
  dir.WriteFile("user.cfg", "language=\"English\";\nclass broken {\n");
  ParamFile profile;
  EXPECT_FALSE(SaveVideoConfigFile(VideoSettings{}, VideoMemory{}, profile));
  EXPECT_EQ(dir.ReadFile("user.cfg"), "language=\"English\";\nclass broken {\n");
  EXPECT_TRUE(profile.FindEntry("TexQuality").NotNull());  // the profile still gets its keys
}

// The starting values are chosen to tell three sources apart: the current setting (FSAA stays 2),
// the startup options (the window becomes 1024 x 768) and a fixed default (vsync goes from false
// to true, gamma from 2 to 1). A change of source for one key makes its line fail.
TEST(VideoConfig, MissingKeysKeepTheDefaults) {
  VideoSettings s;
  s.width = 1280;
  s.height = 1024;
  s.refreshRate = 60;
  s.fsaa = 2;
  s.anisotropy = 4;
  s.postEffectQuality = 3;
  s.textureQuality = 1;
  s.textureMemory = 1;
  s.hdrPrecision = 4;
  s.vsync = false;
  s.gamma = 2.0f;
  s.renderWidthWanted = 1024;
  s.renderHeightWanted = 816;
  VideoMemory memory;
  memory.lastDeviceId = "stale";
  ParamFile profile, user;
  VideoConfigContext context;
  context.optionWidth = 1024;
  context.optionHeight = 768;
  LoadVideoConfig(s, memory, VideoLimits{}, profile, user, context);
  EXPECT_EQ(s.windowX, 16);
  EXPECT_EQ(s.windowY, 32);
  EXPECT_EQ(s.windowWidth, 1024);  // the x= and y= options
  EXPECT_EQ(s.windowHeight, 768);
  EXPECT_EQ(s.defaultWindowWidth, 1024);
  EXPECT_EQ(s.defaultWindowHeight, 768);
  EXPECT_EQ(s.fullscreenWidth, 1280);  // the current size
  EXPECT_EQ(s.fullscreenHeight, 1024);
  EXPECT_EQ(s.refreshRate, 60);
  EXPECT_EQ(s.renderWidthWanted, 1024);
  EXPECT_EQ(s.renderHeightWanted, 816);
  EXPECT_EQ(s.gpuMaxFramesAhead, 1000);
  // These survive because the default limits admit them. Lowering the defaults of VideoLimits
  // below FSAA 2 or anisotropy 4 would clamp them here.
  EXPECT_EQ(s.fsaa, 2);
  EXPECT_EQ(s.anisotropy, 4);
  EXPECT_EQ(s.postEffectQuality, 3);
  EXPECT_EQ(s.hdrPrecision, 1);  // a missing "HDRPrecision" reads as 8 bits
  EXPECT_TRUE(s.vsync);
  EXPECT_EQ(s.alphaToCoverage, 7);
  EXPECT_EQ(s.fxaa, 0);
  EXPECT_EQ(s.fxaaSharpness, 0);
  EXPECT_FLOAT_EQ(s.gamma, 1.0f);  // the default gamma, not the current one
  EXPECT_EQ(s.textureQuality, 1);
  EXPECT_EQ(s.textureMemory, 1);
  // A missing device id clears the stale one instead of keeping it, unlike the quality settings
  // above.
  EXPECT_EQ(memory.lastDeviceId, "");
  EXPECT_EQ(memory.localVideoMemory, 0);

  // A missing "TexMemory" takes the quality just read, not the current memory level.
  VideoSettings t;
  // Memory starts at 3 and the file says quality 2, so a result of 2 can come from the quality but
  // not from the old level. This requires the quality to be read before the memory level.
  t.textureMemory = 3;
  ParamFile withQuality;
  withQuality.Add("TexQuality", 2);
  LoadVideoConfig(t, memory, VideoLimits{}, withQuality, user, context);
  EXPECT_EQ(t.textureQuality, 2);
  EXPECT_EQ(t.textureMemory, 2);

  // A key holding a class instead of a value counts as missing.
  ParamFile odd;
  odd.AddClass("AToC");
  VideoSettings u;
  LoadVideoConfig(u, memory, VideoLimits{}, profile, odd, context);
  EXPECT_EQ(u.alphaToCoverage, 7);
}

// Each row stores a single key in one of the two files and checks a single field afterwards. The
// pointer to member lets one loop read a different field per row.
TEST(VideoConfig, OutOfRangeValuesAreClamped) {
  struct Case {
    const char* name;
    const char* key;
    // Picks the file that holds the key. It matters because a key placed in the other file would
    // count as missing, and the test would then see a default instead of a clamped value.
    bool inProfile;
    int value;
    int VideoSettings::*field;
    int expected;
  };
  const Case cases[] = {
      {"AToC above", "AToC", false, 12, &VideoSettings::alphaToCoverage, 7},
      {"AToC below", "AToC", false, -3, &VideoSettings::alphaToCoverage, 0},
      {"narrow window", "winW", false, 20, &VideoSettings::windowWidth, 64},
      {"low window", "winH", false, 10, &VideoSettings::windowHeight, 48},
      {"FSAA above the device", "FSAA", false, 20, &VideoSettings::fsaa, 4},
      {"negative FSAA", "FSAA", false, -2, &VideoSettings::fsaa, 0},
      {"anisotropy above the device", "anisoFilter", true, 9, &VideoSettings::anisotropy, 2},
      {"16-bit HDR without 16-bit float blending", "HDRPrecision", false, 16, &VideoSettings::hdrPrecision, 4},
      {"odd HDR bits", "HDRPrecision", false, 24, &VideoSettings::hdrPrecision, 1},
      {"render width 0 is ignored", "Render_W", false, 0, &VideoSettings::renderWidthWanted, 800},
  };
  VideoLimits limits;
  limits.maxFsaaLevels = 4;
  limits.maxAnisotropyLevel = 2;
  // Precision 2 is absent from this mask. The stored 16 bits therefore end as 4, while 24 bits
  // match no known depth and end as 1.
  limits.hdrPrecisionMask = 1 | 4;
  for (const Case& c : cases) {
    ParamFile profile, user;
    (c.inProfile ? profile : user).Add(c.key, c.value);
    // Settings and files are new for every row, so one row's clamped value cannot become the next
    // row's current value. The ignored render width of 0 thus leaves the initial 800.
    VideoSettings s;
    VideoMemory memory;
    LoadVideoConfig(s, memory, limits, profile, user, {});
    EXPECT_EQ(s.*c.field, c.expected) << c.name;
  }
  // Each pair is the stored gamma and the expected one. The limits are 0.001 and 1000, so a stored
  // 0 cannot reach later code as a zero gamma.
  const float gammas[][2] = {{0.0f, 0.001f}, {5000.0f, 1000.0f}, {2.2f, 2.2f}};
  for (const auto& g : gammas) {
    ParamFile profile, user;
    profile.Add("gamma", g[0]);
    VideoSettings s;
    VideoMemory memory;
    LoadVideoConfig(s, memory, limits, profile, user, {});
    EXPECT_FLOAT_EQ(s.gamma, g[1]) << g[0];
  }
  // In these calls a precision missing from the mask gives way to the highest one present: 2 with
  // mask 1 becomes 1, and 4 with mask 3 becomes 2.
  EXPECT_EQ(ValidateHdrPrecision(2, 1), 1);
  EXPECT_EQ(ValidateHdrPrecision(4, 1 | 2), 2);
  EXPECT_EQ(ValidateHdrPrecision(4, 1 | 2 | 4), 4);
}

// The same settings object goes through all four loads, so each result tells what changed since
// the previous load. The second load reads the same FSAA of 2, finds it in place and asks for
// nothing.
TEST(VideoConfig, ADisplayChangeAsksForOneResetOnceTheEngineIsInitialised) {
  ParamFile profile, user;
  user.Add("FSAA", 2);
  VideoConfigContext context;
  context.initialised = true;
  VideoSettings s;
  VideoMemory memory;
  EXPECT_EQ(LoadVideoConfig(s, memory, VideoLimits{}, profile, user, context), VideoApply::Reset);
  EXPECT_EQ(LoadVideoConfig(s, memory, VideoLimits{}, profile, user, context), VideoApply::None);
  profile.Add("anisoFilter", 2);  // applied at once: no reset
  EXPECT_EQ(LoadVideoConfig(s, memory, VideoLimits{}, profile, user, context), VideoApply::AtOnce);
  // A missing vsync key reads as on, so the earlier loads left it on. Storing 0 is therefore a
  // real change, and one that needs a reset.
  user.Add("vsync", 0);
  EXPECT_EQ(LoadVideoConfig(s, memory, VideoLimits{}, profile, user, context), VideoApply::Reset);
}

TEST(RenderResolution, TheNearestScaleFactorWithinTheTextureSizeWins) {
  struct Case {
    int backW, backH, wantW, wantH, maxTexture, w, h;
  };
  const Case cases[] = {
      {1280, 1024, 1600, 1200, 4096, 1536, 1224},  // 6/5 beats 5/4 (128000 pixels off)
      {1280, 1024, 1600, 1200, 1024, 1024, 816},   // only 1/2 .. 4/5 fit
      {1280, 1024, 1280, 1024, 4096, 1280, 1024},  // 1/1
      {800, 600, 4000, 3000, 4096, 1600, 1200},    // 2/1 at most
      {800, 600, 10, 10, 4096, 400, 300},          // 1/2 at least
      // A size from a damaged file: nothing fits, the largest texture size is taken, and the
      // scaling saturates instead of overflowing.
      {1443183114, 1050, 800, 600, 4096, 4096, 1050},
  };
  for (const Case& c : cases) {
    // The expected sizes divide before they multiply, dropping the remainder: for 6/5 of 1024,
    // 1024 / 5 = 204 and 204 * 6 = 1224, where multiplying first would give 1228. Nearness is
    // measured in pixels: 1536 x 1224 is 39936 pixels away from 1600 x 1200.
    const VideoMode m = ChooseRenderResolution(c.backW, c.backH, c.wantW, c.wantH, c.maxTexture);
    EXPECT_EQ(m.width, c.w) << c.backW << "x" << c.backH << " wanted " << c.wantW << "x" << c.wantH;
    EXPECT_EQ(m.height, c.h);
  }

  VideoSettings s;
  s.width = 1280;
  s.height = 1024;
  VideoLimits limits;
  // The result depends on the chosen render size as well as on the wanted one. A new choice of
  // 1536 x 1224 needs a reset; a wanted height of 1201 leads to the same choice, so it is merely
  // recorded; repeating it changes nothing.
  EXPECT_EQ(SwitchResolution(s, limits, 1600, 1200), VideoApply::Reset);
  EXPECT_EQ(s.renderWidth, 1536);
  EXPECT_EQ(SwitchResolution(s, limits, 1600, 1201), VideoApply::AtOnce);  // the same choice
  EXPECT_EQ(SwitchResolution(s, limits, 1600, 1201), VideoApply::None);
  // Wanted sizes are raised to at least 4 in each direction before they are stored.
  SwitchResolution(s, limits, 1, 1);
  EXPECT_EQ(s.renderWidthWanted, 4);
  EXPECT_EQ(s.renderHeightWanted, 4);
}

// The preset level follows from the class as (class >> 8) - 1, limited to -1 .. 3. For example 512
// gives 1, -256 gives -2 and is raised to -1, and 99999 gives 389 and is lowered to 3.
TEST(ClassDefaults, EachAdapterClassGetsItsPresetAndTheSettingsClassFollows) {
  struct Case {
    int gpuClass;
    int quality, fsaa, anisotropy, postFx, renderW, renderH;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 800, 600},       // level -1
      {256, 0, 1, 0, 1, 800, 600},     // level 0
      {512, 1, 1, 1, 2, 1024, 700},    // level 1
      {768, 1, 2, 2, 3, 1280, 900},    // level 2
      {1024, 1, 3, 3, 4, 1680, 1024},  // level 3
      {-256, 0, 0, 0, 0, 800, 600},    // arithmetic shift: below -1 clamps
      {99999, 1, 3, 3, 4, 1680, 1024},
  };
  for (const Case& c : cases) {
    VideoSettings s;
    s.width = 1920;
    s.height = 1080;
    // Starts above the preset's precision, so the expected 1 proves that the preset lowers it.
    s.hdrPrecision = 4;
    VideoLimits limits;
    limits.maxTextureSize = 8192;
    // The return value says whether anything changed. That is why the same call at the end of the
    // loop body must give false.
    EXPECT_TRUE(ApplyDefaultSettings(s, limits, c.gpuClass, 0, 0)) << c.gpuClass;
    EXPECT_EQ(s.textureQuality, c.quality) << c.gpuClass;
    EXPECT_EQ(s.fsaa, c.fsaa) << c.gpuClass;
    EXPECT_EQ(s.anisotropy, c.anisotropy) << c.gpuClass;
    EXPECT_EQ(s.postEffectQuality, c.postFx) << c.gpuClass;
    EXPECT_EQ(s.postEffectMask, (1 << (c.postFx + 1)) - 1);
    EXPECT_EQ(s.hdrPrecision, 1);
    EXPECT_EQ(s.renderWidthWanted, c.renderW) << c.gpuClass;
    EXPECT_EQ(s.renderHeightWanted, c.renderH) << c.gpuClass;
    EXPECT_FALSE(ApplyDefaultSettings(s, limits, c.gpuClass, 0, 0)) << "applied twice";
  }

  VideoSettings fullScreen;
  fullScreen.windowed = false;
  fullScreen.bitsPerPixel = 16;
  fullScreen.textureMemory = 3;
  // Class 512 is level 1. In full screen the given 2560 x 1440 becomes both the stored full-screen
  // size and the current back buffer.
  ApplyDefaultSettings(fullScreen, VideoLimits{}, 512, 2560, 1440);
  EXPECT_EQ(fullScreen.fullscreenWidth, 2560);
  EXPECT_EQ(fullScreen.width, 2560);
  EXPECT_EQ(fullScreen.height, 1440);
  EXPECT_EQ(fullScreen.bitsPerPixel, 32);
  // With level 1 and a memory level of 3, max(1, 3) = 3 and min(3, 1) = 1. The memory level is
  // then cut from 3 to 1 + 1 = 2.
  EXPECT_EQ(fullScreen.textureQuality, 1);  // min(max(L, memory), 1)
  EXPECT_EQ(fullScreen.textureMemory, 2);   // at most quality + 1

  // The settings class: what the current settings need.
  VideoSettings need;
  need.renderWidth = 800;
  need.renderHeight = 600;
  EXPECT_EQ(GetSettingsClass(need), 0);
  need.renderWidth = 1024;
  need.renderHeight = 700;  // 716800 pixels: above 589824
  EXPECT_EQ(GetSettingsClass(need), 512);
  need.renderWidth = 1280;
  need.renderHeight = 900;  // 1152000: above 983040
  EXPECT_EQ(GetSettingsClass(need), 768);
  need.hdrPrecision = 2;
  // The pixel count alone would still give 768, so the most demanding setting decides the class.
  EXPECT_EQ(GetSettingsClass(need), 1024);
  VideoSettings effects;
  effects.renderWidth = 640;
  effects.renderHeight = 480;
  // The picture has just 307200 pixels, so the class of 768 comes from the effects quality alone.
  effects.postEffectQuality = 4;
  EXPECT_EQ(GetSettingsClass(effects), 768);

  VideoSettings preset;
  preset.width = 1920;
  preset.height = 1080;
  VideoLimits limits;
  limits.maxTextureSize = 8192;
  // Each row is a memory class with the wanted width and height. The ends of the range are covered
  // too: -1 gets the smallest size and 5000 the largest.
  const int memoryClasses[][3] = {{-1, 800, 600}, {256, 800, 600}, {768, 1280, 900}, {5000, 1680, 1024}};
  for (const auto& m : memoryClasses) {
    ApplyDefaultRenderResolution(preset, limits, m[0]);
    EXPECT_EQ(preset.renderWidthWanted, m[1]) << m[0];
    EXPECT_EQ(preset.renderHeightWanted, m[2]) << m[0];
  }
}

TEST(VideoChanges, EachChangeSaysWhatItNeeds) {
  VideoSettings s;
  VideoLimits limits;
  limits.maxFsaaLevels = 4;
  limits.maxAnisotropyLevel = 2;
  limits.hdrPrecisionMask = 1 | 2;

  EXPECT_EQ(SetFsaa(s, limits, 8), VideoApply::Reset);
  EXPECT_EQ(s.fsaa, 4);
  // The request is limited to 4 before it is compared with the current value, so asking for 5 is
  // no change and costs no reset.
  EXPECT_EQ(SetFsaa(s, limits, 5), VideoApply::None);  // still 4
  EXPECT_EQ(SetAnisotropy(s, limits, 4), VideoApply::AtOnce);
  EXPECT_EQ(s.anisotropy, 2);
  EXPECT_EQ(SetHdrPrecision(s, limits, 4), VideoApply::Reset);
  EXPECT_EQ(s.hdrPrecision, 2);

  EXPECT_EQ(SetPostFxQuality(s, 0), VideoApply::None);
  EXPECT_EQ(s.postEffectMask, 1);
  EXPECT_EQ(SetPostFxQuality(s, 4), VideoApply::AtOnce);
  EXPECT_EQ(s.postEffectMask, 31);
  // An ASSERT, because the following lines dereference the pointer. Qualities without a preset,
  // such as 2, give null, so callers have to check.
  ASSERT_NE(SsaoPresetFor(4), nullptr);
  EXPECT_FLOAT_EQ(SsaoPresetFor(4)->intensity, 1.75f);
  EXPECT_FLOAT_EQ(SsaoPresetFor(4)->nearradius, 32.0f);
  EXPECT_FALSE(SsaoPresetFor(4)->halfres);
  EXPECT_TRUE(SsaoPresetFor(4)->blurhalfres);
  EXPECT_EQ(SsaoPresetFor(2), nullptr);
  EXPECT_FLOAT_EQ(SsaoPresetFor(5)->ssaoblurpasses, 6.0f);
  // Quality 40 would mean shifting by 41 bits, which an int cannot hold. The mask stops at 0xFF
  // instead.
  SetPostFxQuality(s, 40);
  EXPECT_EQ(s.postEffectMask, 0xFF);

  // Texture quality raises the memory level; memory lowers the quality.
  VideoSettings t;
  // Starting from memory level 0, quality 2 lifts the memory to 2, and that is what requires the
  // reset. Lowering the quality later leaves the memory at 2, so going back up to 2 is applied at
  // once. The last argument selects the extended runtime, where even lowering needs a reset.
  EXPECT_EQ(SetTextureQuality(t, 2, false), VideoApply::Reset);  // raised memory
  EXPECT_EQ(t.textureMemory, 2);
  EXPECT_EQ(SetTextureQuality(t, 1, false), VideoApply::AtOnce);  // lowered, plain runtime
  EXPECT_EQ(SetTextureQuality(t, 2, false), VideoApply::AtOnce);  // memory already 2
  EXPECT_EQ(SetTextureQuality(t, 1, true), VideoApply::Reset);    // lowered, extended runtime
  EXPECT_EQ(SetTextureMemory(t, 0), VideoApply::Reset);
  EXPECT_EQ(t.textureQuality, 0);
  EXPECT_EQ(SetTextureMemory(t, 0), VideoApply::None);

  // A refresh rate applies only in full screen.
  VideoSettings w;
  // In a window the request is dropped and not remembered: the stored rate stays 0, so a later
  // switch to full screen does not pick up 75.
  EXPECT_EQ(SetRefreshRate(w, 75), VideoApply::None);
  EXPECT_EQ(w.refreshRate, 0);
  w.windowed = false;
  EXPECT_EQ(SetRefreshRate(w, 0), VideoApply::None);
  EXPECT_EQ(SetRefreshRate(w, 75), VideoApply::Reset);
  EXPECT_EQ(w.refreshRate, 75);

  // Window and full screen.
  VideoSettings m;
  m.windowWidth = 1024;
  m.windowHeight = 640;
  m.fullscreenWidth = 1920;
  m.fullscreenHeight = 1080;
  EXPECT_EQ(SwitchWindowResolution(m, 10, 20, 800, 600, 32), VideoApply::AtOnce);  // same size, new place
  EXPECT_EQ(m.windowX, 10);
  // The new size is also stored as the window size, replacing 1024 x 640. The switch back to a
  // window further down therefore restores 1024 x 768.
  EXPECT_EQ(SwitchWindowResolution(m, 10, 20, 1024, 768, 32), VideoApply::ModeChange);
  EXPECT_EQ(m.width, 1024);
  EXPECT_EQ(m.fullscreenWidth, 1920);  // a window leaves the full-screen size
  EXPECT_EQ(SetWindowed(m, true, 0, 0, 0), VideoApply::None);
  // Zero sizes mean the stored full-screen size, here 1920 x 1080. A size given explicitly, as in
  // the 1280 x 720 call below, replaces the stored one and is a mode change even when already in
  // full screen.
  EXPECT_EQ(SetWindowed(m, false, 0, 0, 0), VideoApply::ModeChange);
  EXPECT_FALSE(m.windowed);
  EXPECT_EQ(m.width, 1920);
  EXPECT_EQ(m.height, 1080);
  EXPECT_EQ(SetWindowed(m, false, 1280, 720, 32), VideoApply::ModeChange);
  EXPECT_EQ(m.fullscreenWidth, 1280);
  EXPECT_EQ(m.windowX, 10);  // the stored window place is kept in full screen
  EXPECT_EQ(SetWindowed(m, true, 0, 0, 0), VideoApply::ModeChange);
  EXPECT_EQ(m.width, 1024);
  EXPECT_EQ(m.height, 768);

  VideoSettings aspect;
  aspect.defaultWindowWidth = 16;
  aspect.defaultWindowHeight = 9;
  int width = 2000, height = 900;  // too wide: the height follows
  // Both sizes are changed in place, and in both cases one side grows while the other stays: 2000
  // * 9 / 16 = 1125, and 900 * 16 / 9 = 1600.
  FitToWindowAspect(aspect, width, height);
  EXPECT_EQ(width, 2000);
  EXPECT_EQ(height, 1125);
  width = 1000;  // too narrow: the width follows
  height = 900;
  FitToWindowAspect(aspect, width, height);
  EXPECT_EQ(width, 1600);
  EXPECT_EQ(height, 900);

  float lo = 0, hi = 0;
  // The limits come back through the two arguments and match the smallest and largest scale
  // factors of the render resolution choice, 1/2 and 2/1.
  EXPECT_FLOAT_EQ(GetRenderScaleLimits(lo, hi), 1.0f);
  EXPECT_FLOAT_EQ(lo, 0.5f);
  EXPECT_FLOAT_EQ(hi, 2.0f);
}

// Passed to the list functions as their format-to-depth callback. Formats with and without alpha
// share a depth, so they merge into one entry, and 0 makes the lists leave a format out.
int BitDepth(gpu::FormatId format) {
  switch (format) {
    case gpu::D3DFMT_X8R8G8B8:
    case gpu::D3DFMT_A8R8G8B8: return 32;
    case gpu::D3DFMT_R5G6B5:
    case gpu::D3DFMT_X1R5G5B5: return 16;
    default: return 0;
  }
}

// Builds a recording Direct3D object that reports the given display modes and keeps the default
// configuration otherwise. The caller must hold the returned reference while it passes the raw
// object to the list functions.
gpu::ComRef<gpu::RecordingDirect3D> WithModes(const std::vector<gpu::DisplayMode>& modes) {
  gpu::RecordingConfig config = gpu::DefaultRecordingConfig();
  config.modes = modes;
  return gpu::ComRef<gpu::RecordingDirect3D>::Adopt(gpu::CreateRecordingDirect3D(config));
}

TEST(VideoLists, ResolutionsArePrunedToFewEntriesAndEndWithTheEmptyMode) {
  // Two modes are within the limit of four, so nothing is pruned and just the closing empty mode
  // is added.
  auto two = WithModes({{640, 480, 60, gpu::D3DFMT_X8R8G8B8}, {800, 600, 60, gpu::D3DFMT_X8R8G8B8}});
  EXPECT_EQ(ListResolutions(*two.Get(), 0, BitDepth),
            (std::vector<VideoMode>{{640, 480, 32}, {800, 600, 32}, {0, 0, 0}}));

  auto many = WithModes({
      {320, 240, 60, gpu::D3DFMT_X8R8G8B8},
      {512, 384, 60, gpu::D3DFMT_X8R8G8B8},
      {800, 600, 60, gpu::D3DFMT_X8R8G8B8},
      {800, 600, 75, gpu::D3DFMT_X8R8G8B8},  // the same triple once
      {800, 600, 60, gpu::D3DFMT_R5G6B5},
      {1024, 768, 60, gpu::D3DFMT_R5G6B5},
      {1024, 768, 60, gpu::D3DFMT_X8R8G8B8},
      {1280, 1024, 60, gpu::D3DFMT_X8R8G8B8},
      {1920, 1080, 60, gpu::D3DFMT_A8},  // no bit depth: left out
  });
  // While more than 4 are left: sizes of at most 255999 pixels go first, then 16-bit twins of
  // 32-bit sizes (listed after the 32-bit formats, which are enumerated first).
  EXPECT_EQ(ListResolutions(*many.Get(), 0, BitDepth),
            (std::vector<VideoMode>{{800, 600, 32}, {1024, 768, 32}, {1280, 1024, 32}, {1024, 768, 16}, {0, 0, 0}}));

  auto rates = WithModes({{1280, 1024, 60, gpu::D3DFMT_X8R8G8B8},
                          {1280, 1024, 75, gpu::D3DFMT_X8R8G8B8},
                          {1280, 1024, 75, gpu::D3DFMT_A8R8G8B8},
                          {1280, 1024, 85, gpu::D3DFMT_R5G6B5},
                          {1024, 768, 100, gpu::D3DFMT_X8R8G8B8}});
  VideoSettings s;
  s.width = 1280;
  s.height = 1024;
  EXPECT_EQ(ListRefreshRates(*rates.Get(), 0, s, 32, BitDepth), (std::vector<int>{0}));  // a window
  s.windowed = false;
  // The 85 Hz mode is 16-bit and the 100 Hz mode has another size, so neither counts. The two 75
  // Hz modes merge, and the rates run from high to low.
  EXPECT_EQ(ListRefreshRates(*rates.Get(), 0, s, 32, BitDepth), (std::vector<int>{75, 60}));
}

TEST(VideoLists, AspectRatiosOfferTheScaledSizesWithinTheTextureSize) {
  VideoSettings s;
  s.width = 1280;
  s.height = 1024;
  VideoLimits limits;
  // Equal to the width at 6/5, which shows that the limit is inclusive. The next factor, 5/4,
  // would need 1600.
  limits.maxTextureSize = 1536;
  const std::vector<VideoMode> list = ListAspectRatios(s, limits, 32);
  // 1/2 .. 6/5 fit (6/5 is 1536 x 1224); 5/4 .. 3/2 do not; 2/1 is always offered.
  const std::vector<VideoMode> expected = {{640, 512, 32},   {852, 682, 32},   {960, 768, 32},
                                           {1024, 816, 32},  {1065, 850, 32},  {1120, 896, 32},
                                           {1280, 1024, 32}, {1456, 1168, 32}, {1536, 1224, 32},
                                           {2560, 2048, 32}};
  EXPECT_EQ(list, expected);

  VideoSettings tiny;
  tiny.width = 320;
  tiny.height = 240;
  // Only sizes above 63999 pixels: every factor below 1/1 (7/8 is 280 x 210) is left out.
  EXPECT_EQ(ListAspectRatios(tiny, VideoLimits{}, 16).front(), (VideoMode{320, 240, 16}));

  VideoSettings huge;
  huge.width = 2000000000;
  huge.height = 1000;
  // Even half of this width exceeds the texture limit, so 2/1 is the sole entry. Its width of
  // 4000000000 does not fit an int and is held at 2147483647, while the height doubles normally.
  EXPECT_EQ(ListAspectRatios(huge, VideoLimits{}, 32), (std::vector<VideoMode>{{2147483647, 2000, 32}}));
}

}  // namespace
