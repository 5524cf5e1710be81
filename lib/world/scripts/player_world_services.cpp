/*
 * Answers the player and entity-list script commands from a World, through one static object that
 * takes the place of the current PlayerWorldServices while installed. Listing calls walk the
 * world's own lists, and selection calls change its camera and player persons together. The
 * displaced services are kept at installation and put back on removal.
 */
#include "world/scripts/player_world_services.hpp"

#include "ingame_ui/abstract_ui.hpp"
#include "script_commands/ai/player_world_services.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "world/utilities/world_utilities.hpp"
#include "world/world.hpp"

namespace {

constexpr int kEndKilledByEnemy = 1;

class WorldPlayerServices : public PlayerWorldServices {
public:
  // With allLists false the visit ends after the main vehicle list; with true it goes on through
  // the slow, very slow, out and animal lists. Null entries are skipped, so the visitor can take a
  // reference.
  void ForEachEntity(bool allLists, const std::function<void(Entity&)>& visit) const override {
    auto each = [&](Entity* entity) {
      if (entity) visit(*entity);
    };
    world->GetVehicles().ForEach(each);
    if (!allLists) return;
    world->GetSlowVehicles().ForEach(each);
    world->GetVerySlowVehicles().ForEach(each);
    const RefArray<Entity>& out = world->GetOutVehicles();
    for (int i = 0; i < out.Size(); i++) each(out[i].GetRef());
    world->GetAnimals().ForEach(each);
  }
  std::vector<Entity*> SwitchableUnits() const override {
    std::vector<Entity*> units;
    for (const SoftLink<Entity>& link : world->GetSwitchableUnits()) {
      // A link whose unit is gone gives null and is left out, so the result can be shorter than
      // the world's list.
      if (Entity* unit = link.GetLink()) units.push_back(unit);
    }
    return units;
  }
  void AddSwitchableUnit(Entity* person) override { world->AddSwitchableUnit(person); }
  void RemoveSwitchableUnit(Entity* person) override { world->RemoveSwitchableUnit(person); }
  bool TeamSwitchEnabled() const override { return world->IsTeamSwitchEnabled(); }
  void EnableTeamSwitch(bool enable) override { world->EnableTeamSwitch(enable); }
  void SelectPlayer(Entity* person, bool cameraOnly) override {
    const AIBrain* brain = person->CommanderUnit();
    // The camera goes to the vehicle the person's unit is in; a person without a unit, or on foot,
    // is shown directly. The person must not be null.
    Object* vehicle = brain && brain->GetVehicle() ? brain->GetVehicle() : person;
    if (cameraOnly) {
      // Camera-only selection stops here: the player persons and a pending mission end stay as
      // they were.
      world->SwitchCameraTo(vehicle, PlayerCamExternal, true);
      return;
    }
    world->SwitchCameraTo(vehicle, world_utils::kCameraInternal, true);
    world->SetPlayerManual(true);
    world->SetPlayerPerson(person);
    world->SetRealPlayerPerson(person);
    // Only the killed-by-enemy end is withdrawn, since there is a new player to go on with;
    // another pending end stands.
    if (world->GetEndMission() == kEndKilledByEnemy) world->SetEndMission(0);
  }
  void SelectNoPlayer() override {
    // The camera lets go of its object but keeps its current type.
    world->SwitchCameraTo(nullptr, world->GetCameraType(), true);
    world->SetPlayerPerson(nullptr);
    world->SetRealPlayerPerson(nullptr);
  }

  void ListSelectedUnits(AutoArray<AIBrain*>& units) const override {
    if (const AbstractUI* ui = world->GetInGameUI()) ui->ListSelectedUnits(units);
  }
  Object* LockedTarget() const override {
    const AbstractUI* ui = world->GetInGameUI();
    return ui ? ui->GetLockedTarget() : nullptr;
  }

  World* world = nullptr;
  PlayerWorldServices* previous = nullptr;
};

WorldPlayerServices gPlayerServices;

}  // namespace

void InstallPlayerWorldServices(World& world) {
  if (&GPlayerWorld() == &gPlayerServices) {
    gPlayerServices.world = &world;
    return;
  }
  gPlayerServices.world = &world;
  gPlayerServices.previous = SetPlayerWorldServices(&gPlayerServices);
}

void RemovePlayerWorldServices(World& world) {
  // Does nothing when other services are current or another world has taken the object over, so
  // the end of an older world cannot cut off a newer one.
  if (&GPlayerWorld() != &gPlayerServices || gPlayerServices.world != &world) return;
  SetPlayerWorldServices(gPlayerServices.previous);
  gPlayerServices.world = nullptr;
  gPlayerServices.previous = nullptr;
}
