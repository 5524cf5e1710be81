// The group's orders to its subgroups and units, directly and by radio, and the standing
// settings it sends its units, merged with the pending ones of their kind.

#include "sim/ai/group/ai_group_orders.hpp"

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

AutoArray<AIUnit*> LiveOrderUnits(const AutoArray<LLink<AIUnit>>& links) {
  AutoArray<AIUnit*> units;
  for (int i = 0; i < links.Size(); i++) {
    if (AIUnit* unit = links[i].GetLink()) units.Add(unit);
  }
  return units;
}

bool OrderListHas(const AutoArray<LLink<AIUnit>>& links, const AIUnit* unit) {
  for (int i = 0; i < links.Size(); i++) {
    if (links[i].GetLink() == unit) return true;
  }
  return false;
}

bool OrderListRemove(AutoArray<LLink<AIUnit>>& links, const AIUnit* unit) {
  for (int i = 0; i < links.Size(); i++) {
    if (links[i].GetLink() != unit) continue;
    links.Delete(i);
    return true;
  }
  return false;
}

AutoArray<LLink<AIUnit>> OrderLinks(const AutoArray<AIUnit*>& units) {
  AutoArray<LLink<AIUnit>> links;
  for (int i = 0; i < units.Size(); i++) {
    if (units[i]) links.Add(LLink<AIUnit>(units[i]));
  }
  return links;
}

// Orders each unit carries out alone, in a subgroup of its own.
// A unit seated in the vehicle a GET IN names moves to the seat the vehicle assigns him (the
// driver's, his turret or his cargo seat) instead of boarding; true when he sits in it.
bool ChangeSeatInVehicle(AIUnit& unit, Object* target) {
  auto* transport = dynamic_cast<Transport*>(target);
  auto* person = dynamic_cast<Person*>(unit.GetPerson());
  if (!transport || !person || !transport->ContainsPerson(person)) return false;
  Transport::PositionChange change;
  TurretContext turret;
  if (transport->GetDriverAssigned() == &unit) {
    change.to = Transport::MoveTo::kDriver;
  } else if (transport->FindAssignedTurret(&unit, turret) && turret.turret) {
    change.to = Transport::MoveTo::kTurret;
    change.turret = turret.turret;
  } else {
    change.to = Transport::MoveTo::kCargo;
    for (int seat = 0; seat < transport->CargoSeatCount() && change.cargoSeat < 0; seat++) {
      if (transport->GetCargoAssigned(seat) == &unit) change.cargoSeat = seat;
    }
    // Without a seat of his own he stays where he sits.
    if (change.cargoSeat < 0) return true;
  }
  // The group's order moves him whoever commands the vehicle.
  transport->ChangePosition(change, person, true);
  return true;
}

bool IsIndividualOrder(int type) {
  switch (type) {
    case CmdHeal: case CmdRepair: case CmdRefuel: case CmdRearm: case CmdSupport: case CmdJoin:
    case CmdGetIn: case CmdStop: case CmdExpect: case CmdHealSoldier: case CmdFirstAid: case 22:
    case 23: case 24: case CmdFireAtPosition: case CmdRepairVehicle:
      return true;
    default:
      return false;
  }
}

bool IsGetInOrOut(int type) { return type == CmdGetIn || type == CmdGetOut; }

// A Semaphore value as its two standing settings, in its order BLUE to RED.
struct SemaphoreSettings {
  bool loose;
  int fire;
};
constexpr SemaphoreSettings kSemaphoreSettings[] = {
    {false, OFSNeverFire}, {false, OFSHoldFire}, {true, OFSHoldFire}, {false, OFSOpenFire}, {true, OFSOpenFire}};

bool SubgroupHoldsAll(const AISubgroup& subgroup, const AutoArray<AIUnit*>& units) {
  for (int i = 0; i < units.Size(); i++) {
    if (units[i]->GetSubgroup() != &subgroup) return false;
  }
  return true;
}

// The unit of the group that commands the vehicle the unit rides in as cargo; null when he
// rides in no cargo seat or its commander is no other unit of the group.
AIUnit* CargoCommanderOf(const AIGroup& group, const AIUnit& unit) {
  const auto* transport = dynamic_cast<const Transport*>(unit.GetVehicle());
  if (!transport) return nullptr;
  bool cargo = false;
  for (int seat = 0; seat < transport->CargoSeatCount() && !cargo; seat++) {
    cargo = transport->GetCargo(seat) == unit.GetPerson();
  }
  if (!cargo) return nullptr;
  AIBrain* commander = transport->EffectiveCommanderBrain();
  AIUnit* commanding = commander ? commander->AsUnit() : nullptr;
  return commanding && commanding != &unit && commanding->GetGroup() == &group ? commanding : nullptr;
}

// The units of the group in the driver's, the primary gunner's and the commander's seat of the
// vehicle the unit sits in (none on foot).
AutoArray<AIUnit*> GroupCrewOf(const AIGroup& group, const AIUnit& unit) {
  AutoArray<AIUnit*> crew;
  const auto* transport = dynamic_cast<const Transport*>(unit.GetVehicle());
  if (!transport) return crew;
  for (AIBrain* brain : {transport->DriverBrain(), transport->PrimaryGunnerBrain(), transport->CommanderBrain()}) {
    AIUnit* member = brain ? brain->AsUnit() : nullptr;
    if (!member || member->GetGroup() != &group) continue;
    bool listed = false;
    for (int i = 0; i < crew.Size() && !listed; i++) listed = crew[i] == member;
    if (!listed) crew.Add(member);
  }
  return crew;
}

// Who moves for a listed unit: the unit himself when he commands his vehicle (or walks), else
// the vehicle's commander when he is of the group; null when that commander is a human, who
// keeps his place.
AIUnit* MoverFor(const AIGroup& group, AIUnit& unit) {
  const auto* transport = dynamic_cast<const Transport*>(unit.GetVehicle());
  if (!transport) return &unit;
  AIBrain* brain = transport->EffectiveCommanderBrain();
  AIUnit* commander = brain ? brain->AsUnit() : nullptr;
  if (!commander || commander == &unit || commander->GetGroup() != &group) return &unit;
  return commander->IsAnyPlayer() ? nullptr : commander;
}

}  // namespace

RadioMessageCommand::RadioMessageCommand(AIGroup* from, const AutoArray<AIUnit*>& units, const Command& command,
                                         bool leaderOutside)
    : from_(from),
      command_(new Command(command)),
      units_(OrderLinks(units)),
      toMain_(units.Size() == 0),
      leaderOutside_(leaderOutside) {}

void RadioMessageCommand::Transmitted(int) {
  AIGroup* group = from_.GetLink();
  if (!group) return;
  // An order for the main subgroup given while its leader was in it took effect when given.
  if (toMain_ && !leaderOutside_) return;
  if (!toMain_ && units_.Size() == 0) return;
  group->ApplyCommand(*command_, LiveOrderUnits(units_));
}

AutoArray<AIUnit*> RadioMessageCommand::GetUnits() const { return LiveOrderUnits(units_); }
bool RadioMessageCommand::Addresses(const AIUnit* unit) const { return OrderListHas(units_, unit); }
bool RadioMessageCommand::RemoveUnit(const AIUnit* unit) { return OrderListRemove(units_, unit); }
bool RadioMessageCommand::HasReceivers() const { return toMain_ || LiveOrderUnits(units_).Size() > 0; }

RadioMessageUnitSetting::RadioMessageUnitSetting(RadioMessageType type, AIGroup* from, const AutoArray<AIUnit*>& units,
                                                 int value)
    : type_(type), from_(from), units_(OrderLinks(units)), value_(value) {}

void RadioMessageUnitSetting::Transmitted(int) {
  for (int i = 0; i < units_.Size(); i++) {
    AIUnit* unit = units_[i].GetLink();
    if (!unit) continue;
    switch (type_) {
      case RMTBehaviour:
        unit->SetCombatMode(value_);
        break;
      case RMTLooseFormation:
      case RMTOpenFire:
        unit->SetSemaphore(ApplySemaphorePart(unit->GetSemaphore(), type_, value_));
        break;
      default:
        break;
    }
  }
}

void RadioMessageFormation::Transmitted(int) {
  if (AISubgroup* subgroup = subgroup_.GetLink()) subgroup->SetFormation(formation_);
}

AutoArray<AIUnit*> RadioMessageUnitSetting::GetUnits() const { return LiveOrderUnits(units_); }
bool RadioMessageUnitSetting::Addresses(const AIUnit* unit) const { return OrderListHas(units_, unit); }
bool RadioMessageUnitSetting::RemoveUnit(const AIUnit* unit) { return OrderListRemove(units_, unit); }
void RadioMessageUnitSetting::AddUnit(AIUnit* unit) {
  if (unit && !OrderListHas(units_, unit)) units_.Add(LLink<AIUnit>(unit));
}

int ApplySemaphorePart(int semaphore, RadioMessageType type, int value) {
  if (type == RMTLooseFormation) {
    if (value != 0) {
      if (semaphore == SemaphoreBlue || semaphore == SemaphoreGreen) return SemaphoreWhite;
      return semaphore == SemaphoreYellow ? SemaphoreRed : semaphore;
    }
    if (semaphore == SemaphoreWhite) return SemaphoreGreen;
    return semaphore == SemaphoreRed ? SemaphoreYellow : semaphore;
  }
  if (type != RMTOpenFire) return semaphore;
  switch (value) {
    case OFSNeverFire:
      return SemaphoreBlue;
    case OFSHoldFire:
      if (semaphore == SemaphoreBlue || semaphore == SemaphoreYellow) return SemaphoreGreen;
      return semaphore == SemaphoreRed ? SemaphoreWhite : semaphore;
    case OFSOpenFire:
      if (semaphore == SemaphoreBlue || semaphore == SemaphoreGreen) return SemaphoreYellow;
      return semaphore == SemaphoreWhite ? SemaphoreRed : semaphore;
    default:
      return semaphore;
  }
}

AISubgroup* AIGroup::SplitOff(AIUnit& unit) {
  Ref<AISubgroup> subgroup(new AISubgroup());
  AddSubgroup(subgroup.GetRef());
  // Alone: of an order to several units each takes his own subgroup (a GET OUT to a crew, a
  // join), and taking a crewman along here would take him out of the one his own order gave
  // him. The individual orders bring the vehicle's crew themselves.
  subgroup->AddUnit(&unit);
  subgroup->SelectLeader(&unit);
  return subgroup.GetRef();
}

bool AIGroup::LeaderMayGiveOrders() const {
  const AIBrain* leader = GetLeader();
  return leader && leader->IsAlive();
}

RadioChannel& AIGroup::GetCommandRadio() { return center_ ? center_->GetCommandChannel() : radio_; }

void AIGroup::IssueCommand(const Command& given, bool viaCentre) {
  Ref<Command> command(new Command(given));
  command->id = nextCmdId_++;
  AIBrain* leader = GetLeader();
  if (!leader || !LeaderMayGiveOrders()) return;
  AISubgroup* main = GetMainSubgroup();
  if (UnitsCount() == 1) {
    main->ReceiveCommand(*command);
    return;
  }
  const AIUnit* leaderUnit = leader->AsUnit();
  const bool leaderInMain = leaderUnit && leaderUnit->GetSubgroup() == main;
  if (leaderInMain) {
    main->ReceiveCommand(*command);
    const AIUnit* mainLeader = main->GetLeader();
    const Entity* vehicle = mainLeader ? mainLeader->GetVehicle() : nullptr;
    if (vehicle && (vehicle->Position() - command->destination).Size() <= kNoRadioDistance) return;
  }
  RadioChannel& channel = viaCentre ? GetCommandRadio() : radio_;
  channel.QueueMessage(new RadioMessageCommand(this, AutoArray<AIUnit*>(), *command, !leaderInMain));
}

void AIGroup::WithdrawGetInOut(const AutoArray<AIUnit*>& units) {
  RadioChannel* channels[] = {&radio_, &GetCommandRadio()};
  for (RadioChannel* channel : channels) {
    for (int i = channel->QueuedMessageCount() - 1; i >= 0; i--) {
      auto* message = dynamic_cast<RadioMessageCommand*>(channel->GetQueuedMessage(i));
      if (!message || message->IsToMainSubgroup() || !IsGetInOrOut(message->GetCommand().message)) continue;
      for (int u = 0; u < units.Size(); u++) message->RemoveUnit(units[u]);
      if (!message->HasReceivers()) channel->CancelMessage(message);
    }
  }
}

void AIGroup::CancelPendingGetIn(const AIUnit* unit) {
  if (!unit) return;
  RadioChannel* channels[] = {&radio_, &GetCommandRadio()};
  for (RadioChannel* channel : channels) {
    for (int i = channel->QueuedMessageCount() - 1; i >= 0; i--) {
      auto* message = dynamic_cast<RadioMessageCommand*>(channel->GetQueuedMessage(i));
      if (!message || message->IsToMainSubgroup() || message->GetCommand().message != CmdGetIn) continue;
      const CommandContext context = message->GetCommand().context;
      if (context != CCAuto && context != CCAutoSilent) continue;
      if (message->RemoveUnit(unit) && !message->HasReceivers()) channel->CancelMessage(message);
    }
  }
}

void AIGroup::SendCommandToUnit(const Command& command, AIUnit* unit, bool viaCentre) {
  if (!unit) return;
  AutoArray<AIUnit*> units;
  units.Add(unit);
  SendCommand(command, units, viaCentre);
}

void AIGroup::SendCommand(const Command& given, const AutoArray<AIUnit*>& units, bool viaCentre) {
  Ref<Command> command(new Command(given));
  command->id = nextCmdId_++;
  if (!LeaderMayGiveOrders()) return;
  AutoArray<AIUnit*> list;
  for (int i = 0; i < units.Size(); i++) {
    if (units[i]) list.Add(units[i]);
  }
  if (list.Size() == 0) return;
  const bool getInOut = IsGetInOrOut(command->message);
  if (getInOut) WithdrawGetInOut(list);
  AIUnit* leaderUnit = GetLeader()->AsUnit();
  int leaderAt = -1;
  for (int i = 0; i < list.Size() && leaderAt < 0; i++) {
    if (list[i] == leaderUnit) leaderAt = i;
  }
  if (leaderAt >= 0) {
    if (!getInOut) {
      ApplyCommand(*command, list);
      return;
    }
    AutoArray<AIUnit*> self;
    self.Add(leaderUnit);
    ApplyCommand(*command, self);
    list.Delete(leaderAt);
    if (list.Size() == 0) return;
  }
  RadioChannel& channel = viaCentre ? GetCommandRadio() : radio_;
  channel.QueueMessage(new RadioMessageCommand(this, list, *command, false));
}

void AIGroup::ApplyCommand(const Command& command, const AutoArray<AIUnit*>& units) {
  if (!LeaderMayGiveOrders() && command.context != CCAuto && command.context != CCAutoSilent) return;
  if (units.Size() == 0) {
    GetMainSubgroup()->ReceiveCommand(command);
    return;
  }
  const int type = command.message;
  const bool actionWithoutTarget = type == CmdAction && !command.target.GetLink();
  if (IsIndividualOrder(type) || type == CmdGetOut || actionWithoutTarget) {
    AutoArray<AIUnit*> ordered;
    for (int i = 0; i < units.Size(); i++) {
      AIUnit* unit = units[i];
      if (!unit || unit->GetGroup() != this) continue;
      if (type == CmdGetIn && ChangeSeatInVehicle(*unit, command.target.GetLink())) continue;
      // A cargo rider's individual order goes to the commander of his vehicle, once. Not a
      // GET IN: boarding another vehicle is the rider's own move.
      if (IsIndividualOrder(type)) {
        if (AIUnit* commander = type != CmdGetIn ? CargoCommanderOf(*this, *unit) : nullptr) unit = commander;
        bool given = false;
        for (int k = 0; k < ordered.Size() && !given; k++) given = ordered[k] == unit;
        if (given) continue;
        ordered.Add(unit);
      }
      Ref<Command> own(new Command(command));
      if (actionWithoutTarget && unit->GetVehicle()) {
        own->target = PinnedSoftLink<Object>(unit->GetVehicle());
        own->destination = unit->GetVehicle()->Position();
      }
      AISubgroup* subgroup = unit->GetSubgroup();
      if (subgroup && subgroup->NUnits() == 1) {
        if (!IsIndividualOrder(type)) own->join = nullptr;
      } else {
        subgroup = SplitOff(*unit);
        // With an individual order his vehicle's crew of this group goes with him.
        const AutoArray<AIUnit*> crew = IsIndividualOrder(type) ? GroupCrewOf(*this, *unit) : AutoArray<AIUnit*>();
        for (int k = 0; k < crew.Size(); k++) subgroup->AddUnit(crew[k]);
        if (crew.Size() > 0) {
          // The one who commands the vehicle leads.
          const auto* transport = static_cast<const Transport*>(unit->GetVehicle());
          AIBrain* brain = transport->EffectiveCommanderBrain();
          AIUnit* chief = brain ? brain->AsUnit() : nullptr;
          subgroup->SelectLeader(chief && chief->GetSubgroup() == subgroup ? chief : unit);
        }
      }
      subgroup->ReceiveCommand(*own);
    }
    return;
  }
  AutoArray<AIUnit*> mine;
  for (int i = 0; i < units.Size(); i++) {
    AIUnit* mover = units[i] && units[i]->GetGroup() == this ? MoverFor(*this, *units[i]) : nullptr;
    if (!mover) continue;
    bool listed = false;
    for (int k = 0; k < mine.Size() && !listed; k++) listed = mine[k] == mover;
    if (!listed) mine.Add(mover);
  }
  if (mine.Size() == 0) return;
  AISubgroup* target = nullptr;
  for (int i = 0; i < subgroups_.Size() && !target; i++) {
    AISubgroup* subgroup = subgroups_[i].GetRef();
    if (subgroup && subgroup != GetMainSubgroup() && SubgroupHoldsAll(*subgroup, mine)) target = subgroup;
  }
  if (!target) {
    Ref<AISubgroup> created(new AISubgroup());
    AddSubgroup(created.GetRef());
    target = created.GetRef();
  }
  // A commander takes his vehicle's crew along; a unit whose commander is of another group
  // goes alone.
  for (int i = 0; i < mine.Size(); i++) {
    if (!target->AddUnitWithCrew(mine[i])) target->AddUnit(mine[i]);
  }
  target->SelectLeader(nullptr);
  target->ReceiveCommand(command);
}

void AIGroup::MoveSubgroup(AISubgroup* subgroup, const Vector3& position, Object* target, float precision) {
  if (!subgroup) return;
  AutoArray<AIUnit*> units;
  for (int i = 0; i < subgroup->UnitSlotCount(); i++) {
    if (AIUnit* unit = subgroup->GetUnit(i)) units.Add(unit);
  }
  const AIUnit* leader = subgroup->GetLeader();
  const Entity* vehicle = leader ? leader->GetVehicle() : nullptr;
  if (vehicle && (vehicle->Position() - position).SquareSizeXZ() > kGetInDistance * kGetInDistance) {
    for (int i = 0; i < units.Size(); i++) units[i]->OrderGetIn(true);
    AllocateVehicles();
    UpdateGetIn();
  }
  Command move;
  move.message = CmdMove;
  move.context = CCMission;
  move.discretion = CDUndefined;
  move.destination = position;
  move.precision = precision;
  if (target) move.target = PinnedSoftLink<Object>(target);
  if (subgroup == GetMainSubgroup()) {
    IssueCommand(move);
  } else {
    SendCommand(move, units);
  }
}

void AIGroup::SendUnitSetting(RadioMessageType type, int value, const AutoArray<AIUnit*>& units) {
  const bool semaphorePart = type == RMTOpenFire || type == RMTLooseFormation;
  const AIBrain* leader = GetLeader();
  AutoArray<AIUnit*> needed;
  for (int u = 0; u < units.Size(); u++) {
    AIUnit* unit = units[u];
    if (!unit) continue;
    // The rules of engagement reach the leader (every unit of a group without one) at once.
    if (semaphorePart && (!leader || unit == leader)) {
      unit->SetSemaphore(ApplySemaphorePart(unit->GetSemaphore(), type, value));
      continue;
    }
    bool alreadyDue = false;
    bool mustSend = !semaphorePart;
    // Newest pending first, then the one going out, which keeps its units.
    for (int i = radio_.QueuedMessageCount() - 1; i >= -1 && !alreadyDue; i--) {
      RadioMessage* raw = i >= 0 ? radio_.GetQueuedMessage(i) : radio_.GetActualMessage();
      auto* message = dynamic_cast<RadioMessageUnitSetting*>(raw);
      if (!message || message->GetType() != type) continue;
      const bool addresses = message->Addresses(unit);
      if (message->GetValue() == value) {
        // A waiting message of the same value takes the unit on.
        if (!addresses && semaphorePart && i >= 0) message->AddUnit(unit);
        if (addresses || (semaphorePart && i >= 0)) alreadyDue = true;
      } else if (addresses && i >= 0) {
        message->RemoveUnit(unit);
        if (message->GetUnits().Size() == 0) radio_.CancelMessage(message);
        if (semaphorePart) break;
      } else if (addresses && semaphorePart) {
        // The one going out would leave him at the other value.
        mustSend = true;
        break;
      }
    }
    if (alreadyDue) continue;
    if (!mustSend && ApplySemaphorePart(unit->GetSemaphore(), type, value) == unit->GetSemaphore()) continue;
    needed.Add(unit);
  }
  if (needed.Size() == 0) return;
  radio_.QueueMessage(new RadioMessageUnitSetting(type, this, needed, value));
}

void AIGroup::SetCombatModeMajor(int mode) {
  for (int i = 0; i < slots_.Size(); i++) {
    if (AIBrain* unit = slots_[i].unit.GetRef()) unit->SetCombatMode(mode);
  }
}

void AIGroup::SendBehaviour(int combatMode, const AutoArray<AIUnit*>& units) {
  SendUnitSetting(RMTBehaviour, combatMode, units);
}
void AIGroup::SendOpenFire(int openFireState, const AutoArray<AIUnit*>& units) {
  SendUnitSetting(RMTOpenFire, openFireState, units);
}
void AIGroup::SendLooseFormation(bool loose, const AutoArray<AIUnit*>& units) {
  SendUnitSetting(RMTLooseFormation, loose ? 1 : 0, units);
}
void AIGroup::SendSuppress(const AutoArray<AIUnit*>& units) { SendUnitSetting(RMTSuppress, 0, units); }

void AIGroup::SendSemaphore(int semaphore, const AutoArray<AIUnit*>& units) {
  if (semaphore < SemaphoreBlue || semaphore > SemaphoreRed) return;
  SendLooseFormation(kSemaphoreSettings[semaphore].loose, units);
  SendOpenFire(kSemaphoreSettings[semaphore].fire, units);
}

void AIGroup::SendFormation(int formation, AISubgroup* subgroup) {
  if (!subgroup || !GetLeader()) return;
  // A pending order for the subgroup takes the new formation instead of a second message.
  for (int i = radio_.QueuedMessageCount() - 1; i >= 0; i--) {
    auto* message = dynamic_cast<RadioMessageFormation*>(radio_.GetQueuedMessage(i));
    if (message && message->GetSubgroup() == subgroup) {
      message->SetFormation(formation);
      return;
    }
  }
  // The one going out now: the same formation is on its way, another one follows it.
  if (auto* going = dynamic_cast<RadioMessageFormation*>(radio_.GetActualMessage());
      going && going->GetSubgroup() == subgroup) {
    if (going->GetFormation() == formation) return;
    radio_.QueueMessage(new RadioMessageFormation(this, subgroup, formation));
    return;
  }
  if (subgroup->GetFormation() == formation) return;
  if (UnitsCount() == 1) {
    subgroup->SetFormation(formation);
    return;
  }
  radio_.QueueMessage(new RadioMessageFormation(this, subgroup, formation));
}

bool AIGroup::HasPendingCommand(const AIUnit* unit, int type) const {
  if (!unit) return false;
  if (const AISubgroup* subgroup = unit->GetSubgroup(); subgroup && subgroup->GetGroup() == this) {
    for (int t = 0; t < subgroup->Size(); t++) {
      if (const Command* task = subgroup->GetTask(t); task && task->message == type) return true;
    }
  }
  const RadioChannel* channels[] = {&radio_, center_ ? &center_->GetCommandChannel() : &radio_};
  for (const RadioChannel* channel : channels) {
    for (int i = 0; i < channel->QueuedMessageCount(); i++) {
      const auto* message = dynamic_cast<const RadioMessageCommand*>(channel->GetQueuedMessage(i));
      if (!message || message->GetCommand().message != type) continue;
      const AutoArray<AIUnit*> units = message->GetUnits();
      for (int u = 0; u < units.Size(); u++) {
        if (units[u] == unit) return true;
      }
    }
  }
  return false;
}

bool AIGroup::HasPendingCommand(int type) const {
  for (int i = 0; i < subgroups_.Size(); i++) {
    const AISubgroup* subgroup = subgroups_[i].GetRef();
    if (!subgroup) continue;
    for (int t = 0; t < subgroup->Size(); t++) {
      if (const Command* task = subgroup->GetTask(t); task && task->message == type) return true;
    }
  }
  const RadioChannel* channels[] = {&radio_, center_ ? &center_->GetCommandChannel() : &radio_};
  for (const RadioChannel* channel : channels) {
    for (int i = 0; i < channel->QueuedMessageCount(); i++) {
      const auto* message = dynamic_cast<const RadioMessageCommand*>(channel->GetQueuedMessage(i));
      if (message && message->GetCommand().message == type) return true;
    }
  }
  return false;
}
