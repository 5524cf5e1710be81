/*
 * Holds a borrowed pointer to the installed services, with a lazily created default standing in
 * while it is null.
 */
#include "app/shell_services.hpp"

ShellServices::~ShellServices() = default;

namespace {

ShellServices& DefaultServices() {
  // Never destroyed: exit-time code may still ask.
  static ShellServices* services = new ShellServices;
  return *services;
}

ShellServices* gServices = nullptr;

}  // namespace

ShellServices& GetShellServices() { return gServices ? *gServices : DefaultServices(); }

ShellServices* SetShellServices(ShellServices* services) {
  // The default is returned instead of null.
  ShellServices* previous = gServices ? gServices : &DefaultServices();
  gServices = services;
  return previous;
}
