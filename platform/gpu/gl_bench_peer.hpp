#pragma once

// The benchmark peer of the GL device: the same frame written straight in GL, on a headless
// context of its own. It draws `draws` runs of vertices of the 24-byte layout {float3
// position, BGRA colour, float2 texture coordinate} with a vertex and a pixel shader given as
// the translator's GLSL, writing one vertex register before each run, into an 8-bit colour
// target with depth, and waits for the frame like the device's event query does.

#include <cstdint>
#include <memory>
#include <string>

namespace platform::gpu {

class DirectGLScene {
public:
  // Null when no context could be made or the shaders do not link.
  static std::unique_ptr<DirectGLScene> Create(uint32_t width, uint32_t height, const std::string& vertexGlsl,
                                               const std::string& pixelGlsl, const void* vertices, uint32_t vertexCount);
  virtual ~DirectGLScene() = default;
  // `registers`: the vertex registers c0.. (4 floats each) set once; `perDraw`: register
  // `perDrawRegister` of each run.
  virtual void DrawFrame(const float* registers, uint32_t registerCount, uint32_t perDrawRegister,
                         const float* perDraw, uint32_t draws) = 0;
  // 0xAARRGGBB of a pixel of the last frame (row 0 at the top).
  virtual uint32_t Pixel(uint32_t x, uint32_t y) = 0;
};

}  // namespace platform::gpu
