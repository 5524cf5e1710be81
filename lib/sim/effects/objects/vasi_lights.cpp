/*
 * Works out which colour of approach light a viewer sees and queues a matching glow with the
 * scene. PrepareProxiesForDrawing takes the camera into model coordinates and asks Glow, which
 * gets the state from VasiLightState and then the colour and intensity. The model's own faces take
 * no part in this: Animate keeps the white and red ones hidden and shows the off ones. The slope
 * and the selection names come from the type, which has to load them before its shape is
 * initialised.
 */
#include "sim/effects/objects/vasi_lights.hpp"

#include <algorithm>
#include <cmath>

#include "config/files/param_file.hpp"
#include "entity/entity_services.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"

SIM_DEFINE_CLASS_TOKEN(VASILights)
SIM_DEFINE_CLASS_TOKEN(VASILightsType)

namespace {

// A missing class or entry gives an empty string rather than an error.
RStringCT ReadString(const ParamEntryPtr& cls, const char* name) {
  const ParamEntryPtr e = cls.NotNull() ? cls->FindEntry(name) : ParamEntryPtr();
  return e.NotNull() ? RStringCT(e->GetValue().CStr()) : RStringCT();
}

// cos 15 degrees.
constexpr float kConeCos = 0.9659258f;

}  // namespace

void VASILightsType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  EntityAIType::Load(cls, shapeName);
  if (cls.NotNull()) {
    const ParamEntryPtr e = cls->FindEntry("vasiSlope");
    if (e.NotNull()) vasiSlope = e->GetFloat();
  }
  selectionWhiteLight = ReadString(cls, "selectionWhiteLight");
  selectionRedLight = ReadString(cls, "selectionRedLight");
  selectionOffLight = ReadString(cls, "selectionOffLight");
}

// Uses the names read by Load, so it has to run after it; the level calls below then work on the
// sections set up here.
void VASILightsType::InitShape() {
  EntityAIType::InitShape();
  whiteLight.Init(GetShape(), selectionWhiteLight.CStr());
  redLight.Init(GetShape(), selectionRedLight.CStr());
  offLight.Init(GetShape(), selectionOffLight.CStr());
}

void VASILightsType::InitShapeLevel(int level) {
  EntityAIType::InitShapeLevel(level);
  whiteLight.InitLevel(GetShape(), level);
  redLight.InitLevel(GetShape(), level);
  offLight.InitLevel(GetShape(), level);
}

void VASILightsType::DeinitShapeLevel(int level) {
  whiteLight.DeinitLevel(level);
  redLight.DeinitLevel(level);
  offLight.DeinitLevel(level);
  EntityAIType::DeinitShapeLevel(level);
}

Object* VASILightsType::CreateEntity(int creationFlag) { return new VASILights(this, ObjectId()); }

// The viewer must be on the negative z side. The cone is measured from the nearest point of the
// face, so a wide row of lights is not left by stepping aside within its width; the colour
// compares the height above the model origin with the slope line. With slope 0.05 and half sizes 5
// and 1, a viewer at (0, 10, -100) is above the line's height of 5 and sees white, at (0, 3, -100)
// red, and at (60, 10, -100) nothing, being outside the cone.
int VasiLightState(const Vector3& p, float slope, float halfWidth, float halfHeight) {
  if (p.z >= 0.0f) return 0;
  // From the nearest point of the light box's face to the viewer.
  const Vector3 toViewer(p.x - std::clamp(p.x, -halfWidth, halfWidth), p.y - std::clamp(p.y, -halfHeight, halfHeight),
                         p.z);
  const Vector3 slopeDirection(0.0f, slope, -1.0f);
  const float dot = toViewer.DotProduct(slopeDirection);
  const float lengths = std::sqrt(toViewer.SquareSize() * slopeDirection.SquareSize());
  // The cosine test is multiplied out, so no division by the lengths is needed.
  if (lengths <= 0.0f || dot <= kConeCos * lengths) return 0;
  return p.y < -slope * p.z ? 2 : 1;
}

VASILights::VASILights(VASILightsType* type, ObjectId id) : EntityAI(type) {
  SetObjectId(id);
  // The model's destruction kind, buildings always deforming.
  if (destructionKind_ == DestructBuildingNoDeformation) destructionKind_ = DestructBuilding;
  SetSimulationPrecision(15.489f);
  RandomizeSimulationTime();
  SetInterpolationTimes(0.0f, 0.0f);
  // Static again, which the entity base cleared.
  flags_ |= kFlagStatic;
  kind_ = KindPrimary;
}

const VASILightsType* VASILights::LightsType() const { return DynCast<const VASILightsType>(GetEntityType()); }

void VASILights::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  EntityAI::Animate(context, level, engineSkinned, parent, distance2);
  const VASILightsType* type = LightsType();
  LODShape* shape = GetShape();
  if (!type || !shape) return;
  type->whiteLight.HideFaces(context, shape, level);
  type->redLight.HideFaces(context, shape, level);
  type->offLight.ShowFaces(context, shape, level);
}

Color VASILights::GlowColor(int state) {
  return state == 2 ? Color(3.19086f, 0.0684f, 0.0684f, 1.0f) : Color(1.0f, 1.0f, 1.0f, 1.0f);
}

// Brightnesses of 1 and 0.5 give (0.5 + 0.5) x 5000 = 5000, so 50 at distance 100 and 5000 at any
// distance up to 1. With no light at all the lower limit of 500 still leaves a glow.
float VASILights::GlowIntensity(const Color& mainFirst, const Color& mainSecond, float d) {
  const float lit = std::clamp((0.5f * mainFirst.Brightness() + mainSecond.Brightness()) * 5000.0f, 500.0f, 1.5e7f);
  return lit / std::max(d, kMinGlowDistance);
}

int VASILights::Glow(const Vector3& p, float d, const Color& mainFirst, const Color& mainSecond, Color& colour,
                     float& intensity) const {
  const VASILightsType* type = LightsType();
  const LODShape* shape = GetShape();
  // Only the size of the bounding box is used: VasiLightState takes the box as centred on the
  // model origin. Without a shape it shrinks to a point.
  const Vector3 half = shape ? (shape->Max() - shape->Min()) * 0.5f : Vector3(0.0f, 0.0f, 0.0f);
  const int state = VasiLightState(p, type ? type->vasiSlope : 0.0f, half.x, half.y);
  if (state == 0) return 0;
  colour = GlowColor(state);
  intensity = GlowIntensity(mainFirst, mainSecond, d);
  return state;
}

void VASILights::PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape,
                                          const Matrix4P& parentTransform, int level, int context,
                                          const DrawParameters& dp) {
  EntityAI::PrepareProxiesForDrawing(parent, shape, parentShape, parentTransform, level, context, dp);
  Scene* scene = GEntityServices().GetScene();
  const Camera* camera = scene ? scene->GetCamera() : nullptr;
  const SunMoonLight* main = scene ? scene->GetSunMoonLight() : nullptr;
  // main is null whenever there is no scene, so this check also covers the use of scene below.
  if (!camera || !main) return;
  Matrix4P toModel;
  toModel.SetInvertGeneral(parentTransform);
  const Vector3 eye = camera->Position();
  Color colour;
  float intensity = 0.0f;
  // The distance is taken in world coordinates, while the eye passed to Glow is in model
  // coordinates, where the slope is defined.
  const float d = (eye - parentTransform.Position()).Size();
  if (Glow(toModel * eye, d, main->GetDiffuse(), main->GetAmbient(), colour, intensity) == 0) return;
  scene->QueueGlow(Color(colour.r, colour.g, colour.b, intensity), parentTransform.Position());
}
