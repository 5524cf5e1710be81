#include "entity/entity_services.hpp"

#include "entity/postponed_event.hpp"

namespace {
EntityServices gBase;
}  // namespace

namespace entity_services_detail {
EntityServices* gInstalled = &gBase;
}  // namespace entity_services_detail

using entity_services_detail::gInstalled;

void EntityServices::AddPostponedEvent(IPostponedEvent* event) {
  if (!event) return;
  Ref<IPostponedEvent> hold(event);
  event->Execute();
}

EntityServices* SetEntityServices(EntityServices* services) {
  EntityServices* previous = gInstalled == &gBase ? nullptr : gInstalled;
  gInstalled = services ? services : &gBase;
  return previous;
}

