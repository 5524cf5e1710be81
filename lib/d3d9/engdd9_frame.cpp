// The frame cycle of the device engine, device loss, and the reset and re-creation sequences.

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/device_resource_steps.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/engine_dd9_host.hpp"
#include "d3d9/text_bank_d3d9.hpp"
#include "platform/gpu/d3dx.hpp"
#include "render_base/engine_stored_refs.hpp"

using namespace platform::gpu;

namespace {

// Attempts of a reset while the device stays lost, one second apart: the reset gives up then
// and the next device check tries again.
constexpr int kResetAttempts = 60;

// The last path component of a screenshot name, or empty when nothing usable is left: a name
// never chooses the folder the picture goes to.
std::string ScreenshotBaseName(const char* name) {
  std::string base(name ? name : "");
  const size_t cut = base.find_last_of("/\\:");
  if (cut != std::string::npos) base.erase(0, cut + 1);
  if (base == "." || base == "..") base.clear();
  return base;
}

}  // namespace

bool EngineDD9::CanRender() const { return deviceState_ >= 0 && !resetRequested_; }

void EngineDD9::SetClearColor(uint32_t argb) {
  clearColor_ = Color(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                      ((argb >> 24) & 0xFF) / 255.0f);
}

bool EngineDD9::BeginFrame(bool clear, float time) { return BeginFrame(clear, clearColor_); }

bool EngineDD9::BeginFrame(bool clear, const Color& colour) {
  if (frameOpen_ || !device_) return false;
  // The last frame's recording ends before this one talks to the device.
  if (recordingMode_ != 0) StopRecordingAndUnbind();
  SettleRecordedFrame();
  // 3. The scene targets are the back buffer until the render targets exist.
  if (backBuffer_) device_->SetRenderTarget(0, backBuffer_.Get());
  if (depthBuffer_) device_->SetDepthStencilSurface(depthBuffer_.Get());
  NoteBoundTargets(backBuffer_.Get(), nullptr, depthBuffer_.Get());
  // The scene target is taken by the frame's first scene pass (BeginScene).
  sceneTargetFrame_ = false;
  viewportMinZ_ = 0.0f;
  viewportMaxZ_ = 1.0f;
  // The shadow mask holds nothing of this frame yet.
  shadowMaskWritten_ = false;
  // 4.
  srgbWriteActive_ = false;
  if (srgbWrite_) {
    srgbWriteActive_ = (hdrTargetFormat_ == D3DFMT_X8R8G8B8 || hdrTargetFormat_ == D3DFMT_A8R8G8B8) &&
                       !GetThermalVision();
    SetRenderStateCached(-1, D3DRS_SRGBWRITEENABLE, srgbWriteActive_ ? 1 : 0);
  }
  if (deviceState_ < 0) {
    // 5. Drawing calls stay balanced: the frame and the scene still open.
    LogMessage("Unable to begin rendering - Reset needed");
  } else {
    // 6-7. In thermal imaging the background is the colour of its temperature, and the thermal
    // table is bound to sampler 15 as the thermal passes read it (point filtered, linear).
    const float scale = GetColorScale();
    Color c(colour.r * scale, colour.g * scale, colour.b * scale, colour.a * scale);
    if (GetThermalVision()) {
      c = ThermalBackgroundColor();
      if (tcTable_) {
        SetTextureCached(-1, 15, tcTable_.Get());
        SetSamplerStateCached(-1, 15, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        SetSamplerStateCached(-1, 15, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        SetSamplerStateCached(-1, 15, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        SetSamplerStateCached(-1, 15, D3DSAMP_SRGBTEXTURE, 0);
      }
    }
    auto byte = [](float v) { return static_cast<uint32_t>(std::lrint(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    const uint32_t argb = byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
    // While the back buffer is the scene target no scene pass clears its depth: the frame's
    // clear takes the depth buffer (and its stencil) with the colour.
    if (clear) Clear(true, true, PackedColor(argb), true);
    // 8. The free figures are measured again after many allocations.
    frameClearColor_ = colour;
    if (FreeMemoryRemeasureDue(memory_)) ::RefreshFreeVideoMemory(nullptr, memory_);
  }
  // 9-10.
  SetRenderStateCached(-1, D3DRS_STENCILWRITEMASK, 255);
  Engine::BeginFrame(clear, 0.0f);
  device_->BeginScene();
  sceneOpen_ = frameOpen_ = true;
  cursorSetThisFrame_ = false;
  FrameTexturesBegin();
  return true;
}

void EngineDD9::FinishDraw3D(float frameTime) { end3DTimeStep_ = frameTime; }

void EngineDD9::DrawFinalPass() { EndSceneTargetFrame(); }

void EngineDD9::EndSceneTargetFrame() {
  if (!sceneTargetFrame_) return;
  sceneTargetFrame_ = false;
  // The frame's flags: no rotation blur; the scene reaches the back buffer even without a chain.
  uint32_t flags = kEnd3DCopiesScene;
  End3D(end3DTimeStep_, &flags);
  // Recorded: the replay of the chain copies the scene when it has to.
  if (recordingMode_ == 2) return;
  CopySceneWhenChainMissed();
}

void EngineDD9::CopySceneWhenChainMissed() {
  if (!device_ || !backBuffer_ || currentSurface_.Get() == backBuffer_.Get()) return;
  // No chain wrote the back buffer (none was built, or its last effect is missing): the scene
  // is copied there as it is, so that the picture and the 2-D layer still reach the screen.
  End3DRecordedNow();
  if (currentSurface_.Get() == backBuffer_.Get()) return;
  if (sceneSurface_) StretchRectCmd(-1, sceneSurface_.Get(), backBuffer_.Get(), D3DTEXF_NONE);
  SetBackBufferTarget();
}

void EngineDD9::FinishFrame(float a, bool b, RStringCT screenshotName) {
  // A 3-D part whose final pass did not come is ended here, before the picture is kept.
  if (frameOpen_) EndSceneTargetFrame();
  if (sceneOpen_) {
    // The rest of the frame goes to the replaying thread whole when it can.
    SwitchToHighLevel();
    Engine::FinishFrame(a, b, RStringCT());
    // The frame-rate read-outs, the low-frame-rate warning and the message lines, over the rest.
    DrawDiagnostics();
    // The last batch of the 2-D layer is drawn into this frame, not left for the next one.
    FlushFans();
    sceneOpen_ = false;
    if (RecordsHighLevel()) RecordHighLevel(draw_ops::kHLFinishFrame, nullptr, 0);
    else FinishFrameOnDevice();
  }
  frameOpen_ = false;
  const bool screenshot = screenshotName.CStr() && screenshotName.CStr()[0];
  // The picture is kept from the finished back buffer.
  if (screenshot && recordingMode_ != 0) StopRecordingAndUnbind();
  if (recordingMode_ != 0) frameTexturesEndPending_ = true;
  else FrameTexturesEnd();
  if (screenshot) SaveScreenshot(screenshotName.CStr());
}

void EngineDD9::FinishFrameOnDevice() {
  if (device_) device_->EndScene();
}

void EngineDD9::SettleRecordedFrame() {
  if (!frameTexturesEndPending_ || recordingMode_ != 0) return;
  frameTexturesEndPending_ = false;
  FrameTexturesEnd();
}

ComRef<Surface> EngineDD9::BackBufferThroughGamma() {
  SurfaceDesc desc;
  if (!device_ || !backBuffer_ || Failed(backBuffer_->GetDesc(&desc))) return ComRef<Surface>();
  if (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8) return ComRef<Surface>();
  ComRef<Surface> copy;
  if (Failed(device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, copy.Out(),
                                                  nullptr)) ||
      Failed(device_->GetRenderTargetData(backBuffer_.Get(), copy.Get())))
    return ComRef<Surface>();
  LockedRect locked;
  if (Failed(copy->LockRect(&locked, nullptr, 0))) return ComRef<Surface>();
  const GammaRamp ramp = CurrentGammaRamp();
  for (uint32_t y = 0; y < desc.Height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch));
    for (uint32_t x = 0; x < desc.Width; ++x) {
      const uint32_t c = row[x];
      row[x] = (c & 0xFF000000u) | uint32_t(ramp.red[(c >> 16) & 0xFF] >> 8) << 16 |
               uint32_t(ramp.green[(c >> 8) & 0xFF] >> 8) << 8 | uint32_t(ramp.blue[c & 0xFF] >> 8);
    }
  }
  copy->UnlockRect();
  return copy;
}

bool EngineDD9::SaveScreenshot(const char* name) {
  const std::string base = ScreenshotBaseName(name);
  const std::string folder = host_.ScreenshotFolder();
  if (base.empty() || folder.empty()) {
    LogMessage("Screenshot %s not saved: no file name or folder", name);
    return false;
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string path = folder + "/" + base + ".png";
  // The window shows the back buffer through the gamma ramp, and so does the picture; the
  // identity ramp saves the back buffer as it is.
  ComRef<Surface> mapped;
  if (backBuffer_ && settings_.gamma != 1.0f) mapped = BackBufferThroughGamma();
  Surface* source = mapped ? mapped.Get() : backBuffer_.Get();
  if (!source || Failed(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_PNG, source, nullptr, nullptr))) {
    LogMessage("Screenshot %s not saved", path.c_str());
    return false;
  }
  LogMessage("Screenshot saved: %s", path.c_str());
  return true;
}

void EngineDD9::PresentFrame(bool present) {
  SwitchToHighLevel();
  if (!present || !device_) return;
  if (deviceState_ < 0) return;
  NoteFramePresented(memory_);
  if (RecordsHighLevel()) {
    RecordHighLevel(draw_ops::kHLPresent, nullptr, 0);
    FlushRecording(true, true, "hlFls");
  } else {
    PresentNow();
  }
  // Textures asked for while drawing load between frames (the recorded frame ends first).
  UpdateTextureLoading();
  SettleRecordedFrame();
}

void EngineDD9::PresentNow() {
  if (!device_) return;
  if (!cursorSetThisFrame_) ShowHardwareCursor(false);
  const Result r = device_->Present(nullptr, nullptr, 0, nullptr);
  if (r == D3DERR_DEVICELOST || r == D3DERR_DEVICENOTRESET || r == D3DERR_DRIVERINTERNALERROR ||
      r == S_PRESENT_MODE_CHANGED) {
    deviceState_ = r;
  } else if (r == D3D_OK) {
    if (backBuffer_) device_->SetRenderTarget(0, backBuffer_.Get());
  }
}

int EngineDD9::CheckDeviceReset(bool allowReset) {
  // 1.
  if (!device_) return 0;
  if (!settings_.windowed && host_.IsAppPaused()) return 0;
  // 2.
  if (resetRequested_) {
    if (!Reset()) return 0;
    if (allowReset) {
      resetHappened_ = false;
      return 2;
    }
    return 1;
  }
  // 3.
  for (;;) {
    switch (deviceState_) {
      case 0:
        if (resetHappened_ && allowReset) {
          resetHappened_ = false;
          return 2;
        }
        return 1;
      case D3DERR_DEVICELOST:
        deviceState_ = device_->TestCooperativeLevel();
        if (deviceState_ == D3DERR_DEVICELOST) return 0;
        continue;
      case D3DERR_DEVICENOTRESET:
        if (!(extendedRuntime_ ? Recreate() : Reset())) return 0;
        deviceState_ = 0;
        continue;
      case S_PRESENT_MODE_CHANGED:
        if (allowReset && settings_.windowed) {
          if (recordingMode_ != 0) StopRecordingAndUnbind();
          steps_.FlushRecording("reset");
          backBuffer_.Reset();
          depthBuffer_.Reset();
          // One attempt: a refused reset takes the full path at once.
          if (Failed(device_->Reset(&present_))) {
            deviceState_ = D3DERR_DEVICENOTRESET;
            continue;
          }
          TakeBackBuffer();
        }
        deviceState_ = 0;
        continue;
      case D3DERR_DRIVERINTERNALERROR: LogMessage("*** Device lost - Driver Internal Error"); break;
      case D3DERR_DEVICEREMOVED: LogMessage("*** Device removed"); break;
      case D3DERR_DEVICEHUNG: LogMessage("*** Device hung"); break;
      default: LogMessage("*** Device lost - unknown reason %x", static_cast<uint32_t>(deviceState_)); break;
    }
    deviceState_ = D3DERR_DEVICENOTRESET;
  }
}

void EngineDD9::ReleaseDeviceResources(bool recreate) {
  // 1. The ring is empty and nothing records before objects go; the device lets go of the
  // textures and buffers bound to it (a reset refuses while the device still holds any).
  StopRecordingAndUnbind();
  // Stage 15 too, which the switch between recording and direct drawing keeps: the shadow map
  // (or the mask, or the thermal table) of the last frame's draws is still bound there.
  if (device_) device_->SetTexture(15, nullptr);
  steps_.FlushRecording("reset");
  steps_.ReleaseShadowMaps();
  ReleaseShadowBuffers();
  steps_.FlushRecording("reset");
  // 2-5.
  steps_.ReleaseTimingQueries();
  steps_.ReleaseContextState();
  steps_.ReleaseTextures(recreate);
  ReleaseTexturesForReset();
  steps_.ReleaseVertexBuffers();
  FlushBackgroundQueue();
  ReleaseAllVertexBuffers();
  ReleaseSharedDynamicBuffers();
  // 6.
  backBuffer_.Reset();
  depthBuffer_.Reset();
  steps_.ReleaseRenderTargets();
  ReleaseSceneRenderTargets();
  steps_.ReleaseSceneCopyAndThermal();
  ReleaseSceneCopyAndThermalTargets();
  steps_.ReleasePostProcessResources();
  ReleasePostProcess();
  steps_.ReleaseShaderObjects();
  steps_.ReleaseDeclarations();
  ReleasePixelShaders();
  ReleaseVertexShaders();
  ReleaseVertexDeclarations();
  steps_.ReleaseQueryObjects();
  // 7.
  memory_.frameBufferBytes = 0;
}

bool EngineDD9::RestoreDeviceObjects(bool recreated) {
  ForgetCursorState();
  UpdateRenderResolution(settings_, limits_);
  steps_.RebuildFrameLists();
  if (!recreated && !InitRenderTargets()) return false;
  // The shader model stays; the caches are trusted as at a normal start.
  CreatePixelShaderGroup(false, shadowBufferTechnique_);
  if (!CreateVertexShaderGroup(false, shadowBufferTechnique_)) {
    ErrorMessage("Unable to restore vertex/pixel shaders.");
    return false;
  }
  steps_.RestoreShadowTechnique();
  // The shadow map of the quality in force comes back with the device.
  if (shadowQuality_ > 0) CreateShadowBuffers();
  if (!recreated) {
    steps_.CreateSceneCopyAndThermal();
    CreateSceneCopyAndThermalTargets();
  }
  CreatePostProcessGroup(false, shadowBufferTechnique_, true);
  steps_.RestoreTextures();
  RestoreTexturesAfterReset();
  CreateSharedDynamicBuffers();
  ResetMainContextState();
  ResetFrameTimeHistory(50);
  ResetMemoryCounters(memory_);
  deviceState_ = 0;
  resetRequested_ = false;
  resetHappened_ = true;
  return true;
}

bool EngineDD9::Reset() {
  host_.DisableFreezeWatchdog();
  const bool wasOpen = frameOpen_;
  if (wasOpen) FinishFrame(1.0f, false, RStringCT());
  ReleaseDeviceResources(false);
  Result r = device_->Reset(&present_);
  for (int attempt = 1; (r == D3DERR_DEVICENOTRESET || r == D3DERR_DEVICELOST) && attempt < kResetAttempts; ++attempt) {
    host_.SleepMs(1000);
    r = device_->Reset(&present_);
  }
  if (r == D3DERR_DEVICENOTRESET || r == D3DERR_DEVICELOST) {
    // Still lost after the bounded wait: the next device check tries again.
    deviceState_ = r;
    host_.EnableFreezeWatchdog();
    return false;
  }
  if (Failed(r)) {
    deviceState_ = D3DERR_DEVICENOTRESET;
    if (device_->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) {
      DestroyDevice(false);
      ErrorMessage("Error: Device reset failed, error %x", static_cast<uint32_t>(r));
    }
    host_.EnableFreezeWatchdog();
    return false;
  }
  if (!RestoreDeviceObjects(false)) {
    host_.EnableFreezeWatchdog();
    return false;
  }
  if (wasOpen) BeginFrame(false, Color(0.0f, 0.0f, 0.0f, 1.0f));
  host_.EnableFreezeWatchdog();
  return true;
}

bool EngineDD9::Recreate() {
  host_.DisableFreezeWatchdog();
  const bool wasOpen = frameOpen_;
  if (wasOpen) FinishFrame(1.0f, false, RStringCT());
  ReleaseDeviceResources(true);
  // The chain is released, not destroyed: its effects stay and get their objects again in the
  // restore.
  steps_.ReleasePostProcessResources();
  ReleasePostProcess();
  steps_.ReleaseDeclarations();
  ReleaseVertexDeclarations();
  DestroyDevice(false);
  steps_.ForgetShaders();
  ForgetShaderTables();
  {
    ParamFile profile, config;
    host_.ParseUserProfile(profile);
    host_.ParseUserConfig(config);
  }
  if (!InitFrameBuffer(settings_.windowed) || !RestoreDeviceObjects(true)) {
    host_.EnableFreezeWatchdog();
    return false;
  }
  if (wasOpen) BeginFrame(false, Color(0.0f, 0.0f, 0.0f, 1.0f));
  host_.EnableFreezeWatchdog();
  return true;
}

float EngineDD9::GetRecentFrameDuration() const { return AvgFrameDuration(3) * 0.001f; }

float EngineDD9::GetPeakFrameDuration() const {
  uint32_t peak = 0;
  for (int i = 0; i + 2 < kFrameHistory; ++i) {
    peak = std::max(peak, FrameHistory(i) + FrameHistory(i + 1) + FrameHistory(i + 2));
  }
  return static_cast<float>(peak) / 3000.0f;
}

float EngineDD9::Wear() const { return static_cast<float>(MemoryWear(memory_)); }

void EngineDD9::CheckResetDue() {
  if (ScheduledResetDue(memory_)) resetRequested_ = true;
}

void EngineDD9::NoteBufferFailure() {
  if (BufferFailureResetDue(memory_)) resetRequested_ = true;
}

bool EngineDD9::RecoverVideoMemory(bool forceReset, bool considerWear) {
  if (considerWear) {
    if (Wear() >= 1.0f) return Reset();
    // A bank that fell short of its budget cannot trust the driver's figures: only a reset
    // gives the memory back.
    if (textBank_ && textBank_->HasShortfall()) forceReset = true;
  }
  if (forceReset) return Reset();
  // Otherwise the texture bank gives back the surfaces it keeps for reuse.
  if (!textBank_) return false;
  const int kept = textBank_->FreeVideoSurfaceCount();
  textBank_->DropFreeVideoSurfaces(0);
  return textBank_->FreeVideoSurfaceCount() < kept;
}
