#include "render/surface_match.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SurfacePattern, MatchTable) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"abc*", "abc", true},
      {"abc*", "abcdef", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"abc", "abcd", false},
      {"abc", "ABC", false},  // case counts
      {"abc??????", "abc", true},   // through the shortened pattern
      {"abc?????", "abc", false},   // five only
      {"abc?x????", "abc", false},  // the six are not all "?"
      {"ab???????", "abc", true},   // shortened to "ab?"
      {"abd??????", "abc", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SurfacePatternMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

TEST(SurfacePattern, ShortenedPatternBelow256Characters) {
  for (size_t length : {255u, 256u}) {
    const std::string name(length, 'a');
    EXPECT_EQ(SurfacePatternMatches((name + "??????").c_str(), name.c_str()), length < 256) << length;
  }
}

TEST(SurfacePattern, FirstNonEmptyMatchWins) {
  AutoArray<RStringCT> patterns;
  patterns.Add(RStringCT(""));
  patterns.Add(RStringCT("gr*"));
  patterns.Add(RStringCT("grass"));
  EXPECT_EQ(FindSurfaceByPattern(patterns, "grass"), 1);
  EXPECT_EQ(FindSurfaceByPattern(patterns, ""), -1);  // the empty pattern is skipped
  EXPECT_EQ(FindSurfaceByPattern(patterns, "sand"), -1);
}

}  // namespace
