/*
 * Checks that ParamArchive can save an object graph and rebuild it, and pins down the rules of the
 * single transfers: defaults, versions, enums, links, arrays, times and maps. The same Serialize
 * methods run for saving and for loading. A load calls them twice on the same World: pass 1
 * creates the objects and reads plain values, then pass 2 turns saved ids into pointers through
 * the World set as the archive's context. Text helpers save to a string or load from one, so the
 * tests can compare the exact stored form. Two things are shared between tests, the global clock
 * `now`, which TimeScope restores, and the static error context, which some tests clear before
 * they check it.
 */
#include "config/archive/param_archive.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/archive/param_class_db.hpp"
#include "../config_test_support.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

using test_support::RecordingFrameFunctions;
using test_support::TempDir;

namespace {

// ---- a small object graph: units that link each other, and a map of named variables ----

struct World;

// An id of -1 doubles as "no unit" in SerializeRef, so real units need other ids, and ids have to
// be distinct for links to come back to the right object.
struct Unit {
  int id = -1;
  RStringCT name;
  float health = 1.0f;
  bool alive = true;
  int8_t rank = 0;
  uint8_t flags = 0;
  int side = 0;
  Vector3 pos;
  Time lastSeen;
  AutoArray<int> waypoints;
  AutoArray<RStringCT> tags;
  Unit* target = nullptr;  // a link resolved in pass 2

  LSError Serialize(ParamArchive& ar);
  // The linked type's reference serializer: a unit is identified by its id; loading finds it
  // in the world handed as the archive's context.
  static LSError SerializeRef(ParamArchive& ar, Unit*& object);
};

// The name is both a stored member and the map key, as GetKey returns it, so it must be set before
// the variable is added to a map.
struct Variable {
  RStringCT name;
  int value = 0;
  Unit* unit = nullptr;  // links inside variable values are resolved in pass 2
  const char* GetKey() const { return name.CStr(); }
  LSError Serialize(ParamArchive& ar) {
    if (LSError r = ar.Serialize("name", name, 1)) return r;
    if (LSError r = ar.Serialize("value", value, 1)) return r;
    return ar.SerializeLink("unit", unit, 1);
  }
};
using VariableMap = MapStringToClass<Variable>;

// Units are held by unique_ptr so that their addresses stay the same when the vector grows; the
// raw pointers in Unit::target and Variable::unit depend on that. These pointers do not own
// anything, and they dangle if units is cleared while they are still in use.
struct World : SerializeClass {
  std::vector<std::unique_ptr<Unit>> units;
  VariableMap variables;

  // Linear search that returns the first match. An unknown id gives null, which is how a link to a
  // unit absent from the save ends up as a null pointer.
  Unit* Find(int id) const {
    for (const auto& u : units) {
      if (u->id == id) return u.get();
    }
    return nullptr;
  }

  LSError Serialize(ParamArchive& ar) override {
    ParamArchive units_ar;
    if (!ar.OpenSubclass("Units", units_ar)) return ar.OnError(ar.NoEntryError(), "Units");
    // Starts from the present size so that one line serves all uses: a save writes it, pass 1
    // overwrites it from the file, and pass 2, where plain transfers read nothing, leaves it at
    // the size pass 1 built.
    int count = static_cast<int>(units.size());
    if (LSError r = units_ar.Serialize("count", count, 1)) return r;
    // Objects are created in pass 1 only; pass 2 visits the same objects again.
    if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
      // Repeating this in pass 2 would replace the units filled in pass 1 with blank ones whose
      // ids are all -1, and no link could be resolved.
      units.clear();
      // The count comes from the file, so the loop stops at 1000 units; a zero or negative count
      // creates none.
      for (int i = 0; i < count && i < 1000; i++) units.push_back(std::make_unique<Unit>());
    }
    // Runs over the units that exist, not over count, so a count above 1000 does not index past
    // the vector.
    for (size_t i = 0; i < units.size(); i++) {
      ParamArchive item;
      const std::string name = "Unit" + std::to_string(i);
      if (!units_ar.OpenSubclass(name.c_str(), item)) return units_ar.OnError(ar.NoEntryError(), name.c_str());
      // The result is kept rather than returned at once, so that the sub-archive is closed before
      // an error leaves the loop.
      const LSError r = units[i]->Serialize(item);
      units_ar.CloseSubclass(item);
      if (r) return r;
    }
    ar.CloseSubclass(units_ar);
    return ar.SerializeVariableMap("Variables", variables, 1);
  }
};

// Values need not be consecutive: 3 has no name here, which the enum tests use as an undefined
// value. The default-constructed entry at the end marks the end of the table, which is passed
// around without a size.
const ValueNameEntry kRanks[] = {ValueNameEntry(0, "PRIVATE"), ValueNameEntry(1, "CORPORAL"),
                                 ValueNameEntry(5, "MAJOR"), ValueNameEntry()};

// Stops at the first failing transfer. Members with a Def transfer may be absent from the save,
// while id, rank, flags and lastSeen are required. The minimum version is 1 throughout, so an
// archive of version 0 would transfer none of these values.
LSError Unit::Serialize(ParamArchive& ar) {
  if (LSError r = ar.Serialize("id", id, 1)) return r;
  if (LSError r = ar.SerializeStringDefCStr("name", name, 1, "")) return r;
  if (LSError r = ar.SerializeFloatDef("health", health, 1, 1.0f)) return r;
  if (LSError r = ar.SerializeBoolDef("alive", alive, 1, true)) return r;
  if (LSError r = ar.Serialize("rank", rank, 1)) return r;
  if (LSError r = ar.Serialize("flags", flags, 1)) return r;
  if (LSError r = ar.SerializeSideEnum("side", side, 1)) return r;
  if (LSError r = ar.SerializeVector3Def("pos", pos, 1, Vector3())) return r;
  if (LSError r = ar.SerializeTime("lastSeen", lastSeen, 1)) return r;
  if (LSError r = ar.SerializeIntArray("waypoints", waypoints, 1)) return r;
  if (LSError r = ar.SerializeStringArray("tags", tags, 1)) return r;
  return ar.SerializeLink("target", target, 1);
}

// Saving writes the id of the linked unit, or -1 for null. Loading reads the id and looks it up.
// Links are resolved in pass 2, where plain transfers normally read nothing, so SerializeLink has
// to supply an archive that still reads the id; otherwise refId would keep the id of the object
// passed in.
LSError Unit::SerializeRef(ParamArchive& ar, Unit*& object) {
  int refId = object ? object->id : -1;
  if (LSError r = ar.Serialize("id", refId, 1)) return r;
  // The cast is unchecked: the archive's context must be the World being loaded, set with
  // SetParams before pass 2.
  if (ar.IsLoading()) object = static_cast<World*>(ar.GetParams())->Find(refId);
  return LSOK;
}

// Makes three units with ids 10, 11 and 12. Unit 0 differs from the defaults in nearly every
// member, unit 1 only in its id and side. Units 0 and 2 point at each other, a cycle that cannot
// be resolved while the objects are still being created one after another.
void BuildWorld(World& w) {
  for (int i = 0; i < 3; i++) {
    auto u = std::make_unique<Unit>();
    u->id = 10 + i;
    w.units.push_back(std::move(u));
  }
  Unit& a = *w.units[0];
  // The quotes inside the name make the text form prove that it escapes them.
  a.name = "Alpha \"one\"";
  a.health = 0.25f;
  a.alive = false;
  // A negative rank and, below, flags above 127 show up a mix-up of signed and unsigned bytes.
  a.rank = -3;
  a.flags = 200;
  a.side = 1;
  a.pos = Vector3(1.5f, -2.0f, 1000.25f);
  // Depends on the global clock, so a test that checks times sets the clock before it builds the
  // world.
  a.lastSeen = Time(now.Ms() - 2500);
  a.waypoints.Add(4);
  a.waypoints.Add(-7);
  a.tags.Add(RStringCT("leader"));
  a.tags.Add(RStringCT("Scout"));
  a.target = w.units[2].get();
  w.units[1]->side = 9;  // "AMBIENT LIFE": a name with a space
  w.units[2]->target = w.units[0].get();
  // 300 variables grow the table to 31 buckets; removing most of them does not shrink it, so
  // the bucket count is not what the remaining count alone would give.
  for (int i = 0; i < 300; i++) {
    Variable v;
    v.name = FormatRString("var%d", i);
    v.value = i * 3;
    // Every fourth variable links a unit: var0 gets unit 0, var4 gets unit 1 (4 % 3) and var8 gets
    // unit 2. The others keep null, so both kinds of link are among those saved.
    v.unit = (i % 4 == 0) ? w.units[i % 3].get() : nullptr;
    w.variables.Add(v);
  }
  // Leaves var0 to var39, ten of them with a link.
  for (int i = 40; i < 300; i++) w.variables.Remove(FormatRString("var%d", i).CStr());
}

// The ASSERT checks on sizes come before the loops that index both sides. A failed ASSERT leaves
// this function only, so the calling test carries on after it.
void ExpectSameWorld(const World& a, const World& b) {
  ASSERT_EQ(a.units.size(), b.units.size());
  for (size_t i = 0; i < a.units.size(); i++) {
    const Unit& x = *a.units[i];
    const Unit& y = *b.units[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(x.id, y.id);
    EXPECT_STREQ(x.name.CStr(), y.name.CStr());
    EXPECT_EQ(x.health, y.health);
    EXPECT_EQ(x.alive, y.alive);
    EXPECT_EQ(x.rank, y.rank);
    EXPECT_EQ(x.flags, y.flags);
    EXPECT_EQ(x.side, y.side);
    EXPECT_EQ(x.pos, y.pos);
    EXPECT_EQ(x.lastSeen.Ms(), y.lastSeen.Ms());
    ASSERT_EQ(x.waypoints.Size(), y.waypoints.Size());
    for (int k = 0; k < x.waypoints.Size(); k++) EXPECT_EQ(x.waypoints[k], y.waypoints[k]);
    ASSERT_EQ(x.tags.Size(), y.tags.Size());
    for (int k = 0; k < x.tags.Size(); k++) EXPECT_STREQ(x.tags[k].CStr(), y.tags[k].CStr());
    // Links point at the corresponding object of the loaded graph.
    EXPECT_EQ(x.target ? x.target->id : -1, y.target ? y.target->id : -1);
    if (y.target) {
      // Equal ids are not enough: the pointer must be the object owned by b, not one of the
      // original world or a stray copy.
      EXPECT_EQ(y.target, b.Find(y.target->id));
    }
  }
  ASSERT_EQ(a.variables.NItems(), b.variables.NItems());
  EXPECT_EQ(a.variables.NBuckets(), b.variables.NBuckets());
  a.variables.ForEachF([&](const Variable& v) {
    const Variable& w = b.variables.Find(v.name.CStr());
    // Find returns a reference even when the key is missing, so NotNull has to be asked before the
    // result is used. Here ASSERT leaves only the lambda, and the next variable is still compared.
    ASSERT_TRUE(VariableMap::NotNull(w)) << v.name.CStr();
    EXPECT_EQ(v.value, w.value);
    EXPECT_EQ(v.unit ? v.unit->id : -1, w.unit ? w.unit->id : -1);
  });
}

// Loads `path` in both passes into `world` (the world is the archive's context).
bool LoadWorld(const std::string& path, bool binarized, World& world, int* version = nullptr) {
  ParamArchiveLoad ar;
  // Has to come before pass 2, since SerializeRef reads the context to find linked units.
  ar.SetParams(&world);
  if (!ar.Load(path.c_str(), binarized)) return false;
  if (version) *version = ar.GetArVersion();
  if (world.Serialize(ar) != LSOK) return false;
  // The second Serialize call must get the same world, because it fills in links on the objects
  // that pass 1 created.
  ar.SetPass(ParamArchive::PassSecond);
  return world.Serialize(ar) == LSOK;
}

class TimeScope {
public:
  // The initializer list runs before the body, so the old clock is saved before it is replaced.
  // The destructor puts it back even if the test has moved `now` again in the meantime.
  explicit TimeScope(int ms) : saved_(now) { now = Time(ms); }
  ~TimeScope() { now = saved_; }

private:
  Time saved_;
};

// Saves through `save` into a fresh archive of `version`, returns the text form.
template <class F>
std::string SaveText(int version, F save) {
  ParamArchiveSave ar(version);
  save(ar);
  QOStrStream out;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns a string.
  EXPECT_TRUE(ar.SaveToStream(out));
  // The length is taken from pcount, so the buffer is not assumed to end in a zero.
  return std::string(out.str(), out.pcount());
}

// A loading archive over `text` (configuration text written by hand).
struct TextArchive {
  // Loading happens inside the constructor, while a temporary string passed as text is still
  // alive. A failed load is not reported here; tests look at opened.
  explicit TextArchive(const std::string& text) : in(text.data(), static_cast<uint32_t>(text.size())) {
    opened = ar.LoadStream(in);
  }
  // Declared before ar, so it is constructed first and destroyed after the archive that loaded
  // from it.
  QIStrStream in;
  ParamArchiveLoad ar;
  bool opened = false;
};

}  // namespace

// The parameter chooses the file form: true for binarized, false for text.
class ParamArchiveRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(ParamArchiveRoundTrip, ObjectGraphWithLinksComesBackEqualAfterTwoPasses) {
  RecordingFrameFunctions rec;
  const bool binarized = GetParam();
  TimeScope time(100000);
  TempDir dir;
  const std::string path = dir.Str() + (binarized ? "/save.bin" : "/save.txt");

  World original;
  BuildWorld(original);
  {
    ParamArchiveSave ar(7, &original);
    ASSERT_EQ(original.Serialize(ar), LSOK);
    ASSERT_TRUE(ar.Save(path.c_str(), binarized));
  }
  // The load happens later: saved times are relative to the clock.
  now = Time(now.Ms() + 60000);
  World loaded;
  int version = -1;
  ASSERT_TRUE(LoadWorld(path, binarized, loaded, &version));
  EXPECT_EQ(version, 7);
  // Moves the expected times by the same 60 seconds, so 97500 becomes 157500 and the two worlds
  // can be compared directly.
  for (auto& u : original.units) u->lastSeen = Time(u->lastSeen.Ms() + 60000);
  ExpectSameWorld(original, loaded);
  // The streamed message is evaluated only when the check fails, that is, when there is at least
  // one log line, so front() is not called on an empty list.
  EXPECT_TRUE(rec.Logs().empty()) << rec.Logs().front();
}

INSTANTIATE_TEST_SUITE_P(TextAndBinarized, ParamArchiveRoundTrip, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Binarized" : "Text"; });

TEST(ParamArchive, ReadsAHandWrittenSaveWithDefaultsLinksAndEnumsInAnyCase) {
  RecordingFrameFunctions rec;
  TimeScope time(50000);
  const std::string text =
      "version=3;\r\n"
      "class Units { count=2;\r\n"
      "  class Unit0 { id=10; rank=-1; flags=511; side=\"east\"; lastSeen=-1.5;\r\n"
      "    waypoints[]={1,2,3}; class target { id=11; }; };\r\n"
      "  class Unit1 { id=11; rank=0; flags=0; lastSeen=0; side=\"Ambient Life\"; class target { id=99; }; };\r\n"
      "};\r\n"
      "class Variables { items=1; class Item0 { name=\"x\"; value=5; }; };\r\n";
  World w;
  TextArchive t(text);
  ASSERT_TRUE(t.opened);
  EXPECT_EQ(t.ar.GetArVersion(), 3);
  t.ar.SetParams(&w);
  ASSERT_EQ(w.Serialize(t.ar), LSOK);
  ASSERT_EQ(w.units.size(), 2u);
  const Unit& a = *w.units[0];
  EXPECT_EQ(a.rank, -1);
  EXPECT_EQ(a.flags, 255);  // the low byte
  EXPECT_EQ(a.side, 0);     // "east" matches "EAST"
  EXPECT_EQ(w.units[1]->side, 9);
  // The stored -1.5 seconds count from the clock at 50000: 50000 - 1500 = 48500.
  EXPECT_EQ(a.lastSeen.Ms(), 48500);
  // Members the save leaves out take their defaults.
  EXPECT_EQ(a.health, 1.0f);
  EXPECT_TRUE(a.alive);
  EXPECT_EQ(a.pos, Vector3());
  EXPECT_EQ(a.tags.Size(), 0);
  EXPECT_EQ(a.waypoints.Size(), 3);
  // Links are not read in pass 1.
  EXPECT_EQ(a.target, nullptr);
  t.ar.SetPass(ParamArchive::PassSecond);
  ASSERT_EQ(w.Serialize(t.ar), LSOK);
  EXPECT_EQ(w.units[0]->target, w.units[1].get());
  EXPECT_EQ(w.units[1]->target, nullptr);  // no unit 99
  EXPECT_EQ(w.variables.Find("x").value, 5);
  EXPECT_EQ(w.variables.Find("x").unit, nullptr);  // no "unit" sub-class: a null link
}

TEST(ParamArchive, ValuesEqualToTheirDefaultsAreNotWrittenAndLoadBack) {
  RecordingFrameFunctions rec;
  int i = 4;
  float f = 0.5f, fd = 2.0f, fdd = 0.1f;
  bool b = true;
  RStringCT s("abc"), sc;
  Vector3 v(1, 2, 3);
  Time t(7000);
  TimeScope time(1000);
  const std::string text = SaveText(0, [&](ParamArchive& ar) {
    EXPECT_EQ(ar.SerializeIntDef("i", i, 0, 4), LSOK);
    EXPECT_EQ(ar.SerializeFloatDef("f", f, 0, 0.5f), LSOK);
    EXPECT_EQ(ar.SerializeFloatDefInt("fd", fd, 0, 2), LSOK);
    // 0.1f widened to double is exact, whereas the literal 0.1 is a slightly different double.
    // Widening the float keeps value and default equal whichever type they are compared in.
    EXPECT_EQ(ar.SerializeFloatDefDouble("fdd", fdd, 0, static_cast<double>(0.1f)), LSOK);
    EXPECT_EQ(ar.SerializeBoolDef("b", b, 0, true), LSOK);
    EXPECT_EQ(ar.SerializeStringDef("s", s, 0, RStringCT("abc")), LSOK);
    EXPECT_EQ(ar.SerializeStringDefCStr("sc", sc, 0, ""), LSOK);
    EXPECT_EQ(ar.SerializeVector3Def("v", v, 0, Vector3(1, 2, 3)), LSOK);
    EXPECT_EQ(ar.SerializeTimeDef("t", t, 0, Time(7000)), LSOK);
  });
  // With version 0 there is no version member either, so nothing at all is left to write.
  EXPECT_EQ(text, "");

  TextArchive in("other=1;");
  ASSERT_TRUE(in.opened);
  // Each variable is moved away from its default, so a transfer that left it untouched would be
  // noticed below.
  i = 0, f = 0, fd = 0, fdd = 0, b = false, s = "x", sc = "y", v = Vector3(), t = Time(0);
  // The context is static and may hold text from an earlier failure. Clearing it lets the check at
  // the end show that falling back to a default leaves no error behind.
  ParamArchive::ClearErrorContext();
  EXPECT_EQ(in.ar.SerializeIntDef("i", i, 0, 4), LSOK);
  EXPECT_EQ(in.ar.SerializeFloatDef("f", f, 0, 0.5f), LSOK);
  EXPECT_EQ(in.ar.SerializeFloatDefInt("fd", fd, 0, 2), LSOK);
  EXPECT_EQ(in.ar.SerializeFloatDefDouble("fdd", fdd, 0, 0.25), LSOK);
  EXPECT_EQ(in.ar.SerializeBoolDef("b", b, 0, true), LSOK);
  EXPECT_EQ(in.ar.SerializeStringDef("s", s, 0, RStringCT("abc")), LSOK);
  EXPECT_EQ(in.ar.SerializeStringDefCStr("sc", sc, 0, "def"), LSOK);
  EXPECT_EQ(in.ar.SerializeVector3Def("v", v, 0, Vector3(1, 2, 3)), LSOK);
  EXPECT_EQ(in.ar.SerializeTimeDef("t", t, 0, Time(7000)), LSOK);
  EXPECT_EQ(i, 4);
  EXPECT_EQ(f, 0.5f);
  EXPECT_EQ(fd, 2.0f);
  EXPECT_EQ(fdd, 0.25f);
  EXPECT_TRUE(b);
  EXPECT_STREQ(s.CStr(), "abc");
  EXPECT_STREQ(sc.CStr(), "def");
  EXPECT_EQ(v, Vector3(1, 2, 3));
  // The default is an absolute time: it is not shifted by the clock, which stands at 1000.
  EXPECT_EQ(t.Ms(), 7000);
  EXPECT_STREQ(ParamArchive::GetErrorContext().CStr(), "");
  EXPECT_TRUE(rec.Logs().empty());
}

TEST(ParamArchive, ValuesDifferingFromTheirDefaultsAreWritten) {
  int i = 5;
  RStringCT s("ABC");  // differs from "abc" only in case: still written
  bool b = false;
  const std::string text = SaveText(0, [&](ParamArchive& ar) {
    ar.SerializeIntDef("i", i, 0, 4);
    ar.SerializeStringDef("s", s, 0, RStringCT("abc"));
    ar.SerializeBoolDef("b", b, 0, true);
  });
  // Members appear in the order of the calls, and a bool is stored as 0 or 1.
  EXPECT_EQ(text, "i=5;\r\ns=\"ABC\";\r\nb=0;\r\n");
}

TEST(ParamArchive, TransfersBelowTheirMinimumVersionDoNothingAndDefsLoadTheDefault) {
  int value = 9;
  const std::string text = SaveText(4, [&](ParamArchive& ar) {
    // The value 9 differs from the default 1, so it is the minimum version 5 against the archive's
    // 4 that keeps it out, not the default rule.
    EXPECT_EQ(ar.SerializeIntDef("late", value, 5, 1), LSOK);
    EXPECT_EQ(ar.Serialize("plain", value, 5), LSOK);
  });
  EXPECT_EQ(text, "version=4;\r\n");

  TextArchive in("version=4; late=3; plain=3;");
  ASSERT_TRUE(in.opened);
  ASSERT_EQ(in.ar.GetArVersion(), 4);
  EXPECT_EQ(in.ar.SerializeIntDef("late", value, 5, 1), LSOK);
  EXPECT_EQ(value, 1);  // the default, though the file has the member
  value = 9;
  EXPECT_EQ(in.ar.Serialize("plain", value, 5), LSOK);
  EXPECT_EQ(value, 9);
}

TEST(ParamArchive, VersionIsStoredOnlyWhenPositiveAndReadBackAsZeroWhenAbsent) {
  const std::string v0 = SaveText(0, [](ParamArchive&) {});
  EXPECT_EQ(v0.find("version"), std::string::npos);
  EXPECT_EQ(SaveText(7, [](ParamArchive&) {}), "version=7;\r\n");

  TextArchive none(v0);
  ASSERT_TRUE(none.opened);
  EXPECT_EQ(none.ar.GetArVersion(), 0);
  TextArchive seven("version=7;");
  EXPECT_EQ(seven.ar.GetArVersion(), 7);
  EXPECT_EQ(seven.ar.GetPass(), ParamArchive::PassFirst);
}

TEST(ParamArchive, MissingMemberAnswersNoEntryWithItsFullNameAsContext) {
  RecordingFrameFunctions rec;
  TextArchive in("class Outer { class Inner { a=1; }; };");
  ASSERT_TRUE(in.opened);
  ParamArchive outer, inner;
  ASSERT_TRUE(in.ar.OpenSubclass("Outer", outer));
  ASSERT_TRUE(outer.OpenSubclass("inner", inner));  // names ignore case
  int a = 0, b = 42;
  EXPECT_EQ(inner.Serialize("a", a, 0), LSOK);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(inner.Serialize("b", b, 0), LSNoEntry);
  EXPECT_EQ(b, 42);
  const std::string context = ParamArchive::GetErrorContext().CStr();
  // The context uses the spelling stored in the file, Inner, although the class was opened as
  // "inner".
  EXPECT_NE(context.find("Outer/Inner.b"), std::string::npos) << context;
  ParamArchive missing;
  EXPECT_FALSE(outer.OpenSubclass("Nowhere", missing));
  World w;
  EXPECT_EQ(outer.Serialize("Nowhere", w, 0), LSNoEntry);
  ParamArchive::ClearErrorContext();
  EXPECT_STREQ(ParamArchive::GetErrorContext().CStr(), "");
  // Plain transfers read nothing in pass 2, so missing members are no error there.
  inner.SetPass(ParamArchive::PassSecond);
  EXPECT_EQ(inner.Serialize("b", b, 0), LSOK);
}

TEST(ParamArchive, EnumsAreSavedByNameAndUnknownNamesLoadAsTheLowestInt) {
  RecordingFrameFunctions rec;
  int major = 5, bad = 3;
  const std::string text = SaveText(0, [&](ParamArchive& ar) {
    EXPECT_EQ(ar.SerializeEnum("rank", major, 0, kRanks), LSOK);
    EXPECT_EQ(ar.SerializeEnum("bad", bad, 0, kRanks), LSOK);
  });
  // An undefined value does not fail the save: it is stored as ERROR and logged, and the call
  // still answers LSOK.
  EXPECT_EQ(text, "rank=\"MAJOR\";\r\nbad=\"ERROR\";\r\n");
  EXPECT_TRUE(rec.AnyContains("Saving undefined enum value 3 / 3, context .bad"));

  rec.Clear();
  TextArchive in("rank=\"corporal\"; other=\"GENERAL\";");
  int rank = -1, other = 0;
  EXPECT_EQ(in.ar.SerializeEnum("rank", rank, 0, kRanks), LSOK);
  EXPECT_EQ(rank, 1);
  EXPECT_EQ(in.ar.SerializeEnum("other", other, 0, kRanks), LSOK);
  // An unknown name also answers LSOK, so a caller can notice it only from this value, the log or
  // the error context.
  EXPECT_EQ(other, static_cast<int>(0x80000000));
  EXPECT_TRUE(rec.AnyContains(": Unknown enum value GENERAL"));
  EXPECT_NE(std::string(ParamArchive::GetErrorContext().CStr()).find("other"), std::string::npos);
}

// Values that older saves stored as numbers: written by name now, read back from either form.
TEST(ParamArchive, EnumsThatWereNumbersLoadFromTheNumberOrTheName) {
  RecordingFrameFunctions rec;
  int major = 5, privateRank = 0;
  const std::string text = SaveText(0, [&](ParamArchive& ar) {
    EXPECT_EQ(ar.SerializeEnumOrNumber("rank", major, 0, kRanks), LSOK);
    EXPECT_EQ(ar.SerializeEnumOrNumberDef("private", privateRank, 0, kRanks, 0), LSOK);  // the default
  });
  EXPECT_EQ(text, "rank=\"MAJOR\";\r\n");

  struct Case {
    const char* text;
    int expected;
  };
  // A number loads as it is even when no name belongs to it, such as 3, and a quoted number counts
  // as a number too. "4x" is neither a name nor a whole number, so it gives the lowest int.
  const Case cases[] = {
      {"v=\"MAJOR\";", 5}, {"v=3;", 3}, {"v=\"4\";", 4}, {"v=-1;", -1},
      {"v=\"corporal\";", 1}, {"v=\"4x\";", static_cast<int>(0x80000000)},
  };
  for (const Case& c : cases) {
    TextArchive in(c.text);
    int plain = 99, withDefault = 99;
    EXPECT_EQ(in.ar.SerializeEnumOrNumber("v", plain, 0, kRanks), LSOK) << c.text;
    EXPECT_EQ(plain, c.expected) << c.text;
    // The default 2 must not appear for a member that is present, not even for the unreadable
    // "4x".
    EXPECT_EQ(in.ar.SerializeEnumOrNumberDef("v", withDefault, 0, kRanks, 2), LSOK) << c.text;
    EXPECT_EQ(withDefault, c.expected) << c.text;
  }
  TextArchive missing("other=1;");
  int withDefault = 99;
  EXPECT_EQ(missing.ar.SerializeEnumOrNumberDef("v", withDefault, 0, kRanks, 2), LSOK);
  EXPECT_EQ(withDefault, 2);
  int required = 99;
  EXPECT_EQ(missing.ar.SerializeEnumOrNumber("v", required, 0, kRanks), LSNoEntry);
  // Pass 2 leaves plain values alone.
  TextArchive second("v=3;");
  second.ar.SetPass(ParamArchive::PassSecond);
  int untouched = 99;
  EXPECT_EQ(second.ar.SerializeEnumOrNumber("v", untouched, 0, kRanks), LSOK);
  EXPECT_EQ(untouched, 99);
}

TEST(ParamArchive, LinksAreWrittenOnlyWhenSetAndReadOnlyInPassTwo) {
  World w;
  BuildWorld(w);
  Unit* none = nullptr;
  Unit* some = w.units[1].get();
  // SerializeRef transfers the id with minimum version 1, so an archive of version 0 would store
  // the link without its id.
  const std::string text = SaveText(1, [&](ParamArchive& ar) {
    EXPECT_EQ(ar.SerializeLink("none", none, 0), LSOK);
    EXPECT_EQ(ar.SerializeLink("some", some, 0), LSOK);
  });
  EXPECT_EQ(text, "version=1;\r\nclass some\r\n{\r\n\tid=11;\r\n};\r\n");

  TextArchive in(text);
  in.ar.SetParams(&w);
  // Both start at unit 0, so being left alone, set to null and set to unit 1 are three distinct
  // outcomes.
  Unit* a = w.units[0].get();
  Unit* b = w.units[0].get();
  EXPECT_EQ(in.ar.SerializeLink("none", a, 0), LSOK);
  EXPECT_EQ(in.ar.SerializeLink("some", b, 0), LSOK);
  EXPECT_EQ(a, w.units[0].get());  // untouched in pass 1
  EXPECT_EQ(b, w.units[0].get());
  in.ar.SetPass(ParamArchive::PassSecond);
  EXPECT_EQ(in.ar.SerializeLink("none", a, 0), LSOK);
  EXPECT_EQ(in.ar.SerializeLink("some", b, 0), LSOK);
  // A link missing from the save is set to null in pass 2 rather than kept, because saving leaves
  // null links out.
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, w.units[1].get());
}

TEST(ParamArchive, EntryCountIsOnlyAvailableWhenLoading) {
  RecordingFrameFunctions rec;
  ParamArchiveSave save(1);
  EXPECT_EQ(save.GetEntryCount(), 0);
  EXPECT_TRUE(rec.AnyContains("No entry count available when saving"));
  // A saving archive answers yes for a name that was not written, so the result says nothing about
  // its content.
  EXPECT_TRUE(save.HasEntry("anything"));
  TextArchive in("a=1; b[]={}; class C {};");
  // Values, arrays and classes each count as one entry, empty ones included.
  EXPECT_EQ(in.ar.GetEntryCount(), 3);
  EXPECT_TRUE(in.ar.HasEntry("B"));
  EXPECT_FALSE(in.ar.HasEntry("d"));
}

TEST(ParamArchive, ArraysOfValuesSkipEmptyOnesAndLoadMissingAsEmpty) {
  AutoArray<int> empty;
  AutoArray<RStringCT> noTags;
  AutoArray<int> three;
  three.Add(1), three.Add(-2), three.Add(3);
  const std::string text = SaveText(0, [&](ParamArchive& ar) {
    ar.SerializeIntArray("empty", empty, 0);
    ar.SerializeStringArray("noTags", noTags, 0);
    ar.SerializeIntArray("three", three, 0);
  });
  EXPECT_EQ(text, "three[]={1,-2,3};\r\n");

  TextArchive in(text + "names[]={\"a\",\"B\"};\r\n");
  AutoArray<int> loaded;
  // A leftover element shows that loading a missing array empties the target instead of leaving it
  // as it was.
  loaded.Add(99);
  EXPECT_EQ(in.ar.SerializeIntArray("empty", loaded, 0), LSOK);
  EXPECT_EQ(loaded.Size(), 0);
  EXPECT_EQ(in.ar.SerializeIntArray("three", loaded, 0), LSOK);
  ASSERT_EQ(loaded.Size(), 3);
  EXPECT_EQ(loaded[1], -2);
  AutoArray<RStringCT> names;
  EXPECT_EQ(in.ar.SerializeStringArray("names", names, 0), LSOK);
  ASSERT_EQ(names.Size(), 2);
  EXPECT_STREQ(names[1].CStr(), "B");
}

TEST(ParamArchive, BytesAreSignedIntegersAndLoadAsTheirLowEightBits) {
  AutoArray<char> bytes;
  bytes.Add(static_cast<char>(0x7F)), bytes.Add(static_cast<char>(0x80)), bytes.Add(0);
  AutoArray<char> none;
  const std::string text = SaveText(3, [&](ParamArchive& ar) {
    EXPECT_EQ(ar.Serialize("value", bytes, 0), LSOK);
    EXPECT_EQ(ar.Serialize("none", none, 0), LSOK);
    // Below the minimum version nothing is written.
    EXPECT_EQ(ar.Serialize("later", bytes, 4), LSOK);
  });
  EXPECT_EQ(text, "version=3;\r\nvalue[]={127,-128,0};\r\n");

  // 383 is 0x17F, so its low eight bits are 0x7F; -1 gives 0xFF and -128 gives 0x80.
  TextArchive in("value[]={127,-128,383,-1};\r\n");
  AutoArray<char> loaded;
  loaded.Add(5);
  EXPECT_EQ(in.ar.Serialize("value", loaded, 0), LSOK);
  ASSERT_EQ(loaded.Size(), 4);
  // Compared as uint8_t, since plain char is signed on some platforms and unsigned on others.
  EXPECT_EQ(static_cast<uint8_t>(loaded[0]), 0x7F);
  EXPECT_EQ(static_cast<uint8_t>(loaded[1]), 0x80);
  EXPECT_EQ(static_cast<uint8_t>(loaded[2]), 0x7F);
  EXPECT_EQ(static_cast<uint8_t>(loaded[3]), 0xFF);
  EXPECT_EQ(in.ar.Serialize("missing", loaded, 0), LSOK);
  EXPECT_EQ(loaded.Size(), 0);
}

TEST(ParamArchive, Vector3NeedsANonEmptyArray) {
  TextArchive in("e[]={}; v[]={1,2,3,4}; s[]={5};");
  Vector3 v(9, 9, 9);
  EXPECT_EQ(in.ar.SerializeVector3("e", v, 0), LSNoEntry);
  EXPECT_EQ(in.ar.SerializeVector3("missing", v, 0), LSNoEntry);
  EXPECT_EQ(v, Vector3(9, 9, 9));
  EXPECT_EQ(in.ar.SerializeVector3("v", v, 0), LSOK);
  // The fourth element is ignored.
  EXPECT_EQ(v, Vector3(1, 2, 3));
  EXPECT_EQ(in.ar.SerializeVector3("s", v, 0), LSOK);
  // Components the array lacks become 0; they do not keep the 2 and 3 loaded just before.
  EXPECT_EQ(v, Vector3(5, 0, 0));
  // The default rule goes by the transfer's answer: an empty array loads the default too.
  EXPECT_EQ(in.ar.SerializeVector3Def("e", v, 0, Vector3(7, 8, 9)), LSOK);
  EXPECT_EQ(v, Vector3(7, 8, 9));
  EXPECT_STREQ(ParamArchive::GetErrorContext().CStr(), "");
}

TEST(ParamArchive, TimesAreSecondsFromNowAndSaturateOnLoad) {
  TimeScope time(10000);
  Time t(12500);
  const std::string text = SaveText(0, [&](ParamArchive& ar) { ar.SerializeTime("t", t, 0); });
  // 12500 - 10000 is 2500 ms, stored as 2.5 seconds.
  EXPECT_EQ(text, "t=2.5;\r\n");
  // Close to the upper end of int, so adding 1e9 seconds, which is 1e12 ms, would overflow without
  // a limit.
  now = Time(2147480000);
  TextArchive in("t=1e9; u=-1e9;");
  Time u;
  EXPECT_EQ(in.ar.SerializeTime("t", t, 0), LSOK);
  EXPECT_EQ(t.Ms(), 2147483647);
  now = Time(-2147480000);
  EXPECT_EQ(in.ar.SerializeTime("u", u, 0), LSOK);
  // The lower limit is one above the lowest int, which makes the range symmetric.
  EXPECT_EQ(u.Ms(), -2147483647);
}

TEST(ParamArchive, DefaultObjectsAreSkippedAndMissingOnesLoadDefaults) {
  // IsDefaultValue decides whether SerializeDef writes the object, and LoadDefaultValues stands in
  // for Serialize when its class is missing. The counter shows which of the two ways a load took.
  struct Opt : SerializeClass {
    int v = 0;
    int defaultsLoaded = 0;
    bool IsDefaultValue(ParamArchive&) const override { return v == 0; }
    LSError Serialize(ParamArchive& ar) override { return ar.Serialize("v", v, 0); }
    void LoadDefaultValues(ParamArchive&) override {
      v = 0;
      defaultsLoaded++;
    }
  } a, b;
  b.v = 3;
  const std::string text = SaveText(0, [&](ParamArchive& ar) {
    EXPECT_EQ(ar.SerializeDef("A", a, 0), LSOK);
    EXPECT_EQ(ar.SerializeDef("B", b, 0), LSOK);
  });
  EXPECT_EQ(text, "class B\r\n{\r\n\tv=3;\r\n};\r\n");
  TextArchive in(text);
  a.v = 7, b.v = 0;
  EXPECT_EQ(in.ar.SerializeDef("A", a, 0), LSOK);
  EXPECT_EQ(in.ar.SerializeDef("B", b, 0), LSOK);
  EXPECT_EQ(a.v, 0);
  EXPECT_EQ(a.defaultsLoaded, 1);
  EXPECT_EQ(b.v, 3);
  EXPECT_EQ(b.defaultsLoaded, 0);
}

TEST(ParamArchive, VariableMapCountMismatchInPassTwoIsAStructureError) {
  RecordingFrameFunctions rec;
  // The version member matters: Variable reads its members with minimum version 1, so without it
  // names and values would be skipped.
  TextArchive in(
      "version=1; class Vars { items=2; slots=15; class Item0 { name=\"a\"; value=1; }; class Item1 { name=\"b\"; value=2; }; };");
  VariableMap map;
  ASSERT_EQ(in.ar.SerializeVariableMap("Vars", map, 0), LSOK);
  ASSERT_EQ(map.NItems(), 2);
  Variable extra;
  extra.name = "c";
  // Pass 2 expects the map as pass 1 left it. The extra item makes three in memory against two in
  // the save, and the message gives the saved count first.
  map.Add(extra);
  in.ar.SetPass(ParamArchive::PassSecond);
  EXPECT_EQ(in.ar.SerializeVariableMap("Vars", map, 0), LSStructure);
  EXPECT_TRUE(rec.AnyContains(": Item count not matching: 2!=3"));
}

TEST(ParamArchive, VariableMapRefusesMissingItemsAndKeepsTheSavedBucketCount) {
  RecordingFrameFunctions rec;
  VariableMap map;
  {
    // Announces three items but holds two, so the load fails at Item2, the first one missing.
    TextArchive in("version=1; class Vars { items=3; slots=63; class Item0 { name=\"a\"; value=1; }; class Item1 { name=\"b\"; value=2; }; };");
    EXPECT_EQ(in.ar.SerializeVariableMap("Vars", map, 0), LSNoEntry);
    EXPECT_NE(std::string(ParamArchive::GetErrorContext().CStr()).find("Vars.Item2"), std::string::npos);
    ParamArchive::ClearErrorContext();
    EXPECT_EQ(in.ar.SerializeVariableMap("Nothing", map, 0), LSNoEntry);
  }
  {
    TextArchive in("version=1; class Vars { items=1; slots=63; class Item0 { name=\"a\"; value=1; }; };");
    ASSERT_EQ(in.ar.SerializeVariableMap("Vars", map, 0), LSOK);
    // The saved count wins over the single item, which is why ExpectSameWorld can compare bucket
    // counts after a load.
    EXPECT_EQ(map.NBuckets(), 63);
    EXPECT_EQ(map.Find("a").value, 1);
  }
  {
    // Without a bucket count the table is sized from the item count.
    TextArchive in("version=1; class Vars { items=2; class Item0 { name=\"a\"; value=1; }; class Item1 { name=\"b\"; value=2; }; };");
    ASSERT_EQ(in.ar.SerializeVariableMap("Vars", map, 0), LSOK);
    EXPECT_EQ(map.NBuckets(), 2);
    EXPECT_EQ(map.Find("b").value, 2);
  }
  {
    // A hostile bucket count is not used to size the table.
    TextArchive in("version=1; class Vars { items=1; slots=2000000000; class Item0 { name=\"a\"; value=1; }; };");
    ASSERT_EQ(in.ar.SerializeVariableMap("Vars", map, 0), LSOK);
    EXPECT_EQ(map.NBuckets(), 15);
  }
}

TEST(ParamArchive, AnArchiveLoadsOneFileAndMissingTextFilesOpenEmpty) {
  RecordingFrameFunctions rec;
  TempDir dir;
  const auto path = dir.WriteFile("a.txt", "version=2; x=1;");
  ParamArchiveLoad ar(path.string().c_str());
  ASSERT_TRUE(ar.IsOpened());
  EXPECT_EQ(ar.GetArVersion(), 2);
  // An archive that is already open refuses another load until it is closed.
  EXPECT_FALSE(ar.Load(path.string().c_str()));
  ar.Close();
  EXPECT_FALSE(ar.IsOpened());

  ParamArchiveLoad missing;
  // A missing text file counts as an empty archive with version 0, so a true result does not prove
  // that the file exists. The binarized form reports failure instead.
  EXPECT_TRUE(missing.Load((dir.Str() + "/none.txt").c_str()));
  EXPECT_EQ(missing.GetArVersion(), 0);
  ParamArchiveLoad missingBin;
  EXPECT_FALSE(missingBin.Load((dir.Str() + "/none.bin").c_str(), true));
  EXPECT_FALSE(missingBin.IsOpened());
}

TEST(ParamArchive, LoadForUpdateKeepsOtherContentAndSetsTheVersion) {
  RecordingFrameFunctions rec;
  TempDir dir;
  const auto path = dir.WriteFile("s.txt", "version=1; keep=5; v=1;\r\n").string();
  {
    // The archive's version 2 replaces the 1 stored in the file.
    ParamArchiveSave ar(2);
    ASSERT_TRUE(ar.LoadForUpdate(path.c_str()));
    int v = 8;
    ar.Serialize("v", v, 0);
    ASSERT_TRUE(ar.Save(path.c_str()));
  }
  // The updated v keeps its place after keep, and the text is written again in the archive's own
  // layout.
  EXPECT_EQ(dir.ReadFile("s.txt"), "version=2;\r\nkeep=5;\r\nv=8;\r\n");
}

TEST(ParamArchive, LoadEntryReadsAnEntryOfAnExistingTree) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class Mission { version=11; a=4; };"), 0);
  // The version is read from the class itself, and the second argument becomes the context that
  // GetParams returns. The file is declared first, so it outlives the archive that reads from its
  // tree.
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Mission"), &file);
  EXPECT_TRUE(ar.IsOpened());
  EXPECT_EQ(ar.GetArVersion(), 11);
  EXPECT_EQ(ar.GetParams(), &file);
  int a = 0;
  EXPECT_EQ(ar.Serialize("a", a, 0), LSOK);
  EXPECT_EQ(a, 4);
}

TEST(ParamArchive, SideNamesCoverAllSides) {
  const ValueNameEntry* sides = GetSideNames();
  EXPECT_STREQ(FindEnumName(sides, 1).CStr(), "WEST");
  EXPECT_STREQ(FindEnumName(sides, 9).CStr(), "AMBIENT LIFE");
  EXPECT_EQ(FindEnumValue(sides, "guer"), 2);
  // The table starts with WEST, whose value is 1, while EAST has the value 0. Position and value
  // therefore differ, and sides have to be looked up by value, not by index.
  EXPECT_STREQ(sides[0].name.CStr(), "WEST");
}
