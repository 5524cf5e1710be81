#pragma once

// A soldier type on a hand-written move graph for the soldier's step tests: standing, a walk
// whose animation steps 2 m per cycle, lying, resting, dying and a few one-shot moves joined by
// simple transitions; a gesture graph; a plain graph without gestures; and a soldier with a
// brain made from the first.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "config/main/main_config.hpp"
#include "model/animation/animation_rt_bank.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/sim/soldier/moves/moves_fixture.hpp"

namespace soldier_test {

// A run-time animation file of the current text form, written from its layout: the magic, the
// step (x, y, z), the phase count, the bone count (none here), then per phase its time.
inline void WriteStepAnimation(const std::string& path, float stepX, float stepZ) {
  std::ofstream out(path, std::ios::binary);
  const auto f32 = [&](float v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto i32 = [&](int32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  out.write("RTM_0101", 8);
  f32(stepX);
  f32(0.0f);
  f32(stepZ);
  i32(2);
  i32(0);
  f32(0.0f);
  f32(1.0f);
}

inline const char* SoldierGraphs() {
  return R"(
class CfgStepGestures {
  class ManActions {};
  class Actions { class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; }; };
  class BlendAnims { empty[] = {}; };
  class States {
    class GIdle : MoveBase { actions = "NoActions"; };
    class GWave : MoveBase { actions = "NoActions"; speed = -1; looped = 0; };
  };
};
class CfgStepMoves {
  gestures = "CfgStepGestures";
  class ManActions { Default = ""; Stop = ""; Die = ""; WalkF = ""; Salute = ""; };
  class Actions {
    class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0;
      Default = ""; Stop = ""; Die = ""; WalkF = ""; Salute = ""; };
    class StandActions : NoActions { upDegree = 10; turnSpeed = 1; Default = "Stand"; Stop = "Stand"; Die = "Dead";
      WalkF = "Walk"; Salute[] = {"GWave", "gesture"}; };
    class LyingActions : NoActions { upDegree = 4; Default = "Lie"; Stop = "Lie"; Die = "Dead"; };
    class DeadActions : NoActions { upDegree = 0; Default = "Dead"; };
    class SwimActions : NoActions { upDegree = 11; Default = "Swim"; Stop = "Swim"; Die = "Dead"; };
  };
  class BlendAnims { empty[] = {}; };
  class States {
    class Swim : MoveBase { actions = "SwimActions"; connectTo[] = {"Stand", 1}; };
    class Stand : MoveBase { connectTo[] = {"Walk", 1, "Lie", 1, "A", 1, "B", 1, "N", 1, "Load", 1, "Rest", 1, "Dead", 1, "Big", 1}; };
    class Walk : MoveBase { file = "DIR/walk.rtm"; speed = -1; relSpeedMin = 0.2; relSpeedMax = 5; duty = 0.2;
      connectTo[] = {"Stand", 1}; };
    class Lie : MoveBase { actions = "LyingActions"; connectTo[] = {"Stand", 1}; };
    class Rest : MoveBase { duty = -1; connectTo[] = {"Stand", 1}; };
    class A : MoveBase { speed = -0.5; looped = 0; connectTo[] = {"Stand", 1, "B", 1, "N", 1}; };
    class B : MoveBase { speed = -0.5; looped = 0; connectTo[] = {"Stand", 1, "A", 1, "N", 1}; };
    class N : MoveBase { speed = -0.5; looped = 0; connectTo[] = {"Stand", 1, "A", 1, "B", 1}; };
    class Load : MoveBase { speed = -0.5; looped = 0; connectTo[] = {"Stand", 1}; };
    class Big : MoveBase { boundingSphere = 2; connectTo[] = {"Stand", 1}; };
    class Glide : MoveBase { file = "DIR/walk.rtm"; speed = -1; relSpeedMin = 0.2; relSpeedMax = 5;
      enableDirectControl = 1; };
    class Rush : Glide { relSpeedMax = 75; };
    class Dead : MoveBase { actions = "DeadActions"; terminal = 1; };
  };
};
class CfgPlainMoves {
  class ManActions { Default = ""; };
  class Actions { class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = ""; }; };
  class BlendAnims { empty[] = {}; };
  class States { class Stand : MoveBase {}; };
};
class CfgVehicles {
  class StepMan { scope = 2; model = ""; simulation = "soldier"; moves = "CfgStepMoves"; };
  class PlainMan { scope = 2; model = ""; simulation = "soldier"; moves = "CfgPlainMoves"; };
};
)";
}

class SoldierFixture : public ::testing::Test {
protected:
  void SetUp() override {
    savedNow_ = now;
    now = Time(100000);
    WriteStepAnimation(dir_.Str() + "/walk.rtm", 0.0f, -2.0f);
    std::string text = std::string(MoveBaseClass()) + Graphs();
    for (size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at)) text.replace(at, 3, dir_.Str());
    ASSERT_TRUE(ParseConfig(MainConfig(), text));
    type_ = new ManType("StepMan");
    type_->Load(MainConfig() >> "CfgVehicles" >> "StepMan");
    ASSERT_NE(type_->GetMovesType(), nullptr);
    man_ = new Soldier(type_.GetRef(), 0);
    man_->SetBrain(new AIBrain(man_.GetRef()));
  }
  void TearDown() override {
    if (man_) man_->SetBrain(nullptr);
    man_.Free();
    type_.Free();
    Man::ClearSharedCaches();
    AnimationRTBank::Clear();
    MainConfig().Clear();
    now = savedNow_;
  }
  // The move graphs the soldiers' type loads; a suite may add to them.
  virtual std::string Graphs() const { return SoldierGraphs(); }
  int Move(const char* name) const { return type_->GetMovesType()->GetMoveIndex(name); }
  const char* Current() { return type_->GetMovesType()->GetMoveName(man_->GetCurrentMove()); }
  // One step of the world's entity pass for the soldier: control, then the physical step.
  void Step(float dt) {
    man_->SimulateAI(dt, 0);
    man_->Simulate(dt, 0);
    now += dt;
  }

  test_support::RecordingFrameFunctions rec_;
  test_support::TempDir dir_;
  Time savedNow_;
  Ref<ManType> type_;
  Ref<Soldier> man_;
};

}  // namespace soldier_test
