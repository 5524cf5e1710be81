#include "world/locations/location_script.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../../config/config_test_support.hpp"
#include "../../script/script_test_support.hpp"
#include "../world_fixture.hpp"
#include "config/main/main_config.hpp"
#include "script/evaluator/game_state.hpp"

namespace {

class LocationScriptTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    MainConfig().Clear();
    ClearLocationTypes();
    ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgLocationTypes { class Town { importance=2; }; };"), 0);
    ns_ = new GameDataNamespace(nullptr, "", false);
    hold_ = ns_;
    state_.BeginContext(&vars_);
  }
  void TearDown() override {
    state_.SetError(EvalOK);
    state_.EndContext();
    vars_.Clear();
    hold_.Free();
    ClearLocationTypes();
    MainConfig().Clear();
    WorldTest::TearDown();
  }
  std::string Run(const char* text) {
    state_.SetError(EvalOK);
    const GameValue v = state_.EvaluateMultiple(text, EvalOptions(), ns_);
    if (state_.GetErrorCode() != EvalOK) return "error " + std::to_string(state_.GetErrorCode());
    return v.GetText().CStr();
  }
  Ref<Location> Static(float x, float z) {
    Ref<Location> l(new Location(FindLocationType("Town"), Vector3(x, 0, z), 10, 10));
    EXPECT_TRUE(world_->GetStaticLocations().Insert(l.GetRef()));
    return l;
  }

  script_test::TestLocalizer texts_;
  GameState& state_ = GGameState();
  GameVarSpace vars_;
  GameDataNamespace* ns_ = nullptr;
  Ref<GameDataNamespace> hold_;
};

TEST_F(LocationScriptTest, CreateReadAndChangeDynamicLocations) {
  EXPECT_EQ(Run("_l = createLocation [\"Town\", [100, 200], 50, 50]; [size _l, direction _l, side _l, importance _l]"),
            "[[50,50],0,UNKNOWN,2]");
  EXPECT_EQ(world_->GetDynamicLocations().Size(), 1);
  EXPECT_EQ(Run("_l setDirection 90; _l setText \"%s%n\"; _l setSize [3, 4]; _l setVariable [\"Mark\", 5];"
                "[direction _l, text _l, size _l, _l getVariable \"mark\", position _l]"),
            "[90,\"%s%n\",[3,4],5,[100,200,0]]");
  EXPECT_EQ(Run("_l setName \"home\"; str _l"), "\"home\"");
  EXPECT_EQ(Run("[[100, 201] in _l, [100, 205] in _l, _l distance [100, 210]]"), "[true,false,10]");
  EXPECT_EQ(Run("deleteLocation _l; count (nearestLocations [[100, 200], [\"Town\"], 100])"), "0");
  EXPECT_EQ(world_->GetDynamicLocations().Size(), 0);
  // Argument errors: array size and type.
  EXPECT_EQ(Run("createLocation [\"Town\", [1, 2], 5]"), "error " + std::to_string(EvalDim));
  EXPECT_EQ(Run("createLocation [\"Town\", [1, 2], 5, \"x\"]"), "error " + std::to_string(EvalType));
  Run("_k = createLocation [\"Town\", [1, 2], 5, 5]");
  EXPECT_EQ(Run("_k setSize [1]"), "error " + std::to_string(EvalDim));
  EXPECT_EQ(Run("_k setSize [1, \"x\"]"), "error " + std::to_string(EvalType));
  EXPECT_EQ(Run("_k setVariable [\"a\"]"), "error " + std::to_string(EvalDim));
  EXPECT_EQ(Run("_k setVariable [1, 2]"), "error " + std::to_string(EvalType));
  EXPECT_EQ(Run("size _k"), "[5,5]");
}

TEST_F(LocationScriptTest, SettersReadersAndAttachment) {
  Run("_l = createLocation [\"Town\", [100, 200], 5, 5]; _m = createLocation [\"Town\", [300, 200], 5, 5]");
  EXPECT_EQ(Run("_l setType \"Hill\"; _l setImportance 7; _l setRectangular true; _l setPosition [110, 210, 3];"
                "[type _l, importance _l, rectangular _l, name _l, position _l, getPos _l, locationPosition _l]"),
            "[\"Hill\",7,true,\"\",[110,210,3],[110,210,3],[110,210,3]]");
  // setPosition moves the location to the end of the world's list; an invalid one does nothing.
  ASSERT_EQ(world_->GetDynamicLocations().Size(), 2);
  EXPECT_STREQ(world_->GetDynamicLocations()[1]->type->GetName().CStr(), "Hill");
  EXPECT_EQ(Run("_l setPosition [1]; position _l"), "[110,210,3]");

  // An attached object moves the current position, not the stored one. No script value carries
  // an object, so attachObject takes any value as the null object and detaches, and
  // attachedObject answers the null object's nothing.
  Location* l = world_->GetDynamicLocations()[1].GetRef();
  Ref<world_test::TestEntity> carrier = Make();
  carrier->SetPosition(Vector3(400, 0, 500));
  l->attached = carrier.GetRef();
  EXPECT_EQ(Run("[position _l, getPos _l, _l distance [400, 500], attachedObject _l]"),
            "[[110,210,3],[400,500,0],0,<null>]");
  EXPECT_EQ(Run("_l attachObject 0; getPos _l"), "[110,210,3]");
  EXPECT_EQ(l->attached.GetLink(), nullptr);

  // drawLocation is there; no value is a map control yet, so it draws nothing.
  EXPECT_EQ(Run("0 drawLocation _l; [attachedObject locationNull]"), "[<null>]");
}

TEST_F(LocationScriptTest, NearestWithDubbingAndStaticLocationsKeepTheirState) {
  Ref<Location> quiet = Static(500, 500);
  Ref<Location> spoken = Static(900, 500);
  spoken->speech.Add(RStringCT("north"));
  spoken->text = "Spoken";
  Ref<world_test::TestEntity> carrier = Make();
  quiet->attached = carrier.GetRef();
  EXPECT_EQ(Run("[text (nearestLocationWithDubbing [500, 500]), isNull (nearestLocationWithDubbing [1])]"),
            "[\"Spoken\",true]");
  // The setters of dynamic locations leave a static one as it is.
  EXPECT_EQ(Run("_s = nearestLocation [[500, 500], \"Town\"]; _s attachObject 0; _s setPosition [1, 1];"
                "_s setType \"Hill\"; _s setText \"x\"; _s setVariable [\"a\", 1]; [position _s, type _s, text _s]"),
            "[[500,500,0],\"Town\",\"\"]");
  EXPECT_EQ(quiet->attached.GetLink(), carrier.GetRef());
}

TEST_F(LocationScriptTest, NullLocationsAndStaticOnes) {
  EXPECT_EQ(Run("[locationNull == locationNull, locationNull != locationNull, isNull locationNull, str locationNull]"),
            "[false,true,true,\"No location\"]");
  Ref<Location> s = Static(500, 500);
  EXPECT_EQ(Run("_s = nearestLocation [[490, 500], \"\"]; _s setDirection 45; _s setSide (side locationNull);"
                "[direction _s, _s getVariable \"a\", str _s]"),
            "[0,<null>,\"Location Town at 500, 500\"]");
  EXPECT_EQ(s->direction, 0.0f);
}

TEST_F(LocationScriptTest, NearestLocationsMixesListsAndSortsByDistance) {
  Static(100, 100);
  Static(300, 100);
  Run("createLocation [\"Town\", [200, 100], 1, 1]; createLocation [\"Hill\", [210, 100], 1, 1]");
  const char* xs = "; [(position (_n select 0)) select 0, (position (_n select 1)) select 0,"
                   " (position (_n select 2)) select 0, count _n]";
  EXPECT_EQ(Run((std::string("_n = nearestLocations [[190, 100], [\"Town\"], 150]") + xs).c_str()), "[200,100,300,3]");
  EXPECT_EQ(Run((std::string("_n = nearestLocations [[190, 100], [\"Town\"], 150, [320, 100]]") + xs).c_str()),
            "[300,200,100,3]");
  EXPECT_EQ(Run("count (nearestLocations [[190, 100], [\"Town\", \"Hill\"], 0])"), "0");
  EXPECT_EQ(Run("count (nearestLocations [[190, 100], [\"\"], 1000])"), "0");
  EXPECT_EQ(Run("(position (nearestLocation [[205, 100], \"\"])) select 0"), "200");
  EXPECT_EQ(Run("nearestLocations [[1, 2], [], 5, 6, 7]"), "error " + std::to_string(EvalDim));
}

}  // namespace
