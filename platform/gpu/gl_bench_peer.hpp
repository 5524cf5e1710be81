#pragma once

// The benchmark peer of the GL device: the same frame written straight in GL, on a headless
// context of its own. It draws `draws` runs of vertices of the 24-byte layout {float3
// position, BGRA colour, float2 texture coordinate} with a vertex and a pixel shader given as
// the translator's GLSL, writing one vertex register before each run, into an 8-bit colour
// target with depth, and waits for the frame like the device's event query does.

#include <cstdint>
#include <functional>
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

// What the GL context current on the calling thread did while `draw` ran: the primitives it
// sent to rasterisation (GL_PRIMITIVES_GENERATED) and the samples that passed the depth and
// stencil tests (GL_SAMPLES_PASSED), over every target drawn. A frame drawn there, counted
// so, sizes a peer of the same work. Zeros without a current context.
struct GLWorkCounts {
  uint64_t primitives = 0;
  uint64_t samples = 0;
};
GLWorkCounts CountGLWork(const std::function<void()>& draw);

}  // namespace platform::gpu
