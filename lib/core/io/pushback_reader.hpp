#pragma once

// A byte reader over an input stream with one byte of push-back, for the hand-written text
// scanners (XML, CSV). The reader steps back at most one byte at a time; stepping back over the
// end of the data gives the end again.

#include "core/io/qi_stream.hpp"

class PushbackReader {
public:
  static constexpr int kEnd = -1;

  explicit PushbackReader(QIStream& in) : in_(in) {}

  // The next byte (0..255), or kEnd at the end of the data.
  int Get() {
    if (hasPushed_) {
      hasPushed_ = false;
      return pushed_;
    }
    return in_.GetByte();
  }
  void Unget(int c) {
    pushed_ = c;
    hasPushed_ = true;
  }
  bool AtEnd() {
    const int c = Get();
    Unget(c);
    return c == kEnd;
  }
  bool Failed() const { return in_.fail(); }

private:
  QIStream& in_;
  int pushed_ = kEnd;
  bool hasPushed_ = false;
};
