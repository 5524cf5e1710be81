#pragma once

// IPostponedEvent: an action an entity queues during its simulation step and the world runs once
// after the step (damage application, event handler calls). Counted, so the queue holds it until
// it has run.
//
// Main thread only.

#include "core/containers/ref_count.hpp"

class IPostponedEvent : public RefCount {
public:
  // Runs the action; called once.
  virtual void Execute() = 0;
};
