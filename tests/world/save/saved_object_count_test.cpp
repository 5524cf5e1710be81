// Counting the objects of a saved world from the archive's "items" entries, written here as the
// text a save holds.

#include "world/save/saved_object_count.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../config/config_test_support.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"

namespace {

// Field order matters: the case tables below fill this struct by position, with the seven separate
// counts first and the total of the whole save last.
struct Counts {
  int fast, vehicles, animals, slow, verySlow, out, landscape, total;
};

Counts CountText(const std::string& text) {
  ParamFile file;
  // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function that
  // returns a value; counting goes on after a failed parse.
  EXPECT_EQ(config_test::ParseText(file, text), 0) << text;
  // The error context is static and outlives an archive, so it is emptied here to let the check at
  // the end see only what this count leaves.
  ParamArchive::ClearErrorContext();
  // The root entry points into the local file, which is declared first and therefore destroyed
  // after the archive.
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(ParamEntryPtr(&file, &file)));
  // The load counts in its second walk as well: the pass must not matter.
  ar.SetPass(ParamArchive::PassSecond);
  Counts c{};
  // The lists nest differently: a plain list keeps its count in one inner Vehicles class, a
  // distributed one in a Vehicles class under each of four visibility sub-lists, and OutVehicles
  // holds it directly.
  c.fast = saved_world::PlainListItems(ar, "FastVehicles");
  c.vehicles = saved_world::DistributedListItems(ar, "Vehicles");
  c.animals = saved_world::DistributedListItems(ar, "Animals");
  c.slow = saved_world::DistributedListItems(ar, "SlowVehicles");
  c.verySlow = saved_world::PlainListItems(ar, "VerySlowVehicles");
  c.out = saved_world::ListItems(ar, "OutVehicles");
  c.landscape = saved_world::LandscapeItems(ar);
  c.total = saved_world::CountObjects(ar);
  // Absent classes and counts must read as zero without being recorded as load errors.
  EXPECT_TRUE(ParamArchive::GetErrorContext().IsEmpty()) << ParamArchive::GetErrorContext().CStr();
  return c;
}

// In the first case Vehicles gives 3+10+20+4=37, and the total is 2+37+8+1+5+6+7=66. In the
// second, items=-5 counts as 0 instead of lowering the total, which stays 3.
TEST(SavedObjectCount, EveryListAndTheLandscapeAreCountedAndMissingClassesCountZero) {
  struct Case {
    const char* name;
    std::string text;
    Counts expected;
  };
  const Case cases[] = {
      {"every list",
       "class FastVehicles { class Vehicles { items=2; }; };"
       "class Vehicles { class VisibleNear { class Vehicles { items=3; }; };"
       "  class VisibleFar { class Vehicles { items=10; }; };"
       "  class InvisibleNear { class Vehicles { items=20; }; };"
       "  class InvisibleFar { class Vehicles { items=4; }; }; };"
       "class Animals { class VisibleFar { class Vehicles { items=8; }; }; };"
       "class SlowVehicles { class InvisibleNear { class Vehicles { items=1; }; }; };"
       "class VerySlowVehicles { class Vehicles { items=5; }; };"
       "class OutVehicles { items=6; };"
       "class Landscape { class Objects { items=7; }; };",
       {2, 37, 8, 1, 5, 6, 7, 66}},
      // No Animals class, a sub-list without its array, a list without a count, a class that
      // is a value, a damaged negative count.
      {"missing parts",
       "class Vehicles { class VisibleNear {}; class VisibleFar { class Vehicles { items=3; }; }; };"
       "class FastVehicles { class Vehicles {}; };"
       "VerySlowVehicles = 4;"
       "class OutVehicles { items=-5; };"
       "class Landscape {};",
       {0, 3, 0, 0, 0, 0, 0, 3}},
      {"empty world", "", {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Counts got = CountText(c.text);
    EXPECT_EQ(got.fast, c.expected.fast);
    EXPECT_EQ(got.vehicles, c.expected.vehicles);
    EXPECT_EQ(got.animals, c.expected.animals);
    EXPECT_EQ(got.slow, c.expected.slow);
    EXPECT_EQ(got.verySlow, c.expected.verySlow);
    EXPECT_EQ(got.out, c.expected.out);
    EXPECT_EQ(got.landscape, c.expected.landscape);
    EXPECT_EQ(got.total, c.expected.total);
  }
}

TEST(SavedObjectCount, ClaimsBeyondAnyRealSaveSaturateTheTotal) {
  const Counts got = CountText(
      "class OutVehicles { items=2147483647; };"
      "class Landscape { class Objects { items=2147483647; }; };");
  // The two claims add up to 4294967294, more than an int holds, so the total must stop at the int
  // maximum instead of wrapping negative.
  EXPECT_EQ(got.total, 2147483647);
}

}  // namespace
