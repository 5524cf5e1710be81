#pragma once

// Transport: the vehicle that carries a crew. Least form for the world's sound work: the sound
// values of its type, the inside-the-hull test, the camera-outside value and the attenuation of
// sounds that pass the hull. The crewed-vehicles subsystem grows it into the vehicle with its
// seats, crew and get-in and get-out.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "armed/entity_ai.hpp"
#include "vehicles/turret.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"

class AIBrain;

class TransportType : public EntityAIType {
  SIM_CLASS_TOKEN(TransportType, EntityAIType)
  explicit TransportType(const char* name, EntityType* base = nullptr) : EntityAIType(name, base) { SetAIType(false); }
  explicit TransportType(const ParamEntryPtr& cls) : EntityAIType(cls) {}
  // Makes the visual state of crewed vehicles.
  ObjectVisualState* CreateVisualState() const override;
  // The vehicles' own `source` values: "speed", "direction", "gmeter", "gmeterx", "gmetery",
  // "gmeterz" read the entity's visual state (a source named by its value); anything else goes
  // to the base type.
  AnimationSource* CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) override;

  // Factors applied to sounds that pass the hull (1 = undamped).
  float occludeSoundsWhenIn = 1.0f;
  float obstructSoundsWhenIn = 1.0f;
  // Whether sounds from outside are filtered for a crew member inside.
  uint8_t outsideSoundFilter = 0;
  // Whether the crew hears the radio without carrying one.
  uint8_t enableRadio = 0;
  // Whether the crew has a GPS (mini map) and a watch without carrying them.
  uint8_t enableGPS = 0;
  uint8_t enableWatch = 0;
};

class Transport : public EntityAIFull {
  SIM_CLASS_TOKEN(Transport, EntityAIFull)
  explicit Transport(TransportType* type) : EntityAIFull(type), transportType_(type) {}
  // A vehicle whose type is a transport type or, for the least forms, any type.
  explicit Transport(EntityType* type) : EntityAIFull(type), transportType_(DynCast<TransportType>(type)) {}

  bool IsTransport() const override { return true; }
  const TransportType* GetTransportType() const { return transportType_; }

  // Whether the person sits enclosed in the vehicle (not turned out). Least form: every
  // person inside is enclosed.
  virtual bool IsInsideHull(const Entity* person) const { return true; }
  // 0 while the camera is in this vehicle's internal or optics view with the acting person
  // inside, 1 outside, the camera blend in between. Least form: outside.
  virtual float CameraOutsideValue() const { return 1.0f; }
  // Whether the unit has a compass in this vehicle (its seat's instruments). Least form: none.
  virtual bool HasCompass(const AIBrain* unit) const { return false; }

  // Damps a sound passing the hull. The person counts as inside when null or enclosed; modes 0
  // and 2 apply to a person inside, mode 1 to one outside. Applying multiplies occlusion by
  // occludeSoundsWhenIn and obstruction by obstructSoundsWhenIn; mode 2 (the vehicle's own
  // outside noise heard from inside) first raises them to at least 0.5 and 0.8.
  virtual void AttenuateSound(const Entity* person, float& occlusion, float& obstruction, int mode) const;

  // The top-level turrets, in the type's order.
  std::vector<std::unique_ptr<Turret>>& Turrets() { return turrets_; }
  Turret* AddTurret(TurretType* type) {
    turrets_.push_back(std::make_unique<Turret>(type));
    return turrets_.back().get();
  }
  // The turret at the path of child indices from the top-level list; null for an empty path or
  // an index outside its list.
  Turret* GetTurretByPath(const int* path, int length) const;
  // The first turret, depth first, whose type is the primary gunner; without one the driver's
  // seat with the vehicle's own weapons (and still true).
  bool GetPrimaryGunnerTurret(TurretContext& context) const override;

private:
  std::vector<std::unique_ptr<Turret>> turrets_;
  TransportType* transportType_;  // the entity's own type, held by the entity
};
