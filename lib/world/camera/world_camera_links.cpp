// The links to the player and the camera object, the camera-type state and its blending, and
// the player's registration with the radio channels.

#include "app/frame_loop.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "world/camera/camera_effect.hpp"
#include "world/time/world_times.hpp"
#include "world/world.hpp"

void World::SetPlayerPerson(Entity* person) {
  // The unit the player leaves is the AI's again, unless a human on another machine plays its
  // person. The unit he takes answers as the player's through the link itself.
  auto* previous = dynamic_cast<Person*>(playerOn_.GetLink());
  if (previous && previous != person && !previous->IsRemotePlayer()) {
    if (AIBrain* brain = previous->GetBrain()) brain->SetAnyPlayer(false);
  }
  playerOn_ = person;
  UpdatePlayerRadio();
}

void World::SetPlayerListPerson(int playerId, Entity* person) {
  for (PlayerListEntry& entry : playerList_) {
    if (entry.playerId == playerId) {
      entry.person = person;
      return;
    }
  }
  playerList_.push_back(PlayerListEntry{playerId, SoftLink<Entity>(person)});
}

Entity* World::FindPlayerListPerson(int playerId) const {
  for (const PlayerListEntry& entry : playerList_) {
    if (entry.playerId == playerId) return entry.person.GetLink();
  }
  return nullptr;
}

bool World::IsRealPlayerDead() const {
  const Person* person = dynamic_cast<const Person*>(GetRealPlayerPerson());
  const AIBrain* unit = person ? person->GetBrain() : nullptr;
  return !unit || unit->GetLifeState() == AIBrain::kLifeDead;
}

bool World::IsFreeLook() const {
  if (FrameLookAround()) return true;
  const AIBrain* brain = GetEffectiveBrain(GetCameraObject());
  return brain && brain->IsFreeLook();
}

namespace {
// How far in the past a new camera effect puts the last importance redistributions, in seconds.
constexpr float kImportanceRedoAge = 60.0f;
// The vehicle the unit sits in; null for a free soldier (the vehicle test does not apply).
const Transport* SeatVehicle(const AIBrain* brain) {
  if (!brain || brain->IsFreeSoldier()) return nullptr;
  return dynamic_cast<const Transport*>(brain->GetVehicle());
}
const TransportType* SeatVehicleType(const AIBrain* brain) {
  const Transport* vehicle = SeatVehicle(brain);
  return vehicle ? vehicle->GetTransportType() : nullptr;
}
bool CarriesItem(const AIBrain* brain, int kind) {
  const Person* person = brain ? dynamic_cast<const Person*>(brain->GetPerson()) : nullptr;
  return person && person->HasItem(kind);
}
}  // namespace

bool World::CanHearRadio(const AIBrain* brain) const {
  if (!brain) return false;
  const TransportType* type = SeatVehicleType(brain);
  if (type && type->enableRadio) return true;
  return CarriesItem(brain, Person::kItemRadio);
}

bool World::PlayerHasGPS() const {
  const AIBrain* brain = GetEffectiveBrain(GetCameraObject());
  if (!brain) return false;
  const TransportType* type = SeatVehicleType(brain);
  return (type && type->enableGPS) || CarriesItem(brain, Person::kItemGPS);
}

bool World::PlayerHasWatch() const {
  const AIBrain* brain = GetEffectiveBrain(GetCameraObject());
  if (!brain) return false;
  const TransportType* type = SeatVehicleType(brain);
  return (type && type->enableWatch) || CarriesItem(brain, Person::kItemWatch);
}

bool World::PlayerHasCompass() const {
  const AIBrain* brain = GetEffectiveBrain(GetCameraObject());
  if (!brain) return false;
  const Transport* vehicle = SeatVehicle(brain);
  return (vehicle && vehicle->HasCompass(brain)) || CarriesItem(brain, Person::kItemCompass);
}

bool World::PlayerHasMap() const {
  return CarriesItem(GetEffectiveBrain(GetCameraObject()), Person::kItemMap);
}

void World::OnFreeLookChanged(bool freeLook) {
  Object* object = GetCameraObject();
  if (!object) return;
  if (!freeLook) {
    object->RestoreView(camTypeCurrent_);
    // In a vehicle the aim comes back to where the seat aims (a gunner's weapon, else ahead).
    const auto* vehicle = DynCast<const Transport>(object);
    if (!object->HandlesAim(camTypeCurrent_) && ui_) {
      ui_->ResetAim(vehicle ? vehicle->AimDirection() : scene_.GetCamera()->Orientation().Direction());
    }
  }
  object->OnFreeLookChanged(freeLook);
}

void World::RetargetCameraEffect(Object* oldObject, Object* newObject) {
  CameraEffect* effect = cameraEffect_.GetRef();
  if (!effect || effect->GetObject() != oldObject) return;
  effect->SetObject(newObject);
  effect->RestartPlacement();
}

int World::GetCameraType() const { return camBlend_ > 0.5f ? camTypeCurrent_ : camTypePrevious_; }

int World::GetInnerCameraType() const {
  if (camBlend_ <= 0.0f) return camTypePrevious_;
  if (camBlend_ >= 1.0f) return camTypeCurrent_;
  if (camTypePrevious_ == 0 || camTypeCurrent_ == 0) return 0;
  if (camTypePrevious_ == 1 || camTypeCurrent_ == 1) return 1;
  return camBlend_ > 0.5f ? camTypeCurrent_ : camTypePrevious_;
}

void World::SetCameraTypeAll(int type) {
  camType_ = camTypeCurrent_ = camTypePrevious_ = type;
  camBlend_ = camBlendAlt_ = 1.0f;
}

void World::SetCameraBlend(int previous, int current, float blend) {
  camTypePrevious_ = previous;
  camTypeCurrent_ = current;
  camType_ = current;
  camBlend_ = blend;
}

void World::LeaveGroupCamera() {
  if (camType_ != 3) return;
  if (!mapShown_ || waitUntil_ != 0) SetCameraTypeAll(cameraExternal_ ? 2 : 0);
}

void World::SetCameraEffect(CameraEffect* effect) {
  cameraEffect_ = effect;
  // A minute in the past: the next entity step redistributes both halves of the lists at once.
  nearImportanceTime_ = farImportanceTime_ = AddSaturated(GWorldTimes.gameTime, -kImportanceRedoAge);
  playerSuspended_ = effect ? 1 : 0;
}

Object* World::GetCameraInsideObject() const {
  // A running effect owns the camera: the inside shown is its target's, when it follows one.
  if (const CameraEffect* effect = cameraEffect_.GetRef()) return effect->IsInternal() ? effect->GetObject() : nullptr;
  Object* object = cameraOn_.GetLink();
  if (!object) return nullptr;
  int type;
  if (camBlend_ <= 0.2f) {
    type = camTypePrevious_;
  } else if (camBlend_ >= 0.8f) {
    type = camTypeCurrent_;
  } else {
    type = camTypeCurrent_ == 1 ? camTypePrevious_ : camTypeCurrent_;
  }
  return type == 0 || type == 1 ? object : nullptr;
}

namespace {
// The channel each kind of owner speaks on: a crewed vehicle its intercom, a group its own
// channel, a centre its command and side channels.
RadioChannel* VehicleChannel(const Entity* vehicle) {
  const auto* transport = DynCast<const Transport>(vehicle);
  return transport ? transport->GetRadio() : nullptr;
}
RadioChannel* GroupChannel(AIGroup* group) { return &group->GetRadio(); }
RadioChannel* CommandChannel(AICenter* center) { return &center->GetCommandChannel(); }
RadioChannel* SideChannel(AICenter* center) { return &center->GetSideChannel(); }
// The command channel is heard by the group's leader.
bool LeadsGroup(const AIBrain* brain, const AIGroup* group) { return brain && group && group->GetLeader() == brain; }
}  // namespace

void World::UpdatePlayerRadio() {
  // The unit acting for the camera object decides the channels, when it can hear the radio at
  // all: its vehicle, its group and the group's side.
  AIBrain* brain = GetEffectiveBrain(GetCameraObject());
  if (brain && !CanHearRadio(brain)) brain = nullptr;
  AIGroup* group = brain ? brain->GetGroup() : nullptr;
  AICenter* center = group ? group->GetCenter() : nullptr;
  Entity* vehicle = brain ? brain->GetVehicle() : nullptr;

  // Outside multiplayer the radio is heard only while the real player's unit acts.
  bool on = enableRadio_ != 0;
  if (mode_ != kModeMultiplayer) {
    const Person* person = dynamic_cast<const Person*>(GetRealPlayerPerson());
    const AIBrain* unit = person ? person->GetBrain() : nullptr;
    if (!unit || !unit->IsAlive()) on = false;
  }
  if (radio_) radio_->SetAudible(on);

  // The target of each registration, in the order vehicle, group, command, side. The intro
  // registers neither the vehicle's nor the group's channel.
  RadioChannel* targets[4] = {};
  if (on) {
    if (vehicle && mode_ != kModeIntro) targets[0] = VehicleChannel(vehicle);
    if (group && mode_ != kModeIntro) targets[1] = GroupChannel(group);
    if (center && LeadsGroup(brain, group)) targets[2] = CommandChannel(center);
    if (center) targets[3] = SideChannel(center);
  }
  for (int i = 0; i < 4; i++) {
    RadioListener& listener = radioListeners_[i];
    RadioChannel* target = targets[i];
    if (target) {
      if (listener.channel != target) {
        if (listener.channel) listener.channel->SetAudible(false);
        target->AddListener(listener);
      }
      target->SetAudible(true);
    } else if (listener.channel) {
      listener.channel->SetAudible(false);
      listener.channel->RemoveListener(listener);
    }
  }
}
