/*
 * Runs four kinds of shell on top of the ShotShell flight code. The constructors take colours,
 * times and effect classes from the ammunition type, and Simulate then drives a smoke effect, a
 * marker target or a light step by step. Smoke shell and marker shell act on the hit handling, the
 * marker also on a timer, while the flare and the decoy go by elapsed time. The first three run
 * the base step inside their own; the decoy replaces it and so does its own countdown and removal.
 */
#include "sim/effects/shots/special_shells.hpp"

#include "app/diagnostics/resource_paths.hpp"
#include "config/archive/param_archive.hpp"
#include "config/files/param_file.hpp"
#include "config/main/config_value_helpers.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/files/file_bank.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "render/scene.hpp"
#include "script/values/game_value.hpp"
#include "sim/armed/reflector_lights.hpp"
#include "sim/effects/shots/shot_world.hpp"

SIM_DEFINE_CLASS_TOKEN(SmokeShell)
SIM_DEFINE_CLASS_TOKEN(MarkerLightShell)
SIM_DEFINE_CLASS_TOKEN(Flare)
SIM_DEFINE_CLASS_TOKEN(CounterMessure)

namespace {
// The effect variable sets of smoke grenades and countermeasures.
constexpr int kSmokeVariableSet = 7;
// The set given to Init has to agree with the values later passed to the effect's Simulate: four
// colour floats for the smoke shell, one float of elapsed seconds for the decoy.
constexpr int kCounterMeasureVariableSet = 8;

// The effect classes the type's "effectsSmoke" names in the main configuration, for the set.
void InitSmokeEffects(DynamicEffects& effects, const AmmoType* type, Entity* shell, int variableSet) {
  // A missing type, an empty name or an entry that is not a class leaves the effects
  // uninitialised.
  if (!type || type->effectsSmoke.GetLength() == 0) return;
  const ParamEntryPtr classes = MainConfig().FindEntry(type->effectsSmoke.CStr());
  if (classes.NotNull() && classes->IsClass()) effects.Init(classes, shell, variableSet);
}
}  // namespace

// ---- SmokeShell

SmokeShell::SmokeShell(AmmoType* type, LODShape* shape) : ShotShell(type, shape) {
  if (!type) return;
  const ParamEntryPtr& cls = type->GetParamClass();
  if (cls.NotNull()) {
    if (const ParamEntryPtr color = cls->FindEntry("smokeColor"); color.NotNull() && color->IsArray()) {
      // A short array leaves the remaining channels at 1: two entries 0.5 and 0.2 give 0.5, 0.2,
      // 1, 1. Entries past the fourth are ignored.
      for (int i = 0; i < 4 && i < color->GetSize(); i++) smokeColor_[i] = (*color)[i].GetFloat();
    }
  }
  InitSmokeEffects(effects_, type, this, kSmokeVariableSet);
}

void SmokeShell::Simulate(float deltaT, int precision) {
  // The flight comes first, so a hit handled in it already makes smoke in the same step.
  ShotShell::Simulate(deltaT, precision);
  if (smoking_) effects_.Simulate(deltaT, precision, smokeColor_, 4, true);
}

// Returning false keeps the shell alive to go on smoking; a further hit only sets the flag again.
bool SmokeShell::OnHit(const CollisionInfo*, const Vector3&, const Vector3&, const Vector3&) {
  smoking_ = true;
  return false;
}

LSError SmokeShell::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeBoolDef("smoking", smoking_, 0, true)) return e;
  return ShotShell::Serialize(ar);
}

// ---- MarkerLightShell

MarkerLightShell::MarkerLightShell(AmmoType* type, LODShape* shape) : ShotShell(type, shape), activation_(now) {}

// The side is read when the target is made, not at launch, so a shooter who is gone by then gives
// the neutral class.
const char* MarkerLightShell::TargetClassName() const {
  const Entity* parent = GetParent();
  if (!parent) return "NVG_TargetC";
  switch (parent->GetTargetSide()) {
    case 0:
      return "NVG_TargetE";
    case 1:
      return "NVG_TargetW";
    default:
      return "NVG_TargetC";
  }
}

// A failed creation also returns true but leaves activation_ alone, so Simulate tries again once
// the delay has passed, while the life still counts from launch. Success restarts the clock: a
// target made 2 s after launch lets the shell go at about 12 s.
bool MarkerLightShell::CreateTarget() {
  if (!IsLocal()) return false;
  if (nvTarget_.GetLink()) return false;
  const Ref<Object> target = GShotWorld().CreateMarkerTarget(TargetClassName(), Position());
  // The link does not own the target, and the local reference ends with this method; what keeps
  // the target alive is the world it was added to.
  nvTarget_ = target.GetRef();
  if (!target) return true;
  activation_ = now;
  return true;
}

void MarkerLightShell::Simulate(float deltaT, int precision) {
  if (IsLocal()) {
    Object* target = nvTarget_.GetLink();
    // The limit is a squared speed, about 0.32 m/s, so a shell at rest no longer moves its target.
    if (target && Speed().SquareSize() > 0.1f) target->SetPosition(Position());
    if (now - activation_ > kTargetDelay && !target) CreateTarget();
    // This comes after the creation above, which may just have renewed activation_. A deleted
    // shell skips the base step.
    if (now - activation_ > kLife && !IsDeleted()) {
      SetDelete();
      return;
    }
  }
  ShotShell::Simulate(deltaT, precision);
}

LSError MarkerLightShell::Serialize(ParamArchive& ar) {
  Object* target = nvTarget_.GetLink();
  if (LSError e = ar.SerializeLink("nvTarget", target, 1)) return e;
  // The link is taken over only in the second loading pass; in any other pass the member stays as
  // it was.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond) nvTarget_ = target;
  if (LSError e = ar.SerializeTimeDef("activation", activation_, 1, Time(Time::kMin))) return e;
  return ShotShell::Serialize(ar);
}

// ---- Flare

Flare::Flare(AmmoType* type, LODShape* shape) : ShotShell(type, shape) {
  const ParamEntryPtr cls = type ? type->GetParamClass() : ParamEntryPtr();
  if (cls.IsNull()) return;
  if (const ParamEntryPtr e = cls->FindEntry("lightColor"); e.NotNull()) ReadColor(*e, lightColor_);
  if (const ParamEntryPtr e = cls->FindEntry("brightness"); e.NotNull()) brightness_ = e->GetFloat();
  if (const ParamEntryPtr e = cls->FindEntry("size"); e.NotNull()) size_ = e->GetFloat();
}

// Defined here because releasing the light needs its full type, which the header only declares.
Flare::~Flare() = default;

Color Flare::CurrentLightColor() const {
  Color color(0.0f, 0.0f, 0.0f, 0.0f);
  if (light_) light_->GetDiffuse(color);
  return color;
}

void Flare::Simulate(float deltaT, int precision) {
  ShotShell::Simulate(deltaT, precision);
  // A spent flare goes out at once: whoever still holds it (a script variable) keeps a dark shell,
  // and the scene's weak link to the light empties.
  if (IsFinished()) {
    light_ = Ref<LightPointOnVehicle>();
    return;
  }
  const AmmoType* type = GetAmmoType();
  // With a life of 30 s the light comes on when 28 s or less are left. The test for an existing
  // light makes this block, script included, run once for a burning flare.
  if (!light_ && type && GetTimeToLive() <= type->timeToLive - kLightDelay) {
    light_ = new LightPointOnVehicle(lightColor_, Color(0.0f, 0.0f, 0.0f, 1.0f), this, Vector3(0.0f, 0.0f, -0.5f));
    light_->SetBrightness(brightness_);
    light_->SetSize(size_);
    if (Scene* scene = GEntityServices().GetScene()) scene->AddLight(light_.GetRef());
    SetAirFriction(kBurningFriction);
    const RStringCT folder = GetMissionDirectory();
    if (!folder.IsEmpty()) {
      const std::string path = std::string(folder.CStr()) + "onFlare.sqs";
      if (BankOrDiskFileExists(path.c_str())) {
        GameArrayType color;
        color.Add(GameValue(lightColor_.r));
        color.Add(GameValue(lightColor_.g));
        color.Add(GameValue(lightColor_.b));
        GameArrayType argument;
        // The script receives the colour without its alpha as a nested array, then the shooter:
        // [[r, g, b], shooter].
        argument.Add(GameValue(color));
        argument.Add(GEntityServices().ObjectScriptValue(GetParent()));
        GEntityServices().StartScriptFile(path.c_str(), GameValue(argument), false);
      }
    }
  }
  if (light_) {
    // One factor scales all channels, so the brightness flickers and the hue stays. It is applied
    // to the stored colour, not to the last step's, so the changes do not add up.
    const float f = GShotWorld().Random().PlusMinus(0.8f, 0.2f);
    light_->SetDiffuse(Color(lightColor_.r * f, lightColor_.g * f, lightColor_.b * f, lightColor_.a * f));
  }
}

// The light itself is not saved; Simulate makes it again from the life left.
LSError Flare::Serialize(ParamArchive& ar) {
  if (LSError e = ShotShell::Serialize(ar)) return e;
  return ar.SerializeVector4("lightColor", lightColor_, 1);
}

// ---- CounterMessure

CounterMessure::CounterMessure(AmmoType* type, LODShape* shape)
    : ShotShell(type, shape), burnTime_(type ? type->thrustTime : 0.0f), startTime_(now) {
  InitSmokeEffects(effects_, type, this, kCounterMeasureVariableSet);
}

void CounterMessure::Simulate(float deltaT, int precision) {
  timeToLive_ -= deltaT;
  burnTime_ -= deltaT;
  Entity::Simulate(deltaT, precision);
  // This tests the life alone, not GetTimeToLive, which also counts the burn time. With 3 s of
  // burn and 8 s of life the decoy reports a negative time after 3 s but falls on until 8 s.
  if (timeToLive_ < 0.0f) {
    if (!IsDeleted()) SetDelete();
    return;
  }
  if (smoking_) {
    const float time = now - startTime_;
    effects_.Simulate(deltaT, precision, &time, 1, true);
  }
  MoveAndCollideGround(deltaT);
}

LSError CounterMessure::Serialize(ParamArchive& ar) {
  if (LSError e = ShotShell::Serialize(ar)) return e;
  return ar.SerializeBoolDef("smoking", smoking_, 0, true);
}
