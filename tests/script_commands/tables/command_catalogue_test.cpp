// The command tables against the catalogue's golden list: every table row is a catalogue row,
// every catalogue row is either in the tables or in the one "not yet" list, and every name of
// the tables is known to the game state in any letter case.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../command_test_support.hpp"

namespace {

struct CatalogueRow {
  std::string kind;
  std::string name;
  std::vector<std::string> types;  // "?" when the list leaves them open

  std::string Text() const {
    std::string text = kind + " " + name;
    for (const std::string& t : types) text += " " + t;
    return text;
  }
};

std::vector<CatalogueRow> ReadRows(const char* file) {
  std::ifstream in(std::string(COMMAND_CATALOGUE_DIR) + "/" + file);
  EXPECT_TRUE(in.good()) << file;
  std::vector<CatalogueRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    CatalogueRow row;
    words >> row.kind >> row.name;
    for (std::string t; words >> t;) row.types.push_back(t);
    rows.push_back(row);
  }
  return rows;
}

// The member names of a type, in a set (unions are written "A|B" in any order).
std::set<std::string> Members(const GameType& type) {
  std::set<std::string> names;
  for (int i = 0; i < type.GetMemberCount(); i++) names.insert(type.GetMember(i)->name);
  return names;
}

std::set<std::string> Members(const std::string& text) {
  std::set<std::string> names;
  std::istringstream parts(text);
  for (std::string part; std::getline(parts, part, '|');) names.insert(part);
  return names;
}

// A table row as the catalogue writes it, with its types.
struct TableRow {
  std::string kind;
  std::string name;
  std::vector<GameType> types;
};

std::vector<TableRow> TableRows() {
  std::vector<TableRow> rows;
  int count = 0;
  const NularCommandRecord* nulars = NularCommandRecords(count);
  for (int i = 0; i < count; i++) rows.push_back({"nular", nulars[i]._name.CStr(), {}});
  const FunctionCommandRecord* functions = FunctionCommandRecords(count);
  for (int i = 0; i < count; i++) {
    rows.push_back({"function", functions[i]._name.CStr(), {functions[i]._operator->GetArgType()}});
  }
  const OperatorCommandRecord* operators = OperatorCommandRecords(count);
  for (int i = 0; i < count; i++) {
    const BinaryOperator& op = *operators[i]._operator;
    rows.push_back({"operator", operators[i]._name.CStr(), {op.GetArgType1(), op.GetArgType2()}});
  }
  return rows;
}

bool Matches(const CatalogueRow& golden, const TableRow& table) {
  if (golden.kind != table.kind || golden.name != table.name) return false;
  if (golden.types.size() == 1 && golden.types[0] == "?") return true;
  if (golden.types.size() != table.types.size()) return false;
  for (size_t i = 0; i < golden.types.size(); i++) {
    if (Members(golden.types[i]) != Members(table.types[i])) return false;
  }
  return true;
}

using CommandCatalogueTest = command_test::CommandTest;

TEST_F(CommandCatalogueTest, TablesAndNotYetListMakeUpTheCatalogue) {
  const std::vector<CatalogueRow> catalogue = ReadRows("catalogue.txt");
  const std::vector<CatalogueRow> notYet = ReadRows("not_yet.txt");
  int kinds[3] = {};
  for (const CatalogueRow& row : catalogue) kinds[row.kind == "nular" ? 0 : row.kind == "function" ? 1 : 2]++;
  EXPECT_EQ(kinds[0], 111);
  EXPECT_EQ(kinds[1], 496);
  EXPECT_EQ(kinds[2], 528);

  // Each table row takes one catalogue row; none is left over.
  std::vector<bool> taken(catalogue.size(), false);
  for (const TableRow& table : TableRows()) {
    bool found = false;
    for (size_t i = 0; i < catalogue.size() && !found; i++) {
      if (!taken[i] && Matches(catalogue[i], table)) found = taken[i] = true;
    }
    EXPECT_TRUE(found) << "not in the catalogue: " << table.kind << " " << table.name;
  }
  // The rows the tables do not hold are exactly the "not yet" list.
  std::multiset<std::string> missing;
  for (size_t i = 0; i < catalogue.size(); i++) {
    if (!taken[i]) missing.insert(catalogue[i].Text());
  }
  std::multiset<std::string> listed;
  for (const CatalogueRow& row : notYet) listed.insert(row.Text());
  std::vector<std::string> unlisted, built;
  std::set_difference(missing.begin(), missing.end(), listed.begin(), listed.end(), std::back_inserter(unlisted));
  std::set_difference(listed.begin(), listed.end(), missing.begin(), missing.end(), std::back_inserter(built));
  for (const std::string& row : unlisted) ADD_FAILURE() << "neither in the tables nor not yet: " << row;
  for (const std::string& row : built) ADD_FAILURE() << "built, still listed as not yet: " << row;
}

TEST_F(CommandCatalogueTest, EveryTableNameIsKnownInAnyLetterCase) {
  for (const TableRow& row : TableRows()) {
    std::string lower = row.name, upper = row.name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    if (row.kind == "nular") {
      EXPECT_NE(state.FindNular(lower.c_str()), nullptr) << row.name;
      EXPECT_TRUE(state.CheckEvaluate(upper.c_str(), ns)) << upper;
    } else if (row.kind == "function") {
      EXPECT_NE(state.FindFunction(lower.c_str()), nullptr) << row.name;
      EXPECT_TRUE(state.CheckEvaluate((upper + " nil").c_str(), ns)) << upper;
    } else {
      EXPECT_NE(state.FindOperator(lower.c_str()), nullptr) << row.name;
      EXPECT_TRUE(state.CheckEvaluate(("nil " + upper + " nil").c_str(), ns)) << upper;
    }
  }
}

TEST_F(CommandCatalogueTest, AliasesShareOneHandler) {
  int count = 0;
  const OperatorCommandRecord* operators = OperatorCommandRecords(count);
  OperatorHandler path = nullptr, slash = nullptr;
  for (int i = 0; i < count; i++) {
    if (operators[i]._name == RStringCT(">>")) path = operators[i]._operator->_handler;
    if (operators[i]._name == RStringCT("/")) slash = operators[i]._operator->_handler;
  }
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path, slash);
  // ">>" binds as weakly as the comparisons, "/" as strongly as "*" (the core's priorities).
  EXPECT_EQ(state.FindOperator(">>")->_priority, state.FindOperator("==")->_priority);
  EXPECT_EQ(state.FindOperator("/")->_priority, state.FindOperator("*")->_priority);
}

}  // namespace
