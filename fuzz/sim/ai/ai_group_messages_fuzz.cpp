// Fills the group create (81) and update (82) records from arbitrary bytes, field by field, as a
// decoder would hand them over, and applies them through the receiving paths with arbitrary
// senders against one centre holding a local group: groups are mirrored, updates name leaders
// and main subgroups of any group. After each message every group's leader is one of its own
// units, its main subgroup is its own and listed, a mirror changed only when its owner sent the
// update, and the local group never changed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/containers/ref_array.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group_network.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

class Bytes {
public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t Small() { return static_cast<int8_t>(Byte()); }
  float Float() {
    const uint8_t b = Byte();
    // Now and then a value no sender should send.
    if (b == 0xff) return 1e30f;
    if (b == 0xfe) return -1e30f;
    return static_cast<float>(static_cast<int8_t>(b)) * 0.05f;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Ids of creator 1 name the centre (50), units (1 ..) and subgroups (200 ..); others nothing.
NetworkId FuzzGroupId(Bytes& in) {
  const int32_t creator = in.Byte() % 3;
  return NetworkId{creator, in.Small() + (in.Byte() % 2 ? 200 : 0)};
}

bool Listed(const AIGroup& group, const AISubgroup* subgroup) {
  for (int i = 0; i < group.SubgroupCount(); i++) {
    if (group.GetSubgroup(i) == subgroup) return true;
  }
  return false;
}

void CheckGroup(const AIGroup& group) {
  const AIBrain* leader = group.GetLeader();
  if (leader && leader->GetGroup() != &group) std::abort();
  const AISubgroup* main = group.GetMainSubgroup();
  if (!main || main->GetGroup() != &group || !Listed(group, main)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  Bytes in(data, size);
  Ref<AICenter> center(new AICenter(TWest, 1));
  Ref<AIGroup> local(new AIGroup());
  center->AddGroup(local.GetRef());

  RefArray<Entity> persons;
  std::vector<AIBrain*> units;
  RefArray<AIBrain> brains;
  std::vector<AISubgroup*> subgroups;
  RefArray<AISubgroup> heldSubgroups;
  auto addUnit = [&](AIGroup& group) {
    Ref<Person> person(new Person());
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    brains.Add(Ref<AIBrain>(unit.GetRef()));
    units.push_back(unit.GetRef());
    group.AddUnit(unit.GetRef());
    Ref<AISubgroup> subgroup(new AISubgroup());
    group.AddSubgroup(subgroup.GetRef());
    heldSubgroups.Add(subgroup);
    subgroups.push_back(subgroup.GetRef());
  };
  for (int u = 0; u < 3; u++) addUnit(*local);
  center->SelectLeader(*local);

  AIGroupNetworkObjects objects;
  objects.center = [&center](const NetworkId& id) { return id == NetworkId{1, 50} ? center.GetRef() : nullptr; };
  objects.unit = [&units](const NetworkId& id) -> AIBrain* {
    return id.creator == 1 && id.id >= 1 && id.id <= static_cast<int>(units.size()) ? units[id.id - 1] : nullptr;
  };
  objects.subgroup = [&subgroups](const NetworkId& id) -> AISubgroup* {
    const int n = id.id - 201;
    return id.creator == 1 && n >= 0 && n < static_cast<int>(subgroups.size()) ? subgroups[n] : nullptr;
  };
  objects.effectsAllowed = [&in] { return in.Byte() % 2 == 0; };

  RefArray<AIGroup> mirrors;
  for (int step = 0; step < 48 && !in.Empty(); step++) {
    const int sender = in.Byte() % 4;
    if (in.Byte() % 3 == 0 || mirrors.Size() == 0) {
      NetworkMessageCreateAIGroup m;
      const NetworkId id = FuzzGroupId(in);
      m.objectCreator = id.creator;
      m.objectId = id.id;
      m.center = in.Byte() % 4 ? NetworkId{1, 50} : FuzzGroupId(in);
      m.id = in.Small();
      m.roleIndex = in.Small();
      Ref<AIGroup> made = CreateAIGroupFromMessage(m, sender, objects);
      if (made) {
        if (made->IsLocal() || made->GetNetworkId() != id || made->GetCenter() != center.GetRef()) std::abort();
        mirrors.Add(made);
        // The mirror gets units of its own, as its subgroups' updates would bring them.
        if (in.Byte() % 2) addUnit(*made);
      }
    } else {
      NetworkMessageUpdateAIGroup m;
      m.mainSubgroup = FuzzGroupId(in);
      m.leader = FuzzGroupId(in);
      m.semaphore = in.Small();
      m.combatModeMinor = in.Small();
      m.enemiesDetected = in.Small();
      m.unknownsDetected = in.Small();
      m.forceCourage = in.Float();
      m.courage = in.Float();
      m.flee = in.Byte() % 2;
      m.waypointIndex = in.Small();
      m.nextWaypointId = in.Small();
      m.attackEnabled = in.Byte() % 2;
      const int pick = in.Byte() % (mirrors.Size() + 1);
      AIGroup& target = pick == mirrors.Size() ? *local : *mirrors[pick];
      const bool owner = !target.IsLocal() && target.GetNetworkId().creator == sender;
      const int semaphore = target.GetSemaphore();
      if (ApplyAIGroupUpdate(target, m, sender, objects) != owner) std::abort();
      if (!owner && target.GetSemaphore() != semaphore) std::abort();
      if (owner && target.GetSemaphore() != m.semaphore) std::abort();
    }
    CheckGroup(*local);
    for (int i = 0; i < mirrors.Size(); i++) CheckGroup(*mirrors[i]);
  }
  return 0;
}
