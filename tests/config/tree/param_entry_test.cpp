#include "config/tree/param_entry.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "../config_test_support.hpp"

using config_test::ParseText;
using test_support::RecordingFrameFunctions;

namespace {
const char* kTree =
    "class CfgVehicles {\n"
    "  class Base { speed = 10; armor = 5; class Inner { a = 1; }; };\n"
    "  class Car : Base { speed = 20; };\n"
    "  class Truck : Car { class Wheels { n = 6; }; };\n"
    "  top = 7;\n"
    "};\n";
}  // namespace

TEST(ParamClass, LookupIgnoresCaseAndWalksTheBaseChainOnly) {
  RecordingFrameFunctions rec;
  ParamFile f;
  ASSERT_EQ(ParseText(f, kTree), 0);
  ParamEntryPtr vehicles = f.FindEntry("cfgvehicles");
  ASSERT_TRUE(vehicles);
  EXPECT_STREQ(vehicles->GetName().CStr(), "CfgVehicles");
  ParamEntryPtr truck = vehicles >> "Truck";
  EXPECT_EQ((truck >> "speed")->GetInt(), 20);  // own entry of Car hides Base's
  EXPECT_EQ((truck >> "armor")->GetInt(), 5);
  EXPECT_TRUE((truck >> "Inner").GetClass() != nullptr);
  // Enclosing classes of a class are not searched by FindEntry, nor those of a base.
  EXPECT_FALSE(truck->FindEntry("top"));
  EXPECT_TRUE(truck.GetClass()->IsDerivedFrom(*(vehicles >> "Base").GetClass()));
  EXPECT_TRUE(truck->HasEntry("armor"));
  // HasEntry falls back to the parent when a class has no base (here through the base chain).
  EXPECT_TRUE((truck >> "Wheels")->HasEntry("top"));
  EXPECT_TRUE(rec.Severities().empty());
}

TEST(ParamClass, FirstOfTwoEqualNamesWinsAndIndexKeepsItAfterDelete) {
  ParamClass root("root");
  root.Add("a", 1);
  root.Add("b", 2);
  root.Add("c", 3);
  root.AddClass("d")->Add("x", 9);
  root.OptimizeFind();
  root.Delete("b");
  EXPECT_EQ(root.FindEntry("c")->GetInt(), 3);
  EXPECT_EQ((root.FindEntry("D") >> "x")->GetInt(), 9);
  EXPECT_FALSE(root.FindEntry("b"));
  root.Add("b", 4);  // AddEntry records the new position in the index
  EXPECT_EQ(root.FindEntry("B")->GetInt(), 4);
}

// Inherited lookups along a chain far longer than the stride at which walks leave their
// answers behind, asked from both ends (so that remembered answers are met on the way), then
// asked again after each kind of edit the tree can get at run time.
TEST(ParamClass, LookupsAlongALongBaseChainFollowEveryEdit) {
  constexpr int kDepth = 2000;
  ParamClass root("root");
  std::vector<ParamClass*> chain;
  for (int i = 0; i < kDepth; i++) {
    ParamClass* cls = root.AddClass(("c" + std::to_string(i)).c_str());
    if (i > 0) cls->SetBase(chain.back());
    chain.push_back(cls);
  }
  chain[0]->Add("speed", 1);
  chain[0]->Add("other", 7);
  chain[1000]->Add("speed", 2);
  // -1: not found.
  auto get = [&chain](int i, const char* name) {
    const ParamEntryPtr found = chain[i]->FindEntry(name);
    return found ? found->GetInt() : -1;
  };
  auto speed = [&get](int i) { return get(i, "SPEED"); };
  auto expectAll = [&](const char* what, auto expected) {
    SCOPED_TRACE(what);
    int wrong = 0;
    for (int i = kDepth - 1; i >= 0; i--) wrong += speed(i) != expected(i);
    for (int i = 0; i < kDepth; i++) wrong += speed(i) != expected(i);
    EXPECT_EQ(wrong, 0);
  };
  expectAll("as built", [](int i) { return i < 1000 ? 1 : 2; });
  EXPECT_EQ(get(kDepth - 1, "armor"), -1);
  EXPECT_EQ(get(kDepth - 1, "other"), 7);

  chain[1500]->Add("armor", 3);  // a name that was missing before
  EXPECT_EQ(get(kDepth - 1, "armor"), 3);
  EXPECT_EQ(get(1499, "armor"), -1);

  chain[1000]->Delete("speed");
  expectAll("entry deleted", [](int) { return 1; });

  chain[1200]->Add("spead", 4);
  chain[1200]->FindOwnEntry("spead")->SetName("speed");
  expectAll("entry renamed", [](int i) { return i < 1200 ? 1 : 4; });

  chain[1100]->SetBase(nullptr);
  expectAll("base cut", [](int i) { return i < 1100 ? 1 : (i < 1200 ? -1 : 4); });
  chain[1100]->SetBase(chain[1099]);
  expectAll("base set again", [](int i) { return i < 1200 ? 1 : 4; });

  ParamFile text;
  ASSERT_EQ(config_test::ParseText(text, "class c1200 { speed = 5; };\n"), 0);
  // The update leaves the class without a base, as its source has none.
  chain[1200]->Update(*(text.FindEntry("c1200").GetClass()), false, true);
  expectAll("class updated", [](int i) { return i < 1200 ? 1 : 5; });
  EXPECT_EQ(get(kDepth - 1, "other"), -1);
  EXPECT_EQ(get(1199, "other"), 7);
}

TEST(ParamClass, DeletingTheFirstOfTwoEqualNamesLeavesTheSecondFoundWithOrWithoutIndex) {
  for (const bool indexed : {false, true}) {
    ParamClass root("root");
    root.AddEntry(new ParamValueInt("a", 1));
    root.AddEntry(new ParamValueInt("b", 2));
    root.AddEntry(new ParamValueInt("A", 3));
    root.AddEntry(new ParamValueInt("c", 4));
    root.AddEntry(new ParamValueInt("a", 5));
    if (indexed) root.OptimizeFind();
    SCOPED_TRACE(indexed ? "indexed" : "linear");
    EXPECT_EQ(root.FindEntry("a")->GetInt(), 1);
    root.Delete("a");
    EXPECT_EQ(root.FindEntry("a")->GetInt(), 3);
    EXPECT_EQ(root.FindEntry("c")->GetInt(), 4);
    root.Delete("A");
    EXPECT_EQ(root.FindEntry("a")->GetInt(), 5);
    root.Delete("a");
    EXPECT_FALSE(root.FindEntry("a"));
    EXPECT_EQ(root.FindEntry("b")->GetInt(), 2);
    EXPECT_EQ(root.FindEntry("c")->GetInt(), 4);
  }
}

TEST(ParamClass, MisuseReportsAndAnswersNeutralValues) {
  using Lines = std::vector<std::pair<int, std::string>>;
  RecordingFrameFunctions rec;
  ParamFile f;
  ASSERT_EQ(ParseText(f, "class A { class B { x = 5; }; };"), 0);
  ParamEntryPtr x = f >> "A" >> "B" >> "x";
  EXPECT_FALSE(x->FindEntry("y"));
  EXPECT_EQ(rec.Severities(), (Lines{{3, "'x/' is not a class ('y' accessed)"}}));
  rec.Clear();
  ParamEntryPtr missing = f >> "A" >> "nothing";
  EXPECT_TRUE(missing->IsError());
  EXPECT_EQ(rec.Severities(), (Lines{{3, "No entry 'test.cpp/A.nothing'."}}));
  rec.Clear();
  ParamEntryPtr again = missing >> "more";
  EXPECT_TRUE(again->IsError());
  // The error class has no name and no parent: only the member's name is its path.
  EXPECT_EQ(rec.Severities(), (Lines{{3, "No entry '.more'."}}));
  rec.Clear();
  EXPECT_EQ((f >> "A")->GetInt(), 0);
  EXPECT_EQ((f >> "A")->GetSize(), 0);
  EXPECT_EQ(rec.Severities(), (Lines{{3, "'test.cpp/A/' is not a value"},
                                     {3, "Size: 'test.cpp/A/' not an array"}}));
}

TEST(ParamClass, ContextPathsEndWithSlashForClassesAndDotForMembers) {
  ParamFile f;
  f.SetName("f.cpp");
  ParamClass* b = f.AddClass("A")->AddClass("B");
  EXPECT_STREQ(b->GetContext().CStr(), "f.cpp/A/B/");
  EXPECT_STREQ(b->GetContext("x").CStr(), "f.cpp/A/B.x");
}

TEST(ParamClass, FindEntryPathStopsAtTheDeepestClass) {
  ParamFile f;
  ParamClass* a = f.AddClass("A");
  a->AddClass("B")->AddClass("C");
  EXPECT_EQ(f.FindEntryPath("A/B/C")->GetName(), "C");
  EXPECT_EQ(f.FindEntryPath("A/missing/C").GetPointer(), a);
  EXPECT_EQ(f.FindEntryPath("").GetPointer(), &f);
}

TEST(ParamClass, AccessLevelsGuardEditing) {
  ParamClass cls("c");
  cls.Add("old", "1");
  cls.SetAccessMode(PAReadAndCreate);
  cls.Add("old", "2");
  cls.Add("new", "3");
  EXPECT_STREQ(cls.FindEntry("old")->GetValue().CStr(), "1");
  EXPECT_STREQ(cls.FindEntry("new")->GetValue().CStr(), "3");
  cls.SetAccessMode(PAReadOnly);
  EXPECT_EQ(cls.AddClass("k"), nullptr);
  EXPECT_FALSE(cls.AddArray("arr"));
  cls.Add("i", 5);  // integer and float additions ignore the level
  cls.Add("f", 1.5f);
  EXPECT_EQ(cls.FindEntry("i")->GetInt(), 5);
  EXPECT_FLOAT_EQ(cls.FindEntry("f")->GetFloat(), 1.5f);
}

TEST(ParamClass, AccessEntryAndResolutionFromBaseOrEnclosingClass) {
  ParamFile f;
  ASSERT_EQ(ParseText(f, "class A { access = 1; class B {}; };\n"
                         "class C { access = 2; };\n"
                         "class D : C {};\n"
                         "class E {};\n"),
            0);
  EXPECT_EQ((f >> "A")->GetAccessMode(), 1);
  EXPECT_EQ((f >> "A" >> "B")->GetAccessMode(), 1);
  EXPECT_EQ((f >> "D")->GetAccessMode(), 2);
  EXPECT_EQ((f >> "E")->GetAccessMode(), -1);
}

TEST(ParamClass, DeleteRefusesClassStillHeldFromOutside) {
  RecordingFrameFunctions rec;
  ParamFile f;
  ASSERT_EQ(ParseText(f, "class A { x = 1; class In {}; class In2 : In {}; };\nclass B : A {};\n"), 0);
  f.Delete("A");  // B derives from A
  EXPECT_TRUE(f.FindEntry("A"));
  EXPECT_TRUE(rec.AnyContains("Cannot delete class that is still in use"));
  f.Delete("B");
  EXPECT_FALSE(f.FindEntry("B"));
  {
    ParamEntryPtr held = f >> "A";
    f.Delete("A");
    EXPECT_TRUE(f.FindEntry("A"));
  }
  f.Delete("A");  // only links inside its own subtree remain
  EXPECT_FALSE(f.FindEntry("A"));
  EXPECT_EQ(f.GetLockCount(), 0);
}

TEST(ParamClass, CheckValueCoversSealedClassesOnly) {
  ParamFile f;
  ASSERT_EQ(ParseText(f, "class A { x = 1; };\nclass S { access = 3; t = \"ab\"; };\n"), 0);
  EXPECT_TRUE(f.IsCheckValueRelevant());
  EXPECT_FALSE((f >> "A")->IsCheckValueRelevant());
  CRCSumCalculator whole;
  f.CalculateCheckValue(whole);
  CRCSumCalculator expected;
  // Entries of S in order: access (int 3, little-endian), t ("ab"), then the class name.
  const unsigned char three[4] = {3, 0, 0, 0};
  expected.Add(three, 4);
  expected.Add("ab", 2);
  expected.Add("S", 1);
  EXPECT_EQ(whole.GetResult(), expected.GetResult());
}

TEST(ParamEntryPtr, KeepsOwnerLockedWhileItLives) {
  ParamFile f;
  ParamClass* a = f.AddClass("A");
  a->Add("x", 1);
  const int before = a->GetLockCount();
  {
    ParamEntryPtr p = a->FindEntry("x");
    ParamEntryPtr copy = p;
    EXPECT_EQ(a->GetLockCount(), before + 2);
  }
  EXPECT_EQ(a->GetLockCount(), before);
  EXPECT_FLOAT_EQ(ReadConfigFloat(*a, "x", 7.0f), 1.0f);
  EXPECT_FLOAT_EQ(ReadConfigFloat(*a, "y", 7.0f), 7.0f);
}

TEST(ParamClass, OwnLookupMatchesAPlainNoCaseScan) {
  // Names from a few bytes that fold, that only look alike, and from 0x80 up, duplicates and the
  // empty name included: the first entry whose name CompareNoCase finds equal is the answer.
  const char kBytes[] = {'a', 'A', 'b', 'B', '_', '@', '`', '1', '\xC4', '\xE4'};
  std::mt19937 random(20261216);
  auto randomName = [&] {
    std::string name;
    const int length = static_cast<int>(random() % 4);
    for (int i = 0; i < length; i++) name += kBytes[random() % sizeof(kBytes)];
    return name;
  };
  for (int round = 0; round < 40; round++) {
    ParamClass cls("cls");
    std::vector<std::string> names;
    const int count = static_cast<int>(random() % 50);
    for (int i = 0; i < count; i++) {
      names.push_back(randomName());
      cls.AddEntry(new ParamValueInt(names.back().c_str(), i));
    }
    for (int query = 0; query < 60; query++) {
      const std::string name = randomName();
      int expected = -1;
      for (int i = 0; i < count && expected < 0; i++) {
        if (CompareNoCase(names[i].c_str(), name.c_str()) == 0) expected = i;
      }
      ParamEntry* found = cls.FindOwnEntry(name.c_str());
      ASSERT_EQ(found ? found->GetInt() : -1, expected) << "name '" << name << "' among " << count;
    }
  }
}
