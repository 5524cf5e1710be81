// Per-bone values set through a selection's bones in a level: initialised once to zeros, one
// entry per skeleton bone, and left alone for levels the selection or the model lacks.

#include "model/animation/animation_buffer.hpp"

#include <gtest/gtest.h>

#include "animation_fixture.hpp"

namespace {

TEST(AnimationBuffer, ASelectionsBonesTakeTheValueAndPhaseInTheLevelsThatHaveIt) {
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  // A shadow-volume level with the same selections.
  model->AddShape(anim_test::MakeBodyLevel(false), 10000.0f);
  model->ScanSpecialLevels();
  const int shadow = model->NLevels() - 1;
  ASSERT_TRUE(model->IsShadowVolumeLevel(shadow));
  AnimationSelectionBones arm;
  arm.Init("ARM");
  for (int level = 0; level < model->NLevels(); level++) arm.InitLevel(*model, level);
  EXPECT_GE(arm.GetEntry(0), 0);
  EXPECT_EQ(arm.GetEntry(2), -1);  // the memory level has no such selection

  AnimationBuffer buffer;
  // A level without the selection, or beyond the model's: nothing, not even the zeros.
  AnimationBuffer::SetSelectionPhase(arm, buffer, *model, 0.5f, 0.25f, 2);
  AnimationBuffer::SetSelectionPhase(arm, buffer, *model, 0.5f, 0.25f, 40);
  AnimationBuffer::SetSelectionPhase(arm, buffer, *model, 0.5f, 0.25f, shadow);
  EXPECT_FALSE(buffer.IsInitialized());
  EXPECT_EQ(buffer.UsedShape(), nullptr);

  AnimationBuffer::SetSelectionPhase(arm, buffer, *model, 0.5f, 0.25f, 1);
  ASSERT_TRUE(buffer.IsInitialized());
  ASSERT_EQ(buffer.Size(), 4);
  EXPECT_EQ(buffer.UsedShape(), model.GetRef());
  for (int bone = 0; bone < 4; bone++) {
    const AnimationBufferEntry& e = buffer[bone];
    if (bone == 1) {
      EXPECT_EQ(e.value, 0.5f);
      EXPECT_EQ(e.phase, 0.25f);
      EXPECT_EQ(e.weight, 1.0f);
    } else {
      EXPECT_EQ(e.value, 0.0f) << bone;
      EXPECT_EQ(e.weight, 0.0f) << bone;
    }
  }
  // Initialising again keeps what the buffer holds.
  buffer.Init(model->GetSkeleton());
  EXPECT_EQ(buffer[1].phase, 0.25f);
  // An unbound level forgets its entry.
  arm.DeinitLevel(1);
  EXPECT_EQ(arm.GetEntry(1), -1);
}

}  // namespace
