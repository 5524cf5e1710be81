#pragma once

// RStringCT: the system's reference-counted, immutable 8-bit string (UTF-8 or plain ASCII).
// One pointer to a shared heap buffer, RStringData; copies share the buffer and a change makes
// it private first (copy on write). A null pointer is the empty string: no buffer is ever kept
// for an empty text, and every reader maps null to one shared constant empty text.
//
// Also here: the program-wide case rules. Case folding touches only the ASCII capitals A to Z;
// bytes from 0x80 up are never folded and compare as signed 8-bit values.
//
// Thread safety: buffer counts change by atomic increments and decrements, so strings may be
// copied and released on any thread. Copy on write is not guarded: a string is changed only by
// the thread that owns it.

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "core/diagnostics/app_frame_functions.hpp"

// The shared buffer: a count, the size and the characters, in one block from GMemFunctions.
class RStringData {
public:
  RStringData(const RStringData&) = delete;
  RStringData& operator=(const RStringData&) = delete;

  // A new buffer (count 0) holding a copy of the first length characters of text. The copy
  // stops at a NUL in text and pads with NULs; character length is NUL. A null text gives a
  // buffer whose first character is NUL, for the caller to fill. length must be at least 1.
  static RStringData* Create(const char* text, int length);
  // A new buffer holding exactly the `length` characters at text (which holds no NUL among
  // them), already counted for `holders` holders: the same buffer as Create gives, without
  // the bounded copy, and without atomic count changes while nobody else can see it yet.
  // length must be at least 1.
  static RStringData* CreateExact(const char* text, int length, int holders);

  // Adds one holder.
  void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one holder and frees the block when it was the last; the new count.
  int Release() {
    // A count of 1 is this holder alone: no other thread holds the buffer, so none can change
    // the count meanwhile, and the block goes without a locked decrement.
    if (count_.load(std::memory_order_acquire) == 1) {
      FreeBlock();
      return 0;
    }
    const int left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) FreeBlock();
    return left;
  }
  // Frees the block of a buffer whose holders all went (the caller held every reference).
  void FreeBlock();

  int RefCount() const { return count_.load(std::memory_order_relaxed); }
  // Characters including the terminating NUL, as written at creation.
  int Size() const { return size_; }
  char* Data() { return reinterpret_cast<char*>(this + 1); }
  const char* Data() const { return reinterpret_cast<const char*>(this + 1); }

private:
  explicit RStringData(int size) : count_(0), size_(size) {}
  ~RStringData() = default;

  std::atomic<int32_t> count_;
  int32_t size_;
  // The characters follow the header in the same block.
};

class RStringCT {
public:
  // Arrays may make empty strings by zero-filling their slots.
  static constexpr bool kArrayZeroFill = true;

  RStringCT() = default;
  // A copy of text; null or "" gives the empty string.
  RStringCT(const char* text);
  // The first n characters of text (fewer when text is shorter; the rest of the buffer is NUL).
  // With a null text: a buffer of n characters whose first is NUL, to be filled through
  // MutableData. n <= 0, or an empty text, gives the empty string.
  RStringCT(const char* text, int n);
  // The concatenation of a and b (either may be null).
  RStringCT(const char* a, const char* b);
  // Shares an existing buffer (null gives the empty string).
  explicit RStringCT(RStringData* data) : data_(data) {
    if (data_) data_->AddRef();
  }
  RStringCT(const RStringCT& src) : data_(src.data_) {
    if (data_) data_->AddRef();
  }
  RStringCT(RStringCT&& src) noexcept : data_(src.data_) { src.data_ = nullptr; }
  ~RStringCT() { Free(); }

  // Takes the new buffer before releasing the old one, so self-assignment is safe.
  RStringCT& operator=(const RStringCT& src) { return operator=(src.data_); }
  RStringCT& operator=(RStringCT&& src) noexcept {
    if (&src != this) {
      RStringData* old = data_;
      data_ = src.data_;
      src.data_ = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  RStringCT& operator=(RStringData* data) {
    // The same buffer again: nothing changes (and no count is touched).
    if (data == data_) return *this;
    if (data) data->AddRef();
    RStringData* old = data_;
    data_ = data;
    if (old) old->Release();
    return *this;
  }
  RStringCT& operator=(const char* text) { return operator=(RStringCT(text)); }

  // Releases the buffer; the string is empty afterwards.
  void Free() {
    if (data_) {
      RStringData* old = data_;
      data_ = nullptr;
      old->Release();
    }
  }

  // The characters; the shared empty text for the empty string. Never null.
  const char* CStr() const { return data_ ? data_->Data() : EmptyText(); }
  // Length measured on the characters (the stored size is not consulted).
  int GetLength() const;
  bool IsEmpty() const { return !data_ || data_->Data()[0] == 0; }
  // Unchecked; index GetLength() reads the NUL.
  char operator[](int index) const { return CStr()[index]; }

  // Byte comparison of the texts (strcmp order); null equals "".
  bool operator==(const RStringCT& other) const;
  bool operator==(const char* text) const;

  // Gives the string a private copy of its text when the buffer is shared.
  void MakeMutable();
  // The writable characters (made private first); null for the empty string.
  char* MutableData();
  // A new private buffer of n characters (first and last NUL); the writable characters.
  // n <= 0 makes the string empty and gives null.
  char* CreateBuffer(int n);
  // Folds A to Z to lower case; a text without capitals keeps its (possibly shared) buffer.
  void Lower();
  // True when the text holds no byte A to Z.
  bool IsLowerCase() const;

  // The characters [from, to), both bounds first clamped to the length. The whole string
  // shares the buffer; any other range is a new string.
  RStringCT Substring(int from, int to) const;

  // The buffer (null for the empty string): interned strings compare these.
  RStringData* GetData() const { return data_; }
  // Holders of the buffer, 0 for the empty string.
  int GetRefCount() const { return data_ ? data_->RefCount() : 0; }

  // Takes over a buffer together with one reference the caller already holds on it (null
  // gives the empty string); the previous buffer is released.
  void Adopt(RStringData* data) {
    RStringData* old = data_;
    data_ = data;
    if (old) old->Release();
  }
  // Gives up the buffer without releasing it: the caller now holds that reference.
  RStringData* Detach() {
    RStringData* data = data_;
    data_ = nullptr;
    return data;
  }

  // The one shared empty text that empty strings read.
  static const char* EmptyText() { return kEmptyText; }

private:
  static constexpr char kEmptyText[1] = {0};

  RStringData* data_ = nullptr;
};

RStringCT operator+(const RStringCT& a, const RStringCT& b);
RStringCT operator+(const RStringCT& a, const char* b);

// printf-style formatting into a new string; results past 1023 characters are cut.
RStringCT FormatRString(const char* format, ...) SIM_PRINTF(1, 2);
RStringCT FormatRStringV(const char* format, va_list args);
// The decimal text of value.
RStringCT RStringFromInt(int value);

// Case rules on C strings (null is read as "").
// 0 when equal ignoring the case of A to Z; else the difference of the first differing folded
// bytes as signed 8-bit values, so bytes from 0x80 up sort before ASCII.
int CompareNoCase(const char* a, const char* b);
// Folds A to Z of text to a to z in place; returns text.
char* ToLowerInPlace(char* text);
// True when text holds no byte A to Z.
bool IsLowerCase(const char* text);
