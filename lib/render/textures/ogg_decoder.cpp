#include "render/textures/ogg_decoder.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/threads/threads.hpp"
#include "platform/os/time.hpp"
#include "render/textures/video_buffers.hpp"

// One logical stream of the file.
class OggStreamRecord : public RefCount {
public:
  static constexpr int kUnknown = 2;
  static constexpr int kTheora = 1;
  static constexpr int kVorbis = 0;

  explicit OggStreamRecord(int serial) : serial(serial) {
    ogg_stream_init(&stream, serial);
    th_info_init(&theoraInfo);
    th_comment_init(&theoraComment);
    vorbis_info_init(&vorbisInfo);
    vorbis_comment_init(&vorbisComment);
  }
  ~OggStreamRecord() override {
    if (theoraDecoder) th_decode_free(theoraDecoder);
    if (theoraSetup) th_setup_free(theoraSetup);
    th_comment_clear(&theoraComment);
    th_info_clear(&theoraInfo);
    if (vorbisBlockReady) vorbis_block_clear(&vorbisBlock);
    if (vorbisDspReady) vorbis_dsp_clear(&vorbisDsp);
    vorbis_comment_clear(&vorbisComment);
    vorbis_info_clear(&vorbisInfo);
    ogg_stream_clear(&stream);
  }

  int serial;
  ogg_stream_state stream;
  int kind = kUnknown;
  bool active = true;
  th_info theoraInfo;
  th_comment theoraComment;
  th_setup_info* theoraSetup = nullptr;
  th_dec_ctx* theoraDecoder = nullptr;
  vorbis_info vorbisInfo;
  vorbis_comment vorbisComment;
  vorbis_dsp_state vorbisDsp;
  vorbis_block vorbisBlock;
  int vorbisHeaders = 0;  // identification, comment and setup: all three before decoding
  bool vorbisDspReady = false;
  bool vorbisBlockReady = false;
};

struct OggSyncState {
  ogg_sync_state state;
};

VideoAudioOutputMaker& InstalledVideoAudioOutputMaker() {
  static VideoAudioOutputMaker maker = nullptr;
  return maker;
}

namespace {

inline uint32_t Clamp255(int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

inline uint32_t Texel(int yy, int blue, int green, int red) {
  const int y = yy * 298 >> 8;
  return 0xFF000000u | Clamp255(y + red) << 16 | Clamp255(y + green) << 8 | Clamp255(y + blue);
}

}  // namespace

// The same sums in 16-bit lanes, 16 texels a step. Each product that would leave 16 bits is
// split into a multiple of 256 (exact after the shift) and a small rest, so that every lane
// gives exactly the 32-bit result:
//   Y' x 298 >> 8            = Y' + (42 Y' >> 8)
//   (516 Cb - 70688) >> 8    = 2 Cb - 276 + ((4 Cb - 32) >> 8)
//   (-100 Cb - 208 Cr + 34784) >> 8 = 135 - Cr + ((48 Cr - 100 Cb + 224) >> 8)
//   (409 Cr - 56992) >> 8    = 2 Cr - 223 + ((96 - 103 Cr) >> 8)
// and the final clamp to 0..255 is the unsigned saturation of the byte packing.
static void ConvertRow16(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i u = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb)), zero);
  const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr)), zero);
  const __m128i blue = _mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(u, 1), _mm_set1_epi16(276)),
                                     _mm_srai_epi16(_mm_sub_epi16(_mm_slli_epi16(u, 2), _mm_set1_epi16(32)), 8));
  const __m128i greenRest = _mm_add_epi16(
      _mm_sub_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(48)), _mm_mullo_epi16(u, _mm_set1_epi16(100))), _mm_set1_epi16(224));
  const __m128i green = _mm_add_epi16(_mm_sub_epi16(_mm_set1_epi16(135), v), _mm_srai_epi16(greenRest, 8));
  const __m128i red = _mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(v, 1), _mm_set1_epi16(223)),
                                    _mm_srai_epi16(_mm_sub_epi16(_mm_set1_epi16(96), _mm_mullo_epi16(v, _mm_set1_epi16(103))), 8));
  const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
  const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
  for (int half = 0; half < 2; half++) {
    const __m128i y16 = half == 0 ? _mm_unpacklo_epi8(luma, zero) : _mm_unpackhi_epi8(luma, zero);
    const __m128i yy = _mm_add_epi16(y16, _mm_srai_epi16(_mm_mullo_epi16(y16, _mm_set1_epi16(42)), 8));
    // Each chroma value serves two neighbouring texels.
    const __m128i b2 = half == 0 ? _mm_unpacklo_epi16(blue, blue) : _mm_unpackhi_epi16(blue, blue);
    const __m128i g2 = half == 0 ? _mm_unpacklo_epi16(green, green) : _mm_unpackhi_epi16(green, green);
    const __m128i r2 = half == 0 ? _mm_unpacklo_epi16(red, red) : _mm_unpackhi_epi16(red, red);
    const __m128i b8 = _mm_packus_epi16(_mm_add_epi16(yy, b2), zero);
    const __m128i g8 = _mm_packus_epi16(_mm_add_epi16(yy, g2), zero);
    const __m128i r8 = _mm_packus_epi16(_mm_add_epi16(yy, r2), zero);
    const __m128i bg = _mm_unpacklo_epi8(b8, g8);
    const __m128i ra = _mm_unpacklo_epi8(r8, alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + half * 8), _mm_unpacklo_epi16(bg, ra));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + half * 8 + 4), _mm_unpackhi_epi16(bg, ra));
  }
}

void ConvertYCbCr420ToArgb(const YCbCrPlanes& planes, uint32_t* destination, int destinationWidth,
                           int destinationHeight, int destinationPitchTexels) {
  const int rows = std::min(destinationHeight, planes.height);
  const int columns = std::min(destinationWidth, planes.width);
  if (rows <= 0 || columns <= 0) return;
  for (int row = 0; row < rows; row++) {
    const uint8_t* y = planes.y + static_cast<ptrdiff_t>(row) * planes.yStride;
    const uint8_t* cb = planes.cb + static_cast<ptrdiff_t>(row >> 1) * planes.cbStride;
    const uint8_t* cr = planes.cr + static_cast<ptrdiff_t>(row >> 1) * planes.crStride;
    uint32_t* out = destination + static_cast<ptrdiff_t>(row) * destinationPitchTexels;
    int x = 0;
    // 16 texels a step read 16 Y' and 8 of each chroma sample: only whole steps inside the row.
    for (; x + 16 <= columns; x += 16) ConvertRow16(y + x, cb + (x >> 1), cr + (x >> 1), out + x);
    for (; x + 1 < columns; x += 2) {
      const int u = cb[x >> 1];
      const int v = cr[x >> 1];
      const int blue = (516 * u - 70688) >> 8;
      const int green = (-100 * u - 208 * v + 34784) >> 8;
      const int red = (409 * v - 56992) >> 8;
      out[x] = Texel(y[x], blue, green, red);
      out[x + 1] = Texel(y[x + 1], blue, green, red);
    }
    if (x < columns) {
      const int u = cb[x >> 1];
      const int v = cr[x >> 1];
      out[x] = Texel(y[x], (516 * u - 70688) >> 8, (-100 * u - 208 * v + 34784) >> 8, (409 * v - 56992) >> 8);
    }
  }
}

OggDecoder::OggDecoder() : syncHolder_(new OggSyncState), clock_([] { return platform::TickCountMs(); }) {
  std::memset(&syncHolder_->state, 0, sizeof(syncHolder_->state));
}

OggDecoder::~OggDecoder() {
  StopThread();
  ReleaseStreams();
  if (syncInitialised_) ogg_sync_clear(&syncHolder_->state);
  delete syncHolder_;
}

void OggDecoder::SetOutput(VideoAudioOutput* output) {
  Ref<VideoAudioOutput> old;
  platform::ScopedCriticalSection lock(outputLock_);
  old = std::move(output_);
  output_ = output;
}

void OggDecoder::SleepMs(int64_t ms) {
  if (ms > 0) platform::SleepMs(static_cast<uint32_t>(std::min<int64_t>(ms, 1000)));
}

// ---------------------------------------------------------------------------------------------
// Preparing a run

bool OggDecoder::PrepareRun(const std::string& name, int runs) {
  if (!finished_.load() && !paused_.load()) StopThread();
  runsLeft_.store(runs);
  granulePosition_ = 0;
  lastFrameTime_ = 0;
  videoEnded_ = audioEnded_ = true;
  name_ = name;
  threadActive_.store(false);
  pending_ = 0;
  submitted_ = 0;
  finished_.store(false);
  stopRequested_.store(false);
  framesDecoded_.store(0);
  current_.store(0);
  VideoBufferInfo* buffer = TheVideoBuffers().Register(name.c_str(), this);
  buffer_.store(buffer, std::memory_order_release);
  if (!buffer) return false;
  if (!OpenStreams(true)) return false;
  pcm_.assign(kPcmSamples, 0);
  pcmWrite_ = 0;
  width_ = static_cast<int>(video_->theoraInfo.frame_width);
  height_ = static_cast<int>(video_->theoraInfo.frame_height);
  for (int i = 0; i < 2; i++) {
    platform::ScopedCriticalSection lock(frameLocks_[i]);
    frames_[i].assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0u);
  }
  paused_.store(false);
  runGate_.Reset();
  startSignal_.Reset();
  return true;
}

bool OggDecoder::StartThread() {
  const int index = std::max(GetProcessorCount() - 1, 0);
  thread_ = StartThreadWithFpu(kThreadStack, &OggDecoder::ThreadMain, this, index, platform::ThreadPriority::Normal,
                               "OggThread", nullptr);
  return thread_.IsValid();
}

bool OggDecoder::Open(const char* name, int& width, int& height) {
  const bool ok = PrepareRun(name ? name : "", 0);
  if (!ok) {
    // No thread will run for this file: what the run set up goes now.
    CleanUp();
    finished_.store(true);
    stopRequested_.store(true);
    width_ = height_ = 0;
  }
  width = width_;
  height = height_;
  if (ok) StartThread();
  return ok;
}

bool OggDecoder::Reopen() {
  const int runs = runsLeft_.load();
  const std::string name = name_;
  const bool ok = PrepareRun(name, runs);
  if (!ok) {
    CleanUp();
    finished_.store(true);
    stopRequested_.store(true);
    return false;
  }
  return StartThread();
}

void OggDecoder::Play(int runs) {
  runsLeft_.store(runs);
  uiRuns_.store(runs);
  startSignal_.Set();
}

void OggDecoder::SetPaused(bool paused) {
  if (!thread_.IsValid() || !threadActive_.load() || paused_.load() == paused) return;
  paused_.store(paused);
  if (paused) {
    runGate_.Reset();
    platform::ScopedCriticalSection lock(outputLock_);
    if (output_) output_->Pause(true);
  } else {
    runGate_.Set();
  }
}

void OggDecoder::Resume() {
  if (!thread_.IsValid()) return;
  startSignal_.Set();
  runGate_.Set();
}

void OggDecoder::RequestStop() {
  if (finished_.load()) return;
  if (paused_.load()) runGate_.Set();
  if (!threadActive_.load()) startSignal_.Set();
  stopRequested_.store(true);
  // The run gate also opens for a decoder that was never started.
  runGate_.Set();
}

void OggDecoder::StopThread() {
  if (thread_.IsValid() && platform::CurrentThreadId() != thread_.Id()) {
    while (!thread_.Join(100)) RequestStop();
    RequestStop();
    thread_.Join();
    thread_.Close();
    return;
  }
  RequestStop();
}

bool OggDecoder::PollRunEnded() {
  const int ui = uiRuns_.load();
  if (ui != runsLeft_.load()) {
    uiRuns_.store(ui - 1);
    return false;
  }
  return true;
}

void OggDecoder::CopyFrame(void* destination, int width, int height, int pitch) {
  const int index = current_.load(std::memory_order_acquire);
  platform::ScopedCriticalSection lock(frameLocks_[index]);
  const std::vector<uint32_t>& frame = frames_[index];
  if (frame.empty() || width_ <= 0) return;
  const int rows = std::min(height, height_);
  const int columns = std::min(width, width_);
  const int rowBytes = pitch > 0 ? pitch : width * 4;
  const int copy = std::min(columns * 4, rowBytes);
  if (copy <= 0) return;
  for (int y = 0; y < rows; y++) {
    std::memcpy(static_cast<uint8_t*>(destination) + static_cast<ptrdiff_t>(y) * rowBytes,
                frame.data() + static_cast<size_t>(y) * static_cast<size_t>(width_), static_cast<size_t>(copy));
  }
}

// ---------------------------------------------------------------------------------------------
// Streams and headers

bool OggDecoder::ReadPage(void* pageArgument, bool force) {
  auto* page = static_cast<ogg_page*>(pageArgument);
  ogg_sync_state* sync_ = &syncHolder_->state;
  VideoBufferInfo* buffer = buffer_.load(std::memory_order_acquire);
  if (!buffer) return false;
  // Pages already in the sync state come first: the ring may be finished while the last
  // chunk's pages are still to be taken.
  while (ogg_sync_pageout(sync_, page) != 1) {
    if (buffer->IsFinished() && !force) return false;
    char* area = ogg_sync_buffer(sync_, VideoDataChunk::kSize);
    if (!area) return false;
    if (force) buffer->Fill();
    const int n = buffer->Read(reinterpret_cast<uint8_t*>(area), VideoDataChunk::kSize);
    if (stopRequested_.load()) return false;
    if (n == 0) {
      if (buffer->IsFinished()) return false;
      if (!force) platform::YieldThread();
    }
    ogg_sync_wrote(sync_, n);
  }
  return true;
}

void OggDecoder::ParseHeaders(bool force) {
  ogg_page page;
  while (ReadPage(&page, force)) {
    const int serial = ogg_page_serialno(&page);
    if (ogg_page_bos(&page) && streams_.find(serial) == streams_.end()) {
      streams_[serial] = new OggStreamRecord(serial);
    }
    auto found = streams_.find(serial);
    if (found == streams_.end()) continue;
    OggStreamRecord* record = found->second;
    ogg_stream_pagein(&record->stream, &page);
    ogg_packet packet;
    while (ogg_stream_packetpeek(&record->stream, &packet) > 0) {
      if (record->kind != OggStreamRecord::kVorbis) {
        const int result = th_decode_headerin(&record->theoraInfo, &record->theoraComment, &record->theoraSetup, &packet);
        if (result > 0) {
          record->kind = OggStreamRecord::kTheora;
        } else if (result != TH_ENOTFORMAT) {
          return;  // the first video data packet, or an error
        }
      }
      if (record->kind != OggStreamRecord::kTheora) {
        const int result = vorbis_synthesis_headerin(&record->vorbisInfo, &record->vorbisComment, &packet);
        if (result == 0) {
          record->kind = OggStreamRecord::kVorbis;
          record->vorbisHeaders++;
        } else if (result == OV_ENOTVORBIS && record->kind == OggStreamRecord::kVorbis) {
          return;  // the first audio data packet
        }
      }
      if (ogg_stream_packetout(&record->stream, &packet) < 0) {
        SeverityMessage(3, "Error parsing Theora stream headers; corrupt stream?\n");
        return;
      }
    }
  }
}

bool OggDecoder::OpenStreams(bool force) {
  if (syncInitialised_) ogg_sync_clear(&syncHolder_->state);
  ogg_sync_init(&syncHolder_->state);
  syncInitialised_ = true;
  ParseHeaders(force);
  video_ = nullptr;
  audio_ = nullptr;
  for (auto& [serial, record] : streams_) {
    if (!video_ && record->kind == OggStreamRecord::kTheora && record->theoraSetup) {
      record->theoraDecoder = th_decode_alloc(&record->theoraInfo, record->theoraSetup);
      if (record->theoraDecoder) {
        int level = 0;
        th_decode_ctl(record->theoraDecoder, TH_DECCTL_GET_PPLEVEL_MAX, &level, sizeof(level));
        level = 0;
        th_decode_ctl(record->theoraDecoder, TH_DECCTL_SET_PPLEVEL, &level, sizeof(level));
        video_ = record;
        continue;
      }
    }
    // A packet must always fit the PCM buffer: a stream whose long block could not is not played.
    if (!audio_ && record->kind == OggStreamRecord::kVorbis && record->vorbisHeaders >= 3 && record->vorbisInfo.channels > 0 &&
        static_cast<int64_t>(record->vorbisInfo.channels) * vorbis_info_blocksize(&record->vorbisInfo, 1) <= kPcmSamples &&
        vorbis_synthesis_init(&record->vorbisDsp, &record->vorbisInfo) == 0) {
      record->vorbisDspReady = true;
      vorbis_block_init(&record->vorbisDsp, &record->vorbisBlock);
      record->vorbisBlockReady = true;
      audio_ = record;
      continue;
    }
    record->active = false;
  }
  if (!video_) return false;
  // The frame becomes a texture: sides beyond the largest texture (or a header's made-up
  // size) are refused before any frame buffer is made.
  if (video_->theoraInfo.frame_width == 0 || video_->theoraInfo.frame_height == 0 ||
      video_->theoraInfo.frame_width > static_cast<ogg_uint32_t>(kMaxSide) ||
      video_->theoraInfo.frame_height > static_cast<ogg_uint32_t>(kMaxSide)) {
    LogMessage("Video %s: frame size %ux%u refused", name_.c_str(), video_->theoraInfo.frame_width,
               video_->theoraInfo.frame_height);
    video_ = nullptr;
    return false;
  }
  if (video_->theoraInfo.fps_denominator > 0 && video_->theoraInfo.fps_numerator > 0) {
    frameRate_ = static_cast<float>(video_->theoraInfo.fps_numerator) / static_cast<float>(video_->theoraInfo.fps_denominator);
  }
  videoEnded_ = false;
  hasAudio_.store(false);
  if (audio_) {
    VideoAudioOutputMaker maker = InstalledVideoAudioOutputMaker();
    Ref<VideoAudioOutput> made = maker ? maker() : Ref<VideoAudioOutput>();
    SetOutput(made);
    channels_ = audio_->vorbisInfo.channels;
    rate_ = static_cast<int>(audio_->vorbisInfo.rate);
    if (output_ && output_->Init(channels_, rate_)) {
      audioEnded_ = false;
      hasAudio_.store(true);
    } else {
      SetOutput(nullptr);
      streams_.erase(audio_->serial);
      audio_ = nullptr;
    }
  }
  return true;
}

bool OggDecoder::ReadPacket(OggStreamRecord* stream, void* packetArgument) {
  auto* packet = static_cast<ogg_packet*>(packetArgument);
  while (ogg_stream_packetout(&stream->stream, packet) != 1) {
    ogg_page page;
    if (stopRequested_.load() || !ReadPage(&page, false)) return false;
    auto found = streams_.find(ogg_page_serialno(&page));
    if (found != streams_.end() && found->second->active) ogg_stream_pagein(&found->second->stream, &page);
  }
  return true;
}

void OggDecoder::ReleaseStreams() {
  video_ = nullptr;
  audio_ = nullptr;
  streams_.clear();
}

// ---------------------------------------------------------------------------------------------
// Decoding

bool OggDecoder::SubmitPending() {
  if (pending_ <= 0) return true;
  if (!output_) return false;
  const int bytes = channels_ * pending_ * 2;
  if (!output_->Submit(pcm_.data(), bytes)) return false;
  pcmWrite_ = 0;
  submitted_ += pending_;
  pending_ = 0;
  return true;
}

// Decodes audio packets while the PCM buffer has room for one more; false when the PCM
// buffer is full and the output takes nothing now.
bool OggDecoder::DecodeAudio() {
  vorbis_dsp_state* dsp = &audio_->vorbisDsp;
  // The most one packet yields: half the long block per channel.
  const int packetRoom = channels_ * static_cast<int>(vorbis_info_blocksize(&audio_->vorbisInfo, 1) / 2);
  // Samples still in the synthesis state from a packet that did not fit go first.
  float** pcm = nullptr;
  for (int c; (c = vorbis_synthesis_pcmout(dsp, &pcm)) > 0;) {
    const int room = (kPcmSamples - pcmWrite_) / channels_;
    if (room <= 0 && !SubmitPending()) return false;
    const int frames = std::min(c, (kPcmSamples - pcmWrite_) / channels_);
    if (frames <= 0) return false;
    for (int i = 0; i < frames; i++) {
      for (int ch = 0; ch < channels_; ch++) {
        const float v = std::floor(pcm[ch][i] * 32767.0f + 0.5f);
        pcm_[static_cast<size_t>(pcmWrite_++)] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
      }
    }
    pending_ += frames;
    vorbis_synthesis_read(dsp, frames);
    SubmitPending();
  }
  if (kPcmSamples - pcmWrite_ < packetRoom && !SubmitPending()) return false;
  ogg_packet packet;
  if (!ReadPacket(audio_, &packet)) {
    audioEnded_ = true;
    return true;
  }
  if (vorbis_synthesis(&audio_->vorbisBlock, &packet) == 0) vorbis_synthesis_blockin(dsp, &audio_->vorbisBlock);
  for (int c; (c = vorbis_synthesis_pcmout(dsp, &pcm)) > 0;) {
    const int frames = std::min(c, (kPcmSamples - pcmWrite_) / channels_);
    if (frames <= 0) break;  // kept in the synthesis state for the next call
    for (int i = 0; i < frames; i++) {
      for (int ch = 0; ch < channels_; ch++) {
        const float v = std::floor(pcm[ch][i] * 32767.0f + 0.5f);
        pcm_[static_cast<size_t>(pcmWrite_++)] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
      }
    }
    pending_ += frames;
    vorbis_synthesis_read(dsp, frames);
    SubmitPending();
  }
  return true;
}

void OggDecoder::DecodeFrame(void* packetArgument) {
  auto* packet = static_cast<ogg_packet*>(packetArgument);
  const int target = 1 - current_.load(std::memory_order_relaxed);
  platform::ScopedCriticalSection lock(frameLocks_[target]);
  const int result = th_decode_packetin(video_->theoraDecoder, packet, &granulePosition_);
  if (result == TH_DUPFRAME || result != 0) {
    if (result == TH_DUPFRAME) framesDecoded_.fetch_add(1);
    return;
  }
  th_ycbcr_buffer planes;
  if (th_decode_ycbcr_out(video_->theoraDecoder, planes) != 0) return;
  // 4:2:0 only: other chroma layouts are not converted (the frame stays as it was).
  if (planes[1].width * 2 < planes[0].width || planes[1].height * 2 < planes[0].height) return;
  YCbCrPlanes in;
  in.y = planes[0].data;
  in.yStride = planes[0].stride;
  in.cb = planes[1].data;
  in.cbStride = planes[1].stride;
  in.cr = planes[2].data;
  in.crStride = planes[2].stride;
  in.width = planes[0].width;
  in.height = planes[0].height;
  std::vector<uint32_t>& frame = frames_[target];
  if (frame.size() == static_cast<size_t>(width_) * static_cast<size_t>(height_) && width_ > 0) {
    ConvertYCbCr420ToArgb(in, frame.data(), width_, height_, width_);
  }
  current_.store(target, std::memory_order_release);
  framesDecoded_.fetch_add(1);
}

bool OggDecoder::DecodeRun() {
  for (;;) {
    if ((videoEnded_ && audioEnded_) || finished_.load()) {
      if (output_) output_->Stop();
      return true;
    }
    if (stopRequested_.load()) return false;
    platform::Wait(runGate_, platform::INFINITE);
    if (output_) output_->Resume();
    if (stopRequested_.load()) return false;

    if (audioEnded_ && pending_ > 0) SubmitPending();
    if (audio_ && !audioEnded_) DecodeAudio();

    if (stopRequested_.load()) return false;
    if (!video_ || videoEnded_) continue;

    const double frameTime = th_granule_time(video_->theoraDecoder, granulePosition_);
    const bool audioFinished = audioEnded_ && (!output_ || output_->IsQueueEmpty());
    double audioClock = 0.0;
    if (audio_ && !audioFinished && output_ && rate_ > 0) {
      const int64_t played = output_->GetSamplesPlayed();
      audioClock = static_cast<double>(played) / rate_;
      if (frameTime > audioClock && !stopRequested_.load()) {
        const int64_t queuedMs = (submitted_ - played) * 1000 / rate_;
        const int64_t aheadMs = static_cast<int64_t>((frameTime - audioClock) * 1000.0);
        SleepMs(std::min(queuedMs, aheadMs) / 2);
      }
    }
    if (stopRequested_.load()) return false;
    if (!(audioClock > frameTime)) {
      if (audio_ && (!audioFinished || pending_ > 0 || (output_ && !output_->IsQueueEmpty()))) {
        clockWaits_.fetch_add(1);
        continue;  // wait for the audio clock
      }
      // The wall clock: one frame interval after the last frame.
      const uint32_t now = clock_();
      const double since = lastFrameTime_ == 0 ? 1e9 : static_cast<double>(static_cast<int32_t>(now - lastFrameTime_)) / 1000.0;
      const double interval = frameRate_ > 0 ? 1.0 / frameRate_ : 0.04;
      if (since < interval) {
        clockWaits_.fetch_add(1);
        const int64_t wait = std::llround((interval - since) * 1000.0);
        if (!stopRequested_.load()) SleepMs(wait / 2);
        continue;
      }
    }
    ogg_packet packet;
    if (!ReadPacket(video_, &packet)) {
      videoEnded_ = true;
      continue;
    }
    lastFrameTime_ = clock_();
    if (lastFrameTime_ == 0) lastFrameTime_ = 1;
    DecodeFrame(&packet);
  }
}

bool OggDecoder::Restart() {
  VideoBufferInfo* buffer = buffer_.load(std::memory_order_acquire);
  if (!buffer) {
    stopRequested_.store(true);
    return false;
  }
  ReleaseStreams();
  if (output_) output_->Stop();
  SetOutput(nullptr);
  // The main thread seeks the file back at its next fill; nothing is read meanwhile.
  const uint32_t generation = buffer->PostRestart();
  while (buffer->RestartsDone() < generation) {
    if (stopRequested_.load()) return false;
    platform::SleepMs(1);
  }
  if (buffer->RestartFailed()) {
    stopRequested_.store(true);
    return false;
  }
  granulePosition_ = 0;
  lastFrameTime_ = 0;
  videoEnded_ = audioEnded_ = true;
  current_.store(0);
  pcm_.assign(kPcmSamples, 0);
  pcmWrite_ = 0;
  for (int i = 0; i < 2; i++) {
    platform::ScopedCriticalSection lock(frameLocks_[i]);
    frames_[i].assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0u);
  }
  pending_ = 0;
  submitted_ = 0;
  framesDecoded_.store(0);
  finished_.store(false);
  stopRequested_.store(false);
  if (!OpenStreams(false)) {
    stopRequested_.store(true);
    return false;
  }
  return true;
}

void OggDecoder::CleanUp() {
  if (VideoBufferInfo* buffer = buffer_.exchange(nullptr, std::memory_order_acq_rel)) buffer->PostRemove();
  ReleaseStreams();
  if (output_) output_->Stop();
  SetOutput(nullptr);
  pcm_.clear();
  pcm_.shrink_to_fit();
  pcmWrite_ = 0;
  pending_ = 0;
  if (syncInitialised_) {
    ogg_sync_clear(&syncHolder_->state);
    syncInitialised_ = false;
  }
}

uint32_t OggDecoder::ThreadMain(void* argument) {
  static_cast<OggDecoder*>(argument)->Loop();
  return 0;
}

void OggDecoder::Loop() {
  threadActive_.store(false);
  platform::Wait(startSignal_, platform::INFINITE);
  threadActive_.store(true);
  runGate_.Set();
  if (!finished_.load()) {
    while (runsLeft_.load() > 0 && !stopRequested_.load()) {
      const bool over = DecodeRun();
      runsLeft_.fetch_sub(1);
      if (!over || stopRequested_.load()) break;
      if (runsLeft_.load() > 0 && !Restart()) break;
      if (finished_.load()) break;
    }
  }
  threadActive_.store(false);
  CleanUp();
  stopRequested_.store(true);
  finished_.store(true);
}
