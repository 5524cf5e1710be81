#pragma once

// The diagnostic text of an entity: a buffer of 4096 characters that takes appended strings (a
// string that does not fit is cut at the end of the buffer) and formatted pieces of at most 79
// characters each.
//
// Main thread only.

#include <cstdarg>
#include <cstddef>

class DiagText {
public:
  static constexpr size_t kCapacity = 4096;  // characters, the terminator included
  static constexpr size_t kPieceLength = 79;

  // Appends as much of the string as fits.
  void Append(const char* text);
  // Appends one formatted piece, cut to 79 characters.
  void Format(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  const char* Text() const { return text_; }
  size_t Length() const { return length_; }

private:
  char text_[kCapacity] = {};
  size_t length_ = 0;
};
