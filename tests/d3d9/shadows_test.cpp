// Shadows on the recording device: the technique the device's depth formats allow, the map's
// size by quality, its release and failed creation, the texel snapping and the depth-bias
// factors; the rain's formulas and layers; and the effects' draws recorded while the main
// context records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "d3d9/post_process_effects.hpp"
#include "engdd9_fixture.hpp"

namespace engdd9_testing {
namespace {

using Shadows = EngineDD9Test;

TEST_F(Shadows, TheTechniqueFollowsTheDepthTexturesAndEachMakesItsMap) {
  struct Case {
    std::vector<FormatId> removed;
    int technique;
    bool depthTexture;  // the map the shaders read is the depth texture
  } cases[] = {{{}, 2, true}, {{FOURCC_INTZ}, 4, true}, {{FOURCC_INTZ, FOURCC_DF24}, 0, false}};
  for (const Case& c : cases) {
    RecordingConfig config = DefaultRecordingConfig();
    std::erase_if(config.formats, [&](const FormatSupport& s) {
      return std::find(c.removed.begin(), c.removed.end(), s.format) != c.removed.end();
    });
    Configure(config);
    ASSERT_TRUE(Start());
    EXPECT_EQ(engine_->ShadowTechnique(), c.technique);
    EXPECT_TRUE(engine_->HasShadowBuffer());
    EXPECT_FALSE(engine_->ShadowBuffersEnabled());
    engine_->SetShadowQuality(1);
    EXPECT_FALSE(engine_->ShadowBuffersEnabled());  // applied by the commit
    engine_->Commit();
    ASSERT_TRUE(engine_->ShadowBuffersEnabled()) << c.technique;
    EXPECT_EQ(engine_->ShadowDepthTexture() != nullptr, c.depthTexture) << c.technique;
    // Technique 0 keeps its map in a colour texture.
    if (!c.depthTexture) {
      EXPECT_NE(engine_->ShadowColorTexture(), nullptr);
    }
    engine_.reset();
  }
}

TEST_F(Shadows, QualitySetsTheMapSizeAndZeroReleasesIt) {
  RecordingConfig config = DefaultRecordingConfig();
  config.caps.MaxTextureWidth = config.caps.MaxTextureHeight = 4096;
  Configure(config);
  ASSERT_TRUE(Start());
  const uint32_t before = d3d_->LiveDefaultPoolResources();
  for (const auto& [quality, size] : {std::pair{2, 2048}, std::pair{1, 1024}, std::pair{3, 2048}}) {
    engine_->SetShadowQuality(quality);
    engine_->Commit();
    EXPECT_EQ(engine_->ShadowMapSize(), size) << quality;
  }
  engine_->SetShadowQuality(0);
  engine_->Commit();
  EXPECT_FALSE(engine_->ShadowBuffersEnabled());
  EXPECT_EQ(engine_->ShadowMapSize(), 0);
  EXPECT_EQ(d3d_->LiveDefaultPoolResources(), before);
  // A reset keeps the map of the quality in force.
  engine_->SetShadowQuality(1);
  engine_->Commit();
  ASSERT_TRUE(engine_->Reset());
  EXPECT_TRUE(engine_->ShadowBuffersEnabled());
  EXPECT_EQ(engine_->ShadowMapSize(), 1024);
}

TEST_F(Shadows, AFailedMapCreationLeavesNoMapAndIsReported) {
  ASSERT_TRUE(Start());
  const uint32_t before = d3d_->LiveDefaultPoolResources();
  d3d_->InjectFailure("CreateTexture", E_OUTOFMEMORY, 100);
  engine_->SetShadowQuality(1);
  engine_->Commit();
  EXPECT_FALSE(engine_->ShadowBuffersEnabled());
  EXPECT_FALSE(engine_->HasShadowDepthSurface());
  EXPECT_EQ(d3d_->LiveDefaultPoolResources(), before);
  EXPECT_TRUE(messages_.AnyContains("Shadow map")) << "reported in the report file";
  // The pass does nothing without a map.
  engine_->BeginShadowBuffer(0.0f, 0, 50.0f);
  EXPECT_EQ(engine_->RenderMode(), 0);
}

TEST(ShadowFormulas, SnappingKeepsPointsWithinATexelAndDepthBiasFactors) {
  const Vector3 origin(0.25f, 0.0f, -0.5f);
  const float t = 0.5f;
  const Vector3 a = EngineDD9::SnapToTexels(Vector3(10.0f, 3.0f, 7.0f), t, origin);
  // Moves of less than half a texel from a snapped point keep it; a whole texel moves it by one.
  for (float d : {0.1f, -0.2f, 0.24f}) {
    const Vector3 b = EngineDD9::SnapToTexels(a + Vector3(d, d, -d), t, origin);
    EXPECT_EQ(b, a) << d;
  }
  const Vector3 c = EngineDD9::SnapToTexels(a + Vector3(t, 0, 0), t, origin);
  EXPECT_FLOAT_EQ(c.x - a.x, t);
  // The slice sphere's centre never lies beyond the slice's end.
  float m, r;
  EngineDD9::SliceSphere(0.1f, 1.0f, 0.75f, 50.0f, &m, &r);
  EXPECT_LE(m, 50.0f);
  EXPECT_GE(r, 50.0f * 1.25f - 1e-3f);
}

TEST_F(Shadows, DepthBiasFactorsAndTheShadowExtrusion) {
  ASSERT_TRUE(Start());
  engine_->SetDepthBias(-1, 100);
  float scale = 0, offset = 0;
  engine_->GetDepthBiasFactors(-1, scale, offset);
  EXPECT_FLOAT_EQ(scale, 0.99999f);
  EXPECT_FLOAT_EQ(offset, -0.00002f);
  const size_t from = CallCount();
  engine_->SetShadowExtrusion(-1, 12.5f);
  const std::vector<std::string> calls = Trace(from, {"SetVertexShaderConstantF"});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("SetVertexShaderConstantF(34, ", 0), 0u);
}

TEST_F(Shadows, DrawsReadTheMaskOnlyOnceThisFramesPassWroteIt) {
  ASSERT_TRUE(Start());
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
    engine_->BeginScene(false);
    Surface* scene = engine_->CurrentSurface();
    // A mask of an earlier frame (or none yet) is not read: no screen-space shadows.
    engine_->SetShadowReceiving(-1, true);
    EXPECT_EQ(engine_->Context(-1).screenSpaceShadows, 0) << frame;
    // The volumes' marks into the mask inside the open scene pass: the scene target stays bound.
    engine_->SwitchToShadowTarget();
    engine_->SwitchToMainTarget();
    engine_->ApplyStencilShadows();
    EXPECT_EQ(engine_->CurrentSurface(), scene);
    engine_->SetShadowReceiving(-1, true);
    EXPECT_EQ(engine_->Context(-1).screenSpaceShadows, 1) << frame;
    engine_->SetShadowReceiving(-1, false);
    EXPECT_EQ(engine_->Context(-1).screenSpaceShadows, 0) << frame;
    engine_->EndScene(false);
    engine_->FinishFrame(0.0f, false, RStringCT());
    engine_->PresentFrame(true);
  }
}

// The depth step records the near objects for reuse before the cascades write this frame's
// mask; their copies replay in the colour pass, after the mask pass. The stretch is recorded
// receiving shadows as the colour pass draws them (without threads the colour pass draws them
// anew once the mask is written); drawn at once, before the mask pass, nothing reads the mask.
TEST_F(Shadows, AStretchRecordedBeforeTheMaskPassReceivesTheShadowsOfItsColourPass) {
  const struct {
    int setting;
    bool cascadesComing;
    int recorded;  // the main context's screen-space shadows while the stretch records
  } cases[] = {{2, true, 1}, {1, true, 1}, {2, false, 0}, {0, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting << " " << c.cascadesComing);
    host_.microJobs = c.setting != 0;
    host_.threadedRendering = c.setting;
    ASSERT_TRUE(Start());
    engine_->SetShadowQuality(1);
    engine_->Commit();
    ASSERT_TRUE(engine_->ShadowBuffersEnabled());
    ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
    engine_->BeginScene(false);
    // The scene's passes record from here on (with threads).
    engine_->StartCommandBuffers(0, 0);
    engine_->EndCommandBuffers();
    if (c.cascadesComing) engine_->PrepareShadowCascade(1.0f, 0, 50.0f);
    engine_->SetShadowReceiving(-1, true);
    EXPECT_EQ(engine_->Context(-1).screenSpaceShadows, 0);
    EngineDD9::CommandBufferRange range;
    ASSERT_TRUE(engine_->BeginCommandBufferFor(range, 0));
    EXPECT_EQ(engine_->Context(-1).screenSpaceShadows, c.recorded);
    engine_->EndCommandBufferFor(range);
    EXPECT_EQ(engine_->Context(-1).screenSpaceShadows, 0);
    engine_->SetShadowReceiving(-1, false);
    engine_->EndScene(false);
    engine_->FinishFrame(0.0f, false, RStringCT());
    engine_->PresentFrame(true);
    engine_.reset();
  }
}

// ---- Rain

TEST(RainFormulas, DensityLightCoverAndLayers) {
  using Rain = EngineDD9::PPRain3D;
  EXPECT_FLOAT_EQ(Rain::DensityOf(0.05f), 0.0f);
  EXPECT_FLOAT_EQ(Rain::DensityOf(1.0f), 0.32f);
  // Without night vision the light never drops below 0.2; with it the factor stands.
  EXPECT_FLOAT_EQ(Rain::LightFactor(0.0f, 0.0f, 1.0f, false), 0.2f);
  EXPECT_FLOAT_EQ(Rain::LightFactor(0.0f, 0.0f, 1.0f, true), 0.0f);
  EXPECT_FLOAT_EQ(Rain::LightFactor(2.0f, 1.0f, 0.01f, true), 0.03f);
  EXPECT_FLOAT_EQ(Rain::LightFactor(200.0f, 0.0f, 1.0f, false), 1.0f);
  // The cover follows with a time constant of 0.1 s.
  EXPECT_FLOAT_EQ(Rain::NextCover(0.0f, 10.0f, 0.02f), 2.0f);
  float cover = 0.0f;
  for (int i = 0; i < 100; ++i) cover = Rain::NextCover(cover, 25.0f, 0.05f);
  EXPECT_NEAR(cover, 25.0f, 1e-3f);
  // Three layers of the box's four sides, 24 vertices each, weights 1, 0.5, 0.
  Rain::RainVertex v[Rain::kLayerVertices];
  Rain::LayerVertices(v);
  for (int k = 0; k < 3; ++k) {
    float tMin = 1e9f, tMax = -1e9f;
    for (int i = 24 * k; i < 24 * (k + 1); ++i) {
      EXPECT_FLOAT_EQ(v[i].weight, 1.0f - 0.5f * float(k));
      EXPECT_FLOAT_EQ(std::max(std::fabs(v[i].x), std::fabs(v[i].z)), 1.0f);
      EXPECT_FLOAT_EQ(std::fabs(v[i].s), 1.0f);
      tMin = std::min(tMin, v[i].t);
      tMax = std::max(tMax, v[i].t);
    }
    EXPECT_FLOAT_EQ(tMin, 0.25f * float(k) - 1.0f);
    EXPECT_FLOAT_EQ(tMax, 0.25f * float(k) + 1.0f);
  }
}

TEST_F(Shadows, TheRainIsBuiltFifthAndTakesItsDensityAndTexture) {
  ASSERT_TRUE(Start());
  EngineDD9::PostProcessChain& chain = engine_->Chain();
  ASSERT_TRUE(chain.ppRain3D);
  EXPECT_EQ(chain.ppRain3D->GetQualityMask(), 1);
  EXPECT_EQ(chain.ppRain3D->priority, 500);
  // A reset builds the rain again with the chain. The old effect is held alive here (its device
  // objects freed, as the reset needs), so that its address cannot be handed to the new one.
  Ref<EngineDD9::PPRain3D> before = chain.ppRain3D;
  before->ReleaseDeviceResources();
  ASSERT_TRUE(engine_->Reset());
  ASSERT_TRUE(chain.ppRain3D);
  EXPECT_NE(chain.ppRain3D.GetRef(), before.GetRef());
  before.Free();
  engine_->SetRainDensity(1.0f);
  EXPECT_FLOAT_EQ(chain.ppRain3D->density, 0.32f);
  // Without a texture the update leaves it hidden, and nothing is drawn.
  ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
  engine_->BeginScene(false);
  const size_t from = CallCount();
  uint32_t flags = 0;
  engine_->End3D(0.02f, &flags);
  EXPECT_FALSE(chain.ppRain3D->visible);
  EXPECT_TRUE(Trace(from, {"DrawPrimitive(4,"}).empty());
  engine_->EndScene(false);
  engine_->FinishFrame(0.0f, false, RStringCT());
  EXPECT_TRUE(chain.ppRain3D->Reset());
  EXPECT_EQ(chain.ppRain3D->density, 0.0f);
}

// ---- Recording

TEST_F(Shadows, EffectDrawsAreRecordedWhileTheMainContextRecords) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
  DrawContext& main = engine_->Context(-1);
  const int before = main.commandBuffer.Size();
  engine_->SetRecordingMode(1);
  const size_t from = CallCount();
  engine_->Chain().ppSSSMStencil->Do(true);
  engine_->SetRecordingMode(0);
  // No device call of the pass: its clear, targets, states and draw are in the buffer.
  EXPECT_TRUE(Trace(from, {"Clear", "DrawPrimitive", "SetRenderTarget", "SetStreamSource", "BeginScene"}).empty());
  EXPECT_GT(main.commandBuffer.Size(), before);
  // Replayed, the buffer makes the pass's device calls.
  const size_t replayed = CallCount();
  engine_->ReplayCommands(main.commandBuffer, nullptr, -1);
  const std::vector<std::string> calls = Trace(replayed, {"Clear", "DrawPrimitive", "SetRenderTarget"});
  EXPECT_NE(std::find(calls.begin(), calls.end(), "Clear(0, 1, 0x00ff0000, 0, 0)"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawPrimitive(5, 0, 2)"), calls.end());
  EXPECT_GE(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.rfind("SetRenderTarget(0, ", 0) == 0; }),
            2);
  main.commandBuffer.Clear();
  engine_->FinishFrame(0.0f, false, RStringCT());
}

}  // namespace
}  // namespace engdd9_testing
