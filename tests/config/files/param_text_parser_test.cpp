/*
 * Checks the text form of the config tree from both sides: texts go through ParseText into a
 * ParamFile whose entries are then read back, and trees built in code or by parsing go out through
 * SaveText or SaveBinStream. The tests expect 0 from a parse that went through and 3 from one
 * stopped by a syntax error; tests that look at messages create a RecordingFrameFunctions before
 * the parse to catch them. Generated cases use fixed seeds, so a failure can be repeated, and take
 * their expected results from strtof or a plain model, not from the parser. The last tests read
 * real files from a temporary directory.
 */
#include "config/files/param_text_parser.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "../config_test_support.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "support/temp_dir.hpp"

using config_test::ParseText;
using config_test::SaveText;
using test_support::RecordingFrameFunctions;

namespace {
// Binary mode keeps the line ends as stored, which matters because the writer's output is compared
// byte for byte, "\r\n" included. A file that cannot be opened gives an empty string, not an
// error.
std::string ReadGolden(const std::string& name) {
  std::ifstream in(std::string(CONFIG_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

// Input without a single member is a valid file: the result is 0, not the 3 of a syntax error.
TEST(ParamTextParser, WhitespaceOnlyIsAnEmptyFile) {
  ParamFile f;
  EXPECT_EQ(ParseText(f, " \n\t \r\n"), 0);
  EXPECT_EQ(f.GetEntryCount(), 0);
}

TEST(ParamTextParser, ValueKindsFollowTheNumberForms) {
  RecordingFrameFunctions rec;
  ParamFile f;
  // Quotes decide the kind before the digits do: 12 is an integer, "12" a text. In s, a doubled
  // quote inside the quotes stands for one quote, and the \n between two quoted pieces joins them
  // with a line end, so the value is say "hi", a line end, then next.
  ASSERT_EQ(ParseText(f, "i=12; f=1.5e3; h=0x10; q=\"12\"; t=abc; e=@\"a+b\"; s=\"say \"\"hi\"\"\" \\n \"next\";"), 0);
  EXPECT_TRUE((f >> "i")->IsIntValue());
  EXPECT_EQ((f >> "i")->GetInt(), 12);
  EXPECT_TRUE((f >> "f")->IsFloatValue());
  EXPECT_EQ((f >> "h")->GetInt(), 16);
  EXPECT_TRUE((f >> "h")->IsIntValue());
  EXPECT_TRUE((f >> "q")->IsTextValue());
  EXPECT_TRUE((f >> "t")->IsTextValue());
  EXPECT_TRUE((f >> "e")->IsExpression());
  EXPECT_STREQ((f >> "e")->GetValueRaw().CStr(), "a+b");
  EXPECT_STREQ((f >> "s")->GetValueRaw().CStr(), "say \"hi\"\nnext");
  EXPECT_TRUE(rec.Errors().empty());
}

// Decimal fractions of every length, with and without an exponent, read to exactly the float
// the C library's strtof gives (the same bits, the sign of zero included), as values and as
// array items, whether or not they are short enough for the quick conversion.
TEST(ParamTextParser, DecimalFractionsReadAsTheLibraryConvertsThem) {
  // The fixed texts sit at the edges of a float: 16777216 is 2^24, the last point up to which a
  // float holds every integer, so 16777217.0 lies halfway between two floats and must round to the
  // even one, 16777216. Others have no digit before or after the point, leading zeros, a signed
  // zero or an exponent with a leading zero.
  std::vector<std::string> texts = {"0.25", "-0.0", "+.5", "5.", ".5", "-12.5", "16777216.5", "16777217.0",
                                    "1677721.7", "0.0000000001", "0.00000000001", "1.23456789012",
                                    "3.4028235", "0.1", "0.3", "9999999.9", "0.", "-.0", "00000000000001.5",
                                    "5e-3", "1E10", "16777216e10", "16777217e10", "1e-10", "1e-11", "3.5e+2",
                                    "-0e5", "7e0", "1.e5", ".5e1", "9e-05", "12345678e-3", "3e38", "0.001e10",
                                    "2.5e-9", "1e010", "4E+00"};
  // A small generator with a fixed start gives the same texts in every run. The unsigned product
  // wraps modulo 2^32 by definition, and the shift drops the low 8 bits, which repeat with short
  // periods in a generator of this form.
  uint32_t x = 20261215;
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
  };
  for (int i = 0; i < 3000; i++) {
    // 1 to 12 digits with the point anywhere among them, and an optional sign.
    const int digits = 1 + static_cast<int>(next() % 12);
    // The point may stand at digits + 1 places. With 3 digits, 0 gives ".123" and 1 gives "1.23";
    // 3 is not reached inside the loop, so the point is added after it, as in "123.".
    const int point = static_cast<int>(next() % static_cast<uint32_t>(digits + 1));
    std::string t = next() % 3 == 0 ? "-" : "";
    for (int d = 0; d < digits; d++) {
      if (d == point) t += '.';
      t += static_cast<char>('0' + next() % 10);
    }
    if (point == digits) t += '.';
    // Half of them with an exponent, mostly within the quick conversion's powers.
    if (next() % 2 == 0) {
      t += next() % 4 == 0 ? "E" : "e";
      const uint32_t sign = next() % 3;
      if (sign == 1) t += '-';
      if (sign == 2) t += '+';
      // Exponents run from 0 to 13, and a third of them carry an explicit '+', which must read
      // like no sign at all.
      t += std::to_string(next() % 14);
    }
    texts.push_back(t);
  }
  std::string text;
  for (size_t i = 0; i < texts.size(); i++) {
    // Each text is read twice, as the value v0, v1 and so on and as the one item of the array a0,
    // a1 and so on, since a value ends at ';' and an item at '}'.
    text += "v" + std::to_string(i) + " = " + texts[i] + ";\n";
    text += "a" + std::to_string(i) + "[] = {" + texts[i] + "};\n";
  }
  ParamFile f;
  ASSERT_EQ(ParseText(f, text), 0);
  for (size_t i = 0; i < texts.size(); i++) {
    const float expected = std::strtof(texts[i].c_str(), nullptr);
    ParamEntryPtr value = f >> ("v" + std::to_string(i)).c_str();
    ASSERT_TRUE(value->IsFloatValue()) << texts[i];
    const float got = value->GetFloat();
    // The bytes are compared because == takes -0.0 and 0.0 as equal and would let a lost sign
    // through.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof(float)), 0) << texts[i] << ": " << got << " vs " << expected;
    ParamEntryPtr array = f >> ("a" + std::to_string(i)).c_str();
    ASSERT_EQ(array->GetSize(), 1) << texts[i];
    ASSERT_TRUE((*array)[0].IsFloatValue()) << texts[i];
    const float item = (*array)[0].GetFloat();
    EXPECT_EQ(std::memcmp(&item, &expected, sizeof(float)), 0) << texts[i] << ": " << item << " vs " << expected;
  }
}

// Runs of whitespace, identifier characters, quoted texts and unquoted values of every length
// around the 16 bytes the scans pass at once, each with a byte that ends it at every position
// (a terminator, a line end, a byte from 0x80 up), read exactly as a byte-by-byte reading gives
// them: names whole, texts with their high bytes, unquoted values up to their terminator.
TEST(ParamTextParser, LongRunsOfEveryKindReadWhole) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  const std::string spaces = " \t\v\f\r\n";
  std::string text;
  std::vector<std::string> names, quoted, plain;
  // Lengths 1 to 40 cover runs shorter than one 16-byte step, runs of exactly one or two steps,
  // and runs that end partway through a third.
  for (int n = 1; n <= 40; n++) {
    // The leading 'n' keeps a name from starting with a digit. Name number n is n + 1 characters
    // long, so no two names are equal and none is dropped as a duplicate.
    std::string name = "n";
    for (int i = 0; i < n; i++) name += letters[static_cast<size_t>(n * 7 + i * 13) % letters.size()];
    std::string q;
    // Every fifth place holds the two bytes C3 A9, so for n = 4 the text is "abc", C3, A9 and then
    // the closing FF: six bytes, half of them from 0x80 up.
    for (int i = 0; i < n; i++) q += i % 5 == 3 ? std::string("\xC3\xA9") : std::string(1, letters[static_cast<size_t>(i) % 26]);
    // Odd lengths end in characters that would end an unquoted value or a class; inside quotes
    // they must be read as text.
    q += n % 2 ? " ,;}{" : "\xFF";
    std::string v = "w";
    // Blanks and a high byte stand inside the unquoted value, so neither may end it. The leading
    // 'w' makes it a text, not a number.
    for (int i = 0; i < n; i++) v += i % 7 == 6 ? ' ' : i % 11 == 10 ? '\xE9' : letters[static_cast<size_t>(i + n) % 26];
    // For n = 7 the last character added is a blank. The 'x' behind it keeps the expected text
    // from depending on how blanks before a terminator are read.
    if (v.back() == ' ') v += 'x';
    names.push_back(name);
    quoted.push_back(q);
    plain.push_back(v);
    std::string gap;
    for (int i = 0; i < n; i++) gap += spaces[static_cast<size_t>(i + n) % spaces.size()];
    // Odd lengths put '{' right behind the name, even ones put whitespace between them. The gap
    // contains line ends, so it stands behind separators and quoted texts but not directly behind
    // an unquoted value, which a line end would finish.
    text += "class " + name + (n % 2 ? "{" : gap + "{") + gap + "q" + gap + "=" + gap + "\"" + q + "\";" + gap + "v = " + v + ";" +
            gap + "a[] = {" + v + ", \"" + q + "\"," + gap + v + "};};" + gap;
  }
  RecordingFrameFunctions rec;
  ParamFile f;
  ASSERT_EQ(ParseText(f, text), 0) << (rec.Errors().empty() ? std::string() : rec.Errors()[0]);
  ASSERT_EQ(f.GetEntryCount(), 40);
  for (size_t i = 0; i < names.size(); i++) {
    ParamEntryPtr cls = f >> names[i].c_str();
    ASSERT_TRUE(cls->IsClass()) << names[i];
    EXPECT_STREQ((cls >> "q")->GetValueRaw().CStr(), quoted[i].c_str()) << names[i];
    EXPECT_STREQ((cls >> "v")->GetValueRaw().CStr(), plain[i].c_str()) << names[i];
    ParamEntryPtr a = cls >> "a";
    ASSERT_EQ(a->GetSize(), 3) << names[i];
    EXPECT_STREQ((*a)[0].GetValueRaw().CStr(), plain[i].c_str()) << names[i];
    EXPECT_STREQ((*a)[1].GetValueRaw().CStr(), quoted[i].c_str()) << names[i];
    EXPECT_STREQ((*a)[2].GetValueRaw().CStr(), plain[i].c_str()) << names[i];
  }
}

TEST(ParamTextParser, MissingSemicolonsWarnAndGoOn) {
  RecordingFrameFunctions rec;
  ParamFile f;
  // A line end finishes the value of x, and '}' finishes y, so both members are kept and the parse
  // goes on. The two messages are warnings: AnyContains finds them, while Errors() stays empty.
  ASSERT_EQ(ParseText(f, "x=5\nclass A { y=6}\n"), 0);
  EXPECT_EQ((f >> "x")->GetInt(), 5);
  EXPECT_EQ((f >> "A" >> "y")->GetInt(), 6);
  EXPECT_TRUE(rec.AnyContains("File test.cpp, line 1: 'test.cpp.x': Missing ';' at the end of line"));
  EXPECT_TRUE(rec.AnyContains("Missing ';' prior '}'"));
  EXPECT_TRUE(rec.Errors().empty());
}

// One broken text with a part of the first error message it must give.
struct SyntaxErrorCase {
  const char* text;
  const char* message;
};

class ParamTextParserErrors : public testing::TestWithParam<SyntaxErrorCase> {};

// Only the first error is matched, as it names the place where reading stopped. ASSERT_FALSE has
// to come before front(), which is undefined on an empty list. The message must also begin with
// the file or context, so that a user can find the place.
TEST_P(ParamTextParserErrors, ReportFatalErrorAndFail) {
  RecordingFrameFunctions rec;
  ParamFile f;
  EXPECT_EQ(ParseText(f, GetParam().text), 3);
  ASSERT_FALSE(rec.Errors().empty()) << GetParam().text;
  EXPECT_NE(rec.Errors().front().find(GetParam().message), std::string::npos) << rec.Errors().front();
  const std::string first = rec.Errors().front();
  EXPECT_TRUE(first.rfind("File test.cpp, line ", 0) == 0 || first.rfind("Config test.cpp:", 0) == 0) << first;
}

// Several cases turn on small differences. In "x [] = {1};" the blank makes x a plain value name,
// so '=' is expected where '[' stands. In "a[] = {1\n2};" the line end finishes item 1 but does
// not separate it from 2. In "class B : A {}; class A {};" the base comes too late, because bases
// are looked up while reading.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamTextParserErrors,
    testing::Values(SyntaxErrorCase{"class A { x = 1;\n", "test.cpp/A/: Missing '}'"},
                    SyntaxErrorCase{"x [] = {1};", "'test.cpp.x': '[' encountered instead of '='"},
                    SyntaxErrorCase{"a[] = {1, 2", "EOF encountered."},
                    SyntaxErrorCase{"a[] = 1;", "Config: '1' encountered instead of '{'"},
                    SyntaxErrorCase{"a[] = {1\n2};", "Config: '2' after 1"},
                    SyntaxErrorCase{"a[ = {1};", "Config: test.cpp.a: '=' encountered instead of ']'"},
                    SyntaxErrorCase{"class B : A {}; class A {};", "test.cpp/B/: Undefined base class 'A'"},
                    SyntaxErrorCase{"v = 1; class B : v {};", "'v' is not class"},
                    SyntaxErrorCase{"class A x", "'x' encountered instead of '{'"},
                    SyntaxErrorCase{"s = \"a\" \\t \"b\";", "Unsupported escape sequence \\t"},
                    SyntaxErrorCase{"delete A x", "'x' encountered instead of ';'"},
                    SyntaxErrorCase{"class A {}; } junk", "some input after EndOfFile."}));

namespace {
std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += text;
  return out;
}
}  // namespace

TEST(ParamTextParser, NestingStopsAtTheBinarizedLimit) {
  // The root is one level: 255 nested classes or lists fit, 256 do not. Far deeper input (which
  // once overflowed the stack) is refused the same way.
  struct Case {
    int depth;
    bool classes;
  };
  for (const Case c : {Case{255, true}, Case{256, true}, Case{2000, true}, Case{255, false}, Case{256, false},
                       Case{7000, false}}) {
    RecordingFrameFunctions rec;
    // For depth 2 the texts are "class C {class C {};};" and "a[]={{}};". Equal names are no
    // duplicates here, since each C lies inside the one before.
    const std::string text = c.classes ? Repeat("class C {", c.depth) + Repeat("};", c.depth)
                                       : "a[]=" + Repeat("{", c.depth) + Repeat("}", c.depth) + ";";
    ParamFile f;
    const int result = ParseText(f, "x=1;\n" + text);
    if (c.depth <= 255) {
      EXPECT_EQ(result, 0) << c.depth;
      EXPECT_TRUE(rec.Errors().empty()) << c.depth;
      // What the text parser accepts must also fit the binary form, so the deepest accepted tree
      // is written and read back; both limits have to change together.
      QOStrStream out;
      EXPECT_TRUE(f.SaveBinStream(out)) << c.depth;
      ParamFile back;
      QIStrStream in(out.str(), out.pcount());
      EXPECT_EQ(back.ParseBinStream(in), 0) << c.depth;
      continue;
    }
    EXPECT_EQ(result, 3) << c.depth;
    // Exactly one error: leaving hundreds of open levels must not report each of them again.
    ASSERT_EQ(rec.Errors().size(), 1u) << c.depth;
    EXPECT_EQ(rec.Errors()[0].rfind("File test.cpp, line 2: ", 0), 0u) << rec.Errors()[0];
    EXPECT_NE(rec.Errors()[0].find("Classes and arrays nested deeper than 256 levels"), std::string::npos)
        << rec.Errors()[0];
  }
}

TEST(ParamTextParser, BinarizedWriteRefusesTreesDeeperThanTheReaderTakes) {
  RecordingFrameFunctions rec;
  ParamFile f;
  f.SetName("deep");
  ParamClass* cls = &f;
  // Building in code does not pass the parser's limit, so the writer has to check by itself. The
  // 256 nested classes and the root make 257 levels, one too many.
  for (int i = 0; i < 256; i++) cls = cls->AddClass("C");
  QOStrStream out;
  EXPECT_FALSE(f.SaveBinStream(out));
  // The refusal must come before the first byte is written, so that no half-written tree is left
  // in the stream.
  EXPECT_EQ(out.pcount(), 0u);
  EXPECT_TRUE(rec.AnyContains("nested deeper than 256 levels, not written"));
}

TEST(ParamTextParser, DeclarationsDeletionsAndExecNameTheirFullContext) {
  RecordingFrameFunctions rec;
  ParamFile f;
  // A declaration and a deletion each leave an entry of their own in A, which is why FindOwnEntry
  // finds both and their contexts can be checked.
  ASSERT_EQ(ParseText(f, "class A { class X; delete Y; };"), 0);
  ParamClass* a = (f >> "A").GetClass();
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->FindOwnEntry("X")->GetContext().CStr(), "test.cpp/A/X/");
  EXPECT_STREQ(a->FindOwnEntry("Y")->GetContext().CStr(), "test.cpp/A/Y/");
  for (const auto& c : {std::pair<const char*, const char*>{"class A { __EXEC x); };", "test.cpp/A/: 'x' encountered instead of '('"},
                        {"class A { __EXEC (y", "test.cpp/A/: ' ' encountered instead of ')'"}}) {
    // The recorder is shared by both texts; without clearing it, Errors()[0] would still be the
    // message of the first.
    rec.Clear();
    EXPECT_EQ(ParseText(f, c.first), 3);
    ASSERT_FALSE(rec.Errors().empty()) << c.first;
    EXPECT_NE(rec.Errors()[0].find(c.second), std::string::npos) << rec.Errors()[0];
  }
}

TEST(ParamTextParser, DecibelsTooLargeForAFloatStayTexts) {
  ParamFile f;
  // A decibel value is read as 10^(x/20): db-20 gives 10^-1 = 0.1, while db1000 would give 10^50,
  // far above the largest float of about 3.4e38. Such a value stays a text and is saved in quotes,
  // so no "inf" gets into the file, from the array item either.
  ASSERT_EQ(ParseText(f, "a=db1000; b=db-20; c[]={db1000};"), 0);
  EXPECT_TRUE((f >> "a")->IsTextValue());
  EXPECT_TRUE((f >> "b")->IsFloatValue());
  EXPECT_FLOAT_EQ((f >> "b")->GetFloat(), 0.1f);
  const std::string saved = SaveText(f);
  EXPECT_EQ(saved.find("inf"), std::string::npos) << saved;
  EXPECT_NE(saved.find("a=\"db1000\";"), std::string::npos) << saved;
}

TEST(ParamTextParser, ErrorContextLineIsLogged) {
  RecordingFrameFunctions rec;
  ParamFile f;
  EXPECT_EQ(ParseText(f, "x [] = {1};\n"), 3);
  // The context begins where reading stopped, at '[', not at the start of the line.
  EXPECT_TRUE(rec.AnyContains("Error context [] = {1};"));
}

TEST(ParamTextParser, ArraysCountItemsBySeparators) {
  RecordingFrameFunctions rec;
  ParamFile f;
  // A comma at the very end opens no new item, so {1,2,} has 2, but two commas in a row enclose an
  // empty one, so {1,,2} has 3. A ';' separates like a comma and is reported.
  ASSERT_EQ(ParseText(f, "a[]={1,2,}; b[]={1,,2}; c[]={1;2}; d[]={}; e[]={{1,2},{3}}; g[]={\"x\", @\"y\", 1.5};"), 0);
  EXPECT_EQ((f >> "a")->GetSize(), 2);
  EXPECT_EQ((f >> "b")->GetSize(), 3);
  EXPECT_TRUE((*(f >> "b"))[1].GetValue().IsEmpty());
  EXPECT_EQ((f >> "c")->GetSize(), 2);
  EXPECT_TRUE(rec.AnyContains("Config: ';' used as a separator in the array"));
  EXPECT_EQ((f >> "d")->GetSize(), 0);
  const ParamEntry& e = *(f >> "e");
  ASSERT_EQ(e.GetSize(), 2);
  EXPECT_TRUE(e[0].IsArrayValue());
  EXPECT_EQ(e[0].GetItemCount(), 2);
  EXPECT_EQ(e[1][0].GetInt(), 3);
  const ParamEntry& g = *(f >> "g");
  EXPECT_TRUE(g[0].IsTextValue());
  EXPECT_TRUE(g[1].IsExpression());
  EXPECT_TRUE(g[2].IsFloatValue());
}

TEST(ParamTextParser, DuplicateMembersKeepTheFirstDefinition) {
  RecordingFrameFunctions rec;
  ParamFile f;
  // Three later members meet a taken name: the body of X, the deletion of X and the second y. Each
  // is recorded as an error, yet the parse returns 0 and goes on. The first form of X, a bare
  // declaration, stays, so X is not defined.
  EXPECT_EQ(ParseText(f, "class X; class X { a = 1; }; delete X; y = 1; y = 2;"), 0);
  EXPECT_FALSE((f >> "X")->IsDefined());
  EXPECT_EQ((f >> "y")->GetInt(), 1);
  EXPECT_EQ(rec.Errors().size(), 3u);
  EXPECT_TRUE(rec.AnyContains("test.cpp.X: Member already defined."));
}

TEST(ParamTextParser, MemberNamesAndDuplicatesMatchAPlainModel) {
  // Short names from letters in both cases, so that many fold together and many meet in any
  // small table, in classes of a few members and of hundreds (indexed while they are read),
  // some members classes themselves. The model: the first member of each name (without case)
  // stays, with the name as written and the buffer the string pool gives for it; every later
  // one is one error.
  RecordingFrameFunctions rec;
  // The generator is used directly with %, because its sequence is fixed by the C++ standard while
  // the results of the library's distributions are not.
  std::mt19937 random(20261216);
  const char kFirst[] = {'a', 'A', 'b', 'B', 'c', '_'};
  const char kNext[] = {'a', 'A', 'b', 'B', 'c', '_', '1', 'x'};
  // Names have 1 to 4 characters and do not start with a digit. Without case there are 4 first
  // characters and 6 following ones, so 4 * (1 + 6 + 36 + 216) = 1036 different names, few enough
  // for 400 draws to repeat many.
  auto randomName = [&] {
    std::string name(1, kFirst[random() % sizeof(kFirst)]);
    const int length = static_cast<int>(random() % 4);
    for (int i = 0; i < length; i++) name += kNext[random() % sizeof(kNext)];
    return name;
  };
  struct Kept {
    std::string name;
    int value;
    bool isClass;
  };
  std::vector<std::vector<Kept>> model;
  std::string text;
  size_t duplicates = 0;
  for (int k = 0; k < 12; k++) {
    text += "class K" + std::to_string(k) + " {\n";
    std::vector<Kept> kept;
    // Classes 0, 3, 6 and 9 get 400 members, the others 0 to 39, so an empty class can occur too.
    const int count = k % 3 == 0 ? 400 : static_cast<int>(random() % 40);
    for (int i = 0; i < count; i++) {
      const std::string name = randomName();
      const bool isClass = random() % 4 == 0;
      // The running number i is the value, or the v inside a class, so a later check can tell
      // which of several equal names was kept.
      text += isClass ? "class " + name + " { v = " + std::to_string(i) + "; };\n"
                      : name + " = " + std::to_string(i) + ";\n";
      bool seen = false;
      for (const Kept& earlier : kept) seen = seen || CompareNoCase(earlier.name.c_str(), name.c_str()) == 0;
      if (seen) {
        duplicates++;
      } else {
        kept.push_back(Kept{name, i, isClass});
      }
    }
    text += "};\n";
    model.push_back(kept);
  }
  ParamFile f;
  ASSERT_EQ(ParseText(f, text), 0);
  // A refused class counts once: its body is still read, but the v inside it adds no error.
  EXPECT_EQ(rec.Errors().size(), duplicates);
  ASSERT_EQ(f.GetEntryCount(), static_cast<int>(model.size()));
  for (size_t k = 0; k < model.size(); k++) {
    const ParamClass* cls = f.GetEntry(static_cast<int>(k))->GetClassInterface();
    ASSERT_NE(cls, nullptr);
    ASSERT_EQ(cls->GetEntryCount(), static_cast<int>(model[k].size())) << "class " << k;
    for (size_t i = 0; i < model[k].size(); i++) {
      const Kept& want = model[k][i];
      ParamEntryPtr entry = cls->GetEntry(static_cast<int>(i));
      ASSERT_STREQ(entry->GetName().CStr(), want.name.c_str()) << "class " << k << " entry " << i;
      // Addresses are compared here, not characters. The pool gives one buffer for equal text, so
      // this fails if the name was stored apart from the pool or with another spelling.
      EXPECT_EQ(entry->GetName().GetData(), RStringPooled(want.name.c_str()).GetData()) << want.name;
      ASSERT_EQ(entry->IsClass(), want.isClass) << want.name;
      EXPECT_EQ(want.isClass ? (entry >> "v")->GetInt() : entry->GetInt(), want.value) << want.name;
      // Found again under the other letter case.
      std::string other = want.name;
      // The cast matters because isupper is undefined for a negative char. Digits and '_' have no
      // other case and stay as they are.
      for (char& c : other) c = std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c);
      EXPECT_EQ(cls->FindEntryNoInheritance(other.c_str()).GetPointer(), entry.GetPointer()) << other;
    }
  }
}

TEST(ParamTextParser, BasesResolveFromEnclosingClassesAndTheirBases) {
  ParamFile f;
  // C has no v of its own and gets it from A, which is found by going outwards from Inner through
  // Outer to the root. Q finds P beside it in Holder, although the root has no P.
  ASSERT_EQ(ParseText(f, "class A { v = 1; };\n"
                         "class Outer : A { class Inner { class C : A {}; }; };\n"
                         "class Holder { class P { w = 2; }; class Q : P {}; };\n"),
            0);
  EXPECT_EQ((f >> "Outer" >> "Inner" >> "C" >> "v")->GetInt(), 1);
  EXPECT_EQ((f >> "Holder" >> "Q" >> "w")->GetInt(), 2);
}

TEST(ParamTextParser, EnumsExecAndEvalGoThroughTheEvaluator) {
  // Declared before the files, so it is destroyed after them and outlives the evaluators they use.
  config_test::StubEvaluatorFunctions evaluators;
  ParamFile f;
  // Enum members count on from the last given value: A is 0, B is 5, C is 6. They become variables
  // of the evaluator, not entries, and __EXEC leaves no entry either, so v is the one member of
  // the file. __EXEC passes on its text without the outer brackets, while __EVAL keeps them, hence
  // the double ones in the expected value.
  ASSERT_EQ(ParseText(f, "enum E { A, B = 5, C };\n__EXEC (x = 1; y = 2);\nv = __EVAL(1+2);\n"), 0);
  config_test::StubEvaluator* ev = config_test::EvaluatorOf(f);
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(ev->variables["A"], 0.0f);
  EXPECT_EQ(ev->variables["B"], 5.0f);
  EXPECT_EQ(ev->variables["C"], 6.0f);
  ASSERT_EQ(ev->executed.size(), 1u);
  EXPECT_EQ(ev->executed[0], "x = 1; y = 2");
  EXPECT_STREQ((f >> "v")->GetValueRaw().CStr(), "eval((1+2))");
  EXPECT_EQ(f.GetEntryCount(), 1);

  // After the largest value the count stops there.
  ParamFile g;
  // 1e10 is above 2147483647, the largest 32-bit int. The test asks that Q equals P, not which
  // number both hold.
  ASSERT_EQ(ParseText(g, "enum F { P = 1e10, Q };\n"), 0);
  config_test::StubEvaluator* gev = config_test::EvaluatorOf(g);
  ASSERT_NE(gev, nullptr);
  EXPECT_EQ(gev->variables["Q"], gev->variables["P"]);
}

TEST(ParamTextParser, LineMarkersSetFileAndLineOfMessages) {
  RecordingFrameFunctions rec;
  ParamFile f;
  EXPECT_EQ(ParseText(f, "#line 10 \"inc.h\"\nx=1;\nclass A {\n"), 3);
  ASSERT_FALSE(rec.Errors().empty());
  EXPECT_NE(rec.Errors()[0].find("File inc.h, line 11"), std::string::npos) << rec.Errors()[0];
}

TEST(ParamTextWriter, WritesClassesValuesAndQuotedTexts) {
  ParamFile f;
  ParamClass* a = f.AddClass("A");
  ParamClass* b = f.AddClass("B");
  b->SetBase(a);
  b->Add("i", 1);
  b->Add("f", 0.1f);
  // The text holds a quote and a line end. The quote is written doubled; the line end closes the
  // quotes, stands as \n outside them and opens new ones, the form the parser reads back.
  b->Add("t", "a\"b\nc");
  // These flags make D a bare declaration, written as "class D;" without a body.
  f.AddClass("D", false, true);
  EXPECT_EQ(SaveText(f),
            "class A\r\n{\r\n};\r\n"
            "class B: A\r\n{\r\n\ti=1;\r\n\tf=0.1;\r\n\tt=\"a\"\"b\" \\n \"c\";\r\n};\r\n"
            "class D;\r\n");
}

TEST(ParamTextWriter, NumberArraysGoOnOneLineOthersOnSeveral) {
  ParamFile f;
  // One text among the items is enough to put each item of t on its own line. The last item has no
  // comma behind it.
  ASSERT_EQ(ParseText(f, "n[]={1,2.5,3}; t[]={1,\"x\"};"), 0);
  EXPECT_EQ(SaveText(f), "n[]={1,2.5,3};\r\nt[]=\r\n{\r\n\t1,\r\n\t\"x\"\r\n};\r\n");
}

TEST(ParamTextWriter, GoldenTreeRoundTripsThroughText) {
  RecordingFrameFunctions rec;
  ParamFile first;
  ASSERT_EQ(ParseText(first, ReadGolden("tree.cpp")), 0);
  const std::string written = SaveText(first);
  EXPECT_EQ(written, ReadGolden("tree.expected"));
  ParamFile second;
  ASSERT_EQ(ParseText(second, written), 0);
  // Writing what was read from written text must change nothing, so a second save gives the same
  // bytes as the first.
  EXPECT_EQ(SaveText(second), written);
  EXPECT_TRUE(rec.Errors().empty());
  // Inheritance survives the trip.
  EXPECT_EQ((second >> "CfgWeapons" >> "Rifle" >> "reload")->GetFloat(), 2.5f);
}

TEST(ParamLines, EveryNonCommentLineBecomesALineValue) {
  // Comments and empty lines get no number: the last of the six lines becomes Line4. Blanks around
  // b are cut, but a line made of blanks alone still counts and gives an empty Line3. The last
  // line needs no line end.
  const std::string text = "a\n#comment\n\n  b  \n   \nlast";
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamClass cls("lines");
  ParseLines(cls, in);
  ASSERT_EQ(cls.GetEntryCount(), 4);
  EXPECT_STREQ((cls >> "Line1")->GetValue().CStr(), "a");
  EXPECT_STREQ((cls >> "Line2")->GetValue().CStr(), "b");
  EXPECT_TRUE((cls >> "Line3")->GetValue().IsEmpty());
  EXPECT_STREQ((cls >> "Line4")->GetValue().CStr(), "last");
}

TEST(ParamFile, ParsesFilesThroughThePreprocessorHook) {
  test_support::TempDir dir;
  const std::string path = dir.WriteFile("c.cpp", "#define V 3\nx = V;\n").string();
  ParamFile plain;
  RecordingFrameFunctions rec;
  // The base hook copies: "#define" is no member. (The shipped hook preprocesses.)
  PreprocessorFunctions base;
  // The hook is global and base lives on this stack, so the previous one must be put back before
  // the test returns.
  PreprocessorFunctions* previous = SetPreprocessorFunctions(&base);
  EXPECT_EQ(plain.Parse(path.c_str()), 3);
  SetPreprocessorFunctions(previous);
  ParamFile missing;
  // A file that does not exist is no syntax error: the result is 0 and the tree is empty.
  EXPECT_EQ(missing.Parse((dir.Str() + "/none.cpp").c_str()), 0);
  EXPECT_EQ(missing.GetEntryCount(), 0);
}

TEST(ParamFile, ParseReportingErrorsReportsSyntaxErrorsAndLeavesTheTreeEmpty) {
  test_support::TempDir dir;
  // The first text closes one class too few, the second one too many; both have a valid member
  // before the error.
  const struct {
    const char* text;
    const char* reported;
  } cases[] = {
      {"a = 1;\nclass B { x = 2;\n", "File "},  // unclosed class
      {"a = 1;\n};\nc = 3;\n", "some input after EndOfFile"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.WriteFile("broken.cfg", c.text).string();
    RecordingFrameFunctions rec;
    ParamFile file;
    EXPECT_EQ(file.ParseReportingErrors(path.c_str()), 3) << c.text;
    // The member a was read before the error, so a count of 0 shows that the partly read tree is
    // thrown away. The message goes to the log and not to the errors, which stay empty.
    EXPECT_EQ(file.GetEntryCount(), 0) << c.text;
    EXPECT_TRUE(rec.Errors().empty()) << c.text;
    EXPECT_TRUE(rec.AnyContains(c.reported)) << c.text;
    // The ordinary entry still treats the same text as fatal, and the file keeps no mode.
    EXPECT_EQ(file.Parse(path.c_str()), 3);
    EXPECT_FALSE(rec.Errors().empty()) << c.text;
    EXPECT_TRUE(file.SyntaxErrorsFatal());
  }
  const std::string good = dir.WriteFile("good.cfg", "a = 1;\nclass B { x = 2; };\n").string();
  ParamFile file;
  EXPECT_EQ(file.ParseReportingErrors(good.c_str()), 0);
  EXPECT_EQ(file.GetEntryCount(), 2);
}
