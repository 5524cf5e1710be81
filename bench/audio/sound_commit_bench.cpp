// One frame's sound commit of the sound scene with 500 audible placed waves competing for 32
// voices (the waves of the silent system, so only the scene's own work is measured), against a
// plain loop over the same waves that leaves out those waiting or finished (none here),
// computes the same loudness, hands each wave the scene's ear accommodation, picks the 32
// loudest with std::nth_element, sorts them loudest first, sums their loudness and plays them
// or unloads the rest.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"

namespace {

constexpr int kWaves = 500;
constexpr int kVoices = 32;

class ThirtyTwoVoices : public AbstractSoundSystem {
public:
  int GetMaxSamplesPlayed() const override { return kVoices; }
};

// The waves 2 to 100 m around the listener, opened through the scene.
std::vector<Ref<AbstractWave>> OpenWaves() {
  std::vector<Ref<AbstractWave>> waves;
  for (int i = 0; i < kWaves; i++) {
    const float d = 2.0f + static_cast<float>((i * 37) % kWaves) * (98.0f / kWaves);
    const Vector3 at(d * ((i % 3) - 1.0f), 0.0f, d);
    waves.push_back(GetSoundScene().OpenAndPlay("bench.wss", at, Vector3(), 1.0f, 1.0f, 200.0f));
  }
  return waves;
}

void BM_Ours_SoundCommit(benchmark::State& state) {
  ThirtyTwoVoices system;
  AbstractSoundSystem* previous = SetSoundSystem(&system);
  GetSoundScene().ResetEnvironment();
  std::vector<Ref<AbstractWave>> waves = OpenWaves();
  for (auto _ : state) {
    GetSoundScene().Commit(0.02f, false, false);
    if (GetSoundScene().PlayedLastCommit() != kVoices) state.SkipWithError("not 32 voices");
  }
  state.SetItemsProcessed(state.iterations() * kWaves);
  GetSoundScene().ResetEnvironment();
  SetSoundSystem(previous);
}
BENCHMARK(BM_Ours_SoundCommit);

void BM_Peer_SoundCommit(benchmark::State& state) {
  ThirtyTwoVoices system;
  AbstractSoundSystem* previous = SetSoundSystem(&system);
  GetSoundScene().ResetEnvironment();
  std::vector<Ref<AbstractWave>> waves = OpenWaves();
  std::vector<std::pair<AbstractWave*, float>> loudness;
  auto louder = [](const auto& a, const auto& b) { return a.second > b.second; };
  for (auto _ : state) {
    // The scene's ear accommodation goes to every wave that takes it, and the kept voices are
    // played loudest first, their loudness summed for the next accommodation.
    const float accomodation = GetSoundScene().Accomodation();
    float total = 0.0f;
    loudness.clear();
    // A wave still waiting for its start or already finished competes for no voice.
    for (const Ref<AbstractWave>& wave : waves) {
      if (wave->IsWaiting() || wave->IsTerminated()) continue;
      loudness.emplace_back(wave.GetRef(), wave->GetLoudness());
    }
    std::nth_element(loudness.begin(), loudness.begin() + kVoices, loudness.end(), louder);
    std::sort(loudness.begin(), loudness.begin() + kVoices, louder);
    int played = 0;
    for (size_t i = 0; i < loudness.size(); i++) {
      AbstractWave* wave = loudness[i].first;
      if (wave->IsAccomodationEnabled()) wave->SetAccomodation(accomodation);
      if (i < static_cast<size_t>(kVoices)) {
        total += loudness[i].second;
        wave->Play();
        played++;
      } else {
        wave->Unload();
        wave->Skip(0.02f);
      }
    }
    benchmark::DoNotOptimize(total);
    if (played != kVoices) state.SkipWithError("not 32 voices");
  }
  state.SetItemsProcessed(state.iterations() * kWaves);
  GetSoundScene().ResetEnvironment();
  SetSoundSystem(previous);
}
BENCHMARK(BM_Peer_SoundCommit);

}  // namespace
