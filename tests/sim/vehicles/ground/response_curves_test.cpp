// The steering response curve as the configuration gives it.

#include <gtest/gtest.h>

#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "sim/vehicles/ground/response_curves.hpp"

namespace {

class ConfigCurve3DTest : public ::testing::Test {
protected:
  ConfigCurve3D Load(const char* key, bool ok) {
    ConfigCurve3D curve;
    EXPECT_EQ(curve.Load(*file_.FindEntry(key)), ok) << key;
    return curve;
  }
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(file_,
                                     "turn[] = {{0, {0, 0, 1, 1}}, {20, {0, 0, 1, 0.3}}};"
                                     "empty[] = {};"
                                     "text = \"x\";"
                                     "bad[] = {{0, {0, 0, 1, 2}}, {10, 3}, {20, {0, 0, 1, 9}}};"
                                     "odd[] = {{0, {0, 0, 1, 0.5, 7}}};"
                                     "open[] = {{0, {}}, {10, {0, 0, 1, 0.5}}};"),
              0);
  }
  ParamFile file_;
};

TEST_F(ConfigCurve3DTest, BlendsTheRowsBySpeed) {
  const ConfigCurve3D curve = Load("turn", true);
  const struct {
    float speed, input, out;
  } cases[] = {{0, 1, 1},       {10, 1, 0.65f}, {20, 1, 0.3f}, {35, 1, 0.3f}, {-5, 1, 1},
               {10, 0.5f, 0.325f}, {10, 2, 0.65f}, {10, -1, 0}};
  for (const auto& c : cases) EXPECT_NEAR(curve.Evaluate(c.speed, c.input), c.out, 1e-6f) << c.speed << " " << c.input;
}

TEST_F(ConfigCurve3DTest, UnloadedAndMalformedCurves) {
  // No key, an empty array or a non-array entry: the input passes through.
  EXPECT_FLOAT_EQ(ConfigCurve3D().Evaluate(10, 0.7f), 0.7f);
  EXPECT_FLOAT_EQ(Load("empty", true).Evaluate(10, 0.7f), 0.7f);
  EXPECT_FLOAT_EQ(Load("text", false).Evaluate(10, 0.7f), 0.7f);
  // The malformed second item stops the load; the first stays (alone, it holds at all speeds).
  const ConfigCurve3D bad = Load("bad", false);
  EXPECT_TRUE(bad.IsLoaded());
  EXPECT_FLOAT_EQ(bad.Evaluate(0, 1), 2.0f);
  EXPECT_FLOAT_EQ(bad.Evaluate(50, 1), 2.0f);
  // An odd last number is left out.
  EXPECT_FLOAT_EQ(Load("odd", true).Evaluate(0, 1), 0.5f);
  // A row without pairs passes its input through.
  const ConfigCurve3D open = Load("open", true);
  EXPECT_FLOAT_EQ(open.Evaluate(0, 0.8f), 0.8f);
  EXPECT_FLOAT_EQ(open.Evaluate(5, 1), 0.75f);
}

}  // namespace
