/*
 * Drains the queue in rounds, moving it into a local array first so that events can append to the
 * queue while others execute.
 */
#include "entity/postponed_event.hpp"

#include <utility>

void RunPostponedEvents(RefArray<IPostponedEvent>& queue) {
  bool firstRound = true;
  int raised = 0;
  while (queue.Size() > 0) {
    RefArray<IPostponedEvent> round(std::move(queue));  // leaves the queue empty
    int i = 0;
    for (; i < round.Size(); i++) {
      // The first round is not counted. Later entries are, null ones included, and the 4097th
      // stops the run.
      if (!firstRound && raised++ >= kMaxRaisedPerPostponedRun) break;
      Ref<IPostponedEvent> event(std::move(round[i]));
      if (event) event->Execute();
    }
    if (i < round.Size()) {
      RefArray<IPostponedEvent> waiting;
      waiting.Reserve(round.Size() - i + queue.Size());
      for (int j = i; j < round.Size(); j++) waiting.Add(std::move(round[j]));
      for (int j = 0; j < queue.Size(); j++) waiting.Add(std::move(queue[j]));
      queue = std::move(waiting);
      return;
    }
    firstRound = false;
  }
  queue.Clear();
}
