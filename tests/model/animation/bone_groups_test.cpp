/*
 * Checks that copying a matrix to a bone group writes each listed bone except the first, which is
 * expected to compute its own.
 */
#include "model/animation/bone_groups.hpp"

#include <gtest/gtest.h>

namespace bone_groups_test {

TEST(BoneGroups, TheGroupsOtherBonesTakeTheFirstBonesMatrix) {
  Matrix4P matrices[5];
  Matrix4P source;
  source.SetPosition(Vector3(1, 2, 3));
  AutoArray<int> group;
  group.Add(0);
  group.Add(3);
  group.Add(1);
  group.Add(9);  // outside the matrices: passed over
  CopyMatrixToGroup(matrices, 5, source, group);
  EXPECT_EQ(matrices[0].Position().x, 0.0f);  // the first bone computes its own
  EXPECT_EQ(matrices[1].Position().y, 2.0f);
  EXPECT_EQ(matrices[3].Position().z, 3.0f);
  EXPECT_EQ(matrices[2].Position().x, 0.0f);
  AutoArray<int> single;
  // A group of one has no other bones, so matrix 2 keeps its zero position.
  single.Add(2);
  CopyMatrixToGroup(matrices, 5, source, single);
  EXPECT_EQ(matrices[2].Position().x, 0.0f);
}

}  // namespace bone_groups_test
