#pragma once

// EngineDummy: the no-device engine of the dedicated server and of the tests. It draws nothing
// and keeps no frame times.

#include "render/engine.hpp"

class EngineDummy : public Engine {
public:
  EngineDummy() = default;
  bool HasNoDevice() const override { return true; }
  float SmoothedFrameTime() const override { return 0.0f; }
};
