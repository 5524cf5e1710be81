// A tank's saved keys from arbitrary archive text: the text is loaded (both passes) into a
// tank, whose thrusts must lie within the tracks' range; a tank that loads is saved and loaded
// into a second tank, which must hold the same thrusts, wishes and gun-fire dust timers.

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

LSError LoadedTank(const char* data, size_t size, TankWithAI& tank) {
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad archive;
  if (!archive.LoadStream(in)) return LSStructure;
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = tank.Serialize(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return tank.Serialize(archive);
}

bool InTrackRange(float v) { return v >= -1.0f && v <= 1.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<TankType> type(new TankType("Tank"));
  Ref<TankWithAI> tank(new TankWithAI(type.GetRef(), 0, 1));
  if (LoadedTank(reinterpret_cast<const char*>(bytes), size, *tank) != LSOK) return 0;
  if (!InTrackRange(tank->thrustL) || !InTrackRange(tank->thrustR) || !InTrackRange(tank->thrustLWanted) ||
      !InTrackRange(tank->thrustRWanted)) {
    std::abort();
  }
  ParamArchiveSave save(1);
  if (tank->Serialize(save) != LSOK) std::abort();
  QOStrStream out;
  if (!save.SaveToStream(out)) std::abort();
  const std::string text(out.str(), out.pcount());
  Ref<TankWithAI> again(new TankWithAI(type.GetRef(), 0, 1));
  if (LoadedTank(text.data(), text.size(), *again) != LSOK) std::abort();
  if (tank->thrustL != again->thrustL || tank->thrustR != again->thrustR || tank->thrustLWanted != again->thrustLWanted ||
      tank->thrustRWanted != again->thrustRWanted || tank->turnSpeedWanted != again->turnSpeedWanted ||
      tank->fireDustTimeLeft != again->fireDustTimeLeft || tank->invFireDustTimeTotal != again->invFireDustTimeTotal) {
    std::abort();
  }
  return 0;
}
