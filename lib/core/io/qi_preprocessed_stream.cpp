#include "core/io/qi_preprocessed_stream.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

#include "core/diagnostics/app_frame_functions.hpp"

void QIPreprocessedStream::SetSource(QIStream* source) {
  source_ = source;
  sourceWindow_.Clear();
  window_.Clear();
  windowData_ = nullptr;
  pos_ = 0;
  nextPos_ = 0;
  lineEnded_ = false;
  line_ = 1;
  ClearFlags();
}

void QIPreprocessedStream::ReadBuffer(BufferWindow& result, const BufferWindow& current, int64_t pos) {
  result.Clear();
  result.start = pos;
  if (!source_ || pos != nextPos_) return;
  // Lines are short and the source's windows large: the source is asked again only when its
  // last window is used up.
  if (!sourceWindow_.Contains(pos, 1)) {
    BufferWindow window;
    source_->ReadBuffer(window, sourceWindow_, pos);
    sourceWindow_ = std::move(window);
    if (!sourceWindow_.Contains(pos, 1)) return;
  }
  const BufferWindow& window = sourceWindow_;
  if (lineEnded_) {
    // The line number may come from a "#line" of the text itself: it stops at the largest value.
    if (line_ < INT32_MAX) line_++;
    lineEnded_ = false;
  }
  const uint8_t* data = window.Data();
  const uint32_t from = static_cast<uint32_t>(pos - window.start);
  const void* lf = std::memchr(data + from, '\n', window.size - from);
  uint32_t size = window.size;
  if (lf) {
    size = static_cast<uint32_t>(static_cast<const uint8_t*>(lf) - data) + 1;
    lineEnded_ = true;
  }
  result = window;
  result.size = size;
  nextPos_ = window.start + size;
}

QIStream* QIPreprocessedStream::Clone() const {
  LogMessage("%s", "Not tested");
  QIPreprocessedStream* copy = new QIPreprocessedStream(source_);
  copy->CopyStateFrom(*this);
  copy->sourceWindow_ = sourceWindow_;
  copy->nextPos_ = nextPos_;
  copy->lineEnded_ = lineEnded_;
  copy->fileName_ = fileName_;
  copy->line_ = line_;
  return copy;
}
