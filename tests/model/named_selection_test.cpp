/*
 * Checks named selections from their binary record up to what a level and a convex component make
 * of them. Records are built byte by byte with a small writer and read through the same
 * SerializeBin that also writes, so format and round trip are tested apart from each other.
 * Further tests cover index weights, lookups by name, and properties set directly or through an
 * index. The component tests build small levels with known corners and check the footprint
 * rectangle, the inside test and the bounds against values worked out by hand.
 */
#include "model/named_selection.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "model/convex_component.hpp"
#include "model/lod_shape.hpp"
#include "model/property_index.hpp"
#include "tests/model/model_fixture.hpp"

namespace {

using model_test::MakeLevel;

// Bytes of the selection record written as the format gives it.
class Bytes {
public:
  // Writes the low byte first. The cast to unsigned comes before the shift, so -1 gives four 0xFF
  // bytes, which the negative count case relies on.
  Bytes& Int32(int32_t v) {
    for (int i = 0; i < 4; i++) data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Bytes& Int16(int v) {
    data.push_back(static_cast<uint8_t>(v));
    data.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  Bytes& Byte(int v) {
    data.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& Text(const char* s) {
    data.insert(data.end(), s, s + std::strlen(s) + 1);
    return *this;
  }
  // A block of 1,024 bytes or more in the stream's LZSS form, all literals: a flag byte of
  // eight 1 bits before every eight bytes, then the 32-bit sum of the bytes.
  Bytes& LiteralLzss(const std::vector<uint8_t>& raw) {
    uint32_t sum = 0;
    for (size_t i = 0; i < raw.size(); i++) {
      // One flag byte covers eight literals, so it goes before bytes 0, 8, 16 and so on; a last
      // group shorter than eight still gets a full flag byte.
      if (i % 8 == 0) data.push_back(0xFF);
      data.push_back(raw[i]);
      sum += raw[i];
    }
    // The sum covers the raw bytes only, without the flag bytes.
    return Int32(static_cast<int32_t>(sum));
  }
  std::vector<uint8_t> data;
};

// Reads one record at the given file version and returns the stream's error, so callers can test
// both good and broken records. The version must be set before SerializeBin, as it decides which
// arrays the record holds.
LSError Load(const std::vector<uint8_t>& bytes, int version, NamedSelection& sel) {
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  SerializeBinStream f(&in);
  f.SetVersion(version);
  sel.SerializeBin(f);
  return f.GetError();
}

TEST(NamedSelectionBinTest, ReadsTheRecordAsTheFormatGivesIt) {
  Bytes b;
  b.Text("zbytek");
  // Each index array is a count and its 16-bit indices, followed by a second count for the
  // weights; 0 there means that there are none.
  b.Int32(2).Int16(4).Int16(9).Int32(0);           // faces, no weights
  b.Byte(1);                                        // needs sections
  b.Int32(1).Int32(3);                              // sections
  b.Int32(3).Int16(1).Int16(5).Int16(6);            // points
  b.Int32(3).Byte(255).Byte(128).Byte(0);           // their weights
  NamedSelection sel;
  ASSERT_EQ(Load(b.data, 60, sel), LSOK);
  EXPECT_STREQ(sel.GetName().CStr(), "zbytek");
  ASSERT_EQ(sel.Faces().Size(), 2);
  EXPECT_EQ(sel.Faces()[1], 9);
  EXPECT_FALSE(sel.Faces().HasWeights());
  EXPECT_TRUE(sel.NeedsSections());
  ASSERT_EQ(sel.Sections().Size(), 1);
  EXPECT_EQ(sel.Sections()[0], 3);
  ASSERT_EQ(sel.Points().Size(), 3);
  EXPECT_EQ(sel.Points()[2], 6);
  EXPECT_EQ(sel.Points().Weight(1), 128);

  // Our writer gives the same bytes back.
  QOStrStream out;
  SerializeBinStream w(&out);
  w.SetVersion(60);
  sel.SerializeBin(w);
  QIStrStream written(out);
  // The sizes are asserted first, so that memcmp never runs past the end of a shorter result.
  ASSERT_EQ(written.GetDataSize(), static_cast<int64_t>(b.data.size()));
  EXPECT_EQ(std::memcmp(written.GetData(), b.data.data(), b.data.size()), 0);
}

TEST(NamedSelectionBinTest, OldVersionsSkipTheArrayBeforeTheFlag) {
  Bytes b;
  b.Text("gun");
  b.Int32(1).Int16(0).Int32(0);
  // Were this array not skipped at version 12, the low byte of its count, 2, would be taken for
  // the sections flag and everything after it would be read out of place.
  b.Int32(2).Int32(77).Int32(88);  // skipped before version 13
  b.Byte(0).Int32(0);
  b.Int32(1).Int16(2).Int32(0);
  NamedSelection sel;
  ASSERT_EQ(Load(b.data, 12, sel), LSOK);
  EXPECT_FALSE(sel.NeedsSections());
  ASSERT_EQ(sel.Points().Size(), 1);
  EXPECT_EQ(sel.Points()[0], 2);
}

TEST(NamedSelectionBinTest, LargeArraysComeCompressed) {
  std::vector<uint8_t> raw;
  // 600 two-byte indices pass the 1,024-byte limit, which the short arrays of the other records
  // stay below.
  const int n = 600;  // 1,200 bytes of indices
  for (int i = 0; i < n; i++) {
    raw.push_back(static_cast<uint8_t>(i * 3));
    // The values need their high byte: the last index is 599 * 3 = 1797, stored as 5 and 7.
    raw.push_back(static_cast<uint8_t>((i * 3) >> 8));
  }
  Bytes b;
  b.Text("big");
  b.Int32(0).Int32(0).Byte(0).Int32(0);
  // The count stays uncompressed in front. The block then takes 1,200 literals, 150 flag bytes and
  // 4 bytes of sum, and the weight count 0 follows directly, so a reader that misjudges the
  // block's length fails here.
  b.Int32(n).LiteralLzss(raw).Int32(0);
  NamedSelection sel;
  ASSERT_EQ(Load(b.data, 60, sel), LSOK);
  ASSERT_EQ(sel.Points().Size(), n);
  EXPECT_EQ(sel.Points()[599], 1797);

  // Here the values are compared and not the bytes, because the same data has more than one valid
  // LZSS form and the writer need not choose literals.
  QOStrStream out;
  SerializeBinStream w(&out);
  w.SetVersion(60);
  sel.SerializeBin(w);
  QIStrStream back(out);
  NamedSelection again;
  SerializeBinStream r(&back);
  r.SetVersion(60);
  again.SerializeBin(r);
  ASSERT_EQ(r.GetError(), LSOK);
  ASSERT_EQ(again.Points().Size(), n);
  EXPECT_EQ(again.Points()[300], 900);
}

TEST(NamedSelectionBinTest, BadCountsAreRefusedAndLeaveItEmpty) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"negative face count", Bytes().Text("a").Int32(-1).data});
  // A count has to be held against the bytes that remain, since here a million faces are announced
  // and a single index follows.
  cases.push_back({"face count beyond the data", Bytes().Text("a").Int32(1000000).Int16(1).data});
  cases.push_back({"section count beyond the data", Bytes().Text("a").Int32(0).Int32(0).Byte(0).Int32(50000).data});
  cases.push_back({"point weights beyond the data",
                   Bytes().Text("a").Int32(0).Int32(0).Byte(0).Int32(0).Int32(1).Int16(1).Int32(99999).data});
  // Weights are absent or one per index.
  cases.push_back({"fewer point weights than points",
                   Bytes().Text("a").Int32(0).Int32(0).Byte(0).Int32(0)
                       .Int32(3).Int16(1).Int16(2).Int16(3).Int32(2).Byte(9).Byte(9).data});
  // The rest of this record is well formed, so the two weights for one face are the only reason to
  // refuse it.
  cases.push_back({"more face weights than faces",
                   Bytes().Text("a").Int32(1).Int16(0).Int32(2).Byte(9).Byte(9)
                       .Byte(0).Int32(0).Int32(0).Int32(0).data});
  for (const Case& c : cases) {
    NamedSelection sel;
    EXPECT_NE(Load(c.bytes, 60, sel), LSOK) << c.what;
    // Some rows fail only after valid arrays were read, such as the three points with two weights;
    // those arrays must not stay behind in a half-filled selection.
    EXPECT_EQ(sel.Points().Size(), 0) << c.what;
    EXPECT_EQ(sel.Faces().Size(), 0) << c.what;
    EXPECT_EQ(sel.Sections().Size(), 0) << c.what;
  }
}

TEST(IndexSelectionTest, WeightsAreKeptOnlyWhenOneIsBelowFull) {
  // 254 still counts as full, so no weights are stored. The 253 below is under that limit and
  // makes the selection keep the weights of all its indices, the 255 included.
  const IndexSelection::WeightedIndex full[] = {{1, 255, 0}, {2, 254, 0}};
  EXPECT_FALSE(IndexSelection(full, 2).HasWeights());
  const IndexSelection::WeightedIndex partial[] = {{1, 255, 0}, {2, 253, 0}};
  const IndexSelection kept(partial, 2);
  ASSERT_TRUE(kept.HasWeights());
  EXPECT_EQ(kept.Weight(0), 255);
  EXPECT_EQ(kept.Weight(1), 253);

  const IndexSelection::WeightedIndex records[] = {{2, 10, 0}, {5, 20, 0}, {9, 30, 0}};
  IndexSelection sel(records, 3);
  sel.Insert(5, 99);
  ASSERT_EQ(sel.Size(), 4);
  // The indices stay sorted, and an inserted duplicate goes behind the equal one already there:
  // weight 20 stays at position 1 and the new 99 lands at position 2.
  const int16_t want[] = {2, 5, 5, 9};
  for (int i = 0; i < 4; i++) EXPECT_EQ(sel[i], want[i]);
  EXPECT_EQ(sel.Weight(1), 20);
  EXPECT_EQ(sel.Weight(2), 99);
  // Four two-byte indices and four one-byte weights make 12 bytes.
  EXPECT_EQ(sel.MemoryUsed(), 4 * 2 + 4);
}

TEST(NamedSelectionTest, LookupsContainmentAndSections) {
  Ref<Shape> level = MakeLevel({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {2, 0, 2}, {4, 0, 4}},
                               {{0, 1, 2}, {1, 3, 2}, {3, 4, 2}});
  // Sections are ranges of byte offsets into the face data. A triangle takes 8 bytes, so the first
  // section holds face 0 and the last one holds faces 1 and 2.
  ShapeSection first, empty, rest;
  first.beg = 0;
  first.end = 8;
  empty.beg = empty.end = 8;
  rest.beg = 8;
  rest.end = 24;
  level->Sections().Add(first);
  level->Sections().Add(empty);
  level->Sections().Add(rest);
  const int16_t points[] = {0, 1, 2};
  const int16_t faces[] = {0};
  NamedSelection sel("Door", IndexSelection(points, 3), IndexSelection(faces, 1));
  sel.FindSections(*level);
  EXPECT_EQ(sel.Sections().Size(), 2);
  // The selection has only face 0, but the empty section that starts where this face ends is
  // listed along with section 0; the section of the other faces is not.
  EXPECT_EQ(sel.Sections()[0], 0);
  EXPECT_EQ(sel.Sections()[1], 1);
  AutoArray<int> offsets;
  sel.GetFaceOffsets(*level, offsets);
  ASSERT_EQ(offsets.Size(), 1);
  EXPECT_EQ(offsets[0], 0);
  // FindPoint returns the position within the selection, not the vertex; the two agree here
  // because the points are 0, 1, 2. An absent vertex gives -1.
  EXPECT_EQ(sel.FindPoint(2), 2);
  EXPECT_EQ(sel.FindPoint(4), -1);

  const int16_t some[] = {0, 2};
  const int16_t other[] = {2, 4};
  EXPECT_TRUE(sel.Contains(NamedSelection("a", IndexSelection(some, 2), IndexSelection())));
  EXPECT_FALSE(sel.Contains(NamedSelection("b", IndexSelection(other, 2), IndexSelection())));
  // An empty selection is contained in any other, as it has no point that could be missing.
  EXPECT_TRUE(sel.Contains(NamedSelection()));

  level->AddNamedSel(sel);
  EXPECT_EQ(level->FindNamedSel("DOOR"), 0);
  // The second name is tried when the first is not found. Empty and null names give -1 instead of
  // matching something.
  EXPECT_EQ(level->FindNamedSel("hatch", "door"), 0);
  EXPECT_EQ(level->FindNamedSel(""), -1);
  EXPECT_EQ(level->FindNamedSel(nullptr), -1);
  EXPECT_EQ(level->FindNamedSel("", ""), -1);
  // The mean of (0, 0, 0), (2, 0, 0) and (0, 0, 2). The empty selection on the next line has no
  // points to divide by and gives the default vector.
  EXPECT_EQ(level->SelectionCentroid(sel), Vector3(2.0f / 3, 0, 2.0f / 3));
  EXPECT_EQ(level->SelectionCentroid(NamedSelection()), Vector3());
  EXPECT_EQ(level->PointIndex("door"), 0);
}

TEST(NamedPropertyTest, SetAndFindInLowerCase) {
  Shape level;
  level.SetProperty("Class", "House");
  level.SetProperty("damage", "Tree");
  EXPECT_EQ(level.FindProperty("class"), 0);
  EXPECT_EQ(level.FindProperty("Class"), -1);  // stored names are lower case
  EXPECT_STREQ(level.GetProperty("class").CStr(), "house");
  EXPECT_STREQ(level.GetProperty(RStringPooled("damage")).CStr(), "tree");
  EXPECT_TRUE(level.GetProperty("map").IsEmpty());
  level.SetProperty("class", "Church");
  // Setting "class" again replaced its value, so there are still only two pairs.
  EXPECT_EQ(level.Properties().Size(), 2);
  EXPECT_STREQ(level.GetProperty("class").CStr(), "church");
}

// The readers' index sets what SetProperty sets, call for call: the name is looked up as given
// (a mixed-case name never finds its stored lower-case form, so it adds a second pair), the
// first of equal names is the one replaced, and pairs held before the index is made count.
TEST(NamedPropertyTest, TheReadersIndexSetsWhatSetPropertySets) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> before, sets;
  };
  // In the mixed case row "Mass" is added twice, "mass" then replaces the first pair and "MASS"
  // adds a third, which leaves the values 3, 2, 4. The held duplicates row ends as a = x, a = 2, b
  // = y, a = z, c = w.
  const Case cases[] = {
      {"plain replace", {}, {{"class", "House"}, {"map", "Tree"}, {"class", "Church"}}},
      {"mixed case adds", {}, {{"Mass", "1"}, {"Mass", "2"}, {"mass", "3"}, {"MASS", "4"}}},
      {"held duplicates", {{"a", "1"}, {"A", "2"}, {"b", "3"}}, {{"a", "x"}, {"b", "y"}, {"A", "z"}, {"c", "w"}}},
      {"empty name", {{"", "1"}}, {{"", "2"}, {"x", ""}, {"", "3"}}},
  };
  for (const Case& c : cases) {
    Shape direct, indexed;
    for (const auto& [name, value] : c.before) {
      direct.SetProperty(name, value);
      indexed.SetProperty(name, value);
    }
    {
      // The index is made after the held pairs were set and is gone before the results are read,
      // so the comparison sees only what the level itself holds.
      PropertyIndex index(indexed);
      for (const auto& [name, value] : c.sets) {
        direct.SetProperty(name, value);
        index.Set(name, value);
      }
    }
    // Order matters as well as content: the pairs are compared position by position, which needs
    // equal counts first.
    ASSERT_EQ(indexed.Properties().Size(), direct.Properties().Size()) << c.what;
    for (int i = 0; i < direct.Properties().Size(); i++) {
      EXPECT_STREQ(indexed.Properties()[i].name.CStr(), direct.Properties()[i].name.CStr()) << c.what << " " << i;
      EXPECT_STREQ(indexed.Properties()[i].value.CStr(), direct.Properties()[i].value.CStr()) << c.what << " " << i;
    }
  }
}

// The corners of a 2 x 1 rectangle centred at (5, 7), turned by an angle, in order around it;
// `shift` rotates the list, which changes the first edge checked (from the last point to the
// first).
std::vector<Vector3> Rectangle(float angle, int shift) {
  const float c = std::cos(angle), s = std::sin(angle);
  auto at = [&](float a, float b) { return Vector3(5 + a * c - b * s, 1, 7 + b * c + a * s); };
  // Half sides of 1 and 0.5, listed around the rectangle. With shift 0 the edge from the last
  // corner to the first is a short side, with shift 1 a long one.
  std::vector<Vector3> corners = {at(-1, -0.5f), at(1, -0.5f), at(1, 0.5f), at(-1, 0.5f)};
  std::rotate(corners.begin(), corners.begin() + shift, corners.end());
  return corners;
}

// Builds a component from four corner points without faces. The caller puts the returned pointer
// in a Ref, and receives the level through the second argument.
ConvexComponent* FootprintOf(const std::vector<Vector3>& corners, Ref<Shape>& level) {
  level = new Shape;
  for (const Vector3& p : corners) level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  const int16_t points[] = {0, 1, 2, 3};
  auto* component = new ConvexComponent;
  component->Init(*level, NamedSelection("component01", IndexSelection(points, 4), IndexSelection()), 0);
  return component;
}

TEST(ConvexComponentTest, FootprintIsTheRectangleItself) {
  const float pi = 3.14159265f;
  for (int shift : {0, 1}) {
    const std::vector<Vector3> corners = Rectangle(pi / 6, shift);
    Ref<Shape> level;
    Ref<ConvexComponent> component = FootprintOf(corners, level);
    EXPECT_NEAR(component->FootprintCenter().x, 5, 1e-4);
    EXPECT_NEAR(component->FootprintCenter().z, 7, 1e-4);
    // Along the long side at 30 degrees, or along the short side at 120.
    const bool longSide = std::fabs(component->HalfAlong() - 1) < 1e-4;
    EXPECT_NEAR(component->FootprintAngle(), longSide ? pi / 6 : 2 * pi / 3, 1e-4);
    EXPECT_NEAR(component->HalfAcross(), longSide ? 0.5 : 1, 1e-4);
    Vector3 out[4];
    component->GetFootprintCorners(out, 0, 0);
    // The order in which corners come back is left open: each one only has to lie close to some
    // input corner, at the same height.
    for (const Vector3& corner : out) {
      float nearest = 1e9f;
      for (const Vector3& p : corners) nearest = std::min(nearest, (p - corner).Size());
      EXPECT_LT(nearest, 1e-3f);
      EXPECT_EQ(corner.y, 1.0f);
    }
    // Half the diagonal: the square root of 1 * 1 + 0.5 * 0.5.
    EXPECT_NEAR(component->GetRadius(), std::sqrt(1.25f), 1e-5);
  }
}

// With exact coordinates the areas of the two sides are equal, and the first edge checked
// decides: a later edge of equal area does not replace it.
TEST(ConvexComponentTest, FootprintKeepsTheFirstOfEqualAreas) {
  Ref<Shape> level;
  Ref<ConvexComponent> shortFirst = FootprintOf(Rectangle(0, 0), level);
  EXPECT_FLOAT_EQ(shortFirst->FootprintAngle(), 3.14159265f / 2);
  EXPECT_FLOAT_EQ(shortFirst->HalfAlong(), 0.5f);
  EXPECT_FLOAT_EQ(shortFirst->HalfAcross(), 1.0f);
  Ref<ConvexComponent> longFirst = FootprintOf(Rectangle(0, 1), level);
  EXPECT_FLOAT_EQ(longFirst->FootprintAngle(), 0.0f);
  EXPECT_FLOAT_EQ(longFirst->HalfAlong(), 1.0f);
  EXPECT_FLOAT_EQ(longFirst->HalfAcross(), 0.5f);
  EXPECT_EQ(longFirst->FootprintCenter(), Vector3(5, 1, 7));
  Vector3 out[4];
  // The margins widen the half sides to 1.5 and 0.75, so around the centre (5, 7) the corners run
  // from (3.5, 6.25) to (6.5, 7.75).
  longFirst->GetFootprintCorners(out, 0.5f, 0.25f);
  EXPECT_EQ(out[0], Vector3(3.5f, 1, 6.25f));
  EXPECT_EQ(out[2], Vector3(6.5f, 1, 7.75f));
}

TEST(ConvexComponentTest, PointsTogetherStartTheFootprintAtZero) {
  Ref<Shape> level = new Shape;
  // The points differ in height, but on the ground they lie within 0.00002 of each other, too
  // close to give an edge a direction. The footprint then keeps zero sizes, a zero angle and the
  // component's centre.
  for (int i = 0; i < 3; i++) level->AddVertex(Vector3(1, float(i), 1 + 0.00001f * i), Vector3(0, 1, 0), 0, 0, 0);
  const int16_t points[] = {0, 1, 2};
  ConvexComponent component;
  component.Init(*level, NamedSelection("component02", IndexSelection(points, 3), IndexSelection()), 0);
  EXPECT_EQ(component.HalfAlong(), 0.0f);
  EXPECT_EQ(component.HalfAcross(), 0.0f);
  EXPECT_EQ(component.FootprintAngle(), 0.0f);
  EXPECT_EQ(component.FootprintCenter(), component.GetCenter());
}

TEST(ConvexComponentTest, InsideTestAndTextureOfTheSection) {
  // A cube of side 2 with outward-wound faces; planes point inside.
  Ref<Shape> level = MakeLevel({{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}, {0, 2, 0}, {2, 2, 0}, {2, 2, 2}, {0, 2, 2}},
                               {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}});
  // The inside test reads the face planes, so they have to be calculated before it.
  level->RecalculatePlanes();
  ShapeSection section;
  // One section spans all the face bytes, so every face of the component leads to the same
  // texture.
  section.end = level->GetFaces()->Bytes();
  section.texture = new Texture("concrete");
  level->Sections().Add(section);
  const int16_t points[] = {0, 1, 2, 3, 4, 5, 6, 7};
  const int16_t faces[] = {0, 1, 2, 3, 4, 5};
  ConvexComponent component;
  component.Init(*level, NamedSelection("component01", IndexSelection(points, 8), IndexSelection(faces, 6)), 0);
  // Only the difference is checked: the cube's centre and a point 1 above its top must give
  // opposite answers.
  const bool inward = component.IsInside(level->FacePlanes(), Vector3(1, 1, 1));
  EXPECT_NE(inward, component.IsInside(level->FacePlanes(), Vector3(1, 3, 1)));
  EXPECT_EQ(component.GetTexture(), level->Sections()[0].texture.GetRef());
  EXPECT_EQ(component.Min(), Vector3(0, 0, 0));
  EXPECT_EQ(component.GetCenter(), Vector3(1, 1, 1));
}

TEST(LODShapeSelectionTest, SelectionOfALevelOfTheModel) {
  Ref<LODShape> model = new LODShape;
  Ref<Shape> memory = new Shape;
  memory->AddNamedSel(NamedSelection("Pilot", IndexSelection(), IndexSelection()));
  model->AddShape(memory, Resolution::kMemory);
  // The level is added under the memory resolution, and the scan runs before MemoryLevel() is
  // asked for it.
  model->ScanSpecialLevels();
  EXPECT_EQ(model->MemoryLevel()->FindNamedSel("pilot"), 0);
  EXPECT_EQ(model->MemoryLevel()->FindNamedSel("", ""), -1);
  // The selection exists but holds no points, so there is no first point to return and the result
  // is -1, as for a missing name.
  EXPECT_EQ(model->MemoryLevel()->PointIndex("pilot"), -1);
}

}  // namespace
