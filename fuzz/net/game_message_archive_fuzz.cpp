// Loads arbitrary bytes as a saved network message: the first byte picks the text (even) or
// binarized (odd) form, the rest is the file. A record that loads is saved and loaded again and
// must come back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "net/messages/game_message_archive.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

Ref<NetworkMessage> Load(const char* data, uint32_t size, bool binarized) {
  QIStrStream in(data, size);
  ParamArchiveLoad load;
  if (!load.LoadStream(in, binarized)) return Ref<NetworkMessage>();
  return LoadSavedMessage(load);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 1 || size > 65536) return 0;
  const bool binarized = (data[0] & 1) != 0;
  Ref<NetworkMessage> loaded = Load(reinterpret_cast<const char*>(data + 1), static_cast<uint32_t>(size - 1), binarized);
  if (!loaded) return 0;
  auto& clear = static_cast<NetworkMessageClearCargo&>(*loaded);
  ParamArchiveSave save(1);
  if (SerializeClearCargoMessage(save, clear) != LSOK) std::abort();
  QOStrStream out;
  if (!save.SaveToStream(out, binarized)) std::abort();
  const std::string text(out.str(), out.pcount());
  Ref<NetworkMessage> again = Load(text.data(), static_cast<uint32_t>(text.size()), binarized);
  if (!again || again->GetNetworkMessageType() != clear.GetNetworkMessageType()) std::abort();
  if (!(static_cast<NetworkMessageClearCargo&>(*again).vehicle == clear.vehicle)) std::abort();
  return 0;
}
