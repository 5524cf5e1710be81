// What the mission's triggers read of the world: its vehicle list, the side centres, the title
// effect and whether this machine is the server. Main thread only.

#include <memory>

#include "audio/sound_scene.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/main/sound_pars.hpp"
#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "net/network_manager.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/sounds/sound_objects.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "terrain/landscape.hpp"
#include "world/titles/title_effect.hpp"
#include "world/world.hpp"

namespace {

// The vehicles a trigger's test of the list receives at a time.
constexpr int kVehicleRun = 64;

// Adapter that answers the triggers from the live world: it stores only a reference and caches
// nothing, so each answer holds for the moment of the call and the world must outlive the object.
// Lists are handed out through a plain function pointer plus a context pointer, which the adapter
// passes back untouched.
class WorldDetectorWorld : public DetectorWorld {
public:
  explicit WorldDetectorWorld(World& world) : world_(world) {}

  void VisitVehicles(void (*fn)(Entity*, void*), void* context) const override {
    world_.GetVehicles().ForEach([&](Entity* e) { fn(e, context); });
  }
  // Gathers vehicles in a stack buffer and hands over full runs, then the remainder: 130 vehicles
  // arrive as 64, 64 and 2. The buffer is reused after each call, so the callback must not keep
  // the array pointer. An empty list makes no call.
  void VisitVehicleRuns(void (*fn)(Entity* const*, int, void*), void* context) const override {
    Entity* run[kVehicleRun];
    int count = 0;
    world_.GetVehicles().ForEach([&](Entity* e) {
      run[count++] = e;
      if (count == kVehicleRun) {
        fn(run, count, context);
        count = 0;
      }
    });
    if (count > 0) fn(run, count, context);
  }
  // Sides outside 0 to 3 give null here without the world being asked, so VisitTargets returns
  // false for them.
  const AICenter* Center(int side) const override { return side >= 0 && side <= 3 ? world_.GetCenter(side) : nullptr; }
  // The side centre's target records as the detection triggers read them: the record's side,
  // type, estimated position (its best known one, which the threat map's copy may lag) and last
  // sighting.
  bool VisitTargets(int side, void (*fn)(const DetectorTarget&, void*), void* context) const override {
    const AICenter* center = Center(side);
    if (center == nullptr) return false;
    for (int i = 0; i < center->TargetCount(); i++) {
      const AITargetInfo* info = center->GetTarget(i);
      if (info == nullptr) continue;
      DetectorTarget target;
      // An object that is not an Entity leaves this null, yet the record is still visited with its
      // side, position and time.
      target.object = dynamic_cast<Entity*>(info->GetObject());
      target.side = info->side;
      target.destroyed = info->destroyed;
      const EntityAIType* type = info->type.GetRef();
      target.isStatic = type != nullptr && type->IsKindOfClass("Static");
      target.position = info->realPos;
      if (type != nullptr) {
        // The three threat values are summed into one figure. A record without a type skips this
        // and keeps the field's default.
        const EntityAIType::ThreatValues threat = type->GetThreat(100.0f * 100.0f, 1.0f);
        target.threat = threat.v[0] + threat.v[1] + threat.v[2];
      }
      target.lastSeen = info->time;
      fn(target, context);
    }
    // True means that the side has a centre, even when no record was visited; false is kept for a
    // missing centre.
    return true;
  }
  void SetTitleEffect(int titleType, int titleEffect, const RStringCT& title) override {
    Ref<TitleEffect> effect;
    // Type 3 is text, and the title string itself is shown. For type 1 the string names a class in
    // CfgTitles, and for any other value a class in RscTitles. A name that is not found returns
    // early, so the title already showing stays.
    if (titleType == 3) {
      effect = CreateTitleEffect(titleEffect, title, -1.0f);
    } else {
      const ParamEntryPtr cls =
          titleType == 1 ? MainConfig().FindEntry("CfgTitles") : MainConfig().FindEntry("RscTitles");
      const ParamEntryPtr item = cls.IsNull() ? ParamEntryPtr() : cls->FindEntry(title.CStr());
      if (item.IsNull() || !item->IsClass()) return;
      effect = titleType == 1 ? CreateTitleObject(titleEffect, *item, -1.0f) : CreateTitleResource(titleEffect, *item, -1.0f);
    }
    if (effect) world_.SetTitleEffect(effect.GetRef());
  }
  Entity* StaticObject(int id) const override {
    return TheLandscape != nullptr ? dynamic_cast<Entity*>(TheLandscape->GetObject(ObjectId(id))) : nullptr;
  }
  void SetEnvironmentSound(const RStringCT& name) override {
    const ParamEntryPtr cls = MainConfig().FindEntry("CfgEnvSounds");
    const ParamEntryPtr item = cls.IsNull() ? ParamEntryPtr() : cls->FindEntry(name.CStr());
    // Each failed lookup yields a null entry that the next one passes on, so the single test below
    // covers a missing list, a missing or non-class item and a missing sound entry. On failure the
    // current override is left as it was.
    const ParamEntryPtr sound = item.IsNull() || !item->IsClass() ? ParamEntryPtr() : item->FindEntry("sound");
    SoundPars pars;
    if (sound.IsNull() || !ReadSoundPars(*sound, pars)) {
      LogMessage("Environment sound %s not found", name.CStr());
      return;
    }
    world_.SetEnvSoundOverride(pars);
  }
  void PlaySoundObject(const RStringCT& name, Object* source) override {
    Ref<SoundOnVehicle> sound(new SoundOnVehicle(name, source, true, 100.0f, -1.0f, source));
    // Without a source the sound keeps the position it was constructed with.
    if (source) sound->SetPosition(source->Position());
    world_.AddSimulatedEntity(sound.GetRef());
  }
  void PlayMusic(const RStringCT& track) override {
    const SoundClassFound found = FindSoundListClass("CfgMusic", track);
    const ParamEntryPtr sound = found.cls.IsNull() || !found.cls->IsClass() ? ParamEntryPtr() : found.cls->FindEntry("sound");
    SoundPars pars;
    // The folder found together with the class goes into the reading of the sound, unlike in
    // SetEnvironmentSound, which reads the entry alone.
    if (sound.IsNull() || !ReadSoundParsIn(*sound, found.folder, pars)) {
      LogMessage("Music %s not found", track.CStr());
      return;
    }
    GetSoundScene().PlayMusic(pars);
  }
  void StopMusic() override { GetSoundScene().StopMusic(); }
  // True for the player's person and also for the vehicle his brain reports, so a value naming the
  // car he sits in counts as the player. Without a brain the answer is false, even for the person
  // himself.
  bool IsPlayerValue(const GameValue& value) const override {
    const Object* object = GetObjectFromValue(value);
    auto* person = dynamic_cast<EntityAI*>(world_.GetPlayerPerson());
    AIBrain* brain = person != nullptr ? person->PersonBrain() : nullptr;
    if (object == nullptr || brain == nullptr) return false;
    return object == person || object == brain->GetVehicle();
  }
  AIGroup* GroupOfNetworkId(const NetworkId& id) const override {
    if (id.IsNull()) return nullptr;
    // Asks the world directly instead of through Center, which stops at side 3. The search is
    // linear and the first group with the id wins; empty group slots are skipped.
    for (const int side : {World::kSideEast, World::kSideWest, World::kSideGuerrila, World::kSideCivilian,
                           World::kSideLogic}) {
      AICenter* center = world_.GetCenter(side);
      for (int g = 0; center && g < center->GroupCount(); g++) {
        if (AIGroup* group = center->GetGroup(g); group && group->GetNetworkId() == id) return group;
      }
    }
    return nullptr;
  }
  bool IsServer() const override { return GetNetworkManager()->IsServer(); }
  bool IsPlayerAlive() const override {
    const Entity* person = world_.GetPlayerPerson();
    return person != nullptr && !person->IsDead();
  }
  // When the armed entity last fired (the enemy-fired rule of seizing); never for others.
  Time LastShotTime(const Entity* entity) const override {
    auto* armed = dynamic_cast<EntityAIFull*>(const_cast<Entity*>(entity));
    // Time::kMin stands for "never", for entities that are not armed and for null.
    return armed != nullptr ? armed->GetLastShotTime() : Time(Time::kMin);
  }

private:
  World& world_;
};

}  // namespace

std::unique_ptr<DetectorWorld> MakeWorldDetectorWorld(World& world) { return std::make_unique<WorldDetectorWorld>(world); }
