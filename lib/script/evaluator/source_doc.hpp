#pragma once

// The source of compiled code and a position in it. Every instruction, error and debugger view
// carries a SourceDocPos; the compiler also uses one as its read cursor.

#include <cstdint>

#include "core/strings/rstring.hpp"

struct SourceDoc {
  RStringCT _fileName;
  RStringCT _content;
};

struct SourceDocPos {
  RStringCT _sourceFile;
  int32_t _sourceLine = 1;  // 1-based
  RStringCT _content;       // shared with the document
  int32_t _pos = 0;         // offset of the next character in _content

  SourceDocPos() = default;
  // A cursor at the start of a document: line 1, offset 0.
  explicit SourceDocPos(const SourceDoc& doc) : _sourceFile(doc._fileName), _content(doc._content) {}

  char Current() const { return _content.CStr()[_pos]; }
  const char* Text() const { return _content.CStr() + _pos; }
};
