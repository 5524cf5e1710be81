/*
 * Feeds small hand-made triangle levels through the section builder and compares the resulting
 * face order and section ranges with expected lists. The tests set textures and flag bits on the
 * per-face records, optionally mark selections through ApplySectionLists, then call BuildSections,
 * which reorders the faces. The marking has to come before the build, because it decides where
 * faces of equal properties are still split. Since textures sort by address, expectations are
 * either picked at run time or phrased as low and high.
 */
#include <gtest/gtest.h>

#include <vector>

#include "../../config/config_test_support.hpp"
#include "editable_fixture.hpp"
#include "model/editable/section_builder.hpp"

namespace {

using editable_test::FaceOrder;
using editable_test::MakeTriangles;
using editable_test::SectionFaces;
using Sections = std::vector<std::vector<int>>;

void SetFace(Shape& level, int face, Texture* texture, uint32_t special = 0) {
  level.FacePropertiesList()[face].texture = texture;
  level.FacePropertiesList()[face].special = special;
}

// Copies the indices in stored order, so the expected lists below also check that a selection
// stays ascending after the faces have moved.
std::vector<int> SelectionFaces(const Shape& level, int sel) {
  std::vector<int> out;
  const IndexSelection& faces = level.NamedSel(sel).Faces();
  for (int i = 0; i < faces.Size(); i++) out.push_back(faces[i]);
  return out;
}

TEST(SectionBuild, AlternatingTexturesGatherIntoTwoSections) {
  Ref<Texture> a = new Texture("a"), b = new Texture("b");
  Ref<Shape> level = MakeTriangles(4);
  for (int f = 0; f < 4; f++) SetFace(*level, f, f % 2 ? b : a);
  level->BuildSections(nullptr);
  const Sections got = SectionFaces(*level);
  // The two textures are ordered by reference: either way round, each gathered in file order.
  const bool aFirst = a.GetRef() < b.GetRef();
  // Faces 0 and 2 use a, 1 and 3 use b. The heap decides which address is lower, so both outcomes
  // are accepted, but nothing in between.
  EXPECT_EQ(got, aFirst ? (Sections{{0, 2}, {1, 3}}) : (Sections{{1, 3}, {0, 2}}));
  EXPECT_EQ(level->Sections()[0].texture.GetRef(), aFirst ? a.GetRef() : b.GetRef());
  // The per-face records follow their faces.
  for (int f = 0; f < 4; f++) {
    const int original = FaceOrder(*level)[f];
    EXPECT_EQ(level->FacePropertiesList()[f].texture.GetRef(), original % 2 ? b.GetRef() : a.GetRef());
  }
}

TEST(SectionBuild, SectionListsSplitAlongMarkedSelections) {
  ParamFile config;
  ASSERT_EQ(config_test::ParseText(config,
                                   "class CfgModels { class base { sections[] = {\"glass\"}; };"
                                   " class tank { sections[] = {\"missing\"}; sectionsInherit = \"base\"; };"
                                   " class loop { sections[] = {\"other\"}; sectionsInherit = \"loop\"; }; };"),
            0);
  const ParamEntryPtr models = config.FindEntry("CfgModels");
  Ref<Texture> a = new Texture("a");
  Ref<Shape> level = MakeTriangles(4);
  for (int f = 0; f < 4; f++) SetFace(*level, f, a);
  const int16_t glassFaces[] = {1, 2};
  const int16_t otherFaces[] = {2, 3};
  level->AddNamedSel(NamedSelection("glass", nullptr, 0, glassFaces, 2));
  level->AddNamedSel(NamedSelection("other", nullptr, 0, otherFaces, 2));
  // The class tank lists "missing", which no selection bears and which is passed over, and takes
  // "glass" from base. So selection 0 is marked, while "other", named by neither class, stays
  // unmarked.
  level->ApplySectionLists((*models).FindEntry("tank").GetPointer(), models.GetPointer());
  EXPECT_TRUE(level->NamedSel(0).NeedsSections());
  EXPECT_FALSE(level->NamedSel(1).NeedsSections());
  // An inheritance loop ends.
  Ref<Shape> looped = MakeTriangles(4);
  looped->AddNamedSel(NamedSelection("other", nullptr, 0, otherFaces, 2));
  looped->ApplySectionLists((*models).FindEntry("loop").GetPointer(), models.GetPointer());
  EXPECT_TRUE(looped->NamedSel(0).NeedsSections());

  level->BuildSections(nullptr);
  // All four faces share one texture, so the split comes from the marked "glass" faces 1 and 2
  // alone. The new face order is 0, 3, 1, 2.
  EXPECT_EQ(SectionFaces(*level), (Sections{{0, 3}, {1, 2}}));
  // Selections follow their faces to the new places.
  EXPECT_EQ(SelectionFaces(*level, 0), (std::vector<int>{2, 3}));
  // Old face 3 now sits at place 1 and old face 2 at place 3, so "other" goes from {2, 3} to {1,
  // 3}.
  EXPECT_EQ(SelectionFaces(*level, 1), (std::vector<int>{1, 3}));
}

TEST(SectionBuild, FileOrderFlagNeedsTheMarker) {
  Ref<Texture> a = new Texture("a"), b = new Texture("b");
  Texture* low = a.GetRef() < b.GetRef() ? a.GetRef() : b.GetRef();
  Texture* high = low == a.GetRef() ? b.GetRef() : a.GetRef();
  {
    // Without 0x100 anywhere the file-order flag is cleared and the faces are sorted.
    Ref<Shape> level = MakeTriangles(2);
    // The higher texture comes first in the file, so kept file order (0, 1) and sorted order (1,
    // 0) can be told apart.
    SetFace(*level, 0, high, 0x20000);
    SetFace(*level, 1, low, 0x20000);
    level->BuildSections(nullptr);
    EXPECT_EQ(FaceOrder(*level), (std::vector<int>{1, 0}));
    EXPECT_EQ(level->Sections()[0].special, 0u);
  }
  {
    // With it, file-order ranges come last in file order; unmarked ones among them are sorted.
    Ref<Shape> level = MakeTriangles(5);
    SetFace(*level, 0, high, 0x20100);
    SetFace(*level, 1, high, 0);
    SetFace(*level, 2, high, 0x20000);
    SetFace(*level, 3, low, 0x20000);
    SetFace(*level, 4, low, 0x20100);
    level->BuildSections(nullptr);
    // Face 1 lacks 0x20000 and goes first. Faces 0 and 4 carry 0x100 and hold their places around
    // the run of 2 and 3, which is sorted by texture into 3, 2.
    EXPECT_EQ(FaceOrder(*level), (std::vector<int>{1, 0, 3, 2, 4}));
  }
}

TEST(SectionBuild, SectionOrderOfLevelsWithoutSelections) {
  Ref<Texture> t = new Texture("t");
  ShapeSection plain = editable_test::Props(t), alpha = editable_test::Props(t, 0x80),
               first = editable_test::Props(t, 0x100000), kept = editable_test::Props(t, 0x20000);
  EXPECT_LT(Shape::CompareSectionOrder(first, plain), 0);
  EXPECT_LT(Shape::CompareSectionOrder(plain, alpha), 0);
  // A negative result puts the left section first: 0x100000 leads, then plain, then 0x80. The
  // 0x20000 section lands behind the 0x100000 one.
  EXPECT_GT(Shape::CompareSectionOrder(kept, first), 0);
  EXPECT_EQ(Shape::CompareSectionOrder(kept, kept), 0);
  Ref<TexMaterial> m = new TexMaterial("$m");
  EXPECT_EQ(CompareSectionMaterials(m, m), 0);
  // Only a difference is required here, not which of the two sorts first.
  EXPECT_NE(CompareSectionMaterials(m, nullptr), 0);
}

}  // namespace
