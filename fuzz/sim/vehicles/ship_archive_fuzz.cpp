// A boat's saved keys from arbitrary archive text: the text is loaded (both passes) into a boat,
// whose controls, sinking and stop state must then lie within their ranges; a boat that loads is
// saved and loaded into a second boat, which must hold the same values.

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

LSError Loaded(const char* data, size_t size, ShipWithAI& ship) {
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad archive;
  if (!archive.LoadStream(in)) return LSStructure;
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = ship.Serialize(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return ship.Serialize(archive);
}

bool Same(float a, float b) { return a == b || (a != a && b != b); }
bool Within(float v, float lo, float hi) { return v >= lo && v <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<ShipType> type(new ShipType("Boat"));
  Ref<ShipWithAI> ship(new ShipWithAI(type.GetRef(), 0, 1));
  if (Loaded(reinterpret_cast<const char*>(bytes), size, *ship) != LSOK) return 0;
  if (!Within(ship->thrustLWanted, -1, 1) || !Within(ship->thrustRWanted, -1, 1) ||
      !Within(ship->turnSpeedWanted, -0.5f, 0.5f) || !Within(ship->sink, 0, 50) ||
      ship->stopState < ShipWithAI::StopNone || ship->stopState > ShipWithAI::StopStop) {
    std::abort();
  }
  ParamArchiveSave save(1);
  if (ship->Serialize(save) != LSOK) std::abort();
  QOStrStream out;
  if (!save.SaveToStream(out)) std::abort();
  const std::string text(out.str(), out.pcount());
  Ref<ShipWithAI> again(new ShipWithAI(type.GetRef(), 0, 1));
  if (Loaded(text.data(), text.size(), *again) != LSOK) std::abort();
  if (!Same(ship->thrustLWanted, again->thrustLWanted) || !Same(ship->thrustRWanted, again->thrustRWanted) ||
      !Same(ship->ThrustL(), again->ThrustL()) || !Same(ship->sink, again->sink) ||
      !Same(ship->turnSpeedWanted, again->turnSpeedWanted) || ship->pilotBrake != again->pilotBrake ||
      ship->stopState != again->stopState || !Same(ship->stopPosition.x, again->stopPosition.x)) {
    std::abort();
  }
  return 0;
}
