// The operations of the sound system's waves, on the pull device so that each test advances
// the output clock itself: repeats, skips into and out of a delayed start, empty waves that
// only count time, queues and the stepped damping.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/xa2/sound_system_xa2.hpp"
#include "platform/sound/mixer.hpp"

namespace wave_ops_test {

// A mono ".wss" at 22050 Hz whose sample i is i + 1.
std::vector<uint8_t> Counting(int samples) {
  std::vector<uint8_t> file = {'W', 'S', 'S', '0', 0, 0, 0, 0};
  const uint8_t format[18] = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 0, 0};
  file.insert(file.end(), format, format + 18);
  for (int i = 0; i < samples; i++) {
    file.push_back(static_cast<uint8_t>((i + 1) & 0xFF));
    file.push_back(static_cast<uint8_t>((i + 1) >> 8));
  }
  return file;
}

class WaveOperations : public ::testing::Test {
protected:
  WaveOperations()
      : pull_(new PullSink), system_(std::unique_ptr<SoundSink>(pull_), [](const char*, std::vector<uint8_t>* bytes) {
          *bytes = Counting(1000);
          return true;
        }) {
    system_.SetWaveVolume(10.0f / 1.5f);  // an effects gain of 1
  }
  Ref<AbstractWave> Open(bool looped) {
    return system_.CreateWave("count.wss", Vector3(), Vector3(), 1.0f, 1.0f, 1.0f, looped, false);
  }
  // Mixes `frames` output frames; the left samples they gave.
  std::vector<int16_t> Mix(size_t frames) {
    const size_t from = pull_->Written().size();
    pull_->Advance(frames);
    system_.Commit();
    std::vector<int16_t> left;
    for (size_t i = from; i < pull_->Written().size(); i += 2) left.push_back(pull_->Written()[i]);
    return left;
  }
  PullSink* pull_;  // owned by the system
  SoundSystemXA2 system_;
};

}  // namespace wave_ops_test

using wave_ops_test::WaveOperations;

TEST_F(WaveOperations, ALoopPlaysUntilRepeatOnceThenEndsAfterItsPass) {
  Ref<AbstractWave> wave = Open(true);
  EXPECT_EQ(Mix(2500)[1999], 1000) << "the loop went round twice";
  EXPECT_FALSE(wave->IsTerminated());
  wave->Repeat(1);
  const std::vector<int16_t> rest = Mix(600);
  EXPECT_EQ(rest[499], 1000) << "the current pass plays out";
  EXPECT_EQ(rest[500], 0);
  EXPECT_TRUE(wave->IsTerminated());
  Ref<AbstractWave> again = Open(false);
  again->Repeat(2);
  Mix(1500);
  EXPECT_FALSE(again->IsTerminated()) << "a count above 1 loops";
}

TEST_F(WaveOperations, ASkipOutOfADelayedStartStartsAtTheBeginning) {
  Ref<AbstractWave> wave = Open(false);
  wave->Skip(-0.5f);
  EXPECT_TRUE(wave->IsWaiting());
  wave->Skip(0.7f);
  EXPECT_FALSE(wave->IsWaiting());
  EXPECT_EQ(Mix(3)[0], 1) << "not 0.2 s into the sound";
  // Within the sound a skip moves on; past its end a wave that does not loop ends.
  wave->Skip(100.0f / 22050.0f);
  EXPECT_EQ(Mix(1)[0], 104);
  wave->Skip(1.0f);
  EXPECT_TRUE(wave->IsTerminated());
  // A delay is silence for its length.
  Ref<AbstractWave> late = Open(false);
  late->Skip(-10.0f / 22050.0f);
  const std::vector<int16_t> heard = Mix(12);
  EXPECT_EQ(heard[9], 0);
  EXPECT_EQ(heard[10], 1);
}

TEST_F(WaveOperations, AnEmptyWaveWaitsItsDurationThenEnds) {
  Ref<AbstractWave> empty = system_.CreateEmptyWave(2.0f);
  ASSERT_TRUE(empty.NotNull());
  EXPECT_TRUE(empty->IsWaiting());
  Mix(2 * 22050 - 10);
  EXPECT_TRUE(empty->IsWaiting());
  EXPECT_FALSE(empty->IsTerminated());
  Mix(50);
  EXPECT_FALSE(empty->IsWaiting());
  EXPECT_TRUE(empty->IsTerminated());
  // Skipping counts as time gone as well.
  Ref<AbstractWave> skipped = system_.CreateEmptyWave(2.0f);
  skipped->Skip(2.5f);
  EXPECT_FALSE(skipped->IsWaiting());
  Mix(50);
  EXPECT_TRUE(skipped->IsTerminated());
  EXPECT_TRUE(system_.SamplesPerFile().empty()) << "empty waves are no file's";
}

TEST_F(WaveOperations, AQueueOfThreeEndsAfterTheThirdWithOneTerminateCall) {
  Ref<AbstractWave> head = Open(false);
  Ref<AbstractWave> second = Open(false);
  Ref<AbstractWave> third = Open(false);
  second->Queue(head.GetRef(), 1);
  third->Queue(head.GetRef(), 1);
  int calls = 0;
  head->SetOnTerminate([&](AbstractWave* wave) {
    EXPECT_EQ(wave, head.GetRef());
    calls++;
  });
  const std::vector<int16_t> first = Mix(1000);
  EXPECT_EQ(first[999], 1000) << "the head alone";
  EXPECT_FALSE(head->IsTerminated());
  const std::vector<int16_t> next = Mix(1000);
  EXPECT_EQ(next[0], 1) << "the second follows the head";
  EXPECT_FALSE(head->IsTerminated());
  EXPECT_FALSE(third->IsTerminated());
  Mix(1100);
  EXPECT_TRUE(third->IsTerminated());
  EXPECT_TRUE(head->IsTerminated());
  EXPECT_TRUE(head->IsTerminated());
  EXPECT_EQ(calls, 1);
}

TEST_F(WaveOperations, DampingStepsTowardsItsTargetByATimeStep) {
  Ref<AbstractWave> wave = Open(true);
  const float expected[] = {0.85f, 0.7f, 0.55f, 0.5f, 0.5f};
  for (const float value : expected) {
    wave->SetObstruction(0.5f, 0.5f, 0.1f);
    EXPECT_NEAR(wave->Obstruction(), value, 1e-6f);
    EXPECT_NEAR(wave->Occlusion(), value, 1e-6f);
  }
  wave->SetObstruction(0.504f, 0.503f, 0.1f);
  EXPECT_EQ(wave->Obstruction(), 0.5f) << "within 1%: no change";
  wave->SetObstruction(1.0f, 0.2f, 0.0f);
  EXPECT_EQ(wave->Obstruction(), 1.0f) << "a step of 0 takes the values at once";
  EXPECT_EQ(wave->Occlusion(), 0.2f);
}

TEST_F(WaveOperations, AGainChangeOfOnePercentOrLessIsNotSent) {
  Ref<AbstractWave> wave = Open(true);
  wave->Skip(999.0f / 22050.0f);  // at the sample of 1000
  wave->SetVolume(0.5f);
  EXPECT_EQ(Mix(1)[0], 500);
  struct Step {
    float volume;
    int16_t heard;  // sample 1000 x the gain in force
  };
  const Step steps[] = {{0.504f, 500}, {0.51f, 510}, {0.5149f, 510}, {0.0f, 0}};
  for (const Step& step : steps) {
    wave->SetVolume(step.volume);
    wave->Skip(-1.0f / 22050.0f);
    EXPECT_EQ(Mix(1)[0], step.heard) << step.volume;
  }
}
