/*
 * Makes a flag wave by simulating a cloth and laying the model's fabric vertices on it. The type
 * reads the cloth parameters and finds the fabric selection when its shape is set up; each flag
 * then makes its own cloth in the first step that finds level 0 loaded. Simulate moves the cloth
 * in the wind, and Animate maps each fabric vertex to a point of it. Without a cloth the flag is
 * still drawn and textured, only unbent.
 */
#include "sim/effects/objects/flag.hpp"

#include <algorithm>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "core/strings/string_utils.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "render_base/texture.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "terrain/landscape.hpp"

SIM_DEFINE_CLASS_TOKEN(Flag)
SIM_DEFINE_CLASS_TOKEN(FlagType)

Flag::Flag(EntityType* type, ObjectId id) : Entity(type) {
  SetSimulationPrecision(0.1f);
  RandomizeSimulationTime();
  SetInterpolationTimes(0.0f, 0.0f);
}

Flag::~Flag() = default;

void Flag::SetTexture(Texture* texture) {
  if (texture_.GetRef() != texture) texture_ = texture;
}

bool Flag::IsReady(const Matrix4P& transform) {
  if (cloth_) return true;
  LODShape* shape = GetShape();
  ShapeRef* level0 = shape ? shape->LevelRef(0) : nullptr;
  if (!level0) return false;
  // The load is requested without waiting. As cloth_ stays null, the next Simulate asks again.
  if (!level0->IsLoaded()) {
    level0->Request(false);
    return false;
  }
  InitCloth(transform);
  return true;
}

void Flag::InitCloth(const Matrix4P& transform) {
  FlagType* type = DynCast<FlagType>(GetEntityType());
  LODShape* shape = GetShape();
  if (!type || !shape) return;
  // The lock is held to the end of the function, because ComputeFabricRect reads the vertices of
  // this level.
  const ShapeUsed locked = shape->LevelLocked(0);
  if (!locked.GetShape() || type->Fabric().GetIndex(0) < 0) return;
  // Must precede Init, which takes the rectangle from the type's parameters. These are shared by
  // all flags of the type, and each new cloth writes the same values again.
  type->ComputeFabricRect();
  cloth_ = std::make_unique<Cloth>();
  cloth_->Init(type->cloth, transform, Vector3(0.0f, 0.0f, 0.0f));
}

void Flag::Simulate(float deltaT, int precision) {
  Entity::Simulate(deltaT, precision);
  const FlagType* type = DynCast<const FlagType>(GetEntityType());
  // Retried in every step until a cloth exists; until then the flag has only its entity step.
  if (!cloth_ && type) IsReady(Transform());
  if (!cloth_ || !type) return;
  const Vector3 wind = TheLandscape ? TheLandscape->GetWind(Position()) : Vector3(0.0f, 0.0f, 0.0f);
  cloth_->Step(type->cloth, Transform(), Speed(), deltaT, wind, precision);
}

void Flag::SimulateOnCarrier(const Matrix4P& transform, float deltaT, int importance) {
  // The transform has to be set first, since Simulate hands it to the cloth as the place to
  // follow.
  SetTransform(transform);
  Simulate(deltaT, importance);
}

void Flag::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  const FlagType* type = DynCast<const FlagType>(GetEntityType());
  LODShape* shape = GetShape();
  const Shape* levelShape = shape ? shape->GetLevelLocked(level) : nullptr;
  const int selection = type ? type->Fabric().GetIndex(level) : -1;
  if (cloth_ && !engineSkinned && levelShape && selection >= 0 && selection < levelShape->NamedSelections().Size()) {
    if (!context.IsBound()) context.BindLevel(*levelShape, true);
    if (context.IsActive()) {
      Matrix4P toModel;
      // Cloth points are brought into model space by the inverse of the cloth's own anchor, not of
      // the flag's current transform.
      toModel.SetInvertScaled(cloth_->AnchorTransform());
      const ClothParams& params = type->cloth;
      // A rectangle without width or height gets a factor of 0, which puts all vertices at
      // coordinate 0 on that axis instead of dividing by zero.
      const float invSizeX = params.sizeX != 0.0f ? 1.0f / params.sizeX : 0.0f;
      const float invSizeY = params.sizeY != 0.0f ? 1.0f / params.sizeY : 0.0f;
      AutoArray<Vector3>& positions = context.Positions();
      AutoArray<PackedNormal>& normals = context.NormalsForChange(*levelShape);
      const IndexSelection& points = levelShape->NamedSel(selection).Points();
      for (int k = 0; k < points.Size(); k++) {
        const int v = points[k];
        if (v < 0 || v >= positions.Size()) continue;
        const Vector3& vertex = levelShape->Pos(v);
        // The vertex comes from the undeformed shape, so bending does not build up over frames.
        // With offsetX 0.5 and sizeX 2, a vertex at x 1.5 gets u 0.5. The rectangle was measured
        // in level 0 but serves the other levels too.
        const float u = (vertex.x - params.offsetX) * invSizeX;
        const float w = (vertex.y - params.offsetY) * invSizeY;
        positions[v] = toModel * cloth_->PointAt(u, w);
        if (v < normals.Size()) normals[v] = PackedNormal(toModel.Rotate(cloth_->NormalAt(u, w)).Normalized());
      }
      // The vertices have moved, so face planes computed from their old places no longer hold.
      context.InvalidatePlanes(*levelShape);
    }
  }
  // Outside the cloth branch, so the texture is also applied when the engine skins the level or no
  // cloth exists.
  if (type && shape) type->Fabric().SetTexture(context, shape, level, texture_.GetRef());
  Entity::Animate(context, level, engineSkinned, parent, distance2);
}

// Detectors share this type class, so the simulation name decides which object is made. An unknown
// name gives null.
Object* FlagType::CreateEntity(int creationFlag) {
  const char* simulation = GetSimulation().CStr();
  if (CompareNoCase(simulation, "detector") == 0) return new Detector(this, ObjectId());
  if (CompareNoCase(simulation, "flag") == 0) return new Flag(this, ObjectId());
  return nullptr;
}

void FlagType::InitShape() {
  EntityType::InitShape();
  const ParamEntryPtr clothClass = MainConfig() >> "CfgCloth" >> "flag";
  if (clothClass.NotNull() && clothClass->IsClass() && !clothClass->IsError()) {
    if (const ParamClass* params = clothClass->GetClassInterface()) cloth.Load(*params);
  }
  const ParamEntryPtr cls = GetParamClass();
  if (cls.IsNull() || !cls->IsClass()) return;
  const ParamEntryPtr fabric = cls->FindEntry("selectionFabric");
  // A type without "selectionFabric" passes an empty name. One without a parameter class returns
  // above and leaves the section without Init.
  fabric_.Init(GetShape(), fabric.NotNull() ? fabric->GetValue().CStr() : "");
}

void FlagType::ComputeFabricRect() {
  LODShape* shape = GetShape();
  const Shape* level = shape && shape->NLevels() > 0 ? shape->GetLevelLocked(0) : nullptr;
  const int selection = fabric_.GetIndex(0);
  if (!level || selection < 0 || selection >= level->NamedSelections().Size()) return;
  float minX = 1e10f, maxX = -1e10f, minY = 1e10f, maxY = -1e10f;
  const IndexSelection& points = level->NamedSel(selection).Points();
  for (int k = 0; k < points.Size(); k++) {
    const int v = points[k];
    if (v < 0 || v >= level->NVertices()) continue;
    const Vector3& p = level->Pos(v);
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // The starting bounds are inverted, so they stay so if no valid vertex was seen, and the loaded
  // rectangle is kept. Vertices from x 0.1 to 1.6 give offsetX 0.1 and sizeX 1.5.
  if (minX > maxX || minY > maxY) return;
  cloth.offsetX = minX;
  cloth.offsetY = minY;
  cloth.sizeX = maxX - minX;
  cloth.sizeY = maxY - minY;
}

void FlagType::DeinitShape() {
  // Released in the reverse order of InitShape, before the base class gives up the shape.
  fabric_.Deinit(GetShape());
  EntityType::DeinitShape();
}

void FlagType::InitShapeLevel(int level) {
  EntityType::InitShapeLevel(level);
  if (GetShape()) fabric_.InitLevel(GetShape(), level);
}

void FlagType::DeinitShapeLevel(int level) {
  if (GetShape()) fabric_.DeinitLevel(level);
  EntityType::DeinitShapeLevel(level);
}
