// The adapter rating of the GL device layer's adapter: Mesa's rasteriser on the processor rates
// as the lowest class, so the class defaults give it the settings that fit it.

#include <gtest/gtest.h>

#include <string>

#include "d3d9/video_memory.hpp"
#include "platform/gpu/gl_device.hpp"

TEST(AdapterRatingGL, SoftwareRasteriserRatesAsTheLowestClass) {
  namespace gpu = platform::gpu;
  gpu::ComRef<gpu::GLDirect3D> d3d = gpu::ComRef<gpu::GLDirect3D>::Adopt(gpu::CreateGLDirect3D());
  if (!d3d->SoftwareAdapter()) GTEST_SKIP() << "the adapter is not a software rasteriser";
  EXPECT_EQ(RateAdapter(*d3d.Get(), 0, gpu::D3DDEVTYPE_HAL), 0);
  int32_t configured = -1;
  VideoMemory memory;
  EXPECT_EQ(ChooseAdapter(*d3d.Get(), gpu::D3DDEVTYPE_HAL, configured, memory), 0u);
  EXPECT_EQ(memory.gpuClass, 0);
}
