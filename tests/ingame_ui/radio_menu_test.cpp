#include "ingame_ui/radio_menu.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Keyboard scan codes of the number keys 1, 2, 3 and 0, and Backspace.
constexpr int kKey1 = 2, kKey2 = 3, kKey3 = 4, kKey0 = 11, kBackspace = 14;
constexpr int kAlpha = 7, kCharlie = 9, kJuliet = 16;

// The rows go in channel order, one per channel; only ALPHA .. JULIET are channels.
TEST(RadioMenu, ListsEachChannelOnceInChannelOrder) {
  RadioMenu menu;
  menu.SetItems({{kCharlie, "Charlie call"}, {kAlpha, "Call the patrol"}, {6, "not radio"}, {kAlpha, "second"},
                 {17, "past Juliet"}});
  std::vector<std::string> texts;
  for (const RadioMenuItem& item : menu.Items()) texts.push_back(item.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Call the patrol", "Charlie call"}));
  EXPECT_EQ(RadioMenu::KeyOf(kAlpha), kKey1);
  EXPECT_EQ(RadioMenu::KeyOf(kJuliet), kKey0);
  EXPECT_EQ(RadioMenu::KeyOf(6), -1);
  EXPECT_STREQ(RadioMenu::ChannelName(kJuliet), "Juliet");
  EXPECT_STREQ(RadioMenu::ChannelName(17), "");
}

// 0 opens the menu; a listed channel's number key chooses it and closes the menu; an unlisted
// one does nothing; Backspace closes it; closed, the number keys choose nothing; a menu without
// rows neither opens nor stays open.
TEST(RadioMenu, ZeroOpensItANumberKeyChoosesAListedChannelAndBackspaceClosesIt) {
  RadioMenu menu;
  menu.SetItems({{kAlpha, "Call the patrol"}, {kCharlie, "Charlie call"}});
  EXPECT_EQ(menu.PressKey(kKey1), 0) << "closed";
  EXPECT_FALSE(menu.IsOpen());
  EXPECT_EQ(menu.PressKey(kKey0), 0);
  ASSERT_TRUE(menu.IsOpen());
  EXPECT_EQ(menu.PressKey(kKey2), 0) << "BRAVO is not listed";
  EXPECT_TRUE(menu.IsOpen());
  EXPECT_EQ(menu.PressKey(kKey3), kCharlie);
  EXPECT_FALSE(menu.IsOpen());
  menu.PressKey(kKey0);
  EXPECT_EQ(menu.PressKey(kKey1), kAlpha);
  menu.PressKey(kKey0);
  EXPECT_EQ(menu.PressKey(kBackspace), 0);
  EXPECT_FALSE(menu.IsOpen());

  menu.PressKey(kKey0);
  menu.SetItems({});
  EXPECT_FALSE(menu.IsOpen());
  EXPECT_EQ(menu.PressKey(kKey0), 0);
  EXPECT_FALSE(menu.IsOpen());
}

}  // namespace
