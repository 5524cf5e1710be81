/*
 * Records what happens to units in a mission, as a log of events and a multiplayer score table,
 * and adds the outcome to campaign totals. A death enters through AIStats::OnKilled, which asks
 * the exchangeable AIStatsWorld callbacks who was involved, then books score rows with AddKill and
 * log entries with AddEvent. Score changes end in SortTable, which reorders the rows, so a row
 * index does not outlast such a call. AIStatsCampaign::AddMission later reads the mission's events
 * and start time. The installed world and the statistics object are shared by the whole program
 * and are not locked here.
 */
#include "sim/ai/stats/ai_stats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <strings.h>
#include <vector>

#include "config/archive/param_archive_forms.hpp"
#include "config/files/param_file.hpp"
#include "config/main/config_value_helpers.hpp"
#include "config/main/main_config.hpp"
#include "config/strings/enum_names.hpp"
#include "config/strings/stringtable.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "mission/arcade_enums.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_experience.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"

namespace {

// Null in gives null out, as does an object that is no Person, so callers need a single test.
const Person* PersonOf(const Object* entity) { return dynamic_cast<const Person*>(entity); }

// The program's answers without a network game: persons by their brains, sides by their
// centres, the player as the view shows him.
AIStatsWorld DefaultStatsWorld() {
  AIStatsWorld world;
  world.player = []() -> const Object* { return GArmedViewServices().PlayerPerson(); };
  world.typeOf = [](const Object* entity) {
    const auto* ai = dynamic_cast<const EntityAI*>(entity);
    return StatsKilledTypeOf(ai ? ai->GetAIType() : nullptr);
  };
  world.person = [](const Object* entity, AIStatsWorld::Person& out) {
    const Person* person = PersonOf(entity);
    if (!person) return false;
    const AIBrain* brain = person->GetBrain();
    out.name = person->GetPersonName();
    out.side = person->GetTrueSide();
    // Id 1 stands for a person without a remote player. FindRow tells such rows apart by role, and
    // rows with other ids by name and side.
    out.dpid = person->HasRemotePlayer() ? person->GetRemotePlayer() : 1;
    // Without a brain the role is -1, which OnKilled takes as no role known.
    out.role = brain ? brain->GetRoleIndex() : -1;
    const EntityAIType* type = person->GetAIType();
    out.man = !type || !type->IsNonManPerson();
    out.player = brain && brain->IsAnyPlayer();
    return true;
  };
  world.killerPerson = [](const Object* entity) { return GetKillerPerson(entity); };
  world.enemyOf = [](const Object* killer, const Object* killed) {
    const auto* entity = dynamic_cast<const EntityAI*>(killer);
    const auto* victim = dynamic_cast<const EntityAI*>(killed);
    const AIBrain* brain = entity ? entity->EffectiveCommanderBrain() : nullptr;
    const AIGroup* group = brain ? brain->GetGroup() : nullptr;
    const AICenter* center = group ? group->GetCenter() : nullptr;
    // One match is enough: the victim's true side or the typical side of its type. A vehicle
    // typical of an enemy side therefore counts as enemy whatever side it is on now.
    return center && victim && (center->IsEnemy(victim->GetTrueSide()) ||
                                (victim->GetAIType() && center->IsEnemy(victim->GetAIType()->typicalSide)));
  };
  world.inPlayerGroup = [](const Object* killed) {
    const Person* player = PersonOf(GArmedViewServices().PlayerPerson());
    const Person* person = PersonOf(killed);
    const AIBrain* own = player ? player->GetBrain() : nullptr;
    const AIBrain* brain = person ? person->GetBrain() : nullptr;
    // The test for a group comes first because two persons without one would otherwise compare
    // equal, null with null.
    return own && brain && own->GetGroup() && own->GetGroup() == brain->GetGroup();
  };
  world.rankName = [](const Object* killed) {
    const Person* person = PersonOf(killed);
    if (!person) return RStringCT();
    const std::string name = FindEnumName(GetEnumNames(Rank{}), person->GetInfo().rank).CStr();
    // The key is "STR_" followed by the rank's enum name. Without a text for it the bare enum name
    // is shown.
    const RStringCT shown = TryLocalizeString(("STR_" + name).c_str());
    return shown.IsEmpty() ? RStringCT(name.c_str()) : shown;
  };
  world.renegade = [](const Object* entity) { return IsRenegade(entity); };
  return world;
}

// Being local to the function, the world is built at the first call and so does not depend on the
// order in which global objects are set up.
AIStatsWorld& StatsWorld() {
  static AIStatsWorld world = DefaultStatsWorld();
  return world;
}

// Puts the arguments in place of the format's "%s" in order ("%%" is a percent sign); every
// other character is copied. The formats come from string tables, so they are never handed to
// printf.
std::string FillText(const char* format, std::initializer_list<const char*> args) {
  std::string out;
  auto next = args.begin();
  for (const char* c = format; c && *c; c++) {
    if (c[0] == '%' && c[1] == 's') {
      // A "%s" beyond the last argument leaves nothing in the text, and a null argument is used up
      // but adds nothing. "%s at %s" with the one argument "A" gives "A at ".
      if (next != args.end()) {
        if (*next) out += *next;
        ++next;
      }
      c++;
    } else if (c[0] == '%' && c[1] == '%') {
      out += '%';
      c++;
    } else {
      // A lone percent sign lands here and is copied. At the end of the format the look at c[1]
      // meets the terminating zero, so it stays inside the string.
      out += *c;
    }
  }
  return out;
}

// nearbyint follows the current rounding mode, by default halves to even: 0.5 gives 0, 1.5 gives 2
// and 2.5 gives 2. Time texts and grades both depend on this.
int RoundEven(float value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

// Exchanges the callbacks and hands back the old ones, so a caller can restore them by passing
// them in again. References from GAIStatsWorld stay valid but see the new callbacks from then on.
AIStatsWorld SetAIStatsWorld(AIStatsWorld world) {
  AIStatsWorld previous = std::move(StatsWorld());
  StatsWorld() = std::move(world);
  return previous;
}

const AIStatsWorld& GAIStatsWorld() { return StatsWorld(); }

AIStats& GStats() {
  static AIStats stats;
  return stats;
}

StatsKilledType StatsKilledTypeOf(const EntityAIType* type) {
  StatsKilledType kind;
  if (!type) return kind;
  // Tells a real type from the default value. AddKill reads a kind without this flag as the death
  // of the row's own person.
  kind.present = true;
  kind.isStatic = type->IsKindOfClass("Static");
  kind.man = type->IsKindOfClass("Man");
  kind.nonManPerson = type->IsNonManPerson();
  kind.vehicleKind = type->typeClass;
  kind.cost = type->cost;
  kind.typicalSide = type->typicalSide;
  kind.name = type->GetName();
  kind.displayName = type->_displayName;
  return kind;
}

// Finds who gets the credit for a kill. A person stands for himself; for a vehicle the crew is
// asked in the order commander, gunner, driver, first for a player and then for anyone. With a
// computer-led commander and a player driving, the driver is credited.
const Object* GetKillerPerson(const Object* entity) {
  if (!entity) return nullptr;
  if (PersonOf(entity)) return entity;
  const auto* vehicle = dynamic_cast<const EntityAI*>(entity);
  if (!vehicle) return nullptr;
  const AIBrain* crew[3] = {vehicle->EffectiveCommanderBrain(), vehicle->GunnerBrain(), EntityAI::DriverBrainOf(*vehicle)};
  for (const AIBrain* brain : crew) {
    if (brain && brain->IsAnyPlayer() && brain->GetPerson()) return brain->GetPerson();
  }
  for (const AIBrain* brain : crew) {
    if (brain && brain->GetPerson()) return brain->GetPerson();
  }
  return nullptr;
}

RStringCT StatsTimeText(float timeOfDay) {
  int hours = RoundEven(24.0f * timeOfDay - 0.5f);
  int minutes = RoundEven(60.0f * (24.0f * timeOfDay - static_cast<float>(hours)) - 0.5f);
  // Needed for full odd hours. At exactly 13 hours 12.5 rounds to the even 12, the minutes become
  // 59.5 and round to 60, and the carry turns 12:60 into 13:00.
  if (minutes >= 60) {
    minutes -= 60;
    hours++;
  }
  char text[32];
  // The space flag puts a blank before the hour, so 6 prints as " 6" and 12 as " 12".
  std::snprintf(text, sizeof(text), "% 2d:%02d", hours, minutes);
  return RStringCT(text);
}

// ---- Events

LSError AIStatsEvent::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeEnum("type", type, 1, GetEnumNames(AIStatsEventType{}))) return e;
  if (LSError e = ar.Serialize("time", time, 1)) return e;
  if (LSError e = ar.SerializeVector3("position", position, 1)) return e;
  if (LSError e = ar.SerializeStringDefCStr("message", message, 1, "")) return e;
  if (LSError e = ar.SerializeStringDefCStr("killedType", killedType, 1, "AllVehicles")) return e;
  if (LSError e = ar.SerializeStringDefCStr("killedName", killedName, 1, "")) return e;
  if (LSError e = ar.SerializeBoolDef("killedPlayer", killedPlayer, 1, false)) return e;
  if (LSError e = ar.SerializeStringDefCStr("killerType", killerType, 1, "AllVehicles")) return e;
  if (LSError e = ar.SerializeStringDefCStr("killerName", killerName, 1, "")) return e;
  return ar.SerializeBoolDef("killerPlayer", killerPlayer, 1, false);
}

// ---- Score rows

void AIStatsMPRow::UpdateTotal() {
  // Summed in 64 bits because the weighted counters can exceed an int. Three infantry, one soft,
  // two armour and one air kill with a custom score of 4 give 3 + 2 + 6 + 5 + 4 = 20. Player kills
  // and live statistics do not enter the total.
  const int64_t sum = int64_t(killsInfantry) + 2 * int64_t(killsSoft) + 3 * int64_t(killsArmor) +
                      5 * int64_t(killsAir) + int64_t(customScore);
  total = static_cast<int>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Adds in 64 bits and holds the result at the int limits, so a full counter stays full instead of
// wrapping to the other sign.
void AIStatsMPRow::AddClamped(int& counter, int64_t amount) {
  counter = static_cast<int>(std::clamp<int64_t>(int64_t(counter) + amount, INT32_MIN, INT32_MAX));
}

RStringCT AIStatsMPRow::DebugName() const { return RStringCT(("Statistics for " + std::string(name.CStr())).c_str()); }

// Measures how far this row has moved from an earlier state. Kills weigh a hundred times their
// score value, so one air kill (500) outweighs four infantry kills (400). Changes in either
// direction add up and cannot cancel out.
float AIStatsMPRow::UpdateError(const AIStatsMPRow& last) const {
  // Widened first, since the distance between two ints may not fit into an int.
  auto diff = [](int a, int b) { return static_cast<float>(std::abs(static_cast<int64_t>(a) - b)); };
  return diff(killsInfantry, last.killsInfantry) * 100.0f + diff(killsSoft, last.killsSoft) * 200.0f +
         diff(killsArmor, last.killsArmor) * 300.0f + diff(killsAir, last.killsAir) * 500.0f +
         diff(customScore, last.customScore) * 100.0f + diff(liveStats, last.liveStats) * 100.0f +
         diff(killed, last.killed) * 100.0f;
}

LSError AIStatsMPRow::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeIntDef("dpid", dpid, 1, 1)) return e;
  if (LSError e = ar.SerializeIntDef("role", role, 1, 0)) return e;
  if (LSError e = ar.Serialize("name", name, 1)) return e;
  if (LSError e = ar.SerializeIntDef("side", side, 1, 1)) return e;
  if (LSError e = ar.SerializeIntDef("kinf", killsInfantry, 1, 0)) return e;
  if (LSError e = ar.SerializeIntDef("ksoft", killsSoft, 1, 0)) return e;
  if (LSError e = ar.SerializeIntDef("karm", killsArmor, 1, 0)) return e;
  if (LSError e = ar.SerializeIntDef("kair", killsAir, 1, 0)) return e;
  if (LSError e = ar.SerializeIntDef("kplayer", killsPlayers, 1, 0)) return e;
  if (LSError e = ar.SerializeIntDef("customScore", customScore, 1, 0)) return e;
  if (LSError e = ar.SerializeIntDef("liveStats", liveStats, 1, 0)) return e;
  if (LSError e = ar.SerializeIntDef("killed", killed, 1, 0)) return e;
  // The total is not stored, so it is computed again from the loaded counters. The local mark is
  // not stored either; without it AddKill and AddScore would pass over loaded player rows.
  if (ar.IsLoading()) {
    local_ = true;
    UpdateTotal();
  }
  return LSOK;
}

// ---- Mission

void AIStatsMission::AddEvent(AIStatsEventType type, const Vector3& position, const RStringCT& message,
                              const Object* killed, const Object* killer) {
  const AIStatsWorld& world = GAIStatsWorld();
  AIStatsEvent event;
  event.type = type;
  // Event times count from the start of the mission, not from the start of the program.
  event.time = now.DiffClamped(start_);
  event.position = position;
  event.message = message;
  AIStatsWorld::Person person;
  if (killed) {
    const StatsKilledType kind = world.typeOf(killed);
    // An empty type name leaves the event's own initial value in place.
    if (!kind.name.IsEmpty()) event.killedType = kind.name;
    if (world.person(killed, person)) {
      event.killedName = person.name;
      event.killedPlayer = person.player;
    }
  }
  if (killer) {
    const StatsKilledType kind = world.typeOf(killer);
    if (!kind.name.IsEmpty()) event.killerType = kind.name;
    // The same variable held the killed person, so it is emptied before the killer's data goes in.
    person = AIStatsWorld::Person();
    if (world.person(killer, person)) {
      event.killerName = person.name;
      event.killerPlayer = person.player;
    }
  }
  events_.Add(event);
}

// Rows of id 1 are matched by role alone, whatever their name or side. For other ids the name and
// side decide and the row's own id is not compared, so someone who returns under id 9 finds the
// row made under id 7.
int AIStatsMission::FindRow(const RStringCT& name, int side, int dpid, int role) const {
  for (int i = 0; i < rows_.Size(); i++) {
    const AIStatsMPRow* row = rows_[i].GetRef();
    if (!row) continue;
    if (dpid == 1) {
      if (row->dpid == 1 && row->role == role) return i;
    } else if (row->name == name && row->side == side) {
      return i;
    }
  }
  return -1;
}

// Without force a row is made just when the world counts AI kills; otherwise the row has to exist
// already, from a forced SetRowPlayer or from ApplyRowCreate. The answer -1 means no row was
// added.
int AIStatsMission::AddRow(const RStringCT& name, int side, int dpid, int role, bool force, bool man) {
  if (!force && !GAIStatsWorld().aiKills()) return -1;
  if (!man) return -1;
  Ref<AIStatsMPRow> row(new AIStatsMPRow());
  row->dpid = dpid;
  row->name = name;
  row->side = side;
  row->role = role;
  row->SetLocal(true);
  rows_.Add(row);
  SortTable();
  // Looked up after sorting, because SortTable has moved the new row from the end to its rank.
  return rows_.Find(row);
}

void AIStatsMission::SetRowPlayer(const RStringCT& name, int side, int dpid, int role, bool force) {
  const int index = FindRow(name, side, dpid, role);
  if (index < 0) {
    AddRow(name, side, dpid, role, force);
    return;
  }
  // Hands an existing row to the given id and role with its counters intact. Without force a row
  // that was found is left alone.
  if (force) {
    rows_[index]->dpid = dpid;
    rows_[index]->role = role;
  }
}

void AIStatsMission::AddKill(const RStringCT& name, int side, int dpid, int role, const StatsKilledType& killedType,
                             bool killedPlayer, bool enemy) {
  // Rows of id 1 are counted on the host and nowhere else.
  if (dpid == 1 && !GAIStatsWorld().host()) return;
  if (killedType.present && killedType.nonManPerson) return;
  int index = FindRow(name, side, dpid, role);
  // A player's row that is not local is left unchanged. This has to be decided before AddRow,
  // whose new rows are local.
  if (index >= 0 && dpid != 1 && !rows_[index]->IsLocal()) return;
  if (index < 0) index = AddRow(name, side, dpid, role, false);
  if (index < 0) return;
  AIStatsMPRow& row = *rows_[index];
  // No killed type means the row's own person died: OnKilled passes an empty StatsKilledType for
  // that.
  if (!killedType.present) {
    AIStatsMPRow::AddClamped(row.killed, 1);
  } else if (!killedType.isStatic) {
    // Killing someone who is no enemy takes a kill away, so counters can go below zero. A friendly
    // armoured vehicle lowers killsArmor by 1 and thereby the total by 3.
    const int change = enemy ? 1 : -1;
    // Being a man is tested before the vehicle kind. Kind 1 is armour, kind 2 is air, and other
    // values count as soft.
    int& counter = killedType.man                ? row.killsInfantry
                   : killedType.vehicleKind == 1 ? row.killsArmor
                   : killedType.vehicleKind == 2 ? row.killsAir
                                                 : row.killsSoft;
    AIStatsMPRow::AddClamped(counter, change);
    // Counted on top of the category counter, with the same sign.
    if (killedPlayer) AIStatsMPRow::AddClamped(row.killsPlayers, change);
  }
  // The total has to be current before the table is sorted by it.
  row.UpdateTotal();
  SortTable();
}

void AIStatsMission::AddScore(const RStringCT& name, int side, int dpid, int role, int amount) {
  if (dpid == 1 && !GAIStatsWorld().host()) return;
  int index = FindRow(name, side, dpid, role);
  if (index >= 0 && dpid != 1 && !rows_[index]->IsLocal()) return;
  if (index < 0) index = AddRow(name, side, dpid, role, false);
  if (index < 0) return;
  // The amount may be negative; AddClamped keeps the sum within an int either way.
  AIStatsMPRow::AddClamped(rows_[index]->customScore, amount);
  rows_[index]->UpdateTotal();
  SortTable();
}

void AIStatsMission::AddLiveStats(const RStringCT& name, int side, int dpid, int role, int amount) {
  if (dpid == 1 && !GAIStatsWorld().host()) return;
  int index = FindRow(name, side, dpid, role);
  if (index >= 0 && dpid != 1 && !rows_[index]->IsLocal()) return;
  if (index < 0) index = AddRow(name, side, dpid, role, false);
  if (index < 0) return;
  // Live statistics are not part of the total, so no UpdateTotal is needed before sorting.
  AIStatsMPRow::AddClamped(rows_[index]->liveStats, amount);
  SortTable();
}

// Rebuilds the table in rank order, drops empty slots and numbers the places. Afterwards the
// player's own row may sit out of order in the tenth slot, so code that needs the rank must read
// place and not the index.
void AIStatsMission::SortTable() {
  // These references keep the rows alive while rows_ is cleared below.
  std::vector<Ref<AIStatsMPRow>> rows;
  for (int i = 0; i < rows_.Size(); i++) {
    if (rows_[i]) rows.push_back(rows_[i]);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Ref<AIStatsMPRow>& a, const Ref<AIStatsMPRow>& b) {
    // Higher totals come first, then fewer deaths, then names without regard to case. Rows equal
    // in all three keep their former order.
    if (a->total != b->total) return a->total > b->total;
    if (a->killed != b->killed) return a->killed < b->killed;
    return strcasecmp(a->name.CStr(), b->name.CStr()) < 0;
  });
  rows_.Clear();
  for (size_t i = 0; i < rows.size(); i++) {
    // Numbered before the swap below, so a row moved up into view still shows its true rank.
    rows[i]->place = static_cast<int>(i) + 1;
    rows_.Add(rows[i]);
  }
  const int own = GAIStatsWorld().playerId();
  for (int i = 10; i < rows_.Size(); i++) {
    // Id 1 is shared by rows without a remote player and cannot single out the own row, so nothing
    // is moved for it. Otherwise a player ranked 14th trades slots with the tenth row: index 9
    // then holds place 14 and index 13 holds place 10.
    if (rows_[i]->dpid != own || own == 1) continue;
    Ref<AIStatsMPRow> shown = rows_[i];
    rows_.Set(i) = rows_[9];
    rows_.Set(9) = shown;
    break;
  }
}

int AIStatsMission::SideScore(int side) const {
  int sum = 0;
  for (int i = 0; i < rows_.Size(); i++) {
    if (rows_[i] && rows_[i]->side == side) sum += rows_[i]->total;
  }
  return sum;
}

void AIStatsMission::ApplyRowCreate(const Ref<AIStatsMPRow>& row) {
  // Runs backwards because deleting an entry shifts the ones after it.
  for (int i = rows_.Size() - 1; i >= 0; i--) {
    AIStatsMPRow* other = rows_[i].GetRef();
    // The row may already be in the table and must not delete itself.
    if (!other || other == row.GetRef()) continue;
    if (row->dpid == 1) {
      if (other->dpid == 1 && other->role == row->role) rows_.Delete(i);
    } else if (other->dpid != 1 && other->name == row->name) {
      if (other->role == row->role) {
        rows_.Delete(i);
      } else {
        // Under the same name but another role the older row keeps its counters and gives up the
        // player's id, which now belongs to the new row.
        other->dpid = -1;
      }
    }
  }
  // The search keeps a row that arrives twice from being entered twice.
  if (rows_.Find(row) < 0) rows_.Add(row);
  row->UpdateTotal();
  SortTable();
}

void AIStatsMission::RemoveRow(const AIStatsMPRow* row) {
  rows_.RemoveValue(row);
  // Sorting again closes the gap in the place numbers.
  SortTable();
}

void AIStatsMission::Clear() {
  events_.Clear();
  rows_.Clear();
  lives_ = -1;
  // Later event times and the campaign's time in combat are measured from here.
  start_ = now;
  // The columns (font and pictures) are read again at the next draw; the colours stay.
  style_.font = RStringCT();
  for (RStringCT& picture : style_.picture) picture = RStringCT();
  for (Ref<RefCount>& texture : style_.pictureTexture) texture = nullptr;
  style_.loaded = false;
}

// Fills year, month, day, hour, minute and second in local time. All six stay 0 outside
// multiplayer or when the date cannot be converted.
void AIStatsMission::MissionStart(bool multiplayer, int out[6]) const {
  for (int i = 0; i < 6; i++) out[i] = 0;
  if (!multiplayer) return;
  const std::time_t seconds = static_cast<std::time_t>(startDate_);
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return;
  // The C library counts years from 1900 and months from 0.
  out[0] = local.tm_year + 1900;
  out[1] = local.tm_mon + 1;
  out[2] = local.tm_mday;
  out[3] = local.tm_hour;
  out[4] = local.tm_min;
  out[5] = local.tm_sec;
}

LSError AIStatsMission::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeValueArray("Events", events_, 1)) return e;
  // The score table belongs to a multiplayer save only (the archive's context says so).
  if (GAIStatsWorld().multiplayer()) {
    if (LSError e = ar.SerializeOwnedArray("tableMP", rows_, 1, [] {
          auto* row = new AIStatsMPRow();
          row->SetLocal(true);
          return row;
        })) {
      return e;
    }
  }
  if (LSError e = ar.SerializeIntDef("lives", lives_, 1, -1)) return e;
  if (LSError e = ar.SerializeTime("start", start_, 1)) return e;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    // Empty row slots of a damaged save are dropped.
    for (int i = rows_.Size() - 1; i >= 0; i--) {
      if (!rows_[i]) rows_.Delete(i);
    }
  }
  return LSOK;
}

// ---- Campaign

void AIStatsCampaign::Clear() {
  playerInfo = PlayerInfo();
  playerInfo.index = -1;
  awards.Clear();
  penalties.Clear();
  casualties = 0.0f;
  inCombat = 0.0f;
  for (int& k : kills) k = 0;
  score = lastScore = liveScore = 0.0f;
  date = 0;
}

// Grades the experience gained, from -3 to 4, with 0 at the average and a separate scale on each
// side. For limits 0, 100 and 300 a gain of 50 gives -1.5, rounded to -2; 200 gives 2; and 500
// gives 8, held at 4.
int AIStatsCampaign::Grade(float delta, float minScore, float avgScore, float maxScore) {
  if (delta < avgScore) {
    const float span = avgScore - minScore;
    // Written as a negation so that a NaN span is caught along with zero and negative ones, before
    // the division.
    if (!(span > 0.0f)) return -3;
    return std::max(-3, RoundEven(3.0f * (delta - avgScore) / span));
  }
  const float span = maxScore - avgScore;
  // Comes before the span test, so the average itself grades 0 even when the maximum equals it.
  if (delta == avgScore) return 0;
  if (!(span > 0.0f)) return 4;
  return std::min(4, RoundEven(4.0f * (delta - avgScore) / span));
}

void AIStatsCampaign::AddMission(const AIStatsMission& mission, const MissionScores& scores) {
  // Kept before the grade is added, so that the two values show what this mission changed.
  lastScore = score;
  if (playerInfo.hasUnit) {
    // The gain must be taken before the next line overwrites the old experience.
    const float delta = playerInfo.unitExperience - playerInfo.experience;
    playerInfo.experience = playerInfo.unitExperience;
    playerInfo.rank = playerInfo.unitRank;
    if (scores.defined) {
      const int grade = Grade(delta, scores.minScore, scores.avgScore, scores.maxScore);
      score += static_cast<float>(grade);
      if (scores.inCampaign && !scores.loser) {
        if (scores.stats.IsEmpty()) {
          LogMessage("Missing 'stats' in campaign %s", scores.campaign.CStr());
        } else if (!scores.hasCoef) {
          LogMessage("Statistics %s is not valid in campaign %s", scores.stats.CStr(), scores.campaign.CStr());
        } else {
          // Adding 3 shifts the grade to a range of 0 to 7, so the worst grade contributes nothing
          // before the bonus. Grade 2 with a coefficient of 1.5 adds 7.5.
          liveScore += static_cast<float>(grade + 3) * scores.coef;
          if (scores.hasBonus) liveScore += scores.bonus;
        }
      }
    }
  } else {
    // Without a unit the experience and rank are still taken over, but no grade is given and the
    // scores stay as they were.
    playerInfo.experience = playerInfo.unitExperience;
    playerInfo.rank = playerInfo.unitRank;
  }
  inCombat += now.DiffClamped(mission.GetStart());
  date = static_cast<int>(std::time(nullptr));
  for (int i = 0; i < mission.Events().Size(); i++) {
    const int t = mission.Events()[i].type;
    if (t == SETUnitLost) {
      casualties += 1.0f;
    } else if (t >= 1 && t <= 12) {
      // Event types 1 to 12 map to slots 0 to 11 in the order OnKilled lays them out. An enemy
      // armour kill is type 3 and lands in kills[2]; a friendly air kill is type 8 and lands in
      // kills[7].
      AIStatsMPRow::AddClamped(kills[t - 1], 1);
    }
  }
}

namespace {

// Stores a category with its count, so a loaded list finds its slots by index and not by position.
struct KillRecord {
  int index = 0;
  int value = 0;
  LSError Serialize(ParamArchive& ar) {
    if (LSError e = ar.Serialize("index", index, 1)) return e;
    return ar.Serialize("value", value, 1);
  }
};

// Lets the archive treat the player's data as a class of its own. The pointer is not owned and
// must be set before Serialize, which uses it unchecked.
struct PlayerInfoRecord : SerializeClass {
  AIStatsCampaign::PlayerInfo* info = nullptr;
  LSError Serialize(ParamArchive& ar) override {
    if (LSError e = ar.Serialize("index", info->index, 1)) return e;
    if (LSError e = ar.SerializeFloatDef("experience", info->experience, 1, 0.0f)) return e;
    if (LSError e = ar.SerializeIntDef("rank", info->rank, 1, -1)) return e;
    return ar.SerializeBoolDef("used", info->used, 1, false);
  }
};

}  // namespace

// Serves both the plain and the progress form. In the progress form casualties and time in combat
// are serialized without a default value. The entry name "casualities" is part of the saved format
// and has to stay spelled that way.
LSError AIStatsCampaign::SerializeCommon(ParamArchive& ar, bool progress) {
  PlayerInfoRecord info;
  info.info = &playerInfo;
  if (LSError e = ar.Serialize("PlayerInfo", info, 1)) return e;
  if (LSError e = ar.SerializeStringArray("awards", awards, 1)) return e;
  if (LSError e = ar.SerializeStringArray("penalties", penalties, 1)) return e;
  if (progress) {
    if (LSError e = ar.Serialize("casualities", casualties, 1)) return e;
    if (LSError e = ar.Serialize("inCombat", inCombat, 1)) return e;
  } else {
    if (LSError e = ar.SerializeFloatDef("casualities", casualties, 1, 0.0f)) return e;
    if (LSError e = ar.SerializeFloatDef("inCombat", inCombat, 1, 0.0f)) return e;
  }
  AutoArray<KillRecord> records;
  if (ar.IsSaving()) {
    for (int i = 0; i < 12; i++) records.Add(KillRecord{i, kills[i]});
  }
  if (LSError e = ar.SerializeValueArray("Kills", records, progress ? 3 : 1)) return e;
  // The counts are taken over in the first loading pass alone. A category that has no record keeps
  // the count it had before.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    for (int i = 0; i < records.Size(); i++) {
      // Indices outside the twelve categories are ignored.
      if (records[i].index >= 0 && records[i].index < 12) kills[records[i].index] = records[i].value;
    }
  }
  if (LSError e = ar.Serialize("score", score, 1)) return e;
  if (LSError e = ar.Serialize("lastScore", lastScore, 1)) return e;
  if (LSError e = ar.Serialize("liveScore", liveScore, 1)) return e;
  return ar.Serialize("date", date, 1);
}

LSError AIStatsCampaign::Serialize(ParamArchive& ar) { return SerializeCommon(ar, false); }
LSError AIStatsCampaign::SerializeProgress(ParamArchive& ar) { return SerializeCommon(ar, true); }

// ---- The whole

LSError AIStats::Serialize(ParamArchive& ar) {
  // Saves older than the statistics hold an empty class: what is missing stays as it is.
  if (ar.IsLoading() && !ar.HasEntry("Mission") && !ar.HasEntry("Campaign")) return LSOK;
  if (LSError e = ar.Serialize("Mission", mission, 1)) return e;
  return ar.Serialize("Campaign", campaign, 1);
}

void AIStats::OnKilled(const Object* killed, const Object* killer) {
  if (!killed) return;
  const AIStatsWorld& world = GAIStatsWorld();
  const StatsKilledType killedType = world.typeOf(killed);
  AIStatsWorld::Person killedPerson;
  const bool killedIsPerson = world.person(killed, killedPerson);
  if (world.multiplayer()) {
    // Someone who kills himself is no enemy of himself, so his own row loses a kill besides
    // gaining a death. A death without a killer counts as an enemy one, though no killer's row is
    // there to receive it.
    const bool enemy = killed != killer && (world.renegade(killed) || !killer || world.enemyOf(killer, killed));
    // The killer may be a vehicle; the credit goes to a person of its crew.
    const Object* killerEntity = killer ? world.killerPerson(killer) : nullptr;
    AIStatsWorld::Person killerPerson;
    const bool killerIsPerson = killerEntity && world.person(killerEntity, killerPerson);
    // Makes sure a player has a role before a row is sought, asking the world when the person
    // carries none. Without a role a person of id 1 cannot be told apart from others and is
    // refused.
    auto withRole = [&world](AIStatsWorld::Person& person) {
      if (person.role >= 0) return true;
      if (person.dpid == 1) return false;
      LogMessage("Player %s (%d) has no role index set", person.name.CStr(), person.dpid);
      return world.playerRole(person.dpid, person.side, person.role);
    };
    // When AI kills count, a role is enough to get a row; otherwise both killer and victim must be
    // players.
    if (world.aiKills()) {
      if (killerIsPerson && killerPerson.role >= 0) {
        mission.AddKill(killerPerson.name, killerPerson.side, killerPerson.dpid, killerPerson.role, killedType,
                        killedPerson.player, enemy);
      }
      if (killedIsPerson && killedPerson.role >= 0 && killedPerson.man) {
        // The empty type makes AddKill book a death. The row is looked up afresh there, since the
        // killer's entry may just have reordered the table.
        mission.AddKill(killedPerson.name, killedPerson.side, killedPerson.dpid, killedPerson.role, StatsKilledType(),
                        false, false);
      }
    } else {
      if (killerIsPerson && killerPerson.player && withRole(killerPerson)) {
        mission.AddKill(killerPerson.name, killerPerson.side, killerPerson.dpid, killerPerson.role, killedType,
                        killedPerson.player, enemy);
      }
      if (killedIsPerson && killedPerson.player && withRole(killedPerson)) {
        mission.AddKill(killedPerson.name, killedPerson.side, killedPerson.dpid, killedPerson.role, StatsKilledType(),
                        false, false);
      }
    }
  }

  // From here on the mission log is written, in single player as well as in multiplayer.
  const Object* player = world.player();
  const Vector3 position = killed->Position();
  const std::string timeText = StatsTimeText(world.timeOfDay()).CStr();
  const std::string gridText = world.grid(position).CStr();
  // Does not exclude the part below: when the player kills a member of his own group, both a lost
  // unit and a kill can be logged.
  if (player && (killed == player || world.inPlayerGroup(killed))) {
    // The argument pointers reach into temporary strings, which live until the end of this
    // statement. FillText copies the characters before that.
    const std::string text = FillText(LocalizeString("STR_STAT_UNIT_LOST").CStr(),
                                      {timeText.c_str(), world.rankName(killed).CStr(), killedPerson.name.CStr(),
                                       gridText.c_str()});
    mission.AddEvent(SETUnitLost, position, RStringCT(text.c_str()), killed, killer);
  }
  // The limit is strict, so a victim whose cost is exactly 2000 is not logged. The player's own
  // death is no kill of his either.
  if (!player || killer != player || killed == killer || !(killedType.cost > 2000.0f)) return;
  const bool enemy = world.renegade(killed) || world.enemyOf(player, killed);
  const bool civilian = killedType.typicalSide == 3;
  // The event kinds are laid out enemy, friendly, civilian, each infantry, soft, armour, air.
  const int group = enemy ? 0 : civilian ? 2 : 1;
  if (killedType.man) {
    static const char* const kKeys[3] = {"STR_STAT_KILL_ENEMY_SOLDIER", "STR_STAT_KILL_FRIENDLY_SOLDIER",
                                         "STR_STAT_KILL_CIVIL"};
    const std::string text = FillText(LocalizeString(kKeys[group]).CStr(), {timeText.c_str(), gridText.c_str()});
    // Gives type 1 for an enemy, 5 for a friendly and 9 for a civilian soldier, the first of each
    // block of four.
    mission.AddEvent(static_cast<AIStatsEventType>(1 + 4 * group), position, RStringCT(text.c_str()), killed, killer);
    return;
  }
  static const char* const kKeys[3] = {"STR_STAT_KILL_ENEMY_UNIT", "STR_STAT_KILL_FRIENDLY_UNIT",
                                       "STR_STAT_KILL_CIVILIAN_UNIT"};
  // The offset within a block: 1 soft, 2 armour, 3 air. A civilian aircraft becomes 1 + 4 * 2 + 3
  // = 12, the last type AddMission counts.
  const int kind = killedType.vehicleKind == 1 ? 2 : killedType.vehicleKind == 2 ? 3 : 1;
  const std::string text = FillText(LocalizeString(kKeys[group]).CStr(),
                                    {timeText.c_str(), killedType.displayName.CStr(), gridText.c_str()});
  mission.AddEvent(static_cast<AIStatsEventType>(1 + 4 * group + kind), position, RStringCT(text.c_str()), killed,
                   killer);
}

// ---- The score table's style

namespace {

// Gives a null entry unless both levels exist and are classes, so callers need just one check.
ParamEntryPtr MPTableClass() {
  const ParamEntryPtr ui = MainConfig().FindEntry("CfgInGameUI");
  if (ui.IsNull() || !ui->IsClass()) return ParamEntryPtr();
  const ParamEntryPtr table = ui->FindEntry("MPTable");
  return table.NotNull() && table->IsClass() ? table : ParamEntryPtr();
}

// A missing entry, or one that is no array, leaves the colour as it was.
void ReadStyleColor(const ParamEntry& cls, const char* name, PackedColor& color) {
  const ParamEntryPtr entry = cls.FindEntry(name);
  if (entry.NotNull() && entry->IsArray()) ReadPackedColor(*entry, color);
}

}  // namespace

void AIStatsMission::LoadMPTableStyle() {
  const ParamEntryPtr table = MPTableClass();
  if (table.IsNull()) return;
  ReadStyleColor(*table, "color", style_.color);
  ReadStyleColor(*table, "colorSelected", style_.colorSelected);
  ReadStyleColor(*table, "colorTitleBg", style_.colorTitleBg);
  ReadStyleColor(*table, "colorWest", style_.colorWest);
  ReadStyleColor(*table, "colorEast", style_.colorEast);
  ReadStyleColor(*table, "colorCiv", style_.colorCiv);
  ReadStyleColor(*table, "colorRes", style_.colorRes);
  if (const ParamEntryPtr shadow = table->FindEntry("shadow"); shadow.NotNull() && !shadow->IsClass() &&
                                                               !shadow->IsArray()) {
    style_.shadow = shadow->GetInt();
  }
}

void AIStatsMission::LoadMPTableColumns() {
  // Set before the lookups, so a configuration without the table also counts as read.
  style_.loaded = true;
  const ParamEntryPtr table = MPTableClass();
  if (table.IsNull()) return;
  if (const ParamEntryPtr font = table->FindEntry("font"); font.NotNull() && !font->IsClass() && !font->IsArray()) {
    style_.font = font->GetValue();
  }
  if (const ParamEntryPtr size = table->FindEntry("size"); size.NotNull() && !size->IsClass() && !size->IsArray()) {
    style_.size = size->GetFloat();
  }
  // The columns add their widths to this below; without the reset a second load would add them on
  // top of the first.
  style_.tableWidth = 0.0f;
  const ParamEntryPtr columns = table->FindEntry("Columns");
  if (columns.IsNull() || !columns->IsClass()) return;
  int column = 0;
  // i runs over all entries and column over classes alone, so plain values in between take no
  // slot. The limit of 8 keeps the style arrays within bounds.
  for (int i = 0; i < columns->GetEntryCount() && column < 8; i++) {
    const ParamEntryPtr entry = columns->GetEntry(i);
    if (entry.IsNull() || !entry->IsClass()) continue;
    const ParamEntry& cls = *entry;
    if (const ParamEntryPtr width = cls.FindEntry("width"); width.NotNull() && !width->IsArray() && !width->IsClass()) {
      style_.width[column] = width->GetFloat();
    }
    if (const ParamEntryPtr line = cls.FindEntry("doubleLine"); line.NotNull() && !line->IsArray() && !line->IsClass()) {
      style_.doubleLine[column] = line->GetInt() != 0;
    }
    if (const ParamEntryPtr picture = cls.FindEntry("picture");
        picture.NotNull() && !picture->IsArray() && !picture->IsClass()) {
      style_.picture[column] = picture->GetValue();
    }
    if (!style_.picture[column].IsEmpty()) {
      const Ref<Texture> texture = LoadTextureByName(style_.picture[column].CStr());
      // Stored through the base class. The local reference keeps the texture alive until this one
      // holds it.
      style_.pictureTexture[column] = Ref<RefCount>(texture.GetRef());
    }
    ReadStyleColor(cls, "colorBg", style_.colorBg[column]);
    // A column without a width of its own still adds the value already in its slot.
    style_.tableWidth += style_.width[column];
    column++;
  }
}

void LoadMPTableStyle() { GStats().mission.LoadMPTableStyle(); }
