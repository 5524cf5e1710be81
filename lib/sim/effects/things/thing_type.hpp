#pragma once

// ThingType: the type of the small free physics objects (barrels, boxes, debris, spent cases)
// and of the drifting light effects, with the keys of their motion after the AI type's keys.
//
// Main thread only.

#include "config/main/sound_pars.hpp"
#include "core/math/vector3.hpp"
#include "sim/armed/entity_ai.hpp"

class ThingType : public EntityAIType {
  SIM_CLASS_TOKEN(ThingType, EntityAIType)
  using EntityAIType::EntityAIType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(ThingType)); }
  // The AI type's keys, then "submerged", "submergeSpeed", "timetolive", "disappearAtContact",
  // "airFriction2", "airFriction1", "airFriction0", "airRotation", "gravityFactor",
  // "minHeight", "avgHeight", "maxHeight" and the crash sounds "soundLandCrash",
  // "soundWaterCrash", "soundCrash". An absent key keeps its default; a friction that is not an
  // array of 3 reads as none.
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;

  // Crash sound kinds.
  static constexpr int kCrashNone = 0;
  static constexpr int kCrashLand = 1;
  static constexpr int kCrashWater = 2;
  static constexpr int kCrashObject = 3;
  // The sound of a crash kind; null for another kind.
  const SoundPars* CrashSound(int kind) const;

  float submerged = 0.0f;      // sink depth of a new Thing (m)
  float submergeSpeed = 0.0f;  // m/s the sink depth grows by
  float timeToLive = 0.0f;     // seconds a light effect starts with
  bool disappearAtContact = false;
  // Air friction per model axis: quadratic, linear and constant terms (per unit of mass).
  Vector3 airFriction2;
  Vector3 airFriction1;
  Vector3 airFriction0;
  float airRotation = 0.0f;    // how much the air flow turns the object (0: not at all)
  float gravityFactor = 1.0f;
  // The height band of light effects placed by ambient life.
  float minHeight = 0.0f;
  float avgHeight = 0.0f;
  float maxHeight = 0.0f;
  // Set when any friction vector's squared length exceeds 0.0004.
  bool hasAirFriction = false;
  SoundPars soundLandCrash;
  SoundPars soundWaterCrash;
  SoundPars soundCrash;
};
