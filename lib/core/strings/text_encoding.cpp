#include "core/strings/text_encoding.hpp"

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

namespace {

void PutUtf8(QOStream& out, uint32_t cp) {
  char bytes[4];
  uint32_t n;
  if (cp < 0x80) {
    bytes[0] = static_cast<char>(cp);
    n = 1;
  } else if (cp < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
    bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  out.Write(bytes, n);
}

// Converts UTF-16 units to UTF-8 one unit at a time, holding a high surrogate until its pair.
class Utf16ToUtf8 {
public:
  explicit Utf16ToUtf8(QOStream& out) : out_(out) {}
  void Unit(uint32_t u) {
    if (u >= 0xD800 && u < 0xDC00) {
      if (high_) PutUtf8(out_, 0xFFFD);
      high_ = u;
      return;
    }
    if (u >= 0xDC00 && u < 0xE000) {
      if (high_) {
        PutUtf8(out_, 0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00));
        high_ = 0;
      } else {
        PutUtf8(out_, 0xFFFD);
      }
      return;
    }
    Finish();
    PutUtf8(out_, u);
  }
  void Finish() {
    if (high_) PutUtf8(out_, 0xFFFD);
    high_ = 0;
  }

private:
  QOStream& out_;
  uint32_t high_ = 0;
};

}  // namespace

QIStream& OpenTextStream(QIStream& in, QIStrStream& converted) {
  in.Seek(0);
  uint8_t mark[3];
  const uint32_t n = in.Read(mark, 3);
  if (n == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
    in.ClearFlags();
    return in;
  }
  const bool little = n >= 2 && mark[0] == 0xFF && mark[1] == 0xFE;
  const bool big = n >= 2 && mark[0] == 0xFE && mark[1] == 0xFF;
  if (!little && !big) {
    in.Seek(0);
    return in;
  }
  in.Seek(2);
  QOStrStream out;
  Utf16ToUtf8 decoder(out);
  uint8_t block[4096];
  int carry = -1;  // a byte left over from the previous block
  while (!in.eof() && !in.fail()) {
    uint32_t got = in.Read(block, sizeof(block));
    uint32_t i = 0;
    if (carry >= 0 && got > 0) {
      const uint32_t a = static_cast<uint32_t>(carry), b = block[0];
      decoder.Unit(little ? (a | (b << 8)) : ((a << 8) | b));
      carry = -1;
      i = 1;
    }
    for (; i + 1 < got; i += 2) {
      const uint32_t a = block[i], b = block[i + 1];
      decoder.Unit(little ? (a | (b << 8)) : ((a << 8) | b));
    }
    if (i < got) carry = block[i];
  }
  decoder.Finish();
  converted.Init(out.GetBuffer(), out.pcount());
  return converted;
}
