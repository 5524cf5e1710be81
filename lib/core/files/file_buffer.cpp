/*
 * Serves random-access bytes from memory, from a clipped range of another source, or as nothing at
 * all for a source that failed to open. Read tries ReadDirect first; when that answers -1, it asks
 * ReadBuffer for one window after another and copies out of them. A sub-range turns its own
 * positions into inner ones before forwarding a read, then shifts and clips the window that comes
 * back. The end of the data shows as a window of size 0, which is what stops the copy loop.
 */
#include "core/files/file_buffer.hpp"

#include <algorithm>
#include <cstring>

uint32_t IFileBuffer::Read(void* destination, int64_t pos, uint32_t length) {
  if (length == 0) return 0;
  const int64_t direct = ReadDirect(destination, pos, length);
  // A short direct read, even 0 bytes, is final; only a negative answer falls through to windows.
  if (direct >= 0) return static_cast<uint32_t>(direct);
  uint8_t* out = static_cast<uint8_t*>(destination);
  uint32_t copied = 0;
  BufferWindow context;
  while (copied < length) {
    BufferWindow window;
    const int64_t at = pos + copied;
    ReadBuffer(window, context, at);
    // Containing the byte at this position makes the available count at least 1, so each pass
    // advances and the loop ends.
    if (!window.Contains(at, 1)) break;
    // A window may begin before the asked position, so the copy starts at the distance into it.
    const int64_t inWindow = at - window.start;
    const uint32_t available = static_cast<uint32_t>(window.size - inWindow);
    const uint32_t n = std::min(available, length - copied);
    std::memcpy(out + copied, window.Data() + inWindow, n);
    copied += n;
  }
  return copied;
}

// FileBufferMemory

FileBufferMemory::FileBufferMemory(uint32_t size) : data_(new Buffer<char>()) {
  // A size over the limit leaves the buffer empty, so a creator should check GetSize before
  // filling the block.
  if (size > static_cast<uint32_t>(Buffer<char>::kMaxCapacity)) {
    LogMessage("FileBufferMemory: %u bytes is too large", size);
    return;
  }
  data_->Resize(static_cast<int>(size));
}

FileBufferMemory::FileBufferMemory(const void* data, uint32_t size) : FileBufferMemory(size) {
  // The delegated constructor may have refused the size; copying then would write past an empty
  // buffer.
  if (size > 0 && static_cast<uint32_t>(data_->Size()) == size) std::memcpy(data_->Data(), data, size);
}

FileBufferMemory::FileBufferMemory(Ref<Buffer<char>> data) : data_(std::move(data)) {
  if (data_.IsNull()) data_ = new Buffer<char>();
}

uint8_t* FileBufferMemory::GetWritableData() { return reinterpret_cast<uint8_t*>(data_->Data()); }

const uint8_t* FileBufferMemory::GetData() const {
  return reinterpret_cast<const uint8_t*>(data_->Data());
}

uint32_t FileBufferMemory::GetSize() const { return static_cast<uint32_t>(data_->Size()); }

namespace {

// A window straight over the bytes of a memory source, holding the source's buffer so that the
// bytes stay valid while the window is used (the source never changes them once handed out).
class SharedMemoryWindow final : public QIStreamBufferTemp {
public:
  SharedMemoryWindow(Ref<Buffer<char>> owner, const void* data, uint32_t size)
      : QIStreamBufferTemp(data, size), owner_(std::move(owner)) {}

private:
  Ref<Buffer<char>> owner_;
};

}  // namespace

void FileBufferMemory::ReadBuffer(BufferWindow& result, BufferWindow& context, int64_t pos) {
  context.Clear();
  const int64_t size = GetSize();
  result.start = pos;
  if (pos < 0 || pos >= size) {
    result.buffer = new QIStreamBuffer();
    result.size = 0;
    return;
  }
  // With 100,000 bytes, position 0 gets a 65,536-byte window and position 70,000 gets the
  // remaining 30,000.
  const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(size - pos, kMaxWindow));
  // The window shares the source's storage: readers copy once, out of the source itself.
  result.buffer = new SharedMemoryWindow(data_, data_->Data() + pos, n);
  result.size = n;
}

bool FileBufferMemory::PreloadBuffer(BufferWindow& context, const FileRequestArgs& args,
                                     int64_t start, uint32_t size) {
  return true;
}

bool FileBufferMemory::IsInWindow(const BufferWindow& window, int64_t start, uint32_t size) const {
  return window.Contains(start, size);
}

double FileBufferMemory::GetMemoryUsed() const { return data_->GetMemoryUsed(); }

// FileBufferSub

FileBufferSub::FileBufferSub(Ref<IFileBuffer> inner, uint32_t offset, uint32_t size)
    : inner_(std::move(inner)), offset_(0), size_(0) {
  // With an error source standing in for null, the forwarding methods need no null check.
  if (inner_.IsNull()) inner_ = new FileBufferError();
  const uint32_t innerSize = inner_->GetSize();
  // Clipping the offset first keeps the unsigned subtraction below from wrapping: offset 120 in a
  // 100-byte source becomes 100, with size 0.
  offset_ = std::min(offset, innerSize);
  size_ = std::min(size, innerSize - offset_);
}

bool FileBufferSub::IsError() const { return inner_->IsError(); }

const uint8_t* FileBufferSub::GetData() const {
  const uint8_t* data = inner_->GetData();
  // The pointer runs on into the inner source's bytes, so callers must stop at GetSize.
  return data ? data + offset_ : nullptr;
}

// For offset 100 and size 50, a request for 30 bytes at 40 becomes 10 bytes at inner position 140.
void FileBufferSub::Clip(int64_t& start, uint32_t& size) const {
  if (start < 0) start = 0;
  if (start > size_) start = size_;
  size = static_cast<uint32_t>(std::min<int64_t>(size, size_ - start));
  start += offset_;
}

void FileBufferSub::ReadBuffer(BufferWindow& result, BufferWindow& context, int64_t pos) {
  if (pos < 0 || pos >= size_) {
    // Past the range: never ask the inner source, whose bytes there are not ours.
    context.Clear();
    result.buffer = new QIStreamBuffer();
    result.start = pos;
    result.size = 0;
    return;
  }
  inner_->ReadBufferUpTo(result, context, pos + offset_, static_cast<int64_t>(offset_) + size_);
  // With offset 1000 and size 500, an inner window of 0 to 4096 becomes -1000 to 3096, then is cut
  // to 1500 bytes so that it ends at 500.
  result.start -= offset_;
  const int64_t end = result.start + static_cast<int64_t>(result.size);
  if (end > size_) {
    const int64_t clipped = static_cast<int64_t>(size_) - result.start;
    result.size = clipped > 0 ? static_cast<uint32_t>(clipped) : 0;
  }
}

int64_t FileBufferSub::ReadDirect(void* destination, int64_t pos, uint32_t length) {
  // Past the range nothing is read, as ReadBuffer gives an empty window there.
  if (pos < 0 || pos >= size_) return 0;
  // The inner source knows nothing of this range's end, so the length must be cut before
  // forwarding.
  length = static_cast<uint32_t>(std::min<int64_t>(length, size_ - pos));
  return inner_->ReadDirect(destination, pos + offset_, length);
}

bool FileBufferSub::PreloadBuffer(BufferWindow& context, const FileRequestArgs& args,
                                  int64_t start, uint32_t size) {
  Clip(start, size);
  return inner_->PreloadBuffer(context, args, start, size);
}

void FileBufferSub::RequestBuffer(int64_t start, uint32_t size) {
  Clip(start, size);
  inner_->RequestBuffer(start, size);
}

bool FileBufferSub::IsInWindow(const BufferWindow& window, int64_t start, uint32_t size) const {
  Clip(start, size);
  return inner_->IsInWindow(window, start, size);
}

bool FileBufferSub::IsBankQuery(int what) const { return inner_->IsBankQuery(what); }

ReadHandleInfo* FileBufferSub::GetFileHandle() const { return inner_->GetFileHandle(); }

bool FileBufferSub::IsReady() const { return inner_->IsReady(); }

// FileBufferError

void FileBufferError::ReadBuffer(BufferWindow& result, BufferWindow& context, int64_t pos) {
  context.Clear();
  result.buffer = new QIStreamBuffer();
  result.start = pos;
  result.size = 0;
}
