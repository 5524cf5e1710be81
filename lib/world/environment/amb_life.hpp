#pragma once

// Ambient life: harmless creatures (birds, insects, animals) spawned around the listener (the
// camera object) by the island's "Ambient" class and taken away again by their own simulation
// when an area has too many or they wander off.
//
// Each subclass of "Ambient" is an area: a radius, a cost budget ("cost", an environment
// expression evaluated at the listener) and species under "Species", each with a relative
// chance ("probability", an environment expression) and the cost one creature uses. An area
// spawns while its creatures' summed cost stays below the budget; the species is drawn once and
// kept until a creature of it could be made.
//
// Random draws come from GRandGen. Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity_type.hpp"
#include "entity/i_amb_life_area.hpp"
#include "script/simple_expr/simple_expression.hpp"

class Entity;
class Object;
class ParamEntry;
class ParamEntryPtr;

class AmbLifeArea : public IAmbLifeArea {
public:
  struct Species {
    Ref<EntityType> type;  // null when the vehicle-type bank has no such class
    float cost = 0.0f;
    SimpleExpression probability;
  };

  // Seconds between spawn attempts at the edge, and creatures made per attempt at most.
  static constexpr float kSpawnInterval = 0.1f;
  static constexpr int kSpawnPerAttempt = 3;

  // Built from the area's configuration class; bad expressions and missing types are
  // reported and leave parts that never spawn.
  explicit AmbLifeArea(const ParamEntry& cls);
  ~AmbLifeArea() override = default;

  void Fill(const Object* listener) override;
  void OnEntityRemoved(const Entity* entity) override;
  bool IsInside(const Entity* entity, const Object* listener) const override;
  float RemovalWeight(const Entity* entity, const Object* listener) const override;
  void Simulate(const Object* listener, float deltaT) override;
  const RStringCT& GetName() const override { return name_; }
  LSError SerializeName(ParamArchive& ar) override;

  // The budget at the listener: the cost expression there, x10 with the a-lot-of-life switch.
  float CostLimit(const Object* listener) const;
  // Spawns up to the budget, at most maxCount creatures (on the area's edge or anywhere in its
  // disc); the last creature made, or null.
  Entity* SpawnUpToBudget(const Object* listener, bool onEdge, int maxCount);

  float GetRadius() const { return radius_; }
  float GetUsed() const { return used_; }
  float GetExcess() const { return excess_; }
  int GetChosen() const { return chosen_; }
  const AutoArray<int32_t>& GetInputs() const { return inputs_; }
  int SpeciesCount() const { return species_.Size(); }
  const Species& GetSpecies(int i) const { return species_[i]; }
  // Test and tuning access: the state the budget and removal arithmetic run on.
  void SetUsage(float used, float excess) {
    used_ = used;
    excess_ = excess;
  }

private:
  // One creature, or null when nothing could be made now.
  Entity* SpawnOne(const Object* listener, bool onEdge, float limit);
  // The species index for a draw r in [0,1) over the listener's measured values.
  int ChooseSpecies(float r, const float* values) const;
  // The cost of a species whose type is `type`; 1 when the type is none of this area's.
  float CostOfType(const EntityType* type) const;

  RStringCT name_;
  float radius_ = 0.0f;
  float used_ = 0.0f;
  SimpleExpression cost_;
  AutoArray<Species> species_;
  AutoArray<int32_t> inputs_;
  int32_t chosen_ = -1;
  float excess_ = 0.0f;
  float refreshTimer_ = 0.0f;
  float spawnTimer_ = 0.0f;
  // The cost expression's own inputs (the listed inputs are the probabilities').
  AutoArray<int32_t> costInputs_;
};

// The functions in their slot order.
class IAmbLifeManager {
public:
  // Rebuilds the areas from the island's "Ambient" class (none on a dedicated server).
  virtual void Init(const ParamEntry& ambientClass) = 0;
  virtual void Clear() = 0;
  // Fills every area at the listener (at mission start).
  virtual void Fill(const Object* listener) = 0;
  // One frame of every area.
  virtual void Simulate(const Object* listener, float deltaT) = 0;
  // The area of that name (compared without case), or null.
  virtual IAmbLifeArea* Find(const char* name) const = 0;
  virtual ~IAmbLifeManager() = default;
};

class AmbLifeManager : public IAmbLifeManager {
public:
  void Init(const ParamEntry& ambientClass) override;
  void Clear() override { areas_.Clear(); }
  void Fill(const Object* listener) override;
  void Simulate(const Object* listener, float deltaT) override;
  IAmbLifeArea* Find(const char* name) const override;

  int AreaCount() const { return areas_.Size(); }
  AmbLifeArea* GetArea(int i) const { return areas_[i].GetRef(); }

private:
  RefArray<AmbLifeArea> areas_;
};
