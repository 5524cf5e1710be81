#include "platform/image/jpeg.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace platform {
namespace {

// libjpeg reports fatal errors through its error manager, which must not return: it jumps back
// to the call that set the jump point. Those functions hold no object with a destructor, so the
// jump skips nothing, and they read nothing after the jump that they changed before it.
struct JpegErrorManager {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegFatal(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, error->message);
  std::longjmp(error->jump, 1);
}

// Warnings about corrupt data are not fatal and need no output.
void OnJpegMessage(j_common_ptr, int) {}

void InstallJpegErrors(jpeg_decompress_struct& cinfo, JpegErrorManager& error) {
  cinfo.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = OnJpegFatal;
  error.mgr.emit_message = OnJpegMessage;
  error.message[0] = 0;
}

// Opens the data, reads its header and runs `body` on the decompressor. A fatal error in either
// jumps back here and leaves its message; `body` returns false with `message` set for a refusal
// of its own. `body` holds no object with a destructor either.
template <class Body>
bool WithJpegHeader(const uint8_t* data, size_t size, char* message, Body&& body) {
  jpeg_decompress_struct cinfo;
  JpegErrorManager error;
  InstallJpegErrors(cinfo, error);
  jpeg_create_decompress(&cinfo);
  if (setjmp(error.jump)) {
    std::memcpy(message, error.message, sizeof(error.message));
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  const bool ok = body(cinfo);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

bool ReadInfo(const uint8_t* data, size_t size, JpegInfo& info, char* message) {
  return WithJpegHeader(data, size, message, [&](jpeg_decompress_struct& cinfo) {
    info.width = static_cast<int>(cinfo.image_width);
    info.height = static_cast<int>(cinfo.image_height);
    info.channels = cinfo.num_components;
    return true;
  });
}

// Inverted CMYK to RGB: each stored value is 255 minus the ink, so a channel is value x key.
void CmykRowToRgb(const uint8_t* cmyk, uint8_t* rgb, unsigned width) {
  for (unsigned x = 0; x < width; x++, cmyk += 4, rgb += 3) {
    const int k = cmyk[3];
    for (int c = 0; c < 3; c++) rgb[c] = static_cast<uint8_t>((cmyk[c] * k + 127) / 255);
  }
}

// `cmykRow` has room for one row of a four-component decode of the image at this scale.
bool Decode(const uint8_t* data, size_t size, int denominator, uint8_t* rgb, size_t capacity, uint8_t* cmykRow,
            size_t cmykRowSize, JpegScaledSize& decoded, char* message) {
  return WithJpegHeader(data, size, message, [&](jpeg_decompress_struct& cinfo) {
    const bool cmyk = cinfo.num_components == 4;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(denominator);
    jpeg_calc_output_dimensions(&cinfo);
    const size_t row = static_cast<size_t>(cinfo.output_width) * 3u;
    if (static_cast<unsigned>(cinfo.output_components) != (cmyk ? 4u : 3u) || row * cinfo.output_height > capacity ||
        (cmyk && static_cast<size_t>(cinfo.output_width) * 4u > cmykRowSize)) {
      std::snprintf(message, JMSG_LENGTH_MAX, "decoded image %ux%u does not fit", cinfo.output_width,
                    cinfo.output_height);
      return false;
    }
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
      uint8_t* out = rgb + row * cinfo.output_scanline;
      JSAMPROW rows[1] = {cmyk ? cmykRow : out};
      if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
      if (cmyk) CmykRowToRgb(cmykRow, out, cinfo.output_width);
    }
    decoded.width = static_cast<int>(cinfo.output_width);
    decoded.height = static_cast<int>(cinfo.output_height);
    jpeg_finish_decompress(&cinfo);
    return true;
  });
}

}  // namespace

bool ReadJpegInfo(const uint8_t* data, size_t size, JpegInfo& info, std::string& error) {
  char message[JMSG_LENGTH_MAX] = {};
  info = JpegInfo();
  if (!data || size == 0) {
    error = "no data";
    return false;
  }
  if (ReadInfo(data, size, info, message)) return true;
  error = message;
  return false;
}

bool DecodeJpegRgb(const uint8_t* data, size_t size, int denominator, uint8_t* rgb, size_t capacity,
                   JpegScaledSize& decoded, std::string& error) {
  decoded = JpegScaledSize();
  if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) {
    error = "scale 1/" + std::to_string(denominator) + " is not offered";
    return false;
  }
  JpegInfo info;
  if (!ReadJpegInfo(data, size, info, error)) return false;
  // One row of a four-component decode, for the CMYK conversion (the sides round up).
  std::vector<uint8_t> cmykRow;
  if (info.channels == 4) {
    cmykRow.resize((static_cast<size_t>(info.width) + static_cast<size_t>(denominator) - 1) /
                   static_cast<size_t>(denominator) * 4u);
  }
  char message[JMSG_LENGTH_MAX] = {};
  if (Decode(data, size, denominator, rgb, capacity, cmykRow.data(), cmykRow.size(), decoded, message)) return true;
  error = message;
  return false;
}

}  // namespace platform
