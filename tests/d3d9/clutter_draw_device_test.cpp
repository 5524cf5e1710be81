// Ground clutter on the device engine over the recording device: the landscape's clutter jobs
// record their batches into "grass" command buffers, and what the engine replays reaches the
// device as indexed draws, one triangle per instance of the one-triangle clutter model. The
// clutter model is flagged 0x80000 like every clutter model; its level gets a buffer anyway.
// On the GL device the same drawing shows in the scene target's pixels.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engdd9_fixture.hpp"
#include "platform/gpu/gl_device.hpp"
#include "render/scene.hpp"
#include "tests/terrain/clutter_fixture.hpp"

namespace engdd9_testing {
namespace {

// One type on every 1 m cell of the grass: with the mask's first texel column grass and the
// rest rock, land square (0, z) holds 200 instances (x below 10 m) and the others none.
const char* const kDenseClutter = R"(
class CfgSurfaces { class GrassSurf { files = "grass_*"; character = "AllChar"; }; class RockSurf { files = "rock_*"; }; };
class CfgSurfaceCharacters { class AllChar { probability[] = {1}; names[] = {"Dense"}; }; };
class CfgWorlds { class DefaultWorld { clutterGrid = 1; clutterDist = 40;
  class Clutter { class Dense { model = "clutter\dense.t3d"; scaleMin = 1; scaleMax = 1; }; };
  class Rain { raindrop = "clutter\drop.t3d"; }; }; };
)";

// The terrain's clutter world, set up and torn down by the engine fixture around the engine.
class DenseWorld : public clutter_test::ClutterWorld {
public:
  void TestBody() override {}
  void Begin() { SetUp(); }
  void End() { TearDown(); }
  void Make(Engine* engine) {
    dense_ = clutter_test::ClutterModel("clutter\\dense.t3d", 1.0f);
    UseConfig(kDenseClutter);
    MakeWorld(engine, 1);
  }
  Landscape& Land() { return *land_; }
  LODShape& Model() { return *dense_; }
  test_support::RecordingFrameFunctions& Messages() { return log_; }

private:
  Ref<LODShapeWithShadow> dense_;
};

class ClutterOnTheDevice : public EngineDD9Test {
protected:
  void SetUp() override {
    EngineDD9Test::SetUp();
    world_.Begin();
  }
  void TearDown() override {
    world_.End();
    EngineDD9Test::TearDown();
  }
  DenseWorld world_;
};

// The triangles of the indexed draws in a trace ("DrawIndexedPrimitive(type, base, min, count,
// start, triangles)").
int DrawnTriangles(const std::vector<std::string>& calls) {
  int total = 0;
  for (const std::string& call : calls) {
    if (call.rfind("DrawIndexedPrimitive(", 0) != 0) continue;
    const size_t last = call.rfind(", ");
    total += std::stoi(call.substr(last + 2));
  }
  return total;
}

// The instance constants of a trace: for every upload of whole instance records (5 registers
// each from c46: three transform rows, the colour, the light factor) the light factors.
std::vector<float> InstanceLightFactors(const std::vector<std::string>& calls) {
  std::vector<float> lights;
  const std::string head = "SetVertexShaderConstantF(46, ";
  for (const std::string& call : calls) {
    if (call.rfind(head, 0) != 0) continue;
    const int registers = std::stoi(call.substr(head.size()));
    if (registers % 5 != 0) continue;
    std::vector<float> values;
    for (size_t at = call.find('[') + 1; at < call.size() && call[at] != ']';) {
      size_t used = 0;
      values.push_back(std::stof(call.substr(at), &used));
      at += used;
      while (at < call.size() && (call[at] == ',' || call[at] == ' ')) ++at;
    }
    if (values.size() != size_t(registers) * 4) continue;
    for (int k = 0; k < registers / 5; ++k) {
      const float* light = &values[size_t(k * 5 + 4) * 4];
      if (light[0] != light[1] || light[0] != light[2] || light[0] != light[3]) continue;
      lights.push_back(light[0]);
    }
  }
  return lights;
}

// Clutter in the landscape's shadow: every instance's light value is 0.375.
class ShadedClutterServices : public clutter_test::TestClutterServices {
public:
  float LandShadowAt(const Scene&, const Vector3&) const override { return 0.375f; }
};

TEST_F(ClutterOnTheDevice, TwoHundredInstancesInBatchesOf128And72ReachTheDevice) {
  ASSERT_TRUE(Start());
  TheEngine = engine_.get();
  world_.Make(engine_.get());
  ShadedClutterServices scene;
  scene.camera = Vector3(5.0f, 1.7f, 10.0f);
  Landscape& land = world_.Land();
  land.PrepareClutter(scene.View());
  ASSERT_TRUE(land.GetClutterCache().ready);

  // The first frame makes the level's buffer on the main thread before the jobs run; a buffer
  // still being filled draws nothing, so the frames go on until the fill has completed.
  int triangles = 0;
  std::vector<std::string> draws, constants;
  for (int frame = 0; frame < 4 && triangles == 0; ++frame) {
    scene.batches.clear();
    const size_t from = CallCount();
    land.DrawClutter(scene.View(), 1000.0f);
    draws = Trace(from, {"DrawIndexedPrimitive"});
    constants = Trace(from, {"SetVertexShaderConstantF(46, "});
    triangles = DrawnTriangles(draws);
    engine_->ProcessRefreshQueue();
  }
  const Shape* level = world_.Model().GetLevelLocked(0);
  ASSERT_NE(level, nullptr);
  // Flagged for the processor path like every clutter model, the level has its buffer all the same.
  EXPECT_NE(level->Special() & 0x80000, 0);
  EXPECT_NE(EngineDD9::LevelBuffer(*level), nullptr);
  ASSERT_GE(scene.batches.size(), 2u);
  EXPECT_EQ(scene.batches[0].count, 128);
  EXPECT_EQ(scene.batches[1].count, 72);
  EXPECT_GE(scene.batches[0].context, 0) << "the batches are recorded into a job's command buffer";
  // Every instance recorded (job 0's 200 and those of the land squares behind it) reached the
  // device: one triangle each.
  int recorded = 0;
  for (const auto& batch : scene.batches) recorded += batch.count;
  EXPECT_GE(recorded, 200);
  EXPECT_EQ(triangles, recorded);
  // The level may be drawn instanced: its buffer holds several copies and one draw covers a
  // whole batch of instances, each with its own light value.
  ASSERT_GT(EngineDD9::LevelBuffer(*level)->Instances(), 1);
  EXPECT_LT(draws.size(), size_t(recorded) / 4);
  const std::vector<float> lights = InstanceLightFactors(constants);
  EXPECT_EQ(lights.size(), size_t(recorded));
  for (float light : lights) EXPECT_EQ(light, 0.375f);
}

// The same on the GL device: the grass in front of the scene camera changes the pixels of the
// scene target, filled with magenta before (no clutter colour is magenta).
class GLHost : public TestHost {
public:
  GLDirect3D* gl = nullptr;
  Direct3D* CreateDirect3D() override {
    gl->AddRef();
    return gl;
  }
};

class ClutterOnGL : public ClutterOnTheDevice {
protected:
  void SetUp() override {
    ClutterOnTheDevice::SetUp();
    gl_ = ComRef<GLDirect3D>::Adopt(CreateGLDirect3D());
    glHost_.gl = gl_.Get();
    glHost_.screenshotFolder = host_.screenshotFolder;
    SetEngineDD9Host(&glHost_);
  }
  void TearDown() override {
    world_.End();
    engine_.reset();
    EngineDD9Test::TearDown();
    gl_.Reset();
  }
  // The pixels of the scene target that are not the magenta fill (marked in `mask` when
  // given), and all its pixels.
  int ChangedPixels(int* total, std::vector<bool>* mask = nullptr) {
    Surface* surface = engine_->SceneSurface();
    SurfaceDesc desc;
    EXPECT_EQ(surface->GetDesc(&desc), D3D_OK);
    Device* d = engine_->GetDevice();
    ComRef<Surface> sys;
    EXPECT_EQ(d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, sys.Out(), nullptr),
              D3D_OK);
    EXPECT_EQ(d->GetRenderTargetData(surface, sys.Get()), D3D_OK);
    LockedRect locked;
    if (!sys || sys->LockRect(&locked, nullptr, 0) != D3D_OK) return -1;
    const int bytes = desc.Format == D3DFMT_A16B16G16R16F ? 8 : desc.Format == D3DFMT_A32B32G32R32F ? 16 : 4;
    std::vector<uint8_t> magenta(static_cast<size_t>(bytes));
    const uint8_t* first = static_cast<const uint8_t*>(locked.pBits);
    *total = int(desc.Width * desc.Height);
    std::memcpy(magenta.data(), first, magenta.size());  // the top-left pixel: sky, the fill
    int changed = 0;
    if (mask) mask->assign(size_t(*total), false);
    for (uint32_t y = 0; y < desc.Height; ++y)
      for (uint32_t x = 0; x < desc.Width; ++x) {
        const uint8_t* p = first + y * uint32_t(locked.Pitch) + x * uint32_t(bytes);
        if (std::memcmp(p, magenta.data(), magenta.size()) == 0) continue;
        ++changed;
        if (mask) (*mask)[y * desc.Width + x] = true;
      }
    sys->UnlockRect();
    return changed;
  }
  void FillMagenta() {
    Device* d = engine_->GetDevice();
    const int w = engine_->GetWidth(), h = engine_->GetHeight();
    ComRef<platform::gpu::Texture> sys, tex;
    ASSERT_EQ(d->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, sys.Out(), nullptr), D3D_OK);
    ASSERT_EQ(d->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, tex.Out(), nullptr), D3D_OK);
    LockedRect locked;
    ASSERT_EQ(sys->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t v = 0xFFFF00FFu;
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &v, 4);
      }
    sys->UnlockRect(0);
    ASSERT_EQ(d->UpdateTexture(sys.Get(), tex.Get()), D3D_OK);
    ComRef<Surface> s;
    ASSERT_EQ(tex->GetSurfaceLevel(0, s.Out()), D3D_OK);
    ASSERT_EQ(d->StretchRect(s.Get(), nullptr, engine_->SceneSurface(), nullptr, D3DTEXF_POINT), D3D_OK);
  }
  ComRef<GLDirect3D> gl_;
  GLHost glHost_;
};

TEST_F(ClutterOnGL, TheGrassInFrontOfTheCameraReachesThePixels) {
  ASSERT_TRUE(Start(true, 64, 48));
  TheEngine = engine_.get();
  world_.Make(engine_.get());
  Scene view(engine_.get());
  Scene* previousScene = TheScene;
  TheScene = &view;
  // Low over the grass of land square (0, 0), looking along it.
  const Vector3 eye(5.0f, 0.6f, -1.0f);
  Camera& camera = *view.GetCamera();
  camera.SetTransform(Matrix4P(M3Identity, eye));
  camera.SetPerspective(0.5f, 1000, 0.7f, 0.4f, 100, 70, 1000);
  camera.UpdateProjection(engine_.get());
  clutter_test::TestClutterServices scene;
  scene.camera = eye;
  Landscape& land = world_.Land();
  land.PrepareClutter(scene.View());
  ASSERT_TRUE(land.GetClutterCache().ready);

  // Frames until the level's buffer is filled and the grass shows.
  auto draw = [&](std::vector<bool>* mask) {
    int changed = 0, total = 0;
    for (int frame = 0; frame < 4 && changed <= 0; ++frame) {
      EXPECT_TRUE(engine_->BeginFrame(false, 0.0f));
      engine_->BeginScene(false);
      FillMagenta();
      land.DrawClutter(scene.View(), 1000.0f);
      changed = ChangedPixels(&total, mask);
      engine_->EndScene(false);
      engine_->FinishFrame(0.0f, false, RStringCT());
      engine_->PresentFrame(true);
    }
    // A good part of the picture below the horizon is grass.
    EXPECT_GT(changed, total / 5);
    return total;
  };
  Shape* level = world_.Model().GetLevelLocked(0);
  ASSERT_NE(level, nullptr);
  std::vector<bool> batched, single;
  const int total = draw(&batched);
  ASSERT_NE(EngineDD9::LevelBuffer(*level), nullptr);
  EXPECT_GT(EngineDD9::LevelBuffer(*level)->Instances(), 1) << "drawn in instanced batches";
  // The same grass drawn one instance at a time covers the same pixels: the instanced draw
  // places every instance where its own transform says.
  level->ReleaseVertexBuffer();
  level->SetCanBeInstanced(false);
  draw(&single);
  ASSERT_NE(EngineDD9::LevelBuffer(*level), nullptr);
  EXPECT_EQ(EngineDD9::LevelBuffer(*level)->Instances(), 1);
  TheScene = previousScene;
  ASSERT_EQ(batched.size(), single.size());
  int differing = 0;
  for (size_t i = 0; i < batched.size(); ++i) differing += batched[i] != single[i] ? 1 : 0;
  EXPECT_LE(differing, total / 100) << "of " << total << " pixels";
}

}  // namespace
}  // namespace engdd9_testing
