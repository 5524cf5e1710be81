#include "world/locations/location.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "../world_fixture.hpp"
#include "config/main/main_config.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "core/io/qo_stream.hpp"
#include "ui/map/static_map.hpp"
#include "terrain/landscape.hpp"
#include "world/locations/location_tree.hpp"

namespace {

class LocationTest : public world_test::WorldTest {
protected:
  // The order matters: a type once looked up is handed out again, so the registry must be emptied
  // before the new text is parsed, or a test could receive types built from an earlier
  // configuration.
  void SetUp() override {
    WorldTest::SetUp();
    MainConfig().Clear();
    ClearLocationTypes();
    ASSERT_EQ(config_test::ParseText(MainConfig(),
                                     "class CfgLocationTypes { class Town { drawStyle=\"name\"; importance=3; };"
                                     " class Hill { drawStyle=\"area\"; size=9; color[]={1,0,0,1}; texture=\"hill\"; };"
                                     " class Tower { drawStyle=\"icon\"; size=12; texture=\"tower\"; font=\"f\";"
                                     " textSize=0.05; shadow=2; color[]={0,1,0,1}; };"
                                     " class Peak { drawStyle=\"mount\"; }; };"),
              0);
  }
  // Undoes SetUp in reverse, dropping the types before the configuration they came from and
  // leaving the base fixture for last.
  void TearDown() override {
    ClearLocationTypes();
    MainConfig().Clear();
    WorldTest::TearDown();
  }
  // Hides the base fixture's Make, which creates an entity; a test that wants that one must
  // qualify the call. The type is looked up by name, so the configuration has to be parsed first.
  // The height is fixed at 0.
  Ref<Location> Make(const char* type, float x, float z, float a = 0, float b = 0) {
    return new Location(FindLocationType(type), Vector3(x, 0, z), a, b);
  }
  LocationTree tree_;
};

TEST_F(LocationTest, TypesComeFromTheConfigurationOnce) {
  LocationType* town = FindLocationType("town");
  ASSERT_NE(town, nullptr);
  // Lookup ignores case, and the same object comes back rather than an equal copy, so types can be
  // compared by pointer.
  EXPECT_EQ(town, FindLocationType("TOWN"));
  EXPECT_EQ(town->GetDrawStyle(), LocationDrawStyle::Name);
  EXPECT_EQ(town->GetImportance(), 3.0f);
  LocationType* hill = FindLocationType("Hill");
  EXPECT_EQ(hill->GetDrawStyle(), LocationDrawStyle::Area);
  EXPECT_EQ(hill->GetSize(), 1.0f);  // areas ignore "size"
  // The components {1,0,0,1} are red, green, blue, alpha; packed, alpha takes the top byte, then
  // red, giving ff ff 00 00.
  EXPECT_EQ(hill->GetColor(), 0xffff0000u);
  // A class the configuration lacks still gives a type, with defaults.
  EXPECT_EQ(FindLocationType("Nowhere")->GetImportance(), 0.0f);
  EXPECT_EQ(FindLocationType(""), nullptr);
}

TEST_F(LocationTest, TreeSharesCellsAndGrowsKeepingIndices) {
  // Coordinates round to the nearest whole number to give the cell: 3.4 becomes 3 and 5.0 stays 5.
  Ref<Location> a = Make("Town", 3.4f, 5.0f);
  Ref<Location> b = Make("Hill", 2.6f, 4.6f);  // rounds to the same cell (3, 5)
  Ref<Location> c = Make("Town", 1.0f, 1.0f);
  ASSERT_TRUE(tree_.Insert(a.GetRef()));
  ASSERT_TRUE(tree_.Insert(b.GetRef()));
  ASSERT_TRUE(tree_.Insert(c.GetRef()));
  // The index is the location's place within its cell, in order of insertion, not a number across
  // the whole tree.
  EXPECT_EQ(a->index_, 0);
  EXPECT_EQ(b->index_, 1);
  // Buckets count occupied cells, not locations: three locations in (3, 5) and (1, 1) make two.
  EXPECT_EQ(tree_.GetBucketCount(), 2);
  const int depth = tree_.GetDepth();
  // A cell far beyond the tree grows it upwards; earlier cells keep their places.
  Ref<Location> far = Make("Town", 70000.0f, 3.0f);
  ASSERT_TRUE(tree_.Insert(far.GetRef()));
  EXPECT_GT(tree_.GetDepth(), depth);
  EXPECT_EQ(tree_.Find(3, 5, 0), a.GetRef());
  EXPECT_EQ(tree_.Find(3, 5, 1), b.GetRef());
  EXPECT_EQ(tree_.Find(1, 1, 0), c.GetRef());
  EXPECT_EQ(tree_.Find(70000, 3, 0), far.GetRef());
  // Both kinds of miss give null: an index past the end of an occupied cell, and a cell that holds
  // nothing.
  EXPECT_EQ(tree_.Find(3, 5, 2), nullptr);
  EXPECT_EQ(tree_.Find(4, 5, 0), nullptr);
  // The grown tree still files a new location of an old cell into that cell's bucket.
  Ref<Location> d = Make("Town", 3.0f, 5.2f);
  ASSERT_TRUE(tree_.Insert(d.GetRef()));
  EXPECT_EQ(d->index_, 2);
  EXPECT_EQ(tree_.Find(3, 5, 2), d.GetRef());
  // Cells (3, 5), (1, 1) and (70000, 3) are occupied; the fourth location joined an existing one,
  // so it adds no bucket.
  EXPECT_EQ(tree_.GetBucketCount(), 3);
}

TEST_F(LocationTest, TreeRefusesCellsOutsideItsCap) {
  // One value below zero, one past the largest cell, and one that is a finite float but far too
  // big for an int, so the range has to be checked before any conversion to an integer.
  const float outside[] = {-1.0f, 1e8f, 3e38f};
  for (float x : outside) {
    Ref<Location> l = Make("Town", x, 10.0f);
    EXPECT_FALSE(tree_.Insert(l.GetRef())) << x;
    // Index -1 marks a location that is not filed in a tree.
    EXPECT_EQ(l->index_, -1);
  }
  // A refused insert leaves no empty bucket behind, and must not have grown the tree past its cap
  // while trying.
  EXPECT_EQ(tree_.GetBucketCount(), 0);
  EXPECT_LE(tree_.GetDepth(), LocationTree::kMaxDepth);
  // Each level doubles the span, so depth n covers cells 0 to 2^n - 1 and this is the last one
  // accepted. It must be exactly representable as a float: if it rounded up to 2^n, the insert
  // would be refused.
  Ref<Location> edge = Make("Town", static_cast<float>((1 << LocationTree::kMaxDepth) - 1), 0.0f);
  EXPECT_TRUE(tree_.Insert(edge.GetRef()));
  EXPECT_EQ(tree_.GetDepth(), LocationTree::kMaxDepth);
}

// Distance limits are passed squared. From x = 112 the hill is 2 m away, the near town 12 m, and
// the far town about 1264 m.
TEST_F(LocationTest, NearestAndCollect) {
  Ref<Location> town = Make("Town", 100, 100);
  Ref<Location> hill = Make("Hill", 110, 100);
  Ref<Location> farTown = Make("Town", 1000, 1000);
  for (Location* l : {town.GetRef(), hill.GetRef(), farTown.GetRef()}) ASSERT_TRUE(tree_.Insert(l));
  const Vector3 p(112, 0, 100);
  EXPECT_EQ(tree_.Nearest(p, nullptr, 1e30f), hill.GetRef());  // no type: every type
  // The type filter outranks distance: the hill is closer, but the town at 12 m is the nearest of
  // its type.
  EXPECT_EQ(tree_.Nearest(p, FindLocationType("Town"), 1e30f), town.GetRef());
  EXPECT_EQ(tree_.Nearest(p, nullptr, 4.0f), nullptr);  // 2 m away is not below 2 m
  EXPECT_EQ(tree_.NearestWithSpeech(p, 1e30f), nullptr);
  // Speech is added after insertion and the next search sees it, so the tree refers to the
  // location itself and needs no new insert. The far town then wins although two others are
  // closer, because they have no speech.
  farTown->speech.Add(RStringCT("word"));
  EXPECT_EQ(tree_.NearestWithSpeech(p, 1e30f), farTown.GetRef());

  RefArray<LocationType> towns;
  towns.Add(Ref<LocationType>(FindLocationType("Town")));
  RefArray<Location> found;
  // Within 50 m lie both the hill and the near town, but the hill's type is not in the list, so
  // one result remains.
  tree_.Collect(p, towns, 50.0f * 50.0f, found);
  ASSERT_EQ(found.Size(), 1);
  EXPECT_EQ(found[0].GetRef(), town.GetRef());
  found.Clear();
  // The 2000 m radius takes in the far town at about 1264 m as well. The array was emptied first
  // so that the count belongs to this call alone.
  tree_.Collect(p, towns, 2000.0f * 2000.0f, found);
  EXPECT_EQ(found.Size(), 2);
}

TEST_F(LocationTest, IsInsideRectanglesAndEllipses) {
  struct Case {
    float a, b, degrees;
    bool rectangular;
    float x, z;
    bool inside;
  };
  // A rectangle compares each axis with its half-length; turned by 90 degrees, the long axis lies
  // along z, so (4, 9) is inside and (9, 4) is not. An ellipse sums the squared ratios: (9, 4)
  // gives 0.81 + 0.64 = 1.45, above 1 and so outside, though the rectangle of the same size holds
  // it. For the circle, 49 + 49 = 98 is below 100, while 7.2 gives 103.68.
  const Case cases[] = {
      {10, 5, 0, true, 9, 4, true},        {10, 5, 0, true, 9, 6, false},
      {10, 5, 90, true, 4, 9, true},       {10, 5, 90, true, 9, 4, false},
      {5, 10, 0, true, 4, 9, true},        {5, 10, 0, true, 9, 4, false},  // a < b: swapped and turned
      {10, 5, 0, false, 9.9f, 0, true},    {10, 5, 0, false, 9, 4, false},
      {10, 10, 0, false, 7, 7, true},      {10, 10, 0, false, 7.2f, 7.2f, false},  // a circle
      {0, 0, 0, true, 0, 0, false},        // zero-length axes are outside
  };
  for (const Case& c : cases) {
    Ref<Location> l = Make("Hill", 0, 0, c.a, c.b);
    // The direction is kept in radians; the factor is pi / 180.
    l->direction = c.degrees * 0.017453292f;
    l->rectangular = c.rectangular;
    // The point is 50 above the location, which shows that height plays no part in the test.
    EXPECT_EQ(l->IsInside(Vector3(c.x, 50, c.z)), c.inside) << c.a << " " << c.b << " " << c.degrees << " " << c.x
                                                            << " " << c.z;
  }
}

TEST_F(LocationTest, AnIslandSwitchFilesTheIslandsNamedPlaces) {
  // The parse replaces the fixture's configuration: the types come along.
  ASSERT_EQ(config_test::ParseText(MainConfig(),
                                   "class CfgLocationTypes { class Town { importance = 3; }; };"
                                   "class CfgWorlds { class Isle { class Names {"
                                   " class Harbour { position[] = {120.4, 80}; name = \"Harbour %s\"; type = \"Town\";"
                                   " radiusA = 40; radiusB = 20; angle = 450; speech[] = {\"harbour\"};"
                                   " class SpeechVariants { class Dative { speech[] = {\"harbours\"}; }; }; };"
                                   " note = 1;"
                                   " class Broken { name = \"no position\"; };"
                                   " class Top { position[] = {500, 600}; name = \"Top\"; type = \"Hill\"; };"
                                   " class Far { position[] = {-5, 10}; name = \"Far\"; type = \"Hill\"; };"
                                   " }; }; class Other {}; };"),
            0);
  // The switch itself reads the island's "Names" and fills the world's tree; no further call is
  // needed.
  world_->SwitchLandscape("Isle");
  LocationTree& tree = world_->GetStaticLocations();
  EXPECT_EQ(tree.GetBucketCount(), 2);  // no position, and a cell outside the tree: skipped
  // The x position 120.4 is filed under cell 120.
  Location* harbour = tree.Find(120, 80, 0);
  ASSERT_NE(harbour, nullptr);
  // The placeholder is stored as written, not filled in at load.
  EXPECT_STREQ(harbour->text.CStr(), "Harbour %s");
  EXPECT_EQ(harbour->type.GetRef(), FindLocationType("Town"));
  EXPECT_EQ(harbour->a, 40.0f);
  EXPECT_EQ(harbour->b, 20.0f);
  EXPECT_NEAR(harbour->direction, 1.5707964f, 1e-6f);  // 450 degrees is 90
  ASSERT_EQ(harbour->speech.Size(), 1);
  EXPECT_STREQ(harbour->speech[0].CStr(), "harbour");
  ASSERT_EQ(harbour->speechVariants.Size(), 1);
  // A variant takes its name from its class, and its words are kept apart from the location's own
  // speech.
  EXPECT_STREQ(harbour->speechVariants[0].name.CStr(), "Dative");
  EXPECT_STREQ(harbour->speechVariants[0].speech[0].CStr(), "harbours");
  // The entry at position i of the five entries of "Names" (the value among them) ranks
  // (5 - i) / 5 above its type's importance.
  EXPECT_FLOAT_EQ(harbour->importance, 1.0f + 3.0f);
  Location* top = tree.Find(500, 600, 0);
  ASSERT_NE(top, nullptr);
  // Top is at position 3 of the five entries, so it gets (5 - 3) / 5 = 0.4. This configuration has
  // no Hill class, so its type adds the default importance of 0.
  EXPECT_FLOAT_EQ(top->importance, 0.4f);
  // The place at x = -5 is not dropped silently: the log names it.
  EXPECT_TRUE(log_.AnyContains("Far"));
  // Another island replaces them.
  world_->SwitchLandscape("Other");
  // "Other" has no "Names", so the tree ends up empty instead of keeping the former island's
  // places.
  EXPECT_EQ(world_->GetStaticLocations().GetBucketCount(), 0);
}

// The landscape's isolation pass and its forgetting of peaks leave the world's locations as
// they are, apart from the isolation they set.
TEST_F(LocationTest, TheLandscapesIsolationKeepsTheLocationsAsTheyAre) {
  ASSERT_EQ(config_test::ParseText(MainConfig(),
                                   "class CfgLocationTypes { class Town { importance = 3; }; class Peak {}; };"
                                   "class CfgWorlds { class Isle { class Names {"
                                   " class Harbour { position[] = {120, 80}; name = \"Harbour\"; type = \"Town\";"
                                   " radiusA = 40; };"
                                   " class Top { position[] = {500, 600}; name = \"Top\"; type = \"Peak\"; };"
                                   " }; }; };"),
            0);
  world_->SwitchLandscape("Isle");
  Landscape* land = world_->GetScene().GetLandscape();
  ASSERT_NE(land, nullptr);
  // The locations are looked up again only after both calls, so the checks also prove that they
  // are still filed under their cells.
  land->ComputeLocationIsolation();
  land->ForgetPeaks();
  LocationTree& tree = world_->GetStaticLocations();
  Location* harbour = tree.Find(120, 80, 0);
  Location* top = tree.Find(500, 600, 0);
  ASSERT_NE(harbour, nullptr);
  ASSERT_NE(top, nullptr);
  EXPECT_STREQ(harbour->text.CStr(), "Harbour");
  EXPECT_EQ(harbour->a, 40.0f);
  EXPECT_FLOAT_EQ(harbour->importance, 1.0f + 3.0f);
  // Both types draw as icons: one list, the harbour first by importance, the top isolated by
  // its distance to it.
  EXPECT_GT(harbour->isolation, 1000.0f);
  // The offsets are 500 - 120 = 380 and 600 - 80 = 520, about 644 m in a straight line.
  EXPECT_FLOAT_EQ(top->isolation, std::hypot(380.0f, 520.0f));
}

// A map control that writes one line per drawing call.
class RecordingMap : public CStaticMap {
public:
  // The free text comes last, after a bar, so that spaces or an empty string in it cannot blur the
  // other fields.
  void DrawIcon(const RStringCT& texture, uint32_t color, const Vector3& p, float size, float direction,
                const RStringCT& text, const RStringCT& font, float textSize, int shadow) override {
    Add("icon " + std::string(texture.CStr()) + " " + Hex(color) + " " + At(p) + " " + Num(size) + " " +
        Num(direction) + " " + font.CStr() + " " + Num(textSize) + " " + std::to_string(shadow) + "|" + text.CStr());
  }
  void DrawArea(bool rectangular, const Vector3& p, float a, float b, float direction, uint32_t color,
                const RStringCT& texture) override {
    Add(std::string(rectangular ? "rectangle " : "ellipse ") + At(p) + " " + Num(a) + " " + Num(b) + " " +
        Num(direction) + " " + Hex(color) + " " + texture.CStr());
  }
  void DrawText(const Vector3& p, const RStringCT& text, const RStringCT& font, float textSize, uint32_t color,
                int shadow) override {
    Add("text " + At(p) + " " + Hex(color) + "|" + text.CStr());
  }
  // Lines pile up in drawing order and are never cleared, so each check needs a fresh map.
  std::vector<std::string> calls;

private:
  static std::string Num(float v) {
    char b[32];
    // Six significant digits at most hide float noise, and whole numbers print without a fraction:
    // a quarter turn reads 1.5708 and 17.0 reads 17.
    std::snprintf(b, sizeof b, "%g", v);
    return b;
  }
  static std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
  }
  static std::string At(const Vector3& p) { return Num(p.x) + "," + Num(p.y) + "," + Num(p.z); }
  void Add(std::string line) { calls.push_back(std::move(line)); }
};

TEST_F(LocationTest, DrawOnTheMapByTheTypesStyle) {
  using Calls = std::vector<std::string>;
  struct Case {
    const char* type;
    float a, b, degrees;
    bool rectangular;
    const char* text;
    Calls expected;
  };
  // Each location stands at height 12.4 and is drawn with an offset of 4.6, hence the 17 in every
  // position. A type with no configured colour draws in opaque white. The peak shows its height in
  // place of its own text.
  const Case cases[] = {
      {"Tower", 0, 0, 0, false, "Mast %s", {"icon tower ff00ff00 10,17,20 12 0 f 0.05 2|Mast %s"}},
      // The name sits east of the area's extent: |cos 0 x 30| + |sin 0 x 10|.
      {"Hill", 30, 10, 0, true, "Ridge", {"rectangle 10,17,20 30 10 0 ffff0000 hill", "text 40,17,20 ffff0000|Ridge"}},
      {"Hill", 30, 10, 90, false, "", {"ellipse 10,17,20 30 10 1.5708 ffff0000 hill"}},  // no text, no name
      {"Peak", 0, 0, 0, false, "ignored", {"text 10,17,20 ffffffff|17"}},  // the height, whole
      {"Town", 0, 0, 0, false, "Village", {"text 10,17,20 ffffffff|Village"}},
  };
  for (const Case& c : cases) {
    Ref<Location> l(new Location(FindLocationType(c.type), Vector3(10, 12.4f, 20), c.a, c.b));
    l->direction = c.degrees * 0.017453292f;
    l->rectangular = c.rectangular;
    l->text = c.text;
    RecordingMap map;
    l->Draw(map, true, 4.6f);
    EXPECT_EQ(map.calls, c.expected) << c.type;
  }
  // The stored position or the attached object's.
  Ref<world_test::TestEntity> carrier = world_test::WorldTest::Make();
  carrier->SetPosition(Vector3(70, 5, 80));
  Ref<Location> l(new Location(FindLocationType("Town"), Vector3(10, 0, 20), 0, 0));
  l->attached = carrier.GetRef();
  // The flag passed to Draw picks the position: true uses the stored one, false the attached
  // object's. Separate recorders keep the two results apart.
  RecordingMap stored, current;
  l->Draw(stored, true, 0);
  l->Draw(current, false, 0);
  EXPECT_EQ(stored.calls, Calls{"text 10,0,20 ffffffff|"});
  EXPECT_EQ(current.calls, Calls{"text 70,5,80 ffffffff|"});
  // A location without a type draws nothing.
  RecordingMap none;
  // The radii are non-zero, so it is the null type that stops the drawing, not an empty extent.
  Location(nullptr, Vector3(), 1, 1).Draw(none, true, 0);
  EXPECT_TRUE(none.calls.empty());
}

// Wraps a location for the archive's object transfer.
struct Saved : SerializeClass {
  // Keeps a plain pointer without ownership, so the caller's reference must outlive the wrapper.
  explicit Saved(Location* l) : location(l) {}
  LSError Serialize(ParamArchive& ar) override { return location->Serialize(ar); }
  Location* location;
};

TEST_F(LocationTest, ArchiveRoundTrip) {
  Ref<Location> source(new DynamicLocation(FindLocationType("Town"), Vector3(12.5f, 3, 40), 50, 20));
  source->direction = 0.5f;
  source->rectangular = true;
  source->text = "Hamlet %s";
  source->name = "spot";
  source->side = 1;
  source->GetVariables()->VarSet("mark", GameValue(7.0f), false);
  ParamArchiveSave save(1);
  Saved saved(source.GetRef());
  ASSERT_EQ(save.Serialize("Location", saved, 1), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));

  ParamFile file;
  // The length is passed explicitly, so the copy does not rely on a terminating zero in the
  // stream's buffer. Parsing the text again also proves that the saved form is valid
  // configuration.
  ASSERT_EQ(config_test::ParseText(file, std::string(out.str(), out.pcount())), 0);
  // The type is saved by name and found again through the registry on load, which is why the
  // loaded location shares the very same type object.
  EXPECT_EQ((file >> "Location" >> "type")->GetValue(), RStringCT("Town"));
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Location"));
  // Loading starts at the inner entry, so the version is set by hand to the one used for saving.
  ar.SetArVersion(1);
  // Starts with no type and zero values, so whatever matches afterwards came from loading.
  Ref<Location> loaded(new DynamicLocation(nullptr, Vector3(), 0, 0));
  Saved target(loaded.GetRef());
  ASSERT_EQ(target.Serialize(ar), LSOK);
  EXPECT_EQ(loaded->type.GetRef(), FindLocationType("Town"));
  EXPECT_TRUE(loaded->position == Vector3(12.5f, 3, 40));
  EXPECT_EQ(loaded->a, 50.0f);
  EXPECT_EQ(loaded->b, 20.0f);
  EXPECT_EQ(loaded->direction, 0.5f);
  EXPECT_TRUE(loaded->rectangular);
  // The source never sets an importance; 3 is the value configured for its type.
  EXPECT_EQ(loaded->importance, 3.0f);
  EXPECT_STREQ(loaded->text.CStr(), "Hamlet %s");
  EXPECT_STREQ(loaded->name.CStr(), "spot");
  EXPECT_EQ(loaded->side, 1);
  GameValue mark;
  EXPECT_TRUE(loaded->GetVariables()->VarGet("mark", mark));
  EXPECT_EQ(mark.GetScalar(), 7.0f);
}

}  // namespace
