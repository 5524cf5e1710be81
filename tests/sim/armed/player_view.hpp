#pragma once

// The view's player and the target his interface locked, installed as the armed view services
// for the test's lifetime.

#include "sim/armed/armed_drawing.hpp"

namespace armed_test {

class PlayerView : public ArmedViewServices {
public:
  PlayerView() : previous_(SetArmedViewServices(this)) {}
  ~PlayerView() override { SetArmedViewServices(previous_); }
  const Entity* PlayerPerson() const override { return player; }
  Object* PlayerLockedTarget() const override { return locked; }
  const Entity* player = nullptr;
  Object* locked = nullptr;

private:
  ArmedViewServices* previous_;
};

}  // namespace armed_test
