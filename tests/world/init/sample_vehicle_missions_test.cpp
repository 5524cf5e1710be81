// The sample vehicles on the sample island as their test missions start them, stepped in the
// world's frames: the helicopter flown forward from its flying start by the player's keys, the
// boat at the waterline from its first frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cfloat>
#include <string>
#include <vector>

#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "app/input/input.hpp"
#include "app/input/user_action.hpp"
#include "render_base/texture_bank.hpp"
#include "render_base/surface_info.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/vehicles/airplane/airplane.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/temp_dir.hpp"
#include "terrain/landscape.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

// The key that the shipped configuration's CfgDefaultKeysMapping binds to an action first, bound
// to it and held down through the input layer for the holder's lifetime; the action's binding
// and the key's state are given back after.
class HeldMappedKey {
public:
  explicit HeldMappedKey(const char* actionName) : action_(FindUserAction(actionName)) {
    const ParamEntryPtr mapping = MainConfig().FindEntry("CfgDefaultKeysMapping");
    EXPECT_TRUE(mapping.NotNull() && mapping->IsClass());
    if (action_ == kNoUserAction || mapping.IsNull() || !mapping->IsClass()) return;
    const ParamEntryPtr keys = mapping->GetClassInterface()->FindEntry(actionName);
    EXPECT_TRUE(keys.NotNull() && keys->IsArray() && keys->GetSize() > 0) << actionName;
    if (keys.IsNull() || !keys->IsArray() || keys->GetSize() == 0) return;
    key_ = (*keys)[0].GetInt();
    EXPECT_GT(key_, 0);
    EXPECT_LT(key_, 256);
    if (key_ <= 0 || key_ >= 256) return;
    saved_ = GInput().UserBinding(action_).keys;
    GInput().UserBinding(action_).keys = {MakeInputCode(0, kDeviceKeyboard, static_cast<uint32_t>(key_))};
    GInput().state.keys[key_].value = 1.0f;
    GInput().state.keys[key_].pressed = true;
    held_ = true;
  }
  ~HeldMappedKey() {
    if (!held_) return;
    GInput().state.keys[key_] = InputKeyState();
    GInput().UserBinding(action_).keys = saved_;
  }
  HeldMappedKey(const HeldMappedKey&) = delete;
  HeldMappedKey& operator=(const HeldMappedKey&) = delete;
  bool Held() const { return held_; }

private:
  UserAction action_;
  int key_ = 0;
  bool held_ = false;
  std::vector<InputCode> saved_;
};

// The helicopter keys of the player's pilot: the keys the test holds.
class HeldHeliKeys : public HeliPilotInput {
public:
  explicit HeldHeliKeys(World& world) : world_(world) {}
  bool ControlsDriver(const Entity& driver) const override { return world_.GetPlayerPerson() == &driver; }
  HeliKeys Keys() override { return keys; }
  HeliKeys keys;

private:
  World& world_;
};

class SampleVehicleMissions : public SampleIslandFrames {
protected:
  // The island, the sample content and the test mission of that folder in the content's
  // "missions" sources. The configuration is read and the island built once per test: the
  // entity types the first mission made (the island's buildings' among them) hold classes of
  // that configuration until the island goes, so a later mission of the test starts over them.
  void StartOnIsland(const char* folder) {
    ASSERT_NO_FATAL_FAILURE(OpenIsland());
    ArcadeTemplate mission;
    MissionFileSections sections;
    sections.mission = &mission;
    const std::string path = std::string(SIM_CONTENT_SOURCE_DIR) + "/missions/" + folder + "/mission.sqm";
    ASSERT_EQ(LoadMissionFile(path.c_str(), sections, true), LSOK) << path;
    StartMission(mission);
  }
  // The mission's text in place of a folder's.
  void StartTextOnIsland(const std::string& text) {
    ASSERT_NO_FATAL_FAILURE(OpenIsland());
    test_support::TempDir dir;
    const std::string path = dir.WriteFile("mission.sqm", text).string();
    ArcadeTemplate mission;
    MissionFileSections sections;
    sections.mission = &mission;
    ASSERT_EQ(LoadMissionFile(path.c_str(), sections, true), LSOK);
    StartMission(mission);
  }
  // The first time the banks, the configuration and the island; after that the world cleared
  // of the mission before.
  void OpenIsland() {
    if (islandOpen_) {
      world_->ClearAndReset();
      return;
    }
    ASSERT_FALSE(GFileBankList()
                     .OpenBankWithPrefix((std::string(SIM_CONTENT_DIR) + "/dta/samples").c_str(), "samples")
                     .IsEmpty());
    ASSERT_FALSE(
        GFileBankList().OpenBankWithPrefix((std::string(SIM_CONTENT_DIR) + "/dta/island").c_str(), "island").IsEmpty());
    // The island's textures named before the surface list is read (the types cached from the
    // configuration before go first: they hold its classes).
    VehicleTypes().Clear();
    MainConfig().Clear();
    CurrentTextBank()->LoadSurfaceInfo();
    ASSERT_NO_FATAL_FAILURE(ReadConfig());
    world_->SwitchLandscape("SampleIsland");
    CurrentTextBank()->LoadSurfaceInfo();
    islandOpen_ = true;
  }
  void StartMission(ArcadeTemplate& mission) {
    ASSERT_TRUE(world_->InitMission(World::kModeSingle, mission));
    world_->CreateMainDisplay();
  }
  // The player at the wheel of the sample truck at (x, z) heading `azimut`.
  static std::string TruckMission(float x, float z, float azimut) {
    char text[1024];
    std::snprintf(text, sizeof(text),
                  "version=11;\nclass Mission {\n  addOns[]={};\n  class Intel {};\n  class Groups { items=1;\n"
                  "    class Item0 { side=\"WEST\"; class Vehicles { items=1;\n"
                  "      class Item0 { position[]={%g,0,%g}; azimut=%g; id=0; side=\"WEST\"; vehicle=\"SampleTruck\"; "
                  "leader=1; player=\"PLAYER DRIVER\"; }; }; }; };\n  class Vehicles { items=0; };\n"
                  "  class Markers { items=0; };\n  class Sensors { items=0; };\n};\n",
                  x, z, azimut);
    return text;
  }
  Transport* PlayersVehicle() {
    AIGroup* group = world_->GetCenter(World::kSideWest)->GetGroup(0);
    AIUnit* leader = group ? group->GetMainSubgroup()->GetLeader() : nullptr;
    return leader ? dynamic_cast<Transport*>(leader->GetVehicle()) : nullptr;
  }
  void Frame() {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.02f, draw, uiDraw);
  }

private:
  bool islandOpen_ = false;
};

// "HeliForward" from the hover of the flying start, as a player flies it: held with the hover
// autopilot on (the key asks 10.5 m/s), or without it tapped for half a second (the cyclic
// tips the nose, the helicopter keeps the attitude). Either way it gathers more than 10 m/s
// within 10 s and flies on upright for half a minute, undamaged, more than 200 m.
TEST_F(SampleVehicleMissions, TheForwardKeyFliesTheHelicopterForwardFromItsHover) {
  const struct {
    bool hover;
    int keyFrames;
  } cases[] = {{true, 1500}, {false, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hover ? "hover autopilot, key held" : "key tapped");
    ASSERT_NO_FATAL_FAILURE(StartOnIsland("heliflight.SampleIsland"));
    auto* heli = dynamic_cast<HelicopterAuto*>(PlayersVehicle());
    ASSERT_NE(heli, nullptr);
    HeldHeliKeys keys(*world_);
    HeliPilotInput* const previous = SetHeliPilotInput(&keys);
    heli->hoveringAutopilot = c.hover;
    // A second hands off in the hover.
    for (int i = 0; i < 50; i++) Frame();
    const Vector3 start = heli->Position();
    EXPECT_LT(heli->Speed().SizeXZ(), 2.0f);
    float speedAt10 = 0.0f, lowestUp = 1.0f, lowest = FLT_MAX;
    for (int i = 1; i <= 1500; i++) {
      keys.keys.forward = i <= c.keyFrames ? 1.0f : 0.0f;
      Frame();
      lowestUp = std::min(lowestUp, heli->CurrentState().Orientation().Up().y);
      const Vector3& p = heli->Position();
      lowest = std::min(lowest, p.y - TheLandscape->SurfaceYAboveWater(p.x, p.z));
      if (i == 500) speedAt10 = heli->Speed().SizeXZ();
    }
    SetHeliPilotInput(previous);
    EXPECT_GT(speedAt10, 10.0f);
    EXPECT_GT(lowestUp, 0.7f);
    EXPECT_GT(lowest, 20.0f);
    EXPECT_EQ(heli->GetTotalDamage(), 0.0f);
    EXPECT_GT((heli->Position() - start).SizeXZ(), 200.0f);
    std::printf("%s: %.1f m/s after 10 s, %.1f m/s after 30 s, up.y at least %.3f, at least %.1f m up\n",
                c.hover ? "hover autopilot" : "tapped", speedAt10, heli->Speed().SizeXZ(), lowestUp, lowest);
  }
}

// The island's grass has the surface of its layer texture, SampleGrass (rough 0.08, dust 0.1),
// though the island's textures were named before the surface list was read; the road's pieces
// have a roadway whose concrete is SampleRoad (rough 0.02, dust 0.02). The truck driven by the
// player with the key of "CarForward" held for 5 s (the shipped mapping's key, read by the
// world's driving input through the input layer) meets the surface it is on: on the grass 40 m east of the road from
// the harbour its wheels raise the grass's dust (2.5 x 0.1) and the rough ground holds it back;
// along the road its wheels stand on the road's pieces, from one onto the next, and raise the
// road's dust (2.5 x 0.02) at a higher speed.
TEST_F(SampleVehicleMissions, TheTruckMeetsTheGrassOffTheRoadAndTheRoadsOwnSurfaceOnIt) {
  ASSERT_NO_FATAL_FAILURE(StartOnIsland("heliflight.SampleIsland"));
  const SurfaceInfo* grass = TheLandscape->GetSurface(1000.0f, 1500.0f);
  ASSERT_NE(grass, nullptr);
  EXPECT_STREQ(grass->GetName().CStr(), "#SampleGrass");
  EXPECT_FLOAT_EQ(grass->GetRough(), 0.08f);
  EXPECT_FLOAT_EQ(grass->GetDust(), 0.1f);

  const struct {
    const char* what;
    float x, z, dx, dz;
    const char* surface;
    float dust;
  } cases[] = {{"on the grass", 1361.3f, 1105.0f, 10.0f, 38.0f, "#SampleGrass", 0.25f},
               {"on the road", 1308.0f, 1063.0f, 12.0f, 37.0f, "#SampleRoad", 0.05f}};
  float speeds[2] = {}, intensities[2] = {};
  for (int k = 0; k < 2; k++) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(StartTextOnIsland(TruckMission(c.x, c.z, std::atan2(c.dx, c.dz) * 57.29578f)));
    auto* truck = dynamic_cast<Car*>(PlayersVehicle());
    ASSERT_NE(truck, nullptr);
    HeldMappedKey forward("CarForward");
    ASSERT_TRUE(forward.Held());
    float dust = 0.0f, intensity = 0.0f;
    int contacts = 0, onIt = 0, onObjects = 0;
    for (int i = 0; i < 250; i++) {
      Frame();
      dust = std::max(dust, truck->dust);
      intensity = std::max(intensity, truck->lastDustIntensity);
      for (const GroundContactPoint& g : truck->GroundContacts()) {
        contacts++;
        if (g.surface && std::string(g.surface->GetName().CStr()) == c.surface) onIt++;
        if (g.object) onObjects++;
      }
    }
    ASSERT_GT(contacts, 250);
    EXPECT_EQ(onIt, contacts);
    EXPECT_EQ(onObjects, k == 1 ? contacts : 0);
    EXPECT_FLOAT_EQ(dust, c.dust);
    speeds[k] = truck->Speed().SizeXZ();
    intensities[k] = intensity;
  }
  const SurfaceInfo* road = TheLandscape->GetSurface(1308.0f, 1063.0f);
  SurfaceInfo* roadway = nullptr;
  TheLandscape->RoadSurfaceY(Vector3(1314.0f, 20.0f, 1081.5f), nullptr, nullptr, nullptr, 0, nullptr, nullptr, &roadway);
  ASSERT_NE(roadway, nullptr);
  EXPECT_NE(roadway, road);
  EXPECT_FLOAT_EQ(roadway->GetRough(), 0.02f);
  EXPECT_FLOAT_EQ(roadway->GetDust(), 0.02f);
  EXPECT_GT(intensities[0], 0.2f);
  EXPECT_LT(intensities[1], intensities[0] * 0.5f);
  EXPECT_GT(speeds[1], speeds[0] + 3.0f);
  std::printf("after 5 s: %.2f m/s on the grass (dust intensity %.3f), %.2f m/s on the road (%.3f)\n", speeds[0],
              intensities[0], speeds[1], intensities[1]);
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

// The boat of the boat mission starts on the sea, not on the sea floor 10 m under it: on its
// first frame it floats level at its waterline, the water under its contact points carrying its
// weight at rest (their summed depth times 20 x 0.1397787 is 9.8066), and it lies there, rocking
// by less than 0.3 m, while it lies still.
TEST_F(SampleVehicleMissions, TheBoatStartsAtItsWaterline) {
  ASSERT_NO_FATAL_FAILURE(StartOnIsland("boatdrive.SampleIsland"));
  auto* boat = dynamic_cast<Ship*>(PlayersVehicle());
  ASSERT_NE(boat, nullptr);
  ASSERT_TRUE(boat->IsSmallBoat());
  const float sea = TheLandscape->SeaLevel();
  ASSERT_LT(TheLandscape->SurfaceY(boat->Position().x, boat->Position().z), sea - 5.0f);
  Frame();
  const float first = boat->Position().y;
  EXPECT_LT(std::fabs(first - sea), 1.0f) << "sea " << sea;
  EXPECT_GT(boat->CurrentState().Orientation().Up().y, 0.999f);
  AutoArray<GroundContactPoint> points;
  GLandscapeSurface().GroundContact(points, boat, boat->CurrentState(), 0.5f, 1.0f, LandscapeSurface::kHintLandContact,
                                    false);
  float depth = 0.0f;
  for (const GroundContactPoint& g : points) {
    EXPECT_TRUE(g.water);
    depth += std::max(0.0f, g.under - 0.5f);
  }
  EXPECT_NEAR(depth * 20.0f * 0.1397787f, 9.8066f, 0.2f);
  float lowest = first, highest = first;
  for (int i = 0; i < 500; i++) {
    Frame();
    lowest = std::min(lowest, boat->Position().y);
    highest = std::max(highest, boat->Position().y);
  }
  EXPECT_GT(lowest, first - 0.3f);
  EXPECT_LT(highest, first + 0.3f);
  std::printf("sea %.2f, the boat's origin %.2f on its first frame, %.2f to %.2f over 10 s\n", sea, first, lowest,
              highest);
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

// The AI truck of a west group on the road from the harbour, its three MOVE waypoints on the
// road (completion radius 15 m): each leg is driven on the straight line to its waypoint (no
// road planning yet). The second leg leaves the road and runs over a crest and down into the
// valley by the river, the straight line between its ends 4 to 9 m above or below the ground:
// the truck on the ground keeps its pace there (it once crawled at 1.25 m/s, the pace of a
// driver far off his path) and reaches each waypoint within its radius.
TEST_F(SampleVehicleMissions, TheAITruckReachesEachOfItsThreeRoadWaypoints) {
  const float waypoints[3][2] = {{1400, 1400}, {1520, 2100}, {1700, 2400}};
  char text[4096];
  std::snprintf(text, sizeof(text),
                "version=11;\nclass Mission {\n  addOns[]={};\n  class Intel {};\n  class Groups { items=2;\n"
                "    class Item0 { side=\"WEST\"; class Vehicles { items=1;\n"
                "      class Item0 { position[]={1250,0,880}; azimut=16; id=0; side=\"WEST\"; "
                "vehicle=\"SampleTruck\"; leader=1; }; };\n"
                "      class Waypoints { items=3;\n"
                "        class Item0 { position[]={%g,0,%g}; type=\"MOVE\"; completitionRadius=15; class Effects {}; };\n"
                "        class Item1 { position[]={%g,0,%g}; type=\"MOVE\"; completitionRadius=15; class Effects {}; };\n"
                "        class Item2 { position[]={%g,0,%g}; type=\"MOVE\"; completitionRadius=15; class Effects {}; "
                "}; }; };\n"
                "    class Item1 { side=\"WEST\"; class Vehicles { items=1;\n"
                "      class Item0 { position[]={1300,0,1000}; id=1; side=\"WEST\"; vehicle=\"SampleSoldier\"; "
                "leader=1; player=\"PLAYER COMMANDER\"; }; }; };\n"
                "  };\n  class Vehicles { items=0; };\n  class Markers { items=0; };\n  class Sensors { items=0; };\n};\n",
                waypoints[0][0], waypoints[0][1], waypoints[1][0], waypoints[1][1], waypoints[2][0], waypoints[2][1]);
  ASSERT_NO_FATAL_FAILURE(StartTextOnIsland(text));
  AIGroup* group = world_->GetCenter(World::kSideWest)->GetGroup(0);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->WaypointCount(), 4) << "the start and three waypoints";
  auto* truck = dynamic_cast<Car*>(group->GetMainSubgroup()->GetLeader()->GetVehicle());
  ASSERT_NE(truck, nullptr);
  // Where the truck stood as each waypoint was done, and each leg's time.
  Vector3 doneAt[3];
  float legTime[3] = {};
  int current = group->GetCurrentWaypoint(), frames = 0, legStart = 0;
  ASSERT_EQ(current, 1);
  for (; frames < 50 * 200 && current <= 3; frames++) {
    Frame();
    const int now = group->GetCurrentWaypoint();
    if (now != current) {
      ASSERT_EQ(now, current + 1) << "after " << frames * 0.02f << " s";
      doneAt[current - 1] = truck->Position();
      legTime[current - 1] = (frames - legStart) * 0.02f;
      legStart = frames;
      current = now;
    }
  }
  ASSERT_EQ(current, 4) << "stopped at " << truck->Position().x << " " << truck->Position().z << " on leg " << current
                        << " at " << truck->Speed().SizeXZ() << " m/s";
  Vector3 from(1250, 0, 880);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i + 1);
    const Vector3 at(waypoints[i][0], 0, waypoints[i][1]);
    EXPECT_LT(doneAt[i].DistanceXZ(at), 15.0f);
    // The legs at a truck's pace: above 8 m/s on the line's length.
    EXPECT_LT(legTime[i], from.DistanceXZ(at) / 8.0f);
    std::printf("waypoint %d: %.0f m in %.1f s, done %.1f m from it\n", i + 1, from.DistanceXZ(at), legTime[i],
                doneAt[i].DistanceXZ(at));
    from = at;
  }
}

}  // namespace
}  // namespace world_init_test

namespace world_init_test {
namespace {

// The player's aeroplane on the island's runway, at its south end heading north along it: the
// "HeliUp" key held runs the engine up and it rolls down the runway over the seams between its
// pieces (where it once stood still against the next piece's end, the wheels a hand's breadth
// in the one they rolled on); with "HeliBack" pulled once it passes 40 m/s it lifts off and
// climbs above 50 m within 30 s, undamaged.
TEST_F(SampleVehicleMissions, TheAeroplaneTakesOffFromTheRunwayAndClimbs) {
  const char* text =
      "version=11;\nclass Mission {\n  addOns[]={};\n  class Intel {};\n  class Groups { items=1;\n"
      "    class Item0 { side=\"WEST\"; class Vehicles { items=1;\n"
      "      class Item0 { position[]={2350,0,1080}; azimut=0; id=0; side=\"WEST\"; vehicle=\"SamplePlane\"; "
      "leader=1; player=\"PLAYER COMMANDER\"; }; }; }; };\n"
      "  class Vehicles { items=0; };\n  class Markers { items=0; };\n  class Sensors { items=0; };\n};\n";
  ASSERT_NO_FATAL_FAILURE(StartTextOnIsland(text));
  auto* plane = dynamic_cast<AirplaneAuto*>(PlayersVehicle());
  ASSERT_NE(plane, nullptr);
  const float runway = plane->Position().y;
  // The cockpit view looks out from under the canopy, two metres over the runway's top: from the
  // aeroplane's origin, at the wheels, it would stand inside the runway piece and see none of it.
  Matrix3 orientation;
  Matrix4P eye;
  world_->GetCameraTransform(orientation, eye, world_->GetCameraType(), 0.02f);
  EXPECT_EQ(world_->GetCameraType(), 0);
  EXPECT_GT(eye.Position().y, TheLandscape->RoadSurfaceY(plane->Position(), nullptr, nullptr) + 1.5f);
  HeldHeliKeys keys(*world_);
  HeliPilotInput* const previous = SetHeliPilotInput(&keys);
  keys.keys.up = 1.0f;
  int frames = 0, liftOff = -1;
  float highest = 0.0f;
  for (; frames < 50 * 30 && highest < 50.0f; frames++) {
    if (plane->Speed().Size() > 40.0f) keys.keys.back = 1.0f;
    Frame();
    const Vector3& p = plane->Position();
    highest = std::max(highest, p.y - TheLandscape->SurfaceYAboveWater(p.x, p.z));
    if (liftOff < 0 && !plane->GetLandContact()) liftOff = frames;
  }
  SetHeliPilotInput(previous);
  EXPECT_GT(highest, 50.0f) << "at " << plane->Position().z << ", " << plane->Speed().Size() << " m/s";
  EXPECT_EQ(plane->GetTotalDamage(), 0.0f);
  std::printf("runway %.1f m: off the ground after %.1f s, 50 m up after %.1f s, %.0f m down the runway\n", runway,
              liftOff * 0.02f, frames * 0.02f, plane->Position().z - 1080.0f);
}

}  // namespace
}  // namespace world_init_test


namespace world_init_test {
namespace {

// The player flying the helicopter is offered "AutoHover" (its shortcut the user action of that
// name, bound to H) while the hover autopilot is off and "AutoHoverCancel" while it is on; each
// switches it.
TEST_F(SampleVehicleMissions, ThePilotIsOfferedTheHoverAutopilotAndItsCancel) {
  ASSERT_NO_FATAL_FAILURE(StartOnIsland("heliflight.SampleIsland"));
  auto* heli = dynamic_cast<HelicopterAuto*>(PlayersVehicle());
  ASSERT_NE(heli, nullptr);
  auto* pilot = dynamic_cast<EntityAI*>(world_->GetPlayerPerson());
  ASSERT_NE(pilot, nullptr);
  AIBrain* brain = pilot->PersonBrain();
  ASSERT_NE(brain, nullptr);
  // The actions' defaults of the configuration, as the program reads them at its start.
  const ParamEntryPtr cfgActions = MainConfig().FindEntry("CfgActions");
  ASSERT_TRUE(cfgActions.NotNull());
  LoadUIActionDefaults(*cfgActions);
  // The shortcut of the action of that type offered to the pilot; kNotOffered when none is.
  constexpr int kNotOffered = -2;
  const auto offered = [&](int type) {
    UIActions actions;
    heli->GetActions(actions, brain, true);
    for (int i = 0; i < actions.Size(); i++) {
      if (actions[i].action && actions[i].action->GetType() == type) return actions[i].shortcut;
    }
    return kNotOffered;
  };
  ASSERT_FALSE(heli->hoveringAutopilot);
  EXPECT_EQ(offered(ATAutoHover), FindUserAction("AutoHover"));
  EXPECT_NE(FindUserAction("AutoHover"), kNoUserAction);
  EXPECT_EQ(offered(ATAutoHoverCancel), kNotOffered);
  heli->PerformAction(ActionBasic(ATAutoHover, heli), brain);
  EXPECT_TRUE(heli->hoveringAutopilot);
  EXPECT_EQ(offered(ATAutoHover), kNotOffered);
  EXPECT_EQ(offered(ATAutoHoverCancel), FindUserAction("AutoHoverCancel"));
  heli->PerformAction(ActionBasic(ATAutoHoverCancel, heli), brain);
  EXPECT_FALSE(heli->hoveringAutopilot);
  ResetUIActionDefaults();
}

}  // namespace
}  // namespace world_init_test

