#pragma once

// Entities, units, groups and centres for the AI tests, with the game time and the
// line-of-sight query set by the test and put back afterwards.

#include <gtest/gtest.h>

#include <utility>

#include "core/containers/ref_array.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/line_of_sight.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/armed/entity_ai.hpp"

namespace ai_test {

// A vehicle shown in the scene, with a commander the test may give it.
class TestVehicle : public EntityAIFull {
public:
  using EntityAIFull::EntityAIFull;
  bool IsPresentInScene() const override { return present; }
  AIBrain* CommanderUnit() const override { return commander; }
  AIBrain* EffectiveCommanderBrain() const override { return commander; }
  float GetInvArmor() const override { return 1.0f / armor; }
  // A person's own heal need, as a soldier's hit zones would give it.
  float NeedsHealing() const override { return healNeed; }

  bool present = true;
  float healNeed = 0.0f;
  AIBrain* commander = nullptr;
  float armor = 1.0f;
};

class AITest : public ::testing::Test {
protected:
  void SetUp() override {
    savedNow_ = now;
    now = Time(1000000);
    savedLos_ = SetLineOfSightFunction(nullptr);
  }
  void TearDown() override {
    SetLineOfSightFunction(std::move(savedLos_));
    now = savedNow_;
  }

  // A new AI type with the values the test sets on it.
  EntityAIType* Type(const char* name) {
    Ref<EntityAIType> type(new EntityAIType(name));
    types_.Add(type);
    return type.GetRef();
  }
  TestVehicle* Vehicle(EntityAIType* type, const Vector3& position, int side) {
    Ref<TestVehicle> v(new TestVehicle(type));
    v->SetPosition(position);
    v->SetTrueSide(side);
    vehicles_.Add(Ref<Entity>(v.GetRef()));
    return v.GetRef();
  }
  // A unit in a vehicle, in a new group of a new centre of the side; as a mission would set it,
  // the other fighting sides are its enemies and CIV its friend.
  AIBrain* UnitOf(TestVehicle* vehicle, int side) {
    Ref<AICenter> center(new AICenter(side, 1));
    for (int s = TEast; s <= TGuerrila; s++) center->SetFriendship(s, s == side ? 1.0f : 0.0f);
    centers_.Add(center);
    Ref<AIGroup> group(new AIGroup());
    center->AddGroup(group);
    Ref<AIBrain> unit(new AIBrain(vehicle));
    group->AddUnit(unit);
    return unit.GetRef();
  }
  // Scripts the line of sight: every query answers these values.
  void ScriptLineOfSight(float visibility, float hearing, float light) {
    SetLineOfSightFunction([=](const EntityAI&, const EntityAI&, float) {
      LineOfSight los;
      los.visibility = visibility;
      los.hearing = hearing;
      los.light = light;
      return los;
    });
  }

private:
  Time savedNow_;
  LineOfSightFunction savedLos_;
  RefArray<EntityAIType> types_;
  RefArray<Entity> vehicles_;
  RefArray<AICenter> centers_;
};

}  // namespace ai_test
