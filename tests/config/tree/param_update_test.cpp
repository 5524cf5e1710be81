#include "config/tree/param_entry.hpp"

#include <gtest/gtest.h>

#include <string>

#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "../config_test_support.hpp"

using config_test::ParseText;
using config_test::SaveText;
using test_support::RecordingFrameFunctions;

namespace {

// A source whose classes could be unloaded and read again (as from a binarized file), but
// with no file behind it: enough to see which source a merged class ends up with.
class FakeUnloadableSource : public IParamClassSource {
public:
  explicit FakeUnloadableSource(const char* name) : name_(name) {}
  RStringCT GetName() const override { return RStringCT(name_.c_str()); }
  RStringCT GetDebugName() const override { return RStringCT((name_ + ".bin").c_str()); }
  void SetName(const char* name) override { name_ = name; }
  bool CanUnload() const override { return true; }

private:
  std::string name_;
};

// The names of the own entries of `cls`, comma separated, in table order.
std::string EntryNames(const ParamClass& cls) {
  std::string names;
  for (int i = 0; i < cls.GetEntryCount(); i++) {
    if (i > 0) names += ",";
    names += cls.GetEntry(i)->GetName().CStr();
  }
  return names;
}

ParamClass* ClassAt(const ParamClass& root, const char* path) {
  ParamEntryPtr found = root.FindEntryPath(path);
  return found.GetClass();
}

struct Trees {
  ParamFile target;
  ParamFile source;
  bool Parse(const char* targetText, const char* sourceText) {
    return ParseText(target, targetText) == 0 && ParseText(source, sourceText) == 0;
  }
};

const char* kSimple = "a=1; b[]={1}; class C { x=2; };";

}  // namespace

TEST(ParamUpdate, EmptyTargetBecomesEqualToSource) {
  RecordingFrameFunctions rec;
  Trees t;
  ASSERT_TRUE(t.Parse("", kSimple));
  EXPECT_TRUE(t.target.Update(t.source, true, false));
  EXPECT_EQ(SaveText(t.target), SaveText(t.source));
  EXPECT_EQ((t.target >> "C").GetClass()->GetParent(), &t.target);
  EXPECT_TRUE(rec.Errors().empty());
}

TEST(ParamUpdate, EntryNotFromSourceKeepsItAndAnswersFalse) {
  Trees t;
  ASSERT_TRUE(t.Parse("d=5;", kSimple));
  EXPECT_FALSE(t.target.Update(t.source, true, false));
  EXPECT_EQ((t.target >> "d")->GetInt(), 5);
  EXPECT_EQ(EntryNames(t.target), "d,a,b,C");
  EXPECT_EQ((t.target >> "C" >> "x")->GetInt(), 2);
}

TEST(ParamUpdate, ReplacedValuesMoveToTheEndAndArraysStayInPlace) {
  Trees t;
  ASSERT_TRUE(t.Parse("a=1; arr[]={1,2}; t=\"old\"; z=0;", "a=10; arr[]={3,\"x\"}; t=\"new\";"));
  EXPECT_FALSE(t.target.Update(t.source, true, false));
  EXPECT_EQ(EntryNames(t.target), "arr,z,a,t");
  EXPECT_EQ((t.target >> "a")->GetInt(), 10);
  EXPECT_STREQ((t.target >> "t")->GetValue().CStr(), "new");
  ParamEntryPtr arr = t.target >> "arr";
  ASSERT_EQ(arr->GetSize(), 2);
  EXPECT_EQ((*arr)[0].GetInt(), 3);
  EXPECT_STREQ((*arr)[1].GetValue().CStr(), "x");
  // The items are shared with the source, not copied.
  EXPECT_EQ(&(*arr)[0], &(*(t.source >> "arr"))[0]);
  // Texts evaluate with the target's file, not with the source, which is usually discarded.
  EXPECT_EQ(static_cast<const ParamValueText*>((t.target >> "t").GetPointer())->GetRawFile(), &t.target);
  const auto* item = dynamic_cast<const ParamArrayValueSpec<ParamRawValue>*>(&(*arr)[1]);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetRawFile(), &t.target);
}

TEST(ParamUpdate, SameContentAgainAnswersTrueWithTheValueMovedLast) {
  Trees t;
  ASSERT_TRUE(t.Parse(kSimple, kSimple));
  EXPECT_TRUE(t.target.Update(t.source, true, false));
  EXPECT_EQ(EntryNames(t.target), "b,C,a");
}

TEST(ParamUpdate, AddOnlyClassKeepsValuesAndTakesNewClassesAndArrays) {
  RecordingFrameFunctions rec;
  Trees t;
  ASSERT_TRUE(t.Parse("class A { access=1; v=1; arr[]={1}; };",
                      "class A { v=2; w=3; n[]={4}; class Sub { q=1; }; };"));
  EXPECT_FALSE(t.target.Update(t.source, true, false));
  ParamEntryPtr a = t.target >> "A";
  EXPECT_EQ((a >> "v")->GetInt(), 1);
  EXPECT_FALSE(a->FindEntry("w"));  // values of an add-only class are never merged
  EXPECT_EQ((a >> "n")->GetSize(), 1);
  EXPECT_EQ((a >> "Sub" >> "q")->GetInt(), 1);
  EXPECT_TRUE(rec.Reports().empty());  // refused values are skipped silently
}

TEST(ParamUpdate, ReadOnlyClassIsNotTouched) {
  Trees t;
  ASSERT_TRUE(t.Parse("class A { access=2; v=1; class K {}; };", "class A { v=2; w=3; delete K; };"));
  const std::string before = SaveText(t.target);
  EXPECT_FALSE(t.target.Update(t.source, true, false));
  EXPECT_EQ(SaveText(t.target), before);
}

TEST(ParamUpdate, WithoutProtectionLevelsAreIgnored) {
  Trees t;
  ASSERT_TRUE(t.Parse("class A { access=2; v=1; };", "class A { access=2; v=2; };"));
  EXPECT_TRUE(t.target.Update(t.source, false, false));
  EXPECT_EQ((t.target >> "A" >> "v")->GetInt(), 2);
}

struct StopCase {
  const char* target;
  const char* source;
  const char* message;  // expected in a report or log line; null for a silent stop
};

class ParamUpdateStops : public testing::TestWithParam<StopCase> {};

std::string StopCaseName(const testing::TestParamInfo<StopCase>& info) {
  static const char* const kNames[] = {"ClassOverValue", "ArrayOverValue", "ProtectedDeletion", "ProtectedArray"};
  return kNames[info.index];
}

// Forbidden changes and type clashes stop the merge: what came before stays applied, the
// entries after it are not applied.
TEST_P(ParamUpdateStops, KeepsWhatWasAppliedAndSkipsTheRest) {
  RecordingFrameFunctions rec;
  Trees t;
  ASSERT_TRUE(t.Parse(GetParam().target, GetParam().source));
  EXPECT_FALSE(t.target.Update(t.source, true, false));
  ParamClass* a = ClassAt(t.target, "A");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(ClassAt(*a, "first"), nullptr);
  EXPECT_FALSE(a->FindEntry("after"));
  if (GetParam().message) {
    EXPECT_TRUE(rec.AnyContains(GetParam().message)) << GetParam().source;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamUpdateStops,
    testing::Values(
        StopCase{"class A { v=1; };", "class A { class first {}; class v {}; class after {}; };",
                 "Cannot update non class from class test.cpp/A/v/"},
        StopCase{"class A { v=1; };", "class A { class first {}; v[]={1}; class after {}; };",
                 "test.cpp/A.v: Cannot update non array from array"},
        StopCase{"class A { access=1; class K {}; };", "class A { class first {}; delete K; class after {}; };", nullptr},
        StopCase{"class A { access=1; arr[]={1}; };", "class A { class first {}; arr[]={2}; class after {}; };", nullptr}),
    StopCaseName);

TEST(ParamUpdate, ProtectedStopsLeaveTheProtectedContentAlone) {
  Trees t;
  ASSERT_TRUE(t.Parse("class A { access=1; arr[]={1}; class K {}; };", "class A { delete K; arr[]={2}; };"));
  EXPECT_FALSE(t.target.Update(t.source, true, false));
  EXPECT_NE(ClassAt(t.target, "A/K"), nullptr);
  EXPECT_EQ((t.target >> "A" >> "arr")->GetSize(), 1);
}

TEST(ParamUpdate, DeletesUnreferencedEntriesAndTellsTheCaller) {
  RecordingFrameFunctions rec;
  Trees t;
  ASSERT_TRUE(t.Parse("class K { class Sub { class Deep {}; }; }; v=1; keep=1;", "delete K; delete v; delete missing;"));
  bool deleted = false;
  EXPECT_FALSE(t.target.Update(t.source, deleted, true, false));
  EXPECT_TRUE(deleted);
  EXPECT_EQ(EntryNames(t.target), "keep");
  EXPECT_TRUE(rec.Reports().empty());
}

TEST(ParamUpdate, RefusesToDeleteAClassUsedAsABase) {
  RecordingFrameFunctions rec;
  Trees t;
  ASSERT_TRUE(t.Parse("class Base { x=1; }; class D: Base {};", "delete Base;"));
  auto* source = new FakeUnloadableSource("addon");
  Ref<IParamClassSource> hold(source);
  t.target.SetSource(source, false);
  bool deleted = false;
  EXPECT_FALSE(t.target.Update(t.source, deleted, true, false));
  EXPECT_TRUE(rec.AnyContains(
      "Cannot delete class Base, it is referenced somewhere (used as a base class probably)."));
  ParamClass* base = ClassAt(t.target, "Base");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(ClassAt(t.target, "D")->GetBase(), base);
  EXPECT_EQ((t.target >> "D" >> "x")->GetInt(), 1);
  EXPECT_TRUE(deleted);
  // The target is no longer what its file describes: it can never be unloaded again.
  EXPECT_EQ(t.target.GetSource(), nullptr);
}

TEST(ParamUpdate, DeletionInsideAClassDropsItsSourceAndKeepsItFromReloading) {
  Trees t;
  ASSERT_TRUE(t.Parse("class C { class K {}; a=1; };", "class C { delete K; a=2; };"));
  Ref<IParamClassSource> targetSource(new FakeUnloadableSource("main"));
  Ref<IParamClassSource> sourceSource(new FakeUnloadableSource("addon"));
  ClassAt(t.target, "C")->SetSource(targetSource, false);
  ClassAt(t.source, "C")->SetSource(sourceSource, false);
  bool deleted = false;
  EXPECT_TRUE(t.target.Update(t.source, deleted, true, false));
  EXPECT_TRUE(deleted);
  ParamClass* c = ClassAt(t.target, "C");
  EXPECT_EQ(EntryNames(*c), "a");
  EXPECT_EQ(c->GetSource(), nullptr);
  EXPECT_FALSE(c->IsRestorable());
}

TEST(ParamUpdate, ClassFullyReplacedTakesTheSourcesOrigin) {
  Trees t;
  ASSERT_TRUE(t.Parse("class C { a=1; };", "class C { a=2; };"));
  Ref<IParamClassSource> targetSource(new FakeUnloadableSource("main"));
  Ref<IParamClassSource> sourceSource(new FakeUnloadableSource("addon"));
  ClassAt(t.target, "C")->SetSource(targetSource, false);
  ParamClass* sourceC = ClassAt(t.source, "C");
  sourceC->SetSource(sourceSource, false);
  sourceC->SetOffsetAndSize(120, 40);
  EXPECT_TRUE(t.target.Update(t.source, true, false));
  ParamClass* c = ClassAt(t.target, "C");
  EXPECT_EQ(c->GetSource(), sourceSource.GetRef());
  EXPECT_EQ(c->GetOffset(), 120);
  EXPECT_EQ(c->GetBodySize(), 40);
}

TEST(ParamUpdate, ClassMixedFromTwoFilesNeverUnloads) {
  Trees t;
  ASSERT_TRUE(t.Parse("class C { a=1; };", "class C { b=2; };"));
  Ref<IParamClassSource> targetSource(new FakeUnloadableSource("main"));
  Ref<IParamClassSource> sourceSource(new FakeUnloadableSource("addon"));
  ClassAt(t.target, "C")->SetSource(targetSource, false);
  ClassAt(t.source, "C")->SetSource(sourceSource, false);
  EXPECT_FALSE(t.target.Update(t.source, true, false));
  ParamClass* c = ClassAt(t.target, "C");
  EXPECT_EQ(EntryNames(*c), "a,b");
  ASSERT_NE(c->GetSource(), nullptr);
  EXPECT_FALSE(c->GetSource()->CanUnload());
  EXPECT_FALSE(c->IsRestorable());
  // The owner name stays, so visibility by owner still works.
  EXPECT_STREQ(c->GetSourceName().CStr(), "main");
  EXPECT_STREQ(c->GetSource()->GetDebugName().CStr(), "(main.bin - no unload)");
}

TEST(ParamUpdate, NewClassTakesTheSourcesOrigin) {
  Trees t;
  ASSERT_TRUE(t.Parse("", "class C { a=1; };"));
  Ref<IParamClassSource> sourceSource(new FakeUnloadableSource("addon"));
  ParamClass* sourceC = ClassAt(t.source, "C");
  sourceC->SetSource(sourceSource, false);
  sourceC->SetOffsetAndSize(16, 8);
  EXPECT_TRUE(t.target.Update(t.source, true, false));
  ParamClass* c = ClassAt(t.target, "C");
  EXPECT_EQ(c->GetSource(), sourceSource.GetRef());
  EXPECT_EQ(c->GetOffset(), 16);
}

TEST(ParamUpdate, SameNamedBaseIsFoundInTheParentsBase) {
  RecordingFrameFunctions rec;
  Trees t;
  ASSERT_TRUE(t.Parse("class Outer { class C { x=1; }; }; class Derived: Outer {};",
                      "class Outer { class C; }; class Derived: Outer { class C: C { y=2; }; };"));
  t.target.Update(t.source, true, false);
  ParamClass* c = ClassAt(t.target, "Derived/C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetBase(), ClassAt(t.target, "Outer/C"));
  EXPECT_EQ((*c >> "x")->GetInt(), 1);
  EXPECT_EQ((*c >> "y")->GetInt(), 2);
  EXPECT_TRUE(rec.Errors().empty());
  EXPECT_FALSE(rec.AnyContains("Updating base class"));  // the class is new: quiet
}

TEST(ParamUpdate, SameNamedBaseIsFoundInTheEnclosingClass) {
  RecordingFrameFunctions rec;
  Trees t;
  ASSERT_TRUE(t.Parse("class C { x=1; }; class Holder { class C { old=1; }; };",
                      "class C; class Holder { class C: C { y=2; }; };"));
  t.target.Update(t.source, true, false);
  ParamClass* c = ClassAt(t.target, "Holder/C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetBase(), ClassAt(t.target, "C"));
  EXPECT_EQ((*c >> "x")->GetInt(), 1);
  EXPECT_TRUE(rec.AnyContains("Updating base class ->C, by test.cpp/Holder/C/"));
  EXPECT_TRUE(rec.Errors().empty());
}

TEST(ParamUpdate, BaseChangesAreReportedAndRefusedForProtectedClasses) {
  RecordingFrameFunctions rec;
  Trees t;
  ASSERT_TRUE(t.Parse("class A {}; class B {}; class X: A {}; class Y: A { access=1; }; class Z: A {};",
                      "class A; class B; class X: B {}; class Y: B { access=1; }; class Z {};"));
  EXPECT_FALSE(t.target.Update(t.source, true, false));
  EXPECT_EQ(ClassAt(t.target, "X")->GetBase(), ClassAt(t.target, "B"));
  EXPECT_EQ(ClassAt(t.target, "Y")->GetBase(), ClassAt(t.target, "A"));
  EXPECT_EQ(ClassAt(t.target, "Z")->GetBase(), nullptr);
  EXPECT_TRUE(rec.AnyContains("Updating base class A->B, by test.cpp/X/"));
  EXPECT_TRUE(rec.AnyContains("Updating base class A->B, by test.cpp/Y/"));
  EXPECT_TRUE(rec.AnyContains("Updating base class A->, by test.cpp/Z/"));
}

TEST(ParamUpdate, UnsettledBaseAnswersFalse) {
  Trees t;
  ASSERT_TRUE(t.Parse("class A {}; class B {}; class Y: A { access=1; v=1; };", "class B; class Y: B { v=1; };"));
  ParamClass* y = ClassAt(t.target, "Y");
  ParamClass* sourceY = ClassAt(t.source, "Y");
  ASSERT_TRUE(y && sourceY);
  // Y's own entries are all from the source when "access" is left out of the comparison,
  // so only the refused base change can make the answer false.
  y->Delete("access");
  y->SetAccessMode(PAReadAndCreate);
  EXPECT_FALSE(y->Update(*sourceY, false, true));
  EXPECT_EQ(y->GetBase(), ClassAt(t.target, "A"));
}

TEST(ParamUpdate, DeclarationsOfKnownClassesChangeNothingOfUnknownOnesCreateEmptyClasses) {
  Trees t;
  ASSERT_TRUE(t.Parse("class Base { class Inner { a=1; }; }; class D: Base { own=1; };",
                      "class Base; class D: Base { class Inner; class Unknown; };"));
  EXPECT_FALSE(t.target.Update(t.source, false, false));
  ParamClass* d = ClassAt(t.target, "D");
  EXPECT_EQ(EntryNames(*d), "own,Unknown");
  ParamEntryPtr unknown = d->FindEntryNoInheritance("Unknown");
  ASSERT_TRUE(unknown.GetClass());
  EXPECT_TRUE(unknown->IsDefined());
  EXPECT_EQ(unknown->GetEntryCount(), 0);
  EXPECT_EQ(unknown.GetClass()->GetParent(), d);
}

TEST(ParamUpdate, DefinitionOverADeclarationIsReportedAndFilled) {
  RecordingFrameFunctions rec;
  Trees t;
  ASSERT_TRUE(t.Parse("class Car; class MyCar: Car {};", "class Car { speed=5; };"));
  t.target.Update(t.source, true, false);
  EXPECT_TRUE(rec.AnyContains("Cannot update undefined class Car"));
  EXPECT_EQ(ClassAt(t.target, "MyCar")->FindEntry("speed")->GetInt(), 5);
}

TEST(ParamUpdate, MissingBaseIsFatal) {
  RecordingFrameFunctions rec;
  ParamFile elsewhere;
  ASSERT_EQ(ParseText(elsewhere, "class Foo {};"), 0);
  for (const char* targetText : {"", "Foo=1;"}) {
    rec.Clear();
    Trees t;
    ASSERT_TRUE(t.Parse(targetText, "class X { a=1; };"));
    // A base the target cannot know: it lives in another tree.
    ClassAt(t.source, "X")->SetBase(ClassAt(elsewhere, "Foo"));
    EXPECT_FALSE(t.target.Update(t.source, true, false));
    EXPECT_TRUE(rec.AnyContains("Error updating 'test.cpp/X/' by 'test.cpp/X/', base 'Foo'")) << targetText;
    ASSERT_EQ(rec.Errors().size(), 1u);
    EXPECT_EQ(rec.Errors()[0], "test.cpp/X/: Cannot find base class 'Foo'");
    EXPECT_FALSE(ClassAt(t.target, "X")->FindEntry("a"));
  }
}

TEST(ParamUpdate, BaseThatDerivesFromTheClassIsKept) {
  RecordingFrameFunctions rec;
  Trees t;
  ASSERT_TRUE(t.Parse("class A {}; class B: A {};", "class B; class A: B {};"));
  EXPECT_FALSE(t.target.Update(t.source, true, false));
  EXPECT_EQ(ClassAt(t.target, "A")->GetBase(), nullptr);
  EXPECT_FALSE(t.target.FindEntry("A")->FindEntry("nothing"));  // no lookup loop
}
