// A level's vertex buffer, its draw through the engine and its texture requests, read back
// from the recording engine's call log.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "model/animation_context.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "render_base/camera.hpp"
#include "render_base/texture_bank.hpp"
#include "support/recording_frame_functions.hpp"
#include "tests/model/model_fixture.hpp"

namespace {

using model_test::EngineScope;
using Log = std::vector<std::string>;

// A quad of two triangles in front of the camera (z = 10), split into two sections.
Ref<Shape> TwoSectionQuad() {
  Ref<Shape> level = model_test::MakeLevel({{-1, -1, 10}, {1, -1, 10}, {1, 1, 10}, {-1, 1, 10}}, {{0, 1, 2}, {0, 2, 3}});
  const int second = level->GetFaces()->Next(0);
  ShapeSection a, b;
  a.texture = LoadTextureByName("a.paa");
  a.beg = 0;
  a.end = second;
  b.texture = LoadTextureByName("b.paa");
  b.beg = second;
  b.end = level->GetFaces()->Bytes();
  level->Sections().Add(a);
  level->Sections().Add(b);
  return level;
}

TEST(ShapeDrawing, VertexBufferKindFollowsModelAndBones) {
  struct Case {
    int modelKind;
    bool forceStatic;
    bool skinned;
    const char* expected;
  };
  const Case cases[] = {
      {0, false, false, "vbCreate L kind=3 option=7"}, {0, false, true, "vbCreate L kind=5 option=7"},
      {1, false, true, "vbCreate L kind=1 option=7"},  {2, false, false, "vbCreate L kind=3 option=7"},
      {2, false, true, "vbCreate L kind=5 option=7"},  {0, true, true, "vbCreate L kind=1 option=7"},
  };
  for (const Case& c : cases) {
    EngineRecording engine;
    EngineScope scope(&engine);
    LODShape model;
    model.SetModelKind(c.modelKind);
    model.SetBufferOption(7);
    Ref<Shape> level = TwoSectionQuad();
    if (c.skinned) level->SubSkeletonToSkeleton().Add(0);
    engine.Name(level.GetRef(), "L");
    model.AddShape(level, 1.0f);
    model.ChooseVertexBufferKind(0, c.forceStatic);
    EXPECT_EQ(engine.ModelCalls(), Log{c.expected}) << c.modelKind << " " << c.forceStatic << " " << c.skinned;
    EXPECT_TRUE(level->HasVertexBuffer());
    // A second preparation only tells the engine the buffer is in use.
    engine.ClearCalls();
    model.PrepareLevelBuffer(0);
    EXPECT_EQ(engine.ModelCalls(), Log{"vbUsed L"});
    // The world refresh chooses the kind again from the model kind alone.
    model.ResetVertexBufferKind();
    EXPECT_EQ(model.VertexBufferKind(), c.modelKind == 1 ? 1 : (c.modelKind == 2 ? 5 : 3));
  }
}

TEST(ShapeDrawing, NoBufferWithoutVerticesOrWhenAskedTooLate) {
  EngineRecording engine;
  EngineScope scope(&engine);
  test_support::RecordingFrameFunctions frame;
  LODShape model;
  model.SetName("tank.p3d");
  model.AddShape(new Shape, 1.0f);
  model.AddShape(TwoSectionQuad(), 2.0f);
  model.ChooseVertexBufferKind(0, false);
  EXPECT_TRUE(engine.ModelCalls().empty());

  engine.Answers().buffersMustExist = true;
  model.PrepareLevelBuffer(1);
  EXPECT_TRUE(engine.ModelCalls().empty());
  EXPECT_FALSE(model.GetLevelLocked(1)->HasVertexBuffer());
  EXPECT_TRUE(frame.AnyContains("Vertex buffer needs to be created before rendering. Out of memory? tank.p3d"));
}

TEST(ShapeDrawing, LevelsDrawnFromABuffer) {
  struct Case {
    float resolution;
    uint32_t special;
    uint8_t hints;
    int modelKind;
    bool uses;
    bool usesInstanced;  // drawn in instanced batches, which have no processor path
  };
  const Case cases[] = {
      {1.0f, 0, 0, 0, true, true},
      {1.0f, 0x80000, 0, 0, false, true},  // the special case (ground clutter): a buffer when instanced
      {1.0f, 0, 0x2, 1, false, false},     // hinted on a terrain-following model
      {1.0f, 0, 0x2, 0, true, true},
      {1600.0f, 0, 0, 0, false, false},    // a resolution past 1500 ...
      {11000.0f, 0, 0, 0, true, true},     // ... unless a shadow-buffer level
      {1e13f, 0, 0, 0, true, true},        // ... or a special level the model knows (geometry)
  };
  for (const Case& c : cases) {
    LODShape model;
    model.SetModelKind(c.modelKind);
    Ref<Shape> level = TwoSectionQuad();
    level->SetSpecial(c.special);
    level->SetLevelHints(c.hints);
    model.AddShape(level, c.resolution);
    model.ScanSpecialLevels();
    EXPECT_EQ(model.LevelUsesVertexBuffer(0), c.uses) << c.resolution << " " << c.special << " " << int(c.hints);
    EXPECT_EQ(model.LevelUsesVertexBuffer(0, true), c.usesInstanced) << c.resolution << " " << c.special;
  }
}

// A special-case level goes to the processor path, which draws faces only: a level of points
// alone that the point vertex shader draws (a sky's stars) keeps its buffer of point quads.
// With faces (the point flare's box) or another material it stays on the processor path.
TEST(ShapeDrawing, ASpecialCaseLevelOfPointsAloneKeepsItsBuffer) {
  Ref<TexMaterial> point(new TexMaterial());
  point->SetVertexShaderID(VSPoint);
  struct Case {
    bool faces;
    bool pointMaterial;
    bool uses;
  };
  const Case cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    LODShape model;
    Ref<Shape> level = c.faces ? model_test::MakeLevel({{0, 0, 10}, {1, 0, 10}, {1, 1, 10}}, {{0, 1, 2}})
                               : model_test::MakeLevel({{0, 0, 10}, {1, 0, 10}, {1, 1, 10}}, {});
    ShapeSection s;
    s.beg = 0;
    s.end = c.faces ? level->GetFaces()->Bytes() : 0;
    if (c.pointMaterial) s.material = point;
    level->Sections().Add(s);
    level->SetSpecial(0x80000);
    model.AddShape(level, 1.0f);
    model.ScanSpecialLevels();
    EXPECT_EQ(model.LevelUsesVertexBuffer(0), c.uses) << c.faces << " " << c.pointMaterial;
  }
}

TEST(ShapeDrawing, SpecialOrHintedLevels) {
  struct Case {
    bool vertices;
    uint32_t special;
    uint8_t hints;
    bool expected;
  };
  const Case cases[] = {{false, 0, 0, true},      {true, 0x80000, 0, true}, {true, 0, 0x2, true},
                        {true, 0x100, 0x2, false}, {true, 0, 0, false}};
  for (const Case& c : cases) {
    Ref<Shape> level = c.vertices ? TwoSectionQuad() : Ref<Shape>(new Shape);
    level->SetSpecial(c.special);
    level->SetLevelHints(c.hints);
    EXPECT_EQ(level->IsSpecialOrHinted(), c.expected) << c.special << " " << int(c.hints);
  }
}

TEST(ShapeDrawing, BufferedLevelSubmitsItsVisibleSections) {
  EngineRecording engine;
  EngineScope scope(&engine);
  Ref<Shape> level = TwoSectionQuad();
  engine.Name(level.GetRef(), "L");
  level->Sections().Add(level->Sections()[0]);
  level->Sections()[1].special = 2u << 26;       // its own parameter 10
  level->Sections()[2].special = 0x400000;       // hidden
  level->CreateVertexBuffer(3, nullptr, 0);
  engine.ClearCalls();

  LevelDrawArgs args;
  args.context = 2;
  args.specialFlags = 1u << 26;  // parameter 5
  args.distance2 = 25.0f;
  args.cameraTransform.SetPosition(Vector3(0, 0, 3));
  args.material.params[6] = 2.0f;
  level->Draw(args);
  EXPECT_EQ(engine.ModelCalls(), (Log{
                                     "materialParams 2 f=1,1,1 p=0,0,0,0,0,0,2 c=1,1,1,0.5",
                                     "beginObject 2 - xf=1,0,0|0,1,0|0,0,1|0,0,3 lights=0 d2=25 flags=4000000",
                                     "beginMesh 2 L - flags=4000000 param=5",
                                     "section 2 L #0 tex=a.paa mat=- flags=0 param=5",
                                     "section 2 L #1 tex=b.paa mat=- flags=8000000 param=10",
                                     "endMesh 2",
                                 }));

  // Sections copied into the animation context are the ones drawn.
  AnimationContext anim;
  anim.CopySections(*level);
  anim.Sections()[0].special = 0x10000000;
  args.animation = &anim;
  args.specialFlags = 0x2;  // on the surface: parameter 16, but not of the on-surface kind
  level->SetSpecial(0x100);
  engine.ClearCalls();
  level->Draw(args);
  EXPECT_EQ(engine.ModelCalls(), (Log{
                                     "materialParams 2 f=1,1,1 p=0,0,0,0,0,0,2 c=1,1,1,0.5",
                                     "beginObject 2 - xf=1,0,0|0,1,0|0,0,1|0,0,3 lights=0 d2=25 flags=2",
                                     "beginMesh 2 L - flags=2 param=16",
                                     "section 2 L #1 tex=b.paa mat=- flags=8000000 param=16",
                                     "endMesh 2",
                                 }));
}

TEST(ShapeDrawing, SeeThroughSectionsSkippedInSpecialPasses) {
  EngineRecording engine;
  EngineScope scope(&engine);
  Ref<Shape> level = TwoSectionQuad();
  Ref<TexMaterial> tree = new TexMaterial("tree_crown");
  tree->SetPixelShaderID(PSTreeAdv);
  level->Sections()[0].material = tree;
  level->Sections()[0].special = 0x1000;
  level->CreateVertexBuffer(3, nullptr, 0);
  for (int passes : {0, 1}) {
    engine.ClearCalls();
    LevelDrawArgs args;
    args.passCount = passes;
    level->Draw(args);
    int sections = 0;
    for (const std::string& c : engine.ModelCalls()) sections += c.rfind("section", 0) == 0;
    EXPECT_EQ(sections, passes > 0 ? 1 : 2) << passes;
  }
}

TEST(ShapeDrawing, LevelKeptFromItsBufferGoesTheSoftwarePathOnlyOnTheImmediateContext) {
  EngineRecording engine;
  EngineScope scope(&engine);
  Camera camera;
  camera.SetTransform(M4Identity);
  Ref<Shape> level = TwoSectionQuad();
  LODShape model;
  model.AddShape(level, 1.0f);
  model.ChooseVertexBufferKind(0, false);
  ASSERT_TRUE(level->HasVertexBuffer());
  engine.ClearCalls();
  LevelDrawArgs args;
  args.camera = &camera;
  args.clipFlags = 0x40;
  args.context = 1;
  level->Draw(args);
  EXPECT_TRUE(engine.ModelCalls().empty());
  args.context = -1;
  level->Draw(args);
  const Log calls = engine.ModelCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "drawFlags -1 0");
}

TEST(ShapeDrawing, TextureRequestsOfALevel) {
  TextureRequests().Process();
  Ref<Shape> level = TwoSectionQuad();
  level->Sections()[0].areaOverTex[0] = 8.0f;
  level->Sections()[1].areaOverTex[0] = 2.0f;
  Texture* a = level->Sections()[0].texture;
  Texture* b = level->Sections()[1].texture;
  level->RequestTextures(4.0f, nullptr, 0, false);
  EXPECT_FLOAT_EQ(a->DrawDetail(), 2.0f);
  EXPECT_FLOAT_EQ(b->DrawDetail(), 0.5f);
  // The finest level: distance 0 asks for the largest detail.
  level->RequestTextures(4.0f, nullptr, drawflags::kFinestTexture, true);
  EXPECT_GT(a->DrawDetail(), 1e30f);
  EXPECT_EQ(TextureRequests().Process(), 2);

  // Preloading counts what is not loaded well enough.
  a->SetLoadedDetail(0.1f, 1.0f);
  float factor = 0.0f;
  EXPECT_EQ(level->PreloadTextures(4.0f, nullptr, false, &factor), 1);
  a->SetLoadedDetail(1.0f, 1.0f);
  EXPECT_EQ(level->PreloadTextures(4.0f, nullptr, false, &factor), 0);
  EXPECT_TRUE(level->TexturesReady());
  TextureRequests().Process();
}

// The material's stage textures are asked for with the section's area; the extra texture
// follows the stage its shader names (stage 2 here) with the larger of the two areas.
TEST(ShapeDrawing, MaterialStagesAndTheExtraTextureAreRequested) {
  TextureRequests().Process();
  Ref<Shape> level = TwoSectionQuad();
  level->Sections().Resize(1);
  ShapeSection& s = level->Sections()[0];
  s.areaOverTex[0] = 2.0f;
  s.areaOverTex[1] = 8.0f;
  Ref<TexMaterial> material = new TexMaterial("macro");
  material->SetPixelShaderID(PSDetailMacroAS);
  Ref<Texture> stages[3] = {LoadTextureByName("st0.paa"), LoadTextureByName("st1.paa"), LoadTextureByName("st2.paa")};
  for (int i = 0; i < 3; i++) material->SetStageTexture(i, stages[i]);
  Ref<Texture> extra = LoadTextureByName("ti.paa");
  material->StageTIRef().tex = extra;
  s.material = material.GetRef();
  level->RequestTextures(4.0f, nullptr, 0, false);
  for (const Ref<Texture>& t : stages) EXPECT_FLOAT_EQ(t->DrawDetail(), 0.5f) << t->GetName().CStr();
  EXPECT_FLOAT_EQ(extra->DrawDetail(), 2.0f);
  // Only the section textures: the material is left alone.
  TextureRequests().Process();
  level->RequestTextures(4.0f, nullptr, 0, true);
  EXPECT_FLOAT_EQ(extra->DrawDetail(), 0.0f);
  TextureRequests().Process();
}

// A texture whose data source loads its whole data when asked.
class SourceTexture : public Texture {
public:
  explicit SourceTexture(const char* name) : Texture(name) { SetLoadedDetail(0.25f, 1.0f); }
  bool RequestWhole(bool mark) override {
    SetLoadedDetail(1.0f, 1.0f);
    return true;
  }
};

// A stage mirrored by a negative uv scale is loaded at once, whole; the others are asked for
// their detail.
TEST(ShapeDrawing, MirroredStageIsLoadedWhole) {
  TextureRequests().Process();
  Ref<Shape> level = TwoSectionQuad();
  level->Sections().Resize(1);
  level->Sections()[0].areaOverTex[0] = 2.0f;
  Ref<TexMaterial> material = new TexMaterial("mirrored");
  Ref<SourceTexture> plain = new SourceTexture("plain.paa"), mirrored = new SourceTexture("mirrored.paa");
  material->SetStageTexture(0, plain);
  material->SetStageTexture(1, mirrored);
  material->StageRef(1).texGen = 1;
  material->SetNTexGens(2);
  material->TexGenRef(1).uvTransform = Matrix4P(Matrix3(Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)), Vector3());
  level->Sections()[0].material = material.GetRef();
  ASSERT_LT(material->GetStageTexGen(1).uvTransform.Orientation().Get(0, 0), 0.0f);
  level->RequestTextures(4.0f, nullptr, 0, false);
  EXPECT_TRUE(mirrored->IsFullyLoaded());
  EXPECT_TRUE(mirrored->IsFullLoadMarked());
  EXPECT_FALSE(plain->IsFullyLoaded());
  EXPECT_FLOAT_EQ(plain->DrawDetail(), 0.5f);
  TextureRequests().Process();
}

// Readiness is a query: a texture not yet loaded keeps its wanted level and is not queued;
// loading now asks its data source for the whole texture.
TEST(ShapeDrawing, TexturesReadyAsksForNothingAndLoadTexturesNowLoads) {
  TextureRequests().Process();
  Ref<Shape> level = TwoSectionQuad();
  Ref<SourceTexture> late = new SourceTexture("late.paa");
  level->Sections()[1].texture = late.GetRef();
  EXPECT_FALSE(level->TexturesReady());
  EXPECT_FALSE(late->IsQueued());
  EXPECT_EQ(late->WantedDrawLevel(), Texture::kNoLevelWanted);
  EXPECT_FALSE(late->IsFullLoadMarked());

  level->LoadTexturesNow();
  EXPECT_TRUE(late->IsFullyLoaded());
  EXPECT_TRUE(late->IsFullLoadMarked());
  EXPECT_TRUE(level->TexturesReady());
  TextureRequests().Process();
}

}  // namespace

namespace {

// Keeps the arguments of the last lone section draw.
class SectionEngine : public EngineDummy {
public:
  bool HasNoDevice() const override { return false; }
  void DrawSectionLit(int context, const Shape& level, const ShapeSection& data, const MaterialLighting& lighting,
                      uint32_t flags, const ObjectInstanceInfo* instances, int instanceCount) override {
    draws++;
    lastLighting = lighting;
    lastFlags = flags;
    lastInstances = instanceCount;
  }
  int draws = 0;
  MaterialLighting lastLighting;
  uint32_t lastFlags = 0;
  int lastInstances = -1;
};

TEST(ShapeSectionDraw, AMaterialMergesItsColoursAndTakesTheCallersSeeThroughBit) {
  test_support::RecordingFrameFunctions log;  // the material has no file to load
  SectionEngine engine;
  EngineScope scope(&engine);
  Ref<Shape> level = TwoSectionQuad();
  ShapeSection& section = level->Sections()[0];
  section.special = 0x20 | 0x1000;
  MaterialLighting object;
  object.ambient = Color(0.5f, 0.5f, 0.5f, 1);
  object.diffuse = Color(1, 0.5f, 1, 1);
  object.specularPower = 3;

  // Without a material: the caller's lighting and the section's own flags.
  section.Draw(-1, *level, object, 0x4, nullptr, 0);
  EXPECT_EQ(engine.draws, 1);
  EXPECT_EQ(engine.lastFlags, 0x20u | 0x1000u);
  EXPECT_EQ(engine.lastLighting.ambient.r, 0.5f);
  EXPECT_EQ(engine.lastLighting.specularPower, 3);

  // With a material: its colours merged into a copy of the caller's, the see-through bit taken
  // from the caller's flags.
  Ref<TexMaterial> material = new TexMaterial("section_material");
  material->GetPixelShaderID();
  material->SetColors(Color(0, 0, 0, 1), Color(0.5f, 1, 1, 0.5f), Color(1, 1, 1, 1), Color(0, 0, 0, 0),
                      Color(0, 0, 0, 1), 2.0f);
  section.material = material;
  section.Draw(-1, *level, object, 0x4, nullptr, 0);
  EXPECT_EQ(engine.lastFlags, 0x20u);
  EXPECT_EQ(engine.lastLighting.ambient.r, 0.25f);
  EXPECT_EQ(engine.lastLighting.ambient.a, 0.5f);
  EXPECT_EQ(engine.lastLighting.specularPower, 5);
  EXPECT_EQ(object.ambient.r, 0.5f);
  section.Draw(-1, *level, object, 0x1000, nullptr, 0);
  EXPECT_EQ(engine.lastFlags, 0x20u | 0x1000u);

  // Instances add 0x110; an empty instance list does not.
  ObjectInstanceInfo instances[2];
  section.Draw(-1, *level, object, 0, instances, 2);
  EXPECT_EQ(engine.lastFlags, 0x20u | 0x110u);
  EXPECT_EQ(engine.lastInstances, 2);
  section.Draw(-1, *level, object, 0, instances, 0);
  EXPECT_EQ(engine.lastFlags, 0x20u);
}

}  // namespace
