#pragma once

// Video textures' decoder: demultiplexes an Ogg file, decodes its first Theora stream into
// 32-bit frames and its first Vorbis stream into 16-bit PCM for an audio output, on a thread
// of its own ("OggThread"). Its bytes come from the main thread through the file's entry in
// TheVideoBuffers (video_buffers.hpp). With sound, the samples the output has played are the
// clock against which frames are shown; without, the video's frame rate is (the wall clock).
//
// Frames are double-buffered, each buffer under its own lock: the decoder writes the buffer
// that is not current and flips the current index inside that lock; CopyFrame reads the
// current one under its lock. The run gate (set = not paused) and the start signal are
// manual-reset events.
//
// The PCM buffer never overflows: before a packet is decoded its free room is checked against
// half the stream's long block size per channel (the most one packet can yield), and every
// copy into it and into the frame buffers is bounded by their sizes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "platform/os/sync.hpp"
#include "platform/os/thread.hpp"

class OggStreamRecord;
class VideoBufferInfo;
namespace platform {
class OggSync;
struct OggPage;
struct OggPacket;
}  // namespace platform

// The user-interface side of a video texture's decoder (the picture controls start, pause and
// loop it and learn when a run ends).
class VideoDecoder : public RefCount {
public:
  // Plays `runs` runs (starts or extends playback).
  virtual void Play(int runs) = 0;
  virtual void SetPaused(bool paused) = 0;
  virtual void Resume() = 0;
  // Prepares a run again after the decoder finished (when it has no video buffer).
  virtual bool Reopen() = 0;
  virtual bool HasVideoBuffer() const = 0;
  // False once for every run that ended since the last poll; true when none did.
  virtual bool PollRunEnded() = 0;
};

// The sound track's output, made by the sound system.
class VideoAudioOutput : public RefCount {
public:
  virtual bool Init(int channels, int rate) = 0;
  // Queues interleaved 16-bit samples (bytes long); false when the queue is full or the
  // output is neither playing nor about to start.
  virtual bool Submit(const int16_t* samples, int bytes) = 0;
  virtual int64_t GetSamplesPlayed() = 0;
  virtual bool IsQueueEmpty() = 0;
  // With stop, stops the voice; else playback starts with the next submitted buffer.
  virtual void Pause(bool stop) = 0;
  virtual void Resume() = 0;
  virtual void Stop() = 0;
};

// Makes the audio output of a video; null (or an unset maker) when there is no sound system,
// and the video plays on the wall clock without sound.
using VideoAudioOutputMaker = Ref<VideoAudioOutput> (*)();
VideoAudioOutputMaker& InstalledVideoAudioOutputMaker();

// Y'CbCr planes (8 bits a sample; chroma at half width and height for 4:2:0).
struct YCbCrPlanes {
  const uint8_t* y = nullptr;
  const uint8_t* cb = nullptr;
  const uint8_t* cr = nullptr;
  int yStride = 0;
  int cbStride = 0;
  int crStride = 0;
  int width = 0;   // of the Y' plane
  int height = 0;  // of the Y' plane
  // Chroma subsampling as shifts of the texel position: 1, 1 for 4:2:0; 1, 0 for 4:2:2; 0, 0
  // for 4:4:4.
  int chromaShiftX = 1;
  int chromaShiftY = 1;
};

// Converts min(height) x min(width) texels to ARGB8888 (alpha 255) with the ITU-R BT.601
// integer coefficients: y = Y' x 298 >> 8; blue = y + ((516 Cb - 70688) >> 8); green = y +
// ((-100 Cb - 208 Cr + 34784) >> 8); red = y + ((409 Cr - 56992) >> 8), each clamped to 0..255.
// Two texels share one chroma pair; the chroma row advances after every odd row.
void ConvertYCbCr420ToArgb(const YCbCrPlanes& planes, uint32_t* destination, int destinationWidth,
                           int destinationHeight, int destinationPitchTexels);
// The same formula for any of Theora's chroma layouts (the planes' shifts): 4:2:0 as above,
// 4:2:2 and 4:4:4 with each texel's own chroma sample.
void ConvertYCbCrToArgb(const YCbCrPlanes& planes, uint32_t* destination, int destinationWidth,
                        int destinationHeight, int destinationPitchTexels);

class OggDecoder : public VideoDecoder {
public:
  static constexpr int kPcmSamples = 131072;
  // The largest frame side: the largest texture the renderer makes.
  static constexpr int kMaxSide = 4096;
  // The decoder thread's stack: Theora and Vorbis decoding need far more than the smallest
  // stack a thread may have.
  static constexpr size_t kThreadStack = 1024 * 1024;

  OggDecoder();
  ~OggDecoder() override;

  // Prepares a run and starts the thread (which waits for Play); the frame size goes to width
  // and height. False (width and height 0, no thread) when the file cannot be opened or has
  // no Theora stream.
  bool Open(const char* name, int& width, int& height);
  void Play(int runs) override;
  void SetPaused(bool paused) override;
  void Resume() override;
  void RequestStop();
  // Requests a stop and waits until the thread has ended.
  void StopThread();
  bool Reopen() override;
  bool HasVideoBuffer() const override { return buffer_.load(std::memory_order_acquire) != nullptr; }
  bool PollRunEnded() override;
  // Copies the latest complete frame (ARGB8888; transparent black before a run's first frame),
  // at most width x height texels, rows pitch bytes apart (width x 4 when 0).
  void CopyFrame(void* destination, int width, int height, int pitch);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool HasAudio() const { return hasAudio_.load(std::memory_order_acquire); }
  bool IsFinished() const { return finished_.load(std::memory_order_acquire); }
  // For tests and diagnostics: frames decoded in the current run, and how often the decoder
  // went back to wait for the audio clock or the wall clock.
  int FramesDecoded() const { return framesDecoded_.load(std::memory_order_acquire); }
  int ClockWaits() const { return clockWaits_.load(std::memory_order_acquire); }
  // The millisecond clock of the wall-clock timing (the platform's tick count by default).
  void SetClock(std::function<uint32_t()> clock) { clock_ = std::move(clock); }

private:
  static uint32_t ThreadMain(void* argument);
  void Loop();
  bool PrepareRun(const std::string& name, int runs);
  bool StartThread();
  // Opening the streams and parsing their headers; force fills the ring on this thread.
  bool OpenStreams(bool force);
  void ParseHeaders(bool force);
  bool ReadPage(platform::OggPage& page, bool force);
  bool ReadPacket(OggStreamRecord* stream, platform::OggPacket& packet);
  // One run; true when it is over, false when stopped.
  bool DecodeRun();
  bool DecodeAudio();
  bool TakeSynthesisedSamples();
  bool SubmitPending();
  void DecodeFrame(const platform::OggPacket& packet);
  bool Restart();
  void ReleaseStreams();
  void CleanUp();
  void SleepMs(int64_t ms);
  // The decoder thread changes the output under outputLock_; the main thread's pause uses it
  // under the lock too.
  void SetOutput(VideoAudioOutput* output);

  std::map<int, Ref<OggStreamRecord>> streams_;
  int64_t granulePosition_ = 0;
  std::unique_ptr<platform::OggSync> sync_;
  OggStreamRecord* video_ = nullptr;
  OggStreamRecord* audio_ = nullptr;
  Ref<VideoAudioOutput> output_;
  platform::CriticalSection outputLock_;
  float frameRate_ = 25.0f;
  uint32_t lastFrameTime_ = 0;
  int width_ = 0;
  int height_ = 0;
  // A frame buffer's texels are made once for the frame size (and kept while it stays); until
  // a frame was decoded into them they hold none and read as black.
  struct FrameBuffer {
    std::unique_ptr<uint32_t[]> texels;
    size_t size = 0;
    bool holdsFrame = false;
  };
  // Both buffers at the frame size, holding no frame.
  void ResetFrames();
  FrameBuffer frames_[2];
  platform::CriticalSection frameLocks_[2];
  std::atomic<VideoBufferInfo*> buffer_{nullptr};
  std::string name_;
  bool videoEnded_ = true;
  bool audioEnded_ = true;
  std::unique_ptr<int16_t[]> pcm_;  // kPcmSamples, made for a run with sound
  int pcmWrite_ = 0;          // samples (not frames) written
  int32_t pending_ = 0;       // sample frames not handed to the output
  int64_t submitted_ = 0;     // sample frames handed to the output in this run
  int channels_ = 0;
  int rate_ = 0;
  std::atomic<bool> finished_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> threadActive_{false};
  platform::Thread thread_;
  std::atomic<int> runsLeft_{0};
  std::atomic<int> uiRuns_{0};
  platform::Event runGate_{true, false};
  platform::Event startSignal_{true, false};
  std::atomic<int> current_{0};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> hasAudio_{false};
  std::atomic<int> framesDecoded_{0};
  std::atomic<int> clockWaits_{0};
  std::function<uint32_t()> clock_;
};
