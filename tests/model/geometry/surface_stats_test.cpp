/*
 * Checks what a level derives from its faces: planes, average colour, clamp flags, texel density,
 * texture usage, split vertices and vertex neighbours. Each test builds a small shape by hand,
 * runs one calculation and compares the outcome with numbers that can be worked out on paper. Face
 * properties and planes are indexed by face number, whereas sections and face references use byte
 * offsets, so the order in which faces are added matters throughout. Where a calculation reports
 * odd input, a recorder captures the messages for comparison.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "box_fixture.hpp"
#include "model/shape.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using geometry_test::BoxLevel;
using geometry_test::kBase;
using geometry_test::kTop;

TEST(FacePlanes, TwoBoxesPointInwardAndFollowAShift) {
  Ref<Shape> level = BoxLevel({kBase, kTop});
  // Emptied first, so that the twelve planes checked are the ones EnsurePlanes makes.
  level->FacePlanes().Clear();
  level->EnsurePlanes();
  ASSERT_EQ(level->FacePlanes().Size(), 12);
  // Each box owns six consecutive planes, the base 0 to 5 and the top 6 to 11. Normals point
  // inward, so one negative distance puts the point outside. Zero still counts as inside, which is
  // why (0, 2, 0) on the common face belongs to both boxes.
  auto insideBox = [&](int box, const Vector3& p) {
    for (int f = 6 * box; f < 6 * box + 6; f++) {
      if (level->FacePlanes()[f].Distance(p) < 0.0f) return false;
    }
    return true;
  };
  struct Case {
    Vector3 p;
    bool base, top;
  } cases[] = {
      {{0, 1, 0}, true, false},   {{1.9f, 0.1f, 0.9f}, true, false}, {{0, 2.5f, 0}, false, true},
      {{1.5f, 2.5f, 0}, false, false}, {{0, 2, 0}, true, true},       {{0, -0.1f, 0}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(insideBox(0, c.p), c.base) << c.p.x << "," << c.p.y;
    EXPECT_EQ(insideBox(1, c.p), c.top) << c.p.x << "," << c.p.y;
  }
  // Moving the vertices and recomputing d only keeps the normals and moves the planes along.
  for (int v = 0; v < level->NVertices(); v++) level->SetPos(v) += Vector3(0, 10, 0);
  // The normals are compared exactly, since a shift must leave them alone. Only d changes: the
  // point that was inside at y = 1 is now inside at y = 11.
  const Vector3 before = level->FacePlanes()[0].normal;
  level->CalculatePlanes(false);
  EXPECT_EQ(level->FacePlanes()[0].normal, before);
  EXPECT_TRUE(insideBox(0, {0, 11, 0}));
  EXPECT_FALSE(insideBox(0, {0, 1, 0}));
}

TEST(FacePlanes, DegenerateFacesGetAZeroPlane) {
  Ref<Shape> level = BoxLevel({kBase});
  // Two vertices span no plane. The face still gets an entry, all zero, because leaving it out
  // would shift the planes of later faces against their numbers.
  level->Faces().Add({0, 1});
  level->FacePlanes().Clear();
  level->EnsurePlanes();
  ASSERT_EQ(level->FacePlanes().Size(), 7);
  EXPECT_EQ(level->FacePlanes()[6].normal, Vector3());
  EXPECT_EQ(level->FacePlanes()[6].d, 0.0f);
}

// A 1 x 1 horizontal quad facing up in the Newell sense at height y, UVs given per corner.
int AddQuad(Shape& level, float x, float y, std::initializer_list<std::pair<float, float>> uv) {
  // Numbering starts at the current vertex count, so quads can be added one after another. The
  // list may hold at most four UV pairs, as it indexes the four corners, and a face needs exactly
  // four.
  const int first = level.NVertices();
  const Vector3 corners[4] = {{x, y, 0}, {x, y, 1}, {x + 1, y, 1}, {x + 1, y, 0}};
  int i = 0;
  for (const auto& t : uv) {
    level.AddVertex(corners[i], Vector3(0, 1, 0), 0, t.first, t.second);
    i++;
  }
  // The corners are listed one way round and used in reverse, which gives the face its upward
  // sense.
  int v[4] = {first + 3, first + 2, first + 1, first};
  return level.Faces().Add(v, 4);
}

TEST(LevelColour, WeightsTexturesByAreaAndCoverage) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  Ref<Texture> opaque = new Texture("grey.paa");
  // The alpha of the statistics is the coverage and the flag marks a transparent texture. Both
  // quads have area 1, so coverage alone makes their weights differ.
  opaque->SetSourceStatistics(Color(0.5f, 0.5f, 0.5f, 1.0f), false);
  Ref<Texture> glass = new Texture("glass.paa");
  glass->SetSourceStatistics(Color(1.0f, 0.0f, 0.0f, 0.5f), true);
  AddQuad(*level, 0, 0, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  AddQuad(*level, 2, 0, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  level->FacePropertiesList().Resize(2);
  level->FacePropertiesList()[0].texture = opaque;
  level->FacePropertiesList()[1].texture = glass;
  level->CalculateColour();
  // Opaque weight 1 (grey), transparent weight 0.5 (red): rgb = (0.5 + 0.5, 0.5, 0.5) / 1.5,
  // alpha = 1.5 / 2.
  EXPECT_EQ(level->Color(), PackedColor(Color(1.0f / 1.5f, 0.5f / 1.5f, 0.5f / 1.5f, 0.75f)).Value());
  // Seen from above, the quads are wound the way that counts no area.
  EXPECT_EQ(level->ColorTop(), 0xFF000000u);
}

TEST(LevelColour, TheMaterialTintsTheTexture) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  AddQuad(*level, 0, 0, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  Ref<Texture> white = new Texture("white.paa");
  white->SetSourceStatistics(Color(1, 1, 1, 1), false);
  Ref<TexMaterial> paint = new TexMaterial("paint.kvmat");
  // The colours are emissive, ambient, diffuse and forced diffuse; the specular part takes no
  // share in the result. Red is 0.1 + 0.25 * 0.4 + 0.75 * 0.2 = 0.35; green and blue each come to
  // 0.25 * 0.4 + 0.75 * 0.2 = 0.25.
  paint->SetColors(Color(0.1f, 0, 0, 1), Color(0.2f, 0.2f, 0.2f, 1), Color(0.4f, 0.4f, 0, 1), Color(0, 0, 0.4f, 1),
                   Color(0, 0, 0, 1), 0);
  level->FacePropertiesList().Resize(1);
  level->FacePropertiesList()[0].texture = white;
  level->FacePropertiesList()[0].material = paint;
  level->CalculateColour();
  // emissive + 0.25 (diffuse + forced diffuse) + 0.75 ambient.
  EXPECT_EQ(level->Color(), PackedColor(Color(0.35f, 0.25f, 0.25f, 1)).Value());
}

TEST(ClampFlags, FacesWithinTheTextureClampAndATilingFaceSpoilsItsTexture) {
  Ref<Shape> level = new Shape;
  // The range is wider than 0 to 1 so that it takes in the coordinate of -0.01 used below.
  level->Data().uv[0].SetRange(-2, -2, 3, 3);
  Ref<Texture> a = new Texture("a.paa"), b = new Texture("b.paa"), stray = new Texture("stray.paa");
  level->Textures().Add(a);
  level->Textures().Add(b);
  AddQuad(*level, 0, 0, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});           // a, exactly 0..1
  AddQuad(*level, 2, 0, {{-0.01f, 0}, {-0.01f, 1}, {1, 1}, {1, 0}}); // b, u just outside
  AddQuad(*level, 4, 0, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});           // b again, within
  AddQuad(*level, 6, 0, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});           // no texture
  AddQuad(*level, 8, 0, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});           // already marked
  AddQuad(*level, 10, 0, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});          // texture not listed
  AutoArray<FaceProperties>& fp = level->FacePropertiesList();
  fp.Resize(6);
  fp[0].texture = a;
  fp[1].texture = b;
  fp[2].texture = b;
  fp[4].texture = a;
  fp[4].special = 0x4000;
  fp[5].texture = stray;
  test_support::RecordingFrameFunctions log;
  level->CalculateClampFlags();
  // 0x4000 goes with u and 0x8000 with v. Face 1 leaves the range in u only, so it loses 0x4000
  // and so does face 2, which fits but has the same texture. Without a texture the flag is 0x2000,
  // a face already marked keeps its 0x4000, and an unlisted texture gives 0.
  const uint32_t expected[6] = {0xC000, 0x8000, 0x8000, 0x2000, 0x4000, 0};
  for (int i = 0; i < 6; i++) EXPECT_EQ(fp[i].special, expected[i]) << i;
  EXPECT_EQ(log.Logs(), (std::vector<std::string>{"Texture?", "Texture?"}));
}

TEST(TexelAreaFactors, TheRatioAtThirtyPercentOfTheAreaLargestFirst) {
  // Section 0: a 2 x 2 face mapped onto a 1 x 1 texture area (ratio 4) and one unit face at
  // ratio 1: 4 of the 5 square metres are at ratio 4, so the 30 % point is there. Section 1:
  // two faces of ratio 1 and a face of zero texture area (ratio 1 as well).
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  // The face covers size * size square metres and uvSize * uvSize of the texture, so the ratio is
  // 4 for (2, 1) and 1 for (1, 1). A uvSize of 0 gives the face without texture area.
  auto quad = [&](float x, float size, float uvSize) {
    const int first = level->NVertices();
    level->AddVertex({x, 0, 0}, {0, 1, 0}, 0, 0, 0);
    level->AddVertex({x, 0, size}, {0, 1, 0}, 0, 0, uvSize);
    level->AddVertex({x + size, 0, size}, {0, 1, 0}, 0, uvSize, uvSize);
    level->AddVertex({x + size, 0, 0}, {0, 1, 0}, 0, uvSize, 0);
    int v[4] = {first, first + 1, first + 2, first + 3};
    return level->Faces().Add(v, 4);
  };
  ShapeSection s0, s1;
  // The quad's return value is its byte offset, which opens the section; the running byte count
  // closes it.
  s0.beg = quad(0, 2, 1);
  quad(3, 1, 1);
  s0.end = s1.beg = level->Faces().Bytes();
  quad(5, 1, 1);
  quad(7, 1, 1);
  quad(9, 1, 0);
  s1.end = level->Faces().Bytes();
  s1.special = 0x10000000;  // not counted in the level's area
  level->Sections().Add(s0);
  level->Sections().Add(s1);
  level->CalculateAreaOverTex();
  // Going from the largest ratio down, 30 % of 5 square metres is 1.5, which the 4 square metres
  // at ratio 4 already cover. An average over the area would give 3.4.
  EXPECT_FLOAT_EQ(level->Sections()[0].areaOverTex[0], 4.0f);
  EXPECT_FLOAT_EQ(level->Sections()[1].areaOverTex[0], 1.0f);
  // Only section 0 counts: 4 + 1. The three unit faces of section 1 are left out by its special
  // flag.
  EXPECT_FLOAT_EQ(level->TotalArea(), 5.0f);
}

TEST(TextureUsage, StageFactorsFollowTheirCoordinateSource) {
  Ref<Shape> level = new Shape;
  Ref<Texture> base = new Texture("base.paa"), detail = new Texture("detail.paa"), second = new Texture("second.paa"),
               pos = new Texture("pos.paa"), normal = new Texture("normal.paa"), none = new Texture("none.paa");
  // These two textures are the ones expected to come back with flags 0; the others, whose kind is
  // not set, come back with 1.
  base->SetSourceKind(3);
  detail->SetSourceKind(3);
  Ref<TexMaterial> material = new TexMaterial("usage.kvmat");
  struct Stage {
    Texture* texture;
    UVSource source;
    float scale;
  } stages[] = {{base, UVTex, 1}, {detail, UVTex, 2}, {second, UVTex1, 0.5f},
                {pos, UVPos, 2}, {normal, UVNorm, 1}, {none, UVNone, 1}};
  for (int i = 0; i < 6; i++) {
    material->SetStageTexture(i, stages[i].texture);
    // Each stage points to its own generator, so that source and scale can differ from stage to
    // stage.
    material->StageRef(i).texGen = i;
    TexGenInfo& gen = material->TexGenRef(i);
    gen.uvSource = stages[i].source;
    Matrix3 m;
    m.SetDiagonal(stages[i].scale, stages[i].scale, stages[i].scale);
    gen.uvTransform = Matrix4P(m, Vector3());
  }
  ShapeSection section;
  section.texture = base;
  section.material = material;
  // The factor is the density of the UV set divided by the scale squared: 8 / 1 and 8 / 4 for the
  // first set, 2 / 0.25 = 8 for the second. Position coordinates have no density of their own, so
  // only 1 / 4 remains.
  section.areaOverTex[0] = 8;
  section.areaOverTex[1] = 2;
  level->Sections().Add(section);
  test_support::RecordingFrameFunctions log;
  AutoArray<Shape::TextureUsage> usage;
  level->CalculateTextureUsage(usage);
  // The base texture is named by the section and by stage 0 but must be listed once.
  ASSERT_EQ(usage.Size(), 6);
  struct Expected {
    Texture* texture;
    float factor;
    int flags;
  } expected[] = {{base, 8, 0}, {detail, 2, 0}, {second, 8, 1}, {pos, 1.0f / 4.0f, 1}, {normal, 0, 1},
                  {none, FLT_MAX, 1}};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(usage[i].texture.GetRef(), expected[i].texture) << i;
    // The tolerance scales with the expected value, so the factor 0 must match exactly while
    // FLT_MAX has room for rounding.
    EXPECT_NEAR(usage[i].factor, expected[i].factor, 1e-5f * expected[i].factor) << i;
    EXPECT_EQ(usage[i].flags, expected[i].flags) << i;
  }
  EXPECT_EQ(log.Logs(), std::vector<std::string>{"UVSource not implemented"});
}

TEST(SplitSharedVertices, EveryFurtherUseGetsItsOwnCopy) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  for (int i = 0; i < 4; i++) level->AddVertex(Vector3(float(i), 0, float(i % 2)), {0, 1, 0}, 0x100, 0.25f * i, 0);
  level->Faces().Add({0, 1, 2});
  // Vertices 0 and 2 are used a second time here, so this face receives the copies 4 and 5. Vertex
  // 3 is used once and keeps its number, which makes six vertices in all.
  level->Faces().Add({0, 2, 3});
  const int16_t points[] = {0, 2};
  level->AddNamedSel(NamedSelection("wheel", IndexSelection(points, 2), IndexSelection()));
  level->Keyframes().Add(ShapeKeyframe());
  for (int i = 0; i < 4; i++) level->Keyframes()[0].points.Add(Vector3(0, float(i), 0));
  level->SplitSharedVertices();
  ASSERT_EQ(level->NVertices(), 6);
  const FaceData& f = *level->GetFaces();
  const int second = f.Next(0);
  EXPECT_EQ(f.Vertex(second, 0), 4);
  EXPECT_EQ(f.Vertex(second, 1), 5);
  EXPECT_EQ(level->Pos(4), level->Pos(0));
  EXPECT_EQ(level->Clip(5), 0x100u);
  EXPECT_NEAR(level->U(5), 0.5f, 1e-4f);
  // Data that refers to vertices must follow the split: the selection of 0 and 2 gains 4 and 5,
  // and the keyframe gains points for the copies, number 5 repeating that of vertex 2.
  EXPECT_EQ(level->NamedSel(0).Points().Size(), 4);
  EXPECT_EQ(level->Keyframes()[0].points[5], Vector3(0, 2, 0));
}

TEST(VertexNeighbours, CornersTakeTheirNeighboursAndDegenerateOnesWarn) {
  Ref<Shape> level = new Shape;
  for (int i = 0; i < 4; i++) level->AddVertex(Vector3(float(i), 0, float(i % 2)), {0, 1, 0}, 0, 0, 0);
  level->AddVertex(Vector3(0, 0, 0), {0, 1, 0}, 0, 0, 0);  // 4: at vertex 0's position
  level->Faces().Add({0, 1, 2});
  // Vertices 4 and 0 share a position, so this face has an edge of no length and counts as
  // degenerate.
  level->Faces().Add({4, 0, 3});
  ShapeSection s;
  s.end = level->Faces().Bytes();
  level->Sections().Add(s);
  test_support::RecordingFrameFunctions log;
  level->BuildVertexNeighbours("tank.t3d", "1");
  const auto& n = level->GetData()->neighbours;
  // For a corner, a is the next vertex of the face and b the one before: around 0, 1, 2 vertex 1
  // gets 2 and 0.
  EXPECT_EQ(n[1].a, 2);
  EXPECT_EQ(n[1].b, 0);
  EXPECT_EQ(n[0].a, 1);  // its corner in the degenerate face does not count
  EXPECT_EQ(n[4].a, 0);  // never in a good corner: 0 after the warning
  // The two names passed in serve to identify the model and level in the message, which appears
  // once for the whole level.
  EXPECT_EQ(log.Logs(), std::vector<std::string>{"Warning: Degenerated faces found in model tank.t3d:1 "});
}

}  // namespace
