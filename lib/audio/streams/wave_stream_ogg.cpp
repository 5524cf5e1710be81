#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "audio/streams/wave_stream.hpp"

// The decoder reads the file's bytes from memory through these callbacks.
struct WaveStreamOGG::Decoder {
  SoundFileBytes file;
  size_t at = 0;
  OggVorbis_File vorbis{};
  bool open = false;

  static size_t Read(void* destination, size_t size, size_t count, void* source) {
    auto* self = static_cast<Decoder*>(source);
    if (size == 0) return 0;
    const size_t left = self->at < self->file->size() ? self->file->size() - self->at : 0;
    const size_t items = std::min(count, left / size);
    if (items == 0) return 0;  // an empty file has no bytes to copy from
    std::memcpy(destination, self->file->data() + self->at, items * size);
    self->at += items * size;
    return items;
  }
  static int Seek(void* source, ogg_int64_t offset, int whence) {
    auto* self = static_cast<Decoder*>(source);
    const auto size = static_cast<ogg_int64_t>(self->file->size());
    ogg_int64_t to = offset;
    if (whence == SEEK_CUR) to += static_cast<ogg_int64_t>(self->at);
    if (whence == SEEK_END) to += size;
    if (to < 0 || to > size) return -1;
    self->at = static_cast<size_t>(to);
    return 0;
  }
  static long Tell(void* source) { return static_cast<long>(static_cast<Decoder*>(source)->at); }
  static int Close(void*) { return 0; }
};

WaveStreamOGG::WaveStreamOGG(SoundFileBytes file) : decoder_(std::make_unique<Decoder>()) {
  format_.channels = 1;
  format_.samplesPerSec = 22000;
  format_.avgBytesPerSec = 44000;
  if (!file) return;
  decoder_->file = std::move(file);
  const ov_callbacks callbacks{&Decoder::Read, &Decoder::Seek, &Decoder::Close, &Decoder::Tell};
  if (ov_open_callbacks(decoder_.get(), &decoder_->vorbis, nullptr, 0, callbacks) < 0) return;
  decoder_->open = true;
  const vorbis_info* info = ov_info(&decoder_->vorbis, -1);
  if (!info || info->channels < 1 || info->channels > 255 || info->rate < 1 || info->rate > 1000000) return;
  format_.channels = static_cast<uint16_t>(info->channels);
  format_.samplesPerSec = static_cast<uint32_t>(info->rate);
  format_.avgBytesPerSec = format_.samplesPerSec * format_.channels * 2;
  format_.blockAlign = static_cast<uint16_t>(format_.channels * 2);
  valid_ = ov_pcm_total(&decoder_->vorbis, -1) >= 0;
  if (!valid_) {
    format_ = WaveFormat{};
    format_.samplesPerSec = 22000;
    format_.avgBytesPerSec = 44000;
  }
}

WaveStreamOGG::~WaveStreamOGG() {
  if (decoder_->open) ov_clear(&decoder_->vorbis);
}

int WaveStreamOGG::GetUncompressedSize() {
  if (!valid_) return 0;
  const ogg_int64_t bytes = ov_pcm_total(&decoder_->vorbis, -1) * format_.channels * 2;
  return static_cast<int>(std::clamp<ogg_int64_t>(bytes, 0, INT_MAX));
}

void WaveStreamOGG::GetFormat(WaveFormat& format) { format = format_; }

namespace {

// Decodes one frame of `frame` bytes (at most 510: 255 channels of 16 bits) into `to`; the bytes
// decoded, fewer at the end of the stream.
int DecodeFrame(OggVorbis_File* vorbis, char* to, int frame) {
  int got = 0;
  while (got < frame) {
    int section = 0;
    const long n = ov_read(vorbis, to + got, frame - got, 0, 2, 1, &section);
    if (n <= 0) break;
    got += static_cast<int>(n);
  }
  return got;
}

}  // namespace

bool WaveStreamOGG::SeekTo(int offset) {
  if (offset == position_) return true;
  if (ov_pcm_seek(&decoder_->vorbis, offset / (format_.channels * 2)) != 0) {
    LogMessage("Ogg stream: cannot seek to byte %d", offset);
    position_ = -1;  // unknown: the next read seeks again
    return false;
  }
  position_ = offset;
  return true;
}

int WaveStreamOGG::GetData(void* destination, int offset, int size) {
  if (!valid_ || offset < 0 || size <= 0) return 0;
  auto* out = static_cast<char*>(destination);
  int done = 0;
  // An offset inside a frame: the decoder reads whole frames, so the frame is decoded aside
  // and its bytes from the offset on are handed out first.
  const int frame = format_.channels * 2;
  const int inside = offset % frame;
  if (!SeekTo(offset - inside)) return 0;
  if (inside != 0) {
    char first[510];
    const int got = DecodeFrame(&decoder_->vorbis, first, frame);
    position_ += got;
    if (got < frame) return 0;
    done = std::min(frame - inside, size);
    std::memcpy(out, first + inside, static_cast<size_t>(done));
    if (done < frame - inside) {
      position_ = -1;  // the frame's last bytes were not wanted: the next read seeks
      return done;
    }
  }
  const int prefix = done;
  while (size - done >= frame) {
    int section = 0;
    const long got = ov_read(&decoder_->vorbis, out + done, size - done - (size - done) % frame, 0, 2, 1, &section);
    if (got <= 0) break;
    done += static_cast<int>(got);
  }
  position_ += done - prefix;
  if (done < size && size - done < frame) {
    // The request ends inside a frame: that frame is decoded aside and its first bytes handed out.
    char last[510];
    const int got = DecodeFrame(&decoder_->vorbis, last, frame);
    const int tail = std::min(size - done, got);
    std::memcpy(out + done, last, static_cast<size_t>(tail));
    done += tail;
    position_ = -1;  // the frame's last bytes were not wanted: the next read seeks
  }
  return done;
}

bool WaveStreamOGG::RequestData(int priority, int offset, int size) {
  if (valid_ && offset >= 0) SeekTo(offset - offset % (format_.channels * 2));
  return true;  // the whole file is in memory
}

bool WaveStreamOGG::ShouldStream(bool bigThreshold) {
  return valid_ && ov_pcm_total(&decoder_->vorbis, -1) > 65536;
}

Ref<WaveStream> OpenOggStream(SoundFileBytes file) {
  if (!file) return Ref<WaveStream>();
  Ref<WaveStreamOGG> stream(new WaveStreamOGG(std::move(file)));
  if (!stream->Valid()) return Ref<WaveStream>();
  return Ref<WaveStream>(stream.GetRef());
}
