// The pilot light of a vehicle whose crew the AI commands: on in the dark unless the crew moves in
// stealth, as the class wishes otherwise.

#include <memory>
#include <vector>

#include "entity/entity_services.hpp"
#include "net/network_manager.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace {

// The scene's darkness: 0 in daylight, 1 in full night (0 without a scene).
float SceneDarkness() {
  const Scene* scene = GEntityServices().GetScene();
  const SunMoonLight* light = scene ? scene->GetSunMoonLight() : nullptr;
  return light ? light->GetDarkness() : 0.0f;
}

// A crew moving in STEALTH drives dark: its driver's unit asks for the lights off.
bool DriverAsksForLightsOff(const Transport& vehicle) {
  const auto* driver = DynCast<const EntityAI>(vehicle.GetDriver());
  const AIBrain* unit = driver ? driver->PersonBrain() : nullptr;
  return unit && Transport::CrewCombatMode(*unit) == AIBrain::kCombatStealth;
}

// Whether the person sits in a turret: the listed turrets, or the tree when the list is not
// complete.
bool GunnerSeatOf(const std::vector<std::unique_ptr<Turret>>& tree, const Transport::StepTurrets& turrets,
                  const Entity* person) {
  if (!turrets.complete) return FindTurretIf(tree, [person](Turret& t) { return t.GetGunner() == person; }) != nullptr;
  for (int i = 0; i < turrets.count; i++) {
    if (turrets.turrets[i]->GetGunner() == person) return true;
  }
  return false;
}

}  // namespace

void Transport::SimulatePilotLight() {
  StepTurrets turrets;
  ListStepTurrets(turrets);
  SimulatePilotLight(turrets);
}

void Transport::SimulatePilotLight(const StepTurrets& turrets) {
  const AIBrain* commander = EffectiveCommanderBrain();
  if (!commander || !commander->IsAwake() || commander->IsAnyPlayer()) return;
  // A commander riding in the back leaves the light alone; the driver's and the turrets' seats
  // are read before the cargo's, whose soldiers this step touches nowhere else.
  const Entity* person = commander->GetPerson();
  if (person != GetDriver() && !GunnerSeatOf(turrets_, turrets, person) && FindCargoSeat(person) >= 0) return;
  bool on = PilotLightWish();
  if (SceneDarkness() > 0.2f + 0.6f * pilotLightThreshold_ && !DriverAsksForLightsOff(*this)) on = true;
  const bool changed = on != GetPilotLight();
  SetPilotLight(on);
  // Another machine's vehicle keeps the light its owner sets: the owner is asked.
  if (changed && !IsLocal()) {
    if (INetworkManager* network = GetNetworkManager()) network->AskForPilotLight(this, on);
  }
}
