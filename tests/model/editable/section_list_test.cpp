/*
 * Exercises the section list of a level and the face bookkeeping under it: appending, merging and
 * sorting sections, face ranges, candidates that hand faces over, and merging one level into
 * another. Sections cover stretches of the face data by offset, so faces have to be added before
 * the section that is to cover them. Any step that reorders or joins sections must keep those
 * stretches and the faces in step, which SectionFaces and FaceOrder make visible as lists of face
 * numbers.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "editable_fixture.hpp"
#include "model/editable/section_builder.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using editable_test::FaceOrder;
using editable_test::MakeTriangles;
using editable_test::Props;
using editable_test::SectionFaces;
using Sections = std::vector<std::vector<int>>;

TEST(SectionList, AppendSectionExtendsEqualAndSkipsEmpty) {
  Ref<Texture> a = new Texture("a"), b = new Texture("b");
  Ref<Shape> level = MakeTriangles(4);
  // Faces 0 and 1 exist already: one section over both.
  level->Faces().Clear();
  level->Faces().Add({0, 1, 2});
  level->Faces().Add({3, 4, 5});
  // The new section takes in the faces not yet covered, here 0 and 1. This is why the next append,
  // with no face added since, leaves the list alone even though its texture differs.
  level->AppendSection(Props(a), false);
  level->AppendSection(Props(b), false);  // no new faces: nothing
  EXPECT_EQ(SectionFaces(*level), (Sections{{0, 1}}));
  level->Faces().Add({6, 7, 8});
  level->AppendSection(Props(a), false);
  EXPECT_EQ(SectionFaces(*level), (Sections{{0, 1, 2}}));
  level->Faces().Add({9, 10, 11});
  // Passing true forces a new section although the properties equal those of the last one. With
  // false, face 3 would have extended the first section.
  level->AppendSection(Props(a), true);
  EXPECT_EQ(SectionFaces(*level), (Sections{{0, 1, 2}, {3}}));
  EXPECT_EQ(level->Sections()[1].areaOverTex[0], -1000.0f);

  // Joins the two equal sections that the forced append kept apart.
  level->MergeSections(0);
  EXPECT_EQ(SectionFaces(*level), (Sections{{0, 1, 2, 3}}));
}

TEST(SectionList, SortGathersEqualSectionsAndReordersFaces) {
  Ref<Texture> a = new Texture("a"), b = new Texture("b");
  Ref<Shape> level = MakeTriangles(5);
  level->Faces().Clear();
  const int order[] = {0, 1, 2, 3, 4};
  Texture* textures[] = {a, b, b, a, a};
  for (int f : order) {
    level->Faces().Add({3 * f, 3 * f + 1, 3 * f + 2});
    level->AppendSection(Props(textures[f]), false);
  }
  ASSERT_EQ(SectionFaces(*level), (Sections{{0}, {1, 2}, {3, 4}}));
  // The comparison lambda captures nothing, so it can read this variable only because it has
  // static storage.
  static Texture* first;
  first = a;
  level->SortSections([](const ShapeSection& x, const ShapeSection& y) {
    const int rx = x.texture.GetRef() == first ? 0 : 1;
    const int ry = y.texture.GetRef() == first ? 0 : 1;
    return rx - ry;
  });
  EXPECT_EQ(SectionFaces(*level), (Sections{{0, 3, 4}, {1, 2}}));
  // Sections {0}, {1, 2}, {3, 4} with textures a, b, a: both a sections move to the front and
  // become one, and faces keep their relative order within a texture.
  EXPECT_EQ(FaceOrder(*level), (std::vector<int>{0, 3, 4, 1, 2}));
}

TEST(SectionList, SortKeepsSkinningBatchesApart) {
  Ref<Texture> a = new Texture("a");
  Ref<Shape> level = MakeTriangles(2);
  ShapeSection first = Props(a), second = Props(a);
  first.beg = 0;
  // Section bounds are offsets into the face data, not face numbers: Next(0) is where face 0 ends
  // and face 1 starts.
  first.end = level->GetFaces()->Next(0);
  second.beg = first.end;
  second.end = level->GetFaces()->Bytes();
  // Texture and flags are equal, so the bone window is what tells the two sections apart. Joining
  // them would lose one window, and the vertex bone indices of its faces would no longer fit.
  second.minBone = 3;
  second.bonesCount = 2;
  level->Sections().Add(first);
  level->Sections().Add(second);
  level->SortSections(Shape::CompareSectionOrder);
  ASSERT_EQ(level->NSections(), 2);
  EXPECT_EQ(level->Sections()[1].minBone, 3);
}

TEST(SectionList, AddSectionRefusedWithSelections) {
  test_support::RecordingFrameFunctions log;
  Ref<Shape> level = MakeTriangles(1);
  ShapeSection s = Props(nullptr);
  s.end = level->GetFaces()->Bytes();
  level->AddSection(s);
  EXPECT_EQ(level->NSections(), 1);
  const int16_t faces[] = {0};
  level->AddNamedSel(NamedSelection("sel", nullptr, 0, faces, 1));
  // The first call was accepted because the level had no selections yet. Now the same call is
  // reported and must leave the section count at 1.
  level->AddSection(s);
  EXPECT_EQ(level->NSections(), 1);
  EXPECT_TRUE(log.AnyContains("AddSection no longer supports selections"));
  EXPECT_EQ(level->NFaces(), 1);
}

TEST(SectionList, FaceRangesAddAndRemove) {
  using R = std::vector<std::pair<int, int>>;
  const auto ranges = [](const FaceRanges& r) {
    R out;
    for (int i = 0; i < r.Size(); i++) out.emplace_back(r[i].first, r[i].end);
    return out;
  };
  struct Case {
    std::pair<int, int> start;
    int remove;
    R expected;
  };
  // Ranges are half open, so {3, 8} holds 3 to 7. Removing 5 splits it, removing 3 or 7 trims an
  // end, removing the sole face of {4, 5} leaves no range, and removing 9 changes nothing.
  const Case cases[] = {
      {{3, 8}, 5, {{3, 5}, {6, 8}}},
      {{3, 8}, 3, {{4, 8}}},
      {{3, 8}, 7, {{3, 7}}},
      {{4, 5}, 4, {}},
      {{3, 8}, 9, {{3, 8}}},
  };
  for (const Case& c : cases) {
    FaceRanges r;
    r.Add(c.start.first, c.start.second);
    r.Remove(c.remove);
    EXPECT_EQ(ranges(r), c.expected) << c.start.first << ".." << c.start.second << " - " << c.remove;
  }
  FaceRanges r;
  r.Add(3, 8);
  // Starts exactly where the last range ends, so that range grows to {3, 10}. The later {0, 1}
  // touches nothing and is appended, which shows that ranges are not kept in ascending order.
  r.Add(8, 10);
  EXPECT_EQ(ranges(r), (R{{3, 10}}));
  r.Add(0, 1);
  EXPECT_EQ(ranges(r), (R{{3, 10}, {0, 1}}));
  EXPECT_TRUE(r.Contains(9));
  EXPECT_FALSE(r.Contains(10));
  EXPECT_FALSE(r.Contains(2));
}

TEST(SectionList, MoveFacesSplitsACandidate) {
  SectionTable table;
  Ref<Texture> a = new Texture("a");
  const int c = table.FindOrAdd(Props(a));
  // Equal properties find the existing candidate; a differing flag bit makes a new one at the next
  // index.
  EXPECT_EQ(table.FindOrAdd(Props(a)), c);
  EXPECT_EQ(table.FindOrAdd(Props(a, 1)), c + 1);
  table[c].faces.Add(0, 6);
  SectionCandidate inside;
  AutoArray<int> faces;
  faces.Add(2);
  faces.Add(3);
  faces.Add(9);  // not held by the source: ignored
  // The destination takes over the source's properties along with faces 2 and 3. The source keeps
  // 0, 1, 4 and 5, now with a gap in its range.
  SectionCandidate::MoveFaces(table[c], inside, faces);
  EXPECT_EQ(inside.properties.texture.GetRef(), a.GetRef());
  EXPECT_TRUE(inside.faces.Contains(2) && inside.faces.Contains(3) && !inside.faces.Contains(9));
  EXPECT_FALSE(table[c].faces.Contains(2));
  EXPECT_TRUE(table[c].faces.Contains(1) && table[c].faces.Contains(4));
}

TEST(SectionList, MergeAppendsTransformedLevelReusingEqualVertices) {
  Ref<Texture> a = new Texture("a"), b = new Texture("b");
  Ref<Shape> target = MakeTriangles(1);
  target->AppendSection(Props(a), false);
  target->Textures().Add(a);
  target->SetSpecial(0x1);
  Ref<Shape> other = MakeTriangles(1);
  other->AppendSection(Props(b), false);
  other->Textures().Add(b);
  other->SetSpecial(0x4);
  Matrix4P identity;
  identity.SetIdentity();
  target->Merge(*other, identity);
  // Equal vertices are reused: the other's face points at the target's own three.
  EXPECT_EQ(target->NVertices(), 3);
  EXPECT_EQ(target->NFaces(), 2);
  const int second = target->GetFaces()->Next(0);
  for (int k = 0; k < 3; k++) EXPECT_EQ(target->GetFaces()->Vertex(second, k), k);
  // The merged face uses vertices 0 to 2 as well, so it is listed as 0 too. The sections stay
  // apart because their textures differ.
  EXPECT_EQ(SectionFaces(*target), (Sections{{0}, {0}}));
  // The flags of both levels are combined: 0x1 | 0x4 = 0x5.
  EXPECT_EQ(target->Special(), 0x5u);
  EXPECT_EQ(target->Textures().Size(), 2);

  Matrix4P moved = identity;
  moved.SetPosition(Vector3(0, 5, 0));
  target->Merge(*other, moved);
  // Raised by 5, no vertex equals an existing one, so three are added to the first three.
  EXPECT_EQ(target->NVertices(), 6);
  const int third = target->GetFaces()->Next(second);
  EXPECT_EQ(target->Pos(target->GetFaces()->Vertex(third, 1)), Vector3(0, 5, 1));
  // Equal to the last section (texture b): it grows.
  EXPECT_EQ(target->NSections(), 2);
  EXPECT_EQ(target->Textures().Size(), 2);
}

}  // namespace
