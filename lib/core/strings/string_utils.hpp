#pragma once

// Small text helpers shared by the loaders, the file server and the start-up code: fixed
// 256-character text buffers, hexadecimal text of byte blocks, ";"-separated lists, powers of
// two, and a plain heap block (MemBuffer).
//
// Fixed text buffers hold 256 characters: at most 255 and the terminating NUL. The functions
// here never write past that.

#include <cstdint>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/rstring.hpp"

// Characters of the fixed text buffers, the NUL included.
constexpr int kTextBufferSize = 256;

// Appends text to a 256-character buffer: copies at most the room left minus one character
// and pads the rest of that room with NULs; nothing when the buffer is full (or holds no NUL
// in its first 256 characters). The buffer's last character stays NUL.
void AppendBounded(char* buffer, const char* text);

// Appends c unless text is non-empty and already ends with c. The result must fit in size
// characters with its NUL: false (text unchanged) when it would not.
bool EnsureTrailingChar(char* text, char c, int size = kTextBufferSize);

// printf-style formatting into a 256-character buffer; longer results are cut at 255
// characters. The number of characters stored.
int FormatToBuffer(char* buffer, const char* format, ...) SIM_PRINTF(2, 3);

// 2n lower-case hexadecimal digits, two for each byte in order; empty for n <= 0.
RStringCT HexString(const void* data, int n);

// The smallest power of two not below n; 1 for n <= 1. The largest answer is 2^30: a larger n
// is logged and answered with 2^30.
int RoundUpToPowerOfTwo(int n);

// Callback of the list walks: an item (NUL-terminated, valid during the call) and the
// caller's context; true stops the walk.
using ListItemCallback = bool (*)(const char* item, void* context);

// Calls callback with every item of a ";"-separated list, first to last (an item is the text
// up to the next ";", or the rest). True at the first call that answers true; false at the end.
bool ForEachListItem(const RStringCT& list, ListItemCallback callback, void* context);

// A byte block from the global allocator; owned alone, not copyable.
class MemBuffer {
public:
  MemBuffer() = default;
  MemBuffer(const MemBuffer&) = delete;
  MemBuffer& operator=(const MemBuffer&) = delete;
  ~MemBuffer() { Free(); }

  // Replaces the block with one of size bytes (contents undefined); size <= 0 frees it.
  void Alloc(int size);
  // Gives the block back; the pointer is null afterwards.
  void Free();

  char* Data() { return data_; }
  const char* Data() const { return data_; }
  int Size() const { return size_; }

private:
  char* data_ = nullptr;
  int32_t size_ = 0;
};
