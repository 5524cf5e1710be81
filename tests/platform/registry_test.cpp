/*
 * Exercises the registry store, which keeps keys and typed values in a text file, registry.txt,
 * under the root given to Open. Tests change the store through one Registry object and read it
 * back through a second one, so the answers come from disk and not from memory. Others plant a
 * file by hand, valid or malformed, before opening. The diagnostic capture at the top shares one
 * global list between its objects, so only one may be alive at a time.
 */
#include "platform/os/registry.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/os/diagnostics.hpp"
#include "support/temp_dir.hpp"

namespace {

using platform::Registry;
using platform::RegistryValueType;
using test_support::TempDir;

// Guards capturedLines, because the sink may be called from another thread.
std::mutex linesMutex;
std::vector<std::string> capturedLines;

void CaptureLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(linesMutex);
  capturedLines.push_back(line);
}

// Captures the layer's diagnostic lines for the life of the object.
class DiagnosticCapture {
public:
  DiagnosticCapture() {
    // Cleared before the sink is installed, so no line of this capture can be lost or race with
    // the clearing.
    capturedLines.clear();
    previous_ = platform::SetDiagnosticSink(&CaptureLine);
  }
  // Puts back the sink found at construction, so captures have to end in the reverse order of
  // their creation.
  ~DiagnosticCapture() { platform::SetDiagnosticSink(previous_); }
  // Returns a copy taken under the lock, which the caller can read while new lines arrive.
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(linesMutex);
    return capturedLines;
  }

private:
  platform::DiagnosticSink previous_;
};

const char* kModsKey = "SOFTWARE\\Maker\\Product\\Mods";

TEST(Registry, StartsEmptyAndSurvivesARestart) {
  TempDir dir;
  const std::string root = dir.Str() + "/profile";
  {
    // The block ends this object before the store is opened again.
    Registry registry;
    ASSERT_TRUE(registry.Open(root));
    std::string text;
    EXPECT_FALSE(registry.GetString("Software\\Maker\\Product", "Player Name", &text));
    EXPECT_TRUE(registry.EnumSubkeys("").empty());
    // Quotes, a line break and a backslash each need escaping in a line-based text file, so this
    // value tests writing and reading together.
    ASSERT_TRUE(registry.SetString("Software\\Maker\\Product", "Player Name", "Bob \"The\" Smith\n\\x"));
    // The largest 32-bit value; a signed conversion on the way would damage it.
    ASSERT_TRUE(registry.SetDword("Software\\Maker\\Product", "Count", 4294967295u));
    ASSERT_TRUE(registry.SetString("Software\\Maker\\Product", "", "default"));
  }
  Registry reopened;
  ASSERT_TRUE(reopened.Open(root));
  std::string text;
  uint32_t number = 0;
  ASSERT_TRUE(reopened.GetString("SOFTWARE\\MAKER\\product", "player name", &text));
  EXPECT_EQ(text, "Bob \"The\" Smith\n\\x");
  // Key paths ignore case as well as a backslash at either end.
  ASSERT_TRUE(reopened.GetDword("\\software\\maker\\PRODUCT\\", "COUNT", &number));
  EXPECT_EQ(number, 4294967295u);
  ASSERT_TRUE(reopened.GetString("Software\\Maker\\Product", "", &text));
  EXPECT_EQ(text, "default");
  // A value of the other type is not there for the asking.
  EXPECT_FALSE(reopened.GetDword("Software\\Maker\\Product", "Player Name", &number));
  // The refused read left the number from the earlier call in place.
  EXPECT_EQ(number, 4294967295u);
}

TEST(Registry, EnumeratesSubkeysAndValuesWithTheirFirstSpelling) {
  TempDir dir;
  Registry registry;
  ASSERT_TRUE(registry.Open(dir.Str()));
  ASSERT_TRUE(registry.SetString(std::string(kModsKey) + "\\Beta", "PATH", "b"));
  ASSERT_TRUE(registry.SetString(std::string(kModsKey) + "\\alpha", "DATA", "a"));
  // ALPHA names the existing key alpha, so this adds a value to it and does not change the listed
  // spelling.
  ASSERT_TRUE(registry.SetDword(std::string(kModsKey) + "\\ALPHA", "LoadAfter", 1));
  ASSERT_TRUE(registry.CreateKey(std::string(kModsKey) + "\\gamma\\deep"));
  ASSERT_TRUE(registry.SetString(std::string(kModsKey) + "\\alpha", "data", "a2"));

  // Sorted without regard to case: in plain byte order Beta would come before alpha. The key gamma
  // is listed although only gamma\deep was created by name.
  EXPECT_EQ(registry.EnumSubkeys(kModsKey), (std::vector<std::string>{"alpha", "Beta", "gamma"}));
  EXPECT_EQ(registry.EnumSubkeys("software"), (std::vector<std::string>{"Maker"}));
  EXPECT_EQ(registry.EnumSubkeys(""), (std::vector<std::string>{"SOFTWARE"}));
  EXPECT_TRUE(registry.EnumSubkeys("SOFTWARE\\none").empty());

  const std::vector<platform::RegistryValue> values = registry.EnumValues(std::string(kModsKey) + "\\Alpha");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, "DATA");
  EXPECT_EQ(values[0].type, RegistryValueType::String);
  // Writing "data" replaced the text of DATA but kept the name's first spelling, so there are two
  // values and not three.
  EXPECT_EQ(values[0].text, "a2");
  EXPECT_EQ(values[1].name, "LoadAfter");
  EXPECT_EQ(values[1].type, RegistryValueType::Dword);
  EXPECT_EQ(values[1].dword, 1u);
}

TEST(Registry, DeletesValuesAndWholeKeysDurably) {
  TempDir dir;
  {
    Registry registry;
    ASSERT_TRUE(registry.Open(dir.Str()));
    ASSERT_TRUE(registry.SetString("A\\B\\C", "v", "1"));
    ASSERT_TRUE(registry.SetString("A\\B", "w", "2"));
    ASSERT_TRUE(registry.SetString("A\\Bx", "x", "3"));
    EXPECT_FALSE(registry.DeleteValue("A\\B", "missing"));
    ASSERT_TRUE(registry.DeleteValue("a\\b", "W"));
    // Takes the subkey C along with B, while A\Bx must survive: the match has to end at a
    // separator, not merely at the shared letters A\B.
    ASSERT_TRUE(registry.DeleteKey("a\\B"));
    // The key is already gone, and deleting nothing counts as failure.
    EXPECT_FALSE(registry.DeleteKey("A\\B"));
    EXPECT_FALSE(registry.DeleteKey(""));
  }
  Registry reopened;
  ASSERT_TRUE(reopened.Open(dir.Str()));
  EXPECT_FALSE(reopened.KeyExists("A\\B"));
  EXPECT_FALSE(reopened.KeyExists("A\\B\\C"));
  EXPECT_TRUE(reopened.KeyExists("A\\Bx"));  // a sibling sharing the prefix stays
  EXPECT_EQ(reopened.EnumSubkeys("A"), (std::vector<std::string>{"Bx"}));
}

TEST(Registry, ReadsAStoreWrittenByHand) {
  TempDir dir;
  // The C++ literal adds its own level of escaping: the file holds "Tab\there", which the store
  // reads as a tab followed by "here", and key separators are doubled on disk. Lines end in CR LF,
  // and a blank line is allowed.
  dir.WriteFile("registry.txt",
                "registry store 1\r\n"
                "key \"HKCU\\\\Software\\\\Maker\"\r\n"
                "string \"Player Name\" \"Tab\\there \\\"q\\\" \\x01\"\r\n"
                "dword \"Level\" 42\r\n"
                "\r\n"
                "key \"HKLM\\\\Tools\"\r\n");
  Registry registry;
  ASSERT_TRUE(registry.Open(dir.Str()));
  std::string text;
  uint32_t level = 0;
  ASSERT_TRUE(registry.GetString("hkcu\\software\\maker", "player name", &text));
  EXPECT_EQ(text, "Tab\there \"q\" \x01");
  ASSERT_TRUE(registry.GetDword("HKCU\\Software\\Maker", "Level", &level));
  EXPECT_EQ(level, 42u);
  // A key line with no values below it still creates the key.
  EXPECT_TRUE(registry.KeyExists("HKLM\\Tools"));
  EXPECT_EQ(registry.EnumSubkeys(""), (std::vector<std::string>{"HKCU", "HKLM"}));
}

class MalformedStoreTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MalformedStoreTest, IsReportedTreatedAsEmptyAndKeptUntilTheNextChange) {
  TempDir dir;
  const std::string bad = GetParam();
  dir.WriteFile("registry.txt", bad);
  DiagnosticCapture capture;
  Registry registry;
  // Open reports failure, but the object stays usable as an empty store, as the write further down
  // relies on.
  EXPECT_FALSE(registry.Open(dir.Str()));
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_NE(capture.Lines()[0].find("malformed"), std::string::npos) << capture.Lines()[0];
  EXPECT_TRUE(registry.EnumSubkeys("").empty());
  EXPECT_EQ(dir.ReadFile("registry.txt"), bad);  // reading never rewrites

  ASSERT_TRUE(registry.SetDword("K", "v", 7));
  // The first change moves the unreadable content aside before a fresh store takes its place, so
  // nothing the user had is lost.
  EXPECT_EQ(dir.ReadFile("registry.txt.bad"), bad);
  Registry reopened;
  ASSERT_TRUE(reopened.Open(dir.Str()));
  uint32_t value = 0;
  ASSERT_TRUE(reopened.GetDword("k", "V", &value));
  EXPECT_EQ(value, 7u);
}

// Each text breaks the format in its own way. For the numbers, 4294967296 is 2^32, one more than a
// dword can hold, and -1 is below its range; \q is no known escape and blob no known value type.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedStoreTest,
                         ::testing::Values("not a store\n", "",
                                           "registry store 1\nstring \"a\" \"b\"\n",       // value before key
                                           "registry store 1\nkey \"a\nstring \"a\" \"b\"\n",  // open quote
                                           "registry store 1\nkey \"a\"\ndword \"n\" 4294967296\n",
                                           "registry store 1\nkey \"a\"\ndword \"n\" -1\n",
                                           "registry store 1\nkey \"a\"\nstring \"n\" \"\\q\"\n",
                                           "registry store 1\nkey \"a\"\nblob \"n\" 1\n"));

TEST(Registry, AChangeThatCannotBeWrittenIsUndone) {
  TempDir dir;
  dir.WriteFile("plain-file", "");
  Registry registry;
  // Opening succeeds because a store that does not exist yet counts as empty; the trouble only
  // shows on the first write.
  ASSERT_TRUE(registry.Open(dir.Str() + "/plain-file"));  // a root that can never become a folder
  EXPECT_FALSE(registry.SetString("K", "v", "x"));
  std::string text;
  EXPECT_FALSE(registry.GetString("K", "v", &text));
  // The undo also has to remove the key that the failed SetString created on the way.
  EXPECT_FALSE(registry.KeyExists("K"));
}

}  // namespace
