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

void WaveStreamOGG::SeekTo(int offset) {
  if (offset == position_) return;
  ov_pcm_seek(&decoder_->vorbis, offset / (format_.channels * 2));
  position_ = offset;
}

int WaveStreamOGG::GetData(void* destination, int offset, int size) {
  if (!valid_ || offset < 0 || size <= 0) return 0;
  SeekTo(offset);
  auto* out = static_cast<char*>(destination);
  int done = 0;
  while (done < size) {
    int section = 0;
    const long got = ov_read(&decoder_->vorbis, out + done, size - done, 0, 2, 1, &section);
    if (got <= 0) break;
    done += static_cast<int>(got);
  }
  position_ += done;
  return done;
}

bool WaveStreamOGG::RequestData(int priority, int offset, int size) {
  if (valid_ && offset >= 0) SeekTo(offset);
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
