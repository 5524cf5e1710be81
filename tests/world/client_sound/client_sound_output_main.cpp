// The client in this test's process on the sample mission, playing through the audio device
// as a user's does, with SDL's "disk" driver standing in for the sound card: what the device
// is given goes into a file. Once the parked truck's engine runs its hum is in that file; with
// "-nosound" (SIM_TEST_NOSOUND) no device is opened and nothing is written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "tests/support/in_process_client.hpp"
#include "world/world.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kMostFrames = 3000;

bool EngineLoopPlays() {
  for (const Ref<AbstractWave>& wave : GetSoundScene().OneShots()) {
    const std::string name = wave->Name().CStr();
    if (wave->IsLooped() && !wave->IsTerminated() && name.size() >= 10 &&
        name.compare(name.size() - 10, 10, "engine.wav") == 0) {
      return true;
    }
  }
  return false;
}

uintmax_t SizeOf(const fs::path& file) {
  std::error_code error;
  const uintmax_t size = fs::file_size(file, error);
  return error ? 0 : size;
}

// The root mean square of the 16-bit samples of the file from byte `from` to `to`.
double Rms(const fs::path& file, uintmax_t from, uintmax_t to) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bytes.resize(std::min<size_t>(bytes.size(), to));
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(bytes.size(), from)));
  double sum = 0.0;
  const size_t count = bytes.size() / 2;
  for (size_t i = 0; i < count; i++) {
    const auto v = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    sum += static_cast<double>(v) * v;
  }
  return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

TEST(ClientSoundOutput, TheTruckEngineIsHeardOnTheDeviceUnlessSoundIsOff) {
  if (!test_support::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  const fs::path bank = fs::path(SIM_CONTENT_DIR) / "missions" / "harbour.SampleIsland.tbo";
  ASSERT_TRUE(fs::exists(bank)) << bank;
  const fs::path output = fs::temp_directory_path() / ("sim-sound-" + std::to_string(getpid()) + ".raw");
  fs::remove(output);
  // The disk driver writes what the device plays, at the pace a sound card would take it.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  test_support::InProcessClient client;
  std::string why;
  std::vector<std::string> arguments = {bank.string()};
  if (SIM_TEST_NOSOUND) arguments.insert(arguments.begin(), "-nosound");
  ASSERT_TRUE(client.Start(arguments, &why)) << why;
  client.Step(2);
  auto* truck = dynamic_cast<Transport*>(
      GetObjectFromValue(GGameState().VarGet("truck1", TheWorld->GetMissionNamespace(), false)));
  ASSERT_NE(truck, nullptr);
  // A quarter second of the quay before the engine starts.
  for (int frame = 0; frame < kMostFrames && !SIM_TEST_NOSOUND && SizeOf(output) < 11025; frame++) client.Step(1);
  const uintmax_t quiet = SizeOf(output);
  truck->EngineOn();
  bool plays = false;
  for (int frame = 0; frame < kMostFrames && !plays; frame++) {
    client.Step(1);
    plays = EngineLoopPlays();
  }
  ASSERT_TRUE(plays) << "no engine loop of the truck plays";
  // Half a second of output once the loop plays (the null device counts it in samples).
  const uintmax_t from = SizeOf(output);
  const uintmax_t half = 22050;
  const int64_t mixed = GetSoundSystem()->OutputSamples();
  auto done = [&] {
    return SIM_TEST_NOSOUND ? GetSoundSystem()->OutputSamples() >= mixed + 11025 : SizeOf(output) >= from + half;
  };
  int frames = 0;
  for (; frames < kMostFrames && !done(); frames++) client.Step(1);
  const double before = Rms(output, 0, quiet);
  const double rms = Rms(output, from, from + half);
  std::printf("device output: %ju bytes, %.1f RMS before the engine started, %.1f after\n", SizeOf(output), before,
              rms);
  if (SIM_TEST_NOSOUND) {
    EXPECT_EQ(SizeOf(output), 0u) << "-nosound opened the audio device";
    EXPECT_TRUE(done()) << "the null device counted no mix in " << frames << " frames";
  } else {
    ASSERT_GE(SizeOf(output), from + half) << "the device took no output in " << frames << " frames";
    EXPECT_GT(rms, 3.0) << "the engine is not heard";
    EXPECT_GT(rms, 4 * before) << "the engine is not heard above the quay";
  }
  fs::remove(output);
}

}  // namespace
