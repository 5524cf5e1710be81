#pragma once

// The cover tests' edits of the sample mission and their squad leader's orders: one empty object
// added to the mission's vehicles, the east patrol kept out (the fire is the test's own), and a
// move order as a player gives it (also used by the door and ladder tests).

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/math/vector3.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {

// Adds `vehicle` at (x, y, z) turned by `azimut` as the mission's fourth vehicle item (id 40) and
// keeps the east patrol (ids 2, 14, 15) out; false when the mission text is not the sample's.
inline bool AddCoverObjectWithoutEastPatrol(std::string& mission, const char* vehicle, const char* position,
                                            int azimut) {
  const std::string from = "\tclass Vehicles\n\t{\n\t\titems=3;\n";
  const size_t at = mission.find(from);
  if (at == std::string::npos) return false;
  mission.replace(at, from.size(),
                  "\tclass Vehicles\n\t{\n\t\titems=4;\n\t\tclass Item3\n\t\t{\n\t\t\tposition[]={" + std::string(position) +
                      "};\n\t\t\tazimut=" + std::to_string(azimut) + ";\n\t\t\tid=40;\n\t\t\tside=\"EMPTY\";\n\t\t\tvehicle=\"" +
                      vehicle + "\";\n\t\t};\n");
  for (const char* id : {"id=2;", "id=14;", "id=15;"}) {
    const size_t p = mission.find(std::string("\t\t\t\t\t") + id + "\n");
    if (p == std::string::npos) return false;
    const size_t end = p + 5 + std::string(id).size();
    mission.insert(end, "\n\t\t\t\t\tpresenceCondition=\"false\";");
  }
  return true;
}

// The horizontal part of a vector.
inline float CoverFlatLength(const Vector3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

inline Command CoverMoveOrder(const Vector3& destination, CommandMovement movement = CMoveUndefined) {
  Command c;
  c.message = CmdMove;
  c.context = CCUI;
  c.destination = destination;
  c.precision = 1.0f;
  c.movement = movement;
  return c;
}

// Orders `subgroup` to `destination` as a player does and steps `world` (at most 5 s) until its
// leader's path there is planned or found impossible.
inline void OrderMoveAndAwaitPlan(World& world, AISubgroup& subgroup, AIUnit& leader, const Vector3& destination) {
  subgroup.ReceiveCommand(CoverMoveOrder(destination));
  for (int i = 0; i < 50 && !leader.HasPathTo(destination) && !leader.IsNoPathTo(destination); i++) {
    bool draw = false, uiDraw = false;
    world.Simulate(0.1f, draw, uiDraw);
  }
}

// The west squad's leader of the sample mission edited by `edit` (its models' bank mounted, the
// main display made), put in danger by fire from `threat`.
struct CoverTestLeader {
  AISubgroup* subgroup = nullptr;
  AIUnit* leader = nullptr;
  Man* man = nullptr;
};

inline void StartCoverTestLeader(World& world, bool (*edit)(std::string&), const Vector3& threat, CoverTestLeader& out) {
  // The object's geometry comes from its model: the sample models' bank, as the program mounts it
  // (the fixture takes it down).
  ASSERT_FALSE(GFileBankList().OpenBankWithPrefix((std::string(SIM_CONTENT_DIR) + "/dta/samples").c_str(), "samples").IsEmpty());
  ASSERT_NO_FATAL_FAILURE(StartEditedSampleMission(world, "mpmissions/sample.SampleIsland", edit));
  world.CreateMainDisplay();
  out.subgroup = world.GetCenter(World::kSideWest)->GetGroup(0)->GetMainSubgroup();
  out.leader = out.subgroup->GetLeader();
  ASSERT_NE(out.leader, nullptr);
  out.man = dynamic_cast<Man*>(out.leader->GetPerson());
  ASSERT_NE(out.man, nullptr);
  out.leader->ReportAttack(threat);
  out.leader->OnDanger(AIBrain::kDangerEnemyNoticed, threat, 600.0f);
  ASSERT_TRUE(out.leader->IsInDanger());
}

}  // namespace world_init_test
