/*
 * Brings the Direct3D 9 engine up and takes it down again. CreateEngineDD9 runs Init, which merges
 * defaults with stored settings, makes the window and calls InitFrameBuffer. That leads to
 * CreateDevice, where SelectModeAndFormats first writes what the adapter offers into settings_,
 * limits_ and present_, from which the device and its render targets are then made. A failure on
 * the way ends in FailInit or an early return of false; an engine that did start is closed by
 * Done, which also saves the settings. Host services and extra resource steps come through two
 * replaceable objects that the engine picks up once, in its constructor.
 */
#include "d3d9/engdd9.hpp"
#include "d3d9/engdd9_command_ring.hpp"
#include "d3d9/render_thread.hpp"

#include "app/startup_options.hpp"
#include "d3d9/text_bank_d3d9.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/device_resource_steps.hpp"
#include "d3d9/engine_dd9_host.hpp"
#include "d3d9/format_names.hpp"
#include "d3d9/pixel_shaders.hpp"
#include "d3d9/texture_d3d9.hpp"
#include "d3d9/vertex_shaders.hpp"
#include "render_base/engine_stored_refs.hpp"

using namespace platform::gpu;

// Set before Init is tried, so it records that an engine was asked for, not that one is running.
bool GraphicsEngineCreated = false;

namespace {

// The pointers start at these base objects and return to them when a setter is given null, so both
// getters can dereference without a test.
EngineDD9Host gBaseHost;
EngineDD9Host* gHost = &gBaseHost;
DeviceResourceSteps gBaseSteps;
DeviceResourceSteps* gSteps = &gBaseSteps;

// The score penalty of an adapter format and the bits the score compares.
void FormatPenalty(FormatId format, int* penalty, int* bits) {
  // Lower is better. The penalty is added once to a mode's score, while bits is compared with the
  // wanted depth at 200 points per bit, so the penalty mainly orders formats of equal depth.
  switch (format) {
    case D3DFMT_A8R8G8B8: *penalty = 0, *bits = 32; return;
    case D3DFMT_X8R8G8B8: *penalty = 180, *bits = 32; return;
    case D3DFMT_R8G8B8: *penalty = 200, *bits = 24; return;
    case D3DFMT_R5G6B5: *penalty = 100, *bits = 16; return;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: *penalty = 110, *bits = 16; return;
    default: *penalty = 500, *bits = 16; return;
  }
}

// Searched in this order, and the first format that passes wins. The two 10-bit formats are 32
// bits wide, so a search for at least 64 bits steps over them and starts at the 16-bit float
// format.
constexpr FormatId kHdrTargetFormats[] = {D3DFMT_A2B10G10R10,   D3DFMT_A2R10G10B10,   D3DFMT_A16B16G16R16F,
                                          D3DFMT_A16B16G16R16, D3DFMT_A32B32G32R32F, D3DFMT_X8R8G8B8};
// In order of preference for renderTargetFloatFormat_: a single channel comes first, and wider
// formats are taken only when the narrower ones cannot be render targets.
constexpr FormatId kFloatTargetFormats[] = {D3DFMT_R32F,          D3DFMT_R16F,    D3DFMT_G16R16F,
                                            D3DFMT_A16B16G16R16F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F};
// Candidates for a filterable copy of the scene, used only when the scene's own format cannot be
// filtered and has more than eight bits per channel.
constexpr FormatId kFilterableFloatFormats[] = {D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_G32R32F,
                                                D3DFMT_A32B32G32R32F};
constexpr FormatId kDxtFormats[] = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5};

// The limit is per channel, not per pixel: the 32-bit A8R8G8B8 gives true, while the equally wide
// A2R10G10B10 gives false.
bool IsEightBitOrSmaller(FormatId f) {
  switch (f) {
    case D3DFMT_R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8: return true;
    default: return false;
  }
}

// Memory sizes are kept in 32-bit signed fields but summed in 64 bits. A 3 GB sum is stored as
// 2147483647 instead of wrapping to a negative number, and a negative difference becomes 0.
int32_t SaturatedBytes(int64_t bytes) {
  return static_cast<int32_t>(std::clamp<int64_t>(bytes, 0, 2147483647));
}

}  // namespace

EngineDD9Host& GetEngineDD9Host() { return *gHost; }
// Call this before the engine is constructed: the constructor reads the current host once, so a
// later change does not reach an existing engine. SetDeviceResourceSteps follows the same rule.
void SetEngineDD9Host(EngineDD9Host* host) { gHost = host ? host : &gBaseHost; }
DeviceResourceSteps& GetDeviceResourceSteps() { return *gSteps; }
void SetDeviceResourceSteps(DeviceResourceSteps* steps) { gSteps = steps ? steps : &gBaseSteps; }

// Returns a new engine that the caller must delete, or null when Init returned false. Null is also
// the result of a shader-generation run that did its work, because Init ends such a run through
// FailInit.
EngineDD9* CreateEngineDD9(const EngineDD9CreateParams& params) {
  GraphicsEngineCreated = true;
  auto* engine = new EngineDD9;
  if (!engine->Init(params)) {
    engine->Done();
    delete engine;
    return nullptr;
  }
  return engine;
}

EngineDD9::EngineDD9()
    : host_(GetEngineDD9Host()),
      steps_(GetDeviceResourceSteps()),
      vertexShaderTables_(std::make_unique<VertexShaderTables>()),
      pixelShaderTables_(std::make_unique<PixelShaderTables>()) {
  // The constructing thread becomes the owner thread, so the engine has to be made on the thread
  // that is meant to own it.
  ownerThread_ = std::this_thread::get_id();
  // At least 1 even if the host reports 0, so the loop below makes the main context and one job
  // context or more: 8 processors give nine contexts.
  processorCount_ = std::max(1, host_.ProcessorCount());
  threadedRenderingPossible_ = processorCount_ > 1;
  // The main context and one per processor for the drawing jobs.
  for (int i = 0; i <= processorCount_; ++i) contexts_.emplace_back();
  // The ring keeps a way back to this engine, which is why the destructor resets it explicitly
  // instead of leaving it to member destruction.
  ring_ = std::make_unique<CommandRing>(*this);
  mainTasks_ = std::make_unique<MainThreadTaskRing>();
  deferredReleases_ = std::make_unique<DeferredReleases>();
  contextTemplate_ = std::make_unique<DrawContext>();
}

EngineDD9::~EngineDD9() {
  // What the render threads were handed after the last release is reported, not released:
  // its objects may still be in use there.
  CheckEngineStoredRefsEmpty();
  // Safe to repeat after an earlier Done or a failed Init: what was released is null by then, and
  // initialised_ picks the path.
  Done();
  // The render thread replays through the engine: it ends before the engine's parts go.
  ring_.reset();
  // The global is cleared only while it still names this engine, so destroying an old engine does
  // not unhook a newer one.
  if (TheEngine == this) TheEngine = nullptr;
}

// ---- Initialisation

bool EngineDD9::Init(const EngineDD9CreateParams& params) {
  // 2. Defaults.
  instance_ = params.instance;
  // Starting values only: the class defaults and then the stored settings are laid over them
  // further down, before anything is created.
  settings_.alphaToCoverage = 7;
  settings_.vsync = true;
  settings_.bitsPerPixel = params.bitsPerPixel;
  settings_.refreshRate = 0;
  settings_.fsaa = 0;
  settings_.anisotropy = 0;
  // Provisional limits. SelectModeAndFormats replaces the FSAA and texture-size limits with the
  // adapter's, and CreateDevice replaces the anisotropy limit.
  limits_.maxFsaaLevels = 15;
  limits_.maxAnisotropyLevel = 4;
  settings_.postEffectQuality = 0;
  settings_.hdrPrecision = 1;
  settings_.gamma = 1.0f;
  limits_.maxTextureSize = 2048;
  capsRead_ = false;
  shadowBufferTechnique_ = 5;
  deviceState_ = 0;
  memory_.frameBufferBytes = 0;
  generateShaders_ = params.generateShaders;
  // The device type steers much of what follows: with the null reference type the depth-format
  // checks, the render threads and the render targets are all left out.
  deviceType_ = generateShaders_ ? D3DDEVTYPE_NULLREF : D3DDEVTYPE_HAL;
  settings_.windowed = params.windowed;
  // The x= and y= options: the default window size.
  const int optionWidth = params.width > 0 ? params.width : 800;
  // Width and height fall back separately, so a width of 1024 with no height gives 1024x600, not
  // 800x600.
  const int optionHeight = params.height > 0 ? params.height : 600;
  settings_.fullscreenWidth = settings_.width = optionWidth;
  settings_.fullscreenHeight = settings_.height = optionHeight;
  settings_.windowWidth = settings_.defaultWindowWidth = optionWidth;
  settings_.windowHeight = settings_.defaultWindowHeight = optionHeight;

  // 3-4.
  if (!CreateDirect3D()) return false;
  // The adapter has to be settled first: memory detection, the monitor size and each later format
  // query ask about adapter_.
  adapter_ = ::ChooseAdapter(*d3d_.Get(), deviceType_, configuredAdapter_, memory_);
  ::DetectVideoMemory(*d3d_.Get(), adapter_, extendedRuntime_, nullptr, memory_);
  // 5. The texture-memory default: the level of the adapter's memory (DefaultTextureMemoryBytes),
  // which the class defaults below read and the stored settings may override. No bank exists
  // yet: the level is only kept (the bank takes it when it is made).
  ::SetTextureMemory(settings_, TextBankD3D9::MemoryLevelFor(DefaultTextureMemoryBytes(memory_)));

  // 6-7. Class defaults, then the stored settings over them.
  {
    // The size of the whole display mode, not of the work area. GetMonitorRect answers without a
    // device, which does not exist yet at this point.
    const MonitorRect monitor = GetMonitorRect();
    ::ApplyDefaultSettings(settings_, limits_, memory_.gpuClass, monitor.right - monitor.left,
                           monitor.bottom - monitor.top);
    ParamFile profile, config;
    host_.ParseUserProfile(profile);
    host_.ParseUserConfig(config);
    VideoConfigContext context;
    context.optionWidth = optionWidth;
    context.optionHeight = optionHeight;
    context.initialised = false;
    ::LoadVideoConfig(settings_, memory_, limits_, profile, config, context);
    // Last the base's own keys (brightness, the interface area and the field of view).
    Engine::LoadConfig(profile);
  }
  int winW = settings_.windowWidth, winH = settings_.windowHeight;

  // 8.
  TheEngine = this;

  // 9. The window and the frame buffer.
  if (settings_.windowed) {
    // The stored rectangle is clamped too, so that an impossible one is not saved again.
    ClampWindowToMonitor(settings_.windowX, settings_.windowY, settings_.windowWidth, settings_.windowHeight);
    // Read after the clamp, so the window is created at the corrected place and size that will
    // also be saved.
    int x = settings_.windowX, y = settings_.windowY;
    winW = settings_.windowWidth;
    winH = settings_.windowHeight;
    window_ = host_.CreateMainWindow(false, x, y, winW, winH);
    if (!window_) {
      // Only the Direct3D object exists so far, so dropping it is all the cleanup this exit needs.
      d3d_.Reset();
      return false;
    }
    // The client area is smaller than the window by its frame, and the back buffer has to match
    // the client area. An 800x600 window with a 784x561 client area gives a 784x561 back buffer.
    // If the host cannot tell, or reports an empty area, the window's own size is used.
    int cw = winW, ch = winH;
    if (host_.GetClientSize(window_, &cw, &ch) && cw > 0 && ch > 0) {
      winW = cw;
      winH = ch;
    }
    // Must be set before InitFrameBuffer: in windowed mode SelectModeAndFormats copies these two
    // into the back-buffer size. The windowWidth and windowHeight settings keep the outer size.
    settings_.width = winW;
    settings_.height = winH;
    if (!InitFrameBuffer(true)) return FailInit();
  } else {
    // The 160x160 size does not decide the resolution: in full screen the back buffer takes its
    // size from the display mode that is chosen.
    window_ = host_.CreateMainWindow(true, 0, 0, 160, 160);
    if (!window_) {
      d3d_.Reset();
      return false;
    }
    // ChooseDisplayMode searches by the full-screen size, so the size loaded from the settings is
    // handed over before the device is made.
    settings_.fullscreenWidth = settings_.width;
    settings_.fullscreenHeight = settings_.height;
    if (!InitFrameBuffer(false)) return FailInit();
    const MonitorRect monitor = GetMonitorRect();
    monitorLeft_ = monitor.left;
    monitorTop_ = monitor.top;
  }

  // 10. The shader-generation run ends here.
  if (generateShaders_) {
    // The device's shaders were the purpose of this run, so everything made for it is released and
    // Init returns false although nothing went wrong.
    GenerateShaders();
    steps_.DestroyPostProcess();
    DestroyPostProcess();
    steps_.ReleaseDeclarations();
    ReleaseVertexDeclarations();
    steps_.ReleaseShaderObjects();
    ReleasePixelShaders();
    ReleaseVertexShaders();
    return FailInit();
  }
  // 11.
  if (pixelShaderVersion_ < 0x0200) return FailInit();
  // 12.
  if (!CreateShaders()) return FailInit();
  // From here on Done takes its full path, including the saving of the user profile. A start that
  // fails before this line leaves the stored settings as they were.
  initialised_ = true;
  ResetMainContextState();
  ::ProbeVideoMemory(device_.Get(), nullptr, !settings_.windowed, memory_);
  CreateSharedDynamicBuffers();
  // The engine may be linked into the free-on-demand list just once, since linking a node twice
  // would break the list.
  if (!vbFreeOnDemand_.TLinkBidir<0>::IsLinked()) RegisterFreeOnDemandMemory(&vbFreeOnDemand_);
  if ((IsBackgroundFillEnabled() || IsBackgroundTextureLoadingEnabled()) && host_.ThreadedRenderingSetting() != 1)
    backgroundQueue_.StartThread();
  return true;
}

bool EngineDD9::FailInit() {
  // The shader tables, the vertex shader map and the pixel shader list hold shaders of this
  // device: a later engine of the process must not share them.
  ReleasePixelShaders();
  // FailInit runs from several stages of Init, so each release here has to cope with things that
  // were never made.
  ReleaseVertexShaders();
  ReleaseVertexDeclarations();
  ForgetShaderTables();
  if (device_) DestroyDevice(true);
  // Needed when there is no device: DestroyDevice, which drops the bank otherwise, was skipped
  // then.
  textBank_.reset();
  // The window goes after the device that presents into it, and the Direct3D object goes last.
  if (window_) host_.DestroyMainWindow(window_);
  window_ = 0;
  d3d_.Reset();
  return false;
}

// Does nothing when the object already exists, so it can be called again without replacing a
// runtime in use.
bool EngineDD9::CreateDirect3D() {
  if (d3d_) return true;
  // One runtime stands in for both the extended and the plain one.
  extendedRuntime_ = false;
  d3d_ = ComRef<Direct3D>::Adopt(host_.CreateDirect3D());
  if (!d3d_) {
    ErrorMessage("DX9 SDK version %d required.", 32);
    return false;
  }
  return true;
}

// Fails only when CreateDevice does. The order matters: the gamma ramp, the texture bank, the
// scene copy and the black frames all need the device.
bool EngineDD9::InitFrameBuffer(bool windowed) {
  settings_.windowed = windowed;
  // InitRenderTargets adds to this figure in two places, so it starts from zero each time or a
  // second call would count the old buffers too.
  memory_.frameBufferBytes = 0;
  if (!CreateDevice()) return false;
  ApplyGammaRamp();
  frameOpen_ = sceneOpen_ = false;
  // The shift by 20 turns bytes into megabytes: 536870912 becomes 512.
  CreateTextureBank(static_cast<int>(GStartupOptions.MaxVram >> 20));
  steps_.CreateSceneCopyAndThermal();
  CreateSceneCopyAndThermalTargets();
  PresentBlackFrames();
  return true;
}

void EngineDD9::PresentBlackFrames() {
  for (int i = 0; i < 3; ++i) {
    // Cleared in each round because with the discard swap effect the back buffer's content is
    // undefined after a Present. Only the colour target is cleared, so the depth and stencil
    // arguments have no effect.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0);
    device_->Present(nullptr, nullptr, 0, nullptr);
  }
}

// Scores each mode of each adapter format and returns the one with the lowest score; on a tie the
// first one found stays. With no runtime or no modes it returns the wanted size with refresh rate
// 0 and X8R8G8B8.
DisplayMode EngineDD9::ChooseDisplayMode(int w, int h, int b, int r) const {
  DisplayMode best{static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0, D3DFMT_X8R8G8B8};
  if (!d3d_) return best;
  // A rate below 1 means no wish, and 75 Hz is then the target.
  const int64_t wantedRefresh = r < 1 ? 75 : r;
  bool found = false;
  int64_t bestScore = 0;
  for (FormatId format : kAdapterFormats) {
    int penalty = 0, bits = 0;
    FormatPenalty(format, &penalty, &bits);
    const uint32_t count = d3d_->GetAdapterModeCount(adapter_, format);
    for (uint32_t i = 0; i < count; ++i) {
      DisplayMode mode;
      if (Failed(d3d_->EnumAdapterModes(adapter_, format, i, &mode))) continue;
      const int64_t W = mode.Width, H = mode.Height;
      // Size differences outweigh depth, and depth outweighs refresh rate. Wanting 1920x1080, 32
      // bits and no set rate, an X8R8G8B8 mode of that size at 60 Hz scores 180 + 15 = 195. The
      // same mode in R5G6B5 scores 100 + 10 * 20 * 16 + 15 = 3315, and 1280x720 in X8R8G8B8 passes
      // 11 million.
      const int64_t score = penalty +
                            10 * (std::llabs(int64_t(w) * h - W * H) + 20 * std::llabs(int64_t(b) - bits) +
                                  std::llabs(int64_t(h) - H) + std::llabs(int64_t(w) - W)) +
                            std::llabs(wantedRefresh - int64_t(mode.RefreshRate));
      if (!found || score < bestScore) {
        found = true;
        bestScore = score;
        best = mode;
        best.Format = format;
      }
    }
  }
  return best;
}

// Returns the first format of at least minBits that works as a render-target texture with both
// filtering and blending. The fallback ignores minBits, so a caller that needs the width must test
// the result's depth again.
FormatId EngineDD9::FindHdrTargetFormat(int minBits) const {
  for (FormatId f : kHdrTargetFormats) {
    if (FormatBitDepth(f) < minBits) continue;
    if (Succeeded(d3d_->CheckDeviceFormat(adapter_, deviceType_, adapterFormat_,
                                          D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_FILTER |
                                              D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING,
                                          D3DRTYPE_TEXTURE, f)))
      return f;
  }
  return D3DFMT_X8R8G8B8;
}

// Creates nothing: it questions the adapter and fills settings_, limits_ and present_. The steps
// build on each other: the adapter format is part of most queries, and the scene format must be
// known before the depth, FSAA and filtering checks. Returns false only when D24S8 cannot be used.
bool EngineDD9::SelectModeAndFormats(uint32_t adapter) {
  adapter_ = adapter;
  // 1. Display mode.
  DisplayMode mode;
  if (settings_.windowed) {
    // The zero size of the substitute mode does no harm, since a windowed back buffer takes its
    // size from the settings; only the format is used.
    if (Failed(d3d_->GetAdapterDisplayMode(adapter_, &mode))) mode = {0, 0, 0, D3DFMT_X8R8G8B8};
  } else {
    mode = ChooseDisplayMode(settings_.fullscreenWidth, settings_.fullscreenHeight, settings_.bitsPerPixel, settings_.refreshRate);
  }
  adapterFormat_ = mode.Format;

  // 2. HDR precisions the device can blend into.
  limits_.hdrPrecisionMask = 1;
  // Asks twice: whether the format can be a render target at all, and whether blending after the
  // pixel shader works on it.
  auto blendTarget = [&](FormatId f) {
    return Succeeded(d3d_->CheckDeviceFormat(adapter_, deviceType_, adapterFormat_, D3DUSAGE_RENDERTARGET,
                                             D3DRTYPE_SURFACE, f)) &&
           Succeeded(d3d_->CheckDeviceFormat(adapter_, deviceType_, adapterFormat_,
                                             D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING,
                                             D3DRTYPE_SURFACE, f));
  };
  // The mask uses the same values as the hdrPrecision setting: 1 is offered regardless, 2 stands
  // for 16-bit and 4 for 32-bit float channels. A device that blends only into the 16-bit format
  // gets mask 3.
  if (blendTarget(D3DFMT_A16B16G16R16F)) limits_.hdrPrecisionMask |= 2;
  if (blendTarget(D3DFMT_A32B32G32R32F)) limits_.hdrPrecisionMask |= 4;

  // 3. Caps.
  const Result capsResult = d3d_->GetDeviceCaps(adapter_, deviceType_, &caps_);
  if (Failed(capsResult)) {
    LogMessage("GetDeviceCaps failed, error %x", static_cast<uint32_t>(capsResult));
    // Zeroed caps make maxTextureSize 0, and the render-size limit further down is skipped for
    // that value.
    caps_ = Caps{};
  }
  // The smaller of the two, so one number holds for either axis.
  limits_.maxTextureSize = static_cast<int>(std::min(caps_.MaxTextureWidth, caps_.MaxTextureHeight));

  // 4. HDR precision and the scene format.
  settings_.hdrPrecision = ValidateHdrPrecision(settings_.hdrPrecision, limits_.hdrPrecisionMask);
  hdrTargetFormat_ = D3DFMT_UNKNOWN;
  if (settings_.hdrPrecision == 2) {
    const FormatId f = FindHdrTargetFormat(64);
    // The search may have fallen back to the 32-bit X8R8G8B8. That is not accepted here, and the
    // format stays unknown for the general search below.
    if (FormatBitDepth(f) >= 64) hdrTargetFormat_ = f;
  } else if (settings_.hdrPrecision == 4) {
    FormatId f = FindHdrTargetFormat(128);
    // Precision 4 settles for a 64-bit format when no 128-bit one can be both filtered and
    // blended.
    if (FormatBitDepth(f) < 128) f = FindHdrTargetFormat(64);
    if (FormatBitDepth(f) >= 64) hdrTargetFormat_ = f;
  }
  // With no minimum the search returns some format in any case, so the scene format is known from
  // here on.
  if (hdrTargetFormat_ == D3DFMT_UNKNOWN) hdrTargetFormat_ = FindHdrTargetFormat(0);

  // 5. sRGB writes.
  srgbWrite_ = false;
  if (Succeeded(d3d_->CheckDeviceFormat(adapter_, deviceType_, adapterFormat_,
                                        D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_SURFACE,
                                        adapterFormat_))) {
    srgbWrite_ = true;
    // An 8-bit scene target has to support sRGB writes itself. For other scene formats the answer
    // for the adapter format stands.
    if (hdrTargetFormat_ == D3DFMT_X8R8G8B8 || hdrTargetFormat_ == D3DFMT_A8R8G8B8) {
      srgbWrite_ = Succeeded(d3d_->CheckDeviceFormat(adapter_, deviceType_, hdrTargetFormat_,
                                                     D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_SRGBWRITE,
                                                     D3DRTYPE_SURFACE, hdrTargetFormat_));
    }
  }

  // 6. Depth.
  if (deviceType_ != D3DDEVTYPE_NULLREF) {
    if (Failed(d3d_->CheckDeviceFormat(adapter_, deviceType_, adapterFormat_, D3DUSAGE_DEPTHSTENCIL,
                                       D3DRTYPE_SURFACE, D3DFMT_D24S8))) {
      ErrorMessage("Display adapter does not support format %s for %s.", FormatName(D3DFMT_D24S8),
                   FormatName(adapterFormat_));
      return false;
    }
    // A depth format the adapter supports may still not pair with a certain colour format, so the
    // pairing with the scene target is asked separately.
    if (Failed(d3d_->CheckDepthStencilMatch(adapter_, deviceType_, adapterFormat_, hdrTargetFormat_, D3DFMT_D24S8))) {
      ErrorMessage("Display adapter does not support format %s with %s/%s.", FormatName(D3DFMT_D24S8),
                   FormatName(adapterFormat_), FormatName(hdrTargetFormat_));
      return false;
    }
  }

  // 7.
  capsRead_ = true;
  twoSidedStencil_ = (caps_.StencilCaps & D3DSTENCILCAPS_TWOSIDED) != 0;
  // The shadow map's technique: a depth texture the shaders can read when there is one.
  {
    // The depth formats are queried as textures, not surfaces: a shader has to read the shadow map
    // after it was drawn as a depth buffer.
    auto depthTexture = [&](FormatId f) {
      return Succeeded(d3d_->CheckDeviceFormat(adapter_, deviceType_, adapterFormat_, D3DUSAGE_DEPTHSTENCIL,
                                               D3DRTYPE_TEXTURE, f));
    };
    shadowBufferTechnique_ = ChooseShadowTechnique(depthTexture(FOURCC_INTZ), depthTexture(FOURCC_DF24));
  }

  // 8. Resolution.
  if (settings_.windowed) {
    // Direct3D 9 requires a refresh rate of 0 for a windowed device. The setting is zeroed with
    // it, so a later search for a full-screen mode aims at 75 Hz.
    present_.BackBufferWidth = static_cast<uint32_t>(settings_.width);
    present_.BackBufferHeight = static_cast<uint32_t>(settings_.height);
    present_.FullScreen_RefreshRateInHz = 0;
    settings_.refreshRate = 0;
  } else {
    // The chosen mode is the nearest one, not always the wanted one, so the settings are rewritten
    // with what the device will really use.
    present_.BackBufferWidth = mode.Width;
    present_.BackBufferHeight = mode.Height;
    settings_.width = static_cast<int>(mode.Width);
    settings_.height = static_cast<int>(mode.Height);
    present_.FullScreen_RefreshRateInHz = mode.RefreshRate;
    settings_.refreshRate = static_cast<int>(mode.RefreshRate);
  }

  // 9. A wanted render size beyond the device's largest texture (a hand-edited "Render_W" or
  // "Render_H") is brought to that size, so that it is stored as the device takes it.
  if (limits_.maxTextureSize > 0 &&
      (settings_.renderWidthWanted > limits_.maxTextureSize || settings_.renderHeightWanted > limits_.maxTextureSize)) {
    // Each axis is limited on its own, so the proportions can change: with a limit of 4096, a
    // wanted 8192x4000 becomes 4096x4000.
    const int w = std::min(settings_.renderWidthWanted, limits_.maxTextureSize);
    const int h = std::min(settings_.renderHeightWanted, limits_.maxTextureSize);
    LogMessage("Render size %dx%d above the device's limit %d: %dx%d used", settings_.renderWidthWanted,
               settings_.renderHeightWanted, limits_.maxTextureSize, w, h);
    settings_.renderWidthWanted = w;
    settings_.renderHeightWanted = h;
  }
  UpdateRenderResolution(settings_, limits_);

  // 10. FSAA.
  uint32_t sceneLevels = 0, depthLevels = 0;
  if (Failed(d3d_->CheckDeviceMultiSampleType(adapter_, deviceType_, hdrTargetFormat_, settings_.windowed,
                                              D3DMULTISAMPLE_NONMASKABLE, &sceneLevels)))
    sceneLevels = 0;
  if (Failed(d3d_->CheckDeviceMultiSampleType(adapter_, deviceType_, D3DFMT_D24S8, settings_.windowed,
                                              D3DMULTISAMPLE_NONMASKABLE, &depthLevels)))
    depthLevels = 0;
  // Scene colour and depth are drawn together and need the same multisample level, so the weaker
  // of the two decides. A failed query counts as 0 and turns FSAA off.
  limits_.maxFsaaLevels = static_cast<int>(std::min(sceneLevels, depthLevels));
  // The level kept in the settings is one the device offers (the user configuration's "FSAA"
  // may ask for any number).
  if (settings_.fsaa > limits_.maxFsaaLevels) {
    LogMessage("FSAA %d above what the device offers: %d used", settings_.fsaa, limits_.maxFsaaLevels);
    settings_.fsaa = limits_.maxFsaaLevels;
  }
  fsaaType_ = D3DMULTISAMPLE_NONE;
  fsaaQuality_ = 0;
  alphaToCoverageActive_ = false;
  if (limits_.maxFsaaLevels > 0 && settings_.fsaa > 0) {
    fsaaType_ = D3DMULTISAMPLE_NONMASKABLE;
    // The setting counts from 1 and the device's quality from 0: FSAA 1 is quality 0, and FSAA 8
    // of 8 is quality 7.
    fsaaQuality_ = std::min(settings_.fsaa - 1, limits_.maxFsaaLevels - 1);
    AdapterIdentifier id;
    // A failed identifier query counts as no match, and the format query then decides between
    // kinds 1 and 0.
    const bool ati = Succeeded(d3d_->GetAdapterIdentifier(adapter_, 0, &id)) && id.VendorId == 0x1002;
    alphaToCoverageKind_ = ati ? 2
                           : Succeeded(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_SURFACE,
                                                               FOURCC_ATOC))
                               ? 1
                               : 0;
    // Needs FSAA, a supported kind and the user's setting together. The kind is written only in
    // this branch and otherwise keeps its earlier value, so test this flag before reading it.
    alphaToCoverageActive_ = alphaToCoverageKind_ != 0 && settings_.alphaToCoverage != 0;
  }

  // 11. Formats of the depth texture and of a filterable copy of the scene.
  depthTextureFormat_ = D3DFMT_R32F;
  auto filterable = [&](FormatId f) {
    return Succeeded(d3d_->CheckDeviceFormat(adapter_, deviceType_, adapterFormat_,
                                             D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE, f));
  };
  if (filterable(hdrTargetFormat_)) {
    hdrFilterableFormat_ = hdrTargetFormat_;
  } else if (IsEightBitOrSmaller(hdrTargetFormat_)) {
    hdrFilterableFormat_ = D3DFMT_X8R8G8B8;
  } else {
    // Kept when none of the float formats in the list can be filtered.
    hdrFilterableFormat_ = D3DFMT_X8R8G8B8;
    for (FormatId f : kFilterableFloatFormats) {
      if (filterable(f)) {
        hdrFilterableFormat_ = f;
        break;
      }
    }
  }

  // 12. Present parameters. FSAA is the engine's own render targets' business.
  present_.BackBufferFormat = adapterFormat_;
  present_.BackBufferCount = 1;
  present_.MultiSampleType = D3DMULTISAMPLE_NONE;
  present_.MultiSampleQuality = 0;
  present_.SwapEffect = D3DSWAPEFFECT_DISCARD;
  present_.hDeviceWindow = window_;
  present_.Windowed = settings_.windowed;
  // The runtime makes the depth surface along with the back buffer; TakeBackBuffer fetches both.
  present_.EnableAutoDepthStencil = true;
  present_.AutoDepthStencilFormat = D3DFMT_D24S8;
  // Depth and stencil contents do not survive a Present, so a frame must not rely on the depth of
  // the one before.
  present_.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
  present_.PresentationInterval = settings_.vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
  return true;
}

// Returning true is no full promise: with pixel shaders below 2.0 the device exists but the render
// thread and targets do not, so Init checks the version afterwards. On false, a device may already
// be held, which FailInit destroys.
bool EngineDD9::CreateDevice() {
  // 1.
  present_ = PresentParameters{};
  if (!SelectModeAndFormats(adapter_)) return false;

  // 2. Narrowing the process affinity to two processors has no counterpart in the device
  // layer: it serialises device calls itself.

  // 3. Caps and behaviour flags.
  Caps caps;
  const Result capsResult = d3d_->GetDeviceCaps(adapter_, deviceType_, &caps);
  if (Failed(capsResult)) {
    LogMessage("Error: GetDeviceCaps failed");
    // Zeroed caps select software vertex processing below and give shader version 0, so a real
    // device then stops at the 2.0 check.
    caps = Caps{};
  }
  uint32_t flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  if (deviceType_ != D3DDEVTYPE_NULLREF && (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) {
    // The low word holds the version, major number in the high byte: 0xFFFE0300 & 0xFFFF is
    // 0x0300, or 3.0. Below 2.0 vertex processing stays in software even if the hardware
    // transforms.
    if ((caps.VertexShaderVersion & 0xFFFF) >= 0x0200) {
      flags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
      // A pure device does not answer most state queries, so current states have to come from the
      // engine's own copies, such as those in DrawContext.
      if (caps.DevCaps & D3DDEVCAPS_PUREDEVICE) flags |= D3DCREATE_PUREDEVICE;
    }
  }
  if (processorCount_ > 1) flags |= D3DCREATE_MULTITHREADED;
  if (extendedRuntime_) flags |= D3DCREATE_DISABLE_PSGP_THREADING;
  behaviorFlags_ = flags;

  // 5. The device; a lost device is waited out, one attempt a second.
  Device* created = nullptr;
  Result r = D3DERR_NOTAVAILABLE;
  // Only a lost device is tried again, for about a minute at most. Success or another error ends
  // the loop at once.
  for (int attempt = 0; attempt < 60; ++attempt) {
    r = d3d_->CreateDevice(adapter_, deviceType_, window_, flags, &present_, &created);
    if (r != D3DERR_DEVICELOST) break;
    host_.SleepMs(1000);
  }
  // The fallbacks chain: a missing reference device leads to the null one, and if that is missing
  // too, the next test goes on to the HAL device. deviceType_ keeps the type that was reached, and
  // the code below follows it.
  if (r == D3DERR_NOTAVAILABLE && deviceType_ == D3DDEVTYPE_REF) {
    deviceType_ = D3DDEVTYPE_NULLREF;
    r = d3d_->CreateDevice(adapter_, deviceType_, window_, flags, &present_, &created);
    if (Succeeded(r)) LogMessage("Reference device not available, generating shaders using NULL reference device");
  }
  if (r == D3DERR_NOTAVAILABLE && deviceType_ == D3DDEVTYPE_NULLREF) {
    deviceType_ = D3DDEVTYPE_HAL;
    r = d3d_->CreateDevice(adapter_, deviceType_, window_, flags, &present_, &created);
    if (Succeeded(r)) LogMessage("NULL reference device not available, generating shaders using HAL device");
  }
  if (Failed(r) && present_.BackBufferCount > 1) {
    present_.BackBufferCount = 1;
    r = d3d_->CreateDevice(adapter_, deviceType_, window_, flags, &present_, &created);
  }
  // A call that reports success without handing over a device is treated as a failure too, and
  // shown as E_FAIL.
  if (Failed(r) || !created) {
    LogMessage("Resolution failed: %dx%dx (%d Hz)", settings_.width, settings_.height, settings_.refreshRate);
    AdapterIdentifier id;
    if (Failed(d3d_->GetAdapterIdentifier(adapter_, 0, &id))) id = AdapterIdentifier{};
    ErrorMessage(
        "Cannot create 3D device:\n  Adapter %d (%s) %s\n  Resolution %dx%d, format %s/%s/%s, refresh %d Hz.\n  "
        "Error %s",
        static_cast<int>(adapter_), id.Description, settings_.windowed ? "Windowed" : "Fullscreen", settings_.width, settings_.height,
        FormatName(present_.BackBufferFormat), FormatName(hdrTargetFormat_), FormatName(present_.AutoDepthStencilFormat),
        settings_.refreshRate, ResultName(Failed(r) ? r : E_FAIL));
    return false;
  }

  // 6. Two references: the engine's and the recording threads'.
  device_ = ComRef<Device>::Adopt(created);
  threadDevice_ = device_;
  hardwareCursor_ = (caps.CursorCaps & D3DCURSORCAPS_COLOR) != 0;
  vertexShaderVersion_ = caps.VertexShaderVersion & 0xFFFF;
  pixelShaderVersion_ = caps.PixelShaderVersion & 0xFFFF;
  if (deviceType_ != D3DDEVTYPE_NULLREF && pixelShaderVersion_ < 0x0200) {
    ErrorMessage("Pixel Shader 2.0 support required");
    return true;  // the caller stops at the version check
  }
  maxAnisotropyCaps_ = static_cast<int>(std::clamp<uint32_t>(caps.MaxAnisotropy, 1, 16));
  // Only the levels 0, 2 and 4 come out: a device maximum of 16 gives 4, 3 gives 2 and 1 gives 0.
  limits_.maxAnisotropyLevel = maxAnisotropyCaps_ >= 4 ? 4 : maxAnisotropyCaps_ >= 2 ? 2 : 0;

  // 7.
  if (deviceType_ != D3DDEVTYPE_REF && deviceType_ != D3DDEVTYPE_NULLREF) {
    steps_.StartRenderThreads();
    StartRenderThread();
    // The render threads already run if this fails; the DestroyDevice call in FailInit stops them.
    if (!InitRenderTargets()) return false;
  }
  return true;
}

// Takes fresh references to the device's own surfaces, letting go of the old ones first.
// DestroyDevice has to drop them again before the device can end.
void EngineDD9::TakeBackBuffer() {
  backBuffer_.Reset();
  depthBuffer_.Reset();
  device_->GetBackBuffer(0, 0, backBuffer_.Out());
  device_->GetDepthStencilSurface(depthBuffer_.Out());
}

// Measures memory, checks the texture formats the engine cannot do without, records the optional
// ones and makes the scene targets. On false, what was already made is left to the caller's
// teardown.
bool EngineDD9::InitRenderTargets() {
  // Taken after the device was created, so the back buffers are already missing from it. The
  // comparison at the end therefore counts only the targets made in between.
  const int64_t availableBefore = device_->GetAvailableTextureMem();
  TakeBackBuffer();
  const int depthFormatBits = FormatBitDepth(present_.AutoDepthStencilFormat);
  const int backBits = FormatBitDepth(present_.BackBufferFormat);
  // One depth buffer and two colour buffers, front and back. At 1920x1080 with 32 bits each that
  // is (32 + 64) * 1920 * 1080 / 8 = 24883200 bytes.
  memory_.frameBufferBytes = SaturatedBytes(int64_t(memory_.frameBufferBytes) + int64_t(depthFormatBits + 2 * backBits) *
                                                                      present_.BackBufferWidth *
                                                                      present_.BackBufferHeight / 8);
  {
    // The video memory totals against what the device reports.
    const int64_t sum = int64_t(memory_.frameBufferBytes) + availableBefore;
    const int64_t totals = int64_t(memory_.localVideoMemory) + memory_.nonLocalVideoMemory;
    // Small differences are tolerated: the totals are replaced only if the device reports over 32
    // MB more or over 8 MB less. Figures marked as coming from DXGI are left alone.
    if (!memory_.dxgiFigures && (sum - totals > 32ll << 20 || totals - sum > 8ll << 20)) {
      memory_.localVideoMemory = SaturatedBytes(sum - memory_.nonLocalVideoMemory);
      // Local memory must not come out below half of the sum. With a sum of 1000 MB and 600 MB
      // non-local, local would be 400, so both become 500.
      if (sum / 2 > memory_.localVideoMemory) {
        memory_.localVideoMemory = SaturatedBytes(sum / 2);
        memory_.nonLocalVideoMemory = SaturatedBytes(sum - sum / 2);
      }
    }
    // Applies to totals that were kept as well: local memory is never taken as less than 256 MB.
    memory_.localVideoMemory = std::max<int32_t>(memory_.localVideoMemory, 256 << 20);
  }
  steps_.CreateSceneTargets();

  auto texture = [&](FormatId f, uint32_t usage) {
    return Succeeded(d3d_->CheckDeviceFormat(adapter_, deviceType_, adapterFormat_, usage, D3DRTYPE_TEXTURE, f));
  };
  // All five are required, with no substitute format: one missing ends the start of the engine.
  for (FormatId f : kDxtFormats) {
    if (!texture(f, 0)) {
      ErrorMessage("DXT1..DXT5 support missing.");
      return false;
    }
  }
  if (!texture(D3DFMT_A1R5G5B5, 0)) {
    ErrorMessage("Texture format ARGB1555 required.");
    return false;
  }
  if (!texture(D3DFMT_A4R4G4B4, 0)) {
    ErrorMessage("Texture format ARGB4444 required.");
    return false;
  }
  renderTargetFloatFormat_ = D3DFMT_X8R8G8B8;
  for (FormatId f : kFloatTargetFormats) {
    if (texture(f, D3DUSAGE_RENDERTARGET)) {
      renderTargetFloatFormat_ = f;
      break;
    }
  }
  argb8888Texture_ = texture(D3DFMT_A8R8G8B8, 0);
  a8l8Texture_ = texture(D3DFMT_A8L8, 0);
  srgbReadAll_ = true;
  // A single DXT format without sRGB reads turns the flag off for the whole set.
  for (FormatId f : kDxtFormats) srgbReadAll_ = srgbReadAll_ && texture(f, D3DUSAGE_QUERY_SRGBREAD);
  r32fTarget_ = texture(D3DFMT_R32F, D3DUSAGE_RENDERTARGET);
  Caps caps;
  if (Failed(device_->GetDeviceCaps(&caps))) caps = caps_;
  if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) {
    ErrorMessage("Only square texture supported by HW.");
    return false;
  }

  settings_.width = static_cast<int>(present_.BackBufferWidth);
  settings_.height = static_cast<int>(present_.BackBufferHeight);
  const FormatId back = present_.BackBufferFormat;
  // The three 16-bit colour formats have consecutive numbers, so the range also covers X1R5G5B5
  // between its ends.
  settings_.bitsPerPixel = back >= D3DFMT_R5G6B5 && back <= D3DFMT_A1R5G5B5 ? 16 : 32;
  const FormatId depth = present_.AutoDepthStencilFormat;
  depthBits_ = depth == D3DFMT_D16 || depth == D3DFMT_D15S1 || depth == D3DFMT_D16_LOCKABLE ? 16 : 32;
  // The guard band may reach at most 4096 pixels beyond the render area and never cuts into it. A
  // reported left edge of -100000000 becomes -4096; a reported right edge of 0 becomes the render
  // width.
  guardLeft_ = static_cast<int>(std::lrint(std::clamp(caps.GuardBandLeft, -4096.0f, 0.0f)));
  guardTop_ = static_cast<int>(std::lrint(std::clamp(caps.GuardBandTop, -4096.0f, 0.0f)));
  guardRight_ = static_cast<int>(std::lrint(
      std::clamp(caps.GuardBandRight, static_cast<float>(settings_.renderWidth), static_cast<float>(settings_.renderWidth + 4096))));
  guardBottom_ = static_cast<int>(std::lrint(std::clamp(caps.GuardBandBottom, static_cast<float>(settings_.renderHeight),
                                                        static_cast<float>(settings_.renderHeight + 4096))));
  CreateSceneRenderTargets();
  Viewport viewport{0, 0, present_.BackBufferWidth, present_.BackBufferHeight, 0.0f, 1.0f};
  device_->SetViewport(&viewport);
  const int64_t availableAfter = device_->GetAvailableTextureMem();
  // If the device reports more free memory than before, the difference counts as 0 and the total
  // does not shrink.
  memory_.frameBufferBytes = SaturatedBytes(int64_t(memory_.frameBufferBytes) + std::max<int64_t>(0, availableBefore - availableAfter));
  return true;
}

// ---- Settings the device applies at once

GammaRamp EngineDD9::CurrentGammaRamp() const {
  GammaRamp ramp;
  for (int i = 0; i < 256; ++i) {
    // Gamma 1 gives a straight line, i * 257, so entry 128 is 32896. Gamma 2 raises the same entry
    // to 46431, while the ends stay at 0 and 65535.
    const double v = std::lrint(65535.0 * std::pow(i / 255.0, 1.0 / settings_.gamma));
    const uint16_t value = static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = value;
  }
  return ramp;
}

void EngineDD9::ApplyGammaRamp() {
  // Without a device nothing is lost: the value stays in settings_, and InitFrameBuffer applies it
  // once the device exists.
  if (!device_) return;
  const GammaRamp ramp = CurrentGammaRamp();
  device_->SetGammaRamp(0, 0, &ramp);
}

void EngineDD9::SetGamma(float gamma) {
  ::SetGamma(settings_, gamma);
  // The ramp is computed from settings_.gamma, so the setting has to be changed first.
  ApplyGammaRamp();
}

void EngineDD9::ClampWindowToMonitor(int& x, int& y, int& w, int& h) const {
  const MonitorRect area = host_.GetMonitorWorkArea();
  // The size is cut before the position, because the position limits depend on it. The left and
  // top edges are applied last and win. In a work area 1920 wide, a window 800 wide at x = 1800
  // moves to 1120. No minimum size is enforced.
  w = std::min(w, area.right - area.left);
  h = std::min(h, area.bottom - area.top);
  x = std::min(x, area.right - w);
  y = std::min(y, area.bottom - h);
  x = std::max(x, area.left);
  y = std::max(y, area.top);
}

// The origin is fixed at 0,0 and only the size comes from the adapter. Without a runtime or a
// readable mode the answer is 800x600.
Engine::MonitorRect EngineDD9::GetMonitorRect() const {
  if (!d3d_) return MonitorRect{0, 0, 800, 600};
  DisplayMode mode;
  if (Failed(d3d_->GetAdapterDisplayMode(adapter_, &mode))) return MonitorRect{0, 0, 800, 600};
  return MonitorRect{0, 0, static_cast<int>(mode.Width), static_cast<int>(mode.Height)};
}

RStringCT EngineDD9::GetDeviceDescription() const {
  if (!device_ || !d3d_) return RStringCT("D3D9: <null>");
  AdapterIdentifier id;
  if (Failed(d3d_->GetAdapterIdentifier(adapter_, 0, &id))) id = AdapterIdentifier{};
  char text[1200];
  // Each driver version word holds two 16-bit numbers: a high word of 0x001F000F prints as 31.15.
  // Text that does not fit the buffer is cut off.
  std::snprintf(text, sizeof text, "D3D9, Device: %s, Driver:%s %u.%u.%u.%u", id.Description, id.Driver,
                id.DriverVersionHigh >> 16, id.DriverVersionHigh & 0xFFFF, id.DriverVersionLow >> 16,
                id.DriverVersionLow & 0xFFFF);
  return RStringCT(text);
}

// ---- Teardown

void EngineDD9::DestroyDevice(bool withTextBank) {
  // 1-2. Recording contexts' buffers, thermal tables, scene copy, ambient occlusion.
  steps_.ReleaseContextState();
  steps_.ReleaseSceneCopyAndThermal();
  ReleaseSceneCopyAndThermalTargets();
  // 4-5.
  if (withTextBank) DropTextureBank();
  steps_.ReleaseShaderObjects();
  // 6. The render thread ends before anything it may still use goes; the background fills
  // still queued run first, then every level lets its buffer go.
  steps_.StopRenderThreads();
  StopRenderThread();
  ReleaseCursor();
  // The thread stops before the drain, so the remaining fills run on the calling thread with no
  // second worker beside it.
  backgroundQueue_.StopThread();
  backgroundQueue_.Drain();
  ReleaseAllVertexBuffers();
  ReleaseSharedDynamicBuffers();
  // 7.
  steps_.ReleaseRenderTargets();
  ReleaseShadowBuffers();
  ReleaseSceneRenderTargets();
  steps_.ReleaseShadowMaps();
  // The contexts' caches hold the textures they last bound: they go with the device.
  UnbindContexts(false);
  whiteTexture_.Reset();
  backBuffer_.Reset();
  depthBuffer_.Reset();
  // 8.
  threadDevice_.Reset();
  // threadDevice_ and device_ name the same device, so it can end only after both are reset.
  // Resources hold on to their device as well, which is why the surfaces and textures go before
  // this.
  device_.Reset();
}

// May be called more than once. Without a completed start it only clears leftovers and saves
// nothing.
void EngineDD9::Done() {
  if (!initialised_) {
    // A failed initialisation may have left a device and a window behind.
    if (device_) DestroyDevice(true);
    if (window_) host_.DestroyMainWindow(window_);
    window_ = 0;
    d3d_.Reset();
    return;
  }
  steps_.ReleasePostProcessResources();
  DestroyPostProcess();
  steps_.ReleaseContextState();
  DropTextureBank();
  steps_.ReleaseShaderObjects();
  steps_.ReleaseDeclarations();
  ReleasePixelShaders();
  ReleaseVertexShaders();
  ReleaseVertexDeclarations();
  // DestroyDevice repeats some of the releases made above, so these must accept being called when
  // nothing is left.
  DestroyDevice(true);
  steps_.ForgetShaders();
  ForgetShaderTables();
  {
    // The profile is read again and the engine's values are written into it, so its other entries
    // are carried along. If it cannot be read, nothing is saved.
    ParamFile profile;
    if (host_.ParseUserProfile(profile)) {
      SaveVideoConfigFile(settings_, memory_, profile);
      Engine::SaveConfig(profile);
      host_.SaveUserProfile(profile);
    }
  }
  if (window_) host_.DestroyMainWindow(window_);
  window_ = 0;
  d3d_.Reset();
  memory_.frameBufferBytes = 0;
  // Sends a second call, such as the one from the destructor, down the short path, so the profile
  // is not saved twice.
  initialised_ = false;
}
