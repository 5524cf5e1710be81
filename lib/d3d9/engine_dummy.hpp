#pragma once

// EngineDummy: the no-device engine of the dedicated server and of the tests. It draws nothing
// and keeps no frame times. It accepts post effects (handles count up from 1) so that a server
// never reports failures for effects nobody sees.

#include "render/engine.hpp"

class EngineDummy : public Engine {
public:
  EngineDummy() = default;
  bool HasNoDevice() const override { return true; }
  float SmoothedFrameTime() const override { return 0.0f; }
  int CreatePostEffect(const char* name, int priority) override { return nextPostEffect_++; }

private:
  int nextPostEffect_ = 1;
};
