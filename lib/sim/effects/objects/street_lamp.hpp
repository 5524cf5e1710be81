#pragma once

// StreetLamp: a landscape lamp that hangs a downward cone light under its model's memory point
// "light". Automatic lamps shine at night (time of day below 0.3 or above 0.7), others as
// switched; a broken lamp (total damage 0.3, or bulb damage 0.5) is dark in every state. The
// light state and whether the lamp shines go into saved games.
//
// Main thread only.

#include <cstdint>

#include "core/math/color.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"

class LightReflector;

class StreetLampType : public EntityType {
  SIM_CLASS_TOKEN(StreetLampType, EntityType)
  using EntityType::EntityType;
  bool IsAbstract() const override { return false; }
  // After the entity type's values: colorDiffuse and colorAmbient (4 floats each), brightness.
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  // Finds the bulb's hit point.
  void InitShape() override;
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(StreetLampType)); }

  Color colorDiffuse{1.0f, 1.0f, 1.0f, 1.0f};
  Color colorAmbient{0.0f, 0.0f, 0.0f, 1.0f};
  float brightness = 1.0f;
  // The hit point "HitBulb"; -1 until the model is initialised or without one.
  int hitBulb = -1;
};

class StreetLamp : public Entity {
  SIM_CLASS_TOKEN(StreetLamp, Entity)
  enum LightState : int { kLightOff = 0, kLightOn = 1, kLightAuto = 2 };

  // The model may be null (the type's then).
  StreetLamp(LODShape* shape, StreetLampType* type, ObjectId id);
  ~StreetLamp() override;

  const StreetLampType* LampType() const;
  int GetLightState() const { return lightState_; }
  bool IsLit() const { return lit_ != 0; }
  LightReflector* GetLight() const { return light_.GetRef(); }
  const Vector3& GetLightPoint() const { return lightPoint_; }

  // Sets the state and lights or darkens the lamp; a lamp within 10 m of the world origin is not
  // placed in the landscape: the state is kept, the light not touched.
  void SwitchLight(int state);
  // Whether the lamp shines now, by damage, state and time of day.
  void UpdateLightState();
  // Makes or releases the light to match; an existing light stays where it is.
  void UpdateLight(const Matrix4P& transform);

  void Simulate(float deltaT, int precision) override;
  // Back to automatic, and simulated in the next frame.
  void ResetStatus() override;
  // After the entity's keys: "lightState" (not written for AUTO) and "pilotLight".
  LSError Serialize(ParamArchive& ar) override;
  int GetClassSize() const override { return static_cast<int>(sizeof(StreetLamp)); }

private:
  int lightState_ = kLightAuto;
  uint8_t lit_ = 1;
  Ref<LightReflector> light_;
  Vector3 lightPoint_;
};
