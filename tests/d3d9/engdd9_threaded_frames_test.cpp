// Frames drawn with threaded rendering 2 on the recording device, as the world draws them:
// drawing jobs on worker threads record the scene into their contexts and the render thread
// replays what the main thread publishes; the frame after the scene (post-processing, the 2-D
// layer, the frame's end and the present) is recorded whole and replayed on the render thread
// while the main thread reads the measured exposure, uses textures and goes on recording. Also
// built with the thread sanitizer (tests/tsan).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "d3d9/draw_2d.hpp"
#include "d3d9/text_bank_d3d9.hpp"
#include "engdd9_fixture.hpp"
#include "render/textures/procedural_sources.hpp"

namespace engdd9_testing {
namespace {

class ThreadedFrames : public EngineDD9Test {};

TEST_F(ThreadedFrames, TheSceneRecordsOnTheMainThreadAndJobsAndTheRestOfTheFrameReplaysOnTheRenderThread) {
  host_.processors = 4;
  host_.microJobs = true;
  host_.threadedRendering = 2;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(engine_->HasRenderThread());
  // The scene targets of the render size, so that the frame goes through the final pass.
  const PresentParameters& pp = engine_->GetPresentParameters();
  engine_->SwitchResolution(int(pp.BackBufferWidth), int(pp.BackBufferHeight), 32);
  TextBankD3D9* bank = engine_->GetTextBankD3D9();
  ASSERT_NE(bank, nullptr);
  Ref<::Texture> texture =
      bank->CreateTexture(new TextureSourceColor(PixelFormat::ARGB8888, 4, 4, 1, Color(0.2f, 0.4f, 0.6f, 1), 0));
  // The jobs' alpha references, far above the engine's own (at most 255).
  constexpr int kFrames = 4, kJobs = 24, kWorkers = 3, kBase = 100000;
  const size_t from = CallCount();
  for (int frame = 0; frame < kFrames; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
    engine_->BeginScene(false);
    // The jobs record on their threads, each into the slot of its job number.
    engine_->StartCommandBuffers(kWorkers, kJobs);
    ASSERT_EQ(engine_->RecordingMode(), 1);
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kWorkers; ++t) {
      workers.emplace_back([&, t] {
        for (int j = next.fetch_add(1); j < kJobs; j = next.fetch_add(1)) {
          const int c = engine_->PrepareCommandBuffer(j, t);
          engine_->SetRenderStateCached(c, D3DRS_ALPHAREF, static_cast<uint32_t>(kBase * (frame + 1) + j));
          engine_->SubmitCommandBuffer(c, j, nullptr);
        }
      });
    }
    for (std::thread& w : workers) w.join();
    engine_->EndCommandBuffers();
    // The world frame's end of the scene: the recording is handed on, then the final pass.
    engine_->FinishDraw3D(0.02f);
    engine_->EndScene(false);
    engine_->SetAuxColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    engine_->FlushCommandBuffer();
    engine_->DrawFinalPass();
    ASSERT_EQ(engine_->RecordingMode(), 2);
    // The 2-D layer over it, the texture drawn with the levels it has; the chain and these go
    // to the render thread at once (as a long 2-D layer's flushes send them). While it may be
    // replaying them: the exposure of the last finished run, the texture's use for the next
    // frame, and more of the layer.
    Draw2DParamsExt p;
    p.texture = texture.GetRef();
    p.SetColor(PackedColor(0xFFE02040u));
    const Rect2D clip{0, 0, float(pp.BackBufferWidth), 100};
    for (int i = 0; i < 4; ++i) engine_->Draw2DParsExt(p, Rect2D{float(10 * i), 6, 8, 8}, clip);
    engine_->FlushCommandBuffer();
    const float exposure = engine_->GetMeasuredEyeAccommodation();
    EXPECT_TRUE(exposure == -1.0f || std::isfinite(exposure));
    bank->UseMipmap(texture, 0, 0, 100);
    for (int i = 4; i < 8; ++i) engine_->Draw2DParsExt(p, Rect2D{float(10 * i), 6, 8, 8}, clip);
    engine_->FinishFrame(0.0f, false, RStringCT());
    engine_->PresentFrame(true);
    EXPECT_EQ(engine_->RecordingMode(), 0);
  }
  // Every frame reached the device whole: the jobs' states in job order, then its present.
  std::vector<std::string> expected;
  for (int frame = 0; frame < kFrames; ++frame) {
    for (int j = 0; j < kJobs; ++j) expected.push_back(std::to_string(kBase * (frame + 1) + j));
    expected.push_back("Present");
  }
  std::vector<std::string> seen;
  for (const std::string& call : Trace(from, {"SetRenderState(24, ", "Present("})) {
    if (call.rfind("Present(", 0) == 0) {
      seen.push_back("Present");
      continue;
    }
    const std::string value = call.substr(19, call.find(')') - 19);
    if (std::stol(value) >= kBase) seen.push_back(value);
  }
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace engdd9_testing
