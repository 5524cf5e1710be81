/*
 * Moves, times out and draws point markers whose models are replaced by a flare. Move stamps the
 * current time, and Simulate compares that stamp with a lifetime to decide on deletion; the
 * artillery marker counts from its construction instead. For the laser and infrared markers,
 * DrawLevel passes the squared camera distance through DotSize to DrawMarkerDot, where a size of 0
 * draws nothing. The laser's dot depends on the age of its stamp, the infrared one on the light
 * state left by the last Simulate.
 */
#include "sim/effects/triggers/marker_targets.hpp"

#include <algorithm>
#include <cmath>

#include "config/archive/param_archive.hpp"
#include "config/main/config_value_helpers.hpp"
#include "config/tree/param_entry.hpp"
#include "entity/entity_services.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "net/network_manager.hpp"
#include "render/scene.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/reflector_lights.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "terrain/landscape.hpp"

namespace {
// The laser dot fades from view this long (s) after the spot's last move; a remote copy waits
// longer, as its moves arrive over the network.
constexpr float kDotFreshLocal = 0.3f;
constexpr float kDotFreshRemote = 2.0f;
constexpr float kLaserDotScale = 300.0f;
constexpr float kInfraredDotScale = 150.0f;
constexpr float kLaserDotMaxDivisor = 100.0f;

// Draws a dot of the size (nothing for 0) as the landscape's point flare.
void DrawMarkerDot(const Vector3& position, float size, const Color& colour) {
  // Written as a negated comparison so that NaN is turned away together with 0 and negative sizes.
  if (!(size > 0.0f)) return;
  Scene* scene = GEntityServices().GetScene();
  Landscape* landscape = scene ? scene->GetLandscape() : nullptr;
  if (landscape) landscape->DrawPointFlare(*scene, position, size, colour);
}
}  // namespace

MarkerDotView CurrentMarkerDotView() {
  MarkerDotView view;
  view.specialMode = GArmedViewServices().SpecialCameraMode();
  return view;
}

float LaserDotSize(float intensityDivisor, const MarkerDotView& view, float distance2) {
  if (!(distance2 > 0.0f)) return 0.0f;
  // A divisor of 0 takes the upper limit instead of dividing by zero. With divisor 0.5, d is 2,
  // and at a squared distance of 100 without zoom the size is 300 / 2 / 100 = 1.5. Divisors of 1
  // and above all end at d = 1 after the clamp.
  float d = intensityDivisor != 0.0f ? 1.0f / intensityDivisor : kLaserDotMaxDivisor;
  d = std::clamp(d, 1.0f, kLaserDotMaxDivisor);
  if (!view.specialMode) d *= view.zoom;
  // A zoom below 1 could pull d under its lower limit again: 1 times 0.5 is raised back to 1.
  d = std::max(d, 1.0f);
  return kLaserDotScale / d / distance2;
}

// The zoom multiplies the size here, while in LaserDotSize it divides it: at a squared distance of
// 100, zoom 2 gives 150 / 100 * 2 = 3.
float InfraredDotSize(const MarkerDotView& view, float distance2) {
  if (view.specialMode || !(distance2 > 0.0f)) return 0.0f;
  return kInfraredDotScale / distance2 * view.zoom;
}

void PrepareMarkerShape(LODShape* model) {
  if (!model) return;
  model->AddSpecialFlags(kMarkerShapeFlags);
  // The model's own flags are already set at this point; a model with a single level has no dot
  // level to change.
  if (model->NLevels() < 2) return;
  Shape* dot = model->GetLevelLocked(1);
  if (!dot) return;
  AutoArray<ShapeSection>& sections = dot->Sections();
  for (int i = 0; i < sections.Size(); i++) {
    // The two masks share no bit, so clearing does not undo the flag just set: 0x30001 becomes
    // 0xB0001 and then 0x80001.
    sections[i].special = (sections[i].special | kMarkerSectionFlag) & ~kMarkerSectionClear;
  }
  // Merging has to wait until the loop is done, because sections that differed only in the changed
  // bits are equal from then on.
  dot->MergeSections(0);
}

void LaserTargetType::InitShape() {
  EntityAIType::InitShape();
  PrepareMarkerShape(GetShape());
}

void NVMarkerTargetType::InitShape() {
  EntityAIType::InitShape();
  PrepareMarkerShape(GetShape());
}

// Entries are read one by one, so a missing one keeps the member's present value. Without an
// NVGMarker class nothing changes.
void NVMarkerTargetType::ReadMarker(const ParamEntryPtr& cls) {
  if (cls.IsNull()) return;
  const ParamEntryPtr marker = cls->FindEntry("NVGMarker");
  if (marker.IsNull() || !marker->IsClass()) return;
  if (const ParamEntryPtr e = marker->FindEntry("diffuse"); e.NotNull()) ReadColor(*e, diffuse);
  if (const ParamEntryPtr e = marker->FindEntry("ambient"); e.NotNull()) ReadColor(*e, ambient);
  if (const ParamEntryPtr e = marker->FindEntry("brightness"); e.NotNull()) brightness = e->GetFloat();
  if (const ParamEntryPtr e = marker->FindEntry("blinking"); e.NotNull()) blinking = e->GetBool();
  if (const ParamEntryPtr e = marker->FindEntry("onlyInNvg"); e.NotNull()) onlyInNvg = e->GetBool();
}

// ---- LaserTarget

namespace {
// How far (m) the nearest entity or static object under a laser spot is looked for.
constexpr float kSpotSearchRadius = 50.0f;

bool InsideBoundingSphere(const Object& object, const Vector3& position) {
  const LODShape* shape = object.GetShape();
  if (!shape) return false;
  const Vector3 centre = object.Transform().TransformPoint(shape->BoundingCenter());
  const float radius = object.Scale() * shape->BoundingSphere();
  // Squared lengths avoid a root, and a point exactly on the sphere counts as outside. Radius 2 at
  // scale 1.5 gives 9, so a point 2.5 away (6.25) is inside.
  return (position - centre).SquareSize() < radius * radius;
}
}  // namespace

Object* ObjectUnderSpot(Landscape& landscape, const Vector3& position, const Object* spot) {
  // A negative radius asks for the objects whose bounding sphere holds the position.
  Object* under = landscape.NearestObjectOfKinds(position, -1.0f, KindPrimary | KindEntity, spot);
  // Entities are searched before static objects, and the first kind with an object in range
  // settles the answer. An entity 40 m away whose sphere does not hold the position therefore
  // gives null, without a look at the static objects.
  for (const uint32_t kind : {uint32_t(KindEntity), uint32_t(KindPrimary)}) {
    if (Object* nearest = landscape.NearestObjectOfKinds(position, kSpotSearchRadius, kind, spot)) {
      return InsideBoundingSphere(*nearest, position) ? nearest : nullptr;
    }
  }
  // Reached only when neither search found an object within range, so the first query serves as
  // the fallback.
  return under;
}

LaserTarget::LaserTarget(EntityType* type, int flag) : EntityAIFull(type), lastRefresh_(now) {
  // The laser's red, as an 8-bit-per-channel colour.
  SetConstantColor(Color(255.0f / 255.0f, 0.0f, 0.0f, 255.0f / 255.0f));
}

// The position is set before UpdateSpotObject, which searches around Position().
void LaserTarget::Move(const Vector3& position) {
  SetPosition(position);
  lastRefresh_ = now;
  UpdateSpotObject();
}

void LaserTarget::Move(const Matrix4P& transform) {
  SetTransform(transform);
  lastRefresh_ = now;
  UpdateSpotObject();
}

void LaserTarget::UpdateSpotObject() {
  // Cleared first, so that without a scene or landscape the link is null and does not keep the
  // object of an earlier position.
  spotObject_ = SoftLink<Object>();
  Scene* scene = GEntityServices().GetScene();
  Landscape* landscape = scene ? scene->GetLandscape() : nullptr;
  if (landscape) spotObject_ = ObjectUnderSpot(*landscape, Position(), this);
}

bool LaserTarget::IsDotShown() const {
  return now - lastRefresh_ <= (IsLocal() ? kDotFreshLocal : kDotFreshRemote);
}

float LaserTarget::DotSize(const MarkerDotView& view, float distance2) const {
  return IsDotShown() ? LaserDotSize(intensityDivisor_, view, distance2) : 0.0f;
}

void LaserTarget::DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask,
                            const DrawParameters& dp, float lodTarget, float distance2, const Matrix4P& transform,
                            const ProxyDrawContext* proxy) {
  DrawMarkerDot(transform.Position(), DotSize(CurrentMarkerDotView(), distance2), Color(1.0f, 0.0f, 0.0f, 1.0f));
}

// This and TransferMsg both go straight to EntityAI, past EntityAIFull, and must stay paired so
// that the message type fits the items transferred.
int LaserTarget::GetNetworkMessageType(int messageClass) const { return EntityAI::GetNetworkMessageType(messageClass); }

int LaserTarget::TransferMsg(MessageTransferContext& context) { return EntityAI::TransferMsg(context); }

void LaserTarget::Simulate(float deltaT, int precision) {
  // Only the owning machine deletes the spot. The dot itself goes out much earlier, as IsDotShown
  // works with its own, shorter limits.
  if (IsLocal() && now - lastRefresh_ > kLifeWithoutMove && !IsDeleted()) SetDelete();
  EntityAIFull::Simulate(deltaT, precision);
}

// ---- ArtilleryMarkerTarget

ArtilleryMarkerTarget::ArtilleryMarkerTarget(EntityType* type, int flag) : EntityAIFull(type), created_(now) {}

// There is no test for the owner and no call of the base simulation: each copy counts from its own
// construction.
void ArtilleryMarkerTarget::Simulate(float deltaT, int precision) {
  if (now - created_ > kLife && !IsDeleted()) SetDelete();
}

// ---- NVMarkerTarget

NVMarkerTarget::NVMarkerTarget(EntityType* type, int flag) : EntityAIFull(type), lastActivation_(now) {}

// Defined here because the header only forward-declares LightPointOnVehicle, and releasing the
// light needs the full type.
NVMarkerTarget::~NVMarkerTarget() = default;

void NVMarkerTarget::Move(const Vector3& position) {
  SetPosition(position);
  lastActivation_ = now;
}

void NVMarkerTarget::Move(const Matrix4P& transform) {
  SetTransform(transform);
  lastActivation_ = now;
}

// The first step makes the light, still off, and later steps switch it. The lifetime and damage
// check follows in either case.
void NVMarkerTarget::Simulate(float deltaT, int precision) {
  const auto* type = dynamic_cast<const NVMarkerTargetType*>(GetEntityType());
  if (light_) {
    bool on = true;
    // Dark in the first half of every second after the light came on.
    if (type && type->blinking) on = static_cast<long long>(std::floor(2.0f * (now - lightStart_))) % 2 != 0;
    // Night vision can only darken the light further; it does not override the dark half of a
    // blink.
    if (type && type->onlyInNvg) on = on && GArmedViewServices().CameraNightVision();
    lightOn_ = on;
    light_->SetOn(on);
  } else {
    const Color diffuse = type ? type->diffuse : Color(1.0f, 1.0f, 1.0f, 1.0f);
    const Color ambient = type ? type->ambient : Color(0.0f, 0.0f, 0.0f, 1.0f);
    light_ = new LightPointOnVehicle(diffuse, ambient, this, Vector3());
    light_->SetBrightness(type ? type->brightness : 1.0f);
    light_->SetOn(lightOn_);
    if (Scene* scene = GEntityServices().GetScene()) scene->AddLight(light_.GetRef());
    lightStart_ = now;
  }
  if (GetTotalDamage() <= kMaxDamage && now - lastActivation_ <= kLifeWithoutMove) {
    EntityAIFull::Simulate(deltaT, precision);
    return;
  }
  // Damaged, or left alone too long: the owner removes it; a remote copy asks the owner, once.
  if (IsLocal()) {
    if (!IsDeleted()) SetDelete();
  } else if (!askedOwnerToDelete_) {
    if (INetworkManager* network = GetNetworkManager()) network->AskForDeleteVehicle(this);
    askedOwnerToDelete_ = true;
  }
  light_ = Ref<LightPointOnVehicle>();
  // Makes DotSize return 0, so the dot is gone even if the object remains for a while after the
  // request to delete it.
  lightOn_ = false;
  EntityAIFull::Simulate(deltaT, precision);
}

float NVMarkerTarget::DotSize(const MarkerDotView& view, float distance2) const {
  return lightOn_ ? InfraredDotSize(view, distance2) : 0.0f;
}

void NVMarkerTarget::DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask,
                               const DrawParameters& dp, float lodTarget, float distance2,
                               const Matrix4P& transform, const ProxyDrawContext* proxy) {
  const auto* type = dynamic_cast<const NVMarkerTargetType*>(GetEntityType());
  DrawMarkerDot(transform.Position(), DotSize(CurrentMarkerDotView(), distance2),
                type ? type->diffuse : Color(1.0f, 1.0f, 1.0f, 1.0f));
}

LSError NVMarkerTarget::Serialize(ParamArchive& ar) {
  if (LSError e = EntityAIFull::Serialize(ar)) return e;
  // Without the saved stamp a loaded marker would keep the one from its constructor and start its
  // lifetime over.
  return ar.SerializeTime("lastActivation", lastActivation_, 1);
}

int NVMarkerTarget::GetNetworkMessageType(int messageClass) const {
  // -1 stands for no message of this class.
  if (messageClass == NMCUpdateDamage) return -1;
  return EntityAIFull::GetNetworkMessageType(messageClass);
}

int NVMarkerTarget::TransferMsg(MessageTransferContext& context) {
  if (context.IsSending()) return EntityAIFull::TransferMsg(context);
  return EntityAI::TransferMsg(context);
}
