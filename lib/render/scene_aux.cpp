// The scene's auxiliary objects of one frame (diagnostic arrows and texts, infrared laser
// beams, light cones and flares) and the removal of a draw-list record.

#include "render/scene_aux.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/point2.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/object.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render_base/font.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_list.hpp"

SIM_DEFINE_CLASS_TOKEN(TempVehicle)
SIM_DEFINE_CLASS_TOKEN(SelArrow)
SIM_DEFINE_CLASS_TOKEN(ObjectLight)

namespace {

const Vector3 kWorldUp(0.0f, 1.0f, 0.0f);

// Beams are drawn up to this far from their origin.
constexpr float kBeamReach = 100.0f;
// Lasers whose origin lies farther from the camera (squared metres) are not drawn.
constexpr float kLaserRange2 = 50000.0f;
constexpr int kMaxBeams = 16;
// Of the labels placed without a link, the walk stops at the hundredth.
constexpr int kMaxLabels = 100;

TexMaterial* FirstMaterial(const Object& object, int level) {
  const LODShape* shape = object.GetShape();
  if (!shape || level < 0 || level >= shape->NLevels()) return nullptr;
  Shape* s = shape->GetLevelLocked(level);
  if (!s || s->Sections().Size() == 0) return nullptr;
  return s->Sections()[0].material.GetRef();
}

void SetEmissive(TexMaterial& m, const Color& emissive) {
  const Color ambient = m.GetAmbient(), diffuse = m.GetDiffuse(), forced = m.GetForcedDiffuse();
  const Color specular = m.GetSpecular();
  m.SetColors(emissive, ambient, diffuse, forced, specular, m.GetSpecularPower());
}

// A frame looking along the direction with the world's up.
Matrix3 LookAlong(const Vector3& direction) {
  Matrix3 m;
  m.SetDirectionAndUp(direction, kWorldUp);
  return m;
}

// The distance along the ray to the ground or the sea, when it meets them within `reach`;
// reach when it does not. Marched at 1 m and refined by halving.
float GroundOrSeaDistance(const Landscape& landscape, const Vector3& from, const Vector3& direction, float reach) {
  const auto below = [&](float t) {
    const Vector3 p = from + direction * t;
    return p.y <= std::max(landscape.SurfaceY(p.x, p.z), landscape.GetSeaLevel());
  };
  if (below(0.0f)) return 0.0f;
  float previous = 0.0f;
  for (float t = 1.0f;; t += 1.0f) {
    const float at = std::min(t, reach);
    if (below(at)) {
      float lo = previous, hi = at;
      for (int i = 0; i < 12; i++) {
        const float mid = 0.5f * (lo + hi);
        (below(mid) ? hi : lo) = mid;
      }
      return hi;
    }
    if (at >= reach) return reach;
    previous = at;
  }
}

// Where the segment from a to b, widened by `radius`, first enters an object's bounding sphere;
// the distance from a along the segment, or -1 when it misses.
float SphereEntry(const Vector3& a, const Vector3& direction, float length, const Vector3& centre, float radius) {
  const Vector3 w = a - centre;
  const float b = w.DotProduct(direction);
  const float c = w.SquareSize() - radius * radius;
  if (c <= 0.0f) return 0.0f;
  const float d = b * b - c;
  if (d < 0.0f) return -1.0f;
  const float t = -b - std::sqrt(d);
  return t >= 0.0f && t <= length ? t : -1.0f;
}

// The nearest point from a toward b at which an object filed in the landscape's grid (but the
// owner) is met within radius of the segment; b when none is.
Vector3 FirstObjectAlong(const Landscape& landscape, const Vector3& a, const Vector3& b, float radius,
                         const Object* ignore) {
  const Vector3 ab = b - a;
  const float length = ab.Size();
  if (length < FLT_MIN) return b;
  const Vector3 direction = ab * (1.0f / length);
  int x0, z0, x1, z1;
  const Vector3 lo(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
  const Vector3 hi(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
  landscape.GetObjectGridRange(lo, hi, radius, x0, z0, x1, z1);
  float nearest = length;
  const auto test = [&](const Object* object) {
    if (!object || object == ignore) return;
    const float r = object->GetRadius(object->RenderVisualState()) + radius;
    const float t = SphereEntry(a, direction, length, object->RenderVisualState().Position(), r);
    if (t >= 0.0f && t < nearest) nearest = t;
  };
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) {
      const ObjectListFull* cell = landscape.GetObjectCell(x, z);
      if (!cell) continue;
      for (const Ref<Object>& object : cell->Objects()) test(object.GetRef());
      for (const OLinkObject& link : cell->Moving()) test(link.GetLink());
    }
  }
  return a + direction * nearest;
}

}  // namespace

// ---- The auxiliary object classes

TempVehicle::TempVehicle(LODShape* shape) : Entity(FindEntityTypeByName("temp").GetRef(), shape) {
  SetObjectId(ObjectId(-1));
}

ObjectLight::ObjectLight(LODShape* shape) : ObjectColored(shape, -1, ObjectId()) {}

void ObjectLight::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  ObjectColored::Animate(context, level, engineSkinned, parent, distance2);
  TexMaterial* material = FirstMaterial(*this, level);
  if (!material) return;
  savedEmissive_ = material->GetEmissive();
  const Color c = GetConstantColor();
  SetEmissive(*material, Color(savedEmissive_.r * c.r, savedEmissive_.g * c.g, savedEmissive_.b * c.b,
                               savedEmissive_.a * c.a));
}

void ObjectLight::Deanimate(int level, bool engineSkinned) {
  ObjectColored::Deanimate(level, engineSkinned);
  if (TexMaterial* material = FirstMaterial(*this, level)) SetEmissive(*material, savedEmissive_);
}

// ---- Diagnostic objects

void Scene::QueueAuxiliaryObject(Object* object) {
  if (!object) return;
  frameObjects_.Add(Ref<Object>(object));
  Queue(object, 1, 0, kClipAll, true, SceneDrawItem::kPlaced);
}

bool Scene::AddDiagnosticObject(Object* object) {
  if (!object) return false;
  if (diagnosticObjects_.Size() > kMaxDiagnosticObjects) {
    LogMessage("Too many diagnostics objects");
    return false;
  }
  diagnosticObjects_.Add(Ref<Object>(object));
  return true;
}

void Scene::QueueDiagnosticObjects() {
  for (int i = 0; i < diagnosticObjects_.Size(); i++) QueueAuxiliaryObject(diagnosticObjects_[i].GetRef());
  diagnosticObjects_.Clear();
}

void Scene::SetSelectionArrow(Object* arrow) { selectionArrow_ = arrow; }

SelArrow* Scene::NewDiagnosticArrow() {
  if (diagnosticObjects_.Size() > kMaxDiagnosticObjects) {
    LogMessage("Too many diagnostics objects");
    return nullptr;
  }
  return new SelArrow(GetCoreShape(CoreShape::forceArrowModel));
}

void Scene::AddDiagnosticArrow(const Vector3& position) {
  Ref<SelArrow> arrow(NewDiagnosticArrow());
  if (!arrow) return;
  Matrix3 turn;
  turn.SetRotationX(1.5707964f);
  arrow->SetOrientation(turn);
  // Lifted by the model's centre, so the turned arrow stands on the point instead of in it.
  const LODShape* shape = arrow->GetShape();
  arrow->SetPosition(position + Vector3(0.0f, shape ? shape->BoundingCenter().y : 0.0f, 0.0f));
  AddDiagnosticObject(arrow.GetRef());
}

void Scene::DrawDiagnosticArrow(SelArrow* arrow, bool immediately) {
  if (!arrow) return;
  if (!immediately) {
    AddDiagnosticObject(arrow);
    return;
  }
  const LODShape* shape = arrow->GetShape();
  if (!engine_ || !shape || shape->NLevels() < 1) return;
  arrow->DrawLevel(-1, 0, kClipAll, 0, DrawParameters(), 0, 0.1f, arrow->GetRenderTransform(), nullptr);
}

// ---- Diagnostic texts

int Scene::AddDiagnosticText(const char* text, const Vector3& position, const Color& color, float size,
                             int32_t link) {
  return diagnosticTexts_.Add(DiagnosticText{RStringCT(text ? text : ""), color, position, size, link});
}

float Scene::PlaceDiagnosticLabels(AutoArray<PlacedLabel>& placed) {
  placed.Resize(0);
  if (diagnosticTexts_.Size() == 0 || !engine_) return 0.0f;
  const float height = static_cast<float>(engine_->GetHeight());
  const float s = std::min(engine_->GetDebugFontSize(), 16.0f / std::max(height, 1.0f));
  const Vector3 eye = camera_->Position();
  std::stable_sort(diagnosticTexts_.Data(), diagnosticTexts_.Data() + diagnosticTexts_.Size(),
                   [&](const DiagnosticText& a, const DiagnosticText& b) {
                     return (a.position - eye).SquareSize() < (b.position - eye).SquareSize();
                   });
  const float w = screenWidth_ > 0.0f ? screenWidth_ : static_cast<float>(engine_->GetWidth());
  const float h = screenHeight_ > 0.0f ? screenHeight_ : height;
  const float nearest = std::min(1.0f, 2.5f * camera_->Near());
  const Matrix4P& toCamera = camera_->GetInvTransform();
  // The depths of the labels placed without a link, which later labels link to by index.
  std::vector<float> anchors;
  int unlinked = 0;
  for (int i = 0; i < diagnosticTexts_.Size(); i++) {
    const DiagnosticText& record = diagnosticTexts_[i];
    // A negative link names no label. A link to a label not placed (yet) falls through to be
    // placed as a label of its own.
    if (record.link < 0) continue;
    const Vector3 p = toCamera * record.position;
    if (!(p.z >= nearest)) continue;
    const float x = 0.5f * w * camera_->InvLeft() * (p.x / p.z) + 0.5f * w;
    const float y = -0.5f * h * camera_->InvTop() * (p.y / p.z) + 0.5f * h;
    if (!(x >= -0.1f * w && x <= w && y >= -0.1f * h && y <= h)) continue;
    if (record.link < unlinked && placed.Size() < kMaxLabels) {
      const float f = std::min(1.0f, anchors[record.link] / p.z);
      // Under two pixels the text cannot be read.
      if (height * f * s < 2.0f) continue;
      placed.Add(PlacedLabel{x, y, i, f});
      continue;
    }
    unlinked++;
    if (unlinked == kMaxLabels) break;
    anchors.push_back(p.z);
    placed.Add(PlacedLabel{x, y, i, 1.0f});
  }
  return s;
}

void Scene::DrawDiagnosticTexts() {
  if (diagnosticTexts_.Size() == 0) return;
  if (engine_) {
    engine_->Flush();
    AutoArray<PlacedLabel> placed;
    const float s = PlaceDiagnosticLabels(placed);
    TextDrawParams params;
    params.font = engine_->GetDebugFont();
    for (int i = placed.Size() - 1; i >= 0; i--) {
      const PlacedLabel& label = placed[i];
      const DiagnosticText& record = diagnosticTexts_[label.record];
      params.size = record.size * label.factor * s;
      params.color = PackedColor(0x80000000u);
      engine_->DrawTextPixels(Point2(label.x + 1.0f, label.y + 1.0f), params, record.text.CStr());
      params.color = PackedColor(record.color);
      engine_->DrawTextPixels(Point2(label.x, label.y), params, record.text.CStr());
    }
  }
  diagnosticTexts_.Clear();
  if (engine_) engine_->FlushPrimitives();
}

// ---- Infrared lasers

void Scene::SetIRLaser(const Object* owner, bool on, const Vector3& origin, const Vector3& direction) {
  int index = -1;
  for (int i = 0; i < irLasers_.Size(); i++) {
    if (irLasers_[i].owner == owner) {
      index = i;
      break;
    }
  }
  if (!on) {
    if (index >= 0) irLasers_.Delete(index);
    return;
  }
  if (index < 0) index = irLasers_.Add(IRLaser{owner, direction, origin, origin, false});
  irLasers_[index].origin = origin;
  irLasers_[index].direction = direction;
}

void Scene::DrawIRLasersIfVisible() {
  if (engine_ && engine_->GetNightVision()) DrawIRLasers(*camera_, irLasers_);
}

void Scene::DrawIRLasers(const Camera& camera, AutoArray<IRLaser>& lasers) {
  if (lasers.Size() == 0 || !engine_ || !(engine_->GetNightVision() || engine_->GetThermalVision())) return;
  const Vector3 c = camera.Position();
  const Vector3 v = camera.Orientation().Direction();
  const auto inFront = [&](const Vector3& p) { return (p - c).DotProduct(v) >= 0.0f; };
  struct Beam {
    float weight;
    int laser;
  };
  std::vector<Beam> beams;
  beams.reserve(64);
  for (int i = 0; i < lasers.Size(); i++) {
    IRLaser& laser = lasers[i];
    if ((laser.origin - c).SquareSize() > kLaserRange2) continue;
    laser.originBehind = !inFront(laser.origin);
    if (laser.direction.DotProduct(v) < 0.0f && laser.originBehind) continue;
    laser.end = laser.origin + laser.direction * kBeamReach;
    if (laser.originBehind && !inFront(laser.end)) continue;
    // The beam is seen best from the side: its weight grows with the camera's distance from its
    // line.
    const float length2 = laser.direction.SquareSize();
    float distance = 0.0f;
    if (length2 >= FLT_MIN) {
      const Vector3 w = c - laser.origin;
      distance = (w - laser.direction * (w.DotProduct(laser.direction) / length2)).Size();
    }
    beams.push_back(Beam{std::clamp(0.01f * distance, 0.0f, 1.0f), i});
  }
  std::stable_sort(beams.begin(), beams.end(), [](const Beam& a, const Beam& b) { return a.weight > b.weight; });
  if (beams.size() > kMaxBeams) beams.resize(kMaxBeams);
  // The optics zoom of the camera's vehicle would widen the beams; no vehicle reports one yet.
  const float k = 1.0f;
  for (const Beam& beam : beams) {
    IRLaser& laser = lasers[beam.laser];
    if (landscape_) {
      const float hit = GroundOrSeaDistance(*landscape_, laser.origin, laser.direction, kBeamReach);
      if (hit < kBeamReach) laser.end = laser.origin + laser.direction * hit;
      if (!laser.originBehind || inFront(laser.end)) {
        laser.end = FirstObjectAlong(*landscape_, laser.origin, laser.end, 0.5f, laser.owner);
      }
    }
    if (!laser.originBehind || inFront(laser.end)) {
      DrawLaserBeam(laser.origin, laser.direction, (laser.end - laser.origin).Size(), beam.weight * k);
    }
  }
}

void Scene::DrawLaserBeam(const Vector3& origin, const Vector3& direction, float length, float width) {
  Ref<ObjectColored> beam(new ObjectColored(GetCoreShape(CoreShape::rayModel), -1, ObjectId()));
  beam->SetConstantColor(Color(0.0f, 1.0f, 0.0f, 1.0f));
  const Matrix3 frame = LookAlong(direction);
  const float across = width * 2.85f + 0.15f;
  const float along = std::max(length, 0.01f);
  const Matrix3 scaled(frame.Aside() * across, frame.Up() * across, frame.Direction() * along);
  beam->SetTransformPossiblySkewed(Matrix4P(scaled, origin + frame.Direction() * (0.5f * length)));
  QueueAuxiliaryObject(beam.GetRef());
}

// ---- Light cones and flares

void Scene::DrawLightCone(LODShape* shape, const Vector3& position, const Vector3& direction, const Color& color,
                          const Vector3& size) {
  Ref<ObjectLight> cone(new ObjectLight(shape));
  cone->SetConstantColor(Color(color.r, color.g, color.b, GetLightVisibility()));
  const Matrix3 frame = LookAlong(direction);
  const Vector3 offset = shape ? shape->BoundingCenter() * 0.2f : Vector3(0.0f, 0.0f, 0.0f);
  const Matrix3 scaled(frame.Aside() * size.x, frame.Up() * size.y, frame.Direction() * size.z);
  cone->SetTransformPossiblySkewed(Matrix4P(scaled, position + frame * offset));
  QueueAuxiliaryObject(cone.GetRef());
}

void Scene::DrawLightFlare(LODShape* shape, const Color& color, const Matrix4P& transform, float size,
                           bool faceCamera) {
  if (engine_ && engine_->GetThermalVision()) return;
  Ref<ObjectLight> flare(new ObjectLight(shape));
  // The flare's colour as the engine would store it: 8 bits a channel.
  Color c = static_cast<Color>(PackedColor(color));
  c.a = GetLightVisibility();
  flare->SetConstantColor(c);
  const Vector3 offset = shape ? shape->BoundingCenter() * size : Vector3(0.0f, 0.0f, 0.0f);
  const Vector3 position = transform * offset;
  Matrix3 orientation = transform.Orientation();
  if (faceCamera) orientation = LookAlong(position - camera_->Position());
  orientation.SetScale(size);
  flare->SetTransformPossiblySkewed(Matrix4P(orientation, position));
  QueueAuxiliaryObject(flare.GetRef());
}

// ---- The draw list

bool Scene::RemoveEntry(SortObject* entry) {
  for (int i = 0; i < drawList_.Size(); i++) {
    if (drawList_[i].GetRef() != entry) continue;
    if (Object* object = entry->GetObject()) {
      if (object->GetDrawRecord() == entry) object->SetDrawRecord(nullptr);
    }
    drawList_.Delete(i);
    return true;
  }
  return false;
}
