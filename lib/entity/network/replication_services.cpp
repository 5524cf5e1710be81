/*
 * Keeps the installed services in one pointer that starts at a static base object, so a caller
 * always gets something to call.
 */
#include "entity/network/replication_services.hpp"

namespace {
ReplicationServices GBaseReplicationServices;
ReplicationServices* GReplication = &GBaseReplicationServices;
}  // namespace

ReplicationServices& GReplicationServices() { return *GReplication; }

ReplicationServices* SetReplicationServices(ReplicationServices* services) {
  ReplicationServices* old = GReplication;
  GReplication = services ? services : &GBaseReplicationServices;
  return old;
}
