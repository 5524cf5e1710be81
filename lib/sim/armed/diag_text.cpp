// The entity's diagnostic text buffer.

#include "sim/armed/diag_text.hpp"

#include <cstdio>

void DiagText::Append(const char* text) {
  if (!text) return;
  while (*text && length_ + 1 < kCapacity) text_[length_++] = *text++;
  // length_ is at most kCapacity - 1 here, so the terminator stays inside the buffer.
  text_[length_] = 0;
}

void DiagText::Format(const char* format, ...) {
  char piece[kPieceLength + 1];
  va_list args;
  va_start(args, format);
  // The size given includes the terminator, so a long text is cut at kPieceLength characters.
  std::vsnprintf(piece, sizeof(piece), format, args);
  va_end(args);
  Append(piece);
}
