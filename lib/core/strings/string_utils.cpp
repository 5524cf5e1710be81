#include "core/strings/string_utils.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/memory/mem_functions.hpp"

void AppendBounded(char* buffer, const char* text) {
  if (!text) return;
  const void* end = std::memchr(buffer, 0, kTextBufferSize);
  if (!end) return;
  const size_t length = static_cast<size_t>(static_cast<const char*>(end) - buffer);
  const size_t room = kTextBufferSize - length;
  if (room <= 1) return;
  // Copies at most room - 1 characters and pads that span with NULs.
  std::strncpy(buffer + length, text, room - 1);
  buffer[kTextBufferSize - 1] = 0;
}

bool EnsureTrailingChar(char* text, char c, int size) {
  const size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == c) return true;
  if (length + 2 > static_cast<size_t>(size)) return false;
  text[length] = c;
  text[length + 1] = 0;
  return true;
}

int FormatToBuffer(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, kTextBufferSize, format, args);
  va_end(args);
  if (n < 0) {
    buffer[0] = 0;
    return 0;
  }
  return n < kTextBufferSize ? n : kTextBufferSize - 1;
}

RStringCT HexString(const void* data, int n) {
  if (n <= 0 || !data) return RStringCT();
  if (n > (INT32_MAX - 1) / 2) {
    LogMessage("HexString: %d bytes are too many", n);
    return RStringCT();
  }
  static const char kDigits[] = "0123456789abcdef";
  RStringCT result;
  char* out = result.CreateBuffer(2 * n + 1);
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (int i = 0; i < n; i++) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  out[2 * n] = 0;
  return result;
}

int RoundUpToPowerOfTwo(int n) {
  constexpr int kLargest = 1 << 30;
  if (n <= 1) return 1;
  if (n > kLargest) {
    LogMessage("RoundUpToPowerOfTwo: %d has no power of two in range", n);
    return kLargest;
  }
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

bool ForEachListItem(const RStringCT& list, ListItemCallback callback, void* context) {
  const char* p = list.CStr();
  if (!*p) return false;
  MemBuffer copy;
  copy.Alloc(list.GetLength() + 1);
  while (*p) {
    const char* sep = std::strchr(p, ';');
    const size_t length = sep ? static_cast<size_t>(sep - p) : std::strlen(p);
    std::memcpy(copy.Data(), p, length);
    copy.Data()[length] = 0;
    if (callback(copy.Data(), context)) return true;
    if (!sep) break;
    p = sep + 1;
  }
  return false;
}

void MemBuffer::Alloc(int size) {
  Free();
  if (size <= 0) return;
  data_ = static_cast<char*>(GMemFunctions->New(static_cast<size_t>(size)));
  size_ = data_ ? size : 0;
}

void MemBuffer::Free() {
  if (data_) GMemFunctions->Delete(data_);
  data_ = nullptr;
  size_ = 0;
}
