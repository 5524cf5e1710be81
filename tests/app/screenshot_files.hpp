#pragma once

// Reading the client's screenshots in tests: a PNG file's pixels (through the platform's image
// loader) and the first file of a name below a folder.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/gpu/d3dx.hpp"
#include "platform/gpu/recording_device.hpp"
#include "program_fixture.hpp"

namespace screenshot_files {

namespace fs = std::filesystem;
namespace gpu = platform::gpu;
using program_fixture::ReadAll;

// The PNG file's pixels as 0xAARRGGBB rows; false when it does not decode.
inline bool DecodePng(const fs::path& path, uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels) {
  const std::string bytes = ReadAll(path);
  if (bytes.size() < 24) return false;
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
  };
  // The size from the header chunk (IHDR: width and height after the signature and chunk head).
  *width = be32(16);
  *height = be32(20);
  if (*width == 0 || *height == 0 || *width > 4096 || *height > 4096) return false;
  gpu::ComRef<gpu::RecordingDirect3D> d3d = gpu::ComRef<gpu::RecordingDirect3D>::Adopt(gpu::CreateRecordingDirect3D());
  gpu::PresentParameters pp;
  pp.BackBufferWidth = 16;
  pp.BackBufferHeight = 16;
  pp.BackBufferFormat = gpu::D3DFMT_X8R8G8B8;
  gpu::ComRef<gpu::Device> device;
  if (gpu::Failed(d3d->CreateDevice(0, gpu::D3DDEVTYPE_HAL, 0, 0, &pp, device.Out()))) return false;
  gpu::ComRef<gpu::Surface> surface;
  if (gpu::Failed(device->CreateOffscreenPlainSurface(*width, *height, gpu::D3DFMT_A8R8G8B8, gpu::D3DPOOL_SYSTEMMEM,
                                                      surface.Out(), nullptr)))
    return false;
  if (gpu::Failed(gpu::D3DXLoadSurfaceFromFileInMemory(surface.Get(), nullptr, nullptr, bytes.data(),
                                                       uint32_t(bytes.size()), nullptr, gpu::D3DTEXF_POINT, 0, nullptr)))
    return false;
  gpu::LockedRect locked;
  if (gpu::Failed(surface->LockRect(&locked, nullptr, gpu::D3DLOCK_READONLY))) return false;
  pixels->resize(size_t(*width) * *height);
  for (uint32_t y = 0; y < *height; ++y)
    std::memcpy(&(*pixels)[size_t(y) * *width], static_cast<const uint8_t*>(locked.pBits) + y * uint32_t(locked.Pitch),
                *width * 4);
  surface->UnlockRect();
  return true;
}

// The first file of that name below the folder; empty when there is none.
inline fs::path FindFile(const fs::path& folder, const std::string& name) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->path().filename() == name) return it->path();
  return fs::path();
}

}  // namespace screenshot_files
