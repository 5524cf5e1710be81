#pragma once

// The harbour mission with a wall 5 m ahead of the player, across his line of sight (he stands
// at (1215, 870) facing 200 degrees), named "sampleWall", and his squad cut down to him alone:
// the mission text edited from the shipped mission's. Empty when the mission's text has changed
// past these edits.

#include <string>

namespace harbour_wall_fixture {

inline std::string MissionWithWall(std::string mission) {
  const std::string empties = "\tclass Vehicles\n\t{\n\t\titems=5;\n";
  const size_t at = mission.find(empties);
  const size_t squad = mission.find("items=4;");
  if (at == std::string::npos || squad == std::string::npos || squad > at) return std::string();
  mission.replace(at, empties.size(),
                  "\tclass Vehicles\n\t{\n\t\titems=6;\n\t\tclass Item5\n\t\t{\n\t\t\tposition[]={1213.29,10,865.30};\n"
                  "\t\t\tazimut=20;\n\t\t\tid=11;\n\t\t\tside=\"EMPTY\";\n\t\t\tvehicle=\"SampleWall\";\n"
                  "\t\t\ttext=\"sampleWall\";\n\t\t};\n");
  mission.replace(squad, 8, "items=1;");
  return mission;
}

}  // namespace harbour_wall_fixture
