#pragma once

// IPostponedEvent: an action that an entity queues while it is simulated (an event handler
// call, the application of damage, the loading of an identity) and that must not run inside
// the step that queued it. The world runs the queue at fixed points of its entity pass, in
// queue order, each event once; events queued while the queue runs are run in the same pass,
// up to a cap (RunPostponedEvents). Entities queue through GEntityServices().AddPostponedEvent.
//
// Main thread only.

#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"

class IPostponedEvent : public RefCount {
public:
  // Runs the action; called once.
  virtual void Execute() = 0;
};

// Events raised while a queue runs that still run in the same call; far above what a shot's
// hits or a mission's start raise in one cascade.
inline constexpr int kMaxRaisedPerPostponedRun = 4096;

// Runs a postponed-event queue in rounds: each round takes what is queued now and runs it in
// order, so events queued by an event run in the same call, behind everything queued before
// them; a call made again from inside an event runs only what was queued since, on its own
// round. What was queued when the call began always runs; of the events raised during the call
// at most kMaxRaisedPerPostponedRun run, the rest waiting in the queue, in order and ahead of
// anything newer, for the next call: a handler that raises its own kind again would otherwise
// never let the frame end. Null entries are skipped.
void RunPostponedEvents(RefArray<IPostponedEvent>& queue);
