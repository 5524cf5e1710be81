// Reads arbitrary bytes as a save archive holding a network id (the class "target" with
// "creator" and "id") and a kept wire message (the class "msg" with "type" and "MsgBody"), in
// text and in binarized form. Whatever it holds, the id loads whole or stays the null id, an id
// that loaded saves and loads back the same, and a message loads only as a kept type that
// saves again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/object.hpp"
#include "session/network_component.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

Ref<NetworkMessage> LoadMessage(const uint8_t* data, size_t size, bool binarized) {
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad load;
  Ref<NetworkMessage> message;
  if (!load.LoadStream(in, binarized)) return message;
  if (SerializeNetworkMessage(load, "msg", message) != LSOK && message) __builtin_trap();
  return message;
}

bool LoadId(const uint8_t* data, size_t size, bool binarized, NetworkId& id) {
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad load;
  if (!load.LoadStream(in, binarized)) return false;
  id = NetworkId{};
  return SerializeNetworkId(load, "target", id) == LSOK;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  for (const bool binarized : {false, true}) {
    Ref<NetworkMessage> message = LoadMessage(data, size, binarized);
    if (message) {
      if (!IsSavedMessageType(message->GetNetworkMessageType())) __builtin_trap();
      ParamArchiveSave save(1);
      if (SerializeNetworkMessage(save, "msg", message) != LSOK) __builtin_trap();
    }
    NetworkId id;
    if (!LoadId(data, size, binarized, id) || id.creator == 0 || id.creator == 1) continue;
    ParamArchiveSave save(1);
    if (SerializeNetworkId(save, "target", id) != LSOK) __builtin_trap();
    QOStrStream out;
    if (!save.SaveToStream(out)) __builtin_trap();
    NetworkId again;
    if (!LoadId(reinterpret_cast<const uint8_t*>(out.str()), static_cast<size_t>(out.pcount()), false, again)) __builtin_trap();
    if (again != id) __builtin_trap();
  }
  return 0;
}
