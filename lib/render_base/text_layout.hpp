#pragma once

// The pieces every text routine shares: the UTF-8 text as 16-bit characters and the one-line
// layout of a font size (no wrapping, no kerning).

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/memory/mem_alloc.hpp"
#include "render_base/font.hpp"

// What a byte sequence that is not UTF-8 becomes.
inline constexpr uint16_t kReplacementCharacter = 0xFFFD;

// A text as 16-bit characters: the first 256 stay inside the object, longer texts take the
// heap. Characters beyond U+FFFF become surrogate pairs; invalid UTF-8 (a stray continuation
// byte, a sequence cut short or too long, a surrogate, a value past U+10FFFF) becomes one
// replacement character per broken sequence.
class WideText {
public:
  explicit WideText(const char* utf8);
  // Decodes the character at s (not at the end) into one or two units (their count), moving s
  // past the bytes it took.
  static int Decode(const unsigned char*& s, uint16_t units[2]);
  int Size() const { return chars_.Size(); }
  int operator[](int i) const { return chars_[i]; }

private:
  AutoArray<uint16_t, MemAllocLocal<uint16_t, 256>> chars_;
};

// The advances of one size of a family at a horizontal scale: the space advance S and the gap
// G after every character, both from the space unit (the width of 'o', or maxWidth for
// fixed-width text and sizes without 'o'), rounded for pixel-exact text.
class TextLayout {
public:
  TextLayout(const FontWithSize& size, const Font& font, bool fixedWidth, float scaleH, bool round);
  // The pen step after character c; `glyph` is set to the glyph that is drawn (null for a space,
  // a no-break space or a code the size lacks).
  float Step(int c, const Glyph*& glyph) const {
    glyph = c != 32 && c != 160 ? size_->GetGlyph(c) : nullptr;
    if (!glyph) return spacing_ + space_;
    return static_cast<float>(fixedWidth_ ? size_->MaxWidth() : glyph->advance) * scaleH_ + spacing_;
  }
  // The step of text in the world, in font pixels: glyphs advance by their width.
  float Step3D(int c) const {
    const Glyph* glyph = c != 32 && c != 160 ? size_->GetGlyph(c) : nullptr;
    return glyph ? static_cast<float>(glyph->w) + spacing_ : spacing_ + space_;
  }
  float Space() const { return space_; }
  float Spacing() const { return spacing_; }

private:
  const FontWithSize* size_;
  float scaleH_;
  float space_ = 0.0f;
  float spacing_ = 0.0f;
  bool fixedWidth_;
};
