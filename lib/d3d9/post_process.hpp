#pragma once

// The post-process framework of the device engine: the effect base classes, the shared
// resources holder, the two full-screen quads, the state savers every effect changes the
// device through, and the chain's members with the frame's snapshot.
//
// Every effect is nested in EngineDD9 and runs on the thread that owns the device. Its device
// calls go through the engine's cached setters (main context), so unchanged state costs no
// device call; a pass leaves every state, texture and constant it changed as it found it
// (the scoped savers below), except the render target.
//
// Included by the post-process sources only: engdd9.hpp forward-declares the classes.

#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/shader_sources.hpp"
#include "d3d9/vertex_buffer.hpp"
#include "platform/gpu/device.hpp"

namespace post_process {

// The vertex of the simple quad (position, texture coordinate): 20 bytes.
struct SimpleVertex {
  float x, y, z;
  float u, v;
};
// The vertex of the custom-edge quad (position, corner index): 16 bytes.
struct EdgeVertex {
  float x, y, z;
  float corner;
};
static_assert(sizeof(SimpleVertex) == 20 && sizeof(EdgeVertex) == 16);

// The simple quad's vertices for a render size of w x h (half-texel offset in the coordinates).
void SimpleQuadVertices(int w, int h, SimpleVertex out[4]);
// The custom-edge quad's vertices; `extent` 0.5 (the effects) or 1 (the bloom's copy), at `z`.
void EdgeQuadVertices(float extent, float z, EdgeVertex out[4]);

// The nine vertex-shader registers of a down-sampling pass from sw x sh texels into dw x dh.
void DownsampleConstants(int sw, int sh, int dw, int dh, float out[9][4]);

// The run mask of post-effect quality q: (1 << (q + 1)) - 1.
constexpr uint8_t RunMaskOfQuality(int q) {
  return q < 0 ? 0 : q >= 7 ? 0xFF : static_cast<uint8_t>((1 << (q + 1)) - 1);
}

// A ready counted buffer handle holding a new write-only default-pool vertex buffer filled
// with `bytes` of `data`; null on failure.
Ref<DeferredVertexBuffer> CreateFilledVertexBuffer(EngineDD9& engine, const void* data, uint32_t bytes);

// ---- Scoped savers of the main context's cached state. A value the cache does not know
// (never set since the last reset) cannot be put back and is left as the pass set it.
class ScopedRenderState {
public:
  ScopedRenderState(EngineDD9& engine, platform::gpu::RenderState state, uint32_t value);
  ~ScopedRenderState();
  ScopedRenderState(const ScopedRenderState&) = delete;
  ScopedRenderState& operator=(const ScopedRenderState&) = delete;

private:
  EngineDD9& engine_;
  platform::gpu::RenderState state_;
  uint32_t previous_;
};

class ScopedSamplerState {
public:
  ScopedSamplerState(EngineDD9& engine, int sampler, platform::gpu::SamplerState type, uint32_t value);
  ~ScopedSamplerState();
  ScopedSamplerState(const ScopedSamplerState&) = delete;
  ScopedSamplerState& operator=(const ScopedSamplerState&) = delete;

private:
  EngineDD9& engine_;
  int sampler_;
  platform::gpu::SamplerState type_;
  uint32_t previous_;
};

// The sampler states an effect sets on one stage: filters, address modes and sRGB reading.
class ScopedSampler {
public:
  // `filter` for minification and magnification; mip filtering none.
  ScopedSampler(EngineDD9& engine, int sampler, uint32_t filter, uint32_t address, bool srgb);
  ScopedSampler(const ScopedSampler&) = delete;
  ScopedSampler& operator=(const ScopedSampler&) = delete;

private:
  ScopedSamplerState min_, mag_, mip_, u_, v_, srgb_;
};

class ScopedTexture {
public:
  ScopedTexture(EngineDD9& engine, int stage, platform::gpu::Texture* texture);
  ~ScopedTexture();
  ScopedTexture(const ScopedTexture&) = delete;
  ScopedTexture& operator=(const ScopedTexture&) = delete;

private:
  EngineDD9& engine_;
  int stage_;
  // Held, so that the texture put back is alive when the scoped one was its last binding.
  platform::gpu::ComRef<platform::gpu::Texture> previous_;
};

// Registers first .. first + count - 1 of the vertex (pixel) shader; restored from the cache
// where it knows them.
class ScopedShaderConstants {
public:
  ScopedShaderConstants(EngineDD9& engine, bool pixel, int first, int count);
  ~ScopedShaderConstants();
  ScopedShaderConstants(const ScopedShaderConstants&) = delete;
  ScopedShaderConstants& operator=(const ScopedShaderConstants&) = delete;

private:
  EngineDD9& engine_;
  bool pixel_;
  int first_;
  int count_;
  float saved_[64][4];
};

// Binds a full-screen quad of SimpleVertex with its declaration and vertex shader on the main
// context, and the pixel shader in the second form (without it the pass sets its own).
void BindQuad(EngineDD9& engine, DeferredVertexBuffer* quad, platform::gpu::VertexDeclaration* declaration,
              platform::gpu::VertexShader* vertexShader);
void BindQuad(EngineDD9& engine, DeferredVertexBuffer* quad, platform::gpu::VertexDeclaration* declaration,
              platform::gpu::VertexShader* vertexShader, platform::gpu::PixelShader* pixelShader);

}  // namespace post_process

// ---- Resources shared by reference between effects.
class EngineDD9::PPResources : public RefCount {
public:
  // Frees the device objects and keeps the holder.
  virtual bool ReleaseDeviceResources() { return true; }
};

class EngineDD9::PPResourcesExt : public EngineDD9::PPResources {
public:
  bool ReleaseDeviceResources() override;

  Ref<DeferredVertexBuffer> quad;
  platform::gpu::ComRef<platform::gpu::VertexDeclaration> declaration;
  platform::gpu::ComRef<platform::gpu::VertexShader> vertexShader;
  platform::gpu::ComRef<platform::gpu::PixelShader> pixelShader;
};

// ---- The effect base.
class EngineDD9::PostProcess : public RefCount, public SerializeClass {
public:
  explicit PostProcess(EngineDD9& engine) : engine_(engine) {}

  // The common post-process state, then the effect's quad, declaration and shaders.
  virtual void Prepare();
  // Back to the normal draw mode.
  virtual void Finish();
  // Creates the device objects from the two shader source texts ("PS.hlsl", "FPShaders.hlsl").
  virtual bool Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB);
  // The effect's passes; toBackBuffer: the effect is the frame's last and may write the back
  // buffer.
  virtual void Do(bool toBackBuffer) {}
  virtual bool IsUsable() { return true; }
  virtual bool IsEnabled() { return true; }
  virtual void SetEnabled(bool enabled) {}
  // Script effects move to their new parameters over `time` seconds.
  virtual void Commit(float time) {}
  virtual bool IsCommitted() { return false; }
  // 0 when accepted, another value when the count does not fit.
  virtual int SetParams(const float* values, int count) { return 0; }
  virtual int SetParamsArray(const AutoArray<float>& values) { return 0; }
  // Frees the device objects, keeps the effect and its parameters.
  virtual bool ReleaseDeviceResources() { return true; }
  virtual void SetQualityMask(uint8_t mask) { qualityMask = mask; }
  virtual uint8_t GetQualityMask() const { return qualityMask; }
  // Custom instances of the script-controlled kinds: attaches this effect to the device
  // resources of `builtIn`, the built-in instance of its kind (and to `blur`, the chain's
  // Gaussian blur, for the kinds that read it). With resetPars the effect takes its default
  // parameters and is switched off; otherwise it keeps them. False when it cannot attach
  // (another class, or no resources).
  virtual bool AttachResourcesOf(PostProcess& builtIn, PPGaussianBlur* blur, bool resetPars) { return false; }

  // The built-in effects keep nothing in saved games.
  LSError Serialize(ParamArchive& ar) override { return LSOK; }

  // The place in the sorted part of the run (set by the chain build for the listed effects).
  int32_t priority = 0;
  uint8_t qualityMask = 0;

protected:
  // Steps 1 to 5 of Prepare, shared by every class.
  void PrepareCommon();
  EngineDD9& engine_;
};

// The simple quad with its declaration and one vertex and one pixel shader.
class EngineDD9::PPSimple : public EngineDD9::PostProcess {
public:
  using PostProcess::PostProcess;
  void Prepare() override;
  bool ReleaseDeviceResources() override;
  // The quad, its declaration and the vertex shader `vertexShaderName` from sourceA.
  bool InitQuad(LazyLoadFile& sourceA, LazyLoadFile& sourceB, const char* vertexShaderName);

  Ref<DeferredVertexBuffer> quad;
  platform::gpu::ComRef<platform::gpu::VertexDeclaration> declaration;
  platform::gpu::ComRef<platform::gpu::VertexShader> vertexShader;
  platform::gpu::ComRef<platform::gpu::PixelShader> pixelShader;
};

// The custom-edge quad (corner indices) with "VSPostProcessCustomEdge4T"; each subclass keeps
// its own pixel shaders and picks one per pass.
class EngineDD9::PostProcessCustomEdge : public EngineDD9::PostProcess {
public:
  using PostProcess::PostProcess;
  void Prepare() override;
  bool ReleaseDeviceResources() override;
  // The quad (extent 0.5), its declaration and the vertex shader from sourceB.
  bool InitEdgeQuad(LazyLoadFile& sourceB);

  Ref<DeferredVertexBuffer> quad;
  platform::gpu::ComRef<platform::gpu::VertexDeclaration> declaration;
  platform::gpu::ComRef<platform::gpu::VertexShader> vertexShader;
};

// The simple quad and shaders held in shared resources.
class EngineDD9::PPSimpleExt : public EngineDD9::PostProcess {
public:
  using PostProcess::PostProcess;
  void Prepare() override;
  bool ReleaseDeviceResources() override;
  // New resources: the simple quad, declaration, `vertexShaderName` and the pixel shader
  // `pixelShaderName`, both from sourceA.
  bool InitResources(LazyLoadFile& sourceA, LazyLoadFile& sourceB, const char* vertexShaderName,
                     const char* pixelShaderName, bool fullPrecision);

  Ref<PPResourcesExt> resources;
};

// The declarations of the two quads.
platform::gpu::Result CreateSimpleQuadDeclaration(platform::gpu::Device* device,
                                                  platform::gpu::ComRef<platform::gpu::VertexDeclaration>& out);
platform::gpu::Result CreateEdgeQuadDeclaration(platform::gpu::Device* device,
                                                platform::gpu::ComRef<platform::gpu::VertexDeclaration>& out);
