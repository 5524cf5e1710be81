#include "render/textures/ogg_decoder.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/threads/threads.hpp"
#include "platform/os/time.hpp"
#include "platform/video/ogg_video.hpp"
#include "render/textures/video_buffers.hpp"

// One logical stream of the file.
class OggStreamRecord : public RefCount {
public:
  static constexpr int kUnknown = 2;
  static constexpr int kTheora = 1;
  static constexpr int kVorbis = 0;

  explicit OggStreamRecord(int serial) : serial(serial), stream(serial) {}

  int serial;
  platform::OggStream stream;
  int kind = kUnknown;
  bool active = true;
  platform::TheoraDecoder theora;
  platform::VorbisDecoder vorbis;
  int vorbisHeaders = 0;  // identification, comment and setup: all three before decoding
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

// The blue, green and red chroma terms of 16 Cb, Cr pairs (16-bit lanes) on processors with AVX2.
struct ChromaTerms16 {
  __m256i blue, green, red;
};

__attribute__((target("avx2"), always_inline)) static inline ChromaTerms16 MakeChromaTerms16(__m256i u, __m256i v) {
  ChromaTerms16 t;
  t.blue = _mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(u, 1), _mm256_set1_epi16(276)),
                            _mm256_srai_epi16(_mm256_sub_epi16(_mm256_slli_epi16(u, 2), _mm256_set1_epi16(32)), 8));
  const __m256i greenRest = _mm256_add_epi16(
      _mm256_sub_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(48)), _mm256_mullo_epi16(u, _mm256_set1_epi16(100))),
      _mm256_set1_epi16(224));
  t.green = _mm256_add_epi16(_mm256_sub_epi16(_mm256_set1_epi16(135), v), _mm256_srai_epi16(greenRest, 8));
  t.red = _mm256_add_epi16(
      _mm256_sub_epi16(_mm256_slli_epi16(v, 1), _mm256_set1_epi16(223)),
      _mm256_srai_epi16(_mm256_sub_epi16(_mm256_set1_epi16(96), _mm256_mullo_epi16(v, _mm256_set1_epi16(103))), 8));
  return t;
}

// The same sums on processors with AVX2, 16 texels a step in one pass: the chroma bytes are
// doubled before they are widened, so every lane already holds its texel's pair, and the
// packed texels of the two 128-bit halves are put back in order at the end.
__attribute__((target("avx2"))) static inline void ConvertRow16Avx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                                             uint32_t* out) {
  const __m128i cb8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb));
  const __m128i cr8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr));
  const __m256i u = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(cb8, cb8));
  const __m256i v = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(cr8, cr8));
  const ChromaTerms16 terms = MakeChromaTerms16(u, v);
  const __m256i blue = terms.blue, green = terms.green, red = terms.red;
  const __m256i y16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
  const __m256i yy = _mm256_add_epi16(y16, _mm256_srai_epi16(_mm256_mullo_epi16(y16, _mm256_set1_epi16(42)), 8));
  const __m256i zero = _mm256_setzero_si256();
  // Per 128-bit half: texels 0-7 and 8-15 in the low eight bytes.
  const __m256i b8 = _mm256_packus_epi16(_mm256_add_epi16(yy, blue), zero);
  const __m256i g8 = _mm256_packus_epi16(_mm256_add_epi16(yy, green), zero);
  const __m256i r8 = _mm256_packus_epi16(_mm256_add_epi16(yy, red), zero);
  const __m256i bg = _mm256_unpacklo_epi8(b8, g8);
  const __m256i ra = _mm256_unpacklo_epi8(r8, _mm256_set1_epi8(static_cast<char>(0xFF)));
  const __m256i low = _mm256_unpacklo_epi16(bg, ra);   // texels 0-3 and 8-11
  const __m256i high = _mm256_unpackhi_epi16(bg, ra);  // texels 4-7 and 12-15
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(low, high, 0x31));
}

// The chroma terms of 16 chroma pairs (32 texels) on processors with AVX2, each doubled for
// its two texels and laid out as the texels of StoreTexels32's 16-bit halves: `low` for texels
// 0-7 and 16-23, `high` for texels 8-15 and 24-31.
struct ChromaTerms32 {
  __m256i blueLow, blueHigh, greenLow, greenHigh, redLow, redHigh;
};

__attribute__((target("avx2"), always_inline)) static inline ChromaTerms32 MakeChromaTerms32(const uint8_t* cb,
                                                                                           const uint8_t* cr) {
  const __m256i u = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb)));
  const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr)));
  const ChromaTerms16 terms = MakeChromaTerms16(u, v);
  const __m256i blue = terms.blue, green = terms.green, red = terms.red;
  // Within each 128-bit half: pairs 0-3 (and 8-11) doubled into `low`, pairs 4-7 (12-15) into `high`.
  return {_mm256_unpacklo_epi16(blue, blue),   _mm256_unpackhi_epi16(blue, blue), _mm256_unpacklo_epi16(green, green),
          _mm256_unpackhi_epi16(green, green), _mm256_unpacklo_epi16(red, red),   _mm256_unpackhi_epi16(red, red)};
}

// 32 texels of one row from their chroma terms. The luma bytes widened within each 128-bit
// half fall on the texels of the terms' halves, the byte packing puts the 32 texels back in
// order, and only the last interleave of the channels needs its halves exchanged.
__attribute__((target("avx2"), always_inline)) static inline void StoreTexels32(const uint8_t* y, const ChromaTerms32& c,
                                                                              uint32_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
  const __m256i yLow = _mm256_unpacklo_epi8(luma, zero);   // texels 0-7 and 16-23
  const __m256i yHigh = _mm256_unpackhi_epi8(luma, zero);  // texels 8-15 and 24-31
  // 42 Y' >> 8 is the high half of Y' x (42 << 8).
  const __m256i k = _mm256_set1_epi16(42 << 8);
  const __m256i yyLow = _mm256_add_epi16(yLow, _mm256_mulhi_epu16(yLow, k));
  const __m256i yyHigh = _mm256_add_epi16(yHigh, _mm256_mulhi_epu16(yHigh, k));
  const __m256i b8 = _mm256_packus_epi16(_mm256_add_epi16(yyLow, c.blueLow), _mm256_add_epi16(yyHigh, c.blueHigh));
  const __m256i g8 = _mm256_packus_epi16(_mm256_add_epi16(yyLow, c.greenLow), _mm256_add_epi16(yyHigh, c.greenHigh));
  const __m256i r8 = _mm256_packus_epi16(_mm256_add_epi16(yyLow, c.redLow), _mm256_add_epi16(yyHigh, c.redHigh));
  const __m256i alpha = _mm256_set1_epi8(static_cast<char>(0xFF));
  const __m256i bgLow = _mm256_unpacklo_epi8(b8, g8);  // texels 0-7 and 16-23
  const __m256i bgHigh = _mm256_unpackhi_epi8(b8, g8);  // texels 8-15 and 24-31
  const __m256i raLow = _mm256_unpacklo_epi8(r8, alpha);
  const __m256i raHigh = _mm256_unpackhi_epi8(r8, alpha);
  const __m256i t0 = _mm256_unpacklo_epi16(bgLow, raLow);    // texels 0-3 and 16-19
  const __m256i t1 = _mm256_unpackhi_epi16(bgLow, raLow);    // texels 4-7 and 20-23
  const __m256i t2 = _mm256_unpacklo_epi16(bgHigh, raHigh);  // texels 8-11 and 24-27
  const __m256i t3 = _mm256_unpackhi_epi16(bgHigh, raHigh);  // texels 12-15 and 28-31
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(t0, t1, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(t2, t3, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), _mm256_permute2x128_si256(t0, t1, 0x31));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 24), _mm256_permute2x128_si256(t2, t3, 0x31));
}

// The whole steps of one row, or of two rows sharing their chroma row (y1 and out1 null for
// one row): the texels done in each row.
static int ConvertSteps(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint32_t* out0,
                        uint32_t* out1, int columns) {
  int x = 0;
  for (; x + 16 <= columns; x += 16) {
    ConvertRow16(y0 + x, cb + (x >> 1), cr + (x >> 1), out0 + x);
    if (y1) ConvertRow16(y1 + x, cb + (x >> 1), cr + (x >> 1), out1 + x);
  }
  return x;
}

// 32 texels a step, the chroma terms made once for both rows; then 16.
__attribute__((target("avx2"))) static int ConvertStepsAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
                                                            const uint8_t* cr, uint32_t* out0, uint32_t* out1, int columns) {
  int x = 0;
  for (; x + 32 <= columns; x += 32) {
    const ChromaTerms32 terms = MakeChromaTerms32(cb + (x >> 1), cr + (x >> 1));
    StoreTexels32(y0 + x, terms, out0 + x);
    if (y1) StoreTexels32(y1 + x, terms, out1 + x);
  }
  for (; x + 16 <= columns; x += 16) {
    ConvertRow16Avx2(y0 + x, cb + (x >> 1), cr + (x >> 1), out0 + x);
    if (y1) ConvertRow16Avx2(y1 + x, cb + (x >> 1), cr + (x >> 1), out1 + x);
  }
  return x;
}

// The texels from x to the end of one row, a pair at a time.
static void ConvertRowRest(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t* out, int x, int columns) {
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

void ConvertYCbCr420ToArgb(const YCbCrPlanes& planes, uint32_t* destination, int destinationWidth,
                           int destinationHeight, int destinationPitchTexels) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  int (*const steps)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t*, uint32_t*, int) =
      avx2 ? ConvertStepsAvx2 : ConvertSteps;
  const int rows = std::min(destinationHeight, planes.height);
  const int columns = std::min(destinationWidth, planes.width);
  if (rows <= 0 || columns <= 0) return;
  // Rows 2k and 2k + 1 share chroma row k: they are converted together.
  for (int row = 0; row < rows; row += 2) {
    const bool pair = row + 1 < rows;
    const uint8_t* y0 = planes.y + static_cast<ptrdiff_t>(row) * planes.yStride;
    const uint8_t* y1 = pair ? y0 + planes.yStride : nullptr;
    const uint8_t* cb = planes.cb + static_cast<ptrdiff_t>(row >> 1) * planes.cbStride;
    const uint8_t* cr = planes.cr + static_cast<ptrdiff_t>(row >> 1) * planes.crStride;
    uint32_t* out0 = destination + static_cast<ptrdiff_t>(row) * destinationPitchTexels;
    uint32_t* out1 = pair ? out0 + destinationPitchTexels : nullptr;
    // A step reads as many Y' as it writes texels and half as many of each chroma sample: only
    // whole steps inside the row.
    const int x = steps(y0, y1, cb, cr, out0, out1, columns);
    ConvertRowRest(y0, cb, cr, out0, x, columns);
    if (pair) ConvertRowRest(y1, cb, cr, out1, x, columns);
  }
}

void ConvertYCbCrToArgb(const YCbCrPlanes& planes, uint32_t* destination, int destinationWidth,
                        int destinationHeight, int destinationPitchTexels) {
  if (planes.chromaShiftX == 1 && planes.chromaShiftY == 1) {
    ConvertYCbCr420ToArgb(planes, destination, destinationWidth, destinationHeight, destinationPitchTexels);
    return;
  }
  const int rows = std::min(destinationHeight, planes.height);
  const int columns = std::min(destinationWidth, planes.width);
  const int sx = planes.chromaShiftX;
  const int sy = planes.chromaShiftY;
  for (int row = 0; row < rows; row++) {
    const uint8_t* y = planes.y + static_cast<ptrdiff_t>(row) * planes.yStride;
    const uint8_t* cb = planes.cb + static_cast<ptrdiff_t>(row >> sy) * planes.cbStride;
    const uint8_t* cr = planes.cr + static_cast<ptrdiff_t>(row >> sy) * planes.crStride;
    uint32_t* out = destination + static_cast<ptrdiff_t>(row) * destinationPitchTexels;
    for (int x = 0; x < columns; x++) {
      const int u = cb[x >> sx];
      const int v = cr[x >> sx];
      out[x] = Texel(y[x], (516 * u - 70688) >> 8, (-100 * u - 208 * v + 34784) >> 8, (409 * v - 56992) >> 8);
    }
  }
}

OggDecoder::OggDecoder() : sync_(new platform::OggSync), clock_([] { return platform::TickCountMs(); }) {}

OggDecoder::~OggDecoder() {
  StopThread();
  ReleaseStreams();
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
  if (audio_ && !pcm_) pcm_.reset(new int16_t[kPcmSamples]);
  pcmWrite_ = 0;
  width_ = static_cast<int>(video_->theora.Info().frameWidth);
  height_ = static_cast<int>(video_->theora.Info().frameHeight);
  ResetFrames();
  paused_.store(false);
  runGate_.Reset();
  startSignal_.Reset();
  return true;
}

void OggDecoder::ResetFrames() {
  const size_t size = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  for (int i = 0; i < 2; i++) {
    platform::ScopedCriticalSection lock(frameLocks_[i]);
    FrameBuffer& frame = frames_[i];
    if (frame.size != size) {
      // Not cleared: every frame decoded into it covers it whole.
      frame.texels.reset(size > 0 ? new uint32_t[size] : nullptr);
      frame.size = size;
    }
    frame.holdsFrame = false;
  }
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
  const FrameBuffer& frame = frames_[index];
  if (!frame.texels || width_ <= 0) return;
  const int rows = std::min(height, height_);
  const int columns = std::min(width, width_);
  const int rowBytes = pitch > 0 ? pitch : width * 4;
  const int copy = std::min(columns * 4, rowBytes);
  if (copy <= 0) return;
  for (int y = 0; y < rows; y++) {
    uint8_t* row = static_cast<uint8_t*>(destination) + static_cast<ptrdiff_t>(y) * rowBytes;
    if (frame.holdsFrame) {
      std::memcpy(row, frame.texels.get() + static_cast<size_t>(y) * static_cast<size_t>(width_), static_cast<size_t>(copy));
    } else {
      std::memset(row, 0, static_cast<size_t>(copy));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Streams and headers

bool OggDecoder::ReadPage(platform::OggPage& page, bool force) {
  VideoBufferInfo* buffer = buffer_.load(std::memory_order_acquire);
  if (!buffer) return false;
  // Pages already in the sync state come first: the ring may be finished while the last
  // chunk's pages are still to be taken.
  while (sync_->PageOut(page) != 1) {
    if (buffer->IsFinished() && !force) return false;
    char* area = sync_->Buffer(VideoDataChunk::kSize);
    if (!area) return false;
    if (force) buffer->Fill();
    const int n = buffer->Read(reinterpret_cast<uint8_t*>(area), VideoDataChunk::kSize);
    if (stopRequested_.load()) return false;
    if (n == 0) {
      if (buffer->IsFinished()) return false;
      if (!force) platform::YieldThread();
    }
    if (!sync_->Wrote(n)) return false;
  }
  return true;
}

void OggDecoder::ParseHeaders(bool force) {
  platform::OggPage page;
  while (ReadPage(page, force)) {
    const int serial = page.Serial();
    if (page.BeginsStream() && streams_.find(serial) == streams_.end()) {
      streams_[serial] = new OggStreamRecord(serial);
    }
    auto found = streams_.find(serial);
    if (found == streams_.end()) continue;
    OggStreamRecord* record = found->second;
    record->stream.PageIn(page);
    platform::OggPacket packet;
    while (record->stream.PacketPeek(packet) > 0) {
      if (record->kind != OggStreamRecord::kVorbis) {
        const int result = record->theora.HeaderIn(packet);
        if (result > 0) {
          record->kind = OggStreamRecord::kTheora;
        } else if (result != platform::TheoraDecoder::kNotFormat) {
          return;  // the first video data packet, or an error
        }
      }
      if (record->kind != OggStreamRecord::kTheora) {
        const int result = record->vorbis.HeaderIn(packet);
        if (result == 0) {
          record->kind = OggStreamRecord::kVorbis;
          record->vorbisHeaders++;
        } else if (result == platform::VorbisDecoder::kNotVorbis && record->kind == OggStreamRecord::kVorbis) {
          return;  // the first audio data packet
        }
      }
      if (record->stream.PacketOut(packet) < 0) {
        SeverityMessage(3, "Error parsing Theora stream headers; corrupt stream?\n");
        return;
      }
    }
  }
}

bool OggDecoder::OpenStreams(bool force) {
  sync_->Reset();
  ParseHeaders(force);
  video_ = nullptr;
  audio_ = nullptr;
  for (auto& [serial, record] : streams_) {
    if (!video_ && record->kind == OggStreamRecord::kTheora && record->theora.HeadersComplete()) {
      // The frame becomes a texture: sides beyond the largest texture (or a header's made-up
      // size) are refused from the headers alone, before the decoder is made (it allocates its
      // frame buffers for the header's size) and before any frame buffer of ours.
      const platform::TheoraInfo& picture = record->theora.Info();
      if (picture.frameWidth == 0 || picture.frameHeight == 0 || picture.frameWidth > static_cast<uint32_t>(kMaxSide) ||
          picture.frameHeight > static_cast<uint32_t>(kMaxSide)) {
        LogMessage("Video %s: frame size %ux%u refused (at most %dx%d)", name_.c_str(), picture.frameWidth,
                   picture.frameHeight, kMaxSide, kMaxSide);
        record->active = false;
        continue;
      }
      // Post-processing is off: the decoder shows the frames as coded.
      if (record->theora.Start()) {
        video_ = record;
        continue;
      }
    }
    // A packet must always fit the PCM buffer: a stream whose long block could not is not played.
    const platform::VorbisInfo sound = record->vorbis.Info();
    if (!audio_ && record->kind == OggStreamRecord::kVorbis && record->vorbisHeaders >= 3 && sound.channels > 0 &&
        sound.rate > 0 && static_cast<int64_t>(sound.channels) * sound.longBlockSize <= kPcmSamples &&
        record->vorbis.Start()) {
      audio_ = record;
      continue;
    }
    record->active = false;
  }
  if (!video_) return false;
  const platform::TheoraInfo& picture = video_->theora.Info();
  if (picture.fpsDenominator > 0 && picture.fpsNumerator > 0) {
    frameRate_ = static_cast<float>(picture.fpsNumerator) / static_cast<float>(picture.fpsDenominator);
  }
  videoEnded_ = false;
  hasAudio_.store(false);
  if (audio_) {
    VideoAudioOutputMaker maker = InstalledVideoAudioOutputMaker();
    Ref<VideoAudioOutput> made = maker ? maker() : Ref<VideoAudioOutput>();
    SetOutput(made);
    const platform::VorbisInfo sound = audio_->vorbis.Info();
    channels_ = sound.channels;
    rate_ = static_cast<int>(sound.rate);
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

bool OggDecoder::ReadPacket(OggStreamRecord* stream, platform::OggPacket& packet) {
  while (stream->stream.PacketOut(packet) != 1) {
    platform::OggPage page;
    if (stopRequested_.load() || !ReadPage(page, false)) return false;
    auto found = streams_.find(page.Serial());
    if (found != streams_.end() && found->second->active) found->second->stream.PageIn(page);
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
  if (!output_->Submit(pcm_.get(), bytes)) return false;
  pcmWrite_ = 0;
  submitted_ += pending_;
  pending_ = 0;
  return true;
}

// Moves the synthesised samples into the PCM buffer as far as they fit, handing them on after
// each step; false when samples are left that do not fit and the output takes nothing now.
bool OggDecoder::TakeSynthesisedSamples() {
  float** pcm = nullptr;
  for (int c; (c = audio_->vorbis.PcmOut(pcm)) > 0;) {
    int room = (kPcmSamples - pcmWrite_) / channels_;
    if (room <= 0 && SubmitPending()) room = (kPcmSamples - pcmWrite_) / channels_;
    if (room <= 0) return false;  // kept in the synthesis state for the next call
    const int frames = std::min(c, room);
    for (int i = 0; i < frames; i++) {
      for (int ch = 0; ch < channels_; ch++) {
        const float v = std::floor(pcm[ch][i] * 32767.0f + 0.5f);
        pcm_[pcmWrite_++] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
      }
    }
    pending_ += frames;
    audio_->vorbis.Read(frames);
    SubmitPending();
  }
  return true;
}

// Decodes one audio packet when the PCM buffer has room for all it can yield; false when the
// PCM buffer is full and the output takes nothing now.
bool OggDecoder::DecodeAudio() {
  // Samples still in the synthesis state from a packet that did not fit go first.
  if (!TakeSynthesisedSamples()) return false;
  // The most one packet yields: half the long block per channel.
  const int packetRoom = channels_ * static_cast<int>(audio_->vorbis.Info().longBlockSize / 2);
  if (kPcmSamples - pcmWrite_ < packetRoom && !SubmitPending()) return false;
  platform::OggPacket packet;
  if (!ReadPacket(audio_, packet)) {
    audioEnded_ = true;
    return true;
  }
  audio_->vorbis.Synthesize(packet);
  TakeSynthesisedSamples();
  return true;
}

void OggDecoder::DecodeFrame(const platform::OggPacket& packet) {
  const int target = 1 - current_.load(std::memory_order_relaxed);
  platform::ScopedCriticalSection lock(frameLocks_[target]);
  const int result = video_->theora.PacketIn(packet, granulePosition_);
  if (result != 0) {
    if (result == platform::TheoraDecoder::kDupFrame) framesDecoded_.fetch_add(1);
    return;
  }
  platform::VideoPlane planes[3];
  if (!video_->theora.FrameOut(planes)) return;
  // The chroma layout from the planes' sizes (4:2:0, 4:2:2 or 4:4:4); chroma planes too small
  // for the layout leave the frame as it was.
  const int shiftX = planes[1].width < planes[0].width ? 1 : 0;
  const int shiftY = planes[1].height < planes[0].height ? 1 : 0;
  for (int i = 1; i < 3; i++) {
    if ((planes[i].width << shiftX) < planes[0].width || (planes[i].height << shiftY) < planes[0].height) return;
  }
  YCbCrPlanes in;
  in.y = planes[0].data;
  in.yStride = planes[0].stride;
  in.cb = planes[1].data;
  in.cbStride = planes[1].stride;
  in.cr = planes[2].data;
  in.crStride = planes[2].stride;
  in.width = planes[0].width;
  in.height = planes[0].height;
  in.chromaShiftX = shiftX;
  in.chromaShiftY = shiftY;
  FrameBuffer& frame = frames_[target];
  if (frame.texels && frame.size == static_cast<size_t>(width_) * static_cast<size_t>(height_) && width_ > 0) {
    ConvertYCbCrToArgb(in, frame.texels.get(), width_, height_, width_);
    frame.holdsFrame = true;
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

    const double frameTime = video_->theora.GranuleTime(granulePosition_);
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
    platform::OggPacket packet;
    if (!ReadPacket(video_, packet)) {
      videoEnded_ = true;
      continue;
    }
    lastFrameTime_ = clock_();
    if (lastFrameTime_ == 0) lastFrameTime_ = 1;
    DecodeFrame(packet);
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
  pcmWrite_ = 0;
  ResetFrames();
  pending_ = 0;
  submitted_ = 0;
  framesDecoded_.store(0);
  finished_.store(false);
  stopRequested_.store(false);
  if (!OpenStreams(false)) {
    stopRequested_.store(true);
    return false;
  }
  if (audio_ && !pcm_) pcm_.reset(new int16_t[kPcmSamples]);
  return true;
}

void OggDecoder::CleanUp() {
  if (VideoBufferInfo* buffer = buffer_.exchange(nullptr, std::memory_order_acq_rel)) buffer->PostRemove();
  ReleaseStreams();
  if (output_) output_->Stop();
  SetOutput(nullptr);
  pcm_.reset();
  pcmWrite_ = 0;
  pending_ = 0;
  sync_->Reset();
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
