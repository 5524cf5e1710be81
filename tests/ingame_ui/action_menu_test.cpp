#include "ingame_ui/action_menu.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Texts(const ActionMenu& menu) {
  std::vector<std::string> texts;
  for (const ActionMenuEntry& e : menu.Entries()) texts.push_back(e.text);
  return texts;
}

std::string Selected(const ActionMenu& menu) {
  return menu.SelectedRow() >= 0 ? menu.Entries()[static_cast<size_t>(menu.SelectedRow())].text : "";
}

// The rows go best first (equal priorities in their order); a closed menu opens on the best
// row; the keys step without wrapping; the action key starts the selected row and closes.
TEST(ActionMenu, OpensOnTheBestRowStepsWithoutWrappingAndChoosesTheSelectedOne) {
  ActionMenu menu;
  menu.SetEntries({{"Take", 0.002f, 0}, {"Gear", 1.1f, 1}, {"Drop", 0.002f, 2}, {"Get in", 5.0f, 3}});
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Get in", "Gear", "Take", "Drop"}));
  EXPECT_FALSE(menu.IsOpen());
  // The first key only opens it.
  menu.Next();
  ASSERT_TRUE(menu.IsOpen());
  EXPECT_EQ(Selected(menu), "Get in");
  menu.Previous();
  EXPECT_EQ(Selected(menu), "Get in");
  for (int i = 0; i < 5; i++) menu.Next();
  EXPECT_EQ(Selected(menu), "Drop");
  menu.Previous();
  menu.Previous();
  const ActionMenuEntry* chosen = menu.Choose();
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->text, "Gear");
  EXPECT_EQ(chosen->index, 1);
  EXPECT_FALSE(menu.IsOpen());
  // Closed, the action key opens it (on the best row) and starts nothing.
  EXPECT_EQ(menu.Choose(), nullptr);
  EXPECT_TRUE(menu.IsOpen());
  EXPECT_EQ(Selected(menu), "Get in");
}

// New rows keep the selection on the same text while it is offered, else the best row; no rows
// close the menu, and then the keys do nothing.
TEST(ActionMenu, NewRowsKeepTheSelectedTextAndNoRowsCloseTheMenu) {
  ActionMenu menu;
  menu.SetEntries({{"Get in", 5.0f, 0}, {"Gear", 1.1f, 1}, {"Take", 0.002f, 2}});
  menu.Next();
  menu.Next();
  ASSERT_EQ(Selected(menu), "Gear");
  menu.SetEntries({{"Take", 0.002f, 0}, {"Gear", 1.1f, 4}, {"Lights on", 3.0f, 5}});
  EXPECT_EQ(Selected(menu), "Gear");
  EXPECT_EQ(menu.Entries()[static_cast<size_t>(menu.SelectedRow())].index, 4);
  menu.SetEntries({{"Take", 0.002f, 0}, {"Lights on", 3.0f, 1}});
  EXPECT_TRUE(menu.IsOpen());
  EXPECT_EQ(Selected(menu), "Lights on");
  menu.SetEntries({});
  EXPECT_FALSE(menu.IsOpen());
  EXPECT_EQ(menu.SelectedRow(), -1);
  menu.Next();
  EXPECT_FALSE(menu.IsOpen());
  EXPECT_EQ(menu.Choose(), nullptr);
  EXPECT_FALSE(menu.IsOpen());
}

}  // namespace
