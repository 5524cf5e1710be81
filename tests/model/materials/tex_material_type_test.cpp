/*
 * Checks the material kinds in two steps: first the kinds alone, by comparing them, then their
 * effect on materials loaded from small files that the fixture writes. The road kind is passed in
 * the key when the bank loads a material, while the model-space and simple-terrain kinds are
 * applied to a loaded material through NewDerived. The derived materials are compared with their
 * source, so a change that leaks back into the source shows up as well. The fixture's log is
 * shared by the rows of a test and has to be cleared between them.
 */
#include <gtest/gtest.h>

#include <string>

#include "materials_fixture.hpp"

namespace {

using material_test::MaterialTest;

TEST(TexMaterialTypeTest, KindsCompareByKindAndContent) {
  TexMaterialType* normal = GTexMaterialTypeNormal();
  TexMaterialType* road = GTexMaterialTypeRoad();
  Ref<TexMaterialType> secondNormal = new TexMaterialTypeNormal();
  // Built on its own normal kind rather than the shared one, so it can equal the shared road only
  // if the inner kind is compared by content, not by address.
  Ref<TexMaterialType> secondRoad = new TexMaterialTypeRoad(secondNormal);
  // Differs from the plain road only in the kind it wraps, which is enough to make the two
  // unequal.
  Ref<TexMaterialType> roadOfRoad = new TexMaterialTypeRoad(road);
  Ref<TexMaterialType> space = new TexMaterialTypeModelSpace(Vector3(1, 2, 3));
  Ref<TexMaterialType> sameSpace = new TexMaterialTypeModelSpace(Vector3(1, 2, 3));
  Ref<TexMaterialType> otherSpace = new TexMaterialTypeModelSpace(Vector3(1, 2, 4));
  Ref<TexMaterialType> simple = new TexMaterialTypeSimpleTerrain(Vector3(1, 2, 3));
  Ref<TexMaterialType> sameSimple = new TexMaterialTypeSimpleTerrain(Vector3(1, 2, 3));
  struct Case {
    const TexMaterialType* a;
    const TexMaterialType* b;
    bool equal;
  };
  // A simple-terrain and a model-space kind with the same vector (1, 2, 3) must differ, since the
  // kind counts as well as the content.
  const Case cases[] = {
      {normal, secondNormal, true}, {road, secondRoad, true},     {road, normal, false},
      {road, roadOfRoad, false},    {space, sameSpace, true},     {space, otherSpace, false},
      {space, normal, false},       {simple, sameSimple, true},   {simple, space, false},
      {normal, space, false},
  };
  int i = 0;
  for (const Case& c : cases) {
    EXPECT_FALSE(c.a->IsDerived()) << "case " << i;  // every kind answers false
    EXPECT_FALSE(c.b->IsDerived()) << "case " << i;
    EXPECT_EQ(c.a->IsEqual(*c.b), c.equal) << "case " << i;
    // Equality has to be symmetric, so each pair is also asked the other way round.
    EXPECT_EQ(c.b->IsEqual(*c.a), c.equal) << "case " << i << " reversed";
    i++;
  }
}

TEST_F(MaterialTest, RoadKindFitsTheMaterialToTheRoadShader) {
  struct Case {
    const char* shader;
    PixelShaderID ps;
    VertexShaderID vs;
    const char* stage1;
    const char* stage2;
    const char* stage3;
    int lastStage;
    int nTexGens;
    bool warning;
  };
  const char* flat = "#(argb,1,1,1)color(0.5,0.5,1,1)";
  const char* grey = "#(argb,1,1,1)color(0.5,0.5,0.5,1)";
  const char* white = "#(argb,1,1,1)color(1,1,1,1)";
  // The file always gives own1.paa to stage 1 and own2.paa to stage 2. A plain constant fills a
  // stage that the road shader needs and the source shader lacks: "Normal" keeps neither file
  // texture, and "NormalMapSpecularMap" has its second one moved to stage 3.
  const Case cases[] = {
      {"NormalMap", PSRoad, VSTerrain, "own1.paa", grey, white, 3, 4, false},
      {"Normal", PSRoad, VSTerrain, flat, grey, white, 3, 4, false},
      {"NormalMapSpecularMap", PSRoad, VSTerrain, "own1.paa", grey, "own2.paa", 3, 4, false},
      {"NormalMapDetailSpecularMap", PSRoad, VSTerrain, "own1.paa", "own2.paa", "-", 2, 3, false},
      {"AlphaShadow", PSRoad2Pass, VSTerrain, "own1.paa", "own2.paa", "-", 2, 3, false},
      {"Detail", PSRoad, VSTerrain, "own1.paa", "own2.paa", "-", 2, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shader);
    // Messages of the previous row must not count for this one, because the rows without a warning
    // check that it is absent.
    log_.Clear();
    const std::string name = WriteMaterial(std::string("road_") + c.shader + ".kvmat",
                                           std::string("pixelShaderID = \"") + c.shader +
                                               "\"; class texGen0 {}; class texGen2 { uvSource = \"pos\"; };"
                                               " class stage1 { texture = \"own1.paa\"; };"
                                               " class stage2 { texture = \"own2.paa\"; filter = \"Point\"; };");
    Ref<TexMaterial> m = GTexMaterialBank().New(TexMaterialKey(name.c_str(), GTexMaterialTypeRoad()));
    // A stage without a texture reads as "-", so the table can expect an empty stage with the same
    // string comparison.
    auto texture = [&](int stage) -> std::string {
      Texture* t = m->GetStageTexture(stage);
      return t ? t->GetName().CStr() : "-";
    };
    EXPECT_EQ(m->GetPixelShaderID(), c.ps);
    EXPECT_EQ(m->GetVertexShaderID(), c.vs);
    EXPECT_EQ(texture(1), c.stage1);
    EXPECT_EQ(texture(2), c.stage2);
    EXPECT_EQ(texture(3), c.stage3);
    EXPECT_EQ(m->LastStage(), c.lastStage);
    EXPECT_EQ(m->NTexGens(), c.nTexGens);
    EXPECT_EQ(log_.AnyContains(std::string("Warning: Pixel shader ") + c.shader + " not supported for roads."),
              c.warning);
    // The constant must not inherit what the file set for stage 2: the filter is trilinear instead
    // of Point, and the coordinates come from tex instead of pos.
    if (texture(2) == grey) {
      EXPECT_EQ(m->GetStage(2).filter, TFTrilinear);
      EXPECT_EQ(m->GetTexGen(2).uvSource, UVTex);
    }
    // The filter and the coordinate source travel with the moved texture, and stage 3 gets texGen
    // 3 because texGen 2 now serves the constant.
    if (c.stage3 == std::string("own2.paa")) {  // the specular map moved to stage 3
      EXPECT_EQ(m->GetStage(3).filter, TFPoint);
      EXPECT_EQ(m->GetStage(3).texGen, 3);
      EXPECT_EQ(m->GetTexGen(3).uvSource, UVPos);
    }
  }
}

TEST_F(MaterialTest, ModelSpaceKindMovesWorldPositionsIntoTheSegment) {
  const std::string name = WriteMaterial("terrain.kvmat", R"(
class texGen0 { uvSource = "worldPos"; };
class texGen1 { uvSource = "worldPos"; class uvTransform { aside[] = {2, 0, 0}; up[] = {0, 2, 0}; dir[] = {0, 0, 2}; pos[] = {1, 1, 1}; }; };
class texGen2 { uvSource = "pos"; };
class texGen3 { uvSource = "tex"; };
class stage0 { texture = "a.paa"; texGen = 0; };
class stage1 { texture = "b.paa"; texGen = 1; };
class stage2 { texture = "c.paa"; texGen = 2; };
class stage3 { texture = "d.paa"; texGen = 3; };
)");
  Ref<TexMaterial> source = GTexMaterialBank().New(name.c_str());
  Ref<TexMaterialType> segment = new TexMaterialTypeModelSpace(Vector3(100, 0, 200));
  Ref<TexMaterial> m = GTexMaterialBank().NewDerived(source, segment);
  EXPECT_EQ(m->GetTexGen(0).uvSource, UVPos);
  Matrix4P translation;
  translation.SetTranslation(Vector3(100, 0, 200));
  // texGen0 has no uvTransform in the file, so only the translation by the segment offset is left.
  EXPECT_EQ(m->GetTexGen(0).uvTransform, translation);
  // uvTransform times the translation: the model point p + offset maps like the world point.
  EXPECT_EQ(m->GetTexGen(1).uvSource, UVPos);
  const Vector3 p(3, 4, 5);
  const Vector3 fromModel = m->GetTexGen(1).uvTransform * p;
  // With p = (3, 4, 5) the world point is (103, 4, 205); doubled and shifted by 1 it maps to (207,
  // 9, 411), and the derived material must reach the same from p alone.
  const Vector3 fromWorld = source->GetTexGen(1).uvTransform * (p + Vector3(100, 0, 200));
  EXPECT_EQ(fromModel, fromWorld);
  // Sources other than worldPos pass through unchanged: texGen2 was already in model space, so
  // adding the offset would shift it wrongly.
  EXPECT_EQ(m->GetTexGen(2).uvSource, UVPos);
  EXPECT_EQ(m->GetTexGen(2).uvTransform, M4Identity);
  EXPECT_EQ(m->GetTexGen(3).uvSource, UVTex);
  EXPECT_EQ(source->GetTexGen(0).uvSource, UVWorldPos);  // the source is left alone

  // A simple-terrain copy is never reloaded unless forced.
  Ref<TexMaterialType> simple = new TexMaterialTypeSimpleTerrain(Vector3(100, 0, 200));
  Ref<TexMaterial> copy = GTexMaterialBank().NewDerived(source, simple);
  EXPECT_EQ(copy->SourceTime(), TexMaterial::kNeverReload);
  EXPECT_EQ(copy->GetTexGen(0).uvSource, UVPos);
  // The source file now names another shader; the copy still reports PSNormal after an unforced
  // reload, which shows that the file was not read again.
  WriteMaterial("terrain.kvmat", "pixelShaderID = \"Grass\";");
  copy->ReloadIfChanged(false);
  EXPECT_EQ(copy->GetPixelShaderID(), PSNormal);
}

}  // namespace
