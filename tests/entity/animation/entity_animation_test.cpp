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
#include "d3d9/engine_recording.hpp"
#include "entity/animation/animation_source.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity.hpp"
#include "entity/entity_services.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/shape_bank.hpp"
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
constexpr const char* kConfig =
    "class Crane { model=\"test\\\\crane\"; simulation=\"thing\";"
    "  class Animations {"
    "    class arm { type=\"rotation\"; selection=\"arm\"; begin=\"arm_begin\"; end=\"arm_end\"; angle0=0;"
    "                angle1=1.5707964; };"
    "    class lid { type=\"hide\"; selection=\"lid\"; source=\"cover\"; };"
    "  };"
    "  class AnimationSources { class arm { animPeriod=2; initPhase=0.25; }; };"
    "};";

struct Fixture {
  test_support::RecordingFrameFunctions log;
  PoseRecordingEngine engine;
  EngineScope scope{&engine};
  FrameServices services;
  ParamFile file;
  Ref<EntityType> type;
  Ref<LODShape> model;

  Fixture() {
    EXPECT_EQ(config_test::ParseText(file, kConfig), 0);
    type = new EntityType(file >> "Crane");
    type->Load(file >> "Crane");
    // The bank's model of the type's path, built here in place of a model file.
    model = ShapeBank::Global().New(type->GetModelPath().CStr(), ShapeBank::kShadow).GetRef();
    anim_test::FillSkinnedModel(*model);
  }
  ~Fixture() {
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
  Fixture t;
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

TEST(EntityAnimation, TheLastShapeReferenceReleasesTheModelData) {
  Fixture t;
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
