// Loading a dialog from its resource class: identity, sounds with their fallbacks, gates, the
// display events, the three control lists in both forms with their warnings, the default
// control, the first focus, GetCtrl and the typed casts.

#include "ui/framework/controls_container.hpp"

#include <gtest/gtest.h>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "tests/ui/ui_fixture.hpp"
#include "ui/controls/slider.hpp"
#include "ui/controls/static.hpp"

namespace {

// A static that may be the default control (as buttons are), made for type 1.
class DefaultableStatic : public CStatic {
public:
  using CStatic::CStatic;
  bool CanBeDefault() const override { return true; }
};

// A group standing for the controls group: it holds one inner static of idc 77.
class GroupStatic : public CStatic {
public:
  // The inner static gets the dialog as its parent, not the group, and a null class entry, so
  // nothing in the config describes it.
  GroupStatic(ControlsContainer* parent, int idc, const ParamEntry* cls)
      : CStatic(parent, idc, cls), inner_(new CStatic(parent, 77, nullptr)) {}
  // Answers with the group for its own idc and passes any other idc to the inner static. This is
  // how a search by the dialog reaches a control that the config never names.
  IControl* GetCtrl(int idc) override { return idc == GetIDC() ? this : inner_->GetCtrl(idc); }
  IControl* Inner() { return inner_.GetRef(); }

private:
  // The reference keeps the inner static alive as long as the group, so the raw pointer from
  // Inner() must not outlive the group.
  Ref<CStatic> inner_;
};

// Maps config type 1 to the static that may be the default and type 15 to the group, so the tests
// need no real button or group class; other types go to the base. The override works only because
// the tests load after construction: a virtual call made in the base constructor would not reach
// it.
class TestDialog : public ControlsContainer {
public:
  TestDialog() : ControlsContainer(nullptr) {}
  Control* OnCreateCtrl(int type, int idc, const ParamEntry& cls) override {
    if (type == 1) return new DefaultableStatic(this, idc, &cls);
    if (type == 15) return new GroupStatic(this, idc, &cls);
    return ControlsContainer::OnCreateCtrl(type, idc, cls);
  }
};

class DialogLoad : public ui_test::UITest {};

TEST_F(DialogLoad, AClassWithoutControlsLoadsFocusesNothingAndFiresOnLoad) {
  Config(
      "class DefaultSounds { soundOK[] = {\"\\ui\\ok.wav\", 1, 1}; soundOpen[] = {\"\\ui\\open.wav\", 1, 1}; };"
      "class RscEmpty { idd = 17; enableSimulation = 0; onLoad = \"log = log + 'L'\"; };");
  // The onLoad script appends to this variable, so it has to hold a string before the load.
  Set("log", GameValue(RStringCT("")));
  TestDialog dialog;
  // Counted before the load, so that sounds already in the scene don't upset the check for exactly
  // one more.
  const size_t sounds = GetSoundScene().OneShots().size();
  dialog.LoadFromEntry(Class("RscEmpty"));
  // The opening sound plays at once and is not kept.
  ASSERT_EQ(GetSoundScene().OneShots().size(), sounds + 1);
  EXPECT_NE(std::string(GetSoundScene().OneShots().back()->Name().CStr()).find("open.wav"), std::string::npos);
  EXPECT_EQ(GetSoundScene().OneShots().back()->Kind(), 2);
  EXPECT_EQ(dialog.GetIDD(), 17);
  EXPECT_STREQ(dialog.GetResourceName().CStr(), "RscEmpty");
  EXPECT_FALSE(dialog.EnableSimulation());
  // The class sets enableSimulation alone, so this flag shows its default.
  EXPECT_TRUE(dialog.EnableDisplay());
  EXPECT_EQ(dialog.GetFocusedCtrl(), nullptr);
  EXPECT_EQ(dialog.GetCtrl(-1), nullptr);
  EXPECT_EQ(Log(), "L");
  // The sound the class lacks comes from DefaultSounds.
  EXPECT_NE(std::string(dialog.GetSound(DSOK).name.CStr()).find("ok.wav"), std::string::npos);
}

TEST_F(DialogLoad, TheLaterDefaultWinsWithControlsLoadedFirst) {
  Config(
      "class RscTwo {"
      " class controlsBackground { class Back { type = 1; idc = 3; default = 1; }; };"
      " class controls { class First { type = 1; idc = 1; default = 1; style = 16; };"
      "                  class Second { type = 1; idc = 2; default = 1; }; };"
      "};");
  TestDialog dialog;
  dialog.LoadFromEntry(Class("RscTwo"));
  ASSERT_NE(dialog.GetDefaultCtrl(), nullptr);
  // The default controls are met in the order 1, 2, 3 and the last one stays. The config writes
  // controlsBackground first, so idc 3 can win only if the background list is loaded after the
  // controls.
  EXPECT_EQ(dialog.GetDefaultCtrl()->GetIDC(), 3);
  EXPECT_EQ(dialog.ControlCount(CLControls), 2);
  EXPECT_EQ(dialog.ControlCount(CLBackground), 1);
  // Only the multi-line static takes the focus; it could be a default control, so the focus
  // goes on to the default one, which does not take it: the multi-line one keeps it.
  ASSERT_NE(dialog.GetFocusedCtrl(), nullptr);
  EXPECT_EQ(dialog.GetFocusedCtrl()->GetIDC(), 1);
}

TEST_F(DialogLoad, MissingFocusFailedSoundFallsBackToFailAndPlaysOnAFailedMove) {
  Config(
      "class DefaultSounds { soundFail[] = {\"\\ui\\fail.wav\", 0.5, 1}; };"
      "class RscNone { class controls { class Text { type = 0; idc = 5; text = \"x\"; }; }; };"
      "class RscOwn { soundChangeFocusFailed[] = {\"\\ui\\own.wav\", 1, 1}; };");
  TestDialog dialog;
  dialog.LoadFromEntry(Class("RscNone"));
  // RscNone names neither sound: soundFail comes from DefaultSounds, and the focus sound then
  // copies it. The volume of 0.5 shows that the whole entry is taken, not just the name.
  EXPECT_TRUE(dialog.GetSound(DSChangeFocusFailed).name == dialog.GetSound(DSFail).name);
  EXPECT_FLOAT_EQ(dialog.GetSound(DSChangeFocusFailed).vol, 0.5f);
  // Taken after the load, so only sounds played by the key count.
  const size_t before = GetSoundScene().OneShots().size();
  // Right: nothing takes the focus.
  EXPECT_FALSE(dialog.OnKeyDown(205));
  // An assertion that stops the test, because back() on an empty list would be undefined.
  ASSERT_GT(GetSoundScene().OneShots().size(), before);
  EXPECT_NE(std::string(GetSoundScene().OneShots().back()->Name().CStr()).find("fail.wav"), std::string::npos);

  TestDialog own;
  own.LoadFromEntry(Class("RscOwn"));
  // The class has its own entry, which wins over the soundFail that DefaultSounds still offers.
  EXPECT_NE(std::string(own.GetSound(DSChangeFocusFailed).name.CStr()).find("own.wav"), std::string::npos);
}

TEST_F(DialogLoad, HandlersByNameCountIdsAndIgnoreOtherNames) {
  TestDialog dialog;
  // The first id is kept rather than assumed, and the later checks are relative to it.
  const int first = dialog.AddEventHandler("onKeyDown", RStringCT("a"));
  EXPECT_EQ(dialog.AddEventHandler("ONKEYDOWN", RStringCT("b")), first + 1);
  // An unknown event name gives -1 and stores nothing.
  EXPECT_EQ(dialog.AddEventHandler("onKeyDwn", RStringCT("c")), -1);
  // Neither call may remove anything: the first has a known name with an unused id, the second a
  // known id with an unknown name. Both handlers are still counted below.
  dialog.RemoveEventHandler("onKeyDown", first + 7);
  dialog.RemoveEventHandler("onKeyDwn", first);
  EXPECT_EQ(dialog.Handlers(DEOnKeyDown).Size(), 2);
  dialog.RemoveEventHandler("onkeydown", first);
  EXPECT_EQ(dialog.Handlers(DEOnKeyDown).Size(), 1);
  // Setting an empty string clears the event: the remaining handler goes and no empty one takes
  // its place, so the count is 0 and not 1.
  dialog.SetEventHandler("onKeyDown", RStringCT(""));
  EXPECT_EQ(dialog.Handlers(DEOnKeyDown).Size(), 0);
}

TEST_F(DialogLoad, ControlListsWarnOfMissingKeysAndTakeArraysOfClassNames) {
  Config(
      "class Shared { type = 0; idc = 9; text = \"shared\"; };"
      "class RscLists {"
      " class controls { class NoType { idc = 1; }; class NoIdc { type = 0; }; class Fine { type = 0; idc = 4; };"
      "                  class Later { type = 14; idc = 6; }; class Unknown { type = 77; idc = 7; }; };"
      " objects[] = {};"
      " controlsBackground[] = {\"Shared\"};"
      "};");
  TestDialog dialog;
  dialog.LoadFromEntry(Class("RscLists"));
  // The warning carries the full path from the top class, and the match includes the space that
  // ends it.
  EXPECT_TRUE(clock_.AnyContains("Warning: no type entry inside class RscLists/controls/NoType "));
  EXPECT_TRUE(clock_.AnyContains("Warning: no idc entry inside class RscLists/controls/NoIdc "));
  EXPECT_TRUE(clock_.AnyContains("Do not create it this way"));
  // Of the five classes under controls only Fine is made: NoType and NoIdc lack a key, and neither
  // type 14 nor type 77 yields a control here. A bad entry doesn't stop the ones after it, since
  // Fine follows two of them.
  EXPECT_EQ(dialog.ControlCount(CLControls), 1);
  // The background list is an array of names here, so "Shared" is looked up as a class outside
  // RscLists; finding idc 9 with its text proves that.
  ASSERT_NE(dialog.GetCtrl(9), nullptr);
  EXPECT_EQ(dialog.GetCtrl(9)->GetType(), 0);
  ITextContainer* text = GetTextContainer(dialog.GetCtrl(9));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->GetText().CStr(), "shared");
}

TEST_F(DialogLoad, GetCtrlFindsAControlInsideAGroup) {
  Config("class RscGroup { class controls { class Group { type = 15; idc = 50; }; }; };");
  TestDialog dialog;
  dialog.LoadFromEntry(Class("RscGroup"));
  // GetCtrl returns the interface, while Inner() exists only on the test's group, hence the cast;
  // a null result would mean that OnCreateCtrl was not used for type 15.
  auto* group = dynamic_cast<GroupStatic*>(dialog.GetCtrl(50));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(dialog.GetCtrl(77), group->Inner());
}

TEST_F(DialogLoad, TypedCastsCheckTheControlType) {
  CStatic text;
  CSlider slider;
  EXPECT_EQ(GetTextContainer(nullptr), nullptr);
  // The static_cast gives the address of the container part, which may differ from that of the
  // control itself, so the pointers are compared as the same base type.
  EXPECT_EQ(GetTextContainer(&text), static_cast<ITextContainer*>(&text));
  EXPECT_EQ(GetSliderContainer(&slider), static_cast<CSliderContainer*>(&slider));
  // Has to stand before the failing cast, as the log keeps its lines; it also shows that a null
  // control is not logged as a wrong type.
  EXPECT_FALSE(clock_.AnyContains("Unexpected control type"));
  EXPECT_EQ(GetTextContainer(&slider), nullptr);
  EXPECT_TRUE(clock_.AnyContains("Unexpected control type"));
}

TEST_F(DialogLoad, SetCursorWithTheSameNameInOtherCaseKeepsTheCursor) {
  Config("class CfgWrapperUI { class Cursors { class Arrow { texture = \"\"; width = 32; }; }; };");
  TestDialog dialog;
  // The cursor is already set by construction, with no class loaded and no SetCursor call.
  EXPECT_STREQ(dialog.GetCursorName().CStr(), "Arrow");
  Config("class CfgWrapperUI { class Cursors { class Arrow { width = 8; }; class Wait { width = 8; }; }; };");
  dialog.SetCursor("ARROW");
  // The old spelling remains, so the string passed in was not stored over it.
  EXPECT_STREQ(dialog.GetCursorName().CStr(), "Arrow");
  dialog.SetCursor("Wait");
  EXPECT_STREQ(dialog.GetCursorName().CStr(), "Wait");
  // Null is allowed and clears the name instead of keeping the last cursor.
  dialog.SetCursor(nullptr);
  EXPECT_TRUE(dialog.GetCursorName().IsEmpty());
}

}  // namespace
