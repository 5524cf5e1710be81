#pragma once

// EngineDD9: the engine over the graphics device (platform/gpu). It creates the device from
// the display mode and formats the device's capabilities allow, keeps it through device loss
// and shows frames; the other renderer parts draw through it.
//
// Sources: engdd9.cpp (creation, capabilities, teardown), engdd9_frame.cpp (frames, device
// loss, reset and re-creation), engdd9_settings.cpp (video settings changes), the drawing state
// in engdd9_draw_context.cpp (draw contexts and cached setters), engdd9_section_state.cpp,
// engdd9_material_textures.cpp and engdd9_draw_parameters.cpp. What it asks of
// the program goes through EngineDD9Host (engine_dd9_host.hpp); the resource owners take part
// through DeviceResourceSteps.
//
// A missing capability is a fatal error with a fixed text (ErrorMessage); where the fatal
// handler returns (tests), the failing call returns false and leaves no device behind.
//
// Main thread only.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/memory/frame_store_list.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "core/threads/optional_critical_section.hpp"
#include "platform/gpu/device.hpp"
#include "platform/os/slist.hpp"
#include "d3d9/background_queue.hpp"
#include "d3d9/command_buffer.hpp"
#include "d3d9/draw_context.hpp"
#include "d3d9/object_instances.hpp"
#include "d3d9/shader_sources.hpp"
#include "d3d9/vertex_buffer.hpp"
#include "d3d9/vertex_fill_ops.hpp"
#include "d3d9/vertex_formats.hpp"
#include "d3d9/video_memory.hpp"
#include "d3d9/video_settings.hpp"
#include "render_base/engine.hpp"

class AnimationContext;
class DeferredReleases;
class MainThreadTask;
class MainThreadTaskRing;
class EngineDD9Host;
class DeviceResourceSteps;
class EngineShapeProperties;
class LightList;
class ParamFile;
class PixelShaderTables;
class TextBankD3D9;
class TextBankEngine;
class VertexShaderTables;
struct CalmWaterBlock;
struct PixelShaderDrawInputs;
struct PixelShaderSelection;
struct VertexShaderDrawInputs;
struct VertexShaderSelection;

// What the shell hands to the factory.
struct EngineDD9CreateParams {
  void* instance = nullptr;
  uint32_t windowValue1 = 0;
  uint32_t windowValue2 = 0;
  int bitsPerPixel = 32;
  bool windowed = false;
  bool generateShaders = false;
  // The wanted window size (the `x=` and `y=` options; 0 for the defaults 800 x 600).
  int width = 0;
  int height = 0;
};

class EngineDD9;
// Creates and initialises the engine; null when initialisation failed (the engine is gone).
EngineDD9* CreateEngineDD9(const EngineDD9CreateParams& params);
// True once a graphics engine was asked for.
extern bool GraphicsEngineCreated;
// The scene camera's frame, or the identity without a scene or camera.
Matrix4P MeshCameraFrame();

class EngineDD9 : public Engine {
public:
  EngineDD9();
  ~EngineDD9() override;

  bool Init(const EngineDD9CreateParams& params);
  // Saves the settings, destroys the window and releases the device; idempotent.
  void Done();

  // ---- Frames and device loss (engdd9_frame.cpp)
  int CheckDeviceReset(bool allowReset) override;
  bool CanRender() const override;
  // Opens a frame cleared with the colour given by SetClearColor.
  bool BeginFrame(bool clear, float time) override;
  bool BeginFrame(bool clear, const Color& colour);
  void SetClearColor(uint32_t argb) override;
  // a and b go to the base's frame end; a non-empty name saves the picture.
  void FinishFrame(float a, bool b, RStringCT screenshotName) override;
  // Saves the back buffer as the window shows it as NAME.png in the screenshot folder; false
  // (with a report line) when it cannot.
  bool SaveScreenshot(const char* name);
  void PresentFrame(bool present) override;
  // The recorded work is finished once these return (nothing is replayed on another thread),
  // so each releases the references handed to the loader and render threads (EngineStoredRefs)
  // on this thread.
  void Flush() override;
  void EndCommandBuffers() override;
  bool SyncCommandBuffers() override;
  void EndRecording() override;
  bool IsFrameOpen() const override { return frameOpen_; }
  bool IsDeviceLost() const override { return deviceState_ < 0; }
  // The device engine draws the sea with animated waves and packs water coordinates into 16 bits.
  bool CanDrawWater() const override { return true; }
  bool GetWaterCoordinatePacking(int n, float& scale, float& offset) const override {
    scale = 65534.0f / static_cast<float>(n > 0 ? n : 1);
    offset = -32767.0f;
    return true;
  }
  float GetRecentFrameDuration() const override;
  float GetPeakFrameDuration() const;
  float GetColorScale() const { return 0.5f; }
  void CheckResetDue();
  void NoteBufferFailure();
  bool RecoverVideoMemory(bool forceReset, bool considerWear);
  bool Reset();
  bool Recreate();
  bool ResetForModeChange(bool applyRenderPreset);
  void DiscardDeviceResources() override {}
  void RestoreDeviceResources() override {}

  // ---- Capabilities and state
  int GetMaxTextureSize() const override { return limits_.maxTextureSize; }
  int GetVideoMemoryMB() const override { return memory_.gpuClass; }
  bool HasTwoSidedStencil() const { return twoSidedStencil_; }
  bool CapsUnknown() const { return !capsRead_; }
  int GetPixelDepth() const override { return settings_.bitsPerPixel; }
  int GetRefreshRate() const override { return settings_.windowed ? 0 : static_cast<int>(present_.FullScreen_RefreshRateInHz); }
  bool IsWindowed() const override { return settings_.windowed; }
  bool IsTrueColor() const override { return settings_.bitsPerPixel > 16; }
  int GetWidth() const override { return settings_.renderWidth; }
  int GetHeight() const override { return settings_.renderHeight; }
  int GetWidth2D() const override { return settings_.width; }
  int GetHeight2D() const override { return settings_.height; }
  int GetViewportLeft() const override { return guardLeft_; }
  int GetViewportWidth() const override { return guardRight_; }
  int GetViewportTop() const override { return guardTop_; }
  int GetViewportHeight() const override { return guardBottom_; }
  int GetHDRPrecision() const override { return settings_.hdrPrecision; }
  int GetHDRPrecisionMask() const { return limits_.hdrPrecisionMask; }
  RStringCT GetDeviceDescription() const override;
  MonitorRect GetMonitorRect() const override;
  void SetGamma(float gamma) override;
  float GetGamma() const override { return settings_.gamma; }
  float GetDefaultGamma() const override { return 1.0f; }
  bool HasNoDevice() const override { return false; }
  bool IsHardwareCursorOff() const override { return !hardwareCursor_; }
  uint64_t GetAdapterLuid() const override { return 0; }
  int GetMaxAnisotropy() const override { return limits_.maxAnisotropyLevel; }
  int GetMaxFSAA() const override { return limits_.maxFsaaLevels; }

  // ---- Device, formats and the allocation figures the other renderer parts read
  platform::gpu::Device* GetDevice() const { return device_.Get(); }
  platform::gpu::Direct3D* GetDirect3D() const { return d3d_.Get(); }
  const platform::gpu::PresentParameters& GetPresentParameters() const { return present_; }
  platform::gpu::FormatId GetHdrTargetFormat() const { return hdrTargetFormat_; }
  platform::gpu::FormatId GetHdrFilterableFormat() const { return hdrFilterableFormat_; }
  platform::gpu::FormatId GetRenderTargetFloatFormat() const { return renderTargetFloatFormat_; }
  platform::gpu::MultiSampleId GetFsaaType() const { return fsaaType_; }
  int GetFsaaQuality() const { return fsaaQuality_; }
  bool SrgbWrite() const { return srgbWrite_; }
  bool SrgbReadAll() const { return srgbReadAll_; }
  int AlphaToCoverageKind() const { return alphaToCoverageKind_; }
  bool AlphaToCoverageActive() const { return alphaToCoverageActive_; }
  uint32_t BehaviorFlags() const { return behaviorFlags_; }
  platform::gpu::DevTypeId DeviceType() const { return deviceType_; }
  int32_t FrameBufferBytes() const { return memory_.frameBufferBytes; }
  platform::gpu::Result DeviceState() const { return deviceState_; }
  bool ResetRequested() const { return resetRequested_; }
  int32_t PresentedFrames() const { return memory_.presentedFrames; }
  // The allocations accounted since the last reset (buffers and textures add to it).
  void AddAllocationUnits(int32_t units) { memory_.allocationUnits += units; }
  bool IsInitialised() const { return initialised_; }
  uint32_t GetMainWindow() const { return window_; }
  // The work area clamp of a window rectangle (windowed start).
  void ClampWindowToMonitor(int& x, int& y, int& w, int& h) const;
  // The display mode a full screen of w x h at b bits and r Hz gets (lowest score wins).
  platform::gpu::DisplayMode ChooseDisplayMode(int w, int h, int b, int r) const;
  // The first scene format of at least `minBits` that can be a filtered, blended render target.
  platform::gpu::FormatId FindHdrTargetFormat(int minBits) const;

  // ---- Video settings (engdd9_settings.cpp): each change applied as it needs
  const VideoSettings& GetVideoSettings() const { return settings_; }
  const VideoMemory& GetVideoMemory() const { return memory_; }
  bool SwitchWindowResolution(int x, int y, int w, int h, int bpp) override;
  bool SetRefreshRate(int hz) override;
  void SetFSAA(int level) override;
  int GetFSAA() const override { return settings_.fsaa; }
  void SetAnisotropy(int level) override;
  int GetAnisotropy() const override { return settings_.anisotropy; }
  void SetHDRPrecision(int precision) override;
  void SetPostFXQuality(int level) override;
  int GetPostFXQuality() const override { return settings_.postEffectQuality; }
  void SetFXAA(int level, int quality) override;
  int GetFXAA() const override { return settings_.fxaa; }
  // The levels the texture bank interprets; quality raises memory to it, memory lowers quality.
  void SetTextureQuality(int level) override;
  int GetTextureQuality() const override { return settings_.textureQuality; }
  void SetTextureMemory(int level) override;
  int GetTextureMemory() const override { return settings_.textureMemory; }
  void SetVSync(int vsync) override;
  bool GetVSync() const override { return settings_.vsync; }
  void SwitchResolution(int w, int h, int bpp) override;
  void FitToWindowAspect(int& width, int& height) override;
  void SetDefaultWindowSize(int width, int height) override;
  void ListResolutions(AutoArray<Resolution>& out) override;
  void ListRefreshRates(AutoArray<int>& out) override;
  // The device reset with the mode and formats chosen again.
  bool ResetWithNewFormats();

  // ---- Vertex and index buffers of model levels (engdd9_buffers.cpp). The cache, buffer
  // destruction and buffer creation run under the device lock; the cache frame follows the
  // allocator's frame number (it advances in the same per-frame step).
  // Levels get buffers only from an engine that draws them: this engine draws levels from
  // their buffers (sections, instance batches), so every level gets one while the device is up.
  bool CanDrawLevels() const override { return true; }
  bool CanCreateVertexBuffers() const override { return CanDrawLevels() && device_.Get() != nullptr && deviceState_ >= 0; }
  // `option` is the model's static placement flag.
  Ref<RefCount> CreateVertexBuffer(Shape& level, int kind, int option) override;
  void VertexBufferUsed(const Shape& level) override { RefreshVertexBuffer(const_cast<Shape&>(level)); }
  void RefreshVertexBuffer(Shape& level) override;
  // Every cached shape drops its buffer (before a device reset).
  void ReleaseVertexBuffers() override { ReleaseAllVertexBuffers(); }
  void ReleaseAllVertexBuffers();
  // A level lets its buffer go: the buffer forgets the level.
  void ReleaseVertexBuffer(Shape* level) override;
  // Frees the oldest buffer at least `minimumAge` frames old; its bytes (at least 1) or 0.
  int FreeOneVertexBuffer(int minimumAge);
  int ReleaseVertexBuffers(int bytes, int minimumAge);
  int TrimVertexBuffers(int target, int minimumAge);
  // The refreshes deferred while command buffers were active.
  void ProcessRefreshQueue();
  // Cached system memory and video memory released; the larger of the two amounts.
  int FreeMemory(int bytes);
  // Room for `bytes` of video memory, releasing what was not used for `minimumAge` frames;
  // the bytes released. Until the texture bank's budget holds textures, the vertex buffers
  // are what gives room.
  int ReserveVideoMemory(int bytes, int minimumAge);
  // Under the device lock: data objects may be released on the background thread.
  void AccountVertexMemory(int64_t bytes, bool dynamicUsage) {
    LockDevice();
    ::AccountVertexMemory(memory_, bytes, dynamicUsage);
    UnlockDevice();
  }
  void AccountIndexMemory(int64_t bytes) {
    LockDevice();
    ::AccountIndexMemory(memory_, bytes);
    UnlockDevice();
  }
  // The allocator's status and the video-memory status line, in the report.
  void ReportVideoMemory();
  // The four pairs of shared dynamic buffers (after creation and every reset).
  void CreateSharedDynamicBuffers();
  void ReleaseSharedDynamicBuffers();
  DeferredVertexBuffer* SharedVertexBuffer(int i) const { return sharedVertexBuffers_[i].GetRef(); }
  DeferredIndexBuffer* SharedIndexBuffer(int i) const { return sharedIndexBuffers_[i].GetRef(); }
  // The cache's per-frame ageing (the allocator's per-frame notification).
  void NextVertexBufferFrame();
  uint32_t VertexBufferFrame() const { return vbCache_.CurrentFrame(); }
  const FramedMemoryControlledList<VertexBufferD3D9LRUItem>& VertexBufferCache() const { return vbCache_; }
  void VertexBufferCacheRemove(VertexBufferD3D9* buffer);
  void VertexBufferCacheResize(VertexBufferD3D9* buffer, int size);
  bool AmpleLocalVideoMemory() const { return ampleLocalVideoMemory_; }
  void SetAmpleLocalVideoMemory(bool ample) { ampleLocalVideoMemory_ = ample; }
  // The device lock (re-entrant): the cache, buffer creation and destruction.
  void LockDevice() { deviceLock_.Lock(); }
  void UnlockDevice() { deviceLock_.Unlock(); }
  int MaxInstances() const { return maxInstances_; }
  int MaxSpriteInstances() const { return maxSpriteInstances_; }
  int MaxShadowVolumeInstances() const { return maxShadowVolumeInstances_; }
  void SetInstanceLimits(int instances, int sprites, int shadowVolumes) {
    maxInstances_ = instances;
    maxSpriteInstances_ = sprites;
    maxShadowVolumeInstances_ = shadowVolumes;
  }

  // ---- Shaders (engdd9_shaders.cpp)
  // Shader model 3 when the device has it (requested -1, the `sm3` switch on) or when requested
  // (0x300 and above); else the fatal "Error: Shader model 2 not supported anymore" (false).
  // Builds the source paths and sets the bone and instance limits.
  bool SelectShaderModel(int requested);
  static void AddShaderModelDefines(ShaderDefines& defines, bool terminate) {
    ::AddShaderModelDefines(defines, terminate);
  }
  // The include handler every compile of the engine passes.
  HLSLInclude* GetHLSLInclude() { return &hlslInclude_; }
  bool IsShaderModel2() const { return shaderModel2_ != 0; }
  const RStringCT& VertexShaderProfile() const { return vertexShaderProfile_; }
  const RStringCT& PixelShaderProfile() const { return pixelShaderProfile_; }
  const RStringCT& ShaderModelName() const { return shaderModelName_; }
  int MaxBonesPerDraw() const { return maxBonesPerDraw_; }
  // The copies the instanced draw path reads.
  int InstancedDrawMaxInstances() const { return instancedMaxInstances_; }
  int InstancedDrawMaxSpriteInstances() const { return instancedMaxSpriteInstances_; }
  // The groups in start-up order (pixel, vertex with declarations, post-process) over the
  // trusted caches; false when the declarations or the post-process chain failed.
  bool CreateShaders();
  // The generate run: the model forced, the shared shaders forgotten, then post-process, pixel
  // and vertex groups with the sources verified, so that stale caches are rebuilt.
  void GenerateShaders();
  // One group between opening and closing its cache ("PS", "VS", "PP" in the folder "bin\").
  void CreatePixelShaderGroup(bool verifySources, int technique);
  bool CreateVertexShaderGroup(bool verifySources, int technique);
  bool CreatePostProcessGroup(bool verifySources, int technique, bool restore);

  // ---- The vertex and pixel shader tables (engdd9_shader_tables.cpp; vertex_shaders.hpp,
  // pixel_shaders.hpp), each compiled through CompileShaderCached while its group's cache is
  // open.
  // Pixel shader ids first..last (the engine passes 0 and 121) for a shadow-buffer technique.
  void CreatePixelShaders(int technique, int first, int last);
  void CreateVertexShaders();
  // The nineteen declarations; false (none kept) when one cannot be made.
  bool CreateVertexDeclarations();
  // The slots; the vertex shader map and the pixel shader list keep their shaders, so that
  // the restore after a plain reset compiles nothing.
  void ReleasePixelShaders();
  void ReleaseVertexShaders();
  void ReleaseVertexDeclarations();
  // Empties the map and the list (before the generate run, at re-creation and shutdown).
  void ForgetShaderTables();
  VertexShaderSelection SelectVertexShader(const VertexShaderDrawInputs& inputs) const;
  PixelShaderSelection SelectPixelShader(const PixelShaderDrawInputs& inputs) const;
  const VertexShaderTables& GetVertexShaderTables() const { return *vertexShaderTables_; }
  const PixelShaderTables& GetPixelShaderTables() const { return *pixelShaderTables_; }

  // ---- Background filling
  // Scene micro-jobs on, the file server on its own thread and the `exthreads=` bit 4 (by
  // default at least 4 processors).
  bool IsBackgroundFillEnabled() const;
  BackgroundQueue& GetBackgroundQueue() { return backgroundQueue_; }
  // Returns once every job queued so far has run.
  void FlushBackgroundQueue();
  // Scene micro-jobs on, the file server on its own thread and the `exthreads=` bit 2 (by
  // default at least 2 processors): the texture bank's loading step and its level reads run
  // off the main thread.
  bool IsBackgroundTextureLoadingEnabled() const;
  // The per-frame texture loading step (after presenting): any recording ended, then the
  // bank's requests served on the "Visualize" thread (queued with a completion) or here.
  void UpdateTextureLoading();
  // The step that follows it: waits for the queued loading step and takes the bank back to
  // the calling thread. Whether a queued step was waited for.
  bool FinishTextureLoading();
  // A loading step now, also between frames (`reloadCheckRequested` set first): the step runs
  // and is waited for when the bank asked to be told of new sources.
  bool KickTextureLoading();
  bool TextureStepQueued() const { return textureStepQueued_; }
  // The bank goes once no queued step or header load can touch it.
  void DropTextureBank();
  // The creation functions: the data object, filled now or pending on the queue (null on
  // failure; dynamic sprites and points have no vertex data).
  Ref<VertexStaticData9> CreateShapeVertices(const Shape& level, VertexBufferD3D9* buffer, VertexDecl kind,
                                             bool staticPlacement, bool dynamic, int instances);
  Ref<VertexStaticData9> CreateSpriteVertices(bool staticPlacement, bool dynamic, int instances);
  Ref<VertexStaticData9> CreatePointVertices(const Shape& level, bool staticPlacement, bool dynamic);
  Ref<IndexStaticData9> CreateShapeIndices(AddShapeIndicesOp::Kind kind, const Shape& level, bool dynamic,
                                           int instances, int vertexCount);

  // ---- Binding for drawing (main context)
  // A dynamic buffer builds its triangle list on the processor (main context only); a static
  // one binds its stream and indices through the context (the main context's immediate calls
  // wait for a pending fill, a recording one waits at its replay) and, on the main context,
  // the UV ranges.
  void BindVertexBuffer(VertexBufferD3D9& buffer, const Shape& level, const AnimationContext* animation,
                        int context = -1);
  // The converted vertices of a dynamic buffer and the triangle list drawn from them.
  void BuildDynamicGeometry(const Shape& level, const AnimationContext* animation);
  const AutoArray<SVertex9>& DynamicVertices() const { return dynamicVertices_; }
  const AutoArray<SVertex9>& DynamicTriangles() const { return dynamicTriangles_; }
  // Scale (u, v) and offset (u, v) of both sets as the vertex shaders read them.
  const float* UVRangeConstants() const { return uvRange_; }

  // ---- Render targets, scene passes and thermal imaging (engdd9_render_targets.cpp).
  // Every creation function first releases what its output holds and answers the device's
  // result. The bound colour target, its texture (null when the surface is no texture's
  // level) and the bound depth surface are remembered; PushRenderTarget keeps one level.
  platform::gpu::Result CreateRenderTargetSurface(uint32_t width, uint32_t height, platform::gpu::FormatId format,
                                                  platform::gpu::MultiSampleId multiSample, uint32_t quality,
                                                  bool lockable, platform::gpu::ComRef<platform::gpu::Surface>& surface);
  // With `check` level 0 is fetched once as a test; when that fails the texture goes again.
  platform::gpu::Result CreateTargetTexture(uint32_t width, uint32_t height, uint32_t levels,
                                            platform::gpu::FormatId format, platform::gpu::PoolId pool,
                                            platform::gpu::ComRef<platform::gpu::Texture>& texture, bool check);
  platform::gpu::Result CreateDepthTexture(uint32_t width, uint32_t height, uint32_t levels,
                                           platform::gpu::FormatId format, platform::gpu::PoolId pool,
                                           platform::gpu::ComRef<platform::gpu::Texture>& texture);
  // The texture and its level-0 surface; on a surface failure the texture goes again.
  platform::gpu::Result CreateRenderTargetTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                  platform::gpu::FormatId format, platform::gpu::PoolId pool,
                                                  platform::gpu::ComRef<platform::gpu::Texture>& texture,
                                                  platform::gpu::ComRef<platform::gpu::Surface>& surface);
  platform::gpu::Result CreateDepthStencil(uint32_t width, uint32_t height, platform::gpu::FormatId format,
                                           platform::gpu::MultiSampleId multiSample, uint32_t quality, bool discard,
                                           platform::gpu::ComRef<platform::gpu::Surface>& surface);
  // The back buffer's size in D3DFMT_X8R8G8B8; the surface stays as it was on a failure.
  platform::gpu::Result CreateShadowMaskTarget();
  // The scene, pre-pass, depth and shadow-mask targets (with the device and after a reset),
  // and the spare copy target with the thermal tables; each pair releases what it made.
  void CreateSceneRenderTargets();
  void ReleaseSceneRenderTargets();
  void CreateSceneCopyAndThermalTargets();
  void ReleaseSceneCopyAndThermalTargets();
  // Opens the depth pre-pass (depthOnly) or the colour pass; EndScene closes the open pass.
  void BeginScene(bool depthOnly) override;
  void EndScene(bool internalView) override;
  void Clear(bool color, bool depth, PackedColor colorValue, bool stencil) override;
  void SelectShadowMaskTarget();
  void SelectSceneTarget();
  void SetDepthRange(float minZ, float maxZ) override;
  float ViewportMinZ() const { return viewportMinZ_; }
  float ViewportMaxZ() const { return viewportMaxZ_; }
  // A texture holding what is being drawn (the bound texture, or the spare copy of the bound
  // surface); CopySceneToSpare always copies.
  platform::gpu::Texture* GetSceneCopy();
  platform::gpu::Texture* CopySceneToSpare();
  void PushRenderTarget(platform::gpu::Texture* texture, platform::gpu::Surface* surface,
                        platform::gpu::Surface* depth);
  void PopRenderTarget();
  bool RenderTargetSaved() const { return targetSaved_; }
  void SetRenderTargetCached(platform::gpu::Surface* surface, platform::gpu::Texture* texture,
                             platform::gpu::Surface* depth, bool cached);
  void SetRenderTargetAndDepth(platform::gpu::Surface* surface, platform::gpu::Texture* texture,
                               platform::gpu::Surface* depth, bool cached);
  void SetBackBufferTarget();
  // The frame's scene target (colour and depth) bound for the rest of its 3-D part; the end of
  // that part: the chain over it, or a plain copy into the back buffer without one.
  void BindSceneTargetForFrame();
  void EndSceneTargetFrame();
  platform::gpu::Surface* CurrentSurface() const { return currentSurface_.Get(); }
  platform::gpu::Texture* CurrentTexture() const { return currentTexture_.Get(); }
  platform::gpu::Surface* CurrentDepth() const { return currentDepth_.Get(); }
  platform::gpu::Surface* DepthSurface() const { return depthSurface_.Get(); }
  platform::gpu::Texture* SceneTexture() const { return sceneTexture_.Get(); }
  platform::gpu::Surface* SceneSurface() const { return sceneSurface_.Get(); }
  platform::gpu::Texture* SpareTexture() const { return spareTexture_.Get(); }
  platform::gpu::Surface* SpareSurface() const { return spareSurface_.Get(); }
  platform::gpu::Texture* PrepassTexture() const { return prepassTexture_.Get(); }
  platform::gpu::Surface* PrepassSurface() const { return prepassSurface_.Get(); }
  platform::gpu::Texture* ShadowMaskTexture() const { return shadowMaskTexture_.Get(); }
  platform::gpu::Surface* ShadowMaskSurface() const { return shadowMaskSurface_.Get(); }
  // The shadow map's size while shadow buffers exist, else 0 (the scene constants then say 1024).
  void SetShadowMapSize(int size) { shadowMapSize_ = size; }
  // PS c11 := (1, 0, 0, w).
  void SetPixelParameter11(float w);
  // The fade range of the context's fog-fade constants.
  void SetFadeRange(int context, float start, float end);
  // The landscape's fade range (the engine interface's name for it).
  void SetFadeDistances(int context, float start, float end) override { SetFadeRange(context, start, end); }
  // Depth of field: enabled 0 or 1 (negatives 0, positives 1); a focus below 0.01 becomes 0.01.
  void EnableDepthOfField(int enabled) { dofEnabled_ = enabled > 0 ? 1 : 0; }
  void SetDepthOfField(float focusDistance, float blur, bool skyBlur);
  void SetDepthOfFieldFocus(float distance) override { dofFocusDistance_ = std::max(distance, 0.01f); }
  bool IsDepthOfFieldActive() const;
  float DofFocusDistance() const { return dofFocusDistance_; }
  float DofBlur() const { return dofBlur_; }
  bool DofSkyBlur() const { return dofSkyBlur_ != 0; }
  int DofEnabled() const { return dofEnabled_; }
  // The thermal final pass's parameters, each clamped on write.
  void SetThermalMix(float mix) { thermalMix_ = std::clamp(mix, 0.0f, 1.0f); }
  float GetThermalMix() const { return thermalMix_; }
  void SetThermalLevel(float level) { thermalLevel_ = std::clamp(level, 0.0f, 60.0f); }
  float GetThermalLevel() const { return thermalLevel_; }
  void SetThermalSpan(float span) { thermalSpan_ = std::clamp(span, 1.0f, 30.0f); }
  float GetThermalSpan() const { return thermalSpan_; }
  void SetThermalMode(int mode) override { thermalMode_ = std::clamp(mode, 0, 63); }
  int GetThermalMode() const override { return thermalMode_; }
  void SetThermalAutoAdjust(bool on) { thermalAutoAdjust_ = on; }
  bool GetThermalAutoAdjust() const { return thermalAutoAdjust_; }
  void SetThermalScale(float scale) { thermalScale_ = std::clamp(scale, 0.1f, 5.0f); }
  float GetThermalScale() const { return thermalScale_; }
  // The palette image of the thermal modes (one 256-texel row per mode), read from the banks.
  using Engine::SetThermalConversionTexture;
  void SetThermalConversionTexture(RStringCT name);
  bool IsPaletteInverted(int mode) const { return mode >= 0 && mode < 64 && paletteInverted_[mode] != 0; }
  platform::gpu::Texture* ConversionTexture() const { return conversionTexture_.Get(); }
  platform::gpu::Texture* TcTable() const { return tcTable_.Get(); }
  platform::gpu::Texture* TcTableSystem() const { return tcTableSystem_.Get(); }
  void CreateThermalTables();
  // Whether an upload of the table would change anything (true before the first upload).
  bool TcTableChanged(const float* values, int count) const;
  bool IsThermalTableChanged(const float* values, int count) const override { return TcTableChanged(values, count); }
  // What the table upload stores after it sent the values.
  void NoteTcTableUploaded(const float* values, int count);
  void AdjustThermalLevel(float x);
  int GetThermalStage() const { return 14; }
  // Milliseconds since the last recorded frame time.
  int64_t TimeSinceLastFrame() const;

  // ---- Object drawing and the fan queue (engdd9_objects.cpp)
  // The draws of the index ranges [first, end) of `ranges`: touching ranges merge into one
  // draw, each draw covers `instances` copies (vertex span grown by the instances' vertices)
  // and goes in pieces of at most 65535 triangles.
  void DrawSectionRanges(const SectionRange* ranges, int first, int end, int instances, int verticesPerInstance,
                         int baseVertex, int context = -1);
  int DrawCallCount() const { return drawCalls_; }
  // The same for a context, with its base vertex, inside the pass variant of the object's pass
  // participation (all three passes: no variant); recording contexts record the draws.
  void DrawSectionRun(int context, const SectionRange* ranges, int first, int end, int instances,
                      int verticesPerInstance);
  // The batch size of an instanced draw: the instances the buffer holds, capped with local
  // lights at 56 (buffer kind 0) or 33 (kinds 2..5).
  static int InstanceBatchSize(int bufferInstances, int bufferKind, bool localLights);
  // Both the instance data and the index data of the buffer are filled (checked without
  // waiting).
  static bool InstanceDataReady(const VertexBufferD3D9& buffer);
  // Per-instance constants from VS c46 on, relative to `origin` (the camera's).
  void SetInstanceTransforms(int context, const InstanceRecord* instances, int count, const Vector3& origin);
  void SetInstanceMatrices(int context, const InstanceRecord* instances, int count, const Vector3& origin);
  void SetSpriteInstances(int context, const SpriteInstanceValues* sprites, int count, const Vector3& origin);
  // PS c27.., c42.. and c4 of the object's impact points (the list holds the newest
  // `listLength` of `count`).
  void SetImpactPoints(int context, const ImpactPoint* points, int count, int listLength, const Color& light);
  int MaxImpactPoints() const { return kMaxImpactPoints; }
  // The object is done: its light list empties.
  void EndMesh(int context) override;
  // One object (engdd9_meshes.cpp): its frame, camera terms, shadow receiving and lights; the
  // level's buffer bound; each section prepared, with its declaration, vertex shader and
  // constants, and drawn. `transform` takes the level to camera space; a negative distance
  // means not known (no shadow receiving).
  void BeginObject(int context, const Object* object, const Matrix4P& transform, const LightList* lights,
                   float distance2, uint32_t flags) override;
  // The object frame from its object-to-view and world matrices (c0..c2, c7, c39, PS c10).
  void BeginObjectFrame(int context, const Matrix4P& toView, const Matrix4P& world, const LightList* lights,
                        float distance2);
  // False while the device is lost or when the level has no buffer of this engine.
  bool BeginMesh(int context, const Shape& level, const Object* object, uint32_t flags, int sectionParam,
                 const AnimationContext* animation) override;
  void DrawSection(int context, const Shape& level, int section, const ShapeSection& data, int param) override;
  // The section again with the crater shader of the marks SetHitMarks gave (the section of a
  // draw with the hit-mark material): blended over what the first draw left, no depth written.
  void DrawHitMarks(int context, const Shape& level, int section, const ShapeSection& data, int param);
  // The prepared section drawn for `instances` copies (0: one plain draw).
  void DrawPreparedSection(int context, const Shape& level, int section, const ShapeSection& data, int depthBias,
                           int instances);
  // Every instance of the level: in batches of the buffer's instance capacity, or one by one
  // when a batch would hold fewer than two. Nothing while the buffer's data is being filled.
  void DrawInstances(int context, const Shape& level, const ObjectInstanceInfo* instances, int count,
                     int mode) override;
  // The vertex shader of the context's parameters, with its fog and shadow bool registers;
  // per pass variant unless the choice is single.
  void SetupVertexShader(int context, bool instanced);
  // The pixel shader of the context's pixel shader id (a crater index above 0 picks a crater
  // shader) with its variant, per pass variant unless the choice is single, then its
  // per-type constants.
  void SetupPixelShader(int context, TexMaterial* material, int craterIndex);
  // The level's buffer when this engine made it.
  static VertexBufferD3D9* LevelBuffer(const Shape& level);
  // The distance within which objects receive shadows, and the base light level of PS c10.
  void SetShadowDistance(float distance) { shadowDistance_ = distance; }
  float ShadowDistance() const { return shadowDistance_; }
  void SetBaseLightLevel(float level) { baseLightLevel_ = level; }
  // Old-style polygon fans gathered into indexed triangle lists (main context only).
  struct FanSource {
    platform::gpu::VertexBuffer* vertexBuffer = nullptr;
    int baseVertex = 0;
    int vertexCount = 0;
    // The face record's two 16-bit size values (a zero reads as the largest float).
    uint16_t sizeU = 0, sizeV = 0;
  };
  // The source's texture or material is what the flushed fans are drawn with.
  void SetFanSource(int context, const FanSource& source, const Texture* texture, TexMaterial* material,
                    uint32_t flags);
  void QueueFan(const uint16_t* indices, int count) override;
  void QueueFans(const FaceData& faces, int first, int end) override;
  void FlushFans();
  // The pixel shader of a 2-D batch (before its fans are drawn).
  void Set2DPixelShader();
  void SetFanQueueMode(int mode);
  int FanQueueMode() const { return fanQueueMode_; }
  int FanRingIndex() const { return fanRingIndex_; }
  int FanRingOffset() const { return fanRingOffset_; }
  int PendingFanIndices() const { return fanPending_.Size(); }
  const TexMaterial* FanMaterial() const { return fanMaterial_; }
  // The NonTL pixel shader's c25 for the fan source's flags and sizes.
  static void FanSourceConstants(uint32_t flags, uint16_t sizeU, uint16_t sizeV, bool alternative, float out[4]);

  // ---- Draw contexts and cached setters (engdd9_draw_context.cpp). Every call takes the
  // context id first: -1 the main context, 0 and up the drawing jobs' contexts. A setter calls
  // the device for the main context while low-level recording is off; any other case appends a
  // command to the context's stream (draw_context.hpp). The float and integer constant setters
  // answer whether anything was set; `count` is in registers.
  DrawContext& Context(int context);
  const DrawContext& Context(int context) const;
  // The jobs' contexts (ids 0 .. WorkerContextCount() - 1): one per processor.
  int WorkerContextCount() const { return static_cast<int>(contexts_.size()) - 1; }
  bool RecordsCommands(int context) const { return context >= 0 || recordingMode_ == 1; }
  // 0 off, 1 low-level recording (the main context's device calls are recorded), 2 high-level.
  int RecordingMode() const { return recordingMode_; }
  void SetRecordingMode(int mode) { recordingMode_ = mode; }
  bool IsDeferredRecording() const override { return recordingMode_ == 1; }
  // Recordings replayed once per pass: pass-dependent state lands in tagged segments.
  bool VariantRecording() const { return variantRecording_; }
  void SetVariantRecording(bool on) { variantRecording_ = on; }
  // 0 normal, 1 shadow-buffer pass, 2 depth pre-pass, 3 colour pass after it; changed only at
  // pass boundaries (it is part of each context's last-section key).
  int RenderMode() const { return renderMode_; }
  void SetRenderMode(int mode) { renderMode_ = mode; }
  // The pass variant of the render mode (pass_variants).
  int CurrentPassVariant() const { return pass_variants::OfRenderMode(renderMode_); }
  void SetRenderStateCached(int context, platform::gpu::RenderState state, uint32_t value, bool useCache = true);
  void SetSamplerStateCached(int context, int sampler, platform::gpu::SamplerState type, uint32_t value,
                             bool useCache = true);
  bool SetVertexShaderConstantsF(int context, int first, const float* data, int count, bool useCache = true);
  bool SetPixelShaderConstantsF(int context, int first, const float* data, int count, bool useCache = true);
  bool SetVertexShaderConstantsI(int context, int first, const int32_t* data, int count, bool useCache = true);
  bool SetPixelShaderConstantsI(int context, int first, const int32_t* data, int count, bool useCache = true);
  // Pixel-shader booleans have no shadow; the vertex-shader ones are compared with theirs.
  void SetPixelShaderConstantsB(int context, int first, const int32_t* data, int count);
  void SetVertexShaderConstantsB(int context, int first, const int32_t* data, int count, bool useCache = true);
  // Bindings compared with the context's cached ones (a recorded texture holds a reference
  // until the command is replayed or the stream cleared).
  void SetTextureCached(int context, int stage, platform::gpu::Texture* texture, bool useCache = true);
  void SetVertexDeclarationCached(int context, platform::gpu::VertexDeclaration* declaration);
  void SetVertexShaderCached(int context, platform::gpu::VertexShader* shader);
  void SetPixelShaderCached(int context, platform::gpu::PixelShader* shader);
  // Pass-dependent state: true when the following state is to be emitted, then paired with
  // one EndPassVariant. With variant recording every block is emitted and tagged with its
  // mask; otherwise only the block whose mask holds the current variant.
  bool BeginPassVariant(int context, int mask, int currentVariant);
  void EndPassVariant(int context);
  // Replays a recorded stream on the device: with segments, only those whose mask holds
  // `passIndex` (all for a negative index) and the unsegmented tail.
  void ReplayCommands(const DrawCommandStream& stream, const AutoArray<uint32_t>* segments, int passIndex);
  // The main context's default state, every value sent with the cache off (after device
  // creation and every reset).
  void ResetMainContextState();
  // PS c8 := the texture's maximum colour m, PS c6 := the colour ratio r, converted to linear
  // under the sRGB-reading linear scene; with `onlyWhenChanged` a value that moved less than
  // 2.5e-5 (squared distance) from the cached one is skipped.
  void SetTextureColors(int context, const float m[4], const float r[4], bool onlyWhenChanged);
  // Filter kind 0 point, 1 linear with point mip, 2 linear with linear mip, 3..7 anisotropic
  // at `level` (kinds 3..7 at level 1 or less are kind 2).
  void SetSamplerFilter(int context, int sampler, int kind, int level);
  // Stencil modes 1 .. 6 (stored in the context, then their states).
  void SetStencilMode(int context, int mode, bool twoSided);
  // Stage 15 with the shadow texture or without it: the choice is stored in the context for
  // the shadow binding.
  void SelectShadowStage(int context, bool noShadow);
  // The vendor switch of alpha to coverage (alpha test with it, through the cache).
  void SetAlphaToCoverage(int context, bool on, bool useCache = true);
  // The engine-wide values the section state reads.
  const Color& ColorMultiplier() const { return colorMultiplier_; }
  bool LinearScene() const { return linearScene_; }
  void SetLinearScene(bool on) { linearScene_ = on; }
  float ThermalBackgroundTemperature() const { return thermalBackgroundTemperature_; }
  void SetThermalBackgroundTemperature(float t) { thermalBackgroundTemperature_ = t; }
  // The clear colour of thermal imaging from the background temperature (alpha 1).
  Color ThermalBackgroundColor() const;

  // ---- Section state (engdd9_section_state.cpp)
  // Material, main light and fog of the section, then its state and its colours times the
  // colour multiplier for the main light. Draw-flag bits 0 and 31 make the main light "None".
  void PrepareSection(int context, const Texture* texture, const MaterialRef& material, uint32_t sectionFlags,
                      const SectionColors& colors, uint32_t drawFlags, const EngineShapeProperties* properties);
  // The render front's form: the section's texture and flags with the material's colours.
  void PrepareSection(int context, const ShapeSection& section, const TexMaterial* material) override;
  void SetSectionState(int context, const Texture* texture, const MaterialRef& material, uint32_t sectionFlags,
                       const EngineShapeProperties* properties);
  // Lights of the section and the object (their constants belong to the lighting code).
  void SetMainLight(int context, const SectionColors& colors);
  void SetLocalLights(int context, bool perPixel);

  // ---- Material textures, texture generation and per-draw constants
  // (engdd9_material_textures.cpp)
  void SetupTexGen(int context, const MaterialRef& material, uint32_t sectionFlags);
  // Once per drawn run, after the vertex shader is chosen.
  void SetDrawConstants(int context, int firstBone, int boneCount);
  void SetMaterialTextures(int context, const Texture* texture, TexMaterial* material, uint32_t sectionFlags,
                           uint32_t filterLimit, int variant);
  int AnisotropyLevel(int pixelShader, bool road, int filter) const;
  // The default level of the anisotropy setting (1, or 2 and 4 for settings 3 and 4).
  int DefaultAnisotropyLevel() const;
  // Stages 1..count from textures[0..count - 1], the rest up to `limit` - 1 (at most 14)
  // unbound where bound.
  void BindMaterialStageTextures(int context, const Texture* const* textures, int count, int limit);
  // Stage 0 with its texture colours (a missing texture: the bank's white default).
  void BindStage0Texture(int context, const Texture* texture);
  // The white 1 x 1 texture stage 0 samples when the section's texture has no device texture
  // (made on first use, released with the device); null without a device.
  platform::gpu::Texture* WhiteStandInTexture();
  // Up to the bone limit matrices from matrices[firstBone] on, at c46 (three rows each), and
  // c32 = firstBone / 255.
  void SetBoneMatrices(int context, int firstBone, const Matrix4P* matrices, int count);

  // ---- Object draw parameters and engine constants (engdd9_draw_parameters.cpp)
  void SetScreenSpaceShadows(int context, bool on) { Context(context).screenSpaceShadows = on ? 1 : 0; }
  // c25 := colour, c38 := the factor in all four components.
  void SetObjectColor(int context, const Color& color, float lightFactor, bool useCache = true);
  const Color& GetObjectColor(int context) const { return Context(context).objectColor; }
  float GetObjectLightFactor(int context) const { return Context(context).objectLightFactor; }
  // The next section sets up its texture generation again.
  void InvalidateTexGen(int context);
  // The landscape's call after it rewrote a material's UV matrices in place (the shore
  // material of each segment): the texture generation is set up again.
  void ResetContextBones(int context) override { InvalidateTexGen(context); }
  int GetMaxBones() const override { return kMaxBones; }
  static constexpr int kMaxBones = 56;
  // At most kMaxBones matrices go up at once; more are kept for a per-run upload.
  void SetSkinning(int context, int mode, const Matrix4P* matrices, int count);
  // The render front's skinning calls: an object's bones (mode 4), and none after it.
  void SetBoneMatrices(int context, const Matrix4P* matrices, int count) override {
    SetSkinning(context, count > 0 ? 4 : 0, matrices, count);
  }
  void ResetBoneMatrices(int context) override { SetSkinning(context, 0, nullptr, 0); }
  // One crater pixel shader per count of marks (PSCrater1 .. PSCrater14).
  static constexpr int kMaxHitMarks = PSCrater14 - PSCrater1 + 1;
  // First pixel constant of the marks (one register each), then their colour.
  static constexpr int kHitMarkRegister = 100;
  int MaxHitMarksPerObject() const override { return kMaxHitMarks; }
  // The newest `limit` of the marks (5 floats each: model-space centre, 1 / radius squared and
  // time) and their colour go to the pixel constants the crater shaders read.
  void SetHitMarks(int context, const float* hits, int hitCount, int limit, const Color& color) override;
  float GetPointSizeUnit() const { return 0.0015f; }
  // The a x b four-float registers uploaded from c50 by the water constants.
  void SetExtraVertexConstants(int context, const float* data, int a, int b);
  // c47 on := one register per cell of an n x m height grid, c46 := the grid parameters; at
  // most kTerrainCellRegisters cells (a larger grid is cut to the rows that fit, reported).
  void SetTerrainHeightGrid(int context, const float* heights, int n, int m, float cellSize);
  static constexpr int kTerrainCellRegisters = 143;
  // The engine-wide colour multiplier of every prepared section (3-D and 2-D alike): the world
  // sets (GetColorScale, .., 1) while it draws the 3-D scene and white otherwise.
  void SetColorMultiplier(const Color& color) { colorMultiplier_ = color; }
  void SetAuxColor(const Color& color) override { SetColorMultiplier(color); }
  float GetDefaultHDRFactor() const override { return GetColorScale(); }
  // Every render state of the main context counts as not yet set.
  void ForgetRenderStates();
  // PS c12 := the first scene colour (scaled, limited), or the thermal background colour.
  void ApplySceneColors() override;
  void SetSceneColorConstant(const Color& color);
  // "WhiteAlpha" and the specular-map pixel shaders (the material loaded first).
  bool UsesSpecialPixelShader(TexMaterial* material) const;
  bool IsMaterialSpecial(const TexMaterial* material) const override {
    return UsesSpecialPixelShader(const_cast<TexMaterial*>(material));
  }
  float GetSurfaceOffset() const { return 0.01f; }
  float GetSurfaceOffsetSmall() const { return 0.005f; }
  // The render front's names of the object colour, the water segment grid and the terrain
  // height grid.
  void SetDrawModulation(int context, const Color& color, float factor, bool useCache) override {
    SetObjectColor(context, color, factor, useCache);
  }
  Color GetDrawModulationColor(int context) const override { return GetObjectColor(context); }
  float GetDrawModulationFactor(int context) const override { return GetObjectLightFactor(context); }
  void SetContextGrid(int context, const float* values, int columns, int rows) override {
    SetExtraVertexConstants(context, values, columns, rows);
  }
  void SetLandShadowGrid(int context, const float* values, int columns, int rows, float spacing) override {
    SetTerrainHeightGrid(context, values, columns, rows, spacing);
  }

  // ---- Lights (engdd9_lights.cpp; the register values in light_constants.hpp). SetMainLight
  // and SetLocalLights above are part of this group.
  // The main light and at most five local lights light an object.
  int GetMaxLights() const override { return 6; }
  // The object's lit colours, light directions and local lights, at the end of BeginMeshTL;
  // nothing without a scene. A strength selector of 0 or more applies the scene's local-light
  // strength (0 or less drops every light), a negative one keeps the lights at strength 1. In
  // thermal imaging the light is the object's own thermal light direction (null: the scene's).
  void SetObjectLights(int context, const LightList* lights, int strengthSelector, const Vector3* thermalLightDirection);
  // PS c0 .. c3, c7 and c9 of the drawn run (after the per-draw vertex constants).
  void SetLightingPixelConstants(int context);
  // A world position as the light shaders take it: relative to the object, rotated into its
  // space and rescaled to the world distance.
  Vector3 LightPositionToObject(int context, const Vector3& worldPosition) const;
  // Rotated by the inverse world matrix and normalised.
  Vector3 DirectionToObject(int context, const Vector3& worldDirection) const;
  // The full inverse transform of a world point.
  Vector3 PointToObject(int context, const Vector3& worldPoint) const;
  // Local lights also in the depth passes (off at start: only the normal pass lights them).
  bool LocalLightsInLitPasses() const { return localLightsInLitPasses_; }
  void SetLocalLightsInLitPasses(bool on) { localLightsInLitPasses_ = on; }

  // ---- Constants of the special shaders (engdd9_special_constants.cpp; the register values
  // in special_constants.hpp)
  // Once per drawn run: the pool shaders' per-draw constants, or the setup of the context's
  // special vertex shader.
  void SetupVertexShaderConstants(int context, int firstBone, int boneCount);
  // The constants a few pixel shaders add once they are set (the material gives the terrain
  // layers; may be null).
  void SetupSpecialPixelConstants(int context, int pixelShaderId, TexMaterial* material);
  // The water's eight parameters (p5 is kept as a float, p6 not at all).
  void SetWaterParameters(float p0, float p1, float p2, float p3, float p4, int p5, float p6, float p7);
  const float* WaterParameters() const { return waterParameters_; }
  void SetShadowVolumeConstants(int context, int firstBone, int boneCount);
  void SetSpriteConstants(int context);
  void SetPointConstants(int context);
  void SetWaterConstants(int context);
  void SetShoreConstants(int context);
  void SetTerrainConstants(int context);
  void SetTerrainGrassConstants(int context);
  void SetCalmWaterConstants(int context);
  void SetLandscapeConstants(int context);
  void SetWaterPixelConstants(int context);
  void SetWaterSimplePixelConstants(int context);
  void SetSuperPixelConstants(int context);
  void SetSkinPixelConstants(int context);
  void SetTreeAdvPixelConstants(int context);
  void SetTreePRTPixelConstants(int context, const Color& emissive, const Color& ambient, const Color& diffuse);
  void SetTerrainLayerPixelConstants(int context, TexMaterial* material, uint32_t layerMask);
  void SetCalmWaterPixelConstants(int context);

  // ---- Command buffers, the render thread, main-thread tasks, 3-D text and the cursor
  // (engdd9_command_buffers.cpp, engdd9_text3d.cpp). Recorded commands go into a ring of slots
  // (command_buffer.hpp) that the "Render" thread replays in ring order (the main thread
  // itself in threaded-rendering setting 1, or when nothing records); each drawing job's
  // recording lands in the slot reserved for its job number. The ring and the arena are
  // lock-free; only the main thread writes `written` and the release limit.
  // A range of recorded slots, laid out as the render front's recorded ranges.
  struct CommandBufferRange {
    int32_t first = -1;
    int32_t end = 0;
    bool final = false;
  };
  // A batch of `slots` jobs drawn with `contexts` worker contexts (the render front's
  // StartCommandBuffers).
  void StartCommandBuffers(int contexts, int slots) override;
  int PrepareCommandBuffer(int job, int context) override;
  void SubmitCommandBuffer(int context, int job, const char* name) override;
  bool IsCommandBufferActive() const override { return activeContexts_ > 0; }
  // The render front's ranges are CommandBufferRange records; `pass` is the pass index.
  bool BeginCommandBuffer(const void* range, bool pass) override;
  void EndCommandBuffer(const void* range) override;
  bool CopyCommandBuffer(const void* range, bool pass) override;
  bool BeginCommandBufferFor(CommandBufferRange& range, int pass);
  void EndCommandBufferFor(CommandBufferRange& range);
  bool CopyCommandBufferFor(CommandBufferRange& range, int pass);
  void FlushCommandBuffer() override;
  // The threaded-rendering setting is on, the scene's micro-jobs too.
  bool IsThreadedRecording() const;
  int ThreadedRenderingSetting() const;
  void StopThreadedRendering() override;
  bool IsThreadedRenderingPossible() const override { return threadedRenderingPossible_; }
  int BeginDebugMarker(uint32_t id, const char* text) override { return IsDeferredRecording() ? 0 : -1; }
  int EndDebugMarker() override { return IsDeferredRecording() ? 0 : -1; }
  void QueueMainThreadTask(MainThreadTask* task) override;
  int PendingMainThreadTasks() const;
  // Every device object the replays gave up released ("MT safety broken in %s" when entered
  // twice at once), and the references handed to the other threads.
  void BGReleaseResourcesAndTextures();
  void ReleaseStoredReferences();
  // The "Render" thread (with the device, unless it is a reference device) and its stop.
  void StartRenderThread();
  void StopRenderThread();
  bool HasRenderThread() const;
  // The main context's recording into the next slot; whether a slot was written.
  bool FlushRecording(bool countArena, bool wake, const char* name);
  void StopRecording(bool countArena, const char* name, bool finish);
  void FinishRecording(bool resetArena);
  void SwitchOff(bool countArena, const char* name);
  void StopRecordingAndUnbind();
  // The device's context on a device bound to one thread (GL): in threaded-rendering setting
  // 2 the main thread hands it to the "Render" thread when recording begins and takes it back
  // once recording has ended and the ring is empty. The render thread takes it before it
  // replays and gives it back when asked. 0: the main thread has it, 1: handed over, 2: the
  // render thread has it, 3: asked back, 4: given back.
  void HandDeviceToRenderThread();
  void TakeDeviceBack();
  // The render thread, holding the device, is asked to give it back after its replay.
  void AskDeviceBack();
  void RenderThreadTakesDevice();
  void RenderThreadReturnsDevice();
  int DeviceOwnerState() const { return deviceOwner_.load(std::memory_order_acquire); }
  // The ring's counters and arena as the tests read them.
  const RenderCommandRing& GetCommandRing() const;
  bool KeepFlag() const { return keepFlag_; }
  // Device calls that record for recording contexts (the main context's calls go to the
  // device while low-level recording is off).
  void DrawIndexedCmd(int context, uint32_t type, int32_t baseVertex, uint32_t minVertex, uint32_t vertices,
                      uint32_t startIndex, uint32_t primitives);
  void DrawCmd(int context, uint32_t type, uint32_t startVertex, uint32_t primitives);
  void DrawUPCmd(int context, uint32_t type, uint32_t primitives, const void* vertices, uint32_t stride);
  void SetStreamSourceCached(int context, DeferredVertexBuffer* handle, uint32_t stride);
  void SetIndicesCached(int context, DeferredIndexBuffer* handle);
  void SetRenderTargetCmd(int context, uint32_t index, platform::gpu::Surface* surface);
  void SetDepthStencilCmd(int context, platform::gpu::Surface* surface);
  void SetViewportCmd(int context, const platform::gpu::Viewport& viewport);
  void ClearCmd(int context, uint32_t flags, uint32_t colour, float z, uint32_t stencil);
  void BeginSceneCmd(int context);
  void EndSceneCmd(int context);
  void StretchRectCmd(int context, platform::gpu::Surface* source, platform::gpu::Surface* destination,
                      uint32_t filter);
  // Plays recorded words: with segments only those of `passIndex`; the releasing replay gives
  // up the references the commands hold.
  void ReplayWords(const uint32_t* words, int count, const AutoArray<uint32_t>* segments, int passIndex,
                   bool releasing);
  // High-level recording (mode 2; engdd9_high_level.cpp): after the 3-D scene the engine's
  // two-dimensional methods are recorded whole, one command each, and the replay calls them
  // (on the render thread in threaded-rendering setting 2). The main thread records; the
  // replaying thread runs the methods themselves.
  bool RecordsHighLevel() const;
  // From low-level recording: flushed ("swiHL") and on to mode 2 while threaded rendering is
  // possible, else recording is switched off.
  void SwitchToHighLevel();
  // The method's command appended; flushed ("hlRec") past 12,288 bytes.
  void RecordHighLevel(uint32_t op, const uint32_t* words, int count);
  void RecordDraw2D(const Draw2DParamsExt& pars, const Rect2D& rect, const Rect2D& clip);
  void RecordPoly2DTexture(const MipInfo& mip, int flags);
  void RecordLine2D(const Line2D& line, PackedColor from, PackedColor to, const Rect2D& clip);
  // A polygon of more than 6 vertices goes as a fan of polygons of at most 6 (the same area).
  void RecordPoly2D(uint32_t op, const ScreenVertex* vertices, int count, const Rect2D& clip);
  void RecordScreenSprite(int context, const Vector3& position, float rhw, float halfWidth, float halfHeight,
                          PackedColor color, const MipInfo& mip, int textureMode, uint32_t flags,
                          const TexMaterial* material, const SpriteFrame& frame);
  // Replays a high-level command (false: not one); the releasing replay parks the texture
  // reference for the main thread.
  bool ReplayHighLevel(uint32_t op, const uint32_t* a, bool releasing);
  // Whether the calling thread replays high-level commands (the methods then run at once).
  static bool ReplayingHighLevel();
  // The immediate forms of the frame's high-level commands: End3DRecorded's (40), the frame's
  // end on the device (43) and the present (51).
  void End3DRecordedNow();
  // End3D's flag (beside bit 0, rotation blur) of the frame's own end of its scene target: the
  // scene is copied into the back buffer when no chain put it there.
  static constexpr uint32_t kEnd3DCopiesScene = 0x80000000u;
  void End3DNow(float timeStep, uint32_t flags);
  void CopySceneWhenChainMissed();
  void FinishFrameOnDevice();
  void PresentNow();
  // The frame's end steps that waited for its high-level recording, once recording is off.
  void SettleRecordedFrame();
  // A text drawn centred in the world from any thread: queued for the main thread.
  struct DrawText3DCenteredAsyncPars;
  void DrawText3DCentered(const Vector3& position, const Vector3& up, const Vector3& right, PackedColor color,
                          const Font* font, int size, int spare, const char* text, float clipStart, float topCrop,
                          float clipEnd, float heightLimit) override;
  // One glyph of a 3-D text: the quad laid into the scene as a polygon in its own plane (the
  // corners' fan is the quad's two faces), the page at the level the text bank gives, tinted
  // by the colour; the page's detail is asked for the glyph's world area per texel. A page
  // the bank has no level of is not drawn.
  void DrawTextQuad3D(int context, const TextQuad3D& quad, Texture* page, const Color& color,
                      int materialFlags) override;
  // The hardware cursor from a texture level of 32 x 32 (hot spot in 0..1 of the size).
  void SetCursorTexture(Texture* texture, int sizeX, int sizeY, float hotX, float hotY, PackedColor color,
                        int shadow);
  void SetCursorTexture(Texture* texture, int hotX, int hotY, PackedColor color) override {
    SetCursorTexture(texture, 32, 32, hotX / 32.0f, hotY / 32.0f, color, 0);
  }
  void ShowHardwareCursor(bool show) override;
  bool IsCursorShown() const override { return cursorShown_; }
  void SetCursorPosition(int x, int y) override;
  bool IsHardwareCursorAvailable() const { return hardwareCursor_ || settings_.windowed; }
  void SetHardwareCursorEnabled(bool on) { hardwareCursorEnabled_ = on; }
  platform::gpu::Surface* CursorSurface() const { return cursorSurface_.Get(); }
  // After a reset restored the device objects: the cursor counts as not set, not shown.
  void ForgetCursorState();
  // The cursor's surface and texture let go (device teardown).
  void ReleaseCursor();
  // ---- Post-processing (post_process*.cpp; the effect classes in post_process.hpp and
  // post_process_effects.hpp). The chain is built once the shaders are compiled, released
  // around a device reset and run at the end of the 3-D part of every frame.
  class PostProcess;
  class PPResources;
  class PPResourcesExt;
  class PPSimple;
  class PostProcessCustomEdge;
  class PPSimpleExt;
  class PPFinal;
  class PPRescaleBicubic;
  class PPGaussianBlur;
  class PPBloom;
  class PPDecimate;
  class PPGlow;
  class PPFlareIntensity;
  class PPRotBlur;
  class PPDOF;
  class PPDistanceDOF;
  class PPFinalThermal;
  class PPSSSM;
  class PPSSSMStencil;
  class PPRain3D;
  class PPRain3DResources;
  class PPFXAA;
  struct PostProcessHndl;
  class IPPHndlFunc;
  // The script-controlled effects and their resources (post_process_script_effects.hpp).
  class PPColorResources;
  class PPWetDistortResources;
  class PPDynBlurResources;
  class PPFilmGrainResources;
  class PPSSAOResources;
  template <class RecordT>
  class PPSimpleScript;
  class PPRadialBlur;
  class PPChromAber;
  class PPColorsInversion;
  class PPColors;
  class PPWetDistort;
  class PPDynamicBlur;
  class PPFilmGrain;
  class PPSSAO;
  // The ambient occlusion of the frame (after the scene's passes; post_process_ssao.cpp): the
  // effect's current parameters taken, then the pass with draw context 0's fog values. Nothing
  // under thermal imaging or without the effect.
  void RunAmbientOcclusion() override;
  void DrawAmbientOcclusion(float fogEnd, float fogStart, float fogDistance);
  // The post-effect quality handed to the ambient occlusion: on exactly when its quality bit is
  // in the run mask, and (withPreset) the preset of the level (3 to 5) as its parameters.
  void ApplySSAOQuality(int quality, bool withPreset = true);
  // The chain's members, the run's frame snapshot and the adaptation state (post_process.hpp).
  struct PostProcessChain;
  PostProcessChain& Chain();
  const PostProcessChain* ChainIfAny() const { return postProcess_.get(); }
  // Build (after the shaders), rebuild after a reset, run, release before a reset, destroy.
  bool CreatePostProcess();
  bool RestorePostProcess();
  bool BuildPostProcessChain(bool createScriptEffects);
  void RunPostProcessChain(float timeStep, const uint32_t* flags);
  void ReleasePostProcess();
  void DestroyPostProcess();
  // `data` points to the frame's 32-bit flags word (bit 0: rotation blur), or null.
  void End3D(float timeStep, const void* data) override;
  void End3DRecorded() override;
  // The world's end of the 3-D part: the time step of the frame, then the final pass, which
  // runs the chain (End3D) over the scene target into the back buffer.
  void FinishDraw3D(float frameTime) override;
  void DrawFinalPass() override;
  // True from the frame's first scene pass to its final pass: the 3-D part draws into the scene
  // target.
  bool SceneTargetFrame() const { return sceneTargetFrame_; }
  // One entry point compiled through the shader cache with the engine's defines (or the
  // caller's) and include handler, then created; false on any failure.
  bool CreateVertexShaderByName(LazyLoadFile& source, const char* entry,
                                platform::gpu::ComRef<platform::gpu::VertexShader>& out);
  bool CreatePixelShaderByName(LazyLoadFile& source, const char* entry,
                               platform::gpu::ComRef<platform::gpu::PixelShader>& out, bool fullPrecision,
                               const platform::gpu::D3DXMACRO* defines = nullptr);
  // 0 normal, 1 three-dimensional objects, 2 post-processing (main context).
  void SetDrawMode(int mode);
  int DrawMode() const { return Context(-1).open; }
  // The device calls the effects draw with (the main context's, through the caches).
  void SetStreamSourceCached(DeferredVertexBuffer* quad, uint32_t stride);
  void DrawPrimitiveRecorded(platform::gpu::PrimitiveType type, uint32_t start, uint32_t count);
  void BeginSceneRecorded();
  void EndSceneRecorded();
  void SetViewportRecorded(uint32_t x, uint32_t y, uint32_t w, uint32_t h, float minZ, float maxZ);
  bool IsSceneOpen() const { return sceneOpen_; }
  int ShadowTechnique() const { return shadowBufferTechnique_; }
  platform::gpu::Surface* MultisampledSceneDepth() const { return sceneDepthMsaa_.Get(); }
  platform::gpu::Surface* BackBuffer() const { return backBuffer_.Get(); }
  platform::gpu::Surface* BackBufferDepth() const { return depthBuffer_.Get(); }
  platform::gpu::Texture* SceneDepthTexture() const { return prepassTexture_.Get(); }
  // Whether the frame was drawn into the scene target (cleared when the back buffer is bound).
  bool SceneTargetFlag() const { return linearScene_; }
  bool SrgbInUse() const { return srgbWriteActive_; }
  void ClearSceneTargetFlags() {
    linearScene_ = false;
    srgbWriteActive_ = false;
  }
  uint8_t PostEffectRunMask() const { return static_cast<uint8_t>(settings_.postEffectMask); }
  // Brightness as the tone mapping uses it: the curve clamped to [0.7, 0.85], and the ratio.
  float GetClampedBrightness() const;
  float GetBrightnessRatio() const;
  // gpuDetectedFramesAhead grows to the frames seen in flight.
  void NoteFramesAhead(int frames) {
    settings_.gpuDetectedFramesAhead = std::max(settings_.gpuDetectedFramesAhead, frames);
  }
  float GetMeasuredLuminance() const;
  // How far the eye's aperture moved in its last update, as |new / old - 1|; -1 while no
  // update ran or the aperture cannot be read back. Reads both aperture texels from the
  // device: meant for a caller waiting for the exposure to settle, not for every frame.
  float LastApertureChange();
  void ResetPostProcessState();
  // The exposure the glow's luminance queries measured (negative until the first result and
  // after a reset); a reset forgets it and restarts the adaptation.
  float GetMeasuredEyeAccommodation() const override;
  void ResetEyeAccommodation() override { ResetPostProcessState(); }
  void SetNightFactor(float factor);
  float NightFactor() const { return nightFactor_; }
  // The flare probe of the sun's rectangle (back-buffer pixels, centre and size): the 1 x 1
  // result on stage 12, the glow's aperture and luminance on 14 and 13, and the flare colours.
  void MeasureFlareIntensity(int centreX, int centreY, int width, int height) override;
  // The rain's texture and density (stored in the rain effect when it exists).
  void SetRainTexture(Texture* texture) override;
  void SetRainDensity(float density) override;
  // ---- Script-controlled post effects (post_effect_handles.cpp): the built-in instance of each
  // kind, the custom instances by handle with their list, their reset and their saved state,
  // and the hit, movement and tired special effects (special_effects.cpp).
  class ISpecialEffect;
  class HitSpecEffect;
  class MovementSpecEffect;
  class TiredSpecEffect;
  void ResetPostEffects() override;
  int SerializePostEffects(ParamArchive& archive) override;
  void EnableSSAO(bool on) override;
  void EnableFilmGrain(bool on) override;
  void EnableRadialBlur(bool on) override;
  void EnableChromAber(bool on) override;
  void EnableWetDistort(bool on) override;
  void EnableColors(bool on) override;
  void EnableDynBlur(bool on) override;
  void EnableColorInversion(bool on) override;
  void CommitSSAO(float seconds) override;
  void CommitFilmGrain(float seconds) override;
  void CommitRadialBlur(float seconds) override;
  void CommitChromAber(float seconds) override;
  void CommitWetDistort(float seconds) override;
  void CommitColors(float seconds) override;
  void CommitDynBlur(float seconds) override;
  void CommitColorInversion(float seconds) override;
  bool IsSSAOCommitted() const override;
  bool IsFilmGrainCommitted() const override;
  bool IsRadialBlurCommitted() const override;
  bool IsChromAberCommitted() const override;
  bool IsWetDistortCommitted() const override;
  bool IsColorsCommitted() const override;
  bool IsDynBlurCommitted() const override;
  bool IsColorInversionCommitted() const override;
  void AdjustRadialBlur(float powerX, float powerY, float offsetX, float offsetY) override;
  void AdjustChromAber(float powerX, float powerY, bool aspectCorrection) override;
  void AdjustWetDistort(const float (&values)[15]) override;
  void AdjustColors(const float (&values)[15]) override;
  void AdjustDynBlur(float blurriness) override;
  void AdjustColorInversion(float r, float g, float b, float a) override;
  void AdjustSSAO(const float* values, int count) override;
  void AdjustFilmGrain(const float* values, int count) override;
  int CreatePostEffectByName(RStringCT name, int priority) override;
  int CreatePostEffect(int type, int priority) override;
  void DestroyPostEffect(int handle) override;
  void EnablePostEffect(int handle, bool enable) override;
  int AdjustPostEffect(int handle, const float* values, int count) override;
  int AdjustPostEffectArray(int handle, const AutoArray<float>& values) override;
  int GetPostEffectType(int handle) const override;
  void CommitPostEffect(int handle, float seconds) override;
  bool IsPostEffectCommitted(int handle) const override;
  void SetSpecialEffectPars(int which, const float* values, int count) override;
  // A new effect of the type attached to the resources of its kind's built-in instance, with
  // default parameters and the kind's quality mask; null when it cannot be made.
  Ref<PostProcess> CreatePostEffectOfType(int type);
  // The built-in instance of an effect type (null when none).
  PostProcess* BuiltInPostEffect(int type) const;
  // `func` on every custom effect record, in list order.
  void ForEachPostEffectHandle(IPPHndlFunc& func);
  // Creates the special effects the engine does not hold yet and starts them (chain build).
  void CreateSpecialEffects();
  // The hit and tired effects' per-frame update (end of the chain run).
  void UpdateSpecialEffects();
  // The centre of the thermal display window (30 without automatic adjustment).
  float ThermalCentre() const { return thermalCentre_; }
  void SetThermalCentre(float centre) { thermalCentre_ = centre; }

  // ---- The rest of the engine interface, answered without drawing until the drawing parts
  // exist.
  void SetBones(int context, int count, const Matrix4P* matrices, int boneCount) override {}
  // Switching between window and full screen needs the shell's window styles.
  bool SetWindowed(bool windowed, int w, int h, int bpp) override { return false; }
  void BeginInstances(int context, const Shape& level, int levelIndex, int count) override {}
  void EndContextDraw(int context) override {}
  bool BeginContextDraw(int context, const void* meshData) override { return true; }
  void SetContextState(int context, int value) override {}
  // What surfaces laid on others (roads on the ground) are lifted by, its step and its scale.
  float GetZBias() const override { return 0.01f; }
  float GetZBiasStep() const override { return 0.005f; }
  float GetZBiasScale() const override { return 1.5f; }
  // scale = 1 - bias x 1e-7, offset = bias x -2e-7.
  void GetDepthBiasFactors(int context, float& scale, float& offset) const override {
    const float bias = static_cast<float>(Context(context).depthBias);
    scale = 1.0f - bias * 1e-7f;
    offset = bias * -2e-7f;
  }
  int GetDepthBias(int context) const override { return Context(context).depthBias; }
  // The context's draw mode (DrawContext::open): pending fans are drawn first; mode 1 turns
  // clipping on, mode 0 turns clipping off and zeroes the lighting pixel constants.
  void SetDrawMode(int context, int mode);
  // A changed bias redoes the context's projection.
  void SetDepthBias(int context, int bias) override;
  // VS c3..c6: the scene camera's projection with the context's depth bias; the scene's fog
  // values into the context. Nothing without a scene camera or in the shadow-buffer pass.
  void SetProjection(int context);
  bool ShadowVolumesDisabled() const override { return false; }

  // ---- Shadows (engdd9_shadows.cpp): the shadow map of the main light with its technique,
  // the light-space matrices, the shadow-buffer pass and the screen-space mask at stage 15,
  // and the shadow volumes counted in the stencil buffer.
  // Technique: 0 R32F colour map, 1 hardware depth compare, 2 "INTZ", 3 "DF16", 4 "DF24" depth
  // textures, 5 before the capabilities are read.
  bool HasShadowBuffer() const { return shadowBufferTechnique_ != 5; }
  // Stored; applied by the next Commit.
  void SetShadowQuality(int quality) { shadowQualityRequested_ = quality; }
  int ShadowQuality() const { return shadowQuality_; }
  int ShadowQualityRequested() const { return shadowQualityRequested_; }
  bool HasShadowDepthSurface() const { return shadowDepthSurface_.Get() != nullptr; }
  int ShadowMapSize() const { return shadowMapSize_; }
  platform::gpu::Texture* ShadowColorTexture() const { return shadowColorTexture_.Get(); }
  platform::gpu::Texture* ShadowDepthTexture() const { return shadowDepthTexture_.Get(); }
  // The technique from the depth formats the device can sample (at device creation).
  static int ChooseShadowTechnique(bool intz, bool df24) { return intz ? 2 : df24 ? 4 : 0; }
  void ApplyShadowQuality();
  bool CreateShadowBuffers();
  void ReleaseShadowBuffers();
  // The light view of a cascade (kept for the texel snapping) and the shadow matrix, no drawing.
  void UpdateShadowMatrix(float casterLimit, int cascade, float farDistance);
  Matrix4P ComputeLightView(float farDistance, float casterLimit, int cascade);
  // The shadow matrix (camera space to map texture space) and the depth range; answers the
  // radius of the covered slice.
  float SetShadowProjection(float farDistance, float casterLimit, const Matrix4P& lightView);
  const Matrix4P& ShadowMatrix() const { return shadowMatrix_; }
  float ShadowDepthRange() const { return shadowDepthRange_; }
  const Matrix4P& LightView(int cascade) const { return lightViews_[std::clamp(cascade, 0, kLightViewSlots - 1)]; }
  // The slice sphere of the view from the camera's near plane to `farDistance`: its centre
  // distance along the view and its radius.
  static void SliceSphere(float nearDistance, float tx, float ty, float farDistance, float* centreDistance,
                          float* radius);
  // round((p - origin) / t) x t + origin per axis.
  static Vector3 SnapToTexels(const Vector3& p, float texel, const Vector3& origin);
  // Opens and closes the shadow-buffer pass; the close builds the mask (p1, p2: the slice of
  // the view the mask pass writes).
  void BeginShadowBuffer(float casterLimit, int cascade, float farDistance);
  void EndShadowBuffer(float p1, float p2, bool clear, bool stencil);
  void ApplyStencilShadows();
  // The full-screen mask pass of the shadow map.
  void RunShadowMaskPass(float p1, float p2, bool clear);
  void BindShadowMap(int context);
  void BindShadowMask(int context);
  void SetShadowExtrusion(int context, float length);
  // Every instance's shadow volume in batches of the buffer's instance capacity.
  void DrawShadowVolumesInstanced(int context, const Shape& level, const ObjectInstanceInfo* instances, int count,
                                  uint32_t flags) override;
  // The render front's names of the shadow passes.
  bool HasShadowMap() const override { return HasShadowDepthSurface(); }
  bool ShadowBuffersAvailable() const override { return HasShadowBuffer(); }
  bool ShadowBuffersEnabled() const override { return shadowQuality_ > 0 && HasShadowDepthSurface(); }
  void SetShadowQualityLevel(int level) override { SetShadowQuality(level); }
  void Commit() override { ApplyShadowQuality(); }
  void PrepareShadowCascade(float nearDistance, int cascade, float farDistance) override;
  void BeginShadowCascade(float nearDistance, int cascade, float farDistance) override;
  void EndShadowCascade(float nearDistance, float farDistance, int cascade) override;
  void SetShadowReceiving(int context, bool on) override;
  // This frame's shadow mask can be read by what is drawn now (or recorded for the colour pass).
  bool ShadowMaskReadable() const;
  bool BeginShadowObject(int context, const Shape& level, uint32_t flags, int pass) override;
  void DrawShadowSection(int context, const Shape& level, int section, const Texture* texture, uint32_t flags,
                         int pass) override;
  bool ShadowFirstPassSuffices() const override { return true; }
  void EndShadowObject(int context) override { EndMesh(context); }
  void DrawShadowVolume(int context, const Shape& level) override;
  void SwitchToShadowTarget() override;
  void SwitchToMainTarget() override;
  // The length limit of the volumes' extrusion (the scan of the instances stops at 0.99 of it).
  static constexpr float kShadowVolumeLengthLimit = 100.0f;
  static constexpr int kLightViewSlots = 4;

  // ---- Textures and two-dimensional drawing (engdd9_textures.cpp, engdd9_draw_2d.cpp,
  // text_bank_d3d9.hpp)
  AbstractTextBank* TextBank() override;
  TextBankD3D9* GetTextBankD3D9() const { return textBank_.get(); }
  // Nothing when a bank exists; `maxVramMiB` 0 for no "maxVRAM=" limit.
  void CreateTextureBank(int maxVramMiB = 0);
  void AccountTextureMemory(int bytes);
  void RefreshFreeVideoMemory();
  int OldestVertexBufferAge() const;
  // A8L8 and A8R8G8B8 textures, and bit 2^n for format DXTn.
  bool A8L8Texture() const { return a8l8Texture_; }
  bool Argb8888Texture() const { return argb8888Texture_; }
  int DxtMask() const { return dxtMask_; }
  // The thermal tables: a x b rows of c values into the Tc table texture.
  void UploadTcTable(const float* values, int a, int b, int c);
  int DrawMode(int context) const { return Context(context).open; }
  void Begin2D(int context) {
    if (DrawMode(context) != 0 || !Context(context).modeSet) SetDrawMode(context, 0);
  }
  void Draw2DParsExt(const Draw2DParamsExt& pars, const Rect2D& rect, const Rect2D& clip) override;
  void SetPoly2DTexture(const MipInfo& mip, int flags) override;
  void PrepareLineDraw2D() override;
  void DrawPoly2D(const ScreenVertex* vertices, int count, const Rect2D& clip) override;
  void DrawPoly2DAbs(const ScreenVertex* vertices, int count, const Rect2D& clip) override;
  void DrawLine2D(const Line2D& line, PackedColor from, PackedColor to, const Rect2D& clip) override;
  // The world points strip[first] .. strip[end - 1] joined in order, seen through the scene
  // camera: each segment is cut at the near plane and drawn white as a screen line
  // (PrepareLineDraw2D, DrawLine2D) clipped to the screen. Nothing without a scene camera.
  void DrawLineStrip3D(const Vector3* strip, int first, int end, int flags) override;
  // The material (may be null) is the fan batch's: its state is set when the batch is drawn.
  // The frame is the part of the texture shown and the quad's turn about its centre (a
  // turned quad is left whole to the device's clipping).
  void DrawScreenSprite(int context, const Vector3& position, float rhw, float halfWidth, float halfHeight,
                        PackedColor color, const MipInfo& mip, int textureMode, uint32_t flags,
                        const TexMaterial* material = nullptr, const SpriteFrame& frame = SpriteFrame());
  // The scene's sprites (flares, light points) as screen sprites: the texture at its best
  // loaded level, the depth as given with a reciprocal w of 1, drawn with the given material.
  // The software path: a level's vertices transformed, lit and projected on the processor,
  // drawn face by face as screen fans among the scene's objects with the section's texture and
  // material. Only point-lit tables (the point flare's, the stars') are taken for now.
  bool BeginVertexTable(int context, const TLVertexTable& table) override;
  void SetTextureAndMaterial(int context, const Texture* texture, const TexMaterial* material, uint32_t flags) override;
  void DrawFaces(int context, const FaceData& faces, int begin, int end) override;
  void EndVertexTable(int context) override;
  void DrawSprite(int context, const Vector3& centre, float halfWidth, float halfHeight, const Color& color,
                  const Texture* texture, const TexMaterial* material, uint32_t flags,
                  const SpriteFrame& frame) override;
  // A textured polygon in the local x-z plane of the viewport's transform, lit as a section of
  // the material (null: white ambient and diffuse) tinted by the first vertex's colour; clipped
  // to the clip rectangle (all four edges) and drawn from the processor as a fan. Without a
  // viewport it is a screen polygon (SetPoly2DTexture, DrawPoly2DAbs).
  void DrawPoly(const MipInfo& mip, const ScreenVertex* vertices, int count, const Rect2D& clip, int flags,
                const TexMaterial* material, const PolyViewport* viewport, const PolyDrawData* data) override;
  // Fills the shared two-dimensional buffer with n 40-byte vertices in pixels (false on failure).
  bool FillVertices2D(const struct Vertex2D* vertices, int n);
  // The same fill for vertices drawn among the scene's objects: the context goes into
  // three-dimensional mode with the scene camera's view (not in the shadow-buffer pass).
  bool FillVertices3D(int context, const struct Vertex2D* vertices, int n);
  // The segment from points[from] to points[to] of a screen line list, 3 pixels wide with the
  // points' depths, in the line texture, clipped to the screen.
  void DrawLineSegment2D(const struct LinePoint2D* points, int from, int to, int flags);
  // The fill position in the shared buffers, and the end of a frame (the next fill starts the
  // next buffer).
  int Shared2DBuffer() const { return shared2DIndex_; }
  int Shared2DUsed() const { return shared2DUsed_; }
  void Restart2DBuffer() { shared2DRestart_ = true; }
  // The bank's frame steps: its start and requests when a frame begins, the memory regulation
  // (after queued texture work) and the two-dimensional buffer's restart when it ends.
  void FrameTexturesBegin();
  void FrameTexturesEnd();
  // Every level of every texture goes before a reset; the default textures come back after it.
  void ReleaseTexturesForReset();
  void RestoreTexturesAfterReset();

private:
  // Command buffers, the render thread, tasks and the cursor (engdd9_command_buffers.cpp,
  // engdd9_text3d.cpp).
  class CommandRing;
  std::unique_ptr<CommandRing> ring_;
  std::unique_ptr<MainThreadTaskRing> mainTasks_;
  std::unique_ptr<DeferredReleases> deferredReleases_;
  std::unique_ptr<DrawContext> contextTemplate_;
  int activeContexts_ = 0;
  int reservedSlots_ = 0;
  int32_t batchWritten_ = 0;
  bool keepFlag_ = false;
  bool mainFlushedInBatch_ = false;
  // Ranges recorded for reuse in this recording whose final copy has not been made (the range
  // and its current first slot): while there are none, the release limit follows the written
  // slots. A range not listed is recorded anew (its slots were released).
  struct LiveRange {
    const CommandBufferRange* range;
    int32_t first;
    int32_t end;
  };
  AutoArray<LiveRange> liveRanges_;
  int LiveRangeIndex(const CommandBufferRange& range) const;
  // The data of ranges kept for a copy that never came (the recording went on to the rest of
  // the frame, or ended): freed with what its commands hold once every slot has played.
  AutoArray<RenderCBToPlay> orphanRanges_;
  void OrphanLiveRanges();
  void FreeOrphanRanges();
  // The release limit moves on to `target`, never back and never past a live range's slots.
  void MoveReleaseLimit(int32_t target);
  std::atomic<int> deviceOwner_{0};
  bool replayIndicesBound_ = false;
  bool replayStreamBound_ = false;
  void ReplaySlot(const RenderCBToPlay& slot);
  void ReleaseSlot(RenderCBToPlay& slot);
  // Every context drops its cached texture and buffer references; the device unbound.
  void UnbindContexts(bool device);
  // The texture of the cursor built last (its reference kept as a RefCount).
  const Texture* cursorTexture_ = nullptr;
  Ref<RefCount> cursorTextureRef_;
  PackedColor cursorColor_{0};
  int cursorShadow_ = 0;
  platform::gpu::ComRef<platform::gpu::Surface> cursorSurface_;
  bool hardwareCursorEnabled_ = true;
  bool cursorShown_ = false;
  // The cursor built last is a 32 x 32 cursor the device has.
  bool cursorReady_ = false;
  int cursorX_ = 0, cursorY_ = 0;
  void DrawClippedPoly2D(const ScreenVertex* vertices, int count, const Rect2D& clip, float dx, float dy);
  // One fan over the vertices of the last fill; the texture batch of the following fans.
  void Queue2DFan();
  void Open2DBatch(const Texture* texture, uint32_t flags, const TexMaterial* material = nullptr);
  int last2DFirst_ = 0;
  int last2DCount_ = 0;
  std::unique_ptr<TextBankD3D9> textBank_;
  // The completion of the loading step queued last, and whether a step ran since BeginFrame.
  std::unique_ptr<platform::Event> textureStepDone_;
  bool textureStepQueued_ = false;
  bool textureStepRan_ = false;
  std::unique_ptr<TextBankEngine> textBankLink_;
  int dxtMask_ = 0x3E;
  int shared2DIndex_ = 0;
  int shared2DUsed_ = 0;
  bool shared2DRestart_ = true;

  bool CreateDirect3D();
  // Applies what a settings change needs; whether something changed.
  bool ApplyVideoChange(VideoApply apply, bool applyRenderPreset);
  // The teardown of every failed exit of Init after the window exists; answers false.
  bool FailInit();
  bool InitFrameBuffer(bool windowed);
  bool SelectModeAndFormats(uint32_t adapter);
  bool CreateDevice();
  bool InitRenderTargets();
  void DestroyDevice(bool withTextBank);
  void ApplyGammaRamp();
  // The ramp of the current gamma (round(65535 x (i / 255)^(1 / gamma)) on every channel).
  platform::gpu::GammaRamp CurrentGammaRamp() const;
  // The back buffer as the window shows it: a copy in system memory with every channel mapped
  // through the gamma ramp; null when the device cannot give one.
  platform::gpu::ComRef<platform::gpu::Surface> BackBufferThroughGamma();
  void ReleaseDeviceResources(bool recreate);
  bool RestoreDeviceObjects(bool recreated);
  void TakeBackBuffer();
  // Black frames: cleared and presented three times.
  void PresentBlackFrames();
  // The wear of the device since the last reset.
  float Wear() const;

  EngineDD9Host& host_;
  DeviceResourceSteps& steps_;

  // Platform objects.
  platform::gpu::ComRef<platform::gpu::Direct3D> d3d_;
  platform::gpu::ComRef<platform::gpu::Device> device_;
  // The same device for the recording threads.
  platform::gpu::ComRef<platform::gpu::Device> threadDevice_;
  platform::gpu::ComRef<platform::gpu::Surface> backBuffer_;
  platform::gpu::ComRef<platform::gpu::Surface> depthBuffer_;
  uint32_t window_ = 0;
  void* instance_ = nullptr;

  // Present parameters and formats.
  platform::gpu::PresentParameters present_;
  uint32_t adapter_ = 0;
  uint32_t behaviorFlags_ = 0;
  platform::gpu::DevTypeId deviceType_ = platform::gpu::D3DDEVTYPE_HAL;
  platform::gpu::FormatId adapterFormat_ = platform::gpu::D3DFMT_X8R8G8B8;
  platform::gpu::FormatId hdrTargetFormat_ = platform::gpu::D3DFMT_X8R8G8B8;
  platform::gpu::FormatId hdrFilterableFormat_ = platform::gpu::D3DFMT_X8R8G8B8;
  platform::gpu::FormatId depthTextureFormat_ = platform::gpu::D3DFMT_R32F;
  platform::gpu::FormatId renderTargetFloatFormat_ = platform::gpu::D3DFMT_X8R8G8B8;
  platform::gpu::MultiSampleId fsaaType_ = platform::gpu::D3DMULTISAMPLE_NONE;
  int fsaaQuality_ = 0;
  int alphaToCoverageKind_ = 0;
  bool alphaToCoverageActive_ = false;

  // Capabilities.
  platform::gpu::Caps caps_;
  bool hardwareCursor_ = false;
  uint32_t vertexShaderVersion_ = 0;
  uint32_t pixelShaderVersion_ = 0;
  int maxAnisotropyCaps_ = 1;
  bool srgbWrite_ = false;
  bool twoSidedStencil_ = false;
  bool capsRead_ = false;
  bool srgbReadAll_ = false;
  bool argb8888Texture_ = false;
  bool a8l8Texture_ = false;
  bool r32fTarget_ = false;
  bool threadedRenderingPossible_ = false;
  int processorCount_ = 1;
  int depthBits_ = 32;
  int guardLeft_ = 0, guardTop_ = 0, guardRight_ = 0, guardBottom_ = 0;

  // Video memory figures, the adapter's rating among them.
  VideoMemory memory_;
  int32_t configuredAdapter_ = -1;

  // Frame and device state.
  // Written by the replaying thread too (a recorded present).
  std::atomic<platform::gpu::Result> deviceState_{0};
  bool resetRequested_ = false;
  bool resetHappened_ = false;
  bool frameOpen_ = false;
  bool sceneOpen_ = false;
  // The frame's 3-D part draws into the scene target (from its first scene pass to the final
  // pass), and the time step its End3D gets.
  bool sceneTargetFrame_ = false;
  // The scene depth texture is bound as the second colour target (the pre-passed depth step).
  bool depthTargetBound_ = false;

public:
  // Ends the binding of the scene depth texture as the second colour target (a change of the
  // first target, an effect that may read it, the end of the pass).
  void UnbindDepthTarget();

private:
  float end3DTimeStep_ = 0.0f;
  bool srgbWriteActive_ = false;
  bool cursorSetThisFrame_ = false;
  // The frame's end of the texture bank waits for the frame recorded in high-level mode.
  bool frameTexturesEndPending_ = false;
  Color clearColor_{0.0f, 0.0f, 0.0f, 1.0f};
  Color frameClearColor_{0.0f, 0.0f, 0.0f, 1.0f};
  bool initialised_ = false;
  bool extendedRuntime_ = false;

  // Vertex buffers.
  class VertexBufferFreeOnDemand : public MemoryFreeOnDemandHelper {
  public:
    explicit VertexBufferFreeOnDemand(EngineDD9& engine) : engine_(engine) {}
    size_t FreeOneItem() override;
    float Priority() const override { return 0.1f; }
    RStringCT GetDebugName() const override { return RStringCT("Vertex buffers"); }
    size_t MemoryControlled() const override { return engine_.vbCache_.MemoryControlled(); }
    void NewUsagePeriod() override { engine_.NextVertexBufferFrame(); }

  private:
    EngineDD9& engine_;
  };
  void SetUVRange(int context, const float scale[2][2], const float offset[2][2]);
  // Whether eviction may touch the shapes (the thread that made the engine).
  bool OnOwnerThread() const { return std::this_thread::get_id() == ownerThread_; }
  OptionalCriticalSection deviceLock_{true};
  FramedMemoryControlledList<VertexBufferD3D9LRUItem> vbCache_;
  platform::SList refreshQueue_;
  bool ampleLocalVideoMemory_ = false;
  Ref<DeferredVertexBuffer> sharedVertexBuffers_[4];
  Ref<DeferredIndexBuffer> sharedIndexBuffers_[4];
  int32_t sharedWritePosition_[2] = {0, 0};
  AutoArray<SVertex9> dynamicVertices_;
  AutoArray<SVertex9> dynamicTriangles_;
  float uvRange_[8] = {1, 1, 0, 0, 1, 1, 0, 0};
  platform::gpu::VertexBuffer* boundStream_ = nullptr;
  uint32_t boundStride_ = 0;
  platform::gpu::IndexBuffer* boundIndices_ = nullptr;
  // Shader model state.
  uint8_t shaderModel2_ = 0;
  RStringCT vertexShaderProfile_;
  RStringCT pixelShaderProfile_;
  RStringCT shaderModelName_;
  int maxBonesPerDraw_ = 56;
  int instancedMaxInstances_ = 33;
  int instancedMaxSpriteInstances_ = 56;
  HLSLInclude hlslInclude_;
  std::unique_ptr<VertexShaderTables> vertexShaderTables_;
  std::unique_ptr<PixelShaderTables> pixelShaderTables_;
  // The shadow-buffer technique the cache names follow (5 until the capabilities are read).
  int shadowBufferTechnique_ = 5;
  int maxInstances_ = 33;
  int maxSpriteInstances_ = 56;
  int maxShadowVolumeInstances_ = 56;
  std::thread::id ownerThread_;
  VertexBufferFreeOnDemand vbFreeOnDemand_{*this};
  // Its thread is stopped by Done, before anything its jobs use goes.
  BackgroundQueue backgroundQueue_;

  // Draw contexts: [0] the main context, [1 + i] job context i (deque: they never move).
  std::deque<DrawContext> contexts_;
  // Written by the main thread only; the replaying thread reads it inside high-level replays.
  std::atomic<int> recordingMode_{0};
  bool variantRecording_ = false;
  int renderMode_ = 0;
  Color colorMultiplier_{1.0f, 1.0f, 1.0f, 1.0f};
  bool linearScene_ = false;
  float thermalBackgroundTemperature_ = 15.0f;

  // Lights and the special shaders.
  bool localLightsInLitPasses_ = false;
  float waterParameters_[8] = {};
  // c31, c34, c43..c45, c24 of the water shaders, c172 (camera, time) of the special setups.
  void SetSpecialFogConstant(int context);
  void SetFadeConstants(int context);
  void SetEnvironmentMatrix(int context);
  void SetWaterLitColor(int context);
  void SetCameraTimeConstant(int context);
  void SetSpecialSampler(int context, int sampler, uint32_t filter, uint32_t mipFilter, uint32_t address, bool srgb);
  // Samplers 10 and 11 (the render target's copy and the depth texture).
  void SetSceneSamplerConstants(int context);
  // G x E x S(0.5): PS c4 of the glass, super and skin shaders.
  Color SkyLightAtHalf() const;
  // The calm-water parameter block of the context (built per draw: nothing is shared).
  CalmWaterBlock CalmWaterBlockOf(int context) const;

  // Settings and what the device allows of them.
  VideoSettings settings_;
  VideoLimits limits_;
  int monitorLeft_ = 0, monitorTop_ = 0;
  bool generateShaders_ = false;

  // Render targets, scene passes and thermal imaging (engdd9_render_targets.cpp).
  // Records the binding that BeginFrame made directly on the device.
  void NoteBoundTargets(platform::gpu::Surface* surface, platform::gpu::Texture* texture,
                        platform::gpu::Surface* depth);
  void UploadSceneConstants();
  platform::gpu::Texture* CopyBoundSurfaceToSpare();
  platform::gpu::ComRef<platform::gpu::Surface> depthSurface_;
  platform::gpu::ComRef<platform::gpu::Texture> spareTexture_;
  platform::gpu::ComRef<platform::gpu::Surface> spareSurface_;
  platform::gpu::ComRef<platform::gpu::Texture> prepassTexture_;
  platform::gpu::ComRef<platform::gpu::Surface> prepassSurface_;
  platform::gpu::ComRef<platform::gpu::Texture> currentTexture_;
  platform::gpu::ComRef<platform::gpu::Surface> currentSurface_;
  platform::gpu::ComRef<platform::gpu::Surface> currentDepth_;
  platform::gpu::ComRef<platform::gpu::Texture> savedTexture_;
  platform::gpu::ComRef<platform::gpu::Surface> savedSurface_;
  platform::gpu::ComRef<platform::gpu::Surface> savedDepth_;
  float savedMinZ_ = 0.0f, savedMaxZ_ = 1.0f;
  bool targetSaved_ = false;
  platform::gpu::ComRef<platform::gpu::Texture> whiteTexture_;
  platform::gpu::ComRef<platform::gpu::Texture> sceneTexture_;
  platform::gpu::ComRef<platform::gpu::Surface> sceneSurface_;
  platform::gpu::ComRef<platform::gpu::Surface> sceneDepthMsaa_;
  platform::gpu::ComRef<platform::gpu::Texture> shadowMaskTexture_;
  platform::gpu::ComRef<platform::gpu::Surface> shadowMaskSurface_;
  float viewportMinZ_ = 0.0f, viewportMaxZ_ = 1.0f;
  uint32_t viewportWidth_ = 0, viewportHeight_ = 0;
  int shadowMapSize_ = 0;
  int shadowQualityRequested_ = 0;
  int shadowQuality_ = 0;
  platform::gpu::ComRef<platform::gpu::Texture> shadowColorTexture_;
  platform::gpu::ComRef<platform::gpu::Surface> shadowColorSurface_;
  platform::gpu::ComRef<platform::gpu::Texture> shadowDepthTexture_;
  platform::gpu::ComRef<platform::gpu::Surface> shadowDepthSurface_;
  Matrix4P lightViews_[kLightViewSlots];
  Matrix4P shadowMatrix_;
  float shadowDepthRange_ = 1.0f;
  float shadowRadius_ = 1.0f;
  // The light's frame of the open shadow-buffer pass: camera space to light space.
  Matrix4P cameraToLight_;
  // The mask is cleared by the frame's first mask pass; stencil marks wait for the last cascade.
  bool shadowMaskPending_ = false;
  bool stencilShadowsPending_ = false;
  // A mask pass of this frame cleared and wrote the mask: only then do draws read it.
  bool shadowMaskWritten_ = false;
  // What the scene last asked of the main context's shadow receiving.
  bool mainShadowReceivingAsked_ = false;
  float dofFocusDistance_ = 0.01f;
  float dofBlur_ = 0.0f;
  uint8_t dofSkyBlur_ = 0;
  int dofEnabled_ = 0;
  float thermalMix_ = 0.0f;
  float thermalLevel_ = 0.0f;
  float thermalSpan_ = 1.0f;
  int thermalMode_ = 0;
  bool thermalAutoAdjust_ = false;
  float thermalScale_ = 1.0f;
  RStringCT conversionName_;
  platform::gpu::ComRef<platform::gpu::Texture> conversionTexture_;
  uint8_t paletteInverted_[64] = {};
  platform::gpu::ComRef<platform::gpu::Texture> tcTable_;
  platform::gpu::ComRef<platform::gpu::Texture> tcTableSystem_;
  AutoArray<float> tcTableValues_;
  bool tcTableUploaded_ = false;

  // Post-processing (post_process*.cpp).
  struct PostProcessChainDeleter {
    void operator()(PostProcessChain* chain) const;
  };
  std::unique_ptr<PostProcessChain, PostProcessChainDeleter> postProcess_;
  float nightFactor_ = 0.0f;
  float thermalCentre_ = 30.0f;

  // Object drawing and the fan queue (engdd9_objects.cpp).
  int drawCalls_ = 0;
  int fanRingIndex_ = 0;
  int fanRingOffset_ = 0;
  bool fanRingDiscard_ = true;
  AutoArray<uint16_t> fanPending_;
  FanSource fanSource_;
  const Texture* fanTexture_ = nullptr;
  TexMaterial* fanMaterial_ = nullptr;
  uint32_t fanFlags_ = 0;
  // The vertex table of the software path between BeginVertexTable and EndVertexTable, and the
  // texture, material and flags of its section now drawn.
  const TLVertexTable* softTable_ = nullptr;
  const Texture* softTexture_ = nullptr;
  const TexMaterial* softMaterial_ = nullptr;
  uint32_t softFlags_ = 0;
  bool fanSourceSet_ = false;
  // The source is the shared 2-D buffer: its fans draw with the pre-transformed pixel shader.
  bool fanSource2D_ = false;
  int fanQueueMode_ = 0;
  // The engine's alternative fan constant (0.01 in place of 0.1).
  bool fanAlternative_ = false;
  float shadowDistance_ = 100.0f;
  float baseLightLevel_ = 1.0f;
};
