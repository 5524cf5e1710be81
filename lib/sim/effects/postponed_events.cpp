#include "sim/effects/postponed_events.hpp"

#include "core/containers/soft_link.hpp"
#include "entity/entity_services.hpp"
#include "entity/postponed_event.hpp"
#include "net/network_manager.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"
#include "terrain/landscape.hpp"

namespace {

// A handler's answer nearer the origin than this (squared) leaves the unit where it is: a
// "no place" answer is the zero vector.
constexpr float kMinRespawnOffset2 = 10.0f;

// The place the "Respawn" handlers of the unit give, or false to stay. "MPRespawn" handlers,
// when the unit has some, run here and on the other machines with [unit, old], and their place
// counts instead; then the unit's lists of multiplayer handlers go to the other machines.
bool RespawnPlace(EntityAI& unit, Entity* old, Vector3& place) {
  place = unit.RaiseEventRetVector3(EERespawn, old);
  INetworkManager* network = GetNetworkManager();
  if (unit.HasMPEventHandlers(EntityAI::kMPRespawn)) {
    const EntityServices& services = GEntityServices();
    GameArrayType args;
    args.Add(services.ObjectScriptValue(&unit));
    args.Add(services.ObjectScriptValue(old));
    if (network) network->VehMPEvent(EntityAI::kMPRespawn, GameValue(args));
    place = unit.RunMPEventHandlers(EntityAI::kMPRespawn, GameValue(args));
  }
  for (int kind = 0; kind < EntityAI::kMPEventKinds; kind++) {
    if (network && unit.HasMPEventHandlers(kind)) network->VehMPEventHandlers(&unit, kind, unit.GetMPEventHandlers(kind));
  }
  return place.SquareSize() > kMinRespawnOffset2;
}

float GroundAt(const Vector3& p) {
  return TheLandscape ? TheLandscape->RoadSurfaceYAboveWater(p) : 0.0f;
}

class EventRetVector3CallP : public IPostponedEvent {
public:
  EventRetVector3CallP(RespawnComponent* component, EntityAI* unit, Entity* body, bool deleteBody)
      : component_(component), unit_(unit), body_(body), deleteBody_(deleteBody) {}

  void Execute() override {
    EntityAI* unit = unit_.GetLink();
    Entity* body = body_.GetLink();
    if (!unit || !body) return;
    Vector3 place;
    if (RespawnPlace(*unit, body, place)) {
      Vector3 p = place + Vector3(0.0f, 0.5f, 0.0f);
      p.y = GroundAt(p);
      unit->SetPosition(p);
      if (component_) component_->SendUpdateNow(*unit);
    }
    if (!component_) return;
    if (deleteBody_) {
      component_->DeleteBody(*body);
    } else {
      component_->AddBodyToRemove(*body);
    }
  }

private:
  Ref<RespawnComponent> component_;
  SoftLink<EntityAI> unit_;
  SoftLink<Entity> body_;
  bool deleteBody_;
};

class EventRetVector3CallT : public IPostponedEvent {
public:
  EventRetVector3CallT(RespawnComponent* component, EntityAI* vehicle, Entity* wreck)
      : component_(component), vehicle_(vehicle), wreck_(wreck) {}

  void Execute() override {
    EntityAI* vehicle = vehicle_.GetLink();
    Entity* wreck = wreck_.GetLink();
    if (!vehicle || !wreck) return;
    Vector3 place;
    if (RespawnPlace(*vehicle, wreck, place)) {
      // The orientation stays; the vehicle's own placement rule sets it on the ground.
      Matrix4P transform = vehicle->Transform();
      transform.SetPosition(place);
      if (TheLandscape) vehicle->PlaceOnSurface(*TheLandscape, transform);
      vehicle->SetTransform(transform);
      if (component_) component_->SendUpdateNow(*vehicle);
    }
    if (component_) component_->AddWreckToRemove(*wreck);
  }

private:
  Ref<RespawnComponent> component_;
  SoftLink<EntityAI> vehicle_;
  SoftLink<Entity> wreck_;
};

// The healing actions' events: "HealSoldier" (HP) and "FirstAid" (FA) run the healing step of
// their kind once the medic still exists.
class EventRetBoolCallHealing : public IPostponedEvent {
public:
  EventRetBoolCallHealing(Person* medic, const HealingAction& action)
      : medic_(medic), treated_(action.treated), kind_(action.kind) {}

  void Execute() override {
    Person* medic = medic_.GetLink();
    if (!medic) return;
    RunHealingStep(*medic, HealingAction{kind_, treated_.GetLink()});
  }

private:
  SoftLink<Person> medic_;
  SoftLink<Person> treated_;
  HealingKind kind_;
};

class EventRetBoolCallHP : public EventRetBoolCallHealing {
public:
  EventRetBoolCallHP(Person* medic, Person* treated) : EventRetBoolCallHealing(medic, {HealingHealSoldier, treated}) {}
};

class EventRetBoolCallFA : public EventRetBoolCallHealing {
public:
  EventRetBoolCallFA(Person* medic, Person* treated) : EventRetBoolCallHealing(medic, {HealingFirstAid, treated}) {}
};

}  // namespace

void RespawnComponent::DeleteBody(Entity& body) { body.SetDelete(); }

IPostponedEvent* NewSoldierRespawnEvent(RespawnComponent* component, EntityAI* unit, Entity* body, bool deleteBody) {
  return new EventRetVector3CallP(component, unit, body, deleteBody);
}

IPostponedEvent* NewVehicleRespawnEvent(RespawnComponent* component, EntityAI* vehicle, Entity* wreck) {
  return new EventRetVector3CallT(component, vehicle, wreck);
}

IPostponedEvent* NewHealingEvent(Person* medic, const HealingAction& action) {
  if (action.kind == HealingFirstAid) return new EventRetBoolCallFA(medic, action.treated);
  return new EventRetBoolCallHP(medic, action.treated);
}

bool RunHealingStep(Person& medic, const HealingAction& action) {
  const bool heal = action.kind == HealingHealSoldier;
  if (Person* treated = action.treated) {
    const EntityServices& services = GEntityServices();
    GameArrayType args;
    args.Add(services.ObjectScriptValue(treated));
    args.Add(services.ObjectScriptValue(&medic));
    args.Add(GameValue(heal));
    const GameValue answer = treated->EvaluateEventHandlers(EEHandleHeal, GameValue(args));
    // A "HealSoldier" handler that answers true has done the treatment itself.
    if (heal && answer.GetType() == BOOL && answer.GetBool()) return false;
  }
  medic.StartHealing(action.treated, !heal);
  return true;
}
