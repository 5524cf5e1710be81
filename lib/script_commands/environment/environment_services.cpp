/*
 * Keeps one pointer to the installed services, initially the static base, so GEnvironment always
 * has an object to return.
 */
#include "script_commands/environment/environment_services.hpp"

namespace {

EnvironmentServices gBase;
EnvironmentServices* gServices = &gBase;

}  // namespace

EnvironmentServices& GEnvironment() { return *gServices; }

EnvironmentServices* SetEnvironmentServices(EnvironmentServices* services) {
  EnvironmentServices* previous = gServices;
  // Null selects gBase, so passing back the returned pointer restores whatever was installed
  // before.
  gServices = services != nullptr ? services : &gBase;
  return previous;
}
