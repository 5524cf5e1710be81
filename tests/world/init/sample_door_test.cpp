// A squad leader of the sample mission whose path leads in through the door of the island's
// watch house performs the door's action from his path: the house's path level marks the door's
// point ("ActionBegin1"), its class names the action, and while the action's condition does not
// hold he waits at the door; once it holds, its statement runs, once, and he walks on. On the way
// his path counts as one through the house, and he does not keep his normal pace along it.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/containers/auto_array.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/building_paths.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/world/init/cover_mission.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

// The island's watch house (the island's object list places it at (1246, 836)).
const float kWatchHouseX = 1246.0f, kWatchHouseZ = 836.0f;

std::string ReadConfigText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SampleDoor : public SampleIslandFrames {
protected:
  void TearDown() override {
    SampleIslandFrames::TearDown();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // The shipped configuration with the watch house's door given an action: "OpenDoor" at the
  // door's path point, which may be performed once the house is damaged above 0.02 and damages
  // it to 0.25. Written beside the files it includes.
  std::string ConfigWithADoorAction() {
    const std::filesystem::path bin = std::filesystem::path(SIM_CONTENT_SOURCE_DIR) / "dta" / "bin";
    folder_ = std::filesystem::temp_directory_path() / ("sample_door_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    for (const char* name : {"moves.hpp", "weapons.hpp", "ui.hpp"}) {
      std::filesystem::copy_file(bin / name, folder_ / name, std::filesystem::copy_options::overwrite_existing);
    }
    std::string config = ReadConfigText(bin / "config.cpp");
    const std::string ladders = "ladders[] = {{\"ladder1_top\", \"ladder1_bottom\"}};";
    const size_t at = config.find(ladders);
    if (at == std::string::npos) return std::string();
    config.insert(at + ladders.size(),
                  "\n\t\tActionBegin1 = \"OpenDoor\";\n"
                  "\t\tclass UserActions { class OpenDoor { displayName = \"Open door\"; position = \"door\"; "
                  "radius = 2.5; onlyForPlayer = 0; condition = \"damage this > 0.02\"; "
                  "statement = \"this setDamage 0.25\"; }; };\n");
    std::ofstream(folder_ / "config.cpp") << config;
    return (folder_ / "config.cpp").string();
  }

  std::filesystem::path folder_;
};

TEST_F(SampleDoor, ALeaderWaitsAtTheDoorOnHisPathUntilItsActionCanBePerformedThenPerformsItOnceAndGoesOn) {
  const std::string config = ConfigWithADoorAction();
  ASSERT_FALSE(config.empty()) << "the watch house's class was not found";
  ASSERT_NO_FATAL_FAILURE(StartSampleOnIsland(config));
  AISubgroup* subgroup = world_->GetCenter(World::kSideWest)->GetGroup(0)->GetMainSubgroup();
  AIUnit* leader = subgroup->GetLeader();
  ASSERT_NE(leader, nullptr);
  auto* man = dynamic_cast<Man*>(leader->GetPerson());
  ASSERT_NE(man, nullptr);

  // The house, and the door's point on its path graph with the points either side of it: the
  // one outside (farthest from the house's centre) and the one inside (nearest to it).
  const float ground = GLandscapeSurface().SurfaceY(kWatchHouseX, kWatchHouseZ, nullptr, nullptr);
  AutoArray<Object*> near;
  GLandscapeSurface().ObjectsAlongSegment(near, Vector3(kWatchHouseX, ground - 5.0f, kWatchHouseZ),
                                          Vector3(kWatchHouseX, ground + 20.0f, kWatchHouseZ), 6.0f, man);
  Object* house = nullptr;
  const IPaths* paths = nullptr;
  int door = -1;
  for (int i = 0; i < near.Size() && door < 0; i++) {
    paths = dynamic_cast<const IPaths*>(near[i]);
    for (int n = 0; paths && n < paths->GetNodeCount() && door < 0; n++) {
      const PathAction* action = paths->GetNodeAction(n);
      if (action && action->GetKind() == PathAction::kUserActionBegin) door = n, house = near[i];
    }
  }
  ASSERT_GE(door, 0) << "no door point at the watch house";
  EXPECT_EQ(std::string(paths->GetNodeAction(door)->Name().CStr()), "OpenDoor");
  int outside = -1, inside = -1;
  for (int i = 0; i < paths->GetNeighbourCount(door); i++) {
    const int n = paths->GetNeighbour(door, i);
    const float d = (paths->GetNodePosition(n) - house->Position()).SizeXZ();
    if (outside < 0 || d > (paths->GetNodePosition(outside) - house->Position()).SizeXZ()) outside = n;
    if (inside < 0 || d < (paths->GetNodePosition(inside) - house->Position()).SizeXZ()) inside = n;
  }
  ASSERT_GE(outside, 0);
  const Vector3 doorAt = paths->GetNodePosition(door);
  const Vector3 in = paths->GetNodePosition(outside);
  const Vector3 room = paths->GetNodePosition(inside);

  // He stands 4 m out from the point outside the door and is sent into the room.
  Vector3 out = in - house->Position();
  out.y = 0.0f;
  out.Normalize();
  Vector3 start = in + out * 4.0f;
  start.y = GLandscapeSurface().SurfaceY(start.x, start.z, nullptr, nullptr);
  man->SetPosition(start);
  OrderMoveAndAwaitPlan(*world_, *subgroup, *leader, room);
  // His path: to the point outside, through the door, into the room.
  man->SetPosition(start);
  Path& path = leader->GetPath();
  path.Clear();
  path.Add(start, 0.0f);
  path.Add(in, 4.0f);
  path.Add(doorAt, 4.0f + (doorAt - in).Size());
  path.Add(room, 4.0f + (doorAt - in).Size() + (room - doorAt).Size());
  path.SetSearchTime(now);
  leader->SetPlannedPosition(room);
  leader->SetHasPath(true);
  ASSERT_TRUE(leader->HasPathTo(room));

  // He walks to the door, along a path through the house at less than his normal pace, and
  // waits there while the door's action cannot be performed: nothing of it runs.
  int frames = 0, waited = 0;
  bool slowly = false;
  for (; frames < 300 && waited < 30; frames++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    ASSERT_LT(house->GetTotalDamage(), 0.01f) << "the door's action ran before it could be performed";
    if (frames > 0) {
      EXPECT_TRUE(man->pathThroughObjects) << "frame " << frames;
    }
    slowly = slowly || man->walkSlowly;
    const bool atDoor = (man->Position() - doorAt).SizeXZ() < 2.0f;
    if (waited > 0 || atDoor) {
      ASSERT_TRUE(atDoor) << "he walked off from the door at frame " << frames;
      EXPECT_EQ(man->walkSpeedWanted, 0.0f) << "frame " << frames;
      EXPECT_EQ(man->sideSpeedWanted, 0.0f) << "frame " << frames;
      waited++;
    }
  }
  ASSERT_EQ(waited, 30) << "he never reached the door; he stands " << (man->Position() - doorAt).SizeXZ()
                        << " m from it";
  EXPECT_TRUE(slowly) << "he kept his normal pace on the house's path";

  // Once the action can be performed he performs it, and goes on.
  house->SetDamage(0.03f);
  bool performed = false, goesOn = false;
  for (int i = 0; i < 50 && !(performed && goesOn); i++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    if (house->GetTotalDamage() > 0.2f) performed = true;
    if (performed && (man->walkSpeedWanted != 0.0f || man->sideSpeedWanted != 0.0f)) goesOn = true;
  }
  EXPECT_TRUE(performed) << "the door's action never ran";
  EXPECT_TRUE(goesOn) << "he stayed at the door";
  // The task is taken: it does not run again.
  house->SetDamage(0.03f);
  for (int i = 0; i < 20; i++) {
    bool draw = false, uiDraw = false;
    world_->Simulate(0.1f, draw, uiDraw);
    ASSERT_LT(house->GetTotalDamage(), 0.2f) << "the door's action ran again at frame " << i;
  }
}

}  // namespace
}  // namespace world_init_test
