/*
 * Decides whether a lamp shines and keeps a light object in the scene to match. UpdateLightState
 * works out lit_ from damage, switch state and time of day; UpdateLight then makes or frees light_
 * from lit_, so the two must run in that order. Simulate, SwitchLight and loading all go through
 * this pair, though SwitchLight leaves out the second half near the world origin. Colours,
 * brightness and the bulb's hit point come from the type.
 */
#include "sim/effects/objects/street_lamp.hpp"

#include "config/archive/param_archive.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_services.hpp"
#include "render/scene.hpp"
#include "render_base/light_reflector.hpp"
#include "terrain/terrain_tables.hpp"

SIM_DEFINE_CLASS_TOKEN(StreetLamp)
SIM_DEFINE_CLASS_TOKEN(StreetLampType)

namespace {

// All or nothing: an entry that is missing or has fewer than four values gives the fallback, and
// values after the fourth are ignored. Load passes the field's current value, so an absent entry
// leaves it as it was.
Color ReadColor(const ParamEntryPtr& cls, const char* name, const Color& fallback) {
  const ParamEntryPtr e = cls.NotNull() ? cls->FindEntry(name) : ParamEntryPtr();
  if (e.IsNull() || e->GetSize() < 4) return fallback;
  return Color((*e)[0].GetFloat(), (*e)[1].GetFloat(), (*e)[2].GetFloat(), (*e)[3].GetFloat());
}

}  // namespace

void StreetLampType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  EntityType::Load(cls, shapeName);
  colorDiffuse = ReadColor(cls, "colorDiffuse", colorDiffuse);
  colorAmbient = ReadColor(cls, "colorAmbient", colorAmbient);
  if (cls.NotNull()) {
    const ParamEntryPtr e = cls->FindEntry("brightness");
    if (e.NotNull()) brightness = e->GetFloat();
  }
}

void StreetLampType::InitShape() {
  EntityType::InitShape();
  hitBulb = FindHitPoint("HitBulb");
}

Object* StreetLampType::CreateEntity(int creationFlag) { return new StreetLamp(nullptr, this, ObjectId()); }

StreetLamp::StreetLamp(LODShape* shape, StreetLampType* type, ObjectId id)
    : Entity(type, shape ? shape : (type ? type->GetShape() : nullptr)) {
  SetObjectId(id);
  if (GetShape()) lightPoint_ = GetShape()->MemoryPoint("light");
  // Lamps change only at dusk and dawn: a long period, spread over the frames.
  SetSimulationPrecision(12.1256f);
  RandomizeSimulationTime();
  // Nothing of a lamp moves between steps: no history to draw between.
  SetInterpolationTimes(0.0f, 0.0f);
  // Lamps stand still: a static object again, which the entity base cleared.
  flags_ |= kFlagStatic;
  destructionKind_ = DestructTree;
  kind_ = KindPrimary;
}

StreetLamp::~StreetLamp() = default;

const StreetLampType* StreetLamp::LampType() const { return DynCast<const StreetLampType>(GetEntityType()); }

void StreetLamp::UpdateLightState() {
  const StreetLampType* type = LampType();
  // Without a bulb hit point (hitBulb is -1) the bulb counts as undamaged, and only the total
  // damage can darken the lamp.
  const float bulb = type && type->hitBulb >= 0 ? GetHitPointDamage(type->hitBulb) : 0.0f;
  if (GetTotalDamage() >= 0.3f || bulb >= 0.5f) {
    lit_ = 0;
    return;
  }
  int state = lightState_;
  if (state != kLightOff && state != kLightOn && state != kLightAuto) {
    ReportMessage("Light state");
    state = kLightAuto;
  }
  if (state == kLightOff) {
    lit_ = 0;
  } else if (state == kLightOn) {
    lit_ = 1;
  } else {
    const float day = GEntityServices().TimeOfDay();
    // Both limits are strict: 0.3 and 0.7 themselves count as day, 0.29 and 0.71 as night.
    lit_ = day < 0.3f || day > 0.7f ? 1 : 0;
  }
}

void StreetLamp::UpdateLight(const Matrix4P& transform) {
  if (light_ && !lit_) {
    // The scene drops lights nobody holds.
    light_.Free();
    return;
  }
  // Only a change from dark to lit gets past here, so the type's colours and brightness are read
  // once each time the lamp lights up.
  if (light_ || !lit_) return;
  const StreetLampType* type = LampType();
  const Color diffuse = type ? type->colorDiffuse : Color(1.0f, 1.0f, 1.0f, 1.0f);
  const Color ambient = type ? type->colorAmbient : Color(0.0f, 0.0f, 0.0f, 1.0f);
  light_ = new LightReflector(diffuse, ambient, 150.0f, 1.0f);
  Matrix4P frame;
  // The orientation is fixed and only the position comes from the lamp's transform, so a tilted
  // lamp still shines straight down.
  frame.SetOrientation(Matrix3(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, -1.0f, 0.0f)));
  frame.SetPosition(transform.TransformPoint(lightPoint_));
  light_->SetFrame(frame);
  light_->SetBrightness(type ? type->brightness : 1.0f);
  if (Scene* scene = GEntityServices().GetScene()) scene->AddLight(light_.GetRef());
}

void StreetLamp::SwitchLight(int state) {
  lightState_ = state;
  UpdateLightState();
  // The limit is compared squared: a lamp at (6, 0, 8) gives exactly 100 and still counts as not
  // placed.
  if (Position().SquareSize() > 10.0f * 10.0f) {
    UpdateLight(Transform());
  } else {
    ReportMessage("Switched lamp not in landscape");
  }
}

void StreetLamp::Simulate(float deltaT, int precision) {
  Entity::Simulate(deltaT, precision);
  UpdateLightState();
  UpdateLight(Transform());
}

void StreetLamp::ResetStatus() {
  lightState_ = kLightAuto;
  // lit_ and light_ are not touched here; they follow the automatic state at that next step.
  SetSimulationTime(GetSimulationStep());
  Entity::ResetStatus();
}

LSError StreetLamp::Serialize(ParamArchive& ar) {
  LSError result = Entity::Serialize(ar);
  if (result != LSOK) return result;
  if (ar.IsSaving()) {
    if (lightState_ != kLightAuto) {
      result = ar.SerializeEnum("lightState", lightState_, 1, terrain_tables::StreetLampStateNames());
      if (result != LSOK) return result;
    }
  } else if (ar.GetArVersion() < 1 || !ar.HasEntry("lightState")) {
    lightState_ = kLightAuto;
  } else {
    // An unreadable state is the automatic one.
    int state = kLightAuto;
    if (ar.SerializeEnum("lightState", state, 1, terrain_tables::StreetLampStateNames()) != LSOK ||
        state < kLightOff || state > kLightAuto) {
      state = kLightAuto;
    }
    lightState_ = state;
  }
  bool pilot = lit_ != 0;
  result = ar.SerializeBoolDef("pilotLight", pilot, 1, false);
  if (result != LSOK) return result;
  if (ar.IsLoading()) {
    // UpdateLightState sets lit_ on every path, so damage, state and time of day have the last
    // word over the loaded flag.
    lit_ = pilot ? 1 : 0;
    UpdateLightState();
    UpdateLight(Transform());
  }
  return LSOK;
}
