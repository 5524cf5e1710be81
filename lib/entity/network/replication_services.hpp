#pragma once

// What the saving and the network replication of entities need of the world and the network
// session above this library: finding an entity by its object id (links in saved games), making
// and listing an entity that another machine announced, the mission's vehicle table, the
// script variable of a named entity and the session's client state. The base (installed by
// default) stands for a machine without a world: nothing is found, nothing can be made, the
// client state is 0. The world installs its own while it exists; the in-process network form
// installs each machine's own while that machine handles a message.
//
// Main thread only.

#include "core/containers/object_id.hpp"

class Entity;
class IAmbLifeArea;
class Object;

class ReplicationServices {
public:
  virtual ~ReplicationServices() = default;
  // The entity of a non-negative object id, or null.
  virtual Object* FindObject(ObjectId id) const { return nullptr; }
  // A new non-AI entity of the type with the model, given the world's next id; null when none
  // can be made.
  virtual Entity* CreateNonAIVehicleWithID(const char* type, const char* shape) { return nullptr; }
  // Lists the entity by a creation message's list type (0..6); false for any other type.
  virtual bool AddByListType(Entity* entity, int listType) { return false; }
  // Grows the mission's vehicle table to hold the index (below kMaxVehicleIndex) and stores an
  // AI entity there; null only grows it.
  virtual void SetMissionVehicle(int index, Entity* entity) {}
  // Sets the global script variable of the name to the entity.
  virtual void SetScriptVariable(const char* name, Entity* entity) {}
  // The world's ambient-life area of that name (a saved creature's controller), or null.
  virtual IAmbLifeArea* FindAmbientArea(const char* name) const { return nullptr; }
  // An object of a saved world was read: the load's progress advances by the units.
  virtual void AdvanceLoadingProgress(float units) {}
  // The session's client state (10: in game).
  virtual int GetClientState() const { return 0; }
};

// Vehicle-table indices from a peer at or above this are refused: the index sizes the table.
constexpr int kMaxVehicleIndex = 4096;

// Never null.
ReplicationServices& GReplicationServices();
// Installs the services (null restores the base); the previous ones.
ReplicationServices* SetReplicationServices(ReplicationServices* services);
