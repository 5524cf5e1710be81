// The display stack: closing with "onCanDestroy" refusing, a child and its parent closing in one
// frame, the message box's gate, drawing under a child only with drawUnderChild, and the tooltip
// that waits 1.2 s after the mouse last moved.

#include "ui/framework/display.hpp"

#include <gtest/gtest.h>

#include "app/diagnostics/app_state.hpp"
#include "tests/ui/ui_fixture.hpp"
#include "ui/controls/static.hpp"

namespace {

// Records the notifications of the stack; may close itself when its child closes.
class TestDisplay : public Display {
public:
  using Display::Display;
  void OnChildDestroyed(int idd, int exitCode) override {
    childClosed = exitCode;
    Display::OnChildDestroyed(idd, exitCode);
    if (closeWithChild) Exit(7);
  }
  void OnTopDisplayDestroyed(int exitCode) override { topClosed = exitCode; }
  bool closeWithChild = false;
  int childClosed = -100;
  int topClosed = -100;
};

class DisplayStack : public ui_test::UITest {
protected:
  void SetUp() override {
    Config(
        "class RscKeep { idd = 5; class controls { class Guard { type = 0; idc = 1; onCanDestroy = \"false\"; }; }; };"
        "class RscBack { idd = 6; enableSimulation = 1;"
        " class controls { class Fill { type = 0; style = 0x210; idc = 1; x = 0; y = 0; w = 0.5; h = 0.5;"
        "  colorBackground[] = {1, 0, 0, 1}; tooltip = \"Hint\"; }; }; };"
        "class RscFront { idd = 8; class controls { class Fill { type = 0; idc = 1; x = 0.5; y = 0.5; w = 0.25;"
        "  h = 0.25; colorBackground[] = {0, 0, 1, 1}; }; }; };");
  }
};

TEST_F(DisplayStack, ARefusingOnCanDestroyKeepsTheDialogOpen) {
  TestDisplay top;
  auto child = std::make_unique<TestDisplay>(&top);
  child->LoadFromEntry(Class("RscKeep"));
  TestDisplay* dialog = child.get();
  top.SetChild(std::move(child));
  dialog->Exit(2);
  top.SimulateHUD();
  EXPECT_EQ(top.GetChild(), dialog);
  EXPECT_EQ(dialog->GetExitCode(), -1);
  EXPECT_FALSE(dialog->IsDestroyed());
  // Asked again, it refuses again.
  dialog->Exit(2);
  top.SimulateHUD();
  EXPECT_EQ(top.GetChild(), dialog);
  EXPECT_EQ(top.childClosed, -100);
}

TEST_F(DisplayStack, AChildAndItsParentCloseInOneFrameUpToTheTop) {
  Set("log", GameValue(RStringCT("")));
  TestDisplay top;
  top.LoadFromEntry(Class("RscBack"));
  top.SetEventHandler("onChildDestroyed", RStringCT("log = log + str (_this select 2)"));
  top.closeWithChild = true;
  auto child = std::make_unique<TestDisplay>(&top);
  child->LoadFromEntry(Class("RscFront"));
  child->Exit(2);
  top.SetChild(std::move(child));
  top.SimulateHUD();
  EXPECT_EQ(top.GetChild(), nullptr);
  EXPECT_EQ(top.childClosed, 2);
  EXPECT_EQ(top.topClosed, 7);
  EXPECT_TRUE(top.IsDestroyed());
  EXPECT_EQ(Log(), "2");
}

TEST_F(DisplayStack, AMessageBoxStopsTheSimulation) {
  TestDisplay top;
  top.LoadFromEntry(Class("RscBack"));
  EXPECT_TRUE(top.IsSimulationEnabled());
  top.SetMsgBox(std::make_unique<Display>(&top));
  EXPECT_FALSE(top.IsSimulationEnabled());
  EXPECT_FALSE(top.IsTop());
  // The box closes: the display is told and the box goes.
  top.GetMsgBox()->Exit(1);
  top.SimulateHUD();
  EXPECT_EQ(top.GetMsgBox(), nullptr);
  EXPECT_EQ(top.childClosed, 1);
  EXPECT_TRUE(top.IsSimulationEnabled());
}

TEST_F(DisplayStack, ADisplayUnderAChildDrawsOnlyWithDrawUnderChild) {
  TestDisplay top;
  top.LoadFromEntry(Class("RscBack"));
  auto child = std::make_unique<TestDisplay>(&top);
  child->LoadFromEntry(Class("RscFront"));
  top.SetChild(std::move(child));
  const std::string red = "c=ffff0000", blue = "c=ff0000ff";
  auto drawn = [this](const std::string& colour) {
    int n = 0;
    for (const std::string& c : Calls("pars2D")) n += c.find(colour) != std::string::npos;
    return n;
  };
  top.DrawHUD(1.0f);
  EXPECT_EQ(drawn(red), 0);
  EXPECT_EQ(drawn(blue), 1);
  // Pixels: the front static at (400, 300), 200 x 150.
  EXPECT_NE(Calls("pars2D")[0].find("rect=400,300,200,150"), std::string::npos) << Calls("pars2D")[0];
  engine_.ClearCalls();
  top.SetDrawUnderChild(true);
  top.DrawHUD(1.0f);
  EXPECT_EQ(drawn(red), 1);
  EXPECT_EQ(drawn(blue), 1);
}

TEST_F(DisplayStack, NoTooltipWithinTheDelayAfterAMovement) {
  TestDisplay top;
  top.LoadFromEntry(Class("RscBack"));
  auto tooltips = [this] {
    int n = 0;
    for (const std::string& c : Calls("pars2D")) n += c.find("c=4c000000") != std::string::npos;
    return n;
  };
  // The mouse moves to (0.2, 0.2), over the text: the delay starts again.
  MouseAt(0.2f, 0.2f);
  top.OnSimulate();
  EXPECT_EQ(top.GetMouseOverCtrl(), top.GetCtrl(1));
  top.DrawHUD(1.0f);
  clock_.now += 1100;
  top.OnSimulate();
  top.DrawHUD(1.0f);
  EXPECT_EQ(tooltips(), 0);
  clock_.now += 200;
  top.OnSimulate();
  top.DrawHUD(1.0f);
  EXPECT_EQ(tooltips(), 1);
  // Not while a child covers the display.
  engine_.ClearCalls();
  top.SetChild(std::make_unique<Display>(&top));
  top.SetDrawUnderChild(true);
  top.DrawHUD(1.0f);
  EXPECT_EQ(tooltips(), 0);
}

}  // namespace

namespace {

// The application is active (a paused one draws no cursor), as it was found afterwards.
class DialogFrame : public ui_test::UITest {
protected:
  DialogFrame() : active_(AppActive) { AppActive = true; }
  ~DialogFrame() override { AppActive = active_; }

private:
  bool active_;
};

TEST_F(DialogFrame, ATimerFiresOnceWhenReached) {
  Config("class RscTimer { class controls { class T { type = 0; idc = 1; onTimer = \"log = log + 'T'\"; }; }; };");
  Set("log", GameValue(RStringCT("")));
  Display dialog;
  dialog.LoadFromEntry(Class("RscTimer"));
  IControl* control = dialog.GetCtrl(1);
  ASSERT_NE(control, nullptr);
  control->SetTimer(UITime(static_cast<int32_t>(clock_.now + 500)));
  dialog.OnSimulate();
  EXPECT_EQ(Log(), "");
  clock_.now += 500;
  dialog.OnSimulate();
  dialog.OnSimulate();
  EXPECT_EQ(Log(), "T");
}

TEST_F(DialogFrame, TheCursorIsARectangleAtItsHotSpotOrTheEnginesCursor) {
  Config(
      "class CfgWrapperUI { class Cursors { class Arrow { texture = \"#(argb,8,8,3)color(1,1,1,1)\";"
      " hotspotX = 0.5; hotspotY = 0.25; width = 32; height = 24; color[] = {1, 1, 1, 1}; }; }; };"
      "class RscPlain {};");
  // A display made in code (the game's own slots) shows no cursor.
  Display slot;
  slot.DrawHUD(1.0f);
  EXPECT_TRUE(Calls("pars2D").empty());
  Display dialog;
  dialog.LoadFromEntry(Class("RscPlain"));
  dialog.SetMousePosition(0.5f, 0.5f);
  dialog.DrawHUD(1.0f);
  const std::vector<std::string> drawn = Calls("pars2D");
  ASSERT_EQ(drawn.size(), 1u);
  // 32 x 24 pixels of an 800 x 600 screen; the hot spot (16, 6) at the mouse (400, 300).
  EXPECT_NE(drawn[0].find("rect=384,294,32,24"), std::string::npos) << drawn[0];
  EXPECT_NE(drawn[0].find("c=ffffffff"), std::string::npos) << drawn[0];
}

// The engine's own cursor takes the texture, hot spot and position instead.
class HardwareCursorEngine : public ui_test::Engine2D {
public:
  bool IsCursorHardware() const override { return true; }
  void SetCursorTexture(Texture* texture, int hotX, int hotY, PackedColor color) override {
    hot = {hotX, hotY};
    cursor = texture;
  }
  void SetCursorPosition(int x, int y) override { position = {x, y}; }
  std::pair<int, int> hot{-1, -1}, position{-1, -1};
  Texture* cursor = nullptr;
};

TEST_F(DialogFrame, AHardwareCursorIsHandedToTheEngine) {
  Config(
      "class CfgWrapperUI { class Cursors { class Arrow { texture = \"#(argb,8,8,3)color(1,1,1,1)\";"
      " hotspotX = 0.5; hotspotY = 0.25; width = 32; height = 24; }; }; };"
      "class RscPlain {};");
  HardwareCursorEngine engine;
  engine.SetScreenSize(800, 600);
  engine.SetUIArea(800, 600);
  TheEngine = &engine;
  Display dialog;
  dialog.LoadFromEntry(Class("RscPlain"));
  dialog.SetMousePosition(0.25f, 0.5f);
  dialog.DrawHUD(1.0f);
  TheEngine = &engine_;
  EXPECT_NE(engine.cursor, nullptr);
  EXPECT_EQ(engine.position, std::make_pair(200, 300));
  EXPECT_EQ(engine.hot, std::make_pair(16, 6));
  EXPECT_TRUE(engine.Calls().empty());
}

}  // namespace
