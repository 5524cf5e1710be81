// The two-dimensional layer on the GL device (EGL without a surface, Mesa's software driver):
// frames drawn as the world draws them (scene pass, the end of the 3-D part with the
// post-process chain's final pass into the back buffer, then rectangles and lines), finished
// with a screenshot and presented. The picture the screenshot keeps must show the 2-D drawing
// over the scene, and a line drawn during the scene pass (the editor's outlines) through it, for
// each threading: drawn at once, recorded for the render thread, with a single processor (no
// recording after the scene) and replayed on the main thread. Nothing here flushes the fan
// queue itself. Tolerance: the tone-mapped scene's colour is not compared, only which channel
// dominates, with a margin of a quarter of the range.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "d3d9/draw_2d.hpp"
#include "d3d9/text_bank_d3d9.hpp"
#include "post_process_gl_fixture.hpp"
#include "render_base/engine.hpp"
#include "render_base/texture.hpp"

namespace engdd9_testing {
namespace {

struct Frame2DThreading {
  const char* name;
  int threadedRendering;
  int processors;
  int recordingMode;  // after the final pass
};

std::string ReadShotBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Frame2DGL : public PostProcessGL, public ::testing::WithParamInterface<Frame2DThreading> {
protected:
  static constexpr int kW = 64, kH = 48;

  // The device at kW x kH with the case's threading.
  bool StartThreaded() {
    const Frame2DThreading& t = GetParam();
    glHost_.processors = t.processors;
    glHost_.microJobs = t.threadedRendering != 0;
    glHost_.threadedRendering = t.threadedRendering;
    return StartGL(kW, kH);
  }
  // A frame whose scene target is filled with one colour; the scene's recording (no jobs) is
  // handed on at its end as the world does.
  void BeginPlainScene(uint32_t argb) {
    BeginSceneWith([argb](int, int) { return argb; });
    engine_->StartCommandBuffers(0, 0);
    engine_->EndCommandBuffers();
  }
  // The end of the 3-D part, then the post-process chain's final pass into the back buffer. A
  // colour multiplier, when given, is set after the scene's end and before the flush.
  void EndSceneWithFinalPass(const Color* multiplier = nullptr) {
    engine_->FinishDraw3D(0.02f);
    engine_->EndScene(false);
    if (multiplier) engine_->SetAuxColor(*multiplier);
    engine_->FlushCommandBuffer();
    engine_->DrawFinalPass();
  }
  // The frame finished with the screenshot `name` and presented; the screenshot's kW x kH
  // pixels (empty when it is missing or does not decode).
  std::vector<uint32_t> FinishWithShot(const std::string& name) {
    engine_->FinishFrame(0.0f, false, RStringCT(name.c_str()));
    engine_->PresentFrame(true);
    return DecodePng(ReadShotBytes(host_.screenshotFolder + "/" + name + ".png"), kW, kH);
  }
  static Pixel At(const std::vector<uint32_t>& shot, int x, int y) {
    const uint32_t v = shot[size_t(y * kW + x)];
    return Pixel{Channel(v, 16), Channel(v, 8), Channel(v, 0), 1.0f};
  }

  const Rect2D screen_{0, 0, float(kW), float(kH)};
};

TEST_P(Frame2DGL, TheInterfaceDrawnAfterTheFinalPassReachesTheScreenshot) {
  ASSERT_TRUE(StartThreaded());
  const Color white(1.0f, 1.0f, 1.0f, 1.0f);
  // Two frames: the second one starts on the next of the shared 2-D buffers.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    // A grey scene: no channel dominates after the tone mapping.
    BeginPlainScene(0xFF606060u);
    EndSceneWithFinalPass(&white);
    // What follows the final pass is recorded whole for the replaying thread, or drawn now.
    ASSERT_EQ(engine_->RecordingMode(), GetParam().recordingMode);
    // The layer: the world's reset of the 2-D state, a red rectangle without a texture and a
    // green line across the lower half, then its end.
    engine_->Reset2D();
    Draw2DParamsExt p;
    p.SetColor(PackedColor(0xFFFF0000u));
    engine_->Draw2DParsExt(p, Rect2D{8, 6, 16, 12}, screen_);
    engine_->DrawLine2DPixel(Line2D{4, 36, 60, 36}, PackedColor(0xFF00FF00u), PackedColor(0xFF00FF00u), screen_);
    engine_->Finish2D();
    const std::vector<uint32_t> shot = FinishWithShot("frame" + std::to_string(frame));
    ASSERT_EQ(shot.size(), size_t(kW * kH));
    // Inside the rectangle: red.
    for (const auto& [x, y] : {std::pair{10, 8}, std::pair{16, 12}, std::pair{22, 16}}) {
      const Pixel px = At(shot, x, y);
      EXPECT_GT(px.r, 0.75f) << x << "," << y;
      EXPECT_LT(px.g, 0.25f) << x << "," << y;
      EXPECT_LT(px.b, 0.25f) << x << "," << y;
    }
    // On the line: green.
    for (const int x : {8, 32, 56}) {
      const Pixel px = At(shot, x, 36);
      EXPECT_GT(px.g, 0.75f) << x;
      EXPECT_LT(px.r, 0.25f) << x;
    }
    // Elsewhere the grey scene.
    for (const auto& [x, y] : {std::pair{40, 10}, std::pair{4, 44}, std::pair{60, 24}}) {
      const Pixel px = At(shot, x, y);
      EXPECT_LT(std::fabs(px.r - px.g), 0.1f) << x << "," << y;
      EXPECT_GT(px.r, 0.05f) << x << "," << y;
    }
  }
}

// The editor's outlines: 2-D lines drawn during the scene pass (after the scene's last 3-D
// draw) land in the scene target and come through the final pass, tone-mapped with the scene.
TEST_P(Frame2DGL, ALineDrawnInTheSceneShowsThroughTheFinalPass) {
  ASSERT_TRUE(StartThreaded());
  BeginPlainScene(0xFF606060u);
  engine_->DrawLine2DPixel(Line2D{4, 20, 60, 20}, PackedColor(0xFF00FF00u), PackedColor(0xFF00FF00u), screen_);
  EndSceneWithFinalPass();
  const std::vector<uint32_t> shot = FinishWithShot("scene");
  ASSERT_EQ(shot.size(), size_t(kW * kH));
  for (const int x : {8, 32, 56}) {
    const Pixel on = At(shot, x, 20);
    EXPECT_GT(on.g - on.r, 0.25f) << x;
  }
  const Pixel off = At(shot, 32, 40);
  EXPECT_LT(std::fabs(off.g - off.r), 0.1f);
}

// The window shows the back buffer through the gamma ramp, and the engine's screenshot shows
// the same: a mid-grey rectangle of the 2-D layer keeps its level at gamma 1 and is brightened
// as the ramp maps it at gamma 2 (255 x (128 / 255)^(1 / 2), 181); the ramp is the device's
// alone, so the back buffer itself keeps the drawn grey and the next picture at gamma 1 is as
// the first.
TEST_P(Frame2DGL, TheScreenshotShowsTheGammaRampAsTheWindowDoes) {
  ASSERT_TRUE(StartThreaded());
  const std::pair<float, int> cases[] = {{1.0f, 128}, {2.0f, 181}, {1.0f, 128}};
  int frame = 0;
  for (const auto& [gamma, level] : cases) {
    SCOPED_TRACE(gamma);
    engine_->SetGamma(gamma);
    BeginPlainScene(0xFF000000u);
    EndSceneWithFinalPass();
    engine_->Reset2D();
    Draw2DParamsExt p;
    p.SetColor(PackedColor(0xFF808080u));
    engine_->Draw2DParsExt(p, Rect2D{8, 6, 32, 24}, screen_);
    engine_->Finish2D();
    const std::vector<uint32_t> shot = FinishWithShot("gamma" + std::to_string(frame++));
    ASSERT_EQ(shot.size(), size_t(kW * kH));
    const uint32_t v = shot[size_t(16 * kW + 20)];
    for (int shift : {16, 8, 0}) EXPECT_NEAR(int((v >> shift) & 0xFF), level, 2) << shift;
  }
}

// A half-transparent quad of the 2-D layer blends with what lies under it: over an opaque mid
// grey (128) a green quad at alpha 128 leaves half the grey and adds half the green (red and
// blue 64, green 192), with or without a texture (the bank's opaque white one here); a quad
// at full alpha covers the grey. The layer blends source x 1 + destination x (1 - alpha), so the
// colour must reach the blender premultiplied; as given it would add full green over the grey.
// Tolerance: 3 of 255 (the rounding of the premultiplied colour and of the blend).
TEST_P(Frame2DGL, AHalfTransparentQuadBlendsWithWhatIsUnderIt) {
  ASSERT_TRUE(StartThreaded());
  BeginPlainScene(0xFF000000u);
  EndSceneWithFinalPass();
  engine_->Reset2D();
  Draw2DParamsExt grey;
  grey.SetColor(PackedColor(0xFF808080u));
  engine_->Draw2DParsExt(grey, Rect2D{0, 0, float(kW), float(kH)}, screen_);
  Ref<::Texture> white = engine_->GetTextBankD3D9()->Load("#(argb,8,8,3)color(1,1,1,1)");
  ASSERT_NE(white, nullptr);
  struct Quad {
    Rect2D rect;
    uint32_t color;
    ::Texture* texture;
  };
  const Quad quads[] = {{{4, 4, 16, 16}, 0x8000FF00u, nullptr},
                        {{24, 4, 16, 16}, 0x8000FF00u, white.GetRef()},
                        {{44, 4, 16, 16}, 0xFF00FF00u, nullptr}};
  for (const Quad& q : quads) {
    Draw2DParamsExt p;
    p.SetColor(PackedColor(q.color));
    p.texture = q.texture;
    engine_->Draw2DParsExt(p, q.rect, screen_);
  }
  engine_->Finish2D();
  const std::vector<uint32_t> shot = FinishWithShot("blend");
  ASSERT_EQ(shot.size(), size_t(kW * kH));
  auto expectAt = [&](int x, int y, int r, int g, int b) {
    const uint32_t v = shot[size_t(y * kW + x)];
    EXPECT_NEAR(int((v >> 16) & 0xFF), r, 3) << x << "," << y;
    EXPECT_NEAR(int((v >> 8) & 0xFF), g, 3) << x << "," << y;
    EXPECT_NEAR(int(v & 0xFF), b, 3) << x << "," << y;
  };
  expectAt(12, 12, 64, 192, 64);
  expectAt(32, 12, 64, 192, 64);
  expectAt(52, 12, 0, 255, 0);
  expectAt(32, 36, 128, 128, 128);
}

INSTANTIATE_TEST_SUITE_P(Threadings, Frame2DGL,
                         ::testing::Values(Frame2DThreading{"Direct", 0, 4, 0}, Frame2DThreading{"RenderThread", 2, 4, 2},
                                           Frame2DThreading{"OneProcessor", 2, 1, 0},
                                           Frame2DThreading{"MainThreadReplay", 1, 4, 2}),
                         [](const ::testing::TestParamInfo<Frame2DThreading>& info) { return info.param.name; });

}  // namespace
}  // namespace engdd9_testing
