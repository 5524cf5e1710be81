#pragma once

// The seat-assignment functors: each assigns the unit it is called with to one seat of one
// vehicle (the driver's, a turret's or a cargo seat) and gives the unit that vehicle as its
// assigned one.
//
// Main thread only.

#include "sim/vehicles/commands/crew_functors.hpp"

class Transport;
class Turret;

class AssignFuncDriver : public IAssignFunc {
public:
  explicit AssignFuncDriver(Transport& vehicle) : vehicle_(vehicle) {}
  bool operator()(AIBrain* brain) override;

private:
  Transport& vehicle_;
};

class AssignFuncTurret : public IAssignFunc {
public:
  AssignFuncTurret(Transport& vehicle, Turret& turret) : vehicle_(vehicle), turret_(turret) {}
  bool operator()(AIBrain* brain) override;

private:
  Transport& vehicle_;
  Turret& turret_;
};

class AssignFuncCargo : public IAssignFunc {
public:
  AssignFuncCargo(Transport& vehicle, int seat) : vehicle_(vehicle), seat_(seat) {}
  bool operator()(AIBrain* brain) override;

private:
  Transport& vehicle_;
  int seat_;
};
