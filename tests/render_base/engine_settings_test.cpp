// The engine's display settings: the automatic UI area and field of view for several screens,
// the UI area in pixels and its conversions, and the round trip of the settings through the
// user configuration file.

#include <gtest/gtest.h>

#include <cmath>

#include "app/startup_options.hpp"
#include "app/user_config.hpp"
#include "config/files/param_file.hpp"
#include "d3d9/engine_recording.hpp"
#include "support/temp_dir.hpp"

namespace {

// The two globals of the settings, as the program starts with them, restored after each test.
class EngineSettingsTest : public ::testing::Test {
protected:
  // A `MonitorAspect` of 0 means that it has not been measured yet, so each test starts with a
  // fresh measurement. `IGUIScale` is only saved here, not reset: a test that depends on its value
  // sets or loads it first.
  void SetUp() override {
    scale_ = IGUIScale;
    aspect_ = MonitorAspect;
    MonitorAspect = 0.0f;
  }
  void TearDown() override {
    IGUIScale = scale_;
    MonitorAspect = aspect_;
  }

private:
  float scale_ = 0.0f;
  float aspect_ = 0.0f;
};

TEST_F(EngineSettingsTest, WithoutAFieldOfViewTheUIAreaFollowsTheScreen) {
  struct Case {
    const char* name;
    int width, height;
    bool windowed;
    Engine::MonitorRect monitor;
    float scale, left, top, fovLeft;
  };
  // The area is centred and keeps a 4:3 shape on screen. For the 1280 x 1024 window q = 1.25 x
  // 0.75 = 0.9375, below 1, so the width takes the scale 0.7 and the height 0.7 x 0.9375 =
  // 0.65625, leaving margins of 0.15 and 0.171875. With q above 1 the height takes the scale and
  // the width is divided by q: 0.55 / 1.3333 = 0.4125, a margin of 0.29375.
  const Case cases[] = {
      // 16:9 full screen: q = 1.7777778 x 0.75, the area is a centred 4:3 region 0.55 tall.
      {"1920x1080 full screen", 1920, 1080, false, {0, 0, 1920, 1080}, 0.55f, 0.29375f, 0.225f, 1.3333334f},
      // A window narrower than 4:3.
      {"1280x1024 window", 1280, 1024, true, {}, 0.7f, 0.15f, 0.171875f, 0.9375f},
      // 4:3: both branches give the same area.
      {"1024x768 window", 1024, 768, true, {}, 0.85f, 0.075f, 0.075f, 1.0f},
      {"800x600 window", 800, 600, true, {}, 1.0f, 0.0f, 0.0f, 1.0f},
      // A full screen whose monitor cannot be asked keeps q = 1.
      {"1680x1050 no monitor", 1680, 1050, false, {}, 0.55f, 0.225f, 0.225f, 1.0f},
  };
  for (const Case& c : cases) {
    EngineRecording engine;
    engine.SetScreenSize(c.width, c.height);
    engine.SetWindowedAnswer(c.windowed);
    engine.SetMonitorRect(c.monitor);
    ParamFile config;
    config.Add("uiTopLeftX", 0.4f);  // ignored: the area is derived
    // The measured ratio outlives the engine that took it, so without this reset a row could be
    // computed with the screen shape of an earlier one.
    MonitorAspect = 0.0f;
    EXPECT_TRUE(engine.LoadFovSettings(config)) << c.name;
    const UIArea& area = engine.GetUIArea();
    // Loading also writes the global scale, which is a result of the derivation here and not an
    // input.
    EXPECT_FLOAT_EQ(IGUIScale, c.scale) << c.name;
    EXPECT_NEAR(area.uiTopLeftX, c.left, 1e-6f) << c.name;
    EXPECT_NEAR(area.uiTopLeftY, c.top, 1e-6f) << c.name;
    EXPECT_NEAR(area.uiBottomRightX, 1.0f - c.left, 1e-6f) << c.name;
    EXPECT_NEAR(area.uiBottomRightY, 1.0f - c.top, 1e-6f) << c.name;
    EXPECT_FLOAT_EQ(area.fovLeft, c.fovLeft) << c.name;
    EXPECT_FLOAT_EQ(area.fovTop, 0.75f) << c.name;
  }
}

TEST_F(EngineSettingsTest, TheMonitorAspectIsMeasuredOncePerRun) {
  EngineRecording engine;
  engine.SetScreenSize(1920, 1080);
  engine.SetWindowedAnswer(false);
  engine.SetMonitorRect({0, 0, 1920, 1080});
  ParamFile config;
  ASSERT_TRUE(engine.LoadFovSettings(config));
  EXPECT_FLOAT_EQ(MonitorAspect, 1920.0f / 1080.0f);
  // Measured again, this 4:3 monitor would give a `fovLeft` of 1. The expected 1.3333 shows that
  // the first ratio is kept.
  engine.SetMonitorRect({0, 0, 1024, 768});
  ASSERT_TRUE(engine.LoadFovSettings(config));
  EXPECT_FLOAT_EQ(engine.GetUIArea().fovLeft, 1920.0f / 1080.0f * 0.75f);
}

TEST_F(EngineSettingsTest, AStoredFieldOfViewReadsEveryKey) {
  EngineRecording engine;
  ParamFile config;
  // Both field-of-view keys are present, which is what makes the loader take the stored values.
  // Two of the four area corners are left out on purpose, to show that each missing key falls back
  // to its own default and does not cancel the others.
  config.Add("fovTop", 0.8f);
  config.Add("fovLeft", 1.2f);
  config.Add("uiTopLeftX", 0.1f);
  config.Add("uiBottomRightY", 0.8f);
  config.Add("IGUIScale", 0.6f);
  config.Add("tripleHead", 1);
  config.Add("brightness", 1.25f);
  engine.LoadConfig(config);
  const UIArea& area = engine.GetUIArea();
  EXPECT_FLOAT_EQ(area.fovTop, 0.8f);
  EXPECT_FLOAT_EQ(area.fovLeft, 1.2f);
  EXPECT_FLOAT_EQ(area.uiTopLeftX, 0.1f);
  EXPECT_FLOAT_EQ(area.uiTopLeftY, 0.075f);  // absent: the default
  EXPECT_FLOAT_EQ(area.uiBottomRightX, 0.925f);
  EXPECT_FLOAT_EQ(area.uiBottomRightY, 0.8f);
  EXPECT_TRUE(area.tripleHead);
  EXPECT_FLOAT_EQ(IGUIScale, 0.6f);
  EXPECT_FLOAT_EQ(engine.GetBrightness(), 1.25f);
}

TEST_F(EngineSettingsTest, OneFieldOfViewKeyAloneStillDerivesTheArea) {
  // Each key is tried alone. The pair counts as stored only when both exist, so the 0.8 and the
  // 0.4 are both ignored: the results are the 0.15 margin derived for a 1280 x 1024 screen and the
  // fixed `fovTop` of 0.75.
  for (const char* key : {"fovTop", "fovLeft"}) {
    EngineRecording engine;
    engine.SetScreenSize(1280, 1024);
    ParamFile config;
    config.Add(key, 0.8f);
    config.Add("uiTopLeftX", 0.4f);
    EXPECT_TRUE(engine.LoadFovSettings(config)) << key;
    EXPECT_NEAR(engine.GetUIArea().uiTopLeftX, 0.15f, 1e-6f) << key;
    EXPECT_FLOAT_EQ(engine.GetUIArea().fovTop, 0.75f) << key;
  }
}

TEST_F(EngineSettingsTest, SavedKeysInTheirOrderWithTheirValues) {
  EngineRecording engine;
  engine.SetBrightness(1.25f);
  // Only two fields are changed, so the other saved values, such as 0.75 and the corners 0.075 and
  // 0.925, are the defaults of `UIArea`.
  UIArea area;
  area.fovLeft = 1.3333334f;
  area.tripleHead = true;
  engine.SetUIAreaRecord(area);
  // The scale is saved from the global and not from the engine's area record, so it has to be set
  // separately.
  IGUIScale = 0.55f;
  ParamFile config;
  engine.SaveConfig(config);
  // The entries are compared by index, so the order in which `SaveConfig` adds its keys is part of
  // the expectation. Moving a key there means moving its name and its value in both arrays here.
  const char* const order[] = {"brightness", "useWBuffer", "fovTop", "fovLeft", "uiTopLeftX",
                               "uiTopLeftY", "uiBottomRightX", "uiBottomRightY", "IGUIScale", "tripleHead"};
  const float values[] = {1.25f, 0.0f, 0.75f, 1.3333334f, 0.075f, 0.075f, 0.925f, 0.925f, 0.55f, 1.0f};
  // This one stops the test, because the loop below reads entries 0 to 9 by index.
  ASSERT_EQ(config.GetEntryCount(), 10);
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(std::string(config.GetEntry(i)->GetName().CStr()), order[i]) << i;
    EXPECT_FLOAT_EQ(config.GetEntry(i)->GetFloat(), values[i]) << order[i];
  }
}

TEST_F(EngineSettingsTest, UIAreaPixelsAndConversions) {
  struct Case {
    int width, height;
    UIArea area;
    int w, h, left, top;
  };
  // The area derived above for a 1920 x 1080 full screen. In pixels it is 0.4125 x 1920 = 792 by
  // 0.55 x 1080 = 594, at 564, 243.
  UIArea wide;
  wide.uiTopLeftX = 0.29375f, wide.uiBottomRightX = 0.70625f;
  wide.uiTopLeftY = 0.225f, wide.uiBottomRightY = 0.775f;
  // The 1024 x 768 row fixes the rounding: each value goes to the nearest whole pixel, so 652.8
  // gives 653 and 76.8 gives 77, where truncation would give 652 and 76.
  const Case cases[] = {
      {800, 600, UIArea(), 680, 510, 60, 45},
      {1024, 768, UIArea(), 870, 653, 77, 58},  // 870.4, 652.8, 76.8, 57.6
      {1920, 1080, wide, 792, 594, 564, 243},
  };
  for (const Case& c : cases) {
    EngineRecording engine;
    engine.SetScreenSize(c.width, c.height);
    engine.SetUIAreaRecord(c.area);
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(engine.UIAreaWidth(), c.w);
    EXPECT_EQ(engine.UIAreaHeight(), c.h);
    EXPECT_EQ(engine.UIAreaLeft(), c.left);
    EXPECT_EQ(engine.UIAreaTop(), c.top);
    // The expected positions are built from the rounded pixel values, because the conversions use
    // those too. Exact fractions would differ: at 1024 x 768 the left edge would be 76.8 and not
    // 77.
    const float L = static_cast<float>(c.left), T = static_cast<float>(c.top);
    const float W = static_cast<float>(c.w), H = static_cast<float>(c.h);

    // Fractions are scaled and then shifted: at 800 x 600 the point 0.25, 0.5 becomes 60 + 170 =
    // 230 and 45 + 255 = 300.
    const Point2 s = engine.UIToScreen(Point2(0.25f, 0.5f));
    EXPECT_FLOAT_EQ(s.x, L + 0.25f * W);
    EXPECT_FLOAT_EQ(s.y, T + 0.5f * H);
    // The way back subtracts and divides in floating point, so it is compared within a small
    // tolerance and not for equality.
    const Point2 back = engine.ScreenToUI(s);
    EXPECT_NEAR(back.x, 0.25f, 1e-6f);
    EXPECT_NEAR(back.y, 0.5f, 1e-6f);
    // Area pixels are only shifted, never scaled.
    const Point2 a = engine.AreaToScreen(Point2(10.0f, 20.0f));
    EXPECT_FLOAT_EQ(a.x, 10.0f + L);
    EXPECT_FLOAT_EQ(a.y, 20.0f + T);

    // A rectangle's position is scaled and shifted, but its width and height are only scaled.
    // Adding the corner to the size as well would make 0.5 x 680 = 340 into 400.
    const Rect2D r = engine.UIRectToScreen(Rect2D{0.1f, 0.2f, 0.5f, 0.25f});
    EXPECT_FLOAT_EQ(r.x, L + 0.1f * W);
    EXPECT_FLOAT_EQ(r.w, 0.5f * W);
    EXPECT_FLOAT_EQ(r.h, 0.25f * H);
    const Rect2D ui = engine.ScreenRectToUI(r);
    EXPECT_NEAR(ui.x, 0.1f, 1e-6f);
    EXPECT_NEAR(ui.y, 0.2f, 1e-6f);
    EXPECT_NEAR(ui.w, 0.5f, 1e-6f);
    EXPECT_NEAR(ui.h, 0.25f, 1e-6f);
    // Going there and back must restore the rectangle. The width stays 7, since only the position
    // moves.
    const Rect2D area = engine.ScreenRectToArea(engine.AreaRectToScreen(Rect2D{5.0f, 6.0f, 7.0f, 8.0f}));
    EXPECT_FLOAT_EQ(area.x, 5.0f);
    EXPECT_FLOAT_EQ(area.y, 6.0f);
    EXPECT_FLOAT_EQ(area.w, 7.0f);

    // Unlike a rectangle's size, the second pair is a point, so it gets the shift too: at 800 x
    // 600 `y2` is 45 + 510 = 555.
    const Corners2D k = engine.UICornersToScreen(Corners2D{0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_FLOAT_EQ(k.x1, L);
    EXPECT_FLOAT_EQ(k.y2, T + H);
    const Corners2D ka = engine.AreaCornersToScreen(Corners2D{1.0f, 2.0f, 3.0f, 4.0f});
    EXPECT_FLOAT_EQ(ka.x2, 3.0f + L);
    EXPECT_FLOAT_EQ(ka.y1, 2.0f + T);
    const Corners2D ku = engine.ScreenCornersToUI(k);
    EXPECT_NEAR(ku.x2, 1.0f, 1e-6f);
    EXPECT_NEAR(ku.y1, 0.0f, 1e-6f);
  }
}

TEST(EngineUIArea, ScreenBoundsAndPixelCentres) {
  UIArea area;
  float left, top, right, bottom;
  // The result is the screen's edges in units of the area, the reverse of the area's place on the
  // screen. The left edge is (0 - 0.075) / 0.85 and the right edge (1 - 0.075) / 0.85, so the
  // screen reaches beyond 0..1 on every side.
  area.ScreenBounds(left, top, right, bottom);
  EXPECT_FLOAT_EQ(left, -0.075f / 0.85f);
  EXPECT_FLOAT_EQ(top, -0.075f / 0.85f);
  EXPECT_FLOAT_EQ(right, 0.925f / 0.85f);
  EXPECT_FLOAT_EQ(bottom, 0.925f / 0.85f);
  // The value is rounded to a whole number and then 0.5 is added. Halves go to the even neighbour,
  // so 2.5 gives 2 + 0.5 while 3.5 gives 4 + 0.5. Rounding halves upwards would turn the first
  // into 3.5.
  EXPECT_FLOAT_EQ(SnapToPixelCentre(2.5f), 2.5f);  // 2.5 rounds to 2
  EXPECT_FLOAT_EQ(SnapToPixelCentre(3.5f), 4.5f);
  // The point version treats each coordinate alone: -0.4 rounds to 0 and gives 0.5, and 7.6 rounds
  // to 8 and gives 8.5.
  const Point2 p = SnapToPixelCentre(Point2(-0.4f, 7.6f));
  EXPECT_FLOAT_EQ(p.x, 0.5f);
  EXPECT_FLOAT_EQ(p.y, 8.5f);
}

// The settings through the user configuration file, as the shell reads and writes it: a first
// run derives the area and stores it, later runs read it back; other keys of the file stay.
TEST_F(EngineSettingsTest, RoundTripThroughTheUserConfiguration) {
  test_support::TempDir dir;
  // The configuration path comes back however the test ends.
  struct PathScope {
    // The path is copied when the scope object is created, so that object has to stand before the
    // assignment below. Its destructor also runs when a failed ASSERT returns early.
    std::string previous = GStartupOptions.UserConfigPath;
    ~PathScope() { GStartupOptions.UserConfigPath = previous; }
  } pathScope;
  GStartupOptions.UserConfigPath = dir.Str() + "/user.cfg";
  // The file holds a brightness but no field of view, so the first load takes the one and derives
  // the other. The first two keys do not belong to the engine and are there to be preserved.
  dir.WriteFile("user.cfg", "language=\"English\";\nsomeOtherSetting=7;\nbrightness=1.5;\n");

  {
    EngineRecording first;
    first.SetScreenSize(1280, 1024);
    ParamFile file;
    ASSERT_TRUE(ParseUserConfig(file));
    first.LoadConfig(file);
    EXPECT_FLOAT_EQ(first.GetBrightness(), 1.5f);
    EXPECT_NEAR(first.GetUIArea().uiTopLeftY, 0.171875f, 1e-6f);  // derived: no field of view yet
    // The settings go into the same `ParamFile` that was parsed. Saving a fresh one would drop the
    // language and the other foreign key from the file.
    first.SaveConfig(file);
    ASSERT_TRUE(SaveUserConfig(file));
  }
  // The first engine left 0.7 in the global. Overwriting it ensures that the 0.7 expected below
  // can only come from the file.
  IGUIScale = 0.85f;

  EngineRecording second;
  second.SetScreenSize(1920, 1080);  // a different screen: the stored area wins now
  ParamFile file;
  ASSERT_TRUE(ParseUserConfig(file));
  second.LoadConfig(file);
  EXPECT_FLOAT_EQ(second.GetBrightness(), 1.5f);
  EXPECT_NEAR(second.GetUIArea().uiTopLeftX, 0.15f, 1e-6f);
  EXPECT_NEAR(second.GetUIArea().uiTopLeftY, 0.171875f, 1e-6f);
  // This is the first screen's shape, 1280 / 1024 x 0.75, and not that of the 1920 x 1080 screen
  // now set.
  EXPECT_FLOAT_EQ(second.GetUIArea().fovLeft, 0.9375f);
  EXPECT_FALSE(second.GetUIArea().tripleHead);
  EXPECT_FLOAT_EQ(IGUIScale, 0.7f);
  ASSERT_TRUE(file.FindEntry("someOtherSetting").NotNull());
  EXPECT_EQ(file.FindEntry("someOtherSetting")->GetInt(), 7);
  EXPECT_EQ(std::string(file.FindEntry("language")->GetValue().CStr()), "English");
  ASSERT_TRUE(file.FindEntry("useWBuffer").NotNull());
  // The key was absent from the file written at the start, so its presence shows that the engine's
  // saved settings reached the disk.
  EXPECT_EQ(file.FindEntry("useWBuffer")->GetInt(), 0);
}

}  // namespace
