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
#include <vector>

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

// The same-pass reference of a frame: on a headless context of its own it draws, pass by pass,
// what a tallied frame of the device drew (TakeDrawPasses): a pass with the depth test draws
// its count of triangles in its count of draws as grids over its target, as many layers (each
// nearer than the last) and each over as much of the target as give its samples (depth only
// into a depth target, else a plain shader of one texture fetch, one shadow-map compare and a
// directional light into colour and depth); a pass without it draws each of its draws as a
// triangle over the share of the target that gives its samples, sampling the last colour
// target of its size (a post-process pass). Each
// target is cleared at its first use in the frame, and the frame is waited for.
class DirectGLPassScene {
public:
  struct Pass {
    uint32_t width = 0, height = 0;
    bool colour = false;
    bool depthTest = false;
    uint32_t draws = 0;
    uint64_t primitives = 0;
    uint64_t samples = 0;
  };
  // Null when no context could be made or the shaders do not link.
  static std::unique_ptr<DirectGLPassScene> Create(const std::vector<Pass>& passes);
  virtual ~DirectGLPassScene() = default;
  virtual void DrawFrame() = 0;
  // The samples that passed the depth test over the last frame drawn with counting on.
  virtual uint64_t CountSamples() = 0;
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
