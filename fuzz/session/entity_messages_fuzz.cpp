// Hands arbitrary bytes to a machine of the in-process session as messages received from its
// peer: a sequence of messages, each a 16-bit little-endian length and that many bytes. The
// machine already holds the copy of one remote entity (creator 2, id 1), so updates reach a
// real entity; after each message every copy takes a simulation step, which smooths in what
// it received. Whatever arrives, the machine refuses it or applies it without reading past it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity.hpp"
#include "entity/network/replication_services.hpp"
#include "net/messages/entity_message_records.hpp"
#include "session/in_process/in_process_network.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

class Vehicle : public Entity {
public:
  explicit Vehicle(EntityType* type) : Entity(type) { CurrentState().SourceValues().Resize(3); }
  bool HasEngineState() const override { return true; }
};

class FuzzWorld : public ReplicationServices {
public:
  Entity* CreateNonAIVehicleWithID(const char* type, const char* shape) override {
    if (listed.Size() >= 64) return nullptr;
    Ref<EntityType> t(new EntityType(type));
    t->AddHitPoint("engine", 1.0f, 0);
    t->AddHitPoint("wheel", 1.0f, 0);
    return new Vehicle(t);
  }
  bool AddByListType(Entity* entity, int listType) override {
    listed.Add(Ref<Entity>(entity));
    return true;
  }
  int GetClientState() const override { return 10; }
  RefArray<Entity> listed;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  FuzzWorld world;
  InProcessMachine machine(3, &world);
  NetworkMessageCreateVehicle create;
  create.objectCreator = 2;
  create.objectId = 1;
  create.type = RStringCT("Truck");
  const std::vector<uint8_t> first = EncodeEntityMessage(create);
  if (!machine.ReceiveBytes(first.data(), first.size())) __builtin_trap();
  size_t at = 0;
  for (int messages = 0; messages < 64 && at + 2 <= size; messages++) {
    const size_t length = data[at] | (static_cast<size_t>(data[at + 1]) << 8);
    at += 2;
    const size_t n = length < size - at ? length : size - at;
    machine.ReceiveBytes(data + at, n);
    at += n;
    for (int i = 0; i < world.listed.Size(); i++) world.listed[i]->SimulateStep(0.05f, 0);
  }
  if (machine.FindObject(NetworkId{2, 1}) == nullptr) __builtin_trap();
  return 0;
}
