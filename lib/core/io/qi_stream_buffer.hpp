#pragma once

// The buffers that input streams read from and output streams write into, and the window
// (buffer plus stream position) through which a stream sees its source.
//
// QIStreamBuffer owns a block from the global allocator (GMemFunctions); QIStreamBufferTemp
// views memory owned by somebody else and frees nothing. Both are reference-counted with atomic
// counts, so a window may be handed to another thread (the file server's worker) and stays
// valid while either side holds it. The bytes themselves are not guarded: whoever fills a
// buffer does so before handing it out.

#include <cstdint>

#include "core/containers/ref_count.hpp"

class QIStreamBuffer : public RefCount {
public:
  QIStreamBuffer() = default;
  // An owned block of `size` bytes (uninitialised).
  explicit QIStreamBuffer(uint32_t size);
  ~QIStreamBuffer() override;
  QIStreamBuffer(const QIStreamBuffer&) = delete;
  QIStreamBuffer& operator=(const QIStreamBuffer&) = delete;

  const uint8_t* Data() const { return data_; }
  uint8_t* DataLock() { return data_; }
  uint32_t GetSize() const { return size_; }

  // Makes the block `size` bytes long keeping its first `keep` bytes (clipped to both sizes):
  // a new block is allocated, the bytes copied, the old block freed. Only for owning buffers.
  void Realloc(uint32_t size, uint32_t keep);

  double GetMemoryUsed() const override { return static_cast<double>(size_); }

protected:
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

// A buffer over memory that stays with its owner, who keeps it alive while the buffer is used.
class QIStreamBufferTemp : public QIStreamBuffer {
public:
  QIStreamBufferTemp(const void* data, uint32_t size);
  ~QIStreamBufferTemp() override;
  double GetMemoryUsed() const override { return 0.0; }
};

// One window of a stream: a buffer and the signed 64-bit stream position of its first byte.
// `size` bytes of the buffer are valid. The start may lie before 0 when a window of a larger
// source is re-based to a range inside it (FileBufferSub); readers never go below position 0.
struct BufferWindow {
  Ref<QIStreamBuffer> buffer;
  int64_t start = 0;
  uint32_t size = 0;

  void Clear() {
    buffer.Free();
    start = 0;
    size = 0;
  }
  bool IsEmpty() const { return buffer.IsNull() || size == 0; }
  // True when [pos, pos + length) lies inside the window's valid bytes.
  bool Contains(int64_t pos, int64_t length) const {
    return buffer.NotNull() && pos >= start && length >= 0 &&
           pos + length <= start + static_cast<int64_t>(size);
  }
  const uint8_t* Data() const { return buffer ? buffer->Data() : nullptr; }
};
