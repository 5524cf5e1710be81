/*
 * Checks how bone selections become vertex weights and how sections are cut to a bone limit.
 * Selections with weight bytes are matched to skeleton bones by name; ComputeBoneWeights turns
 * them into at most four entries per vertex, with skeleton bone indices. BindSkeleton goes
 * further: it cuts the sections into windows over a level bone list, and the weights then hold
 * indices into that list. A vertex whose bone has different level indices in two windows needs a
 * copy. Sections must therefore exist before BindSkeleton is called.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "editable_fixture.hpp"
#include "model/editable/section_builder.hpp"
#include "model/skeleton.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using editable_test::MakeTriangles;

// A bone selection over vertices with weight bytes.
void AddBone(Shape& level, const char* name, std::initializer_list<std::pair<int, int>> points) {
  std::vector<IndexSelection::WeightedIndex> records;
  for (const auto& p : points) {
    // Vertex numbers are narrowed to 16 bits and weights to a byte, so 255 stands for full weight.
    records.push_back({static_cast<int16_t>(p.first), static_cast<uint8_t>(p.second), 0});
  }
  level.AddNamedSel(NamedSelection(name, records.data(), static_cast<int>(records.size()), nullptr, 0));
}

Ref<Skeleton> MakeSkeleton(int bones, bool discrete = false) {
  Ref<Skeleton> s = new Skeleton("test", discrete);
  static const char* names[] = {"b0", "b1", "b2", "b3", "b4"};
  // Builds a chain in which every bone hangs on the one before it and b0 has no parent (-1). The
  // name table has five entries, so bones must not exceed 5.
  for (int i = 0; i < bones; i++) s->AddBone(names[i], i == 0 ? -1 : i - 1);
  return s;
}

std::vector<std::pair<int, int>> Entries(const VertexBoneWeights& w) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < w.count; i++) out.emplace_back(w.entries[i].bone, w.entries[i].weight);
  return out;
}

// Does not look at count, so the caller must know that entry i is filled. The result is a skeleton
// index after ComputeBoneWeights but a level index after BindSkeleton.
int Bone(const VertexBoneWeights& w, int i) { return w.entries[i].bone; }

TEST(SkinBinding, FifthBoneReplacesTheSmallestLaterEntry) {
  test_support::RecordingFrameFunctions log;
  Ref<Shape> level = MakeTriangles(1);
  // Bones are walked from the last: vertex 0 gets b4, b3, b2, b1 and then b0.
  AddBone(*level, "b4", {{0, 200}, {1, 5}});
  AddBone(*level, "b3", {{0, 10}, {1, 60}});
  AddBone(*level, "b2", {{0, 30}, {1, 70}});
  AddBone(*level, "b1", {{0, 40}, {1, 80}});
  AddBone(*level, "b0", {{0, 20}, {1, 20}});
  Ref<Skeleton> skeleton = MakeSkeleton(5);
  AutoArray<VertexBoneWeights> weights;
  level->ComputeBoneWeights(*skeleton, weights, nullptr);
  ASSERT_EQ(weights.Size(), 3);
  // Vertex 0: b3 (10) goes for b0 (20).
  std::vector<int> bones0;
  for (int i = 0; i < weights[0].count; i++) bones0.push_back(Bone(weights[0], i));
  // The four entries are full at 200, 10, 30, 40 when b0 arrives with 20. The smallest after the
  // first is 10, so b0 takes that place, second in the list.
  EXPECT_EQ(bones0, (std::vector<int>{4, 0, 2, 1}));
  EXPECT_TRUE(log.AnyContains("too many bones (more than 4) on vertex 0, removed b3"));
  // Vertex 1: the smallest is the first entry, so the new bone is dropped.
  std::vector<int> bones1;
  for (int i = 0; i < weights[1].count; i++) bones1.push_back(Bone(weights[1], i));
  // Entries after the first are 60, 70 and 80, all above b0's 20, so b0 is dropped. The first
  // entry, b4, stays although it weighs just 5.
  EXPECT_EQ(bones1, (std::vector<int>{4, 3, 2, 1}));
  EXPECT_TRUE(log.AnyContains("too many bones (more than 4) on vertex 1, removed b0"));
  for (int v = 0; v < 2; v++) {
    int sum = 0;
    for (const auto& e : Entries(weights[v])) sum += e.second;
    // The kept weights are rescaled to a full byte: 200 + 20 + 30 + 40 = 290 is brought down to
    // 255, and 5 + 60 + 70 + 80 = 215 is brought up.
    EXPECT_EQ(sum, 255);
  }
  // In no bone selection, so it gets no entries, and there is nothing to rescale.
  EXPECT_EQ(weights[2].count, 0);
  EXPECT_FALSE(level->OneBonePerVertex());
}

TEST(SkinBinding, WeightSumsOutsideTheRangeAreReported) {
  test_support::RecordingFrameFunctions log;
  Ref<Shape> level = MakeTriangles(1);
  AddBone(*level, "b1", {{0, 200}, {1, 100}});
  AddBone(*level, "b0", {{0, 30}, {1, 50}});
  AutoArray<VertexBoneWeights> weights;
  level->ComputeBoneWeights(*MakeSkeleton(2), weights, nullptr);
  // Vertex 0 sums to 230 (90 percent): no line.
  const std::vector<std::string> reports = log.Reports();
  ASSERT_EQ(reports.size(), 1u);
  // 100 + 50 = 150 of 255 is 59 percent. Vertex 2 has no weights at all and gets no line either.
  EXPECT_EQ(reports[0], "Warning: :, vertex: 1, sum of weights is 59, should be 100 ");
}

TEST(SkinBinding, DiscreteSkeletonKeepsOneBoneAndNamesTheSharing) {
  test_support::RecordingFrameFunctions log;
  Ref<Shape> level = MakeTriangles(1);
  AddBone(*level, "b1", {{0, 255}, {1, 255}});
  // b0 is b1's parent, but not b2's.
  AddBone(*level, "b0", {{0, 255}, {1, 255}, {2, 255}});
  AddBone(*level, "b2", {{2, 255}});
  Ref<Skeleton> skeleton = new Skeleton("d", true);
  skeleton->AddBone("b0");
  skeleton->AddBone("b1", 0);
  skeleton->AddBone("b2");
  AutoArray<VertexBoneWeights> weights;
  level->ComputeBoneWeights(*skeleton, weights, nullptr);
  for (int v = 0; v < 3; v++) EXPECT_EQ(weights[v].count, 1);
  // The walk goes by skeleton order, not by the order in which selections were added: b1 comes
  // before b0 and is the one kept. Likewise b2 wins vertex 2.
  EXPECT_EQ(Bone(weights[0], 0), 1);
  EXPECT_EQ(Bone(weights[2], 0), 2);
  // One line per change of the held bone, not per vertex.
  int parentLines = 0;
  for (const std::string& r : log.Reports()) parentLines += r.find("shared with parent bone b0") != std::string::npos;
  // Vertices 0 and 1 are both shared between b1 and b0, yet give a single line.
  EXPECT_EQ(parentLines, 1);
  EXPECT_TRUE(log.AnyContains("Error: :, vertices of bone b2 are shared with bone b0"));
  EXPECT_TRUE(level->OneBonePerVertex());
}

TEST(SkinBinding, BoneLimitCutsBatchesAndCopiesVerticesMappedTwoWays) {
  test_support::RecordingFrameFunctions log;
  Ref<Shape> level = new Shape;
  for (int v = 0; v < 7; v++) level->AddVertex(Vector3(float(v), 0, float(v % 2)), Vector3(0, 1, 0), 0, 0, 0);
  level->Faces().Add({0, 1, 2});  // bones 1, 2
  level->Faces().Add({3, 4, 5});  // bones 3, 4
  level->Faces().Add({0, 4, 6});  // bones 1, 4: vertex 0 shared with the first face
  ShapeSection all;
  all.end = level->GetFaces()->Bytes();
  level->Sections().Add(all);
  AddBone(*level, "b1", {{0, 255}, {2, 255}});
  AddBone(*level, "b2", {{1, 255}});
  AddBone(*level, "b3", {{3, 255}, {5, 255}});
  AddBone(*level, "b4", {{4, 255}, {6, 255}});
  Ref<Skeleton> skeleton = MakeSkeleton(5);
  // The limit of two bones per section forces a cut at each of the three faces, since no two
  // neighbouring faces get by with two bones together.
  level->BindSkeleton(*skeleton, false, 2, nullptr, 1.0f);

  ASSERT_EQ(level->NSections(), 3);
  // Pairs of first level bone and count. The third window starts at 3, so it reuses b4 from the
  // second window and needs just one more entry.
  const int windows[3][2] = {{0, 2}, {2, 2}, {3, 2}};
  for (int s = 0; s < 3; s++) {
    EXPECT_EQ(level->Sections()[s].minBone, windows[s][0]) << s;
    EXPECT_EQ(level->Sections()[s].bonesCount, windows[s][1]) << s;
  }
  std::vector<int> levelBones;
  for (int b : level->SubSkeletonToSkeleton()) levelBones.push_back(b);
  // The third face wants b1 and b4, but b1 at index 0 is too far from b4 at index 3 for a window
  // of two. So b1 is listed again at index 4.
  EXPECT_EQ(levelBones, (std::vector<int>{1, 2, 3, 4, 1}));
  // Skeleton bone 1 thus maps to two level indices, 0 and 4.
  EXPECT_EQ(level->SkeletonToSubSkeleton()[1].Size(), 2);
  // Vertex 0 holds level bone 0 in the first batch and 4 in the third: the third face uses a
  // copy. Vertex 4 maps to level bone 3 in both windows and is shared.
  ASSERT_EQ(level->NVertices(), 8);
  const FaceData& faces = *level->GetFaces();
  const int third = faces.Next(faces.Next(0));
  // The copy is appended behind the seven original vertices. Face 0 keeps the original.
  EXPECT_EQ(faces.Vertex(third, 0), 7);
  EXPECT_EQ(faces.Vertex(third, 1), 4);
  EXPECT_EQ(level->Pos(7), level->Pos(0));
  const VertexTableData& d = *level->GetData();
  EXPECT_EQ(Bone(d.boneWeights[0], 0), 0);
  EXPECT_EQ(Bone(d.boneWeights[7], 0), 4);
  EXPECT_EQ(Bone(d.boneWeights[4], 0), 3);
  // Vertex 6 is used by the third face alone and follows b4, level bone 3, so it needs no copy.
  EXPECT_EQ(Bone(d.boneWeights[6], 0), 3);
  // The copy joins the bone's selection.
  EXPECT_GE(level->NamedSel(0).FindPoint(7), 0);
  EXPECT_TRUE(level->OneBonePerVertex());
}

TEST(SkinBinding, BonesNoFaceUsesStillGetALevelIndex) {
  Ref<Shape> level = MakeTriangles(1);
  level->AddVertex(Vector3(9, 0, 0), Vector3(0, 1, 0), 0, 0, 0);  // in no face
  ShapeSection all;
  all.end = level->GetFaces()->Bytes();
  level->Sections().Add(all);
  AddBone(*level, "b1", {{0, 255}, {1, 255}, {2, 255}});
  AddBone(*level, "b3", {{3, 255}});
  level->BindSkeleton(*MakeSkeleton(4), false, 55, nullptr, 1.0f);
  std::vector<int> levelBones;
  for (int b : level->SubSkeletonToSkeleton()) levelBones.push_back(b);
  // b1 comes from the face; b3, used by the loose vertex alone, is appended after it. The
  // section's window still counts one bone, as none of its faces needs b3.
  EXPECT_EQ(levelBones, (std::vector<int>{1, 3}));
  EXPECT_EQ(level->Sections()[0].bonesCount, 1);
  EXPECT_EQ(Bone(level->GetData()->boneWeights[3], 0), 1);
  EXPECT_EQ(Bone(level->GetData()->boneWeights[0], 0), 0);
}

TEST(SkinBinding, ShadowVolumeLevelsGetNeighboursAndOversizedFacesAWindow) {
  // One bone per corner: a shadow-volume level also gets the neighbour records.
  Ref<Shape> level = new Shape;
  for (int v = 0; v < 3; v++) level->AddVertex(Vector3(float(v), 0, float(v == 2)), Vector3(0, 1, 0), 0, 0, 0);
  level->Faces().Add({0, 1, 2});
  level->Faces().Add({0, 1, 2});
  ShapeSection all;
  all.end = level->GetFaces()->Bytes();
  level->Sections().Add(all);
  AddBone(*level, "b0", {{0, 255}});
  AddBone(*level, "b1", {{1, 255}});
  AddBone(*level, "b2", {{2, 255}});
  // Three bones fit the limit of 3 exactly, so the section stays whole. The neighbour data has one
  // record per vertex.
  level->BindSkeleton(*MakeSkeleton(3), true, 3, nullptr, 1.0f);
  EXPECT_EQ(level->GetData()->neighbours.Size(), 3);
  EXPECT_EQ(level->NSections(), 1);
  Ref<Shape> limited = new Shape;
  for (int v = 0; v < 3; v++) limited->AddVertex(level->Pos(v), Vector3(0, 1, 0), 0, 0, 0);
  limited->Faces().Add({0, 1, 2});
  limited->Sections().Add(all);
  // The end stored in all was measured on a level with two faces, so it has to be set anew for
  // this one.
  limited->Sections()[0].end = limited->GetFaces()->Bytes();
  AddBone(*limited, "b0", {{0, 255}});
  AddBone(*limited, "b1", {{1, 255}});
  AddBone(*limited, "b2", {{2, 255}});
  // A single face over the limit still gets a window of its own size.
  limited->BindSkeleton(*MakeSkeleton(3), true, 2, nullptr, 1.0f);
  ASSERT_EQ(limited->NSections(), 1);
  // A face cannot be divided between sections, so its three bones override the limit of 2.
  EXPECT_EQ(limited->Sections()[0].bonesCount, 3);
}

TEST(SkinBinding, FitSectionBonesFailsWithoutRoom) {
  AutoArray<int> levelBones;
  levelBones.Add(1);
  levelBones.Add(2);
  AutoArray<int> wanted;
  wanted.Add(2);
  wanted.Add(3);
  SectionBones window;
  // A window starting at 0 is already full with bones 1 and 2, and bone 3 would make it three. On
  // failure the level bone list must stay as it was.
  EXPECT_FALSE(FitSectionBones(0, 2, levelBones, wanted, window));
  EXPECT_EQ(levelBones.Size(), 2);
  // Starting at 1, bone 2 is already in the window and bone 3 is appended at index 2. The list
  // becomes 1, 2, 3 and the window covers indices 1 and 2.
  EXPECT_TRUE(FitSectionBones(1, 2, levelBones, wanted, window));
  EXPECT_EQ(window.minBone, 1);
  EXPECT_EQ(window.bonesCount, 2);
  EXPECT_EQ(levelBones.Size(), 3);
}

}  // namespace
