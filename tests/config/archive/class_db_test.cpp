/*
 * Checks the class database at two levels: single entries that wrap a parsed ParamFile, and whole
 * databases built through ClassEntry calls, then saved and loaded as text or in binarized form.
 * Round trips are judged by saving the loaded database as text and comparing that with the text of
 * the source. The last test replaces the global GClassDbFunctions and has to put it back before it
 * ends, because the pointer is shared by the whole process.
 */
#include "config/archive/class_db.hpp"

#include <gtest/gtest.h>

#include <string>

#include "config/archive/param_class_db.hpp"
#include "config/tree/param_value.hpp"
#include "../config_test_support.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

using test_support::RecordingFrameFunctions;
using test_support::TempDir;

namespace {
// The length comes from pcount(), so the string does not depend on a terminating zero. The check
// is EXPECT_TRUE because a fatal ASSERT cannot be used in a function that returns a value; after a
// failed save the caller still gets whatever was written.
std::string SaveDbText(ClassDb& db) {
  QOStrStream out;
  EXPECT_TRUE(db.SaveStream(out, false));
  return std::string(out.str(), out.pcount());
}
}  // namespace

TEST(ParamClassEntry, ForwardsReadsToTheWrappedEntries) {
  RecordingFrameFunctions rec;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class A { i=3; f=1.5; s=\"txt\"; b=1; arr[]={7,2.5,\"w\"}; class K {}; };"), 0);
  ParamClassEntry root(ParamEntryPtr(&file, &file));
  EXPECT_EQ(root.GetEntryCount(), 1);
  // The class is declared as A and found as "a": lookup by name ignores case.
  std::unique_ptr<ClassEntry> a = root.FindEntry("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->GetEntryCount(), 6);
  EXPECT_FALSE(a->FindEntry("missing"));
  EXPECT_EQ(a->FindEntry("i")->GetInt(), 3);
  EXPECT_EQ(a->FindEntry("f")->GetFloat(), 1.5f);
  EXPECT_STREQ(a->FindEntry("s")->GetString().CStr(), "txt");
  EXPECT_STREQ(a->FindEntry("s")->GetStringPooled().CStr(), "txt");
  EXPECT_TRUE(a->FindEntry("b")->GetBool());
  // Entries are indexed from 0 in the order of the text (i, f, s, b, arr, K), so 4 is the array.
  std::unique_ptr<ClassEntry> arr = a->GetEntry(4);
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->GetArraySize(), 3);
  EXPECT_EQ(arr->GetArrayItem(0)->GetInt(), 7);
  EXPECT_EQ(arr->GetArrayItem(1)->GetFloat(), 2.5f);
  EXPECT_STREQ(arr->GetArrayItem(2)->GetString().CStr(), "w");
  // An index equal to the size, or below 0, gives an empty pointer, so a caller has to test the
  // result before using it.
  EXPECT_FALSE(arr->GetArrayItem(3));
  EXPECT_FALSE(arr->GetArrayItem(-1));
  EXPECT_NE(std::string(a->GetContext("i").CStr()).find("A.i"), std::string::npos);
  EXPECT_TRUE(rec.Severities().empty());
}

TEST(ParamClassEntry, WrappersKeepTheirClassLocked) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class A { class B {}; };"), 0);
  ParamClass* b = (file >> "A" >> "B").GetClass();
  ASSERT_NE(b, nullptr);
  const int before = b->GetLockCount();
  {
    ParamClassEntry root(ParamEntryPtr(&file, &file));
    // The wrapper of A is a temporary that dies at the end of this statement, yet B must stay
    // locked through the entries still alive. They are destroyed at the closing brace, which is
    // why the final count is taken outside the block.
    std::unique_ptr<ClassEntry> wrapped = root.FindEntry("A")->FindEntry("B");
    EXPECT_GT(b->GetLockCount(), before);
  }
  EXPECT_EQ(b->GetLockCount(), before);
}

TEST(ParamClassDb, BuildsATreeAndWritesItAsTextWithCrLf) {
  Ref<ClassDb> db = new ParamClassDb();
  std::unique_ptr<ClassEntry> root = db->GetRoot();
  root->AddInt("i", 4);
  root->AddFloat("f", 0.5f);
  root->AddString("s", "x y");
  std::unique_ptr<ClassEntry> arr = root->AddArray("a");
  arr->ArrayReserve(3);
  arr->ArrayAddInt(1);
  arr->ArrayAddFloat(2.5f);
  arr->ArrayAddString("z");
  // Reserving and compacting do not alter the contents: the saved text holds just the three
  // elements added.
  arr->Compact();
  std::unique_ptr<ClassEntry> cls = root->AddClass("C");
  cls->AddInt("n", 1);
  // Without the guard an existing class is reused; with it a second one is appended.
  root->AddClass("C")->AddInt("m", 2);
  root->AddClass("C", true);
  // The six are i, f, s, a and two classes named C. The value m=2 joined n=1 in the first C, and
  // the guarded call appended the empty second one.
  EXPECT_EQ(root->GetEntryCount(), 6);
  EXPECT_EQ(SaveDbText(*db),
            "i=4;\r\nf=0.5;\r\ns=\"x y\";\r\na[]=\r\n{\r\n\t1,\r\n\t2.5,\r\n\t\"z\"\r\n};\r\nclass C\r\n{\r\n\tn=1;\r\n\tm=2;\r\n};\r\n"
            "class C\r\n{\r\n};\r\n");
}

TEST(ParamClassDb, TextStreamAndFileRoundTrips) {
  RecordingFrameFunctions rec;
  TempDir dir;
  Ref<ClassDb> db = new ParamClassDb();
  db->GetRoot()->AddClass("K")->AddInt("v", 12);
  const std::string text = SaveDbText(*db);

  Ref<ClassDb> fromStream = new ParamClassDb();
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ASSERT_TRUE(fromStream->LoadStream(in, false));
  EXPECT_EQ(fromStream->GetRoot()->FindEntry("k")->FindEntry("v")->GetInt(), 12);

  const std::string path = dir.Str() + "/db.txt";
  ASSERT_TRUE(db->SaveFile(path.c_str(), false));
  EXPECT_EQ(dir.ReadFile("db.txt"), text);
  Ref<ClassDb> fromFile = new ParamClassDb();
  ASSERT_TRUE(fromFile->LoadFile(path.c_str(), false));
  EXPECT_EQ(SaveDbText(*fromFile), text);
  fromFile->Clear();
  EXPECT_EQ(fromFile->GetRoot()->GetEntryCount(), 0);
}

TEST(ParamClassDb, BinarizedStreamAndFileRoundTrips) {
  RecordingFrameFunctions rec;
  TempDir dir;
  Ref<ClassDb> db = new ParamClassDb();
  std::unique_ptr<ClassEntry> root = db->GetRoot();
  root->AddInt("version", 3);
  std::unique_ptr<ClassEntry> k = root->AddClass("K");
  k->AddFloat("f", -0.75f);
  k->AddString("s", "text");
  std::unique_ptr<ClassEntry> arr = k->AddArray("a");
  arr->ArrayAddInt(5);
  arr->ArrayAddString("q");
  const std::string text = SaveDbText(*db);

  QOStrStream out;
  ASSERT_TRUE(db->SaveStream(out, true));
  Ref<ClassDb> fromStream = new ParamClassDb();
  // Binarized data may contain zero bytes, so the stream is given the length explicitly.
  QIStrStream in(out.str(), out.pcount());
  ASSERT_TRUE(fromStream->LoadStream(in, true));
  // Comparing as text covers names, order, nesting and values at once, without tying the test to
  // the binary layout.
  EXPECT_EQ(SaveDbText(*fromStream), text);

  const std::string path = dir.Str() + "/db.bin";
  ASSERT_TRUE(db->SaveFile(path.c_str(), true));
  Ref<ClassDb> fromFile = new ParamClassDb();
  ASSERT_TRUE(fromFile->LoadFile(path.c_str(), true));
  EXPECT_EQ(SaveDbText(*fromFile), text);
  // A text file is not a binarized one.
  const auto txt = dir.WriteFile("plain.txt", text);
  EXPECT_FALSE(fromFile->LoadFile(txt.string().c_str(), true));
}

TEST(ClassDbFunctions, TheBaseFactoryHoldsNothingAndTheDefaultIsTheConfigurationFile) {
  ClassDbFunctions& base = BaseClassDbFunctions();
  EXPECT_EQ(base.NoEntryError(), LSOK);
  EXPECT_EQ(base.StructureError(), LSOK);
  Ref<ClassDb> empty = base.CreateDb();
  std::unique_ptr<ClassEntry> root = empty->GetRoot();
  root->AddInt("a", 1);
  // The base database accepts the add but keeps nothing, and saving it still reports success.
  EXPECT_EQ(root->GetEntryCount(), 0);
  EXPECT_FALSE(root->FindEntry("a"));
  EXPECT_TRUE(empty->SaveFile("unused", false));

  EXPECT_EQ(GClassDbFunctions->NoEntryError(), LSNoEntry);
  EXPECT_EQ(GClassDbFunctions->StructureError(), LSStructure);
  ClassDbFunctions* previous = SetClassDbFunctions(&base);
  EXPECT_EQ(GClassDbFunctions, &base);
  // Setting returns the functions in force until then, here base. Null selects the default again,
  // which the next check finds to be the same object as before the swap.
  EXPECT_EQ(SetClassDbFunctions(nullptr), &base);
  EXPECT_EQ(GClassDbFunctions, previous);
  Ref<ClassDb> db = GClassDbFunctions->CreateDb();
  EXPECT_NE(dynamic_cast<ParamClassDb*>(db.GetRef()), nullptr);
}
