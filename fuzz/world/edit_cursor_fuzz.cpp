// Feeds arbitrary bytes to the viewer's edit cursor as the terrain editor would send them over
// the link: the bytes are read as link messages and each is applied to a small landscape by the
// cursor's receiver (imports included: without a link of its own the cursor keeps an import
// open until its end arrives). Landscape resets larger than 256 x 256 are left out so that one
// input stays small; every other record goes through the cursor's checks. Nothing may crash,
// leak or write outside the landscape's grids.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/viewer/plv_viewer_exchange.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/engine_dummy.hpp"
#include "platform/net/socket.hpp"
#include "terrain/landscape.hpp"
#include "world/viewer/edit_cursor.hpp"
#include "world/world.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

World& FuzzWorld() {
  // One world for the run, reachable from these statics until exit.
  static EngineDummy* const engine = new EngineDummy();
  static World* const world = new World(engine, true);
  return *world;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size > 65536) return 0;
  World& world = FuzzWorld();
  Landscape land(world.GetEngine(), &world);
  Landscape* previous = TheLandscape;
  TheLandscape = &land;
  land.Init(16, 16, 16, 16, 10.0f);
  land.ResetAfterInit();
  {
    Ref<EditCursor> cursor(new EditCursor(nullptr, ""));
    platform::net::Socket a, b;
    if (!platform::net::SocketPair(a, b)) std::abort();
    if (platform::net::WriteAll(b, data, size) != platform::net::IoResult::Done) std::abort();
    b.Reset();
    Ref<IPlvViewerExchange> link(new PlvViewerSocket(cursor->Receiver(), a));
    for (int i = 0; i < 100000; i++) {
      Ref<SPosMessage> message;
      if (link->ReceivePosMessage(message) != kPlvDone || message.IsNull()) break;
      if (message->Kind() == PMLandscapeReset) {
        const auto& reset = static_cast<const SLandscapePosMessage&>(*message).data;
        if (reset.textureRangeX > 256 || reset.landRangeX > 256) continue;
      }
      link->DispatchPosMessage(*message);
    }
  }
  TheLandscape = previous;
  return 0;
}
