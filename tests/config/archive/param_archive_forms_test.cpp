/*
 * Exercises the archive's compound forms (arrays, links, owned objects, times, matrices, colours)
 * by loading short configuration texts and by saving objects and searching the text that results.
 * Loading runs in two passes chosen with SetPass: the first creates and fills objects, the second
 * resolves links and visits what the first one made, so the same missing class can be fine in one
 * pass and an error in the other. Three pieces of state are shared beyond a single archive: the
 * global clock now, the pointer Target::known, and the static error context, which tests clear
 * before provoking an error whose path they inspect.
 */
#include "config/archive/param_archive_forms.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/matrix4p.hpp"
#include "support/recording_frame_functions.hpp"

using test_support::RecordingFrameFunctions;

namespace forms_test {

// Sets the global clock for one scope. The initializer saves the old time before the body
// overwrites it, and the destructor restores it even when a failed ASSERT leaves the test early.
class TimeScope {
public:
  explicit TimeScope(int ms) : saved_(now) { now = Time(ms); }
  ~TimeScope() { now = saved_; }

private:
  Time saved_;
};

// A loading archive over configuration text written by hand.
struct TextArchive {
  // A constructor cannot use a fatal ASSERT, so the result of the load is kept in opened and each
  // test asserts it before reading.
  explicit TextArchive(const std::string& text) : in(text.data(), static_cast<uint32_t>(text.size())) {
    opened = ar.LoadStream(in);
  }
  // Declared before ar, so the stream is constructed first and destroyed last.
  QIStrStream in;
  ParamArchiveLoad ar;
  bool opened = false;
};

// Runs save on a fresh archive and returns the text it produced. The callback's own checks use
// EXPECT, so a failure inside it is reported and the text is still there to be searched.
template <class F>
std::string SaveText(F save) {
  ParamArchiveSave ar(1);
  save(ar);
  QOStrStream out;
  EXPECT_TRUE(ar.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

// A value record and an owned object with one key each, and objects found by id for links.
struct Record {
  // Starts at -1, a value none of the texts contain, so an element that was never read cannot pass
  // for one that was.
  int value = -1;
  LSError Serialize(ParamArchive& ar) { return ar.Serialize("value", value, 0); }
};

// Counts the loading visits made in the second pass, which lets a test see that this pass reaches
// objects made in the first.
struct Owned : RefCount {
  int value = -1;
  int secondPasses = 0;
  LSError Serialize(ParamArchive& ar) {
    if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond) secondPasses++;
    return ar.Serialize("value", value, 0);
  }
};

// Stands for an object that is linked to, not owned: only its id is stored, and loading turns the
// id back into a pointer into known. That vector must be set before a link is loaded and must not
// be resized while links are in use.
struct Target {
  int id = 0;
  static std::vector<Target>* known;
  static LSError SerializeRef(ParamArchive& ar, Target*& object) {
    int id = object ? object->id : 0;
    // A failed read returns here, before object is touched, so the old link survives an error.
    if (LSError e = ar.Serialize("id", id, 0)) return e;
    if (ar.IsLoading()) {
      // Cleared first, so an id that matches no target gives null. A null link is saved as 0,
      // which comes back as null as long as no target has the id 0.
      object = nullptr;
      for (Target& t : *known) {
        if (t.id == id) object = &t;
      }
    }
    return LSOK;
  }
};
std::vector<Target>* Target::known = nullptr;

TEST(ParamArchiveForms, ValueArraysWithoutItemsLoadTheirClassesByPosition) {
  RecordingFrameFunctions rec;
  // K has no items key, so its classes are taken in order whatever their names, and plain=5 is
  // passed over because it is not a class: A, B and C become records 0, 1 and 2.
  TextArchive t("class K { class A { value=1; }; plain=5; class B { value=2; }; class C { value=3; }; };\n");
  ASSERT_TRUE(t.opened);
  AutoArray<Record> records;
  ASSERT_EQ(t.ar.SerializeValueArray("K", records, 0), LSOK);
  ASSERT_EQ(records.Size(), 3);
  EXPECT_EQ(records[0].value, 1);
  EXPECT_EQ(records[2].value, 3);
  // Pass 2 reads them again by position; a missing class for a non-empty array is an error.
  t.ar.SetPass(ParamArchive::PassSecond);
  EXPECT_EQ(t.ar.SerializeValueArray("K", records, 0), LSOK);
  EXPECT_EQ(t.ar.SerializeValueArray("Missing", records, 0), ParamArchive::NoEntryError());
}

TEST(ParamArchiveForms, ValueArraysByNameAndTheirErrors) {
  RecordingFrameFunctions rec;
  TextArchive t(
      "class K { items=2; class Item0 { value=7; }; class Item1 { value=8; }; };\n"
      "class Short { items=3; class Item0 { value=1; }; class Item2 { value=3; }; class Extra {}; };\n"
      "class Huge { items=2147483647; class Item0 { value=1; }; };\n");
  ASSERT_TRUE(t.opened);
  AutoArray<Record> records;
  ASSERT_EQ(t.ar.SerializeValueArray("K", records, 0), LSOK);
  ASSERT_EQ(records.Size(), 2);
  EXPECT_EQ(records[1].value, 8);
  // A missing record fails with its context; the records read before it stay.
  ParamArchive::ClearErrorContext();
  // The count of 3 is not too large for Short, which has three classes, so reading starts: Item0
  // succeeds, then Item1 is not found and the error context names it.
  EXPECT_NE(t.ar.SerializeValueArray("Short", records, 0), LSOK);
  EXPECT_NE(std::string(ParamArchive::GetErrorContext().CStr()).find("Short.Item1"), std::string::npos)
      << ParamArchive::GetErrorContext().CStr();
  // This record held 7 from K, so 1 proves that Item0 of Short was read before the failure.
  EXPECT_EQ(records[0].value, 1);
  // A count beyond the entries present is refused before anything is sized.
  ParamArchive::ClearErrorContext();
  EXPECT_EQ(t.ar.SerializeValueArray("Huge", records, 0), ParamArchive::StructureError());
  EXPECT_NE(std::string(ParamArchive::GetErrorContext().CStr()).find("Huge.items"), std::string::npos);
  EXPECT_TRUE(rec.AnyContains("bad item count 2147483647"));
}

TEST(ParamArchiveForms, LinkArraysResolveInPassTwoAndNeedTheirCount) {
  RecordingFrameFunctions rec;
  std::vector<Target> known = {{4}, {9}};
  Target::known = &known;
  TextArchive t(
      "class L { items=3; class Item0 { id=9; }; class Item2 { id=4; }; };\n"
      "class K { class Item0 { id=9; }; };\n"
      "class Huge { items=2147483647; };\n");
  ASSERT_TRUE(t.opened);
  AutoArray<Target*> links;
  // One link is placed beforehand so that a first pass that cleared or resized the array would
  // show.
  links.Add(&known[0]);
  // Pass 1 leaves links alone.
  ASSERT_EQ(t.ar.SerializeLinkArray("L", links, 0), LSOK);
  EXPECT_EQ(links.Size(), 1);
  t.ar.SetPass(ParamArchive::PassSecond);
  ASSERT_EQ(t.ar.SerializeLinkArray("L", links, 0), LSOK);
  ASSERT_EQ(links.Size(), 3);
  EXPECT_EQ(links[0], &known[1]);
  // Item1 is absent from the text. For links a gap means null and is no error, unlike in a value
  // array.
  EXPECT_EQ(links[1], nullptr);
  EXPECT_EQ(links[2], &known[0]);
  ParamArchive::ClearErrorContext();
  // Without a count a gap could not be told from the end, and a link array, unlike a value array,
  // does not fall back to reading by position.
  EXPECT_EQ(t.ar.SerializeLinkArray("K", links, 0), ParamArchive::NoEntryError());
  EXPECT_NE(std::string(ParamArchive::GetErrorContext().CStr()).find("K.items"), std::string::npos)
      << ParamArchive::GetErrorContext().CStr();
  EXPECT_EQ(t.ar.SerializeLinkArray("Huge", links, 0), ParamArchive::StructureError());
  // An absent class stands for an empty array, so the three links loaded earlier are dropped.
  EXPECT_EQ(t.ar.SerializeLinkArray("Absent", links, 0), LSOK);
  EXPECT_EQ(links.Size(), 0);
  Target::known = nullptr;
}

TEST(ParamArchiveForms, OwnedArraysLeaveNullForMissingElementsAndRefuseHugeCounts) {
  RecordingFrameFunctions rec;
  TextArchive t(
      "class G { items=4; class Item0 { value=0; }; class Item1 { value=1; }; class Item3 { value=3; }; };\n"
      "class Huge { items=2147483647; };\n");
  ASSERT_TRUE(t.opened);
  AutoArray<Ref<Owned>> owned;
  const auto create = [] { return Ref<Owned>(new Owned()); };
  ASSERT_EQ(t.ar.SerializeOwnedArray("G", owned, 0, create), LSOK);
  ASSERT_EQ(owned.Size(), 4);
  EXPECT_EQ(owned[1]->value, 1);
  // Item2 is missing from the text; its slot stays, empty, so Item3 keeps index 3.
  EXPECT_FALSE(owned[2]);
  EXPECT_EQ(owned[3]->value, 3);
  t.ar.SetPass(ParamArchive::PassSecond);
  ASSERT_EQ(t.ar.SerializeOwnedArray("G", owned, 0, create), LSOK);
  EXPECT_EQ(owned[3]->secondPasses, 1);
  t.ar.SetPass(ParamArchive::PassFirst);
  EXPECT_EQ(t.ar.SerializeOwnedArray("Huge", owned, 0, create), ParamArchive::StructureError());
  // Saving: a null element writes no class, an empty array nothing at all.
  const std::string text = SaveText([&](ParamArchive& ar) {
    EXPECT_EQ(ar.SerializeOwnedArray("G", owned, 0, create), LSOK);
    AutoArray<Ref<Owned>> none;
    EXPECT_EQ(ar.SerializeOwnedArray("Empty", none, 0, create), LSOK);
  });
  // The count includes the null element although no Item2 is written, so loading this text again
  // would put each object back at its index.
  EXPECT_NE(text.find("items=4"), std::string::npos) << text;
  EXPECT_EQ(text.find("Item2"), std::string::npos) << text;
  EXPECT_EQ(text.find("Empty"), std::string::npos) << text;
}

TEST(ParamArchiveForms, AnOwnedGroupIsMadeInPassOneAndSkippedWhenNull) {
  RecordingFrameFunctions rec;
  TextArchive t("class Group { value=7; };\n");
  ASSERT_TRUE(t.opened);
  Ref<Owned> group;
  ASSERT_EQ(t.ar.SerializeOwnedGroup("Group", group, 0), LSOK);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->value, 7);
  // Starts out non-null, so that the test can see the first pass empty it.
  Ref<Owned> absent(new Owned());
  ASSERT_EQ(t.ar.SerializeOwnedGroup("Missing", absent, 0), LSOK);
  EXPECT_FALSE(absent);  // pass 1 empties it
  t.ar.SetPass(ParamArchive::PassSecond);
  ASSERT_EQ(t.ar.SerializeOwnedGroup("Group", group, 0), LSOK);
  EXPECT_EQ(group->secondPasses, 1);
  Ref<Owned> kept(new Owned());
  // In the second pass a non-null group has to have its class: the first pass would have emptied
  // it otherwise, so a missing class is now an error.
  EXPECT_EQ(t.ar.SerializeOwnedGroup("Missing", kept, 0), ParamArchive::NoEntryError());
  const std::string text = SaveText([&](ParamArchive& ar) {
    Ref<Owned> none;
    EXPECT_EQ(ar.SerializeOwnedGroup("None", none, 0), LSOK);
    EXPECT_EQ(ar.SerializeOwnedGroup("Group", group, 0), LSOK);
  });
  EXPECT_EQ(text.find("None"), std::string::npos) << text;
  EXPECT_NE(text.find("value=7"), std::string::npos) << text;
}

// A score row: remote until told otherwise, remembering whether it was local when it read.
struct Row : RefCount {
  bool local = false;
  bool localWhenRead = false;
  int value = -1;
  void SetLocal(bool on) { local = on; }
  LSError Serialize(ParamArchive& ar) {
    // Captured inside the read itself, because local alone could not show whether SetLocal ran
    // before or after it.
    if (ar.IsLoading()) localWhenRead = local;
    return ar.Serialize("value", value, 0);
  }
};

TEST(ParamArchiveForms, AnOwnedScoreRowIsMadeLocalBeforeItReads) {
  RecordingFrameFunctions rec;
  TextArchive t("class Row { value=3; };\n");
  ASSERT_TRUE(t.opened);
  Ref<Row> row;
  ASSERT_EQ(t.ar.SerializeOwnedStatsRow("Row", row, 0), LSOK);
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->localWhenRead);
  EXPECT_EQ(row->value, 3);
  Ref<Row> absent(new Row());
  // Missing rows follow the rule for owned groups: emptied in the first pass, an error in the
  // second if the row is non-null.
  ASSERT_EQ(t.ar.SerializeOwnedStatsRow("Missing", absent, 0), LSOK);
  EXPECT_FALSE(absent);
  t.ar.SetPass(ParamArchive::PassSecond);
  Ref<Row> kept(new Row());
  EXPECT_EQ(t.ar.SerializeOwnedStatsRow("Missing", kept, 0), ParamArchive::NoEntryError());
  const std::string text = SaveText([&](ParamArchive& ar) {
    Ref<Row> none;
    EXPECT_EQ(ar.SerializeOwnedStatsRow("None", none, 0), LSOK);
    EXPECT_EQ(ar.SerializeOwnedStatsRow("Row", row, 0), LSOK);
  });
  EXPECT_EQ(text.find("None"), std::string::npos) << text;
  EXPECT_NE(text.find("value=3"), std::string::npos) << text;
}

TEST(ParamArchiveForms, CompactTimesAreSecondsFromNow) {
  RecordingFrameFunctions rec;
  std::string text;
  {
    TimeScope time(25000);
    text = SaveText([](ParamArchive& ar) {
      int16_t seen = 10;
      EXPECT_EQ(ar.SerializeTime16("seen", seen, 0), LSOK);
    });
  }
  // Times are stored relative to the clock: second 10 saved at second 25 gives 10 - 25 = -15.
  EXPECT_NE(text.find("seen=-15"), std::string::npos) << text;
  TimeScope later(100000);
  // Read at second 100, -15 becomes 85. The two added keys leave the 16-bit range: 40000 + 100 is
  // held at 32767, and the far past at -32767, not -32768.
  TextArchive t(text + "ahead=40000;\nfar=-1e12;\n");
  ASSERT_TRUE(t.opened);
  int16_t seen = 0, ahead = 0, far = 0;
  ASSERT_EQ(t.ar.SerializeTime16("seen", seen, 0), LSOK);
  EXPECT_EQ(seen, 85);
  ASSERT_EQ(t.ar.SerializeTime16("ahead", ahead, 0), LSOK);
  EXPECT_EQ(ahead, 32767);
  ASSERT_EQ(t.ar.SerializeTime16("far", far, 0), LSOK);
  EXPECT_EQ(far, -32767);
  EXPECT_EQ(t.ar.SerializeTime16("none", seen, 0), ParamArchive::NoEntryError());
}

TEST(ParamArchiveForms, MatricesChangeOnlyWhenEveryColumnIsRead) {
  RecordingFrameFunctions rec;
  TextArchive t(
      "class NoUp { dir[]={0,0,1}; aside[]={1,0,0}; };\n"
      "class Turned { dir[]={1,0,0}; up[]={0,1,0}; aside[]={0,0,-1}; };\n"
      "class Placed { pos[]={5,6,7}; dir[]={1,0,0}; up[]={0,1,0}; aside[]={0,0,-1}; };\n"
      "colour[]={0.5,0.25,1,0.75};\nempty[]={};\n");
  ASSERT_TRUE(t.opened);
  // Each column holds a 2, a value absent from the texts below, so a column that was overwritten
  // is easy to spot.
  Matrix3 m(Vector3(2, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 2));
  EXPECT_EQ(t.ar.SerializeMatrix3("NoUp", m, 0), ParamArchive::NoEntryError());
  EXPECT_EQ(m.Up().y, 2.0f);
  // NoUp does supply a dir of 0,0,1, so a z still at 2 shows that columns are not stored until all
  // of them have been read.
  EXPECT_EQ(m.Direction().z, 2.0f);
  EXPECT_EQ(t.ar.SerializeMatrix3("Missing", m, 0), ParamArchive::NoEntryError());
  ASSERT_EQ(t.ar.SerializeMatrix3("Turned", m, 0), LSOK);
  EXPECT_EQ(m.Direction().x, 1.0f);
  EXPECT_EQ(m.Aside().z, -1.0f);
  Matrix4P p;
  ASSERT_EQ(t.ar.SerializeMatrix4("Placed", p, 0), LSOK);
  EXPECT_EQ(p.Position().y, 6.0f);
  EXPECT_EQ(p.Direction().x, 1.0f);
  Color c;
  ASSERT_EQ(t.ar.SerializeVector4("colour", c, 0), LSOK);
  // Elements map by position to r, g, b, a: the second is 0.25 and the fourth 0.75.
  EXPECT_EQ(c.g, 0.25f);
  EXPECT_EQ(c.a, 0.75f);
  // An array with no elements is reported in the same way as a missing one.
  EXPECT_EQ(t.ar.SerializeVector4("empty", c, 0), ParamArchive::NoEntryError());
}

TEST(ParamArchiveForms, ColourListsCountTheirEntries) {
  RecordingFrameFunctions rec;
  const std::string text = SaveText([](ParamArchive& ar) {
    AutoArray<Color> none;
    EXPECT_EQ(ar.SerializeColorList("None", none, 0), LSOK);
    AutoArray<Color> two;
    two.Add(Color(1, 0, 0, 1));
    two.Add(Color(0, 0, 1, 0.5f));
    EXPECT_EQ(ar.SerializeColorList("Two", two, 0), LSOK);
  });
  // An empty colour list still writes its class, unlike an empty owned array. It has to, since
  // loading treats an absent class as an error, as the last check shows.
  EXPECT_NE(text.find("class None"), std::string::npos) << text;
  EXPECT_EQ(text.find("color0[]={0"), text.find("color0[]={0,0,1"));
  TextArchive t(text + "class Huge { items=2147483647; color0[]={1,1,1,1}; };\n");
  ASSERT_TRUE(t.opened);
  AutoArray<Color> list;
  ASSERT_EQ(t.ar.SerializeColorList("None", list, 0), LSOK);
  EXPECT_EQ(list.Size(), 0);
  ASSERT_EQ(t.ar.SerializeColorList("Two", list, 0), LSOK);
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(list[1].a, 0.5f);
  // The class holds a single colour, so the count is refused as a structure error instead of being
  // used to size the list.
  EXPECT_EQ(t.ar.SerializeColorList("Huge", list, 0), ParamArchive::StructureError());
  EXPECT_EQ(t.ar.SerializeColorList("Absent", list, 0), ParamArchive::NoEntryError());
}

}  // namespace forms_test
