// fontbake <font.ttf> <folder> <name> <pixel size>...
//
// Renders the printable ASCII and Latin-1 characters of a scalable font at each em size into
// one bitmap font file per size, "<folder>/<name><height>.fxy" (version 0x101: every record has
// its advance), and its glyph pages "<name><height>-NN.taa" (256 x 256 texels, alpha and
// intensity 8 bits each, white with the coverage as alpha). Every glyph is a cell of the whole
// line height starting at its pen position, with one empty texel on each side so that
// pixel-exact drawing can take one texel more at the left and top. Prints the heights made.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kPage = 256;
using Bytes = std::vector<uint8_t>;

void U8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
void U16(Bytes& b, uint32_t v) {
  U8(b, v);
  U8(b, v >> 8);
}
void U32(Bytes& b, uint32_t v) {
  U16(b, v);
  U16(b, v >> 16);
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A texture file of one level: the AI88 tag, no palette, the level coded as literal groups of
// the sliding-window code with its signed byte sum, and the end of the levels.
Bytes TextureFile(const std::vector<uint8_t>& alpha) {
  Bytes texels;
  for (uint8_t a : alpha) {
    U8(texels, 0xFF);  // intensity
    U8(texels, a);
  }
  Bytes coded;
  int32_t sum = 0;
  for (size_t i = 0; i < texels.size(); i += 8) {
    const size_t n = std::min<size_t>(8, texels.size() - i);
    U8(coded, (1u << n) - 1);
    for (size_t k = 0; k < n; k++) {
      U8(coded, texels[i + k]);
      sum += static_cast<int8_t>(texels[i + k]);
    }
  }
  U32(coded, static_cast<uint32_t>(sum));
  Bytes file;
  U16(file, 0x8080);
  U16(file, 0);
  U16(file, kPage);
  U16(file, kPage);
  U8(file, coded.size());
  U16(file, static_cast<uint32_t>(coded.size() >> 8));
  file.insert(file.end(), coded.begin(), coded.end());
  U16(file, 0);
  U16(file, 0);
  return file;
}

struct Record {
  int code, page, x, y, w, h, advance;
};

// Renders one size; the line height, or -1 on failure.
int Bake(FT_Face face, int em, const std::string& folder, const std::string& name) {
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em))) return -1;
  const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  const int descender = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  const int height = ascender + descender;
  if (height <= 0 || height + 2 > kPage) return -1;
  std::vector<int> codes;
  for (int c = 32; c < 127; c++) codes.push_back(c);
  for (int c = 160; c < 256; c++) codes.push_back(c);

  std::vector<std::vector<uint8_t>> pages(1, std::vector<uint8_t>(kPage * kPage, 0));
  std::vector<Record> records;
  int penX = 1, penY = 1;
  for (int code : codes) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) continue;
    const FT_GlyphSlot g = face->glyph;
    const int advance = static_cast<int>((g->advance.x + 32) >> 6);
    // A glyph reaching left of its pen is moved right: the cell starts at the pen.
    const int left = std::max(0, g->bitmap_left);
    const int width = std::clamp(std::max(advance, left + static_cast<int>(g->bitmap.width)), 1, 255);
    if (penX + width + 1 > kPage) {
      penX = 1;
      penY += height + 1;
    }
    if (penY + height + 1 > kPage) {
      pages.emplace_back(kPage * kPage, 0);
      penX = 1;
      penY = 1;
    }
    std::vector<uint8_t>& page = pages.back();
    for (unsigned row = 0; row < g->bitmap.rows; row++) {
      const int y = ascender - g->bitmap_top + static_cast<int>(row);
      if (y < 0 || y >= height) continue;
      for (unsigned col = 0; col < g->bitmap.width; col++) {
        const int x = left + static_cast<int>(col);
        if (x >= width) continue;
        page[(penY + y) * kPage + penX + x] = g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col];
      }
    }
    records.push_back(Record{code, static_cast<int>(pages.size()) - 1, penX, penY, width, height,
                             std::clamp(advance, 0, 255)});
    penX += width + 1;
  }

  char base[64];
  std::snprintf(base, sizeof base, "%s%d", name.c_str(), height);
  Bytes font = {'Q', 'X', 'F', 'o'};
  U32(font, 0x101);
  for (const Record& r : records) {
    for (int v : {r.code - 32, r.page, r.x, r.y, r.w, r.h, r.advance}) U16(font, static_cast<uint32_t>(v));
  }
  if (!WriteFile(folder + "/" + base + ".fxy", font)) return -1;
  for (size_t i = 0; i < pages.size(); i++) {
    char page[96];
    std::snprintf(page, sizeof page, "%s-%02d.taa", base, static_cast<int>(i));
    if (!WriteFile(folder + "/" + page, TextureFile(pages[i]))) return -1;
  }
  return height;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: fontbake <font.ttf> <folder> <name> <pixel size>...\n");
    return 2;
  }
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) {
    std::fprintf(stderr, "fontbake: cannot open %s\n", argv[1]);
    return 1;
  }
  int status = 0;
  for (int i = 4; i < argc; i++) {
    const int em = std::atoi(argv[i]);
    const int height = em > 0 ? Bake(face, em, argv[2], argv[3]) : -1;
    if (height < 0) {
      std::fprintf(stderr, "fontbake: cannot make size %s\n", argv[i]);
      status = 1;
      continue;
    }
    std::printf("%s%d\n", argv[3], height);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return status;
}
