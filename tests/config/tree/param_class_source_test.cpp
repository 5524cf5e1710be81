// Class sources, locking, the unload list, unloading on memory demand and reloading.

#include "config/tree/param_class_source.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "config/files/param_bin.hpp"
#include "config/tree/param_class_soft_link.hpp"
#include "config/tree/param_entry.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "../config_test_support.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

using test_support::RecordingFrameFunctions;
using test_support::TempDir;

namespace {

// An unloadable source for trees built in code: Load adds "loaded" = the class's offset and
// resolves the base its table names; RequestData answers `ready`.
class TestSource : public ParamClassOwner {
public:
  explicit TestSource(ParamFile* file) : ParamClassOwner("test"), file(file) {}
  // Counts the calls, so a test can tell that data was asked for even while nothing is loaded.
  bool RequestData(int offset, int size) override {
    requests++;
    return ready;
  }
  // Does not bring the old body back: after a reload, class A has "loaded" but no x. The recorded
  // names show which classes were read and in what order.
  void Load(ParamClass& cls) override {
    loads.push_back(cls.GetName().CStr());
    cls.Add("loaded", cls.GetOffset());
    auto it = bases.find(cls.GetName().CStr());
    if (it != bases.end()) cls.ResolveBase(it->second.c_str());
  }
  bool LoadBaseName(RStringCT& name, const ParamClassPlaceholder& placeholder) override {
    auto it = bases.find(placeholder.GetName().CStr());
    // An empty name means that the class has no base.
    name = RStringCT(it == bases.end() ? "" : it->second.c_str());
    return true;
  }
  ParamFile* GetFile() const override { return file; }
  RStringCT GetDebugName() const override { return RStringCT("test.bin"); }
  bool CanUnload() const override { return true; }

  // A plain pointer that a test may set to null to get a source without a file.
  ParamFile* file;
  bool ready = true;
  int requests = 0;
  std::vector<std::string> loads;
  std::map<std::string, std::string> bases;
};

// Joins the names from the head of the list to its tail, which is the order in which classes are
// released.
std::string UnloadList(const ParamFile& file) {
  std::string names;
  for (ParamClass* c = file.GetUnloadListFirst(); c; c = file.GetUnloadListNext(c)) {
    if (!names.empty()) names += ",";
    names += c->GetName().CStr();
  }
  return names;
}

// Looks at the own entry without restoring it (a lookup would).
bool IsPlaceholder(const ParamClass& cls, const char* name) {
  // An absent entry also answers false, so a false result alone does not prove that the class is
  // loaded.
  const ParamEntry* entry = cls.FindOwnEntry(name);
  return entry && entry->GetPlaceholderInterface() != nullptr;
}

// A tree built in code with a TestSource on every class.
struct SourcedTree {
  explicit SourcedTree(const char* text) {
    EXPECT_EQ(config_test::ParseText(file, text), 0);
    source = new TestSource(&file);
    // The true passes the source on to the sub-classes as well, which is what puts them under
    // unloading.
    file.SetSource(source, true);
  }
  // The name must exist. The pointer takes no lock, so it is good only until the class is
  // unloaded.
  ParamClass* Class(const char* name) { return file.FindOwnEntry(name)->GetClassInterface(); }

  ParamFile file;
  Ref<TestSource> source;
};

}  // namespace

TEST(ParamClassLocking, EntryPointerKeepsAClassOutOfTheListAndReleaseAppendsAtTheTail) {
  SourcedTree t("class A {}; class B {}; class C {};");
  EXPECT_EQ(UnloadList(t.file), "A,B,C");
  EXPECT_EQ(t.file.GetUnloadListSize(), 3);
  // Each listed class counts with a flat 200 bytes, whatever its content: 3 * 200 = 600.
  EXPECT_EQ(t.file.MemoryControlled(), 600u);
  {
    ParamEntryPtr a = t.file >> "A";
    EXPECT_EQ(UnloadList(t.file), "B,C");
    // The copy takes a lock of its own, so A returns to the list only when both pointers are gone.
    ParamEntryPtr again = a;
    EXPECT_EQ(t.Class("A")->GetLockCount(), 2);
  }
  // A was first before it was locked; released, it goes to the tail.
  EXPECT_EQ(UnloadList(t.file), "B,C,A");
  EXPECT_EQ(t.file.GetUnloadListSize(), 3);
}

TEST(ParamClassLocking, SubClassesAndDerivedClassesKeepAClassLoaded) {
  SourcedTree t("class Base {}; class A { class A1 {}; }; class D : Base {};");
  // Base is locked by D, A by A1: only the leaves are listed, in load order.
  EXPECT_EQ(UnloadList(t.file), "A1,D");
  // A1 leaves and A, unlocked by it, joins: the length stays, so the release answers 1.
  EXPECT_EQ(t.file.FreeOneItem(), 1u);
  EXPECT_TRUE(IsPlaceholder(*t.Class("A"), "A1"));
  EXPECT_EQ(UnloadList(t.file), "D,A");
  // D goes and unlocks Base, which joins behind A. One out and one in again, so the answer is 1.
  EXPECT_EQ(t.file.FreeOneItem(), 1u);
  EXPECT_EQ(UnloadList(t.file), "A,Base");
  // A and Base are the two left, and neither unlocks a further class, so the full size of both is
  // reported.
  EXPECT_EQ(t.file.Free(SIZE_MAX), 2 * ParamFile::kUnloadableClassBytes);
  EXPECT_EQ(t.file.GetUnloadListSize(), 0);
  EXPECT_EQ(t.file.FreeOneItem(), 0u);
  for (const char* name : {"Base", "A", "D"}) EXPECT_TRUE(IsPlaceholder(t.file, name)) << name;
}

TEST(ParamClassLocking, ReleaseByPriorityUnloadsAndALookupReadsTheClassBack) {
  SourcedTree t("class A { x=1; }; class B {};");
  // These numbers have to survive in the placeholder, and Load later copies the offset into
  // "loaded".
  t.Class("A")->SetOffsetAndSize(40, 8);
  FreeOnDemandReleaseItem item;
  item.helper = &t.file;
  // One byte is asked for, but a whole class is the smallest unit that can go; A is the head of
  // the list.
  EXPECT_GE(ReleaseByPriority(1, &item, 1, nullptr, 0), ParamFile::kUnloadableClassBytes);
  ASSERT_TRUE(IsPlaceholder(t.file, "A"));
  const ParamClassPlaceholder* placeholder = t.file.FindOwnEntry("A")->GetPlaceholderInterface();
  EXPECT_EQ(placeholder->GetOffset(), 40);
  EXPECT_EQ(placeholder->GetBodySize(), 8);
  EXPECT_EQ(placeholder->GetSource(), t.source.GetRef());

  // The lookup swaps the placeholder for a class and calls Load once. Parent and source have to be
  // set on the new object again.
  ParamEntryPtr a = t.file >> "A";
  ASSERT_TRUE(a.GetClass());
  EXPECT_EQ(t.source->loads, std::vector<std::string>{"A"});
  EXPECT_EQ((a >> "loaded")->GetInt(), 40);
  EXPECT_EQ(a.GetClass()->GetParent(), &t.file);
  EXPECT_EQ(a.GetClass()->GetSource(), t.source.GetRef());
}

TEST(ParamClassLocking, UnloadAllUnloadsSubClassesThatOnlyLockEachOther) {
  // A1 is the base of A2, and both lock their parent A. Nothing outside P holds any of them.
  SourcedTree t("class P { class A { class A1 {}; class A2 : A1 {}; }; class B {}; class C : B {}; };");
  ParamClass* p = t.Class("P");
  p->UnloadAll();
  // A's locks all come from its own subtree; B is held by C until C is gone (second pass).
  for (const char* name : {"A", "B", "C"}) EXPECT_TRUE(IsPlaceholder(*p, name)) << name;
  // The sub-classes took their locks with them. P itself is not unloaded by its own UnloadAll, so
  // it is now listed.
  EXPECT_EQ(p->GetLockCount(), 0);
  EXPECT_EQ(UnloadList(t.file), "P");
}

TEST(ParamClassLocking, ClearingAndDeletingATreeWithUnloadedClassesLogsNothing) {
  // Declared outside the block so that it also records what the tree's destructor logs.
  RecordingFrameFunctions rec;
  {
    SourcedTree t("class P { class A { x = 1; }; class B {}; }; class C {};");
    t.file.UnloadAll();
    ASSERT_TRUE(IsPlaceholder(t.file, "P"));
    ASSERT_TRUE(IsPlaceholder(t.file, "C"));
    t.file.Clear();
    EXPECT_EQ(t.file.GetEntryCount(), 0);
    ASSERT_EQ(config_test::ParseText(t.file, "class Q { class R {}; };"), 0);
    // Clear removed the old classes, so the newly parsed ones need the source set again before
    // they can be unloaded.
    t.file.SetSource(t.source, true);
    t.file.UnloadAll();
    ASSERT_TRUE(IsPlaceholder(t.file, "Q"));
  }
  // front() is evaluated only when the check fails, that is, when there is a line to show.
  EXPECT_TRUE(rec.Logs().empty()) << rec.Logs().front();
}

TEST(ParamClassLocking, UnloadRefusesASubtreeHeldFromOutsideAndKeepsItsLinks) {
  RecordingFrameFunctions rec;
  SourcedTree t("class Base { class In {}; }; class A { class A1 {}; }; class D : Base {};");
  // This pointer locks A1 from outside the subtree, which must keep A loaded too.
  ParamEntryPtr inner = t.file >> "A" >> "A1";
  ParamClass* a = t.Class("A");
  t.file.UnloadAll();
  EXPECT_FALSE(IsPlaceholder(t.file, "A"));
  // The refused attempt must leave the parent link of A1 as it was.
  EXPECT_EQ(a->FindOwnEntry("A1")->GetClassInterface()->GetParent(), a);
  // Base is held by D; D itself can go, and then Base follows.
  EXPECT_TRUE(IsPlaceholder(t.file, "D"));
  EXPECT_TRUE(IsPlaceholder(t.file, "Base"));

  // Called directly for the held class, the unload is refused and logged, and the link to the file
  // stays intact.
  EXPECT_FALSE(t.file.UnloadEntry(t.file.IndexOf(a)));
  EXPECT_TRUE(rec.AnyContains("Bug - need to link parents and bases again"));
  EXPECT_EQ(a->GetParent(), &t.file);
  // Base is a placeholder by now, so its index no longer refers to a class and the call answers
  // false.
  EXPECT_TRUE(t.file.UnloadEntry(t.file.IndexOf(t.file.FindOwnEntry("Base"))) == false);
  EXPECT_TRUE(rec.AnyContains("Cannot unload non-class"));
}

TEST(ParamClassLocking, ClassesThatCannotBeReadAgainAreNeverUnloaded) {
  RecordingFrameFunctions rec;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class A {}; class B; delete C;"), 0);
  Ref<TestSource> source(new TestSource(&file));
  // Declarations and deletions have no body to read again.
  file.SetSource(source, true);
  EXPECT_EQ(UnloadList(file), "A");
  // Taking a source that cannot unload removes A from the list at once. After that neither
  // UnloadEntry nor UnloadAll may touch it.
  file.FindOwnEntry("A")->GetClassInterface()->SetSource(new ParamClassOwnerNoUnload("x"), false);
  EXPECT_EQ(UnloadList(file), "");
  EXPECT_FALSE(file.UnloadEntry(0));
  EXPECT_FALSE(IsPlaceholder(file, "A"));
  file.UnloadAll();
  EXPECT_FALSE(IsPlaceholder(file, "A"));
}

TEST(ParamClassLocking, LockOfAListedClassWhoseSourceHasNoFileIsRefused) {
  RecordingFrameFunctions rec;
  SourcedTree t("class A {}; class B {};");
  // The unload list belongs to the file, so without one the lock cannot take A off the list: it
  // stays listed although a pointer holds it.
  t.source->file = nullptr;
  {
    ParamEntryPtr a = t.file >> "A";
    EXPECT_TRUE(rec.AnyContains("We need a file for unloading"));
    EXPECT_EQ(UnloadList(t.file), "A,B");
  }
  // Put back after the block, so the release of the pointer also ran without a file, and before
  // the tree is destroyed.
  t.source->file = &t.file;
}

TEST(ParamClassLocking, RequestWaitsForPreloadsOfTheClassAndItsInClassBase) {
  SourcedTree t("class A { a=1; }; class B : A { b=2; }; class C {};");
  // The placeholder of B does not hold its base, so Request has to ask the source for the name.
  t.source->bases["B"] = "A";
  t.file.UnloadAll();
  ASSERT_TRUE(IsPlaceholder(t.file, "A"));
  ASSERT_TRUE(IsPlaceholder(t.file, "B"));
  t.source->ready = false;
  // Data was requested but is not ready, so the answer is false and no class is loaded, not even
  // in part.
  EXPECT_FALSE(t.file.Request("B", true));
  EXPECT_FALSE(t.file.IsReady(false));
  EXPECT_TRUE(t.source->loads.empty());
  EXPECT_GT(t.source->requests, 0);

  t.source->ready = true;
  EXPECT_TRUE(t.file.Request("B", true));
  // The base came first, then the class, and nothing else.
  EXPECT_EQ(t.source->loads, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(IsPlaceholder(t.file, "C"));
  ParamClass* b = t.Class("B");
  EXPECT_EQ(b->GetBase(), t.Class("A"));

  // A class without a source has nothing to wait for.
  ParamFile plain;
  // The name does not exist either, and the answer is still true.
  EXPECT_TRUE(plain.Request("anything", true));
}

// Following the base leads back to C itself, so the walk has to stop there and load C once.
TEST(ParamClassLocking, RequestOfAClassNamingItselfAsBaseDoesNotLoop) {
  SourcedTree t("class C {};");
  t.source->bases["C"] = "C";
  t.file.UnloadAll();
  ASSERT_TRUE(IsPlaceholder(t.file, "C"));
  EXPECT_TRUE(t.file.Request("C", false));
  EXPECT_FALSE(IsPlaceholder(t.file, "C"));
}

TEST(ParamClassLocking, DisableStreamingRestoresEverythingAndEmptiesTheList) {
  SourcedTree t("class A { class A1 {}; }; class B {};");
  // Entry 0 of A is A1, so a nested class and a top-level one are both unloaded before streaming
  // is switched off.
  t.file.FindOwnEntry("A")->GetClassInterface()->UnloadEntry(0);
  t.file.UnloadEntry(t.file.IndexOf(t.file.FindOwnEntry("B")));
  ASSERT_GT(t.file.GetUnloadListSize(), 0);
  t.file.DisableStreaming(true);
  EXPECT_EQ(t.file.GetUnloadListSize(), 0);
  EXPECT_FALSE(IsPlaceholder(t.file, "B"));
  ParamClass* a = t.Class("A");
  EXPECT_FALSE(IsPlaceholder(*a, "A1"));
  // The classes lose their source, so they can never be listed or unloaded again.
  EXPECT_EQ(a->GetSource(), nullptr);
  EXPECT_EQ(t.file.FreeOneItem(), 0u);
  { ParamEntryPtr b = t.file >> "B"; }
  // Releasing a lock normally appends the class to the list; without a source B stays out.
  EXPECT_EQ(t.file.GetUnloadListSize(), 0);
}

TEST(ParamClassLocking, LockAllRestoresAndHoldsTheSubtreeAndTheBase) {
  SourcedTree t("class Base {}; class A : Base { class A1 {}; };");
  ParamEntryPtr a = t.file >> "A";
  ParamClass* cls = a.GetClass();
  cls->UnloadAll();
  ASSERT_TRUE(IsPlaceholder(*cls, "A1"));
  // A1 is gone, A is held by the pointer and Base by its derived class A, so nothing is left to
  // list.
  EXPECT_EQ(UnloadList(t.file), "");
  ParamClass* base = t.Class("Base");
  cls->LockAll();
  EXPECT_FALSE(IsPlaceholder(*cls, "A1"));
  // One lock comes from A deriving from Base, the other from LockAll.
  EXPECT_EQ(base->GetLockCount(), 2);
  EXPECT_EQ(UnloadList(t.file), "");
  cls->UnlockAll();
  EXPECT_EQ(base->GetLockCount(), 1);
  // A1 has no lock left, while A is still held by the pointer and by A1, and Base by A.
  EXPECT_EQ(UnloadList(t.file), "A1");
}

TEST(ParamClassSources, TextReadClassesNeverUnload) {
  ParamFile file;
  // 24 is the length of the text without its terminator.
  QIStrStream text("class A { class B {}; };", 24);
  QIPreprocessedStream in(&text);
  TempDir dir;
  const std::string path = dir.WriteFile("main.bin", "x").string();
  Ref<IParamClassSource> owner(new ParamClassOwnerFilename("Main", &file, path.c_str()));
  ASSERT_EQ(file.ParseStream(in, owner, nullptr, nullptr), 0);
  ParamClass* b = (file >> "A" >> "B").GetClass();
  ASSERT_NE(b, nullptr);
  // Text parsing does not hand the given owner to the classes as it is: they get a source that
  // takes its name, in lower case, and marks its debug name, but refuses to unload.
  EXPECT_FALSE(b->GetSource()->CanUnload());
  EXPECT_STREQ(b->GetSourceName().CStr(), "main");
  EXPECT_EQ(std::string(b->GetSource()->GetDebugName().CStr()), "(" + path + " - no unload)");
  EXPECT_EQ(file.GetUnloadListSize(), 0);
  EXPECT_EQ(file.FreeOneItem(), 0u);

  ParamFile plain;
  ASSERT_EQ(config_test::ParseText(plain, "class A {};"), 0);
  ParamClass* a = (plain >> "A").GetClass();
  EXPECT_STREQ(a->GetSource()->GetDebugName().CStr(), "(no unload)");
  // The context is the source name, a colon and the debug name; the name is empty because no owner
  // was given.
  EXPECT_STREQ(a->GetSourceContext().CStr(), ":(no unload)");
  EXPECT_FALSE(a->IsRestorable());
}

TEST(ParamClassSources, NamesAndRefusals) {
  RecordingFrameFunctions rec;
  Ref<IParamClassSource> plain(new ParamClassOwnerNoUnload("MyAddon", "ignored"));
  EXPECT_STREQ(plain->GetName().CStr(), "myaddon");
  // The indirect source answers with the name of the one it wraps and puts that one's debug name
  // inside its own.
  Ref<IParamClassSource> indirect(new ParamClassOwnerIndirectNoUnload(plain));
  EXPECT_STREQ(indirect->GetName().CStr(), "myaddon");
  EXPECT_STREQ(indirect->GetDebugName().CStr(), "((no unload) - no unload)");
  EXPECT_STREQ(indirect->GetContextName().CStr(), "myaddon:((no unload) - no unload)");
  // The name belongs to the wrapped source, so setting it here is logged and changes nothing.
  indirect->SetName("other");
  EXPECT_TRUE(rec.AnyContains("SetOwnerName should never be used on indirect classes"));
  EXPECT_STREQ(indirect->GetName().CStr(), "myaddon");
  EXPECT_TRUE(indirect->RequestData(0, 100));
  ParamClass cls("x");
  // Such a source has nothing to read, so Load only logs and the class stays empty.
  indirect->Load(cls);
  EXPECT_TRUE(rec.AnyContains("Not implemented"));
  EXPECT_EQ(cls.GetEntryCount(), 0);
}

TEST(ParamClassSources, MissingTextFileAnswersZeroAndIsReported) {
  RecordingFrameFunctions rec;
  TempDir dir;
  ParamFile file;
  const std::string path = dir.Str() + "/none.cpp";
  // The result does not reveal that the file is absent; the log line does. The path is still taken
  // as the file's name.
  EXPECT_EQ(file.Parse(path.c_str()), 0);
  EXPECT_EQ(file.GetEntryCount(), 0);
  EXPECT_STREQ(file.GetName().CStr(), path.c_str());
  EXPECT_TRUE(rec.AnyContains("Config file " + path + " not found"));
}

TEST(ParamClassSoftLinks, ALinkFindsItsClassAgainAfterItWasUnloaded) {
  SourcedTree t("class A { x=1; }; class B {};");
  ParamClassSoftLink link(t.Class("A"));
  EXPECT_EQ(link.GetLink(), t.Class("A"));
  t.file.UnloadEntry(0);
  ASSERT_TRUE(IsPlaceholder(t.file, "A"));
  // The pointer held before may be dangling, so the link looks the class up again through its
  // parent and name, which reloads it.
  ParamClass* again = link.GetLink();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again, t.Class("A"));
  EXPECT_STREQ(again->GetName().CStr(), "A");
  EXPECT_EQ(link.GetId().parent.GetRef(), &t.file);

  // A pinned link keeps the class locked, out of the unload list.
  {
    PinnedSoftLink<ParamClass> pinned(again);
    EXPECT_EQ(again->GetLockCount(), 1);
    // Not linked means not in the unload list, so the class cannot be released while it is pinned.
    EXPECT_FALSE(again->IsLinked());
  }
  EXPECT_EQ(again->GetLockCount(), 0);
  ParamClassSoftLink none;
  EXPECT_EQ(none.GetLink(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Binarized files: the fixture is written byte by byte from the layout of version 8.

namespace {

class Bytes {
public:
  void Int(int32_t v) {
    for (int i = 0; i < 4; i++) data.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
  }
  void Byte(int v) { data.push_back(static_cast<char>(v)); }
  void Str(const char* s) { data.append(s, std::strlen(s) + 1); }
  // Counts below 128 are one compact-integer byte.
  void Count(int n) { Byte(n); }
  // The buffer is the whole file, so its size is also the file offset of the next byte.
  int Here() const { return static_cast<int>(data.size()); }
  // Reserves four bytes for an offset that is not known yet and returns their position for Patch.
  int Placeholder() {
    const int at = Here();
    Int(-1);
    return at;
  }
  void Patch(int at, int32_t v) {
    for (int i = 0; i < 4; i++) data[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  }
  std::string data;
};

// A body that holds only values: base name, count, entries, end offset (no sub-classes).
void ValueBody(Bytes& b, const char* base, const char* name, int valueType, int32_t intValue, const char* text) {
  b.Str(base);
  b.Count(1);
  b.Byte(1);  // value
  b.Byte(valueType);
  b.Str(name);
  // Type 2 is an integer; the other type used here, 0, is text.
  if (valueType == 2)
    b.Int(intValue);
  else
    b.Str(text);
  // If this field starts at byte 100, it holds 104, the first byte after it.
  b.Int(b.Here() + 4);  // end offset: just after itself
}

// class A { x=1; }; class B { y="t"; }; class C { class D { z=2; }; }; class E : A { w=3; };
std::string FixtureV8() {
  Bytes b;
  b.Byte(0x00), b.Byte(0x72), b.Byte(0x61), b.Byte(0x50);
  b.Int(0);
  b.Int(8);
  const int enumOffset = b.Placeholder();
  // Root body.
  b.Str("");
  b.Count(4);
  const char* names[] = {"A", "B", "C", "E"};
  int offsets[4];
  // Each class entry stores only its name and the offset of its body. The bodies follow after the
  // whole root list, which is why the offsets are patched later.
  for (int i = 0; i < 4; i++) {
    b.Byte(0);
    b.Str(names[i]);
    offsets[i] = b.Placeholder();
  }
  const int rootEnd = b.Placeholder();
  b.Patch(offsets[0], b.Here());
  ValueBody(b, "", "x", 2, 1, nullptr);
  b.Patch(offsets[1], b.Here());
  ValueBody(b, "", "y", 0, 0, "t");
  // C is written by hand because it holds a sub-class: its end offset must lie behind the body of
  // D, not right after its own entries.
  b.Patch(offsets[2], b.Here());
  b.Str("");
  b.Count(1);
  b.Byte(0);
  b.Str("D");
  const int dOffset = b.Placeholder();
  const int cEnd = b.Placeholder();
  b.Patch(dOffset, b.Here());
  ValueBody(b, "", "z", 2, 2, nullptr);
  b.Patch(cEnd, b.Here());
  b.Patch(offsets[3], b.Here());
  // The base is stored by name, so a reload has to find A among the siblings again.
  ValueBody(b, "A", "w", 2, 3, nullptr);
  b.Patch(rootEnd, b.Here());
  b.Patch(enumOffset, b.Here());
  b.Int(0);  // no enum constants
  return b.data;
}

struct BinarizedTree {
  BinarizedTree() {
    path = dir.WriteFile("cfg.bin", FixtureV8()).string();
    source = new ParamClassOwnerFilename("Main", &file, path.c_str());
    EXPECT_EQ(file.ParseBin(path.c_str(), source), 0);
  }
  // Declared first and so destroyed last: the directory outlives the tree that reads from it. The
  // evaluators likewise exist before the file is parsed and until it is gone.
  TempDir dir;
  std::string path;
  config_test::StubEvaluatorFunctions evaluators;
  ParamFile file;
  Ref<ParamClassOwnerFilename> source;
};

}  // namespace

TEST(ParamClassBinarized, MemoryDemandUnloadsTheFirstLoadedLeafAndALookupReadsItBack) {
  BinarizedTree t;
  // A is held by E (its base), C by D: the leaves, in load order.
  EXPECT_EQ(UnloadList(t.file), "B,D,E");
  // The second condition covers a run without a default heap, where the file may stay unlinked.
  EXPECT_TRUE(t.file.IMemoryFreeOnDemand::IsLinked() || DefaultHeap == nullptr);

  FreeOnDemandReleaseItem item;
  item.helper = &t.file;
  // B is a leaf that locks no other class, so exactly one class size is freed.
  EXPECT_EQ(ReleaseByPriority(1, &item, 1, nullptr, 0), ParamFile::kUnloadableClassBytes);
  ASSERT_TRUE(IsPlaceholder(t.file, "B"));
  EXPECT_GT(t.file.FindOwnEntry("B")->GetPlaceholderInterface()->GetBodySize(), 0);

  ParamEntryPtr y = t.file >> "B" >> "y";
  ASSERT_TRUE(y.NotNull());
  EXPECT_STREQ(y->GetValue().CStr(), "t");
  ParamClass* b = t.file.FindOwnEntry("B")->GetClassInterface();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetSource(), t.source.GetRef());
}

TEST(ParamClassBinarized, EverythingUnloadsAndReloadsWithTheSameContent) {
  BinarizedTree t;
  t.file.FreeAll();
  EXPECT_EQ(t.file.GetUnloadListSize(), 0);
  for (const char* name : {"A", "B", "C", "E"}) EXPECT_TRUE(IsPlaceholder(t.file, name)) << name;

  // Each lookup reads back the classes on its path, for D first C and then D.
  EXPECT_EQ((t.file >> "A" >> "x")->GetInt(), 1);
  EXPECT_EQ((t.file >> "C" >> "D" >> "z")->GetInt(), 2);
  ParamEntryPtr e = t.file >> "E";
  EXPECT_EQ((e >> "w")->GetInt(), 3);
  // The base is resolved again from the reloaded sibling, so inherited values are found.
  EXPECT_EQ((e >> "x")->GetInt(), 1);
}

TEST(ParamClassBinarized, RequestReadsTheBaseNameFromTheFileAndRestoresTheBaseFirst) {
  BinarizedTree t;
  t.file.FreeAll();
  ASSERT_TRUE(IsPlaceholder(t.file, "E"));
  RStringCT base;
  // Reads the name from the file through the placeholder, without restoring E.
  EXPECT_TRUE(t.source->LoadBaseName(base, *t.file.FindOwnEntry("E")->GetPlaceholderInterface()));
  EXPECT_STREQ(base.CStr(), "A");

  EXPECT_TRUE(t.file.Request("E", true));
  EXPECT_FALSE(IsPlaceholder(t.file, "A"));
  EXPECT_FALSE(IsPlaceholder(t.file, "E"));
  // B is neither requested nor a base of E, so it has to stay unloaded.
  EXPECT_TRUE(IsPlaceholder(t.file, "B"));
  ParamClass* e = t.file.FindOwnEntry("E")->GetClassInterface();
  EXPECT_EQ(e->GetBase(), t.file.FindOwnEntry("A")->GetClassInterface());
}

TEST(ParamClassBinarized, ASoftLinkFindsAnUnloadedClassAgain) {
  BinarizedTree t;
  ParamClassSoftLink link((t.file >> "C" >> "D").GetClass());
  t.file.FreeAll();
  // The link holds C (the parent in its id) loaded; D itself was unloaded.
  ASSERT_FALSE(IsPlaceholder(t.file, "C"));
  ASSERT_TRUE(IsPlaceholder(*t.file.FindOwnEntry("C")->GetClassInterface(), "D"));
  ParamClass* d = link.GetLink();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ((*d >> "z")->GetInt(), 2);
}

TEST(ParamClassBinarized, SourceOutlivingItsFileAnswersNoFile) {
  TempDir dir;
  const std::string path = dir.WriteFile("cfg.bin", FixtureV8()).string();
  config_test::StubEvaluatorFunctions evaluators;
  // Declared outside the block so that it outlives the file.
  Ref<ParamClassOwnerFilename> source;
  {
    ParamFile file;
    source = new ParamClassOwnerFilename("main", &file, path.c_str());
    EXPECT_EQ(source->GetFile(), &file);
    ASSERT_EQ(file.ParseBin(path.c_str(), source), 0);
  }
  // The file's end clears the pointer in the source; otherwise GetFile would return a dead object.
  EXPECT_EQ(source->GetFile(), nullptr);
  // A class that takes the orphaned source stays loaded.
  ParamFile other;
  ParamClass* cls = other.AddClass("K");
  // Without a file there is no list to join, so K cannot be picked for unloading.
  cls->SetSource(source, false);
  EXPECT_EQ(other.GetUnloadListSize(), 0);
}

TEST(ParamClassBinarized, BadFileIsReportedWhenAClassIsReadAgain) {
  RecordingFrameFunctions rec;
  BinarizedTree t;
  t.file.FreeAll();
  // The file changes under the source: the header no longer matches.
  std::string broken = FixtureV8();
  broken[1] = 'X';
  // A second source on the altered copy; the tree's own source and file stay as they are.
  Ref<ParamClassOwnerFilename> bad(new ParamClassOwnerFilename("main", &t.file, t.dir.WriteFile("bad.bin", broken).string().c_str()));
  ParamClass cls("K");
  bad->Load(cls);
  EXPECT_TRUE(rec.AnyContains("Bad format while loading"));
  EXPECT_EQ(cls.GetEntryCount(), 0);
}

namespace {

// Version 7: strings are compact indexes into a table at the offset the header names.
// class C { class D { z=2; }; };   strings: 0 "", 1 "C", 2 "D", 3 "z"
std::string FixtureV7() {
  Bytes b;
  b.Byte(0x00), b.Byte(0x72), b.Byte(0x61), b.Byte(0x50);
  b.Int(7);
  const int tableOffset = b.Placeholder();
  const int enumOffset = b.Placeholder();
  // Root body: base "", one class C.
  b.Count(0);
  // Count serves two purposes in this fixture: here it is the number of entries, while the call
  // before it and the one for the name write an index into the string table.
  b.Count(1);
  b.Byte(0);
  b.Count(1);
  const int cOffset = b.Placeholder();
  const int rootEnd = b.Placeholder();
  b.Patch(cOffset, b.Here());
  b.Count(0);
  b.Count(1);
  b.Byte(0);
  b.Count(2);
  const int dOffset = b.Placeholder();
  const int cEnd = b.Placeholder();
  b.Patch(dOffset, b.Here());
  b.Count(0);
  b.Count(1);
  b.Byte(1);  // value
  b.Byte(2);  // int
  b.Count(3);
  b.Int(2);
  b.Int(b.Here() + 4);
  b.Patch(cEnd, b.Here());
  b.Patch(rootEnd, b.Here());
  b.Patch(tableOffset, b.Here());
  // The string count is a full four-byte integer, unlike the one-byte counts in the bodies.
  b.Int(4);
  for (const char* s : {"", "C", "D", "z"}) b.Str(s);
  b.Patch(enumOffset, b.Here());
  b.Int(0);
  return b.data;
}

}  // namespace

TEST(ParamClassBinarized, ReloadFromAVersion7FileReadsItsSubClassesFully) {
  TempDir dir;
  const std::string path = dir.WriteFile("old.bin", FixtureV7()).string();
  config_test::StubEvaluatorFunctions evaluators;
  ParamFile file;
  Ref<ParamClassOwnerFilename> source(new ParamClassOwnerFilename("main", &file, path.c_str()));
  ASSERT_EQ(file.ParseBin(path.c_str(), source), 0);
  ASSERT_EQ((file >> "C" >> "D" >> "z")->GetInt(), 2);
  // Even with a streaming flag cached from some earlier read, an old file is read whole.
  ParamFileContext streamed;
  // The context claims version 7 with streaming allowed. Obeying that flag would leave D as a
  // placeholder when C is read back.
  streamed.version = 7;
  streamed.disableStreaming = false;
  source->SetStreamInfo(streamed);
  file.FreeAll();
  ASSERT_TRUE(IsPlaceholder(file, "C"));
  ParamEntryPtr c = file >> "C";
  ASSERT_TRUE(c.GetClass());
  // D must arrive together with C, before any lookup touches it.
  EXPECT_FALSE(IsPlaceholder(*c.GetClass(), "D"));
  EXPECT_EQ((c >> "D" >> "z")->GetInt(), 2);
}
