#pragma once

// A state machine for tests: every Update runs the given step, which answers whether the machine
// has finished. States, variables and time-outs answer neutral values.

#include <functional>
#include <utility>

#include "script/fsm/fsm.hpp"

namespace test_support {

class StepFSM : public FSM {
public:
  explicit StepFSM(std::function<bool()> step, int id = 0) : step_(std::move(step)), id_(id) {}
  void SetState(int, void*) override {}
  const char* GetStateName() const override { return ""; }
  int GetId() const override { return id_; }
  int GetIntVar(int) const override { return 0; }
  int& IntVarRef(int) override { return dummy_; }
  void GetTimeVar(Time& time, int) const override { time = time_; }
  Time& TimeVarRef(int) override { return time_; }
  void SetTimeOut(float) override {}
  float GetTimeOut() const override { return 0.0f; }
  bool IsTimeOut() const override { return false; }
  bool Update(void*) override { return step_ && step_(); }
  void ReEnterState(void*) override {}
  void SpecialFunction0(void*) override {}
  void SpecialFunction1(void*) override {}

private:
  std::function<bool()> step_;
  int id_;
  int dummy_ = 0;
  Time time_;
};

}  // namespace test_support
