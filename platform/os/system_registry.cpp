#include "platform/os/system_registry.hpp"

#include <atomic>

#include "platform/os/registry.hpp"

namespace platform {
namespace {

// Never opened, so it stays empty and refuses changes. Leaked on purpose: static destructors
// of other modules may still ask for keys.
Registry& EmptyRegistry() {
  static Registry* empty = new Registry;
  return *empty;
}

std::atomic<Registry*> GCurrent{nullptr};

}  // namespace

Registry& SystemRegistry() {
  Registry* current = GCurrent.load(std::memory_order_acquire);
  return current ? *current : EmptyRegistry();
}

Registry* SetSystemRegistry(Registry* registry) {
  Registry* previous = GCurrent.exchange(registry, std::memory_order_acq_rel);
  return previous ? previous : &EmptyRegistry();
}

std::string RegistryKeyPath(const char* root, const std::string& key) {
  std::string path(root);
  path += '\\';
  path += key;
  return path;
}

}  // namespace platform
