/*
 * Keeps the current services pointer, which falls back to a static base object, and defines that
 * base's less trivial answers.
 */
#include "entity/entity_services.hpp"

#include "entity/postponed_event.hpp"
#include "model/lod_shape.hpp"
#include "script/values/game_value.hpp"

namespace {
EntityServices gBase;
}  // namespace

namespace entity_services_detail {
EntityServices* gInstalled = &gBase;
}  // namespace entity_services_detail

using entity_services_detail::gInstalled;

void EntityServices::AddPostponedEvent(IPostponedEvent* event) {
  if (!event) return;
  // Keeps the event alive through Execute; its release on return frees an event nobody else holds.
  Ref<IPostponedEvent> hold(event);
  event->Execute();
}

GameValue EntityServices::ObjectScriptValue(Object*) const { return GameValue(); }

const AutoArray<Vector3>& EntityServices::AirportTaxiPath(int, bool) const {
  // Static, since the caller gets a reference to it.
  static const AutoArray<Vector3> kNoTaxiPath;
  return kNoTaxiPath;
}

int EntityServices::PreloadShapeLevelFromDistance2(LODShape* shape, float) const {
  if (!shape || shape->NLevels() == 0) return 127;
  ShapeRef* level = shape->LevelRef(0);
  return level && level->Request(false) ? 0 : -1;
}

EntityServices* SetEntityServices(EntityServices* services) {
  // The base is reported as null, so handing the result back later reinstalls it.
  EntityServices* previous = gInstalled == &gBase ? nullptr : gInstalled;
  gInstalled = services ? services : &gBase;
  return previous;
}

