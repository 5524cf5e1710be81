// Reads arbitrary bytes as a PNG surface file into a 16 x 16 surface of the recording device.
// The answer is success or D3DXERR_INVALIDDATA; a refused file leaves the surface as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gpu/d3dx.hpp"
#include "platform/gpu/recording_device.hpp"

namespace {

using namespace platform::gpu;

struct Target {
  ComRef<RecordingDirect3D> d3d = ComRef<RecordingDirect3D>::Adopt(CreateRecordingDirect3D());
  ComRef<Device> device;
  ComRef<Surface> surface;
  Target() {
    PresentParameters pp;
    if (d3d->CreateDevice(0, D3DDEVTYPE_NULLREF, 0, 0, &pp, device.Out()) != D3D_OK ||
        device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, surface.Out(), nullptr) != D3D_OK)
      std::abort();
  }
  std::vector<uint8_t> Bytes() {
    LockedRect lr;
    if (surface->LockRect(&lr, nullptr, D3DLOCK_READONLY) != D3D_OK) std::abort();
    std::vector<uint8_t> b(static_cast<uint8_t*>(lr.pBits), static_cast<uint8_t*>(lr.pBits) + 16 * lr.Pitch);
    surface->UnlockRect();
    return b;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target target;
  target.d3d->ClearCalls();
  const std::vector<uint8_t> before = target.Bytes();
  const Result r = D3DXLoadSurfaceFromFileInMemory(target.surface.Get(), nullptr, nullptr, data, uint32_t(size),
                                                   nullptr, D3DTEXF_POINT, 0, nullptr);
  if (r != S_OK && r != D3DXERR_INVALIDDATA) std::abort();
  if (r != S_OK && target.Bytes() != before) std::abort();
  return 0;
}
