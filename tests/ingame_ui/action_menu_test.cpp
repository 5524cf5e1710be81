#include "ingame_ui/action_menu.hpp"
#include "ingame_ui/action_menu_drawing.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_entry.hpp"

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

// The open list shows whole for 10 s after it opened or a key last moved it, fades over the
// next 2 s and then closes; a key moves its age back to 0; past 10 s the action key starts
// nothing but opens the list again on the best row.
TEST(ActionMenu, TheOpenListFadesOutAfterTenSecondsAndAKeyKeepsItUp) {
  ActionMenu menu;
  menu.SetEntries({{"Get in", 5.0f, 0}, {"Gear", 1.1f, 1}, {"Take", 0.002f, 2}});
  menu.SetTime(100.0f);
  menu.Next();
  menu.Next();
  ASSERT_EQ(Selected(menu), "Gear");
  struct Step {
    float now, alpha;
  };
  for (const Step& s : {Step{105.0f, 1.0f}, Step{110.0f, 1.0f}, Step{111.0f, 0.5f}, Step{111.5f, 0.25f}}) {
    menu.SetTime(s.now);
    EXPECT_TRUE(menu.IsOpen()) << s.now;
    EXPECT_NEAR(menu.GetAlpha(), s.alpha, 1e-4f) << s.now;
  }
  // Fading, the keys no longer move the list: the action key opens it afresh on the best row.
  EXPECT_EQ(menu.Choose(), nullptr);
  EXPECT_EQ(Selected(menu), "Get in");
  EXPECT_FLOAT_EQ(menu.GetAlpha(), 1.0f);
  menu.SetTime(123.6f);  // 12.1 s on: faded out and closed
  EXPECT_FALSE(menu.IsOpen());
  menu.Next();
  EXPECT_TRUE(menu.IsOpen());
  EXPECT_EQ(Selected(menu), "Get in");  // opened again, not moved
  menu.SetTime(132.0f);
  menu.Next();  // moves it and keeps it up
  EXPECT_EQ(Selected(menu), "Gear");
  menu.SetTime(143.0f);
  EXPECT_TRUE(menu.IsOpen());
  menu.SetTime(143.995f);
  EXPECT_FALSE(menu.IsOpen());
}

// The rows shown: all up to `rows`, else a window that scrolls only as far as the selection.
TEST(ActionMenu, TheShownRowsScrollToKeepTheSelection) {
  struct Case {
    int count, selected, rows, first, shown;
  };
  for (const Case& c : {Case{7, 6, 5, 2, 5}, Case{7, 1, 5, 0, 5}, Case{3, 2, 5, 0, 3}, Case{4, 3, 0, 3, 1},
                        Case{0, 0, 5, 0, 0}}) {
    const ActionMenuWindow w = ActionMenuRows(c.count, c.selected, c.rows);
    EXPECT_EQ(w.first, c.first) << c.count << " rows, " << c.selected << " selected, " << c.rows << " shown";
    EXPECT_EQ(w.shown, c.shown) << c.count << " rows, " << c.selected << " selected, " << c.rows << " shown";
  }
}

// The menu's look from CfgInGameUI >> Actions: what the class gives, the rest as before; a
// class without "align" puts the list's right edge at its first coordinate (code 5); without
// the class nothing changes.
TEST(ActionMenu, TheLookIsReadFromTheInterfacesActionsClass) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file,
                                   "class UI { class Actions { font=\"Sans\"; size=0.03; align=2; x=0.5; y=0.6; rows=4;"
                                   " colorBackground[]={0,0,0,0.5}; colorSelect[]={1,0,0,1}; }; };"
                                   "class Bare { class Actions { right=0.9; }; }; class Empty {};"),
            0);
  ActionMenuLook look;
  look.Load(ParamEntryPtr(&file, &file)->FindEntry("UI"));
  EXPECT_EQ(look.font, "Sans");
  EXPECT_FLOAT_EQ(look.size, 0.03f);
  EXPECT_EQ(look.align, 2);
  EXPECT_FLOAT_EQ(look.x, 0.5f);
  EXPECT_FLOAT_EQ(look.y, 0.6f);
  EXPECT_EQ(look.rows, 4);
  EXPECT_EQ(look.background.Value(), 0x80000000u);
  EXPECT_EQ(look.select.Value(), 0xFFFF0000u);
  EXPECT_EQ(look.text.Value(), ActionMenuLook().text.Value());
  ActionMenuLook bare;
  bare.Load(ParamEntryPtr(&file, &file)->FindEntry("Bare"));
  EXPECT_EQ(bare.align, 5);
  EXPECT_FLOAT_EQ(bare.x, 0.9f);
  ActionMenuLook empty;
  empty.Load(ParamEntryPtr(&file, &file)->FindEntry("Empty"));
  EXPECT_EQ(empty.align, ActionMenuLook().align);
  EXPECT_EQ(empty.font, "");
}

}  // namespace
