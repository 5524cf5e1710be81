#pragma once

// AICenter: the AI centre of one side. Least form: the side, the centre kind and the side's
// groups with their unit slots, and the mission-start and periodic entry points the world
// calls, which do nothing more than their bookkeeping here. The AI command structure grows it
// into the side's planner.
//
// Main thread only.

#include <cstdint>

#include "ai/ai_brain.hpp"
#include "ai/ai_group.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"

class ArcadeGroupInfo;
class ArcadeTemplate;
class VehicleTypeBank;

class AICenter : public RefCount {
public:
  // kind: 1 single player, 2 intro, 3 multiplayer (0 while a saved state is read).
  AICenter(int side, int kind) : side_(side), kind_(kind) {}
  ~AICenter() override {
    for (int i = 0; i < groups_.Size(); i++) {
      if (AIGroup* group = groups_[i].GetRef(); group && group->GetCenter() == this) group->SetCenter(nullptr);
    }
  }

  int GetSide() const { return side_; }

  // How the centre stands to another side (0 enemy .. 1 friend). Least form: its own side and
  // CIV are friends, the other fighting sides (EAST 0, WEST 1, GUER 2) enemies, and every other
  // side value friendly, until a mission sets the standing.
  float GetFriendship(int side) const {
    if (side < 0 || side >= kSideCount) return 1.0f;
    if (friendshipSet_[side]) return friendship_[side];
    return side <= 2 && side != side_ ? 0.0f : 1.0f;
  }
  void SetFriendship(int side, float value) {
    if (side < 0 || side >= kSideCount) return;
    friendship_[side] = value;
    friendshipSet_[side] = true;
  }
  bool IsFriendly(int side) const { return GetFriendship(side) >= kFriendlyLimit; }
  bool IsEnemy(int side) const { return GetFriendship(side) < kFriendlyLimit; }
  // Sides neither friend nor enemy: none in the least form's two-way standing.
  bool IsNeutral(int side) const { return false; }
  int GetKind() const { return kind_; }
  // Prepares the centre for a multiplayer game.
  void InitMultiplayer() { multiplayer_ = true; }
  bool IsMultiplayer() const { return multiplayer_; }
  // One think step of the side; the centre without planning has nothing to think about.
  virtual void Think() {}
  // The centre's two periodic updates, each run when its time has come (the centre without
  // planning has none due).
  virtual void Update() {}
  // Creates the centre's units (their persons exist once the centre is made from the
  // template and the world adds them, so nothing is left to do here).
  virtual void CreateUnits() {}
  // The centre's initial planning at mission start, without or with the sensor data.
  virtual void InitialPlanning(bool withSensors) {}

  // The side's groups.
  int GroupCount() const { return groups_.Size(); }
  AIGroup* GetGroup(int i) const { return groups_[i].GetRef(); }
  // Appends the group and makes this its centre; the group's index.
  int AddGroup(AIGroup* group) {
    if (group) group->SetCenter(this);
    if (group && group->GetId() == 0) group->SetId(groups_.Size() + 1);
    return groups_.Add(Ref<AIGroup>(group));
  }

  // The units of all groups, slot by slot (empty slots count and read as null).
  int UnitCount() const {
    int n = 0;
    for (int i = 0; i < groups_.Size(); i++) n += groups_[i] ? groups_[i]->UnitSlotCount() : 0;
    return n;
  }
  AIBrain* GetUnit(int index) const {
    for (int i = 0; i < groups_.Size(); i++) {
      const int slots = groups_[i] ? groups_[i]->UnitSlotCount() : 0;
      if (index < slots) return groups_[i]->GetUnit(index);
      index -= slots;
    }
    return nullptr;
  }

  // The persons made for the units while no world list holds them yet (a unit only links its
  // person); the world lets them go once it has added them.
  void HoldNewPerson(Entity* person) { newPersons_.Add(Ref<Entity>(person)); }
  void ReleaseNewPersons() { newPersons_.Clear(); }
  int NewPersonCount() const { return newPersons_.Size(); }

private:
  static constexpr int kSideCount = 10;
  static constexpr float kFriendlyLimit = 0.6f;

  float friendship_[kSideCount] = {};
  bool friendshipSet_[kSideCount] = {};
  RefArray<AIGroup> groups_;
  RefArray<Entity> newPersons_;
  int32_t side_;
  int32_t kind_;
  bool multiplayer_ = false;
};

// The side's centre made from the mission template with the centre mode (1 single player,
// 2 intro, 3 multiplayer): one group per template group of the side, one unit slot per
// template unit, each unit with a person (ai_center_template.cpp). The persons are not yet in
// any world list and have no object id: the centre holds them until the world adds them. In
// single missions (mode 1) the unit the template marks as the player's is flagged a player.
// The units' types come from the given type bank (null: the global one).
Ref<AICenter> CreateCenterFromTemplate(const ArcadeTemplate& mission, int side, int centerMode,
                                       VehicleTypeBank* types = nullptr);
// Whether the template group becomes a group of the side's centre (its side, with units); the
// centre's groups follow the template's groups that pass, in order.
bool IsCenterGroupOfSide(const ArcadeGroupInfo& group, int side);
