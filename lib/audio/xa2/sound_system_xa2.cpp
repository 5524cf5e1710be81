/*
 * Plays game sounds, streamed files and decoder output through one software mixer into a sink.
 * CreateWave loads a file, held whole as mono samples or kept as a stream, and gives back a wave
 * that owns a mixer voice while it plays. Commit is the heartbeat: it steps the recording test and
 * the preview, adopts new decoder streams, updates gains, starts queued waves, tops up streamed
 * voices and then mixes what the sink asks for. Waves reach the system through a shared pointer
 * cell that its destructor nulls, so a wave may outlive it. Decoder streams alone carry their own
 * lock, being fed from another thread.
 */
#include "audio/xa2/sound_system_xa2.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>

#include "audio/streams/wave_stream.hpp"
#include "audio/xa2/xa2_submix.hpp"
#include "config/main/main_config.hpp"
#include "config/main/sound_pars.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_entry.hpp"
#include "core/io/qi_stream.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/sound/devices.hpp"

// Sizes the ring of a streamed sound. CD stereo at 176400 bytes a second, with a long file: two
// seconds are 352800 bytes, rounded up to 393216, so 24 buffers; a quarter second is 44100,
// rounded up to 65536, so 4 chunks for the first fill and 4 for a refill.
StreamingPlan PlanStreaming(int dataSize, int bytesPerSecond) {
  constexpr int kChunk = StreamingPlan::kChunkBytes;
  auto roundUp = [](int64_t v, int64_t step) { return (v + step - 1) / step * step; };
  // A quarter second rounded up to a power of two, kept within `low`..`high`.
  auto quarter = [bytesPerSecond](int low, int high) {
    int64_t p = 1;
    while (p < bytesPerSecond / 4 + (bytesPerSecond % 4 != 0)) p *= 2;
    // The clamp comes after the doubling; both limits used below are powers of two too, so the
    // result divides evenly into chunks.
    return static_cast<int>(std::clamp<int64_t>(p, low, high));
  };
  StreamingPlan plan;
  int64_t total = 0;
  // Above 512 KiB a second the ring holds one second whatever the length of the data; below that
  // it holds two seconds or the whole sound, within 64..512 KiB.
  if (bytesPerSecond > 512 * 1024) {
    total = roundUp(bytesPerSecond, kChunk);
  } else {
    total = std::min<int64_t>(dataSize, 2 * int64_t{bytesPerSecond});
    total = roundUp(std::clamp<int64_t>(total, 64 * 1024, 512 * 1024), 64 * 1024);
  }
  plan.streamingBytes = static_cast<int>(total);
  plan.buffers = plan.streamingBytes / kChunk;
  // The first fill leaves at least 32 KiB of the ring free. A sound shorter than one chunk divides
  // to 0 here, and the outer max still gives it the one chunk it needs to be heard.
  plan.firstFillChunks =
      std::max(1, std::min({plan.streamingBytes - 32 * 1024, quarter(16 * 1024, 128 * 1024), dataSize}) / kChunk);
  plan.refillChunks = quarter(16 * 1024, 64 * 1024) / kChunk;
  return plan;
}

// A wave of the system: a mixer voice while it plays (none when its file gave no data). Its
// sound is held whole, or streamed: read from its stream in chunks of 16 KiB into a voice that
// plays them in turn, the ring topped up at every commit.
class SoundSystemXA2::Wave : public AbstractWave {
public:
  // Registers the wave with the system, then starts its voice at once. The loop flag, stream
  // format, plan, tag and gain must be set before StartVoice, which reads them all.
  Wave(SoundSystemXA2& system, std::shared_ptr<const PcmData> data, Ref<WaveStream> stream, int tag,
       const char* name, const Vector3& position, const Vector3& speed, float volume, float frequency,
       float distance, bool looped, bool positional)
      : AbstractWave(name, position, speed, volume, frequency, distance), system_(system.self_), mixer_(system.mixer_) {
    // The list holds bare pointers; the destructor takes this one out again.
    system.waves_.push_back(this);
    SetLooped(looped);
    SetPositional(positional);
    data_ = std::move(data);
    if (stream.NotNull()) {
      stream_ = std::move(stream);
      stream_->GetFormat(format_);
      dataSize_ = stream_->GetUncompressedSize();
      plan_ = PlanStreaming(dataSize_, static_cast<int>(format_.avgBytesPerSec));
    }
    // The length in seconds as heard: 88200 frames at 44100 a second and frequency 2 last 1
    // second. It stays 0 when there is no data or the frequency is not positive.
    if (Frames() > 0.0 && Rate() > 0.0 && frequency > 0.0f) {
      length_ = static_cast<float>(Frames() / Rate() / frequency);
    }
    tag_ = tag;
    // StartVoice hands this gain to the mixer. Occlusion and accommodation are not in it yet; the
    // next UpdateGain brings them in.
    sentGain_ = system.Gain(*this) * system.KindGain(Kind());
    if (data_ || stream_.NotNull()) voice_ = StartVoice(0.0);
    if (voice_) mixer_->SetPan(voice_, system.Pan(*this));
    filter_.sampleRate = mixer_->Rate();
    if (!system.active_) Suspend();  // starts when the program is active again
  }
  bool IsStreamed() const { return stream_.NotNull(); }
  const StreamingPlan& Plan() const { return plan_; }
  // Returns the chunks the voice has played to the ring and fills what the ring has free, at
  // most the refill count; the chunk that reaches the end of a sound that does not loop is its
  // last. Once the last was read nothing more is.
  void Refill() { Fill(plan_.refillChunks); }
  int ChunksRead() const { return chunksRead_; }
  float Length() const override { return length_; }
  // The mixer is shared, so the voice can be given back even after the system is gone; only the
  // list of waves needs a living system.
  ~Wave() override {
    if (voice_) mixer_->Stop(voice_);
    if (SoundSystemXA2* system = *system_) {
      system->waves_.erase(std::remove(system->waves_.begin(), system->waves_.end(), this), system->waves_.end());
    }
  }
  // The kind selects the volume group in KindGain, so the gain is worked out again. Kind 1 also
  // gets a band-pass filter, computed once with force since it does not depend on distance.
  void SetKind(int kind, float setting) override {
    AbstractWave::SetKind(kind, setting);
    if (kind == 1) {
      static RadioBandPassFilter radio;
      filter_.enabled = true;
      radio.Compute(filter_, 0.0f, true);
      SendFilter();
    }
    UpdateGain();
  }
  // Switching a filter off is sent here directly. An enabled one depends on the distance, so for a
  // positional wave UpdateGain computes it and sends the result; `force` is set for that
  // computation.
  void SetFilterKind(int kind) override {
    AbstractWave::SetFilterKind(kind);
    filter_.kind = kind;
    filter_.enabled = SharedAudioFilter(kind) != nullptr;
    filter_.force = true;
    if (!filter_.enabled) SendFilter();
    UpdateGain();
  }
  void SetFilter(const FilterParameters& pars) override {
    filter_ = pars;
    SendFilter();
  }
  const FilterParameters& Filter() const { return filter_; }

  void SetVolume(float volume) override {
    AbstractWave::SetVolume(volume);
    UpdateGain();
  }
  void SetFrequency(float frequency) override {
    AbstractWave::SetFrequency(frequency);
    SendFrequency();
  }
  // The frequency times the Doppler factor of the wave's and the listener's motion, within
  // 0.25..10.
  void SendFrequency() {
    // Without a voice there is nothing to tell the mixer; Unpark sends the frequency again when a
    // voice is taken.
    if (!voice_) return;
    const float doppler = *system_ ? (*system_)->Doppler(*this) : 1.0f;
    mixer_->SetFrequency(voice_, std::clamp(Frequency() * doppler, 0.25f, 10.0f));
  }
  void SetPosition(const Vector3& position, const Vector3& speed) override {
    AbstractWave::SetPosition(position, speed);
    UpdateGain();
  }
  void SetObstruction(float obstruction, float occlusion) override {
    AbstractWave::SetObstruction(obstruction, occlusion);
    UpdateGain();
  }
  void SetStartDelay(float seconds) override {
    AbstractWave::SetStartDelay(seconds);
    if (voice_) mixer_->SetStartDelay(voice_, seconds);
    // A kept place not past the start is replaced by the new wait, held as negative frames: 0.5
    // seconds at 44100 a second becomes -22050. A sound already under way keeps its place.
    if (parked_ && parkedAt_ <= 0.0) parkedAt_ = -std::max(seconds, 0.0f) * Rate();
  }
  void SetPlayedFraction(float fraction) override {
    AbstractWave::SetPlayedFraction(fraction);
    // The chunks already queued belong to the old place, so a streamed voice is dropped and a new
    // one is filled from the new place. Park writes the old place and end state, which is why both
    // are overwritten after it and before Unpark.
    if (voice_ && IsStreamed() && !queued_) {
      Park();
      parkedAt_ = static_cast<double>(PlayedFraction()) * Frames();
      parkedEnded_ = false;
      Unpark();
    } else if (voice_) {
      mixer_->SetPlayedFraction(voice_, fraction);
    }
    // A parked wave has no voice to move, so the kept place moves instead and Play starts from
    // there.
    if (parked_) parkedAt_ = static_cast<double>(PlayedFraction()) * Frames();
  }
  // Ended once its own sound and every wave queued behind it have; then the terminate call
  // runs, once.
  bool IsTerminated() const override {
    // Asking is also what drives the queue: a head that has ended starts its follower here,
    // without waiting for the next Commit. The call on `next_` does the same down the chain, so
    // the head counts as ended only when the tail has. The cast is needed because starting a wave
    // changes state.
    auto* self = const_cast<Wave*>(this);
    if (!self->OwnEnded()) return false;
    if (next_.NotNull()) {
      self->StepQueue();
      if (!next_->IsTerminated()) return false;
    }
    self->CallOnTerminate();
    return true;
  }
  void Stop() override {
    AbstractWave::Stop();
    if (voice_) mixer_->Stop(voice_);
    voice_ = 0;
    parked_ = false;
  }
  void Repeat(int count) override {
    AbstractWave::Repeat(count);
    if (voice_) mixer_->SetLooped(voice_, IsLooped());
  }
  // Moves the place by `seconds` of the sound's own rate; a negative value can lead into a wait
  // before the start. A wave waiting in a queue is left as it is.
  void Skip(float seconds) override {
    if (parked_) {
      MoveParked(Rate() * seconds);
    } else if (voice_ && !queued_ && IsStreamed()) {
      // A streamed voice starts again where the skip leads.
      Park();
      MoveParked(std::round(Rate() * seconds));
      // A skip past the end leaves the wave parked and marked as ended, so OwnEnded reports it
      // without a new voice being started.
      if (!parkedEnded_) Unpark();
    } else if (voice_ && !queued_) {
      mixer_->Skip(voice_, std::llround(Rate() * seconds));
    }
  }
  bool IsWaiting() const override { return parked_ ? parkedAt_ < 0.0 : voice_ != 0 && mixer_->Waiting(voice_); }
  // Unloading gives the mixer voice back and keeps the place in the sound (the wait left of a
  // delayed start included); Play takes a voice again at that place.
  void Unload() override {
    AbstractWave::Unload();
    // A queued wave gave up its voice in Queue and has no place to keep yet.
    if (!voice_ || queued_) return;
    Park();
  }
  // Takes a voice again for a parked wave. A wave that already plays, or whose kept place is its
  // end, is left alone, so repeated calls do no harm.
  void Play() override {
    AbstractWave::Play();
    // While the program is inactive the request waits (Resume takes it up).
    if (!parked_ || parkedEnded_ || AbstractWave::IsTerminated() || !*system_ || !(*system_)->active_) return;
    Unpark();
  }
  // Lets the voice go while the program is inactive, keeping the place.
  void Suspend() {
    if (voice_ && !queued_) Park();
  }
  // Takes up a start asked for while the program was inactive.
  void Resume() {
    // Suspend and Unload both park the wave. The check tells them apart: a wave unloaded on
    // request stays silent when the program becomes active, unless Play was asked for in the
    // meantime.
    if (parked_ && !IsUnloaded()) Play();
  }
  // A parked or queued wave has no voice and so reads as stopped, though it may still play later;
  // IsTerminated tells whether it is over.
  bool IsStopped() const override { return voice_ == 0 || !mixer_->Playing(voice_); }
  void AccomodationChanged() override { UpdateGain(); }
  // Appends this wave to the end of the chain that starts at `head` and silences it until its
  // turn. With no such head, or itself as the head, just the repeat count is set and it plays on.
  void Queue(AbstractWave* head, int repeat) override {
    auto* last = dynamic_cast<Wave*>(head);
    if (!last || last == this) {
      Repeat(repeat);
      return;
    }
    while (auto* next = dynamic_cast<Wave*>(last->next_.GetRef())) last = next;
    // The reference keeps the follower alive for as long as the wave before it lives.
    last->next_ = Ref<AbstractWave>(this);
    queued_ = true;
    if (voice_) mixer_->Stop(voice_);
    voice_ = 0;
    Repeat(repeat);
  }
  // Starts the next wave of the queue once this one has ended.
  void StepQueue() {
    // `handedOver_` makes the start happen once, since both Commit and IsTerminated call this for
    // as long as the ended wave exists.
    if (handedOver_ || next_.IsNull() || !OwnEnded()) return;
    handedOver_ = true;
    if (auto* next = dynamic_cast<Wave*>(next_.GetRef())) next->StartQueued();
  }

  // Sends the gain to the voice when it differs by more than 1% of the new value from the one
  // last sent (smaller changes are dropped), and the pan.
  void UpdateGain() {
    // The system may be gone while the scene still holds the wave.
    if (voice_ && *system_) {
      const float gain = (*system_)->Gain(*this) * (*system_)->KindGain(Kind()) * Occlusion() * Accomodation();
      // The comparison is with the gain last sent, not the last one computed, so a slow fade still
      // gets through once its small steps add up. With 0.500 sent, 0.504 is dropped (0.004 against
      // 0.00504) and 0.506 is sent.
      if (std::fabs(gain - sentGain_) > 0.01f * gain || (gain == 0.0f && sentGain_ != 0.0f)) {
        mixer_->SetGain(voice_, gain);
        sentGain_ = gain;
      }
      mixer_->SetPan(voice_, (*system_)->Pan(*this));
      if (IsPositional()) SendFrequency();
      // The distance filter follows the listener; the shared calculator recomputes only for a
      // distance more than 1 m from the one it last computed.
      if (BaseAudioFilterEx* filter = SharedAudioFilter(FilterKind()); filter && IsPositional()) {
        if (filter->Compute(filter_, (Position() - (*system_)->ListenerPosition()).Size(), false)) SendFilter();
      }
    }
  }
  // Without a voice the parameters just stay in `filter_`; Unpark and StartQueued send them to the
  // next voice.
  void SendFilter() {
    if (voice_) {
      mixer_->SetFilter(voice_, filter_.enabled, filter_.type == FilterParameters::kBandPass, filter_.frequency,
                        filter_.oneOverQ);
    }
  }

private:
  // Frames a second, or 0 for a wave without data, which the callers take as no sound.
  double Rate() const { return IsStreamed() ? format_.samplesPerSec : data_ ? data_->rate : 0.0; }
  // The frames of the sound.
  double Frames() const {
    // The byte size is divided as whole numbers, so an incomplete frame at the end is not counted.
    if (IsStreamed()) return format_.blockAlign ? static_cast<double>(dataSize_ / format_.blockAlign) : 0.0;
    return data_ ? static_cast<double>(data_->samples.size()) : 0.0;
  }
  // A voice from frame `at` (negative: after a wait of that many frames), or 0.
  int StartVoice(double at) {
    if (!IsStreamed()) {
      const int voice = mixer_->Play(data_, sentGain_, Frequency(), IsLooped(), tag_);
      if (voice && at != 0.0) mixer_->Skip(voice, std::llround(at));
      return voice;
    }
    if (Frames() <= 0.0 || Rate() <= 0.0) return 0;
    const int voice = mixer_->PlayQueued(static_cast<int>(format_.samplesPerSec), sentGain_, Frequency(), tag_);
    if (!voice) return 0;
    // Turns waiting frames back into seconds: -22050 at 44100 a second and frequency 1 is a delay
    // of 0.5.
    if (at < 0.0) mixer_->SetStartDelay(voice, static_cast<float>(-at / Rate() / Frequency()));
    startFrame_ = std::max(at, 0.0);
    // Truncating to a whole frame before multiplying keeps the read on a frame boundary; otherwise
    // channels or the bytes of a sample would be swapped. Frame 1000 of a 4-byte format is byte
    // 4000.
    readPosition_ = static_cast<int64_t>(startFrame_) * format_.blockAlign;
    streamDone_ = false;
    // Set here and not just by the caller, because Fill does nothing while `voice_` is 0.
    voice_ = voice;
    Fill(plan_.firstFillChunks);
    return voice;
  }
  // Where the voice is in the sound, in frames (negative while it waits).
  double PlayedFrames() const {
    if (!IsStreamed() || mixer_->Waiting(voice_)) return mixer_->Position(voice_);
    // The mixer counts what a queued voice has played since it started, so the starting frame is
    // added. Looped, the sum wraps: start 90000 plus 15000 played in a sound of 100000 frames is
    // frame 5000.
    const double at = startFrame_ + mixer_->SamplesPlayed(voice_);
    if (!IsLooped()) return std::min(at, Frames());
    return Frames() > 0.0 ? std::fmod(at, Frames()) : 0.0;
  }
  // Reads up to `most` chunks into the free part of the ring, mixes each down to mono and submits
  // it. Does nothing for a held sound, without a voice, or after the last chunk.
  void Fill(int most) {
    if (!IsStreamed() || !voice_ || streamDone_) return;
    const int room = plan_.buffers - static_cast<int>(mixer_->BuffersQueued(voice_));
    std::vector<uint8_t> bytes(StreamingPlan::kChunkBytes);
    const size_t block = format_.blockAlign ? format_.blockAlign : 1;
    for (int i = 0; i < std::min(room, most) && !streamDone_; i++) {
      int size = StreamingPlan::kChunkBytes;
      bool last = false;
      if (IsLooped()) {
        if (readPosition_ >= dataSize_) readPosition_ %= std::max(dataSize_, 1);
        stream_->GetDataLooped(bytes.data(), static_cast<int>(readPosition_), size);
        // A looped chunk is always full, running over the end into the start, and the position
        // wraps with it. With 40000 bytes, a read at 32768 leaves the next one at 9152. The max
        // keeps an empty sound from dividing by zero.
        readPosition_ = (readPosition_ + size) % std::max(dataSize_, 1);
      } else {
        // The rest of the data may be less than a chunk: 40000 bytes are read as 16384, 16384 and
        // 7232, the third marked as last.
        size = static_cast<int>(std::min<int64_t>(size, dataSize_ - readPosition_));
        if (size <= 0) {
          // Started at the very end, nothing is left to read, yet an empty chunk still goes out
          // marked as last, so that the voice is told its sound is over.
          size = 0;
        } else {
          stream_->GetDataClipped(bytes.data(), static_cast<int>(readPosition_), size);
        }
        readPosition_ += size;
        last = readPosition_ >= dataSize_;
      }
      auto chunk = std::make_shared<PcmData>();
      chunk->rate = static_cast<int>(format_.samplesPerSec);
      // Cuts the bytes to whole frames before mixing down.
      MixDownToMono(bytes.data(), static_cast<size_t>(size) / block * block, format_, &chunk->samples);
      mixer_->Submit(voice_, std::move(chunk), last);
      chunksRead_++;
      streamDone_ = last;
    }
  }
  // Lets the voice go, keeping the place in the sound.
  void Park() {
    parkedAt_ = PlayedFrames();
    parkedEnded_ = !mixer_->Playing(voice_);
    mixer_->Stop(voice_);
    voice_ = 0;
    parked_ = true;
  }
  // A voice again at the kept place.
  void Unpark() {
    parked_ = false;
    SoundSystemXA2& system = **system_;
    sentGain_ = system.Gain(*this) * system.KindGain(Kind()) * Occlusion() * Accomodation();
    voice_ = StartVoice(parkedAt_);
    if (!voice_) return;
    mixer_->SetPan(voice_, system.Pan(*this));
    SendFrequency();
    SendFilter();
  }

  // Whether this wave alone is over, its followers aside. Parked, the answer is the one kept by
  // Park or MoveParked. A wave with neither voice nor kept place, such as one still queued, is not
  // over by this test.
  bool OwnEnded() const {
    if (AbstractWave::IsTerminated()) return true;
    if (parked_) return parkedEnded_;
    return voice_ != 0 && !mixer_->Playing(voice_);
  }
  // Moves the kept place as the mixer moves a voice: out of a wait to the first sample, past the
  // end round a loop or to the end.
  void MoveParked(double samples) {
    const double length = Frames();
    const bool before = parkedAt_ < 0.0;
    parkedAt_ += samples;
    if (parkedAt_ < 0.0) return;
    // Leaving a wait lands on the first sample and drops the rest of the move: -1000 moved by 5000
    // gives 0, not 4000.
    if (before) parkedAt_ = 0.0;
    if (parkedAt_ >= length) {
      if (IsLooped() && length > 0.0) {
        parkedAt_ = std::fmod(parkedAt_, length);
      } else {
        parkedAt_ = length;
        parkedEnded_ = true;
      }
    }
  }
  // Called by the wave ahead when it has ended. The mark is cleared first, so that the wave is an
  // ordinary one from here on even if it has no data to play.
  void StartQueued() {
    queued_ = false;
    if ((!data_ && !IsStreamed()) || AbstractWave::IsTerminated() || !*system_) return;
    SoundSystemXA2& system = **system_;
    sentGain_ = system.Gain(*this) * system.KindGain(Kind()) * Occlusion();
    voice_ = StartVoice(0.0);
    if (voice_) mixer_->SetPan(voice_, system.Pan(*this));
    SendFilter();
  }

  // The cell shared with the system: the pointer in it becomes null when the system is destroyed,
  // so it is tested before use by code that may run later.
  std::shared_ptr<SoundSystemXA2*> system_;
  // Shared so that a voice can be stopped after the system is gone.
  std::shared_ptr<SoundMixer> mixer_;
  std::shared_ptr<const PcmData> data_;
  // Streamed: the stream, its format and decoded size, the plan of its ring, the byte where the
  // next chunk is read, the frame the voice started at, whether the last chunk was read.
  Ref<WaveStream> stream_;
  WaveFormat format_;
  int dataSize_ = 0;
  StreamingPlan plan_;
  int64_t readPosition_ = 0;
  double startFrame_ = 0.0;
  bool streamDone_ = false;
  int chunksRead_ = 0;
  Ref<AbstractWave> next_;  // the wave queued behind this one
  int tag_ = 0;
  int voice_ = 0;
  float sentGain_ = 0.0f;  // the gain last sent to the voice
  float length_ = 0.0f;
  FilterParameters filter_;
  double parkedAt_ = 0.0;    // unloaded: the place in the data (negative: the wait left)
  bool parked_ = false;      // unloaded while it had a voice
  bool parkedEnded_ = false;  // unloaded at or moved to its end
  bool queued_ = false;      // waits behind another wave
  bool handedOver_ = false;  // the next wave was started
};

// What a decoder wave and the mixer share: the queued blocks (mono, at the stream's rate), the
// play state and the frames played, under one lock, since the decoder's thread feeds it while
// the main thread mixes it.
class SoundSystemXA2::DecoderStream : public PcmStream {
public:
  // At most this many blocks wait to be played; a further Submit is refused until one has.
  static constexpr size_t kMaxBlocks = 4;

  // Accepted once; a second call, or a format outside 1..8 channels and 1..192000 frames a second,
  // changes nothing and returns false.
  bool Init(int channels, int rate) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (rate_ > 0 || channels < 1 || channels > 8 || rate < 1 || rate > 192000) return false;
    channels_ = channels;
    rate_ = rate;
    return true;
  }
  // Takes a block while the stream plays or a start is pending, so Pause(false) or Resume has to
  // come before the first block. The samples are copied, and the caller may reuse its buffer.
  bool Submit(const int16_t* samples, int bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (rate_ <= 0 || !samples || bytes <= 0 || (!playing_ && !startPending_) || queue_.size() >= kMaxBlocks) {
      return false;
    }
    // Two bytes a sample for each channel: 4096 bytes of stereo are 1024 frames. An incomplete
    // frame at the end is dropped.
    const size_t frames = static_cast<size_t>(bytes) / (2u * static_cast<size_t>(channels_));
    if (frames == 0) return false;
    std::vector<int16_t> block(frames);
    for (size_t f = 0; f < frames; f++) {
      int32_t sum = 0;
      for (int c = 0; c < channels_; c++) sum += samples[f * static_cast<size_t>(channels_) + static_cast<size_t>(c)];
      // The channels are averaged, 1000 and -400 giving 300. Eight 16-bit samples at most are
      // summed, which cannot overflow 32 bits.
      block[f] = static_cast<int16_t>(sum / channels_);
    }
    queue_.push_back(std::move(block));
    // A pending start takes effect with the first block accepted, so playback does not begin on an
    // empty queue.
    if (startPending_) {
      startPending_ = false;
      playing_ = true;
    }
    return true;
  }
  // Counted in frames at the stream's own rate, not the mixer's: finished blocks plus the place in
  // the front one.
  int64_t SamplesPlayed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return played_ + (queue_.empty() ? 0 : static_cast<int64_t>(position_));
  }
  bool QueueEmpty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.empty();
  }
  // `stop` halts mixing at once but keeps the queue and the place. Passing false does not start
  // playing yet; it arms the start for the next Submit.
  void Pause(bool stop) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop) {
      playing_ = false;
    } else {
      startPending_ = true;
    }
  }
  // Unlike Pause(false), plays the blocks still queued at once.
  void Resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    startPending_ = true;
    playing_ = true;
  }
  // Also withdraws a pending start, so further blocks are refused until Pause(false) or Resume.
  // Blocks already queued stay.
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = false;
    startPending_ = false;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    queue_.clear();
  }

  // Adds up to `count` samples to the accumulator and returns how many were added, fewer when the
  // queue runs dry. The rate is converted by stepping through the block and taking the sample at
  // the whole part of the position: 22050 into 44100 steps by 0.5, so each sample is used twice.
  size_t MixInto(int32_t* accumulator, size_t count, int rate) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!playing_ || rate_ <= 0 || rate <= 0) return 0;
    const double step = static_cast<double>(rate_) / rate;
    size_t i = 0;
    while (i < count && !queue_.empty()) {
      const std::vector<int16_t>& block = queue_.front();
      const size_t at = static_cast<size_t>(position_);
      if (at >= block.size()) {
        // The fraction past the end is carried into the next block; resetting to 0 would shift the
        // timing at every block border.
        position_ -= static_cast<double>(block.size());
        played_ += static_cast<int64_t>(block.size());
        queue_.pop_front();
        continue;
      }
      accumulator[i++] += block[at];
      position_ += step;
    }
    // A block played to its end is done at once, so that the queue reads empty when all was played.
    if (!queue_.empty() && static_cast<size_t>(position_) >= queue_.front().size()) {
      position_ -= static_cast<double>(queue_.front().size());
      played_ += static_cast<int64_t>(queue_.front().size());
      queue_.pop_front();
    }
    if (queue_.empty()) position_ = 0.0;
    return i;
  }
  // An empty queue is not the end, as the decoder may just be late; the stream ends when its
  // handle closes it.
  bool Ended() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
  }

private:
  mutable std::mutex mutex_;
  std::deque<std::vector<int16_t>> queue_;
  double position_ = 0.0;  // in the front block, in frames
  int64_t played_ = 0;     // frames of the blocks already played
  int channels_ = 0;
  int rate_ = 0;
  bool playing_ = false;
  bool startPending_ = false;
  bool closed_ = false;
};

// The decoder's handle of its stream; letting it go ends the voice at the next mix.
class SoundSystemXA2::DecoderWave : public AbstractDecoderWave {
public:
  explicit DecoderWave(std::shared_ptr<DecoderStream> stream) : stream_(std::move(stream)) {}
  ~DecoderWave() override { stream_->Close(); }
  bool Init(int channels, int rate) override { return stream_->Init(channels, rate); }
  bool Submit(const int16_t* samples, int bytes) override { return stream_->Submit(samples, bytes); }
  int64_t GetSamplesPlayed() override { return stream_->SamplesPlayed(); }
  bool IsQueueEmpty() override { return stream_->QueueEmpty(); }
  void Pause(bool stop) override { stream_->Pause(stop); }
  void Resume() override { stream_->Resume(); }
  void Stop() override { stream_->Stop(); }

private:
  std::shared_ptr<DecoderStream> stream_;
};

namespace {

// The default reader. Returns false for a file that does not open, is empty, is over the limit or
// is read short; the limit also keeps the size within the 32 bits that Read takes.
bool ReadFromBanks(const char* name, std::vector<uint8_t>* bytes) {
  QIFStreamB in;
  in.OpenBankOrFile(name);
  if (in.fail()) return false;
  const int64_t size = in.GetDataSize();
  // Sample files of the game are short; a file over 64 MiB is not a sound we mix.
  if (size <= 0 || size > (int64_t{64} << 20)) return false;
  bytes->resize(static_cast<size_t>(size));
  return in.Read(bytes->data(), static_cast<uint32_t>(size)) == static_cast<uint32_t>(size) && !in.fail();
}

}  // namespace

// A missing sink or reader is replaced by the null sink or the bank reader, so the rest of the
// code never tests for them. A null sink passed in counts as no device too.
SoundSystemXA2::SoundSystemXA2(std::unique_ptr<SoundSink> sink, FileReader reader,
                               std::unique_ptr<SoundCapture> capture)
    : self_(std::make_shared<SoundSystemXA2*>(this)),
      mixer_(std::make_shared<SoundMixer>(kMixRate, kMixChannels)),
      sink_(sink ? std::move(sink) : std::make_unique<NullSink>()),
      reader_(reader ? std::move(reader) : FileReader(ReadFromBanks)),
      hasDevice_(dynamic_cast<NullSink*>(sink_.get()) == nullptr),
      capture_(std::move(capture)),
      clock_([] { return std::chrono::steady_clock::now(); }) {
  UpdateGains();
}

// Without `devices`, or when no output opens, the sink stays null and the constructor puts the
// null sink in its place.
std::unique_ptr<SoundSystemXA2> SoundSystemXA2::Create(SoundOutputDevices* devices, FileReader reader,
                                                       std::unique_ptr<SoundCapture> capture) {
  SoundOutputChoice output;
  std::unique_ptr<SoundSink> sink;
  if (devices) sink = OpenSoundOutput(*devices, kMixRate, kMixChannels, &output);
  auto system = std::make_unique<SoundSystemXA2>(std::move(sink), std::move(reader), std::move(capture));
  system->output_ = output;
  return system;
}

void SoundSystemXA2::StartVoNRecordingTest(float seconds) {
  if (!capture_) capture_ = SdlCapture();
  const auto now = clock_();
  // The end is set to now beforehand: if the device does not open, the next pump finds the test
  // over and, with no peaks, leaves the threshold as it was.
  recordEnd_ = now;
  peaks_.clear();
  if (!capture_->IsOpen() && !capture_->Open(kRecordRate, kRecordChunk)) {
    LogMessage("Recording audio device initialization failed.");
  } else {
    peaks_.reserve(static_cast<size_t>(kRecordRate / kRecordChunk) *
                   static_cast<size_t>(std::max(0L, std::lround(seconds))) * 4u);
    capture_->Start();
    recordEnd_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(std::max(seconds, 0.0f)));
  }
  recording_ = true;
  // The answer until a measurement replaces it, and the final one when nothing was recorded.
  measuredVonRecThreshold_ = vonRecThreshold_;
}

void SoundSystemXA2::StopVoNRecordingTest() {
  if (capture_) capture_->Stop();
  recording_ = false;
}

// Stops a running preview first, then arms all three stages. No wave is made here; Commit does
// that through RunPreview once the 10 ms have passed.
void SoundSystemXA2::StartPreview() {
  TerminatePreview();
  previewArmed_ = true;
  std::fill(previewStages_, previewStages_ + 3, true);
  previewStart_ = clock_() + std::chrono::milliseconds(10);
}

void SoundSystemXA2::TerminatePreview() {
  for (Ref<AbstractWave>& wave : previewWaves_) {
    if (wave.NotNull()) wave->Stop();
    wave = Ref<AbstractWave>();
  }
  previewArmed_ = false;
}

// Makes the wave of stage 0 (speech), 1 (effect) or 2 (music) from its config entry, or returns
// null when the entry is absent, unreadable or names no file.
Ref<AbstractWave> SoundSystemXA2::CreatePreviewWave(int stage) {
  static const char* const kStages[3] = {"speech", "effect", "music"};
  const ParamEntryPtr preview = MainConfig() >> "CfgSFX" >> "Preview";
  if (preview.IsNull() || preview->IsError() || !preview->IsClass()) return Ref<AbstractWave>();
  const ParamEntryPtr entry = preview->FindEntry(kStages[stage]);
  SoundPars pars;
  if (entry.IsNull() || !ReadSoundPars(*entry, pars) || pars.name.IsEmpty()) return Ref<AbstractWave>();
  Ref<AbstractWave> wave;
  if (stage == 1) {
    // Straight ahead at 100 m, at rest; heard as loud as its volume within 1 m would be.
    constexpr float kAhead = 100.0f;
    const Vector3 at = ListenerPosition() + ListenerDirection() * kAhead;
    // The factor of 100 * 100 makes up for the distance: a configured volume of 1 is passed as
    // 10000.
    wave = CreateWave(pars.name.CStr(), at, Vector3(), pars.vol * kAhead * kAhead, pars.freq, 1000.0f, false, true);
  } else {
    const float volume = stage == 2 ? pars.vol * 0.5f : pars.vol;
    wave = CreateWave(pars.name.CStr(), Vector3(), Vector3(), volume, pars.freq, pars.distance, false, false);
  }
  if (wave.IsNull()) return wave;
  // Gives each stage the kind whose volume setting it demonstrates in KindGain: 3 is speech, 0
  // effects, 2 music.
  wave->SetKind(stage == 0 ? 3 : stage == 1 ? 0 : 2, 0.0f);
  wave->SetPreview(true);
  wave->EnableAccomodation(false);
  return wave;
}

// Runs at every Commit while the preview is armed. A stage begins once the wave of the stage
// before it exists and has ended, and a wave already made is not made again.
void SoundSystemXA2::RunPreview() {
  for (Ref<AbstractWave>& wave : previewWaves_) {
    if (wave.NotNull()) wave->Play();
  }
  auto passed = [this](int stage) { return previewWaves_[stage].NotNull() && previewWaves_[stage]->IsTerminated(); };
  for (int stage = 0; stage < 3; stage++) {
    if (!previewStages_[stage] || previewWaves_[stage].NotNull() || (stage > 0 && !passed(stage - 1))) continue;
    previewWaves_[stage] = CreatePreviewWave(stage);
    // A stage whose wave cannot be made is struck off, so that it is not tried again at every
    // Commit.
    if (previewWaves_[stage].IsNull()) previewStages_[stage] = false;
  }
  // The preview is over after the music, or after the effect when the music could not be made.
  if (passed(2) || (!previewStages_[2] && passed(1))) TerminatePreview();
}

// While the time runs, notes the loudest sample of each chunk, at most four chunks a call so that
// a backlog does not hold up Commit. Afterwards it stops the capture and sets the threshold.
void SoundSystemXA2::PumpRecordingTest(std::chrono::steady_clock::time_point now) {
  if (now < recordEnd_) {
    if (capture_->PendingSamples() == 0) return;
    int16_t chunk[kRecordChunk];
    for (int i = 0; i < 4; i++) {
      const size_t read = capture_->ReadChunk(chunk, kRecordChunk);
      if (read == 0) break;
      int32_t peak = 0;
      // Widened before abs, since 32768, the size of the lowest 16-bit sample, does not fit in 16
      // bits.
      for (size_t s = 0; s < read; s++) peak = std::max(peak, std::abs(static_cast<int32_t>(chunk[s])));
      peaks_.push_back(peak);
    }
    return;
  }
  StopVoNRecordingTest();
  if (!peaks_.empty()) {
    std::sort(peaks_.begin(), peaks_.end(), std::greater<int32_t>());
    // The middle of the sorted peaks, so that a few loud knocks do not raise the result. Peaks of
    // 8000, 3000 and 1000 give 3000 / 32768, about 0.092.
    measuredVonRecThreshold_ = static_cast<float>(peaks_[peaks_.size() / 2]) / 32768.0f;
  }
  peaks_.clear();
}

SoundSystemXA2::~SoundSystemXA2() {
  // Goes first, while the cell still points here, so that preview waves let go now can leave the
  // list. Waves held elsewhere find null afterwards.
  TerminatePreview();
  *self_ = nullptr;
}

std::vector<std::string> SoundSystemXA2::CachedFiles() const {
  std::vector<std::string> names;
  for (const auto& entry : cache_) names.push_back(entry.first);
  return names;
}

// Seconds of the sound at its normal speed: 352800 bytes of 4-byte frames at 44100 a second last
// 2. The file is read anew, past the cache, and a failure is logged and answered with 1 second.
float SoundSystemXA2::GetWaveDuration(const char* name) {
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  const Ref<WaveStream> stream =
      name && *name && reader_(name, bytes.get()) ? OpenWaveStream(name, std::move(bytes)) : Ref<WaveStream>();
  if (stream.IsNull()) {
    LogMessage("Cannot find a sound file %s", name ? name : "");
    return 1.0f;
  }
  WaveFormat format;
  stream->GetFormat(format);
  if (format.blockAlign == 0 || format.samplesPerSec == 0) {
    LogMessage("Bad header in file %s", name);
    return 1.0f;
  }
  return static_cast<float>(stream->GetUncompressedSize()) / format.blockAlign / static_cast<float>(format.samplesPerSec);
}

// The sine-like share of the offset that lies along the listener's right: 3 m to the right and 4 m
// ahead give 3 / 5 = 0.6. The result runs from -1 (left) to 1 (right).
float SoundSystemXA2::Pan(const AbstractWave& wave) const {
  if (!wave.IsPositional()) return 0.0f;
  const Vector3 offset = wave.Position() - ListenerPosition();
  const float distance = offset.Size();
  const Vector3 right = ListenerUp().CrossProduct(ListenerDirection());
  const float across = right.Size();
  // A wave at the listener's place, or up and direction in one line, gives no side, so it is
  // centred. The negated tests catch NaN as well.
  if (!(distance > 1e-3f) || !(across > 1e-6f)) return 0.0f;
  return std::clamp(offset.DotProduct(right) / (distance * across), -1.0f, 1.0f);
}

float SoundSystemXA2::Doppler(const AbstractWave& wave) const {
  if (!wave.IsPositional()) return 1.0f;
  const Vector3 toListener = ListenerPosition() - wave.Position();
  const float distance = toListener.Size();
  if (!(distance > 1e-3f)) return 1.0f;
  // The speeds along the line from the wave to the listener, each short of the speed of sound.
  const float most = kSpeedOfSound * 0.99f;
  // Positive when the listener moves away from the wave, which lowers the pitch; the wave's own
  // speed below is positive when it approaches, which raises it. Approaching at a tenth of the
  // speed of sound gives 1 / 0.9, about 1.11.
  const float listener = std::min(ListenerVelocity().DotProduct(toListener) / distance, most);
  const float emitter = std::min(wave.Speed().DotProduct(toListener) / distance, most);
  const float factor = (kSpeedOfSound - listener) / (kSpeedOfSound - emitter);
  return std::isfinite(factor) ? factor : 1.0f;
}

// Kinds 1 and 3 follow the speech volume, 2 the music volume, the rest the effects volume. Music
// is not scaled by a submix.
float SoundSystemXA2::KindGain(int kind) const {
  if (kind == 1 || kind == 3) return speechGain_ * SubmixVolume(kind);
  if (kind == 2) return musicGain_;
  return effectsGain_ * SubmixVolume(kind);
}

// Kinds 0, 1 and 3 are compared with the values last applied, so the waves are touched just when
// one changed or `force` is set. Kind 2 is left out because KindGain gives it no submix factor.
void SoundSystemXA2::UpdateSubmixVolumes(float deltaT, bool force) {
  const float now[3] = {SubmixVolume(0), SubmixVolume(1), SubmixVolume(3)};
  if (!force && std::equal(now, now + 3, appliedSubmix_)) return;
  std::copy(now, now + 3, appliedSubmix_);
  for (Wave* wave : waves_) wave->UpdateGain();
}

// Turns the volume settings into gains at 0.15 a step, so a setting of 5 gives 0.75. The gains
// must be stored before the waves are updated, since these read them through KindGain.
void SoundSystemXA2::UpdateGains() {
  effectsGain_ = waveVolume_ * 0.1f * 1.5f;
  speechGain_ = speechVolume_ * 0.15f;
  musicGain_ = cdVolume_ * 0.15f;
  vonGain_ = vonVolume_ * 0.15f;
  for (Wave* wave : waves_) wave->UpdateGain();
}

void SoundSystemXA2::SetCDVolume(float volume) {
  cdVolume_ = volume;
  UpdateGains();
}
void SoundSystemXA2::SetWaveVolume(float volume) {
  waveVolume_ = volume;
  UpdateGains();
}
void SoundSystemXA2::SetSpeechVolume(float volume) {
  speechVolume_ = volume;
  UpdateGains();
}
void SoundSystemXA2::SetVoNVolume(float volume) {
  vonVolume_ = volume;
  UpdateGains();
}
// A threshold set by hand also replaces the measured one.
void SoundSystemXA2::SetVoNRecThreshold(float threshold) {
  vonRecThreshold_ = threshold;
  measuredVonRecThreshold_ = threshold;
}
void SoundSystemXA2::SetMaxSamplesPlayed(int count) {
  maxSamplesPlayed_ = std::clamp(count, GetMinMaxSamplesPlayed(), GetMaxMaxSamplesPlayed());
}

void SoundSystemXA2::LoadConfig(const ParamEntry& config) {
  const ParamEntryPtr cd = config.FindEntry("volumeCD");
  const ParamEntryPtr fx = config.FindEntry("volumeFX");
  const ParamEntryPtr speech = config.FindEntry("volumeSpeech");
  const ParamEntryPtr von = config.FindEntry("volumeVoN");
  // The four volumes count as one set: if one is absent, all four take their defaults. The two
  // settings after them fall back on their own.
  const bool all = cd.NotNull() && fx.NotNull() && speech.NotNull() && von.NotNull();
  SetCDVolume(all ? cd->GetFloat() : GetDefaultCDVolume());
  SetWaveVolume(all ? fx->GetFloat() : GetDefaultWaveVolume());
  SetSpeechVolume(all ? speech->GetFloat() : GetDefaultSpeechVolume());
  SetVoNVolume(all ? von->GetFloat() : GetDefaultVoNVolume());
  const ParamEntryPtr samples = config.FindEntry("maxSamplesPlayed");
  SetMaxSamplesPlayed(samples.NotNull() ? samples->GetInt() : GetDefaultMaxSamplesPlayed());
  const ParamEntryPtr threshold = config.FindEntry("vonRecThreshold");
  SetVoNRecThreshold(threshold.NotNull() ? threshold->GetFloat() : GetDefaultVoNRecThreshold());
}

void SoundSystemXA2::SaveConfig(ParamEntry& config) const {
  config.Add("volumeCD", GetCDVolume());
  config.Add("volumeFX", GetWaveVolume());
  config.Add("volumeSpeech", GetSpeechVolume());
  config.Add("volumeVoN", GetVoNVolume());
  config.Add("maxSamplesPlayed", GetMaxSamplesPlayed());
  config.Add("vonRecThreshold", GetVoNRecThreshold());
}

// A wave without a position plays at its plain volume, not capped; the loudness of a positional
// one is capped at 1.
float SoundSystemXA2::Gain(const AbstractWave& wave) const {
  if (!wave.IsPositional()) return wave.Volume();
  return std::min(1.0f, GetLoudness(wave.Kind(), wave.Position(), wave.Volume()));
}

namespace {
constexpr int kMostDecodedBytes = 128 << 20;
}  // namespace

// Decodes a whole stream to 16-bit mono. On refusal `out` is untouched and `why`, which may be
// null, gets the reason. A stream without data succeeds with no samples.
bool DecodeToMono(WaveStream& stream, PcmData* out, std::string* why) {
  auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  WaveFormat format;
  stream.GetFormat(format);
  if (format.formatTag != 1) return refuse("only PCM waves are read");
  if (format.channels != 1 && format.channels != 2) return refuse("only mono and stereo are read");
  if (format.bitsPerSample != 8 && format.bitsPerSample != 16) return refuse("only 8-bit and 16-bit PCM is read");
  if (format.samplesPerSec == 0 || format.samplesPerSec > 192000) return refuse("a sample rate out of range");
  const int total = stream.GetUncompressedSize();
  // Sounds are held whole: a stream that claims more (a bad ".ogg" header can) is not one.
  if (total > kMostDecodedBytes) return refuse("longer than a sound held whole");
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(total, 0)));
  stream.GetDataClipped(bytes.data(), 0, static_cast<int>(bytes.size()));
  out->rate = static_cast<int>(format.samplesPerSec);
  MixDownToMono(bytes.data(), bytes.size(), format, &out->samples);
  return true;
}

// Averages the channels of each frame into one 16-bit sample. Bytes past the last whole frame are
// ignored, and a format with a frame size of 0 gives no samples, which also avoids dividing by
// zero channels.
void MixDownToMono(const uint8_t* bytes, size_t size, const WaveFormat& format, std::vector<int16_t>* out) {
  const size_t frame = static_cast<size_t>(format.channels) * (format.bitsPerSample / 8u);
  out->resize(frame ? size / frame : 0);
  const uint8_t* s = bytes;
  for (size_t i = 0; i < out->size(); i++, s += frame) {
    int v = 0;
    for (size_t c = 0; c < format.channels; c++) {
      // 16-bit samples are little-endian and signed. 8-bit ones are unsigned around 128, so 0
      // becomes -32768, 128 silence and 255 becomes 32512.
      v += format.bitsPerSample == 16 ? static_cast<int16_t>(s[2 * c] | s[2 * c + 1] << 8) : (s[c] - 128) * 256;
    }
    (*out)[i] = static_cast<int16_t>(v / format.channels);
  }
}

// Returns samples, a stream, or neither when the file cannot be played. The cache is ordered by
// last use: a hit moves to the front, and the back is dropped when it is full.
SoundSystemXA2::Sound SoundSystemXA2::Load(const std::string& name, bool looped) {
  for (auto at = cache_.begin(); at != cache_.end(); ++at) {
    if (at->first != name) continue;
    auto entry = std::move(*at);
    cache_.erase(at);
    cache_.push_front(std::move(entry));
    return Sound{cache_.front().second, Ref<WaveStream>()};
  }
  std::shared_ptr<const PcmData> result;
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  const Ref<WaveStream> stream =
      reader_(name.c_str(), bytes.get()) ? OpenWaveStream(name.c_str(), std::move(bytes)) : Ref<WaveStream>();
  WaveFormat format;
  if (stream.NotNull()) stream->GetFormat(format);
  if (stream.IsNull()) {
    if (!name.empty()) LogMessage("Cannot load sound '%s'", name.c_str());
  } else if (format.formatTag != 1) {
    LogMessage("Error: %s is corrupted", name.c_str());
  } else if (format.channels != 1 && format.channels != 2) {
    LogMessage("Error: sample %s has unsupported channels count: %d", name.c_str(), static_cast<int>(format.channels));
  } else {
    if (stream->GetUncompressedSize() == 0) LogMessage("Warning: %s has ZERO data size", name.c_str());
    // A format that fails these checks is not streamed but goes on to DecodeToMono, which logs why
    // it is refused. A streamed sound is not cached, so each wave opens a stream of its own.
    if ((format.bitsPerSample == 8 || format.bitsPerSample == 16) && format.blockAlign != 0 &&
        format.samplesPerSec > 0 && format.samplesPerSec <= 192000 && stream->ShouldStream(looped)) {
      return Sound{std::shared_ptr<const PcmData>(), stream};
    }
    auto data = std::make_shared<PcmData>();
    std::string why;
    if (DecodeToMono(*stream, data.get(), &why)) {
      result = std::move(data);
    } else {
      LogMessage("Sound %s not played: %s", name.c_str(), why.c_str());
    }
  }
  while (cache_.size() >= kCacheSize) cache_.pop_back();
  // A failure is stored as null as well, so a bad file is not read and logged again for each wave
  // while its entry lasts.
  cache_.emplace_front(name, result);
  return Sound{result, Ref<WaveStream>()};
}

// Fills `plan` and `chunksRead`, either of which may be null, just when the wave is a streamed one
// of this system's type.
bool SoundSystemXA2::IsStreamed(const AbstractWave& wave, StreamingPlan* plan, int* chunksRead) {
  const auto* own = dynamic_cast<const Wave*>(&wave);
  if (!own || !own->IsStreamed()) return false;
  if (plan) *plan = own->Plan();
  if (chunksRead) *chunksRead = own->ChunksRead();
  return true;
}

int SoundSystemXA2::TagOf(const std::string& name) {
  // Numbers run from 1 in order of first use, and a known name keeps its own since emplace does
  // not replace it. 0 is left for the empty wave.
  auto [at, added] = tags_.emplace(name, static_cast<int>(tags_.size()) + 1);
  return at->second;
}

// Always returns a wave, even for a null name or a file that cannot be loaded; such a wave has no
// data and no voice.
Ref<AbstractWave> SoundSystemXA2::CreateWave(const char* name, const Vector3& position, const Vector3& speed,
                                                float volume, float frequency, float distance, bool looped,
                                                bool positional) {
  const std::string file = name ? name : "";
  Sound sound = Load(file, looped);
  return Ref<AbstractWave>(new Wave(*this, std::move(sound.data), std::move(sound.stream), TagOf(file), file.c_str(),
                                    position, speed, volume, frequency, distance, looped, positional));
}

Ref<AbstractWave> SoundSystemXA2::CreateEmptyWave(float seconds) {
  // One silent sample at 1000 a second, after a delay of the duration.
  static const auto kSilence = std::make_shared<const PcmData>(PcmData{1000, {0}});
  Ref<AbstractWave> wave(new Wave(*this, kSilence, Ref<WaveStream>(), 0, "", Vector3(), Vector3(), 1.0f, 1.0f, 1.0f, false, false));
  // Skipping backwards from the start makes the wait: 2.5 seconds become -2500 frames. It works
  // the same when the wave was parked at once because the program is inactive.
  wave->Skip(-std::max(seconds, 0.0f));
  return wave;
}

void SoundSystemXA2::Activate(bool active) {
  if (active == active_) return;
  // Set before the loop, because Resume goes through Play, which starts nothing while this is
  // false.
  active_ = active;
  for (Wave* wave : waves_) {
    if (active) {
      wave->Resume();
    } else {
      wave->Suspend();
    }
  }
}

Ref<SoundMixGroup> SoundSystemXA2::CreateSubmix() { return Ref<SoundMixGroup>(new XA2Submix(self_)); }

// Does not touch the mixer or the tags, just the locked list; the stream is handed to the mixer at
// the next Commit or MixFor.
Ref<AbstractDecoderWave> SoundSystemXA2::CreateDecoderWave() {
  auto stream = std::make_shared<DecoderStream>();
  {
    std::lock_guard<std::mutex> lock(pendingLock_);
    pendingStreams_.push_back(stream);
  }
  return Ref<AbstractDecoderWave>(new DecoderWave(std::move(stream)));
}

void SoundSystemXA2::TakeDecoderStreams() {
  std::vector<std::shared_ptr<DecoderStream>> made;
  {
    std::lock_guard<std::mutex> lock(pendingLock_);
    // The list is swapped out under the lock and worked off outside it, so a thread making a
    // decoder wave waits no longer than the swap.
    made.swap(pendingStreams_);
  }
  if (made.empty()) return;
  const int tag = TagOf(kDecoderTally);
  for (std::shared_ptr<DecoderStream>& stream : made) mixer_->PlayStream(std::move(stream), tag);
}

void SoundSystemXA2::Mix(size_t samples) {
  mixer_->Mix(samples, *sink_);
  mixed_ += static_cast<int64_t>(samples);
}

// Mixes a given time instead of asking the sink. Unlike Commit it does not refill streamed voices,
// update gains or start queued waves.
void SoundSystemXA2::MixFor(double seconds) {
  TakeDecoderStreams();
  if (!(seconds > 0.0)) return;
  const double samples = seconds * mixer_->Rate() + carry_;
  const double whole = std::floor(samples);
  // The fraction of a sample is kept for the next call; dropping it would make many short calls
  // fall behind the clock. At 44100 a second, 1 ms is 44.1 samples: 44 are mixed and 0.1 is
  // carried.
  carry_ = samples - whole;
  Mix(static_cast<size_t>(whole));
}

// The steps before the mix are in order: waves made by the preview and followers just started
// still get their gain or first chunks, and the rings are topped up, before samples are taken from
// them.
void SoundSystemXA2::Commit() {
  const auto now = std::chrono::steady_clock::now();
  if (recording_) PumpRecordingTest(clock_());
  if (previewArmed_ && clock_() >= previewStart_) RunPreview();
  TakeDecoderStreams();
  // The listener moved: every wave's loudness and side; queued waves follow those that ended.
  for (Wave* wave : waves_) wave->UpdateGain();
  for (size_t i = 0; i < waves_.size(); i++) waves_[i]->StepQueue();
  for (Wave* wave : waves_) wave->Refill();
  // The sink decides how many samples it wants from the time since the last Commit, which is 0 for
  // the first one as there is nothing to measure from.
  Mix(sink_->Due(committed_ ? std::chrono::duration<double>(now - last_).count() : 0.0, mixer_->Rate()));
  committed_ = true;
  last_ = now;
}

int64_t SoundSystemXA2::OutputSamples() const { return mixed_; }

// Files that gave no samples are left out. Decoder streams appear together under their one shared
// name.
std::vector<std::pair<std::string, int64_t>> SoundSystemXA2::SamplesPerFile() const {
  std::vector<std::pair<std::string, int64_t>> result;
  for (const auto& [name, tag] : tags_) {
    const int64_t samples = mixer_->TagSamples(tag);
    if (samples > 0) result.emplace_back(name, samples);
  }
  return result;
}
