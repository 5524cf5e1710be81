// A motorcycle's saved keys from arbitrary archive text: the text is loaded (both passes) into
// a bike, whose controls must then lie within their ranges; a bike that loads is saved and
// loaded into a second bike, which must hold the same values.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

LSError Loaded(const char* data, size_t size, Motorcycle& bike) {
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad archive;
  if (!archive.LoadStream(in)) return LSStructure;
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = bike.Serialize(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return bike.Serialize(archive);
}

bool Within(float v, float lo, float hi) { return v >= lo && v <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<MotorcycleType> type(new MotorcycleType("Bike"));
  Ref<Motorcycle> bike(static_cast<Motorcycle*>(type->CreateEntity(0)));
  if (Loaded(reinterpret_cast<const char*>(bytes), size, *bike) != LSOK) return 0;
  const MotorcycleVisualState* s = bike->BikeState();
  if (!Within(bike->thrustWanted, -1, 1) || !Within(bike->turnWanted, -1, 1) || !Within(bike->turnSpeedWanted, -1, 1) ||
      !Within(s->thrust, -1, 1) || !Within(s->turn, -1, 1) || !Within(s->turnBySpeed, -1, 1)) {
    std::abort();
  }
  ParamArchiveSave save(1);
  if (bike->Serialize(save) != LSOK) std::abort();
  QOStrStream out;
  if (!save.SaveToStream(out)) std::abort();
  const std::string text(out.str(), out.pcount());
  Ref<Motorcycle> again(static_cast<Motorcycle*>(type->CreateEntity(0)));
  if (Loaded(text.data(), text.size(), *again) != LSOK) std::abort();
  const MotorcycleVisualState* t = again->BikeState();
  if (bike->thrustWanted != again->thrustWanted || bike->turnWanted != again->turnWanted ||
      bike->turnSpeedWanted != again->turnSpeedWanted || s->thrust != t->thrust || s->turn != t->turn ||
      s->turnBySpeed != t->turnBySpeed) {
    std::abort();
  }
  return 0;
}
