// The microphone test of the voice options: chunks read on each commit until the end, the peak
// in the middle of the list as the measured threshold.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "audio/xa2/sound_system_xa2.hpp"
#include "platform/sound/devices.hpp"
#include "platform/sound/mixer.hpp"
#include "support/recording_frame_functions.hpp"

namespace recording_test {

// A microphone whose chunks the test queues; each chunk is silence but for one sample.
class FakeCapture : public SoundCapture {
public:
  // `opens` is set by a test to decide the outcome of Open, while `open` is the resulting state
  // that IsOpen reports.
  bool opens = true;
  bool open = false;
  int rate = 0;
  int chunkSamples = 0;
  bool started = false;
  std::deque<std::vector<int16_t>> chunks;

  bool Open(int r, int c) override {
    rate = r;
    chunkSamples = c;
    open = opens;
    return opens;
  }
  bool IsOpen() const override { return open; }
  void Start() override { started = true; }
  void Stop() override { started = false; }
  void Close() override { open = false; }
  // Counts each queued chunk at the size given to Open, which is the size Queue builds.
  size_t PendingSamples() override { return chunks.size() * static_cast<size_t>(chunkSamples); }
  size_t ReadChunk(int16_t* destination, size_t room) override {
    // A chunk is handed over whole or not at all; with too little room it stays queued and 0 is
    // returned.
    if (chunks.empty() || room < chunks.front().size()) return 0;
    // Copied first because pop_front destroys the element.
    const std::vector<int16_t> chunk = chunks.front();
    chunks.pop_front();
    std::copy(chunk.begin(), chunk.end(), destination);
    return chunk.size();
  }
  // Call only after the system has opened the microphone: the chunk length comes from Open, and
  // with length 0 the write of the peak would fall outside the vector.
  void Queue(int16_t peak) {
    std::vector<int16_t> chunk(static_cast<size_t>(chunkSamples), 3);
    chunk[chunk.size() / 3] = peak;
    chunks.push_back(std::move(chunk));
  }
};

class RecordingTest : public ::testing::Test {
protected:
  // Members are initialised in the order they are declared, so capture_ is set before system_
  // takes ownership of the object. The raw pointer is valid as long as system_ lives.
  RecordingTest() : capture_(new FakeCapture), system_(nullptr, nullptr, std::unique_ptr<SoundCapture>(capture_)) {
    // The system reads the test's clock, so time stands still until Pass moves it and no test has
    // to wait.
    system_.SetClock([this] { return now_; });
  }
  void Pass(double seconds) {
    now_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  }
  std::chrono::steady_clock::time_point now_{};
  FakeCapture* capture_;  // owned by the system
  SoundSystemXA2 system_;
};

}  // namespace recording_test

using recording_test::RecordingTest;

TEST_F(RecordingTest, TheMiddlePeakOfTheListLargestFirstIsTheMeasuredThreshold) {
  struct Case {
    std::vector<int16_t> peaks;
    float measured;
  };
  // Peaks are sorted by size, largest first, and the entry at count / 2 is taken. {40, 30, 20, 10}
  // gives index 2, which is 20. The six-peak case sorts to 7000, 700, 70, 7 and so on, and index 3
  // is 7. Its chunks of 1 and 2 really peak at the background value 3, which is still below 7.
  const Case cases[] = {
      {{100, 3000, 200}, 200.0f / 32768.0f},
      {{40, 30, 20, 10}, 20.0f / 32768.0f},
      {{-5000, 10, 20}, 20.0f / 32768.0f},  // the loudest by size, either sign
      {{7, -700, 70, 7000, 1, 2}, 7.0f / 32768.0f},
  };
  for (const Case& c : cases) {
    // The fixture is shared by all cases, so the threshold is set anew and each measurement starts
    // from a known value.
    system_.SetVoNRecThreshold(0.25f);
    system_.StartVoNRecordingTest(1.0f);
    EXPECT_EQ(capture_->rate, 11025);
    EXPECT_EQ(capture_->chunkSamples, 689);
    EXPECT_TRUE(capture_->started);
    EXPECT_TRUE(system_.IsVoNRecordingTest());
    EXPECT_EQ(system_.GetMeasuredVoNRecThreshold(), 0.25f) << "starts at the threshold";
    // At most four chunks a commit: six queued take two commits.
    for (const int16_t peak : c.peaks) capture_->Queue(peak);
    system_.Commit();
    // The first commit takes four chunks, which leaves two of the six-peak case for the second.
    EXPECT_EQ(capture_->chunks.size(), c.peaks.size() > 4 ? c.peaks.size() - 4 : 0u);
    system_.Commit();
    EXPECT_TRUE(system_.IsVoNRecordingTest());
    // Moves the clock by exactly the test's length: the end counts as reached at that moment, and
    // the commit that sees it stops the microphone.
    Pass(1.0);
    system_.Commit();
    EXPECT_FALSE(system_.IsVoNRecordingTest());
    EXPECT_FALSE(capture_->started);
    EXPECT_FLOAT_EQ(system_.GetMeasuredVoNRecThreshold(), c.measured) << c.peaks.size();
    EXPECT_FLOAT_EQ(system_.GetVoNRecThreshold(), 0.25f) << "the options apply it, not the test";
  }
}

TEST_F(RecordingTest, ChunksAfterTheEndAreNotCountedAndNoPeaksKeepTheThreshold) {
  system_.SetVoNRecThreshold(0.1f);
  system_.StartVoNRecordingTest(0.5f);
  capture_->Queue(1000);
  system_.Commit();
  Pass(0.5);
  capture_->Queue(30000);
  system_.Commit();
  EXPECT_FLOAT_EQ(system_.GetMeasuredVoNRecThreshold(), 1000.0f / 32768.0f);

  system_.StartVoNRecordingTest(0.5f);
  Pass(0.5);
  // The end has already come at the first commit, so no peak is listed and the measured value
  // stays at the threshold it started from.
  system_.Commit();
  EXPECT_FALSE(system_.IsVoNRecordingTest());
  EXPECT_FLOAT_EQ(system_.GetMeasuredVoNRecThreshold(), 0.1f);
}

TEST_F(RecordingTest, AMicrophoneThatDoesNotOpenEndsTheTestAtTheFirstCommit) {
  capture_->opens = false;
  test_support::RecordingFrameFunctions log;
  system_.StartVoNRecordingTest(5.0f);
  EXPECT_TRUE(log.AnyContains("Recording audio device initialization failed."));
  EXPECT_TRUE(system_.IsVoNRecordingTest());
  // The clock has not moved, so it is the closed microphone and not the five seconds that ends the
  // test.
  system_.Commit();
  EXPECT_FALSE(system_.IsVoNRecordingTest());
}

TEST(SoundCapture, TheFirstChunkIsFadedInByTheSquareOfItsPlace) {
  // Each sample is scaled by (place / length) squared: place 0 gives 0, and place 3 gives 1000 x
  // 9/16 = 562.5, cut to 562.
  int16_t chunk[4] = {1000, 1000, -1000, 1000};
  FadeInChunk(chunk, 4);
  EXPECT_EQ(chunk[0], 0);
  EXPECT_EQ(chunk[1], 62) << "1000 x (1/4)^2, truncated";
  EXPECT_EQ(chunk[2], -250) << "toward zero";
  EXPECT_EQ(chunk[3], 562);
}
