/*
 * Serves reads from a replaceable window, with the stream position kept as window start plus pos_.
 * When pos_ reaches the window's end, FillBuffer asks the virtual ReadBuffer for the next window
 * and InstallWindow adopts it; an answer without the wanted byte counts as the end of the data.
 * QIStreamDataSource passes these requests to its file buffer along with context_, while
 * QIStrStream answers with one fixed block. windowData_ and pos_ belong to the current window_, so
 * code that replaces window_ must set them again.
 */
#include "core/io/qi_stream.hpp"

#include <algorithm>
#include <cstring>

#include "core/files/disk_file_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qo_stream.hpp"

// QIStream

QIStream::~QIStream() = default;

void QIStream::InstallWindow(BufferWindow&& window, int64_t pos) {
  window_ = std::move(window);
  windowData_ = window_.Data();
  if (window_.Contains(pos, 1)) {
    pos_ = static_cast<uint32_t>(pos - window_.start);
    return;
  }
  // Nothing at pos: keep Tell() at pos with an empty window there.
  window_.Clear();
  // Example: a 10-byte block read to its end leaves start = 10 and pos_ = 0, so Tell() still gives
  // 10 and the next read asks for position 10 again.
  window_.start = pos;
  windowData_ = nullptr;
  pos_ = 0;
}

bool QIStream::FillBuffer() {
  const int64_t at = Tell();
  // ReadBuffer receives window_ by reference as `current`, so the answer is built in a window of
  // its own.
  BufferWindow next;
  ReadBuffer(next, window_, at);
  InstallWindow(std::move(next), at);
  if (window_.size == 0) {
    eof_ = true;
    return false;
  }
  return true;
}

int QIStream::GetByteRefill() {
  if (!FillBuffer()) return -1;
  return windowData_[pos_++];
}

uint32_t QIStream::Read(void* destination, uint32_t n) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  uint32_t copied = 0;
  while (copied < n) {
    if (pos_ >= window_.size) {
      const uint32_t rest = n - copied;
      // At the end of the data RestSize() is 0, so even a one-byte read tries ReadDirect. An
      // answer of 0 or -1 falls through to the window path, which settles whether the data has
      // ended.
      if (rest >= kDirectReadMin || rest >= RestSize()) {
        const int64_t at = Tell();
        const int64_t got = ReadDirect(out + copied, at, rest);
        if (got > 0) {
          copied += static_cast<uint32_t>(got);
          // Clear() sets start to 0, so the new position must come from `at`, taken before the
          // read. The loop then goes on, as ReadDirect may deliver less than asked.
          window_.Clear();
          window_.start = at + got;
          windowData_ = nullptr;
          pos_ = 0;
          continue;
        }
      }
    }
    if (pos_ >= window_.size && !FillBuffer()) {
      // Example: ReadInt32 with only the bytes 01 02 left yields 0xFFFF0201, which is -65023; with
      // nothing left it yields -1.
      std::memset(out + copied, 0xFF, n - copied);
      eof_ = true;
      fail_ = true;
      return copied;
    }
    const uint32_t k = std::min(window_.size - pos_, n - copied);
    std::memcpy(out + copied, windowData_ + pos_, k);
    pos_ += k;
    copied += k;
  }
  return copied;
}

int32_t QIStream::ReadInt32() {
  uint8_t b[4];
  Read(b, 4);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

void QIStream::Seek(int64_t pos) {
  pos = std::clamp<int64_t>(pos, 0, std::max<int64_t>(GetDataSize(), 0));
  eof_ = false;
  // A target equal to the window's end counts as inside: pos_ then equals the size and the next
  // read refills. `fail` survives on this path. A window without a buffer, as left at the end of
  // the data, takes the path below.
  if (window_.buffer.NotNull() && pos >= window_.start &&
      pos <= window_.start + static_cast<int64_t>(window_.size)) {
    pos_ = static_cast<uint32_t>(pos - window_.start);
    return;
  }
  window_.Clear();
  window_.start = pos;
  windowData_ = nullptr;
  pos_ = 0;
  fail_ = false;
}

int64_t QIStream::RestSize() const { return std::max<int64_t>(GetDataSize() - Tell(), 0); }

bool QIStream::ReadLine(char* destination, int capacity) {
  int stored = 0;
  bool lineEnd = false;
  for (;;) {
    const int c = GetByte();
    if (c < 0) break;
    if (c == '\n') {
      lineEnd = true;
      break;
    }
    if (c == '\r') {
      lineEnd = true;
      const int next = GetByte();
      // A successful GetByte leaves pos_ at 1 or more even right after a refill, so the step back
      // cannot leave the window.
      if (next >= 0 && next != '\n') UngetByte();
      break;
    }
    // One place is kept for the terminator: capacity 4 stores at most 3 characters. The loop reads
    // on after that, so the next call starts on a new line.
    if (destination && stored < capacity - 1) destination[stored++] = static_cast<char>(c);
  }
  if (destination && capacity > 0) destination[stored] = 0;
  return lineEnd;
}

bool QIStream::SkipLine() { return ReadLine(nullptr, 0); }

void QIStream::CopyTo(QOStream& out) {
  uint8_t block[4096];
  // The short read that meets the end sets both flags, but its bytes are still written before the
  // loop stops. An exact multiple of 4,096 bytes may take one more read that returns 0.
  while (!eof_ && !fail_) {
    const uint32_t n = Read(block, sizeof(block));
    if (n > 0) out.Write(block, n);
  }
}

void QIStream::CopyStateFrom(const QIStream& other) {
  window_ = other.window_;
  windowData_ = window_.Data();
  pos_ = other.pos_;
  fail_ = other.fail_;
  eof_ = other.eof_;
  error_ = other.error_;
}

// QIStreamDataSource

QIStreamDataSource::~QIStreamDataSource() = default;

void QIStreamDataSource::SetSource(Ref<IFileBuffer> source) {
  window_.Clear();
  windowData_ = nullptr;
  pos_ = 0;
  // The context was filled by the old source and must not be handed to the new one. The flags and
  // the error code stay as they are; Open sets them.
  context_.Clear();
  source_ = std::move(source);
}

void QIStreamDataSource::Open(Ref<IFileBuffer> buffer, uint32_t start, uint32_t size) {
  // The code stays at this value on the early return below and becomes LSOK only once a usable
  // source is in place.
  error_ = LSUnknownError;
  eof_ = false;
  if (buffer.IsNull() || buffer->IsError()) {
    SetSource(new FileBufferError());
    fail_ = true;
    return;
  }
  // The range wrapper is used only when the range leaves something out. For a 100-byte buffer,
  // start 0 with size 100 or kToEnd takes the buffer itself, while size 40 or start 10 wraps it.
  if (start != 0 || (size < kToEnd && size < buffer->GetSize()))
    SetSource(new FileBufferSub(buffer, start, size));
  else
    SetSource(buffer);
  fail_ = false;
  error_ = LSOK;
}

void QIStreamDataSource::OpenFile(const char* name) {
  Open(GetDiskFileFunctions()->CreateFileBufferForDisk(name), 0, kToEnd);
}

void QIStreamDataSource::OpenBankOrFile(const char* name) {
  // The mounted banks are asked first whatever disk functions are installed, so that a file
  // found by BankOrDiskFileExists can always be opened; loose files go to the disk functions.
  Open(::OpenBankOrFileBuffer(name, 0, kToEnd), 0, kToEnd);
}

void QIStreamDataSource::OpenInBank(QFBank& bank, const char* name) {
  Open(bank.OpenFileBuffer(name), 0, kToEnd);
}

void QIStreamDataSource::OpenBankPointer(const QFBankPointer& pointer) {
  Open(pointer.OpenFileBuffer(), 0, kToEnd);
}

void QIStreamDataSource::Close() { SetSource(nullptr); }

void QIStreamDataSource::ReadBuffer(BufferWindow& result, const BufferWindow& current, int64_t pos) {
  if (source_.IsNull()) {
    result.Clear();
    result.start = pos;
    return;
  }
  // The source gets context_, not the stream's own window, so what PreloadBuffer put there is
  // available to this read.
  source_->ReadBuffer(result, context_, pos);
}

int64_t QIStreamDataSource::ReadDirect(void* destination, int64_t pos, uint32_t n) {
  return source_.IsNull() ? -1 : source_->ReadDirect(destination, pos, n);
}

bool QIStreamDataSource::PreloadBuffer(const FileRequestArgs& args, int64_t start, uint32_t size) {
  // With no source there is nothing to wait for, so the request counts as done.
  if (source_.IsNull()) return true;
  return source_->PreloadBuffer(context_, args, start, size);
}

void QIStreamDataSource::RequestBuffer(uint32_t length) {
  if (source_.IsNull()) return;
  const int64_t at = Tell();
  if (source_->IsInWindow(context_, at, length)) return;
  source_->RequestBuffer(at, length);
}

int64_t QIStreamDataSource::GetDataSize() const { return source_ ? source_->GetSize() : 0; }

void QIStreamDataSource::CopySourceFrom(const QIStreamDataSource& other) {
  CopyStateFrom(other);
  source_ = other.source_;
  context_ = other.context_;
}

QIStream* QIStreamDataSource::Clone() const {
  QIStreamDataSource* copy = new QIStreamDataSource();
  copy->CopySourceFrom(*this);
  return copy;
}

QIStream* QIFStream::Clone() const {
  QIFStream* copy = new QIFStream();
  copy->CopySourceFrom(*this);
  return copy;
}

QIStream* QIFStreamB::Clone() const {
  QIFStreamB* copy = new QIFStreamB();
  copy->CopySourceFrom(*this);
  return copy;
}

// QIStrStream

void QIStrStream::Init(const void* data, uint32_t size) {
  Init(Ref<QIStreamBuffer>(new QIStreamBufferTemp(data, size)), size);
}

void QIStrStream::Init(Ref<QIStreamBuffer> buffer, uint32_t size) {
  whole_.buffer = std::move(buffer);
  whole_.start = 0;
  // A null buffer gives size 0, so the first read finds the end at once.
  whole_.size = whole_.buffer ? std::min(size, whole_.buffer->GetSize()) : 0;
  window_ = whole_;
  windowData_ = window_.Data();
  pos_ = 0;
  fail_ = false;
  eof_ = false;
  error_ = LSOK;
}

void QIStrStream::Init(const QOStream& out) { Init(out.GetBuffer(), out.GetUsedLength()); }

void QIStrStream::ReadBuffer(BufferWindow& result, const BufferWindow& current, int64_t pos) {
  // The block is returned even when pos lies at its end; InstallWindow notices that and leaves an
  // empty window. After a Seek back, the next refill gets the whole block again.
  result = whole_;
}

QIStream* QIStrStream::Clone() const {
  QIStrStream* copy = new QIStrStream();
  // CopyStateFrom covers only the base's fields; without whole_ the copy would report size 0 and
  // could not refill.
  copy->whole_ = whole_;
  copy->CopyStateFrom(*this);
  return copy;
}
