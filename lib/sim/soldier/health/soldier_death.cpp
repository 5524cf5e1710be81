// A soldier's death: the respawn by the mission's mode, the hook scripts, the death message,
// the unit a group respawn takes over and the respawn markers.

#include "sim/soldier/health/soldier_death.hpp"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "core/math/random_shapes.hpp"
#include "mission/arcade_template.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_experience.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"

namespace {

SoldierDeathServices gDefaultDeathServices;
// Null stands for the default object above. The pointer is borrowed and not deleted here, so
// whoever installs services must keep them alive until others, or null, are installed.
SoldierDeathServices* gDeathServices = nullptr;
RandomGenerator* gRespawnRandom = nullptr;

// Asked anew at each use, so a newly installed generator serves the very next draw.
RandomGenerator& RespawnRandom() { return gRespawnRandom ? *gRespawnRandom : GRandGen; }

// Indexed by side number, so the order of the entries must follow the side values. Callers test
// for 0 to 3 before they index.
const char* const kSideMarkers[4] = {"respawn_east", "respawn_west", "respawn_guerrila", "respawn_civilian"};
const char* const kVehicleSideMarkers[4] = {"respawn_vehicle_east", "respawn_vehicle_west", "respawn_vehicle_guerrila",
                                            "respawn_vehicle_civilian"};

// A variable named "bob" gives "respawn_bob".
RStringCT OwnMarkerName(const RStringCT& varName) { return RStringCT((std::string("respawn_") + varName.CStr()).c_str()); }

// A script hook of the main configuration ("" when absent).
RStringCT MainConfigText(const char* key) {
  // A missing entry and an empty one look the same to callers, and both mean that no hook runs.
  const ParamEntryPtr entry = MainConfig().FindEntry(key);
  return entry ? RStringCT(entry->GetValue()) : RStringCT();
}

float ExperienceOf(const Person& person) { return person.GetInfo().experience; }

// A hook of the main configuration run with [first, second, third] when its script file exists;
// false when it ran nothing.
bool RunHookScript(SoldierDeathServices& services, const char* key, Entity* first, Entity* second,
                   const GameValue& third) {
  const RStringCT script = MainConfigText(key);
  const RStringCT file = script.IsEmpty() ? RStringCT() : services.FindScriptFile(script);
  if (file.IsEmpty()) return false;
  GameArrayType args;
  // The script reads its arguments by place: the dead man first, then his killer, then the value
  // that differs from hook to hook.
  args.Add(services.ObjectValue(first));
  args.Add(services.ObjectValue(second));
  args.Add(third);
  services.StartScript(file, GameValue(args));
  return true;
}

// A unit a dead player may take over: alive, playable, simulated here and not played by a
// human.
bool CanTakeOver(const AIBrain* unit, const AIBrain* dead) {
  // A negative role index marks a unit that is not playable. The dead man is ruled out by pointer,
  // whatever his life state says at this moment.
  if (!unit || unit == dead || !unit->IsAlive() || unit->GetRoleIndex() < 0) return false;
  const auto* person = DynCast<const Person>(unit->GetPerson());
  // The brain's life state and the body's own death are kept apart, so both must say he lives.
  return person && person->IsLocal() && !person->IsHumanPlayer() && !person->IsDead();
}

// The group's other living units are all players, and there is one at least.
bool OnlyPlayersLiveOn(const AIGroup& group, const AIBrain* dead) {
  int players = 0;
  for (int i = 0; i < group.UnitSlotCount(); i++) {
    const AIBrain* other = group.GetUnit(i);
    if (!other || other == dead || !other->IsAlive()) continue;
    // One living unit that no human plays is enough to settle the answer: two living players give
    // true, a player and an AI soldier give false.
    if (!other->IsAnyPlayer()) return false;
    players++;
  }
  // With nobody else alive the answer is false, as there is no one left who would wait for a
  // report.
  return players > 0;
}

}  // namespace

SoldierDeathServices& GSoldierDeathServices() { return gDeathServices ? *gDeathServices : gDefaultDeathServices; }

// Hands back what was installed before, or null if the default was in use. Passing that value in
// again restores the earlier state in both cases.
SoldierDeathServices* SetSoldierDeathServices(SoldierDeathServices* services) {
  SoldierDeathServices* previous = gDeathServices;
  gDeathServices = services;
  return previous;
}

RandomGenerator* InstallRespawnRandom(RandomGenerator* random) {
  RandomGenerator* previous = gRespawnRandom;
  gRespawnRandom = random;
  return previous;
}

// Takes a random marker among those whose names begin with the prefix, upper and lower case alike.
// The result points into the caller's markers and is null when none fits.
const ArcadeMarkerInfo* FindRespawnMarker(const std::vector<const ArcadeMarkerInfo*>& markers, const char* prefix,
                                          RandomGenerator& random) {
  std::vector<const ArcadeMarkerInfo*> matches;
  const size_t length = prefix ? std::strlen(prefix) : 0;
  // Comparing zero characters counts as equal, so without this test an empty prefix would match
  // every marker.
  if (length == 0) return nullptr;
  for (const ArcadeMarkerInfo* marker : markers) {
    // Only the prefix's length is compared, so "respawn_west" also finds "Respawn_West_2", and a
    // mission can offer several places under one name.
    if (marker && strncasecmp(marker->name.CStr(), prefix, length) == 0) matches.push_back(marker);
  }
  if (matches.empty()) return nullptr;
  // The draw lies in [0, 1): every match has the same share of it.
  size_t index = static_cast<size_t>(random.RandomValue() * static_cast<float>(matches.size()));
  // Guards against float rounding that lifts a draw just below 1 to the size itself. Normally the
  // cut is enough: 3 matches and a draw of 0.5 give 1.5, so index 1.
  if (index >= matches.size()) index = matches.size() - 1;
  return matches[index];
}

// Lists the names from the most personal to the most general: his own, his leader's, his side's,
// then the plain one. The search stops at the first name with a match, so this order is the
// priority.
std::vector<RStringCT> PersonRespawnMarkerNames(const Person& person) {
  std::vector<RStringCT> names;
  if (!person.GetVarName().IsEmpty()) names.push_back(OwnMarkerName(person.GetVarName()));
  const AIBrain* unit = person.GetBrain();
  const AIGroup* group = unit ? unit->GetGroup() : nullptr;
  if (group) {
    const AIBrain* leader = group->GetLeader();
    const Entity* leaderPerson = leader ? leader->GetPerson() : nullptr;
    // A man who leads his group gets his own name twice. That changes nothing, since the second
    // search runs only after the first found no marker.
    if (leaderPerson && !leaderPerson->GetVarName().IsEmpty()) names.push_back(OwnMarkerName(leaderPerson->GetVarName()));
    if (const AICenter* center = group->GetCenter()) {
      const int side = center->GetSide();
      if (side >= 0 && side < 4) names.push_back(RStringCT(kSideMarkers[side]));
    }
  }
  // Must stay last: it is a prefix of all the names before it, so placed earlier it would match
  // their markers too and hide their priority.
  names.push_back(RStringCT("respawn"));
  return names;
}

// The same order of priority for a vehicle, with no leader's name. Markers meant for vehicles of
// its side come before the side's general ones.
std::vector<RStringCT> VehicleRespawnMarkerNames(const EntityAI& vehicle) {
  std::vector<RStringCT> names;
  if (!vehicle.GetVarName().IsEmpty()) names.push_back(OwnMarkerName(vehicle.GetVarName()));
  const int side = vehicle.GetTrueSide();
  if (side >= 0 && side < 4) {
    names.push_back(RStringCT(kVehicleSideMarkers[side]));
    names.push_back(RStringCT(kSideMarkers[side]));
  }
  names.push_back(RStringCT("respawn"));
  return names;
}

const ArcadeMarkerInfo* FindFirstRespawnMarker(const std::vector<const ArcadeMarkerInfo*>& markers,
                                               const std::vector<RStringCT>& names, RandomGenerator& random) {
  for (const RStringCT& name : names) {
    // A name without a match uses up no random draw, so only the name that succeeds advances the
    // generator.
    if (const ArcadeMarkerInfo* marker = FindRespawnMarker(markers, name.CStr(), random)) return marker;
  }
  return nullptr;
}

Vector3 BaseRespawnPosition(const Person& person, const std::vector<const ArcadeMarkerInfo*>& markers,
                            RandomGenerator& random) {
  const ArcadeMarkerInfo* marker = FindFirstRespawnMarker(markers, PersonRespawnMarkerNames(person), random);
  // Without any marker he comes back where he is now.
  if (!marker) return person.Position();
  // A marker that is neither ellipse nor rectangle leaves both offsets at zero, which puts him
  // exactly on its position.
  float x = 0.0f, z = 0.0f;
  if (marker->markerType == MTEllipse) {
    RandomPointInEllipse(marker->a, marker->b, x, z, random);
  } else if (marker->markerType == MTRectangle) {
    x = random.PlusMinus(0.0f, marker->a);
    z = random.PlusMinus(0.0f, marker->b);
  }
  // The marker's angle turns its area clockwise from north, in degrees.
  const float angle = marker->angle * (3.14159265f / 180.0f);
  // At 90 degrees s is 1 and c is 0, so an offset of x 0, z 10 becomes x 10, z 0: north has turned
  // to east.
  const float s = std::sin(angle), c = std::cos(angle);
  // Only x and z are moved afterwards; the height stays the marker's.
  Vector3 position = marker->position;
  position.x += c * x + s * z;
  position.z += -s * x + c * z;
  return position;
}

Person* GroupRespawnUnit(Person& dead, bool& switchLeader) {
  // Set before the early returns, so the caller can read it even when no unit is found.
  switchLeader = false;
  AIBrain* unit = dead.GetBrain();
  if (!unit) {
    ReportMessage("Respawning unit with no brain");
    return nullptr;
  }
  if (!unit->AsUnit()) {
    ReportMessage("Group respawn not supported");
    return nullptr;
  }
  AIGroup* group = unit->GetGroup();
  if (!group) {
    ReportMessage("Respawning unit with no group");
    return nullptr;
  }
  AIBrain* leader = group->GetLeader();
  // When the leader dies, his successor is the first choice and takes the lead along with the
  // player. If that unit cannot be taken over, the search below goes on without a change of
  // leader.
  if (leader == unit) {
    AIBrain* next = group->FindBestLeader(unit);
    if (CanTakeOver(next, unit)) {
      switchLeader = true;
      return DynCast<Person>(next->GetPerson());
    }
  }
  // The living leader is only a reserve: the loop skips him, and a fitting unit found there
  // replaces him. If the dead man led the group, the reserve is empty.
  AIBrain* candidate = CanTakeOver(leader, unit) ? leader : nullptr;
  const float experience = ExperienceOf(dead);
  float best = 1e10f;
  for (int i = 0; i < group->UnitSlotCount(); i++) {
    AIBrain* other = group->GetUnit(i);
    if (other == leader || !CanTakeOver(other, unit)) continue;
    // CanTakeOver has already shown that this unit has a Person, so the cast result can be used
    // directly.
    const float difference = std::fabs(ExperienceOf(*DynCast<Person>(other->GetPerson())) - experience);
    // The nearest experience wins: for a dead man with 100, a unit with 80 (20 apart) beats one
    // with 130 (30 apart). On a tie the earlier slot stays.
    if (difference < best) {
      best = difference;
      candidate = other;
    }
  }
  return candidate ? DynCast<Person>(candidate->GetPerson()) : nullptr;
}

// Picks the nearest experience as the group search does, but tests the units for null alone:
// whether they may be taken over is left to whoever made the list.
Person* SideRespawnUnit(const Person& dead, const std::vector<Person*>& units) {
  Person* best = nullptr;
  float bestDifference = 0.0f;
  for (Person* person : units) {
    if (!person) continue;
    const float difference = std::fabs(ExperienceOf(*person) - ExperienceOf(dead));
    // The first unit is taken whatever its difference, so the starting value of bestDifference is
    // never compared.
    if (!best || difference < bestDifference) best = person, bestDifference = difference;
  }
  return best;
}

void DeathMessage(const Person& soldier, const Entity* killer, RStringCT& key, std::vector<RStringCT>& arguments) {
  arguments.clear();
  const auto* killerEntity = DynCast<const EntityAI>(killer);
  // The killer may be a vehicle, so the blame goes to the brain that commands it.
  const AIBrain* commander = killerEntity ? killerEntity->EffectiveCommanderBrain() : nullptr;
  const AIBrain* own = soldier.GetBrain();
  const AICenter* ownCenter = own && own->GetGroup() ? own->GetGroup()->GetCenter() : nullptr;
  const AICenter* killerCenter = commander && commander->GetGroup() ? commander->GetGroup()->GetCenter() : nullptr;
  // Friendly fire needs a known group and centre on both sides. Renegades, and a man who killed
  // himself, do not count as friendly.
  const bool friendly = commander && ownCenter && killerCenter && killerCenter->IsFriendly(ownCenter->GetSide()) &&
                        !IsRenegade(killer) && !IsRenegade(&soldier) && killer != &soldier;
  const auto* commanderPerson = commander ? DynCast<const Person>(commander->GetPerson()) : nullptr;
  arguments.push_back(soldier.GetPersonName());
  // The killer is named only when a remote player commands him. The two "_BY" keys therefore come
  // with two names, the others with the victim's alone.
  if (commanderPerson && commanderPerson->IsRemotePlayer()) {
    key = RStringCT(friendly ? "STR_KILLED_BY_FRIENDLY" : "STR_KILLED_BY");
    arguments.push_back(commanderPerson->GetPersonName());
  } else {
    key = RStringCT(friendly ? "STR_KILLED_FRIENDLY" : "STR_KILLED");
  }
}

void Person::Killed(Entity* killer) {
  AIBrain* unit = GetBrain();
  // A unit no longer alive has had its death handled, so a repeated call for the same death ends
  // here.
  if (!unit || !unit->IsAlive()) return;
  // Held for the handling: a hook script may take him out of the world, and his lost unit may
  // leave his group.
  const bool held = RefCounter() > 0;
  // He is held only if something counts him already. On an uncounted object the Ref would bring
  // the count back to zero when it goes, and could destroy him.
  Ref<Person> hold(held ? this : nullptr);
  const Ref<AIBrain> holdUnit(unit);
  SoldierDeathServices& services = GSoldierDeathServices();
  ClearActivities();
  const bool isPlayer = services.RealPlayerPerson() == this;
  const bool hasRole = unit->GetRoleIndex() >= 0;
  const bool normalMode = services.MissionMode() == 0;
  // Outside mission mode 0 the respawn setting is ignored and every death takes the RespawnNone
  // path.
  const int mode = normalMode ? services.RespawnMode() : RespawnNone;
  if (normalMode && isPlayer && services.DeathMessagesEnabled()) {
    RStringCT key;
    std::vector<RStringCT> arguments;
    DeathMessage(*this, killer, key, arguments);
    services.ShowDeathMessage(key, arguments);
  }
  // Shared by the bird mode and by the group and side modes when they find no unit for him.
  auto seagullAfterDeath = [&] {
    services.RespawnAsSeagull(*this, killer);
    unit->SetLifeState(AIBrain::kLifeDead);
    services.SendLifeState(*unit);
    // A leader whom only players survive would wait in vain for one of them to report him: his
    // place is lost at once and he leaves his subgroup.
    AIGroup* group = unit->GetGroup();
    AIUnit* member = unit->AsUnit();
    if (group && member && group->GetLeader() == unit && OnlyPlayersLiveOn(*group, unit)) {
      group->SetDown(unit, true);
      if (AISubgroup* subgroup = member->GetSubgroup()) {
        // He may be its last member, so the subgroup is kept alive until the call returns.
        Ref<AISubgroup> holdSubgroup(subgroup);
        subgroup->ReceiveAnswer(member, AIUnitDestroyed);
      }
    }
    if (IsLocal()) services.RegisterDeadBody(*this);
  };
  // A case that returns has handled the death in full. One that breaks goes on to the ordinary
  // death at the end, as bird, group and side do for a man who is not this machine's player.
  switch (mode) {
  case RespawnBird:
    if (isPlayer) {
      seagullAfterDeath();
      return;
    }
    break;
  case RespawnInstant:
  case RespawnBase:
    if (!hasRole) break;
    // He comes back on foot: out of his vehicle at once.
    if (!unit->IsFreeSoldier()) unit->ProcessGetOut(false);
    // The result is not used: the respawn is asked for whether or not a script ran.
    if (isPlayer) RunHookScript(services, "playerRespawnScript", this, killer, GameValue(services.RespawnDelay()));
    services.AskForRespawn(*this, mode == RespawnInstant ? Position()
                                                          : BaseRespawnPosition(*this, services.Markers(), RespawnRandom()));
    unit->SetLifeState(AIBrain::kLifeDeadRespawn);
    services.SendLifeState(*unit);
    return;
  case RespawnGroup:
    if (!isPlayer) break;
    // Marked dead before a new unit is looked for, so the group's search already sees him as lost.
    unit->SetLifeState(AIBrain::kLifeDead);
    if (IsLocal()) services.SendLifeState(*unit);
    if (const AIGroup* group = unit->GetGroup(); group && !group->IsLocal()) {
      // The group's owner picks the unit he goes on in.
      ReportMessage("Group respawn: %s ask for respawn", GetDebugName().CStr());
      services.AskForGroupRespawn(*this, killer);
    } else {
      bool switchLeader = false;
      Person* next = GroupRespawnUnit(*this, switchLeader);
      if (next) {
        // The player at this machine plays him from now on.
        next->SetRemotePlayer(LocalPlayerId());
        // The new unit's own experience is replaced. A dead man who fell to -50 from a start of
        // 100 hands on 100, so deaths and penalties never take the player below his start.
        next->GetInfo().experience = std::max(GetInfo().experience, GetInfo().initialExperience);
        services.SelectPlayerUnit(*next->GetBrain());
        // True only when the dead man led and his successor was chosen; in the other cases the
        // group keeps its leader.
        if (switchLeader && unit->GetGroup()) unit->GetGroup()->SelectLeader(next->GetBrain());
      }
      ReportMessage("Group respawn processed locally: %s -> %s", GetDebugName().CStr(), next ? next->GetDebugName().CStr() : "NULL");
      if (next) {
        // The mission's hook takes him over, else he goes on in the new unit at once.
        if (!RunHookScript(services, "playerRespawnOtherUnitScript", this, killer, services.ObjectValue(next))) {
          services.SwitchPlayerTo(*this, *next);
        }
      } else {
        seagullAfterDeath();
      }
    }
    if (IsLocal()) services.RegisterDeadBody(*this);
    return;
  case RespawnSide: {
    if (!isPlayer) break;
    // The session offers the side's units; with none he flies as a seagull. The session reads
    // him as switching before it hears which unit he asks for.
    const std::vector<Person*> units = services.SideRespawnUnits(*this);
    if (units.empty()) {
      seagullAfterDeath();
      return;
    }
    unit->SetLifeState(AIBrain::kLifeDeadSwitching);
    if (IsLocal()) services.SendLifeState(*unit);
    if (Person* to = SideRespawnUnit(*this, units)) services.AskForTeamSwitch(*this, *to, killer);
    return;
  }
  case RespawnNone:
    break;
  default:
    LogMessage("Respawn mode");
    break;
  }
  // Modes that merely broke out of the switch skip the killed script; none and unknown values run
  // it. RespawnSide is taken as the highest mode, so a new one above it must move this bound.
  if (mode == RespawnNone || mode > RespawnSide || mode < 0) {
    if (isPlayer) {
      if (!normalMode) services.ClearChat();
      RStringCT script = services.MissionDescriptionText("playerKilledScript");
      // The mission's own script name goes before the main configuration's. The fallback depends
      // on the name being empty, not on the file: a named script that cannot be found is not
      // replaced.
      if (script.IsEmpty()) script = MainConfigText("playerKilledScript");
      const RStringCT file = script.IsEmpty() ? RStringCT() : services.FindScriptFile(script);
      if (!file.IsEmpty()) {
        GameArrayType args;
        args.Add(services.ObjectValue(this));
        args.Add(services.ObjectValue(killer));
        services.StartScript(file, GameValue(args));
        // The script may have deleted him or taken his unit.
        if ((held && RefCounter() <= 1) || !GetBrain()) return;
      }
    }
  }
  // Common end. A driver who stopped to let him in or out waits no more.
  if (const auto* vehicle = DynCast<const EntityAI>(unit->GetVehicle()); vehicle && vehicle != this) {
    if (AIBrain* driver = EntityAI::DriverBrainOf(*vehicle)) {
      const int state = driver->GetPlanningState();
      // Only a driver halted or halting is released; other planning states are left as they are.
      if (state == AIBrain::kPlanStopping || state == AIBrain::kPlanStopped) driver->SetPlanningState(AIBrain::kPlanWait);
    }
  }
  services.ReleaseSensorRow(*this);
  // A full unit's death goes out as a report, while a brain that is no unit has its life state set
  // and sent here.
  if (unit->AsUnit()) {
    services.ReportDestroyed(*unit);
  } else {
    unit->SetLifeState(AIBrain::kLifeDead);
    services.SendLifeState(*unit);
  }
  if (IsLocal()) services.RegisterDeadBody(*this);
}
