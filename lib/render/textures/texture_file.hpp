#pragma once

// Texture files (".taa" with alpha: 16-bit formats and DXT; ".tac" opaque or colour-keyed:
// DXT and the legacy 8-bit palette format) and their reader, the source behind every texture
// of those extensions.
//
// Layout (little-endian; offsets from the start of the file):
//   uint16 format magic, optional: 0x8080 AI88, 0x4444 ARGB4444, 0x1555 ARGB1555, 0xFF01 to
//       0xFF05 DXT1 to DXT5; any other value is no magic (the two bytes belong to what follows;
//       the format is ARGB4444 for ".taa", else P8)
//   tags: "GGAT", a name stored reversed ("CGVA" average colour, "CXAM" maximum colour, "GALF"
//       flags: bit 0 alpha, bit 1 transparent, "SFFO" level header offsets), uint32 length,
//       payload; other names are skipped by their length
//   palette: uint16 count (at most 256), count entries of blue, green, red
//   levels, largest first: uint16 width (bit 15: the DXT data is LZO1X-compressed), uint16
//       height, [1234 / 8765 marker: a legacy P8 level in the sliding-window code, then the real
//       width and height], uint24 size, size bytes of data; a 0 x 0 header ends the list
//
// Level data: 16-bit formats in the sliding-window code with its checksum, DXT blocks as
// stored by the Direct3D formats (or one LZO1X stream of them), P8 as a run-length code of
// palette indices (or the sliding-window code after the marker).
//
// Every level decode is bounded by the caller's level record: the destination holds
// MipmapDestinationSize(level) bytes, a level whose header disagrees with the record's width
// and height is refused, and nothing is written past the destination.
//
// A source is used by one thread at a time; each call opens and closes its own stream.

#include <cstdint>
#include <vector>

#include "core/math/color.hpp"
#include "core/strings/rstring.hpp"
#include "render/textures/texture_source.hpp"

class QIStream;

// The header state the reader keeps per file.
struct TexturePalette {
  int32_t count = 0;
  std::vector<uint32_t> colors;  // 0x00RRGGBB
  Color averageColor{0.0f, 0.0f, 0.0f, 1.0f};
  PackedColor averageColorPacked{0xFF000000u};  // "CGVA"
  PackedColor maxColor{0xFFFFFFFFu};            // "CXAM"
  int32_t clampFlags = 0;                       // bit 0 clamp U, bit 1 clamp V
  int32_t transparentIndex = -1;
  bool hasMaxColor = false;
  bool alpha = false;           // "GALF" bit 0
  bool transparent = false;     // "GALF" bit 1, or a colour-key entry
  bool alphaNonOpaque = false;  // alpha and an average alpha below 0x80

  // Reads the tags and the palette; fills up to maxOffsets "SFFO" offsets. 0 on success, 1 for
  // a palette of more than 256 entries, -1 for a stream that failed or ended.
  int Load(QIStream& in, int32_t* offsets, int maxOffsets, PixelFormat format);
};

class TextureSourcePacBase : public ITextureSource {
public:
  // The reader keeps at most this many "SFFO" offsets and reads at most this many levels.
  static constexpr int kMaxLevels = 16;

  bool Init(MipmapInfo* levels, int maxLevels) override;
  int GetMipmapCount() const override { return nMipmaps_; }
  PixelFormat GetFormat() const override { return format_; }
  TextureType GetTextureType() const override { return textureType_; }
  TexFilter GetMaxFilter() const override { return TFAnizotropic16; }
  bool IsAlpha() const override { return palette_.alpha; }
  bool IsAlphaNonOpaque() const override { return palette_.alphaNonOpaque; }
  bool IsTransparent() const override { return palette_.transparent; }
  bool AreHeadersValid() const override { return headersValid_; }
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int unused) override;
  bool RequestMipmapData(const MipmapInfo* levels, int levelIndex, int levelCount, int priority) override;
  PackedColor GetAverageColor() const override { return palette_.averageColorPacked; }
  PackedColor GetMaxColor() const override { return palette_.maxColor; }
  float LimitFinestLevelArea(float area) const override;
  void ForceAlpha() override;
  int GetTimestamp() const override { return 0; }
  void Touch() override {}
  int GetClamp() const override { return palette_.clampFlags; }
  void SetClamp(int flags) override { palette_.clampFlags = flags; }
  // The header fields as a header file's entry stores them (from the entry word up to the
  // texture type).
  void SerializeHeaders(SerializeBinStream& stream) override;

  // A stream over the whole file, or null; CloseStream destroys it.
  virtual QIStream* OpenStream() = 0;
  virtual void CloseStream(QIStream* stream);

  void SetName(const RStringCT& name) { name_ = name; }
  const RStringCT& GetName() const { return name_; }
  void SetTextureType(TextureType type) { textureType_ = type; }
  const TexturePalette& GetPalette() const { return palette_; }
  bool IsAlphaFile() const { return alphaFile_; }

protected:
  friend class TextureHeaderManager;
  TexturePalette palette_;
  int32_t nMipmaps_ = 0;
  PixelFormat format_ = PixelFormat::Unknown;
  bool headersValid_ = false;
  bool alphaFile_ = false;  // the name ends in ".taa"
  RStringCT name_;
  TextureType textureType_ = 0;

private:
  int ReadLzss16Level(QIStream& in, void* dst, const MipmapInfo& level, int64_t capacity);
  int ReadP8Level(QIStream& in, void* dst, const MipmapInfo& level, int64_t capacity);
  int ReadDxtLevel(QIStream& in, void* dst, const MipmapInfo& level, int64_t capacity);
};

// The source over a file of the banks or the disk.
class TextureSourcePac : public TextureSourcePacBase {
public:
  int GetTimestamp() const override { return timestamp_; }
  // Also stores the file's time stamp.
  QIStream* OpenStream() override;

protected:
  int32_t timestamp_ = 0;
};

class TextureSourcePacFactory : public ITextureSourceFactory {
public:
  // The program's one instance.
  static TextureSourcePacFactory& Instance();

  bool Check(const char* name) override;
  // Asks for the first 512 bytes; always false (the handler hears when they are there).
  bool PreloadHeaders(const char* name, RequestableObject* handler, void* context) override;
  ITextureSource* Create(const char* name, MipmapInfo* levels, int maxLevels) override;
  TextureType GetTextureType(const char* name) override { return ClassifyTextureName(name); }
  TexFilter GetMaxFilter(const char* name) override { return TFAnizotropic16; }
};

// Reads one level header at the stream's position into `level` (Init's header walk): 0 read
// (or already known: width and height both above 0), 1 the end of the list, -1 a size outside
// 2..4096 ("Extreme texture size").
int LoadMipmapHeader(MipmapInfo& level, QIStream& in, PixelFormat format);
