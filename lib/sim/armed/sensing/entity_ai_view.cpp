// What a view of an armed entity needs: the models of its always-shown and flag proxies, the
// level of the view loaded with its textures, and whether the camera looks out of the entity.
// Also the text decals drawn on a model's decal selection.

#include <cmath>

#include "core/math/color.hpp"
#include "core/strings/rstring.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity_services.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render_base/engine.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// Stands for "no level". The proxy loops compare with it directly, while PreloadForView lets its
// range check against NLevels() catch it.
constexpr int kNoViewLevel = 127;

// Proxies drawn whatever the entity does: a type simulated as "alwaysshow", or no type at all.
bool IsAlwaysShown(const Object& proxy) {
  const EntityType* type = proxy.GetEntityType();
  return !type || CompareNoCase(type->GetSimulation().CStr(), "alwaysshow") == 0;
}

ArmedViewServices gBaseViewServices;
// Never null: SetArmedViewServices puts the base object back when it is given null, so
// GArmedViewServices can dereference it unchecked.
ArmedViewServices* gViewServices = &gBaseViewServices;

}  // namespace

ArmedViewServices& GArmedViewServices() { return *gViewServices; }

// Answers null when the base object was installed, so handing the result back later restores
// exactly what was there before. Only the pointer is kept: the object must stay alive while it is
// installed.
ArmedViewServices* SetArmedViewServices(ArmedViewServices* services) {
  ArmedViewServices* previous = gViewServices == &gBaseViewServices ? nullptr : gViewServices;
  gViewServices = services ? services : &gBaseViewServices;
  return previous;
}

// Stops at the first proxy that is not ready and answers false, so the caller has to ask again
// until it gets true. An entity without a type or shape has nothing to wait for and counts as
// ready.
bool EntityAI::PreloadProxies(int level, float distance) const {
  const EntityType* type = GetEntityType();
  if (!type || !GetShape()) return true;
  const bool flagShown = flag_.NotNull() && ShowsFlag();
  const float ownScale = RenderVisualState().Scale();
  for (int i = 0; i < type->ProxyCount(level); i++) {
    const Object* proxy = type->ProxyObject(level, i);
    if (!proxy) continue;
    if (!IsAlwaysShown(*proxy) && !(flagShown && IsFlagObject(proxy))) continue;
    LODShape* model = proxy->GetShape();
    if (!model) continue;
    // Both scales multiply the distance: 100 m with an own scale of 1 and a proxy scale of 0.5
    // gives 50, and the level and the textures are then asked for with 2500.
    const float d = distance * ownScale * proxy->Scale();
    const int needed = GEntityServices().PreloadShapeLevelFromDistance2(model, d * d);
    // Not ready yet (-1), or no level of the model fits the distance.
    if (needed < 0 || needed == kNoViewLevel) return false;
    const ShapeUsed locked = model->LevelLocked(needed);
    if (locked.IsNull()) return false;
    if (locked->PreloadTextures(d * d, nullptr, false, nullptr) > 0) return false;
  }
  return true;
}

// Counts only the always-shown proxies, so unlike in PreloadProxies a flag adds nothing here. A
// proxy without a usable level at this distance adds no faces.
int EntityAI::SumProxyCost(int level, const Matrix4P& transform, float distance2) const {
  const EntityType* type = GetEntityType();
  if (!type) return 0;
  int faces = 0;
  for (int i = 0; i < type->ProxyCount(level); i++) {
    const Object* proxy = type->ProxyObject(level, i);
    if (!proxy || !proxy->GetShape() || !IsAlwaysShown(*proxy)) continue;
    const int l = GObjectDrawServices().ProxyLevel(proxy->GetShape(), distance2, 1.0f);
    if (l < 0 || l == kNoViewLevel) continue;
    faces += proxy->GetComplexity(l, transform);
  }
  return faces;
}

// Translates the camera's inside level into a view level by its resolution. Any failure on the
// way, from a missing shape to a resolution near none of the three values, gives kNoViewLevel.
int EntityAI::GetViewLevel(int cameraType) const {
  const LODShape* shape = GetShape();
  const int inside = GetInsideLevel(cameraType);
  if (!shape || inside < 0 || inside >= shape->NLevels()) return kNoViewLevel;
  const float r = shape->Resolution(inside);
  for (const float view : {1000.0f, 1100.0f, 1200.0f}) {
    // The tolerance is 1% of each value, so the bands (990 to 1010, 1089 to 1111, 1188 to 1212) do
    // not overlap and at most one can match. A resolution of 1095 misses 1000 by 95 but lies
    // within 11 of 1100.
    if (std::fabs(r - view) > 0.01f * view) continue;
    const int level = shape->FindLevelByResolution(view);
    return level >= 0 ? level : kNoViewLevel;
  }
  return kNoViewLevel;
}

// True means ready or nothing to load, false means ask again. The order matters: the level must be
// loaded before it can be locked, and locked before its faces and textures can be asked about.
bool EntityAI::PreloadForView(int kind, int cameraType, float distance, bool wait) const {
  if (kind == kViewLevelOfCamera && cameraType == 0 && !PreloadViewProxies()) return false;
  LODShape* shape = GetShape();
  int level = kNoViewLevel;
  switch (kind) {
    case kViewLevelOfCamera:
      level = GetViewLevel(cameraType);
      break;
    case kInsideLevelOfCamera:
      level = GetInsideLevel(cameraType);
      break;
    case kMainLevel:
      level = shape && shape->NLevels() > 0 ? 0 : kNoViewLevel;
      break;
    default:
      return true;
  }
  // A camera without a matching level ends here, kNoViewLevel included; answering false would keep
  // a caller waiting for something that never loads.
  if (!shape || level < 0 || level >= shape->NLevels()) return true;
  ShapeRef* ref = shape->LevelRef(level);
  if (!ref) return true;
  if (!ref->IsLoaded()) {
    if (!wait) return false;
    ref->Request(true);
    // The request may still leave the level unloaded, so its state is read again before the level
    // is locked.
    if (!ref->IsLoaded()) return false;
  }
  const ShapeUsed locked = shape->LevelLocked(level);
  if (locked.IsNull()) return false;
  // The inside level of a camera may be an empty placeholder: nothing to show, nothing to wait for.
  if (kind == kInsideLevelOfCamera && locked->NFaces() == 0) return true;
  if (locked->PreloadTextures(distance * distance, nullptr, false, nullptr) > 0) return false;
  // An inside level is complete with its own textures; the view and main levels also wait for the
  // proxies drawn with them.
  return kind == kInsideLevelOfCamera || PreloadProxies(level, distance);
}

bool EntityAI::SeatsPlayerUnit() const { return GArmedViewServices().PlayerPerson() == this; }

// Climbs the chain of attachments first: whatever hangs on an entity seen from inside counts as
// seen from inside too. The recursion ends at a holder that is null or no EntityAI, so attachments
// must not form a loop.
bool EntityAI::IsViewedFromInside() const {
  if (const auto* holder = dynamic_cast<const EntityAI*>(GetAttachedTo()); holder && holder->IsViewedFromInside()) {
    return true;
  }
  const ArmedViewServices& view = GArmedViewServices();
  if (view.CameraVehicle() != this || view.SpecialCameraMode()) return false;
  switch (view.ViewMode()) {
    case 0:
      return true;
    case 1:
      // In this mode being the camera's vehicle is not enough: the entity must itself be the
      // player's person.
      return SeatsPlayerUnit();
    default:
      return false;
  }
}

int DrawTextDecals(Engine& engine, const AutoArray<TextDecal>& decals, const Matrix4P& transform,
                   const Vector3& camera, float textScale, const char* text, const Font* font, PackedColor color) {
  if (!text || !*text) return 0;
  int drawn = 0;
  for (int i = 0; i < decals.Size(); i++) {
    const TextDecal& decal = decals[i];
    const Vector3 position = transform * decal.position;
    // Compares squares to avoid a root: a decal shows up to sqrt(textScale * size / 40). With a
    // scale of 1000 and a size of 0.5 that is sqrt(12.5), about 3.5 m.
    if ((position - camera).SquareSize() * 40.0f > textScale * decal.size) continue;
    const Vector3 normal = transform.Rotate(decal.normal).Normalized();
    // Upright along the model's up axis where the surface allows, else along its direction.
    Vector3 up = transform.Up() - normal * transform.Up().DotProduct(normal);
    // On a surface facing straight up or down the projected up axis shrinks to nothing and could
    // not be normalised, so the model's direction takes its place.
    if (up.SquareSize() < 1e-6f) up = transform.Direction() - normal * transform.Direction().DotProduct(normal);
    up = up.Normalized();
    const Vector3 right = normal.CrossProduct(up);
    // Lifted 0.01 along the normal so that the text does not lie in the same plane as the surface
    // and flicker against it. The normal and up are perpendicular unit vectors, so right has unit
    // length and letters come out 0.8 times as wide as high.
    engine.DrawText3DCentered(position + normal * 0.01f, up * decal.size, right * (decal.size * 0.8f), color, font, 0,
                              0, text, 0.0f, 0.0f, 1e10f, 1e10f);
    drawn++;
  }
  return drawn;
}
