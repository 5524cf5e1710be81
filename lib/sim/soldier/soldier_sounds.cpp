// The soldier's own sounds, once per drawn frame: the slide, pain cries, the rattle of his
// equipment and weapon and the footstep at each step edge, brushing through vegetation and his
// breathing; the scream of a hit and the sound of a spent case on the ground under him.

#include <cmath>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "core/math/random_generator.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// Sounds this quiet or this low are not started.
constexpr float kSoldierSoundFloor = 0.001f;
// The side of civilians (their equipment sounds are of the class "civilian").
constexpr int kCivilianSide = 3;

// Whether the listener is within `distance` of the point.
bool SoldierSoundAudible(const Vector3& position, float distance) {
  return (GetSoundSystem()->ListenerPosition() - position).SquareSize() < distance * distance;
}

// The brushing sound's pick draws from its own sequence: whether a soldier touched a plant
// changes no draw of the simulation's generator, so a seeded server run plays out alike.
RandomGenerator& BrushingRandom() {
  static RandomGenerator generator(0x2f6b1u);
  return generator;
}

void StopSoldierWave(Ref<AbstractWave>& wave) {
  if (wave) wave->Stop();
  wave = nullptr;
}

// Starts a one-shot sound into `wave`; a playing one of another file stops first.
void StartSoldierOneShot(Ref<AbstractWave>& wave, const SoundPars& pars, const Vector3& position,
                         const Vector3& speed, float volume, float pitch, bool inside, float obstruction,
                         float occlusion) {
  if (wave && wave->Name() != pars.name) StopSoldierWave(wave);
  Ref<AbstractWave> next =
      GetSoundScene().OpenAndPlayOnce(pars.name.CStr(), position, speed, volume, pitch, pars.distance);
  if (!next) return;
  next->SetPositional(!inside);
  next->SetObstruction(obstruction, occlusion);
  wave = next;
}

// The weighted pick over a list of weighted sounds: x less each weight in order until it is
// not above 0; the last when none brings it there; null for an empty list.
template <class T>
const T* PickWeighted(const AutoArray<T>& list, float x) {
  if (list.Size() == 0) return nullptr;
  for (int i = 0; i < list.Size(); i++) {
    x -= list[i].weight;
    if (x <= 0.0f) return &list[i];
  }
  return &list[list.Size() - 1];
}

float TotalWeight(const AutoArray<ManHitSound>& list) {
  float sum = 0.0f;
  for (int i = 0; i < list.Size(); i++) sum += list[i].weight;
  return sum;
}

int SoldierSide(const Man& man) {
  const AIBrain* brain = man.GetBrain();
  const AIGroup* group = brain ? brain->GetGroup() : nullptr;
  const AICenter* center = group ? group->GetCenter() : nullptr;
  return center ? center->GetSide() : -1;
}

}  // namespace

const char* Man::PainCryPart(float draw, float body, float hands, float legs) {
  if (draw >= 0.1f) return "body";
  if (legs > body) return "legs";
  if (hands > body) return "hands";
  return "body";
}

float Man::BreathIntensity(float breath, float holdBreath, float tired) {
  const float d = std::fmax((1.0f - breath) * (1.0f - holdBreath), tired);
  if (d < 0.2f) return 0.0f;
  if (d > 1.0f) return 1.0f;
  return (d - 0.2f) * 1.25f;
}

void Man::Sound(bool inside, float deltaT) {
  Person::Sound(inside, deltaT);
  const ManType* type = GetManType();
  if (!type) return;
  RandomGenerator& random = SoldierRandom();
  SoundScene& scene = GetSoundScene();
  const bool outside = !inside;
  const float half = outside ? 0.5f : 1.0f;
  float obstruction = 1.0f, occlusion = 1.0f;
  if (outside) GArmedViewServices().SoundObstruction(this, false, obstruction, occlusion);

  // 1. The slide: its sound starts once and runs on until the slide ends.
  if (slideFactor > 0.1f) {
    surfaceSoundName = RStringCT("slide");
    stepSoundPending = !sliding;
    sliding = true;
  } else if (sliding) {
    sliding = false;
    StopSoldierWave(stepSound);
  }

  // 2.
  const ObjectVisualState& state = RenderVisualState();
  const Vector3 position = state.Position();
  const Vector3 speed = Speed();

  // 3. A pain cry of the hurt part.
  const bool dead = IsDead();
  if (!dead && now >= nextHitSoundTime && hitSoundSet >= 0 && hitSoundSet < type->hitDamageSets.Size() &&
      GetTotalDamage() > 0.1f && GetHitPointDamage(type->hitPointHead) <= 0.9f) {
    const char* part = PainCryPart(random.RandomValue(), GetHitPointDamage(type->hitPointBody),
                                   GetHitPointDamage(type->hitPointHands), GetHitPointDamage(type->hitPointLegs));
    const ManHitDamageSet& set = type->hitDamageSets[hitSoundSet];
    const ManHitSoundGroup* group = nullptr;
    for (int g = 0; g < set.groups.Size() && !group; g++) {
      if (CompareNoCase(set.groups[g].name.CStr(), part) == 0) group = &set.groups[g];
    }
    const ManHitSound* cry = group ? PickWeighted(group->sounds, random.RandomValue() * TotalWeight(group->sounds))
                                   : nullptr;
    if (cry && !cry->pars.name.IsEmpty() && SoldierSoundAudible(position, cry->pars.distance)) {
      nextHitSoundTime = now + random.Gauss(cry->min, cry->mid, cry->max);
      StopSoldierWave(hitSound);
      const float volume = (0.8f + 0.4f * random.RandomValue()) * (inside ? 0.5f : 1.0f);
      const float pitch = 0.95f + 0.1f * random.RandomValue();
      StartSoldierOneShot(hitSound, cry->pars, position, speed, volume * cry->pars.vol, pitch * cry->pars.freq,
                          inside, obstruction, occlusion);
    }
  }

  // 4. Equipment and weapon rattle at a step edge.
  // The contact point of his last step on the ground (none yet before the first one).
  const bool contact = GetLandContact() && groundContactPos.y > -1e5f;
  const Vector3 stepPosition = contact ? groundContactPos : position;
  if (stepSoundPending) {
    const int side = SoldierSide(*this);
    const SoundPars* equipment =
        type->GetTableSound(type->_soundEquipment, side == kCivilianSide ? "civilian" : "soldier",
                            surfaceSoundName.CStr(), random.RandomValue());
    const bool checkReach = side < 0 || outside;
    if (equipment && !equipment->name.IsEmpty() &&
        (!checkReach || SoldierSoundAudible(stepPosition, equipment->distance))) {
      const float volume = (0.8f + 0.4f * random.RandomValue()) * half * equipment->vol;
      const float pitch = (0.9f + 0.2f * random.RandomValue()) * equipment->freq;
      StartSoldierOneShot(gearSound, *equipment, stepPosition, speed, volume, pitch, inside, obstruction, occlusion);
    }
    if (PrimaryWeaponSlot() >= 0) {
      const SoundPars* rattle =
          type->GetTableSound(type->_soundGear, "primary", surfaceSoundName.CStr(), random.RandomValue());
      if (rattle && !rattle->name.IsEmpty() && (!checkReach || SoldierSoundAudible(stepPosition, rattle->distance))) {
        const float volume = (0.8f + 0.4f * random.RandomValue()) * half * rattle->vol;
        const float pitch = (0.9f + 0.2f * random.RandomValue()) * rattle->freq;
        StartSoldierOneShot(weaponSound, *rattle, stepPosition, speed, volume, pitch, inside, obstruction, occlusion);
      }
    }
  }

  // 5. Brushing through vegetation, for half a second after each contact.
  if (now.DiffClamped(vegetationContactTime) < 0.5f) {
    if (!vegetationSound && type->vegetationSounds.Size() > 0) {
      const SoundPars& brush = SelectSound(type->vegetationSounds, BrushingRandom().RandomValue());
      if (!brush.name.IsEmpty()) {
        vegetationSound = scene.OpenAndPlay(brush.name.CStr(), position, speed, brush.vol, brush.freq, brush.distance);
      }
    }
    if (vegetationSound) vegetationSound->SetPosition(position, speed);
  } else {
    StopSoldierWave(vegetationSound);
  }

  // 6. The footstep on the ground's class.
  if (stepSoundPending) {
    const SoundPars& step = type->GetEnvironSound(groundSoundClass.CStr(), surfaceSoundName.CStr(), random.RandomValue());
    if (step.name.IsEmpty() || step.vol <= kSoldierSoundFloor) {
      StopSoldierWave(stepSound);
    } else if (inside || SoldierSoundAudible(stepPosition, step.distance)) {
      const float volume = (0.8f + 0.4f * random.RandomValue()) * half * step.vol;
      const float pitch = (0.9f + 0.2f * random.RandomValue()) * step.freq;
      StartSoldierOneShot(stepSound, step, stepPosition, speed, volume, pitch, inside, obstruction, occlusion);
      if (stepSound) footstepsPlayed++;
    }
    stepSoundPending = false;
    surfaceSoundName = RStringCT();
  }

  // 7. Breathing by how hard he breathes.
  Vector3 breathPosition = position;
  if (inside) {
    const AbstractSoundSystem& system = *GetSoundSystem();
    breathPosition = system.ListenerPosition() + system.ListenerUp() * 0.2f + system.ListenerDirection() * 0.3f;
  }
  const float intensity = BreathIntensity(breath, holdBreath, tired);
  const ManWeightedSound* breathEntry = nullptr;
  // An unconscious soldier makes no breathing heard; a pain cry still opening goes first.
  const AIBrain* unit = GetBrain();
  const bool silenced = unit && unit->GetLifeState() == AIBrain::kLifeUnconscious;
  const bool crying = hitSound && !hitSound->IsTerminated() && !hitSound->IsReady();
  if (!dead && !silenced && !crying && breathSoundSet >= 0 && breathSoundSet < type->breathSets.Size()) {
    const ManBreathSet& rows = type->breathSets[breathSoundSet];
    if (rows.Size() > 0) {
      int row = static_cast<int>(static_cast<float>(rows.Size() - 1) * intensity);
      row = row < 0 ? 0 : row >= rows.Size() ? rows.Size() - 1 : row;
      float sum = 0.0f;
      for (int i = 0; i < rows[row].Size(); i++) sum += rows[row][i].weight;
      breathEntry = PickWeighted(rows[row], random.RandomValue() * sum);
    }
  }
  if (breathEntry && intensity > 0.001f && !breathEntry->pars.name.IsEmpty() &&
      (inside || SoldierSoundAudible(breathPosition, breathEntry->pars.distance))) {
    const float volume = breathEntry->pars.vol * intensity * half;
    if (breathSound && breathSound->Name() != breathEntry->pars.name) StopSoldierWave(breathSound);
    if (!breathSound) {
      breathSound = scene.OpenAndPlay(breathEntry->pars.name.CStr(), breathPosition, speed, volume,
                                      breathEntry->pars.freq, breathEntry->pars.distance);
    }
    if (breathSound) {
      breathSound->SetPositional(outside);
      breathSound->SetVolume(volume);
      breathSound->SetObstruction(obstruction, occlusion);
      breathSound->SetPosition(breathPosition, speed);
    }
  } else {
    StopSoldierWave(breathSound);
  }

  // The sounds that follow him.
  for (Ref<AbstractWave>* wave : {&stepSound, &gearSound, &weaponSound, &hitSound}) {
    if (*wave && (*wave)->IsTerminated()) *wave = nullptr;
  }
  if (sliding && stepSound) stepSound->SetPosition(position, speed);

  // 8. His speech follows him.
  UpdateSoundPositions(inside, position, speed, deltaT);
}

void Man::UpdateSoundPositions(bool inside, const Vector3& position, const Vector3& velocity, float /*deltaT*/) {
  AbstractWave* speech = directSpeaking_.GetSpeechWave();
  if (!speech) return;
  float obstruction = 1.0f, occlusion = 1.0f;
  if (!inside) GArmedViewServices().SoundObstruction(this, false, obstruction, occlusion);
  speech->SetPosition(position, velocity);
  speech->SetObstruction(obstruction, occlusion);
}

void Man::UnloadSounds() {
  for (Ref<AbstractWave>* wave : {&stepSound, &breathSound, &gearSound, &weaponSound, &hitSound, &vegetationSound}) {
    StopSoldierWave(*wave);
  }
  Person::UnloadSounds();
}

void Man::PlayHitScream(Entity* source) {
  const ManType* type = GetManType();
  if (!type || type->hitSounds.Size() == 0) return;
  if (GetHitPointBroken(type->hitPointHead) > 0.9f) return;
  if (whenScreamed <= now && now - whenScreamed <= 3.0f) return;
  RandomGenerator& random = SoldierRandom();
  const SoundPars& scream = SelectSound(type->hitSounds, random.RandomValue());
  if (scream.name.IsEmpty()) return;
  whenScreamed = now;
  const float volume = scream.vol * (IsFree() ? 1.0f : 0.2f);
  const float pitch = scream.freq * (0.95f + 0.1f * random.RandomValue());
  Ref<AbstractWave> wave =
      GetSoundScene().OpenAndPlayOnce(scream.name.CStr(), Position(), Speed(), volume, pitch, scream.distance);
  if (wave) wave->SetKind(3, 0.0f);
  // Nothing yet tells the units around of the scream (the source is kept for that).
  (void)source;
}

const SoundPars& Man::CartridgeSound(const TurretContext& context, int slot, float r) const {
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  if (groundSoundClass.IsEmpty() || !s || !s->muzzle || CompareNoCase(groundSoundClass.CStr(), "water") == 0) {
    return EmptySoundPars();
  }
  float x = 0.33333f * r;
  const char* ground = groundSoundClass.CStr();
  if (CompareNoCase(ground, "metal") == 0) {
  } else if (CompareNoCase(ground, "road") == 0 || CompareNoCase(ground, "gravel") == 0 ||
             CompareNoCase(ground, "rock") == 0) {
    x += 0.33333334f;
  } else {
    x += 0.66666668f;
  }
  return SelectSound(s->muzzle->soundBullet, x);
}

const SoundPars& Man::GetSurfaceSound() const {
  TurretContext context;
  if (!GetPrimaryGunnerTurret(context) || !context.weapons) return EmptySoundPars();
  return CartridgeSound(context, context.weapons->currentWeapon, SoldierRandom().RandomValue());
}
