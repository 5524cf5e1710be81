#include "entity/entity_services.hpp"

namespace {
EntityServices gBase;
EntityServices* gServices = &gBase;
}  // namespace

EntityServices& GEntityServices() { return *gServices; }

EntityServices* SetEntityServices(EntityServices* services) {
  EntityServices* previous = gServices == &gBase ? nullptr : gServices;
  gServices = services ? services : &gBase;
  return previous;
}

