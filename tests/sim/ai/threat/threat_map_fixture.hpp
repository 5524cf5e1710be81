#pragma once

// A small landscape for the threat map, enemy types whose weapons the test sets, and events
// made from target records of vehicles with ids.

#include <functional>
#include <vector>

#include "core/containers/ref_array.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "sim/ai/threat/ai_threat_map.hpp"
#include "sim/armed/entity_ai.hpp"

namespace ai_test {

// size x size squares of `square` metres, flat at height 0; the visibility and the geography
// flags are the test's. Reads only its own constants, so a job may ask from any thread.
class SmallTerrain : public AIMapTerrain {
public:
  SmallTerrain(int size, float square) : size_(size), square_(square) {}
  int Size() const override { return size_; }
  float SquareSize() const override { return square_; }
  float SurfaceY(float, float) const override { return 0.0f; }
  float Visible(const Vector3&, const Vector3&) const override { return visibility; }
  int Geography(int x, int z) const override { return geography ? geography(x, z) : 0; }

  float visibility = 1.0f;
  std::function<int(int, int)> geography;

private:
  int size_;
  float square_;
};

// An enemy type of weapon range `range` (m) whose strategic threat is `value` times the
// weight in each component.
class ThreatType : public EntityAIType {
public:
  ThreatType(float range, float value) : EntityAIType("threat"), range_(range), value_(value) {}
  float GetMaxWeaponRange() const override { return range_; }
  ThreatValues GetStrategicThreat(float, float weight, float) const override {
    ThreatValues out;
    for (float& v : out.v) v = value_ * weight;
    return out;
  }

private:
  float range_;
  float value_;
};

// Enemies as the centre would hand them to the map: a record of a vehicle with an id.
class ThreatEnemies {
public:
  // A type held for the test's whole run (events and records hold counted references).
  ThreatType* Type(float range, float value) {
    Ref<ThreatType> type(new ThreatType(range, value));
    types_.Add(Ref<EntityAIType>(type.GetRef()));
    return type.GetRef();
  }
  AITargetInfo& Enemy(EntityAIType* type, int x, int z, float square) {
    Ref<EntityAI> v(new EntityAI(type));
    v->SetObjectId(ObjectId(static_cast<int32_t>(vehicles_.Size()) + 1));
    v->SetPosition(Vector3((x + 0.5f) * square, 0.0f, (z + 0.5f) * square));
    vehicles_.Add(Ref<Entity>(v.GetRef()));
    Ref<AITargetInfo> info(new AITargetInfo(v.GetRef()));
    info->type = type;
    info->x = x;
    info->z = z;
    info->pos = info->realPos = v->Position();
    info->dir = Vector3(0.0f, 0.0f, 1.0f);
    infos_.Add(info);
    return *info;
  }

private:
  RefArray<EntityAIType> types_;
  RefArray<Entity> vehicles_;
  RefArray<AITargetInfo> infos_;
};

// Runs updates until no square is dirty (at most `runs`); the runs it took.
inline int DrainMap(AIMap& map, int runs = 10000) {
  for (int i = 0; i < runs; i++) {
    bool dirty = false;
    for (int z = 0; z < map.Size() && !dirty; z++) {
      for (int x = 0; x < map.Size() && !dirty; x++) dirty = map.IsDirty(x, z);
    }
    if (!dirty && map.PendingCount() == 0) return i;
    map.Update(false);
  }
  return runs;
}

inline int ThreatSquares(const AIMap& map) {
  int n = 0;
  for (int z = 0; z < map.Size(); z++) {
    for (int x = 0; x < map.Size(); x++) n += (map.GetCell(x, z) & 0xFFFFFF) != 0 ? 1 : 0;
  }
  return n;
}

}  // namespace ai_test
