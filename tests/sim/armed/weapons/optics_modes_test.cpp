// Optics modes of muzzles and the view optics of vehicles: field-of-view limits, view clamping,
// vision-mode names and cycling, and the optics-mode lists of a muzzle.

#include <gtest/gtest.h>

#include <string>

#include "tests/config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/weapons/optics_modes.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// The main configuration and the type bank are shared by the whole test program, so they are
// emptied around each test. Parameters are returned by value and must stay usable after a later
// load has replaced the text they came from; the view-limit test relies on this.
class OpticsTest : public ::testing::Test {
protected:
  void SetUp() override { VehicleTypes().Clear(); }
  void TearDown() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  // Each call replaces the whole main configuration, so only the latest text can be looked up. The
  // parse check is an EXPECT because gtest's fatal ASSERT cannot be used in a function that
  // returns a value.
  ParamEntryPtr Class(const std::string& body) {
    MainConfig().Clear();
    EXPECT_EQ(config_test::ParseText(MainConfig(), "class View { " + body + " };"), 0);
    return MainConfig() >> "View";
  }
  ViewPars View(const std::string& body) {
    ViewPars view;
    view.Load(Class(body));
    return view;
  }
  test_support::RecordingFrameFunctions log_;
};

// Radians per degree, pi / 180.
constexpr float kDeg = 0.017453292f;

TEST_F(OpticsTest, FieldOfViewLimitsTakeInTheInitialOneAndAFloor) {
  struct Case {
    float minFov, initFov, maxFov, wantMin, wantMax;
  };
  // In the first row the initial 0.3 lies below the minimum 0.5 and above the maximum 0.2, so both
  // limits become 0.3. In the last row only the negative minimum is raised to the floor.
  const Case cases[] = {
      {0.5f, 0.3f, 0.2f, 0.3f, 0.3f},      // the initial view widens both limits
      {0.0f, 0.0f, 0.0f, 0.0001f, 0.0001f}, // neither below the floor
      {0.1f, 0.5f, 1.0f, 0.1f, 1.0f},      // inside: unchanged
      {-1.0f, 0.2f, 0.7f, 0.0001f, 0.7f},
  };
  for (const Case& c : cases) {
    const ViewPars view = View("initAngleY = 0; minAngleY = -30; maxAngleY = 30; initAngleX = 0; minAngleX = -10;"
                               " maxAngleX = 20; initFov = " + std::to_string(c.initFov) +
                               "; minFov = " + std::to_string(c.minFov) + "; maxFov = " + std::to_string(c.maxFov) + ";");
    EXPECT_FLOAT_EQ(view.minFov, c.wantMin) << c.minFov << " " << c.initFov << " " << c.maxFov;
    EXPECT_FLOAT_EQ(view.maxFov, c.wantMax) << c.minFov << " " << c.initFov << " " << c.maxFov;
  }
}

TEST_F(OpticsTest, LimitViewClampsTheHeadingOnlyBelowTheWideRange) {
  const ViewPars narrow = View("initAngleY = 0; minAngleY = -30; maxAngleY = 30; initAngleX = 0; minAngleX = -10;"
                               " maxAngleX = 20; initFov = 0.5; minFov = 0.4; maxFov = 0.8;");
  // All three start beyond their upper limits, and LimitView changes them in place.
  float heading = 50 * kDeg, pitch = 40 * kDeg, fov = 1.0f;
  narrow.LimitView(heading, pitch, fov);
  EXPECT_NEAR(heading, 30 * kDeg, 1e-5f);
  EXPECT_NEAR(pitch, 20 * kDeg, 1e-5f);
  EXPECT_FLOAT_EQ(fov, 0.8f);
  // Pitch and field of view carry over from the first call, already at their limits; only the
  // heading is new.
  heading = -170 * kDeg;
  narrow.LimitView(heading, pitch, fov);
  EXPECT_NEAR(heading, -30 * kDeg, 1e-5f);

  // 337.5 degrees is wide enough to leave the heading alone; just below it clamps.
  for (const auto& [range, free] : {std::pair{180.0f, true}, std::pair{168.75f, true}, std::pair{168.0f, false}}) {
    // The range is applied to both sides, so 168.75 spans 337.5 degrees and 168 spans 336.
    const ViewPars wide = View("initAngleY = 0; minAngleY = -" + std::to_string(range) + "; maxAngleY = " +
                               std::to_string(range) + "; initAngleX = 0; minAngleX = -10; maxAngleX = 20;"
                               " initFov = 0.5; minFov = 0.4; maxFov = 0.8;");
    // 175 degrees lies inside 180 but outside 168.75, so the middle case shows a heading left
    // alone beyond its own limit.
    heading = 175 * kDeg;
    wide.LimitView(heading, pitch, fov);
    // Exact comparison works because an untouched heading keeps the very value computed above.
    EXPECT_EQ(heading == 175 * kDeg, free) << range;
  }
  float f = 0, p = 0, h = 0;
  // The field of view comes first here, while LimitView takes it last.
  narrow.GetInitView(f, p, h);
  EXPECT_FLOAT_EQ(f, 0.5f);
}

TEST_F(OpticsTest, VisionModesCycleThroughTheirThermalIndices) {
  EXPECT_EQ(VisionModeOfName("nvg"), VMNvg);
  // The thermal mode is spelled "Ti"; a name that is not recognised falls back to the normal mode.
  EXPECT_EQ(VisionModeOfName("Thermal"), VMNormal);
  const ViewPars view = View("initAngleY = 0; minAngleY = 0; maxAngleY = 0; initAngleX = 0; minAngleX = 0;"
                             " maxAngleX = 0; initFov = 1; minFov = 1; maxFov = 1;"
                             " visionMode[] = {\"Normal\", \"NVG\", \"Ti\"}; thermalMode[] = {0, 1};");
  // Starting values that differ from the expected zeros prove that both are written.
  int mode = -1, thermal = -2;
  view.InitVisionMode(mode, thermal);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(thermal, 0);
  // The vision mode moves on only when its thermal indices run out: Ti is entered at index 0,
  // steps to 1, then wraps to Normal with the index back at 0.
  const std::pair<int, int> steps[] = {{1, 0}, {2, 0}, {2, 1}, {0, 0}, {1, 0}};
  for (const auto& [wantMode, wantThermal] : steps) {
    view.NextVisionMode(mode, thermal);
    EXPECT_EQ(mode, wantMode);
    EXPECT_EQ(thermal, wantThermal);
  }
  EXPECT_TRUE(view.HasVisionMode(VMTi));
  // Must come before the next load, which logs this very warning into the same log.
  EXPECT_FALSE(log_.AnyContains("Thermal vision mode defined"));

  // Thermal without its indices: the warning, and thermal steps on at once.
  const ViewPars bare = View("initAngleY = 0; minAngleY = 0; maxAngleY = 0; initAngleX = 0; minAngleX = 0;"
                             " maxAngleX = 0; initFov = 1; minFov = 1; maxFov = 1; opticsDisplayName = \"scope\";"
                             " visionMode[] = {\"Ti\", \"Normal\"};");
  EXPECT_TRUE(log_.AnyContains("Warning: Thermal vision mode defined, but thermal modes not. Optics: scope"));
  bare.InitVisionMode(mode, thermal);
  // With no thermal indices there is none to select, which -1 marks.
  EXPECT_EQ(thermal, -1);
  bare.NextVisionMode(mode, thermal);
  // Normal is second in this list yet gives 0, so the number is the mode's own value and not its
  // place in the list.
  EXPECT_EQ(mode, 0);
  // No modes: nothing changes.
  const VisionModeLists none;
  mode = 2;
  thermal = 5;
  none.NextVisionMode(mode, thermal);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(thermal, 5);
}

TEST_F(OpticsTest, AMuzzleReadsItsOwnModeOrItsOpticsModesInEntryOrder) {
  // Only the minimum zoom varies between the classes, so it tells which class an entry was read
  // from.
  const auto optics = [](const char* zoomMin) {
    return std::string(" opticsZoomMin = ") + zoomMin + "; opticsZoomMax = 0.5; opticsZoomInit = 0.5; distanceZoomMin = 100; distanceZoomMax = 300;"
      " opticsDisablePeripherialVision = 1; opticsFlare = 1; opticsID = 2;";
  };
  ASSERT_EQ(config_test::ParseText(
                MainConfig(),
                "class CfgOpticsEffect { class Blur { type = \"blur\"; priority = 3; params[] = {0.5, 1}; }; };"
                " class Muzzle {" + optics("0.1") +
                    " discretefov[] = {0.5, 0.25}; discreteInitIndex = 1; opticsPPEffects[] = {\"Blur\", \"Missing\"};"
                    " visionMode[] = {\"Normal\", \"Ti\"}; thermalMode[] = {4}; };"
                    " class Listed { class OpticsModes { class Wide {" + optics("0.7") +
                    " opticsPPEffects[] = {}; }; class Narrow {" + optics("0.05") +
                    " opticsPPEffects[] = {}; visionMode[] = {\"Ti\"}; }; }; };"),
            0);
  OpticsModePars own;
  // Both steps fill the same object, so the checks below look at their combined result.
  LoadOpticsModeFirst(own, MainConfig() >> "Muzzle", false);
  LoadOpticsModeSecond(own, MainConfig() >> "Muzzle", nullptr);
  EXPECT_FLOAT_EQ(own.opticsZoomMin, 0.1f);
  EXPECT_TRUE(own.opticsFlare);
  EXPECT_EQ(own.opticsID, 2);
  ASSERT_EQ(own.discreteFov.Size(), 2);
  EXPECT_EQ(own.discreteInitIndex, 1);
  ASSERT_EQ(own.ppEffects.Size(), 2);
  EXPECT_STREQ(own.ppEffects[0].type.CStr(), "blur");
  EXPECT_EQ(own.ppEffects[0].params.Size(), 2);
  // "Missing" has no class in CfgOpticsEffect but keeps its slot with an empty type, so effects
  // stay aligned with the configured names.
  EXPECT_TRUE(own.ppEffects[1].type.IsEmpty());
  ASSERT_EQ(own.thermalModes.Size(), 1);
  EXPECT_EQ(own.thermalModes[0], 4);

  AutoArray<OpticsModePars> listed;
  LoadOpticsModes(listed, MainConfig() >> "Listed", nullptr);
  ASSERT_EQ(listed.Size(), 2);
  // Wide comes first although its zoom value is larger: the order is that of the entries, not of
  // the zoom.
  EXPECT_FLOAT_EQ(listed[0].opticsZoomMin, 0.7f);
  EXPECT_FLOAT_EQ(listed[1].opticsZoomMin, 0.05f);
  // Narrow causes this, as it lists Ti without thermalMode; Muzzle gives both.
  EXPECT_TRUE(log_.AnyContains("Warning: Thermal vision mode defined, but modes not. WeaponType: "));
}

}  // namespace
