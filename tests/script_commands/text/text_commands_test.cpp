// The plain text commands: format's insertions and its length limit, localize's lookups.

#include <string>

#include "../command_test_support.hpp"
#include "config/strings/stringtable.hpp"
#include "core/io/qi_stream.hpp"
#include "platform/window/window.hpp"
#include "script_commands/text/text_format.hpp"

namespace {

using TextCommandsTest = command_test::CommandTest;

TEST_F(TextCommandsTest, FormatInsertsArgumentsAndDropsLonePercents) {
  const std::pair<const char*, const char*> cases[] = {
      {"format [\"%1\", 1]", "1"},
      {"format [\"%1-%2\", \"a\", objNull]", "a-<NULL-object>"},
      {"format [\"%3\", 1]", ""},
      {"format [\"%0x\", 1]", "x"},
      {"format [\"100%\"]", "100"},
      {"format [\"a%%b\"]", "ab"},
      {"format [\"%%1\", 7]", "7"},
      {"format [\"%12\", 1]", ""},
      {"format []", ""},
      {"format [1, 2]", ""},
  };
  for (const auto& [text, result] : cases) EXPECT_EQ(Str(text), result) << text;
}

TEST_F(TextCommandsTest, FormatCutsItsResultAt2047Characters) {
  ns->VarSet("cmdlong", GameValue(std::string(3000, 'a').c_str()), false);
  const std::string inserted = Str("format [\"%1\", cmdLong]");
  EXPECT_EQ(inserted.size(), 2047u);
  EXPECT_EQ(inserted.find_first_not_of('a'), std::string::npos);
  const std::string behind = Str("format [\"xy%1\", cmdLong]");
  EXPECT_EQ(behind.size(), 2047u);
  EXPECT_EQ(behind.substr(0, 3), "xya");
  const std::string copied = Str("format [cmdLong + \"%1\", \"b\"]");
  EXPECT_EQ(copied.size(), 2047u);
  EXPECT_EQ(copied.find('b'), std::string::npos);
  Eval("cmdLong = nil");
}

TEST_F(TextCommandsTest, TheClipboardKeepsTheCopiedText) {
  std::string before;
  const bool had = platform::GetClipboardText(&before);
  EXPECT_EQ(Str("copyToClipboard \"copied text\"; copyFromClipboard"), "copied text");
  if (had) platform::SetClipboardText(before);
}

class LocalizeTest : public command_test::CommandTest {
protected:
  LocalizeTest() {
    const std::string csv = "LANGUAGE,English\nSTR_CMD_HELLO,hello\n@STR_CMD_AT,at sign kept\n";
    QIStrStream in(csv.data(), static_cast<uint32_t>(csv.size()));
    GStringtableBank().AddStringtable("CmdTest", in, 1.0f, true, 0);
  }
  ~LocalizeTest() override { GStringtableBank().UnloadStringtable("CmdTest"); }
};

TEST_F(LocalizeTest, KeysAreFoundAtSignFirstWithoutIt) {
  EXPECT_EQ(Str("localize \"str_cmd_hello\""), "hello");
  EXPECT_EQ(Str("localize \"@STR_CMD_HELLO\""), "hello");
  // Only the whole key, at sign included, is in a table: the last step finds it.
  EXPECT_EQ(Str("localize \"@STR_CMD_AT\""), "at sign kept");
  EXPECT_EQ(Str("localize \"\""), "");
  log.Clear();
  EXPECT_EQ(Str("localize \"STR_CMD_MISSING\""), "");
  EXPECT_TRUE(log.AnyContains("String STR_CMD_MISSING not found"));
}

}  // namespace
