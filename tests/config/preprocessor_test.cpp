/*
 * Feeds strings and temporary files to the preprocessor and checks the text, success flag and
 * error code of each run. RunString and RunFile each make a new preprocessor and pack the outcome
 * into a Result, so no macro carries over between runs. Tests of messages place a recorder before
 * the run and search it afterwards. The closing test goes through ParamFile instead, with the
 * preprocessor functions swapped in for its duration.
 */
#include "config/preprocessor.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config/param_file.hpp"
#include "core/io/qo_stream.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

using test_support::RecordingFrameFunctions;
using test_support::TempDir;

namespace {
struct Result {
  bool ok;
  int error;
  std::string text;
};

Result RunString(const std::string& text) {
  StringPreprocessor pp;
  QOStrStream out;
  // Run first, because the error code and the output read in the next line exist only after it.
  const bool ok = pp.Process(&out, text.c_str());
  return {ok, pp.GetError(), std::string(out.str(), out.pcount())};
}

// Line markers are on by default, as the golden file needs them; the include test turns them off
// to compare plain text.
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
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // does not loop. An empty searched text is not allowed, as it matches everywhere.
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
  // Success is expected for every row, also those with code 9 or 10, so the code has to be
  // compared on its own below.
  EXPECT_TRUE(r.ok) << c.input;
  EXPECT_EQ(r.text, c.output) << c.input;
  EXPECT_EQ(r.error, c.error) << c.input;
}

// Code 9 goes with too many arguments, and 10 with a missing one or with a name not directly
// followed by its bracket. G() is accepted because G takes no parameters. A macro that names
// itself, like A, is written once and not expanded again, and a name inside quotes is left alone.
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

// Each input breaks one rule. "#define F(a b" lacks the comma or bracket after a parameter (4),
// "#ifdef" lacks its name (11), and "#include x" lacks the quotes (2).
INSTANTIATE_TEST_SUITE_P(Cases, PreprocessorFailures,
                         testing::Values(FailureCase{"# define A 1\n", 7}, FailureCase{"#pragma x\n", 7},
                                         FailureCase{"#endif\n", 6}, FailureCase{"#ifdef\n", 11},
                                         FailureCase{"#define F(a b\n", 4}, FailureCase{"#define F(x) x\nF(1", 8},
                                         FailureCase{"#include x\n", 2},
                                         FailureCase{"#ifdef A\n#else\n#else\n#endif\n", 12}));

TEST(Preprocessor, NestedConditionalInSkippedBlockIsNotTracked) {
  // The inner #endif ends the skipped outer block, so the outer #endif is left over.
  const Result r = RunString("#ifndef A\n#define A\n#endif\n#ifndef A\n#ifdef B\nx\n#endif\ny\n#endif\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, 6);
  // The output written before the error is still there: y follows the #endif that closed the
  // skipped block, while x stood inside it.
  EXPECT_NE(r.text.find("y"), std::string::npos);
  EXPECT_EQ(r.text.find("x"), std::string::npos);
}

TEST(Preprocessor, StringInputRefusesIncludes) {
  RecordingFrameFunctions rec;
  const Result r = RunString("#include \"x.h\"\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, 1);
  EXPECT_TRUE(rec.AnyContains("#include directive not supported here"));
}

TEST(Preprocessor, GoldenFileWithIncludesMacrosAndLineMarkers) {
  const std::string dir = std::string(CONFIG_GOLDEN_DIR) + "/pp/";
  const Result r = RunFile(dir + "main.h");
  EXPECT_TRUE(r.ok);
  // Read as binary so that the bytes are compared without any change of line ends.
  std::ifstream in(std::string(CONFIG_GOLDEN_DIR) + "/pp.expected", std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  // Markers carry the full path of each file, so the directory is replaced by a fixed word before
  // comparing.
  EXPECT_EQ(ReplaceAll(r.text, dir, "<dir>/"), expected.str());
}

TEST(Preprocessor, IncludesResolveAgainstTheIncludingFile) {
  TempDir dir;
  dir.WriteFile("d/a.h", "#include \"sub\\b.h\"\n");
  dir.WriteFile("d/sub/b.h", "#include \"c.h\"\nb\n");
  dir.WriteFile("d/sub/c.h", "c\n");
  const Result r = RunFile(dir.Str() + "/d/a.h", false);
  EXPECT_TRUE(r.ok) << r.error;
  // Each include line keeps its own feed after the included text: one follows c, and the last one
  // belongs to a.h.
  EXPECT_EQ(r.text, "c\n\nb\n\n");
}

TEST(Preprocessor, RefusesIncludesThatClimbOutOrUseDrivesOrNetworkPaths) {
  TempDir dir;
  // The names cover climbing with either slash, a climb hidden behind a subdirectory, a network
  // share and a drive letter.
  for (const char* name : {"..\\secret.h", "sub/../../secret.h", "\\\\server\\share\\x.h", "c:\\x.h"}) {
    RecordingFrameFunctions rec;
    // The x puts the include on the second line, the line number the message must give.
    dir.WriteFile("a.h", std::string("x\n#include \"") + name + "\"\n");
    const Result r = RunFile(dir.Str() + "/a.h");
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.error, 1) << name;
    // Stops here if nothing was reported, since the next check reads the first error.
    ASSERT_FALSE(rec.Errors().empty()) << name;
    EXPECT_NE(rec.Errors()[0].find("a.h, line 2: include of \"" + std::string(name) + "\" refused"), std::string::npos)
        << rec.Errors()[0];
  }
}

TEST(Preprocessor, SelfIncludeStopsAtTheDepthLimit) {
  TempDir dir;
  RecordingFrameFunctions rec;
  dir.WriteFile("self.h", "x\n#include \"self.h\"\n");
  // Without a limit this run would not end, as each level opens the same file again.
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
  EXPECT_TRUE(rec.AnyContains("none.h not found."));
  EXPECT_TRUE(rec.AnyContains("Cannot include file none.h"));
}

TEST(CPreprocessorFunctions, ParamFileReadsPreprocessedTextWithSourceLines) {
  TempDir dir;
  RecordingFrameFunctions rec;
  CPreprocessorFunctions functions;
  // Holds the earlier functions for the last line of the test, which puts them back before the
  // local object goes away.
  PreprocessorFunctions* previous = SetPreprocessorFunctions(&functions);
  dir.WriteFile("inc.h", "#define V 3\nincluded = V;\n");
  const std::string path = dir.WriteFile("main.cpp", "#include \"inc.h\"\nx = V;\nclass A {\n").string();
  ParamFile f;
  EXPECT_EQ(f.Parse(path.c_str()), 3);
  ASSERT_FALSE(rec.Errors().empty());
  EXPECT_NE(rec.Errors()[0].find("main.cpp, line 3: "), std::string::npos) << rec.Errors()[0];
  dir.WriteFile("main.cpp", "#include \"inc.h\"\nx = V;\n");
  // Drops the errors of the first parse, so that later checks see new ones only.
  rec.Clear();
  EXPECT_EQ(f.Parse(path.c_str()), 0);
  EXPECT_EQ((f >> "x")->GetInt(), 3);
  EXPECT_EQ((f >> "included")->GetInt(), 3);
  dir.WriteFile("bad.cpp", "#endif\n");
  EXPECT_EQ(f.Parse((dir.Str() + "/bad.cpp").c_str()), 3);
  EXPECT_TRUE(rec.AnyContains("Preprocessor failed on file"));
  SetPreprocessorFunctions(previous);
}
