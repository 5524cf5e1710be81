// The destroy phase of an object and the deformation it shows: buildings sink into themselves,
// trees fall over about their foot, tents flatten along the slope.

#include <cmath>

#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"
#include "entity/object.hpp"

namespace {

// 0.95 × (p / 255)²: at phase 255 a building keeps 5 % of its height.
constexpr float kBuildingSquash = 0.0000146097655f;
// 0.25 × (p / 255)²: at phase 255 it has sunk by a quarter of its height.
constexpr float kBuildingSink = 0.0000038446751f;
// π / 510 per phase step: the tree's eased fall reaches 90° at phase 255.
constexpr float kTreeStep = 0.006159986f;
constexpr float kHalfPi = 1.5707963f;
// 0.9 / 255 per phase step: at phase 255 a tent keeps 10 % of its height.
constexpr float kTentSquash = 0.0035294117f;

Matrix4P Translation(const Vector3& v) {
  Matrix4P m;
  m.SetTranslation(v);
  return m;
}

Matrix4P ScaleY(float k) {
  Matrix3 o;
  o.SetDiagonal(1.0f, k, 1.0f);
  return Matrix4P(o, Vector3(0.0f, 0.0f, 0.0f));
}

// (x, y, z) -> (x, y + dX x + dZ z, z).
Matrix4P ShearY(float dX, float dZ) {
  return Matrix4P(Matrix3(Vector3(1.0f, dX, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, dZ, 1.0f)),
                  Vector3(0.0f, 0.0f, 0.0f));
}

float BuildingHeightScale(int phase) { return 1.0f - kBuildingSquash * static_cast<float>(phase * phase); }

}  // namespace

void Object::SetDestroyPhase(int phase) {
  if (phase < 0) phase = 0;
  if (phase > 255) phase = 255;
  if (phase == destroyPhase_) return;
  if (GetDestructionAnimation()) {
    // The destruction animation shows the phase.
    destroyPhase_ = static_cast<uint8_t>(phase);
    return;
  }
  const int old = destroyPhase_;
  const LODShape* shape = GetShape();
  const Vector3 c = shape ? shape->BoundingCenter() : Vector3(0.0f, 0.0f, 0.0f);
  const Matrix4P& t = Transform();
  bool moved = true;
  switch (GetDestructionKind()) {
    case DestructBuilding: {
      const float h = c.y + (shape ? shape->Max().y : 0.0f);
      // The sink of the old phase is undone first, so that the squash always keeps the model's
      // ground point (the world position of the model origin) in place.
      const Matrix4P raised = Translation(Vector3(0.0f, kBuildingSink * static_cast<float>(old * old) * h, 0.0f)) * t;
      const Vector3 ground = raised.TransformPoint(-c);
      const float k = BuildingHeightScale(phase) / BuildingHeightScale(old);
      const Matrix4P squashed = Translation(ground) * ScaleY(k) * Translation(-ground) * raised;
      const Matrix4P sunk = Translation(Vector3(0.0f, -kBuildingSink * static_cast<float>(phase * phase) * h, 0.0f)) * squashed;
      SetTransformPossiblySkewed(sunk);
      break;
    }
    case DestructTree: {
      const float alpha = kHalfPi * (std::sin(static_cast<float>(phase) * kTreeStep) -
                                     std::sin(static_cast<float>(old) * kTreeStep));
      Matrix3 rx;
      rx.SetRotationX(alpha);
      SetTransform(t * Translation(-c) * Matrix4P(rx, Vector3(0.0f, 0.0f, 0.0f)) * Translation(c));
      break;
    }
    case DestructTent: {
      const Vector3 ground = t.TransformPoint(-c);
      float dX = 0.0f;
      float dZ = 0.0f;
      GDamageServices().SurfaceY(t.Position().x, t.Position().z, &dX, &dZ);
      const float k = (1.0f - kTentSquash * static_cast<float>(phase)) / (1.0f - kTentSquash * static_cast<float>(old));
      SetTransformPossiblySkewed(Translation(ground) * ShearY(dX, dZ) * ScaleY(k) * ShearY(-dX, -dZ) *
                                 Translation(-ground) * t);
      break;
    }
    default:
      moved = false;
      break;
  }
  if (moved) GDamageServices().OnObjectMoved(*this);
  destroyPhase_ = static_cast<uint8_t>(phase);
}

void Object::SetDestroyed(float value) {
  const int phase = DestroyPhaseFromProgress(value);
  const bool was = IsDestroyed();
  SetDestroyPhase(phase);
  if (phase > 0) {
    flags_ |= kFlagDestroyed;
  } else {
    flags_ &= static_cast<uint8_t>(~kFlagDestroyed);
  }
  if (was == IsDestroyed() || GetKind() != KindPrimary) return;
  // The AI plans around obstacles through cached fields of the grid squares around the object.
  DamageServices& services = GDamageServices();
  const float grid = services.LandGrid();
  const int x = static_cast<int>(std::floor(Position().x / grid));
  const int z = static_cast<int>(std::floor(Position().z / grid));
  for (int dz = -1; dz <= 1; dz++) {
    for (int dx = -1; dx <= 1; dx++) services.DropOperCache(x + dx, z + dz);
  }
}

bool Object::IsDeformedByDestruction() const {
  if (destroyPhase_ == 0 || GetDestructionAnimation()) return false;
  const int kind = GetDestructionKind();
  return kind == DestructBuilding || kind == DestructTree || kind == DestructTent;
}

bool Object::IsObstacle() const {
  const int kind = GetDestructionKind();
  return !(IsDestroyed() && (kind == DestructTree || kind == DestructTent));
}

bool Object::CanSmoke() const {
  const DamageServices& services = GDamageServices();
  const float sea = services.SeaLevel();
  const Vector3& p = Position();
  if (p.y < sea && services.SurfaceY(p.x, p.z) < sea) return false;
  return (flags_ & kFlagCanSmoke) != 0;
}

void Object::SetDestructionEffects(Entity* effects) {
  EnsureDamageRecord()->destructionEffects = effects;
  flags_ &= static_cast<uint8_t>(~kFlagCanSmoke);
}

Entity* Object::GetDestructionEffects() const { return damage_ ? damage_->destructionEffects.GetLink() : nullptr; }

void Object::DeleteDestructionEffects() {
  if (Entity* effects = GetDestructionEffects()) effects->SetDelete();
}
