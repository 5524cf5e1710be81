// Loads arbitrary bytes as saved-state text and reads them as a group of the west centre in
// both loading passes: its missions, waypoints, name, radio, think state, main subgroup (its
// commands, units, leader, mode, formation and directions), leader, centre link, targets, the
// remembered knowledge, the script variables and the units' slot reports. Four soldiers exist
// with their units, found by their object ids as a world's objects are; the save may name them,
// others or none. What loaded is saved and
// loaded again, twice: every save must load, and the last two loads give the same state.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/damage/damage_services.hpp"
#include "fuzz/sim/ai/archive_round_trip.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

constexpr int kSoldiers = 4;
constexpr int kFirstObjectId = 11;

struct State;
// The state now loading: its soldiers are the world's objects.
State* gLoading = nullptr;

struct State {
  Ref<AICenter> center;
  Ref<AIGroup> group;
  RefArray<AIBrain> units;
  RefArray<Entity> persons;

  State() : center(new AICenter(TWest, 1)), group(new AIGroup()) {
    center->AddGroup(group.GetRef());
    for (int i = 0; i < kSoldiers; i++) {
      Ref<Person> person(new Person());
      person->GetInfo().rank = i % 3;
      person->SetEntityIds(kFirstObjectId + i);
      Ref<AIUnit> unit(new AIUnit(person.GetRef()));
      person->SetBrain(unit.GetRef());
      persons.Add(Ref<Entity>(person.GetRef()));
      units.Add(Ref<AIBrain>(unit.GetRef()));
    }
  }
  ~State() {
    if (gLoading == this) gLoading = nullptr;
  }

  // A unit as the number of its soldier (1..4), 0 for none, -1 for one not of this state.
  int Number(const AIBrain* unit) const {
    if (!unit) return 0;
    for (int i = 0; i < units.Size(); i++) {
      if (units[i].GetRef() == unit) return i + 1;
    }
    return -1;
  }

  std::string Describe() const {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof(line), "group %d leader %d slots %d centre %d kb %d cmd %d vars %d\n", group->GetId(),
                  Number(group->GetLeader()), group->UnitSlotCount(), group->GetCenter() == center.GetRef(),
                  group->GetTargetKB().Size(), group->GetNextCommandId(), group->GetVars().Variables().NItems());
    out += line;
    for (int n = 0; n < group->UnitSlotCount(); n++) {
      const AIBrain* unit = group->GetUnit(n);
      if (!unit) continue;
      std::snprintf(line, sizeof(line), "slot %d unit %d id %d ammo %d health %d damage %d fuel %d down %d at %d %d\n",
                    n, Number(unit), unit->GetId(), group->GetAmmoState(unit), group->GetHealthState(unit),
                    group->GetDammageState(unit), group->GetFuelState(unit), group->IsDown(unit),
                    group->GetReportTime(unit).Ms(), group->GetAssignedTargetState(unit));
      out += line;
    }
    for (int g = 0; g < group->SubgroupCount(); g++) {
      const AISubgroup* s = group->GetSubgroup(g);
      if (!s) continue;
      std::snprintf(line, sizeof(line), "subgroup %d leader %d mode %d formation %d speed %d coef %a dir %a %a %a\n", g,
                    Number(s->GetLeader()), s->GetMode(), s->GetFormation(), s->GetSpeedMode(), s->GetFormationCoef(),
                    s->GetFormationDirection().x, s->GetFormationDirection().y, s->GetFormationDirection().z);
      out += line;
      for (int i = 0; i < s->UnitSlotCount(); i++) out += " " + std::to_string(Number(s->GetUnit(i)));
      out += "\n";
    }
    return out;
  }
};

// The world's objects by id: the loading state's soldiers.
struct SoldierLinks : DamageServices {
  SoftLink<Object> ObjectLink(ObjectId id) const override {
    if (!gLoading) return SoftLink<Object>();
    for (int i = 0; i < gLoading->persons.Size(); i++) {
      Entity* person = gLoading->persons[i].GetRef();
      if (person->GetObjectId() == id) return SoftLink<Object>(person);
    }
    return SoftLink<Object>();
  }
};

LSError Walk(ParamArchive& ar, State& state) {
  gLoading = &state;
  SetSavedCenterLookup([&state](int side) { return side == TWest ? state.center.GetRef() : nullptr; });
  const LSError e = state.group->Serialize(ar);
  SetSavedCenterLookup(nullptr);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static SoldierLinks links;
  SetDamageServices(&links);
  fuzz_archive::RoundTrip<State>(data, size, 23);
  return 0;
}
