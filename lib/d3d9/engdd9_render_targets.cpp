// The scene's render targets and passes: target creation, the pre-pass and colour pass,
// clears, target switching with its one-level save slot, scene copies for the effects, the
// per-frame scene constants, alpha to coverage, depth of field and the engine's side of
// thermal imaging (the palette texture, the temperature tables and the final pass's values).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/thermal_conversion.hpp"
#include "platform/gpu/d3dx.hpp"
#include "render/scene.hpp"

using namespace platform::gpu;
// The render front's Texture (from the scene header) shares the name.
using GpuTexture = platform::gpu::Texture;

namespace {

constexpr uint32_t kConversionWidth = kThermalConversionWidth;
constexpr uint32_t kConversionHeight = kThermalConversionHeight;
// The default-pool table and its system-memory twin both take this edge length, so each holds 16 x
// 16 = 256 floats. A Direct3D copy between the two needs matching sizes and formats.
constexpr uint32_t kTcTableSize = 16;

// Clear asks this before adding the stencil flag, because Direct3D rejects a stencil clear on a
// depth format without stencil bits. A format outside these four, such as D24X8, counts as having
// none.
bool FormatHasStencil(FormatId format) {
  return format == D3DFMT_D24S8 || format == D3DFMT_D15S1 || format == D3DFMT_D24X4S4 || format == D3DFMT_D24FS8;
}

// The whole file from the banks (or the disk); empty when it cannot be read.
std::vector<uint8_t> ReadWholeBankFile(const char* name) {
  std::vector<uint8_t> bytes;
  QIFStreamB in;
  in.OpenBankOrFile(name);
  if (in.fail()) return bytes;
  // The upper bound keeps the size within 31 bits, so the casts below lose nothing. Zero and
  // negative sizes take the same empty result as a failed open.
  const int64_t size = in.GetDataSize();
  if (size <= 0 || size > 0x7FFFFFFF) return bytes;
  bytes.resize(static_cast<size_t>(size));
  // A short read throws away what did arrive, so a caller gets either the complete file or an
  // empty vector.
  if (in.Read(bytes.data(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size)) bytes.clear();
  return bytes;
}

}  // namespace

// ---- Creation

Result EngineDD9::CreateRenderTargetSurface(uint32_t width, uint32_t height, FormatId format,
                                            MultiSampleId multiSample, uint32_t quality, bool lockable,
                                            ComRef<Surface>& surface) {
  surface.Reset();
  if (!device_) return D3DERR_INVALIDCALL;
  return device_->CreateRenderTarget(width, height, format, multiSample, quality, lockable, surface.Out(), nullptr);
}

// With check set, level 0 is fetched once as a test and the texture is dropped if that fails.
// CreateRenderTargetTexture and CreateShadowMaskTarget pass false because they fetch the level
// themselves straight afterwards.
Result EngineDD9::CreateTargetTexture(uint32_t width, uint32_t height, uint32_t levels, FormatId format, PoolId pool,
                                      ComRef<GpuTexture>& texture, bool check) {
  texture.Reset();
  if (!device_) return D3DERR_INVALIDCALL;
  const Result r =
      device_->CreateTexture(width, height, levels, D3DUSAGE_RENDERTARGET, format, pool, texture.Out(), nullptr);
  if (Failed(r) || !check) return r;
  ComRef<Surface> level;
  const Result test = texture->GetSurfaceLevel(0, level.Out());
  if (Failed(test)) {
    texture.Reset();
    return test;
  }
  return r;
}

Result EngineDD9::CreateDepthTexture(uint32_t width, uint32_t height, uint32_t levels, FormatId format, PoolId pool,
                                     ComRef<GpuTexture>& texture) {
  texture.Reset();
  if (!device_) return D3DERR_INVALIDCALL;
  const Result r =
      device_->CreateTexture(width, height, levels, D3DUSAGE_DEPTHSTENCIL, format, pool, texture.Out(), nullptr);
  if (Succeeded(r)) {
    ComRef<Surface> level;
    texture->GetSurfaceLevel(0, level.Out());
  }
  return r;
}

// Delivers the texture and its level 0 surface as a pair. Both references are cleared on entry,
// and a failure at either step leaves both empty, so callers can test either one.
Result EngineDD9::CreateRenderTargetTexture(uint32_t width, uint32_t height, uint32_t levels, FormatId format,
                                            PoolId pool, ComRef<GpuTexture>& texture, ComRef<Surface>& surface) {
  surface.Reset();
  Result r = CreateTargetTexture(width, height, levels, format, pool, texture, false);
  if (Failed(r)) return r;
  r = texture->GetSurfaceLevel(0, surface.Out());
  if (Failed(r)) texture.Reset();
  return r;
}

Result EngineDD9::CreateDepthStencil(uint32_t width, uint32_t height, FormatId format, MultiSampleId multiSample,
                                     uint32_t quality, bool discard, ComRef<Surface>& surface) {
  surface.Reset();
  if (!device_) return D3DERR_INVALIDCALL;
  return device_->CreateDepthStencilSurface(width, height, format, multiSample, quality, discard, surface.Out(),
                                            nullptr);
}

// The mask has the back buffer's size, while the targets made by CreateSceneRenderTargets have the
// render resolution. The two may differ, which is one reason SetDepthRange asks the bound surface
// for its size.
Result EngineDD9::CreateShadowMaskTarget() {
  const Result r = CreateTargetTexture(present_.BackBufferWidth, present_.BackBufferHeight, 1, D3DFMT_X8R8G8B8,
                                       D3DPOOL_DEFAULT, shadowMaskTexture_, false);
  if (Failed(r)) return r;
  ComRef<Surface> surface;
  const Result s = shadowMaskTexture_->GetSurfaceLevel(0, surface.Out());
  if (Succeeded(s)) shadowMaskSurface_ = surface;
  return s;
}

void EngineDD9::CreateSceneRenderTargets() {
  // A width or height of zero or less becomes 1, since Direct3D cannot create an empty target.
  const uint32_t w = static_cast<uint32_t>(std::max(1, settings_.renderWidth));
  const uint32_t h = static_cast<uint32_t>(std::max(1, settings_.renderHeight));
  viewportWidth_ = w;
  viewportHeight_ = h;
  viewportMinZ_ = 0.0f;
  viewportMaxZ_ = 1.0f;
  const FormatId depthFormat =
      present_.AutoDepthStencilFormat != D3DFMT_UNKNOWN ? present_.AutoDepthStencilFormat : D3DFMT_D24S8;
  if (Failed(CreateRenderTargetTexture(w, h, 1, hdrTargetFormat_, D3DPOOL_DEFAULT, sceneTexture_, sceneSurface_)))
    LogMessage("Error: Scene render target creation failed");
  if (fsaaType_ != D3DMULTISAMPLE_NONE) {
    // The multisampled colour surface replaces the texture's level as the scene surface.
    ComRef<Surface> msaa;
    // From here sceneSurface_ may no longer be level 0 of sceneTexture_. Code that binds the scene
    // while antialiasing is on therefore notes a null texture, which makes GetSceneCopy copy the
    // surface instead of handing out a texture that was never drawn to.
    if (Succeeded(CreateRenderTargetSurface(w, h, hdrTargetFormat_, fsaaType_, static_cast<uint32_t>(fsaaQuality_),
                                            false, msaa)))
      sceneSurface_ = msaa;
    if (Failed(CreateDepthStencil(w, h, depthFormat, fsaaType_, static_cast<uint32_t>(fsaaQuality_), false,
                                  sceneDepthMsaa_)))
      LogMessage("Error: Multisampled depth surface creation failed");
  }
  // This depth surface without multisampling is made even when antialiasing is on: the pre-pass
  // draws to a plain texture, and Direct3D wants colour and depth surfaces of the same multisample
  // type.
  if (Failed(CreateDepthStencil(w, h, depthFormat, D3DMULTISAMPLE_NONE, 0, false, depthSurface_)))
    LogMessage("Error: Depth surface creation failed");
  if (Failed(CreateRenderTargetTexture(w, h, 1, renderTargetFloatFormat_, D3DPOOL_DEFAULT, prepassTexture_,
                                       prepassSurface_)))
    LogMessage("Error: Depth pre-pass target creation failed");
  if (Failed(CreateShadowMaskTarget())) LogMessage("Error: Shadow mask target creation failed");
}

// Drops the current and saved references along with the targets themselves. Default-pool resources
// must all be gone before a Direct3D device can be reset, and one leftover reference in the save
// slot would keep its surface alive.
void EngineDD9::ReleaseSceneRenderTargets() {
  // The device holds its own reference to a surface bound as target 1, so it is unbound before the
  // pre-pass surface is released.
  if (depthTargetBound_ && device_) device_->SetRenderTarget(1, nullptr);
  depthTargetBound_ = false;
  currentTexture_.Reset();
  currentSurface_.Reset();
  currentDepth_.Reset();
  savedTexture_.Reset();
  savedSurface_.Reset();
  savedDepth_.Reset();
  targetSaved_ = false;
  shadowMaskSurface_.Reset();
  shadowMaskTexture_.Reset();
  prepassSurface_.Reset();
  prepassTexture_.Reset();
  sceneDepthMsaa_.Reset();
  sceneSurface_.Reset();
  sceneTexture_.Reset();
  depthSurface_.Reset();
}

void EngineDD9::CreateSceneCopyAndThermalTargets() {
  const uint32_t w = static_cast<uint32_t>(std::max(1, settings_.renderWidth));
  const uint32_t h = static_cast<uint32_t>(std::max(1, settings_.renderHeight));
  if (Failed(CreateRenderTargetTexture(w, h, 1, hdrTargetFormat_, D3DPOOL_DEFAULT, spareTexture_, spareSurface_)))
    LogMessage("Error: Scene copy target creation failed");
  CreateThermalTables();
}

void EngineDD9::ReleaseSceneCopyAndThermalTargets() {
  // If the spare target is the one noted as bound, the note is dropped too; otherwise it would
  // keep the released surface alive.
  if (currentSurface_.Get() == spareSurface_.Get()) {
    currentSurface_.Reset();
    currentTexture_.Reset();
  }
  spareSurface_.Reset();
  spareTexture_.Reset();
  conversionTexture_.Reset();
  tcTableSystem_.Reset();
  tcTable_.Reset();
  // The values were in the textures just released: the next upload sends them again.
  tcTableUploaded_ = false;
}

// ---- Binding

void EngineDD9::NoteBoundTargets(Surface* surface, GpuTexture* texture, Surface* depth) {
  // The reference is added before the old holder lets go. Callers often pass currentSurface_.Get()
  // or currentDepth_.Get() back in, and for those the member being overwritten may own the last
  // reference.
  auto hold = [](auto* p) {
    using T = std::remove_pointer_t<decltype(p)>;
    if (p) p->AddRef();
    return ComRef<T>::Adopt(p);
  };
  currentSurface_ = hold(surface);
  currentTexture_ = hold(texture);
  currentDepth_ = hold(depth);
}

// Takes the scene depth texture off colour target 1. It has to go before target 0 changes, because
// Direct3D 9 expects simultaneous targets to have equal dimensions, and the shadow mask or back
// buffer may differ in size.
void EngineDD9::UnbindDepthTarget() {
  if (!depthTargetBound_) return;
  depthTargetBound_ = false;
  SetRenderTargetCmd(-1, 1, nullptr);
}

// The depth argument takes effect only when the surface is really bound and depthSurface_ exists.
// With cached set and the surface already current, the bound depth stays and only the noted
// texture changes. SetRenderTargetAndDepth decides about the two separately.
void EngineDD9::SetRenderTargetCached(Surface* surface, GpuTexture* texture, Surface* depth, bool cached) {
  if (!device_) return;
  const bool bind = surface && !(cached && surface == currentSurface_.Get());
  if (bind) {
    UnbindDepthTarget();
    SetRenderTargetCmd(-1, 0, surface);
    // Direct3D resets the viewport to the full target with depth 0 to 1 when target 0 changes, so
    // the stored range follows. Callers that want another range call SetDepthRange afterwards.
    viewportMinZ_ = 0.0f;
    viewportMaxZ_ = 1.0f;
    if (depthSurface_) {
      SetDepthStencilCmd(-1, depth);
      NoteBoundTargets(surface, texture, depth);
      return;
    }
  }
  NoteBoundTargets(bind ? surface : currentSurface_.Get(), texture, currentDepth_.Get());
}

void EngineDD9::SetRenderTargetAndDepth(Surface* surface, GpuTexture* texture, Surface* depth, bool cached) {
  if (!device_) return;
  Surface* boundSurface = currentSurface_.Get();
  Surface* boundDepth = currentDepth_.Get();
  // Target 0 cannot be empty: a missing surface leaves the bound one.
  if (surface && !(cached && surface == boundSurface)) {
    UnbindDepthTarget();
    SetRenderTargetCmd(-1, 0, surface);
    viewportMinZ_ = 0.0f;
    viewportMaxZ_ = 1.0f;
    boundSurface = surface;
  }
  // A null depth is a real request here: it unbinds the depth surface, unless none is bound
  // already and cached is set.
  if (!(cached && depth == boundDepth)) {
    SetDepthStencilCmd(-1, depth);
    boundDepth = depth;
  }
  NoteBoundTargets(boundSurface, texture, boundDepth);
}

// The slot holds one entry, so a second push before the pop replaces the first. BeginScene uses
// the slot for the length of a pass and EndScene empties it.
void EngineDD9::PushRenderTarget(GpuTexture* texture, Surface* surface, Surface* depth) {
  savedTexture_ = currentTexture_;
  savedSurface_ = currentSurface_;
  savedDepth_ = currentDepth_;
  // The range is saved before the binding, which may reset it to 0..1, and applied again after it.
  // SetDepthRange also sizes the viewport to the new target.
  savedMinZ_ = viewportMinZ_;
  savedMaxZ_ = viewportMaxZ_;
  targetSaved_ = true;
  SetRenderTargetAndDepth(surface, texture, depth, true);
  SetDepthRange(savedMinZ_, savedMaxZ_);
}

// Does nothing when no target is saved, so an extra pop leaves the binding alone.
void EngineDD9::PopRenderTarget() {
  if (!targetSaved_) return;
  // The slot empties before the binding, which may drop the last other reference.
  ComRef<GpuTexture> texture = savedTexture_;
  ComRef<Surface> surface = savedSurface_;
  ComRef<Surface> depth = savedDepth_;
  savedTexture_.Reset();
  savedSurface_.Reset();
  savedDepth_.Reset();
  targetSaved_ = false;
  SetRenderTargetAndDepth(surface.Get(), texture.Get(), depth.Get(), true);
  SetDepthRange(savedMinZ_, savedMaxZ_);
}

void EngineDD9::SetBackBufferTarget() {
  SetRenderTargetCached(backBuffer_.Get(), nullptr, depthBuffer_.Get(), true);
  // The first switch to the back buffer after a scene pass turns sRGB writing on, because
  // BeginScene set linearScene_. The flag is cleared below, so another switch without a new pass
  // turns it off again.
  if (srgbWrite_ && device_) SetRenderStateCached(-1, D3DRS_SRGBWRITEENABLE, linearScene_ ? 1 : 0);
  linearScene_ = false;
}

void EngineDD9::SelectShadowMaskTarget() {
  if (!device_ || !shadowMaskSurface_) return;
  UnbindDepthTarget();
  SetRenderTargetCmd(-1, 0, shadowMaskSurface_.Get());
  NoteBoundTargets(shadowMaskSurface_.Get(), shadowMaskTexture_.Get(), currentDepth_.Get());
  SetDepthRange(viewportMinZ_, viewportMaxZ_);
}

void EngineDD9::SelectSceneTarget() {
  if (!device_ || !sceneSurface_) return;
  SetRenderTargetCmd(-1, 0, sceneSurface_.Get());
  // With antialiasing on, the bound surface belongs to no texture, so none is noted.
  NoteBoundTargets(sceneSurface_.Get(), fsaaType_ != D3DMULTISAMPLE_NONE ? nullptr : sceneTexture_.Get(),
                   currentDepth_.Get());
  SetDepthRange(viewportMinZ_, viewportMaxZ_);
}

void EngineDD9::SetDepthRange(float minZ, float maxZ) {
  // The range is stored even without a device, so the noted values always match the last request.
  viewportMinZ_ = minZ;
  viewportMaxZ_ = maxZ;
  if (!device_) return;
  // The viewport covers the bound colour target: a scene target at the render resolution, or
  // the back buffer at its own size while no scene target is bound.
  uint32_t width = viewportWidth_, height = viewportHeight_;
  SurfaceDesc desc;
  if (!currentSurface_) {
    width = present_.BackBufferWidth;
    height = present_.BackBufferHeight;
  } else if (Succeeded(currentSurface_->GetDesc(&desc)) && desc.Width > 0 && desc.Height > 0) {
    width = desc.Width;
    height = desc.Height;
  }
  const Viewport viewport{0, 0, width, height, minZ, maxZ};
  SetViewportCmd(-1, viewport);
}

// ---- Scene passes

void EngineDD9::UploadSceneConstants() {
  // Passes the shadow map's edge length and its reciprocal, the size of one texel. With no size
  // set, 1024 stands in, giving 1/1024 = 0.0009765625 and avoiding a division by zero.
  const float size = shadowMapSize_ > 0 ? static_cast<float>(shadowMapSize_) : 1024.0f;
  const float c14[4] = {size, 1.0f / size, 0.0f, 1.5f};
  SetPixelShaderConstantsF(-1, 14, c14, 1);
  int32_t quality[4] = {1, 1, 1, 1};
  if (TheScene) {
    // Each quality threshold becomes one boolean for the shaders. A quality of 8 gives 1, 1, 0, 0.
    // With no scene all four stay on.
    const int q = TheScene->GetShadingQuality();
    quality[0] = q >= 3;
    quality[1] = q >= 7;
    quality[2] = q >= 10;
    quality[3] = q >= 100;
  }
  SetPixelShaderConstantsB(-1, 0, quality, 4);
  const float c17[4] = {1.0f / static_cast<float>(std::max(1u, present_.BackBufferWidth)),
                        1.0f / static_cast<float>(std::max(1u, present_.BackBufferHeight)), 0.0f, 0.0f};
  SetPixelShaderConstantsF(-1, 17, c17, 1);
}

// Runs its binding once while sceneTargetFrame_ stays set. BeginScene calls it before pushing, so
// what the push saves, and EndScene restores, is the scene target rather than whatever was bound
// earlier.
void EngineDD9::BindSceneTargetForFrame() {
  if (sceneTargetFrame_ || !device_ || !sceneSurface_) return;
  // The passes that follow the scene passes of the frame (the ground, the objects, the sea,
  // the transparent lists) draw where the colour pass draws: the chain reads them from there.
  const float minZ = viewportMinZ_, maxZ = viewportMaxZ_;
  if (fsaaType_ == D3DMULTISAMPLE_NONE) {
    SetRenderTargetAndDepth(sceneSurface_.Get(), sceneTexture_.Get(),
                            depthSurface_ ? depthSurface_.Get() : currentDepth_.Get(), true);
  } else {
    SetRenderTargetAndDepth(sceneSurface_.Get(), nullptr, sceneDepthMsaa_.Get(), true);
  }
  SetDepthRange(minZ, maxZ);
  sceneTargetFrame_ = true;
}

// Opens the pre-pass (mode 2) or the colour pass (mode 3), and EndScene must close it. The order
// matters: the frame's target is bound first, the pass target is pushed over it, and the clear
// comes last so that it reaches the pass's own surfaces.
void EngineDD9::BeginScene(bool depthOnly) {
  if (!device_) return;
  BindSceneTargetForFrame();
  const PackedColor black(0xFF000000u);
  if (depthOnly) {
    renderMode_ = 2;
    UploadSceneConstants();
    BeginSceneCmd(-1);
    PushRenderTarget(prepassTexture_.Get(), prepassSurface_.Get(), depthSurface_.Get());
    // The target is the scene depth texture: where nothing is drawn it holds no depth (0), not
    // the depth of an earlier frame.
    Clear(true, true, black, true);
  } else {
    renderMode_ = 3;
    UploadSceneConstants();
    BeginSceneCmd(-1);
    if (fsaaType_ == D3DMULTISAMPLE_NONE) {
      PushRenderTarget(sceneTexture_.Get(), sceneSurface_.Get(),
                       depthSurface_ ? depthSurface_.Get() : currentDepth_.Get());
      // The pre-pass pixel shaders write the view depth to their second target as well: the
      // scene depth texture, which the shadow mask passes of the cascades and the post effects
      // read. The clear covers both targets (no depth: 0).
      if (prepassSurface_) {
        // Target 1 is attached after the push, because binding a new target 0 detaches it, and
        // before the clear, which has to cover it.
        SetRenderTargetCmd(-1, 1, prepassSurface_.Get());
        depthTargetBound_ = true;
      }
    } else {
      // The multisampled surface is no texture's level: copies of it go through the spare target.
      PushRenderTarget(nullptr, sceneSurface_.Get(), sceneDepthMsaa_.Get());
    }
    Clear(true, true, black, true);
  }
  // Remembered past EndScene, until SetBackBufferTarget reads it to choose the sRGB write state.
  linearScene_ = true;
}

void EngineDD9::EndScene(bool internalView) {
  // Only a pass this engine opened is closed.
  if (!device_ || (renderMode_ != 2 && renderMode_ != 3)) return;
  // The pop cannot be relied on to do this: if the saved surface equals the bound one, as in a
  // colour pass without antialiasing, SetRenderTargetAndDepth skips the binding and target 1 would
  // stay attached.
  UnbindDepthTarget();
  EndSceneCmd(-1);
  PopRenderTarget();
  renderMode_ = 0;
}

void EngineDD9::Clear(bool color, bool depth, PackedColor colorValue, bool stencil) {
  if (!device_) return;
  uint32_t flags = color ? D3DCLEAR_TARGET : 0;
  // Depth (and stencil) only with a depth target bound: the device refuses the whole clear
  // otherwise, colour included.
  if (depth && currentDepth_) {
    flags |= D3DCLEAR_ZBUFFER;
    SurfaceDesc desc;
    if (stencil && Succeeded(currentDepth_->GetDesc(&desc)) && FormatHasStencil(desc.Format))
      flags |= D3DCLEAR_STENCIL;
  }
  if (flags == 0) return;
  ClearCmd(-1, flags, colorValue.Value(), 1.0f, 0);
}

// ---- Scene copies

GpuTexture* EngineDD9::CopyBoundSurfaceToSpare() {
  // The copy is unfiltered, between surfaces created with the same size and format. It also
  // resolves a multisampled scene into the plain spare texture, which shaders can sample. If
  // either surface is missing, the spare texture is returned with its old contents.
  if (device_ && currentSurface_ && spareSurface_)
    StretchRectCmd(-1, currentSurface_.Get(), spareSurface_.Get(), D3DTEXF_NONE);
  return spareTexture_.Get();
}

// When the bound target has a texture, that texture itself is returned and nothing is copied, so
// later draws to the target change it. CopySceneToSpare is the call for a separate snapshot.
GpuTexture* EngineDD9::GetSceneCopy() {
  if (currentTexture_) return currentTexture_.Get();
  if (currentSurface_.Get() == spareSurface_.Get()) {
    LogMessage("%s", "No other render target available");
    return spareTexture_.Get();
  }
  return CopyBoundSurfaceToSpare();
}

GpuTexture* EngineDD9::CopySceneToSpare() {
  // The spare surface bound (whether or not its texture is remembered) would copy onto itself.
  if ((currentTexture_ && currentTexture_.Get() == spareTexture_.Get()) ||
      (currentSurface_ && currentSurface_.Get() == spareSurface_.Get())) {
    LogMessage("%s", "No other render target available");
    return spareTexture_.Get();
  }
  return CopyBoundSurfaceToSpare();
}

// ---- Small per-frame state

void EngineDD9::SetPixelParameter11(float w) {
  if (!device_) return;
  const float c11[4] = {1.0f, 0.0f, 0.0f, w};
  SetPixelShaderConstantsF(-1, 11, c11, 1);
}

void EngineDD9::SetDepthOfField(float focusDistance, float blur, bool skyBlur) {
  // The lower limit keeps the stored focus distance above zero: 0 or a negative value becomes
  // 0.01.
  dofFocusDistance_ = std::max(focusDistance, 0.01f);
  dofBlur_ = blur;
  dofSkyBlur_ = skyBlur ? 1 : 0;
}

bool EngineDD9::IsDepthOfFieldActive() const {
  // A blur of 0.001 or less counts as off. The effect also needs the R32F target and the scene
  // texture.
  return dofBlur_ > 0.001f && dofEnabled_ != 0 && r32fTarget_ && sceneTexture_;
}

void EngineDD9::SetFadeRange(int context, float start, float end) {
  DrawContext& c = Context(context);
  c.fadeStart = start;
  c.fadeEnd = end;
}

int64_t EngineDD9::TimeSinceLastFrame() const {
  // The difference is cut to 32 unsigned bits, so it survives the tick counter wrapping: from
  // 0xFFFFFFF0 to 0x00000010 gives 32 ms instead of a large negative number.
  return static_cast<int64_t>(static_cast<uint32_t>(AppTickCount() - GetLastFrameStart()));
}

// ---- Thermal imaging

void EngineDD9::SetThermalConversionTexture(RStringCT name) {
  // The name is kept before any check can return, so a call made without a device still counts:
  // CreateThermalTables loads the named image once its texture exists.
  conversionName_ = name;
  if (!name.CStr() || !name.CStr()[0]) {
    LogMessage("Error: Name of the TIConversion texture was not specified");
    return;
  }
  if (!device_) return;
  const std::vector<uint8_t> image = ReadWholeBankFile(name.CStr());
  // An unreadable file does not end the call: the loader is then given a null pointer and size 0.
  const uint8_t* data = image.empty() ? nullptr : image.data();
  const uint32_t size = static_cast<uint32_t>(image.size());

  ComRef<Surface> level;
  if (!conversionTexture_ || Failed(conversionTexture_->GetSurfaceLevel(0, level.Out()))) {
    LogMessage("Error: couldn't lock surface of the TIConversion texture");
    return;
  }
  LoadThermalConversionImage(*device_.Get(), *level.Get(), data, size, paletteInverted_);
}

// The steps run in order and the first failure ends them, so a missing Tc table also means no
// conversion texture. The name is loaded last, since it needs that texture's surface.
void EngineDD9::CreateThermalTables() {
  if (!device_) return;
  if (Failed(device_->CreateTexture(kTcTableSize, kTcTableSize, 1, 0, D3DFMT_R32F, D3DPOOL_DEFAULT, tcTable_.Out(),
                                    nullptr))) {
    ReportMessage("Error: Tc table texture creation failed");
    return;
  }
  // A default-pool texture without dynamic usage cannot be locked, so the processor needs this
  // system-memory twin to write the values into.
  if (Failed(device_->CreateTexture(kTcTableSize, kTcTableSize, 1, 0, D3DFMT_R32F, D3DPOOL_SYSTEMMEM,
                                    tcTableSystem_.Out(), nullptr))) {
    ReportMessage("Error: Tc table system texture creation failed");
    return;
  }
  tcTableUploaded_ = false;
  if (Failed(device_->CreateTexture(kConversionWidth, kConversionHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    conversionTexture_.Out(), nullptr))) {
    ReportMessage("Error: TIConversion texture creation failed");
    return;
  }
  if (conversionName_.CStr() && conversionName_.CStr()[0]) SetThermalConversionTexture(conversionName_);
}

// Compares with the values last uploaded, not those last asked about, so slow drift adds up until
// it passes the tolerance. Against an uploaded 20.0, 20.0005 is no change but 20.002 is. Before
// the first upload the answer is true even for an empty list; afterwards an empty list never
// counts as a change.
bool EngineDD9::TcTableChanged(const float* values, int count) const {
  if (!tcTableUploaded_) return true;
  if (count <= 0 || !values) return false;
  if (count != tcTableValues_.Size()) return true;
  for (int i = 0; i < count; ++i)
    if (std::fabs(values[i] - tcTableValues_[i]) > 0.001f) return true;
  return false;
}

// Must be called after each upload with the values sent, since TcTableChanged measures against
// this copy.
void EngineDD9::NoteTcTableUploaded(const float* values, int count) {
  tcTableValues_.Resize(0);
  for (int i = 0; i < count; ++i) tcTableValues_.Add(values[i]);
  tcTableUploaded_ = true;
}

void EngineDD9::AdjustThermalLevel(float x) {
  // With an inverted palette the requested level is mirrored about the current one, so the step
  // goes the other way: at level 10, a request for 12 sets 2 * 10 - 12 = 8.
  if (IsPaletteInverted(thermalMode_)) SetThermalLevel(2.0f * thermalLevel_ - x);
  else SetThermalLevel(x);
}
