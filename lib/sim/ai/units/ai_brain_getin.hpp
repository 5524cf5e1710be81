#pragma once

// What follows a unit's get-in for the vehicle's crew: every crew member who does not command
// the vehicle moves into the subgroup of the one who does (AIBrain::GetInAsGunner runs it over
// the crew; ai_brain_getin.cpp).
//
// Main thread only.

#include "sim/vehicles/commands/crew_functors.hpp"

class AIBrain;
class AIGroup;
class AISubgroup;
class Transport;

class JoinSubgroupFunc final : public ICrewFunc {
public:
  explicit JoinSubgroupFunc(const Transport& vehicle) : vehicle_(vehicle) {}
  // A crew member with a unit in a subgroup, who is not the vehicle's effective commander,
  // has his subgroup joined to the commander's (JoinSubgroupFunc::Target) when the two differ.
  // Never stops the walk.
  bool operator()(Person* person) override;
  // The subgroup the vehicle's crew of the group gathers in: the effective commander's own
  // when he is of the group; else the first of the group's subgroups whose leader rides in the
  // vehicle; else that of the group's first unit riding in it. Null when none.
  AISubgroup* Target(const AIGroup* group) const;

private:
  const Transport& vehicle_;
};

// After the unit got into the vehicle: the crew gathers in one subgroup (JoinSubgroupFunc over
// the crew), then the unit's subgroup takes a new leader unless its leader commands his vehicle
// (or walks), and refreshes.
void JoinVehicleSubgroup(Transport& vehicle, AIBrain& brain);
