/*
 * Builds and frees the counted text blocks and implements the string operations and ASCII case
 * helpers on top of them. Create hands out a block with count 0, so its caller adds the first
 * reference, while CreateExact sets the count itself. Lower and MutableData go through MakeMutable
 * before a write, so other holders of a shared block keep their text.
 */
#include "core/strings/rstring.hpp"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/memory/mem_functions.hpp"

RStringData* RStringData::Create(const char* text, int length) {
  if (length < 1) length = 1;
  // The size field is 32-bit and the block adds 11 bytes to it.
  constexpr int kMaxLength = 0x7FFFFFFF - 16;
  if (length > kMaxLength) {
    LogMessage("String of %d characters cut to %d", length, kMaxLength);
    length = kMaxLength;
  }
  // For "abc", length is 3 and size 4, so the block takes 15 bytes: 8 of header, 4 of text and 3
  // spare.
  const int size = length + 1;
  // Header (count and size), the characters with their NUL, and three spare bytes.
  void* block = GMemFunctions->New(static_cast<size_t>(size) + 11);
  RStringData* data = new (block) RStringData(size);
  char* chars = data->Data();
  if (text) {
    std::strncpy(chars, text, static_cast<size_t>(length));
  } else {
    chars[0] = 0;
  }
  // strncpy writes no NUL when text has length or more characters, so the end is set here.
  chars[length] = 0;
  return data;
}

RStringData* RStringData::CreateExact(const char* text, int length, int holders) {
  if (length < 1 || length > 0x7FFFFFFF - 16) {
    // Out of the plain range: the checked path, then the holders.
    RStringData* data = Create(text, length);
    // Create left the count at 0. MakeMutable gets here with length 0 when a shared buffer holds
    // an empty text.
    data->count_.store(holders, std::memory_order_relaxed);
    return data;
  }
  const int size = length + 1;
  void* block = GMemFunctions->New(static_cast<size_t>(size) + 11);
  RStringData* data = new (block) RStringData(size);
  data->count_.store(holders, std::memory_order_relaxed);
  char* chars = data->Data();
  std::memcpy(chars, text, static_cast<size_t>(length));
  chars[length] = 0;
  return data;
}

void RStringData::FreeBlock() {
  // The object was built by placement new, so its destructor runs by hand before the block goes
  // back to the allocator.
  this->~RStringData();
  GMemFunctions->Delete(this);
}

RStringCT::RStringCT(const char* text) {
  if (text && *text) {
    data_ = RStringData::CreateExact(text, static_cast<int>(std::strlen(text)), 1);
  }
}

RStringCT::RStringCT(const char* text, int n) {
  if (n <= 0) return;
  if (text && !*text) return;
  data_ = RStringData::Create(text, n);
  // Raises the count from 0 to 1; without it the first Release would reach -1 and never free the
  // block.
  data_->AddRef();
}

RStringCT::RStringCT(const char* a, const char* b) {
  const size_t la = a ? std::strlen(a) : 0;
  const size_t lb = b ? std::strlen(b) : 0;
  if (la + lb == 0) return;
  data_ = RStringData::Create(nullptr, static_cast<int>(la + lb));
  char* chars = data_->Data();
  if (la) std::memcpy(chars, a, la);
  if (lb) std::memcpy(chars + la, b, lb);
  chars[la + lb] = 0;
  data_->AddRef();
}

// A buffer made for 10 characters but filled with "abc" has length 3, while its Size() stays 11.
int RStringCT::GetLength() const { return data_ ? static_cast<int>(std::strlen(data_->Data())) : 0; }

bool RStringCT::operator==(const RStringCT& other) const {
  if (data_ == other.data_) return true;
  return std::strcmp(CStr(), other.CStr()) == 0;
}

bool RStringCT::operator==(const char* text) const { return std::strcmp(CStr(), text ? text : "") == 0; }

void RStringCT::MakeMutable() {
  if (!data_ || data_->RefCount() <= 1) return;
  const char* text = data_->Data();
  // The copy is sized to the text up to its first NUL, so unused room in the shared buffer is not
  // carried over.
  RStringData* copy = RStringData::CreateExact(text, static_cast<int>(std::strlen(text)), 1);
  RStringData* old = data_;
  data_ = copy;
  old->Release();
}

// A copy of the string made later shares this buffer, so writing through an old pointer would
// change both; call again before writing.
char* RStringCT::MutableData() {
  if (!data_) return nullptr;
  MakeMutable();
  return data_->Data();
}

char* RStringCT::CreateBuffer(int n) {
  if (n <= 0) {
    Free();
    return nullptr;
  }
  // The old text is not carried over, and the characters between the first and last are not set
  // here.
  RStringData* fresh = RStringData::Create(nullptr, n);
  fresh->AddRef();
  RStringData* old = data_;
  data_ = fresh;
  if (old) old->Release();
  return data_->Data();
}

void RStringCT::Lower() {
  // An empty string also returns here, so data_ is not null below.
  if (IsLowerCase()) return;
  MakeMutable();
  ToLowerInPlace(data_->Data());
}

bool RStringCT::IsLowerCase() const { return ::IsLowerCase(CStr()); }

// On "hello", (-2, 3) gives "hel", (3, 99) gives "lo" and (4, 2) gives the empty string.
RStringCT RStringCT::Substring(int from, int to) const {
  const int length = GetLength();
  if (from > length) from = length;
  if (to > length) to = length;
  if (from < 0) from = 0;
  if (from == 0 && to == length) return *this;
  if (to <= from) return RStringCT();
  return RStringCT(CStr() + from, to - from);
}

RStringCT operator+(const RStringCT& a, const RStringCT& b) { return RStringCT(a.CStr(), b.CStr()); }

RStringCT operator+(const RStringCT& a, const char* b) { return RStringCT(a.CStr(), b); }

RStringCT FormatRStringV(const char* format, va_list args) {
  char buffer[1024];
  const int written = std::vsnprintf(buffer, sizeof(buffer), format ? format : "", args);
  // After a formatting error the buffer's content cannot be relied on, so the result becomes the
  // empty string.
  if (written < 0) buffer[0] = 0;
  buffer[sizeof(buffer) - 1] = 0;
  return RStringCT(buffer);
}

RStringCT FormatRString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  RStringCT result = FormatRStringV(format, args);
  va_end(args);
  return result;
}

RStringCT RStringFromInt(int value) {
  char buffer[256];
  std::snprintf(buffer, sizeof(buffer), "%d", value);
  return RStringCT(buffer);
}

namespace {

inline int FoldByte(char c) {
  const signed char s = static_cast<signed char>(c);
  return (s >= 'A' && s <= 'Z') ? s + ('a' - 'A') : s;
}

}  // namespace

int CompareNoCase(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; a++, b++) {
    // Equal bytes (the common case of a match) need no folding.
    if (*a == *b) {
      if (*a == 0) return 0;
      continue;
    }
    const int ca = FoldByte(*a);
    const int cb = FoldByte(*b);
    // The shorter text ends the loop too: "ab" against "abc" gives 0 - 99 = -99.
    if (ca != cb) return ca - cb;
  }
}

char* ToLowerInPlace(char* text) {
  if (!text) return text;
  for (char* p = text; *p; p++) {
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + ('a' - 'A'));
  }
  return text;
}

bool IsLowerCase(const char* text) {
  if (!text) return true;
  for (const char* p = text; *p; p++) {
    if (*p >= 'A' && *p <= 'Z') return false;
  }
  return true;
}
