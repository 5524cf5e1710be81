/*
 * Turns font names into glyph tables with their texture pages. GetFontID translates a name through
 * the current language's configuration class, Font::Load collects the sizes of a family, and
 * FontWithSize parses the glyph file of each size. Problems are reported and the rest goes on: a
 * size that yields no height is left out, and a family may end up with none. The size searches at
 * the end serve text drawing, which picks a size by pixel height.
 */
#include "render_base/font.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/strings/language_table.hpp"
#include "config/strings/stringtable.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/strings/path_utils.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"

namespace {

// Opens files that carry a version number. Files without it start directly with glyph records.
constexpr char kFontMagic[4] = {'Q', 'X', 'F', 'o'};

// The class `name` of a top-level configuration class, or null.
const ParamClass* ConfigClass(const ParamClass* parent, const char* name) {
  if (!parent) return nullptr;
  const ParamEntryPtr entry = parent->FindEntry(name);
  if (entry.IsNull() || !entry->IsClass()) return nullptr;
  return entry->GetClassInterface();
}

const ParamClass* MainConfigClass(const char* name) {
  const ParamEntryPtr entry = MainConfig().FindEntry(name);
  if (entry.IsNull() || !entry->IsClass()) return nullptr;
  return entry->GetClassInterface();
}

}  // namespace

FontID GetFontID(const char* name) {
  FontID id;
  if (!name || !*name) return id;
  // The name itself is the answer unless the language class has a plain value for it; only then
  // are the name replaced and the language id set.
  id.name = RStringCT(name);
  const ParamClass* language = ConfigClass(MainConfigClass("CfgFonts"), CurrentLanguage().CStr());
  if (!language) return id;
  const ParamEntryPtr entry = language->FindEntry(name);
  if (entry.IsNull() || entry->IsClass() || entry->IsArray()) return id;
  id.name = entry->GetValue();
  id.langId = GetLanguageId();
  return id;
}

// ---- FontWithSize

FontWithSize::FontWithSize() = default;
FontWithSize::~FontWithSize() = default;

Texture* FontWithSize::Page(int i) const { return i >= 0 && i < pages_.Size() ? pages_[i].GetRef() : nullptr; }

void FontWithSize::Load(const char* name) {
  RStringCT lowered(name ? name : "");
  lowered.Lower();
  name_ = lowered;
  char path[1024];
  std::snprintf(path, sizeof path, "%s.fxy", lowered.CStr());
  QIFStreamB in;
  in.OpenBankOrFile(path);
  if (in.fail() || in.GetDataSize() <= 0) {
    ReportMessage("Cannot load font %s", name ? name : "");
    // A height of zero is how Font::Load learns that this size could not be read.
    height_ = maxWidth_ = 0;
    return;
  }
  Read(in, lowered.CStr(), true);
}

// With loadPages false the page slots are still made but stay null, so glyphs have their measures
// and no texture.
void FontWithSize::Read(QIStream& in, const char* name, bool loadPages) {
  if (name_.IsEmpty()) name_ = RStringCT(name);
  blocks_.Clear();
  pages_.Clear();
  height_ = maxWidth_ = 0;
  version_ = 0;
  char magic[4];
  in.Read(magic, 4);
  if (!in.fail() && std::memcmp(magic, kFontMagic, 4) == 0) {
    version_ = in.ReadInt32();
    if (in.fail()) {
      version_ = 0;
      return;
    }
    if (version_ > kMaxVersion) {
      // A font from a newer program: the family goes on without this size.
      ReportMessage("%s: Too new font (version %x)", name, static_cast<unsigned>(version_));
      version_ = 0;
      return;
    }
  } else {
    // The four bytes belong to the first record, so reading restarts at the beginning; the flags
    // are cleared because a very short file has already failed the read.
    in.Seek(0);
    in.ClearFlags();
  }
  // From version 0x101 a record has a seventh field for the advance; before that the glyph width
  // serves as the advance.
  const int fields = version_ >= 0x101 ? 7 : 6;
  int maxWidth = 0;
  while (in.RestSize() > 0) {
    uint8_t raw[14];
    in.Read(raw, static_cast<uint32_t>(fields * 2));
    // A record cut short by the end of the file is dropped: its missing fields would read as
    // 0xFFFF filler and give a glyph of garbage.
    if (in.fail()) break;
    uint16_t v[7];
    // The fields are little-endian: bytes 41 01 make 0x0141.
    for (int i = 0; i < fields; i++) v[i] = static_cast<uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
    // Codes are stored less 32, so a stored 33 is the letter A, 65.
    const int code = v[0] + 32;
    const int page = v[1];
    // The reference holds only until the next GetOrCreate, which may resize or shift the glyph
    // arrays.
    Glyph& glyph = GetOrCreate(code);
    if (pages_.Size() < page + 1) pages_.Resize(page + 1);
    if (loadPages && pages_[page].IsNull()) {
      char pageName[1100];
      std::snprintf(pageName, sizeof pageName, "%s-%02d.taa", name, page);
      pages_[page] = LoadTextureUI(pageName);
    }
    glyph.page = pages_[page];
    glyph.x = v[2];
    glyph.y = v[3];
    glyph.w = static_cast<uint8_t>(v[4]);
    glyph.h = static_cast<uint8_t>(v[5]);
    glyph.advance = static_cast<uint8_t>(fields == 7 ? v[6] : v[4]);
    if (v[4] - 1 > maxWidth) maxWidth = v[4] - 1;
    if (v[5] > height_) height_ = v[5];
  }
  maxWidth_ = maxWidth;
  const Glyph* o = GetGlyph('o');
  // The measures of the letter o are copied before GetOrCreate(' '), which can insert at the front
  // of the same block and leave o pointing at another glyph. This comes after the records, so it
  // overrides any space in the file.
  const uint8_t spaceWidth = o ? o->w : static_cast<uint8_t>(maxWidth_);
  const uint8_t spaceAdvance = o ? o->advance : static_cast<uint8_t>(maxWidth_);
  Glyph& space = GetOrCreate(' ');
  space.w = spaceWidth;
  space.advance = spaceAdvance;
}

// Glyphs lie in blocks of 128 codes, each storing only the range in use: code 321 goes to block 2
// at position 65. Codes must not be negative.
Glyph& FontWithSize::GetOrCreate(int code) {
  const int index = code / 128;
  const int c = code % 128;
  if (blocks_.Size() < index + 1) blocks_.Resize(index + 1);
  GlyphBlock& block = blocks_[index];
  if (block.glyphs.Size() == 0) {
    block.first = c;
    block.glyphs.Resize(1);
    return block.glyphs[0];
  }
  if (c >= block.first) {
    if (block.glyphs.Size() < c - block.first + 1) block.glyphs.Resize(c - block.first + 1);
    return block.glyphs[c - block.first];
  }
  // The block grows downwards: if it starts at 65 and 32 is asked for, 33 empty glyphs go in
  // front, and first must move with them or the existing glyphs would change code.
  const int more = block.first - c;
  for (int i = 0; i < more; i++) block.glyphs.Insert(0, Glyph());
  block.first = c;
  return block.glyphs[0];
}

bool FontWithSize::IsReady() const {
  bool ready = true;
  for (int i = 0; i < pages_.Size(); i++) {
    Texture* page = pages_[i].GetRef();
    if (!page) continue;
    page->SetUsageType(TextureUsageUI);
    if (!page->HeadersLoaded()) {
      // Not ready this time; asking starts the load so a later ask can succeed.
      page->LoadHeaders();
      ready = false;
      // The loop goes on after a page that is not ready, so one call starts the loading of all the
      // pages.
      continue;
    }
    if (CurrentTextBank()->UseMipmap(page, 1, 0, 300).level != 0) ready = false;
  }
  return ready;
}

// ---- Font

Font::Font() = default;
Font::~Font() = default;

FontWithSize* Font::Size(int i) const { return i >= 0 && i < sizes_.Size() ? sizes_[i].GetRef() : nullptr; }

void Font::Load(const char* name) {
  // Set before the family is looked up, so FindLoadedFont also recognises a font whose family is
  // missing.
  name_ = RStringCT(name ? name : "");
  const ParamClass* family = ConfigClass(MainConfigClass("CfgFontFamilies"), name_.CStr());
  if (!family) return;
  const ParamEntryPtr fonts = family->FindEntry("fonts");
  if (fonts.NotNull() && fonts->IsArray()) {
    for (int i = 0; i < fonts->GetSize(); i++) {
      const RStringCT file = (*fonts)[i].GetValue();
      Ref<FontWithSize> size(new FontWithSize());
      size->Load(NormalizeFileName(file, "").CStr());
      // Keeps out sizes without height, since text drawing divides by it.
      if (size->Height() < 1) {
        ReportMessage("Fonts file %s not found", file.CStr());
        continue;
      }
      sizes_.Add(size);
    }
  }
  // The current value is the default, so a family without the entry keeps it.
  spaceWidth_ = ReadConfigFloat(*family, "spaceWidth", spaceWidth_);
  spacing_ = ReadConfigFloat(*family, "spacing", spacing_);
}

FontWithSize* Font::FindNearestSize(float pixels) const {
  FontWithSize* best = nullptr;
  float bestDiff = 0.0f;
  const float want = pixels * pixels;
  for (int i = 0; i < sizes_.Size(); i++) {
    const float h = static_cast<float>(sizes_[i]->Height());
    // Compares squared heights, which favours the smaller size: for 30 pixels, 24 differs by 324
    // and 35 by 325, so 24 wins although 35 is nearer. On a tie the earlier size stays.
    const float diff = std::fabs(h * h - want);
    if (!best || diff < bestDiff) {
      best = sizes_[i].GetRef();
      bestDiff = diff;
    }
  }
  return best;
}

FontWithSize* Font::FindExactSize(float pixels) const {
  FontWithSize* best = nullptr;
  float bestDiff = 0.0f;
  for (int i = 0; i < sizes_.Size(); i++) {
    const float d = pixels - static_cast<float>(sizes_[i]->Height());
    // Accepts sizes up to 1.3 pixels too tall or a fifth too small: for 20 pixels, 17 and 21
    // qualify, 15 and 22 do not. Null means that none fits.
    if (d < -1.3f || d > 0.2f * pixels) continue;
    if (!best || std::fabs(d) < bestDiff) {
      best = sizes_[i].GetRef();
      bestDiff = std::fabs(d);
    }
  }
  return best;
}

bool IsFontReady(const Font* font) {
  if (!font || font->SizeCount() == 0) return false;
  // Checks only the size that world text uses, the one nearest to 48 pixels; asking may start its
  // loading.
  return font->FindNearestSize(48.0f)->IsReady();
}
