// Damping of 3-D sounds by what lies between the source and the listener: the hull of the
// vehicle the source sits in, the hull of the vehicle the listener sits in and, close to the
// listener, how well the listener's unit perceives the source.
//
// Also the two queries it rests on in their least form: the effective brain of an object (the
// player's own unit, else the object's commander; crews and remote control come with the
// crewed vehicles) and the observer's visibility of an object (the sensor matrix, 1 for
// objects that are no AI entities and for the observer's own vehicle).

#include <algorithm>

#include "sim/ai/targets/sensor_list.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "world/world.hpp"

namespace {

// The object as an AI-capable entity, else null.
const Entity* AsEntityAI(const Object* object) {
  const Entity* e = dynamic_cast<const Entity*>(object);
  if (!e) return nullptr;
  const EntityType* type = e->GetEntityType();
  return type && type->IsAIType() ? e : nullptr;
}

// The transport the entity rides in and sits enclosed by; null when it rides in none.
const Transport* EnclosingTransport(const Entity* e) {
  if (!e || e->GetInVehicle() <= 0) return nullptr;
  const Transport* vehicle = dynamic_cast<const Transport*>(e->GetInVehicleLink());
  if (!vehicle || e->IsTransport()) return nullptr;
  return vehicle->IsInsideHull(e) ? vehicle : nullptr;
}

}  // namespace

AIBrain* World::GetEffectiveBrain(const Object* object) const {
  const Entity* e = AsEntityAI(object);
  if (!e) return nullptr;
  AIBrain* brain = e->CommanderUnit();
  if (const Entity* player = GetPlayerPerson()) {
    AIBrain* own = player->CommanderUnit();
    if (own && own->GetVehicle() == e) brain = own;
  }
  return brain && brain->GetPerson() ? brain : nullptr;
}

float World::GetVisibility(const AIBrain* observer, const Object* object, float maxDistance) const {
  const Entity* target = SensorMatrixTarget(observer, object);
  return target ? sensorList_->GetVisibility(observer->GetPerson(), target) : 1.0f;
}

void World::GetSoundObstruction(const Object* source, bool sourceInside, float& obstruction, float& occlusion) const {
  obstruction = 1.0f;
  occlusion = 1.0f;

  // The listener: the camera object and the person whose ears count; a running camera effect
  // takes the listener away (nobody's vehicle damps, nobody perceives).
  const Entity* listener = cameraEffect_ ? nullptr : AsEntityAI(GetCameraObject());
  const Entity* person = listener;
  if (AIBrain* brain = cameraEffect_ ? nullptr : GetEffectiveBrain(GetCameraObject())) {
    const int type = GetCameraType();
    if (type == 0 || type == 1) person = brain->GetPerson();
  }

  const Entity* s = dynamic_cast<const Entity*>(source);
  const Transport* sv = nullptr;
  if (s && s->GetInVehicle() > 0 && s->GetInVehicleLink()) {
    sv = EnclosingTransport(s);
  } else if (sourceInside) {
    sv = dynamic_cast<const Transport*>(s);
  }
  const Transport* lv = EnclosingTransport(person);

  if (sv != lv) {
    if (sv && (!s || s != sv || sourceInside)) sv->AttenuateSound(s, occlusion, obstruction, 0);
    if (lv) {
      int mode = 0;
      if (lv == s) mode = sourceInside ? 1 : 2;
      lv->AttenuateSound(person, occlusion, obstruction, mode);
    }
  }

  if (s && s != listener && listener && person &&
      (scene_.GetCamera()->Position() - listener->Position()).SquareSize() < 100.0f) {
    const AIBrain* commander = listener->CommanderUnit();
    if (commander && commander->GetLifeState() != AIBrain::kLifeDead) {
      const float v = GetVisibility(commander, sv ? static_cast<const Object*>(sv) : s, 0.0f);
      obstruction *= std::max(v, 0.02f);
      occlusion *= std::max(1.0f - (1.0f - v) * 0.5f, 0.02f);
    }
  }
}

void World::UpdateOutsideSoundFilter() {
  outsideSoundFilter_ = 0;
  if (cameraEffect_) return;
  const AIBrain* brain = GetEffectiveBrain(GetCameraObject());
  const Entity* person = brain ? brain->GetPerson() : nullptr;
  if (!person || person->GetInVehicle() <= 0) return;
  const Transport* vehicle = dynamic_cast<const Transport*>(person->GetInVehicleLink());
  if (!vehicle || !vehicle->GetTransportType() || !vehicle->GetTransportType()->outsideSoundFilter) return;
  if (vehicle->CameraOutsideValue() < 0.49f) outsideSoundFilter_ = 1;
}
