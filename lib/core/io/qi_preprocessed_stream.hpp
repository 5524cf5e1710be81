#pragma once

// QIPreprocessedStream: reads another stream (normally the preprocessor's output) line by line
// and keeps the source location of what it reads. Its windows never reach past the next line
// feed, so the line number can be raised exactly when the reader passes a line end; "#line"
// directives in the text let the reader set file and line (SetSourceLocation).
//
// Sequential reading only: a window asked for at any position other than the end of the
// previous one comes back empty. The source stream is not owned and must outlive this one.

#include "core/io/qi_stream.hpp"

class QIPreprocessedStream : public QIStream {
public:
  explicit QIPreprocessedStream(QIStream* source = nullptr) : source_(source) {}

  void SetSource(QIStream* source);

  void ReadBuffer(BufferWindow& result, const BufferWindow& current, int64_t pos) override;
  int64_t GetDataSize() const override { return source_ ? source_->GetDataSize() : 0; }
  QIStream* Clone() const override;
  RStringCT GetSourceLocation(int& line) const override {
    line = line_;
    return fileName_;
  }
  void SetSourceLocation(const RStringCT& fileName, int line) override {
    fileName_ = fileName;
    line_ = line;
  }

private:
  QIStream* source_;
  BufferWindow sourceWindow_;  // the source's last window, handed back when asked again
  int64_t nextPos_ = 0;        // end of the last window handed out
  bool lineEnded_ = false;     // the last window ended with a line feed
  RStringCT fileName_;
  int line_ = 1;
};
