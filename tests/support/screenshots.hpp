#pragma once

// The client's screenshots in tests: a PNG file's pixels (through the platform's image loader,
// so the suite links platform_gpu), the first file of a name below a folder, and the comparison
// of a picture with a golden under a tolerance. Header-only: the test-support library is linked
// into suites that do not link the platform's image code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/gpu/d3dx.hpp"
#include "platform/gpu/recording_device.hpp"

namespace screenshot_files {

namespace fs = std::filesystem;
namespace gpu = platform::gpu;

inline std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The PNG file's pixels as 0xAARRGGBB rows; false when it does not decode.
inline bool DecodePng(const fs::path& path, uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels) {
  const std::string bytes = ReadFileBytes(path);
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

// How far a picture strays from a golden: the mean absolute difference over every colour
// channel of every pixel, and the share of pixels with a channel off by more than
// `pixelTolerance` (edges of triangles may land a pixel aside; a missing object or a wrong colour
// moves thousands of pixels). Pictures of different sizes differ wholly.
struct PictureDifference {
  double mean = 0.0;
  double offShare = 0.0;
};

inline PictureDifference ComparePictures(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                                         int pixelTolerance = 24) {
  PictureDifference d;
  if (a.empty() || a.size() != b.size()) return {255.0, 1.0};
  uint64_t sum = 0;
  size_t off = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int worst = 0;
    for (int shift : {0, 8, 16}) {
      const int delta = std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
      sum += uint64_t(delta);
      worst = std::max(worst, delta);
    }
    if (worst > pixelTolerance) ++off;
  }
  d.mean = double(sum) / double(a.size() * 3);
  d.offShare = double(off) / double(a.size());
  return d;
}

// The golden's pixels, of the same size as the picture in the file `shot`; with
// SIM_UPDATE_GOLDENS=1 in the environment the picture first replaces the golden
// (scripts/update-goldens). A missing golden or one of another size fails the test.
inline void ReadGolden(const fs::path& shot, const fs::path& golden, std::vector<uint32_t>* expected) {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> ignored;
  ASSERT_TRUE(DecodePng(shot, &width, &height, &ignored));
  const char* update = std::getenv("SIM_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    fs::create_directories(golden.parent_path());
    fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
  }
  uint32_t goldenWidth = 0, goldenHeight = 0;
  ASSERT_TRUE(DecodePng(golden, &goldenWidth, &goldenHeight, expected))
      << golden << " is missing: scripts/update-goldens writes it";
  ASSERT_EQ(goldenWidth, width);
  ASSERT_EQ(goldenHeight, height);
}

// Compares the picture (the pixels of the file `shot`) with the golden file under the
// tolerances (a pixel is off when a channel differs by more than `pixelTolerance`); with
// SIM_UPDATE_GOLDENS=1 the picture first replaces the golden, and the comparison still runs.
inline void ExpectMatchesGolden(const std::vector<uint32_t>& pixels, const fs::path& shot, const fs::path& golden,
                                double meanTolerance, double offShare, int pixelTolerance = 24) {
  std::vector<uint32_t> expected;
  ReadGolden(shot, golden, &expected);
  if (::testing::Test::HasFatalFailure()) return;
  const PictureDifference d = ComparePictures(pixels, expected, pixelTolerance);
  EXPECT_LE(d.mean, meanTolerance) << "the screenshot " << shot << " differs from " << golden;
  EXPECT_LE(d.offShare, offShare) << "the screenshot " << shot << " differs from " << golden;
  std::printf("%s: mean difference %.3f, %.4f of the pixels off\n", golden.filename().c_str(), d.mean, d.offShare);
}

}  // namespace screenshot_files
