#include "core/io/qi_preprocessed_stream.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/diagnostics/app_frame_functions.hpp"

namespace {
// Line feeds in [begin, end).
int64_t CountLineFeeds(const uint8_t* begin, const uint8_t* end) {
  int64_t n = 0;
  for (const uint8_t* p = begin; p < end; p++) n += *p == '\n';
  return n;
}
}  // namespace

void QIPreprocessedStream::SetSource(QIStream* source) {
  source_ = source;
  sourceWindow_.Clear();
  window_.Clear();
  windowData_ = nullptr;
  pos_ = 0;
  nextPos_ = 0;
  requestPos_ = 0;
  lineAtAnchor_ = 1;
  anchor_ = 0;
  previousEndsWithLineFeed_ = false;
  ClearFlags();
}

bool QIPreprocessedStream::IsLineFeedAt(int64_t pos) const {
  if (sourceWindow_.Contains(pos, 1)) return sourceWindow_.Data()[pos - sourceWindow_.start] == '\n';
  return pos == sourceWindow_.start - 1 && previousEndsWithLineFeed_;
}

void QIPreprocessedStream::CountTo(int64_t to) const {
  if (to <= anchor_) return;
  int64_t passed = IsLineFeedAt(anchor_) ? 1 : 0;
  // The bytes after the anchor lie in the source's current window.
  const int64_t from = std::max(anchor_ + 1, sourceWindow_.start);
  if (to > from) {
    const uint8_t* data = sourceWindow_.Data() + (from - sourceWindow_.start);
    passed += CountLineFeeds(data, data + (to - from));
  }
  lineAtAnchor_ += passed;
  anchor_ = to;
}

int64_t QIPreprocessedStream::LinePosition() const { return wide_ ? Tell() - 1 : requestPos_; }

RStringCT QIPreprocessedStream::GetSourceLocation(int& line) const {
  const int64_t at = LinePosition();
  // Counted up to the byte before, so that a reader that steps back one byte and asks again
  // still finds its anchor before the position.
  CountTo(at - 1);
  int64_t value = lineAtAnchor_;
  if (at > anchor_ && IsLineFeedAt(anchor_)) value++;
  // The line number may come from a "#line" of the text itself: it stops at the largest value.
  line = static_cast<int>(std::min<int64_t>(value, INT32_MAX));
  return fileName_;
}

void QIPreprocessedStream::SetSourceLocation(const RStringCT& fileName, int line) {
  fileName_ = fileName;
  anchor_ = LinePosition();
  lineAtAnchor_ = line;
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
    if (!window.Contains(pos, 1)) return;
    // The line feeds of the window left behind are counted before its bytes go.
    CountTo(pos - 1);
    previousEndsWithLineFeed_ = IsLineFeedAt(pos - 1);
    sourceWindow_ = std::move(window);
  }
  const BufferWindow& window = sourceWindow_;
  uint32_t size = window.size;
  if (!wide_) {
    const uint8_t* data = window.Data();
    const uint32_t from = static_cast<uint32_t>(pos - window.start);
    const void* lf = std::memchr(data + from, '\n', window.size - from);
    if (lf) size = static_cast<uint32_t>(static_cast<const uint8_t*>(lf) - data) + 1;
  }
  result = window;
  result.size = size;
  requestPos_ = pos;
  nextPos_ = window.start + size;
}

QIStream* QIPreprocessedStream::Clone() const {
  LogMessage("%s", "Not tested");
  QIPreprocessedStream* copy = new QIPreprocessedStream(source_);
  copy->CopyStateFrom(*this);
  copy->sourceWindow_ = sourceWindow_;
  copy->nextPos_ = nextPos_;
  copy->requestPos_ = requestPos_;
  copy->wide_ = wide_;
  copy->fileName_ = fileName_;
  copy->lineAtAnchor_ = lineAtAnchor_;
  copy->anchor_ = anchor_;
  copy->previousEndsWithLineFeed_ = previousEndsWithLineFeed_;
  return copy;
}
