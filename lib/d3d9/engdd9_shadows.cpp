// Shadows of the main light. Two ways end in one screen-space mask that the lit shaders read at
// stage 15: the shadow buffer (the casters drawn from the light into a square map, then a
// full-screen pass that compares the scene's depth with the map) and the shadow volumes
// (extruded away from the light in the vertex shader, counted in the stencil buffer with the
// reversed depth test, then turned into the mask by a full-screen pass).
//
// The light view of each cascade is kept between frames and snapped to whole map texels, so
// that shadow edges stand still while the camera moves.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/post_process_effects.hpp"
#include "model/shape.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/camera.hpp"

namespace gpu = platform::gpu;
using gpu::ComRef;

namespace {

// The camera tangents never go below this (a degenerate frustum still covers something).
constexpr float kMinTangent = 0.01f;
// The bias states of the depth-texture techniques.
constexpr float kShadowDepthBias = 0.0005f;
constexpr float kShadowSlopeBias = 0.7f;
// Shadow-volume draws pull towards the eye by this bias.
constexpr int kShadowVolumeDepthBias = -28;
constexpr uint32_t kShadowVolumeMeshFlags = 0x80040u;
constexpr uint32_t kHiddenSectionFlags = 0x10400020u;

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

const Camera* SceneCamera() {
  const Scene* scene = TheScene;
  return scene ? scene->GetCamera() : nullptr;
}

Vector3 SceneLightDirection() {
  const Scene* scene = TheScene;
  const SunMoonLight* light = scene ? scene->GetSunMoonLight() : nullptr;
  Vector3 l = light ? light->LightDirection() : Vector3(0.0f, -1.0f, 0.0f);
  if (l.SquareSize() < 1e-12f) l = Vector3(0.0f, -1.0f, 0.0f);
  return l.Normalized();
}

// Rows of a 3 x 4 matrix as four-float registers.
void MatrixRows(const Matrix4P& m, float out[12]) {
  for (int r = 0; r < 3; ++r) {
    out[r * 4 + 0] = m.Orientation().Get(r, 0);
    out[r * 4 + 1] = m.Orientation().Get(r, 1);
    out[r * 4 + 2] = m.Orientation().Get(r, 2);
    out[r * 4 + 3] = m.Position()[r];
  }
}

bool IsZeroOrientation(const Matrix4P& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (m.Orientation().Get(r, c) != 0.0f) return false;
  return true;
}

}  // namespace

// ---- Quality and resources

void EngineDD9::ApplyShadowQuality() {
  if (shadowQualityRequested_ == shadowQuality_) return;
  shadowQuality_ = shadowQualityRequested_;
  if (shadowQuality_ <= 0) {
    ReleaseShadowBuffers();
    return;
  }
  if (!device_) return;
  // Room in video memory: the textures go out and come back with the next frames.
  if (textBank_) {
    if (!frameOpen_) {
      SetClearColor(0xFF000000u);
      if (BeginFrame(true, 0.0f)) {
        FinishFrame(0.0f, false, RStringCT());
        PresentFrame(true);
      }
    }
    ReleaseTexturesForReset();
    RestoreTexturesAfterReset();
  }
  CreateShadowBuffers();
}

bool EngineDD9::CreateShadowBuffers() {
  ReleaseShadowBuffers();
  for (Matrix4P& view : lightViews_) view.SetIdentity();
  if (!device_ || shadowQuality_ <= 0) return false;
  const int size = shadowQuality_ > 1 && limits_.maxTextureSize >= 2048 ? 2048 : 1024;
  const uint32_t s = static_cast<uint32_t>(size);
  gpu::Result r = 0;
  const char* failed = nullptr;
  const int t = shadowBufferTechnique_;
  if (t == 0 || t == 5) {
    r = CreateRenderTargetTexture(s, s, 1, depthTextureFormat_, gpu::D3DPOOL_DEFAULT, shadowColorTexture_,
                                  shadowColorSurface_);
    if (gpu::Failed(r)) failed = "Error: Shadow map creation failed.";
    if (!failed) {
      r = CreateDepthStencil(s, s, gpu::D3DFMT_D24S8, gpu::D3DMULTISAMPLE_NONE, 0, false, shadowDepthSurface_);
      if (gpu::Failed(r)) failed = "Error: Shadow map depth surface creation failed.";
    }
  } else {
    // A dummy colour target beside the depth texture. The "NULL" format holds no memory: 1 x 1
    // where the device cannot tell its resource use, else as large as the map. A real colour
    // format (no "NULL", or techniques 3 and 4) is as large as the map, since a smaller colour
    // target would clip every draw into the map.
    ComRef<gpu::Query> probe;
    const bool full = gpu::Succeeded(device_->CreateQuery(gpu::D3DQUERYTYPE_RESOURCEMANAGER, probe.Out()));
    r = gpu::D3DERR_NOTAVAILABLE;
    if (t == 1 || t == 2) {
      const uint32_t dummy = full ? s : 1u;
      r = CreateRenderTargetSurface(dummy, dummy, gpu::FOURCC_NULL, gpu::D3DMULTISAMPLE_NONE, 0, false,
                                    shadowColorSurface_);
    }
    if (gpu::Failed(r))
      r = CreateRenderTargetSurface(s, s, gpu::D3DFMT_R5G6B5, gpu::D3DMULTISAMPLE_NONE, 0, false, shadowColorSurface_);
    if (gpu::Failed(r)) failed = "Error: Shadow map colour target creation failed.";
    if (!failed) {
      const gpu::FormatId depthFormat = t == 1   ? gpu::D3DFMT_D24S8
                                        : t == 2 ? gpu::FOURCC_INTZ
                                        : t == 3 ? gpu::FOURCC_DF16
                                                 : gpu::FOURCC_DF24;
      r = CreateDepthTexture(s, s, 1, depthFormat, gpu::D3DPOOL_DEFAULT, shadowDepthTexture_);
      if (gpu::Succeeded(r)) r = shadowDepthTexture_->GetSurfaceLevel(0, shadowDepthSurface_.Out());
      if (gpu::Failed(r)) failed = "Error: Shadow map depth texture creation failed.";
    }
  }
  if (failed) {
    LogMessage("%s (0x%08x)", failed, static_cast<uint32_t>(r));
    ReleaseShadowBuffers();
    return false;
  }
  shadowMapSize_ = size;
  return true;
}

void EngineDD9::ReleaseShadowBuffers() {
  shadowDepthSurface_.Reset();
  shadowDepthTexture_.Reset();
  shadowColorSurface_.Reset();
  shadowColorTexture_.Reset();
  shadowMapSize_ = 0;
}

// ---- Light space

void EngineDD9::SliceSphere(float n, float tx, float ty, float z, float* centreDistance, float* radius) {
  n = std::max(n, 1e-4f);
  const float s = std::sqrt(tx * tx + ty * ty);
  const float h = n * s;
  const float g = z * s;
  const float m = std::min(z, ((g + h) * h + (n + z) * n) / (2.0f * n));
  *centreDistance = m;
  *radius = std::sqrt((z - m) * (z - m) + g * g);
}

Vector3 EngineDD9::SnapToTexels(const Vector3& p, float texel, const Vector3& origin) {
  if (!(texel > 0.0f)) return p;
  Vector3 out;
  for (int i = 0; i < 3; ++i) out[i] = std::round((p[i] - origin[i]) / texel) * texel + origin[i];
  return out;
}

Matrix4P EngineDD9::ComputeLightView(float farDistance, float casterLimit, int cascade) {
  Matrix4P& stored = lightViews_[std::clamp(cascade, 0, kLightViewSlots - 1)];
  if (IsZeroOrientation(stored)) stored.SetIdentity();
  const Camera* camera = SceneCamera();
  const Matrix4P frame = camera ? camera->Transform() : Matrix4P(M3Identity, VZero);
  const float tx = std::max(camera ? camera->Left() : 1.0f, kMinTangent);
  const float ty = std::max(camera ? camera->Top() : 1.0f, kMinTangent);
  float m, r;
  SliceSphere(camera ? camera->Near() : 0.1f, tx, ty, farDistance, &m, &r);
  const Vector3 centre = frame.Position() + frame.Direction() * m;
  const Vector3 light = SceneLightDirection();
  const float d = std::max(r, light.DotProduct(centre) - casterLimit);
  const float size = static_cast<float>(shadowMapSize_ > 0 ? shadowMapSize_ : 1024);
  const float t = 2.0f * r / size;
  const Vector3 origin = VZero;
  // The orientation from the light direction with the world's up (another axis when the light
  // falls straight down), the light behind the slice, snapped in light space.
  Vector3 up(0.0f, 1.0f, 0.0f);
  if (std::fabs(light.DotProduct(up)) > 0.99f) up = Vector3(0.0f, 0.0f, 1.0f);
  Matrix3 orientation;
  orientation.SetDirectionAndUp(light, up);
  Matrix3 inverse;
  inverse.SetInvertGeneral(orientation);
  const Vector3 lightPosition = centre - light * d;
  const Vector3 snapped = SnapToTexels(inverse * lightPosition, t, inverse * origin);
  stored = Matrix4P(orientation, orientation * snapped);
  return stored;
}

float EngineDD9::SetShadowProjection(float farDistance, float casterLimit, const Matrix4P& lightView) {
  const Camera* camera = SceneCamera();
  const Matrix4P frame = camera ? camera->Transform() : Matrix4P(M3Identity, VZero);
  const float tx = std::max(camera ? camera->Left() : 1.0f, kMinTangent);
  const float ty = std::max(camera ? camera->Top() : 1.0f, kMinTangent);
  float m, r;
  SliceSphere(camera ? camera->Near() : 0.1f, tx, ty, farDistance, &m, &r);
  const Vector3 centre = frame.Position() + frame.Direction() * m;
  const float d = std::max(r, SceneLightDirection().DotProduct(centre) - casterLimit);
  shadowDepthRange_ = d + r;
  shadowRadius_ = r;
  Matrix4P lightInverse;
  lightInverse.SetInvertGeneral(lightView);
  cameraToLight_ = lightInverse * frame;
  // Texture space: x and y from -r..r to 0..1 (y downwards), z over the depth range.
  Matrix3 o = cameraToLight_.Orientation();
  Vector3 p = cameraToLight_.Position();
  const float sx = 0.5f / r, sy = -0.5f / r, sz = 1.0f / shadowDepthRange_;
  for (int c = 0; c < 3; ++c) {
    o.Set(0, c, o.Get(0, c) * sx);
    o.Set(1, c, o.Get(1, c) * sy);
    o.Set(2, c, o.Get(2, c) * sz);
  }
  p = Vector3(p.x * sx + 0.5f, p.y * sy + 0.5f, p.z * sz);
  shadowMatrix_ = Matrix4P(o, p);
  return r;
}

void EngineDD9::UpdateShadowMatrix(float casterLimit, int cascade, float farDistance) {
  if (shadowQuality_ <= 0) return;
  SetShadowProjection(farDistance, casterLimit, ComputeLightView(farDistance, casterLimit, cascade));
}

// ---- The shadow-buffer pass

void EngineDD9::BeginShadowBuffer(float casterLimit, int cascade, float farDistance) {
  if (!device_ || !HasShadowDepthSurface()) return;
  const Matrix4P view = ComputeLightView(farDistance, casterLimit, cascade);
  const int t = shadowBufferTechnique_;
  if (t >= 1 && t <= 4) {
    SetRenderStateCached(-1, gpu::D3DRS_DEPTHBIAS, FloatBits(kShadowDepthBias));
    SetRenderStateCached(-1, gpu::D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(kShadowSlopeBias));
  } else if (t != 0) {
    LogMessage("%s", "Error: Unknown SB technique");
  }
  const float r = SetShadowProjection(farDistance, casterLimit, view);
  renderMode_ = 1;
  const float ortho[16] = {1.0f / r, 0, 0, 0, 0, 1.0f / r, 0, 0, 0, 0, 1.0f / shadowDepthRange_, 0, 0, 0, 0, 1};
  SetVertexShaderConstantsF(-1, 3, ortho, 4);
  // The light falls along the light view's own z axis.
  const float c27[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  SetVertexShaderConstantsF(-1, 27, c27, 1);
  SetTextureCached(-1, 15, nullptr);
  PushRenderTarget(shadowColorTexture_.Get(), shadowColorSurface_.Get(), shadowDepthSurface_.Get());
  BeginSceneCmd(-1);
  const gpu::Viewport vp{0, 0, static_cast<uint32_t>(shadowMapSize_), static_cast<uint32_t>(shadowMapSize_), 0.0f,
                         1.0f};
  SetViewportCmd(-1, vp);
  Clear(true, true, PackedColor(0xFFFFFFFFu), true);
}

void EngineDD9::EndShadowBuffer(float p1, float p2, bool clear, bool stencil) {
  if (renderMode_ != 1) return;
  FlushFans();
  EndSceneCmd(-1);
  PopRenderTarget();
  SetDepthRange(viewportMinZ_, viewportMaxZ_);
  const int t = shadowBufferTechnique_;
  if (t >= 1 && t <= 4) {
    SetRenderStateCached(-1, gpu::D3DRS_DEPTHBIAS, 0);
    SetRenderStateCached(-1, gpu::D3DRS_SLOPESCALEDEPTHBIAS, 0);
  } else if (t != 0) {
    LogMessage("%s", "Error: Unknown SB technique");
  }
  renderMode_ = 0;
  RunShadowMaskPass(p1, p2, clear);
  if (stencil && postProcess_ && postProcess_->ppSSSMStencil) postProcess_->ppSSSMStencil->Do(false);
  SetProjection(-1);
}

void EngineDD9::RunShadowMaskPass(float p1, float p2, bool clear) {
  if (!postProcess_ || !postProcess_->ppSSSM || !shadowMaskSurface_) return;
  postProcess_->ppSSSM->RunMask(p1, p2, clear);
  if (clear) shadowMaskWritten_ = true;
}

void EngineDD9::ApplyStencilShadows() {
  if (!postProcess_ || !postProcess_->ppSSSMStencil || !shadowMaskSurface_) return;
  postProcess_->ppSSSMStencil->Do(true);
  shadowMaskWritten_ = true;
}

// ---- Stage 15

void EngineDD9::BindShadowMap(int context) {
  DrawContext& c = Context(context);
  if (c.shadowReceiveMode == 5 || renderMode_ == 1) return;
  float rows[12];
  MatrixRows(shadowMatrix_, rows);
  SetVertexShaderConstantsF(context, 35, rows, 3);
  const int t = shadowBufferTechnique_;
  gpu::Texture* map = nullptr;
  uint32_t filter = gpu::D3DTEXF_POINT;
  if (t == 0 || t == 5) {
    map = shadowColorTexture_.Get();
  } else if (t == 1) {
    map = shadowDepthTexture_.Get();
    filter = gpu::D3DTEXF_LINEAR;
  } else if (t <= 4) {
    map = shadowDepthTexture_.Get();
  } else {
    LogMessage("%s", "Error: Unknown SB technique");
    return;
  }
  SetTextureCached(context, 15, map);
  SetSamplerStateCached(context, 15, gpu::D3DSAMP_MINFILTER, filter);
  SetSamplerStateCached(context, 15, gpu::D3DSAMP_MAGFILTER, filter);
  SetSamplerStateCached(context, 15, gpu::D3DSAMP_MIPFILTER, gpu::D3DTEXF_NONE);
  SetSamplerStateCached(context, 15, gpu::D3DSAMP_SRGBTEXTURE, 0);
}

void EngineDD9::BindShadowMask(int context) {
  if (Context(context).shadowReceiveMode == 5) return;
  SetTextureCached(context, 15, shadowMaskTexture_.Get());
  SetSamplerStateCached(context, 15, gpu::D3DSAMP_MINFILTER, gpu::D3DTEXF_POINT);
  SetSamplerStateCached(context, 15, gpu::D3DSAMP_MAGFILTER, gpu::D3DTEXF_POINT);
  SetSamplerStateCached(context, 15, gpu::D3DSAMP_MIPFILTER, gpu::D3DTEXF_NONE);
  SetSamplerStateCached(context, 15, gpu::D3DSAMP_SRGBTEXTURE, 0);
}

void EngineDD9::SelectShadowStage(int context, bool noShadow) {
  DrawContext& c = Context(context);
  if (c.open != 1) {
    SetTextureCached(context, 15, nullptr);
    return;
  }
  c.stage15IsShadowMask = c.screenSpaceShadows && !noShadow ? 1 : 0;
  if (c.stage15IsShadowMask) BindShadowMask(context);
  else if (HasShadowDepthSurface()) BindShadowMap(context);
  else SetTextureCached(context, 15, nullptr);
}

// Draws read the mask only once a pass of this frame wrote it.
void EngineDD9::SetShadowReceiving(int context, bool on) {
  if (context < 0) mainShadowReceivingAsked_ = on;
  SetScreenSpaceShadows(context, on && shadowMaskTexture_ && ShadowMaskReadable());
}

bool EngineDD9::ShadowMaskReadable() const {
  if (shadowMaskWritten_) return true;
  // A stretch recorded for reuse before the mask pass is replayed again in the colour pass,
  // after this frame's mask pass (the ring keeps their order): it is recorded as the colour
  // pass draws, receiving the shadows of the mask the cascades are about to write.
  return keepFlag_ && shadowMaskPending_ && ShadowBuffersEnabled() && postProcess_ && postProcess_->ppSSSM &&
         shadowMaskSurface_;
}

// ---- The render front's cascades

void EngineDD9::PrepareShadowCascade(float nearDistance, int cascade, float farDistance) {
  shadowMaskPending_ = true;
  UpdateShadowMatrix(nearDistance, cascade, farDistance);
}

void EngineDD9::BeginShadowCascade(float nearDistance, int cascade, float farDistance) {
  if (!ShadowBuffersEnabled()) return;
  BeginShadowBuffer(nearDistance, cascade, farDistance);
}

void EngineDD9::EndShadowCascade(float nearDistance, float farDistance, int cascade) {
  if (renderMode_ != 1) return;
  const bool clear = shadowMaskPending_;
  shadowMaskPending_ = false;
  // The stencil marks of the volumes join the mask after the nearest cascade.
  const bool stencil = cascade == 0 && stencilShadowsPending_;
  if (stencil) stencilShadowsPending_ = false;
  EndShadowBuffer(nearDistance, farDistance, clear, stencil);
}

bool EngineDD9::BeginShadowObject(int context, const Shape& level, uint32_t flags, int pass) {
  if (renderMode_ != 1) return false;
  return BeginMesh(context, level, nullptr, flags, 0, nullptr);
}

void EngineDD9::DrawShadowSection(int context, const Shape& level, int section, const Texture* texture,
                                  uint32_t flags, int pass) {
  if (renderMode_ != 1 || section < 0 || section >= level.NSections()) return;
  // The casters keep only their alpha-tested textures (the section state drops the material).
  const ShapeSection& data = level.Sections()[section];
  PrepareSection(context, data, data.material.GetRef());
  DrawPreparedSection(context, level, section, data, 0, 0);
}

// ---- Shadow volumes

void EngineDD9::SwitchToShadowTarget() {
  // The volumes count into the scene's own stencil: nothing to bind.
}

void EngineDD9::SwitchToMainTarget() {
  // The volumes' stencil marks join the mask after the nearest shadow-buffer cascade (or by an
  // explicit ApplyStencilShadows).
  stencilShadowsPending_ = true;
}

void EngineDD9::SetShadowExtrusion(int context, float length) {
  const float c34[4] = {length, length, length, length};
  SetVertexShaderConstantsF(context, 34, c34, 1);
}

void EngineDD9::DrawShadowVolume(int context, const Shape& level) {
  if (deviceState_ < 0 || !LevelBuffer(level)) return;
  SetShadowExtrusion(context, kShadowVolumeLengthLimit * 0.99f);
  if (!BeginMesh(context, level, nullptr, kShadowVolumeMeshFlags, kShadowVolumeDepthBias, nullptr)) return;
  const AutoArray<ShapeSection>& sections = level.Sections();
  for (int pass = 0; pass < (twoSidedStencil_ ? 1 : 2); ++pass) {
    for (int s = 0; s < sections.Size(); ++s) {
      ShapeSection data = sections[s];
      if (data.special & kHiddenSectionFlags) continue;
      data.special |= pass == 0 ? 0x440u : 0x1440u;
      PrepareSection(context, data, data.material.GetRef());
      DrawPreparedSection(context, level, s, data, kShadowVolumeDepthBias, 0);
    }
  }
  EndMesh(context);
}

void EngineDD9::DrawShadowVolumesInstanced(int context, const Shape& level, const ObjectInstanceInfo* instances,
                                           int count, uint32_t flags) {
  if (deviceState_ < 0 || !instances || count <= 0) return;
  VertexBufferD3D9* buffer = LevelBuffer(level);
  if (!buffer) return;
  const int batch = buffer->Instances();
  if (count < 2 || batch < 2) {
    // One by one, each in its own frame.
    const Camera* camera = SceneCamera();
    Matrix4P cameraInverse;
    cameraInverse.SetInvertGeneral(camera ? camera->Transform() : Matrix4P(M3Identity, VZero));
    for (int i = 0; i < count; ++i) {
      BeginObjectFrame(context, cameraInverse * instances[i].transform, instances[i].transform, nullptr, -1.0f);
      DrawShadowVolume(context, level);
    }
    return;
  }
  // The extrusion: the longest an instance needs (its height over the ground along the light),
  // the scan stopping once the limit is reached.
  const float limit = kShadowVolumeLengthLimit * 0.99f;
  const Vector3 light = SceneLightDirection();
  const float fall = std::max(-light.y, 0.1f);
  const float radius = level.BRadius();
  float length = 0.0f;
  for (int i = 0; i < count && length < limit; ++i) {
    const float scale = instances[i].transform.Orientation().Direction().Size();
    length = std::min(std::max(length, 2.0f * radius * scale / fall), limit);
  }
  SetShadowExtrusion(context, length);
  const Camera* camera = SceneCamera();
  const Matrix4P cameraFrame = camera ? camera->Transform() : Matrix4P(M3Identity, VZero);
  Matrix4P cameraInverse;
  cameraInverse.SetInvertGeneral(cameraFrame);
  const Matrix4P world(M3Identity, cameraFrame.Position());
  BeginObjectFrame(context, cameraInverse * world, world, nullptr, -1.0f);
  if (!BeginMesh(context, level, nullptr, kShadowVolumeMeshFlags, kShadowVolumeDepthBias, nullptr)) return;
  const AutoArray<ShapeSection>& sections = level.Sections();
  std::vector<InstanceRecord> records(static_cast<size_t>(std::min(batch, count)));
  for (int pass = 0; pass < (twoSidedStencil_ ? 1 : 2); ++pass) {
    for (int first = 0; first < count; first += batch) {
      const int n = std::min(batch, count - first);
      for (int i = 0; i < n; ++i) {
        records[static_cast<size_t>(i)].transform = instances[first + i].transform;
        records[static_cast<size_t>(i)].object = instances[first + i].object;
      }
      SetInstanceMatrices(context, records.data(), n, cameraFrame.Position());
      for (int s = 0; s < sections.Size(); ++s) {
        ShapeSection data = sections[s];
        if (data.special & kHiddenSectionFlags) continue;
        data.special |= (pass == 0 ? 0x440u : 0x1440u) | flags;
        PrepareSection(context, data, data.material.GetRef());
        DrawPreparedSection(context, level, s, data, kShadowVolumeDepthBias, n);
      }
    }
  }
  EndMesh(context);
}
