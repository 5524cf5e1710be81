// The client's receive entry fed decoded messages of every type in every state: the input is a
// list of chunks {state, sender, type (two bytes, little endian), length, items}. The client
// takes the chunk's state (its value modulo 13), then the items are decoded with the local
// format of the type (an id past the catalogue's goes to the entry as it is, for its format
// check) and the record goes to the entry as sent by the server, or by another player when the
// sender byte's low two bits are 3. The client has no transport; what it sends waits in its
// queues, files go below a scratch folder, and the game it prepares is a stub. Its world makes
// an entity of any type a creation names, so creations and updates reach the copies' own
// readers; every copy must carry the id it is filed under.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "core/containers/ref_array.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"
#include "entity/network/replication_services.hpp"
#include "net/messages/message_encoding.hpp"
#include "net/messages/message_registry.hpp"
#include "session/network_client.hpp"
#include "session/network_manager.hpp"

namespace {

class StubGame : public NetworkClientServices {
public:
  bool StartMission(const NetworkMissionStart&) override { return true; }
  void ShowMessageLine(const char*) override {}
};

class StubWorld : public ReplicationServices {
public:
  Entity* CreateNonAIVehicleWithID(const char* type, const char*) override { return new Entity(new EntityType(type)); }
  bool AddByListType(Entity* entity, int) override {
    listed.Add(Ref<Entity>(entity));
    return true;
  }
  void SetMissionVehicle(int index, Entity*) override {
    if (index < 0 || index >= kMaxVehicleIndex) std::abort();
  }
  RefArray<Entity> listed;
};

std::filesystem::path Scratch() {
  static const std::filesystem::path folder = [] {
    std::error_code ignored;
    auto f = std::filesystem::temp_directory_path(ignored) / ("client_dispatch_fuzz." + std::to_string(::getpid()));
    std::filesystem::create_directories(f, ignored);
    return f;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegisterMessageFormats();
  static StubGame game;
  SetNetworkClientServices(&game);
  StubWorld world;
  ReplicationServices* previousWorld = SetReplicationServices(&world);
  {
    NetworkManager manager;
    NetworkClient client(&manager, static_cast<NetworkServer*>(nullptr), 0);
    client.SetLocalFolder(Scratch().string());
    const LocalMessageFormats formats;
    size_t pos = 0;
    while (pos + 5 <= size) {
      const int state = data[pos] % 13;
      const int from = (data[pos + 1] & 3) == 3 ? 4 : 1;
      const int32_t type = static_cast<int32_t>(data[pos + 2] | (data[pos + 3] << 8)) % 300;
      const size_t length = data[pos + 4];
      pos += 5;
      const size_t available = length < size - pos ? length : size - pos;
      client.SetClientState(state);
      const NetworkMessageFormatBase* format = formats.GetFormat(type);
      if (!format) {
        NetworkMessage empty;
        client.OnMessage(from, empty, type);
      } else if (Ref<NetworkMessage> message = NetworkMessageFactory(type)) {
        MessageBuffer buffer(data + pos, static_cast<int>(available));
        if (DecodeItems(buffer, *message, type, *format, formats)) client.OnMessage(from, *message, type);
      }
      pos += available;
      if (client.GetClientState() < 0 || client.GetClientState() > 12) std::abort();
      if (client.Roles().size() > static_cast<size_t>(kMaxPlayerRoles)) std::abort();
      client.ForEachRemoteObject([](const NetworkRemoteObjectInfo& info) {
        const Entity* entity = DynCast<Entity>(info.object.GetRef());
        if (entity && !(entity->GetNetworkId() == info.id)) std::abort();
      });
    }
  }
  SetReplicationServices(previousWorld);
  SetNetworkClientServices(nullptr);
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(Scratch(), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
  return 0;
}
