// The frame after its 3-D scene recorded whole (high-level recording) on the GL device: the
// post-processing, the 2-D layer, the frame's end and the present go as one command each to the
// replaying thread, and the picture is the one the same frame draws without threads. Jobs
// recorded on worker threads draw the picture of the same jobs drawn in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "d3d9/draw_2d.hpp"
#include "post_process_gl_fixture.hpp"

namespace engdd9_testing {
namespace {

class HighLevelRecordingGL : public PostProcessGL {
protected:
  struct Frame {
    std::vector<Pixel> image;
    // The high-level commands the main context held before the present flushed them.
    std::vector<uint32_t> ops;
    int modeAfterFinalPass = -1;
    int modeAfterFinish = -1;
    int modeAfterPresent = -1;
  };

  // The end of the 3-D scene: by default the scene's pass closes and the final pass follows.
  using SceneEnd = std::function<void(EngineDD9&)>;
  static void EndSceneAndFinalPass(EngineDD9& engine) {
    engine.EndScene(false);
    engine.DrawFinalPass();
  }

  Frame DrawFrame(int setting, const SceneEnd& sceneEnd = EndSceneAndFinalPass) {
    Frame out;
    glHost_.processors = 4;
    glHost_.threadedRendering = setting;
    glHost_.microJobs = setting != 0;
    if (!StartGL(64, 48)) {
      ADD_FAILURE() << "no post-process chain on the GL device";
      return out;
    }
    engine_->SetVisionMode(false, false, 1.0f, 0);
    BeginSceneWith([](int x, int y) { return 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | 0x40u; });
    // The scene's passes record (setting 1 and 2) from here on.
    engine_->StartCommandBuffers(0, 0);
    engine_->EndCommandBuffers();
    sceneEnd(*engine_);
    out.modeAfterFinalPass = engine_->RecordingMode();
    Draw2DParamsExt p;
    p.SetColor(PackedColor(0xFFE02040u));
    engine_->Draw2DParsExt(p, Rect2D{10, 6, 20, 12}, Rect2D{0, 0, 64, 48});
    engine_->MeasureFlareIntensity(32, 24, 8, 8);
    engine_->ResetPostProcessState();
    engine_->FinishFrame(0.0f, false, RStringCT());
    out.modeAfterFinish = engine_->RecordingMode();
    const DrawCommandStream& stream = engine_->Context(-1).commandBuffer;
    for (int at = 0; at < stream.WordCount(); at += DrawCommandStream::CommandWords(stream.Words() + at))
      out.ops.push_back(stream.Words()[at]);
    engine_->PresentFrame(true);
    out.modeAfterPresent = engine_->RecordingMode();
    // The recorded frame ends on the device before its picture is read.
    engine_->SyncCommandBuffers();
    int w = 0, h = 0;
    out.image = Read(engine_->BackBuffer(), &w, &h);
    engine_.reset();
    return out;
  }
};

// Two ends of the 3-D scene: the scene's pass closed and the final pass at once, and the world
// frame's end (the colours back to white, the recorded scene flushed, that is handed on while
// the recording goes on, then the final pass). Either way the frame after the scene is recorded
// whole and shows the picture of the same frame drawn without threads; ending the recording
// there (Flush) would leave the rest of the frame to the main thread.
TEST_F(HighLevelRecordingGL, TheFrameAfterTheSceneReplaysAsOneCommandPerMethodWithTheSamePicture) {
  const struct {
    const char* name;
    SceneEnd end;
  } cases[] = {
      {"final pass", EndSceneAndFinalPass},
      {"world frame",
       [](EngineDD9& engine) {
         engine.FinishDraw3D(0.02f);
         engine.EndScene(false);
         engine.SetAuxColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
         engine.FlushCommandBuffer();
         engine.DrawFinalPass();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Frame alone = DrawFrame(0, c.end);
    ASSERT_FALSE(alone.image.empty());
    EXPECT_EQ(alone.modeAfterFinalPass, 0);
    EXPECT_EQ(alone.modeAfterFinish, 0);
    EXPECT_TRUE(alone.ops.empty());
    for (const int setting : {1, 2}) {
      SCOPED_TRACE(setting);
      const Frame recorded = DrawFrame(setting, c.end);
      // End3D (39), the rectangle (41), the flare probe (50), the post-process reset (52), the
      // flush of the 2-D layer's last batch (48) and the frame's end (43), still waiting for the
      // present that hands them over.
      EXPECT_EQ(recorded.modeAfterFinalPass, 2);
      EXPECT_EQ(recorded.modeAfterFinish, 2);
      EXPECT_EQ(recorded.ops, (std::vector<uint32_t>{39, 41, 50, 52, 48, 43}));
      // The present's frame step ended the recording (the texture bank loads between frames).
      EXPECT_EQ(recorded.modeAfterPresent, 0);
      ASSERT_EQ(recorded.image.size(), alone.image.size());
      float worst = 0;
      for (size_t i = 0; i < alone.image.size(); ++i) {
        worst = std::max({worst, std::fabs(recorded.image[i].r - alone.image[i].r),
                          std::fabs(recorded.image[i].g - alone.image[i].g),
                          std::fabs(recorded.image[i].b - alone.image[i].b)});
      }
      EXPECT_EQ(worst, 0.0f);
    }
  }
}

// Jobs recorded by three worker threads taking jobs as they come: each clears a strip of the
// back buffer that overlaps the strip of the job before it. In every threaded-rendering setting
// the picture is that of the jobs drawn one after another at once: the device sees them in job
// order, whatever order they were recorded in.
TEST_F(HighLevelRecordingGL, JobsRecordedOnThreadsGiveThePictureOfTheJobsInOrder) {
  constexpr int kW = 64, kH = 48, kJobs = 15;
  auto colour = [](int j) { return 0xFF000000u | uint32_t(j * 16) << 16 | uint32_t(255 - j * 16) << 8 | 0x40u; };
  auto job = [&](EngineDD9& e, int c, int j) {
    platform::gpu::Viewport v;
    v.X = uint32_t(j * 4);
    v.Y = 0;
    v.Width = 8;
    v.Height = kH;
    v.MinZ = 0.0f;
    v.MaxZ = 1.0f;
    e.SetViewportCmd(c, v);
    e.ClearCmd(c, platform::gpu::D3DCLEAR_TARGET, colour(j), 1.0f, 0);
  };
  auto draw = [&](int setting, bool onWorkers) {
    glHost_.processors = 4;
    glHost_.threadedRendering = setting;
    glHost_.microJobs = setting != 0;
    std::vector<Pixel> image;
    if (!StartGL(kW, kH)) {
      ADD_FAILURE() << "no post-process chain on the GL device";
      return image;
    }
    EngineDD9& e = *engine_;
    if (onWorkers) {
      e.StartCommandBuffers(3, kJobs);
      std::atomic<int> next{0};
      std::vector<std::thread> workers;
      for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&, t] {
          for (int j = next.fetch_add(1); j < kJobs; j = next.fetch_add(1)) {
            const int c = e.PrepareCommandBuffer(j, t);
            job(e, c, j);
            e.SubmitCommandBuffer(c, j, nullptr);
          }
        });
      }
      for (std::thread& w : workers) w.join();
      e.EndCommandBuffers();
      e.Flush();
    } else {
      for (int j = 0; j < kJobs; ++j) job(e, -1, j);
    }
    e.SyncCommandBuffers();
    int w = 0, h = 0;
    image = Read(e.BackBuffer(), &w, &h);
    engine_.reset();
    return image;
  };
  const std::vector<Pixel> alone = draw(0, false);
  ASSERT_EQ(alone.size(), size_t(kW * kH));
  // Each column shows the last job whose strip covers it.
  for (const int x : {0, 5, 30, 33, 63}) {
    const uint32_t expected = colour(std::min(x / 4, kJobs - 1));
    EXPECT_NEAR(alone[size_t(10 * kW + x)].r, Channel(expected, 16), 0.01f) << x;
    EXPECT_NEAR(alone[size_t(10 * kW + x)].g, Channel(expected, 8), 0.01f) << x;
  }
  for (const int setting : {0, 1, 2}) {
    SCOPED_TRACE(setting);
    for (int round = 0; round < 3; ++round) {
      const std::vector<Pixel> recorded = draw(setting, true);
      ASSERT_EQ(recorded.size(), alone.size());
      EXPECT_EQ(MaxDifference(recorded, alone), 0.0f) << round;
    }
  }
}

}  // namespace
}  // namespace engdd9_testing
