// An entity of a type with model animations: the type takes its model from the shape bank on
// the first shape reference, binds the animations to the model's levels and their sources, the
// entity steps its sources, and drawing hands the engine the bones posed at the sources'
// phases. The state pairs of the sources in a save archive.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "../../model/animation/animation_fixture.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/main/main_config.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/animation/animation_source.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity.hpp"
#include "entity/entity_services.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/animation_context.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/shape_bank.hpp"
#include "render_base/texture.hpp"
#include "model/skeleton_source.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using anim_test::ExpectNear;

// The recording engine that also keeps the bone matrices of the last draw.
class PoseRecordingEngine : public EngineRecording {
public:
  void SetBoneMatrices(int context, const Matrix4P* matrices, int count) override {
    EngineRecording::SetBoneMatrices(context, matrices, count);
    bones.assign(matrices, matrices + (count > 0 ? count : 0));
  }
  std::vector<Matrix4P> bones;
};

class EngineScope {
public:
  explicit EngineScope(Engine* engine) : previous_(TheEngine) { TheEngine = engine; }
  ~EngineScope() { TheEngine = previous_; }

private:
  Engine* previous_;
};

// The drawn frame, which a test moves on between draws (each frame shows the entity's state of
// that frame).
class FrameServices : public EntityServices {
public:
  FrameServices() : previous_(SetEntityServices(this)) {}
  ~FrameServices() override { SetEntityServices(previous_); }
  int RenderFrame() const override { return frame; }
  int frame = 1;

private:
  EntityServices* previous_;
};

// The arm turns a quarter about +z through (1, 0, 0) over its user source; the lid hides at
// the full phase of a direct source.
constexpr const char* kCraneConfig =
    "class Crane { model=\"test\\\\crane\"; simulation=\"thing\";"
    "  class Animations {"
    "    class arm { type=\"rotation\"; selection=\"arm\"; begin=\"arm_begin\"; end=\"arm_end\"; angle0=0;"
    "                angle1=1.5707964; };"
    "    class lid { type=\"hide\"; selection=\"lid\"; source=\"cover\"; };"
    "  };"
    "  class AnimationSources { class arm { animPeriod=2; initPhase=0.25; }; };"
    "};";

struct CraneFixture {
  test_support::RecordingFrameFunctions log;
  PoseRecordingEngine engine;
  EngineScope scope{&engine};
  FrameServices services;
  ParamFile file;
  Ref<EntityType> type;
  Ref<LODShape> model;

  CraneFixture() {
    EXPECT_EQ(config_test::ParseText(file, kCraneConfig), 0);
    type = new EntityType(file >> "Crane");
    type->Load(file >> "Crane");
    // The bank's model of the type's path, built here in place of a model file.
    model = ShapeBank::Global().New(type->GetModelPath().CStr(), ShapeBank::kShadow).GetRef();
    anim_test::FillSkinnedModel(*model);
  }
  ~CraneFixture() {
    model.Free();
    ShapeBank::Global().ReleaseAll();
  }

  // Draws level 0 twice (the first draw makes the level's buffer) and answers the bones.
  const std::vector<Matrix4P>& Draw(Entity& entity) {
    services.frame++;
    for (int i = 0; i < 2; i++) entity.DrawLevel(0, 0, 0, 0, DrawParameters(), 0, 100.0f, M4Identity, nullptr);
    return engine.bones;
  }
};

TEST(EntityAnimation, TheTypeBindsItsModelsAnimationsAndTheEntityDrawsPosedBones) {
  CraneFixture t;
  Ref<Entity> entity = new Entity(t.type);
  // Drawn without the interpolation lag: each frame shows the state of its last step.
  entity->SetInterpolationTimes(0.0f, 0.0f);
  ASSERT_EQ(entity->GetShape(), t.model.GetRef());
  EXPECT_EQ(t.type->GetShape(), t.model.GetRef());
  EXPECT_TRUE(t.model->HasLoadHandler(t.type));
  // Both animations are bound to the model's levels and have sources.
  const AnimationHolder& holder = t.type->GetAnimationHolder();
  ASSERT_EQ(holder.Size(), 2);
  EXPECT_EQ(holder.BoneAnimations(0, 1).Size(), 1);
  EXPECT_EQ(holder.BoneAnimations(1, 3).Size(), 1);
  EXPECT_EQ(t.type->NAnimationSources(), 2);
  EXPECT_FLOAT_EQ(entity->GetAnimationPhase("ARM"), 0.25f);

  // At the initial phase the arm has turned a quarter of its quarter turn.
  std::vector<Matrix4P> bones = t.Draw(*entity);
  ASSERT_EQ(bones.size(), 4u);
  const float a = 0.25f * 1.5707964f;
  ExpectNear(bones[1].TransformPoint(Vector3(2, 0, 0)), Vector3(1 + std::cos(a), std::sin(a), 0));
  ExpectNear(bones[2].TransformPoint(Vector3(2, 0, 0)), Vector3(1 + std::cos(a), std::sin(a), 0));
  EXPECT_EQ(bones[3], M4Identity);

  // The entity's own step moves the user source toward the wanted phase at 0.5 a second; the
  // direct source shows its wanted phase at once.
  entity->SetAnimationPhase("arm", 1.0f);
  entity->SetAnimationPhase("lid", 1.0f);
  entity->SimulateStep(0.5f, 0);
  EXPECT_FLOAT_EQ(entity->GetAnimationPhase("arm"), 0.5f);
  entity->SimulateStep(1.0f, 0);
  EXPECT_FLOAT_EQ(entity->GetAnimationPhase("arm"), 1.0f);
  EXPECT_FALSE(entity->AnimateSources(0.1f, 0));
  bones = t.Draw(*entity);
  ASSERT_EQ(bones.size(), 4u);
  ExpectNear(bones[1].TransformPoint(Vector3(2, 0, 0)), Vector3(1, 1, 0));
  EXPECT_EQ(bones[3], M4Zero);

  // Starting the sources again brings the initial phases back.
  entity->InitState(M4Identity, true);
  EXPECT_FLOAT_EQ(entity->GetAnimationPhase("arm"), 0.25f);
}

// A skeletal level the engine does not skin (no vertex buffer: collision and point queries,
// software drawing) is skinned in the context with the bones the type's animations pose; a
// level the engine skins keeps its vertices.
TEST(EntityAnimation, LevelsTheEngineDoesNotSkinAreSkinnedInTheContext) {
  CraneFixture t;
  Shape* level = t.model->GetLevelLocked(0);
  ASSERT_NE(level, nullptr);
  level->Data().boneWeights.Resize(level->NVertices());
  for (int v = 0; v < level->NVertices(); v++) {
    level->Data().boneWeights[v].count = 1;
    level->Data().boneWeights[v].entries[0] = {static_cast<uint8_t>(v), 255};
  }
  Ref<Entity> entity = new Entity(t.type);
  entity->SetAnimationPhase("arm", 1.0f);
  entity->SimulateStep(2.0f, 0);
  ASSERT_FLOAT_EQ(entity->GetAnimationPhase("arm"), 1.0f);
  {
    AnimationContext context(&entity->CurrentState(), M4Identity);
    entity->Animate(context, 0, false, entity, 0.0f);
    // The hand (a child of the arm) turns a quarter about the arm's pivot (1, 0, 0).
    ExpectNear(context.Pos(*level, 1), Vector3(1, 0, 0));
    ExpectNear(context.Pos(*level, 2), Vector3(1, 1, 0));
    ExpectNear(context.Pos(*level, 3), Vector3(0, 1, 0));
  }
  {
    AnimationContext context(&entity->CurrentState(), M4Identity);
    entity->Animate(context, 0, true, entity, 0.0f);
    EXPECT_EQ(context.Pos(*level, 2), Vector3(2, 0, 0));
  }
  // A model that is not skeletal is not skinned.
  t.model->SetModelKind(0);
  AnimationContext context(&entity->CurrentState(), M4Identity);
  entity->Animate(context, 0, false, entity, 0.0f);
  EXPECT_EQ(context.Pos(*level, 2), Vector3(2, 0, 0));
  t.model->SetModelKind(2);
}

// A type's `animateTextures` pairs step the selection's animated texture with the entity's
// own phase; each draw of the entity shows the frame of that phase through its context, and
// the shared level keeps its texture.
TEST(EntityAnimation, TextureAnimationsStepWithTheEntityAndDrawTheirFrame) {
  test_support::RecordingFrameFunctions log;
  PoseRecordingEngine engine;
  EngineScope scope{&engine};
  FrameServices services;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class Monitor { model=\"test\\\\monitor\"; simulation=\"thing\";"
                                         "  animateTextures[]={\"Screen\",2,\"glass\",0,\"odd\"}; };"),
            0);
  Ref<EntityType> type = new EntityType(file >> "Monitor");
  type->Load(file >> "Monitor");
  Ref<LODShape> model = ShapeBank::Global().New(type->GetModelPath().CStr(), ShapeBank::kShadow).GetRef();
  Ref<AnimatedTexture> frames = new AnimatedTexture;
  for (const char* n : {"f0", "f1", "f2", "f3"}) frames->AddFrame(new Texture(n));
  Ref<Shape> level = new Shape;
  for (const Vector3& p : {Vector3(-1, -1, 10), Vector3(1, -1, 10), Vector3(1, 1, 10)}) {
    level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  }
  level->Faces().Add({0, 1, 2});
  ShapeSection section;
  section.texture = frames->Get(0);
  section.end = level->Faces().Bytes();
  level->Sections().Add(section);
  NamedSelection screen("screen", IndexSelection(), IndexSelection());
  screen.Sections().Add(0);
  level->AddNamedSel(screen);
  level->RecalculateBounds();
  model->AddShape(level, 1.0f);
  engine.Name(level.GetRef(), "L");

  {
    Ref<Entity> entity = new Entity(type);
    // Two records (an odd last item is ignored); a period of 0 stands still.
    ASSERT_EQ(type->NAnimatedTextures(), 2);
    EXPECT_FLOAT_EQ(type->GetAnimatedTexture(0).rate, 0.5f);
    EXPECT_FLOAT_EQ(type->GetAnimatedTexture(1).rate, 0.0f);
    EXPECT_EQ(type->GetAnimatedTexture(0).texture.GetIndex(0), 0);
    EXPECT_EQ(type->GetAnimatedTexture(1).texture.GetIndex(0), -1);
    entity->SimulateStep(0.75f, 0);
    EXPECT_FLOAT_EQ(entity->GetTextureAnimationPhase(0), 0.375f);
    EXPECT_FLOAT_EQ(entity->GetTextureAnimationPhase(1), 0.0f);
    AnimationContext context(&entity->CurrentState(), M4Identity);
    entity->Animate(context, 0, false, entity, 0.0f);
    EXPECT_EQ(context.Section(*level, 0).texture.GetRef(), frames->Get(1));
    EXPECT_EQ(level->Sections()[0].texture.GetRef(), frames->Get(0));
    // The first draw makes the level's buffer; the second draws from it.
    for (int i = 0; i < 2; i++) {
      engine.ClearCalls();
      entity->DrawLevel(0, 0, 0, 0, DrawParameters(), 0, 100.0f, M4Identity, nullptr);
    }
    bool drawn = false;
    for (const std::string& c : engine.ModelCalls()) drawn = drawn || c.find("section 0 L #0 tex=f1") == 0;
    EXPECT_TRUE(drawn) << ::testing::PrintToString(engine.ModelCalls());
    // Whole turns drop off: 0.375 + 1.25 is 0.625, frame 2.
    entity->SimulateStep(2.5f, 0);
    EXPECT_FLOAT_EQ(entity->GetTextureAnimationPhase(0), 0.625f);
    AnimationContext next(&entity->CurrentState(), M4Identity);
    entity->Animate(next, 0, false, entity, 0.0f);
    EXPECT_EQ(next.Section(*level, 0).texture.GetRef(), frames->Get(2));
  }
  // The model data goes with the last shape reference.
  EXPECT_EQ(type->NAnimatedTextures(), 0);
  model.Free();
  ShapeBank::Global().ReleaseAll();
}

TEST(EntityAnimation, TheLastShapeReferenceReleasesTheModelData) {
  CraneFixture t;
  Ref<Entity> entity = new Entity(t.type);
  ASSERT_EQ(t.type->GetShapeRefCount(), 1);
  entity.Free();
  EXPECT_EQ(t.type->GetShapeRefCount(), 0);
  EXPECT_FALSE(t.model->HasLoadHandler(t.type));
  EXPECT_EQ(t.type->GetShape(), nullptr);
  EXPECT_EQ(t.type->NAnimationSources(), 0);
  EXPECT_EQ(t.type->GetAnimationHolder().BoneAnimations(0, 1).Size(), 0);
  // A new entity binds everything again.
  entity = new Entity(t.type);
  EXPECT_EQ(t.type->GetAnimationHolder().BoneAnimations(0, 1).Size(), 1);
  EXPECT_FLOAT_EQ(entity->GetAnimationPhase("arm"), 0.25f);
}

// A model that names its skeleton and brings its own animations in the main configuration's
// `CfgModels`: the type that shows it binds its sources to the model's holder, and the entity
// draws the bones the model's animations pose.
constexpr const char* kModelConfig =
    "class CfgModels {"
    "  class default { skeletonName=\"\"; };"
    "  class crane_2__big_ { skeletonName=\"craneBones\";"
    "    class Animations { class arm { type=\"rotation\"; selection=\"arm\"; begin=\"arm_begin\";"
    "      end=\"arm_end\"; angle0=0; angle1=1.5707964; source=\"swing\"; }; };"
    "  };"
    "};"
    "class ModelSkeletons { class craneBones { skeletonBones[]={\"root\",\"\",\"arm\",\"root\",\"hand\",\"arm\","
    "  \"lid\",\"root\"}; }; };";

TEST(EntityAnimation, AModelsSkeletonAndAnimationsComeFromItsConfiguration) {
  test_support::RecordingFrameFunctions log;
  PoseRecordingEngine engine;
  EngineScope scope{&engine};
  FrameServices services;
  ASSERT_EQ(config_test::ParseText(MainConfig(), kModelConfig), 0);
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class Crane { model=\"test\\\\crane-2 (big).t3d\"; simulation=\"thing\";"
                                         "  class AnimationSources { class swing { source=\"direct\"; }; }; };"),
            0);
  Ref<EntityType> type = new EntityType(file >> "Crane");
  type->Load(file >> "Crane");
  Ref<LODShape> model = ShapeBank::Global().New(type->GetModelPath().CStr(), ShapeBank::kShadow).GetRef();
  // The levels are built here in place of a model file; its reader then takes the class.
  anim_test::FillSkinnedModel(*model, false);
  EXPECT_EQ(model->MainConfigModelClass()->GetName(), "crane_2__big_");
  model->LoadConfiguration(model->MainConfigModelClass(), MainConfig().FindEntry("ModelSkeletons").GetPointer());
  ASSERT_NE(model->GetSkeleton(), nullptr);
  EXPECT_EQ(model->GetSkeleton()->NBones(), 4);
  EXPECT_EQ(model->ModelKind(), 2);
  EXPECT_STREQ(model->SkeletonName().CStr(), "craneBones");
  ASSERT_NE(model->GetAnimationHolder(), nullptr);
  // The model's holder was bound to the levels already read.
  EXPECT_EQ(model->GetAnimationHolder()->BoneAnimations(0, 1).Size(), 1);
  EXPECT_EQ(model->GetSkeleton(), model->BindSkeleton());

  {
    Ref<Entity> entity = new Entity(type);
    entity->SetInterpolationTimes(0.0f, 0.0f);
    // The type has no animations of its own: its sources are bound to the model's holder.
    EXPECT_EQ(type->GetAnimationHolder().Size(), 0);
    ASSERT_EQ(type->NAnimationSources(), 1);
    entity->SetAnimationPhase("arm", 1.0f);
    services.frame++;
    for (int i = 0; i < 2; i++) entity->DrawLevel(0, 0, 0, 0, DrawParameters(), 0, 100.0f, M4Identity, nullptr);
    ASSERT_EQ(engine.bones.size(), 4u);
    ExpectNear(engine.bones[1].TransformPoint(Vector3(2, 0, 0)), Vector3(1, 1, 0));
  }
  // A model that only knows its skeleton's name (as a model file gives it) gets it from the
  // skeleton bank when a type that shows it builds its model data.
  ASSERT_EQ(config_test::ParseText(file, "class Named { model=\"test\\\\named\"; simulation=\"thing\"; };"), 0);
  Ref<EntityType> shows = new EntityType(file >> "Named");
  shows->Load(file >> "Named");
  Ref<LODShape> named = ShapeBank::Global().New(shows->GetModelPath().CStr(), ShapeBank::kShadow).GetRef();
  anim_test::FillSkinnedModel(*named, false);
  named->SetSkeletonName("craneBones");
  shows->AddShapeRef();
  ASSERT_NE(named->GetSkeleton(), nullptr);
  EXPECT_EQ(named->GetSkeleton()->FindBone("hand"), 2);
  shows->ReleaseShapeRef();
  named.Free();
  // A class without a skeleton name leaves a model without a skeleton as it is.
  Ref<LODShape> plain = anim_test::MakeSkinnedModel(false);
  plain->LoadConfiguration(MainConfig() >> "CfgModels" >> "default", nullptr);
  EXPECT_EQ(plain->GetSkeleton(), nullptr);
  EXPECT_EQ(plain->GetAnimationHolder(), nullptr);
  EXPECT_EQ(plain->BindSkeleton(), nullptr);

  model.Free();
  ShapeBank::Global().ReleaseAll();
  SkeletonSourceBank::Clear();
  MainConfig().Clear();
}

TEST(EntityAnimation, ModelClassNames) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {{"data\\veh\\m1a1 (des)-2.t3d", "m1a1__des__2"}, {"tank.v2.t3d", "tank"}, {"a/b", "a_b"}, {"", ""}};
  for (const auto& c : cases) EXPECT_STREQ(ModelClassName(c.path).CStr(), c.name) << c.path;
}

// The pairs in the archive's own tree.
std::unique_ptr<ClassEntry> Member(const ClassEntry* entry, const char* name) {
  return entry ? entry->FindEntry(name) : nullptr;
}

TEST(EntityAnimation, StatePairsInTheSaveArchive) {
  AutoArray<AnimationSourceValue> pairs;
  pairs.Add(AnimationSourceValue{0.25f, 1.0f});
  pairs.Add(AnimationSourceValue{0.0f, 0.0f});
  ParamArchiveSave save(1);
  ASSERT_EQ(SerializeAnimationStates(save, "animationStates", pairs), LSOK);
  const std::unique_ptr<ClassEntry> states = Member(save.GetEntry(), "animationStates");
  ASSERT_NE(states, nullptr);
  EXPECT_EQ(Member(states.get(), "items")->GetInt(), 2);
  const std::unique_ptr<ClassEntry> first = Member(states.get(), "Item0");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Member(first.get(), "phase")->GetFloat(), 0.25f);
  // The wanted phase's key ends in a blank; a value equal to the default 0 is not written.
  ASSERT_NE(Member(first.get(), "phaseWanted "), nullptr);
  EXPECT_EQ(Member(first.get(), "phaseWanted ")->GetFloat(), 1.0f);
  EXPECT_EQ(Member(first.get(), "phaseWanted"), nullptr);
  const std::unique_ptr<ClassEntry> second = Member(states.get(), "Item1");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Member(second.get(), "phase"), nullptr);

  // A save built by hand: three pairs into a list of two keeps the two that fit; missing keys
  // load 0.
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class Saved { class animationStates { items=3; class Item0 { phase=0.5; };"
                                         " class Item1 { phase=0.75; }; class Item2 { phase=1; }; }; };"),
            0);
  (file >> "Saved" >> "animationStates" >> "Item0")->Add("phaseWanted ", 0.875f);
  AutoArray<AnimationSourceValue> loaded;
  loaded.Add(AnimationSourceValue{9.0f, 9.0f});
  loaded.Add(AnimationSourceValue{9.0f, 9.0f});
  ParamArchiveLoadEntry load(std::make_unique<ParamClassEntry>(file >> "Saved"));
  load.SetArVersion(1);
  ASSERT_EQ(SerializeAnimationStates(load, "animationStates", loaded), LSOK);
  ASSERT_EQ(loaded.Size(), 2);
  EXPECT_EQ(loaded[0].phase, 0.5f);
  EXPECT_EQ(loaded[0].phaseWanted, 0.875f);
  EXPECT_EQ(loaded[1].phase, 0.75f);
  EXPECT_EQ(loaded[1].phaseWanted, 0.0f);

  // An archive without the class leaves the pairs alone; a missing item is the archive's error.
  ParamFile none;
  ASSERT_EQ(config_test::ParseText(none, "class Saved { class animationStates { items=2; class Item0 {}; }; };"
                                         " class Empty {};"),
            0);
  ParamArchiveLoadEntry empty(std::make_unique<ParamClassEntry>(none >> "Empty"));
  EXPECT_EQ(SerializeAnimationStates(empty, "animationStates", loaded), LSOK);
  EXPECT_EQ(loaded[0].phase, 0.5f);
  ParamArchiveLoadEntry damaged(std::make_unique<ParamClassEntry>(none >> "Saved"));
  damaged.SetArVersion(1);
  EXPECT_EQ(SerializeAnimationStates(damaged, "animationStates", loaded), ParamArchive::NoEntryError());
}

}  // namespace
