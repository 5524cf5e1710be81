// The client in this test's process on the harbour mission with 16 voices: twenty loud loops
// 5 to 100 m around the player compete for them in the client's frame, the sixteen nearest
// play and four wait; the player walks (W held) towards a waiting one ahead of him until it
// plays, and one behind him waits instead.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "tests/support/in_process_client.hpp"
#include "world/world.hpp"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kKeyW = 0x1A;  // the usage of W, bound to walking forward

int Waiting(const std::vector<Ref<AbstractWave>>& loops) {
  int waiting = 0;
  for (const Ref<AbstractWave>& loop : loops) waiting += loop->IsStopped() ? 1 : 0;
  return waiting;
}

TEST(ClientVoices, TheNearestSixteenOfTwentyLoopsPlayAndWalkingTowardsAWaitingOneLetsItPlay) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  const fs::path bank = fs::path(SIM_CONTENT_DIR) / "missions" / "harbour.SampleIsland.tbo";
  ASSERT_TRUE(fs::exists(bank)) << bank;
  test_support::InProcessClient client;
  std::string why;
  ASSERT_TRUE(client.Start({bank.string()}, &why)) << why;
  client.Step(2);
  GetSoundSystem()->SetMaxSamplesPlayed(16);
  ASSERT_EQ(GetSoundSystem()->GetMaxSamplesPlayed(), 16);
  ASSERT_NE(client.Player(), nullptr);

  // Sixteen loops behind and beside the player at 5, 10 .. 80 m, one straight ahead at 84 m
  // and three more behind at 90, 95 and 100 m. Loud enough that no sound of the mission itself
  // is as loud as the farthest.
  const Vector3 at = client.PlayerPosition();
  const Vector3 ahead = client.Player()->Transform().Direction();
  const Vector3 forward = Vector3(ahead.x, 0.0f, ahead.z) * (1.0f / std::sqrt(ahead.x * ahead.x + ahead.z * ahead.z));
  const Vector3 right(forward.z, 0.0f, -forward.x);
  std::vector<Ref<AbstractWave>> loops;
  auto open = [&](const Vector3& place) {
    loops.push_back(GetSoundScene().OpenAndPlay("sounds\\engine.wav", place, Vector3(), 1e5f, 1.0f, 500.0f));
    ASSERT_TRUE(loops.back().NotNull());
  };
  std::vector<float> behind;
  for (int i = 1; i <= 16; i++) behind.push_back(5.0f * static_cast<float>(i));
  for (float d : {90.0f, 95.0f, 100.0f}) behind.push_back(d);
  for (size_t i = 0; i < behind.size(); i++) {
    const float a = -1.2f + 2.4f * static_cast<float>(i % 7) / 6.0f;  // within 70 degrees of straight behind
    open(at + (forward * -std::cos(a) + right * std::sin(a)) * behind[i] + Vector3(0.0f, 1.5f, 0.0f));
  }
  open(at + forward * 84.0f + Vector3(0.0f, 1.5f, 0.0f));
  const Ref<AbstractWave> target = loops.back();
  const Ref<AbstractWave> sixteenth = loops[15];  // the one 80 m behind

  client.Step(3);
  EXPECT_EQ(Waiting(loops), 4) << "sixteen voices for twenty loops";
  EXPECT_TRUE(target->IsStopped()) << "the loop ahead is the seventeenth nearest";
  EXPECT_FALSE(sixteenth->IsStopped());

  const bool reached = client.HoldKey(kKeyW, 900, [&] { return !target->IsStopped(); });
  const Vector3 walked = client.PlayerPosition() - at;
  EXPECT_TRUE(reached) << "walked " << std::sqrt(walked.SquareSize()) << " m and the loop ahead still waits";
  EXPECT_GT(walked.DotProduct(forward), 2.0f) << "it plays since the player came nearer";
  EXPECT_EQ(Waiting(loops), 4);
  EXPECT_TRUE(sixteenth->IsStopped()) << "the loop 80 m behind waits now";
  for (const Ref<AbstractWave>& loop : loops) loop->Stop();
}

}  // namespace
