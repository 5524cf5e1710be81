/*
 * Builds sound managers from configuration text and checks the loops with their volumes, and the
 * one-off sounds that play at random times within a loop. Volumes come in two steps: Measure
 * samples the environment at a position, then GetVolume evaluates a loop's expression on those
 * values. One-offs follow the global game time in milliseconds and the global random generator, so
 * the tests set both and repeat the draws on a copy with the same seed.
 */
#include "world/environment/env_sound_manager.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/math/random_generator.hpp"
#include "environment_fixture.hpp"

namespace {

using environment_test::EnvironmentTest;

class EnvSoundManagerTest : public EnvironmentTest {
protected:
  std::unique_ptr<EnvSoundManager> Build(const std::string& loops) {
    Config("class EnvSounds {" + loops + "};");
    return std::make_unique<EnvSoundManager>(*Class("EnvSounds"));
  }
};

// NoVolume is complete except for its volume and must be skipped. In a one-off's entry the fifth
// item is the probability and the last three are the shortest, middle and longest delay in
// seconds.
constexpr const char* kLoops =
    "class Rain { sound[] = {\"rain\", 0.2, 1}; volume = \"rain * 2\"; };"
    "class NoVolume { sound[] = {\"x\", 1, 1}; random[] = {\"a\"}; a[] = {\"a\", 1, 1, 100, 1, 1, 2, 3}; };"
    "class Birds { sound[] = {\"birds\", 1, 1}; volume = \"trees max meadow\";"
    "  random[] = {\"crow\", \"owl\"};"
    "  crow[] = {\"crow\", 1, 1, 200, 0.5, 1, 2, 3};"
    "  owl[] = {\"owl\", 1, 1, 300, 0.5, 10, 20, 30}; };";

TEST_F(EnvSoundManagerTest, LoopsAreTheSubclassesWithAVolume) {
  GWorldTimes.gameTime = 1000;
  // Seeded before the build because the constructor draws the first delay. Rain has no one-offs
  // and takes no draw, so the first value belongs to Birds.
  GRandGen.SetSeed(11);
  RandomGenerator copy(11);
  const float firstDelay = copy.Gauss(8, 14, 20);
  std::unique_ptr<EnvSoundManager> m = Build(kLoops);
  ASSERT_EQ(m->LoopCount(), 2);
  const EnvSoundManager::Loop& rain = m->GetLoop(0);
  EXPECT_STREQ(rain.sound.name.CStr(), "rain.wss");
  EXPECT_EQ(rain.oneOffs.Size(), 0);
  const EnvSoundManager::Loop& birds = m->GetLoop(1);
  ASSERT_EQ(birds.oneOffs.Size(), 2);
  EXPECT_STREQ(birds.oneOffs[1].sound.name.CStr(), "owl.wss");
  EXPECT_EQ(birds.oneOffs[1].probability, 0.5f);
  EXPECT_EQ(birds.oneOffs[1].minDelay, 10.0f);
  EXPECT_EQ(birds.oneOffs[1].midDelay, 20.0f);
  EXPECT_EQ(birds.oneOffs[1].maxDelay, 30.0f);
  EXPECT_EQ(birds.nextOneOffTime, AddSaturated(1000, firstDelay));
  // Rain, then trees and meadow: each input once, in first-use order.
  ASSERT_EQ(m->GetInputs().Size(), 3);
  // The numbers are indices into the table of environment values: rain, trees, meadow.
  EXPECT_EQ(m->GetInputs()[0], 0);
  EXPECT_EQ(m->GetInputs()[1], 3);
  EXPECT_EQ(m->GetInputs()[2], 2);

  land_->rain = 0.3f;
  land_->env = [](float, float, int type) { return type == 1 ? 0.4f : (type == 2 ? 0.7f : 0.0f); };
  EXPECT_EQ(m->Measure(Vector3(1, 2, 3)), 2);
  float volume = 0.0f;
  EXPECT_STREQ(m->GetVolume(0, volume).name.CStr(), "rain.wss");
  EXPECT_FLOAT_EQ(volume, 0.6f);
  m->GetVolume(1, volume);
  // The loop's expression takes the larger of 0.4 and 0.7.
  EXPECT_FLOAT_EQ(volume, 0.7f);
}

TEST_F(EnvSoundManagerTest, OneOffsAreDueAfterTheirDelayAndPickedByProbability) {
  GWorldTimes.gameTime = 0;
  std::unique_ptr<EnvSoundManager> m = Build(kLoops);
  SoundPars pars;
  EXPECT_FALSE(m->PickOneOff(0, pars));  // no one-offs
  EXPECT_FALSE(m->PickOneOff(1, pars));  // not due yet (8 s at least)
  // One millisecond past the longest first delay of 20 s, so the loop is due whatever was drawn at
  // the build.
  GWorldTimes.gameTime = 20001;
  // Draws below 0.5 pick the crow, the rest the owl (the last one); the next time follows the
  // chosen one's delays.
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    RandomGenerator copy(seed);
    const float r = copy.RandomValue();
    const bool crow = r - 0.5f <= 0.0f;
    // Continues on the same copy, because the manager also draws the choice first and the delay
    // second.
    const float delay = crow ? copy.Gauss(1, 2, 3) : copy.Gauss(10, 20, 30);
    GRandGen.SetSeed(seed);
    ASSERT_TRUE(m->PickOneOff(1, pars)) << seed;
    EXPECT_STREQ(pars.name.CStr(), crow ? "crow.wss" : "owl.wss") << "r " << r;
    EXPECT_EQ(m->GetLoop(1).nextOneOffTime, AddSaturated(GWorldTimes.gameTime, delay));
    // The shortest delay is 1 s, so a second pick at the same time has to fail.
    EXPECT_FALSE(m->PickOneOff(1, pars));
    GWorldTimes.gameTime = m->GetLoop(1).nextOneOffTime + 1;
  }
}

TEST_F(EnvSoundManagerTest, ShortOneOffEntriesAndBadVolumesAreHarmless) {
  // The gust entry stops before its probability and delays, and the entry named missing does not
  // exist at all.
  std::unique_ptr<EnvSoundManager> m = Build(
      "class Wind { sound[] = {\"wind\", 1, 1}; volume = \"windy +\"; random[] = {\"gust\", \"missing\"};"
      "  gust[] = {\"gust\", 1, 1}; };");
  EXPECT_TRUE(log_.AnyContains("Bad expression in test.cpp/EnvSounds/Wind.volume"));
  // Having a volume entry is what makes a loop, even if the expression is bad.
  ASSERT_EQ(m->LoopCount(), 1);
  // A volume that does not compile is silence.
  m->Measure(Vector3());
  // Starts at 1 so that the 0 below shows that GetVolume wrote the value.
  float volume = 1.0f;
  m->GetVolume(0, volume);
  EXPECT_EQ(volume, 0.0f);
  // Without the four numbers a one-off has probability and delays 0: due again at once.
  const EnvSoundManager::Loop& loop = m->GetLoop(0);
  ASSERT_EQ(loop.oneOffs.Size(), 2);
  EXPECT_EQ(loop.oneOffs[0].probability, 0.0f);
  EXPECT_TRUE(loop.oneOffs[1].sound.name.IsEmpty());
  GWorldTimes.gameTime = loop.nextOneOffTime + 1;
  SoundPars pars;
  ASSERT_TRUE(m->PickOneOff(0, pars));
  EXPECT_EQ(loop.nextOneOffTime, GWorldTimes.gameTime);
}

TEST_F(EnvSoundManagerTest, DelaysThatAreNotNumbersLeaveTheTimeAlone) {
  // Delays beyond the float range read as infinities; their bell curve is not a number.
  std::unique_ptr<EnvSoundManager> m = Build(
      "class Odd { sound[] = {\"o\", 1, 1}; volume = \"1\"; random[] = {\"b\"}; b[] = {\"b\", 1, 1, 50, 1, 1e39, 1e39, -1e39}; };");
  GWorldTimes.gameTime = m->GetLoop(0).nextOneOffTime + 5;
  SoundPars pars;
  ASSERT_TRUE(m->PickOneOff(0, pars));
  // The chosen sound is still delivered; the unusable delay adds nothing, so the next time is the
  // current one.
  EXPECT_EQ(m->GetLoop(0).nextOneOffTime, GWorldTimes.gameTime);
  EXPECT_EQ(AddSaturated(100, std::nanf("")), 100);
}

}  // namespace
