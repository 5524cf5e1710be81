// Entity creation by simulation name: the tables of the base, plain and internal types. Rows
// whose class lives in a library above this one name the class, and the object is made by the
// factory that library installed (entity_kinds.hpp); a class with no factory gives null like an
// unknown name.

#include <cstring>

#include "entity/entity.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_type.hpp"
#include "entity/object_typed.hpp"

namespace {

// What a row makes.
enum class Made {
  kClass,           // the named class, through its installed factory
  kTypedWithModel,  // an ObjectTyped with the type's model
  kTypedNoModel,    // an ObjectTyped without a model
  kAnimator,        // an EntityAnimator with no building
};

struct CreationRow {
  const char* simulation;
  Made made;
  const char* className;
};

// EntityPlainType, in the order the names are tested.
constexpr CreationRow kPlainRows[] = {
    {"smokesource", Made::kClass, "SmokeSourceVehicle"},
    {"explosion", Made::kClass, "Explosion"},
    {"crater", Made::kClass, "Crater"},
    {"crateronvehicle", Made::kClass, "CraterOnVehicle"},
    {"slop", Made::kClass, "Slop"},
    {"lightpoint", Made::kClass, "LightPointEntity"},
    {"smoke", Made::kClass, "Smoke"},
    {"camera", Made::kClass, "CameraVehicle"},
    {"camconstruct", Made::kClass, "CameraConstruct"},
    {"dynamicsound", Made::kClass, "DynSoundSource"},
    {"objectdestructed", Made::kClass, "ObjectDestructed"},
    {"destructioneffects", Made::kClass, "DestructionEffects"},
    {"alwaysshow", Made::kTypedWithModel, "ObjectTyped"},
    {"alwayshide", Made::kTypedNoModel, "ObjectTyped"},
    {"scud", Made::kTypedWithModel, "ObjectTyped"},
};

// EntityInternalType.
constexpr CreationRow kInternalRows[] = {
    {"smokesource", Made::kClass, "SmokeSourceVehicle"},
    {"explosion", Made::kClass, "Explosion"},
    {"crater", Made::kClass, "Crater"},
    {"crateronvehicle", Made::kClass, "CraterOnVehicle"},
    {"smoke", Made::kClass, "Smoke"},
    {"dynamicsound", Made::kClass, "DynSoundSource"},
    {"soundonvehicle", Made::kClass, "SoundOnVehicle"},
    {"objectdestructed", Made::kClass, "ObjectDestructed"},
    {"destructioneffects", Made::kClass, "DestructionEffects"},
    {"animator", Made::kAnimator, "EntityAnimator"},
    {"particlesource", Made::kClass, "CParticleSource"},
    {"slop", Made::kClass, "Slop"},
    {"lightpoint", Made::kClass, "LightPointEntity"},
};

// EntityType (and the AI, transport and ammunition types, which keep it).
constexpr CreationRow kBaseRows[] = {
    {"particlesource", Made::kClass, "CParticleSource"},
    {"animator", Made::kAnimator, "EntityAnimator"},
    {"proxyinventory", Made::kTypedWithModel, "ObjectTyped"},
};

template <size_t N>
Object* CreateByRows(const CreationRow (&rows)[N], EntityType* type, int creationFlag) {
  const char* simulation = type->GetSimulation().CStr();
  for (const CreationRow& row : rows) {
    if (CompareNoCase(row.simulation, simulation) != 0) continue;
    switch (row.made) {
      case Made::kClass:
        return CreateEntityOfClass(row.className, type, creationFlag);
      case Made::kTypedWithModel:
        // The caller holds a shape reference: the type's model is loaded.
        return new ObjectTyped(type->GetShape(), type, ObjectId(), 0);
      case Made::kTypedNoModel:
        return new ObjectTyped(ObjectTyped::kNoModel, type, ObjectId(), 0);
      case Made::kAnimator:
        return new EntityAnimator(type, nullptr);
    }
  }
  return nullptr;
}

}  // namespace

Object* EntityType::CreateEntity(int creationFlag) {
  // A type built in code without a simulation (no configuration class) makes a plain entity.
  if (cls_.IsNull() && simulation_.IsEmpty()) return new Entity(this);
  return CreateByRows(kBaseRows, this, creationFlag);
}

Object* EntityPlainType::CreateEntity(int creationFlag) { return CreateByRows(kPlainRows, this, creationFlag); }

Object* EntityPlainTypeNoProxy::CreateEntity(int creationFlag) {
  return new ObjectTyped(GetShape(), this, ObjectId(), 0);
}

Object* EntityInternalType::CreateEntity(int creationFlag) { return CreateByRows(kInternalRows, this, creationFlag); }
