// The experience table from CfgExperience, the lowest experience of a rank, kill experience
// and the renegade test.

#include "sim/ai/units/ai_experience.hpp"

#include <limits>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"

namespace {

constexpr int kHighestRank = 6;

float ExperienceValueOf(const ParamEntry& cls, const char* name) {
  const ParamEntryPtr entry = cls.FindEntry(name);
  return entry.NotNull() && !entry->IsClass() && !entry->IsArray() ? entry->GetFloat() : 0.0f;
}

}  // namespace

float ExperienceTable::MinExperienceOfRank(int rank) const {
  if (rank < 0) return 0.0f;
  if (rank > kHighestRank) return std::numeric_limits<float>::max();
  return rank < static_cast<int>(ranks.size()) ? ranks[static_cast<size_t>(rank)] : 0.0f;
}

float MinExperienceOfRank(int rank) { return GExperienceTable().MinExperienceOfRank(rank); }

void LoadExperienceTable(const ParamEntry& cls, ExperienceTable& table) {
  table = ExperienceTable();
  if (const ParamEntryPtr ranks = cls.FindEntry("ranks"); ranks.NotNull() && ranks->IsArray()) {
    for (int i = 0; i < ranks->GetSize(); i++) table.ranks.push_back((*ranks)[i].GetFloat());
  }
  if (const ParamEntryPtr names = cls.FindEntry("destroyUnit"); names.NotNull() && names->IsArray()) {
    for (int i = 0; i < names->GetSize(); i++) {
      const RStringCT name = (*names)[i].GetValue();
      const ParamEntryPtr pair = cls.FindEntry(name.CStr());
      if (pair.IsNull() || !pair->IsArray() || pair->GetSize() < 2) continue;
      table.destroyUnit.push_back({(*pair)[0].GetFloat(), (*pair)[1].GetFloat()});
    }
  }
  table.destroyEnemy = ExperienceValueOf(cls, "destroyEnemy");
  table.destroyFriendly = ExperienceValueOf(cls, "destroyFriendly");
  table.destroyCivilian = ExperienceValueOf(cls, "destroyCivilian");
  table.destroyStatic = ExperienceValueOf(cls, "destroyStatic");
  table.renegadeLimit = ExperienceValueOf(cls, "renegadeLimit");
  table.commandCompleted = ExperienceValueOf(cls, "commandCompleted");
  table.commandFailed = ExperienceValueOf(cls, "commandFailed");
  table.destroyYourUnit = ExperienceValueOf(cls, "destroyYourUnit");
  table.missionCompleted = ExperienceValueOf(cls, "missionCompleted");
  table.missionFailed = ExperienceValueOf(cls, "missionFailed");
}

void LoadExperienceConfig() {
  const ParamEntryPtr cls = MainConfig().FindEntry("CfgExperience");
  if (cls.NotNull() && cls->IsClass()) {
    LoadExperienceTable(*cls, GExperienceTable());
  } else {
    GExperienceTable() = ExperienceTable();
  }
}

void AIBrain::AddKillExperience(const EntityAIType* killedType, int killedSide) {
  if (!killedType || killedType->IsNonManPerson()) return;
  const ExperienceTable& table = GExperienceTable();
  float amount;
  if (killedType->IsKindOfClass("Static")) {
    amount = table.destroyStatic;
  } else if (killedSide == TCivilian) {
    amount = table.destroyCivilian;
  } else {
    const AIGroup* group = GetGroup();
    const AICenter* center = group ? group->GetCenter() : nullptr;
    const bool enemy = center && (center->IsEnemy(killedSide) || center->IsEnemy(killedType->typicalSide));
    amount = enemy ? table.destroyEnemy : table.destroyFriendly;
  }
  if (!IsPlayer() && amount <= 0.0f) return;
  AddExperience(amount * table.CostFactor(killedType->cost));
}

bool IsRenegade(const Object* entity) {
  const auto* person = dynamic_cast<const Person*>(entity);
  if (!person) {
    const auto* vehicle = dynamic_cast<const EntityAI*>(entity);
    const AIBrain* commander = vehicle ? vehicle->EffectiveCommanderBrain() : nullptr;
    person = commander ? dynamic_cast<const Person*>(commander->GetPerson()) : nullptr;
    if (!person) return false;
  }
  return person->GetInfo().experience < GExperienceTable().renegadeLimit;
}
