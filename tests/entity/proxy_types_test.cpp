// What the model data of a type builds beyond its proxies: a sub-part proxy's skinning mode from
// the engine, and the destruction animations of a type's `destruction` class, which its objects
// play and choose alike on every machine.

#include "entity/proxy_types.hpp"

#include <gtest/gtest.h>

#include "../config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/object_subclasses.hpp"
#include "entity/object_typed.hpp"
#include "model/lod_shape.hpp"
#include "render_base/engine.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

class EngineScope {
public:
  explicit EngineScope(Engine* engine) : previous_(TheEngine) { TheEngine = engine; }
  ~EngineScope() { TheEngine = previous_; }

private:
  Engine* previous_;
};

constexpr const char* kClasses = R"(
class Arm { model = ""; simulation = "proxysubpart"; };
class Shed {
  model = ""; simulation = "house";
  class destruction { animations[] = {{"data\fall_a.rtm", 0.25, 4}, {"data\fall_b.rtm", 0.75, 9}}; };
};
)";

class ProxyTypesTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(config_test::ParseText(file_, kClasses), 0); }
  ParamFile file_;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(ProxyTypesTest, ASubpartIsSkinnedAutomaticallyWhenOneDrawTakesThirtyBones) {
  struct Case {
    int bones;
    int mode;
  } cases[] = {{0, 1}, {29, 1}, {30, 2}, {56, 2}};
  for (const Case& c : cases) {
    EngineRecording engine;
    engine.Answers().maxSkinnedBones = c.bones;
    EngineScope scope(&engine);
    Ref<ProxySubpartType> arm(new ProxySubpartType(file_.FindEntry("Arm")));
    arm->Load(file_.FindEntry("Arm"));
    EXPECT_EQ(arm->GetAnimatedMode(), c.mode) << c.bones;
  }
}

TEST_F(ProxyTypesTest, TheModelDataMakesTheDestructionAnimationsItsObjectsPlay) {
  Ref<EntityType> shed(new EntityType(file_.FindEntry("Shed")));
  shed->Load(file_.FindEntry("Shed"));
  Ref<LODShape> model(new LODShape("shed.t3d", 100.0f));
  model->SetSkeleton(new Skeleton("shed"));
  EXPECT_EQ(shed->GetDestroyAnimation(), nullptr);

  // The model reports itself to the type, which builds its model data from it.
  model->AddLoadHandler(shed.GetRef());
  const ObjectDestroyAnim* animations = shed->GetDestroyAnimation();
  ASSERT_NE(animations, nullptr);
  ASSERT_EQ(animations->Size(), 2);
  for (int i = 0; i < 2; i++) {
    ASSERT_NE((*animations)[i].animation, nullptr);
    EXPECT_EQ((*animations)[i].animation->GetKey().skeleton, model->GetSkeleton());
  }
  EXPECT_STREQ((*animations)[1].animation->GetName().CStr(), "data\\fall_b.rtm");
  EXPECT_EQ(model->ModelKind(), 2);

  // Its objects play the type's list and pick by the weights.
  Ref<ObjectTyped> object(new ObjectTyped(model.GetRef(), shed.GetRef(), ObjectId(5)));
  EXPECT_EQ(object->GetDestructionAnimation(), animations);
  EXPECT_EQ(animations->SelectDestroyAnimation(0.2f), 0);
  EXPECT_EQ(animations->SelectDestroyAnimation(0.3f), 1);
  EXPECT_EQ(animations->GetDestroyAnimationValue(0.3f), 9.0f);
  // Two copies of the same object choose alike.
  Ref<ObjectTyped> copy(new ObjectTyped(model.GetRef(), shed.GetRef(), ObjectId(5)));
  EXPECT_EQ(animations->SelectFor(*object), animations->SelectFor(*copy));

  // The model data goes with the model.
  object.Free();
  copy.Free();
  model->RemoveLoadHandler(shed.GetRef());
  EXPECT_EQ(shed->GetDestroyAnimation(), nullptr);
}

}  // namespace
