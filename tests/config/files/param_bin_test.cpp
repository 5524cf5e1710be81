// The binarized configuration reader and writer, checked against files built here byte by
// byte from the format's layout (an encoder of the test's own, independent of the library's
// writer), against the text form of the same trees, and against damaged and hostile files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "config/files/param_bin.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "config/preprocessor/preprocessor.hpp"
#include "config/tree/service_functions.hpp"
#include "../config_test_support.hpp"
#include "core/files/bank_writer.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qi_stream_buffer.hpp"
#include "core/io/qo_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/small_window_stream.hpp"
#include "support/temp_dir.hpp"

namespace {

// ---------------------------------------------------------------------------------------------
// The test's own description of a tree and its encoder

struct Item {
  // The numbers are the type bytes of the file format: Items and Entry write kind unchanged, so
  // renumbering them changes the encoded files.
  enum Kind { kText = 0, kFloat = 1, kInt = 2, kArray = 3, kExpr = 4 } kind;
  std::string text;
  float f = 0.0f;
  int32_t i = 0;
  std::vector<Item> items;
};
Item TextItem(const std::string& t) { return Item{Item::kText, t, 0.0f, 0, {}}; }
Item ExprItem(const std::string& t) { return Item{Item::kExpr, t, 0.0f, 0, {}}; }
Item FloatItem(float f) { return Item{Item::kFloat, "", f, 0, {}}; }
Item IntItem(int32_t i) { return Item{Item::kInt, "", 0.0f, i, {}}; }
Item ListItem(std::vector<Item> items) { return Item{Item::kArray, "", 0.0f, 0, std::move(items)}; }

// One entry of the described tree. Which members count depends on kind; the helper functions below
// leave the others empty.
struct Node {
  // Unlike Item::Kind these numbers never reach a file. Entry translates them to the format's own
  // tags: class 0, value 1, array 2, declaration 3, delete 4.
  enum Kind { kClass, kDecl, kDelete, kValue, kArray } kind;
  std::string name;
  std::string base;   // classes
  Item value;         // values: kText, kFloat, kInt or kExpr
  std::vector<Item> items;     // arrays
  std::vector<Node> entries;   // classes
};
Node Class(const std::string& name, const std::string& base, std::vector<Node> entries) {
  Node n{Node::kClass, name, base, {}, {}, std::move(entries)};
  return n;
}
Node Decl(const std::string& name) { return Node{Node::kDecl, name, "", {}, {}, {}}; }
Node Delete(const std::string& name) { return Node{Node::kDelete, name, "", {}, {}, {}}; }
Node Value(const std::string& name, Item v) { return Node{Node::kValue, name, "", std::move(v), {}, {}}; }
Node Array(const std::string& name, std::vector<Item> items) {
  return Node{Node::kArray, name, "", {}, std::move(items), {}};
}

// Writes the layout: magic, header, root body, enum table (and the version 7 string table,
// placed after the enum table).
class Encoder {
public:
  // With oldHeader the zero word after the magic is left out and the version follows directly, so
  // the second word of a version 8 file is 8 instead of 0.
  explicit Encoder(int version, bool oldHeader = false) : version_(version), oldHeader_(oldHeader) {}

  // out_ and table_ are only ever added to, so one Encoder serves for one file. Tests that need a
  // malformed file skip this method and compose the bytes from the primitives below.
  std::string Encode(const Node& root, const std::vector<std::pair<std::string, int32_t>>& enums = {}) {
    // Gives each string its index before the body is written. Version 7 bodies hold indices only,
    // and the texts come in the table at the end.
    if (version_ == 7) Collect(root, true);
    Raw(std::string("\x00\x72\x61\x50", 4));
    if (!oldHeader_) I32(0);
    I32(version_);
    // The offsets of the two tables are known only once the body is written, so -1 holds their
    // places until Patch fills them in. The string table's offset comes first although that table
    // is written last.
    size_t stringTableAt = 0, enumAt = 0;
    if (version_ == 7) {
      stringTableAt = Mark();
      I32(-1);
    }
    if (version_ >= 7) {
      enumAt = Mark();
      I32(-1);
    }
    Body(root, true);
    if (version_ >= 7) Patch(enumAt, Pos());
    // Before version 7 the enum table has no offset and is simply what follows the root body. Its
    // names are plain texts in every version.
    I32(static_cast<int32_t>(enums.size()));
    for (const auto& e : enums) {
      Plain(e.first);
      I32(e.second);
    }
    if (version_ == 7) {
      Patch(stringTableAt, Pos());
      I32(static_cast<int32_t>(table_.size()));
      for (const auto& s : table_) Plain(s);
    }
    return out_;
  }

  // Primitives.
  void Byte(int b) { out_.push_back(static_cast<char>(b)); }
  // Writes the low byte first by shifting, so the result does not depend on the byte order of the
  // machine: 43 becomes 2B 00 00 00.
  void I32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; k++) Byte(static_cast<int>((u >> (8 * k)) & 0xFF));
  }
  // Copies the bits of the float instead of converting its value: 1.0 is stored as 00 00 80 3F.
  void F32(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    I32(v);
  }
  // Seven bits a byte, lowest group first, with 0x80 set while more follow. 300 is 0x2C in the low
  // group and 2 above it, hence AC 02. The loop tests at its end so that 0 still gives one byte.
  void Compact(uint32_t v) {
    do {
      const int group = static_cast<int>(v & 0x7F);
      v >>= 7;
      Byte(v ? group | 0x80 : group);
    } while (v);
  }
  void Plain(const std::string& s) {
    out_ += s;
    Byte(0);
  }
  void Raw(const std::string& s) { out_ += s; }
  size_t Mark() const { return out_.size(); }
  int32_t Pos() const { return static_cast<int32_t>(out_.size()); }
  // Overwrites the four bytes that an earlier I32(-1) reserved at a Mark. The length stays the
  // same, so offsets already taken remain right.
  void Patch(size_t at, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; k++) out_[at + k] = static_cast<char>((u >> (8 * k)) & 0xFF);
  }
  // A string as the version encodes it.
  void Str(const std::string& s) {
    if (version_ >= 8) {
      Plain(s);
      return;
    }
    // Below version 8 a string is an index into the table of strings seen so far. In versions 2 to
    // 4 its text follows the index on first use only: the second "x" of a file is just a number.
    int index = Find(s);
    const bool fresh = index < 0;
    if (fresh) {
      index = static_cast<int>(table_.size());
      table_.push_back(s);
    }
    // Version 2 stores the index in four bytes, later versions in the compact form.
    if (version_ < 3)
      I32(index);
    else
      Compact(static_cast<uint32_t>(index));
    if (fresh && version_ < 5) Plain(s);
  }
  // Counts turn compact in version 4, one version after string indices do, so version 3 mixes both
  // forms.
  void Count(size_t n) {
    if (version_ < 4)
      I32(static_cast<int32_t>(n));
    else
      Compact(static_cast<uint32_t>(n));
  }
  std::string& Out() { return out_; }

private:
  int Find(const std::string& s) const {
    for (size_t k = 0; k < table_.size(); k++) {
      if (table_[k] == s) return static_cast<int>(k);
    }
    return -1;
  }
  void Add(const std::string& s) {
    if (Find(s) < 0) table_.push_back(s);
  }
  // The version 7 table: every string the body references, known before the body is written.
  void Collect(const Node& n, bool root) {
    // The root's name is not written in version 7, see Body, and must not take up an index.
    if (!root || version_ < 7) Add(n.name);
    if (n.kind == Node::kClass) Add(n.base);
    if (n.kind == Node::kValue && (n.value.kind == Item::kText || n.value.kind == Item::kExpr)) Add(n.value.text);
    if (n.kind == Node::kArray) CollectItems(n.items);
    for (const Node& e : n.entries) Collect(e, false);
  }
  void CollectItems(const std::vector<Item>& items) {
    for (const Item& item : items) {
      if (item.kind == Item::kText || item.kind == Item::kExpr) Add(item.text);
      if (item.kind == Item::kArray) CollectItems(item.items);
    }
  }

  // A list is its count, then a type byte and the data of each item. A nested list is type 3
  // followed by its own count, which makes this recursive: {1} in version 8 is 01 02 01 00 00 00.
  void Items(const std::vector<Item>& items) {
    Count(items.size());
    for (const Item& item : items) {
      Byte(item.kind);
      switch (item.kind) {
        case Item::kFloat: F32(item.f); break;
        case Item::kInt: I32(item.i); break;
        case Item::kArray: Items(item.items); break;
        // Texts and expressions are stored alike; only the type byte before them tells which one
        // it is.
        default: Str(item.text); break;
      }
    }
  }

  // later receives, for each sub-class from version 7 on, the place of its unfilled body offset,
  // for Body to fill in after the entries.
  void Entry(const Node& e, std::vector<std::pair<size_t, const Node*>>& later) {
    switch (e.kind) {
      case Node::kClass:
        Byte(0);
        // Older versions hold the body right here, and the name is the first thing in it, so it is
        // not written separately.
        if (version_ < 7) {
          Body(e, false);
        } else {
          Str(e.name);
          // The mark has to be taken before the placeholder is written, since it must be the
          // position of the offset itself.
          later.emplace_back(Mark(), &e);
          I32(-1);
        }
        break;
      case Node::kValue:
        Byte(1);
        // The type of a value comes before its name, directly after the entry tag. Arrays have no
        // such byte, as their items carry their own types.
        Byte(e.value.kind);
        Str(e.name);
        if (e.value.kind == Item::kFloat)
          F32(e.value.f);
        else if (e.value.kind == Item::kInt)
          I32(e.value.i);
        else
          Str(e.value.text);
        break;
      case Node::kArray:
        Byte(2);
        Str(e.name);
        Items(e.items);
        break;
      case Node::kDecl:
        Byte(3);
        Str(e.name);
        break;
      case Node::kDelete:
        Byte(4);
        Str(e.name);
        break;
    }
  }

  // Writes one class. Before version 7 that is name, base and entries, with sub-classes inline.
  // From then on it is base, entries, an end offset and then the bodies of the sub-classes, in the
  // order of their entries.
  void Body(const Node& n, bool root) {
    if (version_ < 7) Str(root ? std::string() : n.name);
    // The base becomes a table string only in version 6; before that its text stands in the body
    // even if the same name is already in the table.
    if (version_ < 6)
      Plain(n.base);
    else
      Str(n.base);
    Count(n.entries.size());
    std::vector<std::pair<size_t, const Node*>> later;
    for (const Node& e : n.entries) Entry(e, later);
    if (version_ < 7) return;
    // The end offset sits between the entries and the sub-class bodies but is filled in after
    // them, so the range of a class covers everything nested in it. In kSmallV8 the root and A
    // both end at 43.
    const size_t endAt = Mark();
    I32(-1);
    for (const auto& [at, child] : later) {
      // Each body starts where the output now ends, so the offsets of siblings rise in the order
      // of the entries.
      Patch(at, Pos());
      Body(*child, false);
    }
    Patch(endAt, Pos());
  }

  int version_;
  bool oldHeader_;
  std::string out_;
  std::vector<std::string> table_;
};

// ---------------------------------------------------------------------------------------------
// The reference tree, in text and as a description

const char* const kReferenceText =
    "class Base { access = 1; a = 1; class BI { q = \"b\"; }; };\n"
    "class Derived : Base { b = 2.5; s = \"text\"; x = @\"1+2\"; e[] = {1, 2.5, \"x\", {3, @\"y\"}};"
    " class Inner : BI {}; };\n"
    "class D;\n"
    "delete Gone;\n";

// Must describe kReferenceText entry for entry and in the same order, because the tests compare by
// position and even byte by byte. BI, the base of Inner, is neither in Derived nor in the root but
// in Base, so finding it needs the lookup through Derived's own base.
Node ReferenceTree() {
  return Class("", "",
               {Class("Base", "",
                      {Value("access", IntItem(1)), Value("a", IntItem(1)),
                       Class("BI", "", {Value("q", TextItem("b"))})}),
                Class("Derived", "Base",
                      {Value("b", FloatItem(2.5f)), Value("s", TextItem("text")), Value("x", ExprItem("1+2")),
                       Array("e", {IntItem(1), FloatItem(2.5f), TextItem("x"), ListItem({IntItem(3), ExprItem("y")})}),
                       Class("Inner", "BI", {})}),
                Decl("D"), Delete("Gone")});
}

// ---------------------------------------------------------------------------------------------
// Tree comparison

void ExpectSameItem(const IParamArrayValue& a, const IParamArrayValue& b, const std::string& where) {
  // The item kinds must agree before the contents are read, as the branches below call getters
  // that fit one kind. An ASSERT leaves only this call; a comparison further out goes on with its
  // next item.
  ASSERT_EQ(a.IsArrayValue(), b.IsArrayValue()) << where;
  EXPECT_EQ(a.IsExpression(), b.IsExpression()) << where;
  EXPECT_EQ(a.IsTextValue(), b.IsTextValue()) << where;
  EXPECT_EQ(a.IsFloatValue(), b.IsFloatValue()) << where;
  EXPECT_EQ(a.IsIntValue(), b.IsIntValue()) << where;
  if (a.IsArrayValue()) {
    ASSERT_EQ(a.GetItemCount(), b.GetItemCount()) << where;
    for (int i = 0; i < a.GetItemCount(); i++) ExpectSameItem(*a.GetItem(i), *b.GetItem(i), where + "[]");
  } else if (a.IsFloatValue() || a.IsIntValue()) {
    // Exact equality is meant: both forms must yield the very same float, not a near one.
    EXPECT_EQ(a.GetFloat(), b.GetFloat()) << where;
  } else {
    EXPECT_STREQ(a.GetValueRaw().CStr(), b.GetValueRaw().CStr()) << where;
  }
}

// The path of a class below its root ("/A/B").
std::string InTree(const ParamClass* cls) {
  // Stops at the class without a parent, so the root's name is left out and trees of differently
  // named files can be compared. BI inside Base gives "/Base/BI".
  std::string path;
  for (; cls && cls->GetParent(); cls = cls->GetParent()) path = "/" + std::string(cls->GetName().CStr()) + path;
  return path;
}

// Compares position by position, so a different order of entries counts as a difference. Counts
// and kinds are asserted first, since the loops and getters after them rely on both trees having
// the same shape.
void ExpectSameClass(const ParamClass& a, const ParamClass& b, const std::string& where) {
  EXPECT_EQ(a.GetAccessMode(), b.GetAccessMode()) << where;
  const ParamClass* baseA = a.GetBase();
  const ParamClass* baseB = b.GetBase();
  ASSERT_EQ(baseA == nullptr, baseB == nullptr) << where;
  if (baseA) {
    EXPECT_STREQ(baseA->GetName().CStr(), baseB->GetName().CStr()) << where;
    // The two bases are objects of different trees, so their paths are compared instead of their
    // addresses. The name alone would accept a class of the same name found in another place.
    EXPECT_EQ(InTree(baseA), InTree(baseB)) << where;
  }
  ASSERT_EQ(a.GetEntryCount(), b.GetEntryCount()) << where;
  for (int i = 0; i < a.GetEntryCount(); i++) {
    ParamEntryPtr ea = a.GetEntry(i);
    ParamEntryPtr eb = b.GetEntry(i);
    const std::string at = where + "/" + ea->GetName().CStr();
    EXPECT_STREQ(ea->GetName().CStr(), eb->GetName().CStr()) << at;
    ASSERT_EQ(ea->IsClass(), eb->IsClass()) << at;
    ASSERT_EQ(ea->IsArray(), eb->IsArray()) << at;
    if (ea->IsClass()) {
      ASSERT_EQ(ea->IsDefined(), eb->IsDefined()) << at;
      ASSERT_EQ(ea->IsDelete(), eb->IsDelete()) << at;
      // Declared and deleted classes have no body to descend into; their flags were compared
      // above.
      if (ea->IsDefined()) ExpectSameClass(*ea.GetClass(), *eb.GetClass(), at);
    } else if (ea->IsArray()) {
      ASSERT_EQ(ea->GetSize(), eb->GetSize()) << at;
      for (int k = 0; k < ea->GetSize(); k++) ExpectSameItem((*ea)[k], (*eb)[k], at + "[]");
    } else {
      EXPECT_EQ(ea->IsExpression(), eb->IsExpression()) << at;
      EXPECT_EQ(ea->IsTextValue(), eb->IsTextValue()) << at;
      EXPECT_EQ(ea->IsFloatValue(), eb->IsFloatValue()) << at;
      EXPECT_EQ(ea->IsIntValue(), eb->IsIntValue()) << at;
      if (ea->IsFloatValue() || ea->IsIntValue()) {
        EXPECT_EQ(ea->GetFloat(), eb->GetFloat()) << at;
      } else {
        EXPECT_STREQ(ea->GetValueRaw().CStr(), eb->GetValueRaw().CStr()) << at;
      }
    }
  }
}

// An evaluator that keeps the enum table as {name, value} pairs.
class EnumEvaluator : public config_test::StubEvaluator {
public:
  void LoadEnums(SerializeBinStream& stream) override {
    int32_t count = 0;
    stream.TransferInt32(count);
    // Five bytes are the least an enum can take: the zero that ends an empty name and four bytes
    // of value. A count that fails the check is dropped before the loop uses it.
    if (!stream.CheckLoadCount(count, 5, "enums")) return;
    for (int i = 0; i < count; i++) {
      RStringCT name;
      int32_t value = 0;
      stream.TransferString(name);
      stream.TransferInt32(value);
      enums.emplace_back(name.CStr(), value);
    }
  }
  // Must write in the order LoadEnums reads: the count, then name and value of each pair.
  void SaveEnums(SerializeBinStream& stream) override {
    int32_t count = static_cast<int32_t>(enums.size());
    stream.TransferInt32(count);
    for (auto& e : enums) {
      // TransferString works on an RStringCT, so the name is copied into one first.
      RStringCT name(e.first.c_str());
      stream.TransferString(name);
      stream.TransferInt32(e.second);
    }
  }
  std::vector<std::pair<std::string, int32_t>> enums;
};

// While an object of this class exists, a file that creates its evaluator gets an EnumEvaluator.
// The casts of GetEvaluator() in the tests below depend on that.
class EnumEvaluatorFunctions : public EvaluatorFunctions {
public:
  EnumEvaluatorFunctions() : previous_(SetEvaluatorFunctions(this)) {}
  ~EnumEvaluatorFunctions() override { SetEvaluatorFunctions(previous_); }
  Evaluator* CreateEvaluator(void*, void*, bool) override { return new EnumEvaluator(); }

private:
  EvaluatorFunctions* previous_;
};

class ParamBin : public ::testing::Test {
protected:
  // The name is set before parsing because reports quote it, as in "test.bin/A/". As the tests
  // below show, the answer is 0 for success, 1 for a wrong magic, 3 for a version that is not
  // supported and 4 for a broken structure.
  int Read(ParamFile& file, const std::string& bytes, IParamClassSource* source = nullptr) {
    QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.SetName("test.bin");
    return file.ParseBinStream(in, source);
  }
  std::string Write(ParamFile& file) {
    QOStrStream out;
    EXPECT_TRUE(file.SaveBinStream(out));
    // The length is passed along because the output holds zero bytes, at which a plain C string
    // would end.
    return std::string(out.str(), out.pcount());
  }
  void ReadText(ParamFile& file, const char* text) { ASSERT_EQ(config_test::ParseText(file, text), 0); }

  test_support::RecordingFrameFunctions log_;
  // Installed for the whole test, so files created in a test body find it in place.
  EnumEvaluatorFunctions evaluators_;
};

// class A { x = 1; }; as version 8, every byte from the layout.
const std::string kSmallV8 = std::string(
    "\x00\x72\x61\x50"  // magic
    "\x00\x00\x00\x00"  // 0: the version follows
    "\x08\x00\x00\x00"  // version 8
    "\x2B\x00\x00\x00"  // enum table at 43
    "\x00"              // root: no base
    "\x01"              // 1 entry
    "\x00" "A\x00" "\x1D\x00\x00\x00"  // class A, body at 29
    "\x2B\x00\x00\x00"  // root end offset 43
    "\x00"              // 29: A: no base
    "\x01"              // 1 entry
    "\x01\x02" "x\x00" "\x01\x00\x00\x00"  // value int x = 1
    "\x2B\x00\x00\x00"  // A end offset 43
    "\x00\x00\x00\x00",  // 43: no enums
    47);

// ---------------------------------------------------------------------------------------------
// Reading every version

class ParamBinVersions : public ParamBin, public ::testing::WithParamInterface<int> {};

TEST_P(ParamBinVersions, FixtureReadsIntoTheTreeOfItsText) {
  ParamFile text;
  ReadText(text, kReferenceText);
  ParamFile bin;
  const std::string bytes = Encoder(GetParam()).Encode(ReferenceTree(), {{"EnumA", 7}});
  ASSERT_EQ(Read(bin, bytes), 0) << "version " << GetParam();
  EXPECT_STREQ(bin.GetName().CStr(), "test.bin");
  ExpectSameClass(text, bin, "");
  auto* evaluator = static_cast<EnumEvaluator*>(bin.GetEvaluator());
  ASSERT_NE(evaluator, nullptr);
  ASSERT_EQ(evaluator->enums.size(), 1u);
  EXPECT_EQ(evaluator->enums[0].first, "EnumA");
  EXPECT_EQ(evaluator->enums[0].second, 7);
  // Inheritance works in the read tree: Inner finds q through BI.
  ParamEntryPtr q = bin >> "Derived" >> "Inner" >> "q";
  EXPECT_STREQ(q->GetValue().CStr(), "b");
  // A file that follows the format must be read without a log line or report, whatever its
  // version.
  EXPECT_TRUE(log_.Logs().empty());
  EXPECT_TRUE(log_.Reports().empty());
}

// Each of these versions has its own layout: 2 has four-byte indices, 3 compact indices, 4 compact
// counts as well, 7 offsets and tables, and 8 texts in place of indices.
INSTANTIATE_TEST_SUITE_P(AllVersions, ParamBinVersions, ::testing::Values(2, 3, 4, 7, 8));

TEST_F(ParamBin, ReadsTheHandWrittenVersion8File) {
  ParamFile file;
  ASSERT_EQ(Read(file, kSmallV8), 0);
  ParamEntryPtr a = file >> "A";
  ASSERT_TRUE(a.GetClass());
  EXPECT_EQ(a.GetClass()->GetOffset(), 29);
  // A's range runs from 29 to its end offset 43, which makes 14 bytes: base and count 2, the value
  // x 8, the end offset 4.
  EXPECT_EQ(a.GetClass()->GetBodySize(), 14);
  EXPECT_EQ((a >> "x")->GetInt(), 1);
  EXPECT_TRUE((a >> "x")->IsIntValue());
}

TEST_F(ParamBin, FirstWordEightIsTheOldHeaderOfVersion8) {
  const Node tree = ReferenceTree();
  const std::string oldLayout = Encoder(8, true).Encode(tree);
  ASSERT_EQ(oldLayout.substr(4, 4), std::string("\x08\x00\x00\x00", 4));
  ParamFile a, b;
  // The offsets in this layout are four bytes lower, as they count from the start of a file whose
  // header is one word shorter. The trees must still come out equal.
  ASSERT_EQ(Read(a, oldLayout), 0);
  ASSERT_EQ(Read(b, Encoder(8).Encode(tree)), 0);
  ExpectSameClass(a, b, "");
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST_F(ParamBin, WritesVersion8ByteExact) {
  ParamFile file;
  ReadText(file, "class A { x = 1; };");
  EXPECT_EQ(Write(file), kSmallV8);
  // The writer and the test's encoder agree on the whole reference tree too.
  ParamFile ref;
  ReadText(ref, kReferenceText);
  // Equal bytes also require an empty enum table and the sub-class bodies in the order of their
  // entries.
  EXPECT_EQ(Write(ref), Encoder(8).Encode(ReferenceTree()));
}

TEST_F(ParamBin, WrittenTreeReadsBackEqualWithEnums) {
  ParamFile text;
  ReadText(text, kReferenceText);
  // The negative value shows that the sign survives the four bytes.
  static_cast<EnumEvaluator*>(text.GetEvaluator())->enums = {{"First", 1}, {"Second", -2}};
  const std::string bytes = Write(text);
  ParamFile bin;
  ASSERT_EQ(Read(bin, bytes), 0);
  ExpectSameClass(text, bin, "");
  const auto& enums = static_cast<EnumEvaluator*>(bin.GetEvaluator())->enums;
  ASSERT_EQ(enums.size(), 2u);
  EXPECT_EQ(enums[1], (std::pair<std::string, int32_t>("Second", -2)));
  // Written again, the read tree gives the same bytes.
  EXPECT_EQ(Write(bin), bytes);
}

TEST_F(ParamBin, SaveBinAndParseBinThroughFiles) {
  test_support::TempDir dir;
  const std::string path = (dir.Path() / "tree.bin").string();
  ParamFile text;
  ReadText(text, kReferenceText);
  ASSERT_TRUE(text.SaveBin(path.c_str()));
  ParamFile bin;
  ASSERT_EQ(bin.ParseBin(path.c_str()), 0);
  // ParseBin takes the path as the name of the file, where Read sets one of its own.
  EXPECT_STREQ(bin.GetName().CStr(), path.c_str());
  ExpectSameClass(text, bin, "");
  // A folder that does not exist makes the save answer false.
  EXPECT_FALSE(text.SaveBin((dir.Path() / "no" / "such" / "folder.bin").string().c_str()));
}

TEST_F(ParamBin, CompactIntegers) {
  const struct {
    uint32_t value;
    std::string bytes;
  } cases[] = {{0, std::string("\x00", 1)}, {127, "\x7F"}, {128, "\x80\x01"}, {300, "\xAC\x02"},
               {16384, "\x80\x80\x01"}, {0xFFFFFFFFu, "\xFF\xFF\xFF\xFF\x0F"}};
  for (const auto& c : cases) {
    QOStrStream out;
    SerializeBinStream save(&out);
    uint32_t v = c.value;
    TransferCompactInteger(save, v);
    EXPECT_EQ(std::string(out.str(), out.pcount()), c.bytes) << c.value;
    QIStrStream in(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    SerializeBinStream load(&in);
    // Starts with a value that is in none of the cases, so a load that leaves it untouched is
    // noticed.
    uint32_t back = 12345;
    TransferCompactInteger(load, back);
    EXPECT_EQ(back, c.value);
  }
  // Cut off after one group: the groups read so far.
  QIStrStream in("\x85", 1);
  // 0x85 is the group 5 with the mark that another follows, but the data ends here. The value
  // stays at 5.
  SerializeBinStream load(&in);
  uint32_t v = 0;
  TransferCompactInteger(load, v);
  EXPECT_EQ(v, 5u);
}

// ---------------------------------------------------------------------------------------------
// Format rules

TEST_F(ParamBin, RejectsOtherVersions) {
  // 5 and 6 lie between versions that are read, so the reader cannot get by with a test for a
  // range from 2 to 8.
  for (int version : {1, 5, 6, 9}) {
    for (bool oldHeader : {false, true}) {
      // The recorder is shared by all rounds, and the count of warnings below holds for a single
      // one.
      log_.Clear();
      Encoder e(version, oldHeader);
      e.Raw(std::string("\x00\x72\x61\x50", 4));
      if (!oldHeader) e.I32(0);
      e.I32(version);
      // Enough bytes follow for the refusal to come from the version and not from a file that ends
      // too early.
      e.Raw(std::string(32, '\0'));
      ParamFile file;
      EXPECT_EQ(Read(file, e.Out()), 3) << version;
      const std::string expected = "Bad version " + std::to_string(version) + " in ParamFile No source";
      ASSERT_EQ(log_.Warnings().size(), 1u);
      EXPECT_EQ(log_.Warnings()[0], expected);
      EXPECT_EQ(file.GetEntryCount(), 0);
    }
  }
}

TEST_F(ParamBin, WrongMagicIsNotBinarized) {
  ParamFile file;
  EXPECT_EQ(Read(file, "class A {};"), 1);
  // Empty data has no magic either, so it answers 1 and not the 4 of a broken structure.
  EXPECT_EQ(Read(file, ""), 1);
}

TEST_F(ParamBin, Version2AppendsAStringAtTheTableSize) {
  // Root name "" (index 0), class "A" (1) holding "x" (2), then "y" at index 3 with three
  // strings in the table, then "x" again by reference.
  Encoder e(2);
  // The version follows the magic directly, which is the old header.
  e.Raw(std::string("\x00\x72\x61\x50\x02\x00\x00\x00", 8));
  e.I32(0), e.Plain("");           // root name, new string 0
  e.Plain("");                     // base
  e.I32(3);                        // 3 entries
  e.Byte(0);                       // class
  e.I32(1), e.Plain("A"), e.Plain(""), e.I32(1);
  e.Byte(1), e.Byte(2), e.I32(2), e.Plain("x"), e.I32(10);
  // The table holds "", "A" and "x" by now, so index 3 equals its size and announces a new string
  // whose text follows.
  e.Byte(1), e.Byte(2), e.I32(3), e.Plain("y"), e.I32(20);
  // Both indices are below the table size, so no text follows either of them.
  e.Byte(1), e.Byte(0), e.I32(2), e.I32(1);  // text value "x" = "A" (both by reference)
  e.I32(0);                        // no enums
  ParamFile file;
  ASSERT_EQ(Read(file, e.Out()), 0);
  EXPECT_EQ((file >> "A" >> "x")->GetInt(), 10);
  EXPECT_EQ((file >> "y")->GetInt(), 20);
  EXPECT_STREQ((file >> "x")->GetValueRaw().CStr(), "A");
}

// The version 7 table is complete and cannot grow while the body is read. With three strings the
// valid indices are 0 to 2, and index 3, which would append a string in version 2, is an error.
TEST_F(ParamBin, Version7StringIndexAtTheTableSizeIsAStructureError) {
  Encoder e(7);
  e.Raw(std::string("\x00\x72\x61\x50\x00\x00\x00\x00\x07\x00\x00\x00", 12));
  const size_t tableAt = e.Mark();
  e.I32(-1);
  const size_t enumAt = e.Mark();
  e.I32(-1);
  e.Compact(0);                     // base ""
  e.Compact(1);                     // 1 entry
  e.Byte(1), e.Byte(2), e.Compact(3), e.I32(5);  // name index 3 of 3
  // With no sub-classes the class ends right behind this field, which is four bytes further on.
  e.I32(e.Pos() + 4);               // end offset
  e.Patch(enumAt, e.Pos());
  e.I32(0);
  e.Patch(tableAt, e.Pos());
  e.I32(3), e.Plain(""), e.Plain("a"), e.Plain("b");
  ParamFile file;
  EXPECT_EQ(Read(file, e.Out()), 4);
  EXPECT_TRUE(log_.AnyContains("FileStructure error"));
}

TEST_F(ParamBin, UnknownEntryTypeIsReportedAndSkipped) {
  Encoder e(8);
  e.Raw(std::string("\x00\x72\x61\x50\x00\x00\x00\x00\x08\x00\x00\x00", 12));
  const size_t enumAt = e.Mark();
  e.I32(-1);
  e.Plain(""), e.Compact(2);
  e.Byte(7);                                   // unknown: nothing more belongs to it
  e.Byte(1), e.Byte(2), e.Plain("x"), e.I32(3);
  e.I32(e.Pos() + 4);
  e.Patch(enumAt, e.Pos());
  e.I32(0);
  ParamFile file;
  ASSERT_EQ(Read(file, e.Out()), 0);
  // The count in the file is 2, but the unknown entry leaves nothing in the tree.
  ASSERT_EQ(file.GetEntryCount(), 1);
  EXPECT_EQ((file >> "x")->GetInt(), 3);
  EXPECT_TRUE(log_.AnyContains("Unknown entry type 7 in test.bin/"));
}

TEST_F(ParamBin, UnknownValueAndItemTypesReadAsTexts) {
  Encoder e(8);
  e.Raw(std::string("\x00\x72\x61\x50\x00\x00\x00\x00\x08\x00\x00\x00", 12));
  const size_t enumAt = e.Mark();
  e.I32(-1);
  e.Plain(""), e.Compact(2);
  // Type 9 is followed by a name and a text, the layout of a text value. The reader falls back to
  // that layout, so it stays in step with the entries after it.
  e.Byte(1), e.Byte(9), e.Plain("v"), e.Plain("nine");
  e.Byte(2), e.Plain("arr"), e.Compact(1), e.Byte(6), e.Plain("six");
  e.I32(e.Pos() + 4);
  e.Patch(enumAt, e.Pos());
  e.I32(0);
  ParamFile file;
  ASSERT_EQ(Read(file, e.Out()), 0);
  EXPECT_STREQ((file >> "v")->GetValueRaw().CStr(), "nine");
  EXPECT_STREQ((file >> "arr")->operator[](0).GetValueRaw().CStr(), "six");
  EXPECT_TRUE(log_.AnyContains("Unknown value type 9"));
  EXPECT_TRUE(log_.AnyContains("Unknown array value type 6"));
}

TEST_F(ParamBin, BaseIsNotALaterSibling) {
  // class B { r = 1; }; class X { class A : B {}; class B { s = 2; }; };
  const Node tree = Class("", "",
                          {Class("B", "", {Value("r", IntItem(1))}),
                           Class("X", "", {Class("A", "B", {}), Class("B", "", {Value("s", IntItem(2))})})});
  // In versions 2 and 4 the inner B is not read yet when A's base is looked up. In 7 and 8 it
  // already stands among the entries of X and has to be passed over on purpose. The outcome must
  // be the same.
  for (int version : {2, 4, 7, 8}) {
    ParamFile file;
    ASSERT_EQ(Read(file, Encoder(version).Encode(tree)), 0) << version;
    ParamEntryPtr a = file >> "X" >> "A";
    ASSERT_TRUE(a.GetClass());
    ASSERT_NE(a.GetClass()->GetBase(), nullptr);
    EXPECT_STREQ(a.GetClass()->GetBase()->GetContext().CStr(), "test.bin/B/") << version;
    EXPECT_EQ((a >> "r")->GetInt(), 1);
  }
  // An earlier sibling is taken.
  const Node earlier = Class("", "", {Class("B", "", {}), Class("A", "B", {})});
  ParamFile file;
  ASSERT_EQ(Read(file, Encoder(8).Encode(earlier)), 0);
  // The very same object is expected here, as both lookups go into one tree.
  EXPECT_EQ((file >> "A").GetClass()->GetBase(), (file >> "B").GetClass());
}

TEST_F(ParamBin, MissingBaseIsReported) {
  ParamFile file;
  // A base that cannot be found does not fail the read: the answer is 0, and the class stays in
  // the tree without a base.
  ASSERT_EQ(Read(file, Encoder(8).Encode(Class("", "", {Class("A", "Nowhere", {})}))), 0);
  EXPECT_EQ((file >> "A").GetClass()->GetBase(), nullptr);
  ASSERT_EQ(log_.Reports().size(), 1u);
  EXPECT_EQ(log_.Reports()[0], "Cannot find base Nowhere for test.bin/A/");
}

// A base looked up outside the parent goes through the grandparent's entries. Old files hold
// every body in place, so a grandparent's later entries are not read yet when the base is
// resolved; from version 7 on the bodies follow the entries, and a later value of the base's
// name hides the class further out. Written again as version 8, such a tree settles at once.
TEST_F(ParamBin, GrandparentEntriesReadBeforeTheBodyHideOuterBases) {
  const Node tree = Class("", "", {Class("B", "", {}),
                                   Class("C", "", {Class("H", "", {Class("I", "B", {})}), Value("B", TextItem("v"))})});
  ParamFile old;
  ASSERT_EQ(Read(old, Encoder(4).Encode(tree)), 0);
  EXPECT_EQ((old >> "C" >> "H" >> "I").GetClass()->GetBase(), (old >> "B").GetClass());
  EXPECT_TRUE(log_.Reports().empty());

  ParamFile current;
  ASSERT_EQ(Read(current, Encoder(8).Encode(tree)), 0);
  EXPECT_EQ((current >> "C" >> "H" >> "I").GetClass()->GetBase(), nullptr);
  ASSERT_EQ(log_.Reports().size(), 1u);
  EXPECT_EQ(log_.Reports()[0], "Cannot find base B for test.bin/C/H/I/");

  ParamFile rewritten;
  ASSERT_EQ(Read(rewritten, Write(old)), 0);
  EXPECT_EQ(Write(rewritten), Write(current));
}

// Base resolution in a root large enough to be indexed while it is read: whatever shortcut
// the reader takes, the base is the first entry of the base's name when that comes before the
// first entry of the class's own name, and nothing otherwise. Names recur in other letter
// cases, values share names with classes, and bases name earlier, later and just-previous
// siblings, the class itself and names that do not occur.
TEST_F(ParamBin, BasesInALargeRootFollowTheFirstEntryRule) {
  const char* const stems[] = {"alpha", "beta", "gamma", "delta", "omega", "sigma", "kappa", "theta",
                               "zeta", "iota", "lambda", "rho", "tau", "phi", "chi", "psi"};
  // A fixed seed gives the same trees in each run, so a failure can be repeated. The remainder in
  // pick keeps that true with any standard library, which the standard's distributions do not
  // promise.
  std::mt19937 random(20261216);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto recase = [&](std::string s) {
    for (char& c : s) {
      if (pick(3) == 0) c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
  };
  const auto sameNoCase = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             // tolower is defined only for values of unsigned char and EOF, hence the casts.
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  for (int version : {7, 8}) {
    for (int round = 0; round < 4; round++) {
      Node root = Class("", "", {});
      std::string previous;
      // There are 16 * 12 = 192 stems for 300 entries, so names are bound to recur, which is what
      // sets the first entry of a name apart from the later ones.
      for (int p = 0; p < 300; p++) {
        const std::string stem = stems[pick(16)] + std::to_string(pick(12));
        const std::string name = recase(stem);
        if (pick(8) == 0) {
          // A value does not change previous, so that still names the last class and not merely
          // the last entry.
          root.entries.push_back(Value(name, IntItem(p)));
          continue;
        }
        std::string base;
        // One draw in six gives no base, one the previous class, one the class's own name and one
        // a name that does not occur; the other two pick a stem at random, which may come earlier,
        // later or not at all.
        switch (pick(6)) {
          case 0: break;
          case 1: base = recase(previous); break;
          case 2: base = recase(name); break;
          case 3: base = "Missing" + std::to_string(p); break;
          default: base = recase(stems[pick(16)] + std::to_string(pick(12))); break;
        }
        root.entries.push_back(Class(name, base, {Value("p", IntItem(p))}));
        previous = name;
      }
      log_.Clear();
      ParamFile file;
      ASSERT_EQ(Read(file, Encoder(version).Encode(root)), 0);
      // Entries with the same name are kept and not merged, so position p in the file is position
      // p in the description. The loop below relies on it.
      ASSERT_EQ(file.GetEntryCount(), static_cast<int>(root.entries.size()));
      // A plain scan from the front is the rule in its simplest form and shares nothing with the
      // lookup under test.
      const auto firstOf = [&](const std::string& name) {
        for (size_t q = 0; q < root.entries.size(); q++) {
          if (sameNoCase(root.entries[q].name, name)) return static_cast<int>(q);
        }
        return -1;
      };
      size_t missing = 0;
      for (size_t p = 0; p < root.entries.size(); p++) {
        const Node& node = root.entries[p];
        if (node.kind != Node::kClass) continue;
        const int i = node.base.empty() ? -1 : firstOf(node.base);
        const int j = firstOf(node.name);
        // i is the first entry of the base's name and j the first of the class's own name. If x
        // stands at 0 and again at 9 with base y, and y is at 5, then i = 5 and j = 0: the second
        // x gets no base, although y comes before it.
        const ParamClass* expected =
            i >= 0 && i < j ? file.GetEntry(i).GetPointer()->GetClassInterface() : nullptr;
        // Each class that names a base and ends up without one must cause exactly one report; the
        // total is compared after the loop.
        if (!node.base.empty() && !expected) missing++;
        const ParamClass* cls = file.GetEntry(static_cast<int>(p)).GetClass();
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->GetBase(), expected)
            << "version " << version << " round " << round << ": " << node.name << " : " << node.base << " at " << p;
      }
      EXPECT_EQ(log_.Reports().size(), missing) << "version " << version << " round " << round;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Damaged and hostile files

TEST_F(ParamBin, EveryTruncationIsRefused) {
  // The versions cover strings stored on first use, strings in a table and strings in place, so a
  // cut falls into each of these forms.
  const std::string files[] = {kSmallV8, Encoder(2).Encode(ReferenceTree()), Encoder(7).Encode(ReferenceTree()),
                               Encoder(8).Encode(ReferenceTree())};
  for (const std::string& bytes : files) {
    // n stops one short of the full size, as the whole file is valid. The last cut of kSmallV8
    // loses a single byte of the enum count and must still be refused.
    for (size_t n = 0; n < bytes.size(); n++) {
      // A copy of exactly n bytes, so that ASan sees every read past it.
      std::vector<char> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      QIStrStream in(cut.data(), static_cast<uint32_t>(n));
      ParamFile file;
      file.SetName("cut.bin");
      EXPECT_NE(file.ParseBinStream(in), 0) << "cut at " << n << " of " << bytes.size();
      // A failed read must leave no part of the tree behind, but the name set before it stays.
      EXPECT_EQ(file.GetEntryCount(), 0);
      EXPECT_STREQ(file.GetName().CStr(), "cut.bin");
    }
  }
}

TEST_F(ParamBin, OffsetsOutsideTheirClassAreStructureErrors) {
  struct Case {
    // Position of a four-byte offset in kSmallV8: 12 is the enum table, 21 the body of A, 25 the
    // end of the root and 39 the end of A.
    size_t at;
    int32_t value;
  } cases[] = {
      {21, 1000},    // A's body past the end of the file
      {21, 10},      // A's body inside the header
      {25, 28},      // root end offset before the position
      {25, 1000},    // root end offset past the file
      {39, 50},      // A's end offset past its range
      {12, 1000},    // enum table past the end
  };
  for (const Case& c : cases) {
    std::string bytes = kSmallV8;
    const uint32_t u = static_cast<uint32_t>(c.value);
    for (int k = 0; k < 4; k++) bytes[c.at + k] = static_cast<char>((u >> (8 * k)) & 0xFF);
    ParamFile file;
    // The rest of the file is intact, so the answer 4 comes from this one offset.
    EXPECT_EQ(Read(file, bytes), 4) << c.at << "=" << c.value;
    EXPECT_EQ(file.GetEntryCount(), 0);
  }
}

TEST_F(ParamBin, OverlappingBodiesAreRefused) {
  // Two sub-classes whose bodies claim the same bytes: the second offset lies before the first.
  Encoder e(8);
  e.Raw(std::string("\x00\x72\x61\x50\x00\x00\x00\x00\x08\x00\x00\x00", 12));
  const size_t enumAt = e.Mark();
  e.I32(-1);
  e.Plain(""), e.Compact(2);
  e.Byte(0), e.Plain("A");
  const size_t aAt = e.Mark();
  e.I32(-1);
  e.Byte(0), e.Plain("B");
  const size_t bAt = e.Mark();
  e.I32(-1);
  const size_t endAt = e.Mark();
  e.I32(-1);
  const int32_t body = e.Pos();
  // The only body in the file, six bytes long: an empty base, a count of 0 and an end offset that
  // points right behind itself.
  e.Plain(""), e.Compact(0), e.I32(body + 6);
  // A gets the end of that body and B its start, so the offsets fall instead of rise in the order
  // of the entries.
  e.Patch(aAt, body + 6);
  e.Patch(bAt, body);
  e.Patch(endAt, body + 6);
  e.Patch(enumAt, e.Pos());
  e.I32(0);
  ParamFile file;
  EXPECT_EQ(Read(file, e.Out()), 4);
}

TEST_F(ParamBin, HugeCountsAreRefusedBeforeAllocating) {
  for (int version : {2, 8}) {
    Encoder e(version);
    e.Raw(std::string("\x00\x72\x61\x50\x00\x00\x00\x00", 8));
    e.I32(version);
    if (version == 8) e.I32(40);
    // Version 2 has a root name, written as index 0 and its text; version 8 has an enum offset in
    // the header instead.
    if (version == 2) e.I32(0), e.Plain("");
    e.Plain("");
    // 2147483632 entries are claimed while 16 bytes follow. The log line checked below shows that
    // the count was measured against the data left.
    e.Count(0x7FFFFFF0u);
    e.Raw(std::string(16, '\x01'));
    ParamFile file;
    EXPECT_EQ(Read(file, e.Out()), 4) << version;
    EXPECT_TRUE(log_.AnyContains("exceeds the data left"));
  }
  // An array count.
  Encoder a(8);
  a.Raw(std::string("\x00\x72\x61\x50\x00\x00\x00\x00\x08\x00\x00\x00\x20\x00\x00\x00", 16));
  // The same check has to hold inside an entry: 268435455 items are announced with 16 bytes behind
  // them.
  a.Plain(""), a.Compact(1), a.Byte(2), a.Plain("arr"), a.Compact(0x0FFFFFFF);
  a.Raw(std::string(16, '\x00'));
  ParamFile file;
  EXPECT_EQ(Read(file, a.Out()), 4);
}

TEST_F(ParamBin, DeepNestingIsRefused) {
  // 300 classes nested inline (version 4), and 300 nested lists.
  Node deep = Class("C", "", {});
  // Wraps the class found so far into another, so the innermost one ends up 301 levels below the
  // root. In version 4 these bodies lie inside each other.
  for (int i = 0; i < 300; i++) deep = Class("C", "", {deep});
  ParamFile file;
  EXPECT_EQ(Read(file, Encoder(4).Encode(Class("", "", {deep}))), 4);
  EXPECT_TRUE(log_.AnyContains("nested deeper than 256"));

  Item list = ListItem({});
  for (int i = 0; i < 300; i++) list = ListItem({list});
  // Without this the message of the first read would satisfy the check for the lists.
  log_.Clear();
  EXPECT_EQ(Read(file, Encoder(8).Encode(Class("", "", {Array("a", {list})}))), 4);
  EXPECT_TRUE(log_.AnyContains("nested deeper than 256"));

  // Nesting well inside the limit reads.
  Node fine = Class("C", "", {});
  for (int i = 0; i < 100; i++) fine = Class("C", "", {fine});
  // The same ParamFile has refused two files before, and it must still be able to read a good one.
  EXPECT_EQ(Read(file, Encoder(8).Encode(Class("", "", {fine}))), 0);
}

// ---------------------------------------------------------------------------------------------
// File-level entry points

TEST_F(ParamBin, ParseBinOrTxtFallsBackToTextOnlyWhenNotBinarized) {
  test_support::TempDir dir;
  const std::string textPath = dir.WriteFile("tree.cpp", kReferenceText).string();
  ParamFile text;
  ASSERT_TRUE(text.ParseBinOrTxt(textPath.c_str()));
  ParamFile ref;
  ReadText(ref, kReferenceText);
  ExpectSameClass(ref, text, "");

  Encoder e(5);
  e.Raw(std::string("\x00\x72\x61\x50\x05\x00\x00\x00", 8));
  const std::string v5Path = dir.WriteFile("old.bin", e.Out() + "class A {};").string();
  ParamFile old;
  // The magic is right, so this is a binarized file with a version that is not supported, and the
  // whole read fails. The text behind the header would parse as configuration if a fallback were
  // tried.
  EXPECT_FALSE(old.ParseBinOrTxt(v5Path.c_str()));
  EXPECT_EQ(old.GetEntryCount(), 0);
  EXPECT_TRUE(log_.Errors().empty());  // no text parse was tried
  EXPECT_TRUE(log_.AnyContains("Bad version 5 in ParamFile"));
}

TEST_F(ParamBin, ParseBinOfAMissingFileAnswers5) {
  test_support::TempDir dir;
  ParamFile file;
  const std::string path = (dir.Path() / "absent.bin").string();
  EXPECT_EQ(file.ParseBin(path.c_str()), 5);
  // The name is taken over even though nothing was read.
  EXPECT_STREQ(file.GetName().CStr(), path.c_str());
  // Neither form can be read, so the combined entry point answers false, whereas Parse alone
  // accepts a missing file, as the next test shows.
  EXPECT_FALSE(file.ParseBinOrTxt(path.c_str()));
}

TEST_F(ParamBin, TextReadOfAMissingFileIsEmptyWithoutPreprocessorErrors) {
  // With the real preprocessor installed a missing top file would be a fatal missing include;
  // the reads must ask the bank layer first.
  CPreprocessorFunctions preprocessor;
  PreprocessorFunctions* previous = SetPreprocessorFunctions(&preprocessor);
  test_support::TempDir dir;
  const std::string path = (dir.Path() / "absent.cpp").string();
  ParamFile file;
  // A missing text file is not an error but an empty configuration: the answer is 0 where ParseBin
  // gives 5.
  EXPECT_EQ(file.Parse(path.c_str()), 0);
  EXPECT_EQ(file.GetEntryCount(), 0);
  EXPECT_STREQ(file.GetName().CStr(), path.c_str());
  EXPECT_EQ(file.ParseLines(path.c_str()), 0);
  EXPECT_EQ(file.GetEntryCount(), 0);
  EXPECT_TRUE(log_.Errors().empty());
  EXPECT_TRUE(log_.Warnings().empty());
  // A file that exists still goes through the preprocessor.
  const std::string present = dir.WriteFile("present.cpp", "#define V 3\nx = V;\n").string();
  EXPECT_EQ(file.Parse(present.c_str()), 0);
  // The 3 can only come from the macro, which proves that the preprocessor ran.
  EXPECT_EQ((file >> "x")->GetInt(), 3);
  // Has to happen before the local preprocessor is destroyed. The checks above are EXPECTs, so a
  // failed one does not skip this line.
  SetPreprocessorFunctions(previous);
}

TEST_F(ParamBin, SaveParamFileWritesBackUnderTheReadNameWithCrLf) {
  test_support::TempDir dir;
  const std::string path = dir.WriteFile("user.cfg", "version = 2;\nkeep = 5;\n").string();
  ParamFile file;
  ASSERT_EQ(file.Parse(path.c_str()), 0);
  (file >> "keep")->SetValue(8);
  // Takes no path: the file goes back under the name that Parse gave it.
  EXPECT_EQ(SaveParamFile(file), 0);
  // The tree is written afresh, so the blanks around the equals sign are gone and the line ends
  // have changed.
  EXPECT_EQ(dir.ReadFile("user.cfg"), "version=2;\r\nkeep=8;\r\n");
}

TEST_F(ParamBin, ReadsBothFormsFromABank) {
  test_support::TempDir dir;
  dir.WriteFile("src/tree.cpp", kReferenceText);
  dir.WriteFile("src/tree.bin", Encoder(7).Encode(ReferenceTree()));
  const std::string bankPath = dir.Str() + "/cfg";
  // The writer takes the file name with its extension; Open below gets the same path without it.
  ASSERT_EQ(WriteBank((bankPath + ".tbo").c_str(), (dir.Path() / "src").string().c_str()), LSError(0));
  Ref<QFBank> bank = new QFBank();
  ASSERT_TRUE(bank->Open(bankPath.c_str()));

  ParamFile ref;
  ReadText(ref, kReferenceText);
  ParamFile fromBin, fromText;
  ASSERT_TRUE(fromBin.ParseBinOrTxtFromBank(*bank, "tree.bin"));
  ASSERT_TRUE(fromText.ParseBinOrTxtFromBank(*bank, "tree.cpp"));
  ExpectSameClass(ref, fromBin, "");
  ExpectSameClass(ref, fromText, "");
  EXPECT_STREQ(fromBin.GetSource()->GetDebugName().CStr(), "(no unload)");
  // A file missing from a bank answers 6, unlike the 5 for a missing file on disk.
  EXPECT_EQ(fromBin.ParseBinFromBank(*bank, "absent.bin"), 6);
}

TEST_F(ParamBin, StreamableSourceGetsPlaceholders) {
  // A source that may unload, read with streaming on: sub-classes of the root stay unread
  // until looked up, and are then read from their offset alone.
  class Unloadable : public ParamClassOwner {
  public:
    explicit Unloadable(const std::string& bytes) : bytes_(bytes) {}
    RStringCT GetDebugName() const override { return RStringCT("mem"); }
    // This answer, together with the version passed to SetStreamInfo, is what sets the source
    // apart: the reader may leave the bodies of sub-classes for Load.
    bool CanUnload() const override { return true; }
    void SetStreamInfo(const ParamFileContext& context) override { seenVersion = context.version; }
    // Reads one class from the stored bytes with a stream of its own. The header is not read
    // again, so the version has to be put into the context by hand, and the stream must stand at
    // the class's offset before SerializeBin runs.
    void Load(ParamClass& cls) override {
      // Noted before the body is read, as the test wants the range the placeholder was given.
      loads.emplace_back(cls.GetOffset(), cls.GetBodySize());
      QIStrStream in(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
      SerializeBinStream stream(&in);
      ParamFileContext context;
      context.version = 8;
      // The stream is given the address of the local context, so the context must live as long as
      // the stream; both end with this call.
      stream.SetContext(&context);
      stream.SeekG(cls.GetOffset());
      cls.SerializeBin(stream);
      error = stream.GetError();
    }
    int seenVersion = -1;
    std::vector<std::pair<int, int>> loads;
    LSError error = LSOK;

  private:
    // A copy of its own, as loads happen long after the first stream was read.
    std::string bytes_;
  };
  Ref<Unloadable> source = new Unloadable(kSmallV8);
  ParamFile file;
  file.SetName("test.bin");
  QIStrStream in(kSmallV8.data(), static_cast<uint32_t>(kSmallV8.size()));
  SerializeBinStream stream(&in);
  ParamFileContext context;
  // Called directly instead of through ParseBinStream, which leaves the position at the end of the
  // root body open to the check below.
  file.SerializeBin(stream, source, context);
  ASSERT_EQ(stream.GetError(), LSOK);
  EXPECT_EQ(source->seenVersion, 8);
  // The bytes of A, from 29 to 43, were passed over by way of the root's end offset.
  EXPECT_EQ(in.Tell(), 43);  // at the enum table
  ASSERT_EQ(file.GetEntryCount(), 1);
  EXPECT_TRUE(source->loads.empty());
  ParamEntryPtr x = file >> "A" >> "x";
  // Looking up x inside A is what needs the body, and a single load must suffice.
  ASSERT_EQ(source->loads.size(), 1u);
  // The same numbers as in a full read: the body starts at 29 and has 14 bytes.
  EXPECT_EQ(source->loads[0], (std::pair<int, int>(29, 14)));
  EXPECT_EQ(source->error, LSOK);
  EXPECT_EQ(x->GetInt(), 1);
}

}  // namespace

// Names, texts and numbers read through windows of every small size (each straddling window
// ends somewhere) give the same tree as one window over the whole data.
TEST_F(ParamBin, ReadsTheSameTreeThroughAnyWindowSize) {
  ParamFile source;
  ReadText(source,
           "a = 1; longerName = \"a text of some length\"; f = 2.5;\n"
           "class Base { x[] = {\"one\", \"three\", 4, 5.5, {\"n\", 6}}; s = \"\"; };\n"
           "class Derived : Base { yy = \"0123456789abcdef\"; class Inner { q = -7; }; };\n"
           "class Third : Derived { z[] = {}; delete Inner; class Later; };\n");
  const std::string bytes = Write(source);
  ParamFile whole;
  ASSERT_EQ(Read(whole, bytes), 0);
  const std::string expected = config_test::SaveText(whole);
  // Makes sure the expected text has real content; otherwise two empty results would compare as
  // equal.
  ASSERT_NE(expected.find("0123456789abcdef"), std::string::npos);
  // The longest text has 21 characters and its closing zero, 22 bytes in all. The small windows
  // split it several times, and the largest can hold it whole.
  for (uint32_t step = 1; step <= 24; step++) {
    SmallWindowStream in(bytes, step);
    ParamFile file;
    file.SetName("test.bin");
    ASSERT_EQ(file.ParseBinStream(in), 0) << step;
    // The saved text stands for the tree here: one comparison covers names, values, arrays and
    // nesting.
    EXPECT_EQ(config_test::SaveText(file), expected) << step;
  }
}
