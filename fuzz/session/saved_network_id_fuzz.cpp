// Reads arbitrary bytes as a save archive holding a network id (the class "target" with
// "creator" and "id"), in text and in binarized form. Whatever it holds, the id loads whole or
// stays the null id, and an id that loaded saves and loads back the same.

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
