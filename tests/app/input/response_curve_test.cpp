/*
 * Builds curves from configuration text and checks their forward and inverse values, the reports
 * for bad definitions and the choice of a zoom ramp. Definitions are judged while the curve is
 * created, so a test that expects a report sets up its recorder before calling Curve. A bad
 * definition still yields a usable curve.
 */
#include "app/input/response_curve.hpp"

#include <gtest/gtest.h>

#include <string>

#include "config/tree/param_entry.hpp"
#include "input_test_support.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using input_test::ParseText;
using test_support::RecordingFrameFunctions;

// The parsed file is destroyed on return, so the curve has to live on without the entry it was
// made from.
Ref<IActionResponseCurve> Curve(const std::string& array) {
  auto file = ParseText("c[] = " + array + ";\n");
  return CreateResponseCurve(*file->FindEntry("c"));
}

TEST(ResponseCurve, ForwardAndInverseTable) {
  RecordingFrameFunctions rec;
  struct Case {
    const char* array;
    float x;
    bool inverse;
    float zoom;
    float expected;
  };
  // Gamma gives factor * x^exponent with x held at 1, so 0.8 at x = 2 stays 0.8; a factor of 0
  // inverts to 0. LinRamp starts at 0,0: x = 0.75 lies halfway between 0.5,0.2 and 1,1 and gives
  // 0.6. An unpaired last number is ignored.
  const Case cases[] = {
      {"{\"Gamma\", 1, 2}", 0.5f, false, 1, 0.25f},
      {"{\"Gamma\", 1, 2}", 0.25f, true, 1, 0.5f},
      {"{\"gamma\", 0.8, 1}", 0.5f, false, 1, 0.4f},
      {"{\"Gamma\", 0.8, 1}", 2.0f, false, 1, 0.8f},
      {"{\"Gamma\", 0, 0}", 0.5f, true, 1, 0.0f},
      {"{\"LinRamp\", 0.5, 0.2, 1, 1}", 0.25f, false, 1, 0.1f},
      {"{\"LinRamp\", 0.5, 0.2, 1, 1}", 0.75f, false, 1, 0.6f},
      {"{\"LinRamp\", 0.5, 0.2, 1, 1}", 2.0f, false, 1, 1.0f},
      {"{\"LinRamp\", 0.5, 0.2, 1, 1}", 0.1f, true, 1, 0.25f},
      {"{\"LinRamp\", 0.5, 0.2, 1, 1, 7}", 2.0f, false, 1, 1.0f},
      {"{\"LinRamp\"}", 0.7f, false, 1, 0.0f},
      // Keys 4, 2, 1: zoom 2.2 takes the key-2 ramp, zoom 0.5 the key-1 ramp; the inverse is
      // the same forward map.
      {"{\"LinRampZoom\", {4, 1, 0.1}, {2, 1, 0.5}, {1, 1, 1}}", 0.5f, false, 2.2f, 0.25f},
      {"{\"LinRampZoom\", {4, 1, 0.1}, {2, 1, 0.5}, {1, 1, 1}}", 0.5f, false, 0.5f, 0.5f},
      {"{\"LinRampZoom\", {4, 1, 0.1}, {2, 1, 0.5}, {1, 1, 1}}", 0.5f, true, 9.0f, 0.05f},
      // Without any ramp the zoom curve answers the identity, both ways.
      {"{\"LinRampZoom\"}", 0.6f, false, 1, 0.6f},
      {"{\"LinRampZoom\"}", 0.6f, true, 3, 0.6f},
      {"{\"Square\", 2}", 0.3f, false, 1, 0.3f},
  };
  for (const Case& c : cases) {
    Ref<IActionResponseCurve> curve = Curve(c.array);
    ASSERT_TRUE(curve.NotNull()) << c.array;
    const float got = c.inverse ? curve->Inverse(c.x, c.zoom) : curve->Forward(c.x, c.zoom);
    EXPECT_NEAR(got, c.expected, 1e-5f) << c.array << " x=" << c.x << " zoom=" << c.zoom;
  }
}

TEST(ResponseCurve, ReportsNonMonotonePointsAndUnknownKinds) {
  RecordingFrameFunctions rec;
  Ref<IActionResponseCurve> ramp = Curve("{\"LinRamp\", 0.5, 0.2, 0.4, 0.3}");
  EXPECT_TRUE(rec.AnyContains("Function not monotone, 0.5,0.2..0.4,0.3"));
  // Both points are kept: past the first point the walk reaches the second, whose x lies left
  // of the first, so values above 0.5 answer the last y.
  EXPECT_NEAR(ramp->Forward(0.25f, 1), 0.1f, 1e-6f);
  EXPECT_NEAR(ramp->Forward(0.9f, 1), 0.3f, 1e-6f);

  // The implied start 0,0 counts as the previous point, so a first point at x = 0 does not advance
  // and is reported.
  Curve("{\"LinRamp\", 0, 0.5}");
  EXPECT_TRUE(rec.AnyContains("Function not monotone, 0,0..0,0.5"));

  Curve("{\"Square\", 2}");
  EXPECT_TRUE(rec.AnyContains("Unknown response curve Square - using identity"));
}

TEST(ResponseCurve, ZoomRampChoiceFollowsStoredOrder) {
  ActionResponseCurveLinRampZoom zoom;
  EXPECT_EQ(zoom.ChooseRamp(1.0f), -1);
  // The ramps may stay empty because the keys alone decide. The result is a position, not a key:
  // 2.2 is 1.8, 0.2 and 1.2 away from 4, 2 and 1, which gives position 1.
  for (float key : {4.0f, 2.0f, 1.0f}) zoom.AddRamp(key, Ref<ActionResponseCurveLinRamp>(new ActionResponseCurveLinRamp()));
  EXPECT_EQ(zoom.ChooseRamp(2.2f), 1);
  EXPECT_EQ(zoom.ChooseRamp(0.5f), 2);
  EXPECT_EQ(zoom.ChooseRamp(3.0f), 0);  // equal distance to 4 and 2: the first wins
  EXPECT_EQ(zoom.ChooseRamp(100.0f), 0);
}

TEST(ResponseCurve, SharedIdentityIsOneObject) {
  EXPECT_EQ(GetIdentityResponseCurve(), GetIdentityResponseCurve());
  EXPECT_FLOAT_EQ(GetIdentityResponseCurve()->Forward(0.7f, 2), 0.7f);
}

}  // namespace
