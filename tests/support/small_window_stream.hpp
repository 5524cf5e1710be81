#pragma once

// A memory stream that hands its bytes out in windows of `step` bytes, so that every unit a
// reader takes from a stream (a group of a decoder's input, a string, a number) straddles a
// window end at some offset. The bytes are borrowed: they outlive the stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/io/qi_stream.hpp"
#include "core/io/qi_stream_buffer.hpp"

class SmallWindowStream : public QIStream {
public:
  // Any contiguous container of bytes (std::string, std::vector<uint8_t>).
  template <class Bytes>
  SmallWindowStream(const Bytes& data, uint32_t step)
      : data_(reinterpret_cast<const char*>(data.data())), size_(data.size()), step_(step) {}

  void ReadBuffer(BufferWindow& result, const BufferWindow&, int64_t pos) override {
    result.Clear();
    result.start = pos;
    if (pos < 0 || pos >= static_cast<int64_t>(size_)) return;
    const uint32_t n = std::min<uint32_t>(step_, static_cast<uint32_t>(size_ - pos));
    result.buffer = new QIStreamBufferTemp(data_ + pos, n);
    result.size = n;
  }
  int64_t GetDataSize() const override { return static_cast<int64_t>(size_); }
  QIStream* Clone() const override { return nullptr; }

private:
  const char* data_;
  size_t size_;
  uint32_t step_;
};
