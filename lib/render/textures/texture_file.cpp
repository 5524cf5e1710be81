/*
 * Reads texture files: Init scans a file's format word, tagged records, palette and level headers
 * into level records, and GetMipmapData later decodes one level into the caller's memory. No
 * stream stays open between the two; what links them is the records' offsets and formats plus the
 * members Init sets, such as palette_ and alphaFile_. GetMipmapData goes to a record's offset,
 * reads the level header a second time and picks a reader by file kind and source format.
 * SerializeHeaders saves and restores those members. TextureSourcePac supplies streams by file
 * name, and its factory sets the name before running Init.
 */
#include "render/textures/texture_file.hpp"

#include <cstring>
#include <memory>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/lzo_decoder.hpp"
#include "core/io/lzss.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "core/strings/path_utils.hpp"
#include "render/textures/dxt_decode.hpp"
#include "render/textures/texture_headers.hpp"

namespace {

// Packs the first character into the lowest byte: "GGAT" becomes 0x54414747. The array of 5 is
// four characters and the terminating zero.
constexpr uint32_t Tag(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}
constexpr uint32_t kTagMark = Tag("GGAT");
constexpr uint32_t kTagAverage = Tag("CGVA");
constexpr uint32_t kTagMaximum = Tag("CXAM");
constexpr uint32_t kTagFlags = Tag("GALF");
constexpr uint32_t kTagOffsets = Tag("SFFO");

// The legacy P8 level compressed with the sliding-window code.
constexpr int kMarkerWidth = 1234;
// The pair stands where a level's width and height would be; no real level can match it, as 8765
// exceeds kMaxSize.
constexpr int kMarkerHeight = 8765;
constexpr int kMaxSize = 4096;

uint32_t ReadU32(QIStream& in) { return static_cast<uint32_t>(in.ReadInt32()); }
int ReadU16(QIStream& in) {
  uint8_t b[2];
  in.Read(b, 2);
  return b[0] | (b[1] << 8);
}
int ReadU24(QIStream& in) {
  uint8_t b[3];
  in.Read(b, 3);
  return b[0] | (b[1] << 8) | (b[2] << 16);
}
bool Failed(const QIStream& in) { return in.fail() || in.eof(); }

// A word outside the table is no error: Init then steps back and picks the format by file
// extension.
PixelFormat FormatOfMagic(int magic, bool& known) {
  known = true;
  switch (magic) {
    case 0x8080: return PixelFormat::AI88;
    case 0x4444: return PixelFormat::ARGB4444;
    case 0x1555: return PixelFormat::ARGB1555;
    case 0xFF01: return PixelFormat::DXT1;
    case 0xFF02: return PixelFormat::DXT2;
    case 0xFF03: return PixelFormat::DXT3;
    case 0xFF04: return PixelFormat::DXT4;
    case 0xFF05: return PixelFormat::DXT5;
    default: known = false; return PixelFormat::Unknown;
  }
}

// Header scanning asks for at least 2, level reading for 1, because a size that Init derives by
// halving can reach 1.
bool InSizeRange(int v, int low) { return v >= low && v <= kMaxSize; }

// A level header as GetMipmapData reads it again at the level's offset.
struct LevelHeader {
  int rawWidth = 0;
  int width = 0;
  int height = 0;
  int size = 0;
  bool end = false;  // 0 x 0
};

// The header's size must be the record's: the record sized the destination.
bool MatchesRecord(const MipmapInfo& level, int width, int height) {
  if (width == level.width && height == level.height) return true;
  LogMessage("Texture level %dx%d does not match its record %dx%d", width, height, level.width, level.height);
  return false;
}

// A scratch block: 32 KiB held locally, larger ones from the heap.
class ScratchBuffer {
public:
  // The memory starts out uninitialised, and data_ may point into the object itself, so the object
  // must stay where it was built. A 128 x 128 level of 16-bit texels, 32768 bytes, just fits the
  // local block.
  explicit ScratchBuffer(size_t n) : data_(n <= sizeof(local_) ? local_ : nullptr) {
    if (!data_) {
      heap_.reset(new uint8_t[n]);
      data_ = heap_.get();
    }
  }
  uint8_t* Data() { return data_; }

private:
  alignas(16) uint8_t local_[32 * 1024];
  std::unique_ptr<uint8_t[]> heap_;
  uint8_t* data_;
};

// Spreads `rows` tight rows of rowBytes to rows pitch bytes apart, in place (last row first, as
// every row moves forward).
void SpreadRows(uint8_t* data, int rows, int rowBytes, int pitch) {
  if (pitch == rowBytes) return;
  // Row 0 is already in place. With rowBytes 8 and pitch 12, row 2 moves from 16 to 24 before row
  // 1 moves from 8 to 12; the other order would overwrite the start of row 2. Source and target of
  // a row can overlap, hence memmove. The pitch must not be below rowBytes.
  for (int y = rows - 1; y > 0; y--) std::memmove(data + static_cast<int64_t>(y) * pitch, data + static_cast<int64_t>(y) * rowBytes, static_cast<size_t>(rowBytes));
}

inline void FileStore16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void FileStore32(uint8_t* p, uint32_t v) {
  FileStore16(p, static_cast<uint16_t>(v));
  FileStore16(p + 2, static_cast<uint16_t>(v >> 16));
}

// Decodes one LZO1X stream of `size` stored bytes from the stream into dst (expected bytes).
bool DecodeLzoLevel(QIStream& in, void* dst, uint32_t expected, int size) {
  // The start and the stored size fix where the level ends, so the stream can be set right behind
  // it whichever decoder ran.
  const int64_t start = in.Tell();
  if (size > in.RestSize()) {
    LogMessage("%s", "LZO decompression failed");
    return false;
  }
  uint32_t produced = 0;
  int result = Lzo1xOK;
  uint32_t available = 0;
  const uint8_t* window = in.PeekWindow(available);
  if (window && available >= static_cast<uint32_t>(size)) {
    // The whole level is in the stream's window: decode it from there.
    uint32_t consumed = 0;
    result = Lzo1xDecodeMemory(window, static_cast<uint32_t>(size), dst, expected, consumed, produced);
  } else {
    result = Lzo1xDecodeStream(in, dst, expected, produced);
  }
  // The stream decoder may not read past the stored size into the next level.
  if (result != Lzo1xOK || in.Tell() > start + size) {
    LogMessage("%s", "LZO decompression failed");
    return false;
  }
  // A stream that ends early would leave the rest of the level unwritten.
  if (produced != expected) {
    LogMessage("LZO texture level: %u bytes decompressed, the level needs %u", produced, expected);
    return false;
  }
  in.Seek(start + size);
  return true;
}

}  // namespace

// Returns 0 when everything was read, -1 when the stream failed and 1 when the palette count is
// above 256; Init takes all but 0 as failure. On -1 the palette is left empty.
int TexturePalette::Load(QIStream& in, int32_t* offsets, int maxOffsets, PixelFormat format) {
  clampFlags = 0;
  maxColor = PackedColor(0xFFFFFFFFu);
  hasMaxColor = false;
  alpha = false;
  transparent = false;
  alphaNonOpaque = false;
  const bool grey = format == PixelFormat::AI88 || format == PixelFormat::ARGB4444 || format == PixelFormat::ARGB8888;
  // This average stands until the file brings its own. An alpha of 0x80 is not below 0x80, so
  // without an average record alphaNonOpaque stays false.
  averageColorPacked = PackedColor(grey ? 0x80C02020u : 0xFF802020u);
  auto fail = [this]() {
    colors.clear();
    count = 0;
    return -1;
  };
  // Each tagged record is a mark, a name and a length in bytes, followed by its data. The first
  // word that is not the mark ends the list.
  for (;;) {
    const uint32_t mark = ReadU32(in);
    if (mark != kTagMark || Failed(in)) break;
    const uint32_t name = ReadU32(in);
    const uint32_t length = ReadU32(in);
    if (Failed(in)) return fail();
    if (name == kTagAverage) {
      averageColorPacked = PackedColor(ReadU32(in));
    } else if (name == kTagMaximum) {
      maxColor = PackedColor(ReadU32(in));
      hasMaxColor = true;
    } else if (name == kTagFlags) {
      const uint32_t flags = ReadU32(in);
      alpha = (flags & 1) != 0;
      transparent = (flags & 2) != 0;
    } else if (name == kTagOffsets) {
      const uint32_t n = length >> 2;
      for (uint32_t i = 0; i < n && !Failed(in); i++) {
        const int32_t value = in.ReadInt32();
        // Entries beyond maxOffsets are still read, so that the stream ends up at the next record.
        if (static_cast<int>(i) < maxOffsets) offsets[i] = value;
      }
    } else {
      in.Seek(in.Tell() + length);
    }
    if (Failed(in)) return fail();
  }
  // The word that ended the loop was no mark: it holds the palette count and the bytes after it,
  // so it is given back.
  in.Seek(in.Tell() - 4);
  averageColor = static_cast<Color>(averageColorPacked);
  alphaNonOpaque = alpha && averageColorPacked.A8() < 0x80;
  const int n = ReadU16(in);
  if (Failed(in)) return fail();
  if (n > 256) return 1;
  count = n;
  colors.assign(static_cast<size_t>(n), 0u);
  transparentIndex = -1;
  for (int i = 0; i < n; i++) {
    uint8_t b[3];
    in.Read(b, 3);
    // The file holds blue, green, red; the entry becomes 0x00RRGGBB, the layout ReadP8Level takes
    // apart.
    colors[static_cast<size_t>(i)] = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16);
  }
  if (Failed(in)) return fail();
  for (int i = 0; i < n; i++) {
    // Magenta and cyan are both key colours. With several matches the last entry wins, and only
    // that one becomes transparent.
    if (colors[static_cast<size_t>(i)] == 0x00FF00FFu || colors[static_cast<size_t>(i)] == 0x0000FFFFu) transparentIndex = i;
  }
  if (transparentIndex >= 0) {
    // The key colour's texels filter towards the texture's average, not towards the key.
    colors[static_cast<size_t>(transparentIndex)] = averageColorPacked.Value() & 0x00FFFFFFu;
    transparent = true;
  }
  return 0;
}

// Returns 0 when the record is filled, 1 at the end of the levels and -1 for a bad header. On 0
// the stream has moved on by the stored size to the next header, unless the level's size was known
// beforehand and nothing was read.
int LoadMipmapHeader(MipmapInfo& level, QIStream& in, PixelFormat format) {
  level.sourceFormat = format;
  // When Init has already set the size from the offset table, only the format was missing.
  if (level.width > 0 && level.height > 0) return 0;
  const int64_t p = in.Tell();
  // The end marker is optional: the data may simply end after the last level.
  if (in.RestSize() <= 0) return 1;
  int width = ReadU16(in);
  int height = ReadU16(in);
  if (width == 0 && height == 0 && !Failed(in)) return 1;
  // The offset is that of the header, before any marker, because GetMipmapData reads the header
  // again from there.
  level.offset = static_cast<int32_t>(p);
  if (width == kMarkerWidth && height == kMarkerHeight) {
    width = ReadU16(in);
    height = ReadU16(in);
  }
  const int size = ReadU24(in);
  // The top bit is not part of the width; in DXT levels it marks LZO data. 0x8100 means 256
  // texels.
  width &= 0x7FFF;
  if (Failed(in) || !InSizeRange(width, 2) || !InSizeRange(height, 2)) {
    LogMessage("Extreme texture size (%dx%d)", width, height);
    LogMessage("%s", "Texture init failed.");
    level.width = 0;
    level.height = 0;
    return -1;
  }
  level.width = static_cast<int16_t>(width);
  level.height = static_cast<int16_t>(height);
  in.Seek(in.Tell() + size);
  return 0;
}

bool TextureSourcePacBase::Init(MipmapInfo* levels, int maxLevels) {
  // The offsets array below has kMaxLevels entries, and the loop indexes it up to maxLevels.
  if (maxLevels > kMaxLevels) maxLevels = kMaxLevels;
  if (TextureHeaderManager::Instance().IsEnabled() && TextureHeaderManager::Instance().GetHeaders(*this, levels, maxLevels))
    return true;
  QIStream* in = OpenStream();
  if (!in) return false;
  // Records left from an earlier Init must not pass for levels already read.
  for (int i = 0; i < maxLevels; i++) levels[i].width = levels[i].height = 0;
  const int magic = ReadU16(*in);
  alphaFile_ = std::strcmp(GetFileExtension(name_.CStr()), ".taa") == 0;
  bool known = false;
  PixelFormat format = FormatOfMagic(magic, known);
  if (!known) {
    // Without a known format word the two bytes belong to what follows, so they are given back
    // before the palette is read.
    in->Seek(in->Tell() - 2);
    format = alphaFile_ ? PixelFormat::ARGB4444 : PixelFormat::P8;
  }
  format_ = format;
  headersValid_ = true;
  int32_t offsets[kMaxLevels];
  for (int32_t& o : offsets) o = -1;
  if (palette_.Load(*in, offsets, kMaxLevels, format) != 0) {
    CloseStream(in);
    return false;
  }
  int i = 0;
  while (i < maxLevels) {
    levels[i].offset = offsets[i];
    // Level 0 takes its size from its header; a later level with an entry in the offset table gets
    // its size by halving. A 256 x 64 texture has 32 x 8 at level 3, and LoadMipmapHeader then
    // leaves that size alone.
    if (i > 0 && offsets[i] > 0) {
      levels[i].width = static_cast<int16_t>(levels[0].width >> i);
      levels[i].height = static_cast<int16_t>(levels[0].height >> i);
    }
    const int result = LoadMipmapHeader(levels[i], *in, format);
    if (result < 0) {
      // One bad level discards the sizes read so far, so no partial chain is left in levels.
      for (int j = 0; j <= i; j++) {
        levels[j].width = levels[j].height = 0;
        levels[j].offset = offsets[j];
      }
      CloseStream(in);
      return false;
    }
    if (result > 0) break;
    i++;
    // This must come before the next test, which would otherwise read offsets[i] past its end.
    if (i >= kMaxLevels) break;
    if (offsets[0] > 0 && offsets[i] <= 0) break;
    // A DXT chain stops with the first level that has a side of 4 or less, the edge of one block.
    if (IsDxtFormat(format) && (levels[i - 1].width <= 4 || levels[i - 1].height <= 4)) break;
  }
  nMipmaps_ = i;
  CloseStream(in);
  return true;
}

void TextureSourcePacBase::CloseStream(QIStream* stream) { delete stream; }

float TextureSourcePacBase::LimitFinestLevelArea(float area) const {
  return textureType_ == 0 || textureType_ == 1 ? area : 3.4028235e38f;
}

void TextureSourcePacBase::ForceAlpha() {
  if (!palette_.alpha && !palette_.hasMaxColor) palette_.alpha = true;
}

// Success means result 0 only: a reader's 1, the end marker found where a level was expected,
// counts as failure too. The record must carry the offset and source format from Init as well as
// the destination format and pitch.
bool TextureSourcePacBase::GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) {
  const int64_t capacity = MipmapDestinationSize(level);
  if (capacity <= 0 || level.offset < 0) {
    LogMessage("Texture %s: no destination for level %d", name_.CStr(), levelIndex);
    return false;
  }
  QIStream* in = OpenStream();
  if (!in) return false;
  in->Seek(level.offset);
  int result = -1;
  const PixelFormat source = level.sourceFormat;
  // The 16-bit formats are read from .taa files only, P8 only from the others, and DXT from both.
  if (alphaFile_) {
    if (source == PixelFormat::AI88 || source == PixelFormat::ARGB1555 || source == PixelFormat::ARGB4444) {
      result = ReadLzss16Level(*in, dst, level, capacity);
    } else if (IsDxtFormat(source)) {
      result = ReadDxtLevel(*in, dst, level, capacity);
    } else {
      LogMessage("%s", "Bad texture format.");
    }
  } else if (source == PixelFormat::P8) {
    LogMessage("%s", "Obsolette P8 format");
    if (level.destinationFormat == PixelFormat::RGB565 || level.destinationFormat == PixelFormat::ARGB1555) {
      result = ReadP8Level(*in, dst, level, capacity);
    } else {
      LogMessage("Bad destination format for P8 source %d", static_cast<int>(source));
    }
  } else if (IsDxtFormat(source)) {
    result = ReadDxtLevel(*in, dst, level, capacity);
  } else {
    LogMessage("Bad source texture format %d", static_cast<int>(source));
  }
  CloseStream(in);
  return result == 0;
}

int TextureSourcePacBase::ReadLzss16Level(QIStream& in, void* dst, const MipmapInfo& level, int64_t capacity) {
  const int width = ReadU16(in);
  const int height = ReadU16(in);
  if (width == 0 && height == 0) return 1;
  // The stored size is read to get past it; the decoder stops by the count of bytes it has to
  // produce.
  ReadU24(in);
  if (!InSizeRange(width, 1) || !InSizeRange(height, 1)) {
    LogMessage("%s", "Size out of range");
    return -1;
  }
  if (!MatchesRecord(level, width, height)) return -1;
  const int rowBytes = 2 * width;
  const int count = rowBytes * height;
  uint8_t* out = static_cast<uint8_t*>(dst);
  if (level.destinationFormat != PixelFormat::ARGB8888) {
    if (level.pitch < rowBytes || capacity < static_cast<int64_t>(level.pitch) * height) {
      LogMessage("Texture %s: pitch %d too small for %d texels", name_.CStr(), level.pitch, width);
      return -1;
    }
    if (!LzssDecodeSignedSum(out, count, in)) {
      LogMessage("%s", "LZW Decode error");
      return -1;
    }
    SpreadRows(out, height, rowBytes, level.pitch);
    if (level.sourceFormat == PixelFormat::AI88 && level.destinationFormat == PixelFormat::ARGB4444) {
      for (int y = 0; y < height; y++) {
        uint8_t* row = out + static_cast<int64_t>(y) * level.pitch;
        for (int x = 0; x < width; x++) {
          // Both are cut to their top 4 bits: intensity 0xC8 with alpha 0x7F becomes 0x7CCC. The
          // texel keeps its 16 bits, so the row is rewritten in place.
          const int intensity = row[2 * x] >> 4, alpha = row[2 * x + 1] >> 4;
          FileStore16(row + 2 * x, static_cast<uint16_t>((alpha << 12) | (intensity << 8) | (intensity << 4) | intensity));
        }
      }
    }
    return 0;
  }
  // Expanded texels follow each other without the pitch.
  if (capacity < static_cast<int64_t>(count) * 2) {
    LogMessage("Texture %s: pitch %d too small for %d texels", name_.CStr(), level.pitch, width);
    return -1;
  }
  ScratchBuffer scratch(static_cast<size_t>(count));
  uint8_t* texels = scratch.Data();
  if (!LzssDecodeSignedSum(texels, count, in)) {
    LogMessage("%s", "LZW Decode error");
    return -1;
  }
  const int n = width * height;
  if (level.sourceFormat == PixelFormat::AI88) {
    for (int i = 0; i < n; i++) {
      const uint32_t v = texels[2 * i], a = texels[2 * i + 1];
      FileStore32(out + 4 * i, (a << 24) | (v << 16) | (v << 8) | v);
    }
  } else if (level.sourceFormat == PixelFormat::ARGB1555) {
    for (int i = 0; i < n; i++) {
      const uint32_t t = static_cast<uint32_t>(texels[2 * i] | (texels[2 * i + 1] << 8));
      // 8424 / 1024 spreads 0..31 over 0..255: 31 gives 255 and 16 gives 131. The top bit becomes
      // alpha 0 or 255.
      const uint32_t r = (((t >> 10) & 31) * 8424) >> 10, g = (((t >> 5) & 31) * 8424) >> 10, b = ((t & 31) * 8424) >> 10;
      FileStore32(out + 4 * i, ((t & 0x8000) ? 0xFF000000u : 0u) | (r << 16) | (g << 8) | b);
    }
  } else {
    // Nothing was written: the caller must not take the destination for the level.
    LogMessage("%s", "Error: Unsupported source format");
    return -1;
  }
  return 0;
}

int TextureSourcePacBase::ReadP8Level(QIStream& in, void* dst, const MipmapInfo& level, int64_t capacity) {
  ReportMessage("%s", "Obsolete palette format texture");
  // Indices beyond the palette give black.
  uint16_t table[256] = {};
  const bool argb = level.destinationFormat == PixelFormat::ARGB1555;
  for (int i = 0; i < palette_.count && i < 256; i++) {
    const uint32_t c = palette_.colors[static_cast<size_t>(i)];
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    if (argb) {
      // Colour 0x802020 becomes 0xC084, or 0x4084 for the transparent entry, whose alpha bit stays
      // clear.
      table[i] = static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3) | (i == palette_.transparentIndex ? 0 : 0x8000));
    } else {
      table[i] = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    }
  }
  int width = ReadU16(in);
  int height = ReadU16(in);
  if (width == 0 && height == 0) return 1;
  uint8_t* out = static_cast<uint8_t*>(dst);
  auto check = [&](int w, int h) {
    if (!InSizeRange(w, 1) || !InSizeRange(h, 1)) {
      LogMessage("%s", "Size out of range");
      return false;
    }
    if (!MatchesRecord(level, w, h)) return false;
    if (level.pitch < 2 * w || capacity < static_cast<int64_t>(level.pitch) * h) {
      LogMessage("Texture %s: pitch %d too small for %d texels", name_.CStr(), level.pitch, w);
      return false;
    }
    return true;
  };
  // After the marker come the real size and LZSS data of one index byte per texel; other levels
  // are run-length coded and handled below.
  if (width == kMarkerWidth && height == kMarkerHeight) {
    width = ReadU16(in);
    height = ReadU16(in);
    ReadU24(in);
    if (!check(width, height)) return -1;
    const int n = width * height;
    ScratchBuffer scratch(static_cast<size_t>(n));
    uint8_t* indices = scratch.Data();
    if (!LzssDecodeSignedSum(indices, n, in)) {
      LogMessage("%s", "LZW Decode error");
      return -1;
    }
    if (Failed(in)) {
      LogMessage("%s", "Texture load failed.");
      return -1;
    }
    for (int y = 0; y < height; y++) {
      uint8_t* row = out + static_cast<int64_t>(y) * level.pitch;
      for (int x = 0; x < width; x++) FileStore16(row + 2 * x, table[indices[y * width + x]]);
    }
    return 0;
  }
  ReadU24(in);
  if (!check(width, height)) return -1;
  int64_t remaining = static_cast<int64_t>(width) * height;
  int x = 0;
  uint8_t* row = out;
  // Runs take no notice of row ends, so the step to the next row happens here, texel by texel.
  auto put = [&](int index) {
    FileStore16(row + 2 * x, table[index]);
    if (++x == width) {
      x = 0;
      row += level.pitch;
    }
  };
  while (remaining > 0) {
    int b = in.GetByte();
    // Past the end of the data 0xFF is used, a repeat of 128, which keeps the loop finite; the
    // Failed check after it then decides.
    if (b < 0) b = 0xFF;
    // The low 7 bits hold the run length less one. 0x83 0x05 writes index 5 four times; 0x02 is
    // followed by three separate indices.
    const int run = (b & 0x7F) + 1;
    const int n = static_cast<int>(run < remaining ? run : remaining);
    if (b & 0x80) {
      int index = in.GetByte();
      if (index < 0) index = 0xFF;
      for (int k = 0; k < n; k++) put(index);
    } else {
      for (int k = 0; k < run; k++) {
        int index = in.GetByte();
        if (index < 0) index = 0xFF;
        if (k < n) put(index);
      }
    }
    remaining -= run;
  }
  if (Failed(in)) {
    LogMessage("%s", "Texture load failed.");
    return -1;
  }
  return 0;
}

int TextureSourcePacBase::ReadDxtLevel(QIStream& in, void* dst, const MipmapInfo& level, int64_t capacity) {
  const int rawWidth = ReadU16(in);
  const int height = ReadU16(in);
  if (rawWidth == 0 && height == 0) return 1;
  const int size = ReadU24(in);
  in.RequestBuffer(static_cast<uint32_t>(size));
  const bool compressed = (rawWidth & 0x8000) != 0;
  const int width = rawWidth & 0x7FFF;
  if (!InSizeRange(width, 1) || !InSizeRange(height, 1)) {
    LogMessage("%s", "Size out of range");
    return -1;
  }
  if (!MatchesRecord(level, width, height)) return -1;
  const PixelFormat source = level.sourceFormat, destination = level.destinationFormat;
  // The tight-pitch rule is for levels decompressed straight into a DXT destination; a level
  // converted for a device without DXT goes through whole blocks in a scratch buffer, so its
  // 16-bit destination pitch is never the block row's.
  if (compressed && source == destination) {
    // A block row covers 4 texel rows: 256 texels take 512 bytes in DXT1 and 1024 in the others,
    // so the pitch must be 128 or 256. The decoder writes without gaps, so no other pitch would
    // fit.
    const bool tight = source == PixelFormat::DXT1 ? width == 2 * level.pitch : width == level.pitch;
    if (!tight) {
      LogMessage("%s", "Unexpected pitch for compressed texture");
      return -1;
    }
  }
  uint8_t* out = static_cast<uint8_t*>(dst);
  if (source == destination) {
    if (compressed) {
      int64_t expected = static_cast<int64_t>(width) * height;
      if (source == PixelFormat::DXT1) expected /= 2;
      if (expected > capacity) expected = capacity;
      if (!DecodeLzoLevel(in, out, static_cast<uint32_t>(expected), size)) return -1;
    } else {
      const int64_t texels = static_cast<int64_t>(width) * height;
      if (source == PixelFormat::DXT1 ? texels != 2 * static_cast<int64_t>(size) : texels != size) {
        LogMessage("%s", source == PixelFormat::DXT1 ? "Bad DXT1 mipmap size" : "Bad DXT2-5 mipmap size");
        return -1;
      }
      if (static_cast<int64_t>(level.pitch) * height == size) {
        in.Read(out, static_cast<uint32_t>(size));
      } else {
        // Block rows of a level less than 4 texels high are one row of blocks.
        const int rows = height / 4 > 0 ? height / 4 : 1;
        // For a 64 x 64 DXT1 level this is 2048 / 16 = 128 bytes for each row of blocks; the
        // target advances by four texel-row pitches.
        const int rowData = size / rows;
        const int64_t blockRow = 4 * static_cast<int64_t>(level.pitch);
        if (rowData > blockRow || rows * blockRow > capacity) {
          LogMessage("Texture %s: pitch %d too small for %d texels", name_.CStr(), level.pitch, width);
          return -1;
        }
        for (int y = 0; y < rows; y++) in.Read(out + y * blockRow, static_cast<uint32_t>(rowData));
      }
    }
  } else {
    // DXT2 and DXT3 share a block layout, as do DXT4 and DXT5; the two of a pair differ only in
    // premultiplied colour, so one converter serves both.
    void (*convert)(uint16_t*, const void*, int, int) = nullptr;
    if (source == PixelFormat::DXT1 && destination == PixelFormat::ARGB1555) {
      convert = ConvertDxt1ToArgb1555;
    } else if ((source == PixelFormat::DXT2 || source == PixelFormat::DXT3) && destination == PixelFormat::ARGB4444) {
      convert = ConvertDxt3ToArgb4444;
    } else if ((source == PixelFormat::DXT4 || source == PixelFormat::DXT5) && destination == PixelFormat::ARGB4444) {
      convert = ConvertDxt5ToArgb4444;
    }
    if (!convert) {
      // Nothing was written: the caller must not take the destination for the level.
      LogMessage("Conversion %s to %s not supported", PixelFormatName(source), PixelFormatName(destination));
      return -1;
    }
    // The converters get no pitch, so the output is tight, two bytes per texel.
    if (capacity < static_cast<int64_t>(width) * height * 2) {
      LogMessage("Texture %s: pitch %d too small for %d texels", name_.CStr(), level.pitch, width);
      return -1;
    }
    // Whole blocks, zero where the file holds fewer bytes than they take.
    const int64_t blocksSize = DxtBlocksSize(source, width, height);
    ScratchBuffer scratch(static_cast<size_t>(blocksSize));
    uint8_t* blocks = scratch.Data();
    std::memset(blocks, 0, static_cast<size_t>(blocksSize));
    if (compressed) {
      if (!DecodeLzoLevel(in, blocks, static_cast<uint32_t>(blocksSize), size)) return -1;
    } else {
      in.Read(blocks, static_cast<uint32_t>(size < blocksSize ? size : blocksSize));
      // A file cut inside the level would convert zeros for the missing blocks.
      if (in.fail()) {
        LogMessage("%s", "Compressed Read error");
        return -1;
      }
    }
    convert(reinterpret_cast<uint16_t*>(out), blocks, width, height);
    return 0;
  }
  if (in.fail()) {
    LogMessage("%s", "Compressed Read error");
    return -1;
  }
  return 0;
}

// The request runs from the level to the end of the file, so it also covers the levels stored
// behind it; levelCount does not shorten it.
bool TextureSourcePacBase::RequestMipmapData(const MipmapInfo* levels, int levelIndex, int levelCount, int priority) {
  QIStream* in = OpenStream();
  if (!in) return false;
  FileRequestArgs args;
  args.priority = priority;
  const int64_t start = levels[levelIndex].offset > 0 ? levels[levelIndex].offset : 0;
  const bool ready = in->PreloadBuffer(args, start, QIStreamDataSource::kToEnd);
  CloseStream(in);
  return ready;
}

// Saving and loading share this one sequence, so the order and width of the transfers are the
// stored layout; changing either makes data already written unreadable.
void TextureSourcePacBase::SerializeHeaders(SerializeBinStream& stream) {
  int32_t entryWord = 1;
  stream.TransferInt32(entryWord);
  int32_t count = palette_.count;
  stream.TransferInt32(count);
  if (stream.IsLoading()) {
    // Checked before the palette is touched, since the loop below indexes colors by count.
    if (count < 0 || count > 256) {
      LogMessage("Texture header: palette of %d entries", count);
      stream.SetError(LSUnsupportedFormat);
      return;
    }
    if (!stream.CheckLoadCount(count, 4, "Texture header palette")) return;
    palette_.count = count;
    palette_.colors.assign(static_cast<size_t>(count), 0u);
  }
  for (int i = 0; i < count; i++) stream.TransferInt32(palette_.colors[static_cast<size_t>(i)]);
  float channels[4] = {palette_.averageColor.r, palette_.averageColor.g, palette_.averageColor.b, palette_.averageColor.a};
  stream.Transfer(channels, 16);
  uint32_t average = palette_.averageColorPacked.Value(), maximum = palette_.maxColor.Value();
  stream.TransferInt32(average);
  stream.TransferInt32(maximum);
  stream.TransferInt32(palette_.clampFlags);
  stream.TransferInt32(palette_.transparentIndex);
  // Flags travel as bytes and come back through != 0, so a stored byte other than 0 or 1 still
  // gives a proper bool.
  uint8_t flags[4] = {palette_.hasMaxColor, palette_.alpha, palette_.transparent, palette_.alphaNonOpaque};
  stream.Transfer(flags, 4);
  int32_t format = static_cast<int32_t>(format_);
  stream.TransferInt32(nMipmaps_);
  stream.TransferInt32(format);
  uint8_t fileFlags[2] = {headersValid_, alphaFile_};
  stream.Transfer(fileFlags, 2);
  RStringPooled name(name_.CStr());
  stream.TransferString(name);
  stream.TransferInt32(textureType_);
  if (stream.IsLoading()) {
    palette_.averageColor = Color(channels[0], channels[1], channels[2], channels[3]);
    palette_.averageColorPacked = PackedColor(average);
    palette_.maxColor = PackedColor(maximum);
    palette_.hasMaxColor = flags[0] != 0;
    palette_.alpha = flags[1] != 0;
    palette_.transparent = flags[2] != 0;
    palette_.alphaNonOpaque = flags[3] != 0;
    // A number outside the enum's range becomes Unknown instead of an invalid enum value.
    format_ = format >= 0 && format <= static_cast<int32_t>(PixelFormat::Unknown) ? static_cast<PixelFormat>(format) : PixelFormat::Unknown;
    headersValid_ = fileFlags[0] != 0;
    alphaFile_ = fileFlags[1] != 0;
    name_ = RStringCT(name.CStr());
  }
}

// The caller owns the stream and returns it through CloseStream. A file that cannot be opened or
// is empty gives null.
QIStream* TextureSourcePac::OpenStream() {
  QIFStreamB* in = new QIFStreamB();
  timestamp_ = static_cast<int32_t>(BankFileTime(name_.CStr()));
  in->OpenBankOrFile(name_.CStr());
  if (in->fail() || in->GetDataSize() <= 0) {
    delete in;
    return nullptr;
  }
  return in;
}

TextureSourcePacFactory& TextureSourcePacFactory::Instance() {
  static TextureSourcePacFactory factory;
  return factory;
}

bool TextureSourcePacFactory::Check(const char* name) { return BankOrDiskFileExists(name); }

bool TextureSourcePacFactory::PreloadHeaders(const char* name, RequestableObject* handler, void* context) {
  QIFStreamB in;
  in.OpenBankOrFile(name);
  FileRequestArgs args;
  args.priority = 5000;
  args.object = handler;
  args.context = context;
  // Asks for the first 512 bytes only; the handler and context go along with the request instead
  // of being called here.
  in.PreloadBuffer(args, 0, 512);
  in.Close();
  return false;
}

ITextureSource* TextureSourcePacFactory::Create(const char* name, MipmapInfo* levels, int maxLevels) {
  TextureSourcePac* source = new TextureSourcePac();
  // The name must be set before Init, which opens the file by it and takes the extension from it.
  source->SetName(RStringCT(name));
  source->SetTextureType(ClassifyTextureName(name));
  if (!source->Init(levels, maxLevels)) {
    delete source;
    return nullptr;
  }
  return source;
}
