/*
 * Answers the script object commands from a World, through one static object that replaces the
 * current ScriptWorldServices while installed. It covers entity creation and listing, AI centres,
 * player lookups, script start and the steps of mission initialisation, mostly by forwarding to
 * the world. Installation keeps the displaced services so that removal can restore them.
 */
#include "world/scripts/script_world_services.hpp"

#include "script_commands/objects/script_world_services.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/airplane/airplane.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "world/init/mission_flow_functions.hpp"
#include "world/frame/world_frame_state.hpp"
#include "world/world.hpp"

namespace {

class WorldScriptServices : public ScriptWorldServices {
public:
  Ref<Entity> CreateEntity(EntityType* type) override {
    // The entity comes back in a Ref and in no world list; the caller lists it with one of the Add
    // calls below.
    return Ref<Entity>(world->CreateNonAIEntityOfTypeWithID(type, ""));
  }
  void AddVehicle(Entity* entity) override { world->AddVehicle(entity); }
  void AddSimulated(Entity* entity) override { world->AddSimulatedEntity(entity); }
  void AddAnimal(Entity* entity) override { world->GetAnimals().Add(entity); }
  int MissionMode() const override { return world->GetMode(); }
  void AddSensorRow(Entity* person) override { world->AddSensorPerson(person); }
  // Tries the airplane, parachute and helicopter kinds in turn and returns what StartInAir of the
  // matching one gives. Another kind of entity is left as it is and gives 0.
  float MakeAirborne(Entity* vehicle) override {
    if (auto* plane = DynCast<AirplaneAuto>(vehicle)) return plane->StartInAir();
    if (auto* chute = DynCast<ParachuteAuto>(vehicle)) return chute->StartInAir();
    auto* heli = DynCast<HelicopterAuto>(vehicle);
    return heli ? heli->StartInAir() : 0.0f;
  }
  AICenter* CenterOf(int side) const override { return world->GetCenter(side); }
  AICenter* CreateCenter(int side) override { return world->CreateCenter(side); }
  void DeleteCenter(int side) override { world->DeleteCenter(side); }
  Entity* PlayerPerson() const override { return world->GetPlayerPerson(); }
  Entity* RealPlayerPerson() const override { return world->GetRealPlayerPerson(); }
  bool IsPlayerPerson(const Person* person) const override {
    // The null test matters when the world has no player: two nulls would otherwise compare equal
    // and report a match.
    return person != nullptr && world->GetPlayerPerson() == person;
  }
  // Takes the wanted camera type, not the one currently in use.
  void CameraFollows(Person* person) override { world->SwitchCameraTo(person, world->GetWantedCameraType(), true); }
  void AddScriptVM(ScriptVM* vm) override { world->AddScriptVM(vm, false); }
  void AddScript(Script* script) override { world->AddScript(script, false); }
  void ProcessInitCommands() override {
    // Postponed events run before the objects' init statements, so those statements see the
    // events' effects.
    world->ProcessPostponedEvents();
    world->RunObjectInitStatements();
  }
  void SetPreloadHandler(bool finished, const char* text) override {
    (finished ? world->Frame().onPreloadFinished : world->Frame().onPreloadStarted) = RStringCT(text);
  }
  void RunMissionInitScripts() override { GetMissionFlowFunctions().RunMissionInitScripts(); }
  void FinishMissionInit() override { world->FinishMissionInit(); }
  // A mission's init script may open a dialog before the mission's start makes the main
  // display: it is made here then, and kept.
  Display* TopDisplay() const override {
    world->CreateMainDisplay();
    return world->GetMainDisplay();
  }

  World* world = nullptr;
  ScriptWorldServices* previous = nullptr;
};

WorldScriptServices gServices;

}  // namespace

void InstallScriptWorldServices(World& world) {
  // When the object is already current, only its world changes. The saved predecessor must stay,
  // or removal would hand control back to this same object.
  if (&GScriptWorld() == &gServices) {
    gServices.world = &world;
    return;
  }
  gServices.world = &world;
  gServices.previous = SetScriptWorldServices(&gServices);
}

void RemoveScriptWorldServices(World& world) {
  // Only the world installed last can remove the services; a call for an earlier one is ignored.
  if (&GScriptWorld() != &gServices || gServices.world != &world) return;
  SetScriptWorldServices(gServices.previous);
  gServices.world = nullptr;
  gServices.previous = nullptr;
}
