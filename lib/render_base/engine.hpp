#pragma once

// Engine: the abstract renderer through which everything draws, measures the screen, changes
// video settings and reads frame timing. Exactly one exists (TheEngine): the device engine of
// the game or the no-device engine (EngineDummy) of the dedicated server and of tool runs.
//
// Operations come in families (frame statistics, device state, frame control, video settings,
// model sections, thermal imaging, 2-D drawing, contexts, post effects, screen geometry, command
// buffers, screen polygons). An operation declared "= 0" has no base body: every engine gives
// one. All others have the base default written here, which the device engine may replace. The
// model-drawing operations further down are those the model and entity drawing code calls.
//
// Draw contexts: -1 is the immediate context, 0 and up the worker contexts that record command
// buffers for the scene's drawing jobs; per-context operations keep their state per context.
//
// Main thread only, except the worker contexts during the scene's drawing jobs.

#include <cstdint>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/color.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/point2.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "render_base/font.hpp"
#include "render_base/main_thread_task.hpp"
#include "render_base/mip_info.hpp"
#include "render_base/sprite_frame.hpp"

class AbstractTextBank;
class AnimationContext;
class FaceData;
class FpsGraph;
class FontWithSize;
class IDiagGraph;
class LODShape;
class MainThreadTask;
class ParamArchive;
class ParamClass;
class VideoBuffer;
struct Plane;
class LightList;
class Object;
class Shape;
class TexMaterial;
class Texture;
class TLVertexTable;
struct MaterialLighting;
struct ShapeSection;
struct ValueNameEntry;

// One instance of an instanced level draw: its transform, constant colour, drawing distance
// (squared) and the object it draws.
struct ObjectInstanceInfo {
  Matrix4P transform;
  Color color{1.0f, 1.0f, 1.0f, 0.5f};
  float light = 1.0f;  // the lighting factor at the instance (the shadow over it)
  float distance2 = 0.0f;
  Object* object = nullptr;
};

// Drawing recorded into a buffer for a later submission (the landscape's drawing step): the
// engine's command words, in order.
class DrawCommandBuffer {
public:
  void Add(uint32_t word) { words_.push_back(word); }
  void Clear() { words_.clear(); }
  int Size() const { return static_cast<int>(words_.size()); }
  const uint32_t* Data() const { return words_.data(); }

private:
  std::vector<uint32_t> words_;
};

// A corner of a polygon drawn flat on the screen: pixels, depth 0..1, texture coordinates.
struct PolyVertex2D {
  float x = 0.0f, y = 0.0f, z = 0.5f;
  float u = 0.0f, v = 0.0f;
};

// ---- Shared parameter shapes

// A rectangle {x, y, w, h} and a corner rectangle {x1, y1, x2, y2}.
struct Rect2D {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};
struct Corners2D {
  float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
};
// A line from (x1, y1) to (x2, y2).
using Line2D = Corners2D;

// The flags of an ordinary textured 2-D quad; mode 2 of the 2-D and text drawing adds the
// second value.
inline constexpr int Draw2DFlagsDefault = 0x8C108;
inline constexpr int Draw2DFlagMode2 = 0x10000000;

// Short 2-D draw parameters: corner colours, flags, texture and level, texture rectangle.
struct Draw2DParams {
  PackedColor colorTL{0xFFFFFFFFu}, colorTR{0xFFFFFFFFu}, colorBL{0xFFFFFFFFu}, colorBR{0xFFFFFFFFu};
  int flags = Draw2DFlagsDefault;
  Texture* texture = nullptr;
  int mipLevel = 0;
  float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
  void SetColor(PackedColor color) { colorTL = colorTR = colorBL = colorBR = color; }
};

// Full 2-D draw parameters: texture coordinates per corner.
struct Draw2DParamsExt {
  PackedColor colorTL{0xFFFFFFFFu}, colorTR{0xFFFFFFFFu}, colorBL{0xFFFFFFFFu}, colorBR{0xFFFFFFFFu};
  int flags = Draw2DFlagsDefault;
  Texture* texture = nullptr;
  int mipLevel = 0;
  float uTL = 0.0f, vTL = 0.0f, uTR = 1.0f, vTR = 0.0f, uBL = 0.0f, vBL = 1.0f, uBR = 1.0f, vBR = 1.0f;
  void SetColor(PackedColor color) { colorTL = colorTR = colorBL = colorBR = color; }
  // The short form's texture rectangle spread over the corners.
  static Draw2DParamsExt From(const Draw2DParams& p);
};

// One vertex of a screen polygon: position in pixels (or viewport units), z 0.5, reciprocal w 1.
struct ScreenVertex {
  float x = 0.0f, y = 0.0f, z = 0.5f, rhw = 1.0f;
  float u = 0.0f, v = 0.0f;
  PackedColor color{0xFFFFFFFFu};
};

// The viewport data and the polygon data that screen-polygon drawing passes through unchanged
// to the device engine (a UI viewport's transform, a map's clip state).
struct PolyViewport;
struct PolyDrawData;

// The material of 2-D polygons that name none.
inline constexpr const TexMaterial* DefaultDrawMaterial = nullptr;

// One on-screen message line: the key is (id, source); expiry in AppTickCount milliseconds.
struct EngineMessage {
  int32_t id = 0;
  const void* source = nullptr;
  uint32_t expiry = 0;
  RStringCT text;
};

// Fog of a view distance: the exponent coefficient per metre, and where the fog starts and is
// complete (metres).
struct FogParams {
  float coefficient;
  float start;
  float end;
};

// What the scene tells the engine about itself; the defaults serve until the world's scene
// installs its own (Engine::SetSceneProperties). The answers in slot order.
class EngineSceneProperties {
public:
  virtual ~EngineSceneProperties() = default;
  // Fills the modes and the animated texture offsets of the water stages for the time.
  virtual void PrepareWaterTexGen(float time, int stageCount, int* stageModes, float* offsetsU, float* offsetsV) {}
  // Three floats: the wave amplitude, its frequency and the wave height.
  virtual void GetWaveParams(float out[3]) const;
  virtual const Vector3& GetCameraPosition() const;
  virtual const Matrix4P& GetCameraFrame() const;
  // Sea level, the land cache's sea count, then two zeros.
  virtual void GetSeaParams(float out[4]) const;
  // Four (end distance, 1 / fade length) pairs: ends in out[0..3], reciprocals in out[4..7].
  virtual void GetFadeRanges(float out[8]) const;
  virtual float GetSkyDetail() const { return 0.0f; }
  // The sky colour and the reflected sky colour at the sun's elevation.
  virtual void GetSkyColors(Color& sky, Color& skyReflected) const;
  virtual float GetTerrainResolution() const { return 1.0f; }
  virtual FogParams GetFogParams(float distance) const { return FogParams{-0.00062383f, 0.0f, distance}; }
};

// The UI area: the part of the screen in which user-interface layouts are placed, as fractions
// of the screen, with the field-of-view shape and the three-monitor flag.
struct UIArea {
  float fovLeft = 1.0f;
  float fovTop = 0.75f;
  float uiTopLeftX = 0.075f;
  float uiTopLeftY = 0.075f;
  float uiBottomRightX = 0.925f;
  float uiBottomRightY = 0.925f;
  bool tripleHead = false;
  // The whole screen's left, top, right and bottom edges in UI coordinates.
  void ScreenBounds(float& left, float& top, float& right, float& bottom) const;
};

// The in-game interface scale of the user configuration (read directly by the interface code).
extern float IGUIScale;
// The monitor's width-to-height ratio, measured once per run; 0 until then.
extern float MonitorAspect;
// The network clock in milliseconds; the network component keeps it current.
extern int32_t NetworkClockTime;

// x rounded to the nearest integer (ties to even) plus 0.5: the centre of a pixel.
float SnapToPixelCentre(float x);
Point2 SnapToPixelCentre(const Point2& p);

class Engine {
public:
  Engine();
  // Releases the fonts, the debug font, the diagnostic graphs and the message lines.
  virtual ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // ---- Frame statistics and video memory
  // The device engine resets the device instead on a hard flush, or on an all-flush when its
  // resource budget is exceeded or the texture bank asks for a reset.
  virtual void FlushTextures(bool hard, bool all);
  virtual void CheckResourceBudget() {}
  // Seconds (the device engine: the mean of the newest 3 history entries).
  virtual float GetRecentFrameDuration() const { return 0.0f; }
  // Seconds: the longest of the newest 8 history entries.
  virtual float GetMaxRecentFrameDuration() const;
  // Frame durations in display refresh periods: the mean and the longest of the last 8.
  virtual float GetAvgFrameDurationInRefreshes() const;
  virtual int GetMaxFrameDurationInRefreshes() const;
  // Negative when the engine measured none; the world then computes its own.
  virtual float GetMeasuredEyeAccommodation() const { return -1.0f; }
  virtual void ResetEyeAccommodation() {}
  virtual bool IsFrameRateVSynced() const { return false; }
  // The world resets its frame-time smoothing.
  virtual void OnWorldTimeReset() {}
  virtual float GetNetworkClockTime() const;
  virtual int GetFramesQueued() const { return 1; }
  virtual int GetQueuedFrameAdjust() const { return 0; }
  virtual int GetPacingFrameCount() const { return 0; }
  // Fills the whole history with the duration (ms) and restarts the frame clock.
  virtual void ResetFrameTimeHistory(uint32_t duration);

  // ---- Device capabilities and draw-context state
  virtual bool IsWBuffer() const { return false; }
  virtual bool CanWBuffer() const { return false; }
  virtual void SetWBuffer(bool on) {}
  virtual bool HasDeviceFeature(int feature) const { return false; }
  virtual int GetMaxTextureSize() const { return 32768; }
  virtual void SetPostEffectIntensity(float intensity) {}
  virtual void SetShadowReceiving(int context, bool on) {}
  // Frame-analysis markers: 0 done, -1 not kept.
  virtual int BeginEvent(int tag, const char* name) { return 0; }
  virtual int EndEvent() { return 0; }
  virtual void SetDrawModulation(int context, const Color& color, float factor, bool flag) {}
  virtual Color GetDrawModulationColor(int context) const { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
  virtual float GetDrawModulationFactor(int context) const { return 1.0f; }
  virtual void OnWorldCreated() {}
  // CfgInGameUI >> DebugFont: its font and size; then the texture bank's surface list
  // (AbstractTextBank::LoadSurfaceInfo). The start-up calls it once, right after the engine is
  // created.
  virtual void LoadDebugFont();
  virtual void ResetContextBones(int context) {}
  virtual int GetMaxBones() const = 0;
  virtual void SetBones(int context, int count, const Matrix4P* matrices, int boneCount) = 0;
  virtual float GetHaloSizeUnit() const { return 0.0015f; }
  // Whether the engine draws water with animated waves (the device engine); without them the
  // landscape treats the sea as flat at its level.
  virtual bool CanDrawWater() const { return false; }
  bool HasWaterWaves() const { return CanDrawWater(); }
  // For n vertices per water segment side: the scale and offset that pack water coordinates,
  // and whether the engine maps water coordinates at all (then about the map's centre).
  virtual bool GetWaterCoordinatePacking(int n, float& scale, float& offset) const { return false; }
  // (65534 / depth, -32767, 0xFF01 in the device engine)
  virtual uint32_t GetDepthRangeParams(float depth, float& scale, float& bias) const { return 0; }
  // False for material kinds 7, 8, 10, 21 and 30.
  virtual bool IsFaceTypeSupported(int materialKind) const;
  virtual int GetMaxLights() const { return 7; }
  virtual void SetContextGrid(int context, const float* values, int columns, int rows) {}
  // Sea level, four floats, an integer, a further value and a float: what the sea drawing
  // passes (sea level, -0.5, -3, -1, -8, h + 1, h + 1, 50).
  virtual void SetSeaParams(float seaLevel, float a, float b, float c, float d, int e, float f, float g) {}
  virtual void SetLandShadowGrid(int context, const float* values, int columns, int rows, float spacing) {}
  // The per-vertex records of the water segment drawn next in the context: `count` records of
  // four floats {terrain height, wave u, wave v, 1}.
  virtual void SetWaterVertexData(int context, const float* records, int count) {}
  // The cheap drawing mode: the sky pass leaves out the celestial objects.
  virtual bool IsCheapMode() const { return false; }

  // ---- Frame control
  // 0 device unusable, 1 usable, 2 reset done.
  virtual int CheckDeviceReset(bool hard) { return 1; }
  virtual bool CanRender() const { return true; }
  virtual void SetAuxColor(const Color& color) {}
  virtual void FlushCommandBuffer() {}
  // Finishes all recorded work.
  virtual void Flush() {}
  virtual void End3D(float time, const void* data) {}
  virtual void End3DRecorded() {}
  virtual void GetFreeRenderTarget() {}
  virtual void MeasureFlareIntensity(int centreX, int centreY, int width, int height) {}
  virtual void Clear(bool color, bool depth, PackedColor colorValue, bool stencil) = 0;
  // accomColor = baseAccomColor x eyeAccom x GetBrightnessFactor, alpha 1.
  virtual void UpdateAccomColor();
  // The base only updates the accommodated colour.
  virtual bool BeginFrame(bool clear, float time);
  // The base records the frame time; the picture name is a request to save the picture.
  virtual void FinishFrame(float time, bool ignored, RStringCT pictureName);
  virtual void FlushTextureUploads() {}
  // Pushes the time since the previous call into the history.
  virtual void RecordFrameTime();
  virtual void ReleaseBackgroundResources() {}
  virtual void RecycleTextureMemory() {}
  virtual bool IsRecordingFrame() const { return false; }
  virtual void SkipFrame() {}
  virtual float GetPendingDelay() const { return 0.0f; }
  virtual void PresentFrame(bool wait) {}
  virtual bool IsFrameOpen() const { return true; }
  virtual void DiscardDeviceResources() = 0;
  virtual void RestoreDeviceResources() = 0;
  virtual void EndRecording() {}

  // ---- Display mode, video settings and configuration
  virtual void ApplySceneColors() = 0;
  virtual bool SwitchWindowResolution(int x, int y, int w, int h, int bpp) = 0;
  virtual bool SetRefreshRate(int hz) = 0;
  virtual bool SetWindowed(bool windowed, int w, int h, int bpp) = 0;
  virtual RStringCT GetDeviceDescription() const = 0;
  virtual void FitToWindowAspect(int& width, int& height) {}
  virtual void SetDefaultWindowSize(int width, int height) {}
  virtual void BeginVideoOptions() {}
  virtual void EndVideoOptions() {}
  virtual bool IsInVideoOptions() const { return false; }
  struct Resolution {
    int width = 0, height = 0, bpp = 0;
  };
  virtual void ListResolutions(AutoArray<Resolution>& out) = 0;
  virtual void ListRefreshRates(AutoArray<int>& out) = 0;
  virtual void SetGamma(float gamma) = 0;
  virtual float GetGamma() const = 0;
  virtual float GetDefaultGamma() const = 0;
  virtual void SetTextureQuality(int level) {}
  virtual int GetTextureQuality() const { return 0; }
  virtual int GetMaxTextureQuality() const { return 2; }
  virtual void SetTextureMemory(int level) {}
  virtual int GetTextureMemory() const { return 0; }
  virtual int GetMaxTextureMemory() const { return 2; }
  virtual int GetDefaultTextureMemory() const { return 1; }
  virtual int GetVideoMemoryMB() const { return 512; }
  virtual int GetVideoQualityLevel() const { return 512; }
  virtual void ApplyAutodetectedSettings(int videoMemoryMB) {}
  virtual int GetHDRPrecision() const { return 1; }
  virtual void SetHDRPrecision(int precision) {}
  virtual int GetHDRPrecisionLimit() const { return 1; }
  virtual void SetVSync(int vsync) {}
  virtual bool GetVSync() const { return true; }
  virtual void SetFSAA(int level) {}
  virtual int GetFSAA() const { return 0; }
  virtual int GetMaxFSAA() const { return 0; }
  virtual void SetFXAA(int level, int quality) {}
  virtual int GetFXAA() const { return 0; }
  virtual void SetAnisotropy(int level) {}
  virtual int GetAnisotropy() const { return 0; }
  virtual int GetMaxAnisotropy() const { return 0; }
  virtual void SetPostFXQuality(int level) {}
  virtual int GetPostFXQuality() const { return 0; }
  // The engine keys of the user configuration class (engine_settings.cpp).
  virtual void SaveConfig(ParamClass& config) const;
  virtual void LoadConfig(const ParamClass& config);
  // True when it derived the UI area and field of view (the class lacks fovTop or fovLeft).
  virtual bool LoadFovSettings(const ParamClass& config);
  virtual void SwitchResolution(int w, int h, int bpp) {}
  virtual Resolution GetCurrentResolution() const;
  virtual float GetAspectLimits(float& minAspect, float& maxAspect) const;
  virtual void ApplyVideoMemoryLimits() {}
  virtual void ListAspectRatios(AutoArray<float>& out) {}
  virtual float GetBrightnessFactor() const { return brightness; }
  virtual float GetDefaultBrightness() const { return 1.0f; }
  virtual float GetDefaultHDRFactor() const { return 0.5f; }

  // ---- Model sections, instances and shadows (the least-form model drawing below holds the
  // section, mesh and instance calls that the model code makes)
  virtual void PrepareSection(int context, const ShapeSection& section, const TexMaterial* material) {}
  virtual void BeginInstances(int context, const Shape& level, int levelIndex, int count) = 0;
  virtual void QueueFan(const uint16_t* indices, int count) = 0;
  virtual void QueueFans(const FaceData& faces, int first, int end) = 0;
  virtual void FlushPrimitives() {}
  virtual bool CanDrawUIBackground() const { return false; }
  virtual bool HasDeviceMode() const { return false; }
  virtual void UpdateDepthBiasConstants(int context) {}
  virtual void SetInstancesShadow(int context, const ObjectInstanceInfo* instances, int count) {}
  virtual void SetParticleInstances(int context, const void* particles, int count) {}
  virtual void SetContextColor(int context, const Color& color) {}
  virtual void SwitchToShadowTarget() {}
  virtual void SwitchToMainTarget() {}
  virtual void SetupInstance(int context, const Matrix4P& transform, float shadowFactor) {}
  virtual bool IsMaterialSpecial(const TexMaterial* material) const { return false; }
  virtual bool ShadowBuffersAvailable() const { return false; }
  virtual void SetShadowQualityLevel(int level) {}
  virtual bool ShadowBuffersEnabled() const { return false; }
  virtual void PrepareShadowCascade(float nearDistance, int cascade, float farDistance) {}
  virtual void BeginShadowCascade(float nearDistance, int cascade, float farDistance) {}
  virtual void EndShadowCascade(float nearDistance, float farDistance, int cascade) {}
  virtual void ResetShadowMaps() {}
  virtual void Commit() {}

  // ---- Thermal imaging, scene and viewport state
  virtual void SetThermalEnabled(int enabled) {}
  virtual void SetThermalRange(float minimum, float maximum, int mode) {}
  virtual bool IsThermalActive() const { return false; }
  virtual void BeginScene(bool flag) {}
  // Ends the scene of the frame; internalView tells that the wanted camera type is internal or
  // optics (the view from inside the camera object).
  virtual void EndScene(bool internalView) {}
  virtual void SetPassConstant(float value) {}
  // The viewport depth range of the following draws.
  virtual void SetDepthRange(float nearRange, float farRange) {}
  virtual void UpdateThermalTable(const float* values, int w, int h, int d) {}
  virtual void SetThermalContrast(float contrast) {}
  // True when any value differs from the kept table by more than 0.001.
  virtual bool IsThermalTableChanged(const float* values, int count) const { return true; }
  virtual void SetThermalBlur(float blur) {}
  virtual float GetThermalBlur() const { return -1.0f; }
  virtual void SetThermalRangeTop(float top) {}
  virtual float GetThermalRangeTop() const { return -1.0f; }
  virtual void SetThermalRangeScale(float scale) {}
  virtual float GetThermalRangeScale() const { return -1.0f; }
  virtual void SetThermalMode(int mode) {}
  virtual int GetThermalMode() const { return -1; }
  virtual void SetThermalInverted(bool inverted) {}
  virtual bool IsThermalInverted() const { return false; }
  virtual void SetThermalGain(float gain) {}
  virtual float GetThermalGain() const { return -1.0f; }
  // Takes the reference (the base releases it).
  virtual void SetThermalConversionTexture(Ref<Texture> texture) {}
  virtual void DrawShadowSplat(int context, const ScreenVertex* vertices, int count, const Matrix4P& transform) {}
  virtual int GetMaxImpactMarks() const { return 0; }
  virtual void UpdateSkyInterpolation() {}

  // ---- Two-dimensional drawing. The variants ending in UI take UI-area pixels; the others
  // screen pixels. Draw2DParsExt is the one textured-quad primitive.
  virtual void Draw2DMipUI(const MipInfo& mip, PackedColor color, int flags, const Rect2D& rect, const Rect2D& clip);
  virtual void Draw2DParsExtUI(const Draw2DParamsExt& pars, const Rect2D& rect, const Rect2D& clip);
  virtual void Draw2DParsUI(const Draw2DParams& pars, const Rect2D& rect, const Rect2D& clip);
  virtual void Draw2DMip(const MipInfo& mip, PackedColor color, int flags, const Rect2D& rect, const Rect2D& clip);
  virtual void Draw2DPars(const Draw2DParams& pars, const Rect2D& rect, const Rect2D& clip);
  virtual void Draw2DParsExt(const Draw2DParamsExt& pars, const Rect2D& rect, const Rect2D& clip) = 0;
  // (RGB, alpha 0..1): nothing when the alpha rounds to 0.
  virtual void DrawFullScreenAlpha(PackedColor rgb, float alpha);
  virtual void DrawFullScreenColor(PackedColor argb);
  virtual void SetPoly2DTexture(const MipInfo& mip, int flags) = 0;
  virtual void PrepareLineDraw2D() = 0;
  virtual void DrawPoly2D(const ScreenVertex* vertices, int count, const Rect2D& clip) = 0;
  virtual void DrawPoly2DAbs(const ScreenVertex* vertices, int count, const Rect2D& clip) = 0;
  virtual void DrawTexturedPoly2D(const MipInfo& mip, int flags, const ScreenVertex* vertices, int count,
                                  const Rect2D& clip);
  virtual void DrawTexturedPoly2DAbs(const MipInfo& mip, int flags, const ScreenVertex* vertices, int count,
                                     const Rect2D& clip);
  // Lines relative to the UI area (UI) or in UI-area pixels (Abs).
  virtual void DrawLine2DUINoPrepare(const Line2D& line, PackedColor from, PackedColor to, const Rect2D& clip);
  virtual void DrawLine2DAbsNoPrepare(const Line2D& line, PackedColor from, PackedColor to, const Rect2D& clip);
  // A line in screen pixels.
  virtual void DrawLine2D(const Line2D& line, PackedColor from, PackedColor to, const Rect2D& clip) = 0;
  // Lines of six values: x1, y1, x2, y2, colour from, colour to (the colours as packed bits).
  struct ColoredLine2D {
    Line2D line;
    PackedColor from, to;
  };
  virtual void DrawPolyline2DUI(const ColoredLine2D* lines, int count, const Rect2D& clip);
  virtual void DrawPolyline2DPixel(const ColoredLine2D* lines, int count, const Rect2D& clip);
  virtual void DrawLineStrip3D(const Vector3* strip, int first, int end, int flags) = 0;
  virtual void DrawLine2DUI(const Line2D& line, PackedColor from, PackedColor to, const Rect2D& clip);
  virtual void DrawLine2DAbs(const Line2D& line, PackedColor from, PackedColor to, const Rect2D& clip);
  virtual void DrawLine2DPixel(const Line2D& line, PackedColor from, PackedColor to, const Rect2D& clip);

  // ---- Draw contexts, texture bank, vertex buffers and depth bias
  virtual void EndContextDraw(int context) = 0;
  virtual bool BeginContextDraw(int context, const void* meshData) = 0;
  virtual void SetContextState(int context, int value) = 0;
  virtual void SetClipPlane(const Plane& plane) {}
  virtual AbstractTextBank* TextBank() = 0;
  virtual void RefreshVertexBuffer(Shape& level) {}
  virtual void ReleaseVertexBuffers() {}
  virtual void RegisterVideoBuffer(VideoBuffer* buffer) {}
  virtual float GetZBias() const = 0;
  virtual float GetZBiasStep() const = 0;
  virtual float GetZBiasScale() const = 0;
  virtual void GetDepthBiasFactors(int context, float& scale, float& offset) const = 0;
  virtual int GetDepthBias(int context) const = 0;
  virtual void SetDepthBias(int context, int bias) = 0;
  // The fade is enabled only when end > start.
  virtual void SetFadeDistances(int context, float start, float end) {}

  // ---- Post effects. Script indices 0..7: "RadialBlur", "FilmGrain", "SSAO", "ChromAberration",
  // "WetDistortion", "ColorCorrections", "DynamicBlur", "ColorInversion"; CreatePostEffect types
  // 1..8: "RadialBlur", "ChromAberration", "WetDistortion", "ColorCorrections", "DynamicBlur",
  // "SSAO", "FilmGrain", "ColorInversion". A handle of -1 means the effect could not be made.
  // The built-in instance of each kind is enabled, committed and adjusted by the functions named
  // after it; custom instances by handle. Adjusting writes the target parameters, which a
  // following commit fades in over its time; an engine without post effects does nothing, and its
  // commit queries answer true.
  virtual void ResetPostEffects() {}
  // The screen-space ambient occlusion, once per frame after the scene's 3-D passes.
  virtual void RunAmbientOcclusion() {}
  // The archive's error code (0: none).
  virtual int SerializePostEffects(ParamArchive& archive) { return 0; }
  virtual void EnableSSAO(bool on) {}
  virtual void EnableFilmGrain(bool on) {}
  virtual void EnableRadialBlur(bool on) {}
  virtual void EnableChromAber(bool on) {}
  virtual void EnableWetDistort(bool on) {}
  virtual void EnableColors(bool on) {}
  virtual void EnableDynBlur(bool on) {}
  virtual void EnableColorInversion(bool on) {}
  virtual void CommitSSAO(float seconds) {}
  virtual void CommitFilmGrain(float seconds) {}
  virtual void CommitRadialBlur(float seconds) {}
  virtual void CommitChromAber(float seconds) {}
  virtual void CommitWetDistort(float seconds) {}
  virtual void CommitColors(float seconds) {}
  virtual void CommitDynBlur(float seconds) {}
  virtual void CommitColorInversion(float seconds) {}
  virtual bool IsSSAOCommitted() const { return true; }
  virtual bool IsFilmGrainCommitted() const { return true; }
  virtual bool IsRadialBlurCommitted() const { return true; }
  virtual bool IsChromAberCommitted() const { return true; }
  virtual bool IsWetDistortCommitted() const { return true; }
  virtual bool IsColorsCommitted() const { return true; }
  virtual bool IsDynBlurCommitted() const { return true; }
  virtual bool IsColorInversionCommitted() const { return true; }
  virtual void AdjustRadialBlur(float powerX, float powerY, float offsetX, float offsetY) {}
  virtual void AdjustChromAber(float powerX, float powerY, bool aspectCorrection) {}
  virtual void AdjustWetDistort(const float (&values)[15]) {}
  virtual void AdjustColors(const float (&values)[15]) {}
  virtual void AdjustDynBlur(float blurriness) {}
  virtual void AdjustColorInversion(float r, float g, float b, float a) {}
  virtual void AdjustSSAO(const float* values, int count) {}
  virtual void AdjustFilmGrain(const float* values, int count) {}
  virtual void SetRainTexture(Texture* texture) {}
  virtual void SetRainDensity(float density) {}
  virtual int CreatePostEffectByName(RStringCT name, int priority) { return -1; }
  virtual int CreatePostEffect(int type, int priority) { return -1; }
  virtual void DestroyPostEffect(int handle) {}
  virtual void EnablePostEffect(int handle, bool enable) {}
  // 0 when accepted, else the count the effect expects.
  virtual int AdjustPostEffect(int handle, const float* values, int count) { return 0; }
  virtual int AdjustPostEffectArray(int handle, const AutoArray<float>& values) { return 0; }
  virtual int GetPostEffectType(int handle) const { return 0; }
  virtual void CommitPostEffect(int handle, float seconds) {}
  virtual bool IsPostEffectCommitted(int handle) const { return true; }
  // The effects that follow the player's soldier: the hit blur (1, damage), the movement blur
  // (speed in m/s) and the tired look (tiredness).
  enum SpecialEffect { kHitEffect = 0, kMovementEffect = 1, kTiredEffect = 2 };
  // which: a SpecialEffect; other values do nothing.
  virtual void SetSpecialEffectPars(int which, const float* values, int count) {}

  // ---- Screen and viewport geometry (pixels)
  virtual bool ShadowVolumesDisabled() const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual int GetWidth2D() const { return GetWidth(); }
  virtual int GetHeight2D() const { return GetHeight(); }
  virtual int GetPixelDepth() const = 0;
  virtual int GetRefreshRate() const = 0;
  virtual bool IsTrueColor() const = 0;
  virtual bool IsWindowed() const = 0;
  virtual int GetViewportLeft() const { return 0; }
  virtual int GetViewportWidth() const { return GetWidth(); }
  virtual int GetViewportTop() const { return 0; }
  virtual int GetViewportHeight() const { return GetHeight(); }
  virtual int GetViewport3DLeft() const { return 0; }
  virtual int GetViewport3DWidth() const { return GetWidth(); }
  virtual int GetViewport3DTop() const { return 0; }
  virtual int GetViewport3DHeight() const { return GetHeight(); }
  virtual uint64_t GetAdapterLuid() const = 0;

  // ---- Main-thread tasks, three-dimensional text and window events
  // Runs the task on the main thread (the device engine at its next EndCommandBuffers); an
  // engine without a main-thread ring deletes it.
  virtual void QueueMainThreadTask(MainThreadTask* task) { delete task; }
  // A text centred on `position` drawn by the main thread (any thread may call it).
  virtual void DrawText3DCentered(const Vector3& position, const Vector3& up, const Vector3& right, PackedColor color,
                                  const Font* font, int size, int spare, const char* text, float clipStart,
                                  float topCrop, float clipEnd, float heightLimit) {}
  // Threaded rendering: the shell's stop at shut-down, and whether the engine may still go on
  // with the next frame while a render thread finishes this one.
  virtual void StopThreadedRendering() {}
  virtual bool IsThreadedRenderingPossible() const { return false; }
  // Debug markers record nothing; 0 while recording, -1 otherwise.
  virtual int BeginDebugMarker(uint32_t id, const char* text) { return -1; }
  virtual int EndDebugMarker() { return -1; }
  virtual void OnActivate() {}
  virtual bool OnDeactivate() { return true; }
  virtual void OnBeforeWorldReset() {}
  virtual void OnAfterWorldReset() {}

  // ---- Command buffers
  virtual void StartCommandBuffers(int count, int flags) {}
  virtual void EndCommandBuffers() {}
  virtual int PrepareCommandBuffer(int count, int context) { return 0; }
  virtual void SubmitCommandBuffer(int context, int order, const char* name) {}
  virtual bool IsDeferredRecording() const { return false; }
  virtual bool IsCommandBufferActive() const { return false; }
  virtual bool SyncCommandBuffers() { return true; }
  // (recorded range, flag)
  virtual bool CopyCommandBuffer(const void* range, bool flag) { return false; }
  // True when the caller must not record.
  virtual bool BeginCommandBuffer(const void* range, bool flag) { return true; }
  virtual void EndCommandBuffer(const void* range) {}

  // ---- Screen polygons and the mouse cursor
  // A textured polygon in screen pixels.
  virtual void DrawPoly(const MipInfo& mip, const ScreenVertex* vertices, int count, const Rect2D& clip, int flags,
                        const TexMaterial* material, const PolyViewport* viewport, const PolyDrawData* data) {}
  virtual bool IsCursorHardware() const { return false; }
  virtual void SetCursorTexture(Texture* texture, int hotX, int hotY, PackedColor color) {}
  virtual bool IsCursorShown() const { return false; }
  virtual void SetCursorPosition(int x, int y) {}
  struct MonitorRect {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  virtual MonitorRect GetMonitorRect() const { return MonitorRect(); }
  virtual void ShowHardwareCursor(bool show) {}
  virtual bool IsHardwareCursorOff() const { return false; }

  // ---- Least-form services of the world's frame (their callers are the world's frame code)
  // True for the no-device engine.
  virtual bool HasNoDevice() const { return false; }
  // The scene's drawing parameters handed over when the world's scene is set up.
  virtual void SetSceneParams() {}
  // The thermal vision table: 2 surface kinds x 2 exposures x 13 smoothing constants.
  virtual void SetThermalTable(const float (&table)[2][2][13]) {}
  // Releases the textures of the last island; `all` flushes every texture, also those in use.
  virtual void ReleaseTextures(bool all) {}
  // The scene's lighting changed (new weather, time or island).
  virtual void LightingChanged() {}
  // The scene was rebuilt outside the frame loop (the object viewer shows another model): the
  // engine drops what it kept of the previous scene.
  virtual void SceneChanged() {}
  // Restarts the frame statistics (a new mission).
  virtual void ResetFrameStatistics() {}
  // The camera's projection changed (a device uploads it to its shader constants).
  virtual void ProjectionChanged() {}
  // The in-game interface scale (IGUIScale).
  float GetUIScale() const { return IGUIScale; }
  void SetUIScale(float scale) { IGUIScale = scale; }

  // ---- Frame drawing
  // Tangents of half the horizontal and vertical field of view at a field-of-view factor of 1
  // (the screen's aspect).
  virtual float HorizontalTangent() const { return 1.0f; }
  virtual float VerticalTangent() const { return 0.75f; }
  // Seconds to wait before the next frame may be submitted (0 when it may go now).
  virtual float TimeToWaitBeforeSubmit() const { return 0.0f; }
  // The focus values of a camera effect (distance, strength and a spare value).
  virtual void SetFocus(float distance, float strength, float spare) {}
  // The depth-of-field focus distance of the frame (metres), the blur kept as it is.
  virtual void SetDepthOfFieldFocus(float distance) {}
  // Closes the three-dimensional part of a frame.
  virtual void FinishDraw3D(float frameTime) {}
  // Vision state of the following drawing: night vision, thermal vision, eye accommodation and
  // whether a custom aperture is in use (SetVisionMode with the aperture as its flag).
  virtual void SetVisionState(bool nightVision, bool thermal, float accommodation, bool customAperture) {
    SetVisionMode(nightVision, thermal, accommodation, customAperture ? 1 : 0);
  }
  // The two-dimensional layer: its state reset, an opaque fill of the whole screen (ARGB) and
  // its end.
  virtual void Reset2D() {}
  virtual void FillScreen(uint32_t argb) {}
  virtual void Finish2D() {}
  // Two-dimensional drawing over the scene: a rectangle filled with a colour (ARGB) in screen
  // pixels, and a text in a rectangle given as fractions of the user-interface viewport, in a
  // font (by name), size and colour. Texts are drawn as given, never used as a format.
  virtual void DrawRect2D(float x, float y, float w, float h, uint32_t argb) {}
  virtual void DrawTextRect(float x, float y, float w, float h, float size, const char* font, uint32_t argb,
                            const char* text);
  // Named groups around the drawing of one item, as graphics debuggers show them. Drawing
  // never depends on them.
  virtual void BeginDrawGroup(const char* name) {}
  virtual void EndDrawGroup() {}
  // True while the device is lost and must be reset before it draws again.
  virtual bool IsDeviceLost() const { return false; }
  // The preload state of scene preloading: entered by the preload calls, left at its end.
  virtual void PreloadStep() {}
  virtual void LeavePreload() {}

  // ---- The scene passes of a frame
  // The grey level (0..255) of the frame's background; the frame is cleared with it.
  virtual int BackgroundGreyLevel() const { return 0; }
  // The colour (ARGB) the next frame is cleared with.
  virtual void SetClearColor(uint32_t argb) {}
  // The final pass over the finished picture (post processing).
  virtual void DrawFinalPass() {}
  // Darkens the whole screen with black at the opacity (0..1).
  virtual void DarkenScreen(float opacity) {}

  // ---- Models
  // True while every model level stays resident as it is: level locks and geometry locks then
  // do nothing. Both the device engine and the no-device engine answer true.
  virtual bool IsLevelResident() const { return true; }
  // Whether the engine can draw a material (null: the default material).
  virtual bool CanDrawMaterial(const TexMaterial* material) const { return true; }
  // The engine's render flags of a material (bit 0: the material draws a tree crown).
  virtual int MaterialRenderFlags(const TexMaterial* material) const { return 0; }
  // True when the renderer has its shadow-map depth surface.
  virtual bool HasShadowMap() const { return false; }
  // Releases what the engine keeps for a level (its vertex buffer).
  virtual void ReleaseVertexBuffer(Shape* level) {}

  // ---- Model levels (model/drawing): vertex buffers, level meshes, bones, hit marks,
  // instances, shadows and the software path of transformed vertices. `context` is the
  // renderer's per-thread draw context (negative: the main thread's immediate context). An
  // engine without a device makes no buffers and accepts nothing, so levels are not drawn.
  // Whether the engine can make vertex buffers now.
  virtual bool CanCreateVertexBuffers() const { return false; }
  // True once the engine is past the point of making buffers (they must exist already).
  virtual bool VertexBuffersMustExist() const { return false; }
  // A vertex buffer of a kind (1, 3 or 5) for the level; null when none could be made.
  virtual Ref<RefCount> CreateVertexBuffer(Shape& level, int kind, int option) { return nullptr; }
  // The level's buffer is in use this frame.
  virtual void VertexBufferUsed(const Shape& level) {}
  // Whether levels can be drawn from their vertex buffers at all.
  virtual bool CanDrawLevels() const { return false; }
  // One object's level: begin, the mesh accepted (or not) with the section draw parameter,
  // the sections, the end.
  // The drawn object's material parameters for the following mesh or instances: three factors,
  // seven parameters and the constant colour.
  virtual void SetMaterialParameters(int context, const float* factors, const float* params, const Color& constant) {}
  // `transform` takes the level from model to camera space.
  virtual void BeginObject(int context, const Object* object, const Matrix4P& transform, const LightList* lights,
                           float distance2, uint32_t flags) {}
  // `animation` holds the level's vertices as the draw's animation moved them when the level is
  // animated on the processor (null, or not active: the level's own).
  virtual bool BeginMesh(int context, const Shape& level, const Object* object, uint32_t flags, int sectionParam,
                         const AnimationContext* animation) {
    return false;
  }
  // A section with its (possibly per-instance) texture, material and flags; `param` is the
  // section draw parameter.
  virtual void DrawSection(int context, const Shape& level, int section, const ShapeSection& data, int param) {}
  // A section drawn on its own (ShapeSection::Draw): with the lighting its material gives, its
  // flags and the instances it is drawn for (none: a single draw).
  virtual void DrawSectionLit(int context, const Shape& level, const ShapeSection& data, const MaterialLighting& lighting,
                              uint32_t flags, const ObjectInstanceInfo* instances, int instanceCount) {}
  virtual void EndMesh(int context) {}
  // The colour pair the next section's material is prepared with (objects coloured per
  // instance).
  virtual void SetSectionColors(int context, const Color& first, const Color& second) {}
  // Bone matrices of the following draws: `count` 3x4 matrices (mode 4), or none (count 0).
  virtual void SetBoneMatrices(int context, const Matrix4P* matrices, int count) {}
  // The most bones one skinned draw can take (0 without a device).
  virtual int MaxBonesPerSkinnedDraw() const { return 0; }
  // Back to drawing without bones after an object is done.
  virtual void ResetBoneMatrices(int context) {}
  // Hit marks of the next draw: the object's recent hits, how many to draw and their colour.
  virtual int MaxHitMarksPerObject() const { return 0; }
  virtual void SetHitMarks(int context, const float* hits, int hitCount, int limit, const Color& color) {}
  // The colour instances are drawn with; (1, 1, 1, 0.5) is the shared default.
  virtual void SetInstanceColor(int context, const Color& color) {}
  // Every instance of a level in one call; `mode` as the section draw parameter.
  virtual void DrawInstances(int context, const Shape& level, const ObjectInstanceInfo* instances, int count,
                             int mode) {}
  // Whether the engine draws an extra point of an object (a laser dot, a light), and the point
  // drawn with the following level.
  virtual bool SupportsExtraDrawPoint() const { return false; }
  virtual void SetExtraDrawPoint(int context, const Vector3& point) {}
  // Shadow buffer: the depth range of the caster, its object, its sections (texture may be
  // null), and whether the first pass suffices.
  virtual void SetShadowDepthRange(int context, float minDepth, float maxDepth) {}
  virtual bool BeginShadowObject(int context, const Shape& level, uint32_t flags, int pass) { return false; }
  virtual void DrawShadowSection(int context, const Shape& level, int section, const Texture* texture,
                                 uint32_t flags, int pass) {}
  virtual bool ShadowFirstPassSuffices() const { return false; }
  virtual void EndShadowObject(int context) {}
  virtual void DrawShadowVolume(int context, const Shape& level) {}
  // The shadow volumes of `count` instances of one level in one instanced draw; an engine
  // without instancing draws them one at a time.
  virtual void DrawShadowVolumesInstanced(int context, const Shape& level, const ObjectInstanceInfo* instances,
                                          int count, uint32_t flags) {
    for (int i = 0; i < count; i++) DrawShadowVolume(context, level);
  }
  // The software path: the draw flags and section parameter of the following table, the
  // on-surface offset (first: for draw flag 0x40), the table with its camera-space vertices,
  // the texture and material of a section, a range of faces, the table's end.
  virtual void SetDrawFlags(int context, uint32_t flags) {}
  virtual void SetSectionParam(int context, int param) {}
  virtual float OnSurfaceOffset(bool first) const { return first ? 0.02f : 0.05f; }
  virtual bool BeginVertexTable(int context, const TLVertexTable& table) { return false; }
  virtual void SetTextureAndMaterial(int context, const Texture* texture, const TexMaterial* material,
                                     uint32_t flags) {}
  virtual void DrawFaces(int context, const FaceData& faces, int begin, int end) {}
  virtual void EndVertexTable(int context) {}
  // A camera-facing sprite (particles, flares): its centre in pixels with its depth value, its
  // half width and height in pixels, colour, texture, the material it is drawn with (may be
  // null), draw flags and the part of the texture it shows, turned by the frame's angle; and
  // the fixed colour of sprites whose material kind asks for it. The device engine clips an
  // upright quad to the screen (moving the clipped edges' texture coordinates with it) and
  // draws nothing when nothing is left.
  virtual void DrawSprite(int context, const Vector3& centre, float halfWidth, float halfHeight, const Color& color,
                          const Texture* texture, const TexMaterial* material, uint32_t flags,
                          const SpriteFrame& frame) {}
  virtual Color FixedSpriteColor() const { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
  // The landscape's drawing step: recorded drawing is handed over between the begin call (with
  // the recording level and a count) and the end call, which also closes a step drawn directly.
  virtual void BeginRecordedDrawing(int level, int count) {}
  virtual void SubmitRecordedDrawing(const DrawCommandBuffer& buffer) {}
  virtual void EndRecordedDrawing() {}
  // A polygon flat on the screen (overlays of models), with the texture and material set last
  // and the colour the material is lit with.
  virtual void SetMaterial2D(const TexMaterial* material, const Color& color, uint32_t flags) {}
  virtual void DrawPolygon2D(const PolyVertex2D* vertices, int count, uint32_t flags) {}

  // ---- Least-form interface drawing (the world's displays and titles)
  // A rectangle in pixels filled with a colour (ARGB) without texture; `mode` 0 draws it plain,
  // higher modes add the interface's shadow.
  virtual void Draw2D(float x, float y, float w, float h, uint32_t argb, int mode) { DrawRect2D(x, y, w, h, argb); }
  // The family of an identity from the engine's font list, loaded on first use (font.hpp); null
  // for a null identity. Names are compared in lower case, so two spellings give one family.
  virtual Ref<Font> LoadFont(const FontID& id);
  // A line of text with its top left corner at (x, y) as fractions of the area, `size` high
  // (a fraction of the area's height), in the family of that name (loaded through the font
  // list). The text is drawn as given.
  virtual void DrawText(float x, float y, float size, const char* font, uint32_t argb, const char* text);
  // The width of that text as a fraction of the area's width (the family loads as for DrawText).
  virtual float TextWidth(float size, const char* font, const char* text) const;

  // ---- Non-virtual services of every engine
  // The mean and the largest of the newest n frame-history entries (n capped at 64), ms.
  float AvgFrameDuration(int n) const;
  uint32_t MaxFrameDuration(int n) const;
  // The camera's vision state of the frame (thermal first, then night vision).
  void SetVisionMode(bool nightVision, bool thermalVision, float eyeAccommodation, uint8_t flag);
  bool GetNightVision() const { return nightVision_; }
  bool GetThermalVision() const { return thermalVision_; }
  // The eye accommodation of the vision state and its flag (set: a fixed aperture).
  float GetEyeAccommodation() const { return eyeAccom_; }
  uint8_t GetVisionFlag() const { return visionFlag_; }
  // Stores both colours, then ApplySceneColors.
  void SetSceneColors(const Color& a, const Color& b);
  // Null puts the defaults back.
  void SetSceneProperties(EngineSceneProperties* properties);
  EngineSceneProperties* GetSceneProperties() const { return sceneProperties_; }
  const Color& GetAccomColor() const { return accomColor_; }
  const Color& GetSceneColorA() const { return sceneColorA_; }
  const Color& GetSceneColorB() const { return sceneColorB_; }
  float GetBrightness() const { return brightness; }
  void SetBrightness(float value) { brightness = value; }
  // The diagnostic text's font and size (LoadDebugFont).
  Font* GetDebugFont() const { return debugFont_.GetRef(); }
  float GetDebugFontSize() const { return debugFontSize_; }
  int GetShowFps() const { return showFps_; }
  void SetShowFps(int value) { showFps_ = value; }
  uint32_t GetLastFrameDuration() const { return lastFrameDuration_; }
  uint32_t GetEngineStartTime() const { return engineStartTime_; }
  // The history entry i (0 the oldest) and its companion entry.
  uint32_t FrameHistory(int i) const { return frameHistory_[i]; }
  uint32_t FrameHistoryAux(int i) const { return frameHistoryAux_[i]; }
  static constexpr int kFrameHistory = 64;

  // ---- The UI area (engine_settings.cpp). UI coordinates run 0..1 across the area; UI-area
  // pixels count from its top-left corner; screen pixels are those of the 2-D surface.
  const UIArea& GetUIArea() const { return uiArea_; }
  void SetUIAreaRecord(const UIArea& area) { uiArea_ = area; }
  int UIAreaWidth() const;
  int UIAreaHeight() const;
  int UIAreaLeft() const;
  int UIAreaTop() const;
  Point2 AreaToScreen(const Point2& p) const;
  Point2 UIToScreen(const Point2& p) const;
  Point2 ScreenToUI(const Point2& p) const;
  Rect2D AreaRectToScreen(const Rect2D& r) const;
  Rect2D UIRectToScreen(const Rect2D& r) const;
  Rect2D ScreenRectToArea(const Rect2D& r) const;
  Rect2D ScreenRectToUI(const Rect2D& r) const;
  Corners2D AreaCornersToScreen(const Corners2D& c) const;
  Corners2D UICornersToScreen(const Corners2D& c) const;
  Corners2D ScreenCornersToUI(const Corners2D& c) const;

  // ---- Two-dimensional drawing routines (engine_draw_2d.cpp). Mode 2 adds Draw2DFlagMode2.
  // A rectangle in one colour; screen pixels (Draw2DOneColor) or UI-area pixels (Draw2D).
  void Draw2DOneColor(const MipInfo& mip, PackedColor color, const Rect2D& rect, const Rect2D& clip, int mode);
  void Draw2D(const MipInfo& mip, PackedColor color, const Rect2D& rect, const Rect2D& clip, int mode);
  // The texture spread over the rectangle as four mirrored quadrants, keeping the size it has
  // on a 1600 x 1200 interface; UI-area pixels, screen pixels, or screen polygons.
  void DrawMirroredQuadrants(Texture* texture, PackedColor color, const Rect2D& rect, const Rect2D& clip);
  void DrawMirroredQuadrantsScreen(Texture* texture, PackedColor color, const Rect2D& rect, const Rect2D& clip);
  void DrawMirroredQuadrantsPoly(const PolyViewport* viewport, Texture* texture, PackedColor color,
                                 const Rect2D& rect, const Rect2D& clip, const PolyDrawData* data);
  // One four-vertex polygon with the parameters' corner colours and texture coordinates.
  void DrawQuadPoly(const PolyViewport* viewport, const Draw2DParamsExt& pars, const Rect2D& rect, const Rect2D& clip,
                    const PolyDrawData* data);
  // A line of a width as a four-vertex polygon: a positive width is in UI-area pixels, a
  // negative one in the line's own units.
  void DrawThickLine(const PolyViewport* viewport, const Line2D& line, PackedColor from, PackedColor to,
                     const Rect2D& clip, float width, int flags, const PolyDrawData* data);
  void DrawThickLines(const PolyViewport* viewport, const ColoredLine2D* lines, int count, const Rect2D& clip,
                      float width, int flags, const PolyDrawData* data);

  // ---- Text (engine_text.cpp). Texts are UTF-8 (invalid sequences draw as U+FFFD); an empty
  // text or a family without sizes draws nothing and measures 0. Drawing and measuring walk the
  // same layout, so a measured width is always the drawn advance.
  // The size a text of `size` (a fraction of the UI area's height) is drawn with: pixel-exact at
  // scale 1 when the pixels are nearly square and a size fits, else the nearest size scaled.
  struct FontSizeChoice {
    FontWithSize* size = nullptr;
    bool pixelExact = false;
    float scaleV = 1.0f, scaleH = 1.0f;
  };
  FontSizeChoice ChooseFontSize(const Font* font, float size) const;
  // Positions and clips in UI coordinates.
  void DrawText(const Point2& pos, float size, Font* font, PackedColor color, const char* text, int shadow);
  void DrawTextF(const Point2& pos, float size, Font* font, PackedColor color, int shadow, const char* format, ...)
      SIM_PRINTF(7, 8);
  void DrawTextClipped(const Point2& pos, float size, Font* font, PackedColor color, const Rect2D& clip,
                       const char* text, int shadow);
  void DrawTextClippedF(const Point2& pos, float size, Font* font, PackedColor color, const Rect2D& clip, int shadow,
                        const char* format, ...) SIM_PRINTF(8, 9);
  void DrawTextUI(const Point2& pos, const Rect2D& clip, const TextDrawParams& params, const char* text);
  // Positions and clips in screen pixels.
  void DrawTextPixels(const Point2& pos, const TextDrawParams& params, const char* text);
  void DrawTextPixelsF(const Point2& pos, const TextDrawParams& params, const char* format, ...) SIM_PRINTF(4, 5);
  void DrawTextPixelsAt(const Point2& pos, float size, Font* font, PackedColor color, const char* text, int shadow);
  void DrawTextPixelsAtF(const Point2& pos, float size, Font* font, PackedColor color, int shadow,
                         const char* format, ...) SIM_PRINTF(7, 8);
  void DrawTextPixelsClipped(const Point2& pos, const Rect2D& clip, const TextDrawParams& params, const char* text);
  // Widths as fractions of the UI area's width.
  float TextWidth(float size, const Font* font, const char* text) const;
  float TextWidthF(float size, const Font* font, const char* format, ...) const SIM_PRINTF(4, 5);
  float TextWidthParams(const TextDrawParams& params, const char* text) const;
  // The width of a 3-D text as a multiple of the direction (the size nearest to 48 pixels).
  Vector3 TextWidth3D(const Vector3& direction, const Font* font, const char* text) const;
  // Text drawn with screen polygons into a UI viewport: axis-aligned, or along a direction with
  // a down vector (each the screen offset of the whole font height).
  void DrawTextInViewport(const PolyViewport* viewport, const Point2& pos, const TextDrawParams& params,
                          const char* text, const Rect2D& clip, const PolyDrawData* data);
  void DrawTextInViewportAlong(const PolyViewport* viewport, const Point2& pos, const Point2& direction,
                               const Point2& down, const TextDrawParams& params, const char* text, const Rect2D& clip,
                               const PolyDrawData* data);
  // The obsolete sized entry: draws nothing and says so in the report.
  void DrawTextInViewportSized(const PolyViewport* viewport, const Point2& pos, float sizeW, float sizeH,
                               const TextDrawParams& params, const char* text, const Rect2D& clip,
                               const PolyDrawData* data);
  // A text in the world: from `start` along `right` (one font height per unit), glyph tops at
  // start and glyphs hanging down along `up`. Lengths along the line are in font heights: glyphs
  // wholly before clipStart or from clipEnd on are left out and the rest cut to that range
  // (texture coordinates in proportion); topCrop cuts that many font heights off every glyph's
  // top and heightLimit keeps at most that many. Each glyph goes to DrawTextQuad3D.
  void DrawText3D(int context, const Vector3& start, const Vector3& up, const Vector3& right, int materialFlags,
                  const Font* font, PackedColor color, const char* text, float clipStart, float topCrop,
                  float clipEnd, float heightLimit);
  // One glyph quad of a 3-D text: corners in fan order (top left, top right, bottom right,
  // bottom left) with their texture coordinates, the page, the colour and the material flags.
  // The device engine draws it as its shared one-quad coloured object.
  struct TextQuad3D {
    Vector3 corner[4];
    float u[4] = {0, 0, 0, 0}, v[4] = {0, 0, 0, 0};
  };
  virtual void DrawTextQuad3D(int context, const TextQuad3D& quad, Texture* page, const Color& color,
                              int materialFlags) {}

  // ---- Diagnostics at the end of a frame (engine_diagnostics.cpp)
  // Frame-rate read-outs and graph, the low-frame-rate warning and the message lines; the device
  // engine calls it from FinishFrame before presenting.
  void DrawDiagnostics();
  // Posts or refreshes the line (id, source); an id below 0 takes a new one. The id.
  int ShowMessage(int id, const void* source, int durationMs, const char* text);
  const AutoArray<EngineMessage>& Messages() const { return messages_; }
  // The graphs the device engine draws this frame; it empties the list after drawing.
  void AddDiagGraph(IDiagGraph* graph);
  const RefArray<IDiagGraph>& DiagGraphs() const { return diagGraphs_; }
  void ClearDiagGraphs();
  float GetDebugTextSize() const { return debugTextSize_; }
  uint32_t GetLastFrameStart() const { return lastFrameStart_; }
  // The loaded family of that name (no loading), or null.
  Font* FindLoadedFont(const char* name) const;
  int LoadedFontCount() const { return fonts_.Size(); }

  // The global full-screen clip rectangle of DrawFullScreenColor.
  static const Rect2D kFullScreenClip;

protected:
  // The user's brightness setting.
  float brightness = 1.0f;

private:
  // The debug font's class of CfgInGameUI (LoadDebugFont).
  void ReadDebugFont();

  int32_t nextMessageId_ = 0;
  Color sceneColorA_{1.0f, 1.0f, 1.0f, 1.0f};
  Color sceneColorB_{1.0f, 1.0f, 1.0f, 1.0f};
  Color accomColor_{1.0f, 1.0f, 1.0f, 1.0f};
  // Kept for the device engine.
  Color deviceColorA_{1.0f, 1.0f, 1.0f, 1.0f};
  Color deviceColorB_{1.0f, 1.0f, 1.0f, 1.0f};
  [[maybe_unused]] float deviceFactor_ = 1.0f;
  Color baseAccomColor_{1.0f, 1.0f, 1.0f, 1.0f};
  float eyeAccom_ = 1.0f;
  uint8_t visionFlag_ = 0;
  bool nightVision_ = false;
  bool thermalVision_ = false;
  int32_t showFps_ = 0;
  UIArea uiArea_;
  Ref<Font> debugFont_;
  PackedColor debugTextColor_{0xFF000000u};
  float debugTextSize_ = 0.021f;
  AutoArray<EngineMessage> messages_;
  RefArray<IDiagGraph> diagGraphs_;
  Ref<FpsGraph> fpsGraph_;
  EngineSceneProperties* sceneProperties_;
  RefArray<Font> fonts_;
  Ref<Font> debugFontRef_;
  float debugFontSize_ = 0.021f;
  uint32_t lastFrameStart_ = 0;
  uint32_t lastFrameDuration_ = 70;
  uint32_t engineStartTime_ = 0;
  uint32_t frameHistory_[kFrameHistory];
  uint32_t frameHistoryAux_[kFrameHistory];
  // Kept for the device engine.
  [[maybe_unused]] int32_t deviceValueA_ = 0;
  [[maybe_unused]] int32_t deviceValueB_ = 0;
  [[maybe_unused]] uint8_t deviceByte_ = 0;
};

// 0 "None", 1 "Basic": the engine's two-level feature names.
const ValueNameEntry* GetEngineNoneBasicNames();

// The program's engine; null until one is created (and on a dedicated server, whose callers
// then behave as with the no-device engine).
extern Engine* TheEngine;

// True when the engine keeps no geometry of its own: the no-device engine, or none at all.
inline bool EngineKeepsNoGeometry() {
  return TheEngine == nullptr || TheEngine->HasNoDevice();
}
// The engine's residency answer; true without an engine.
inline bool EngineLevelsResident() {
  return TheEngine == nullptr || TheEngine->IsLevelResident();
}
