#include "core/strings/wildcard.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Case {
  const char* text;
  const char* pattern;
  bool match;
};

class WildcardTable : public ::testing::TestWithParam<Case> {};

// Readable names in test listings: the text and pattern of the case.
void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.text << "\" ~ \"" << c.pattern << '"'; }

TEST_P(WildcardTable, Matches) {
  const Case& c = GetParam();
  EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardTable,
    ::testing::Values(Case{"grassLong", "Grass*", true}, Case{"Grass", "Grass*", true},
                      Case{"GRASS", "gr?ss", true}, Case{"", "*", true}, Case{"", "**", true},
                      Case{"acbx", "a*b", false}, Case{"acb", "*b", true}, Case{"", "", true},
                      Case{"a", "", false}, Case{"", "?", false}, Case{"", "*?", false},
                      Case{"abc", "a?c", true}, Case{"abc", "a?", false},
                      Case{"ab", "a*b*", true}, Case{"xyz", "*y*", true},
                      // Folding touches A to Z only.
                      Case{"\xC4", "\xE4", false}, Case{"[", "{", false},
                      // A '*' facing a '*' in the text is taken literally first.
                      Case{"*ab", "*b", false}, Case{"*b", "*b", true}, Case{"x*ab", "*b", true},
                      Case{"a?", "a?", true}, Case{"a*", "a?", true}));

// The rules stated as plainly as possible: recursion at every '*' facing a differing
// character. Exponential in the number of '*', so only for short inputs.
bool ReferenceMatch(const char* t, const char* p) {
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  for (;;) {
    if (!*t) {
      while (*p == '*') p++;
      return *p == 0;
    }
    if (!*p) return false;
    if (*p == '?' || fold(*t) == fold(*p)) {
      t++;
      p++;
      continue;
    }
    if (*p != '*') return false;
    for (const char* s = t;; s++) {
      if (ReferenceMatch(s, p + 1)) return true;
      if (!*s) return false;
    }
  }
}

TEST(WildcardMatch, AgreesWithTheRecursiveMatcherOnAllShortInputs) {
  const char alphabet[] = {'a', 'B', '*', '?'};
  // Every text and pattern of up to 4 characters over the alphabet (texts include '*' and '?').
  std::vector<std::string> words{""};
  for (size_t start = 0, len = 1; len <= 4; len++) {
    const size_t end = words.size();
    for (size_t i = start; i < end; i++) {
      for (char c : alphabet) words.push_back(words[i] + c);
    }
    start = end;
  }
  int checked = 0;
  for (const std::string& text : words) {
    for (const std::string& pattern : words) {
      ASSERT_EQ(WildcardMatch(text.c_str(), pattern.c_str()),
                ReferenceMatch(text.c_str(), pattern.c_str()))
          << "'" << text << "' ~ '" << pattern << "'";
      checked++;
    }
  }
  EXPECT_GT(checked, 100000);
}

TEST(WildcardMatch, PathologicalPatternFinishesFast) {
  const std::string text(10000, 'a');
  EXPECT_FALSE(WildcardMatch(text.c_str(), "a*a*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(WildcardMatch((text + "b").c_str(), "a*a*a*a*a*a*a*a*a*a*b"));
  const std::string longPattern(3000, '*');
  EXPECT_TRUE(WildcardMatch(text.c_str(), (longPattern + "a").c_str()));
}

}  // namespace
