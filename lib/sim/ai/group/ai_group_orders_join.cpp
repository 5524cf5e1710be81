// One group merging into another: for JOIN and LEADER waypoints, scripts and the network.

#include "net/network_manager.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/ai_group_orders.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"

namespace {

// Moves units between groups and then puts the receiving group back in order. Each unit is held by
// a reference, taken out of its old group, stripped of its id and added to the new one, and a unit
// too far from the new leader may get a subgroup of its own. Only after all the moves are strength
// and leader settled, because the radio announcements at the end depend on who leads by then. A
// whole group, a list of units and a waypoint each have their own entry point, the waypoint one
// handing over to the whole-group merge.
const Entity* JoinLeaderVehicle(const AIGroup& group) {
  const AIBrain* leader = group.GetLeader();
  return leader ? leader->GetVehicle() : nullptr;
}

// A machine of a session that is not its server.
bool IsNetworkClient() {
  const INetworkManager* network = GetNetworkManager();
  // A client state of zero also gives false, so a machine outside a session takes the same
  // branches as the server.
  return network->GetClientState() != 0 && !network->IsServer();
}

}  // namespace

void AIGroup::JoinGroup(AIGroup* from, AIGroup* into, bool silent) {
  if (!from || !into || from == into) return;
  // Keeps the old group alive to the end of the merge, even after it has left its centre.
  Ref<AIGroup> holdFrom(from);
  for (int i = 0; i < from->VehicleCount(); i++) {
    if (EntityAI* vehicle = from->GetVehicle(i)) into->AddVehicle(vehicle);
  }
  // Distance counts only when a player leads the receiving group; a missing leader vehicle on
  // either side then counts as far. It is measured before the loop, while the old group still has
  // its leader.
  bool near = true;
  const AIBrain* intoLeader = into->GetLeader();
  if (intoLeader && intoLeader->IsPlayer()) {
    const Entity* a = JoinLeaderVehicle(*from);
    const Entity* b = JoinLeaderVehicle(*into);
    near = a && b && (a->Position() - b->Position()).Size() < kJoinNearDistance;
  }
  const bool client = IsNetworkClient();
  INetworkManager* network = GetNetworkManager();
  AutoArray<AIUnit*> joined;
  for (int slot = 0; slot < from->UnitSlotCount(); slot++) {
    // The old group's slot may hold the last reference, so this one carries the unit across from
    // RemoveUnit to AddUnit.
    Ref<AIBrain> unit(from->GetUnit(slot));
    if (!unit) continue;
    from->RemoveUnit(unit.GetRef());
    // On a client the player's own unit keeps its id; every other unit takes a new one.
    const int keptId = client && unit->IsPlayer() ? unit->GetId() : 0;
    // Must follow the reading of keptId above, which would otherwise always be 0.
    unit->SetId(0);
    if (into->AddUnit(unit.GetRef(), keptId) < 0) continue;
    AIUnit* u = unit->AsUnit();
    if (!u) continue;
    joined.Add(u);
    if (near) continue;
    AISubgroup* own = into->SplitOff(*u);
    if (!client) {
      network->CreateSubgroup(own);
      network->UpdateSubgroup(own);
    }
  }
  if (!client) {
    network->UpdateSubgroup(into->GetMainSubgroup());
    network->UpdateGroup(into);
  }
  if (from->UnitsCount() == 0) {
    from->RemoveFromCenter();
  } else if (!from->GetLeader() && from->GetCenter()) {
    from->GetCenter()->SelectLeader(*from);
  }
  into->CalculateMaxStrength();
  if (into->UnitsCount() == 0) return;
  if (!into->GetLeader() && into->GetCenter()) into->GetCenter()->SelectLeader(*into);
  AISubgroup* main = into->GetMainSubgroup();
  if (const AIUnit* mainLeader = main->GetLeader(); mainLeader && !mainLeader->IsVehicleCommander()) {
    main->SelectLeader(nullptr);
  }
  if (silent || joined.Size() == 0) return;
  // A sole newcomer who now leads the group is not announced to himself, though he still queues
  // his own JOIN DONE if alive and no player. With a living player and two living soldiers
  // joining, one JOIN names all three and two JOIN DONE follow.
  const bool onlyLeader = joined.Size() == 1 && joined[0] == into->GetLeader();
  if (!onlyLeader) into->GetRadio().QueueMessage(new RadioMessageJoin(RMTJoin, into, joined));
  for (int i = 0; i < joined.Size(); i++) {
    if (!joined[i]->IsAlive() || joined[i]->IsPlayer()) continue;
    AutoArray<AIUnit*> one;
    one.Add(joined[i]);
    into->GetRadio().QueueMessage(new RadioMessageJoin(RMTJoinDone, into, one));
  }
}

namespace {

// Takes the unit out of its group into `group` under the wanted id (0: the first free slot);
// an emptied old group leaves its centre. False when the group refused him.
bool MoveIntoGroup(AIUnit& unit, AIGroup& group, int wanted) {
  // Held because the group is still asked for its unit count after the unit has left, and may then
  // leave its centre. The caller must hold the unit and make sure that it has a group.
  Ref<AIGroup> old(unit.GetGroup());
  old->RemoveUnit(&unit);
  unit.SetId(0);
  const bool added = group.AddUnit(&unit, wanted) >= 0;
  if (old->UnitsCount() == 0) old->RemoveFromCenter();
  return added;
}

}  // namespace

// Without a group, a new one is made in the centre of the first listed unit that has one, and `id`
// is ignored. With a group, `id` is offered to the first usable unit only.
void AIGroup::JoinUnits(const AutoArray<AIUnit*>& units, AIGroup* group, bool silent, int id,
                        const JoinContext& context) {
  const AIBrain* realPlayer = context.realPlayer;
  INetworkManager* network = GetNetworkManager();
  AutoArray<AIUnit*> joined;
  Ref<AIGroup> hold(group);
  if (group) {
    for (int i = 0; i < units.Size(); i++) {
      Ref<AIBrain> holdUnit(units[i]);
      AIUnit* unit = units[i];
      if (!unit || !unit->GetGroup()) continue;
      const AIBrain* leader = group->GetLeader();
      // A leaderless or player-led group takes everyone as near, and so does a missing vehicle;
      // only a measured distance to another leader can split a unit off.
      bool near = !leader || group->IsPlayerLed();
      if (!near) {
        const Entity* a = unit->GetVehicle();
        const Entity* b = leader->GetVehicle();
        near = !a || !b || (a->Position() - b->Position()).SquareSize() < kJoinNearDistance * kJoinNearDistance;
      }
      // Ids count from 1 and slots from 0: id 3 looks at slot 2. If that is taken, wanted becomes
      // -1 and then 0, the first free slot, or the real player's present id outside multiplayer.
      // Clearing `id` keeps later units from asking for the same slot.
      int wanted = id;
      if (wanted > 0 && group->GetUnit(wanted - 1)) wanted = -1;
      id = -1;
      if (wanted <= 0) {
        wanted = !context.multiplayer && unit == realPlayer ? unit->GetId() : 0;
      }
      if (!MoveIntoGroup(*unit, *group, wanted)) continue;
      joined.Add(unit);
      // The unit's vehicle (or the soldier on foot) takes the group's side; another machine's
      // is asked of its owner.
      if (AICenter* center = group->GetCenter()) {
        if (Entity* entity = unit->GetVehicle(); entity && entity->IsLocal()) {
          entity->SetTargetSide(center->GetSide());
        } else if (entity) {
          network->AskForChangeSide(entity, center->GetSide());
        }
      }
      if (!near) {
        AISubgroup* own = group->SplitOff(*unit);
        if (context.multiplayer) network->UpdateSubgroup(own);
      }
    }
  } else {
    AICenter* center = nullptr;
    for (int i = 0; i < units.Size() && !center; i++) {
      if (units[i] && units[i]->GetGroup()) center = units[i]->GetGroup()->GetCenter();
    }
    // The count is taken before anyone moves, so a full centre refuses even if the move would have
    // emptied one of its groups.
    if (!center || center->GroupCount() >= context.maxGroups) return;
    // `hold` owns the new group from here on; `group` is only a plain pointer to it.
    hold = new AIGroup();
    group = hold.GetRef();
    center->AddGroup(group, 0);
    group->AssignMission(Mission(MAArcade));
    for (int i = 0; i < units.Size(); i++) {
      Ref<AIBrain> holdUnit(units[i]);
      AIUnit* unit = units[i];
      if (!unit || !unit->GetGroup()) continue;
      const int wanted = !context.multiplayer && unit == realPlayer ? unit->GetId() : 0;
      if (MoveIntoGroup(*unit, *group, wanted)) joined.Add(unit);
    }
  }
  group->CalculateMaxStrength();
  if (group->UnitsCount() == 0) return;
  if (!group->GetLeader() && group->GetCenter()) group->GetCenter()->SelectLeader(*group);
  // Read after the selection above, so a leader chosen just now is the one used for the waypoint,
  // the announcement and the get-in permission.
  AIBrain* leader = group->GetLeader();
  if (group->WaypointCount() == 0 && leader && leader->GetVehicle()) group->AddWaypoint(leader->GetVehicle()->Position());
  AISubgroup* main = group->GetMainSubgroup();
  if (const AIUnit* mainLeader = main->GetLeader(); !mainLeader || !mainLeader->IsVehicleCommander()) {
    main->SelectLeader(nullptr);
  }
  if (!silent && joined.Size() > 0) {
    const bool onlyLeader = joined.Size() == 1 && joined[0] == leader;
    if (!onlyLeader) group->GetRadio().QueueMessage(new RadioMessageJoin(RMTJoin, group, joined));
    for (int i = 0; i < joined.Size(); i++) {
      if (joined[i] == realPlayer) continue;
      AutoArray<AIUnit*> one;
      one.Add(joined[i]);
      group->GetRadio().QueueMessage(new RadioMessageJoin(RMTJoinDone, group, one));
    }
  }
  if (leader) {
    // The newcomers take over the leader's get-in permission, whatever theirs was before.
    for (int i = 0; i < joined.Size(); i++) joined[i]->AllowGetIn(leader->IsGetInAllowed());
  }
  if (context.multiplayer) {
    network->UpdateSubgroup(main);
    network->UpdateGroup(group);
  }
}

void AIGroup::JoinWaypoint(AIGroup* from, AIGroup* into) {
  if (!from || !into || from == into) return;
  // Has to come before the merge, which takes the units out of `from` and can remove it from its
  // centre. It runs here even when the merge itself is asked of another machine.
  from->ApplyWaypointEffects(from->GetCurrentWaypoint());
  // A group another machine owns merges there.
  if (!into->IsLocal()) {
    GetNetworkManager()->AskForJoinGroup(into, from, false);
    return;
  }
  JoinGroup(from, into, false);
}
