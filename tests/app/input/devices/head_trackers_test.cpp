/*
 * Tests the two global head trackers against scripted clients, with no device attached. A test
 * queues frames in a client, attaches it to a tracker with SetClient and calls Start; then Read
 * gives one tracker's pose, or ReadHeadTrackers writes the result into the head axes of the shared
 * input state. Because trackers and input state are global, the fixture has to put them back after
 * each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/input/devices/head_trackers.hpp"
#include "app/input/input.hpp"

namespace {

// A tracker client that hands out the frames the test queues.
class ScriptedClient : public HeadTrackerClient {
public:
  struct Frame {
    float values[6];
    uint16_t signature;
  };
  std::vector<Frame> frames;
  int reads = 0;
  bool Start() override { return true; }
  // Counts the poll before looking at the queue, so failed polls count too. With no frame left,
  // the outputs stay untouched.
  bool GetFrame(float values[6], uint16_t* signature) override {
    ++reads;
    if (frames.empty()) return false;
    std::copy(std::begin(frames.front().values), std::end(frames.front().values), values);
    *signature = frames.front().signature;
    frames.erase(frames.begin());
    return true;
  }
};

class HeadTrackerTest : public ::testing::Test {
protected:
  void SetUp() override {
    trackIROn_ = GInput().trackIROn;
    freeTrackOn_ = GInput().freeTrackOn;
    GInput().trackIROn = GInput().freeTrackOn = true;  // the players' switches, on by default
  }
  void TearDown() override {
    GInput().trackIROn = trackIROn_;
    GInput().freeTrackOn = freeTrackOn_;
    // The global trackers outlive the fixture, so they must let go of its clients before those are
    // destroyed.
    GTrackIR().SetClient(nullptr);
    GTrackIR().Configure(0, 0, 0);
    GFreeTrack().SetClient(nullptr);
    std::fill(std::begin(GInput().state.headAxes), std::end(GInput().state.headAxes), 0.0f);
    GInput().trackIRPresent = GInput().freeTrackPresent = false;
  }
  ScriptedClient first_, second_;
  bool trackIROn_ = true, freeTrackOn_ = true;
};

TEST_F(HeadTrackerTest, WithoutAClientThePoseStaysNeutral) {
  EXPECT_EQ(GTrackIR().Start(), 0);
  EXPECT_EQ(GFreeTrack().Start(), 0);
  EXPECT_FALSE(GTrackIR().Present());
  EXPECT_FALSE(GFreeTrack().Present());
  // A stale value, so that the zeros below show the read cleared the axes.
  GInput().state.headAxes[1] = 0.7f;
  ReadHeadTrackers();
  for (float v : GInput().state.headAxes) EXPECT_EQ(v, 0.0f);
  EXPECT_FALSE(GInput().trackIRPresent);
}

TEST_F(HeadTrackerTest, WithoutADataKeyTheFirstTrackerIsNeverAsked) {
  GTrackIR().SetClient(&first_);
  ASSERT_EQ(GTrackIR().Start(), 0);
  // With a frame waiting, the refusal below cannot come from an empty queue.
  first_.frames.push_back({{1, 2, 3, 4, 5, 6}, 1});
  float pose[6];
  EXPECT_FALSE(GTrackIR().Read(pose));
  EXPECT_EQ(first_.reads, 0);
}

TEST_F(HeadTrackerTest, ARepeatedFrameGivesThePreviousPoseOnceThenZeros) {
  GTrackIR().Configure(1, 0x11, 0x22);
  GTrackIR().SetClient(&first_);
  ASSERT_EQ(GTrackIR().Start(), 0);
  // roll, pitch, yaw, x, y, z.
  first_.frames.push_back({{16383, -16383, 8191.5f, 0, 0, 16383}, 7});
  // The same signature, 7, marks a repeat; its zeros differ from the first frame, so the old pose
  // can be told from new data.
  first_.frames.push_back({{0, 0, 0, 0, 0, 0}, 7});
  first_.frames.push_back({{0, 0, 0, 0, 0, 0}, 7});
  float pose[6];
  // Full scale is 16383, so a yaw of 8191.5 gives 0.5.
  ASSERT_TRUE(GTrackIR().Read(pose));
  EXPECT_FLOAT_EQ(pose[0], -1.0f);  // pitch
  EXPECT_FLOAT_EQ(pose[1], 0.5f);   // yaw
  EXPECT_FLOAT_EQ(pose[2], 1.0f);   // roll
  EXPECT_FLOAT_EQ(pose[5], 1.0f);
  EXPECT_FALSE(GTrackIR().Read(pose));
  EXPECT_FLOAT_EQ(pose[0], -1.0f);  // the old pose this once
  EXPECT_FALSE(GTrackIR().Read(pose));
  EXPECT_FLOAT_EQ(pose[0], 0.0f);
}

TEST_F(HeadTrackerTest, SecondTrackerDecaysWhenItLosesDataAndIsNotReadWhileTheFirstDelivers) {
  GFreeTrack().SetClient(&second_);
  ASSERT_EQ(GFreeTrack().Start(), 0);
  // yaw, pitch, roll (radians), x, y, z (millimetres).
  second_.frames.push_back({{0.25f, 0.1f, 0, 50, 0, 200}, 0});
  ReadHeadTrackers();
  const float* axes = GInput().state.headAxes;
  // Angles come out doubled, pitch with its sign turned: 0.1 gives -0.2 and yaw 0.25 gives 0.5.
  EXPECT_FLOAT_EQ(axes[0], -0.2f);
  EXPECT_FLOAT_EQ(axes[1], 0.5f);
  EXPECT_FLOAT_EQ(axes[3], 1.0f);
  EXPECT_FLOAT_EQ(axes[5], 1.0f);  // 200 mm: head axis 5 at 1.0
  // The queue is now empty, and each read without data keeps 0.85 of the axis: 1.0, 0.85, 0.7225.
  ReadHeadTrackers();
  EXPECT_FLOAT_EQ(axes[5], 0.85f);
  ReadHeadTrackers();
  EXPECT_FLOAT_EQ(axes[5], 0.85f * 0.85f);

  GTrackIR().Configure(1, 0x11, 0x22);
  GTrackIR().SetClient(&first_);
  ASSERT_EQ(GTrackIR().Start(), 0);
  first_.frames.push_back({{0, 16383, 0, 0, 0, 0}, 1});
  // Left waiting on purpose: a read of the second tracker would raise its count.
  second_.frames.push_back({{1, 1, 1, 1, 1, 1}, 0});
  const int before = second_.reads;
  ReadHeadTrackers();
  EXPECT_FLOAT_EQ(axes[0], 1.0f);
  EXPECT_EQ(second_.reads, before);  // the first tracker delivers: the second is not read
  // Switching the second tracker off clears the head axes.
  GFreeTrack().Switch(false);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(axes[i], 0.0f);
}

}  // namespace
