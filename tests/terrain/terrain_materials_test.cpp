// Terrain materials: model-space variants of segments, simple-terrain blocks, land texture ids,
// texture densities, and the per-square texture requests of a segment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/materials/tex_material.hpp"
#include "model/materials/tex_material_type.hpp"
#include "model/shape.hpp"
#include "support/recording_frame_functions.hpp"
#include "terrain/land_cache.hpp"
#include "terrain/land_segment.hpp"
#include "terrain/landscape.hpp"
#include "terrain/segment_textures.hpp"
#include "terrain/terrain_materials.hpp"

namespace {

Ref<TexMaterial> TerrainMaterial(const char* name, PixelShaderID ps = PSTerrainX) {
  Ref<TexMaterial> m = new TexMaterial(name);
  m->SetVertexShaderID(VSTerrain);
  m->SetPixelShaderID(ps);
  return m;
}

// A level-0 terrain shape of one section per material.
void GiveLevel(LandSegment& segment, std::initializer_list<TexMaterial*> materials) {
  LandSegmentLevel& level = segment.Level(0);
  for (TexMaterial* m : materials) {
    ShapeSection s;
    s.material = m;
    level.terrainShape->Sections().Add(s);
  }
  level.terrainSections = {0, level.terrainShape->NSections()};
}

TEST(TerrainMaterials, ModelSpaceVariantsAreSharedPerOrigin) {
  test_support::RecordingFrameFunctions log;
  Landscape land(nullptr, nullptr);
  Ref<TexMaterial> ground = TerrainMaterial("ground variant test");
  ground->TexGenRef(0).uvSource = UVWorldPos;
  Ref<TexMaterial> other = new TexMaterial("not terrain variant test");
  const LandCellRect rect{8, 8, 16, 16};
  Ref<LandSegment> a = new LandSegment(rect, 50.0f), b = new LandSegment(rect, 50.0f);
  Ref<LandSegment> c = new LandSegment(LandCellRect{16, 8, 24, 16}, 50.0f);
  for (LandSegment* s : {a.GetRef(), b.GetRef(), c.GetRef()}) {
    GiveLevel(*s, {ground, other});
    s->AssignModelSpaceMaterials(land, 0);
  }
  TexMaterial* va = a->Level(0).terrainShape->Sections()[0].material;
  ASSERT_NE(va, ground.GetRef());
  EXPECT_EQ(b->Level(0).terrainShape->Sections()[0].material.GetRef(), va);
  EXPECT_NE(c->Level(0).terrainShape->Sections()[0].material.GetRef(), va);
  // The variant generates from model positions, shifted by the segment's centre.
  EXPECT_EQ(va->GetTexGen(0).uvSource, UVPos);
  EXPECT_FLOAT_EQ(va->GetTexGen(0).uvTransform.Position().x, 600.0f);
  // A material of another vertex shader stays, with one line each time.
  EXPECT_EQ(a->Level(0).terrainShape->Sections()[1].material.GetRef(), other.GetRef());
  int unknown = 0;
  for (const std::string& l : log.Logs()) unknown += l == "Unknown terrain material";
  EXPECT_EQ(unknown, 3);

  // A simple-terrain kind never equals a model-space kind of the same offset.
  Ref<TexMaterialType> modelSpace = new TexMaterialTypeModelSpace(Vector3(1, 2, 3));
  Ref<TexMaterialType> simple = new TexMaterialTypeSimpleTerrain(Vector3(1, 2, 3));
  Ref<TexMaterialType> simpleToo = new TexMaterialTypeSimpleTerrain(Vector3(1, 2, 3));
  EXPECT_FALSE(modelSpace->IsEqual(*simple));
  EXPECT_FALSE(simple->IsEqual(*modelSpace));
  EXPECT_TRUE(simple->IsEqual(*simpleToo));
}

class SimpleTerrain : public ::testing::Test {
protected:
  void SetUp() override {
    land.InitTerrainGrid(16, 50.0f);
    first = TerrainMaterial("simple first");
    first->SetStageTexture(3, layerA);
    first->SetStageTexture(4, layerA2);
    first->SetTerrainLayerMask(1);
    second = TerrainMaterial("simple second");
    second->SetStageTexture(3, layerC);
    second->SetStageTexture(5, layerB);
    second->SetStageTexture(6, layerB2);
    second->SetTerrainLayerMask(2);
    plain = TerrainMaterial("simple plain", PSNormal);
    land.SetLandMaterialObject(1, first);
    land.SetLandMaterialObject(2, second);
    land.SetLandMaterialObject(3, plain);
    for (int z = 0; z < 16; z++)
      for (int x = 0; x < 16; x++) land.SetLandTextureId(x, z, x < 8 ? 1 : 3);
    land.SetLandTextureId(5, 6, 2);
  }
  Landscape land{nullptr, nullptr};
  Ref<Texture> layerA = new Texture("layer a"), layerA2 = new Texture("layer a2");
  Ref<Texture> layerB = new Texture("layer b"), layerB2 = new Texture("layer b2"), layerC = new Texture("layer c");
  Ref<TexMaterial> first, second, plain;
};

TEST_F(SimpleTerrain, BlocksMergeTheLayersOfTheirMaterials) {
  SimpleTerrainMaterials grid;
  grid.Build(land, 8, 0);
  ASSERT_EQ(grid.Columns(), 2);
  ASSERT_EQ(grid.Rows(), 2);
  EXPECT_EQ(grid.FirstZ(), 0);
  TexMaterial* block = grid.At(0, 0);
  ASSERT_NE(block, nullptr);
  // The first material's layer 0 stays; the further one adds layer 1 and its mask.
  EXPECT_EQ(block->GetStageTexture(3), layerA.GetRef());
  EXPECT_EQ(block->GetStageTexture(4), layerA2.GetRef());
  EXPECT_EQ(block->GetStageTexture(5), layerB.GetRef());
  EXPECT_EQ(block->GetStageTexture(6), layerB2.GetRef());
  EXPECT_GE(block->LastStage(), 6);
  EXPECT_EQ(block->GetTerrainLayerMask(), 3);
  // The source material is untouched; the block without layers below has the first's only.
  EXPECT_EQ(first->GetStageTexture(5), nullptr);
  EXPECT_EQ(grid.At(0, 1)->GetStageTexture(5), nullptr);
  // A block wholly of other materials has none.
  EXPECT_EQ(grid.At(1, 0), nullptr);
  EXPECT_EQ(grid.At(1, 1), nullptr);
}

TEST_F(SimpleTerrain, SegmentLevelsDrawWithMergedOrSimplifiedMaterials) {
  // One colour map for both multi-layer materials (named apart from the other tests' materials:
  // the material bank keeps variants by name).
  Ref<Texture> colour = new Texture("simple colour");
  for (Ref<TexMaterial>* m : {&first, &second}) {
    Ref<TexMaterial> named = TerrainMaterial(m == &first ? "segment first" : "segment second");
    for (int stage = 3; stage <= 6; stage++) named->SetStageTexture(stage, (*m)->GetStageTexture(stage));
    named->SetTerrainLayerMask((*m)->GetTerrainLayerMask());
    named->SetStageTexture(0, colour);
    *m = named;
  }
  land.SetLandMaterialObject(1, first);
  land.SetLandMaterialObject(2, second);
  land.SetSegmentLayout(8, 0);
  LandCache& cache = land.GetLandCache();
  ASSERT_FALSE(cache.MergedMaterials());
  const LandCellRect left{0, 0, 8, 8}, right{8, 0, 16, 8};
  auto sectionsOf = [](const LandSegmentLevel& l, const SegmentSectionRange& r) {
    std::vector<TexMaterial*> out;
    for (int i = r.begin; i < r.end; i++) out.push_back(l.terrainShape->Sections()[i].material.GetRef());
    return out;
  };

  // Without merged materials: the squares' model-space materials, and one simplified copy for
  // the two of one colour map with their layers joined. Level 2 keeps one step per square.
  Ref<LandSegment> segment = land.BuildSegment(left, nullptr, 0);
  const LandSegmentLevel& l0 = segment->Level(0);
  const std::vector<TexMaterial*> terrain = sectionsOf(l0, l0.terrainSections);
  ASSERT_EQ(terrain.size(), 2u);
  for (TexMaterial* m : terrain) EXPECT_TRUE(m != first.GetRef() && m != second.GetRef());
  const std::vector<TexMaterial*> simple = sectionsOf(l0, l0.simpleSections);
  ASSERT_EQ(simple.size(), 1u);
  EXPECT_EQ(simple[0]->GetTerrainLayerMask(), 3);
  EXPECT_EQ(l0.terrainShape->Sections()[l0.simpleSections.begin].beg, 0);
  EXPECT_EQ(l0.terrainShape->Sections()[l0.simpleSections.begin].end,
            l0.terrainShape->Sections()[l0.terrainSections.end - 1].end);
  land.BuildSegment(left, segment, 2);
  EXPECT_EQ(segment->Level(2).terrainShape->NVertices(), 81 + 4 * 16);

  // Merged: the far levels step over whole squares with the block's material and no copies;
  // the near level's copies take that material too.
  cache.SetLayout(8, 0, 3, cache.WaterSegmentSize(), true);
  cache.BuildSimpleTerrainMaterials(land);
  TexMaterial* block = cache.simpleTerrain.ForSquare(0, 0);
  ASSERT_NE(block, nullptr);
  Ref<LandSegment> merged = land.BuildSegment(left, nullptr, 2);
  land.BuildSegment(left, merged, 1);
  land.BuildSegment(left, merged, 0);
  struct Level {
    int k, vertices;
    float u1;
  };
  for (const Level& c : {Level{2, 9 + 4 * 4, -4.0f + 4.0f}, Level{1, 25 + 4 * 8, -4.0f + 2.0f}}) {
    const LandSegmentLevel& l = merged->Level(c.k);
    EXPECT_EQ(l.terrainShape->NVertices(), c.vertices) << c.k;
    EXPECT_EQ(sectionsOf(l, l.terrainSections), std::vector<TexMaterial*>({block})) << c.k;
    EXPECT_TRUE(l.simpleSections.IsEmpty()) << c.k;
    EXPECT_NEAR(l.terrainShape->U(1), c.u1, 1e-3f) << c.k;
  }
  const LandSegmentLevel& near = merged->Level(0);
  EXPECT_EQ(sectionsOf(near, near.simpleSections), std::vector<TexMaterial*>({block}));
  // A block without a merged material (all plain squares) keeps one step per square.
  Ref<LandSegment> plainSegment = land.BuildSegment(right, nullptr, 2);
  EXPECT_EQ(plainSegment->Level(2).terrainShape->NVertices(), 81 + 4 * 16);
}

TEST_F(SimpleTerrain, AnOffsetStartsTheGridOneBlockEarlier) {
  SimpleTerrainMaterials grid;
  grid.Build(land, 8, 3);
  EXPECT_EQ(grid.FirstZ(), -5);
  EXPECT_EQ(grid.Rows(), 3);
  // The first row reaches outside: the default material's variant, none without one.
  EXPECT_EQ(grid.At(0, 0), nullptr);
  land.InitDefaultLandMaterial();
  ASSERT_EQ(land.GetDefaultLandMaterial(), first.GetRef());
  grid.Build(land, 8, 3);
  ASSERT_NE(grid.At(0, 0), nullptr);
  EXPECT_EQ(grid.At(0, 0)->GetStageTexture(3), layerA.GetRef());
  EXPECT_EQ(grid.ForSquare(2, -5), grid.At(0, 0));
}

TEST_F(SimpleTerrain, BadTextureIdsAreRefused) {
  test_support::RecordingFrameFunctions log;
  land.SetLandTextureId(4, 4, 9);   // beyond the materials
  land.SetLandTextureId(4, 4, 0);   // slot 0 holds none
  land.SetLandTextureId(4, 4, -1);
  EXPECT_EQ(land.GetLandMaterial(4, 4), first.GetRef());
  EXPECT_EQ(log.Reports(), (std::vector<std::string>{"Bad Texture on (4,4) ID 9", "Bad Texture on (4,4) ID 0",
                                                     "Bad Texture on (4,4) ID -1"}));
  // Outside the grid, the default land material.
  EXPECT_EQ(land.GetLandMaterial(-1, 3), nullptr);
  land.InitDefaultLandMaterial();
  EXPECT_EQ(land.GetLandMaterial(-1, 3), first.GetRef());
}

TEST(TerrainTextureDensity, FollowsTheGeneratorSource) {
  test_support::RecordingFrameFunctions log;
  Matrix4P t = M4Identity;
  t.SetOrientation(Matrix3(Vector3(2, 0, 0), Vector3(0, 4, 0), Vector3(0, 0, 1)));
  const float areas[2] = {3.0f, 5.0f};
  EXPECT_EQ(TerrainTextureDensity(UVNone, t, 50.0f), 3.4028235e38f);
  EXPECT_FLOAT_EQ(TerrainTextureDensity(UVTex, t, 50.0f), 2500.0f / 8.0f);
  EXPECT_FLOAT_EQ(TerrainTextureDensity(UVTex1, t, 50.0f), 2500.0f / 8.0f);
  EXPECT_FLOAT_EQ(TerrainTextureDensity(UVWorldPos, t, 50.0f), 1.0f / 4.0f);  // 8^(2/3) = 4
  EXPECT_FLOAT_EQ(RoadTextureDensity(UVTex, t, areas), 24.0f);
  EXPECT_FLOAT_EQ(RoadTextureDensity(UVTex1, t, areas), 40.0f);
  EXPECT_FLOAT_EQ(RoadTextureDensity(UVPos, t, areas), 4.0f);
  EXPECT_EQ(TerrainTextureDensity(UVNorm, t, 50.0f), 0.0f);
  EXPECT_EQ(log.Logs(), std::vector<std::string>{"UVSource not implemented"});
}

TEST(SegmentTextures, EachTextureIsRequestedForItsNearestSquare) {
  test_support::RecordingFrameFunctions log;
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(16, 50.0f);
  Ref<Texture> shared = new Texture("request shared"), farOnly = new Texture("request far");
  Ref<TexMaterial> near = TerrainMaterial("request near material");
  near->SetStageTexture(0, shared);
  Ref<TexMaterial> far = TerrainMaterial("request far material");
  far->SetStageTexture(0, shared);
  far->SetStageTexture(1, farOnly);
  far->TexGenRef(1).uvTransform.SetOrientation(Matrix3(Vector3(0.5f, 0, 0), Vector3(0, 0.5f, 0), Vector3(0, 0, 1)));
  far->StageRef(1).texGen = 1;
  far->SetNTexGens(2);
  land.SetLandMaterialObject(1, near);
  land.SetLandMaterialObject(2, far);
  for (int x = 0; x < 4; x++) land.SetLandTextureId(x, 0, 1);
  land.SetLandTextureId(3, 0, 2);

  Ref<LandSegment> segment = new LandSegment(LandCellRect{0, 0, 4, 1}, 50.0f);
  SegmentTextureList& list = segment->TerrainTextures();
  segment->RegisterTerrainTextures(list, land);
  ASSERT_EQ(list.Textures().Size(), 2);
  EXPECT_EQ(list.Square(0).Size(), 1);
  EXPECT_EQ(list.Square(3).Size(), 2);
  // Generator 1 shrinks the coordinates four times: 2500 / 0.25 texels per square.
  EXPECT_FLOAT_EQ(list.Textures()[1].density, 10000.0f);

  // The camera 10 m above the centre of square 0: the shared texture at the minimum distance
  // (square 0 is nearer than half its diagonal), the far one for square 3.
  const Vector3 camera(25.0f, 10.0f, 25.0f);
  land.RequestSegmentTextures(list, segment->Rect(), camera, 10.0f, 2.0f);
  EXPECT_FLOAT_EQ(shared->DrawDetail(), 2500.0f * 2.0f / 100.0f);
  const float d = std::sqrt(150.0f * 150.0f + 100.0f) - 50.0f * 0.70710677f;
  EXPECT_NEAR(farOnly->DrawDetail(), 10000.0f * 2.0f / (d * d), 1e-4f);

  // A square without material where a default exists is reported and gets no textures.
  land.InitDefaultLandMaterial();
  land.SetLandMaterialObject(4, nullptr);
  land.SetSquareMaterial(2, 0, 4);
  segment->RegisterTerrainTextures(list, land);
  EXPECT_EQ(list.Square(2).Size(), 0);
  const std::vector<std::string> logs = log.Logs();
  EXPECT_EQ(std::count(logs.begin(), logs.end(), "Strange - no material used on terrain 2,0?"), 1);
}

}  // namespace
