#include "core/io/qo_stream.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/disk_file_functions.hpp"
#include "platform/os/last_error.hpp"

// QOStream

QOStream::QOStream() : buffer_(new QIStreamBuffer(kInitialCapacity)) {}

QOStream::~QOStream() = default;

void QOStream::ResetBuffer() {
  pos_ = 0;
  used_ = 0;
  base_ = 0;
  total_ = 0;
}

void QOStream::Flush(uint32_t capacity) {
  if (capacity <= buffer_->GetSize()) return;
  // A new buffer object rather than growing this one in place: readers (QIStrStream) may share
  // the old one and keep seeing the bytes they were given.
  Ref<QIStreamBuffer> grown = new QIStreamBuffer(capacity);
  if (used_ > 0) std::memcpy(grown->DataLock(), buffer_->Data(), used_);
  buffer_ = grown;
}

void QOStream::Seek(int64_t pos) {
  int64_t target = pos - base_;
  target = std::clamp<int64_t>(target, 0, kMaxCapacity);
  pos_ = static_cast<uint32_t>(target);
}

int64_t QOStream::Write(const void* data, uint32_t n) {
  const uint8_t* src = static_cast<const uint8_t*>(data);
  uint32_t remaining = n;
  while (remaining > 0) {
    uint32_t capacity = buffer_->GetSize();
    if (static_cast<uint64_t>(pos_) + remaining > capacity) {
      const uint64_t needed = static_cast<uint64_t>(pos_) + remaining;
      uint64_t grown = std::max<uint64_t>(capacity, kInitialCapacity);
      while (grown < needed && grown < kMaxCapacity) grown *= 2;
      Flush(static_cast<uint32_t>(std::min<uint64_t>(grown, kMaxCapacity)));
      capacity = buffer_->GetSize();
      if (pos_ >= capacity) {
        LogMessage("QOStream: output above %u bytes refused, %u bytes lost", kMaxCapacity, remaining);
        break;
      }
    }
    uint8_t* block = buffer_->DataLock();
    // A seek past the end left a gap: it reads as zeros, not as stale memory.
    if (pos_ > used_) std::memset(block + used_, 0, pos_ - used_);
    const uint32_t k = std::min(remaining, capacity - pos_);
    std::memcpy(block + pos_, src, k);
    pos_ += k;
    used_ = std::max(used_, pos_);
    src += k;
    remaining -= k;
  }
  total_ = std::max(total_, Tell());
  return Tell();
}

void QOStream::Put(char c) { Write(&c, 1); }

void QOStream::WriteText(const char* text) {
  if (text) Write(text, static_cast<uint32_t>(std::strlen(text)));
}

// QOFStream

QOFStream::~QOFStream() { Close(); }

void QOFStream::SetFailed() {
  fail_ = true;
  if (error_ == LSOK) error_ = LSErrorFromOsError(static_cast<uint32_t>(platform::LastError()));
}

void QOFStream::Open(const char* name) {
  if (file_.IsOpen()) Close();
  error_ = LSOK;
  fail_ = false;
  ResetBuffer();
  std::string path = name ? name : "";
  std::replace(path.begin(), path.end(), '/', '\\');
  GetDiskFileFunctions()->FlushReadHandle(path.c_str());
  // A reader may have opened the file under the name as given (a system folder with forward
  // slashes and our own parts below it): the server caches handles by the name they were
  // opened with, and a handle kept from before the write would still report the old size.
  if (name && path != name) GetDiskFileFunctions()->FlushReadHandle(name);
  if (path.empty() || !file_.OpenForWrite(path)) {
    if (path.empty()) platform::SetLastError(platform::OsError::InvalidName);
    SetFailed();
  }
}

void QOFStream::Flush(uint32_t capacity) {
  if (file_.IsOpen() && !fail_ && used_ > 0) {
    const int64_t written = file_.Write(buffer_->Data(), used_);
    if (written != static_cast<int64_t>(used_)) {
      SetFailed();
    } else if (pos_ != used_) {
      if (file_.Seek(base_ + pos_, platform::SeekOrigin::Begin) < 0) SetFailed();
    }
  }
  base_ += pos_;
  pos_ = 0;
  used_ = 0;
}

void QOFStream::Seek(int64_t pos) {
  if (pos < 0) pos = 0;
  if (pos >= base_ && pos <= base_ + used_) {
    pos_ = static_cast<uint32_t>(pos - base_);
    return;
  }
  Flush(0);
  base_ = pos;
  if (file_.IsOpen() && !fail_ && file_.Seek(pos, platform::SeekOrigin::Begin) < 0) SetFailed();
}

void QOFStream::Close() {
  Flush(0);
  file_.Close();
  // The failure flag and code stay readable after the close.
  ResetBuffer();
}

// QOFStreamChecked

QOFStreamChecked::~QOFStreamChecked() { Close(); }

void QOFStreamChecked::Flush(uint32_t capacity) {
  if (used_ > 0) hash_.AddData(buffer_->Data(), used_);
  QOFStream::Flush(capacity);
}

void QOFStreamChecked::Restart(bool flag) {
  flag_ = flag;
  Flush(0);
  hash_.Restart();
}
