// The engine's side of the texture bank: the bank's link to the engine (device, memory figures,
// vertex-buffer balance, background queue), the texture accounting and the thermal table upload.

#include <algorithm>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/threads/threads.hpp"
#include "d3d9/engine_dd9_host.hpp"
#include "platform/os/sync.hpp"
#include "platform/os/thread.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/text_bank_d3d9.hpp"

namespace gpu = platform::gpu;

namespace {

class EngineTextBankLink final : public TextBankEngine {
public:
  explicit EngineTextBankLink(EngineDD9& engine) : engine_(engine) {}
  gpu::Device* BankDevice() override { return engine_.GetDevice(); }
  VideoMemory& BankMemory() override { return const_cast<VideoMemory&>(engine_.GetVideoMemory()); }
  bool BankDeviceLost() const override { return engine_.DeviceState() < 0; }
  int BankMaxTextureSize() const override { return engine_.GetMaxTextureSize(); }
  TextureFormatSupport BankFormats() const override {
    TextureFormatSupport s;
    s.a8l8 = engine_.A8L8Texture();
    s.argb8888 = engine_.Argb8888Texture();
    s.dxtMask = engine_.DxtMask();
    return s;
  }
  int BankTrimVertexBuffers(int target, int age) override { return engine_.TrimVertexBuffers(target, age); }
  int BankOldestVertexBufferAge() const override { return engine_.OldestVertexBufferAge(); }
  int64_t BankVertexCacheBytes() const override {
    return static_cast<int64_t>(engine_.VertexBufferCache().MemoryControlled());
  }
  int64_t BankVertexCacheRecentBytes() const override {
    return static_cast<int64_t>(engine_.VertexBufferCache().MemoryControlledRecent());
  }
  void BankReportVideoMemory() override { engine_.ReportVideoMemory(); }
  void BankNoteBufferFailure() override { engine_.NoteBufferFailure(); }
  void BankRefreshFreeVideoMemory() override { engine_.RefreshFreeVideoMemory(); }
  void BankFinishTextureLoading() override {
    engine_.FinishTextureLoading();
    engine_.FlushBackgroundQueue();
  }
  float BankRecentFrameDuration() const override { return engine_.GetRecentFrameDuration(); }
  bool BankBackgroundLoading() const override { return engine_.IsBackgroundTextureLoadingEnabled(); }
  void BankQueueHeaderLoad(TextureD3D9* texture) override {
    BackgroundQueue& queue = engine_.GetBackgroundQueue();
    queue.PushTextureHeaders(texture);
    // Without its thread the queue is served by the bank's owner at its next loading step.
  }
  // The frame after the scene is recorded whole and the render thread replays it.
  bool BankLevelsInUseElsewhere() const override {
    return engine_.RecordsHighLevel() && engine_.ThreadedRenderingSetting() == 2 && engine_.HasRenderThread();
  }

private:
  EngineDD9& engine_;
};

}  // namespace

AbstractTextBank* EngineDD9::TextBank() { return textBank_.get(); }

void EngineDD9::CreateTextureBank(int maxVramMiB) {
  if (textBank_) return;
  if (!textBankLink_) textBankLink_ = std::make_unique<EngineTextBankLink>(*this);
  textBank_ = std::make_unique<TextBankD3D9>(*textBankLink_, maxVramMiB);
  textBank_->SetTextureQuality(settings_.textureQuality);
  textBank_->SetTextureMemory(settings_.textureMemory);
}

void EngineDD9::AccountTextureMemory(int bytes) { ::AccountTextureMemory(memory_, bytes); }

void EngineDD9::RefreshFreeVideoMemory() { ::RefreshFreeVideoMemory(nullptr, memory_); }

int EngineDD9::OldestVertexBufferAge() const {
  const VertexBufferD3D9LRUItem* oldest = vbCache_.First();
  return oldest ? static_cast<int>(vbCache_.Age(oldest)) : 0;
}

void EngineDD9::UploadTcTable(const float* values, int a, int b, int c) {
  const int n = a * b * c;
  if (!values || a <= 0 || b <= 0 || c <= 0 || !TcTableChanged(values, n)) return;
  gpu::Texture* system = tcTableSystem_.Get();
  if (system) {
    gpu::LockedRect rect;
    gpu::SurfaceDesc desc;
    const bool described = gpu::Succeeded(system->GetLevelDesc(0, &desc));
    if (described && gpu::Succeeded(system->LockRect(0, &rect, nullptr, 0))) {
      NoteTcTableUploaded(values, n);
      // Never beyond the texture's rows and columns, nor beyond the values given.
      const int rows = std::min(a * b, static_cast<int>(desc.Height));
      const int columns = std::min(c, static_cast<int>(desc.Width));
      for (int r = 0; r < rows; r++) {
        std::memcpy(static_cast<uint8_t*>(rect.pBits) + static_cast<size_t>(r) * static_cast<size_t>(rect.Pitch),
                    values + static_cast<size_t>(r) * static_cast<size_t>(c), static_cast<size_t>(columns) * 4);
      }
      system->UnlockRect(0);
      if (device_ && tcTable_ && gpu::Failed(device_->UpdateTexture(system, tcTable_.Get())))
        ReportMessage("Error: update texture failed");
    }
  }
  if (2 * c < n) thermalBackgroundTemperature_ = values[2 * c];
}

void EngineDD9::FrameTexturesBegin() {
  if (!textBank_) return;
  // The loading step queued after the last frame has finished before this one draws.
  FinishTextureLoading();
  textBank_->StartFrame();
  // No loading step ran since the last frame (the first frame, or a caller that presents no
  // frames): the requests are served here.
  if (!textureStepRan_) textBank_->ProcessRequests();
  textureStepRan_ = false;
}

void EngineDD9::FrameTexturesEnd() {
  shared2DRestart_ = true;
  if (!textBank_) return;
  FinishTextureLoading();
  FlushBackgroundQueue();
  textBank_->SetOwnerThread(platform::CurrentThreadId());
  textBank_->RegulateMemory();
}

bool EngineDD9::IsBackgroundTextureLoadingEnabled() const {
  if (!host_.SceneMicroJobsEnabled() || !host_.FileServerThreaded()) return false;
  return IsExtThreadEnabled(2, processorCount_ >= 2);
}

namespace {

// The bank's loading step as a job of the background queue.
class TextureLoadingStep final : public VirtDelegate0 {
public:
  explicit TextureLoadingStep(TextBankD3D9& bank) : bank_(bank) {}
  void operator()() override { bank_.ProcessRequests(); }

private:
  TextBankD3D9& bank_;
};

}  // namespace

void EngineDD9::UpdateTextureLoading() {
  if (!textBank_) return;
  if (recordingMode_ != 0) StopRecordingAndUnbind();
  // One step at a time: the previous one ends first.
  FinishTextureLoading();
  textureStepRan_ = true;
  const int setting = ThreadedRenderingSetting();
  if (IsBackgroundTextureLoadingEnabled() && (backgroundQueue_.HasThread() || setting == 1)) {
    const uint32_t visualize = backgroundQueue_.ThreadId();
    textBank_->SetOwnerThread(setting == 2 && visualize != 0 ? visualize : platform::CurrentThreadId());
    if (!textureStepDone_) textureStepDone_ = std::make_unique<platform::Event>(true, false);
    textureStepDone_->Reset();
    textureStepQueued_ = true;
    backgroundQueue_.PushTextureStep(new TextureLoadingStep(*textBank_), textureStepDone_.get());
    if (setting == 1 || !backgroundQueue_.HasThread()) backgroundQueue_.Drain();
    return;
  }
  textBank_->SetOwnerThread(platform::CurrentThreadId());
  // Header requests queued by other threads are served by the owner, here.
  if (!backgroundQueue_.HasThread()) backgroundQueue_.Drain();
  textBank_->ProcessRequests();
}

bool EngineDD9::FinishTextureLoading() {
  if (!textureStepQueued_) return false;
  if (!backgroundQueue_.HasThread()) backgroundQueue_.Drain();
  platform::Wait(*textureStepDone_, platform::INFINITE);
  textureStepQueued_ = false;
  if (textBank_) textBank_->SetOwnerThread(platform::CurrentThreadId());
  return true;
}

bool EngineDD9::KickTextureLoading() {
  if (!textBank_) return true;
  textBank_->RequestReloadModified();
  if (textBank_->SourceNotifyRequested()) {
    UpdateTextureLoading();
    FinishTextureLoading();
  }
  return true;
}

void EngineDD9::DropTextureBank() {
  FinishTextureLoading();
  // Header loads still queued touch the bank's textures.
  FlushBackgroundQueue();
  textBank_.reset();
}

void EngineDD9::ReleaseTexturesForReset() {
  if (!textBank_) return;
  // Live textures keep their headers; their levels come back through the next requests.
  textBank_->ReleaseForReset(true);
}

void EngineDD9::RestoreTexturesAfterReset() {
  if (textBank_) textBank_->CreateDefaultTextures();
}
