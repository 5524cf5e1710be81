// Commanding inside the vehicle: the commander's orders queued on the intercom, what the driver
// and the gunners do once an order has been transmitted, and the driver's command state.

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/time_values.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_command_network.hpp"
#include "sim/vehicles/commands/crew_functors.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/transport/transport.hpp"

// ---- The messages.

namespace {

// Orders travel in two halves. The Send methods check who gives and who receives, and may drop,
// rewrite or replace waiting orders before they queue a new message on radio_. Once it is
// transmitted, its Apply checks that the crew member lives and calls the vehicle's method for it.
// That changes shared state: commandState, turnState, commandDir, commandAzimut and commandPos for
// the driver, the turret's WeaponsState and holdFire_ for the gunners. An order thus meets the
// crew and motion of that later moment, and CommandSteering reads the driver's part each step.
template <class T, class From>
T* MsgCast(From* message) {
  return dynamic_cast<T*>(message);
}

}  // namespace

bool CrewBrainCanAct(const AIBrain* brain) { return brain && brain->IsAlive(); }

namespace {

// A dead crew member's group expects his report this long after an order reached him (s).
constexpr float kDeadReceiverReportDelay = 10.0f;

}  // namespace

// Not a plain test: for a dead receiver with a group it also sets the time his report is due. Call
// it when an order has really reached him; CrewBrainCanAct asks the same without the side effect.
bool CrewReceiverActs(AIBrain* brain) {
  if (!brain) return false;
  if (CrewBrainCanAct(brain)) return true;
  if (AIGroup* group = brain->GetGroup()) group->SetReportTime(brain, now + kDeadReceiverReportDelay);
  return false;
}

RadioMessageVehicle::RadioMessageVehicle(Transport* vehicle, Entity* receiver)
    : vehicle_(vehicle), receiver_(receiver) {}

Transport* RadioMessageVehicle::GetVehicle() const { return DynCast<Transport>(vehicle_.GetLink()); }

AIBrain* RadioMessageVehicle::ReceiverBrain() const {
  const auto* person = DynCast<const Person>(receiver_.GetLink());
  return person ? person->GetBrain() : nullptr;
}

// The vehicle is looked up again at this point; if the link no longer leads to a Transport, the
// order is dropped.
void RadioMessageVehicle::Transmitted(int) {
  if (Transport* vehicle = GetVehicle()) Apply(*vehicle);
}

namespace {

Person* AsPerson(Entity* entity) { return DynCast<Person>(entity); }

// The driver's brain when it may act on an order.
bool DriverCanAct(const Transport& vehicle) { return CrewReceiverActs(vehicle.DriverBrain()); }

}  // namespace

// Orders to the driver go by whoever drives when the order has been spoken, not by a stored
// receiver, so a driver who took the seat while it waited obeys it.
void RadioMessageVMove::Apply(Transport& vehicle) {
  if (DriverCanAct(vehicle)) vehicle.SetMoveCommand(destination);
}

void RadioMessageVFormation::Apply(Transport& vehicle) {
  if (DriverCanAct(vehicle)) vehicle.ClearCommand();
}

void RadioMessageVAzimut::Apply(Transport& vehicle) {
  if (DriverCanAct(vehicle)) vehicle.SetAzimutCommand(azimut);
}

void RadioMessageVStopTurning::Apply(Transport& vehicle) {
  if (DriverCanAct(vehicle)) vehicle.StopTurning(azimut);
}

void RadioMessageVFire::Apply(Transport& vehicle) {
  if (CrewReceiverActs(ReceiverBrain())) vehicle.ExecuteFire(AsPerson(GetReceiver()), GetTarget());
}

void RadioMessageVTarget::Apply(Transport& vehicle) {
  // Comes before the receiver check, so an order to aim at the own vehicle does not set a dead
  // gunner's report time either.
  if (GetTarget() == &vehicle) return;
  if (CrewReceiverActs(ReceiverBrain())) vehicle.ExecuteTarget(AsPerson(GetReceiver()), GetTarget());
}

void RadioMessageVWatchTgt::Apply(Transport& vehicle) {
  if (CrewReceiverActs(ReceiverBrain())) vehicle.ExecuteWatchTarget(AsPerson(GetReceiver()), GetTarget());
}

void RadioMessageVWatchPos::Apply(Transport& vehicle) {
  if (CrewReceiverActs(ReceiverBrain())) vehicle.ExecuteWatchPos(AsPerson(GetReceiver()), position);
}

void RadioMessageVLoad::Apply(Transport& vehicle) {
  if (CrewReceiverActs(ReceiverBrain())) vehicle.ExecuteLoad(AsPerson(GetReceiver()), weapon);
}

// Judged by the command as sent, not as resolved: SCKeyFire is urgent even where ResolveCommand
// later makes it SCCeaseFire.
const char* RadioMessageVSimpleCommand::GetPriorityClass() const {
  return cmd == SCFire || cmd == SCCeaseFire || cmd == SCKeyFire ? "UrgentCommand" : "NormalCommand";
}

// Follows the same fallback to the commander as Apply but sets no report time, so it can be asked
// at any moment. Keep the two rules in step.
AIBrain* RadioMessageVSimpleCommand::ActingBrain(const Transport& vehicle) const {
  AIBrain* brain = ReceiverBrain();
  if ((cmd == SCManualFire || cmd == SCCancelManualFire) && !CrewBrainCanAct(brain)) {
    brain = vehicle.EffectiveCommanderBrain();
  }
  return CrewBrainCanAct(brain) ? brain : nullptr;
}

// Turns a key command into a plain one from the vehicle's state at the time of the call; other
// commands pass unchanged. The range test relies on the key commands being numbered together from
// SCKeyUp to SCKeyFire.
int RadioMessageVSimpleCommand::ResolveCommand() const {
  const Transport* vehicle = GetVehicle();
  if (!vehicle || cmd < SCKeyUp || cmd > SCKeyFire) return cmd;
  int mode = vehicle->commandState;
  if (mode == Transport::kCmdNone || mode == Transport::kCmdMove) {
    // Without a speed order in force the mode is read from the motion along the nose, with a band
    // of 0.1 either way counting as standing. Rolling at 3 forward, SCKeyUp gives SCFast; at 0.05
    // it gives SCForward.
    const float forward = vehicle->Speed().DotProduct(vehicle->Orientation().Direction());
    mode = forward < -0.1f ? Transport::kCmdBack : forward > 0.1f ? Transport::kCmdForward : Transport::kCmdStop;
  }
  const bool back = mode == Transport::kCmdBack;
  switch (cmd) {
    case SCKeyUp:
      // While backing, the up, slow and fast keys first stop the vehicle; another press is needed
      // to drive forward.
      if (back) return SCStop;
      return mode == Transport::kCmdForward || mode == Transport::kCmdFast ? SCFast : SCForward;
    // The down key works in two steps: from a forward mode it stops, and from a stop it backs.
    case SCKeyDown:
      return mode == Transport::kCmdSlow || mode == Transport::kCmdForward || mode == Transport::kCmdFast ? SCStop
                                                                                                          : SCBack;
    case SCKeySlow:
      return back ? SCStop : SCSlow;
    case SCKeyFast:
      return back ? SCStop : SCFast;
    // What remains is SCKeyFire. An automatic weapon already released to fire gets SCCeaseFire; a
    // single-shot weapon, an unreleased one or a seat without weapons gets SCFire.
    default: {
      TurretContext seat;
      if (!vehicle->FindTurret(GetReceiver(), seat) || !seat.weapons || seat.weapons->firePrepareOnly) return SCFire;
      const MagazineSlot* slot = seat.weapons->CurrentSlot();
      return slot && slot->weaponMode && slot->weaponMode->autoFire ? SCCeaseFire : SCFire;
    }
  }
}

void RadioMessageVSimpleCommand::Apply(Transport& vehicle) {
  AIBrain* brain = ReceiverBrain();
  if ((cmd == SCManualFire || cmd == SCCancelManualFire) && !CrewBrainCanAct(brain)) {
    brain = vehicle.EffectiveCommanderBrain();
  }
  // CrewReceiverActs refuses a null brain, so the dereference holds. The person is taken from the
  // acting brain, because for the manual fire orders it may be the commander's and not the
  // receiver's.
  if (CrewReceiverActs(brain)) vehicle.ExecuteSimpleCommand(AsPerson(brain->GetPerson()), ResolveCommand());
}

// ---- Sending.

namespace {

// The intercom's messages from the newest waiting one back; a waiting FIRE order ends the walk.
// The visitor answers true to stop.
template <class Visit>
void ScanQueued(RadioChannel& channel, Visit&& visit) {
  // Walks by index, newest first. A visitor that removes a message should end the walk there, or
  // collect the messages and remove them afterwards as SendStopTurning does.
  for (int i = channel.QueuedMessageCount() - 1; i >= 0; i--) {
    auto* message = MsgCast<RadioMessageVehicle>(channel.GetQueuedMessage(i));
    if (!message) continue;
    const auto* simple = MsgCast<RadioMessageVSimpleCommand>(message);
    // Orders queued before a waiting SCFire are out of reach of the senders that scan this way, so
    // what was to happen before the shot is not rewritten or removed by a later order.
    if (simple && simple->cmd == SCFire) return;
    if (visit(message)) return;
  }
}

template <class Message>
Message* FindQueuedFor(RadioChannel& channel, const Entity* receiver) {
  Message* found = nullptr;
  ScanQueued(channel, [&](RadioMessageVehicle* message) {
    auto* typed = MsgCast<Message>(message);
    if (typed && typed->GetReceiver() == receiver) found = typed;
    return found != nullptr;
  });
  return found;
}

}  // namespace

// Also vouches for radio_, which SendTarget and SendFire dereference without a test of their own
// once this has answered true.
bool Transport::CanOrderGunner(const Person* gunner) const {
  const AIBrain* giver = CrewOrderBrain();
  const AIBrain* brain = gunner ? gunner->GetBrain() : nullptr;
  return radio_ && giver && brain && brain != giver;
}

void Transport::SendMove(const Vector3& position) {
  AIBrain* commander = EffectiveCommanderBrain();
  const AIBrain* driver = DriverBrain();
  if (!radio_ || !commander || !driver || commander == driver) return;
  // The vehicle is there already: the commander's way is done.
  if ((position - Position()).SquareSize() <= 4.0f) {
    commander->SetPlanningState(AIBrain::kPlanOK);
    return;
  }
  radio_->Transmit(new RadioMessageVMove(this, position));
}

// The gunner is not checked here. If he is null or has no brain, the message is still spoken, but
// Apply finds no receiver and does nothing.
void Transport::SendWatchTarget(Person* gunner, Object* target) {
  if (radio_ && CrewOrderBrain()) radio_->Transmit(new RadioMessageVWatchTgt(this, gunner, target));
}

void Transport::SendWatchPos(Person* gunner, const Vector3& position) {
  if (radio_ && CrewOrderBrain()) radio_->Transmit(new RadioMessageVWatchPos(this, gunner, position));
}

void Transport::SendTarget(Person* gunner, Object* target) {
  if (!CanOrderGunner(gunner)) return;
  TurretContext seat;
  if (FindTurret(gunner, seat) && seat.weapons && seat.weapons->fireTarget.GetLink() == target) return;
  // A waiting target order for this gunner is given the new target and keeps its place in the
  // queue, so quick changes of target do not pile up.
  if (auto* queued = FindQueuedFor<RadioMessageVTarget>(*radio_, gunner)) {
    queued->SetTarget(target);
    return;
  }
  // An order being spoken cannot be rewritten: for the same target it is left to finish, for
  // another it is cut off and a new one queued.
  if (auto* speaking = MsgCast<RadioMessageVTarget>(radio_->GetActualMessage());
      speaking && speaking->GetReceiver() == gunner) {
    if (speaking->GetTarget() == target) return;
    radio_->CancelCurrent();
  }
  radio_->Transmit(new RadioMessageVTarget(this, gunner, target));
}

void Transport::SendFire(Person* gunner, Object* target) {
  if (!CanOrderGunner(gunner)) return;
  // One fire order at a time for the whole vehicle: whichever gunner or target it names, one being
  // spoken or waiting suppresses the new one.
  if (MsgCast<RadioMessageVFire>(radio_->GetActualMessage())) return;
  for (int i = 0; i < radio_->QueuedMessageCount(); i++) {
    if (MsgCast<RadioMessageVFire>(radio_->GetQueuedMessage(i))) return;
  }
  radio_->Transmit(new RadioMessageVFire(this, gunner, target));
}

void Transport::SendFormation() {
  const AIBrain* commander = EffectiveCommanderBrain();
  const AIBrain* driver = DriverBrain();
  if (radio_ && commander && driver && commander != driver) radio_->Transmit(new RadioMessageVFormation(this));
}

void Transport::SendSimpleCommand(Person* receiver, int cmd) {
  const AIBrain* commander = EffectiveCommanderBrain();
  if (!radio_ || !commander) return;
  // The manual fire orders may go out with no receiver or to the commander himself; any other
  // command needs a receiver with a brain that is not the commander's.
  if (cmd != SCManualFire && cmd != SCCancelManualFire) {
    const AIBrain* brain = receiver ? receiver->GetBrain() : nullptr;
    if (!brain || brain == commander) return;
  } else if (AIBrain* brain = receiver ? receiver->GetBrain() : nullptr; brain && !brain->IsAlive()) {
    // An order to someone who is no longer there: his group checks him as lost first.
    if (AIGroup* group = brain->GetGroup()) group->ReportUnitLost(brain);
  }
  // A new movement order replaces the newest one still waiting. With SCForward waiting, sending
  // SCStop removes it, and the driver hears only the stop. The walk ends right after the removal
  // because the queue has changed.
  if (IsMovementCommand(cmd)) {
    ScanQueued(*radio_, [&](RadioMessageVehicle* message) {
      const auto* simple = MsgCast<RadioMessageVSimpleCommand>(message);
      if (!simple || !IsMovementCommand(simple->cmd)) return false;
      radio_->RemoveQueued(message);
      return true;
    });
  }
  radio_->Transmit(new RadioMessageVSimpleCommand(this, receiver, cmd));
}

void Transport::SendLoad(Person* gunner, int weapon) {
  const AIBrain* commander = EffectiveCommanderBrain();
  const AIBrain* brain = gunner ? gunner->GetBrain() : nullptr;
  if (!radio_ || !commander || !brain || brain == commander) return;
  // The queue is checked before the weapon in use. With weapon 1 selected and an order for 2
  // waiting, asking for 1 rewrites the waiting order to 1; testing the selected weapon first would
  // return and let 2 be loaded.
  if (auto* queued = FindQueuedFor<RadioMessageVLoad>(*radio_, gunner)) {
    queued->weapon = weapon;
    return;
  }
  const auto* speaking = MsgCast<RadioMessageVLoad>(radio_->GetActualMessage());
  if (speaking && speaking->GetReceiver() == gunner && speaking->weapon == weapon) return;
  TurretContext seat;
  if (FindTurret(gunner, seat) && seat.weapons && seat.weapons->currentWeapon == weapon) return;
  radio_->Transmit(new RadioMessageVLoad(this, gunner, weapon));
}

void Transport::SendAzimut(float azimut) {
  const AIBrain* commander = EffectiveCommanderBrain();
  const AIBrain* driver = DriverBrain();
  if (radio_ && commander && driver && commander != driver) radio_->Transmit(new RadioMessageVAzimut(this, azimut));
}

void Transport::SendStopTurning(float azimut) {
  const AIBrain* commander = EffectiveCommanderBrain();
  const AIBrain* driver = DriverBrain();
  if (!radio_ || !commander || !driver || commander == driver) return;
  // Waiting turn orders would start the vehicle turning again after the stop. They are gathered
  // first and removed after the walk, since removing them during it would shift the indexes being
  // walked.
  std::vector<RadioMessage*> stale;
  ScanQueued(*radio_, [&](RadioMessageVehicle* message) {
    const auto* simple = MsgCast<RadioMessageVSimpleCommand>(message);
    if ((simple && (simple->cmd == SCLeft || simple->cmd == SCRight)) || MsgCast<RadioMessageVAzimut>(message)) {
      stale.push_back(message);
    }
    return false;
  });
  for (RadioMessage* message : stale) radio_->RemoveQueued(message);
  radio_->Transmit(new RadioMessageVStopTurning(this, azimut));
}

// This one goes the other way, from the gunner to the commander. A gunner without a brain is still
// reported; a commander who is the gunner himself is not told.
void Transport::SendFireFailed(Person* gunner) {
  const AIBrain* commander = EffectiveCommanderBrain();
  const AIBrain* brain = gunner ? gunner->GetBrain() : nullptr;
  if (radio_ && commander && commander != brain) radio_->Transmit(new RadioMessageVFireFailed(this, gunner));
}

// ---- Receiving.

void Transport::TakeCommandDirection() {
  // Azimuths here are atan2(x, z): 0 points along +z and a quarter turn of 1.5708 along +x.
  // SetAzimutCommand and StopTurning use the matching sin for x and cos for z.
  const Vector3& dir = Orientation().Direction();
  commandDir = Vector3(dir.x, 0.0f, dir.z);
  commandAzimut = std::atan2(dir.x, dir.z);
}

// Only notes the order; CommandSteering has the driver plan his path to commandPos on its next
// step.
void Transport::SetMoveCommand(const Vector3& position) {
  commandState = kCmdMove;
  commandPos = position;
}

void Transport::SetAzimutCommand(float azimut) {
  commandAzimut = azimut;
  commandDir = Vector3(std::sin(azimut), 0.0f, std::cos(azimut));
  // A vehicle without a speed order starts forward, while one under kCmdStop stays there and turns
  // on the spot. Back, slow and fast are kept.
  if (commandState == kCmdNone || commandState == kCmdMove) commandState = kCmdForward;
  turnState = kTurnAbs;
}

void Transport::StopTurning(float azimut) {
  commandAzimut = azimut;
  commandDir = Vector3(std::sin(azimut), 0.0f, std::cos(azimut));
  turnState = kTurnAbs;
  const bool moving = commandState == kCmdBack || commandState == kCmdSlow || commandState == kCmdForward ||
                      commandState == kCmdFast;
  // When moving, the new point is set at once along the new direction, which also uses up the
  // kTurnAbs just set. When stopped, kTurnAbs stays for CommandSteering to finish the turn.
  if (GetDriver() && moving) PlaceCommandTarget();
}

void Transport::ClearCommand() {
  commandState = kCmdNone;
  // A commander split off from his group's main subgroup rejoins it.
  AIBrain* commander = EffectiveCommanderBrain();
  AIUnit* unit = commander ? commander->AsUnit() : nullptr;
  // Any link of this chain may be missing; a null is passed down it, and then no subgroup is
  // joined.
  AISubgroup* subgroup = unit ? unit->GetSubgroup() : nullptr;
  AIGroup* group = subgroup ? subgroup->GetGroup() : nullptr;
  AISubgroup* main = group ? group->GetMainSubgroup() : nullptr;
  if (main && subgroup != main) AISubgroup::JoinSubgroups(subgroup, main);
  // The driver goes back to keeping his place in the formation from where the order left him,
  // planning anew at once.
  if (AIBrain* driver = DriverBrain()) driver->SetWantedPosition(commandPos, 0.0f, PMDoNotPlan, true);
}

// Keeps a point ahead of, or behind, the vehicle for the driver to steer at. Under kCmdStop,
// kCmdMove and kCmdNone it returns before touching commandPos or turnState.
void Transport::PlaceCommandTarget() {
  float k = 1.0f;
  if (commandState == kCmdBack) k = -1.0f;
  else if (commandState == kCmdSlow) k = 0.5f;
  else if (commandState == kCmdFast) k = 2.0f;
  else if (commandState != kCmdForward) return;
  const EntityAIType* type = GetAIType();
  const float maxSpeed = type ? type->maxSpeed : 0.0f;
  const Vector3 ahead = Position() + Speed() * 0.3f;
  // The factor k is signed, so backing shortens the reach. With a maxSpeed of 72 it is 40 forward,
  // 50 fast, 35 slow and 20 back.
  const float reach = 30.0f + 0.1388889f * maxSpeed * k;
  const Vector3 candidate = commandState == kCmdBack ? ahead - commandDir * reach : ahead + commandDir * reach;
  // A pending turn forces a new point and is used up by it. Otherwise the point stays fixed until
  // the vehicle is within 10 m of it on the ground, so the course does not wander with each step.
  if (turnState != kTurnNone) {
    turnState = kTurnNone;
    commandPos = candidate;
  } else if ((Position() - commandPos).SquareSizeXZ() < 100.0f) {
    commandPos = candidate;
  }
}

bool Transport::IsHoldingFire(const Turret* turret) const {
  return std::find(holdFire_.begin(), holdFire_.end(), turret) != holdFire_.end();
}

// Expects a command already passed through ResolveCommand; a raw key command would end in the
// default branch and only be logged.
void Transport::ExecuteSimpleCommand(Person* gunner, int cmd) {
  switch (cmd) {
    case SCForward:
    case SCStop:
    case SCBack:
    case SCFast:
    case SCSlow: {
      if (!GetDriver()) return;
      // The course is taken from the hull only when no speed order was in force. Changing from
      // forward to fast keeps the direction ordered before, even if the hull has swung a little.
      if (commandState == kCmdNone || commandState == kCmdMove) TakeCommandDirection();
      // Indexed by the command itself, so the order must match the numbering of SCForward, SCStop,
      // SCBack, SCFast and SCSlow from 0 to 4.
      static constexpr int kStates[] = {kCmdForward, kCmdStop, kCmdBack, kCmdFast, kCmdSlow};
      commandState = kStates[cmd];
      // Close on purpose: at 20 m/s this is 6 m ahead, inside the 10 m at which PlaceCommandTarget
      // picks a proper point on the next step.
      commandPos = Position() + Speed() * 0.3f;
      return;
    }
    case SCLeft:
    case SCRight: {
      if (!GetDriver()) return;
      if (commandState == kCmdNone || commandState == kCmdMove) {
        const AIBrain* commander = EffectiveCommanderBrain();
        const AIGroup* group = commander ? commander->GetGroup() : nullptr;
        const bool leads = group && group->GetLeader() == commander;
        const bool wasNone = commandState == kCmdNone;
        TakeCommandDirection();
        // A group leader turning with no command in force turns from a stop; any other commander,
        // or one whose vehicle was under a move order, sets it going forward.
        commandState = wasNone && leads ? kCmdStop : kCmdForward;
      }
      turnState = cmd == SCLeft ? kTurnLeft : kTurnRight;
      return;
    }
    case SCFire: {
      TurretContext seat;
      if (!FindTurret(gunner, seat) || !seat.weapons) return;
      WeaponsState& weapons = *seat.weapons;
      const MagazineSlot* slot = weapons.CurrentSlot();
      if (!slot) return;
      const AIBrain* brain = gunner ? gunner->GetBrain() : nullptr;
      // A player fires for himself, so the order merely lifts the hold on his turret.
      if (brain && brain->IsAnyPlayer()) {
        std::erase(holdFire_, seat.turret);
        return;
      }
      // An automatic weapon is only released here: no shot is fired in this call and
      // commandedShots_ does not rise.
      if (slot->weaponMode && slot->weaponMode->autoFire) {
        weapons.firePrepareOnly = false;
        return;
      }
      // Empty, reloading or otherwise not ready: the gunner reports back.
      if (!slot->magazine || slot->magazine->GetAmmo() <= 0 || !IsSlotReady(weapons, weapons.currentWeapon)) {
        SendFireFailed(gunner);
        return;
      }
      // Counted only when the shot was really fired.
      if (FireWeapon(seat, weapons.currentWeapon, DynCast<Entity>(weapons.fireTarget.GetLink()))) commandedShots_++;
      return;
    }
    case SCCeaseFire: {
      TurretContext seat;
      // The test keeps a turret from being listed twice when the order is repeated.
      if (FindTurret(gunner, seat) && !IsHoldingFire(seat.turret)) holdFire_.push_back(seat.turret);
      return;
    }
    case SCManualFire:
    case SCCancelManualFire:
      return;
    default:
      LogMessage("Simple command %d", cmd);
  }
}

namespace {

// Target states of a fire order.
constexpr int kTargetDestroyed = 0;
constexpr int kTargetAlive = 1;
constexpr int kTargetEnemyEmpty = 2;
constexpr int kTargetEnemy = 3;
// The numeric order matters: ExecuteFire caps the state with std::min at kTargetEnemy, so 4
// becomes 3 while 0 to 3 stay as they are.
constexpr int kTargetCombat = 4;

bool Alive(const Entity* person) { return person && !person->IsDead(); }

class AnyoneAliveFunc : public ICrewFunc {
public:
  bool operator()(Person* person) override { return Alive(person); }
};

}  // namespace

// A vehicle with no type, or whose type has no driver's seat, counts as having an active driver,
// so KnownTargetState does not take it for an abandoned one.
bool Transport::HasActiveDriver() const {
  if (!transportType_ || !transportType_->hasDriver) return true;
  return IsAbleToMove() && Alive(GetDriver());
}

bool Transport::IsOccupied() const {
  AnyoneAliveFunc alive;
  return ForEachCrew(alive);
}

// Goes by what the brain knows of the target, so an unknown target counts as merely alive. The
// destroyed or vanished test comes first and holds whatever the side.
int Transport::KnownTargetState(const AIBrain* brain, const Object* target) {
  const TargetNormal* known = brain && target ? brain->FindKnownTarget(DynCast<const Entity>(target)) : nullptr;
  if (!known) return kTargetAlive;
  if (known->destroyed || known->vanished) return kTargetDestroyed;
  if (known->sideClass != 2) return kTargetAlive;
  EntityAI* object = known->GetObject();
  if (!object) return kTargetEnemyEmpty;
  // With its driver dead, a vehicle that can still fire gives 4; one that cannot gives 3 with a
  // living person aboard and 2 with none.
  if (const auto* vehicle = DynCast<const Transport>(object); vehicle && !vehicle->HasActiveDriver()) {
    if (vehicle->IsAbleToFire()) return kTargetCombat;
    return vehicle->IsOccupied() ? kTargetEnemy : kTargetEnemyEmpty;
  }
  auto* armed = DynCast<EntityAIFull>(object);
  if (!armed || !armed->IsCombatUnit() || object->IsAbleToFire()) return kTargetCombat;
  return kTargetEnemyEmpty;
}

void Transport::ExecuteFire(Person* gunner, Object* target) {
  TurretContext seat;
  if (!FindTurret(gunner, seat) || !seat.weapons) return;
  WeaponsState& weapons = *seat.weapons;
  // The state is judged when the target changes; repeating the order for the same target keeps the
  // earlier judgement.
  if (weapons.fireTarget.GetLink() != target) {
    weapons.fireTarget = SoftLink<Object>(target);
    weapons.fireInitState = KnownTargetState(gunner ? gunner->GetBrain() : nullptr, target);
  }
  const AIBrain* giver = CrewOrderBrain();
  if (giver && giver->IsAnyPlayer()) weapons.fireInitState = std::min(weapons.fireInitState, kTargetEnemy);
  weapons.fireGunner = SoftLink<Object>(gunner);
  weapons.fireMode = weapons.CheckSlot(weapons.currentWeapon);
  weapons.firePrepareOnly = false;
  weapons.fireCommanded = true;
}

void Transport::ExecuteTarget(Person* gunner, Object* target) {
  if (target == this) return;
  TurretContext seat;
  if (!FindTurret(gunner, seat) || !seat.weapons) return;
  WeaponsState& weapons = *seat.weapons;
  // Must be read before ExecuteFire, which clears it. Aiming reuses that method for the target,
  // gunner and mode, then takes back the permission to fire by restoring this flag and clearing
  // fireCommanded.
  const bool prepareOnly = weapons.firePrepareOnly;
  ExecuteFire(gunner, target);
  weapons.firePrepareOnly = prepareOnly;
  weapons.fireCommanded = false;
}

// The gunner keeps his eyes on the target as his group knows it; a target his group does not
// know (or none) leaves what he watches as it was.
void Transport::ExecuteWatchTarget(Person* gunner, Object* target) {
  AIBrain* brain = gunner ? gunner->GetBrain() : nullptr;
  if (!brain) return;
  if (TargetNormal* known = brain->FindKnownTarget(DynCast<Entity>(target))) brain->SetWatchTarget(known, false);
}

void Transport::ExecuteWatchPos(Person* gunner, const Vector3& position) {
  AIBrain* brain = gunner ? gunner->GetBrain() : nullptr;
  if (brain) brain->SetWatchPosition(position, false);
}

void Transport::ExecuteLoad(Person* gunner, int weapon) {
  const AIBrain* brain = gunner ? gunner->GetBrain() : nullptr;
  // A player selects his own weapon, so the order leaves his seat alone; so does a weapon for
  // which CheckSlot gives a negative result.
  if (!brain || brain->IsAnyPlayer()) return;
  TurretContext seat;
  if (!FindTurret(gunner, seat) || !seat.weapons || seat.weapons->CheckSlot(weapon) < 0) return;
  seat.weapons->SelectWeapon(this, weapon, false);
  seat.weapons->fireGunner = SoftLink<Object>(gunner);
  seat.weapons->fireMode = weapon;
}

void Transport::SetStop(bool stop) {
  stopped = stop;
  AIBrain* driver = DriverBrain();
  if (!driver) return;
  const int state = driver->GetPlanningState();
  if (stop) {
    // A driver already stopped must not be put back to stopping, or IsDriverStopped would turn
    // false again for a standing vehicle.
    if (state != AIBrain::kPlanStopping && state != AIBrain::kPlanStopped) driver->SetPlanningState(AIBrain::kPlanStopping);
  } else if (state == AIBrain::kPlanStopping) {
    // The driver drives on.
    driver->SetPlanningState(AIBrain::kPlanWait);
  }
}

bool Transport::IsDriverStopped() const {
  if (!GetDriver()) return true;
  if (const AIBrain* driver = DriverBrain(); driver && !driver->IsAnyPlayer()) {
    if (driver->GetPlanningState() == AIBrain::kPlanStopped) return true;
    if (driver->GetPlanningState() == AIBrain::kPlanStopping) return false;
  }
  // Reached for a player, a driver without a brain or an AI driver in another planning state:
  // below 0.5 m/s counts as stopped, as 0.4 squared is 0.16.
  return Speed().SquareSize() < 0.25f;
}

// True just for the primary gunner's turret under a living AI order giver simulated on this
// machine who is not the gunner himself.
bool Transport::OrderGiverDirects(const TurretContext& context) const {
  const AIBrain* giver = CrewOrderBrain();
  const AIBrain* unit = context.gunner ? context.gunner->GetBrain() : nullptr;
  return radio_ && context.turretType && context.turretType->primaryGunner && giver && unit && giver != unit &&
         giver->IsAlive() && giver->IsLocal() && !giver->IsAnyPlayer();
}

void Transport::LoadMagazine(int creator, int id, const char* weapon, const char* muzzle) {
  TurretContext seat;
  if (!GetPrimaryGunnerTurret(seat) || !seat.gunner || !radio_) return;
  const AIBrain* brain = seat.gunner->GetBrain();
  if (!brain) return;
  // A gunner simulated elsewhere hears the order from his own machine.
  if (!brain->IsLocal()) {
    SendCrewOrder(*Ref<RadioMessageVLoadMagazine>(new RadioMessageVLoadMagazine(this, seat.gunner, creator, id, weapon, muzzle)));
    return;
  }
  const AIBrain* commander = EffectiveCommanderBrain();
  if (!commander || commander == brain) return;
  RadioMessageVLoadMagazine* waiting = nullptr;
  bool equal = false;
  // Stops at the newest waiting load order for this gunner; older ones are not looked at.
  ScanQueued(*radio_, [&](RadioMessageVehicle* message) {
    auto* order = MsgCast<RadioMessageVLoadMagazine>(message);
    if (!order || order->GetReceiver() != seat.gunner) return false;
    equal = order->SameOrder(creator, id, weapon, muzzle);
    waiting = order;
    return true;
  });
  const auto* speaking = MsgCast<RadioMessageVLoadMagazine>(radio_->GetActualMessage());
  // The order being spoken counts only if none waits behind it. With A being spoken and B waiting,
  // asking for A again must rewrite B to A, or B would still be carried out last.
  if (equal || (!waiting && speaking && speaking->SameOrder(creator, id, weapon, muzzle))) return;
  if (waiting) {
    waiting->creator = creator;
    waiting->magazineId = id;
    waiting->weapon = weapon;
    waiting->muzzle = muzzle;
    return;
  }
  radio_->Transmit(new RadioMessageVLoadMagazine(this, seat.gunner, creator, id, weapon, muzzle));
}

