#pragma once

// SerializeBinStream: the object through which the binary file formats are read and written,
// so that one transfer routine serves loading and saving. It wraps either an input stream
// (loading) or an output stream (saving).
//
// It adds 32-bit little-endian values, NUL-terminated strings, a version word checked against
// a range, placeholders for offsets patched later, and data blocks compressed when they are
// 1,024 bytes or longer: with the system's LZSS format, or with LZO1X (LZO1X-999 to save, our
// own stream decoder to load) when the owning format sets the LZO flag. A block's length is
// never stored by the block: the owning format knows it.
//
// Failures set the error code (4, LSUnsupportedFormat, for decoding failures) and are logged;
// transfers go on (reads past the end deliver 0xFF bytes) and the
// owning format checks the code afterwards. Wrong-direction calls are logged and do nothing.
//
// Counts read from a file must be checked before they size anything: CheckLoadCount and
// CheckLoadBlock compare them with the bytes left in the input (a compressed block can expand
// at most 9 times with LZSS and 256 times with LZO1X), log, set error 4 and answer false when
// they cannot be right.
//
// One thread at a time.

#include <cstdint>

#include "core/io/lserror.hpp"
#include "core/strings/rstring.hpp"
#include "core/strings/rstring_pool.hpp"

class QIStream;
class QOStream;

class SerializeBinStream {
public:
  // Blocks shorter than this are stored as they are, even when compression is asked for.
  static constexpr int kCompressThreshold = 1024;

  explicit SerializeBinStream(QIStream* in);
  explicit SerializeBinStream(QOStream* out);
  SerializeBinStream(const SerializeBinStream&) = delete;
  SerializeBinStream& operator=(const SerializeBinStream&) = delete;

  bool IsLoading() const { return in_ != nullptr; }
  bool IsSaving() const { return out_ != nullptr; }
  QIStream* GetLoadStream() const { return in_; }
  QOStream* GetSaveStream() const { return out_; }

  LSError GetError() const { return error_; }
  void SetError(LSError error) { error_ = error; }
  // A value the owning format may keep here (0 at construction).
  void* GetContext() const { return context_; }
  void SetContext(void* context) { context_ = context; }
  int GetVersion() const { return version_; }
  void SetVersion(int version) { version_ = version; }
  // Compressed blocks use LZO1X instead of LZSS.
  bool UsesLzo() const { return lzo_; }
  void UseLzo(bool lzo) { lzo_ = lzo; }

  // 4 bytes little-endian (missing bytes read as 0xFF).
  void TransferInt32(int32_t& value);
  void TransferInt32(uint32_t& value);
  // n bytes, compressed when `compressed` is set and n >= 1,024.
  void Transfer(void* data, int n, bool compressed = false);
  void TransferCompressed(void* data, int n) { Transfer(data, n, true); }
  // Text and its NUL. Loading stops at a NUL, a 0xFF byte or the end of data (no error).
  void TransferString(RStringCT& text);
  // As above, but loading takes 0xFF bytes as text, and the end of data is an error ("EOF in
  // string", error 4; the text read so far is kept and interned).
  void TransferString(RStringPooled& text);
  // Loading: reads and stores the version, false when it lies outside [lowest, current].
  // Saving: writes and stores `current`.
  bool TransferVersion(int lowest, int current);

  int64_t TellG() const;
  int64_t TellP() const;
  void SeekG(int64_t pos);
  void SeekP(int64_t pos);
  // Announces that n bytes will be read soon (nothing when saving).
  void RequestData(int n);

  // Writes -1 and returns where it went.
  int64_t WritePlaceholder();
  // Writes `value` at `pos` and returns to the end.
  void PatchInt32(int64_t pos, int32_t value);
  // Writes the current output position at `pos` and returns to the end.
  void PatchOffset(int64_t pos);

  // Steps over a block of n bytes (decoded to check it when compressed).
  void SkipCompressed(int n, bool compressed);

  // Bytes between the input position and the end (0 when saving).
  int64_t BytesLeft() const;
  // True when `count` elements of at least `elementSize` bytes each can still be in the input;
  // otherwise logs "<what>: count %lld exceeds the data left", sets error 4 and answers false.
  // Always true when saving.
  bool CheckLoadCount(int64_t count, int64_t elementSize, const char* what);
  // The same for a block of n bytes transferred with Transfer(.., compressed).
  bool CheckLoadBlock(int64_t n, bool compressed, const char* what);

private:
  void SaveBlock(const void* data, int n);
  void LoadBlock(void* data, int n);
  bool LzoInit();

  QIStream* in_ = nullptr;
  QOStream* out_ = nullptr;
  LSError error_ = LSOK;
  void* context_ = nullptr;
  int version_ = -1;
  bool lzo_ = false;
};
