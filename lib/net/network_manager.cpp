/*
 * Keeps one process-wide manager pointer that starts at, and on null falls back to, a static
 * session-less manager.
 */
#include "net/network_manager.hpp"

namespace {
INetworkManager GNoSessionManager;
INetworkManager* GNetworkManager = &GNoSessionManager;
}  // namespace

INetworkManager* GetNetworkManager() { return GNetworkManager; }

INetworkManager* SetNetworkManager(INetworkManager* manager) {
  INetworkManager* old = GNetworkManager;
  GNetworkManager = manager ? manager : &GNoSessionManager;
  return old;
}
