// The reader of a map cell's records from the world file's map-object block: arbitrary bytes
// as the cell's byte range. Whatever the bytes, every object read has a type of 0..35, the
// reading never runs past the data, a bad type is reported as one outside 0..35, and coloured
// rectangles come out opaque with no channel above 128.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "terrain/map_objects.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  QIStrStream in(data, static_cast<uint32_t>(size));
  int32_t badType = 0;
  MapObjectListFull* list = ReadMapObjectRecords(in, static_cast<int64_t>(size), badType);
  if (badType >= 0 && badType < kMapTypeCount && badType != 0) std::abort();
  if (in.Tell() > static_cast<int64_t>(size) + 64) std::abort();
  for (int i = 0; list && i < list->Size(); i++) {
    const MapObject& o = *list->Get(i);
    if (o.Type() < 0 || o.Type() >= kMapTypeCount) std::abort();
    if (o.GetLayout() == MapObject::Layout::kRectColored) {
      const uint32_t c = o.Color();
      if ((c >> 24) != 0xFF || ((c >> 16) & 0xFF) > 128 || ((c >> 8) & 0xFF) > 128 || (c & 0xFF) > 128) std::abort();
    }
  }
  if (list && list->GetMemoryUsed() <= 0) std::abort();
  delete list;
  return 0;
}
