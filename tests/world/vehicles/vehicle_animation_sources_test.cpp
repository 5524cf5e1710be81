// The animation sources a vehicle type adds: values read from the entity's visual state, each
// source named by the `source` text it was made for.

#include <gtest/gtest.h>

#include "../../config/config_test_support.hpp"
#include "../../model/animation/animation_fixture.hpp"
#include "entity/animation/animation_source.hpp"
#include "model/animation/animation_holder.hpp"
#include "support/recording_frame_functions.hpp"
#include "vehicles/transport.hpp"

namespace {

TEST(VehicleAnimationSources, TransportSourcesReadSpeedDirectionAndAcceleration) {
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(
                file,
                "class Truck { simulation=\"car\";"
                "  class Animations {"
                "    class wheel { type=\"translationX\"; selection=\"root\"; source=\"wheelSpeed\"; maxValue=100; };"
                "    class needle { type=\"translationY\"; selection=\"arm\"; source=\"up\"; maxValue=10; };"
                "    class compass { type=\"translationZ\"; selection=\"lid\"; source=\"heading\"; };"
                "    class other { type=\"translationZ\"; selection=\"hand\"; source=\"odd\"; };"
                "  };"
                "  class AnimationSources { class wheelSpeed { source=\"Speed\"; }; class up { source=\"gmetery\"; };"
                "    class heading { source=\"direction\"; }; class odd { source=\"rotor\"; }; };"
                "};"),
            0);
  Ref<TransportType> type = new TransportType(file >> "Truck");
  type->Load(file >> "Truck");
  // The type's model data is built with its first shape reference; the sources are bound to a
  // model built here.
  type->AddShapeRef();
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  type->InitShapeAnimations(model);
  ASSERT_EQ(type->NAnimationSources(), 4);
  EXPECT_STREQ(type->GetAnimationSource(0)->GetName().CStr(), "Speed");
  EXPECT_STREQ(type->GetAnimationSource(1)->GetName().CStr(), "gmetery");
  // A value the vehicle does not know falls back to the base: a direct source of that name.
  EXPECT_EQ(type->GetAnimationSource(3)->GetUserIndex(), 0);
  EXPECT_TRUE(log.AnyContains("unknown animation source rotor (defined in AnimationSources::odd)"));

  Ref<Transport> truck = new Transport(type.GetRef());
  EntityVisualState& state = truck->CurrentState();
  // Facing +x and driving backwards at 12 m/s, pulled up by two g.
  state.SetDirectionAndUp(Vector3(1, 0, 0), Vector3(0, 1, 0));
  state.SetSpeed(Vector3(-12, 0, 0));
  state.SetAcceleration(Vector3(0, 2 * 9.80665f, 0));
  const auto phase = [&](int i) { return type->GetAnimationSource(i)->GetPhase(truck, state); };
  EXPECT_NEAR(phase(0), 12.0f, 1e-4f);
  EXPECT_NEAR(phase(1), 2.0f, 1e-4f);
  EXPECT_NEAR(phase(2), 1.5707964f, 1e-5f);
  truck.Free();
  type->ReleaseShapeRef();
}

}  // namespace
