#include "render/textures/texture_jpeg.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qi_stream.hpp"

namespace {

// libjpeg reports fatal errors through its error manager, which must not return: it jumps
// back to the decode call. The functions that set the jump point hold no object with a
// destructor, so the jump skips nothing.
struct JpegErrorManager {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, error->message);
  std::longjmp(error->jump, 1);
}

// Corrupt-data warnings are not fatal and need no output.
void OnJpegMessage(j_common_ptr, int) {}

void InstallErrorManager(jpeg_decompress_struct& cinfo, JpegErrorManager& error) {
  cinfo.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = OnJpegError;
  error.mgr.emit_message = OnJpegMessage;
  error.message[0] = 0;
}

struct JpegHeader {
  int width = 0;
  int height = 0;
  int channels = 0;
};

bool ReadJpegHeader(const uint8_t* data, size_t size, JpegHeader& header, char* message) {
  jpeg_decompress_struct cinfo;
  JpegErrorManager error;
  InstallErrorManager(cinfo, error);
  jpeg_create_decompress(&cinfo);
  if (setjmp(error.jump)) {
    std::memcpy(message, error.message, sizeof(error.message));
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  header.width = static_cast<int>(cinfo.image_width);
  header.height = static_cast<int>(cinfo.image_height);
  header.channels = cinfo.num_components;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Decodes at 1 / denominator into out (capacity bytes): RGB for grey and colour images, CMYK
// for four-channel ones. The decoded size and channels go to width, height and channels.
bool DecodeJpeg(const uint8_t* data, size_t size, int denominator, uint8_t* out, size_t capacity, int& width,
                int& height, int& channels, char* message) {
  jpeg_decompress_struct cinfo;
  JpegErrorManager error;
  InstallErrorManager(cinfo, error);
  jpeg_create_decompress(&cinfo);
  if (setjmp(error.jump)) {
    std::memcpy(message, error.message, sizeof(error.message));
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = cinfo.num_components == 4 ? JCS_CMYK : JCS_RGB;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned int>(denominator);
  jpeg_calc_output_dimensions(&cinfo);
  const size_t row = static_cast<size_t>(cinfo.output_width) * static_cast<size_t>(cinfo.output_components);
  if (row * cinfo.output_height > capacity) {
    std::snprintf(message, JMSG_LENGTH_MAX, "decoded size %ux%u does not fit", cinfo.output_width, cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {out + row * cinfo.output_scanline};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  width = static_cast<int>(cinfo.output_width);
  height = static_cast<int>(cinfo.output_height);
  channels = cinfo.output_components;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool IsPowerOfTwoOrEmpty(int value) { return value <= 0 || (value & (value - 1)) == 0; }

}  // namespace

bool TextureSourceJPEG::Init(MipmapInfo* levels, int maxLevels) {
  timestamp_ = 0;
  QIFStreamB in;
  in.OpenBankOrFile(name_.CStr());
  const int64_t size = in.fail() ? 0 : in.GetDataSize();
  if (size <= 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (in.Read(bytes.data(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size)) return false;
  timestamp_ = static_cast<int32_t>(BankFileTime(name_.CStr()));
  return InitFromBytes(bytes.data(), bytes.size(), levels, maxLevels);
}

bool TextureSourceJPEG::InitFromBytes(const uint8_t* data, size_t size, MipmapInfo* levels, int maxLevels) {
  file_.assign(data, data + size);
  levelCount_ = 0;
  JpegHeader header;
  char message[JMSG_LENGTH_MAX] = {};
  if (!ReadJpegHeader(file_.data(), file_.size(), header, message)) {
    LogMessage("Cannot read JPEG %s: %s", name_.CStr(), message);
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
  const int wantedWidth = imageWidth_ >> levelIndex;
  const int wantedHeight = imageHeight_ >> levelIndex;
  if (wantedWidth <= 0 || wantedHeight <= 0) return false;
  std::vector<uint8_t> decoded(static_cast<size_t>(wantedWidth) * static_cast<size_t>(wantedHeight) * 4u);
  int width = 0;
  int height = 0;
  int channels = 0;
  char message[JMSG_LENGTH_MAX] = {};
  if (!DecodeJpeg(file_.data(), file_.size(), 1 << levelIndex, decoded.data(), decoded.size(), width, height, channels,
                  message)) {
    LogMessage("Cannot decode JPEG %s: %s", name_.CStr(), message);
    return false;
  }
  const PixelFormat format = level.destinationFormat;
  if (format != PixelFormat::RGB565 && format != PixelFormat::ARGB1555) return true;
  int columns = std::min<int>(level.width, width);
  const int rows = std::min<int>(level.height, height);
  const int pitch = level.pitch > 0 ? level.pitch : columns * 2;
  columns = std::min(columns, pitch / 2);
  auto* out = static_cast<uint8_t*>(dst);
  for (int y = 0; y < rows; y++) {
    const uint8_t* in = decoded.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * static_cast<size_t>(channels);
    auto* texel = reinterpret_cast<uint16_t*>(out + static_cast<size_t>(y) * static_cast<size_t>(pitch));
    for (int x = 0; x < columns; x++, in += channels) {
      int r = in[0];
      int g = in[1];
      int b = in[2];
      if (channels == 4) {
        // Adobe CMYK is stored inverted: each decoded value is 255 minus the ink.
        const int k = in[3];
        r = (r * k + 127) / 255;
        g = (g * k + 127) / 255;
        b = (b * k + 127) / 255;
      }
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
