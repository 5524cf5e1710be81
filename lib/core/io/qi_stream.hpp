#pragma once

// QIStream: the buffered input stream through which all binary and text input is read.
//
// A stream never holds a copy of its whole source. It holds one window (a counted buffer and
// the stream position of its first byte) and a read position inside it; when the window is used
// up, FillBuffer asks the stream's ReadBuffer for the window that holds the next position.
// Sources: a memory block (QIStrStream), a file buffer (QIStreamDataSource: disk files, bank
// ranges, memory files, the error source), the preprocessor's output (QIPreprocessedStream).
//
// Failure rule: reads never fail loudly. A read that runs out of data fills the rest of its
// destination with 0xFF bytes and sets both `eof` and `fail`, also when it started exactly at
// the end, so a count or length read past the end is never taken for data. GetByte at the end
// answers -1 and sets only `eof`: tokenisers and decoders reach the end of their text that way
// as a matter of course. Callers test eof()/fail() or the error code.
//
// Thread affinity: a stream is used by one thread at a time; it takes no locks. Its windows
// are counted buffers and may outlive it in other holders.

#include <cstdint>

#include "core/files/file_buffer.hpp"
#include "core/io/lserror.hpp"
#include "core/io/qi_stream_buffer.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

class QFBank;
class QFBankPointer;

class QOStream;

class QIStream : public NoCopy {
public:
  QIStream() = default;

  // Stores in `result` the window that holds the absolute position `pos`; `current` is the
  // window the stream holds now (sources that answer with one fixed window hand it back).
  virtual void ReadBuffer(BufferWindow& result, const BufferWindow& current, int64_t pos) = 0;
  // Asks for [start, start + size) to be made available; true when it is already.
  virtual bool PreloadBuffer(const FileRequestArgs& args, int64_t start, uint32_t size) {
    return true;
  }
  // Announces that `length` bytes from the read position will be read soon.
  virtual void RequestBuffer(uint32_t length) {}
  // Total size of the stream's data in bytes.
  virtual int64_t GetDataSize() const = 0;
  virtual ~QIStream();
  // A new stream over the same source with the same window, position, flags and code; the
  // caller owns it. Null when the stream cannot be cloned.
  virtual QIStream* Clone() const = 0;
  // The file name and line the current data came from; the base knows none (line 1).
  virtual RStringCT GetSourceLocation(int& line) const {
    line = 1;
    return RStringCT();
  }
  virtual void SetSourceLocation(const RStringCT& fileName, int line) {}
  // Reads [pos, pos + n) straight into `destination`, bypassing the window: the bytes read, or
  // -1 when the source has no such read (the base). Read uses it for runs that a window would
  // only pass through: at least kDirectReadMin bytes, or everything up to the end of the data.
  virtual int64_t ReadDirect(void* destination, int64_t pos, uint32_t n) {
    (void)destination;
    (void)pos;
    (void)n;
    return -1;
  }
  static constexpr uint32_t kDirectReadMin = 65536;

  // Installs the window that holds the read position; false (and `eof`) when there is none.
  bool FillBuffer();
  // Copies up to n bytes; the number copied. A short read fills the rest with 0xFF and sets
  // `eof` and `fail`. Long runs and runs to the end of the data go straight from the source to
  // the destination where the source can (ReadDirect); the stream is then left at the position
  // after them with no window.
  uint32_t Read(void* destination, uint32_t n);
  // 4 bytes little-endian; missing bytes read as 0xFF.
  int32_t ReadInt32();
  // The next byte (0 to 255), or -1 at the end of the data (sets `eof`).
  int GetByte() {
    if (pos_ < window_.size) return windowData_[pos_++];
    return GetByteRefill();
  }
  // The unread bytes of the current window, refilling it when it is used up: their address
  // and count. A count of 0 means the data has ended (`eof` is set, as GetByte would). The
  // pointer stays valid until the next call that moves the stream; Skip(n) then consumes n of
  // those bytes (n at most the count). Decoders read whole runs through this instead of byte by
  // byte.
  const uint8_t* PeekWindow(uint32_t& available) {
    if (pos_ >= window_.size && !FillBuffer()) {
      available = 0;
      return nullptr;
    }
    available = window_.size - pos_;
    return windowData_ + pos_;
  }
  void Skip(uint32_t n) { pos_ += n; }
  // The unread bytes of the current window, without refilling it (0 when it is used up): the
  // pointer stays valid until the stream next refills or seeks outside the window, so a reader
  // may take several runs from it and use them together.
  uint32_t WindowLeft() const { return pos_ < window_.size ? window_.size - pos_ : 0; }
  const uint8_t* WindowCursor() const { return windowData_ + pos_; }
  // Steps back over the byte GetByte just returned (a byte, not the end): the same as
  // Seek(Tell() - 1) for that case, as the byte is still in the window, without the size query.
  void StepBack() {
    if (pos_ > 0) {
      pos_--;
      eof_ = false;
    } else {
      Seek(Tell() - 1);
    }
  }
  // Moves to the absolute position, clamped to [0, GetDataSize()]; clears `eof` (and, when the
  // target lies outside the current window, `fail` too, as the next read starts afresh).
  void Seek(int64_t pos);
  int64_t Tell() const { return window_.start + static_cast<int64_t>(pos_); }
  // Bytes from the read position to the end of the data (0 when past it).
  int64_t RestSize() const;

  // Reads one line into `destination` (NUL-terminated). A line ends at LF, CR LF or a lone CR
  // (the character after such a CR stays unread). With capacity - 1 characters stored the rest
  // of the line is skipped. True when a line end was reached, false when the data ended first.
  bool ReadLine(char* destination, int capacity);
  bool SkipLine();
  // Copies everything from the read position to `out` in 4 KiB blocks.
  void CopyTo(QOStream& out);

  bool fail() const { return fail_; }
  bool eof() const { return eof_; }
  LSError GetError() const { return error_; }
  void SetError(LSError error) { error_ = error; }
  void SetFail() { fail_ = true; }
  void ClearFlags() {
    fail_ = false;
    eof_ = false;
  }

protected:
  // Installs `window` and puts the read position at `pos` inside it.
  void InstallWindow(BufferWindow&& window, int64_t pos);
  void CopyStateFrom(const QIStream& other);
  int GetByteRefill();
  // Steps back over the byte GetByte just returned (it is still in the window).
  void UngetByte() { pos_--; }

  BufferWindow window_;
  const uint8_t* windowData_ = nullptr;  // window_.Data(), cached for the per-byte paths
  uint32_t pos_ = 0;                     // read position inside the window
  bool fail_ = false;
  bool eof_ = false;
  LSError error_ = LSOK;
};

// A stream over an IFileBuffer source. `size` arguments of 0xFFFFFFFE or 0xFFFFFFFF mean "to the
// end of the data".
class QIStreamDataSource : public QIStream {
public:
  static constexpr uint32_t kToEnd = 0xFFFFFFFEu;

  QIStreamDataSource() = default;
  ~QIStreamDataSource() override;

  // Empties both windows and takes `source` (which may be null).
  void SetSource(Ref<IFileBuffer> source);
  // Reads [start, start + size) of `buffer`. With no buffer, or one that could not be opened,
  // the error source is installed, `fail` set and the code left at 12; otherwise the code is 0.
  void Open(Ref<IFileBuffer> buffer, uint32_t start = 0, uint32_t size = kToEnd);
  // Open on the disk file (through the installed DiskFileFunctions).
  void OpenFile(const char* name);
  // Open on what a mounted bank holds for the name, else the disk file.
  void OpenBankOrFile(const char* name);
  // Open on the named file of one given bank (the error source when the bank lacks it).
  void OpenInBank(QFBank& bank, const char* name);
  // Open on the whole buffer that a deferred bank or disk reference opens.
  void OpenBankPointer(const QFBankPointer& pointer);
  // Releases the windows and the source.
  void Close();
  IFileBuffer* GetSource() const { return source_; }

  void ReadBuffer(BufferWindow& result, const BufferWindow& current, int64_t pos) override;
  int64_t ReadDirect(void* destination, int64_t pos, uint32_t n) override;
  bool PreloadBuffer(const FileRequestArgs& args, int64_t start, uint32_t size) override;
  void RequestBuffer(uint32_t length) override;
  int64_t GetDataSize() const override;
  QIStream* Clone() const override;

protected:
  void CopySourceFrom(const QIStreamDataSource& other);

  Ref<IFileBuffer> source_;
  BufferWindow context_;  // the source's preload/page context
};

// Streams over disk or bank files; both behave as QIStreamDataSource and differ in type only.
class QIFStream : public QIStreamDataSource {
public:
  QIFStream() = default;
  QIStream* Clone() const override;
};

class QIFStreamB : public QIStreamDataSource {
public:
  QIFStreamB() = default;
  QIStream* Clone() const override;
};

// A stream over one memory block: its window is the whole block.
class QIStrStream : public QIStream {
public:
  QIStrStream() = default;
  // Over memory that the caller keeps alive and unchanged while the stream reads it.
  QIStrStream(const void* data, uint32_t size) { Init(data, size); }
  // Over the bytes written so far to `out` (the buffer is shared, not copied).
  explicit QIStrStream(const QOStream& out) { Init(out); }

  void Init(const void* data, uint32_t size);
  // Over the first `size` bytes of a counted buffer (clipped to the buffer), shared.
  void Init(Ref<QIStreamBuffer> buffer, uint32_t size);
  void Init(const QOStream& out);

  void ReadBuffer(BufferWindow& result, const BufferWindow& current, int64_t pos) override;
  int64_t GetDataSize() const override { return whole_.size; }
  QIStream* Clone() const override;

  // The block itself (null when there is none).
  const uint8_t* GetData() const { return whole_.Data(); }

private:
  BufferWindow whole_;
};
