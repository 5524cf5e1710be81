// A turret and a turret reference from arbitrary archive text. The text is loaded (both passes)
// into the main turret of a vehicle whose tree is a main turret with a cupola on it; a turret
// that loads is saved and loaded again. Then the same text is read as a reference {vehicle,
// path}: whatever it names must be one of the vehicle's turrets or none, and a found turret's
// reference must come back to it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/damage/damage_services.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

// Object id 7 is the vehicle.
class OneVehicle : public DamageServices {
public:
  Object* vehicle = nullptr;
  SoftLink<Object> ObjectLink(ObjectId id) const override {
    return SoftLink<Object>(id.Value() == 7 ? vehicle : nullptr);
  }
};

template <class Load>
LSError Loaded(const char* data, size_t size, Load load) {
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad archive;
  if (!archive.LoadStream(in)) return LSStructure;
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = load(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return load(archive);
}

template <class Save>
std::string Saved(Save save) {
  ParamArchiveSave archive(1);
  if (save(archive) != LSOK) std::abort();
  QOStrStream out;
  if (!archive.SaveToStream(out)) std::abort();
  return std::string(out.str(), out.pcount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  const char* data = reinterpret_cast<const char*>(bytes);
  static OneVehicle services;
  DamageServices* previous = SetDamageServices(&services);
  {
    Ref<TurretType> main(new TurretType(true)), cupola(new TurretType());
    main->turrets.push_back(cupola);
    main->discreteDistance.Add(100.0f);
    Ref<TransportType> type(new TransportType("tank"));
    type->turretTypes = {main};
    Ref<Transport> vehicle(new Transport(type.GetRef()));
    vehicle->SetObjectId(ObjectId(7));
    services.vehicle = vehicle.GetRef();
    Turret& turret = *vehicle->Turrets()[0];
    TurretVisualState state;
    if (Loaded(data, size, [&](ParamArchive& ar) { return turret.Serialize(ar, &state); }) == LSOK) {
      if (turret.distanceIndex != 0 || turret.heatFactor < 0.0f || turret.heatFactor > 1.0f) std::abort();
      const std::string text = Saved([&](ParamArchive& ar) { return turret.Serialize(ar, &state); });
      TurretVisualState again;
      if (Loaded(text.data(), text.size(), [&](ParamArchive& ar) { return turret.Serialize(ar, &again); }) != LSOK) {
        std::abort();
      }
    }
    Turret* found = nullptr;
    if (Loaded(data, size, [&](ParamArchive& ar) { return Turret::SerializeRef(ar, found); }) == LSOK && found) {
      if (found != &turret && found != turret.Turrets()[0].get()) std::abort();
      const std::string text = Saved([&](ParamArchive& ar) { return Turret::SerializeRef(ar, found); });
      Turret* back = nullptr;
      if (Loaded(text.data(), text.size(), [&](ParamArchive& ar) { return Turret::SerializeRef(ar, back); }) != LSOK ||
          back != found) {
        std::abort();
      }
    }
    services.vehicle = nullptr;
  }
  SetDamageServices(previous);
  return 0;
}
