#pragma once

// IPostponedEvent: an action that an entity queues while it is simulated (an event handler
// call, the application of damage, the loading of an identity) and that must not run inside
// the step that queued it. The world runs the queue at fixed points of its entity pass, in
// queue order, each event once; events queued while the queue runs are run in the same pass.
// Entities queue through GEntityServices().AddPostponedEvent.
//
// Main thread only.

#include "core/containers/ref_count.hpp"

class IPostponedEvent : public RefCount {
public:
  // Runs the action; called once.
  virtual void Execute() = 0;
};
