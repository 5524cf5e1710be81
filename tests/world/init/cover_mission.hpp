#pragma once

// The cover tests' edits of the sample mission and their squad leader's orders: one empty object
// added to the mission's vehicles, the east patrol kept out (the fire is the test's own), and a
// move order as a player gives it.

#include <cmath>
#include <string>

#include "ai/ai_command.hpp"
#include "core/math/vector3.hpp"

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

inline Command CoverMoveOrder(const Vector3& destination, CommandMovement movement) {
  Command c;
  c.message = CmdMove;
  c.context = CCUI;
  c.destination = destination;
  c.precision = 1.0f;
  c.movement = movement;
  return c;
}

}  // namespace world_init_test
