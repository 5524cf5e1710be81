// The source locations in the text parser's messages: the file and line of every warning and
// error, over texts that span many lines, carry "#line" markers and end in various ways.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/files/param_text_parser.hpp"
#include "../config_test_support.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/small_window_stream.hpp"

namespace {
// Every report and error in the order given, each marked with its kind.
class MessageLog : public test_support::RecordingFrameFunctions {
public:
  // The va_list passes straight through to Add, since the arguments can't be formatted with a
  // plain variadic call here. The prefix is what tells a warning from an error in the expected
  // lists.
  void ReportV(const char* format, va_list args) override { Add("report: ", format, args); }
  void ErrorV(const char* format, va_list args) override { Add("error: ", format, args); }
  std::vector<std::string> messages;

private:
  // Text beyond 1023 characters is cut by vsnprintf, which still ends it with a null, so a very
  // long message is compared only up to there.
  void Add(const char* kind, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    messages.push_back(std::string(kind) + text);
  }
};

// `result` and `messages` are checked apart because an "error: " line doesn't imply failure: a
// duplicate member logs an error and still gives 0, while a syntax error gives 3.
struct LocationCase {
  const char* text;
  int result;
  std::vector<std::string> messages;
};

// Parses `text` as the file "test.cpp", over a source that hands out windows of `sourceStep`
// bytes (0: one window).
std::vector<std::string> Messages(const std::string& text, uint32_t sourceStep, int& result) {
  MessageLog log;
  ParamFile file;
  if (sourceStep == 0) {
    result = config_test::ParseText(file, text);
  } else {
    // `source` is declared before `in`, which takes a pointer to it, so it is destroyed after it.
    SmallWindowStream source(text, sourceStep);
    QIPreprocessedStream in(&source);
    // Sets the location of the first character. A "#line" marker in the text replaces it later,
    // for the file name as well as the number.
    in.SetSourceLocation(RStringCT("test.cpp"), 1);
    file.SetName("test.cpp");
    result = file.ParseStream(in);
  }
  return log.messages;
}
}  // namespace

// Each text fixes which line counts as the cause. A number without ";" is reported on its own
// line, though the line feed has been read by then. With ";" left out before "}", the line is that
// of the "}". At the end of the text it is the last line, and a final line feed doesn't start
// another.
TEST(ParamTextLocations, MessagesNameTheLineOfTheirCause) {
  const std::vector<LocationCase> cases = {
      {"x=5\nclass A\n{\n\ty = 6\n\tz = \"t\"\n#line 20 \"a.h\"\n\tarr[] = {1;2,\n\t  3;\n\t  4};\n\tw = 1}\n#line 7 \"b.h\"\n\n\tv = 2\nclass B { u =\n}\n", 0,
       {"report: File test.cpp, line 1: 'test.cpp.x': Missing ';' at the end of line",
        "report: File test.cpp, line 4: 'test.cpp/A.y': Missing ';' at the end of line",
        "report: File test.cpp, line 6: 'test.cpp/A.z': Missing ';' at the end of line",
        "report: File a.h, line 20: Config: ';' used as a separator in the array",
        "report: File a.h, line 21: Config: ';' used as a separator in the array",
        "report: File a.h, line 23: 'test.cpp/A.w': Missing ';' prior '}'",
        "report: File b.h, line 8: 'test.cpp.v': Missing ';' at the end of line",
        "report: File b.h, line 10: 'test.cpp/B.u': Missing ';' prior '}'"}},
      {"class A {\n x =\n}\n", 0,
       {"report: File test.cpp, line 3: 'test.cpp/A.x': Missing ';' prior '}'"}},
      {"class A {\r\n x = 1\r\n y = 2;\r\n\r\n z = 3\r}\r\n", 0,
       {"report: File test.cpp, line 2: 'test.cpp/A.x': Missing ';' at the end of line",
        "report: File test.cpp, line 5: 'test.cpp/A.z': Missing ';' at the end of line"}},
      {"#line 5 \"x.h\"\nclass A {\n  x = 1;\n\n  [\n", 3,
       {"error: File x.h, line 8: test.cpp/A/: '[' encountered instead of a member name"}},
      {"class A {\n x=1;\n\n", 3,
       {"error: File test.cpp, line 3: test.cpp/A/: Missing '}'"}},
      {"class A {\n x=1;", 3,
       {"error: File test.cpp, line 2: test.cpp/A/: Missing '}'"}},
      {"a[] = {1\n, 2\n#line 50 \"c.h\"\n , 3};\nb[] = {1\n 2};\n", 3,
       {"error: File c.h, line 52: Config: '2' after 1"}},
      {"a[] = {1\n#wrong\n, 2};\n", 3,
       {"error: File test.cpp, line 2: Config: Wrong # directive"}},
      {"x = \"abc\ndef\";\n", 3,
       {"error: File test.cpp, line 1: Config: End of line encountered after abc"}},
      {"x = \"a\" \\n \"b\" \\q;\n", 3,
       {"error: File test.cpp, line 1: Config: Unsupported escape sequence \\q after a\nb"}},
      {"x\n\n+ 1;\n", 3,
       {"report: Error context + 1;",
        "error: File test.cpp, line 3: 'test.cpp.x': '+' encountered instead of '='"}},
      {"class A {};\nclass A {};\n\n x = 1;\n x = 2;\n", 0,
       {"error: File test.cpp, line 4: test.cpp.A: Member already defined.",
        "error: File test.cpp, line 5: test.cpp.x: Member already defined."}},
      {"class A\n\n :\n B\n{\n};\n", 3,
       {"error: File test.cpp, line 4: test.cpp/A/: Undefined base class 'B'"}},
      {"class A\n\n\n;\nclass A {\n};\n", 0,
       {"error: File test.cpp, line 6: test.cpp.A: Member already defined."}},
      {"#line 3 \"d.h\"\n#line 9 \"e.h\"\nx = 1\n#bad\n", 3,
       {"report: File e.h, line 9: 'test.cpp.x': Missing ';' at the end of line",
        "error: File e.h, line 10: test.cpp/: Wrong # directive"}},
      {"enum {\n A,\n B = 5\n C\n};\n", 3,
       {"error: File test.cpp, line 4: Config: 'C' after 5"}},
      {"x [] = {1};\n", 3,
       {"report: Error context [] = {1};",
        "error: File test.cpp, line 1: 'test.cpp.x': '[' encountered instead of '='"}},
      {"class A {\n class B {\n  x = 1\n  }\n }\n};\n", 0,
       {"report: File test.cpp, line 3: 'test.cpp/A/B.x': Missing ';' at the end of line"}},
      {"\n\n\n#line 100 \"f.h\"\na[] = {\n  {1, 2},\n  {3;\n   4}\n  ,\n};\nx = 1\n}\n", 0,
       {"report: File f.h, line 102: Config: ';' used as a separator in the array",
        "report: File f.h, line 106: 'test.cpp.x': Missing ';' at the end of line"}},
      {"__EXEC(\n a = 1\n\n b\n;\n", 3,
       {"error: File test.cpp, line 4: Config: 'b' after a = 1"}},
      {"#line 2147483646 \"big.h\"\nx = 1\ny = 2\nz = 3\n\n\n}", 0,
       {"report: File big.h, line 2147483646: 'test.cpp.x': Missing ';' at the end of line",
        "report: File big.h, line 2147483647: 'test.cpp.y': Missing ';' at the end of line",
        "report: File big.h, line 2147483647: 'test.cpp.z': Missing ';' at the end of line"}},
      {"x = \"a\"\n\n \\n\n \"b\";\ny = \"c\"\n \\z;\n", 3,
       {"error: File test.cpp, line 6: Config: Unsupported escape sequence \\z after c"}},
  };
  for (const LocationCase& c : cases) {
    // Also over sources whose windows end anywhere, line feeds included.
    for (const uint32_t step : {0u, 1u, 2u, 3u, 5u, 8u}) {
      int result = 0;
      const std::vector<std::string> messages = Messages(c.text, step, result);
      EXPECT_EQ(result, c.result) << c.text;
      // Compares the whole lists, so an extra message, a lost one or a changed order fails as well
      // as a wrong line.
      EXPECT_EQ(messages, c.messages) << "source windows of " << step << " bytes:\n" << c.text;
    }
  }
}

namespace {
// A text of random members over many lines: values with and without ";", arrays whose items
// run over lines, "#line" markers, blank lines with CR LF or CR ends, nested classes closed
// by a value without ";", duplicates, and now and then a syntax error.
std::string RandomText(std::mt19937& rng) {
  // Gives 0 to n - 1, so n must be positive and must match the number of entries or cases it
  // selects from.
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  static const char* const kEnds[] = {"\n", "\n", "\n", "\r\n", "\r", "\n\n", " \t\n"};
  std::string text;
  // Counts the classes still open, so that the cases below write a closing brace only where one is
  // open.
  int depth = 0;
  const int members = 5 + pick(40);
  for (int i = 0; i < members; i++) {
    const std::string end = kEnds[pick(7)];
    std::string name = "m";
    // Only twelve names, m0 to m11, for up to 44 members, so duplicates within a class come up
    // often.
    name += std::to_string(pick(12));
    switch (pick(12)) {
      case 0: text += name + " = " + std::to_string(pick(100)) + ";" + end; break;
      case 1: text += name + " = " + std::to_string(pick(100)) + end; break;
      case 2: text += name + "=\"t " + std::to_string(i) + "\"" + end; break;
      case 3: text += name + "[] = {1," + end + " 2;" + end + "3}" + end + ";" + end; break;
      // The marker falls inside an open array, so the line changes halfway through a value.
      // Nothing ends the line after "}; ", so the next member starts on the same one.
      case 4: text += name + "[] = {{1" + end + "}, " + end + "#line " + std::to_string(pick(90)) + " \"g.h\"\n ,4}; "; break;
      case 5: text += "#line " + std::to_string(1 + pick(500)) + " \"h" + std::to_string(pick(3)) + ".h\"\n"; break;
      case 6: text += end + end; break;
      case 7:
        text += "class C" + std::to_string(pick(4)) + end + "{" + end;
        depth++;
        break;
      case 8:
        if (depth > 0) {
          text += name + " =" + end + "}" + end;
          depth--;
        }
        break;
      case 9: text += name + " = \"a\" " + end + " \\n" + end + " \"b\";" + end; break;
      case 10:
        if (depth > 0) {
          text += "};" + end;
          depth--;
        }
        break;
      default:
        // Reached for 11 out of 0 to 11, then taken one time in four: about one member in 48.
        // Errors stay rare enough for texts to run on past many warnings.
        if (pick(4) == 0) {
          // Each kind of error here also has a text in the table above, where it gives result 3.
          static const char* const kErrors[] = {"[\n", "x [] = {1};\n", "x = \"ab\ncd\";\n", "#bad\n",
                                                "x\n\n+ 1;\n", "a[] = {1\n 2};\n", "class D : Nowhere {};\n"};
          text += kErrors[pick(7)];
        }
        break;
    }
  }
  while (depth-- > 0 && pick(3) != 0) text += "};\n";
  return text;
}

struct Outcome {
  int result = 0;
  std::vector<std::string> messages;
};

// Parses with the parser's default wide windows or, switched back after it was made, with
// windows that end at every line feed.
Outcome ParseWith(const std::string& text, uint32_t sourceStep, bool wide) {
  MessageLog log;
  QIStrStream whole(text.data(), static_cast<uint32_t>(text.size()));
  // Built even when `whole` is the source; the step of 1 then only avoids passing 0.
  SmallWindowStream small(text, sourceStep == 0 ? 1 : sourceStep);
  // The cast gives both branches the common type QIStream*, as pointers to two different stream
  // classes wouldn't convert to each other.
  QIPreprocessedStream in(sourceStep == 0 ? static_cast<QIStream*>(&whole) : &small);
  in.SetSourceLocation(RStringCT("test.cpp"), 1);
  ParamFile file;
  file.SetName("test.cpp");
  ParamTextParser parser(in, &file);
  // Guards the comparison: if making the parser didn't turn wide windows on, both runs could use
  // line windows and agree without testing anything.
  EXPECT_TRUE(in.WideWindows());
  // Has to come after the parser is made, which turns wide windows on, and before any parsing.
  // Calling ParseClassBody directly leaves room for the switch.
  in.SetWideWindows(wide);
  Outcome outcome;
  outcome.result = parser.ParseClassBody(file);
  outcome.messages = log.messages;
  return outcome;
}
}  // namespace

TEST(ParamTextLocations, WideWindowsReportTheLinesOfLineWindows) {
  // A fixed seed, so a failing text comes up again on the next run.
  std::mt19937 rng(20261215);
  int messages = 0;
  for (int i = 0; i < 400; i++) {
    const std::string text = RandomText(rng);
    // Every fourth text uses one whole source; the others use steps from 1 to 9. For example i = 1
    // gives 2, i = 9 gives 1 and i = 17 gives 9.
    const uint32_t step = (i % 4 == 0) ? 0u : 1u + static_cast<uint32_t>(i % 9);
    // The run with line windows is the reference; both runs get the same text and step, so only
    // the window mode differs.
    const Outcome lines = ParseWith(text, step, false);
    const Outcome wide = ParseWith(text, step, true);
    // ASSERT stops at the first text that differs and prints it, rather than going on through the
    // rest.
    ASSERT_EQ(wide.result, lines.result) << text;
    ASSERT_EQ(wide.messages, lines.messages) << "source windows of " << step << " bytes:\n" << text;
    messages += static_cast<int>(lines.messages.size());
  }
  // The texts do give messages to compare.
  EXPECT_GT(messages, 400);
}
