/*
 * Runs the location commands as script text against a live world and compares the printed results,
 * then inspects the records that registration leaves in a game state. The fixture evaluates each
 * string in one variable space, so a location stored in `_l` by one call is still there for the
 * next. Dynamic locations are made by the scripts themselves, while static ones are put into the
 * world's list from C++, and several tests then read the same location from both sides. The
 * registration and draw style tests need no world and stand outside the fixture.
 */
#include "world/locations/location_script.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "../../config/config_test_support.hpp"
#include "../../script/script_test_support.hpp"
#include "../world_fixture.hpp"
#include "config/main/main_config.hpp"
#include "script_commands/engine_value_types.hpp"
#include "config/strings/enum_names.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_control.hpp"
#include "script_commands/game_data_object.hpp"

namespace {

// The game state is the global one, so whatever a test leaves in it outlives the test. SetUp and
// TearDown therefore pair the context and empty the configuration and the location types on both
// sides.
class LocationScriptTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    MainConfig().Clear();
    // Types left from another configuration go first, so that "Town" has the importance 2 parsed
    // below, which the first test reads back from a location that never set its own.
    ClearLocationTypes();
    ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgLocationTypes { class Town { importance=2; }; };"), 0);
    ns_ = new GameDataNamespace(nullptr, "", false);
    hold_ = ns_;
    state_.BeginContext(&vars_);
  }
  // The order matters: script variables may still hold locations and objects, so they are emptied
  // before the namespace, the types and finally the world go.
  void TearDown() override {
    // A test may end on a script that failed on purpose; its error must not stay in the global
    // state.
    state_.SetError(EvalOK);
    state_.EndContext();
    vars_.Clear();
    hold_.Free();
    ClearLocationTypes();
    MainConfig().Clear();
    WorldTest::TearDown();
  }
  // Gives the printed value of the last expression, or "error N" with the evaluator's code. A
  // string result keeps its quotes, so a location named home prints as "\"home\"" and not as home.
  std::string Run(const char* text) {
    // The code persists between calls, so it is reset to make sure that a failure reported below
    // belongs to this text.
    state_.SetError(EvalOK);
    const GameValue v = state_.EvaluateMultiple(text, EvalOptions(), ns_);
    if (state_.GetErrorCode() != EvalOK) return "error " + std::to_string(state_.GetErrorCode());
    return v.GetText().CStr();
  }
  // Puts a 10 by 10 "Town" straight into the static list. The insertion is checked with EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  Ref<Location> Static(float x, float z) {
    Ref<Location> l(new Location(FindLocationType("Town"), Vector3(x, 0, z), 10, 10));
    EXPECT_TRUE(world_->GetStaticLocations().Insert(l.GetRef()));
    return l;
  }

  script_test::TestLocalizer texts_;
  GameState& state_ = GGameState();
  GameVarSpace vars_;
  // Plain pointer handed to the evaluator; hold_ owns the namespace and keeps it alive until
  // TearDown.
  GameDataNamespace* ns_ = nullptr;
  Ref<GameDataNamespace> hold_;
};

TEST_F(LocationScriptTest, CreateReadAndChangeDynamicLocations) {
  EXPECT_EQ(Run("_l = createLocation [\"Town\", [100, 200], 50, 50]; [size _l, direction _l, side _l, importance _l]"),
            "[[50,50],0,UNKNOWN,2]");
  EXPECT_EQ(world_->GetDynamicLocations().Size(), 1);
  // The text "%s%n" must come back unchanged, which shows it is never used as a format. The
  // variable is set as "Mark" and read as "mark": names ignore case. A position given with two
  // numbers reads back with a height of 0.
  EXPECT_EQ(Run("_l setDirection 90; _l setText \"%s%n\"; _l setSize [3, 4]; _l setVariable [\"Mark\", 5];"
                "[direction _l, text _l, size _l, _l getVariable \"mark\", position _l]"),
            "[90,\"%s%n\",[3,4],5,[100,200,0]]");
  EXPECT_EQ(Run("_l setName \"home\"; str _l"), "\"home\"");
  // The size is now [3, 4] around (100, 200). The first point is 1 m from the centre and inside;
  // the second is 5 m away, beyond both extents, so the turn by 90 degrees does not matter. The
  // distance is measured from the centre, not from the edge: 210 - 200 = 10.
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
  // Neither failed setSize left a trace: even [1, "x"], whose first number was usable, did not
  // change the width.
  EXPECT_EQ(Run("size _k"), "[5,5]");
}

TEST_F(LocationScriptTest, SettersReadersAndAttachment) {
  Run("_l = createLocation [\"Town\", [100, 200], 5, 5]; _m = createLocation [\"Town\", [300, 200], 5, 5]");
  // "Hill" has no class in the configuration, yet it is accepted as a type name. With nothing
  // attached, all three position readers agree.
  EXPECT_EQ(Run("_l setType \"Hill\"; _l setImportance 7; _l setRectangular true; _l setPosition [110, 210, 3];"
                "[type _l, importance _l, rectangular _l, name _l, position _l, getPos _l, locationPosition _l]"),
            "[\"Hill\",7,true,\"\",[110,210,3],[110,210,3],[110,210,3]]");
  // setPosition moves the location to the end of the world's list; an invalid one does nothing.
  ASSERT_EQ(world_->GetDynamicLocations().Size(), 2);
  EXPECT_STREQ(world_->GetDynamicLocations()[1]->type->GetName().CStr(), "Hill");
  // Unlike setSize, a position that is too short raises no error: the script runs on and reads the
  // old value.
  EXPECT_EQ(Run("_l setPosition [1]; position _l"), "[110,210,3]");

  // An attached object moves the current position, not the stored one; the null object
  // detaches.
  Location* l = world_->GetDynamicLocations()[1].GetRef();
  Ref<world_test::TestEntity> carrier = Make(7);
  carrier->SetPosition(Vector3(400, 0, 500));
  vars_.VarSet("_o", CreateGameObject(carrier.GetRef()), false);
  vars_.VarSet("_none", CreateGameObject(nullptr), false);
  // The object's own printed form is taken for the comparison, so the test does not depend on how
  // objects are named.
  const std::string carrierText = CreateGameObject(carrier.GetRef()).GetText().CStr();
  // position still gives the stored [110,210,3], while getPos and distance follow the carrier at
  // (400, 500), hence the distance 0.
  EXPECT_EQ(Run("_l attachObject _o; [position _l, getPos _l, _l distance [400, 500], str (attachedObject _l)]"),
            "[[110,210,3],[400,500,0],0,\"" + carrierText + "\"]");
  EXPECT_EQ(l->attached.GetLink(), carrier.GetRef());
  EXPECT_EQ(Run("_l attachObject _none; [getPos _l, attachedObject _l, attachedObject locationNull]"),
            "[[110,210,3],<NULL-object>,<NULL-object>]");
  EXPECT_EQ(l->attached.GetLink(), nullptr);
  EXPECT_EQ(Run("_l attachObject 0"), "error " + std::to_string(EvalType));

  // drawLocation takes a map control; no control value names a map yet, so it draws nothing.
  vars_.VarSet("_map", GameValue(new GameDataControl()), false);
  // The closing 1 gives the call a value to print, so "1" means that drawLocation passed without
  // an error.
  EXPECT_EQ(Run("_map drawLocation _l; 1"), "1");
  EXPECT_EQ(Run("0 drawLocation _l"), "error " + std::to_string(EvalType));
}

TEST_F(LocationScriptTest, NearestWithDubbingAndStaticLocationsKeepTheirState) {
  Ref<Location> quiet = Static(500, 500);
  Ref<Location> spoken = Static(900, 500);
  spoken->speech.Add(RStringCT("north"));
  spoken->text = "Spoken";
  Ref<world_test::TestEntity> carrier = Make();
  quiet->attached = carrier.GetRef();
  // The quiet location lies at the searched point itself, but it has no speech, so the spoken one
  // 400 m away is found. A malformed position gives the null location, not an error.
  EXPECT_EQ(Run("[text (nearestLocationWithDubbing [500, 500]), isNull (nearestLocationWithDubbing [1])]"),
            "[\"Spoken\",true]");
  // The setters of dynamic locations leave a static one as it is.
  vars_.VarSet("_none", CreateGameObject(nullptr), false);
  // The setters are ignored silently: an error would have replaced the whole result. The
  // attachment is checked from C++ below, since position reads only the stored place.
  EXPECT_EQ(Run("_s = nearestLocation [[500, 500], \"Town\"]; _s attachObject _none; _s setPosition [1, 1];"
                "_s setType \"Hill\"; _s setText \"x\"; _s setVariable [\"a\", 1]; [position _s, type _s, text _s]"),
            "[[500,500,0],\"Town\",\"\"]");
  EXPECT_EQ(quiet->attached.GetLink(), carrier.GetRef());
}

TEST_F(LocationScriptTest, NullLocationsAndStaticOnes) {
  // The null location is unequal even to itself, so scripts have to test for it with isNull.
  EXPECT_EQ(Run("[locationNull == locationNull, locationNull != locationNull, isNull locationNull, str locationNull]"),
            "[false,true,true,\"No location\"]");
  Ref<Location> s = Static(500, 500);
  // An empty type name matches any type here. A location without a name prints its type and place.
  EXPECT_EQ(Run("_s = nearestLocation [[490, 500], \"\"]; _s setDirection 45; _s setSide (side locationNull);"
                "[direction _s, _s getVariable \"a\", str _s]"),
            "[0,<null>,\"Location Town at 500, 500\"]");
  EXPECT_EQ(s->direction, 0.0f);
}

TEST_F(LocationScriptTest, NearestLocationsMixesListsAndSortsByDistance) {
  Static(100, 100);
  Static(300, 100);
  Run("createLocation [\"Town\", [200, 100], 1, 1]; createLocation [\"Hill\", [210, 100], 1, 1]");
  // Appended to each search: prints the x of the first three results, then the count.
  const char* xs = "; [(position (_n select 0)) select 0, (position (_n select 1)) select 0,"
                   " (position (_n select 2)) select 0, count _n]";
  // From x = 190 the towns lie 10, 90 and 110 m away. The hill at 210 is in range but not of a
  // listed type.
  EXPECT_EQ(Run((std::string("_n = nearestLocations [[190, 100], [\"Town\"], 150]") + xs).c_str()), "[200,100,300,3]");
  // Sorting from x = 320 gives 20, 120 and 220 m. The last exceeds 150 and is still listed, so the
  // range is measured from the first position alone.
  EXPECT_EQ(Run((std::string("_n = nearestLocations [[190, 100], [\"Town\"], 150, [320, 100]]") + xs).c_str()),
            "[300,200,100,3]");
  EXPECT_EQ(Run("count (nearestLocations [[190, 100], [\"Town\", \"Hill\"], 0])"), "0");
  // In the list form an empty type name matches nothing, unlike in nearestLocation below.
  EXPECT_EQ(Run("count (nearestLocations [[190, 100], [\"\"], 1000])"), "0");
  // The town at 200 and the hill at 210 are both 5 m away; the one created first is expected.
  EXPECT_EQ(Run("(position (nearestLocation [[205, 100], \"\"])) select 0"), "200");
  EXPECT_EQ(Run("nearestLocations [[1, 2], [], 5, 6, 7]"), "error " + std::to_string(EvalDim));
}

// The registration records as a fresh game state receives them.
TEST(LocationScriptRegistration, RecordsCarryTheirDocumentation) {
  // A state of its own, so that the overload counts do not depend on what the global one has
  // registered.
  GameState state;
  const GameOperators* equalBefore = state.FindOperator("==");
  ASSERT_NE(equalBefore, nullptr);
  // Priority and count are copied before registration, which adds overloads to this same name.
  const int corePriority = equalBefore->_priority;
  const int coreEqualOverloads = equalBefore->_overloads.Size();
  RegisterLocationScripting(state);
  RegisterLocationScripting(state);  // once per state

  const GameTypeType* type = state.FindType("LOCATION");
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->localizedName, "Location");
  EXPECT_STREQ(type->readableName, "Location");
  EXPECT_STREQ(type->description, "Location.");
  EXPECT_STREQ(type->category, "Location");

  const NularCommandRecord* null = state.FindNular("locationnull");
  ASSERT_NE(null, nullptr);
  EXPECT_STREQ(null->_description.CStr(),
               "A non-existing location. This value is not equal to anything, including itself.");
  EXPECT_STREQ(null->_since.CStr(), "5501");
  EXPECT_TRUE(null->_operator->GetRetType() == LOCATION);

  struct FunctionCase {
    const char* name;
    GameType result, arg;
    const char* argDescription;
    const char* description;
    const char* since;
  } functions[] = {
      {"nearestLocations", ARRAY, ARRAY, "[position, [types], distance, <position to sort from>]",
       "Find the nearest locations (from the given position) of certain types, within the specified distance. If "
       "&lt;position to sort from&gt; is provided, locations will be ordered by distance from this point.",
       "2.92"},
      {"getPos", ARRAY, LOCATION, "location", "Return (raw) position of given location.", "5501"},
      {"locationPosition", ARRAY, LOCATION, "location", "Return position of given location.", "2.90"},
      {"name", STRING, LOCATION, "location", "Return name of global vatiable containing given location.", "2.90"},
      {"attachedObject", OBJECT, LOCATION, "location", "Return object attached to given location.", "2.90"},
      {"side", SIDE, LOCATION, "location", "Return target side of given location.", "2.90"},
      {"nearestLocationWithDubbing", LOCATION, ARRAY, "position",
       "Find the nearest location (to the given position) having it speech non-empty.", "5501"},
  };
  for (const FunctionCase& c : functions) {
    // Entries are found by the lower-case name, while the record keeps the spelling with capitals,
    // as checked below.
    const GameFunctions* entry = state.FindFunction(LowerCaseName(c.name).CStr());
    ASSERT_NE(entry, nullptr) << c.name;
    // The location overload is the one registered last under the name.
    const FunctionCommandRecord& r = entry->_overloads[entry->_overloads.Size() - 1];
    EXPECT_STREQ(r._name.CStr(), c.name);
    EXPECT_TRUE(r._operator->GetRetType() == c.result) << c.name;
    EXPECT_TRUE(r._operator->GetArgType() == c.arg) << c.name;
    EXPECT_STREQ(r._argDescription.CStr(), c.argDescription) << c.name;
    EXPECT_STREQ(r._description.CStr(), c.description) << c.name;
    EXPECT_STREQ(r._since.CStr(), c.since) << c.name;
    EXPECT_STREQ(r._changed.CStr(), "") << c.name;
    EXPECT_STREQ(r._example.CStr(), "") << c.name;
    EXPECT_STREQ(r._category.CStr(), "Location") << c.name;
  }
  // getPos and locationPosition share their handler; position has its own.
  const auto handler = [&](const char* name) {
    const GameFunctions* e = state.FindFunction(LowerCaseName(name).CStr());
    return e->_overloads[e->_overloads.Size() - 1]._operator->_handler;
  };
  EXPECT_EQ(handler("getPos"), handler("locationPosition"));
  // They differ because getPos follows an attached object and position does not.
  EXPECT_NE(handler("getPos"), handler("position"));

  struct OperatorCase {
    const char* name;
    GameType left, right;
    const char* leftDescription;
    const char* rightDescription;
    const char* description;
    const char* since;
    const char* changed;
    const char* category;
  } operators[] = {
      {"attachObject", LOCATION, OBJECT, "location", "object", "Attach a object to given location.", "2.90", "",
       "Location"},
      {"setSize", LOCATION, ARRAY, "location", "[sizeX, sizeZ]", "Set a new size (width, height) of given location.",
       "2.90", "", "Location"},
      {"distance", LOCATION | ARRAY, LOCATION | ARRAY, "location1 or pos1", "location2 or pos2",
       "Computes the distance between two locations or positions.", "5501", "", "Location"},
      {"==", LOCATION, LOCATION, "location1", "location2",
       "Checks whether two locations are the same. If either of them is null, false is returned.", "", "5501",
       "Location"},
      {"!=", LOCATION, LOCATION, "location1", "location2",
       "Checks whether two locations are different. If either of them is null, true is returned.", "", "5501",
       "Location"},
      {"drawLocation", CONTROL, LOCATION, "map", "location", "Draw location in the map.", "2.90", "", "Location PC"},
  };
  for (const OperatorCase& c : operators) {
    const GameOperators* entry = state.FindOperator(LowerCaseName(c.name).CStr());
    ASSERT_NE(entry, nullptr) << c.name;
    const OperatorCommandRecord& r = entry->_overloads[entry->_overloads.Size() - 1];
    EXPECT_TRUE(r._operator->GetArgType1() == c.left) << c.name;
    EXPECT_TRUE(r._operator->GetArgType2() == c.right) << c.name;
    // This is the priority of the single record; the entry under the name has its own, checked
    // after the loop.
    EXPECT_EQ(r._priority, 4) << c.name;
    EXPECT_STREQ(r._leftDescription.CStr(), c.leftDescription) << c.name;
    EXPECT_STREQ(r._rightDescription.CStr(), c.rightDescription) << c.name;
    EXPECT_STREQ(r._description.CStr(), c.description) << c.name;
    EXPECT_STREQ(r._since.CStr(), c.since) << c.name;
    EXPECT_STREQ(r._changed.CStr(), c.changed) << c.name;
    EXPECT_STREQ(r._category.CStr(), c.category) << c.name;
  }
  // A name that had an entry keeps its first priority and gains an overload (beside those of
  // the engine value types, which the location types come with).
  GameState engineTypesOnly;
  // A second state with the engine types alone gives the base count, so the difference of one is
  // the location overload. It also proves that the repeated registration added nothing.
  RegisterEngineValueTypes(engineTypesOnly);
  const int engineEqualOverloads = engineTypesOnly.FindOperator("==")->_overloads.Size();
  EXPECT_GT(engineEqualOverloads, coreEqualOverloads);
  EXPECT_EQ(state.FindOperator("==")->_priority, corePriority);
  EXPECT_EQ(state.FindOperator("==")->_overloads.Size(), engineEqualOverloads + 1);
  EXPECT_EQ(state.FindOperator("setposition")->_priority, 4);
}

TEST_F(LocationScriptTest, DistanceTakesLocationsAndPositionsOnEitherSide) {
  Run("_a = createLocation [\"Town\", [0, 0], 1, 1]; _b = createLocation [\"Town\", [30, 40], 1, 1]");
  // One record takes both types on both sides, so all four pairings must give the 50 of a 30-40-50
  // triangle.
  for (const char* text : {"_a distance _b", "_a distance [30, 40]", "[0, 0] distance _b", "[0, 0] distance [30, 40]"}) {
    EXPECT_EQ(Run(text), "50") << text;
  }
  // The null location has a position too, the origin, and reading it is no error.
  EXPECT_EQ(Run("[getPos _b, locationPosition _b, getPos locationNull]"), "[[30,40,0],[30,40,0],[0,0,0]]");
}

TEST(LocationDrawStyles, NamesConvertWithoutCase) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"Icon", 0}, {"area", 1}, {"Mount", 2}, {"mount", 2}, {"NAME", 3}, {"Tower", INT32_MIN}, {"", INT32_MIN}};
  // An unknown name gives INT32_MIN. The empty text must do so as well, and not match the nameless
  // entry that closes the table with -1.
  for (const auto& c : cases) EXPECT_EQ(FindEnumValue(LocationDrawStyleNames(), c.text), c.value) << c.text;
  EXPECT_EQ(LocationDrawStyleNames()[4].value, -1);
  EXPECT_TRUE(LocationDrawStyleNames()[4].name.IsEmpty());
}

}  // namespace
