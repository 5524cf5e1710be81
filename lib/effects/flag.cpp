/*
 * Makes the entities of flag types and dresses a flag's fabric in the texture it was handed. The
 * fabric selection belongs to the type and is shared by its flags: it is set up with the shape,
 * then level by level. A flag holds just its own texture and passes it to that selection each time
 * it is animated.
 */
#include "effects/flag.hpp"

#include "core/strings/string_utils.hpp"
#include "effects/detector.hpp"
#include "render_base/texture.hpp"

SIM_DEFINE_CLASS_TOKEN(Flag)
SIM_DEFINE_CLASS_TOKEN(FlagType)

Flag::Flag(EntityType* type, ObjectId id) : Entity(type) {}

Flag::~Flag() = default;

void Flag::SetTexture(Texture* texture) {
  // Handing over the same texture again leaves the reference count untouched, which matters for a
  // call repeated at every draw.
  if (texture_.GetRef() != texture) texture_ = texture;
}

void Flag::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  const FlagType* type = DynCast<const FlagType>(GetEntityType());
  LODShape* shape = GetShape();
  if (type && shape) type->Fabric().SetTexture(context, shape, level, texture_.GetRef());
  Entity::Animate(context, level, engineSkinned, parent, distance2);
}

Object* FlagType::CreateEntity(int creationFlag) {
  const char* simulation = GetSimulation().CStr();
  if (CompareNoCase(simulation, "detector") == 0) return new Detector(this, ObjectId());
  if (CompareNoCase(simulation, "flag") == 0) return new Flag(this, ObjectId());
  // Any other simulation name makes nothing, so callers must expect null.
  return nullptr;
}

void FlagType::InitShape() {
  EntityType::InitShape();
  const ParamEntryPtr cls = GetParamClass();
  if (cls.IsNull() || !cls->IsClass()) return;
  const ParamEntryPtr fabric = cls->FindEntry("selectionFabric");
  fabric_.Init(GetShape(), fabric.NotNull() ? fabric->GetValue().CStr() : "");
}

void FlagType::DeinitShape() {
  // Undone in the reverse order of InitShape, the fabric before the base type.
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
