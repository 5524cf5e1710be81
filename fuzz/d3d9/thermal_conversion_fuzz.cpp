// Reads an arbitrary file as the thermal-imaging palette image, as the engine reads the file the
// world configuration names: into the 256 x 64 conversion texture of the recording device, then
// through a readable copy whose rows tell which palettes run from bright to dark. Either the
// image is read and every row gets a direction, or the reader says no and the directions stay.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/thermal_conversion.hpp"
#include "platform/gpu/recording_device.hpp"

namespace {

using namespace platform::gpu;

class SilentFrameFunctions : public AppFrameFunctions {};

struct Target {
  ComRef<RecordingDirect3D> d3d = ComRef<RecordingDirect3D>::Adopt(CreateRecordingDirect3D());
  ComRef<Device> device;
  ComRef<Texture> texture;
  ComRef<Surface> level;
  Target() {
    PresentParameters pp;
    if (d3d->CreateDevice(0, D3DDEVTYPE_NULLREF, 0, 0, &pp, device.Out()) != D3D_OK ||
        device->CreateTexture(kThermalConversionWidth, kThermalConversionHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                              texture.Out(), nullptr) != D3D_OK ||
        texture->GetSurfaceLevel(0, level.Out()) != D3D_OK)
      std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static Target target;
  target.d3d->ClearCalls();
  constexpr uint8_t kUnset = 7;
  uint8_t inverted[kThermalConversionHeight];
  std::memset(inverted, kUnset, sizeof inverted);
  const bool read = LoadThermalConversionImage(*target.device.Get(), *target.level.Get(), size ? data : nullptr,
                                               static_cast<uint32_t>(size), inverted);
  for (uint8_t row : inverted) {
    if (read ? row > 1 : row != kUnset) std::abort();
  }
  return 0;
}
