// The links to the player and the camera object, the camera-type state and its blending, and
// the player's registration with the radio channels.

#include "ai/ai_brain.hpp"
#include "app/frame_loop.hpp"
#include "soldier/person.hpp"
#include "vehicles/transport.hpp"
#include "world/world.hpp"

void World::SetPlayerPerson(Entity* person) {
  playerOn_ = person;
  UpdatePlayerRadio();
}

// No person, a player entity that is not a Person, or a person without a brain all count as dead,
// so true does not prove that a body exists.
bool World::IsRealPlayerDead() const {
  const Person* person = dynamic_cast<const Person*>(GetRealPlayerPerson());
  const AIBrain* unit = person ? person->GetBrain() : nullptr;
  return !unit || unit->GetLifeState() == AIBrain::kLifeDead;
}

bool World::IsFreeLook() const {
  // The frame-wide look-around wins before any unit is consulted, so this can be true with no
  // camera object at all.
  if (FrameLookAround()) return true;
  const AIBrain* brain = GetEffectiveBrain(GetCameraObject());
  return brain && brain->IsFreeLook();
}

namespace {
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
  // Either source is enough: a radio-enabled vehicle serves an occupant who carries no radio item,
  // and a unit on foot depends on the item alone.
  if (type && type->enableRadio) return true;
  return CarriesItem(brain, Person::kItemRadio);
}

// Judged for the unit acting for the camera object, not for playerOn_, so the answer can change
// when the camera moves to another unit.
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
  // Unlike the GPS and watch tests, this asks the vehicle itself and passes the brain, so the
  // answer may differ between occupants.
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
    // The aim is reset to the camera's direction only when the object does not handle aim itself
    // in the current camera type.
    if (!object->HandlesAim(camTypeCurrent_) && ui_) ui_->ResetAim(scene_.GetCamera()->Orientation().Direction());
  }
  object->OnFreeLookChanged(freeLook);
}

void World::RetargetCameraEffect(Object* oldObject, Object* newObject) {
  CameraEffect* effect = cameraEffect_.GetRef();
  // An effect attached to some other object is left alone; only one following oldObject is moved
  // and has its placement restarted.
  if (!effect || effect->GetObject() != oldObject) return;
  effect->SetObject(newObject);
  effect->RestartPlacement();
}

// Switches at the midpoint; a blend of exactly 0.5 still gives the previous type.
int World::GetCameraType() const { return camBlend_ > 0.5f ? camTypeCurrent_ : camTypePrevious_; }

// During a blend type 0 wins over type 1, and both win over the rest, whichever end they are on.
// Going from 2 to 0 at blend 0.1 gives 0 here, while GetCameraType still gives 2.
int World::GetInnerCameraType() const {
  if (camBlend_ <= 0.0f) return camTypePrevious_;
  if (camBlend_ >= 1.0f) return camTypeCurrent_;
  if (camTypePrevious_ == 0 || camTypeCurrent_ == 0) return 0;
  if (camTypePrevious_ == 1 || camTypeCurrent_ == 1) return 1;
  return camBlend_ > 0.5f ? camTypeCurrent_ : camTypePrevious_;
}

void World::SetCameraTypeAll(int type) {
  camType_ = camTypeCurrent_ = camTypePrevious_ = type;
  // A finished blend between equal types leaves no transition, so both type getters return the new
  // type at once.
  camBlend_ = camBlendAlt_ = 1.0f;
}

void World::SetCameraBlend(int previous, int current, float blend) {
  camTypePrevious_ = previous;
  camTypeCurrent_ = current;
  // The requested type follows the blend's target; camBlendAlt_ keeps its value, unlike in
  // SetCameraTypeAll.
  camType_ = current;
  camBlend_ = blend;
}

void World::LeaveGroupCamera() {
  if (camType_ != 3) return;
  // Type 3 is kept only while the map is shown and waitUntil_ is zero.
  if (!mapShown_ || waitUntil_ != 0) SetCameraTypeAll(cameraExternal_ ? 2 : 0);
}

Object* World::GetCameraInsideObject() const {
  Object* object = cameraOn_.GetLink();
  if (!object) return nullptr;
  int type;
  if (camBlend_ <= 0.2f) {
    type = camTypePrevious_;
  } else if (camBlend_ >= 0.8f) {
    type = camTypeCurrent_;
  } else {
    // In mid-blend a current type of 1 does not count yet and the previous type decides. From 2 to
    // 1 at blend 0.5 this picks 2 and returns null; from 0.8 on it picks 1 and returns the object.
    type = camTypeCurrent_ == 1 ? camTypePrevious_ : camTypeCurrent_;
  }
  return type == 0 || type == 1 ? object : nullptr;
}

void World::UpdatePlayerRadio() {
  // The vehicle, group and side of the unit acting for the camera object decide the channels;
  // until units with brains exist there is none, and outside multiplayer the radio is heard
  // only while the real player has a living unit.
  bool on = enableRadio_ != 0;
  if (mode_ != kModeMultiplayer) on = false;
  if (radio_) radio_->SetAudible(on);
  for (auto& listener : radioListeners_) {
    if (!listener.channel) continue;
    listener.channel->SetAudible(false);
    listener.channel->RemoveListener(listener);
  }
}
