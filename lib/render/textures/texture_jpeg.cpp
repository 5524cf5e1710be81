/*
 * Loads a JPEG file whole into memory, checks its header and decodes one level at a time into
 * 16-bit texels. The factory runs Init on each new source; Init reads the bytes and passes them to
 * InitFromBytes, which keeps a copy and fills the level records. GetMipmapData decodes from that
 * copy again on every call, so it needs the bytes and image size that InitFromBytes stored.
 */
#include "render/textures/texture_jpeg.hpp"

#include <algorithm>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qi_stream.hpp"
#include "platform/image/jpeg.hpp"

namespace {

// Clearing the lowest set bit leaves 0 only for a power of two: 256 & 255 is 0, while 300 & 299 is
// 296. Zero and negative sides pass here and are refused later, because they give no level.
bool IsPowerOfTwoOrEmpty(int value) { return value <= 0 || (value & (value - 1)) == 0; }

}  // namespace

bool TextureSourceJPEG::Init(MipmapInfo* levels, int maxLevels) {
  timestamp_ = 0;
  QIFStreamB in;
  in.OpenBankOrFile(name_.CStr());
  const int64_t size = in.fail() ? 0 : in.GetDataSize();
  // A file that cannot be opened and an empty one both end here, with the time stamp still 0; it
  // is set only after a complete read.
  if (size <= 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (in.Read(bytes.data(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size)) return false;
  timestamp_ = static_cast<int32_t>(BankFileTime(name_.CStr()));
  return InitFromBytes(bytes.data(), bytes.size(), levels, maxLevels);
}

bool TextureSourceJPEG::InitFromBytes(const uint8_t* data, size_t size, MipmapInfo* levels, int maxLevels) {
  file_.assign(data, data + size);
  // Cleared before any check, so that a source whose image is refused reports no levels.
  levelCount_ = 0;
  platform::JpegInfo header;
  std::string error;
  if (!platform::ReadJpegInfo(file_.data(), file_.size(), header, error)) {
    LogMessage("Cannot read JPEG %s: %s", name_.CStr(), error.c_str());
    return false;
  }
  imageWidth_ = header.width;
  imageHeight_ = header.height;
  imageChannels_ = header.channels;
  if (!IsPowerOfTwoOrEmpty(header.width) || !IsPowerOfTwoOrEmpty(header.height)) {
    WarningMessage("Image %s: dimensions %dx%d not 2^n", name_.CStr(), header.width, header.height);
    return false;
  }
  if (header.width > kMaxSide || header.height > kMaxSide) {
    WarningMessage("Image %s: dimensions %dx%d above %d", name_.CStr(), header.width, header.height, kMaxSide);
    return false;
  }
  switch (header.channels) {
    case 1:
    case 3:
      break;
    // Four channels are logged but not refused: the level records are still filled and the source
    // stays usable.
    case 4:
      LogMessage("Unsupported");
      break;
    default:
      WarningMessage("Unknown JPG file format in %s", name_.CStr());
      return false;
  }
  // One record per level, so the count and the records always agree: the four scales, while
  // both sides stay above 4 texels.
  int count = 0;
  // A 64x16 image gives 64x16 and 32x8; the next level would be 16x4, whose height is not above 4,
  // so the count is 2.
  while (count < kMaxLevels && count < maxLevels) {
    const int w = header.width >> count;
    const int h = header.height >> count;
    if (w <= 4 || h <= 4) break;
    levels[count].width = static_cast<int16_t>(w);
    levels[count].height = static_cast<int16_t>(h);
    count++;
  }
  if (count == 0) {
    LogMessage("Image %s: dimensions %dx%d give no mipmap level", name_.CStr(), header.width, header.height);
    return false;
  }
  levelCount_ = count;
  return true;
}

bool TextureSourceJPEG::GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int) {
  if (levelIndex < 0 || levelIndex >= kMaxLevels) {
    LogMessage("Unsupported JPG mipmap (%d) in %s", levelIndex, name_.CStr());
    return false;
  }
  if (file_.empty() || imageWidth_ <= 0 || imageHeight_ <= 0) return false;
  // The shift matches the scale 1 << levelIndex given to the decoder, so the buffer holds exactly
  // the scaled image at three bytes per texel.
  const int wantedWidth = imageWidth_ >> levelIndex;
  const int wantedHeight = imageHeight_ >> levelIndex;
  if (wantedWidth <= 0 || wantedHeight <= 0) return false;
  std::vector<uint8_t> decoded(static_cast<size_t>(wantedWidth) * static_cast<size_t>(wantedHeight) * 3u);
  platform::JpegScaledSize size;
  std::string error;
  if (!platform::DecodeJpegRgb(file_.data(), file_.size(), 1 << levelIndex, decoded.data(), decoded.size(), size,
                               error)) {
    LogMessage("Cannot decode JPEG %s: %s", name_.CStr(), error.c_str());
    return false;
  }
  const int width = size.width;
  const int height = size.height;
  const PixelFormat format = level.destinationFormat;
  // This test comes after decoding, so damaged data still returns false even for a format that is
  // not written.
  if (format != PixelFormat::RGB565 && format != PixelFormat::ARGB1555) return true;
  int columns = std::min<int>(level.width, width);
  const int rows = std::min<int>(level.height, height);
  const int pitch = level.pitch > 0 ? level.pitch : columns * 2;
  // Keeps a row within its pitch: 100 bytes hold at most 50 two-byte texels, however wide the
  // level is.
  columns = std::min(columns, pitch / 2);
  auto* out = static_cast<uint8_t*>(dst);
  for (int y = 0; y < rows; y++) {
    // Source rows are as long as the decoded width, not the clipped column count, so a narrower
    // level skips the rest of each row.
    const uint8_t* in = decoded.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3u;
    auto* texel = reinterpret_cast<uint16_t*>(out + static_cast<size_t>(y) * static_cast<size_t>(pitch));
    for (int x = 0; x < columns; x++, in += 3) {
      const int r = in[0];
      const int g = in[1];
      const int b = in[2];
      // For r 255, g 128, b 0, RGB565 gives 0xF800 | 0x0400 = 0xFC00; ARGB1555 gives 0x8000 |
      // 0x7C00 | 0x0200 = 0xFE00, its alpha bit always set.
      texel[x] = format == PixelFormat::RGB565
                     ? static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
                     : static_cast<uint16_t>(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    }
  }
  return true;
}

TextureSourceJPEGFactory& TextureSourceJPEGFactory::Instance() {
  static TextureSourceJPEGFactory factory;
  return factory;
}

bool TextureSourceJPEGFactory::Check(const char* name) { return BankOrDiskFileExists(name); }

ITextureSource* TextureSourceJPEGFactory::Create(const char* name, MipmapInfo* levels, int maxLevels) {
  auto* source = new TextureSourceJPEG(name);
  if (!source->Init(levels, maxLevels)) {
    delete source;
    return nullptr;
  }
  return source;
}
