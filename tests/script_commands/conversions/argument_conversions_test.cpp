// The shared argument conversions: positions over ground and water, their element checks,
// colours both ways and waypoint indices.

#include <string>

#include "../command_test_support.hpp"
#include "core/math/color.hpp"
#include "core/math/vector3.hpp"
#include "script_commands/conversions/argument_conversions.hpp"
#include "script_commands/game_data_group.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "terrain/landscape.hpp"

namespace {

// A 64 x 64 grid of 50 m cells, flat at 0, with a hill plateau at 30 m around (1000, 2000)
// and a basin 10 m below the sea level 0 around (500, 500).
class ArgumentConversionsTest : public command_test::CommandTest {
protected:
  ArgumentConversionsTest() : land_(nullptr, nullptr), previous_(TheLandscape) {
    land_.InitTerrainGrid(64, 50.0f);
    for (int x = 18; x <= 22; x++) {
      for (int z = 38; z <= 42; z++) land_.SetHeight(x, z, 30.0f);
    }
    for (int x = 8; x <= 12; x++) {
      for (int z = 8; z <= 12; z++) land_.SetHeight(x, z, -10.0f);
    }
    land_.SetSeaLevel(0.0f);
    TheLandscape = &land_;
  }
  ~ArgumentConversionsTest() override { TheLandscape = previous_; }

  GameValue Value(const char* text) { return Eval(text); }

  Landscape land_;
  Landscape* previous_;
};

TEST_F(ArgumentConversionsTest, PositionsSwapHeightIntoTheSecondComponent) {
  ASSERT_NEAR(land_.SurfaceY(1000, 2000), 30.0f, 1e-4f);
  const float water = land_.SurfaceYAboveWater(500, 500);
  ASSERT_GT(water, land_.SurfaceY(500, 500) + 5.0f);
  const struct {
    const char* position;
    Vector3 world;
  } cases[] = {
      {"[1000, 2000]", {1000, 30, 2000}},
      {"[1000, 2000, 5]", {1000, 35, 2000}},
      {"[500, 500]", {500, water, 500}},
      {"[500, 500, 5]", {500, water + 5, 500}},
  };
  for (const auto& c : cases) {
    Vector3 p;
    ASSERT_TRUE(GetWorldPosFromValue(&state, p, Value(c.position))) << c.position;
    EXPECT_NEAR(p.x, c.world.x, 1e-3f) << c.position;
    EXPECT_NEAR(p.y, c.world.y, 1e-3f) << c.position;
    EXPECT_NEAR(p.z, c.world.z, 1e-3f) << c.position;
  }
  Vector3 agl;
  ASSERT_TRUE(GetPosAGLFromValue(Value("[1000, 2000, 5]"), &state, agl));
  EXPECT_NEAR(agl.y, 5.0f, 1e-4f);
  Vector3 raw;
  ASSERT_TRUE(GetVector3FromValue(Value("[1, 2, 3]"), &state, raw));
  EXPECT_EQ(raw.y, 3.0f);
  EXPECT_EQ(raw.z, 2.0f);
}

TEST_F(ArgumentConversionsTest, MalformedPositionsRaiseDimOrType) {
  texts.Set("STR_EVAL_DIM", "%s elements provided, %s expected");
  const struct {
    const char* position;
    EvalError error;
    const char* message;
  } cases[] = {
      {"[1, 2, 3, 4]", EvalDim, "4 elements provided, 3 expected"},
      {"[1]", EvalDim, "1 elements provided, 3 expected"},
      {"[]", EvalDim, "0 elements provided, 3 expected"},
      {"objNull", EvalDim, "0 elements provided, 3 expected"},
      {"[\"a\", 2]", EvalType, ""},
      {"[1, 2, true]", EvalType, ""},
  };
  for (const auto& c : cases) {
    const GameValue value = Value(c.position);
    state.SetError(EvalOK);
    Vector3 p;
    EXPECT_FALSE(GetWorldPosFromValue(&state, p, value)) << c.position;
    EXPECT_EQ(state.GetErrorCode(), c.error) << c.position;
    const std::string message = state.GetLastErrorText().CStr();
    EXPECT_NE(message.find(c.message), std::string::npos) << c.position << ": " << message;
    state.SetError(EvalOK);
    EXPECT_FALSE(GetWorldPosFromValueSilent(p, value)) << c.position;
    EXPECT_EQ(state.GetErrorCode(), EvalOK) << c.position;
  }
}

TEST_F(ArgumentConversionsTest, ColoursPackAndUnpack) {
  PackedColor color;
  ASSERT_TRUE(GetColorFromValue(Value("[2, -1, 0.2, 1]"), state, color));
  EXPECT_EQ(color.R8(), 255);
  EXPECT_EQ(color.G8(), 0);
  EXPECT_EQ(color.B8(), 51);
  EXPECT_EQ(color.A8(), 255);
  state.SetError(EvalOK);
  EXPECT_FALSE(GetColorFromValue(Value("[1, 0, 0]"), state, color));
  EXPECT_EQ(state.GetErrorCode(), EvalDim);
  state.SetError(EvalOK);
  EXPECT_FALSE(GetColorFromValue(Value("[1, 0, \"x\", 1]"), state, color));
  EXPECT_EQ(state.GetErrorCode(), EvalType);

  GameArrayType array;
  array.Add(GameValue(7.0f));
  PackedColorToArray(array, PackedColor(0x80FF0000u));
  ASSERT_EQ(array.Size(), 4);
  EXPECT_EQ(array[0].GetScalar(), 1.0f);
  EXPECT_EQ(array[1].GetScalar(), 0.0f);
  EXPECT_EQ(array[2].GetScalar(), 0.0f);
  EXPECT_NEAR(array[3].GetScalar(), 0.502f, 1e-3f);
}

TEST_F(ArgumentConversionsTest, WaypointIndicesRoundHalvesToEven) {
  Ref<AIGroup> group = new AIGroup();
  group->AddWaypoint(Vector3(1, 0, 1));
  group->AddWaypoint(Vector3(2, 0, 2));
  group->AddWaypoint(Vector3(3, 0, 3));
  ns->VarSet("cmdgroup", CreateGameGroup(group.GetRef()), false);
  const struct {
    const char* value;
    int index;  // -1: no waypoint
  } cases[] = {
      {"[cmdGroup, 0.5]", 0}, {"[cmdGroup, 1.5]", 2}, {"[cmdGroup, 2]", 2},
      {"[cmdGroup, 3]", -1},  {"[cmdGroup, -1]", -1}, {"[grpNull, 0]", -1},
  };
  for (const auto& c : cases) {
    AIGroup* owner = nullptr;
    int index = -1;
    const GroupWaypoint* waypoint = GetWaypointFromValue(Value(c.value), &state, owner, index);
    if (c.index < 0) {
      EXPECT_EQ(waypoint, nullptr) << c.value;
    } else {
      ASSERT_NE(waypoint, nullptr) << c.value;
      EXPECT_EQ(index, c.index) << c.value;
      EXPECT_EQ(owner, group.GetRef()) << c.value;
      EXPECT_EQ(waypoint, &group->GetWaypoint(c.index)) << c.value;
    }
  }
  state.SetError(EvalOK);
  AIGroup* owner = nullptr;
  int index = -1;
  EXPECT_EQ(GetWaypointFromValue(Value("[cmdGroup]"), &state, owner, index), nullptr);
  EXPECT_EQ(state.GetErrorCode(), EvalDim);
  Eval("cmdGroup = nil");
}

}  // namespace
