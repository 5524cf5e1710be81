// The script-controlled post effects but the ambient occlusion: their resources, their
// initialisation by the chain build, the attaching of custom instances and their passes.

#include "d3d9/post_process_script_effects.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <typeinfo>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/post_effect_handles.hpp"
#include "render/scene.hpp"
#include "render_base/camera.hpp"

namespace gpu = platform::gpu;
using gpu::ComRef;
using namespace post_process;

// Each effect turns its current parameter record into shader constants and draws a strip over a
// copy of the frame, into the back buffer when asked. A built-in instance creates the vertex
// buffer, declaration and shaders; a custom instance attaches to that same record by reference, so
// releasing it empties it for every sharer. Do therefore returns early when the effect is off or
// the shared quad is gone. All effects but the dynamic blur run inside a CommonPass, which calls
// the effect's Prepare first, so pixel shaders and constants chosen per frame must be set after it
// is constructed. Random offsets and grain come from one generator, built on the first call.
RandomGenerator& PostEffectRandom() {
  static RandomGenerator generator;
  return generator;
}

namespace post_process {

// Both outputs are set to 1 before the first early return, so callers get usable values without a
// scene or camera.
void ProjectionScales(float* pX, float* pY) {
  *pX = 1.0f;
  *pY = 1.0f;
  const Scene* scene = TheScene;
  const Camera* camera = scene ? scene->GetCamera() : nullptr;
  if (!camera) return;
  const Matrix4P& p = camera->Projection();
  const float sx = p.Orientation().Get(0, 0), sy = p.Orientation().Get(1, 1);
  // The scales are taken as a pair or not at all: one zero, negative or NaN value leaves both at
  // 1. Callers divide by either of them without a check and rely on this.
  if (sx > 0.0f && sy > 0.0f) {
    *pX = sx;
    *pY = sy;
  }
}

// The corners run bottom left, top left, bottom right, top right, the order a two-triangle strip
// needs, and v runs against y because texture rows start at the top. Direct3D 9 puts pixel centres
// half a pixel away from texel centres; the offset makes up for it, for example 0.5 / 1280 =
// 0.00039 in u. The clamp to 1 keeps a zero size from dividing by zero.
void ClipQuadVertices(int w, int h, bool halfTexel, SimpleVertex out[4]) {
  const float du = halfTexel ? 0.5f / static_cast<float>(std::max(w, 1)) : 0.0f;
  const float dv = halfTexel ? 0.5f / static_cast<float>(std::max(h, 1)) : 0.0f;
  out[0] = {-1.0f, -1.0f, 1.0f, du, 1.0f + dv};
  out[1] = {-1.0f, 1.0f, 1.0f, du, dv};
  out[2] = {1.0f, -1.0f, 1.0f, 1.0f + du, 1.0f + dv};
  out[3] = {1.0f, 1.0f, 1.0f, 1.0f + du, dv};
}

void WetDistortGrid(SimpleVertex* out) {
  constexpr float kPi = 3.14159265f;
  // The phases of every vertex position, drawn once (52 rows of 82 triples).
  static float phases[52][82][3];
  // Maps a draw linearly onto the phase range: 0 gives -pi, 32767 gives pi. The table is static
  // but refilled on each call, so grids built at different times have different phases.
  for (auto& row : phases)
    for (auto& v : row)
      for (float& p : v) p = static_cast<float>(CRand()) * (2.0f * kPi / 32767.0f) - kPi;
  // The clip-space range of 2 is split into cells of 0.025 by 0.04.
  const float c = 2.0f / kWetGridColumns, d = 2.0f / kWetGridRows;
  int n = 0;
  for (int i = 0; i < kWetGridRows; ++i) {
    // Rows are shifted by half a cell in turn, which makes the triangles lean alternately. The 82
    // vertex pairs cover the shift: an even row's first edge runs from -1.0125 to 1.0125 and an
    // odd row's from -1.025 to 1.0, so no row falls short of the screen's sides.
    const bool odd = (i & 1) != 0;
    const float x1 = odd ? -1.0f - c : -1.0f - c / 2;
    const float x2 = odd ? -1.0f - c / 2 : -1.0f;
    for (int k = 0; k < 82; ++k) {
      const float* a = phases[i][k];
      const float* b = phases[i + 1][k];
      out[n++] = {x1 + k * c, -1.0f + i * d, a[0], a[1], a[2]};
      out[n++] = {x2 + k * c, -1.0f + (i + 1) * d, b[0], b[1], b[2]};
    }
  }
}

// Samples a Gaussian at distances 0 to 5 and normalises it for a symmetric kernel of 11 taps: the
// centre counts once and the others twice, so out[0] + 2 * (out[1] + ... + out[5]) is 1. The
// centre weight comes to about 0.150 and the outermost to about 0.030. The square-root factor
// cancels in the division.
void DynamicBlurWeights(float out[6]) {
  constexpr float kSigma = 2.8f;
  double sum = 0.0;
  double g[6];
  for (int i = 0; i < 6; ++i) {
    g[i] = std::exp(-(i * i) / (2.0 * kSigma * kSigma)) / std::sqrt(2.0 * 3.14159265358979 * kSigma * kSigma);
    sum += i == 0 ? g[i] : 2.0 * g[i];
  }
  for (int i = 0; i < 6; ++i) out[i] = static_cast<float>(g[i] / sum);
}

bool FillNoiseTexture(EngineDD9& engine, gpu::Texture* texture, int levels,
                      void (*fill)(uint8_t* bits, int pitch, int width, int height)) {
  gpu::Device* device = engine.GetDevice();
  if (!device || !texture) return false;
  gpu::SurfaceDesc desc;
  if (gpu::Failed(texture->GetLevelDesc(0, &desc))) {
    ReportMessage("Error: Cannot get noise texture surface description");
    return false;
  }
  // A default-pool texture of this kind cannot be locked, so the pixels are written to a
  // system-memory copy and uploaded at the end. UpdateTexture needs matching formats and sizes,
  // hence the description read from the target; `levels` must be the target's own level count. The
  // copy is released on every return path.
  ComRef<gpu::Texture> twin;
  if (gpu::Failed(device->CreateTexture(desc.Width, desc.Height, static_cast<uint32_t>(levels), 0, desc.Format,
                                        gpu::D3DPOOL_SYSTEMMEM, twin.Out(), nullptr))) {
    ReportMessage("Error: Cannot create noise sysmem texture");
    return false;
  }
  for (int level = 0; level < levels; ++level) {
    ComRef<gpu::Surface> surface;
    if (gpu::Failed(twin->GetSurfaceLevel(static_cast<uint32_t>(level), surface.Out()))) {
      ReportMessage("Error: Cannot get noise texture surface ");
      return false;
    }
    gpu::SurfaceDesc levelDesc;
    if (gpu::Failed(surface->GetDesc(&levelDesc))) {
      ReportMessage("Error: Cannot get noise texture surface description");
      return false;
    }
    gpu::LockedRect locked;
    if (gpu::Failed(surface->LockRect(&locked, nullptr, 0)) || !locked.pBits) {
      ReportMessage("Error: Cannot lock noise texture surface");
      return false;
    }
    // The pitch is passed along because a locked row may be longer than its pixels. Width and
    // height are those of this level, not of the whole texture.
    fill(static_cast<uint8_t*>(locked.pBits), locked.Pitch, static_cast<int>(levelDesc.Width),
         static_cast<int>(levelDesc.Height));
    surface->UnlockRect();
  }
  return gpu::Succeeded(device->UpdateTexture(twin.Get(), texture));
}

}  // namespace post_process

namespace {

void SetPS(EngineDD9& e, int reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  e.SetPixelShaderConstantsF(-1, reg, v, 1);
}
void SetVS(EngineDD9& e, int reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  e.SetVertexShaderConstantsF(-1, reg, v, 1);
}

// Steps 2 to 5 of the common pass: the scene opened when none is, the effect's Prepare, the
// frame copy on stage 0 (linear, clamped, read as the frame's sRGB flag says) and colour
// writes; with toBackBuffer the back buffer bound. Draw ends it with Finish; the states are
// put back when the scope ends.
class CommonPass {
public:
  CommonPass(EngineDD9& e, EngineDD9::PostProcess& effect, bool toBackBuffer, bool srgbRead = true)
      : e_(e), effect_(effect), opened_(!e.IsSceneOpen()) {
    // The scene is opened only if nobody has done so, and opened_ makes the destructor close just
    // what was opened here. A pass nested in an open scene leaves it open.
    if (opened_) e.BeginSceneRecorded();
    // Prepare dereferences the effect's quad, so Do must have checked it before constructing the
    // pass.
    effect.Prepare();
    colorWrites_.emplace(e, gpu::D3DRS_COLORWRITEENABLE, 15u);
    // The copy is taken before the target can change to the back buffer below; the other way round
    // it would no longer be sure to hold the frame the effect has to read.
    texture_.emplace(e, 0, e.CopySceneToSpare());
    sampler_.emplace(e, 0, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, srgbRead && e.SrgbInUse());
    if (toBackBuffer) e.SetBackBufferTarget();
  }
  ~CommonPass() {
    // Members are destroyed only after the destructor body, which would put the states back after
    // the scene had ended. The explicit resets restore them first, in reverse order of setting.
    sampler_.reset();
    texture_.reset();
    colorWrites_.reset();
    if (opened_) e_.EndSceneRecorded();
  }
  // Finish runs while the pass's states and the caller's saved constants are still in force; they
  // are restored when the scope closes.
  void Draw(int primitives) {
    e_.DrawPrimitiveRecorded(gpu::D3DPT_TRIANGLESTRIP, 0, static_cast<uint32_t>(primitives));
    effect_.Finish();
  }

private:
  EngineDD9& e_;
  EngineDD9::PostProcess& effect_;
  bool opened_;
  std::optional<ScopedRenderState> colorWrites_;
  std::optional<ScopedTexture> texture_;
  std::optional<ScopedSampler> sampler_;
};

// A new filled vertex buffer and the 20-byte declaration.
bool CreateQuad(EngineDD9& e, const SimpleVertex* vertices, int count, Ref<DeferredVertexBuffer>& quad,
                ComRef<gpu::VertexDeclaration>& declaration) {
  // The size is in bytes: four vertices of 20 bytes make 80.
  quad = CreateFilledVertexBuffer(e, vertices, static_cast<uint32_t>(count * sizeof(SimpleVertex)));
  if (!quad) return false;
  return gpu::Succeeded(CreateSimpleQuadDeclaration(e.GetDevice(), declaration));
}

// Runs once per mip level with fresh draws, so the smaller levels are noise of their own and not
// averages of the larger one. Separate statements for the three channels fix the order in which
// the generator is consumed.
void FillGrainNoise(uint8_t* bits, int pitch, int width, int height) {
  RandomGenerator& random = PostEffectRandom();
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bits + y * pitch;
    for (int x = 0; x < width; ++x) {
      // Memory order blue, green, red, unused; drawn red, green, blue.
      const uint8_t r = static_cast<uint8_t>(255.0f * random.RandomValue());
      const uint8_t g = static_cast<uint8_t>(255.0f * random.RandomValue());
      const uint8_t b = static_cast<uint8_t>(255.0f * random.RandomValue());
      row[x * 4 + 0] = b;
      row[x * 4 + 1] = g;
      row[x * 4 + 2] = r;
      row[x * 4 + 3] = 255;
    }
  }
}

// Gives each effect class a plain function of one common signature, so its address can be stored
// as a factory.
template <class T>
EngineDD9::PostProcess* MakeEffect(EngineDD9& engine) {
  return new T(engine);
}

// The factories of the custom instances' types, installed before the entry point runs.
struct RegisterFactories {
  RegisterFactories() {
    post_effects::SetPostEffectFactory(post_effects::kTypeRadialBlur, &MakeEffect<EngineDD9::PPRadialBlur>);
    post_effects::SetPostEffectFactory(post_effects::kTypeChromAber, &MakeEffect<EngineDD9::PPChromAber>);
    post_effects::SetPostEffectFactory(post_effects::kTypeWetDistort, &MakeEffect<EngineDD9::PPWetDistort>);
    post_effects::SetPostEffectFactory(post_effects::kTypeColors, &MakeEffect<EngineDD9::PPColors>);
    post_effects::SetPostEffectFactory(post_effects::kTypeDynamicBlur, &MakeEffect<EngineDD9::PPDynamicBlur>);
    post_effects::SetPostEffectFactory(post_effects::kTypeFilmGrain, &MakeEffect<EngineDD9::PPFilmGrain>);
    post_effects::SetPostEffectFactory(post_effects::kTypeColorsInversion,
                                       &MakeEffect<EngineDD9::PPColorsInversion>);
  }
} gRegisterFactories;

}  // namespace

// ---- Resources

bool EngineDD9::PPColorResources::ReleaseDeviceResources() {
  // Only the contents go; the record lives on in the instances that hold it. They find an empty
  // quad and skip drawing until they get new resources.
  quad.Free();
  declaration.Reset();
  vertexShader.Reset();
  pixelShader.Reset();
  return true;
}

// The override replaces the base version, so it has to call it for the quad, the declaration and
// the first shader pair.
bool EngineDD9::PPDynBlurResources::ReleaseDeviceResources() {
  finalVertexShader.Reset();
  finalPixelShader.Reset();
  return PPColorResources::ReleaseDeviceResources();
}

bool EngineDD9::PPFilmGrainResources::ReleaseDeviceResources() {
  quad.Free();
  declaration.Reset();
  vertexShader.Reset();
  colorShader.Reset();
  monoShader.Reset();
  noise.Reset();
  return true;
}

// ---- The three kinds on the simple quad

template <class RecordT>
bool EngineDD9::PPSimpleScript<RecordT>::CompileShaders(LazyLoadFile& sourceA, LazyLoadFile& sourceB,
                                                        bool createFlag) {
  this->SetQualityMask(255);
  if (createFlag) this->ResetParams();
  this->resources.Free();
  return this->InitResources(sourceA, sourceB, "VSPostProcess", PixelShaderName(), true);
}

template <class RecordT>
bool EngineDD9::PPSimpleScript<RecordT>::AttachResources(PPResourcesExt* shared, bool resetPars) {
  // A null argument leaves the present resources and parameters untouched.
  if (!shared) return false;
  this->resources = shared;
  if (resetPars) this->ResetParams();
  return true;
}

template <class RecordT>
bool EngineDD9::PPSimpleScript<RecordT>::AttachResourcesOf(PostProcess& builtIn, PPGaussianBlur*, bool resetPars) {
  auto* same = dynamic_cast<PPSimpleScript<RecordT>*>(&builtIn);
  // The cast alone would accept another kind built on the same record type. The exact type must
  // match, because the shared resources include the pixel shader of one particular kind.
  if (!same || typeid(*same) != typeid(*this)) return false;
  return AttachResources(same->resources, resetPars);
}

template <class RecordT>
void EngineDD9::PPSimpleScript<RecordT>::Do(bool toBackBuffer) {
  if (!this->enabled) return;
  // Read before the resource check, so a finished commit is completed even while the device
  // resources are missing.
  const RecordT p = this->interp.GetCurrentPars();
  if (!this->resources || !this->resources->quad) return;
  EngineDD9& e = this->engine_;
  CommonPass pass(e, *this, toBackBuffer);
  // Declared after the pass and therefore destroyed before it: c0 to c6 are back in place before
  // the scene is closed. A SetConstants that writes beyond c6 would need a wider range here.
  ScopedShaderConstants saved(e, true, 0, 7);
  SetConstants(p);
  pass.Draw(2);
}

template class EngineDD9::PPSimpleScript<RadBlurPar>;
template class EngineDD9::PPSimpleScript<ChromAberPar>;
template class EngineDD9::PPSimpleScript<ColorInversionPar>;

void EngineDD9::PPRadialBlur::SetConstants(const RadBlurPar& p) {
  float pX, pY;
  ProjectionScales(&pX, &pY);
  SetPS(engine_, 0, p.powerX, p.powerY, p.offsetX, p.offsetY);
  // The inverse scales are the tangents of the half view angles, and their ratio is the aspect.
  // With pX = 1 and pY = 1.778 the register holds 1, 0.5625 and 1.778. ProjectionScales never
  // returns zero, so the divisions need no guard.
  SetPS(engine_, 6, 1.0f / pX, 1.0f / pY, pY / pX, 0.0f);
}

// With the correction on, the horizontal power shrinks by the projection's aspect: pX = 1 and pY =
// 1.778 give k = 0.5625, so a powerX of 0.016 becomes 0.009. Without a camera both scales are 1
// and the flag changes nothing.
void EngineDD9::PPChromAber::Constants(const ChromAberPar& p, float pX, float pY, float c0[4]) {
  const float k = p.aspectCorrection ? pX / pY : 1.0f;
  c0[0] = p.powerX * k;
  c0[1] = p.powerY;
  c0[2] = 0.0f;
  c0[3] = 0.0f;
}

void EngineDD9::PPChromAber::SetConstants(const ChromAberPar& p) {
  float pX, pY, c0[4];
  ProjectionScales(&pX, &pY);
  Constants(p, pX, pY, c0);
  engine_.SetPixelShaderConstantsF(-1, 0, c0, 1);
}

void EngineDD9::PPColorsInversion::SetConstants(const ColorInversionPar& p) {
  SetPS(engine_, 0, p.invColor.r, p.invColor.g, p.invColor.b, 0.0f);
}

// ---- Colour corrections

bool EngineDD9::PPColors::CompileShaders(LazyLoadFile& sourceA, LazyLoadFile&, bool createFlag) {
  SetQualityMask(255);
  if (createFlag) ResetParams();
  resources.Free();
  // Built in a local reference and stored in the member only after every step has succeeded. A
  // failure on the way frees the partial record and leaves the effect without resources, which Do
  // treats as nothing to draw.
  Ref<PPColorResources> r = new PPColorResources;
  SimpleVertex v[4];
  // The half-texel offset is baked into the vertices from the present render size, so a new size
  // needs a new initialisation.
  ClipQuadVertices(engine_.GetWidth(), engine_.GetHeight(), true, v);
  if (!CreateQuad(engine_, v, 4, r->quad, r->declaration)) return false;
  if (!engine_.CreateVertexShaderByName(sourceA, "VsPpColors", r->vertexShader) ||
      !engine_.CreatePixelShaderByName(sourceA, "PsPpColors", r->pixelShader, false))
    return false;
  resources = r;
  return true;
}

bool EngineDD9::PPColors::AttachResourcesOf(PostProcess& builtIn, PPGaussianBlur*, bool resetPars) {
  auto* same = dynamic_cast<PPColors*>(&builtIn);
  // A built-in instance whose own initialisation failed has nothing to share, so attaching fails
  // too and this instance stays as it was.
  if (!same || !same->resources) return false;
  resources = same->resources;
  if (resetPars) ResetParams();
  return true;
}

void EngineDD9::PPColors::Prepare() {
  PrepareCommon();
  if (!resources) return;
  BindQuad(engine_, resources->quad.GetRef(), resources->declaration.Get(), resources->vertexShader.Get(),
           resources->pixelShader.Get());
}

bool EngineDD9::PPColors::ReleaseDeviceResources() {
  if (resources) resources->ReleaseDeviceResources();
  return true;
}

void EngineDD9::PPColors::Do(bool toBackBuffer) {
  if (!enabled) return;
  const ColorPar p = interp.GetCurrentPars();
  if (!resources || !resources->quad) return;
  EngineDD9& e = engine_;
  CommonPass pass(e, *this, toBackBuffer);
  // Covers the whole range c0 to c6, although c1 and c5 are not written by this pass.
  ScopedShaderConstants saved(e, true, 0, 7);
  float pX, pY;
  ProjectionScales(&pX, &pY);
  SetPS(e, 0, p.brightness, p.contrast, p.offset, 0.0f);
  SetPS(e, 2, p.lerpColor.r, p.lerpColor.g, p.lerpColor.b, p.lerpColor.a);
  SetPS(e, 3, p.colorizeColor.r, p.colorizeColor.g, p.colorizeColor.b, p.colorizeColor.a);
  SetPS(e, 4, p.rgbWeights.r, p.rgbWeights.g, p.rgbWeights.b, 0.0f);
  SetPS(e, 6, 1.0f / pX, 1.0f / pY, pY / pX, 0.0f);
  pass.Draw(resources->primitiveCount);
}

// ---- Wet distortion

bool EngineDD9::PPWetDistort::InitEffect(LazyLoadFile& sourceA, LazyLoadFile&, PPGaussianBlur* gaussianBlur,
                                         bool createFlag) {
  SetQualityMask(255);
  if (createFlag) ResetParams();
  resources.Free();
  // Stored before anything can fail. The blur object is passed in separately and is not part of
  // the shared resources, so attaching has to supply it as well.
  blur = gaussianBlur;
  Ref<PPWetDistortResources> r = new PPWetDistortResources;
  AutoArray<SimpleVertex> grid;
  grid.Resize(kWetGridVertices);
  WetDistortGrid(grid.Data());
  // 8200 vertices of 20 bytes, 164,000 bytes in all. Every initialisation makes a new grid with
  // new phases.
  if (!CreateQuad(engine_, grid.Data(), kWetGridVertices, r->quad, r->declaration)) return false;
  if (!engine_.CreateVertexShaderByName(sourceA, "VsPpWetDistort", r->vertexShader) ||
      !engine_.CreatePixelShaderByName(sourceA, "PsPpWetDistort", r->pixelShader, false))
    return false;
  resources = r;
  return true;
}

bool EngineDD9::PPWetDistort::AttachResourcesOf(PostProcess& builtIn, PPGaussianBlur* gaussianBlur, bool resetPars) {
  auto* same = dynamic_cast<PPWetDistort*>(&builtIn);
  if (!same || !same->resources) return false;
  resources = same->resources;
  blur = gaussianBlur;
  if (resetPars) ResetParams();
  return true;
}

void EngineDD9::PPWetDistort::Prepare() {
  PrepareCommon();
  if (!resources) return;
  BindQuad(engine_, resources->quad.GetRef(), resources->declaration.Get(), resources->vertexShader.Get(),
           resources->pixelShader.Get());
}

bool EngineDD9::PPWetDistort::ReleaseDeviceResources() {
  // The reference to the blur is dropped here, and only InitEffect or AttachResourcesOf sets it
  // again. The shared record, by contrast, is emptied but kept.
  blur.Free();
  if (resources) resources->ReleaseDeviceResources();
  return true;
}

void EngineDD9::PPWetDistort::Do(bool toBackBuffer) {
  if (!enabled) return;
  const WetDistortPar p = interp.GetCurrentPars();
  if (!resources || !resources->quad) return;
  EngineDD9& e = engine_;
  CommonPass pass(e, *this, toBackBuffer);
  ScopedShaderConstants savedVS(e, false, 0, 7);
  ScopedShaderConstants savedPS(e, true, 4, 1);
  // Without a blur object stage 1 gets no texture, and the pass is still drawn.
  ScopedTexture t1(e, 1, blur ? blur->Small() : nullptr);
  ScopedSampler s1(e, 1, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, e.SrgbInUse());
  float pX, pY;
  ProjectionScales(&pX, &pY);
  // Time goes in as seconds, so 2500 ms becomes 2.5. The wave parameters are vertex constants
  // because the random phases they work with are stored in the grid's vertices.
  SetVS(e, 0, static_cast<float>(now.Ms()) * 0.001f, p.blurriness, p.powerTop, p.powerBottom);
  SetVS(e, 1, p.waveSpeeds.x, p.waveSpeeds.y, p.waveSpeeds.z, p.waveSpeeds.w);
  SetVS(e, 2, p.waveAmps.x, p.waveAmps.y, p.waveAmps.z, p.waveAmps.w);
  SetVS(e, 3, p.phaseCoefs.x, p.phaseCoefs.y, p.phaseCoefs.z, p.phaseCoefs.w);
  SetVS(e, 6, 1.0f / pX, 1.0f / pY, pY / pX, 0.0f);
  SetPS(e, 4, 0.8f, 1.0f, 1.2f, 0.0f);
  pass.Draw(resources->primitiveCount);
}

// ---- Dynamic blur

bool EngineDD9::PPDynamicBlur::InitEffect(LazyLoadFile& sourceA, LazyLoadFile&, PPGaussianBlur* gaussianBlur,
                                          bool createFlag) {
  SetQualityMask(255);
  if (createFlag) ResetParams();
  resources.Free();
  blur = gaussianBlur;
  Ref<PPDynBlurResources> r = new PPDynBlurResources;
  SimpleVertex v[4];
  ClipQuadVertices(engine_.GetWidth(), engine_.GetHeight(), false, v);
  if (!CreateQuad(engine_, v, 4, r->quad, r->declaration)) return false;
  if (!engine_.CreateVertexShaderByName(sourceA, "VsPpDynamicBlur", r->vertexShader) ||
      !engine_.CreatePixelShaderByName(sourceA, "PsPpDynamicBlur", r->pixelShader, false) ||
      !engine_.CreateVertexShaderByName(sourceA, "VsPpDynamicBlurFinal", r->finalVertexShader) ||
      !engine_.CreatePixelShaderByName(sourceA, "PsPpDynamicBlurFinal", r->finalPixelShader, false))
    return false;
  resources = r;
  return true;
}

bool EngineDD9::PPDynamicBlur::AttachResourcesOf(PostProcess& builtIn, PPGaussianBlur* gaussianBlur,
                                                 bool resetPars) {
  auto* same = dynamic_cast<PPDynamicBlur*>(&builtIn);
  if (!same || !same->resources) return false;
  resources = same->resources;
  blur = gaussianBlur;
  if (resetPars) ResetParams();
  return true;
}

bool EngineDD9::PPDynamicBlur::ReleaseDeviceResources() {
  blur.Free();
  if (resources) resources->ReleaseDeviceResources();
  return true;
}

// Splits the blurriness at k = 1000 / width: up to k it only raises the mix, beyond it the mix
// stays at 1 and the excess e sets the step lengths. At 2000 x 1000, k is 0.5: a blurriness of
// 0.25 gives mix 0.5 and zero steps, while 1.5 gives mix 1, e = 1, s1 = 0.000407 and s2 =
// 0.000814.
EngineDD9::PPDynamicBlur::Pass EngineDD9::PPDynamicBlur::PassValues(float blurriness, int width, int height) {
  const float w = static_cast<float>(std::max(width, 1)), h = static_cast<float>(std::max(height, 1));
  const float k = 1000.0f / w;
  Pass p;
  p.mix = std::min(blurriness / k, 1.0f);
  // The steps are in the ratio 2 to 1, and a vector (2, 1) has length sqrt(5). The division makes
  // the pair (s2, s1) exactly 0.00091 * e long.
  const float a = 0.00091f / std::sqrt(5.0f);
  p.e = std::max(blurriness - k, 0.0f);
  p.s2 = 2.0f * a * p.e;
  p.s1 = a * p.e;
  p.aspect = w / h;
  return p;
}

void EngineDD9::PPDynamicBlur::Do(bool toBackBuffer) {
  // 1.
  if (!enabled || !resources || !resources->quad) return;
  EngineDD9& e = engine_;
  // Unlike in the other effects this comes after the resource check, so a finished commit waits as
  // long as the resources are missing.
  const float blurriness = interp.GetCurrentPars().blurriness;
  const bool opened = !e.IsSceneOpen();
  if (opened) e.BeginSceneRecorded();
  // This class does not override Prepare; the quad and the shader pairs are bound below, before
  // each stage, because the stages use different shaders.
  Prepare();
  // Both guards last until the function returns, across all the draws. The pixel range c2 to c7
  // holds the six weights.
  ScopedShaderConstants savedVS(e, false, 0, 9);
  ScopedShaderConstants savedPS(e, true, 2, 6);
  // 2-3.
  const int W = e.GetWidth(), H = e.GetHeight();
  const int qw = W / 4, qh = H / 4;
  const Pass v = PassValues(blurriness, W, H);
  const float fw = static_cast<float>(std::max(W, 1)), fh = static_cast<float>(std::max(H, 1));
  gpu::Texture* small = blur ? blur->Small() : nullptr;
  // 4. The two directional passes over the blurred frame.
  if (v.e > 0.0f && blur && small && blur->wide) {
    float weights[6];
    DynamicBlurWeights(weights);
    BindQuad(e, resources->quad.GetRef(), resources->declaration.Get(), resources->vertexShader.Get(),
             resources->pixelShader.Get());
    e.PushRenderTarget(blur->wide.Get(), blur->wideSurface.Get(), nullptr);
    // Direct3D 9 resets the viewport to the full target whenever the target changes, so this has
    // to follow the push.
    e.SetViewportRecorded(0, 0, static_cast<uint32_t>(qw), static_cast<uint32_t>(qh), 0.0f, 1.0f);
    {
      // These guards sit in a block of their own so that the states are restored before the
      // previous target is popped.
      ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
      ScopedRenderState srgbWrite(e, gpu::D3DRS_SRGBWRITEENABLE, e.SrgbInUse() ? 1u : 0u);
      ScopedTexture t0(e, 0, small);
      ScopedSampler s0(e, 0, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, e.SrgbInUse());
      SetVS(e, 0, v.mix, 1.0f, 1.0f, 0.0f);
      SetVS(e, 1, v.s2, v.aspect * v.s1, 2.0f / fw, 2.0f / fh);
      for (int i = 0; i < 6; ++i) SetPS(e, 2 + i, weights[i], 0.0f, 0.0f, 0.0f);
      e.DrawPrimitiveRecorded(gpu::D3DPT_TRIANGLESTRIP, 0, 2);
      // The first draw read the small texture and wrote the wide one; the second goes the other
      // way. The result lands in the small texture, replacing its contents, and the final mix
      // reads it from there.
      e.SetRenderTargetAndDepth(blur->smallSurface.Get(), small, nullptr, true);
      // Stage 0 still holds the texture that has just become the target, so it must be switched
      // before the draw. The guard t0 still restores the earlier binding at the end of the block.
      e.SetTextureCached(-1, 0, blur->wide.Get());
      SetVS(e, 0, v.mix, 0.25f, 0.249f, 0.0f);
      SetVS(e, 1, -v.s1, -0.25f * v.aspect * v.s2, 2.0f / fw, 0.5f / fh);
      e.DrawPrimitiveRecorded(gpu::D3DPT_TRIANGLESTRIP, 0, 2);
    }
    e.PopRenderTarget();
  }
  // 5. The final mix.
  BindQuad(e, resources->quad.GetRef(), resources->declaration.Get(), resources->finalVertexShader.Get(),
           resources->finalPixelShader.Get());
  {
    ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
    // Taken after the pop, when the frame's own target is current again, and before a possible
    // switch to the back buffer.
    ScopedTexture t0(e, 0, e.CopySceneToSpare());
    ScopedSampler s0(e, 0, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, e.SrgbInUse());
    if (toBackBuffer) e.SetBackBufferTarget();
    ScopedTexture t1(e, 1, small);
    ScopedSampler s1(e, 1, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, e.SrgbInUse());
    SetVS(e, 0, v.mix, v.aspect, 0.34f / fw, 0.34f / fh);
    // The step pair is zero when the directional passes were skipped. The offsets 1.36 / size
    // equal 0.34 of a texel in an image a quarter as wide and high, matching the 0.34 of a
    // full-size texel above.
    SetVS(e, 1, v.s2 / 2, v.s1 / 2, 1.36f / fw, 1.36f / fh);
    e.DrawPrimitiveRecorded(gpu::D3DPT_TRIANGLESTRIP, 0, static_cast<uint32_t>(resources->primitiveCount));
  }
  // The scene is closed before Finish here, while a CommonPass calls Finish first.
  if (opened) e.EndSceneRecorded();
  Finish();
}

// ---- Film grain

bool EngineDD9::PPFilmGrain::InitEffect(LazyLoadFile& sourceA, LazyLoadFile&, bool createFlag) {
  SetQualityMask(255);
  if (createFlag) ResetParams();
  resources.Free();
  gpu::Device* device = engine_.GetDevice();
  if (!device) return false;
  Ref<PPFilmGrainResources> r = new PPFilmGrainResources;
  SimpleVertex v[4];
  SimpleQuadVertices(engine_.GetWidth(), engine_.GetHeight(), v);
  if (!CreateQuad(engine_, v, 4, r->quad, r->declaration)) return false;
  if (!engine_.CreateVertexShaderByName(sourceA, "VSPostProcess", r->vertexShader) ||
      !engine_.CreatePixelShaderByName(sourceA, "PSPostProcessFilmGrainColor", r->colorShader, false) ||
      !engine_.CreatePixelShaderByName(sourceA, "PSPostProcessFilmGrainMono", r->monoShader, false))
    return false;
  // 128 x 128 with every level down to 1 x 1.
  constexpr int kLevels = 8;
  if (gpu::Failed(device->CreateTexture(128, 128, kLevels, 0, gpu::D3DFMT_X8R8G8B8, gpu::D3DPOOL_DEFAULT,
                                        r->noise.Out(), nullptr))) {
    ReportMessage("Error: Cannot create noise texture");
    return false;
  }
  // The texture must be filled before the resources are published below; if the upload fails, the
  // effect keeps none and draws nothing.
  if (!FillNoiseTexture(engine_, r->noise.Get(), kLevels, &FillGrainNoise)) return false;
  resources = r;
  return true;
}

bool EngineDD9::PPFilmGrain::AttachResources(PPFilmGrainResources* shared, bool resetPars) {
  if (!shared) return false;
  resources = shared;
  if (resetPars) ResetParams();
  return true;
}

bool EngineDD9::PPFilmGrain::AttachResourcesOf(PostProcess& builtIn, PPGaussianBlur*, bool resetPars) {
  auto* same = dynamic_cast<PPFilmGrain*>(&builtIn);
  // A null record from the built-in instance is refused inside AttachResources.
  return same && AttachResources(same->resources, resetPars);
}

void EngineDD9::PPFilmGrain::Prepare() {
  PrepareCommon();
  if (!resources) return;
  // No pixel shader is bound, since the choice between colour and monochrome depends on the record
  // and is made in Do.
  BindQuad(engine_, resources->quad.GetRef(), resources->declaration.Get(), resources->vertexShader.Get());
}

bool EngineDD9::PPFilmGrain::ReleaseDeviceResources() {
  if (resources) resources->ReleaseDeviceResources();
  return true;
}

void EngineDD9::PPFilmGrain::Do(bool toBackBuffer) {
  if (!enabled) return;
  const FilmGrainPar p = interp.GetCurrentPars();
  if (!resources || !resources->quad) return;
  EngineDD9& e = engine_;
  // A new texel offset every frame: 0 .. 127.
  RandomGenerator& random = PostEffectRandom();
  // Subtracting 0.5 before rounding to nearest picks the texel in which the scaled draw falls: 0.3
  // gives 38.4 - 0.5 = 37.9, hence 38. Plain rounding would give the first texel only half its
  // share.
  lastOffsetX = static_cast<int>(std::lrint(128.0f * random.RandomValue() - 0.5f));
  lastOffsetY = static_cast<int>(std::lrint(128.0f * random.RandomValue() - 0.5f));
  // The frame is read without sRGB conversion, and the noise sampler below has it switched off
  // too, so both reach the shader as stored.
  CommonPass pass(e, *this, toBackBuffer, false);
  // Must follow the construction of the pass, whose Prepare binds the other parts of the pipeline.
  e.SetPixelShaderCached(-1, (p.monochromatic ? resources->monoShader : resources->colorShader).Get());
  ScopedShaderConstants saved(e, true, 0, 3);
  ScopedTexture t1(e, 1, resources->noise.Get());
  ScopedSamplerState min1(e, 1, gpu::D3DSAMP_MINFILTER, gpu::D3DTEXF_LINEAR);
  ScopedSamplerState mag1(e, 1, gpu::D3DSAMP_MAGFILTER, gpu::D3DTEXF_LINEAR);
  ScopedSamplerState mip1(e, 1, gpu::D3DSAMP_MIPFILTER, gpu::D3DTEXF_LINEAR);
  // The coordinates run far beyond 1, so both directions have to wrap for the noise to repeat over
  // the frame.
  ScopedSamplerState u1(e, 1, gpu::D3DSAMP_ADDRESSU, gpu::D3DTADDRESS_WRAP);
  ScopedSamplerState v1(e, 1, gpu::D3DSAMP_ADDRESSV, gpu::D3DTADDRESS_WRAP);
  ScopedSamplerState srgb1(e, 1, gpu::D3DSAMP_SRGBTEXTURE, 0);
  // The number of noise tiles across the frame, one noise texel per pixel: 1920 x 1080 gives 15
  // and 8.4375. An x offset of 38 is sent as 38.5 / 128 * 15 = 4.51, the half aiming at the
  // texel's centre.
  const float sx = static_cast<float>(e.GetWidth()) / 128.0f, sy = static_cast<float>(e.GetHeight()) / 128.0f;
  SetPS(e, 0, sx, sy, (static_cast<float>(lastOffsetX) + 0.5f) / 128.0f * sx,
        (static_cast<float>(lastOffsetY) + 0.5f) / 128.0f * sy);
  // A grain size of 1 is sent as 0, the neutral value.
  SetPS(e, 1, p.intensity, p.sharpness, p.grainSize - 1.0f, 0.0f);
  // Sent as span and start: limits of 0.2 and 0.7 become 0.5 and 0.2.
  SetPS(e, 2, p.intensityX1 - p.intensityX0, p.intensityX0, 0.0f, 0.0f);
  pass.Draw(2);
}
