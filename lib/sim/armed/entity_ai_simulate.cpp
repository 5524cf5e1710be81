// The per-frame step of armed entities: supply, the position lock, the smoothed control value,
// weapons and the marker lights with their blinking (EntityAI); the ring of past positions and
// the smoothed main light direction (EntityAIFull).

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "net/network_manager.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/engine.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/command/ai_locker.hpp"
#include "sim/ai/targets/lock_cache.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/steering/formation_driving.hpp"
#include "terrain/landscape.hpp"

float EntityAI::HeightAboveSurface() const {
  const Vector3& p = Position();
  return p.y - GDamageServices().SurfaceY(p.x, p.z);
}

void EntityAI::HoldPositionLock() {
  lockHeld_ = true;
  lockCentre_ = Position();
  lockRadius_ = PositionLockRadius();
  // The landscape's lock cells: locked as a soldier when the entity is its commander's own
  // person, as a short-stop candidate while a living driver sits in it, it can move (not
  // immobile or upside down, and fuel left when it burns any) and it is not destroyed (it can
  // drive on by itself: those behind it wait for it rather than go round it).
  auto* cache = TheLandscape ? dynamic_cast<LockCache*>(TheLandscape->GetLockCache()) : nullptr;
  if (!cache) return;
  if (!locker_) {
    locker_ = new AILocker;
    locker_->AddRef();
  }
  const AIBrain* commander = EffectiveCommanderBrain();
  const bool soldier = commander && commander->GetPerson() == this;
  const AIBrain* driver = DriverBrainOf(*this);
  const bool fuelled = GetFuelCapacity() <= 0.0f || GetFuel() > 0.0f;
  const bool candidate =
      driver && driver->IsAlive() && !GetIsDead() && fuelled && GCommandVehicleServices().IsAbleToMove(*this);
  locker_->LockAt(*cache, lockCentre_, lockRadius_, soldier, candidate, 0.0f);
}

void EntityAI::ReleasePositionLock() {
  lockHeld_ = false;
  lockRadius_ = 0.0f;
  if (locker_ && locker_->IsLocked()) {
    locker_->Unlock();
    locker_->MarkUnlockTime();
  }
}

void EntityAI::DropLocker() {
  if (!locker_) return;
  locker_->Unlock();
  locker_->Release();
  locker_ = nullptr;
}

namespace {

// Whether the smoothing step would leave the smoothed value as it is: it equals the wanted one
// bit for bit, so the difference is +0 (for a finite value; -0 plus that +0 would become +0),
// and the step is not negative (a negative limit pushes it off).
bool ControlAtRest(float wanted, float smoothed, float deltaT) {
  const uint32_t bits = std::bit_cast<uint32_t>(smoothed);
  return std::bit_cast<uint32_t>(wanted) == bits && bits != 0x80000000u && (bits & 0x7F800000u) != 0x7F800000u &&
         !(deltaT < 0.0f);
}

}  // namespace

void EntityAI::Simulate(float deltaT, int precision) {
  // 1. Supply: run where the entity is simulated, and also on another machine while its supply
  // is still busy with an action (the action finishes there).
  if (HasSupply() && !IsDead()) {
    const Supply* supply = GetSupply();
    if (IsLocal() || (supply && supply->GetAction())) SimulateSupply(deltaT);
  }
  // 2. Position lock.
  if (HasShape() && !IsStatic() && TakesPartInLocking()) {
    const bool standing = IsStopped() || Speed().SquareSize() < 1.0f;
    bool lock = standing;
    if (lock && IsAirborne()) lock = HeightAboveSurface() < kLockMaxHeight;
    if (lock) {
      HoldPositionLock();
    } else {
      ReleasePositionLock();
    }
  } else {
    ReleasePositionLock();
  }
  // 3. Smoothed control value.
  if (!ControlAtRest(wantedControl_, smoothedControl_, deltaT)) {
    float d = wantedControl_ - smoothedControl_;
    const bool faster =
        std::fabs(wantedControl_) > std::fabs(smoothedControl_) || wantedControl_ * smoothedControl_ < 0.0f;
    const float limit = (faster ? 20.0f : 0.2f) * deltaT;
    if (d > limit) d = limit;
    if (d < -limit) d = -limit;
    smoothedControl_ += d;
  }
  // 4-5. Lights that are off and were never built have nothing to step.
  SimulateWeapons(deltaT);
  if (pilotLight_ || markerLightsBuilt_) SimulateMarkerLights(deltaT);
  // 6.
  Entity::Simulate(deltaT, precision);
}

int EntityAI::MarkerLightCount() const {
  int n = 0;
  for (const RefArray<LightPointOnVehicle>& list : markerLights_) n += list.Size();
  return n;
}

namespace {

// One marker light while the lights are built: its record and light, and the entity it follows.
struct MarkerWork {
  MarkerLight record;
  Ref<LightPointOnVehicle> light;
  Object* follows = nullptr;
};

// The list a light goes into by its blinking value and night-vision flag; -1 for a blinking
// value other than 0 and 1.
int MarkerListOf(const MarkerLight& record) {
  if (record.blinking != 0 && record.blinking != 1) return -1;
  return (record.nvgMarker ? 2 : 0) + record.blinking;
}

float Strength(const MarkerLight& r) { return r.brightness * r.brightness * (Luminance(r.color) + Luminance(r.ambient)); }

}  // namespace

void EntityAI::BuildMarkerLights() {
  const EntityAIType* type = GetAIType();
  if (!type) return;
  Scene* scene = GEntityServices().GetScene();
  const char* typeName = type->GetName().CStr();
  auto makeLight = [&](MarkerWork& w) {
    w.light = new LightPointOnVehicle(w.record.color, w.record.ambient, w.follows, w.record.position);
    w.light->SetBrightness(w.record.brightness);
    if (!w.follows) w.light->PlaceWith(Transform());
    const int list = MarkerListOf(w.record);
    if (list < 0) {
      LogMessage("Bad light type %d in %s", w.record.blinking, typeName);
    } else {
      markerLights_[list].Add(w.light);
    }
    if (scene) scene->AddLight(w.light.GetRef());
  };
  AutoArray<MarkerWork> work;
  const bool movable = !IsStatic();
  for (int i = 0; i < type->_markerLights.Size(); i++) {
    MarkerWork& w = work.Append();
    w.record = type->_markerLights[i];
    if (movable) RegisterAttachedObject();
    w.follows = movable || w.record.blinking == 1 ? this : nullptr;
    makeLight(w);
  }
  // Merge the two most alike until at most four remain.
  auto dropLight = [&](MarkerWork& w) {
    if (w.light.IsNull()) return;
    for (RefArray<LightPointOnVehicle>& list : markerLights_) {
      for (int k = 0; k < list.Size(); k++) {
        if (list[k].GetRef() == w.light.GetRef()) {
          list.Delete(k);
          break;
        }
      }
    }
    w.light = nullptr;
  };
  while (work.Size() > kMaxMarkerLights) {
    float best = std::numeric_limits<float>::max();
    int bi = -1, bj = -1;
    for (int i = 0; i < work.Size(); i++) {
      const MarkerLight& a = work[i].record;
      for (int j = i + 1; j < work.Size(); j++) {
        const MarkerLight& b = work[j].record;
        if (a.blinking != b.blinking || a.nvgMarker != b.nvgMarker || work[i].follows != work[j].follows) continue;
        // The luminance difference is signed: a brighter first light makes the pair dearer.
        const float cost = a.position.Distance(b.position) + 0.5f * (Luminance(a.color) - Luminance(b.color)) +
                           3.0f * std::min(Strength(a), Strength(b));
        if (cost < best) {
          best = cost;
          bi = i;
          bj = j;
        }
      }
    }
    if (bi < 0) break;
    MarkerLight& a = work[bi].record;
    const MarkerLight& b = work[bj].record;
    const float wa = a.brightness * a.brightness;
    const float wb = b.brightness * b.brightness;
    // Two dark lights weigh alike.
    const float sum = wa + wb;
    const float ka = sum > 0.0f ? wa / sum : 0.5f;
    const float kb = sum > 0.0f ? wb / sum : 0.5f;
    a.color = a.color * ka + b.color * kb;
    a.ambient = a.ambient * ka + b.ambient * kb;
    a.position = a.position * ka + b.position * kb;
    a.brightness = std::sqrt(sum);
    dropLight(work[bi]);
    dropLight(work[bj]);
    work.Delete(bj);
  }
  for (int i = 0; i < work.Size() && i < kMaxMarkerLights; i++) {
    if (work[i].light.IsNull()) makeLight(work[i]);
  }
  blinkStart_ = ArmedNowSeconds() - GRandGen.RandomValue();
  nvBlink_ = true;
  nvBlinkTime_ = 0.0f;
}

void EntityAI::SimulateMarkerLights(float deltaT) {
  if (!pilotLight_) {
    if (markerLightsBuilt_) {
      for (RefArray<LightPointOnVehicle>& list : markerLights_) list.Clear();
      markerLightsBuilt_ = false;
    }
    return;
  }
  // Built once per switching on: a type with no marker records (or only bad ones) keeps its
  // empty lists and its blink phase rather than rebuilding and redrawing it every frame.
  if (!markerLightsBuilt_) {
    BuildMarkerLights();
    markerLightsBuilt_ = true;
    markerStateValid_ = false;
  }
  const float t = ArmedNowSeconds();
  const bool blinkOn = (std::lrint(2.0f * (t - blinkStart_)) & 1) != 0;
  const bool nv = TheEngine && TheEngine->GetNightVision();
  nvBlinkTime_ += deltaT;
  if (nvBlinkTime_ > 1.5f) {
    nvBlinkTime_ = 0.0f;
    nvBlink_ = !nvBlink_;
  }
  // The lights are touched only when their state changes.
  const bool nvBlinkOn = nv && nvBlink_;
  if (markerStateValid_ && blinkOn == blinkShown_ && nv == nvShown_ && nvBlinkOn == nvBlinkShown_) return;
  auto switchList = [&](int list, bool on) {
    for (int k = 0; k < markerLights_[list].Size(); k++) markerLights_[list][k]->SetOn(on);
  };
  switchList(kBlinkingLights, blinkOn);
  switchList(kSteadyNVLights, nv);
  switchList(kBlinkingNVLights, nvBlinkOn);
  blinkShown_ = blinkOn;
  nvShown_ = nv;
  nvBlinkShown_ = nvBlinkOn;
  markerStateValid_ = true;
}

void EntityAIFull::Simulate(float deltaT, int precision) {
  EntityAI::Simulate(deltaT, precision);
  const float t = ArmedNowSeconds();
  if (!trailStarted_) ResetTrail(Transform());
  if (t >= nextTrackCheck_) {
    const float spacing = TrackSpacing();
    const Vector3& last = track_[(trackIndex_ + kTrackSize - 1) % kTrackSize];
    if (Position().Distance(last) > 0.1f * spacing) {
      track_[trackIndex_] = Position();
      trackIndex_ = (trackIndex_ + 1) % kTrackSize;
      lastTrackTime_ = t;
    }
    nextTrackCheck_ = t + kTrackCheckPeriod;
  }
  SimulateWeaponPositions(deltaT);
  UpdateHeat(deltaT);
  if (ReflectorGroups().Size() > 0) UpdateReflectorLightStates();
  if (Scene* scene = GEntityServices().GetScene(); scene && scene->GetSunMoonLight()) {
    Vector3 target;
    target.SetInverseRotate(scene->GetSunMoonLight()->LightDirection(), Transform().Orientation());
    target = target.Normalized();
    mainLightDir_ += (target - mainLightDir_) * (deltaT / 60.0f);
  }
}

void EntityAIFull::SimulateWeapons(float deltaT) {
  (void)deltaT;
  ArmedViewServices& view = GArmedViewServices();
  // The player's vehicle: the one he sits in (on foot his own control switches his light).
  const Entity* player = view.PlayerPerson();
  if (player && player != this && player->GetInVehicleLink() == this && !view.SpecialCameraMode() &&
      view.TakeLightsAction()) {
    SetPilotLight(!GetPilotLight());
    if (!IsLocal()) {
      if (INetworkManager* network = GetNetworkManager()) network->AskForPilotLight(this, GetPilotLight());
    }
  }
  if (view.CameraVehicle() == this) UpdateForceFeedback();
}

Vector3 EntityAIFull::TrailPoint(float distance) const { return TrailPointOf(track_, kTrackSize, trackIndex_, distance); }
