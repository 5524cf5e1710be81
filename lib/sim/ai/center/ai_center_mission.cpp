// Mission start of a side: the centre turns its template groups into groups with units, crews
// the vehicles, seats the cargo soldiers, binds the player and the switchable units and orders
// the groups. The entities come from the items by CreateVehicleFromItem (mission_items.cpp).

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/diagnostics/resource_paths.hpp"
#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "mission/arcade_enums.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_world_functions.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/center/mission_objects.hpp"
#include "sim/ai/center/mission_start.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/turret_functors.hpp"
#include "sim/ai/units/ai_experience.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_functors.hpp"

namespace {

constexpr int kModeIntro = 2;
constexpr int kModeNetwork = 3;

MissionStartServices& Services() { return GMissionStart(); }

bool IsPlayerSlot(int player) {
  return player == APPlayerCommander || player == APPlayerDriver || player == APPlayerGunner;
}

Person* PersonOf(AIBrain* unit) { return unit ? dynamic_cast<Person*>(unit->GetPerson()) : nullptr; }

// The crew class a vehicle type names ("crew"); empty without one.
RStringCT CrewClassOf(const EntityType* type) {
  if (!type) return RStringCT();
  const ParamEntryPtr& cls = type->GetParamClass();
  if (cls.IsNull() || !cls->IsClass()) return RStringCT();
  const ParamEntryPtr crew = cls->FindEntry("crew");
  return crew.NotNull() && !crew->IsClass() ? crew->GetValue() : RStringCT();
}

// The person's rank and the experience it starts with.
void SetRank(Person& person, int rank) {
  person.GetInfo().rank = rank;
  // Experience starts at the rank's minimum.
  person.GetInfo().experience = MinExperienceOfRank(rank);
  person.GetInfo().initialExperience = person.GetInfo().experience;
}

// Whether a role of the item's multiplayer roles that nobody takes seats its gunner in this
// turret (or, for an empty path, is the item's driver or soldier).
bool TurretLeftEmpty(int side, int groupIndex, int unitIndex, const std::vector<int>& path) {
  for (const MissionPlayerRole& role : Services().PlayerRoles()) {
    if (role.LeftEmpty() && role.Plays(side, groupIndex, unitIndex) && role.turret == path) return true;
  }
  return false;
}

// Makes each gunner-less turret's crew member and seats him (the gunner walk of one vehicle).
// In multiplayer a turret whose role nobody takes stays empty.
class CreateGunner : public ITurretFunc {
public:
  CreateGunner(AICenter& center, AIGroup& group, const ArcadeUnitInfo& item, bool multiplayer, int groupIndex,
               int unitIndex, MissionInitList& initList)
      : center_(center), group_(group), item_(item), multiplayer_(multiplayer), groupIndex_(groupIndex),
        unitIndex_(unitIndex), initList_(initList) {}
  bool operator()(EntityAIFull& vehicle, TurretContext& context) override {
    // The vehicle's own seat (no turret) has no gunner of its own.
    if (!context.turret) return false;
    const TurretCrewInfo info = Services().DescribeTurret(context);
    if (!info.hasGunner) return false;
    if (multiplayer_) {
      std::vector<int> path;
      if (Services().TurretPath(&vehicle, context, path) && !path.empty() &&
          TurretLeftEmpty(center_.GetSide(), groupIndex_, unitIndex_, path)) {
        return false;
      }
    }
    const int rank = GunnerRank(item_.rank, info.commanding);
    AIBrain* unit = center_.CreateCrewMember(vehicle, rank, initList_);
    Person* person = PersonOf(unit);
    if (!person) return false;
    if (!item_.text.IsEmpty() && (info.primaryGunner || info.primaryObserver)) {
      const std::string name = std::string(item_.text.CStr()) + (info.primaryGunner ? "g" : "c");
      person->SetVarName(RStringCT(name.c_str()));
    }
    if (multiplayer_) {
      Services().CreateNetworkObject(person, MissionStartServices::kNetworkListOutVehicles, person->GetVarName(), -1);
    }
    Services().SeatTurret(&vehicle, context, person);
    unit->OrderGetIn(true);
    group_.AddUnit(unit);
    return false;
  }

private:
  AICenter& center_;
  AIGroup& group_;
  const ArcadeUnitInfo& item_;
  bool multiplayer_;
  int groupIndex_;
  int unitIndex_;
  MissionInitList& initList_;
};

// The local player's identity on the unit the player starts in: not remotely controlled, and
// named after the player (a unit keeps its generated name while the player has none), with the
// player identity's face and glasses: until the profile's "Identity" class is read, its
// defaults, face "Default" and glasses "None".
void ApplyPlayerIdentity(AIBrain& unit) {
  Person* person = PersonOf(&unit);
  if (!person) return;
  person->SetRemotePlayer(Person::kNoRemotePlayer);
  unit.SetIdentityGenerated(false);
  const RStringCT name = GetCurrentPlayerName();
  AIUnitInfo& info = person->GetInfo();
  if (!name.IsEmpty()) info.name = name;
  info.face = RStringCT("Default");
  info.glasses = RStringCT("None");
  person->ApplyIdentity();
}

// Binds an item's multiplayer roles to the units that play them: each role of this side,
// group and item that a player holds or AI may take gives its unit the role's index; a held role
// also gives the person its remote player, marks the unit as a player's and gives it the
// player's squad title and picture. With `own`
// the unit plays every role itself (a cargo soldier); otherwise a role with a turret path is
// that turret's gunner and one without is the item's driver (a soldier himself). The unit of
// this machine's player's role, or null.
AIBrain* BindPlayerRoles(int side, int groupIndex, int unitIndex, AIBrain& unit, bool own) {
  AIBrain* local = nullptr;
  const std::vector<MissionPlayerRole>& roles = Services().PlayerRoles();
  for (size_t r = 0; r < roles.size(); r++) {
    const MissionPlayerRole& role = roles[r];
    if (role.LeftEmpty() || !role.Plays(side, groupIndex, unitIndex)) continue;
    AIBrain* player = &unit;
    if (!own) {
      Entity* vehicle = unit.GetVehicle();
      const bool crewed = vehicle && vehicle != unit.GetPerson() && Services().IsCrewed(vehicle);
      if (!role.turret.empty()) {
        Person* gunner = crewed ? Services().GunnerAt(vehicle, role.turret) : nullptr;
        player = gunner ? gunner->GetBrain() : nullptr;
      } else if (crewed) {
        player = Services().DriverOf(vehicle);
      }
    }
    Person* person = PersonOf(player);
    if (!person) continue;
    player->SetRoleIndex(static_cast<int>(r));
    if (role.player == MissionPlayerRole::kNoPlayer) continue;
    if (role.local) local = player;
    person->SetRemotePlayer(role.player);
    // A human plays the unit: the mission's end check counts it among the living players.
    player->SetAnyPlayer(true);
    player->SetIdentityGenerated(false);
    MissionPlayerSquad squad;
    if (!Services().PlayerSquad(role.player, squad)) continue;
    // Both names come from the player's machine: anything but plain names loads no picture.
    person->ApplySquad(squad.title.c_str(), squad.nick.c_str(), squad.picture.c_str());
  }
  return local;
}

// Whether the first of the item's roles is one nobody takes (a cargo soldier is then not made).
bool FirstRoleLeftEmpty(int side, int groupIndex, int unitIndex) {
  for (const MissionPlayerRole& role : Services().PlayerRoles()) {
    if (role.Plays(side, groupIndex, unitIndex)) return role.LeftEmpty();
  }
  return false;
}

// The person in the vehicle's primary gunner seat; null without one.
Person* PrimaryGunnerOf(Entity* vehicle) {
  auto* armed = dynamic_cast<EntityAIFull*>(vehicle);
  TurretContext context;
  if (!armed || !armed->GetPrimaryGunnerTurret(context)) return nullptr;
  return context.gunner;
}

// Sort key of a unit's seat: the commander seat first, the primary gunner last.
int SeatKey(const AIBrain& unit) {
  Entity* vehicle = unit.GetVehicle();
  Entity* person = unit.GetPerson();
  if (!vehicle || vehicle == person) return 1;
  auto* armed = dynamic_cast<EntityAIFull*>(vehicle);
  if (armed && armed->EffectiveCommanderBrain() == &unit && Services().DriverOf(vehicle) != &unit) {
    // A commander that is neither the driver nor the primary gunner holds the observer seat.
    if (PrimaryGunnerOf(vehicle) != person) return 0;
  }
  if (PrimaryGunnerOf(vehicle) == person) return 2;
  return 1;
}

// What a template item's `player` value makes of the units of its vehicle: the player's seat
// ('c' commander, 'd' driver, 'g' gunner, 0 none), whether the driver is switchable and which
// turret gunners are (the gunner and commander flags of AddTurretUnits).
struct PlayerSlotRule {
  char player;
  bool driverSwitchable;
  bool gunners;
  bool commanders;
};
constexpr PlayerSlotRule kPlayerSlotRules[11] = {
    {0, false, false, false},   // not playable
    {'c', false, false, true},  // PLAYER COMMANDER
    {'d', false, false, false}, // PLAYER DRIVER
    {'g', false, true, false},  // PLAYER GUNNER
    {0, false, false, true},    // PLAY C
    {0, true, false, false},    // PLAY D
    {0, false, true, false},    // PLAY G
    {0, true, false, true},     // PLAY CD
    {0, false, true, true},     // PLAY CG
    {0, true, true, false},     // PLAY DG
    {0, true, true, true},      // PLAY CDG
};

// A unit that mission start places in its formation, and whether it starts flying.
struct FormationStart {
  AIBrain* unit;
  bool fly;
};

// Whether the unit is its vehicle's commander (a soldier on foot is his own).
bool CommandsVehicle(AIBrain& unit) {
  Entity* vehicle = unit.GetVehicle();
  if (!vehicle) return false;
  if (vehicle == unit.GetPerson()) return true;
  auto* armed = dynamic_cast<EntityAIFull*>(vehicle);
  return armed && armed->EffectiveCommanderBrain() == &unit;
}

// The main subgroup faces where the leader's vehicle faces; every listed unit but the leader
// that commands its vehicle moves to its place in the formation, turned the same way.
void PlaceInFormation(AIGroup& group, const std::vector<FormationStart>& placement) {
  AISubgroup* main = group.GetMainSubgroup();
  AIBrain* leader = group.GetLeader();
  Entity* leaderVehicle = leader ? leader->GetVehicle() : nullptr;
  if (!main || !leaderVehicle) return;
  Vector3 direction = leaderVehicle->Orientation().Direction();
  direction.y = 0.0f;
  if (direction.SquareSize() <= 1e-12f) direction = Vector3(0.0f, 0.0f, 1.0f);
  direction.Normalize();
  main->SetFormationDirection(direction);
  main->UpdateFormationPositions();
  Matrix3 facing;
  facing.SetDirectionAndUp(direction, Vector3(0.0f, 1.0f, 0.0f));
  for (const FormationStart& start : placement) {
    auto* unit = dynamic_cast<AIUnit*>(start.unit);
    if (!unit || start.unit == leader || unit->GetSubgroup() != main || !CommandsVehicle(*unit)) continue;
    Entity* vehicle = unit->GetVehicle();
    const Vector3 place = unit->ComputeFormationPosition(0.0f, true);
    vehicle->SetOrientation(facing);
    PlaceEntity(*vehicle, place);
  }
  main->UpdateFormationCoef(true);
}

}  // namespace

void AIGroup::SortUnits(int (*seatKey)(const AIBrain& unit)) {
  if (slots_.Size() == 0) return;
  AutoArray<GroupUnitSlot> sorted = slots_;
  const AIBrain* leader = GetLeader();
  std::stable_sort(&sorted[0], &sorted[0] + sorted.Size(), [&](const GroupUnitSlot& a, const GroupUnitSlot& b) {
    const AIBrain* ua = a.unit.GetRef();
    const AIBrain* ub = b.unit.GetRef();
    if (!ua || !ub) return ua && !ub;
    if (ua->GetRank() != ub->GetRank()) return ua->GetRank() > ub->GetRank();
    const int sa = seatKey ? seatKey(*ua) : 1;
    const int sb = seatKey ? seatKey(*ub) : 1;
    if (sa != sb) return sa < sb;
    if ((ua == leader) != (ub == leader)) return ua == leader;
    return ua->GetId() < ub->GetId();
  });
  slots_ = sorted;
  for (int i = 0; i < slots_.Size(); i++) {
    if (AIBrain* unit = slots_[i].unit.GetRef()) unit->SetId(i + 1);
  }
}

AIBrain* AICenter::CreateCrewMember(EntityAIFull& vehicle, int rank, MissionInitList& initList) {
  const EntityType* type = vehicle.GetEntityType();
  const RStringCT crewClass = CrewClassOf(type);
  Ref<EntityType> crewType = crewClass.IsEmpty() ? Ref<EntityType>() : Services().Types().New(crewClass.CStr());
  Ref<Entity> entity = crewType ? Services().CreateEntity(crewType.GetRef()) : Ref<Entity>();
  auto* person = dynamic_cast<Person*>(entity.GetRef());
  if (!person) {
    LogMessage("Invalid crew %s in %s", crewClass.CStr(), type ? type->GetName().CStr() : "");
    return nullptr;
  }
  person->SetTrueSide(side_);
  person->SetTargetSide(side_);
  Ref<AIUnit> unit(new AIUnit(person));
  person->SetBrain(unit.GetRef());
  unit->CreateFormationFSMOfType();
  person->SetPosition(vehicle.Position());
  Services().AddOutVehicle(person);
  SetRank(*person, rank);
  // The identity is generated and applied once the mission has started (a postponed event).
  InitPersonIdentity(*person);
  initList.push_back({entity, RStringCT()});
  return unit.GetRef();
}

AIBrain* AICenter::CreateUnitFromItem(const ArcadeUnitInfo& item, const ArcadeTemplate& mission, bool multiplayer,
                                      AIGroup& group, int groupIndex, int unitIndex, MissionInitList& initList) {
  // Items without a player role may be left out by their presence.
  if (item.player == APNonplayable) {
    if (GRandGen.RandomValue() > item.presence) return nullptr;
    if (!Services().PresenceCondition(item.presenceCondition)) return nullptr;
  }
  // The item's own seat (a soldier, a vehicle's driver) stays empty when its role is nobody's.
  const bool roleEmpty = multiplayer && TurretLeftEmpty(side_, groupIndex, unitIndex, std::vector<int>());
  Ref<Entity> entity = CreateGroupItemEntity(item, mission, side_, multiplayer, roleEmpty);
  if (!entity) return nullptr;
  initList.push_back({entity, item.init});
  if (auto* person = dynamic_cast<Person*>(entity.GetRef())) {
    AIBrain* unit = person->GetBrain();
    if (!unit) return nullptr;
    // A type with agent tasks makes an agent: it lives outside the group, in the world's agents.
    if (!unit->AsUnit()) {
      person->ApplyIdentity();
      return nullptr;
    }
    if (item.special == ASpCargo) {
      // The first unit of the group that commands a vehicle with a free cargo seat takes him.
      bool seated = false;
      for (int i = 0; i < group.UnitSlotCount() && !seated; i++) {
        AIBrain* other = group.GetUnit(i);
        Entity* vehicle = other ? other->GetVehicle() : nullptr;
        if (!vehicle || vehicle == other->GetPerson() || !Services().IsCrewed(vehicle)) continue;
        auto* armed = dynamic_cast<EntityAIFull*>(vehicle);
        if (!armed || armed->EffectiveCommanderBrain() != other) continue;
        seated = Services().SeatCargo(vehicle, person);
        if (seated) {
          unit->SetPlanningState(AIBrain::kPlanCargo);
          unit->OrderGetIn(true);
        }
      }
    }
    if (side_ != TLogic) Services().AddSensorRow(person);
    SetRank(*person, item.rank);
    InitPersonIdentity(*person);
    unit->SetPlayable(item.player != APNonplayable);
    group.AddUnit(unit);
    return unit;
  }
  auto* vehicle = dynamic_cast<EntityAIFull*>(entity.GetRef());
  if (!vehicle || !Services().IsCrewed(vehicle)) {
    LogMessage("%s is not soldier nor transport.", item.vehicle.CStr());
    LogMessage("No transport");
    return nullptr;
  }
  group.AddVehicle(vehicle);
  if (Services().HasDriverSeat(vehicle) && !roleEmpty) {
    if (AIBrain* driver = CreateCrewMember(*vehicle, item.rank, initList)) {
      Person* person = PersonOf(driver);
      if (!item.text.IsEmpty()) person->SetVarName(RStringCT((std::string(item.text.CStr()) + "d").c_str()));
      if (multiplayer) {
        Services().CreateNetworkObject(person, MissionStartServices::kNetworkListOutVehicles, person->GetVarName(), -1);
      }
      Services().SeatDriver(vehicle, person);
      driver->OrderGetIn(true);
      group.AddUnit(driver);
    }
  }
  CreateGunner gunners(*this, group, item, multiplayer, groupIndex, unitIndex, initList);
  vehicle->ForEachTurret(gunners);
  AIBrain* commander = vehicle->EffectiveCommanderBrain();
  if (commander && side_ != TLogic) Services().AddSensorRow(commander->GetPerson());
  return commander;
}

void AICenter::InitMission(const ArcadeTemplate& mission, MissionInitList& initList) {
  CreateGroupsFromTemplate(mission, initList);
  if (!AssertValid()) LogMessage("Structure invalid after init");
}

void AICenter::CreateGroupsFromTemplate(const ArcadeTemplate& mission, MissionInitList& initList) {
  soldier_ = 0;
  woman_ = 0;
  resources_ = 0.0f;
  const bool multiplayer = mode_ == kModeNetwork;
  if (multiplayer) InitMultiplayer();
  SetFriendshipFromIntel(*this, mission.intel);
  // Whether this side has player roles; the player's side is the world's (the mission's load
  // set it from the player's slot).
  bool sideHasRole = false;
  for (int g = 0; g < mission.groups.Size(); g++) {
    for (int u = 0; u < mission.groups[g].units.Size(); u++) {
      if (mission.groups[g].side == side_ && mission.groups[g].units[u].player != APNonplayable) sideHasRole = true;
    }
  }
  InitSkill(multiplayer, GMissionWorldFunctions().GetPlayerSide(), sideHasRole);

  AIBrain* playerUnit = nullptr;
  int groupIndex = -1;
  for (int t = 0; t < mission.groups.Size(); t++) {
    const ArcadeGroupInfo& info = mission.groups[t];
    if (info.side != side_) continue;
    groupIndex++;
    Ref<AIGroup> group(new AIGroup());
    AddGroup(group.GetRef());
    group->SetRoleIndex(groupIndex);
    AIBrain* designated = nullptr;
    // The units the template asks to stand in formation (FORM or FLY) around the leader.
    std::vector<FormationStart> placement;
    const auto bind = [&](const ArcadeUnitInfo& item, int unitIndex, AIBrain* unit, bool cargo) {
      if (item.leader) designated = unit;
      // The unit and the commanders of the items it is synchronised with know of each other.
      for (int s = 0; s < item.synchronizations.Size(); s++) {
        AIBrain* other = MissionItemCommander(item.synchronizations[s]);
        if (!other) continue;
        unit->AddSynchronizedObject(other->GetPerson());
        other->AddSynchronizedObject(unit->GetPerson());
      }
      if (multiplayer) {
        if (AIBrain* mine = BindPlayerRoles(side_, groupIndex, unitIndex, *unit, cargo)) playerUnit = mine;
        return;
      }
      if (cargo) {
        // A cargo soldier is his own seat: the player slots make him the player, every role
        // switchable.
        if (IsPlayerSlot(item.player)) {
          playerUnit = unit;
          ApplyPlayerIdentity(*unit);
        }
        if (item.player != APNonplayable) Services().AddSwitchable(unit->GetPerson());
        return;
      }
      const PlayerSlotRule& rule = kPlayerSlotRules[std::clamp(item.player, 0, 10)];
      Entity* vehicle = unit->GetVehicle();
      const bool crewed = vehicle && vehicle != unit->GetPerson() && Services().IsCrewed(vehicle);
      auto* armed = dynamic_cast<EntityAIFull*>(vehicle);
      AIBrain* commander = armed ? armed->EffectiveCommanderBrain() : unit;
      AIBrain* driver = crewed ? Services().DriverOf(vehicle) : unit;
      Person* gunnerPerson = crewed ? PrimaryGunnerOf(vehicle) : PersonOf(unit);
      AIBrain* gunner = gunnerPerson ? gunnerPerson->GetBrain() : nullptr;
      AIBrain* player = rule.player == 'c' ? commander : rule.player == 'd' ? driver : rule.player == 'g' ? gunner : nullptr;
      if (player) {
        playerUnit = player;
        ApplyPlayerIdentity(*player);
        if (rule.player != 'g') Services().AddSwitchable(player->GetPerson());
      }
      if (rule.driverSwitchable && driver) Services().AddSwitchable(driver->GetPerson());
      if (crewed && armed && (rule.gunners || rule.commanders)) {
        AddTurretUnits add(rule.gunners, rule.commanders, [](Person* person) { Services().AddSwitchable(person); });
        armed->ForEachTurret(add);
      }
    };
    // First every item but the cargo soldiers, then those (they board the vehicles made).
    for (int pass = 0; pass < 2; pass++) {
      for (int u = 0; u < info.units.Size(); u++) {
        const ArcadeUnitInfo& item = info.units[u];
        if ((item.special == ASpCargo) != (pass == 1)) continue;
        if (multiplayer && pass == 1 && FirstRoleLeftEmpty(side_, groupIndex, u)) continue;
        AIBrain* unit = CreateUnitFromItem(item, mission, multiplayer, *group, groupIndex, u, initList);
        if (!unit) continue;
        bind(item, u, unit, pass == 1);
        if (pass == 0 && (item.special == ASpForm || item.special == ASpFlying)) {
          placement.push_back({unit, item.special == ASpFlying});
        }
      }
    }
    if (group->UnitsCount() == 0) {
      RemoveGroup(group.GetRef());
      continue;
    }
    if (designated) {
      group->SelectLeader(designated);
      group->SortUnits(SeatKey);
    } else {
      group->SortUnits(SeatKey);
      SelectLeader(*group);
    }
    // The waypoints first: the first one's formation is the one the units start in.
    group->CreateWaypointsFromTemplate(info, multiplayer, Services().MissionParametersSet());
    PlaceInFormation(*group, placement);
  }
  if (playerUnit) {
    playerUnit->SetAnyPlayer(true);
    Services().StartPlayer(playerUnit, mode_ == kModeIntro);
  }
}

AIBrain* AICenter::InitViewerMission(const ArcadeUnitInfo& item, MissionInitList& initList) {
  soldier_ = 0;
  woman_ = 0;
  resources_ = 0.0f;
  for (int side = 0; side < kPlayingSides; side++) SetFriendship(side, 1.0f);
  Ref<AIGroup> group(new AIGroup());
  AddGroup(group.GetRef());
  const ArcadeTemplate none;
  AIBrain* unit = CreateUnitFromItem(item, none, false, *group, -1, -1, initList);
  if (!unit || group->UnitsCount() == 0) {
    RemoveGroup(group.GetRef());
    return nullptr;
  }
  group->SortUnits(SeatKey);
  group->CalculateMaxStrength();
  auto* armed = dynamic_cast<EntityAIFull*>(unit->GetVehicle());
  if (AIBrain* commander = armed ? armed->EffectiveCommanderBrain() : nullptr) {
    group->SelectLeader(commander);
  } else {
    SelectLeader(*group);
  }
  if (AISubgroup* main = group->GetMainSubgroup()) main->UpdateFormationCoef(true);
  if (Person* person = PersonOf(unit)) person->GetInfo().name = RStringCT("Dummy Bummy");
  unit->SetAnyPlayer(true);
  Services().StartPlayer(unit, false);
  return unit;
}
