// An aeroplane's saved keys from arbitrary archive text: the text is loaded (both passes) into
// an aeroplane; one that loads is saved and loaded into a second aeroplane, which must hold the
// same controls, surfaces, phase, airports, stop and heights.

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

// Runs a load, save and reload cycle: LoadedPlane fills one aeroplane from the input, its saved
// text goes back through LoadedPlane into a second, and the two are compared. Input that does not
// load ends the run with 0, but after a successful load a later failure or a compared difference
// aborts, so that libFuzzer reports it. The frame functions and the type are static and serve
// later runs too, while the aeroplanes are made anew.
class SilentFrameFunctions : public AppFrameFunctions {};

// Serialize runs twice over the same archive and object, first pass before second, and an error in
// the first keeps the second from running. The bare test of r relies on LSOK being zero.
LSError LoadedPlane(const char* data, size_t size, AirplaneAuto& plane) {
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad archive;
  if (!archive.LoadStream(in)) return LSStructure;
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = plane.Serialize(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return plane.Serialize(archive);
}

// Two NaNs count as equal, since a != a holds only for NaN; with == alone, a NaN kept faithfully
// through the cycle would abort.
bool Same(float a, float b) { return a == b || (a != a && b != b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<AirplaneType> type(new AirplaneType("Plane"));
  Ref<AirplaneAuto> plane(new AirplaneAuto(type.GetRef(), nullptr, 1));
  if (LoadedPlane(reinterpret_cast<const char*>(bytes), size, *plane) != LSOK) return 0;
  ParamArchiveSave save(1);
  if (plane->Serialize(save) != LSOK) std::abort();
  QOStrStream out;
  if (!save.SaveToStream(out)) std::abort();
  const std::string text(out.str(), out.pcount());
  Ref<AirplaneAuto> again(new AirplaneAuto(type.GetRef(), nullptr, 1));
  if (LoadedPlane(text.data(), text.size(), *again) != LSOK) std::abort();
  const AirplaneVisualState& a = *plane->PlaneState();
  const AirplaneVisualState& b = *again->PlaneState();
  if (!Same(a.rpm, b.rpm) || !Same(a.gearsUp, b.gearsUp) || !Same(a.thrustVector, b.thrustVector) ||
      !Same(plane->thrustWanted, again->thrustWanted) || !Same(plane->pilotBrake, again->pilotBrake) ||
      !Same(plane->pilotHeight, again->pilotHeight) || !Same(plane->defPilotHeight, again->defPilotHeight) ||
      !Same(plane->stopPosition.x, again->stopPosition.x) || plane->stopMode != again->stopMode ||
      plane->stopResult != again->stopResult || plane->planeState != again->planeState ||
      plane->pilotFlaps != again->pilotFlaps || plane->homeAirport != again->homeAirport ||
      plane->pilotGear != again->pilotGear || plane->vtolMode != again->vtolMode) {
    std::abort();
  }
  return 0;
}
