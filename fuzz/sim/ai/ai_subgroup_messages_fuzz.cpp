// Fills the subgroup create (84) and update (85) records from arbitrary bytes, field by field,
// as a decoder would hand them over, and applies them through the receiving paths with
// arbitrary senders on two groups of one centre: subgroups are mirrored, unit lists move units
// between subgroups and groups. After each message every unit sits in the slot its id names in
// its group, its subgroup belongs to that group and holds it, and every group leader is one of
// the group's units.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/containers/ref_array.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/subgroup/ai_subgroup_network.hpp"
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
  float Float() { return static_cast<float>(Small()) * 0.25f; }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

constexpr int kGroups = 2;
constexpr int kUnits = 6;

// Group g has the id {1, 100 + g}, unit u the id {1, u + 1}; other creators name nothing.
NetworkId Id(Bytes& in) {
  const int32_t creator = in.Byte() % 3;
  return NetworkId{creator, in.Small()};
}

bool Holds(const AISubgroup& s, const AIUnit* unit) {
  for (int i = 0; i < s.UnitSlotCount(); i++) {
    if (s.GetUnit(i) == unit) return true;
  }
  return false;
}

void Check(AIGroup* const (&groups)[kGroups], const RefArray<AIBrain>& units) {
  for (int u = 0; u < units.Size(); u++) {
    auto* unit = static_cast<AIUnit*>(units[u].GetRef());
    AIGroup* g = unit->GetGroup();
    AISubgroup* s = unit->GetSubgroup();
    if (!g) {
      if (s) std::abort();
      continue;
    }
    if (g->GetUnit(unit->GetId() - 1) != unit) std::abort();
    if (!s || s->GetGroup() != g || !Holds(*s, unit)) std::abort();
  }
  for (AIGroup* g : groups) {
    AIBrain* leader = g->GetLeader();
    if (leader && leader->GetGroup() != g) std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  Bytes in(data, size);
  Ref<AICenter> center(new AICenter(TWest, 1));
  Ref<AIGroup> held[kGroups];
  AIGroup* groups[kGroups];
  for (int g = 0; g < kGroups; g++) {
    held[g] = new AIGroup();
    groups[g] = held[g].GetRef();
    center->AddGroup(groups[g]);
  }
  RefArray<Entity> persons;
  RefArray<AIBrain> units;
  for (int u = 0; u < kUnits; u++) {
    Ref<Person> person(new Person());
    person->GetInfo().rank = u % 3;
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons.Add(Ref<Entity>(person.GetRef()));
    units.Add(Ref<AIBrain>(unit.GetRef()));
    groups[u % kGroups]->AddUnit(unit.GetRef());
  }
  for (AIGroup* g : groups) center->SelectLeader(*g);

  AISubgroupNetworkObjects objects;
  objects.group = [&groups](const NetworkId& id) -> AIGroup* {
    const int g = id.id - 100;
    return id.creator == 1 && g >= 0 && g < kGroups ? groups[g] : nullptr;
  };
  objects.unit = [&units](const NetworkId& id) -> AIUnit* {
    return id.creator == 1 && id.id >= 1 && id.id <= units.Size() ? static_cast<AIUnit*>(units[id.id - 1].GetRef())
                                                                  : nullptr;
  };
  RefArray<AISubgroup> mirrors;
  for (int step = 0; step < 48 && !in.Empty(); step++) {
    const int sender = in.Byte() % 4;
    if (in.Byte() % 3 == 0 || mirrors.Size() == 0) {
      NetworkMessageCreateAISubgroup m;
      const NetworkId id = Id(in);
      m.objectCreator = id.creator;
      m.objectId = id.id;
      m.group = Id(in);
      Ref<AISubgroup> made = CreateAISubgroupFromMessage(m, sender, objects);
      if (made) {
        if (made->IsLocal() || made->GetNetworkId() != id) std::abort();
        mirrors.Add(made);
      }
    } else {
      NetworkMessageUpdateAISubgroup m;
      const int n = in.Byte() % 8;
      for (int i = 0; i < n; i++) m.units.Add(Id(in));
      m.leader = Id(in);
      m.mode = in.Small();
      m.wantedPosition = Vector3(in.Float(), in.Float(), in.Float());
      m.formation = in.Small();
      m.speedMode = in.Small();
      m.lastPrec = in.Small();
      m.formationCoef = in.Float();
      m.direction = Vector3(in.Float(), 0.0f, in.Float());
      AISubgroup& target = *mirrors[in.Byte() % mirrors.Size()];
      const bool owner = target.GetNetworkId().creator == sender;
      if (ApplyAISubgroupUpdate(target, m, sender, objects) != owner) std::abort();
      if (owner && target.GetMode() != m.mode) std::abort();
    }
    Check(groups, units);
  }
  return 0;
}
