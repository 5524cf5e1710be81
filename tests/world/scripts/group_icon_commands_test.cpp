// The group icon commands as a mission script meets them, through the commands the world
// registers: icons added, replaced and removed by id, and the marker parameters with script
// colours of 0 .. 1 kept as 0 .. 255.

#include <gtest/gtest.h>

#include <string>

#include "../world_fixture.hpp"
#include "config/main/main_config.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_group.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

class GroupIconCommandsTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), "class cfgGroupIcons { class Infantry { icon=\"\"; size=26; }; };"),
              0);
    group_ = new AIGroup();
    ns_ = new GameDataNamespace(nullptr, "", false);
    hold_ = ns_;
    state_.BeginContext(&vars_);
    ns_->VarSet("grp", CreateGameGroup(group_.GetRef()), false);
  }
  void TearDown() override {
    state_.SetError(EvalOK);
    state_.EndContext();
    vars_.Clear();
    hold_.Free();
    group_.Free();
    MainConfig().Clear();
    WorldTest::TearDown();
  }
  GameValue Eval(const std::string& text) {
    state_.SetError(EvalOK);
    return state_.EvaluateMultiple(text.c_str(), EvalOptions(), ns_);
  }
  int Error() const { return state_.GetErrorCode(); }

  GameState& state_ = GGameState();
  GameVarSpace vars_;
  GameDataNamespace* ns_ = nullptr;
  Ref<GameDataNamespace> hold_;
  Ref<AIGroup> group_;
};

TEST_F(GroupIconCommandsTest, IconsAreAddedReplacedAndRemovedById) {
  EXPECT_FLOAT_EQ(Eval("grp addGroupIcon [\"Infantry\", [0.5, -1]]").GetScalar(), 1.0f);
  EXPECT_FLOAT_EQ(Eval("grp addGroupIcon [\"Infantry\"]").GetScalar(), 2.0f);
  ASSERT_EQ(Error(), EvalOK);
  const GroupMarkers& markers = group_->GetMarkers();
  ASSERT_NE(markers.FindIcon(1), nullptr);
  EXPECT_FLOAT_EQ(markers.FindIcon(1)->offsetX, 0.5f);
  EXPECT_FLOAT_EQ(markers.FindIcon(1)->size, 26.0f);

  Eval("grp setGroupIcon [2, \"Other\", [3, 4]]");
  ASSERT_EQ(Error(), EvalOK);
  EXPECT_STREQ(markers.FindIcon(2)->textureName.CStr(), "Other");
  EXPECT_FLOAT_EQ(markers.FindIcon(2)->offsetY, 4.0f);

  Eval("grp removeGroupIcon 1");
  EXPECT_EQ(markers.FindIcon(1), nullptr);
  EXPECT_EQ(markers.Icons().Size(), 1);

  // A bad offset is a script error and adds nothing; a null group is left alone.
  Eval("grp addGroupIcon [\"Infantry\", [1]]");
  EXPECT_NE(Error(), EvalOK);
  Eval("grpNull addGroupIcon [\"Infantry\"]");
  EXPECT_EQ(markers.Icons().Size(), 1);
}

TEST_F(GroupIconCommandsTest, ParamsTakeScriptColoursAndKeepWhatIsLeftOut) {
  Eval("grp setGroupIconParams [[1, 0, 0.5, 1], \"Alpha\", 2, false, true, [0, 1, 0, 0.2]]");
  ASSERT_EQ(Error(), EvalOK);
  const GroupMarkers& m = group_->GetMarkers();
  EXPECT_FLOAT_EQ(m.MarkerColour()[0], 255.0f);
  EXPECT_FLOAT_EQ(m.MarkerColour()[2], 127.5f);
  EXPECT_FLOAT_EQ(m.WaypointColour()[1], 255.0f);
  EXPECT_FLOAT_EQ(m.WaypointColour()[3], 51.0f);
  EXPECT_STREQ(m.Text().CStr(), "Alpha");
  EXPECT_FLOAT_EQ(m.Scale(), 2.0f);
  EXPECT_FALSE(m.ShowIcon());
  EXPECT_TRUE(m.ShowWaypoints());

  // Colour and text alone: the scale, the flags and the waypoint colour stay.
  Eval("grp setGroupIconParams [[0, 0, 0, 1], \"Bravo\"]");
  ASSERT_EQ(Error(), EvalOK);
  EXPECT_FLOAT_EQ(m.MarkerColour()[0], 0.0f);
  EXPECT_STREQ(m.Text().CStr(), "Bravo");
  EXPECT_FLOAT_EQ(m.Scale(), 2.0f);
  EXPECT_TRUE(m.ShowWaypoints());
  EXPECT_FLOAT_EQ(m.WaypointColour()[1], 255.0f);

  // A colour of three items changes nothing.
  Eval("grp setGroupIconParams [[1, 1, 1], \"Charlie\"]");
  EXPECT_NE(Error(), EvalOK);
  EXPECT_STREQ(m.Text().CStr(), "Bravo");
}

}  // namespace
