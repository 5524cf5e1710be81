// Recoil curves read from "CfgRecoils": points from the configured triples, the components
// sampled between them, the segments with their 0.2 s tail, and when a curve is over.

#include <gtest/gtest.h>

#include "../../config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "entity/recoil/recoil_function.hpp"

namespace {

// Loads four recoil arrays into the shared main configuration before each test and empties it
// afterwards, so curves are built by entry name from known numbers. The tests check the points a
// RecoilFunction derives from its entry, then sample it at chosen times. GetSegment turns a time
// into the index that GetComponents and PastSegment take together with that same time. The entries
// cover two points, one, three with a surplus number, and none.
class Recoils : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgRecoils {\n"
                                                   "  twoPoints[] = {0.1, 0.5, 1, 0.2, 0, 0};\n"
                                                   "  onePoint[] = {0.05, 2, 3, 7};\n"
                                                   "  threePoints[] = {0, 0, 1, 0.1, 1, 0, 0.1, 0, 0, 9};\n"
                                                   "  empty[] = {};\n"
                                                   "};\n"),
              0);
  }
  void TearDown() override { MainConfig().Clear(); }
};

TEST_F(Recoils, TriplesMakePointsWithAccumulatedTimes) {
  RecoilFunction f("threePoints");
  ASSERT_EQ(f.Points().Size(), 3);  // the tenth number is left over
  EXPECT_FLOAT_EQ(f.Points()[0].time, 0.0f);
  EXPECT_FLOAT_EQ(f.Points()[1].time, 0.1f);
  // Delays add up: the third triple says 0.1 again, so its point lies at 0.1 + 0.1 = 0.2.
  EXPECT_FLOAT_EQ(f.Points()[2].time, 0.2f);
  // (d, a, b) gives the components (b, -0.33 b, a).
  EXPECT_FLOAT_EQ(f.Points()[0].c1, 1.0f);
  EXPECT_FLOAT_EQ(f.Points()[0].c2, -0.33f);
  EXPECT_FLOAT_EQ(f.Points()[0].c3, 0.0f);
  EXPECT_FLOAT_EQ(f.Points()[1].c3, 1.0f);
}

struct Sample {
  float t;
  int segment;
  float c1, c2, c3;
  bool past;
};

// Takes the parameter interface alone, because Recoils already brings in ::testing::Test and the
// configuration.
class RecoilSamples : public Recoils, public ::testing::WithParamInterface<Sample> {};

TEST_P(RecoilSamples, ComponentsAreLinearBetweenPoints) {
  const Sample s = GetParam();
  RecoilFunction f("twoPoints");
  const int i = f.GetSegment(s.t);
  EXPECT_EQ(i, s.segment);
  float c1, c2, c3;
  // Also called with index -1, before the first point, where all three components must be 0.
  f.GetComponents(i, s.t, c1, c2, c3);
  EXPECT_NEAR(c1, s.c1, 1e-6f);
  EXPECT_NEAR(c2, s.c2, 1e-6f);
  EXPECT_NEAR(c3, s.c3, 1e-6f);
  EXPECT_EQ(f.PastSegment(i, s.t), s.past);
}

// Points at 0.1 s (1, -0.33, 0.5) and 0.3 s (0, 0, 0).
INSTANTIATE_TEST_SUITE_P(Times, RecoilSamples,
                         ::testing::Values(Sample{0.05f, -1, 0, 0, 0, true}, Sample{0.1f, 0, 1, -0.33f, 0.5f, false},
                                           Sample{0.2f, 0, 0.5f, -0.165f, 0.25f, false},
                                           Sample{0.3f, 1, 0, 0, 0, true}, Sample{2.0f, 1, 0, 0, 0, true}));

TEST_F(Recoils, SegmentsEndWithATailOfTwoTenths) {
  RecoilFunction f("twoPoints");
  RecoilFunction::SegmentInfo info;
  // Before the first point the call returns false but still fills in a duration.
  EXPECT_FALSE(f.GetSegmentInfo(0.0f, info));
  EXPECT_FLOAT_EQ(info.duration, 1000.0f);

  ASSERT_TRUE(f.GetSegmentInfo(0.15f, info));
  EXPECT_FLOAT_EQ(info.start, 0.1f);
  // Here 0.2 is the gap between the points, 0.3 - 0.1, not the tail.
  EXPECT_FLOAT_EQ(info.duration, 0.2f);
  EXPECT_FLOAT_EQ(info.sumStart, 1.0f - 0.33f + 0.5f);
  EXPECT_FLOAT_EQ(info.sumEnd, 0.0f);

  RecoilFunction one("onePoint");
  // 0.1 s after the only point: the tail from its sum down to 0.
  ASSERT_TRUE(one.GetSegmentInfo(0.15f, info));
  EXPECT_FLOAT_EQ(info.start, 0.05f);
  EXPECT_FLOAT_EQ(info.duration, 0.2f);
  EXPECT_FLOAT_EQ(info.sumStart, 3.0f - 0.99f + 2.0f);
  EXPECT_FLOAT_EQ(info.sumEnd, 0.0f);
  // 0.3 s after it the curve has faded out for good.
  ASSERT_TRUE(one.GetSegmentInfo(0.35f, info));
  // The tail ended at 0.05 + 0.2 = 0.25. The call still returns true, unlike before the first
  // point.
  EXPECT_FLOAT_EQ(info.duration, 1000.0f);
  EXPECT_FLOAT_EQ(info.sumStart, 0.0f);
  EXPECT_FLOAT_EQ(info.sumEnd, 0.0f);
}

TEST_F(Recoils, FinishedAtTheLastPointOrAtOnceWithFewerThanTwo) {
  RecoilFunction two("twoPoints");
  EXPECT_FALSE(two.IsFinished(0.29f));
  EXPECT_TRUE(two.IsFinished(0.3f));
  // A lone point counts as finished even at time 0, before its own time of 0.05.
  EXPECT_TRUE(RecoilFunction("onePoint").IsFinished(0.0f));
  EXPECT_TRUE(RecoilFunction("empty").IsFinished(0.0f));
}

TEST_F(Recoils, AMissingClassGivesACurveWithoutPoints) {
  test_support::RecordingFrameFunctions log;
  RecoilFunction f("noSuchRecoil");
  EXPECT_EQ(f.Points().Size(), 0);
  EXPECT_EQ(f.GetSegment(1.0f), -1);
  EXPECT_TRUE(f.IsFinished(0.0f));
}

}  // namespace
