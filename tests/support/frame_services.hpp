#pragma once

// The world's frame counter as a test sets it: installed over the entity services in use for its
// lifetime (everything else is the base services'), the previous ones back when it is destroyed.

#include "entity/entity_services.hpp"

namespace test_support {

class FrameServices : public EntityServices {
public:
  FrameServices() : previous_(SetEntityServices(this)) {}
  ~FrameServices() override { SetEntityServices(previous_); }
  FrameServices(const FrameServices&) = delete;
  FrameServices& operator=(const FrameServices&) = delete;
  int SimulationFrame() const override { return frame; }
  int frame = 7;

private:
  EntityServices* previous_;
};

}  // namespace test_support
