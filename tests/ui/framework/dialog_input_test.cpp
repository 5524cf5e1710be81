// A dialog's input: the order in which a key reaches the display's handlers, the focused
// control, the shortcut controls and the dialog's own keys; focus moves by Tab, arrows and rows;
// the frame's mouse rebuilt from its press and release counts into downs, ups, clicks and double
// clicks; the right button; the wheel; dragging a dialog by its title bar.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/ui/dialog_input_fixture.hpp"
#include "ui/controls/button.hpp"
#include "ui/framework/display.hpp"
#include "ui/list_box_container.hpp"

namespace {

constexpr int kEscape = 1, kTab = 15, kRight = 205, kDown = 208, kUp = 200, kAlt = 56, kStart = 0x50008,
              kControllerA = 0x50000;

// Script code that appends a letter to the log (and answers false).
std::string Append(const char* letter) { return std::string("log = log + '") + letter + "'; false"; }

class DialogKeys : public ui_test::DialogInputTest {
protected:
  void SetUp() override {
    Config(
        "class DefaultSounds { soundCancel[] = {\"\\ui\\cancel.wav\", 1, 1};"
        " soundChangeFocus[] = {\"\\ui\\focus.wav\", 1, 1}; soundFail[] = {\"\\ui\\fail.wav\", 1, 1};"
        " soundStartProcessed[] = {\"\\ui\\start.wav\", 1, 1}; };"
        "class RscKeys { idd = 10; onKeyDown = \"" + Append("K") + "\"; onKeyUp = \"" + Append("k") + "\";"
        " class controls {"
        "  class First { type = 1; idc = 11; x = 0.1; y = 0.1; w = 0.2; h = 0.1; text = \"First\";"
        "   onKeyDown = \"" + Append("F") + "\"; onButtonDown = \"" + Append("f") + "\"; };"
        "  class Second { type = 1; idc = 12; x = 0.4; y = 0.1; w = 0.2; h = 0.1; text = \"Second\";"
        "   shortcuts[] = {0x50008, 0x50000}; onButtonDown = \"" + Append("s") + "\"; };"
        " }; };"
        "class RscRows { class controls {"
        "  class A1 { type = 1; idc = 1; x = 0.0; y = 0.1; w = 0.2; h = 0.1; };"
        "  class B1 { type = 1; idc = 2; x = 0.4; y = 0.1; w = 0.2; h = 0.1; };"
        "  class Break1 { type = 98; idc = -1; };"
        "  class A2 { type = 1; idc = 3; x = 0.05; y = 0.3; w = 0.1; h = 0.1; };"
        "  class B2 { type = 1; idc = 4; x = 0.45; y = 0.3; w = 0.1; h = 0.1; };"
        "  class C2 { type = 1; idc = 5; x = 0.42; y = 0.3; w = 0.2; h = 0.1; };"
        "  class Hidden2 { type = 1; idc = 6; x = 0.5; y = 0.3; w = 0.1; h = 0.1; };"
        " }; };");
  }
};

TEST_F(DialogKeys, EscapeSkipsTheDisplaysKeyHandlersAndCancels) {
  Display top;
  top.LoadFromEntry(Class("RscKeys"));
  // Another key runs them, then the focused control's.
  EXPECT_FALSE(top.StackKeyDown(30));
  EXPECT_EQ(Log(), "KF");
  top.SetEventHandler("onKeyDown", RStringCT("log = log + 'T'; true"));
  // A handler answering true takes the key from the dialog: the focus stays.
  EXPECT_TRUE(top.StackKeyDown(kTab));
  EXPECT_EQ(Log(), "KFT");
  EXPECT_EQ(top.GetFocusedCtrl()->GetIDC(), 11);
  const size_t sounds = Sounds();
  EXPECT_TRUE(top.StackKeyDown(kEscape));
  EXPECT_FALSE(top.StackKeyUp(kEscape));
  EXPECT_EQ(Log(), "KFTF");
  EXPECT_EQ(top.GetExitCode(), 2);
  ASSERT_EQ(Sounds(), sounds + 1);
  EXPECT_NE(SoundName(sounds).find("cancel"), std::string::npos);

  // In a message box over the display: the box takes the keys, Escape without its handlers.
  Display owner;
  owner.LoadFromEntry(Class("RscKeys"));
  auto box = std::make_unique<Display>(&owner);
  box->LoadFromEntry(Class("RscKeys"));
  box->SetEventHandler("onKeyUp", RStringCT("log = log + 'B'; true"));
  Display* boxPtr = box.get();
  owner.SetMsgBox(std::move(box));
  Set("log", GameValue(RStringCT("")));
  EXPECT_TRUE(owner.StackKeyUp(30));
  EXPECT_TRUE(owner.StackKeyDown(kEscape));
  owner.StackKeyUp(kEscape);
  EXPECT_EQ(Log(), "BF");
  EXPECT_EQ(boxPtr->GetExitCode(), 2);
  EXPECT_EQ(owner.GetExitCode(), -1);
}

TEST_F(DialogKeys, KeyOrderAndTheDialogsOwnKeys) {
  struct Case {
    const char* name;
    int key;
    bool alt;
    bool handled;
    const char* log;      // the control events on the way
    int focusedAfter;     // idc
    const char* sound;    // a part of the name of the one sound played, or null for none
  };
  const Case cases[] = {
      // Start asks the shortcut control before the focused one: the second button presses.
      {"start", kStart, false, true, "s", 11, "start"},
      // A reaches the focused control first, which takes it.
      {"controller A", kControllerA, false, true, "Ff", 11, nullptr},
      {"tab", kTab, false, true, "F", 12, "focus"},
      // Tab with Alt does nothing and plays nothing.
      {"alt tab", kTab, true, false, "F", 11, nullptr},
      {"right", kRight, false, true, "F", 12, "focus"},
      // Down without line breaks moves on as Tab does.
      {"down", kDown, false, true, "F", 12, "focus"},
      {"other key", 30, false, false, "F", 11, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set("log", GameValue(RStringCT("")));
    ControlsContainer dialog(nullptr);
    dialog.LoadFromEntry(Class("RscKeys"));
    ASSERT_EQ(dialog.GetFocusedCtrl()->GetIDC(), 11);
    Hold(kAlt, c.alt);
    const size_t sounds = Sounds();
    EXPECT_EQ(dialog.OnKeyDown(c.key), c.handled);
    Hold(kAlt, false);
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(dialog.GetFocusedCtrl()->GetIDC(), c.focusedAfter);
    if (c.sound) {
      ASSERT_EQ(Sounds(), sounds + 1);
      EXPECT_NE(SoundName(sounds).find(c.sound), std::string::npos) << SoundName(sounds);
    } else {
      EXPECT_EQ(Sounds(), sounds);
    }
  }
}

TEST_F(DialogKeys, UpAndDownPickTheNearestControlOfTheNextRow) {
  ControlsContainer dialog(nullptr);
  dialog.LoadFromEntry(Class("RscRows"));
  dialog.GetCtrl(6)->ShowCtrl(false);
  ASSERT_TRUE(dialog.FocusCtrlById(2));
  // From B1 (centre 0.5): B2 and C2 both cover the centre; the first of them wins.
  EXPECT_TRUE(dialog.OnKeyDown(kDown));
  EXPECT_EQ(dialog.GetFocusedCtrl()->GetIDC(), 4);
  ASSERT_TRUE(dialog.FocusCtrlById(1));
  ASSERT_EQ(dialog.GetFocusedCtrl()->GetIDC(), 1);
  EXPECT_TRUE(dialog.FocusDown());
  EXPECT_EQ(dialog.GetFocusedCtrl()->GetIDC(), 3);
  // Up from A2 (centre 0.1): A1 covers it, B1 does not.
  EXPECT_TRUE(dialog.FocusUp());
  EXPECT_EQ(dialog.GetFocusedCtrl()->GetIDC(), 1);
  // A hidden control is never picked: with B2 hidden, C2 is the one under B1.
  dialog.GetCtrl(4)->ShowCtrl(false);
  ASSERT_TRUE(dialog.FocusCtrlById(2));
  EXPECT_TRUE(dialog.FocusDown());
  EXPECT_EQ(dialog.GetFocusedCtrl()->GetIDC(), 5);
}

TEST_F(DialogKeys, CharactersBelowSpaceNeverReachTheControls) {
  Display top;
  top.LoadFromEntry(Class("RscKeys"));
  top.SetEventHandler("onChar", RStringCT("log = log + str (_this select 1)"));
  top.GetFocusedCtrl()->SetEventHandler("onChar", RStringCT("log = log + 'c'"));
  EXPECT_FALSE(top.StackChar(9, 1, 0));
  EXPECT_FALSE(top.StackChar(31, 1, 0));
  EXPECT_EQ(Log(), "");
  top.StackChar(65, 1, 0);
  EXPECT_EQ(Log(), "65c");
}

// ---- Mouse

class DialogMouse : public ui_test::DialogInputTest {
protected:
  void SetUp() override {
    const std::string events = " onMouseButtonDown = \"log = log + 'D' + str (_this select 1)\";"
                               " onMouseButtonUp = \"log = log + 'U' + str (_this select 1)\";"
                               " onMouseButtonClick = \"log = log + 'C' + str (_this select 1)\";"
                               " onMouseButtonDblClick = \"log = log + 'W'\";"
                               " onMouseZChanged = \"log = log + 'Z'\";";
    Config(
        "class RscMouse { class controls {"
        "  class Title { type = 0; style = 0x20; idc = 10; x = 0.1; y = 0.0; w = 0.8; h = 0.05; };"
        "  class Left { type = 1; idc = 20; x = 0.1; y = 0.1; w = 0.2; h = 0.1;" + events + " };"
        "  class Right { type = 1; idc = 30; x = 0.5; y = 0.1; w = 0.2; h = 0.1;" + events + " };"
        " }; };");
    dialog_.LoadFromEntry(Class("RscMouse"));
  }
  ControlsContainer dialog_{nullptr};
};

TEST_F(DialogMouse, PressesAndReleasesOfOneFrameComeInOrder) {
  MouseAt(0.2f, 0.15f);
  // Pressed and released within the frame: down, then up; the click waits.
  Button(0, 1, 1, false);
  dialog_.OnSimulate();
  EXPECT_EQ(Log(), "D0U0");
  EXPECT_EQ(dialog_.GetFocusedCtrl()->GetIDC(), 20);
  // The double-click time runs out: the click.
  Quiet();
  inputClock_.now += 500;
  dialog_.OnSimulate();
  EXPECT_EQ(Log(), "D0U0C0");

  // Held from the frame before, released and pressed again: the release comes first.
  Set("log", GameValue(RStringCT("")));
  Button(0, 1, 0, true);
  dialog_.OnSimulate();
  inputClock_.now += 600;
  Button(0, 1, 2, false);
  dialog_.OnSimulate();
  EXPECT_EQ(Log().substr(0, 8), "D0U0D0U0");
}

TEST_F(DialogMouse, ADoubleClickNeedsTheSameControl) {
  MouseAt(0.2f, 0.15f);
  Button(0, 1, 1, false);
  dialog_.OnSimulate();
  inputClock_.now += 100;
  Button(0, 1, 1, false, true);
  dialog_.OnSimulate();
  EXPECT_EQ(Log(), "D0U0WU0");

  // On two controls: two downs, and the first one's click is gone with its press.
  Set("log", GameValue(RStringCT("")));
  inputClock_.now += 2000;
  Quiet();
  dialog_.OnSimulate();
  Button(0, 1, 1, false);
  dialog_.OnSimulate();
  MouseAt(0.6f, 0.15f);
  inputClock_.now += 100;
  Button(0, 1, 1, false, true);
  dialog_.OnSimulate();
  EXPECT_EQ(Log(), "D0U0D0U0");
  EXPECT_EQ(dialog_.GetFocusedCtrl()->GetIDC(), 30);
}

TEST_F(DialogMouse, ARightPressThatMovesBeforeItsReleaseIsNoClick) {
  MouseAt(0.2f, 0.15f);
  Button(1, 1, 1, false);
  dialog_.OnSimulate();
  EXPECT_EQ(Log(), "D1C1U1");

  Set("log", GameValue(RStringCT("")));
  Button(1, 1, 0, true);
  dialog_.OnSimulate();
  Quiet();
  MouseAt(0.21f, 0.15f);
  dialog_.OnSimulate();
  Button(1, 0, 1, false);
  dialog_.OnSimulate();
  EXPECT_EQ(Log(), "D1U1");
}

TEST_F(DialogMouse, TheWheelIsTakenOnlyOverAControl) {
  MouseAt(0.95f, 0.95f);
  dialog_.OnSimulate();
  GInputDeviceFrame().wheel = 0.5f;
  dialog_.OnSimulate();
  EXPECT_FLOAT_EQ(GInputDeviceFrame().wheel, 0.5f);
  MouseAt(0.6f, 0.15f);
  dialog_.OnSimulate();
  EXPECT_EQ(Log(), "Z");
  EXPECT_FLOAT_EQ(GInputDeviceFrame().wheel, 0.0f);
}

TEST_F(DialogMouse, TheDialogFollowsTheMouseWhileItsTitleBarIsHeld) {
  auto* title = dynamic_cast<Control*>(dialog_.GetCtrl(10));
  auto* left = dynamic_cast<Control*>(dialog_.GetCtrl(20));
  ASSERT_NE(title, nullptr);
  ASSERT_FALSE(title->IsEnabled());
  MouseAt(0.5f, 0.02f);
  dialog_.OnSimulate();
  Button(0, 1, 0, true);
  dialog_.OnSimulate();
  Quiet();
  MouseAt(0.6f, 0.12f);
  dialog_.OnSimulate();
  EXPECT_NEAR(title->X(), 0.2f, 1e-5f);
  EXPECT_NEAR(left->Y(), 0.2f, 1e-5f);
  // Released: it stays.
  Button(0, 0, 1, false);
  dialog_.OnSimulate();
  Quiet();
  MouseAt(0.7f, 0.12f);
  dialog_.OnSimulate();
  EXPECT_NEAR(title->X(), 0.2f, 1e-5f);
}

}  // namespace

namespace {

// Takes the rows dropped where no control takes them, and fills its context menus.
class DropDialog : public ControlsContainer {
public:
  DropDialog() : ControlsContainer(nullptr) {}
  bool OnLBDrop(IControl* target, float x, float y) override {
    droppedOn = target ? target->GetIDC() : -1;
    return true;
  }
  bool OnCreateMenu(Control* menu, float x, float y, int idc, const GameValue& extra) override { return fillMenu; }
  int droppedOn = -100;
  bool fillMenu = true;
};

TEST_F(DialogMouse, DraggedRowsGoToTheControlUnderTheReleaseThenToTheDialog) {
  DropDialog dialog;
  dialog.LoadFromEntry(Class("RscMouse"));
  dialog.GetCtrl(30)->SetEventHandler("onLBDrop",
                                       RStringCT("log = log + str (_this select 3) + ((_this select 4) select 0 select 0); true"));
  CListBoxContainer rows;
  rows.AddString(RStringCT("first"));
  rows.AddString(RStringCT("second"));
  MouseAt(0.2f, 0.15f);
  Button(0, 1, 0, true);
  dialog.OnSimulate();
  dialog.OnLBDrag(20, rows, 1);
  Quiet();
  MouseAt(0.6f, 0.15f);
  dialog.OnSimulate();
  Button(0, 0, 1, false);
  dialog.OnSimulate();
  // The pressed control's click came when the mouse moved away; then the drop.
  EXPECT_EQ(Log(), "D0C020second");
  EXPECT_FALSE(dialog.IsDraggingRows());
  EXPECT_EQ(dialog.droppedOn, -100);
  // Where no control takes them, the dialog is asked.
  Quiet();
  MouseAt(0.2f, 0.15f);
  Button(0, 1, 0, true);
  dialog.OnSimulate();
  dialog.OnLBDrag(20, rows, 0);
  Quiet();
  MouseAt(0.9f, 0.9f);
  dialog.OnSimulate();
  Button(0, 0, 1, false);
  dialog.OnSimulate();
  EXPECT_EQ(dialog.droppedOn, -1);
}

TEST_F(DialogMouse, AContextMenuGoesToTheFrontFocusedAndInsideTheScreen) {
  Config(std::string("class RscMouse { class controls { class B { type = 1; idc = 20; w = 0.1; h = 0.1; }; }; };") +
         "class Menu { w = 0.3; h = 0.2; };");
  DropDialog dialog;
  dialog.LoadFromEntry(Class("RscMouse"));
  dialog.CreateContextMenu(0.9f, 0.5f, 7, Class("Menu"), GameValue());
  ASSERT_EQ(dialog.ControlCount(CLControls), 2);
  Control* menu = dialog.GetControl(CLControls, 0);
  EXPECT_EQ(menu->GetType(), 14);
  EXPECT_EQ(dialog.GetFocusedCtrl(), menu);
  EXPECT_NEAR(menu->X(), 0.7f, 1e-5f);
  EXPECT_NEAR(menu->Y(), 0.5f, 1e-5f);
  // A new one replaces it; one the dialog does not fill is dropped.
  dialog.fillMenu = false;
  dialog.CreateContextMenu(0.1f, 0.1f, 7, Class("Menu"), GameValue());
  EXPECT_EQ(dialog.ControlCount(CLControls), 1);
  EXPECT_EQ(dialog.GetFocusedCtrl(), dialog.GetCtrl(20));
}

}  // namespace
