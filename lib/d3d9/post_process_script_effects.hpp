#pragma once

// The script-controlled post effects: radial blur, chromatic aberration, colour inversion,
// colour corrections, wet distortion, dynamic blur and film grain (post_process_script_effects.cpp)
// and the screen-space ambient occlusion (post_process_ssao.cpp), with the device resources
// that the built-in instance of each kind creates and every custom instance of the kind shares.
//
// The built-in instances are made and initialised by the chain build (post_process_chain.cpp):
// with the create flag they take their default parameters and start switched off; a rebuild
// after a device reset initialises the kept objects again with their parameters. Custom
// instances attach to the built-in instance's resources (AttachResourcesOf).
//
// Every pass draws the record the effect's interpolator gives now (GetCurrentPars, which
// completes a finished commit), so a disabled effect leaves a pending commit pending. Device
// thread only; the random draws (film-grain offsets, noise textures) come from
// PostEffectRandom, not from the simulation's generator, so drawing never changes a game's
// random sequence.

#include <cstdint>

#include "core/math/random_generator.hpp"
#include "d3d9/post_process_effects.hpp"
#include "d3d9/script_post_effect.hpp"

// The generator of the post effects' random draws (seeded once from the clock).
RandomGenerator& PostEffectRandom();

namespace post_process {

// The camera projection's x and y scales (1 / the field-of-view tangents); (1, 1) without a
// scene camera.
void ProjectionScales(float* pX, float* pY);

// The 20-byte vertices of the quads of the colour corrections (clip-space corners, half-texel
// offset of w x h in the coordinates) and of the dynamic blur (no offset).
void ClipQuadVertices(int w, int h, bool halfTexel, SimpleVertex out[4]);

// The wet distortion's grid: 80 x 50 cells as one strip of 8200 vertices (x, y and three
// random phases in -pi..pi drawn with CRand).
constexpr int kWetGridColumns = 80;
constexpr int kWetGridRows = 50;
constexpr int kWetGridVertices = kWetGridRows * 82 * 2;
constexpr int kWetGridPrimitives = kWetGridVertices - 2;
void WetDistortGrid(SimpleVertex* out);

// The six normalised weights of the dynamic blur's directional passes.
void DynamicBlurWeights(float out[6]);

// Fills `texture` (default pool) through a system-memory twin of the same size, format and
// levels; `fill` is called per level with the locked rows. Failures go to the report with the
// noise texture texts; false then.
bool FillNoiseTexture(EngineDD9& engine, platform::gpu::Texture* texture, int levels,
                      void (*fill)(uint8_t* bits, int pitch, int width, int height));

}  // namespace post_process

// ---- Resources

class EngineDD9::PPColorResources : public EngineDD9::PPResources {
public:
  bool ReleaseDeviceResources() override;

  Ref<DeferredVertexBuffer> quad;
  platform::gpu::ComRef<platform::gpu::VertexDeclaration> declaration;
  platform::gpu::ComRef<platform::gpu::VertexShader> vertexShader;
  platform::gpu::ComRef<platform::gpu::PixelShader> pixelShader;
  int primitiveCount = 2;
};

class EngineDD9::PPWetDistortResources : public EngineDD9::PPColorResources {
public:
  PPWetDistortResources() { primitiveCount = post_process::kWetGridPrimitives; }
};

class EngineDD9::PPDynBlurResources : public EngineDD9::PPColorResources {
public:
  bool ReleaseDeviceResources() override;

  platform::gpu::ComRef<platform::gpu::VertexShader> finalVertexShader;
  platform::gpu::ComRef<platform::gpu::PixelShader> finalPixelShader;
};

class EngineDD9::PPFilmGrainResources : public EngineDD9::PPResources {
public:
  bool ReleaseDeviceResources() override;

  Ref<DeferredVertexBuffer> quad;
  platform::gpu::ComRef<platform::gpu::VertexDeclaration> declaration;
  platform::gpu::ComRef<platform::gpu::VertexShader> vertexShader;
  platform::gpu::ComRef<platform::gpu::PixelShader> colorShader;
  platform::gpu::ComRef<platform::gpu::PixelShader> monoShader;
  platform::gpu::ComRef<platform::gpu::Texture> noise;
  int noiseWidth = 128, noiseHeight = 128;
  float texelWidth = 1.0f / 128, texelHeight = 1.0f / 128;
};

class EngineDD9::PPSSAOResources : public EngineDD9::PPResources {
public:
  bool ReleaseDeviceResources() override;
  // The three targets only (a change of the resolution flags).
  void ReleaseTargets();

  int noiseWidth = 128, noiseHeight = 128;
  int occlusionWidth = 0, occlusionHeight = 0, blurWidth = 0, blurHeight = 0;
  Ref<DeferredVertexBuffer> quad;
  platform::gpu::ComRef<platform::gpu::VertexDeclaration> declaration;
  platform::gpu::ComRef<platform::gpu::Texture> noiseTexture;
  platform::gpu::ComRef<platform::gpu::VertexShader> vsSSAO, vsDown;
  platform::gpu::ComRef<platform::gpu::PixelShader> psSSAO, psBlurHorz, psBlurVert, psBlurHorzDepth, psBlurVertDepth,
      psFinal, psDebug, psDown;
  platform::gpu::ComRef<platform::gpu::Texture> occlusionTexture, blurTexture, downTexture;
  platform::gpu::ComRef<platform::gpu::Surface> occlusionSurface, blurSurface, downSurface;
};

// ---- Effects sharing the simple quad (PPResourcesExt)

// The built-in instance's initialisation of the three simple kinds: new resources with
// "VSPostProcess" and the kind's pixel shader (full precision); with createFlag the default
// parameters, switched off.
template <class RecordT>
class EngineDD9::PPSimpleScript : public ScriptPostEffect<EngineDD9::PPSimpleExt, RecordT> {
public:
  using ScriptPostEffect<EngineDD9::PPSimpleExt, RecordT>::ScriptPostEffect;
  bool CompileShaders(LazyLoadFile& sourceA, LazyLoadFile& sourceB, bool createFlag);
  bool AttachResourcesOf(PostProcess& builtIn, PPGaussianBlur* blur, bool resetPars) override;
  bool AttachResources(PPResourcesExt* shared, bool resetPars);
  void Do(bool toBackBuffer) override;

protected:
  virtual const char* PixelShaderName() const = 0;
  // The pass's constants for the current record (pixel-shader c0 .. c6).
  virtual void SetConstants(const RecordT& p) = 0;
};

class EngineDD9::PPRadialBlur : public EngineDD9::PPSimpleScript<RadBlurPar> {
public:
  using PPSimpleScript::PPSimpleScript;

protected:
  const char* PixelShaderName() const override { return "PsPpRadialBlur"; }
  void SetConstants(const RadBlurPar& p) override;
};

class EngineDD9::PPChromAber : public EngineDD9::PPSimpleScript<ChromAberPar> {
public:
  using PPSimpleScript::PPSimpleScript;
  // c0 for a record and the projection scales.
  static void Constants(const ChromAberPar& p, float pX, float pY, float c0[4]);

protected:
  const char* PixelShaderName() const override { return "PsPpChromAber"; }
  void SetConstants(const ChromAberPar& p) override;
};

class EngineDD9::PPColorsInversion : public EngineDD9::PPSimpleScript<ColorInversionPar> {
public:
  using PPSimpleScript::PPSimpleScript;

protected:
  const char* PixelShaderName() const override { return "PsPpClrInversion"; }
  void SetConstants(const ColorInversionPar& p) override;
};

// ---- Colour corrections

class EngineDD9::PPColors : public ScriptPostEffect<EngineDD9::PostProcess, ColorPar> {
public:
  using ScriptPostEffect::ScriptPostEffect;
  bool CompileShaders(LazyLoadFile& sourceA, LazyLoadFile& sourceB, bool createFlag);
  bool AttachResourcesOf(PostProcess& builtIn, PPGaussianBlur* blur, bool resetPars) override;
  void Prepare() override;
  void Do(bool toBackBuffer) override;
  bool ReleaseDeviceResources() override;

  Ref<PPColorResources> resources;
};

// ---- Wet distortion: the frame and its blurred copy, displaced by waves over a grid.

class EngineDD9::PPWetDistort : public ScriptPostEffect<EngineDD9::PostProcess, WetDistortPar> {
public:
  using ScriptPostEffect::ScriptPostEffect;
  bool InitEffect(LazyLoadFile& sourceA, LazyLoadFile& sourceB, PPGaussianBlur* gaussianBlur, bool createFlag);
  bool AttachResourcesOf(PostProcess& builtIn, PPGaussianBlur* blur, bool resetPars) override;
  void Prepare() override;
  void Do(bool toBackBuffer) override;
  bool ReleaseDeviceResources() override;

  Ref<PPWetDistortResources> resources;
  Ref<PPGaussianBlur> blur;
};

// ---- Dynamic blur: a fade to the blurred frame, beyond 1000 / width blurred further by two
// directional passes at a quarter of the size.

class EngineDD9::PPDynamicBlur : public ScriptPostEffect<EngineDD9::PostProcess, DynamicBlurPar> {
public:
  using ScriptPostEffect::ScriptPostEffect;
  bool InitEffect(LazyLoadFile& sourceA, LazyLoadFile& sourceB, PPGaussianBlur* gaussianBlur, bool createFlag);
  bool AttachResourcesOf(PostProcess& builtIn, PPGaussianBlur* blur, bool resetPars) override;
  void Do(bool toBackBuffer) override;
  bool ReleaseDeviceResources() override;

  // The pass values for a blurriness and a render size.
  struct Pass {
    float mix, s1, s2, aspect, e;
  };
  static Pass PassValues(float blurriness, int width, int height);

  Ref<PPDynBlurResources> resources;
  Ref<PPGaussianBlur> blur;
};

// ---- Film grain

class EngineDD9::PPFilmGrain : public ScriptPostEffect<EngineDD9::PostProcess, FilmGrainPar> {
public:
  using ScriptPostEffect::ScriptPostEffect;
  bool InitEffect(LazyLoadFile& sourceA, LazyLoadFile& sourceB, bool createFlag);
  // Another instance's resources (the night-vision grain shares the built-in one's).
  bool AttachResources(PPFilmGrainResources* shared, bool resetPars);
  bool AttachResourcesOf(PostProcess& builtIn, PPGaussianBlur* blur, bool resetPars) override;
  void Prepare() override;
  void Do(bool toBackBuffer) override;
  bool ReleaseDeviceResources() override;

  // The noise texel offsets of the last pass (drawn anew every frame).
  int lastOffsetX = 0, lastOffsetY = 0;
  Ref<PPFilmGrainResources> resources;
};

// ---- Screen-space ambient occlusion: drawn by the ambient occlusion pass after the scene
// (DrawAmbientOcclusion), not by the chain run.

class EngineDD9::PPSSAO : public ScriptPostEffect<EngineDD9::PostProcess, SSAOPar> {
public:
  using ScriptPostEffect::ScriptPostEffect;
  // The chain build's initialisation (sourceB unused).
  bool CreateResources(LazyLoadFile& sourceA, LazyLoadFile& sourceB, bool createFlag);
  // (Re)creates the targets of `resources` for the flags; stores the sizes and the flags.
  bool CreateTargets(platform::gpu::Device* device, PPSSAOResources& resources, bool half, bool blurHalf);
  // A negative first number toggles the occlusion-only display and sets nothing.
  int SetParams(const float* values, int count) override;
  // Only the quad, its declaration and the occlusion vertex shader.
  void Prepare() override;
  void Do(bool toBackBuffer) override {}
  bool ReleaseDeviceResources() override;
  // The preset of a post-effect quality (3, 4 or 5; false for the others, which keep the
  // parameters).
  static bool QualityPreset(int quality, SSAOPar& out);

  Ref<PPSSAOResources> resources;
  // The record the pass draws, taken once per frame.
  SSAOPar current;
  bool halfres = false, blurhalfres = false;
  // The pass shows the occlusion instead of multiplying the scene by it.
  bool showOcclusion = false;
};
