#pragma once

// The thermal-imaging palette image: one row of 256 colours per thermal mode, 64 modes, read
// from an image file into the top level of the engine's conversion texture.

#include <cstdint>

namespace platform::gpu {
class Device;
class Surface;
}  // namespace platform::gpu

constexpr uint32_t kThermalConversionWidth = 256;
constexpr uint32_t kThermalConversionHeight = 64;

// Reads the image file `data` (`size` bytes; null when there is none) into `level` and, through a
// readable copy made on `device`, sets `inverted[row]` (kThermalConversionHeight entries) to 1
// for the rows whose colours run from bright to dark, else 0. An image of another size is read
// with a warning line. False after an error line when a step fails; `inverted` is then as it was
// unless the failure came after the copy was read.
bool LoadThermalConversionImage(platform::gpu::Device& device, platform::gpu::Surface& level, const uint8_t* data,
                                uint32_t size, uint8_t* inverted);
