// What a soldier's death asks of this world: the real player, the mission's description,
// markers and scripts, the sensor rows and the units' groups, and the session through the
// network manager. Without a network session the respawn mode is 0 ("NONE") and nothing is
// asked of a session.

#include <memory>
#include <vector>

#include "app/input/difficulty_settings.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "ingame_ui/abstract_ui.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_state.hpp"
#include "net/network_manager.hpp"
#include "script/sequential/script.hpp"
#include "script/sequential/script_file_functions.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/health/soldier_death.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "world/scripts/object_init_statements.hpp"
#include "world/world.hpp"

namespace {

class WorldDeathServices : public SoldierDeathServices {
public:
  explicit WorldDeathServices(World& world) : world_(world) {}
  // An intro plays no death and brings no one back.
  int MissionMode() const override { return world_.GetMode() == World::kModeIntro ? 1 : 0; }
  const Entity* RealPlayerPerson() const override { return world_.GetRealPlayerPerson(); }
  RStringCT MissionDescriptionText(const char* key) const override {
    const ParamEntryPtr entry = MissionDescription().FindEntry(key);
    return entry && !entry->IsClass() ? RStringCT(entry->GetValue()) : RStringCT();
  }
  RStringCT FindScriptFile(const RStringCT& name) const override {
    return GScriptFileFunctions ? GScriptFileFunctions->FindScript(name) : RStringCT();
  }
  void StartScript(const RStringCT& file, const GameValue& argument) override {
    world_.AddScript(new Script(file.CStr(), argument, world_.GetMissionNamespace()), false);
  }
  GameValue ObjectValue(Entity* object) const override { return ObjectScriptValue(object); }
  std::vector<const ArcadeMarkerInfo*> Markers() const override {
    std::vector<const ArcadeMarkerInfo*> markers;
    for (int i = 0; i < CurrentTemplate.markers.Size(); i++) markers.push_back(&CurrentTemplate.markers[i]);
    return markers;
  }
  bool DeathMessagesEnabled() const override { return GDifficultySettings.IsEnabled(DTDeathMessages); }
  // The player's death message goes to everyone in the session as a chat line without sender.
  void ShowDeathMessage(const RStringCT& key, const std::vector<RStringCT>& arguments) override {
    AutoArray<RStringCT> texts;
    for (const RStringCT& argument : arguments) texts.Add(argument);
    GetNetworkManager()->LocalizedChatNoSender(kGlobalChannel, RStringCT(), AutoArray<AIBrain*>(), key, texts);
  }
  // The session's side of a death (each a no-op or 0 without a session).
  int RespawnMode() const override { return GetNetworkManager()->GetRespawnMode(); }
  float RespawnDelay() const override { return GetNetworkManager()->GetRespawnDelay(); }
  void AskForRespawn(Person& soldier, const Vector3& position) override {
    GetNetworkManager()->Respawn(&soldier, position);
  }
  void AskForGroupRespawn(Person& soldier, Entity* killer) override {
    GetNetworkManager()->AskForGroupRespawn(&soldier, killer);
  }
  // The persons of the side's units that the session offers to take him.
  std::vector<Person*> SideRespawnUnits(Person& soldier) override {
    AutoArray<AIBrain*> units;
    GetNetworkManager()->GetSideRespawnUnits(units, soldier.GetBrain());
    std::vector<Person*> persons;
    for (int i = 0; i < units.Size(); i++) {
      if (auto* person = units[i] ? DynCast<Person>(units[i]->GetPerson()) : nullptr) persons.push_back(person);
    }
    return persons;
  }
  // The request as a side respawn sends it: its last value is 1.
  void AskForTeamSwitch(Person& soldier, Person& to, Entity* killer) override {
    GetNetworkManager()->AskForTeamSwitch(&soldier, &to, killer, kSideRespawnSwitch);
  }
  void RegisterDeadBody(Person& soldier) override { GetNetworkManager()->AddDeadBody(&soldier); }
  void SendLifeState(AIBrain& unit) override { GetNetworkManager()->UpdateObjectNow(unit.GetPerson()); }
  void SelectPlayerUnit(AIBrain& unit) override { GetNetworkManager()->SelectPlayer(&unit); }
  // The player goes on in the other unit: his control, and the camera on its vehicle or on it
  // (the external view).
  void SwitchPlayerTo(Person& soldier, Person& to) override {
    if (world_.GetRealPlayerPerson() == &soldier) world_.SetRealPlayerPerson(&to);
    world_.SetPlayerPerson(&to);
    Object* vehicle = to.GetInVehicleLink();
    world_.SwitchCameraTo(vehicle ? vehicle : &to, kExternalCamera, false);
    if (AbstractUI* ui = world_.GetInGameUI()) ui->SetPerson(&to);
  }
  // The dead player watches as a bird of the class "SeaGull" over his body, steering it by hand.
  // The bird is simulated here and made in the session; the main configuration's
  // "playerRespawnSeagullScript" takes him over when it exists, else the camera goes to the bird.
  bool RespawnAsSeagull(Person& soldier, Entity* killer) override {
    Ref<Entity> made(world_.CreateNonAIVehicleWithID(kRespawnBirdClass, "", 0));
    auto* bird = DynCast<SeaGullAuto>(made.GetRef());
    if (!bird) return false;
    bird->TakeOverDeadPlayer(soldier.Position(), soldier.GetRemotePlayer());
    world_.AddSimulatedEntity(bird);
    GetNetworkManager()->CreateVehicle(bird, kSimulatedEntitiesList, RStringCT(), -1);
    const ParamEntryPtr hook = MainConfig().FindEntry("playerRespawnSeagullScript");
    const RStringCT file = hook && !hook->IsClass() ? FindScriptFile(RStringCT(hook->GetValue())) : RStringCT();
    if (!file.IsEmpty()) {
      GameArrayType args;
      args.Add(ObjectValue(&soldier));
      args.Add(ObjectValue(killer));
      args.Add(ObjectValue(bird));
      StartScript(file, GameValue(args));
    } else if (world_.GetRealPlayerPerson() == &soldier) {
      world_.SwitchCameraTo(bird, world_.GetCameraType(), false);
    }
    return true;
  }
  void ReleaseSensorRow(Person& soldier) override { world_.RemoveSensorRow(&soldier); }
  void ReleaseVehicleSensorRow(Entity& vehicle) override { world_.RemoveSensorRow(&vehicle); }
  // The unit answers that it is destroyed: it is dead for its group from now on.
  void ReportDestroyed(AIBrain& unit) override {
    unit.SetLifeState(AIBrain::kLifeDead);
    if (AIUnit* member = unit.AsUnit()) member->SendAnswer(AIUnitDestroyed);
  }

private:
  static constexpr const char* kRespawnBirdClass = "SeaGull";
  static constexpr int kExternalCamera = 2;
  static constexpr int kSideRespawnSwitch = 1;
  // The chat channel every player of the session reads.
  static constexpr int kGlobalChannel = 0;
  // The session's list kind of the slowly simulated entities.
  static constexpr int kSimulatedEntitiesList = 6;
  World& world_;
};

}  // namespace

std::unique_ptr<SoldierDeathServices> MakeWorldDeathServices(World& world) {
  return std::make_unique<WorldDeathServices>(world);
}
