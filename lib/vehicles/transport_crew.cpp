// The crew side of a transport: whether it can fire, whether it is in use, the turret of a
// gunner and the flag that lets a crew stay in an immobile vehicle.

#include "ai/ai_center.hpp"
#include "ai/ai_group.hpp"
#include "soldier/person.hpp"
#include "vehicles/transport.hpp"

namespace {

TransportNetworkFunctions gBaseTransportNetwork;
TransportNetworkFunctions* gTransportNetwork = &gBaseTransportNetwork;

// Whether a seat holds a person that is not dead.
bool LivingPerson(const Entity* person) {
  const auto* ai = dynamic_cast<const EntityAI*>(person);
  return ai && !ai->GetIsDead() && !ai->IsDead();
}

// Depth first over the turret tree: the first turret the test passes.
template <class Test>
Turret* FindTurret(const std::vector<std::unique_ptr<Turret>>& turrets, const Test& test) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    if (test(*t)) return t.get();
    if (Turret* child = FindTurret(t->Turrets(), test)) return child;
  }
  return nullptr;
}

}  // namespace

TransportNetworkFunctions& GTransportNetwork() { return *gTransportNetwork; }
TransportNetworkFunctions* SetTransportNetworkFunctions(TransportNetworkFunctions* functions) {
  TransportNetworkFunctions* old = gTransportNetwork;
  gTransportNetwork = functions ? functions : &gBaseTransportNetwork;
  return old;
}

void Transport::SetDriver(Entity* driver) { driver_ = driver; }
Entity* Transport::GetDriver() const { return driver_.GetLink(); }
void Transport::AddCargo(Entity* person) {
  // The type's seats first; past them the vehicle grows one.
  for (int i = 0; i < cargo_.Size(); i++) {
    if (!cargo_[i].GetLink()) {
      cargo_[i] = SoftLink<Entity>(person);
      return;
    }
  }
  cargo_.Add(SoftLink<Entity>(person));
}
void Transport::SetGroup(AIGroup* group) { group_ = group; }
AIGroup* Transport::GetGroup() const { return group_.GetLink(); }
void Transport::SetAssignedUnit(AIBrain* unit) { assignedUnit_ = unit; }
AIBrain* Transport::GetAssignedUnit() const { return assignedUnit_.GetLink(); }

AIBrain* Transport::DriverBrain() const {
  const auto* driver = dynamic_cast<const EntityAI*>(GetDriver());
  return driver ? driver->PersonBrain() : nullptr;
}

bool Transport::IsAbleToFireTurret(const TurretContext& context) const {
  if (!CanOperate()) return false;
  // The vehicle's own seat fires with the vehicle; a turret needs a living gunner.
  if (!context.turret) return true;
  return context.gunner && LivingPerson(context.gunner);
}

bool Transport::IsAbleToFire() const {
  return FindTurret(turrets_, [this](Turret& t) { return IsAbleToFireTurret(t.Context()); }) != nullptr;
}

bool Transport::FindGunnerTurret(const Entity* gunner, TurretContext& context) const {
  if (!gunner) return false;
  Turret* turret = FindTurret(turrets_, [gunner](Turret& t) { return t.GetGunner() && t.GetGunner() == gunner; });
  if (!turret) return false;
  context = turret->Context();
  return true;
}

bool Transport::IsInUse() const {
  if (LivingPerson(GetDriver())) return true;
  if (FindTurret(turrets_, [this](Turret& t) { return t.GetGunner() && IsAbleToFireTurret(t.Context()); })) {
    return true;
  }
  for (int i = 0; i < cargo_.Size(); i++) {
    if (LivingPerson(cargo_[i].GetLink())) return true;
  }
  const AIGroup* group = GetGroup();
  if (!group || group->CountAliveUnits() == 0) return false;
  const AICenter* center = group->GetCenter();
  if (!center || center->GetSide() != GetTrueSide()) return false;
  const TransportType* type = GetTransportType();
  if ((type && !type->hasDriver) || DriverBrain()) return true;
  const AIBrain* unit = GetAssignedUnit();
  if (!unit) return false;
  const Entity* where = unit->GetVehicle();
  return where && (where->Position() - Position()).SquareSize() <= 10000.0f;
}

void Transport::SetAllowCrewInImmobile(bool allow) {
  if (IsLocal()) {
    allowCrewInImmobile_ = allow;
  } else {
    GTransportNetwork().AskForAllowCrewInImmobile(*this, allow);
  }
}

namespace {

AIBrain* BrainOf(const Entity* person) {
  const auto* ai = dynamic_cast<const EntityAI*>(person);
  return ai ? ai->PersonBrain() : nullptr;
}

// Keeps the gunner with the highest `commanding`, strictly above the best so far, so the
// first of equal values wins.
void FindCommander(const std::vector<std::unique_ptr<Turret>>& turrets, float& best, AIBrain*& result) {
  for (const std::unique_ptr<Turret>& t : turrets) {
    AIBrain* brain = BrainOf(t->GetGunner());
    if (brain && t->GetType() && t->GetType()->commanding > best) {
      best = t->GetType()->commanding;
      result = brain;
    }
    FindCommander(t->Turrets(), best, result);
  }
}

}  // namespace

AIBrain* Transport::FindCommanderBrain() const {
  AIBrain* result = DriverBrain();
  const TransportType* type = GetTransportType();
  if (type && type->driverIsCommander && result) return result;
  // The driver keeps the command unless a gunner's `commanding` is above his 0.
  float best = result ? 0.0f : -3.4028235e38f;
  FindCommander(turrets_, best, result);
  if (result) return result;
  for (int i = 0; i < cargo_.Size(); i++) {
    if (AIBrain* brain = BrainOf(cargo_[i].GetLink())) return brain;
  }
  return nullptr;
}

AIBrain* Transport::EffectiveCommanderBrain() const {
  const auto* set = dynamic_cast<const EntityAI*>(effCommander_.GetLink());
  if (AIBrain* brain = set ? set->PersonBrain() : nullptr) {
    if (brain->GetVehicle() == this) return brain;
  }
  return FindCommanderBrain();
}
