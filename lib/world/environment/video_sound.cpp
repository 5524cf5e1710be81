/*
 * Wraps a decoder wave of the current sound system in the audio-output interface that the video
 * decoder drives, and forwards the calls unchanged. The maker requests the wave first and wraps it
 * only if there is one.
 */
#include "world/environment/video_sound.hpp"

#include "audio/sound_system.hpp"
#include "render/textures/ogg_decoder.hpp"

namespace {

// The decoder's view of a decoder wave.
class DecoderWaveOutput final : public VideoAudioOutput {
public:
  explicit DecoderWaveOutput(Ref<AbstractDecoderWave> wave) : wave_(std::move(wave)) {}
  bool Init(int channels, int rate) override { return wave_->Init(channels, rate); }
  bool Submit(const int16_t* samples, int bytes) override { return wave_->Submit(samples, bytes); }
  int64_t GetSamplesPlayed() override { return wave_->GetSamplesPlayed(); }
  bool IsQueueEmpty() override { return wave_->IsQueueEmpty(); }
  void Pause(bool stop) override { wave_->Pause(stop); }
  void Resume() override { wave_->Resume(); }
  void Stop() override { wave_->Stop(); }

private:
  Ref<AbstractDecoderWave> wave_;
};

}  // namespace

Ref<VideoAudioOutput> MakeVideoSoundOutput() {
  Ref<AbstractDecoderWave> wave = GetSoundSystem()->CreateDecoderWave();
  // Tested before wrapping because the adapter calls through wave_ without checking it.
  if (wave.IsNull()) return Ref<VideoAudioOutput>();
  return Ref<VideoAudioOutput>(new DecoderWaveOutput(std::move(wave)));
}
