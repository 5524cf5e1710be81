// The frame-time graph's scale: the shortest of the newest half of the frames, older frames
// weighed up by 1.003 per step back.

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "app/diagnostics/frame_time_graph.hpp"

namespace {

TEST(FrameTimeGraph, NoTimesGiveTheLargestFloat) {
  EXPECT_EQ(FrameTimeGraph().Scale(), FLT_MAX);
  EXPECT_EQ(FrameTimeGraphScale(nullptr, 0), FLT_MAX);
}

TEST(FrameTimeGraph, OlderFramesCountLongerTheFurtherBackTheyLie) {
  // Four frames: the newest two count as they are, the two before them times 1 and 1.003.
  std::vector<float> times = {0.0100f, 0.0101f, 0.0200f, 0.0300f};
  EXPECT_FLOAT_EQ(FrameTimeGraphScale(times.data(), 4), 0.0100f * 1.003f);
  times[1] = 0.0099f;
  EXPECT_FLOAT_EQ(FrameTimeGraphScale(times.data(), 4), 0.0099f);
  times[3] = 0.005f;  // among the newest half
  EXPECT_FLOAT_EQ(FrameTimeGraphScale(times.data(), 4), 0.005f);
  // Of a single frame the newest half is empty: it counts as the first older one, at b = 1.
  EXPECT_FLOAT_EQ(FrameTimeGraphScale(times.data(), 1), 0.0100f);
}

TEST(FrameTimeGraph, KeepsTheNewest64) {
  FrameTimeGraph graph;
  graph.Add(0.001f);  // pushed out by the 64 after it
  for (int i = 0; i < 64; i++) graph.Add(0.02f + 0.001f * i);
  ASSERT_EQ(graph.Count(), 64);
  EXPECT_FLOAT_EQ(graph.Times()[0], 0.02f);
  // The oldest kept frame lies 32 steps behind the newest half: 0.02 times 1.003^31.
  float b = 1.0f;
  for (int i = 0; i < 31; i++) b *= 1.003f;
  EXPECT_FLOAT_EQ(graph.Scale(), 0.02f * b);
}

}  // namespace
