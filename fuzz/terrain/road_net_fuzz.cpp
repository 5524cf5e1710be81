// The reader of the world file's road block: the first byte picks the file version (15 to 24),
// the second the squares per side (1 to 8), the rest is the block. Whatever the bytes, no link
// holds more than four points, every join leads to a link of the network, the reading never
// runs past the data, and the way graphs over the links stay on the network.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "terrain/road.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 2) return 0;
  const int version = 15 + data[0] % 10;
  const int squares = 1 + data[1] % 8;
  QIStrStream in(data + 2, static_cast<uint32_t>(size - 2));
  SerializeBinStream f(&in);
  f.SetVersion(version);
  RoadNet net(squares);
  net.Load(f);
  if (f.TellG() > static_cast<int64_t>(size - 2)) std::abort();
  std::unordered_set<const RoadLink*> links;
  for (int x = 0; x < squares; x++) {
    for (int z = 0; z < squares; z++) {
      for (const RoadLink& l : net.Links(x, z)) links.insert(&l);
    }
  }
  for (const RoadLink* l : links) {
    if (l->PointCount() > RoadLink::kMaxPoints || l->pointTypes.Size() != l->PointCount()) std::abort();
    for (int i = 0; i < l->PointCount(); i++) {
      if (l->connections[i] && !links.count(l->connections[i])) std::abort();
    }
    for (int pedestrian = 0; pedestrian < 2; pedestrian++) {
      for (int w = 0; w < l->GetWayCount(pedestrian != 0); w++) {
        for (int s = 0; s < l->GetStepCount(w, pedestrian != 0); s++) {
          const RoadWay next = l->GetNextWay(w, pedestrian != 0, s);
          if (next.link && (!links.count(next.link) || next.way < 0 ||
                            next.way >= next.link->GetWayCount(pedestrian != 0))) {
            std::abort();
          }
        }
      }
    }
  }
  return 0;
}
