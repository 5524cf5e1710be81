/*
 * Moves values between memory and a binary stream in one direction, fixed when the constructor
 * sets either the input or the output pointer; the transfer methods branch on which one is set.
 * Blocks go through Transfer, which copies them raw or hands them to SaveBlock or LoadBlock, where
 * the LZO flag picks the codec, so the flag must be the same for saving and loading. Failures
 * collect in one error code that no method here clears, so it can be tested once after a run of
 * transfers.
 */
#include "core/io/serialize_bin_stream.hpp"

#include <lzo/lzo1x.h>

#include <atomic>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/containers/auto_array.hpp"
#include "core/io/lzo_decoder.hpp"
#include "core/io/lzss.hpp"
#include "core/memory/mem_alloc.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

namespace {

// Most strings fit the inline storage, so they cost the one allocation of the final string.
using StringBytes = AutoArray<char, MemAllocLocal<char, 4096>>;

// Largest output one input byte can describe: LZSS 18 bytes per 2-byte reference plus its flag
// bit (under 9 per byte); LZO1X 255 per extension byte of a match length (under 256).
constexpr int64_t kLzssMaxExpansion = 9;
constexpr int64_t kLzoMaxExpansion = 256;

}  // namespace

SerializeBinStream::SerializeBinStream(QIStream* in) : in_(in) {}

SerializeBinStream::SerializeBinStream(QOStream* out) : out_(out) {}

void SerializeBinStream::TransferInt32(int32_t& value) {
  if (in_) {
    value = in_->ReadInt32();
  } else if (out_) {
    const uint32_t v = static_cast<uint32_t>(value);
    // Shifting puts the low byte first whatever the machine's byte order: 0x01020304 goes out as
    // 04 03 02 01.
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    out_->Write(bytes, 4);
  }
}

void SerializeBinStream::TransferInt32(uint32_t& value) {
  // The casts keep all 32 bits, so saving leaves the value unchanged and loading restores values
  // above 2^31 - 1.
  int32_t v = static_cast<int32_t>(value);
  TransferInt32(v);
  value = static_cast<uint32_t>(v);
}

void SerializeBinStream::Transfer(void* data, int n, bool compressed) {
  if (n <= 0) return;
  // Nothing in the data says whether a block is packed; the loader repeats this test with the same
  // n. 1,023 bytes are raw and 1,024 are packed, so another threshold would misread existing data.
  if (!compressed || n < kCompressThreshold) {
    if (in_)
      in_->Read(data, static_cast<uint32_t>(n));
    else if (out_)
      out_->Write(data, static_cast<uint32_t>(n));
    return;
  }
  if (in_)
    LoadBlock(data, n);
  else if (out_)
    SaveBlock(data, n);
}

bool SerializeBinStream::LzoInit() {
  // Shared by all instances, so a stored outcome is not tried again. After a failure each call
  // still sets the error on its own object.
  static std::atomic<int> state{0};  // 0 not tried, 1 ready, -1 version mismatch
  int s = state.load(std::memory_order_acquire);
  if (s == 0) {
    s = lzo_init() == LZO_E_OK ? 1 : -1;
    state.store(s, std::memory_order_release);
  }
  if (s < 0) {
    LogMessage("%s", "SerializeBinStream: LZO library cannot be initialised");
    error_ = LSUnsupportedFormat;
    return false;
  }
  return true;
}

void SerializeBinStream::SaveBlock(const void* data, int n) {
  if (!lzo_) {
    LzssEncodeMemory(*out_, data, static_cast<uint32_t>(n));
    return;
  }
  if (!LzoInit()) return;
  // Data that does not compress grows under LZO1X; n + n/16 + 64 + 3 is the library's worst case,
  // so 1,600 bytes need 1,767. The 64-bit sum cannot overflow for n near INT_MAX.
  const int64_t bound = static_cast<int64_t>(n) + n / 16 + 67;
  if (bound > AutoArray<uint8_t>::kMaxCapacity) {
    LogMessage("SerializeBinStream: block of %d bytes too large to compress", n);
    error_ = LSUnsupportedFormat;
    return;
  }
  AutoArray<uint8_t> packed;
  packed.Resize(static_cast<int>(bound));
  AutoArray<uint8_t> work;
  work.Resize(static_cast<int>(LZO1X_999_MEM_COMPRESS));
  lzo_uint packedSize = static_cast<lzo_uint>(bound);
  const int result = lzo1x_999_compress(static_cast<const lzo_bytep>(data), static_cast<lzo_uint>(n),
                                        packed.Data(), &packedSize, work.Data());
  if (result != LZO_E_OK) {
    LogMessage("SerializeBinStream: LZO compression failed (%d)", result);
    error_ = LSUnsupportedFormat;
    return;
  }
  // packedSize now holds the length actually produced, so the unused tail of the buffer stays out
  // of the stream.
  out_->Write(packed.Data(), static_cast<uint32_t>(packedSize));
}

void SerializeBinStream::LoadBlock(void* data, int n) {
  if (lzo_) {
    if (!LzoInit()) return;
    uint32_t produced = 0;
    const int result = Lzo1xDecodeStream(*in_, data, static_cast<uint32_t>(n), produced);
    // A clean decode that yields fewer than n bytes is also a failure, because the caller counts
    // on the whole block.
    if (result != Lzo1xOK || produced != static_cast<uint32_t>(n)) {
      LogMessage("Error in SerializeBinStream decoding (LZO %d, %u of %d bytes)", result, produced, n);
      error_ = LSUnsupportedFormat;
    }
    return;
  }
  if (!LzssDecode(data, n, *in_)) {
    LogMessage("%s", "Error in SerializeBinStream decoding");
    error_ = LSUnsupportedFormat;
  }
}

void SerializeBinStream::SkipCompressed(int n, bool compressed) {
  if (!in_) {
    LogMessage("%s", "Cannot SeekG on output stream");
    return;
  }
  if (n <= 0) return;
  if (!compressed || n < kCompressThreshold) {
    in_->Seek(in_->Tell() + n);
    return;
  }
  if (lzo_) {
    // The compressed length is not stored: decoding is the only way to find the block's end.
    if (!CheckLoadBlock(n, true, "SerializeBinStream skip")) return;
    // The decoded bytes are dropped; only the move of the input position matters. The check above
    // has already bounded this allocation: with 1,000 bytes left, n above 256,000 is refused.
    AutoArray<uint8_t> temp;
    temp.Resize(n);
    LoadBlock(temp.Data(), n);
    return;
  }
  if (!LzssSkip(n, *in_)) {
    LogMessage("%s", "Error in SerializeBinStream decoding");
    error_ = LSUnsupportedFormat;
  }
}

void SerializeBinStream::TransferString(RStringCT& text) {
  if (out_) {
    // The + 1 includes the NUL, which the loading loop needs as its end mark.
    out_->Write(text.CStr(), static_cast<uint32_t>(text.GetLength()) + 1);
    return;
  }
  if (!in_) return;
  StringBytes bytes;
  for (;;) {
    const int c = in_->GetByte();
    if (c <= 0 || c == 0xFF) break;
    bytes.Add(static_cast<char>(c));
  }
  // The length is passed because no NUL was added to the bytes.
  text = bytes.Size() > 0 ? RStringCT(bytes.Data(), bytes.Size()) : RStringCT();
}

void SerializeBinStream::TransferString(RStringPooled& text) {
  if (out_) {
    out_->Write(text.CStr(), static_cast<uint32_t>(text.GetLength()) + 1);
    return;
  }
  if (!in_) return;
  StringBytes bytes;
  for (;;) {
    const int c = in_->GetByte();
    if (c < 0) {
      LogMessage("%s", "EOF in string");
      error_ = LSUnsupportedFormat;
      break;
    }
    if (c == 0) break;
    bytes.Add(static_cast<char>(c));
  }
  // Only a pointer is passed on, so the text needs its NUL here, also when the data ended early.
  bytes.Add(0);
  text = RStringPooled(bytes.Data());
}

bool SerializeBinStream::TransferVersion(int lowest, int current) {
  if (out_) {
    int32_t v = current;
    TransferInt32(v);
    version_ = current;
    return true;
  }
  if (!in_) return false;
  int32_t v = 0;
  TransferInt32(v);
  // Stored even when out of range, so the caller can still report it. With a range of 3 to 7, both
  // 2 and 8 are refused; missing data reads as -1.
  version_ = v;
  return v >= lowest && v <= current;
}

int64_t SerializeBinStream::TellG() const {
  if (!in_) {
    LogMessage("%s", "File is not readable");
    return 0;
  }
  return in_->Tell();
}

int64_t SerializeBinStream::TellP() const {
  if (!out_) {
    LogMessage("%s", "File is not writeable");
    return 0;
  }
  return out_->Tell();
}

void SerializeBinStream::SeekG(int64_t pos) {
  if (!in_) {
    LogMessage("%s", "Cannot SeekG on output stream");
    return;
  }
  in_->Seek(pos);
}

void SerializeBinStream::SeekP(int64_t pos) {
  if (!out_) {
    LogMessage("%s", "Cannot SeekP on input stream");
    return;
  }
  out_->Seek(pos);
}

void SerializeBinStream::RequestData(int n) {
  if (in_ && n > 0) in_->RequestBuffer(static_cast<uint32_t>(n));
}

int64_t SerializeBinStream::WritePlaceholder() {
  if (!out_) {
    LogMessage("%s", "File is not writeable");
    return 0;
  }
  // Taken before the write, so it names the word itself and can be given to PatchInt32 or
  // PatchOffset later.
  const int64_t pos = out_->Tell();
  int32_t placeholder = -1;
  TransferInt32(placeholder);
  return pos;
}

void SerializeBinStream::PatchInt32(int64_t pos, int32_t value) {
  if (!out_) {
    LogMessage("%s", "Cannot SeekP on input stream");
    return;
  }
  // The return goes to the highest position written, not to where the stream stood. With 500 bytes
  // written, a patch at 100 changes bytes 100 to 103 and the next write lands at 500.
  const int64_t end = out_->GetTotalSize();
  out_->Seek(pos);
  TransferInt32(value);
  out_->Seek(end);
}

void SerializeBinStream::PatchOffset(int64_t pos) {
  if (!out_) {
    LogMessage("%s", "Cannot SeekP on input stream");
    return;
  }
  // The position is read before PatchInt32 seeks away: with the output at 300 and a placeholder at
  // 8, the word at 8 becomes 300.
  PatchInt32(pos, static_cast<int32_t>(out_->Tell()));
}

int64_t SerializeBinStream::BytesLeft() const { return in_ ? in_->RestSize() : 0; }

bool SerializeBinStream::CheckLoadCount(int64_t count, int64_t elementSize, const char* what) {
  if (!in_) return true;
  if (elementSize < 1) elementSize = 1;
  const int64_t left = BytesLeft();
  // Dividing avoids the overflow that count * elementSize could have. With 100 bytes left and
  // 12-byte elements, 8 pass and 9 are refused.
  if (count >= 0 && count <= left / elementSize) return true;
  LogMessage("%s: count %lld exceeds the data left (%lld bytes)", what ? what : "SerializeBinStream",
             static_cast<long long>(count), static_cast<long long>(left));
  error_ = LSUnsupportedFormat;
  return false;
}

bool SerializeBinStream::CheckLoadBlock(int64_t n, bool compressed, const char* what) {
  if (!in_) return true;
  // A negative n also takes this path, and CheckLoadCount refuses it.
  if (!compressed || n < kCompressThreshold) return CheckLoadCount(n, 1, what);
  const int64_t left = BytesLeft();
  const int64_t expansion = lzo_ ? kLzoMaxExpansion : kLzssMaxExpansion;
  // The limit on left comes first so that the product cannot overflow. 200 bytes left allow 1,800
  // with LZSS and 51,200 with LZO; passing shows only that the size is possible, and decoding may
  // still fail.
  if (n >= 0 && left <= INT64_MAX / expansion && n <= left * expansion) return true;
  LogMessage("%s: block of %lld bytes cannot come from the %lld bytes left", what ? what : "SerializeBinStream",
             static_cast<long long>(n), static_cast<long long>(left));
  error_ = LSUnsupportedFormat;
  return false;
}
