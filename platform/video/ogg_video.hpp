#pragma once

// Ogg container pages and packets, Theora video and Vorbis audio decoding, one call each for
// what a video player needs: the sync layer that finds pages in raw bytes, the per-stream layer
// that joins pages into packets, and the two decoders fed with those packets.
//
// Pages and packets are views: their bytes belong to the sync state or the stream that gave
// them and stay valid until that object's next call.
//
// Results keep the libraries' numbers where a caller tells them apart (kTheoraNotFormat,
// kTheoraDupFrame, kVorbisNotVorbis). Nothing throws and nothing is logged; no object is shared
// between threads by this layer, so each belongs to one thread at a time.

#include <cstdint>
#include <memory>

namespace platform {

struct OggPage {
  unsigned char* header = nullptr;
  long headerBytes = 0;
  unsigned char* body = nullptr;
  long bodyBytes = 0;

  int Serial() const;
  // The page begins its logical stream.
  bool BeginsStream() const;
};

struct OggPacket {
  unsigned char* data = nullptr;
  long bytes = 0;
  long beginsStream = 0;
  long endsStream = 0;
  int64_t granulePosition = 0;
  int64_t packetNumber = 0;
};

// Finds pages in the bytes written to it.
class OggSync {
public:
  OggSync();
  ~OggSync();
  OggSync(const OggSync&) = delete;
  OggSync& operator=(const OggSync&) = delete;

  // Forgets every byte and page (as newly made).
  void Reset();
  // An area of at least `bytes` bytes to copy new data into; null when it cannot be had.
  char* Buffer(int bytes);
  // Declares `bytes` bytes of the last area written; false when more than the area held.
  bool Wrote(int bytes);
  // The next complete page: 1 with a page, 0 when more bytes are needed, -1 after skipping
  // bytes that were no page.
  int PageOut(OggPage& page);

private:
  struct State;
  std::unique_ptr<State> state_;
};

// One logical stream: pages in, packets out.
class OggStream {
public:
  explicit OggStream(int serial);
  ~OggStream();
  OggStream(const OggStream&) = delete;
  OggStream& operator=(const OggStream&) = delete;

  // False for a page of another stream or a malformed one.
  bool PageIn(const OggPage& page);
  // 1 with the next packet (taken out, or only looked at by Peek), 0 when none is complete,
  // -1 when data was lost before it.
  int PacketOut(OggPacket& packet);
  int PacketPeek(OggPacket& packet);

private:
  struct State;
  std::unique_ptr<State> state_;
};

struct TheoraInfo {
  uint32_t frameWidth = 0;
  uint32_t frameHeight = 0;
  uint32_t fpsNumerator = 0;
  uint32_t fpsDenominator = 0;
};

// One plane of a decoded frame.
struct VideoPlane {
  const uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

class TheoraDecoder {
public:
  static constexpr int kNotFormat = -21;  // the packet is no Theora header
  static constexpr int kDupFrame = 1;     // the packet repeats the previous frame

  TheoraDecoder();
  ~TheoraDecoder();
  TheoraDecoder(const TheoraDecoder&) = delete;
  TheoraDecoder& operator=(const TheoraDecoder&) = delete;

  // Takes one header packet: above 0 for a header, 0 for the first video data packet (all
  // headers read), kNotFormat when the packet is no Theora header, below 0 for other errors.
  int HeaderIn(const OggPacket& packet);
  // All three headers were read.
  bool HeadersComplete() const;
  const TheoraInfo& Info() const { return info_; }
  // Makes the decoder from the headers read, with post-processing off; false when it cannot.
  bool Start();
  bool Started() const;
  // Decodes one data packet: 0 for a new frame, kDupFrame for a repeated one, below 0 for an
  // error; `granule` is updated to the packet's granule position.
  int PacketIn(const OggPacket& packet, int64_t& granule);
  // The last decoded frame's Y', Cb and Cr planes; false without a frame.
  bool FrameOut(VideoPlane planes[3]);
  // The presentation end time of the frame at `granule`, in seconds; -1 when unknown.
  double GranuleTime(int64_t granule) const;

private:
  struct State;
  std::unique_ptr<State> state_;
  TheoraInfo info_;
};

struct VorbisInfo {
  int channels = 0;
  long rate = 0;
  long longBlockSize = 0;  // samples per channel of a long block
};

class VorbisDecoder {
public:
  static constexpr int kNotVorbis = -132;  // the packet is no Vorbis header

  VorbisDecoder();
  ~VorbisDecoder();
  VorbisDecoder(const VorbisDecoder&) = delete;
  VorbisDecoder& operator=(const VorbisDecoder&) = delete;

  // Takes one header packet: 0 for a header, kNotVorbis when the packet is none (every packet
  // once the three headers were taken), below 0 for other errors.
  int HeaderIn(const OggPacket& packet);
  // The identification header's values (0 before it).
  VorbisInfo Info() const;
  // Prepares synthesis once all three headers were read; false before, or when it cannot.
  bool Start();
  bool Started() const;
  // Decodes one audio packet into the synthesis state; false when the packet is refused.
  bool Synthesize(const OggPacket& packet);
  // The sample frames ready (0 when none), one array of floats per channel in `channels`.
  int PcmOut(float**& channels);
  // Marks `frames` sample frames as taken.
  void Read(int frames);

private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
