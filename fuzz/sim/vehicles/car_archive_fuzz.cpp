// A car's saved keys from arbitrary archive text: the text is loaded (both passes) into a car;
// a car that loads is saved and loaded into a second car, which must hold the same controls,
// launcher and manoeuvre values.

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

LSError Loaded(const char* data, size_t size, Car& car) {
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad archive;
  if (!archive.LoadStream(in)) return LSStructure;
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = car.Serialize(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return car.Serialize(archive);
}

bool Same(float a, float b) { return a == b || (a != a && b != b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<CarType> type(new CarType("Car"));
  Ref<Car> car(new Car(type.GetRef(), 0, 1));
  if (Loaded(reinterpret_cast<const char*>(bytes), size, *car) != LSOK) return 0;
  ParamArchiveSave save(1);
  if (car->Serialize(save) != LSOK) std::abort();
  QOStrStream out;
  if (!save.SaveToStream(out)) std::abort();
  const std::string text(out.str(), out.pcount());
  Ref<Car> again(new Car(type.GetRef(), 0, 1));
  if (Loaded(text.data(), text.size(), *again) != LSOK) std::abort();
  const auto& a = static_cast<const CarVisualState&>(car->CurrentState());
  const auto& b = static_cast<const CarVisualState&>(again->CurrentState());
  if (!Same(car->thrustWanted, again->thrustWanted) || !Same(car->thrust, again->thrust) ||
      !Same(car->turnWanted, again->turnWanted) || !Same(car->turn, again->turn) ||
      !Same(a.scudState, b.scudState) || !Same(a.turnBySpeed, b.turnBySpeed) ||
      car->reverseNeeded != again->reverseNeeded || !Same(car->forwardTimeLeft, again->forwardTimeLeft) ||
      !Same(car->scudPos.x, again->scudPos.x)) {
    std::abort();
  }
  return 0;
}
