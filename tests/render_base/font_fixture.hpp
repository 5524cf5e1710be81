#pragma once

// Font files written byte by byte from their layout, apart from the reader: the optional
// header ("QXFo" and an int32 version), then glyph records of six uint16 values (code - 32,
// page, x, y, width, height) and, from version 0x101 on, a seventh (advance); little-endian.
// Plus the helpers the font, text and diagnostics tests share: page textures of a known size
// from the default bank, and fonts read from such bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "render_base/font.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"

namespace font_fixture {

using Bytes = std::vector<uint8_t>;

inline void U16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void I32(Bytes& b, uint32_t v) {
  U16(b, v);
  U16(b, v >> 16);
}

inline Bytes Header(uint32_t version) {
  Bytes b = {'Q', 'X', 'F', 'o'};
  I32(b, version);
  return b;
}

struct Record {
  int code, page, x, y, w, h, advance;
};

// One record; the advance is written only when `withAdvance` is set.
inline void Put(Bytes& b, const Record& r, bool withAdvance) {
  U16(b, static_cast<uint32_t>(r.code - 32));
  U16(b, static_cast<uint32_t>(r.page));
  U16(b, static_cast<uint32_t>(r.x));
  U16(b, static_cast<uint32_t>(r.y));
  U16(b, static_cast<uint32_t>(r.w));
  U16(b, static_cast<uint32_t>(r.h));
  if (withAdvance) U16(b, static_cast<uint32_t>(r.advance));
}

// A whole file: the header of `version` (none for 0) and the records.
inline Bytes File(uint32_t version, const std::vector<Record>& records) {
  Bytes b = version ? Header(version) : Bytes();
  for (const Record& r : records) Put(b, r, version >= 0x101);
  return b;
}

// Reads bytes as the font file of `name` (its pages come from the current bank).
inline Ref<FontWithSize> ReadFont(const Bytes& bytes, const char* name) {
  Ref<FontWithSize> size(new FontWithSize());
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  size->Read(in, name, true);
  return size;
}

// Page textures of 256 x 128 texels from the default bank for the fixture's life.
class PageTextures {
public:
  PageTextures() : previous_(SetTextureMaker(&Make)) { ClearTextureBank(); }
  ~PageTextures() {
    ClearTextureBank();
    SetTextureMaker(previous_);
  }
  PageTextures(const PageTextures&) = delete;
  PageTextures& operator=(const PageTextures&) = delete;
  static constexpr int kWidth = 256, kHeight = 128;

private:
  static Ref<Texture> Make(const char* name) {
    Ref<Texture> t(new Texture(name));
    t->SetLevel0Dimensions(kWidth, kHeight);
    return t;
  }
  TextureMaker previous_;
};

// The letters a test lays out: each glyph at x = (code - 32) * 8 in page 0 (so a drawn glyph's
// texture coordinate tells its code), `h` pixels high, w = code % 5 + 3 wide and advancing one
// more than its width; 'o' is 6 wide.
inline std::vector<Record> Alphabet(int h) {
  std::vector<Record> records;
  for (int code = 33; code < 127; code++) {
    const int w = code == 'o' ? 6 : code % 5 + 3;
    records.push_back(Record{code, 0, (code - 32) * 8 % PageTextures::kWidth, (code - 32) * 8 / PageTextures::kWidth * h,
                             w, h, w + 1});
  }
  return records;
}

}  // namespace font_fixture
