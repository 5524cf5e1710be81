#pragma once

// Output streams: QOStream writes into a growing memory buffer; QOStrStream is the memory
// stream callers name as such; QOFStream writes a disk file through a 64 KiB buffer;
// QOFStreamChecked also computes the SHA-1 digest of everything it writes.
//
// Write never writes past the buffer's capacity: it first calls the virtual Flush, which grows
// the buffer (memory streams, doubling, at most 2 GiB) or empties it to the file (file streams),
// then copies what fits. Positions are absolute stream positions: base (the position of the
// buffer's first byte) + position inside the buffer.
//
// One thread at a time; no locks.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/io/crypto_sha1_hash.hpp"
#include "core/io/lserror.hpp"
#include "core/io/qi_stream_buffer.hpp"
#include "core/containers/ref_count.hpp"
#include "platform/os/file.hpp"

class QOStream : public NoCopy {
public:
  static constexpr uint32_t kInitialCapacity = 65536;
  // A memory stream holds at most 2 GiB; bytes beyond are refused with a log line.
  static constexpr uint32_t kMaxCapacity = 0x80000000u;

  QOStream();
  virtual ~QOStream();

  virtual void Close() {}
  virtual bool Fail() const { return false; }
  // Makes room for `capacity` bytes in the buffer: memory streams grow, keeping the used bytes.
  virtual void Flush(uint32_t capacity);
  // Moves the write position to an absolute position (memory: clamped to [0, 2 GiB]). Bytes
  // between the old end and a later write read as 0.
  virtual void Seek(int64_t pos);

  // Writes n bytes; the position after them.
  int64_t Write(const void* data, uint32_t n);
  void Put(char c);
  // The characters of a C string, without its NUL.
  void WriteText(const char* text);
  int64_t Tell() const { return base_ + pos_; }
  // The highest absolute position written.
  int64_t GetTotalSize() const { return total_; }

  // The buffer and its used length (the highest write position inside it).
  const Ref<QIStreamBuffer>& GetBuffer() const { return buffer_; }
  uint32_t GetUsedLength() const { return used_; }
  int64_t GetBase() const { return base_; }

protected:
  // Empties the buffer and puts every position back to 0.
  void ResetBuffer();

  Ref<QIStreamBuffer> buffer_;
  uint32_t pos_ = 0;    // write position inside the buffer
  uint32_t used_ = 0;   // highest write position inside the buffer
  int64_t base_ = 0;    // absolute position of the buffer's first byte
  int64_t total_ = 0;   // highest absolute position written
};

// A memory stream; its text is the first pcount() bytes of str() (callers add a NUL if needed).
class QOStrStream : public QOStream {
public:
  QOStrStream() = default;
  const char* str() const { return reinterpret_cast<const char*>(buffer_->Data()); }
  uint32_t pcount() const { return used_; }
  // Forgets everything written; the capacity stays.
  void Rewind() {
    pos_ = used_ = 0;
    total_ = 0;
  }
};

class QOFStream : public QOStream {
public:
  QOFStream() = default;
  explicit QOFStream(const char* name) { Open(name); }
  ~QOFStream() override;

  // Creates (or replaces) the file for writing. Any cached read handle of it is dropped first.
  // On failure `fail` is set and the code tells why (1 missing folder or file, 8 access, 11 full
  // disk, ...). An open file is closed first.
  void Open(const char* name);
  void Close() override;
  bool Fail() const override { return fail_; }
  // Writes the used bytes at the file position and empties the buffer (which never grows: the
  // capacity argument is ignored). A failed stream writes nothing more.
  void Flush(uint32_t capacity) override;
  void Seek(int64_t pos) override;

  bool IsOpen() const { return file_.IsOpen(); }
  LSError GetError() const { return error_; }

protected:
  // Sets `fail` and, unless a code is set already, the code of the platform's last error.
  void SetFailed();

  platform::FileHandle file_;
  bool fail_ = false;
  LSError error_ = LSOK;
};

// The bank writer's view of a checked stream.
class IBankChecker {
public:
  virtual ~IBankChecker() = default;
  // Stores the flag, flushes what is buffered (so it is hashed) and starts a fresh digest.
  virtual void Restart(bool flag) = 0;
};

// A file stream whose SHA-1 digest covers every byte it flushes, in flush order.
class QOFStreamChecked : public QOFStream, public IBankChecker {
public:
  QOFStreamChecked() = default;
  explicit QOFStreamChecked(const char* name) : QOFStream(name) {}
  // Closes here, while the hashing Flush is still this class's.
  ~QOFStreamChecked() override;

  void Flush(uint32_t capacity) override;
  void Restart(bool flag) override;

  // The digest of what was flushed so far (call after Close or Flush to cover everything).
  bool GetHash(AutoArray<uint8_t>& digest) const { return hash_.GetHash(digest); }
  CryptoSha1Hash& GetHasher() { return hash_; }
  bool GetFlag() const { return flag_; }

private:
  CryptoSha1Hash hash_;
  bool flag_ = false;
};
