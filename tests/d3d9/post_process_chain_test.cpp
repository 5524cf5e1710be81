// The post-process chain on the recording device: its build (and a failed build), the run order
// of listed effects around the HDR resolve with their back-buffer flags, the quality mask,
// thermal and night vision, the single Gaussian blur, and the effects' pure formulas.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "d3d9/post_process_effects.hpp"
#include "engdd9_fixture.hpp"

void SortPostProcessRunList(int32_t* priorities, int count);

namespace engdd9_testing {
namespace {

using PostProcessChainTest = EngineDD9Test;
using Chain = EngineDD9::PostProcessChain;

// A listed effect that notes its runs into a shared log.
class NotingEffect : public EngineDD9::PostProcess {
public:
  NotingEffect(EngineDD9& engine, std::vector<std::string>& log, std::string name, int32_t priorityValue,
               uint8_t mask = 255)
      : PostProcess(engine), log_(log), name_(std::move(name)) {
    priority = priorityValue;
    qualityMask = mask;
  }
  void Do(bool toBackBuffer) override { log_.push_back(name_ + (toBackBuffer ? " last" : "")); }

private:
  std::vector<std::string>& log_;
  std::string name_;
};

std::vector<std::string> RunNames(const Chain& chain) {
  std::vector<std::string> out;
  for (const char* n : chain.lastRun) out.push_back(n);
  return out;
}

class ChainRun : public PostProcessChainTest {
protected:
  void SetUp() override {
    PostProcessChainTest::SetUp();
    ASSERT_TRUE(Start());
    // The render size of the back buffer: nothing is rescaled.
    const PresentParameters& pp = engine_->GetPresentParameters();
    engine_->SwitchResolution(int(pp.BackBufferWidth), int(pp.BackBufferHeight), 32);
    ASSERT_EQ(engine_->GetWidth(), int(pp.BackBufferWidth));
    ASSERT_EQ(engine_->GetHeight(), int(pp.BackBufferHeight));
    ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
    engine_->BeginScene(false);
  }
  void TearDown() override {
    if (engine_) {
      engine_->EndScene(false);
      engine_->FinishFrame(0.0f, false, RStringCT());
    }
    PostProcessChainTest::TearDown();
  }
  void AddHandle(int type, int32_t priority, const std::string& name, uint8_t mask = 255) {
    Chain::Handle h;
    h.type = type;
    h.ppEffect = new NotingEffect(*engine_, log_, name, priority, mask);
    engine_->Chain().handles.Add(h);
  }
  // One frame's end with the rotation-blur flag off.
  void End3D() {
    uint32_t flags = 0;
    engine_->End3D(0.02f, &flags);
  }
  std::vector<std::string> log_;
};

TEST_F(PostProcessChainTest, StartBuildsTheChainWithItsMasksAndPriorities) {
  ASSERT_TRUE(Start());
  const Chain* chain = engine_->ChainIfAny();
  ASSERT_NE(chain, nullptr);
  ASSERT_TRUE(chain->ppFinal && chain->ppRescaleBicubic && chain->ppGaussianBlur && chain->ppBloom && chain->ppDOF &&
              chain->ppDistanceDOF && chain->ppGlow && chain->ppFlareIntensity && chain->ppRotBlur);
  EXPECT_EQ(chain->ppRescaleBicubic->GetQualityMask(), 255);
  EXPECT_EQ(chain->ppBloom->GetQualityMask(), 4);
  EXPECT_EQ(chain->ppDOF->GetQualityMask(), 8);
  EXPECT_EQ(chain->ppDistanceDOF->GetQualityMask(), 8);
  EXPECT_EQ(chain->ppGlow->GetQualityMask(), 4);
  EXPECT_EQ(chain->ppGlow->priority, 1000);
  EXPECT_EQ(chain->ppRotBlur->GetQualityMask(), 4);
  EXPECT_TRUE(chain->ppDistanceDOF->distanceMode);
  EXPECT_FALSE(chain->ppDOF->distanceMode);
  // Depth of field and the glow share the chain's blur.
  EXPECT_EQ(chain->ppDOF->blur.GetRef(), chain->ppGaussianBlur.GetRef());
  EXPECT_EQ(chain->ppGlow->blur.GetRef(), chain->ppGaussianBlur.GetRef());
  EXPECT_EQ(engine_->GetMeasuredLuminance(), -1.0f);
  EXPECT_TRUE(messages_.Errors().empty());
}

TEST_F(PostProcessChainTest, AFailedBuildKeepsTheChainAsItWas) {
  ASSERT_TRUE(Start());
  Chain& chain = engine_->Chain();
  EngineDD9::PPGlow* glow = chain.ppGlow;
  EngineDD9::PPFinal* final = chain.ppFinal;
  // No quad can be made: the first effect fails and nothing is replaced.
  d3d_->InjectFailure("CreateVertexBuffer", E_OUTOFMEMORY, 1);
  EXPECT_FALSE(engine_->BuildPostProcessChain(false));
  EXPECT_EQ(chain.ppGlow.GetRef(), glow);
  EXPECT_EQ(chain.ppFinal.GetRef(), final);
  EXPECT_TRUE(messages_.AnyContains("vertex buffer creation failed"));
  // A texture the rescale needs cannot be made: reported as well, and the chain still stands.
  d3d_->InjectFailure("CreateTexture", E_OUTOFMEMORY, 100);
  EXPECT_FALSE(engine_->BuildPostProcessChain(false));
  EXPECT_EQ(chain.ppGlow.GetRef(), glow);
  EXPECT_TRUE(messages_.AnyContains("texture creation failed"));
}

// A card whose only float targets have two or more channels cannot hold the luminance
// thresholds: the glow refuses to start (reported) instead of measuring with garbage.
TEST_F(PostProcessChainTest, AFloatTargetFormatTheThresholdsCannotUseFailsTheGlowAndIsReported) {
  RecordingConfig config = DefaultRecordingConfig();
  for (FormatSupport& s : config.formats)
    if (s.format == D3DFMT_R32F || s.format == D3DFMT_R16F) s.usage &= ~uint32_t(D3DUSAGE_RENDERTARGET);
  Configure(config);
  Start();
  ASSERT_EQ(engine_->GetRenderTargetFloatFormat(), D3DFMT_G16R16F);
  EXPECT_FALSE(engine_->BuildPostProcessChain(false));
  EXPECT_TRUE(messages_.AnyContains("Aperture format ")) << "the glow's failure is not in the report";
  const Chain* chain = engine_->ChainIfAny();
  EXPECT_FALSE(chain && chain->ppGlow);
}

TEST_F(PostProcessChainTest, AResetReleasesAndRebuildsTheBuiltInEffectsAndKeepsScriptEffects) {
  ASSERT_TRUE(Start());
  Chain& chain = engine_->Chain();
  Ref<EngineDD9::PostProcess> colors = chain.ppColors;
  ASSERT_TRUE(colors);
  chain.ppGlow->apertureIndex = 1;
  ASSERT_TRUE(engine_->Reset());
  // A new glow: it starts from the first aperture texel.
  ASSERT_TRUE(chain.ppGlow);
  EXPECT_EQ(chain.ppGlow->apertureIndex, 0);
  EXPECT_EQ(chain.ppColors.GetRef(), colors.GetRef());
  EXPECT_EQ(chain.ppColors->priority, 1500);
  EXPECT_EQ(chain.ppColors->GetQualityMask(), 1);
  EXPECT_EQ(engine_->GetMeasuredLuminance(), -1.0f);
}

// The world's end of a frame's 3-D part: the passes after the scene passes draw into the scene
// target, and the final pass runs the chain from it into the back buffer, once per frame; a
// frame without scene passes runs none, and one whose final pass does not come runs it when it
// finishes.
TEST_F(PostProcessChainTest, TheFinalPassRunsTheChainFromTheSceneTargetIntoTheBackBuffer) {
  ASSERT_TRUE(Start());
  const PresentParameters& pp = engine_->GetPresentParameters();
  engine_->SwitchResolution(int(pp.BackBufferWidth), int(pp.BackBufferHeight), 32);
  ASSERT_NE(engine_->SceneSurface(), nullptr);
  Chain& chain = engine_->Chain();
  for (const bool finalPass : {true, false}) {
    ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
    EXPECT_EQ(engine_->CurrentSurface(), engine_->BackBuffer());
    engine_->BeginScene(false);
    engine_->EndScene(false);
    // The ground and the objects that follow the scene pass draw where it drew.
    EXPECT_EQ(engine_->CurrentSurface(), engine_->SceneSurface());
    EXPECT_TRUE(engine_->SceneTargetFrame());
    chain.lastRun.Clear();
    engine_->FinishDraw3D(0.02f);
    if (finalPass) {
      engine_->DrawFinalPass();
      EXPECT_EQ(RunNames(chain), (std::vector<std::string>{"rain", "glow"}));
      EXPECT_EQ(engine_->CurrentSurface(), engine_->BackBuffer());
      // Once per frame.
      chain.lastRun.Clear();
      engine_->DrawFinalPass();
      EXPECT_TRUE(chain.lastRun.Empty());
    }
    engine_->FinishFrame(0.0f, false, RStringCT());
    if (!finalPass) {
      EXPECT_EQ(RunNames(chain), (std::vector<std::string>{"rain", "glow"}));
    }
    EXPECT_FALSE(engine_->SceneTargetFrame());
  }
  // A frame of the 2-D layer alone stays on the back buffer and runs no chain.
  chain.lastRun.Clear();
  ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
  engine_->DrawFinalPass();
  EXPECT_TRUE(chain.lastRun.Empty());
  EXPECT_EQ(engine_->CurrentSurface(), engine_->BackBuffer());
  engine_->FinishFrame(0.0f, false, RStringCT());
}

// The glow's brightness measurement keeps up to 8 occlusion queries in flight, each of the ring's
// 8 slots in turn: with no answer ready, frames 1 to 8 issue one query each (the 8th in the last
// slot) and the frames after them none; once an answer comes back the next query goes into the
// first slot again, on the query object frame 1 used.
TEST_F(PostProcessChainTest, TheGlowsMeasurementUsesEveryOneOfItsEightQueriesInTurn) {
  ASSERT_TRUE(Start());
  const PresentParameters& pp = engine_->GetPresentParameters();
  engine_->SwitchResolution(int(pp.BackBufferWidth), int(pp.BackBufferHeight), 32);
  Chain& chain = engine_->Chain();
  ASSERT_TRUE(chain.ppGlow);
  EngineDD9::PPGlow& glow = *chain.ppGlow;
  // The query objects each frame issued (their names in the device's log).
  auto frame = [&](bool answersReady) {
    if (!answersReady) d3d_->InjectFailure("Query::GetData", platform::gpu::S_FALSE, 1);
    const size_t from = CallCount();
    EXPECT_TRUE(engine_->BeginFrame(false, 0.0f));
    engine_->BeginScene(false);
    engine_->EndScene(false);
    engine_->FinishFrame(0.0f, false, RStringCT());
    std::vector<std::string> issued;
    for (const std::string& line : Trace(from, {"Query::Issue("})) {
      if (line.size() > 4 && line.compare(line.size() - 4, 4, ", 2)") == 0)
        issued.push_back(line.substr(0, line.find(',')));
    }
    return issued;
  };
  std::vector<std::string> objects;
  for (int k = 1; k <= 8; k++) {
    const std::vector<std::string> issued = frame(false);
    ASSERT_EQ(issued.size(), 1u) << "frame " << k;
    objects.push_back(issued[0]);
    EXPECT_EQ(glow.outstanding, k);
    EXPECT_EQ(glow.writeIndex, k % 8);
  }
  std::vector<std::string> distinct = objects;
  std::sort(distinct.begin(), distinct.end());
  EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << ::testing::PrintToString(objects);
  for (int k = 9; k <= 10; k++) {
    EXPECT_TRUE(frame(false).empty()) << "frame " << k;
    EXPECT_EQ(glow.outstanding, 8);
  }
  // The answers come (the device answers each query the second time it is asked).
  std::vector<std::string> next;
  for (int k = 11; k <= 16 && next.empty(); k++) next = frame(true);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0], objects[0]);
  EXPECT_EQ(glow.writeIndex, 1);
}

TEST_F(ChainRun, ListedEffectsRunAroundTheGlowByPriorityAndTheLastWritesTheBackBuffer) {
  AddHandle(0, 1000, "at 1000");
  AddHandle(0, 999, "at 999");
  AddHandle(0, 2000, "at 2000");
  AddHandle(0, -5, "at -5");
  End3D();
  EXPECT_EQ(log_, (std::vector<std::string>{"at -5", "at 999", "at 1000", "at 2000 last"}));
  // The rain (every quality) comes first; it draws nothing without density and texture.
  EXPECT_EQ(RunNames(engine_->Chain()),
            (std::vector<std::string>{"rain", "listed", "listed", "glow", "listed", "listed"}));
}

TEST_F(ChainRun, WithoutListedEffectsAfterItTheGlowIsLast) {
  AddHandle(0, 10, "before");
  End3D();
  EXPECT_EQ(log_, (std::vector<std::string>{"before"}));
  // The glow wrote the back buffer: it is bound now.
  EXPECT_EQ(engine_->CurrentSurface(), engine_->BackBuffer());
}

TEST_F(ChainRun, QualityZeroRunsOnlyMaskBitZeroButTheGlowStillResolves) {
  engine_->SetPostFXQuality(0);
  AddHandle(0, 100, "mask 1", 1);
  AddHandle(0, 200, "mask 2", 2);
  AddHandle(0, 300, "mask 4", 4);
  End3D();
  EXPECT_EQ(log_, (std::vector<std::string>{"mask 1"}));
  EXPECT_EQ(RunNames(engine_->Chain()), (std::vector<std::string>{"rain", "listed", "glow"}));
  engine_->SetPostFXQuality(2);
  log_.clear();
  End3D();
  EXPECT_EQ(log_, (std::vector<std::string>{"mask 1", "mask 2", "mask 4"}));
}

TEST_F(ChainRun, ThermalVisionSkipsTheListedEffectsAndTheGlow) {
  engine_->SetVisionMode(false, true, 1.0f, 0);
  AddHandle(0, 100, "listed");
  End3D();
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(RunNames(engine_->Chain()), (std::vector<std::string>{"thermal"}));
  // Edge smoothing still follows the thermal pass.
  engine_->SetFXAA(1, 0);
  End3D();
  EXPECT_EQ(RunNames(engine_->Chain()), (std::vector<std::string>{"thermal", "fxaa"}));
  engine_->SetVisionMode(false, false, 1.0f, 0);
}

TEST_F(ChainRun, NightVisionSkipsColourCorrectionsAndInversion) {
  engine_->SetVisionMode(true, false, 1.0f, 0);
  AddHandle(4, 100, "colours");
  AddHandle(8, 200, "inversion");
  AddHandle(1, 300, "other");
  End3D();
  EXPECT_EQ(log_, (std::vector<std::string>{"other"}));
  engine_->SetVisionMode(false, false, 1.0f, 0);
}

TEST_F(ChainRun, ACustomWetDistortionNeedsTheBlurOnceEvenWithDepthOfField) {
  AddHandle(3, 100, "wet");
  End3D();
  auto blurs = [&] {
    const std::vector<std::string> names = RunNames(engine_->Chain());
    return std::count(names.begin(), names.end(), "blur");
  };
  EXPECT_EQ(blurs(), 1);
  EXPECT_EQ(RunNames(engine_->Chain())[1], "blur");
  engine_->EnableDepthOfField(1);
  engine_->SetDepthOfField(10.0f, 1.0f, false);
  End3D();
  EXPECT_EQ(blurs(), 1);
}

TEST(PostProcessRunList, SortsByPriorityAtEverySize) {
  for (int n : {0, 1, 2, 7, 8, 9, 31, 33, 100}) {
    std::vector<int32_t> p(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) p[static_cast<size_t>(i)] = (i * 7919) % 23 - 11;
    std::vector<int32_t> expected = p;
    std::sort(expected.begin(), expected.end());
    SortPostProcessRunList(p.data(), n);
    EXPECT_EQ(p, expected) << n;
  }
}

// ---- Formulas of the effects

TEST(PostProcessFormulas, LuminanceLevels) {
  int sizes[16][2];
  int quarters = 0;
  const int n = EngineDD9::PPGlow::LevelSizes(1280, 720, true, sizes, &quarters);
  const int expected[][2] = {{512, 256}, {128, 64}, {64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}, {1, 1}};
  ASSERT_EQ(n, 9);
  EXPECT_EQ(quarters, 2);
  for (int i = 0; i < n; ++i) EXPECT_TRUE(sizes[i][0] == expected[i][0] && sizes[i][1] == expected[i][1]) << i;
  EXPECT_EQ(EngineDD9::PPGlow::LevelSizes(1920, 1080, true, sizes, &quarters), 8);
  EXPECT_EQ(quarters, 3);
  EXPECT_EQ(sizes[2][0], 32);
  EXPECT_EQ(sizes[3][0], 16);
  EXPECT_EQ(sizes[7][0], 1);
  // The decimation keeps the quarter levels only.
  EXPECT_EQ(EngineDD9::PPGlow::LevelSizes(1920, 1080, false, sizes, nullptr), 3);
}

TEST(PostProcessFormulas, AdaptationSteps) {
  float down, up, down2, up2;
  EngineDD9::PPGlow::AdaptationSteps(0.0f, 1.0f, &down, &up);
  EXPECT_FLOAT_EQ(down, 0.999f);
  EXPECT_FLOAT_EQ(up, 1.001f);
  // Above 4 the blend is 0, as for 0.9; at 2.5 it is 0.5.
  EngineDD9::PPGlow::AdaptationSteps(0.1f, 4.5f, &down, &up);
  EngineDD9::PPGlow::AdaptationSteps(0.1f, 0.9f, &down2, &up2);
  EXPECT_FLOAT_EQ(down, down2);
  EXPECT_FLOAT_EQ(up, up2);
  EXPECT_NEAR(down, std::exp(-0.1 * std::log(2.0) / 0.5), 1e-5);
  EngineDD9::PPGlow::AdaptationSteps(0.1f, 2.5f, &down, &up);
  EXPECT_NEAR(down, std::exp(-0.1 * std::log(2.0) / 0.75), 1e-5);
  EXPECT_NEAR(up, std::exp(0.1 * std::log(2.0) / 10.5), 1e-5);
}

TEST(PostProcessFormulas, MidpointLuminanceOfAQueryResult) {
  const float* t = EngineDD9::PPGlow::kThresholds;
  struct Case {
    int passing;
    float expected;
  } cases[] = {{5, (0.8f + 0.89f) / 2}, {16, 1.99f}, {0, 0.05f}, {2, (0.36f + 0.5f) / 2}};
  for (const Case& c : cases) {
    float pass[16];
    for (int i = 0; i < 16; ++i) pass[i] = i < c.passing ? 1.0f : 0.0f;
    EXPECT_NEAR(EngineDD9::PPGlow::MidpointLuminance(pass, t), c.expected, 1e-6) << c.passing;
  }
}

TEST(PostProcessFormulas, NightBlendAndDownsampleConstants) {
  EXPECT_FLOAT_EQ(EngineDD9::PPGlow::NightBlend(0.4f), 1.0f);
  EXPECT_FLOAT_EQ(EngineDD9::PPGlow::NightBlend(1.2f), -0.2f);
  EXPECT_NEAR(EngineDD9::PPGlow::NightBlend(0.8f), 0.4f, 1e-6);
  float c[9][4];
  post_process::DownsampleConstants(64, 32, 16, 8, c);
  // rx = ry = 4: corner 2 (u + 1), tap 2 (A = 1): 4 / 64 + 1.
  EXPECT_FLOAT_EQ(c[2][2], 1.0f + 4.0f / 64);
  EXPECT_FLOAT_EQ(c[4 + 0][1], 1.0f + 4.0f / 32);
  EXPECT_FLOAT_EQ(c[8][3], 0.0f);
}

TEST(PostProcessFormulas, BicubicWeightsAndQuads) {
  float w[4];
  EngineDD9::PPRescaleBicubic::Weights(0, w);
  EXPECT_NEAR(w[0], 1.0f, 1e-5);
  EXPECT_NEAR(w[1], 0.2f, 1e-5);
  EXPECT_NEAR(w[2], 1.0f / 6, 1e-5);
  EXPECT_NEAR(w[3], 5.0f / 6, 1e-5);
  post_process::SimpleVertex v[4];
  post_process::SimpleQuadVertices(200, 100, v);
  EXPECT_FLOAT_EQ(v[0].u, 0.0025f);
  EXPECT_FLOAT_EQ(v[0].v, 1.005f);
  EXPECT_FLOAT_EQ(v[3].x, 0.5f);
  EXPECT_FLOAT_EQ(v[3].v, 0.005f);
}

TEST(PostProcessFormulas, RotationBlurGridJoinsItsRows) {
  std::vector<float> g(358 * 5);
  EngineDD9::PPRotBlur::GridVertices(100, 50, g.data());
  auto at = [&](int i) { return &g[static_cast<size_t>(i) * 5]; };
  // Row 0: 34 vertices, then the two joining ones.
  EXPECT_FLOAT_EQ(at(0)[0], -1.0f);
  EXPECT_FLOAT_EQ(at(0)[4], 1.0f + 0.01f);
  EXPECT_FLOAT_EQ(at(33)[0], 1.0f);
  EXPECT_NEAR(at(33)[1], -0.8f, 1e-6);
  EXPECT_EQ(std::vector<float>(at(34), at(34) + 5), std::vector<float>(at(33), at(33) + 5));
  EXPECT_FLOAT_EQ(at(35)[0], -1.0f);
  EXPECT_FLOAT_EQ(at(35)[3], 0.0f);
  EXPECT_NEAR(at(357)[1], 1.0f, 1e-5);
  EXPECT_NEAR(at(357)[3], 0.005f + 1.0f, 1e-6);
}

Matrix3 TurnAboutUp(float degrees) {
  const float a = degrees * 3.14159265f / 180.0f;
  return Matrix3(Vector3(std::cos(a), 0, -std::sin(a)), Vector3(0, 1, 0), Vector3(std::sin(a), 0, std::cos(a)));
}

float AngleOf(const Matrix3& m) { return std::acos(std::clamp((m(0, 0) + m(1, 1) + m(2, 2) - 1) / 2, -1.0f, 1.0f)); }

TEST_F(PostProcessChainTest, RotationBlurTreatsOneDegreeAsACutAndScalesSlowFrames) {
  ASSERT_TRUE(Start());
  const EngineDD9::PPRotBlur& blur = *engine_->ChainIfAny()->ppRotBlur;
  Matrix3 turn;
  EXPECT_FALSE(blur.TurnToBlur(TurnAboutUp(1.5f), 0.016f, turn));
  ASSERT_TRUE(blur.TurnToBlur(TurnAboutUp(0.9f), 0.016f, turn));
  EXPECT_NEAR(AngleOf(turn), 0.9f * 3.14159265f / 180, 2e-4);
  // At 20 frames per second a turn of 0.9 degrees is blurred as 0.6 (scaled to a 30-Hz frame).
  ASSERT_TRUE(blur.TurnToBlur(TurnAboutUp(0.9f), 0.05f, turn));
  EXPECT_NEAR(AngleOf(turn), 0.6f * 3.14159265f / 180, 2e-4);
}

TEST_F(PostProcessChainTest, DepthOfFieldConstants) {
  ASSERT_TRUE(Start());
  Chain& chain = engine_->Chain();
  chain.frame.dofFocus = 20.0f;
  chain.frame.dofBlur = 0.5f;
  float c0[4], c1[4];
  // Distance mode: focus scale 1.5 and factor 1.25 whatever the zoom.
  chain.ppDistanceDOF->PassConstants(8.0f, c0, c1);
  EXPECT_FLOAT_EQ(c0[2], 1.25f * 1.5f);
  // zoom = p0 / fovLeft x 0.5 = 3 with p0 = 6 fovLeft: focus scale 3, z2 2.5, amount 0.5 x 2.5 x 3.
  chain.ppDOF->PassConstants(6.0f * engine_->GetUIArea().fovLeft, c0, c1);
  EXPECT_FLOAT_EQ(c0[2], 2.0f * 3.0f);
  EXPECT_FLOAT_EQ(c0[0], 3.75f / static_cast<float>(engine_->GetWidth()));
  EXPECT_FLOAT_EQ(c1[0], 1.0f / 20.0f);
}

TEST_F(PostProcessChainTest, BrightnessIsClampedForTheToneMapping) {
  ASSERT_TRUE(Start());
  struct Case {
    float brightness, clamped, ratio;
  } cases[] = {{1.0f, 0.74f, 1.0f}, {0.5f, 0.7f, 0.37f / 0.7f}, {2.0f, 0.85f, 0.74f * std::exp(1.0f) / 0.85f}};
  for (const Case& c : cases) {
    engine_->SetBrightness(c.brightness);
    EXPECT_NEAR(engine_->GetClampedBrightness(), c.clamped, 1e-6) << c.brightness;
    EXPECT_NEAR(engine_->GetBrightnessRatio(), c.ratio, 1e-5) << c.brightness;
  }
  engine_->SetBrightness(1.0f);
}

}  // namespace
}  // namespace engdd9_testing
