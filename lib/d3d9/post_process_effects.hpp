#pragma once

// The effects of the post-process chain and the chain's members:
// - HDR measurement and tone mapping (post_process_hdr.cpp): PPGlow, PPBloom, PPDecimate,
//   PPFlareIntensity and the final copy PPFinal;
// - blur and rescale (post_process_blur.cpp): PPGaussianBlur, PPRescaleBicubic, PPRotBlur,
//   PPDOF and PPDistanceDOF;
// - thermal and shadow-mask passes (post_process_passes.cpp): PPFinalThermal, PPSSSM,
//   PPSSSMStencil;
// - rain (post_process_rain.cpp): PPRain3D;
// - edge smoothing (post_process_fxaa.cpp): PPFXAA.
// The chain that builds, runs and releases them is post_process_chain.cpp.

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/math/matrix3.hpp"
#include "d3d9/post_effect_handles.hpp"
#include "d3d9/post_process.hpp"
#include "d3d9/special_effects.hpp"

// ---- Final copy into the back buffer.
class EngineDD9::PPFinal : public EngineDD9::PostProcessCustomEdge {
public:
  using PostProcessCustomEdge::PostProcessCustomEdge;
  bool Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) override;
  void Do(bool toBackBuffer) override { CopyToBackBuffer(toBackBuffer, true); }
  bool ReleaseDeviceResources() override;
  // The bound target into the back buffer (scaled when the render size differs); a plain copy
  // reads without sRGB decoding.
  void CopyToBackBuffer(bool toBackBuffer, bool plainCopy);

  platform::gpu::ComRef<platform::gpu::PixelShader> copyShader;
};

// ---- Gaussian blur into a quarter-size copy.
class EngineDD9::PPGaussianBlur : public EngineDD9::PostProcessCustomEdge {
public:
  using PostProcessCustomEdge::PostProcessCustomEdge;
  bool Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) override;
  void Do(bool toBackBuffer) override;
  bool ReleaseDeviceResources() override;
  // Blurs `texture` in place of the frame.
  void BlurTexture(bool toBackBuffer, platform::gpu::Texture* texture);
  platform::gpu::Texture* Small() const { return small.Get(); }

  platform::gpu::ComRef<platform::gpu::PixelShader> blurH, blurV;
  platform::gpu::ComRef<platform::gpu::Texture> wide;
  platform::gpu::ComRef<platform::gpu::Surface> wideSurface;
  platform::gpu::ComRef<platform::gpu::Texture> small;
  platform::gpu::ComRef<platform::gpu::Surface> smallSurface;
  int wideWidth = 0, wideHeight = 0, smallWidth = 0, smallHeight = 0;
  platform::gpu::Texture* sourceOverride = nullptr;
};

// ---- Cubic B-spline upscale into the back buffer.
class EngineDD9::PPRescaleBicubic : public EngineDD9::PPSimple {
public:
  using PPSimple::PPSimple;
  bool Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) override;
  void Do(bool toBackBuffer) override;
  bool ReleaseDeviceResources() override;
  // The four values (h1, h0, g1, g0) for a = i / 127.
  static void Weights(int i, float out[4]);

  platform::gpu::ComRef<platform::gpu::Texture> weights;
};

// ---- Blur along the camera's turn since the last frame.
class EngineDD9::PPRotBlur : public EngineDD9::PostProcess {
public:
  using PostProcess::PostProcess;
  bool Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) override;
  void Do(bool toBackBuffer) override;
  bool IsEnabled() override { return enabled; }
  void SetEnabled(bool on) override { enabled = on; }
  bool ReleaseDeviceResources() override;
  // The turn to blur: R unchanged, or the rotation about R's axis limited to maxAngle and, for
  // frames of 1/30 s or longer, scaled to a 30-Hz frame. False when the turn is a cut (no blur).
  bool TurnToBlur(const Matrix3& r, float dt, Matrix3& turn) const;
  // The grid's 358 vertices for a render size of w x h (five floats each).
  static void GridVertices(int w, int h, float* out);

  Ref<DeferredVertexBuffer> grid;
  platform::gpu::ComRef<platform::gpu::VertexDeclaration> declaration;
  platform::gpu::ComRef<platform::gpu::VertexShader> vertexShader;
  platform::gpu::ComRef<platform::gpu::PixelShader> pixelShader;
  bool enabled = false;
  float angleLimit = 0.99985f;
  float strength = 0.015f;
  float edge = 0.87f;
  float maxAngle = 0.17453294f;
  int vertexCount = 358;
  int primitiveCount = 356;
  Matrix3 previousOrientation = M3Identity;
  uint32_t previousTime = 0;
};

// ---- Depth of field: the sharp frame blended with the blurred copy by depth.
class EngineDD9::PPDOF : public EngineDD9::PPSimple {
public:
  using PPSimple::PPSimple;
  bool Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) override { return InitWithBlur(sourceA, sourceB, nullptr); }
  bool InitWithBlur(LazyLoadFile& sourceA, LazyLoadFile& sourceB, PPGaussianBlur* blur);
  void Do(bool toBackBuffer) override;
  // c0 and c1 of the pass for the projection's horizontal scale p0 and the engine's values.
  void PassConstants(float p0, float c0[4], float c1[4]) const;

  Ref<PPGaussianBlur> blur;
  bool distanceMode = false;
};

class EngineDD9::PPDistanceDOF : public EngineDD9::PPDOF {
public:
  explicit PPDistanceDOF(EngineDD9& engine) : PPDOF(engine) { distanceMode = true; }
};

// ---- The luminance chain with its occlusion-query histogram (thermal window).
class EngineDD9::PPDecimate : public EngineDD9::PostProcess {
public:
  using PostProcess::PostProcess;
  ~PPDecimate() override;
  bool Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) override;
  void Do(bool toBackBuffer) override;
  bool ReleaseDeviceResources() override;

  struct Level {
    platform::gpu::ComRef<platform::gpu::Texture> texture;
    platform::gpu::ComRef<platform::gpu::Surface> surface;
    int width = 0, height = 0;
  };
  Level levels[16];
  int levelCount = 0;
  platform::gpu::ComRef<platform::gpu::Texture> measure;
  platform::gpu::ComRef<platform::gpu::Surface> measureSurface;
  platform::gpu::ComRef<platform::gpu::Surface> measureDepth;
  Ref<DeferredVertexBuffer> quad;
  platform::gpu::ComRef<platform::gpu::VertexDeclaration> declaration;
  platform::gpu::ComRef<platform::gpu::VertexShader> vertexShader;
  platform::gpu::ComRef<platform::gpu::PixelShader> downThermal, downAvg, query;
  platform::gpu::ComRef<platform::gpu::Query> queries[4][16];
  int writeIndex = 0, readIndex = 0, readQuery = 0, outstanding = 0;
  int pendingCounts[16] = {};
  float histogram[16];
  int counts[16];
};

// ---- HDR measurement, eye adaptation and tone mapping.
class EngineDD9::PPGlow : public EngineDD9::PostProcess {
public:
  using PostProcess::PostProcess;
  bool Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) override { return InitWithBlur(sourceA, sourceB, nullptr); }
  bool InitWithBlur(LazyLoadFile& sourceA, LazyLoadFile& sourceB, PPGaussianBlur* blur);
  int SetParams(const float* values, int count) override;
  void Do(bool toBackBuffer) override;
  bool ReleaseDeviceResources() override;
  platform::gpu::Texture* CurrentAperture() const { return aperture[apertureIndex].Get(); }
  platform::gpu::Texture* LastLevel() const { return levelCount > 0 ? levels[levelCount - 1].texture.Get() : nullptr; }

  // The luminance levels of a render size: the quarter levels, then (with halves) the halved
  // ones down to 1 x 1. Answers the number of levels (at most 16).
  static int LevelSizes(int renderWidth, int renderHeight, bool halves, int sizes[16][2], int* quarterCount);
  // The eye adaptation's step factors for a time step and the previous accommodation.
  static void AdaptationSteps(float t, float previousAccommodation, float* down, float* up);
  // The midpoint luminance of a query result (16 pass flags over 16 thresholds).
  static float MidpointLuminance(const float pass[16], const float thresholds[16]);
  // The night blend n and the colour weights of the composite for an accommodation.
  static float NightBlend(float accommodation);

  struct Level {
    platform::gpu::ComRef<platform::gpu::Texture> texture;
    platform::gpu::ComRef<platform::gpu::Surface> surface;
    int width = 0, height = 0;
  };
  Ref<PPGaussianBlur> blur;
  Level levels[16];
  int quarterLevelCount = 0;
  int levelCount = 0;
  platform::gpu::ComRef<platform::gpu::Texture> aperture[2];
  platform::gpu::ComRef<platform::gpu::Surface> apertureSurface[2];
  int apertureIndex = 0;
  platform::gpu::ComRef<platform::gpu::Texture> histogramSampling;
  platform::gpu::ComRef<platform::gpu::Texture> queryTarget;
  platform::gpu::ComRef<platform::gpu::Surface> queryTargetSurface;
  platform::gpu::ComRef<platform::gpu::Surface> queryDepth;
  Ref<DeferredVertexBuffer> quad;
  platform::gpu::ComRef<platform::gpu::VertexDeclaration> declaration;
  platform::gpu::ComRef<platform::gpu::VertexShader> vertexShader;
  // In the order of the shader names (down-sampling, aperture, query, composites).
  platform::gpu::ComRef<platform::gpu::PixelShader> shaders[8];
  platform::gpu::ComRef<platform::gpu::PixelShader> assumedDirect;
  struct QueryRecord {
    platform::gpu::ComRef<platform::gpu::Query> query;
    float thresholds[16] = {};
    float accommodation = 1.0f;
  };
  QueryRecord queryRing[8];
  int writeIndex = 0, readIndex = 0, outstanding = 0;
  float lastPass[16];
  float lastThresholds[16] = {};
  float lastAccommodation = 1.0f;
  float params[3] = {0.0f, 0.0003f, 4.0f};

  static const float kThresholds[16];
};

// ---- Bloom at half and eighth size.
class EngineDD9::PPBloom : public EngineDD9::PostProcess {
public:
  using PostProcess::PostProcess;
  bool Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) override;
  int SetParams(const float* values, int count) override;
  void Do(bool combine) override;
  bool ReleaseDeviceResources() override;
  void RenderBloom(bool combine, platform::gpu::Texture* source);
  // The normalised nine-tap kernel.
  static void Kernel(float weights[9]);

  Ref<DeferredVertexBuffer> quad;
  platform::gpu::ComRef<platform::gpu::VertexDeclaration> declaration;
  platform::gpu::ComRef<platform::gpu::VertexShader> vertexShader;
  platform::gpu::ComRef<platform::gpu::PixelShader> gaussBlur, down2, down4, combineShader;
  platform::gpu::ComRef<platform::gpu::Texture> half, eighthA, eighthB;
  platform::gpu::ComRef<platform::gpu::Surface> halfSurface, eighthASurface, eighthBSurface;
  float p0 = 0.0f, p1 = 0.25f, p2 = 0.8f;
};

// ---- The flare visibility probe: the sun's rectangle reduced to one texel.
class EngineDD9::PPFlareIntensity : public EngineDD9::PostProcess {
public:
  using PostProcess::PostProcess;
  bool Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) override;
  bool ReleaseDeviceResources() override;
  void Measure(int x, int y, int width, int height);

  platform::gpu::ComRef<platform::gpu::Texture> targets[4];
  platform::gpu::ComRef<platform::gpu::Surface> surfaces[4];
};

// ---- The thermal final pass: temperatures through the palette with an automatic window.
class EngineDD9::PPFinalThermal : public EngineDD9::PPSimple {
public:
  using PPSimple::PPSimple;
  bool Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) override;
  int SetParams(const float* values, int count) override;
  void Do(bool toBackBuffer) override;
  bool ReleaseDeviceResources() override;
  // The centre after one step towards the highest histogram bin with more than 100 pixels.
  static float AdjustedCentre(const int counts[16], float centre, float timeStep);
  // The displayed temperature range around the background temperature.
  static void Window(float background, float centre, float* lo, float* hi);

  platform::gpu::ComRef<platform::gpu::PixelShader> thermalShader;
  Ref<PPDecimate> decimate;
  Ref<PPGaussianBlur> blur;
  platform::gpu::ComRef<platform::gpu::Texture> thermalTarget;
  platform::gpu::ComRef<platform::gpu::Surface> thermalTargetSurface;
  float timeStep = 0.0f;

private:
  static void SurfaceSizeViewport(EngineDD9& e, platform::gpu::Surface* surface);
};

// ---- The full-screen passes of the screen-space shadow mask.
class EngineDD9::PPSSSM : public EngineDD9::PPSimple {
public:
  using PPSimple::PPSimple;
  bool Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) override;
  // The vendor shader for the hardware-comparison technique, else the default one.
  void Prepare() override;
  // The mask from the shadow map for the view's slice p1..p2 (cleared to lit first with
  // `clear`).
  void RunMask(float p1, float p2, bool clear);
  bool ReleaseDeviceResources() override;

  platform::gpu::ComRef<platform::gpu::PixelShader> nVidiaShader;
};

class EngineDD9::PPSSSMStencil : public EngineDD9::PPSimple {
public:
  using PPSimple::PPSimple;
  bool Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) override;
  // With `clear` the mask is cleared to lit first.
  void Do(bool clear) override;
};

// ---- Rain around the camera.
class EngineDD9::PPRain3DResources : public EngineDD9::PPResourcesExt {
public:
  bool ReleaseDeviceResources() override;
  // The texture the rain draws with (the engine's SetRainTexture).
  Ref<Texture> rainTexture;
};

class EngineDD9::PPRain3D : public EngineDD9::PPSimpleExt {
public:
  using PPSimpleExt::PPSimpleExt;
  bool Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) override;
  // values[0]: the density.
  int SetParams(const float* values, int count) override;
  // The common state, then the layers (with their own vertex size: the stream cache keeps a
  // bound buffer whatever stride it is asked for again) and the rain's declaration and shaders.
  void Prepare() override;
  void Do(bool toBackBuffer) override;
  // Every frame before the frame's snapshot: the texture's readiness and the cover above the
  // camera.
  void Update(float timeStep);
  // No rain until density and texture are set again.
  bool Reset();
  PPRain3DResources* RainResources() const;

  struct RainVertex {
    float x, y, z;
    float s, t, weight;
  };
  static constexpr int kLayerVertices = 72;
  static void LayerVertices(RainVertex out[kLayerVertices]);
  // The effect's density of the engine's rain density d.
  static float DensityOf(float d);
  // The light factor k of the layers' opacity.
  static float LightFactor(float sunLuminance, float ambientLuminance, float aperture, bool nightVision);
  // One step of the cover towards the measured one (factor 10 per second).
  static float NextCover(float cover, float target, float timeStep);
  // Half the diagonal of the object's box, at most its radius.
  static float CoverOf(const Object& object);
  static const float kRainTable[2][4];

  bool visible = false;
  float density = 0.0f;
  float cover = 0.0f;
  float coverTarget = 0.0f;
  // The bounding height of the camera's own object when the cover test met it (else 0).
  float cameraObjectHeight = 0.0f;
};

// ---- Edge smoothing of the finished frame, with an optional sharpen pass.
class EngineDD9::PPFXAA : public EngineDD9::PostProcess {
public:
  using PostProcess::PostProcess;
  bool Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) override;
  void Prepare() override;
  void Do(bool toBackBuffer) override;
  // A preset is selected.
  bool IsEnabled() override { return static_cast<bool>(fxaaShader); }
  bool ReleaseDeviceResources() override;
  // Level 0 or less: off; 1 .. 17 the presets (larger levels the last). A negative sharpness
  // keeps the amount in force.
  void SelectLevels(int fxaaLevel, int sharpness);

  static const char* const kPresets[17];
  static const float kSharpenAmounts[7];

  Ref<DeferredVertexBuffer> quad;
  platform::gpu::ComRef<platform::gpu::VertexDeclaration> declaration;
  platform::gpu::ComRef<platform::gpu::VertexShader> vertexShader;
  std::vector<platform::gpu::ComRef<platform::gpu::PixelShader>> variants;
  platform::gpu::ComRef<platform::gpu::PixelShader> fxaaShader;
  platform::gpu::ComRef<platform::gpu::PixelShader> sharpenShader;
  float sharpenAmount = 0.0f;
};

// ---- The chain's members, the frame's snapshot and the run list.
struct EngineDD9::PostProcessChain {
  Ref<PPFinal> ppFinal;
  Ref<PPRescaleBicubic> ppRescaleBicubic;
  Ref<PPGaussianBlur> ppGaussianBlur;
  Ref<PPBloom> ppBloom;
  Ref<PPRain3D> ppRain3D;
  Ref<PPSSSM> ppSSSM;
  Ref<PPSSSMStencil> ppSSSMStencil;
  Ref<PPDOF> ppDOF;
  Ref<PPDOF> ppDistanceDOF;
  Ref<PostProcess> ppFilmGrain;
  Ref<PostProcess> ppSSAO;
  Ref<PPFinalThermal> ppFinalThermal;
  Ref<PPGlow> ppGlow;
  Ref<PPFlareIntensity> ppFlareIntensity;
  Ref<PPRotBlur> ppRotBlur;
  Ref<PPFXAA> ppFXAA;
  // The script-controlled effects (kept across a device reset with their parameters).
  Ref<PostProcess> ppRadialBlur;
  Ref<PostProcess> ppColors;
  Ref<PostProcess> ppChromAber;
  Ref<PostProcess> ppWetDistort;
  Ref<PostProcess> ppDynamicBlur;
  Ref<PostProcess> ppColorsInversion;
  Ref<PostProcess> ppNightVisionGrain;

  // Custom effects created by scripts (post_effect_handles.hpp), in creation order, and the
  // copy the frame runs with.
  using Handle = PostProcessHndl;
  AutoArray<Handle> handles;
  AutoArray<Handle> frameHandles;
  // The hit, movement and tired special effects (special_effects.hpp). Declared after the handle
  // lists: a special effect going away destroys its handles, so the lists must outlive it.
  Ref<ISpecialEffect> hitEffect;
  Ref<ISpecialEffect> movementEffect;
  Ref<ISpecialEffect> tiredEffect;

  // The frame's snapshot (End3D).
  struct Snapshot {
    float accommodation = 1.0f;
    bool apertureFixed = false;
    bool nightVision = false;
    float nightFactor = 0.0f;
    uint8_t runMask = 0xFF;
    bool qualityAboveZero = true;
    float dofFocus = 0.01f;
    float dofBlur = 0.0f;
    bool dofDistanceMode = false;
    bool thermal = false;
  } frame;

  // The adaptation state.
  float previousAccommodation = -1.0f;
  float measuredLuminance = -1.0f;
  // The exposure (accommodation times aperture) the measured luminance stands for: what the
  // world takes as the measured eye accommodation; -1 while nothing is measured.
  float measuredAccommodation = -1.0f;
  bool bloomActive = true;

  // The adaptation state as the main thread reads it. The thread that runs the chain (the
  // render thread when the frame after the scene is recorded) works on the fields above and
  // publishes them here whole when the glow's run ends or the state is reset, so that a reader
  // gets the values of the last finished run, never those of a run under way.
  struct Measured {
    float luminance = -1.0f;
    float accommodation = -1.0f;
    // The aperture exists (a run finished since the last reset) and its newer texel's index.
    bool apertureValid = false;
    int apertureIndex = 0;
  };
  void PublishMeasured();
  Measured ReadMeasured() const {
    std::lock_guard<std::mutex> lock(measuredLock_);
    return published_;
  }

private:
  mutable std::mutex measuredLock_;
  Measured published_;

public:

  // What the last run did (its order of calls), for diagnostics.
  AutoArray<const char*> lastRun;
};
