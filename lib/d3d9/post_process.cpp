// The post-process framework: the quads, the down-sampling constants, the state savers, the
// effect bases' Prepare, Finish and initialisation, and the engine operations the effects draw
// with (shader creation by entry name, the draw mode, streams, draws and scenes).

#include "d3d9/post_process.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/draw_context.hpp"
#include "model/lod_shape.hpp"

namespace gpu = platform::gpu;
namespace sf = section_flags;
using gpu::ComRef;

namespace post_process {

void SimpleQuadVertices(int w, int h, SimpleVertex out[4]) {
  const float du = 0.5f / static_cast<float>(std::max(w, 1));
  const float dv = 0.5f / static_cast<float>(std::max(h, 1));
  out[0] = {-0.5f, -0.5f, 0.5f, du, 1.0f + dv};
  out[1] = {-0.5f, 0.5f, 0.5f, du, dv};
  out[2] = {0.5f, -0.5f, 0.5f, 1.0f + du, 1.0f + dv};
  out[3] = {0.5f, 0.5f, 0.5f, 1.0f + du, dv};
}

void EdgeQuadVertices(float extent, float z, EdgeVertex out[4]) {
  out[0] = {-extent, -extent, z, 0.0f};
  out[1] = {-extent, extent, z, 1.0f};
  out[2] = {extent, -extent, z, 2.0f};
  out[3] = {extent, extent, z, 3.0f};
}

void DownsampleConstants(int sw, int sh, int dw, int dh, float out[9][4]) {
  static const float A[4] = {0, 0, 1, 1}, B[4] = {0, 1, 0, 1}, C[4] = {0, 0, 1, 1}, D[4] = {1, 0, 1, 0};
  sw = std::max(sw, 1);
  sh = std::max(sh, 1);
  const int rx = sw / std::max(dw, 1);
  const int ry = sh / std::max(dh, 1);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      out[i][j] = A[j] * static_cast<float>(rx) / static_cast<float>(sw) + C[i];
      out[4 + i][j] = B[j] * static_cast<float>(ry) / static_cast<float>(sh) + D[i];
    }
  }
  for (int j = 0; j < 4; ++j) out[8][j] = 0.0f;
}

Ref<DeferredVertexBuffer> CreateFilledVertexBuffer(EngineDD9& engine, const void* data, uint32_t bytes) {
  gpu::Device* device = engine.GetDevice();
  if (!device) return nullptr;
  ComRef<gpu::VertexBuffer> vb;
  const gpu::Result r =
      device->CreateVertexBuffer(bytes, gpu::D3DUSAGE_WRITEONLY, 0, gpu::D3DPOOL_DEFAULT, vb.Out(), nullptr);
  if (gpu::Failed(r)) {
    // Goes to the report file in every build.
    LogMessage("Post process vertex buffer creation failed (0x%08x)", static_cast<uint32_t>(r));
    return nullptr;
  }
  void* p = nullptr;
  if (gpu::Failed(vb->Lock(0, bytes, &p, 0)) || !p) return nullptr;
  std::memcpy(p, data, bytes);
  vb->Unlock();
  return new DeferredVertexBuffer(vb.Get());
}

// ---- Savers

namespace {

uint32_t CachedRenderState(EngineDD9& engine, gpu::RenderState state) {
  const DrawContext& c = engine.Context(-1);
  const AutoArray<uint32_t>& states = c.renderStates[engine.CurrentPassVariant()];
  const int i = static_cast<int>(state);
  return i < states.Size() ? states[i] : 0xFFFFFFFFu;
}

uint32_t CachedSamplerState(EngineDD9& engine, int sampler, gpu::SamplerState type) {
  if (sampler < 0 || sampler >= DrawContext::kSamplers) return 0xFFFFFFFFu;
  const AutoArray<uint32_t>& states = engine.Context(-1).samplerStates[sampler];
  const int i = static_cast<int>(type);
  return i < states.Size() ? states[i] : 0xFFFFFFFFu;
}

}  // namespace

ScopedRenderState::ScopedRenderState(EngineDD9& engine, gpu::RenderState state, uint32_t value)
    : engine_(engine), state_(state), previous_(CachedRenderState(engine, state)) {
  engine_.SetRenderStateCached(-1, state, value);
}

ScopedRenderState::~ScopedRenderState() {
  if (previous_ != 0xFFFFFFFFu) engine_.SetRenderStateCached(-1, state_, previous_);
}

ScopedSamplerState::ScopedSamplerState(EngineDD9& engine, int sampler, gpu::SamplerState type, uint32_t value)
    : engine_(engine), sampler_(sampler), type_(type), previous_(CachedSamplerState(engine, sampler, type)) {
  engine_.SetSamplerStateCached(-1, sampler, type, value);
}

ScopedSamplerState::~ScopedSamplerState() {
  if (previous_ != 0xFFFFFFFFu) engine_.SetSamplerStateCached(-1, sampler_, type_, previous_);
}

ScopedSampler::ScopedSampler(EngineDD9& engine, int sampler, uint32_t filter, uint32_t address, bool srgb)
    : min_(engine, sampler, gpu::D3DSAMP_MINFILTER, filter),
      mag_(engine, sampler, gpu::D3DSAMP_MAGFILTER, filter),
      mip_(engine, sampler, gpu::D3DSAMP_MIPFILTER, gpu::D3DTEXF_NONE),
      u_(engine, sampler, gpu::D3DSAMP_ADDRESSU, address),
      v_(engine, sampler, gpu::D3DSAMP_ADDRESSV, address),
      srgb_(engine, sampler, gpu::D3DSAMP_SRGBTEXTURE, srgb ? 1u : 0u) {}

ScopedTexture::ScopedTexture(EngineDD9& engine, int stage, gpu::Texture* texture)
    : engine_(engine), stage_(stage),
      previous_(stage >= 0 && stage < DrawContext::kStages ? engine.Context(-1).textures[stage]
                                                           : gpu::ComRef<gpu::Texture>()) {
  engine_.SetTextureCached(-1, stage, texture);
}

ScopedTexture::~ScopedTexture() { engine_.SetTextureCached(-1, stage_, previous_.Get()); }

ScopedShaderConstants::ScopedShaderConstants(EngineDD9& engine, bool pixel, int first, int count)
    : engine_(engine), pixel_(pixel), first_(first) {
  const int limit = pixel ? DrawContext::kPSConstFCached : DrawContext::kVSConstFCached;
  count_ = std::clamp(std::min(count, limit - first), 0, 64);
  const DrawContext& c = engine.Context(-1);
  if (count_ > 0) std::memcpy(saved_, pixel ? c.psConstF[first] : c.vsConstF[first], static_cast<size_t>(count_) * 16);
}

ScopedShaderConstants::~ScopedShaderConstants() {
  // Registers the cache never knew (all bits set) stay as the pass left them.
  for (int i = 0; i < count_; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &saved_[i][0], 4);
    if (bits == 0xFFFFFFFFu) continue;
    if (pixel_) engine_.SetPixelShaderConstantsF(-1, first_ + i, saved_[i], 1);
    else engine_.SetVertexShaderConstantsF(-1, first_ + i, saved_[i], 1);
  }
}

}  // namespace post_process

using namespace post_process;

// ---- Declarations

gpu::Result CreateSimpleQuadDeclaration(gpu::Device* device, ComRef<gpu::VertexDeclaration>& out) {
  out.Reset();
  if (!device) return gpu::D3DERR_INVALIDCALL;
  const gpu::VertexElement elements[] = {{0, 0, gpu::D3DDECLTYPE_FLOAT3, 0, gpu::D3DDECLUSAGE_POSITION, 0},
                                         {0, 12, gpu::D3DDECLTYPE_FLOAT2, 0, gpu::D3DDECLUSAGE_TEXCOORD, 0},
                                         gpu::D3DDECL_END};
  return device->CreateVertexDeclaration(elements, out.Out());
}

gpu::Result CreateEdgeQuadDeclaration(gpu::Device* device, ComRef<gpu::VertexDeclaration>& out) {
  out.Reset();
  if (!device) return gpu::D3DERR_INVALIDCALL;
  const gpu::VertexElement elements[] = {{0, 0, gpu::D3DDECLTYPE_FLOAT3, 0, gpu::D3DDECLUSAGE_POSITION, 0},
                                         {0, 12, gpu::D3DDECLTYPE_FLOAT1, 0, gpu::D3DDECLUSAGE_BLENDINDICES, 0},
                                         gpu::D3DDECL_END};
  return device->CreateVertexDeclaration(elements, out.Out());
}

// ---- Resources

bool EngineDD9::PPResourcesExt::ReleaseDeviceResources() {
  quad.Free();
  declaration.Reset();
  vertexShader.Reset();
  pixelShader.Reset();
  return true;
}

// ---- Effect bases

void EngineDD9::PostProcess::PrepareCommon() {
  EngineDD9& e = engine_;
  e.FlushFans();
  // An effect may read the scene depth texture: it stops being a target first.
  e.UnbindDepthTarget();
  e.SetDrawMode(2);
  e.SetRenderStateCached(-1, gpu::D3DRS_SRCBLEND, gpu::D3DBLEND_ONE);
  e.SetRenderStateCached(-1, gpu::D3DRS_DESTBLEND, gpu::D3DBLEND_ONE);
  // Neutral material and shape state: depth off, stage 0 clamped and point-filtered.
  const EngineShapeProperties plain;
  const MaterialRef none;
  e.SetSectionState(-1, nullptr, none,
                    sf::kNoDepthTest | sf::kNoDepthWrite | sf::kClampU | sf::kClampV | sf::kFilterPoint, &plain);
  e.SetStencilMode(-1, 1, false);
}

void EngineDD9::PostProcess::Prepare() { PrepareCommon(); }

void EngineDD9::PostProcess::Finish() { engine_.SetDrawMode(0); }

bool EngineDD9::PostProcess::Init(LazyLoadFile&, LazyLoadFile&) {
  SetQualityMask(255);
  return true;
}

void EngineDD9::PPSimple::Prepare() {
  PrepareCommon();
  engine_.SetStreamSourceCached(quad.GetRef(), sizeof(SimpleVertex));
  engine_.SetVertexDeclarationCached(-1, declaration.Get());
  engine_.SetVertexShaderCached(-1, vertexShader.Get());
  engine_.SetPixelShaderCached(-1, pixelShader.Get());
}

bool EngineDD9::PPSimple::ReleaseDeviceResources() {
  quad.Free();
  declaration.Reset();
  vertexShader.Reset();
  pixelShader.Reset();
  return true;
}

bool EngineDD9::PPSimple::InitQuad(LazyLoadFile& sourceA, LazyLoadFile&, const char* vertexShaderName) {
  SimpleVertex v[4];
  SimpleQuadVertices(engine_.GetWidth(), engine_.GetHeight(), v);
  quad = CreateFilledVertexBuffer(engine_, v, sizeof v);
  if (!quad) return false;
  if (gpu::Failed(CreateSimpleQuadDeclaration(engine_.GetDevice(), declaration))) return false;
  return engine_.CreateVertexShaderByName(sourceA, vertexShaderName, vertexShader);
}

void EngineDD9::PostProcessCustomEdge::Prepare() {
  PrepareCommon();
  engine_.SetStreamSourceCached(quad.GetRef(), sizeof(EdgeVertex));
  engine_.SetVertexDeclarationCached(-1, declaration.Get());
  engine_.SetVertexShaderCached(-1, vertexShader.Get());
}

bool EngineDD9::PostProcessCustomEdge::ReleaseDeviceResources() {
  quad.Free();
  declaration.Reset();
  vertexShader.Reset();
  return true;
}

bool EngineDD9::PostProcessCustomEdge::InitEdgeQuad(LazyLoadFile& sourceB) {
  EdgeVertex v[4];
  EdgeQuadVertices(0.5f, 0.5f, v);
  quad = CreateFilledVertexBuffer(engine_, v, sizeof v);
  if (!quad) return false;
  if (gpu::Failed(CreateEdgeQuadDeclaration(engine_.GetDevice(), declaration))) return false;
  return engine_.CreateVertexShaderByName(sourceB, "VSPostProcessCustomEdge4T", vertexShader);
}

namespace post_process {

void BindQuad(EngineDD9& engine, DeferredVertexBuffer* quad, platform::gpu::VertexDeclaration* declaration,
              platform::gpu::VertexShader* vertexShader) {
  engine.SetStreamSourceCached(quad, sizeof(SimpleVertex));
  engine.SetVertexDeclarationCached(-1, declaration);
  engine.SetVertexShaderCached(-1, vertexShader);
}

void BindQuad(EngineDD9& engine, DeferredVertexBuffer* quad, platform::gpu::VertexDeclaration* declaration,
              platform::gpu::VertexShader* vertexShader, platform::gpu::PixelShader* pixelShader) {
  BindQuad(engine, quad, declaration, vertexShader);
  engine.SetPixelShaderCached(-1, pixelShader);
}

}  // namespace post_process

void EngineDD9::PPSimpleExt::Prepare() {
  PrepareCommon();
  if (!resources) return;
  BindQuad(engine_, resources->quad.GetRef(), resources->declaration.Get(), resources->vertexShader.Get(),
           resources->pixelShader.Get());
}

bool EngineDD9::PPSimpleExt::ReleaseDeviceResources() {
  if (resources) resources->ReleaseDeviceResources();
  return true;
}

bool EngineDD9::PPSimpleExt::InitResources(LazyLoadFile& sourceA, LazyLoadFile&, const char* vertexShaderName,
                                           const char* pixelShaderName, bool fullPrecision) {
  Ref<PPResourcesExt> r = new PPResourcesExt;
  SimpleVertex v[4];
  SimpleQuadVertices(engine_.GetWidth(), engine_.GetHeight(), v);
  r->quad = CreateFilledVertexBuffer(engine_, v, sizeof v);
  if (!r->quad) return false;
  if (gpu::Failed(CreateSimpleQuadDeclaration(engine_.GetDevice(), r->declaration))) return false;
  if (!engine_.CreateVertexShaderByName(sourceA, vertexShaderName, r->vertexShader)) return false;
  if (!engine_.CreatePixelShaderByName(sourceA, pixelShaderName, r->pixelShader, fullPrecision)) return false;
  resources = r;
  return true;
}

// ---- Engine operations of the effects

bool EngineDD9::CreateVertexShaderByName(LazyLoadFile& source, const char* entry, ComRef<gpu::VertexShader>& out) {
  out.Reset();
  if (!device_) return false;
  ShaderDefines defines;
  AddShaderModelDefines(defines, true);
  CompiledShader compiled;
  const gpu::Result r = CompileShaderCached(source, defines.Data(), GetHLSLInclude(), entry,
                                            VertexShaderProfile().CStr(), 0, compiled);
  if (gpu::Failed(r) || !compiled.code) {
    if (compiled.errors)
      LogMessage("%s", static_cast<const char*>(compiled.errors->GetBufferPointer()));
    return false;
  }
  return gpu::Succeeded(device_->CreateVertexShader(static_cast<const uint32_t*>(compiled.code->GetBufferPointer()),
                                                    compiled.code->GetBufferSize(), out.Out()));
}

bool EngineDD9::CreatePixelShaderByName(LazyLoadFile& source, const char* entry, ComRef<gpu::PixelShader>& out,
                                        bool fullPrecision, const gpu::D3DXMACRO* defines) {
  out.Reset();
  if (!device_) return false;
  ShaderDefines own;
  if (!defines) {
    AddShaderModelDefines(own, true);
    defines = own.Data();
  }
  CompiledShader compiled;
  const uint32_t flags = fullPrecision ? 0u : gpu::D3DXSHADER_PARTIALPRECISION;
  const gpu::Result r =
      CompileShaderCached(source, defines, GetHLSLInclude(), entry, PixelShaderProfile().CStr(), flags, compiled);
  if (gpu::Failed(r) || !compiled.code) {
    if (compiled.errors)
      LogMessage("%s", static_cast<const char*>(compiled.errors->GetBufferPointer()));
    return false;
  }
  return gpu::Succeeded(device_->CreatePixelShader(static_cast<const uint32_t*>(compiled.code->GetBufferPointer()),
                                                   compiled.code->GetBufferSize(), out.Out()));
}

void EngineDD9::SetDrawMode(int mode) {
  const DrawContext& c = Context(-1);
  if (c.open == mode && c.modeSet) return;
  SetDrawMode(-1, mode);
}

// The effects' draws go through the main context's commands: to the device, or into the current
// command buffer while the main context records (the stream record then holds the quad).
void EngineDD9::SetStreamSourceCached(DeferredVertexBuffer* quad, uint32_t stride) {
  if (!device_) return;
  SetStreamSourceCached(-1, quad, stride);
}

void EngineDD9::DrawPrimitiveRecorded(gpu::PrimitiveType type, uint32_t start, uint32_t count) {
  if (device_) DrawCmd(-1, type, start, count);
}

void EngineDD9::BeginSceneRecorded() {
  if (!device_ || sceneOpen_) return;
  BeginSceneCmd(-1);
  sceneOpen_ = true;
}

void EngineDD9::EndSceneRecorded() {
  if (!device_ || !sceneOpen_) return;
  EndSceneCmd(-1);
  sceneOpen_ = false;
}

void EngineDD9::SetViewportRecorded(uint32_t x, uint32_t y, uint32_t w, uint32_t h, float minZ, float maxZ) {
  if (!device_) return;
  SetViewportCmd(-1, gpu::Viewport{x, y, w, h, minZ, maxZ});
}

// ---- Brightness

namespace {

float BrightnessCurve(float b) { return b <= 1.0f ? 0.74f * b : 0.74f * std::exp(b - 1.0f); }

}  // namespace

float EngineDD9::GetClampedBrightness() const {
  return std::clamp(BrightnessCurve(brightness), 1.4f * GetColorScale(), 1.7f * GetColorScale());
}

float EngineDD9::GetBrightnessRatio() const { return BrightnessCurve(brightness) / GetClampedBrightness(); }
