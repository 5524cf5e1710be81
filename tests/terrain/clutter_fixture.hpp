#pragma once

// A small world for the ground-clutter tests: a 4 x 4 landscape of 20 m land squares split in
// 10 m terrain squares, flat at height 0, one terrain material of two layers (layer 0 grass with
// two clutter types, layer 1 rock without clutter) whose 8 x 8 layer mask and colour map are
// handed to the landscape by a test reader as ARGB8888 bytes (B, G, R, A per texel), and the
// clutter models in the shape bank. Also an independent model of the placement hashes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "render/scene.hpp"
#include "render/surface_match.hpp"
#include "render_base/camera.hpp"
#include "render_base/texture.hpp"
#include "terrain/clutter.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_scene_services.hpp"
#include "tests/terrain/weather_fixture.hpp"

namespace clutter_test {

// ---- The placement hashes as the format describes them, apart from the library's.
inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFF)); }
inline float ModelRandom(int32_t x) {
  x = Wrap(static_cast<int64_t>(x ^ 61) ^ (x >> 16));
  x = Wrap(static_cast<int64_t>(x) * 9);
  x ^= x >> 4;
  x = Wrap(static_cast<int64_t>(x) * 0x27D4EB2D);
  x ^= x >> 15;
  return static_cast<float>(x & 0x7FFF) / 32767.0f;
}
inline int32_t ModelMix(int32_t a, int32_t b, int32_t c) {
  auto sub = [](int32_t p, int32_t q, int32_t r) { return Wrap(static_cast<int64_t>(p) - q - r); };
  auto shl = [](int32_t v, int s) { return Wrap(static_cast<int64_t>(static_cast<uint32_t>(v)) << s); };
  a = sub(a, b, c) ^ (b >> 13);
  c = sub(c, a, b) ^ shl(a, 8);
  b = sub(b, a, c) ^ (c >> 13);
  a = sub(a, b, c) ^ (b >> 12);
  c = sub(c, a, b) ^ shl(a, 16);
  b = sub(b, a, c) ^ (c >> 5);
  a = sub(a, b, c) ^ (b >> 3);
  c = sub(c, a, b) ^ shl(a, 10);
  return sub(b, a, c) ^ (c >> 15);
}
inline int ModelCellKey(int x, int z) {
  int key = 0;
  for (int bit = 0; bit < 6; bit++) key = key << 2 | ((x >> bit) & 1) << 1 | ((z >> bit) & 1);
  return key;
}

// ---- Models
// A bank model of one square level `height` high (box from (-r, 0, -r) to (r, height, r)),
// with the given level count, face count per level and average alpha.
inline Ref<LODShapeWithShadow> ClutterModel(const char* name, float height, int levels = 1, float r = 0.25f,
                                            uint8_t alpha = 0xFF) {
  Ref<LODShapeWithShadow> model = ShapeBank::Global().New(name, 0);
  if (model->NLevels() == 0) {
    for (int l = 0; l < levels; l++) {
      Ref<Shape> level = new Shape;
      level->AddVertex(Vector3(-r, 0, -r), Vector3(0, 1, 0), 0, 0, 0);
      level->AddVertex(Vector3(r, 0, -r), Vector3(0, 1, 0), 0, 0, 0);
      level->AddVertex(Vector3(0, height, r), Vector3(0, 1, 0), 0, 0, 0);
      ShapeSection section;
      level->Faces().Add({0, 1, 2});
      section.end = level->Faces().Bytes();
      level->Sections().Add(section);
      level->SetColors(static_cast<uint32_t>(alpha) << 24 | 0x808080u, 0xFF808080u);
      model->AddShape(level.GetRef(), static_cast<float>(l));
    }
    model->SetBox(Vector3(-r, 0, -r), Vector3(r, height, r));
    model->SetBoundingSphere(std::sqrt(r * r + height * height));
  }
  return model;
}

// ---- Textures read by the test reader
struct TestTexels {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
};
inline std::map<const Texture*, TestTexels>& TestTextures() {
  static std::map<const Texture*, TestTexels> textures;
  return textures;
}
inline bool TestReader(Texture& texture, DecodedTexture& out) {
  auto it = TestTextures().find(&texture);
  if (it == TestTextures().end()) return false;
  std::vector<uint8_t> bytes;
  for (uint32_t c : it->second.argb) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
    bytes.push_back(static_cast<uint8_t>(c >> 16));
    bytes.push_back(static_cast<uint8_t>(c >> 24));
  }
  return out.Assign(bytes.data(), bytes.size(), it->second.width, it->second.height, it->second.width * 4,
                    PixelFormat::ARGB8888);
}

inline const char* kClutterWorld = R"(
class CfgSurfaces {
  class GrassSurf { files = "grass_*"; character = "GrassChar"; };
  class RockSurf { files = "rock_*"; };
  class SparseSurf { files = "sparse_*"; character = "SparseChar"; };
};
class CfgSurfaceCharacters {
  class GrassChar { probability[] = {0.6, 0.3}; names[] = {"Tuft", "Stone"}; };
  class SparseChar { probability[] = {0.5, 0.2}; names[] = {"Tuft", "Missing"}; };
};
class CfgWorlds {
  class DefaultWorld {
    clutterGrid = 2; clutterDist = 40; noDetailDist = 30; fullDetailDist = 10;
    class Clutter {
      class Tuft { model = "clutter\tuft.t3d"; affectedByWind = 0.5; scaleMin = 0.8; scaleMax = 1.2; };
      class Stone { model = "clutter\stone.t3d"; scaleMin = 1; scaleMax = 1; surfaceColor[] = {0.5, 0.5, 0.5, 1}; };
      class Tall { model = "clutter\tall.t3d"; affectedByWind = 1; scaleMin = 1; scaleMax = 1; };
      class Empty { model = ""; };
      class Short { model = "clutter\stone.t3d"; affectedByWind = 0.5; scaleMin = 1; scaleMax = 1; };
    };
    class Rain { raindrop = "clutter\drop.t3d"; };
  };
};
)";

// A landscape whose rain the test sets.
class RainyLandscape : public Landscape {
public:
  RainyLandscape(Engine* engine) : Landscape(engine, nullptr) {}
  float GetRainDensity() const override { return rain; }
  float rain = 0.0f;
};

class ClutterWorld : public weather_test::ConfigTest {
protected:
  void SetUp() override {
    previousReader_ = SetClutterTextureReader(&TestReader);
    tuft_ = ClutterModel("clutter\\tuft.t3d", 1.0f, 4);
    stone_ = ClutterModel("clutter\\stone.t3d", 0.2f);
    tall_ = ClutterModel("clutter\\tall.t3d", 2.0f);
    drop_ = ClutterModel("clutter\\drop.t3d", 0.1f);
    UseConfig(kClutterWorld);
  }
  void TearDown() override {
    land_.reset();
    TheEngine = previousEngine_;
    TestTextures().clear();
    SetClutterTextureReader(previousReader_);
    tuft_ = stone_ = tall_ = drop_ = Ref<LODShapeWithShadow>();
    ShapeBank::Global().ReleaseAll();
    ConfigTest::TearDown();
  }

  // The landscape with the terrain material on every land square. `rockColumn`: mask texels
  // of that column and beyond choose layer 1 (rock).
  void MakeWorld(Engine* engine = nullptr, int rockColumn = 8, const char* grassName = "grass_a.taa") {
    land_.reset();
    // The landscape's engine is the program's engine, as in the game: the proxies' instanced
    // drawing goes to the global one.
    if (engine) TheEngine = engine;
    land_ = std::make_unique<RainyLandscape>(engine);
    land_->SetWorldLink(&link_);
    ASSERT_TRUE(land_->Init(4, 4, 8, 8, 20.0f));
    land_->ResetAfterInit();
    for (int z = 0; z < 8; z++)
      for (int x = 0; x < 8; x++) land_->SetHeight(x, z, 0.0f);
    material_ = new TexMaterial("terrain_test");
    material_->SetPixelShaderID(PSTerrainX);
    material_->SetVertexShaderID(VSTerrain);
    colour_ = new Texture("colour_map");
    mask_ = new Texture("layer_mask");
    grass_ = new Texture(grassName);
    rock_ = new Texture("rock_a.taa");
    grass_->SetSurfaceInfo(SurfaceFor(grassName));
    rock_->SetSurfaceInfo(SurfaceFor("rock_a.taa"));
    material_->SetStageTexture(0, colour_.GetRef());
    material_->SetStageTexture(1, mask_.GetRef());
    material_->SetStageTexture(3, grass_.GetRef());
    material_->SetStageTexture(4, grass_.GetRef());
    material_->SetStageTexture(5, rock_.GetRef());
    material_->SetStageTexture(6, rock_.GetRef());
    material_->SetLastStage(6);
    material_->SetNTexGens(2);
    // World (x, 0, z) to mask (x / 80, z / 80).
    TexGenInfo& gen = material_->TexGenRef(1);
    gen.uvSource = UVWorldPos;
    Matrix3 m;
    m.SetAside(Vector3(1.0f / 80.0f, 0, 0));
    m.SetUp(Vector3(0, 0, 0));
    m.SetDirection(Vector3(0, 1.0f / 80.0f, 0));
    gen.uvTransform = Matrix4P(m, Vector3(0, 0, 0));
    material_->CompactTerrainStages();
    TestTexels maskTexels{8, 8, {}}, colourTexels{8, 8, {}};
    for (int v = 0; v < 8; v++) {
      for (int u = 0; u < 8; u++) {
        maskTexels.argb.push_back(u >= rockColumn ? 0xFFFF0000u : 0xFF000000u);
        colourTexels.argb.push_back(0xFF808080u);
      }
    }
    TestTextures()[mask_.GetRef()] = maskTexels;
    TestTextures()[colour_.GetRef()] = colourTexels;
    land_->SetLandMaterialObject(0, material_.GetRef());
    for (int z = 0; z < 4; z++)
      for (int x = 0; x < 4; x++) land_->SetSquareMaterial(x, z, 0);
    land_->BindSurfaceClutter();
  }

  // The surface of a texture name, read from CfgSurfaces of the fixture.
  Ref<SurfaceInfo> SurfaceFor(const std::string& name) {
    const std::string cls = name.rfind("grass", 0) == 0 ? "#GrassSurf" : name.rfind("sparse", 0) == 0 ? "#SparseSurf" : "#RockSurf";
    Ref<SurfaceInfo>& s = surfaces_[cls];
    if (s.IsNull()) s = CreateSurfaceInfo(cls.c_str());
    return s;
  }

  GroundClutterPosMap* GrassMap() const {
    auto* maps = dynamic_cast<GroundClutterPosMaps*>(material_->GetCustomData());
    return maps ? maps->layers[0].GetRef() : nullptr;
  }

  ClutterTextureReader previousReader_ = nullptr;
  Engine* previousEngine_ = TheEngine;
  Ref<LODShapeWithShadow> tuft_, stone_, tall_, drop_;
  std::unique_ptr<RainyLandscape> land_;
  Ref<TexMaterial> material_;
  Ref<Texture> colour_, mask_, grass_, rock_;
  std::map<std::string, Ref<SurfaceInfo>> surfaces_;
};

// Scene services for the clutter, installed while the object lives (the ones before are put
// back after): a camera that the test places, everything in view, a fixed time. View() takes
// the placement over into the camera and gives the scene to hand to the landscape.
class TestClutterServices : public LandscapeSceneServices {
public:
  TestClutterServices() : before_(&GLandscapeSceneServices()) { SetLandscapeSceneServices(this); }
  ~TestClutterServices() override { SetLandscapeSceneServices(before_); }
  TestClutterServices(const TestClutterServices&) = delete;
  TestClutterServices& operator=(const TestClutterServices&) = delete;

  Scene& View() {
    camera_.SetPosition(camera);
    Matrix3 orientation;
    orientation.SetDirectionAndUp(direction, Vector3(0.0f, 1.0f, 0.0f));
    camera_.SetOrientation(orientation);
    camera_.SetSpeed(speed);
    return frame_;
  }

  Camera* GetCamera(const Scene&) const override { return &camera_; }
  void ProjectionValues(const Scene&, float& p, float& q) const override { p = q = 1.0f; }
  int SphereClip(const Scene&, const Vector3&, float) const override { return 0; }
  float TerrainGrid(const Scene&) const override { return terrainGrid; }
  float SceneComplexity(const Scene&) const override { return complexity; }
  int32_t TickCount(const Scene&) const override { return time; }
  void CollectBendingEntities(const Scene&, AutoArray<Entity*>& out) const override {
    for (Entity* e : benders) out.Add(e);
  }
  float BendRadius(const Scene&, Entity* entity, float distance, Vector3& centre) const override {
    centre = bendCentre;
    return bendRadius;
  }
  void ClutterPush(const Scene&, Entity* entity, const GroundClutterInstance& instance, float radius, float& px,
                   float& pz, float& contact) const override {
    px = push.x;
    pz = push.z;
    contact = 1.0f;
  }
  // Every batch drawn: its context, level, count and the records' positions, alphas,
  // orientations and light values.
  struct Batch {
    int context, level, count;
    std::vector<Vector3> positions;
    std::vector<float> alphas;
    std::vector<Matrix3> orientations;
    std::vector<float> lights;
  };
  void DrawClutterInstances(const Scene& scene, Engine* engine, int context, Object* proxy, int level,
                            const ClutterDrawRecord* records, int count, float distance2) const override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      Batch b{context, level, count, {}, {}, {}, {}};
      for (int i = 0; i < count; i++) {
        b.positions.push_back(records[i].transform.Position());
        b.alphas.push_back(records[i].alpha);
        b.orientations.push_back(records[i].transform.Orientation());
        b.lights.push_back(records[i].light);
      }
      batches.push_back(std::move(b));
    }
    LandscapeSceneServices::DrawClutterInstances(scene, engine, context, proxy, level, records, count, distance2);
  }
  mutable std::mutex mutex;
  mutable std::vector<Batch> batches;
  Vector3 camera{40.0f, 1.7f, 40.0f};
  Vector3 direction{0.0f, 0.0f, 1.0f};
  Vector3 speed{0.0f, 0.0f, 0.0f};
  float terrainGrid = 12.5f;
  float complexity = 300000.0f;
  int32_t time = 1000;
  AutoArray<Entity*> benders;
  Vector3 bendCentre;
  float bendRadius = 0.0f;
  Vector3 push;

private:
  LandscapeSceneServices* before_;
  mutable Camera camera_;
  // Made before the constructor installs these services over the scene's own.
  Scene frame_{nullptr};
};

}  // namespace clutter_test
