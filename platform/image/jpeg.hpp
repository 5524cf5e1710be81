#pragma once

// JPEG decoding from memory, at full, half, quarter or eighth scale, into 8-bit RGB.
//
// What it accepts: baseline and progressive JPEG data of one, three or four components (grey,
// colour, CMYK); grey is widened to RGB and CMYK (stored inverted, as Adobe writes it) is
// converted to RGB. Data that is no JPEG, truncated headers and decoder errors are refused with
// a message; corrupt scan data that the decoder can carry on through decodes as best it can.
//
// How it reports failure: false and a message in the caller's string; nothing is logged and
// nothing throws. Nothing is shared between calls: any thread may decode at any time.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct JpegInfo {
  int width = 0;
  int height = 0;
  int channels = 0;  // components of the stored image: 1, 3 or 4 (others are reported as found)
};

// Reads the image's parameters.
bool ReadJpegInfo(const uint8_t* data, size_t size, JpegInfo& info, std::string& error);

// The width and height a decode at 1 / denominator gives (the sides rounded up).
struct JpegScaledSize {
  int width = 0;
  int height = 0;
};

// Decodes the image at 1 / denominator (1, 2, 4 or 8) into `rgb`, three bytes per pixel (red,
// green, blue), rows packed. False without writing past `capacity` bytes when the decoded
// image does not fit; `decoded` receives the decoded sides.
bool DecodeJpegRgb(const uint8_t* data, size_t size, int denominator, uint8_t* rgb, size_t capacity,
                   JpegScaledSize& decoded, std::string& error);

}  // namespace platform
