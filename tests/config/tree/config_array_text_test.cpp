/*
 * Parses four small entries and checks that ConfigArrayText returns the item at index one, counted
 * from zero, as text: 2.5 becomes "2.5", while an array with a single item or a plain value gives
 * an empty string.
 */
#include "config/tree/config_array_text.hpp"

#include <gtest/gtest.h>

#include "config/files/param_file.hpp"
#include "../config_test_support.hpp"

namespace {

TEST(ConfigArrayText, ItemOneOfAnArrayElseEmpty) {
  test_support::RecordingFrameFunctions rec;
  ParamFile f;
  ASSERT_EQ(config_test::ParseText(f, "pair[] = {\"name\", \"Text\"};\n"
                                      "single[] = {\"only\"};\n"
                                      "numbers[] = {1, 2.5};\n"
                                      "plain = \"Text\";\n"),
            0);
  EXPECT_STREQ(ConfigArrayText(*f.FindEntry("pair")).CStr(), "Text");
  EXPECT_STREQ(ConfigArrayText(*f.FindEntry("numbers")).CStr(), "2.5");
  EXPECT_STREQ(ConfigArrayText(*f.FindEntry("single")).CStr(), "");
  EXPECT_STREQ(ConfigArrayText(*f.FindEntry("plain")).CStr(), "");
}

}  // namespace
