#pragma once

// QIPreprocessedStream: reads another stream (normally the preprocessor's output) and keeps the
// source location of what it reads. "#line" directives in the text let the reader set file and
// line (SetSourceLocation).
//
// Windows: by default a window never reaches past the next line feed, and the line number is
// that of the line the current window was asked for (the line rises when the reader passes a
// line end). A reader that scans whole runs (the configuration parser) turns on wide windows:
// each window is then the source's whole window, and the line is the one of the
// byte just before the read position (a reader that stepped back reads that byte again before
// asking). Both report the same line for a reader that asks right after reading a byte, so a
// reader may switch at any point. Line feeds are counted only when a location is asked for or
// when the source's window changes, never per line.
//
// Sequential reading only: a window asked for at any position other than the end of the
// previous one comes back empty. The source stream is not owned and must outlive this one.

#include <cstdint>

#include "core/io/qi_stream.hpp"

class QIPreprocessedStream : public QIStream {
public:
  explicit QIPreprocessedStream(QIStream* source = nullptr) : source_(source) {}

  void SetSource(QIStream* source);
  // Turns wide windows on or off from the next window on (see above); the line rule follows at
  // once, so wide windows are turned off only before anything was read.
  void SetWideWindows(bool wide) { wide_ = wide; }
  bool WideWindows() const { return wide_; }

  void ReadBuffer(BufferWindow& result, const BufferWindow& current, int64_t pos) override;
  int64_t GetDataSize() const override { return source_ ? source_->GetDataSize() : 0; }
  QIStream* Clone() const override;
  RStringCT GetSourceLocation(int& line) const override;
  void SetSourceLocation(const RStringCT& fileName, int line) override;

private:
  // The position whose line is asked for: line feeds before it are counted.
  int64_t LinePosition() const;
  // Moves the counting anchor forward to `to` (the bytes between lie in the source's window),
  // adding the line feeds passed; nothing when the anchor is there already.
  void CountTo(int64_t to) const;
  // Whether the byte at `pos` (in the source's window or just before it) is a line feed.
  bool IsLineFeedAt(int64_t pos) const;

  QIStream* source_;
  BufferWindow sourceWindow_;  // the source's last window, handed back when asked again
  int64_t nextPos_ = 0;        // end of the last window handed out
  int64_t requestPos_ = 0;     // where the current window was asked for (line windows)
  bool wide_ = false;
  RStringCT fileName_;
  // The line of position p is lineAtAnchor_ plus the line feeds in [anchor_, p). The anchor lies
  // in the source's window, is the byte just before it or lies ahead of what was read.
  mutable int64_t lineAtAnchor_ = 1;
  mutable int64_t anchor_ = 0;
  bool previousEndsWithLineFeed_ = false;  // the last byte before the source's window
};
