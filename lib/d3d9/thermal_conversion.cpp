/*
 * Decodes a palette image held in memory into a device surface and finds out which of its rows run
 * from bright to dark. The image is read twice: first into the caller's level, then into a scratch
 * texture the processor can lock, where the first and last texel of each row are compared by
 * luminance. The first call that fails logs a line and ends the load, and `inverted` is written
 * last.
 */
#include "d3d9/thermal_conversion.hpp"

#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/gpu/d3dx.hpp"

namespace gpu = platform::gpu;

namespace {

// The image loader's "no filtering" (point copies of the image's pixels).
constexpr uint32_t kThermalLoadFilterNone = 1;

// Luminance of a D3DFMT_A8R8G8B8 texel, channels scaled to 0..1.
float ThermalTexelLuminance(uint32_t argb) {
  // The masks leave the alpha byte out. White gives 1.0, pure red 0xFFFF0000 gives 0.299.
  const float r = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  const float g = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  const float b = static_cast<float>(argb & 0xFF) / 255.0f;
  return 0.299f * r + 0.587f * g + 0.114f * b;
}

}  // namespace

bool LoadThermalConversionImage(gpu::Device& device, gpu::Surface& level, const uint8_t* data, uint32_t size,
                                uint8_t* inverted) {
  gpu::ImageInfo info;
  // The null test comes first, so missing data takes the error path without reaching the loader.
  if (!data || gpu::Failed(gpu::D3DXLoadSurfaceFromFileInMemory(&level, nullptr, nullptr, data, size, nullptr, kThermalLoadFilterNone,
                                                      0, &info))) {
    LogMessage("Error: load surface from memory failed");
    return false;
  }
  // Only a warning: the work goes on with the expected size, so the row loop stays within 256 x 64
  // texels whatever the image measures.
  if (info.Width != kThermalConversionWidth || info.Height != kThermalConversionHeight)
    LogMessage("Warning: TIConversion texture dimension (%dx%d) is not expected, it should be (%dx%d)",
               static_cast<int>(info.Width), static_cast<int>(info.Height), static_cast<int>(kThermalConversionWidth),
               static_cast<int>(kThermalConversionHeight));

  // A readable copy tells which rows run from bright to dark.
  gpu::ComRef<gpu::Texture> scratch;
  if (gpu::Failed(device.CreateTexture(kThermalConversionWidth, kThermalConversionHeight, 1, 0, gpu::D3DFMT_A8R8G8B8,
                                  gpu::D3DPOOL_SCRATCH, scratch.Out(), nullptr))) {
    LogMessage("Error: TIConversion texture creation in system memory failed");
    return false;
  }
  gpu::ComRef<gpu::Surface> scratchLevel;
  if (gpu::Failed(scratch->GetSurfaceLevel(0, scratchLevel.Out()))) {
    LogMessage("Error: couldn't lock surface in system memory of the TIConversion texture");
    return false;
  }
  if (gpu::Failed(gpu::D3DXLoadSurfaceFromFileInMemory(scratchLevel.Get(), nullptr, nullptr, data, size, nullptr,
                                             kThermalLoadFilterNone, 0, nullptr))) {
    LogMessage("Error: load surface from file in memory failed");
    return false;
  }
  gpu::LockedRect locked;
  if (gpu::Failed(scratchLevel->LockRect(&locked, nullptr, gpu::D3DLOCK_READONLY))) {
    LogMessage("Error: TI conversion surface lock failed");
    return false;
  }
  for (uint32_t row = 0; row < kThermalConversionHeight; ++row) {
    // Rows are stepped by Pitch, which may exceed the 1024 bytes of 256 texels.
    const uint8_t* line = static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch;
    uint32_t first, last;
    std::memcpy(&first, line, 4);
    std::memcpy(&last, line + 4 * (kThermalConversionWidth - 1), 4);
    // A row from white to black compares 0.0 < 1.0 and stores 1; equal ends store 0.
    inverted[row] = ThermalTexelLuminance(last) < ThermalTexelLuminance(first) ? 1 : 0;
  }
  scratchLevel->UnlockRect();
  return true;
}
