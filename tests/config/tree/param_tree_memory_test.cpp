// How a configuration tree's memory is laid out and given back: the tables of entries and items,
// the one-walk deletion of a whole file and the attaching of values to their file.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/tree/param_pool.hpp"
#include "config/tree/param_value.hpp"
#include "../config_test_support.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/strings/rstring_pool.hpp"

using config_test::ParseText;

namespace {

// Counts live copies, so that a table that loses or doubles an element is seen.
struct Counted {
  static inline int live = 0;
  int64_t value = 0;
  Counted() { live++; }
  explicit Counted(int64_t v) : value(v) { live++; }
  Counted(const Counted& o) : value(o.value) { live++; }
  Counted& operator=(const Counted& o) = default;
  ~Counted() { live--; }
};

}  // namespace

// Randomised edits of a table array against a std::vector: same elements in the same order
// through growth, shrinking, copies and clears; the capacity is always one the class gives, and
// every element made is destroyed again.
TEST(ParamTables, TableArraysMatchAPlainListThroughRandomEdits) {
  std::mt19937 random(20261215);
  {
    AutoArray<Counted, MemAllocParamTable> table;
    std::vector<int64_t> plain;
    for (int step = 0; step < 20000; step++) {
      const int op = static_cast<int>(random() % 100);
      if (op < 55) {
        const int64_t v = static_cast<int64_t>(random());
        table.Add(Counted(v));
        plain.push_back(v);
      } else if (op < 70 && !plain.empty()) {
        const int at = static_cast<int>(random() % plain.size());
        table.Delete(at);
        plain.erase(plain.begin() + at);
      } else if (op < 78) {
        // Compact, as the parser does at the end of a class.
        table.Realloc(table.Size());
        EXPECT_LE(table.MaxSize(), std::max(MemAllocParamTable::Capacity(table.Size(), sizeof(Counted)), table.Size()));
      } else if (op < 84) {
        const int n = static_cast<int>(random() % 80);
        table.Resize(n);
        plain.resize(static_cast<size_t>(n));
      } else if (op < 88) {
        table.Reserve(static_cast<int>(random() % 60));
      } else if (op < 92) {
        AutoArray<Counted, MemAllocParamTable> copy(table);
        table.Clear();
        table = copy;
      } else if (op < 94) {
        table.Clear();
        plain.clear();
      }
      ASSERT_EQ(table.Size(), static_cast<int>(plain.size())) << "step " << step;
      ASSERT_GE(table.MaxSize(), table.Size());
      for (size_t i = 0; i < plain.size(); i++) ASSERT_EQ(table[static_cast<int>(i)].value, plain[i]) << "step " << step;
      ASSERT_EQ(Counted::live, table.Size()) << "step " << step;
    }
  }
  EXPECT_EQ(Counted::live, 0);
  {
    // Through the sizes of the largest tables (whole pages) and back.
    AutoArray<Counted, MemAllocParamTable> table;
    for (int i = 0; i < 100000; i++) table.Add(Counted(i));
    table.Realloc(table.Size());
    table.Delete(0, 90000);
    table.Realloc(table.Size());
    table.Resize(20);
    table.Realloc(20);
    ASSERT_EQ(table.Size(), 20);
    for (int i = 0; i < 20; i++) EXPECT_EQ(table[i].value, 90000 + i);
    EXPECT_EQ(Counted::live, 20);
  }
  EXPECT_EQ(Counted::live, 0);
  // Small tables take their class's whole block, large ones exactly what was asked.
  EXPECT_EQ(MemAllocParamTable::Capacity(1, 8), 2);
  EXPECT_EQ(MemAllocParamTable::Capacity(5, 8), 6);
  EXPECT_EQ(MemAllocParamTable::Capacity(17, 8), 24);
  EXPECT_EQ(MemAllocParamTable::Capacity(33, 8), 33);
}

namespace {

// A random tree of classes under `root` (breadth and depth bounded), listed in `classes`.
void GrowTree(ParamClass& root, std::mt19937& random, std::vector<ParamClass*>& classes, int depth) {
  const int n = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < n; i++) {
    ParamClass* cls = root.AddClass(("c" + std::to_string(classes.size())).c_str());
    classes.push_back(cls);
    cls->Add("v", static_cast<int>(i));
    cls->Add("t", "text");
    cls->AddArray("a")->AddValue("x");
    if (depth > 0 && random() % 2) GrowTree(*cls, random, classes, depth - 1);
  }
}

}  // namespace

// Deleting a whole file in one walk must leave everything outside it as releasing every link
// first would: the classes of another tree that its classes derive from, and that entry
// pointers hold, get their lock counts back; a cleared file is unlocked by its old classes.
// Links inside the tree go in every direction (earlier, later, deeper, enclosing, the root);
// under the address sanitizer a link followed after its class was freed is caught.
TEST(ParamTables, DeletingAWholeFileReleasesOutsideLinksLikeReleasingEveryLinkFirst) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; round++) {
    ParamFile outside;
    std::vector<ParamClass*> outsideClasses;
    GrowTree(outside, random, outsideClasses, 2);
    ParamEntryPtr held(outsideClasses[random() % outsideClasses.size()]);
    std::vector<int> before;
    for (ParamClass* cls : outsideClasses) before.push_back(cls->GetLockCount());
    const int outsideRootLocks = outside.GetLockCount();

    auto file = std::make_unique<ParamFile>();
    std::vector<ParamClass*> classes;
    GrowTree(*file, random, classes, 3);
    for (ParamClass* cls : classes) {
      const int pick = static_cast<int>(random() % 10);
      if (pick < 5) {
        cls->SetBase(classes[random() % classes.size()]);
      } else if (pick < 8) {
        cls->SetBase(outsideClasses[random() % outsideClasses.size()]);
      } else if (pick == 8) {
        cls->SetBase(file.get());
      }
    }
    if (round % 2) {
      file->Clear();
      EXPECT_EQ(file->GetLockCount(), 0) << "round " << round;
      EXPECT_EQ(file->GetEntryCount(), 0);
      // The cleared file takes a tree again.
      GrowTree(*file, random, classes, 1);
    }
    file.reset();
    for (size_t i = 0; i < outsideClasses.size(); i++) {
      EXPECT_EQ(outsideClasses[i]->GetLockCount(), before[i]) << "round " << round << " class " << i;
    }
    EXPECT_EQ(outside.GetLockCount(), outsideRootLocks);
  }
}

namespace {

// Every text and expression value and item of the tree, checked for its file.
void ExpectAttached(const ParamClass& cls, const ParamFile* file, int& seen) {
  for (int i = 0; i < cls.GetEntryCount(); i++) {
    const ParamEntry* entry = cls.GetEntry(i).GetPointer();
    if (const ParamClass* sub = entry->GetClassInterface()) {
      if (sub->IsDefined()) ExpectAttached(*sub, file, seen);
      continue;
    }
    auto items = [&](auto&& self, const IParamArrayValue& item) -> void {
      if (item.IsArrayValue()) {
        for (int k = 0; k < item.GetItemCount(); k++) self(self, *item.GetItem(k));
      } else if (const auto* text = dynamic_cast<const ParamRawValue*>(&item)) {
        EXPECT_EQ(text->GetRawFile(), file) << cls.GetContext(entry->GetName().CStr()).CStr();
        seen++;
      } else if (const auto* expr = dynamic_cast<const ParamRawValueExpression*>(&item)) {
        EXPECT_EQ(expr->GetRawFile(), file);
        seen++;
      }
    };
    if (entry->IsArray()) {
      for (int k = 0; k < entry->GetSize(); k++) items(items, (*entry)[k]);
    } else if (const auto* text = dynamic_cast<const ParamRawValue*>(entry)) {
      EXPECT_EQ(text->GetRawFile(), file) << cls.GetContext(entry->GetName().CStr()).CStr();
      seen++;
    } else if (const auto* expr = dynamic_cast<const ParamRawValueExpression*>(entry)) {
      EXPECT_EQ(expr->GetRawFile(), file);
      seen++;
    }
  }
}

}  // namespace

// A text read and a binarized read attach every text and expression value and item, at any
// depth, to the file that read them.
TEST(ParamTables, TextAndBinarizedReadsAttachEveryValueToTheirFile) {
  const std::string text =
      "s = \"top\"; n = 1;\n"
      "class A { t = \"a\"; e = @\"1+2\"; l[] = {\"x\", 2, {\"y\", @\"3\", {\"z\"}}}; class B { u = \"b\"; }; };\n"
      "class C : A { w[] = {}; class D; };\n";
  ParamFile file;
  ASSERT_EQ(ParseText(file, text), 0);
  int seen = 0;
  ExpectAttached(file, &file, seen);
  EXPECT_EQ(seen, 8);

  QOStrStream out;
  ASSERT_TRUE(file.SaveBinStream(out));
  ParamFile bin;
  QIStrStream in(out.str(), static_cast<uint32_t>(out.pcount()));
  bin.SetName("bin");
  ASSERT_EQ(bin.ParseBinStream(in), 0);
  seen = 0;
  ExpectAttached(bin, &bin, seen);
  EXPECT_EQ(seen, 8);
}

// A class read with more than a few dozen entries is indexed at once for all of them: every
// name is found, the first of two equal names wins, and deleting keeps the positions right.
TEST(ParamTables, LargeBinarizedClassIsIndexedForAllItsEntries) {
  std::string text;
  for (int i = 0; i < 3000; i++) text += "class K" + std::to_string(i) + " { v = " + std::to_string(i) + "; };\n";
  ParamFile file;
  ASSERT_EQ(ParseText(file, text), 0);
  QOStrStream out;
  ASSERT_TRUE(file.SaveBinStream(out));
  ParamFile bin;
  QIStrStream in(out.str(), static_cast<uint32_t>(out.pcount()));
  ASSERT_EQ(bin.ParseBinStream(in), 0);
  ASSERT_EQ(bin.GetEntryCount(), 3000);
  for (int i = 0; i < 3000; i += 7) {
    ParamEntryPtr k = bin.FindEntry(("k" + std::to_string(i)).c_str());
    ASSERT_TRUE(k) << i;
    EXPECT_EQ((k >> "v")->GetInt(), i);
  }
  bin.Delete("K10");
  EXPECT_FALSE(bin.FindEntry("K10"));
  EXPECT_EQ((bin.FindEntry("K2999") >> "v")->GetInt(), 2999);
  EXPECT_EQ(bin.GetEntry(10)->GetName(), RStringPooled("K11"));
}

// Freeing a parsed tree takes out of the string pool every name and text that only the tree
// held: long classes of unique names, names that are also the texts of earlier values (their
// counts drop while the class is freed), and names that stay held from outside.
TEST(ParamTables, FreeingATreeTakesTheNamesOnlyItHeldOutOfThePool) {
  RStringPool& pool = RStringPool::Global();
  const int before = pool.NItems();
  RStringPooled kept("tree_pool_kept");
  std::string text = "class Long {\n";
  for (int i = 0; i < 40; i++) {
    const std::string n = std::to_string(i);
    // A value naming the member two places ahead, and one naming the member just before.
    text += "tree_pool_" + n + " = \"tree_pool_" + std::to_string(i + 2) + "\";\n";
    if (i % 5 == 0) text += "tree_pool_back_" + n + "[] = {\"tree_pool_" + n + "\"};\n";
  }
  text += "tree_pool_kept = 1;\nclass tree_pool_sub { tree_pool_x = 1; };\n};\n";
  {
    ParamFile file;
    ASSERT_EQ(config_test::ParseText(file, text), 0);
    EXPECT_GT(pool.NItems(), before + 50);
  }
  EXPECT_EQ(pool.NItems(), before + 1);
  EXPECT_EQ(pool.Find("tree_pool_kept").GetData(), kept.GetData());
  for (int i = 0; i < 42; i++) EXPECT_TRUE(pool.IsNull(pool.Find(("tree_pool_" + std::to_string(i)).c_str()))) << i;
}
