// The sample content's string table against the keys the program asks it for, and script
// errors as the user reads them with that table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "config/strings/stringtable.hpp"
#include "core/io/qi_stream.hpp"
#include "script/evaluator/eval_error.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

const std::filesystem::path kContent = SIM_CONTENT_SOURCE_DIR;

// The shipped table, loaded above every other table for the test's lifetime.
class ShippedStringTable : public ::testing::Test {
protected:
  ShippedStringTable() {
    std::ifstream file(kContent / "dta" / "bin" / "stringtable.csv", std::ios::binary);
    EXPECT_TRUE(file.good());
    const std::string csv((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    QIStrStream in(csv.data(), static_cast<uint32_t>(csv.size()));
    GStringtableBank().AddStringtable(kTable, in, 1000.0f, true, kStringtableCSV);
  }
  ~ShippedStringTable() override {
    GStringtableBank().UnloadStringtable(kTable);
    GGameState().SetError(EvalOK);
  }

  static constexpr const char* kTable = "ShippedContentTest";
};

// The string-table keys written in the program's sources ("STR_..." and "@STR_..." texts; a
// text ending in "_" is the start of keys built at run time). The controls' display keys
// (user actions) are left out: no code asks for them yet.
// The keys quoted in a line: "STR_" then letters, digits, '_' and spaces up to the closing
// quote, with an optional "@" after the opening one; the scan goes on after each closing quote.
void AddKeysOfLine(const std::string& line, std::set<std::string>& keys) {
  const auto keyChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ' ';
  };
  size_t at = 0;
  while ((at = line.find('"', at)) != std::string::npos) {
    size_t begin = at + 1;
    if (begin < line.size() && line[begin] == '@') begin++;
    size_t end = begin;
    if (line.compare(begin, 4, "STR_") == 0) {
      end = begin + 4;
      while (end < line.size() && keyChar(line[end])) end++;
    }
    if (end > begin && end < line.size() && line[end] == '"') {
      const std::string name = line.substr(begin, end - begin);
      if (name.back() != '_') keys.insert(name);
      at = end + 1;
    } else {
      at++;
    }
  }
}

std::set<std::string> KeysInSources() {
  std::set<std::string> keys;
  const std::filesystem::path root = kContent.parent_path();
  for (const char* folder : {"lib", "app"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      const std::filesystem::path& path = entry.path();
      if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".hpp")) continue;
      if (path.filename() == "user_action.cpp") continue;
      std::ifstream in(path);
      for (std::string line; std::getline(in, line);) {
        const size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line.compare(start, 2, "//") == 0) continue;
        AddKeysOfLine(line, keys);
      }
    }
  }
  return keys;
}

TEST_F(ShippedStringTable, HoldsATextForEveryKeyTheProgramAsksFor) {
  std::set<std::string> keys = KeysInSources();
  // The scan reads the sources it should: keys of the shell, the world, missions, the script core.
  for (const char* known : {"STR_DS_CONSOLE_STARTED", "STR_LOAD_MISSION", "STR_MSG_NO_PLAYER", "STR_EVAL_TYPESCALAR"}) {
    EXPECT_EQ(keys.count(known), 1u) << known;
  }
  // Keys the script core builds: one message per evaluator error, and the types' names.
  for (int code = 0;; code++) {
    const std::string name = GetErrorName(code);
    if (name.empty()) break;
    keys.insert("STR_EVAL_" + name);
  }
  EXPECT_EQ(keys.count("STR_EVAL_STACK OVERFLOW"), 1u);
  const GameState& state = GGameState();
  for (int i = 0; i < state.GetTypeCount(); i++) {
    const char* localized = state.GetTypeRecord(i)->localizedName;
    if (localized && localized[0] == '@') keys.insert(localized + 1);
  }
  for (const std::string& key : keys) {
    const StringtableItem* item = GStringtableBank().Find(key.c_str());
    EXPECT_TRUE(item != nullptr && !item->text.IsEmpty()) << key << " has no text in the shipped string table";
  }
}

// A script error reaches the report with its text from the shipped table, the way a mission
// script's error does.
TEST_F(ShippedStringTable, ScriptErrorsReadTheirTexts) {
  GameState& state = GGameState();
  Ref<GameDataNamespace> ns(new GameDataNamespace(nullptr, "", false));
  const struct {
    const char* script;
    const char* line;
  } cases[] = {
      {"x = 1 / 0", "  Error Zero divisor"},
      {"sin \"a\"", "  Error sin: Type String, expected Number"},
      {"if (true) then {[1, 2] select [0]}", "  Error select: Type Array, expected Number,Bool"},
      {"x = [1, 2", "  Error Missing ]"},
      {"_x = 1", "  Error Local variable in global space"},
      {"[1] set [0]", "  Error 1 elements provided, 2 expected"},
      {"throw \"late\"", "  Error Unhandled exception: \"late\""},
      {"f = {call f}; call f", "  Error Stack overflow"},
  };
  for (const auto& c : cases) {
    test_support::RecordingFrameFunctions log;
    state.EvaluateMultiple(c.script, EvalOptions(), ns);
    EXPECT_NE(state.GetErrorCode(), EvalOK) << c.script;
    EXPECT_TRUE(log.AnyContains(c.line)) << c.script;
    EXPECT_FALSE(log.AnyContains("not found")) << c.script;
  }
}

}  // namespace
