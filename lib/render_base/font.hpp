#pragma once

// Bitmap fonts. A font file (".fxy") describes the glyphs of one pixel size (FontWithSize) and
// points into glyph-page textures ("<name>-NN.taa"); a family (Font) groups the sizes that
// CfgFontFamilies lists for one name. The engine keeps one Font per family name for the run
// (Engine::LoadFont); GetFontID maps a layout's font name through CfgFonts by language.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/strings/rstring.hpp"

class QIStream;
class Texture;
class TexMaterial;

// The language id of English, the family's default (Korean is 18).
inline constexpr int32_t kFontLanguageEnglish = 9;
inline constexpr int32_t kFontLanguageKorean = 18;

// A family name and the language it was chosen under.
struct FontID {
  RStringCT name;
  int32_t langId = kFontLanguageEnglish;
  bool IsNull() const { return name.IsEmpty(); }
};

// The identity of a layout's font name: CfgFonts >> current language >> name when that entry
// exists (with the current language id), else the name itself under English. A null identity
// for an empty name.
FontID GetFontID(const char* name);

// One glyph of a size: its page (null for a code the file skipped inside a block's range or a
// page that failed to load), its top-left texel, its size in texels and its advance in pixels.
struct Glyph {
  Ref<Texture> page;
  uint16_t x = 0, y = 0;
  uint8_t w = 0, h = 0, advance = 0;
};

// 128 consecutive character codes: the glyphs of the codes from `first` (0..127) on.
struct GlyphBlock {
  int32_t first = 0;
  AutoArray<Glyph> glyphs;
};

// One font file, one pixel size of a family.
class FontWithSize : public RefCount {
public:
  // The newest font file version the reader understands.
  static constexpr int32_t kMaxVersion = 0x101;

  FontWithSize();
  ~FontWithSize() override;
  FontWithSize(const FontWithSize&) = delete;
  FontWithSize& operator=(const FontWithSize&) = delete;

  // Reads "<name>.fxy" through the bank layer. A missing or empty file reports "Cannot load
  // font %s" and leaves height 0; so does a version this reader does not know (reported as
  // "%s: Too new font (version %x)"): one bad add-on font must not end the game.
  void Load(const char* name);
  // Reads the records of an open stream; `name` is the lowered name the pages are named after.
  // Pages are loaded only when `loadPages` is set (the fuzz target reads without a bank).
  void Read(QIStream& in, const char* name, bool loadPages);

  // The glyph of a code, or null. Inline: text layout asks it for every character.
  const Glyph* GetGlyph(int code) const {
    if (code < 0 || code / 128 >= blocks_.Size()) return nullptr;
    const GlyphBlock& block = blocks_[code / 128];
    const int i = code % 128 - block.first;
    return i >= 0 && i < block.glyphs.Size() ? &block.glyphs[i] : nullptr;
  }
  // True when every page is ready to draw (its headers loaded and level 0 at hand).
  bool IsReady() const;

  int32_t Height() const { return height_; }
  int32_t MaxWidth() const { return maxWidth_; }
  int32_t Version() const { return version_; }
  const RStringCT& Name() const { return name_; }
  int PageCount() const { return pages_.Size(); }
  Texture* Page(int i) const;
  const AutoArray<GlyphBlock>& Blocks() const { return blocks_; }

private:
  Glyph& GetOrCreate(int code);

  AutoArray<GlyphBlock> blocks_;
  RefArray<Texture> pages_;
  int32_t height_ = 0;
  int32_t maxWidth_ = 0;
  RStringCT name_;
  int32_t version_ = 0;
};

// One family: the sizes that loaded, in the order of its `fonts` list.
class Font : public RefCount {
public:
  Font();
  ~Font() override;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Fills the sizes from CfgFontFamilies >> name; a file that gives no glyphs is dropped with
  // "Fonts file %s not found".
  void Load(const char* name);
  // Appends a size (a test or a tool that builds a family by hand).
  void AddSize(FontWithSize* size) { sizes_.Add(size); }

  // The size whose height squared is nearest to pixels squared (the first of equals); null
  // without sizes.
  FontWithSize* FindNearestSize(float pixels) const;
  // Among the sizes with -1.3 <= pixels - height <= 0.2 x pixels the nearest (the first of
  // equals); null when none qualifies.
  FontWithSize* FindExactSize(float pixels) const;

  const RStringCT& Name() const { return name_; }
  int SizeCount() const { return sizes_.Size(); }
  FontWithSize* Size(int i) const;
  int32_t LangId() const { return langId_; }
  void SetLangId(int32_t id) { langId_ = id; }
  float SpaceWidth() const { return spaceWidth_; }
  float Spacing() const { return spacing_; }
  void SetSpaceWidth(float w) { spaceWidth_ = w; }
  void SetSpacing(float s) { spacing_ = s; }

private:
  RefArray<FontWithSize> sizes_;
  RStringCT name_;
  int32_t langId_ = kFontLanguageEnglish;
  float spaceWidth_ = 1.0f;
  float spacing_ = 0.0f;
};

// False for a family without sizes, else whether its size nearest to 48 pixels is ready.
bool IsFontReady(const Font* font);

// How a text is drawn: its height as a fraction of the UI area's height, the family, the colour
// of every glyph corner, fixed-width layout, the polygon material, extra draw flags of viewport
// text and the shadow mode (2 adds the mode-2 draw flag).
struct TextDrawParams {
  float size = 0.02f;
  Font* font = nullptr;
  PackedColor color{0xFFFFFFFFu};
  bool fixedWidth = false;
  const TexMaterial* material = nullptr;
  int32_t extraFlags = 0;
  int32_t shadow = 0;
};

// The draw flags of glyph quads of screen and viewport text.
inline constexpr int kTextDrawFlags = 0x108C108;
