// The engine's texture side: the bank it creates follows the texture quality and memory
// settings (a change that needs it resets the device), stage 0 draws a texture's substitute
// until its level is loaded, and the thermal table upload stays within the values given.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "d3d9/text_bank_d3d9.hpp"
#include "engdd9_fixture.hpp"
#include "platform/os/thread.hpp"
#include "render/textures/procedural_sources.hpp"
#include "render_base/engine_stored_refs.hpp"

namespace engdd9_testing {
namespace {

class EngineDD9Textures : public EngineDD9Test {
protected:
  int Resets() const {
    const std::vector<std::string> calls = d3d_->Calls();
    return int(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Reset(", 0) == 0; }));
  }
};

TEST_F(EngineDD9Textures, QualityAndMemoryLevelsReachTheBankAndResetWhenNeeded) {
  ASSERT_TRUE(Start());
  TextBankD3D9* bank = engine_->GetTextBankD3D9();
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(engine_->TextBank(), bank);
  engine_->SetTextureMemory(1);
  engine_->SetTextureQuality(0);
  const int before = Resets();
  // Quality above the memory level raises the memory level too: a reset.
  engine_->SetTextureQuality(2);
  EXPECT_EQ(bank->GetTextureQuality(), 2);
  EXPECT_EQ(bank->GetTextureMemory(), 2);
  EXPECT_FLOAT_EQ(bank->GetMinMipBias(), TextBankD3D9::kQualityMinBias[2]);
  EXPECT_EQ(bank->MemoryLimit(), TextBankD3D9::kMemoryTable[3]);
  EXPECT_EQ(Resets(), before + 1);
  // Lowering the quality alone (no extended runtime) needs no reset.
  engine_->SetTextureQuality(1);
  EXPECT_EQ(bank->GetTextureQuality(), 1);
  EXPECT_EQ(Resets(), before + 1);
  // A memory level below the quality lowers the quality: a reset.
  engine_->SetTextureMemory(0);
  EXPECT_EQ(bank->GetTextureMemory(), 0);
  EXPECT_EQ(bank->GetTextureQuality(), 0);
  EXPECT_EQ(bank->MemoryLimit(), TextBankD3D9::kMemoryTable[1]);
  EXPECT_EQ(Resets(), before + 2);
  // The same level again changes nothing.
  engine_->SetTextureMemory(0);
  EXPECT_EQ(Resets(), before + 2);
}

TEST_F(EngineDD9Textures, StageZeroDrawsTheSubstituteUntilTheLevelIsLoaded) {
  ASSERT_TRUE(Start());
  TextBankD3D9* bank = engine_->GetTextBankD3D9();
  ASSERT_TRUE(engine_->BeginFrame(true, 0.0f));  // the default textures are made and loaded
  ASSERT_NE(bank->DefaultTexture(4)->GetDeviceTexture(), nullptr);
  // A normal map (type 3) whose level is not loaded yet.
  Ref<::Texture> normal =
      bank->CreateTexture(new TextureSourceColor(PixelFormat::ARGB8888, 4, 4, 1, Color(0.2f, 0.4f, 0.6f, 1), 3));
  engine_->BindStage0Texture(-1, normal);
  EXPECT_EQ(engine_->Context(-1).textures[0].Get(), bank->DefaultTexture(4)->GetDeviceTexture());
  bank->UseMipmap(normal, 0, 0, 100);
  engine_->BindStage0Texture(-1, normal);
  EXPECT_EQ(engine_->Context(-1).textures[0].Get(), static_cast<TextureD3D9*>(normal.GetRef())->GetDeviceTexture());
  engine_->FinishFrame(0.0f, false, RStringCT());
}

// While the render thread replays the frame after the scene (recorded whole), it binds the
// textures of the 2-D layer by the levels they have then: a texture used on the main thread in
// that time changes none of its levels; the use is made again once the replay has finished.
TEST_F(EngineDD9Textures, TexturesUsedWhileTheRenderThreadReplaysTheFrameLoadAfterTheReplay) {
  host_.microJobs = true;
  host_.threadedRendering = 2;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(engine_->HasRenderThread());
  TextBankD3D9* bank = engine_->GetTextBankD3D9();
  ASSERT_TRUE(engine_->BeginFrame(true, 0.0f));
  Ref<::Texture> texture =
      bank->CreateTexture(new TextureSourceColor(PixelFormat::ARGB8888, 4, 4, 1, Color(0.2f, 0.4f, 0.6f, 1), 0));
  const auto* t = static_cast<TextureD3D9*>(texture.GetRef());
  // The scene's passes record; the end of the 3-D frame switches to recording it whole.
  engine_->StartCommandBuffers(0, 0);
  engine_->EndCommandBuffers();
  engine_->End3DRecorded();
  ASSERT_EQ(engine_->RecordingMode(), 2);
  for (int i = 0; i < 2; ++i) bank->UseMipmap(texture, 0, 0, 100);
  EXPECT_EQ(t->GetDeviceTexture(), nullptr);
  EXPECT_EQ(bank->DeferredMipmapCount(), 1u);
  engine_->FinishFrame(0.0f, false, RStringCT());
  EXPECT_EQ(t->GetDeviceTexture(), nullptr);
  // The present hands the frame over and its loading step ends the recording.
  engine_->PresentFrame(true);
  EXPECT_EQ(engine_->RecordingMode(), 0);
  EXPECT_NE(t->GetDeviceTexture(), nullptr);
  EXPECT_EQ(bank->DeferredMipmapCount(), 0u);
  // With the recording off the use loads at once, as before.
  Ref<::Texture> other =
      bank->CreateTexture(new TextureSourceColor(PixelFormat::ARGB8888, 4, 4, 1, Color(0.6f, 0.4f, 0.2f, 1), 0));
  bank->UseMipmap(other, 0, 0, 100);
  EXPECT_NE(static_cast<TextureD3D9*>(other.GetRef())->GetDeviceTexture(), nullptr);
}

TEST_F(EngineDD9Textures, ThermalTableUploadStaysWithinTheValuesGiven) {
  ASSERT_TRUE(Start());
  engine_->CreateThermalTables();
  // One row of two values: no third value to take the background temperature from.
  const float two[2] = {3.0f, 4.0f};
  engine_->UploadTcTable(two, 1, 1, 2);
  EXPECT_FALSE(engine_->TcTableChanged(two, 2));
  // Three rows of one value: the background temperature is the third.
  const float three[3] = {1.0f, 2.0f, 25.0f};
  engine_->UploadTcTable(three, 3, 1, 1);
  EXPECT_FALSE(engine_->TcTableChanged(three, 3));
}

// With background texture loading (micro-jobs, a threaded file server, threaded rendering 2)
// the loading step after presenting runs on the "Visualize" thread, which owns the bank until
// the step that follows hands it back; a header load asked for by a thread that does not own
// the bank is queued there and read by the owner, its reference parked for the main thread.
TEST_F(EngineDD9Textures, TheLoadingStepMovesTheBankToTheBackgroundThreadAndBack) {
  host_.microJobs = true;
  host_.fileServerThreaded = true;
  host_.threadedRendering = 2;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(engine_->IsBackgroundTextureLoadingEnabled());
  TextBankD3D9* bank = engine_->GetTextBankD3D9();
  ASSERT_TRUE(engine_->GetBackgroundQueue().HasThread());
  const uint32_t main = platform::CurrentThreadId();
  engine_->UpdateTextureLoading();
  ASSERT_TRUE(engine_->TextureStepQueued());
  const uint32_t visualize = engine_->GetBackgroundQueue().ThreadId();
  EXPECT_NE(visualize, 0u);
  EXPECT_NE(visualize, main);
  EXPECT_EQ(bank->OwnerThread(), visualize);
  // The main thread does not own the bank now: the headers are asked of the owner.
  const int parked = EngineStoredRefs().Count();
  Ref<::Texture> texture = bank->Load("#(argb,8,8,3)color(1,0,0,1)");
  ASSERT_NE(texture, nullptr);
  engine_->FlushBackgroundQueue();
  EXPECT_TRUE(texture->HeadersLoaded());
  EXPECT_EQ(EngineStoredRefs().Count(), parked + 1);
  EXPECT_TRUE(engine_->FinishTextureLoading());
  EXPECT_EQ(bank->OwnerThread(), main);
  EXPECT_FALSE(engine_->FinishTextureLoading());
  engine_->ReleaseStoredReferences();
  EXPECT_EQ(EngineStoredRefs().Count(), 0);
}

// A header load asked for on a drawing thread while the main thread owns the bank reaches the
// "Visualize" thread, which cannot read it then: the bank keeps it, and the next loading step
// reads it with no further use of the texture (drawing threads ask only while the bank is the
// main thread's, so a request left to them was served by chance, and the texture drew as its
// substitute, black, for the rest of the run).
TEST_F(EngineDD9Textures, AHeaderLoadTheQueueCannotServeIsReadAtTheNextLoadingStep) {
  host_.microJobs = true;
  host_.fileServerThreaded = true;
  host_.threadedRendering = 2;
  ASSERT_TRUE(Start());
  TextBankD3D9* bank = engine_->GetTextBankD3D9();
  ASSERT_TRUE(engine_->GetBackgroundQueue().HasThread());
  // A loading step and its end: the bank is the main thread's again.
  engine_->UpdateTextureLoading();
  ASSERT_TRUE(engine_->FinishTextureLoading());
  ASSERT_EQ(bank->OwnerThread(), platform::CurrentThreadId());
  // Asked for on a thread of its own: queued, taken by the "Visualize" thread, kept by the bank.
  Ref<::Texture> texture;
  std::thread asking([&] { texture = bank->Load("#(argb,8,8,3)color(0,1,0,1)"); });
  asking.join();
  ASSERT_NE(texture, nullptr);
  engine_->FlushBackgroundQueue();
  EXPECT_FALSE(texture->HeadersLoaded());
  EXPECT_EQ(bank->KeptHeaderRequestCount(), 1u);
  // Asked again on another drawing thread: kept once.
  std::thread again([&] { static_cast<TextureD3D9*>(texture.GetRef())->LoadHeadersNow(); });
  again.join();
  engine_->FlushBackgroundQueue();
  EXPECT_EQ(bank->KeptHeaderRequestCount(), 1u);
  // The next loading step (on the "Visualize" thread, the owner then) reads the headers.
  engine_->UpdateTextureLoading();
  EXPECT_TRUE(engine_->FinishTextureLoading());
  EXPECT_TRUE(texture->HeadersLoaded());
  EXPECT_EQ(bank->KeptHeaderRequestCount(), 0u);
  engine_->ReleaseStoredReferences();
}

TEST_F(EngineDD9Textures, LoadedTexturesArePreloadedAndTheirSurfacesTallied) {
  ASSERT_TRUE(Start());
  TextBankD3D9* bank = engine_->GetTextBankD3D9();
  ASSERT_TRUE(engine_->BeginFrame(true, 0.0f));
  Ref<::Texture> b = bank->Load("#(argb,4,4,1)color(0,1,0,1)");
  Ref<::Texture> a = bank->Load("#(argb,2,2,1)color(1,0,0,1)");
  Ref<::Texture> unloaded = bank->Load("#(argb,8,8,1)color(0,0,1,1)");
  ASSERT_TRUE(a && b && unloaded);
  bank->UseMipmap(a, 0, 0, 100);
  bank->UseMipmap(b, 0, 0, 100);
  int loaded = 0;
  bank->ForEachTexture([&](TextureD3D9* t) { loaded += t->HeadersLoaded() && t->FirstLoadedLevel() < t->LevelCount(); });
  static int calls;
  calls = 0;
  bank->PreloadLoadedTextures([] { ++calls; });
  EXPECT_EQ(calls, loaded);
  EXPECT_EQ(calls, 2);
  std::vector<TextBankD3D9::SurfaceTally> tally;
  EXPECT_TRUE(bank->ReportSurfaces(&tally));
  // The two loaded ones (procedural colours are 1 x 1), nothing of the one not asked for.
  int used = 0, free = 0;
  for (const auto& t : tally) {
    used += t.inUse;
    free += t.free;
    EXPECT_STREQ(t.format, "A8R8G8B8");
    EXPECT_EQ(t.width, 1);
  }
  EXPECT_EQ(used, 2);
  EXPECT_EQ(free, 0);
  // Released into the cache of free surfaces, a level counts as free.
  static_cast<TextureD3D9*>(a.GetRef())->ReleaseAllLevels(true);
  bank->ReportSurfaces(&tally);
  used = free = 0;
  for (const auto& t : tally) used += t.inUse, free += t.free;
  EXPECT_EQ(used, 1);
  EXPECT_EQ(free, 1);
  engine_->FinishFrame(0.0f, false, RStringCT());
}

}  // namespace
}  // namespace engdd9_testing
