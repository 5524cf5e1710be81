/*
 * Runs the preprocessor over strings and temporary files and compares output text, success flag
 * and error code, plus the messages caught by a recorder. RunString and RunFile wrap one run each
 * into a Result, which the tables of macro, failure and limit cases and the single tests then
 * examine. Include tests build small directory trees, since paths resolve against the including
 * file. The last test installs the preprocessor behind ParamFile and checks that parse errors
 * still name the source line.
 */
#include "config/preprocessor/preprocessor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "config/files/param_file.hpp"
#include "core/io/qo_stream.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

using test_support::RecordingFrameFunctions;
using test_support::TempDir;

namespace {
// Outcome of one run. The text is kept on failure too, because several tests look at what was
// written before the run stopped.
struct Result {
  bool ok;
  int error;
  std::string text;
};

Result RunString(const std::string& text) {
  StringPreprocessor pp;
  QOStrStream out;
  const bool ok = pp.Process(&out, text.c_str());
  // The length comes from pcount rather than from a terminator, so the text is exactly the bytes
  // the run wrote.
  return {ok, pp.GetError(), std::string(out.str(), out.pcount())};
}

// With markers off the output holds just the file text, which lets a test compare it with a short
// literal.
Result RunFile(const std::string& path, bool markers = true) {
  PreprocessorDefines defines;
  defines.lineMarkers = markers;
  FilePreprocessor pp(&defines);
  QOStrStream out;
  const bool ok = pp.Process(&out, path.c_str());
  EXPECT_EQ(pp.GetCurrentFile(), nullptr);  // every input is closed again
  return {ok, pp.GetError(), std::string(out.str(), out.pcount())};
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // Stepping past the inserted text keeps a replacement from being searched again. The searched
  // text must not be empty, or find would match at every position and the loop would not end.
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) text.replace(pos, from.size(), to);
  return text;
}
}  // namespace

struct MacroCase {
  const char* input;
  const char* output;
  int error;
};

class PreprocessorMacros : public testing::TestWithParam<MacroCase> {};

TEST_P(PreprocessorMacros, ExpandsAsExpected) {
  const MacroCase& c = GetParam();
  const Result r = RunString(c.input);
  // Argument-count errors do not end the run, but the run answers failure.
  EXPECT_EQ(r.ok, c.error == 0) << c.input;
  // The text is compared for failing cases as well: F(1,2) reports 9 and leaves nothing of the
  // call, while F (3) reports 10, drops the name and keeps " (3)".
  EXPECT_EQ(r.text, c.output) << c.input;
  EXPECT_EQ(r.error, c.error) << c.input;
}

// A directive leaves its line feed behind, hence the leading \n in many outputs. A spliced line
// gives its missing feed back after the joined text, and a block comment keeps the feeds inside
// it. __LINE__ counts from zero: on the third line it gives 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreprocessorMacros,
    testing::Values(MacroCase{"#define A 1\nA+A", "\n1+1", 0},
                    MacroCase{"#define F(x) (x*2)\nF(3)", "\n(3*2)", 0},
                    MacroCase{"#define F(x) (x*2)\nF (3)", "\n (3)", 10},
                    MacroCase{"#define S(x) #x\nS(abc)", "\n\"abc\"", 0},
                    MacroCase{"#define C(a,b) a##b\nC(x,y)", "\nxy", 0},
                    MacroCase{"#define F(x) [x]\nF(g(1,2))", "\n[g(1,2)]", 0},
                    MacroCase{"#define A A\nA", "\nA", 0},
                    MacroCase{"#define F(x) x\nF()", "\n", 10},
                    MacroCase{"#define G() ok\nG()", "\nok", 0},
                    MacroCase{"#define F(x) x\nF(1,2)", "\n", 9},
                    MacroCase{"   indented\nx", "indented\nx", 0},
                    MacroCase{"a \\\nb\nc", "a b\n\nc", 0},
                    MacroCase{"a\nb\n__LINE__", "a\nb\n2", 0},
                    MacroCase{"#define A 1\n#undef A\nA", "\n\nA", 0},
                    MacroCase{"x // c\ny /* 1\n2 */ z", "x \ny \n z", 0},
                    MacroCase{"#define A 1\n\"A\" A", "\n\"A\" 1", 0}));

// Input that must stop the run, with the code it must report; the output is not part of the case.
struct FailureCase {
  const char* input;
  int error;
};

class PreprocessorFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(PreprocessorFailures, EndTheRunWithTheirCode) {
  const Result r = RunString(GetParam().input);
  EXPECT_FALSE(r.ok) << GetParam().input;
  EXPECT_EQ(r.error, GetParam().error) << GetParam().input;
}

// Code 7 covers both an unknown directive and a blank between # and the name. Code 6 is an #endif
// with nothing open, 8 a call cut off by the end of the text, and 12 a second #else in one block.
INSTANTIATE_TEST_SUITE_P(Cases, PreprocessorFailures,
                         testing::Values(FailureCase{"# define A 1\n", 7}, FailureCase{"#pragma x\n", 7},
                                         FailureCase{"#endif\n", 6}, FailureCase{"#ifdef\n", 11},
                                         FailureCase{"#define F(a b\n", 4}, FailureCase{"#define F(x) x\nF(1", 8},
                                         FailureCase{"#include x\n", 2},
                                         FailureCase{"#ifdef A\n#else\n#else\n#endif\n", 12}));

TEST(Preprocessor, MacroCalledWithItsOwnNameAsArgumentFails) {
  // G(G): the argument G lacks its "(" (error 10), so the call has no argument (error 10 again).
  const Result r = RunString("#define G(x) x(G)\nG(G)");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, 10);
}

TEST(Preprocessor, SkippedBlocksKeepTheirLineFeeds) {
  // Ten lines, covering a block comment and a spliced line within the skipped part. The first
  // seven leave only their feeds, d is kept, and __LINE__ on the tenth line gives 9, which would
  // be lower if skipping lost a line.
  const std::string input = "#ifdef X\na\n/* 1\n2 */\nb \\\nc\n#else\nd\n#endif\n__LINE__\n";
  const Result r = RunString(input);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(std::count(r.text.begin(), r.text.end(), '\n'), std::count(input.begin(), input.end(), '\n'));
  EXPECT_EQ(r.text, "\n\n\n\n\n\n\nd\n\n9\n");
}

namespace {
// The input is a std::string because it is built by Repeat and Doubling. The name labels failures
// and also becomes the test's name, so it must be unique in the table.
struct LimitCase {
  const char* name;
  std::string input;
  int error;
  const char* message;
};

std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += text;
  return out;
}

// Each macro twice the one before: A<n> writes 2^n copies of A0's body.
std::string Doubling(const char* body, int levels) {
  // A short text stands for a huge expansion: at 40 levels it has 41 definitions, yet A40 asks for
  // 2^40 copies of the body.
  std::string text = std::string("#define A0 ") + body + "\n";
  for (int i = 1; i <= levels; i++) {
    text += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
  }
  return text;
}

}  // namespace

class PreprocessorLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(PreprocessorLimits, StopTheRunWithTheirCodeAndMessage) {
  const LimitCase& c = GetParam();
  // Has to exist before the run, since it collects the messages reported during it.
  RecordingFrameFunctions rec;
  StringPreprocessor pp;
  // The first limit bounds one macro expansion, 1048576 bytes, and the second the whole output,
  // 4194304 bytes. The expected messages quote both numbers, so they change together.
  pp.SetOutputLimits(1u << 20, 4u << 20);
  QOStrStream out;
  EXPECT_FALSE(pp.Process(&out, c.input.c_str())) << c.name;
  EXPECT_EQ(pp.GetError(), c.error) << c.name;
  EXPECT_TRUE(rec.AnyContains(c.message)) << c.name;
  EXPECT_LE(out.pcount(), 4 << 20) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreprocessorLimits,
    testing::Values(
        LimitCase{"conditionals", "#define A\n" + Repeat("#ifdef A\n", 300) + "x\n" + Repeat("#endif\n", 300), 13,
                  "(text), line 258: conditionals nested deeper than 256 levels"},
        LimitCase{"deep conditionals", "#define A\n" + Repeat("#ifndef B\n", 60000), 13, "deeper than 256"},
        LimitCase{"arguments", "#define F(x) x\n" + Repeat("F(", 300) + "1" + Repeat(")", 300), 14,
                  "macros nested deeper than 256 levels"},
        LimitCase{"doubling", Doubling("x", 40) + "A40\n", 15, "macro expansion larger than 1048576 bytes"},
        LimitCase{"doubling nothing", Doubling("", 40) + "A40\n", 15, "macro expansion larger than"},
        LimitCase{"doubling arguments", "#define D(x) x x\n" + Repeat("D(", 40) + "y" + Repeat(")", 40), 15,
                  "macro expansion larger than"},
        LimitCase{"whole file", Doubling("x", 14) + Repeat("A14\n", 20), 16, "output larger than 4194304 bytes"}),
    [](const testing::TestParamInfo<LimitCase>& info) {
      std::string name = info.param.name;
      // Test names may hold only letters, digits and underscores, so "deep conditionals" becomes
      // deep_conditionals. The cast is needed because isalnum is undefined for negative char
      // values.
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// The counterpart of the limit cases: 256 open conditionals are exactly the most that is accepted.
TEST(Preprocessor, NestingWithinTheLimitsIsKept) {
  const Result conditionals =
      RunString("#define A\n" + Repeat("#ifdef A\n", 256) + "x\n" + Repeat("#endif\n", 256));
  EXPECT_TRUE(conditionals.ok) << conditionals.error;
  EXPECT_NE(conditionals.text.find('x'), std::string::npos);
  const Result arguments = RunString("#define F(x) x\n" + Repeat("F(", 200) + "1" + Repeat(")", 200));
  EXPECT_TRUE(arguments.ok) << arguments.error;
  EXPECT_EQ(arguments.text, "\n1");
}

TEST(Preprocessor, NestedConditionalInSkippedBlockIsNotTracked) {
  // The inner #endif ends the skipped outer block, so the outer #endif is left over.
  const Result r = RunString("#ifndef A\n#define A\n#endif\n#ifndef A\n#ifdef B\nx\n#endif\ny\n#endif\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, 6);
  // What follows the early #endif is already written when the leftover one ends the run, so y is
  // present in a failed result.
  EXPECT_NE(r.text.find("y"), std::string::npos);
  EXPECT_EQ(r.text.find("x"), std::string::npos);
}

TEST(Preprocessor, StringInputRefusesIncludes) {
  RecordingFrameFunctions rec;
  // The name is properly quoted, so the refusal itself is tested. An unquoted name gives code 2
  // even for string input.
  const Result r = RunString("#include \"x.h\"\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, 1);
  EXPECT_TRUE(rec.AnyContains("#include directive not supported here"));
}

// The text form the AI and the scripted state machines use.
TEST(Preprocessor, PreprocessTextExpandsMacrosAndRefusesIncludes) {
  RecordingFrameFunctions rec;
  // The marker text tells a written result from an untouched one. It is set again before the
  // second call, because the first has replaced it and a failed call must leave the target as it
  // was.
  RStringCT out("unchanged");
  ASSERT_TRUE(PreprocessText("#define RANGE 150\nd = RANGE;\n", out));
  EXPECT_NE(std::string(out.CStr()).find("d = 150;"), std::string::npos) << out.CStr();
  out = RStringCT("unchanged");
  EXPECT_FALSE(PreprocessText("#include \"more.h\"\nd = 1;\n", out));
  EXPECT_STREQ(out.CStr(), "unchanged");
  EXPECT_TRUE(rec.AnyContains("#include directive not supported here"));
}

TEST(Preprocessor, GoldenFileWithIncludesMacrosAndLineMarkers) {
  // The trailing slash belongs to the prefix replaced below, so that the markers compare equal
  // wherever the golden directory lies.
  const std::string dir = std::string(CONFIG_GOLDEN_DIR) + "/pp/";
  const Result r = RunFile(dir + "main.h");
  EXPECT_TRUE(r.ok);
  // Binary mode keeps line ends as stored; on Windows text mode would turn \r\n into \n and change
  // the comparison.
  std::ifstream in(std::string(CONFIG_GOLDEN_DIR) + "/pp.expected", std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(ReplaceAll(r.text, dir, "<dir>/"), expected.str());
}

TEST(Preprocessor, IncludesResolveAgainstTheIncludingFile) {
  TempDir dir;
  // The backslash must work as a separator. The file b.h then asks for c.h without a directory,
  // which is found only if the search starts in d/sub and not in d.
  dir.WriteFile("d/a.h", "#include \"sub\\b.h\"\n");
  dir.WriteFile("d/sub/b.h", "#include \"c.h\"\nb\n");
  dir.WriteFile("d/sub/c.h", "c\n");
  const Result r = RunFile(dir.Str() + "/d/a.h", false);
  EXPECT_TRUE(r.ok) << r.error;
  // The text of c.h comes first, then the feed of the include line in b.h, then b, then the feed
  // of the include line in a.h.
  EXPECT_EQ(r.text, "c\n\nb\n\n");
}

TEST(Preprocessor, RefusesIncludesThatClimbOutOrUseDrivesOrNetworkPaths) {
  TempDir dir;
  // The second name goes down one directory and up two, so it ends outside although it does not
  // start with "..".
  for (const char* name : {"..\\secret.h", "sub/../../secret.h", "\\\\server\\share\\x.h", "c:\\x.h"}) {
    // A new recorder for each name makes the first error below belong to this name.
    RecordingFrameFunctions rec;
    dir.WriteFile("a.h", std::string("x\n#include \"") + name + "\"\n");
    const Result r = RunFile(dir.Str() + "/a.h");
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.error, 1) << name;
    ASSERT_FALSE(rec.Errors().empty()) << name;
    EXPECT_NE(rec.Errors()[0].find("a.h, line 2: include of \"" + std::string(name) + "\" refused"), std::string::npos)
        << rec.Errors()[0];
  }
}

// The file includes itself without a guard, so only the depth limit of 32 ends the run. It reports
// the same code as a refused include, and the message tells them apart.
TEST(Preprocessor, SelfIncludeStopsAtTheDepthLimit) {
  TempDir dir;
  RecordingFrameFunctions rec;
  dir.WriteFile("self.h", "x\n#include \"self.h\"\n");
  const Result r = RunFile(dir.Str() + "/self.h");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, 1);
  EXPECT_TRUE(rec.AnyContains("includes nested deeper than 32 levels"));
}

TEST(Preprocessor, MissingIncludeIsReported) {
  TempDir dir;
  RecordingFrameFunctions rec;
  dir.WriteFile("a.h", "#include \"none.h\"\n");
  const Result r = RunFile(dir.Str() + "/a.h");
  EXPECT_FALSE(r.ok);
  // Two messages are expected: one that the file was not found and one from the include that
  // failed because of it.
  EXPECT_TRUE(rec.AnyContains("none.h not found."));
  EXPECT_TRUE(rec.AnyContains("Cannot include file none.h"));
}

TEST(CPreprocessorFunctions, ParamFileReadsPreprocessedTextWithSourceLines) {
  TempDir dir;
  RecordingFrameFunctions rec;
  CPreprocessorFunctions functions;
  // The replaced functions are kept so that they can be put back at the end, because the new ones
  // are a local object that ends with this test.
  PreprocessorFunctions* previous = SetPreprocessorFunctions(&functions);
  dir.WriteFile("inc.h", "#define V 3\nincluded = V;\n");
  const std::string path = dir.WriteFile("main.cpp", "#include \"inc.h\"\nx = V;\nclass A {\n").string();
  ParamFile f;
  EXPECT_EQ(f.Parse(path.c_str()), 3);
  ASSERT_FALSE(rec.Errors().empty());
  EXPECT_NE(rec.Errors()[0].find("main.cpp, line 3: "), std::string::npos) << rec.Errors()[0];
  dir.WriteFile("main.cpp", "#include \"inc.h\"\nx = V;\n");
  rec.Clear();
  EXPECT_EQ(f.Parse(path.c_str()), 0);
  EXPECT_EQ((f >> "x")->GetInt(), 3);
  // This value comes from inc.h, and x above uses the macro defined there, so both the text and
  // the macros of an include reach the including file.
  EXPECT_EQ((f >> "included")->GetInt(), 3);
  // An error after a skipped block names its own line (5).
  dir.WriteFile("skip.cpp", "#ifdef UNDEFINED\na = 1;\nb = 2;\n#endif\nx 5;\n");
  rec.Clear();
  EXPECT_EQ(f.Parse((dir.Str() + "/skip.cpp").c_str()), 3);
  ASSERT_FALSE(rec.Errors().empty());
  EXPECT_NE(rec.Errors()[0].find("skip.cpp, line 5: "), std::string::npos) << rec.Errors()[0];
  dir.WriteFile("bad.cpp", "#endif\n");
  // A failed preprocessor run gives the same answer, 3, as a syntax error; only the message
  // differs.
  EXPECT_EQ(f.Parse((dir.Str() + "/bad.cpp").c_str()), 3);
  EXPECT_TRUE(rec.AnyContains("Preprocessor failed on file"));
  SetPreprocessorFunctions(previous);
}
