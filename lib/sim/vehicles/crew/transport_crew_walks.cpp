// The seat finders over a visual state of a crewed vehicle and the transport queries built on
// them: the seat of a turret, a person or an assigned unit, the primary gunner's and observer's
// seats, whether a crew member is hidden, whether a gunner may fire from where he sits, and
// who sits on a crew proxy of a model level.

#include "entity/drawing/draw_services.hpp"
#include "entity/entity_services.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/crew/transport_crew_walks.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

// A turret's turned-in value counts from above 0.1, the driver's likewise.
constexpr float kCrewTurnedIn = 0.1f;

// CrewFaces treats this pick as no level at all and counts zero faces for it, without comparing it
// with the model's level count.
constexpr int kNoLevel = 127;

// Always answers true, so it can close a chain of && tests: the seat is copied only when every
// test before it has passed. The queries below read `found` only after the walk has returned true.
bool TakeSeat(TurretContextV& found, const TurretContextV& context) {
  found = context;
  return true;
}

// The gunner a walk's seat shows on its proxy: none while turned in, unless asked for everyone
// or the turret shows him from outside anyway.
Person* ShownGunner(const TurretContextV& context, bool shownOnly) {
  // A seat without a visual state counts as turned out. The turret type is read without a test on
  // the next line, so a caller must have made sure that the context has one.
  const bool turnedIn = context.turretVisualState && context.turretVisualState->IsGunnerHidden();
  return !shownOnly || !turnedIn || context.turretType->viewGunnerInExternal ? context.gunner : nullptr;
}

// The shadow rule of a gunner's seat: none while turned in, else as his turret's type says
// ("castGunnerShadow").
bool GunnerCastsShadow(const TurretContextV& context) {
  // Unlike ShownGunner there is no exception for viewGunnerInExternal: a gunner who is shown
  // although turned in still casts no shadow.
  const bool turnedIn = context.turretVisualState && context.turretVisualState->IsGunnerHidden();
  return !turnedIn && context.turretType && context.turretType->castGunnerShadow;
}

// The face count of a crew member's model at the level the scene picks for the distance,
// placed at his proxy. The camera's own person seen from inside (the internal and the optics
// camera) is drawn at his finest level, so he counts that one.
int CrewFaces(const Person& person, const ManProxy& proxy, const Matrix4P& transform, float distance2) {
  const LODShape* shape = person.GetShape();
  if (!shape) return 0;
  const ArmedViewServices& view = GArmedViewServices();
  const int mode = view.ViewMode();
  const bool own = view.CameraPerson() == &person && (mode == 0 || mode == 1);
  // The finest level is number 0. The range test that follows covers it too: a model with no
  // levels gives 0 >= 0 and counts no faces.
  const int level = own ? 0 : GObjectDrawServices().ProxyLevel(shape, distance2, 1.0f);
  if (level < 0 || level == kNoLevel || level >= shape->NLevels()) return 0;
  // The proxy's place in the vehicle is applied first and the vehicle's own transform after it, so
  // the product must keep this order.
  return person.GetComplexity(level, transform * proxy.transform);
}

// Whether a crew member's model has the level the distance needs loaded (and its textures,
// when asked); a model needing no level is ready.
bool CrewModelReady(const Person& person, float distance2, bool textures) {
  return Transport::ModelReadyAt(person.GetShape(), distance2, textures);
}

}  // namespace

// The null test on the context comes first, so a search for a null turret matches nothing instead
// of a seat that has no turret.
bool FindTurretContextFuncVisualState::operator()(EntityAIFull&, TurretContextV& context) {
  return context.turret && context.turret == turret_ && TakeSeat(found, context);
}

// Without the test of `person_`, a search for nobody would match an empty seat, whose gunner is
// null as well.
bool FindTurretFuncVisualState::operator()(EntityAIFull&, TurretContextV& context) {
  return person_ && context.gunner == person_ && TakeSeat(found, context);
}

// This matches the unit assigned to the turret, not the one sitting in it: the gunner of the seat
// found may be somebody else or nobody.
bool FindAssignedGunnerVisualState::operator()(EntityAIFull&, TurretContextV& context) {
  return unit_ && context.turret && context.turret->GetAssignedGunner() == unit_ && TakeSeat(found, context);
}

bool FindPrimaryGunnerTurretFuncVisualState::operator()(EntityAIFull&, TurretContextV& context) {
  return context.turret && context.turretType && context.turretType->primaryGunner && TakeSeat(found, context);
}

bool FindPrimaryObserverTurretFuncVisualState::operator()(EntityAIFull&, TurretContextV& context) {
  return context.turret && context.turretType && context.turretType->primaryObserver && TakeSeat(found, context);
}

// Finds the gunner's proxy with the number `index_` at this level. True means that the proxy was
// found, not that anyone is to be seen on it: `gunner` is null for an empty seat or a hidden man,
// and the caller has to test it.
bool GetGunnerProxy::operator()(EntityAIFull&, TurretContextV& context) {
  if (!context.turret || !context.turretType) return false;
  const ManProxy* record = context.turretType->GunnerProxy(level_);
  if (!record) return false;
  // Only turrets with a proxy at this level use up a number. With index 1 and three turrets, the
  // second without a proxy: the first lowers the count to 0, the second is passed over above, and
  // the third is taken. The count is spent by the walk, so each search needs a new functor.
  if (index_-- > 0) return false;
  proxy = record;
  const bool turnedIn = context.turretVisualState && context.turretVisualState->IsGunnerHidden();
  gunner = !turnedIn || turnedInToo_ || context.turretType->viewGunnerInExternal ? context.gunner : nullptr;
  return true;
}

// Counts the proxies as GetGunnerProxy does, so the same index means the same turret in both. A
// turned in gunner is left out here whatever his turret's type says about showing him.
bool CastGunnerShadow::operator()(EntityAIFull&, TurretContextV& context) {
  if (!context.turret || !context.turretType) return false;
  const ManProxy* record = context.turretType->GunnerProxy(level_);
  if (!record) return false;
  if (index_-- > 0) return false;
  proxy = record;
  const bool turnedIn = context.turretVisualState && context.turretVisualState->IsGunnerHidden();
  gunner = turnedIn ? nullptr : context.gunner;
  castShadow = GunnerCastsShadow(context);
  return true;
}

bool GunnerCanBeHit::operator()(EntityAIFull&, TurretContextV& context) {
  if (!context.turret || !context.turretType || !context.gunner) return false;
  // The limit here is 0.5, not kCrewTurnedIn: a gunner at 0.3 already counts as hidden for
  // IsCrewHidden but can still be hit. A seat without a visual state leaves him exposed.
  if (context.turretVisualState && context.turretVisualState->crewHidden >= 0.5f) return false;
  const AIBrain* unit = context.gunner->PersonBrain();
  if (!unit || !unit->IsAlive()) return false;
  const ManProxy* record = context.turretType->GunnerProxy(level_);
  if (!record) return false;
  proxy = record;
  gunner = context.gunner;
  return true;
}

// The answer is false at every seat because nothing is being searched for: the sum grows in
// `faces`, and the caller reads it after the walk.
bool GetGunnerComplexity::operator()(EntityAIFull&, TurretContextV& context) {
  if (!context.turret || !context.turretType) return false;
  const ManProxy* record = context.turretType->GunnerProxy(level_);
  const Person* gunner = record ? ShownGunner(context, shownOnly_) : nullptr;
  if (gunner) faces += CrewFaces(*gunner, *record, transform_, distance2_);
  return false;
}

// One model that lacks its level turns `ready` off, and nothing in here turns it on again, so the
// order of the turrets does not matter.
bool PreloadGunner::operator()(EntityAIFull&, TurretContextV& context) {
  if (!context.turret || !context.turretType) return false;
  const ManProxy* record = context.turretType->GunnerProxy(level_);
  const Person* gunner = record ? ShownGunner(context, shownOnly_) : nullptr;
  if (gunner && !CrewModelReady(*gunner, distance2_, textures_)) ready = false;
  return false;
}

// Whether the gunner is drawn and whether he casts a shadow are settled separately, so he can be
// prepared for drawing with the shadow off. An entity that is no Transport has nobody prepared.
bool PrepareGunnerForDrawing::operator()(EntityAIFull& entity, TurretContextV& context) {
  if (!context.turret || !context.turretType) return false;
  const ManProxy* record = context.turretType->GunnerProxy(level_);
  Person* gunner = record ? ShownGunner(context, shownOnly_) : nullptr;
  auto* vehicle = DynCast<Transport>(&entity);
  if (gunner && vehicle) {
    vehicle->PrepareCrewMember(gunner, state_, level_, *record, parentTransform_, GunnerCastsShadow(context));
  }
  return false;
}

// ---- Transport queries over a visual state.

bool Transport::FindTurretContextVisual(const EntityVisualState& state, const Turret* turret, TurretContextV& context) {
  // The caller's context is written only on success; after a false answer it still holds what it
  // held before. The other finders that can answer false keep to this too.
  FindTurretContextFuncVisualState find(turret);
  if (!ForEachTurretV(state, find)) return false;
  context = find.found;
  return true;
}

bool Transport::FindAssignedGunnerContextVisual(const EntityVisualState& state, const AIBrain* unit,
                                                TurretContextV& context) {
  FindAssignedGunnerVisualState find(unit);
  if (!ForEachTurretV(state, find)) return false;
  context = find.found;
  return true;
}

bool Transport::GetCrewPositionVisual(const EntityVisualState& state, const Person* person, TurretContextV& context) {
  FindTurretFuncVisualState find(person);
  if (!ForEachTurretV(state, find)) return false;
  context = find.found;
  return true;
}

// This query never answers false: with no primary gunner's turret it falls back to the driver.
bool Transport::GetPrimaryGunnerTurretVisual(const EntityVisualState& state, TurretContextV& context) {
  FindPrimaryGunnerTurretFuncVisualState find;
  if (ForEachTurretV(state, find)) {
    context = find.found;
    return true;
  }
  // Without a primary gunner's turret the driver aims the vehicle's own weapons.
  context = TurretContextV();
  // The cast leaves the gunner null when the driver's seat holds something other than a Person,
  // and the answer is still true, so a caller must test the gunner before using him.
  context.gunner = DynCast<Person>(GetDriver());
  context.weapons = &GetWeapons();
  return true;
}

// There is no fallback to the driver here: a vehicle without such a turret answers false.
bool Transport::GetPrimaryObserverTurretVisual(const EntityVisualState& state, TurretContextV& context) {
  FindPrimaryObserverTurretFuncVisualState find;
  if (!ForEachTurretV(state, find)) return false;
  context = find.found;
  return true;
}

// The seats are tried in order: driver, turret, then everything else as cargo. Nobody is not
// hidden, and a driver or gunner without a visual state is not hidden either. The comparison is
// strict, so a value of exactly kCrewTurnedIn still counts as turned out.
bool Transport::IsCrewHidden(const EntityVisualState& state, const Person* person) {
  if (!person) return false;
  if (person == GetDriver()) {
    const auto* vehicleState = DynCast<const TransportVisualState>(&state);
    return vehicleState && vehicleState->driverHidden > kCrewTurnedIn;
  }
  TurretContextV seat;
  if (GetCrewPositionVisual(state, person, seat)) {
    return seat.turret && seat.turretVisualState && seat.turretVisualState->crewHidden > kCrewTurnedIn;
  }
  // Cargo hides once its unit is on alert.
  const AIBrain* unit = person->PersonBrain();
  // A person without a unit counts as hidden.
  return !unit || unit->GetCombatMode() > AIBrain::kCombatSafe;
}

bool Transport::GunnerMayFire(const TurretContext& context) const {
  if (!context.turret || !context.turretType) return false;
  TurretContextV seat;
  const bool found = const_cast<Transport*>(this)->FindTurretContextVisual(CurrentState(), context.turret, seat);
  // A turret that the walk does not find, or one without a visual state, counts as turned in, so
  // the turned in rule decides. CanTakeTurret takes the same gap the other way, as turned out.
  const bool turnedIn = !found || !seat.turretVisualState || seat.turretVisualState->IsGunnerHidden();
  return turnedIn ? context.turretType->GunnerMayFireTurnedIn(context.gunner)
                  : context.turretType->GunnerMayFireTurnedOut(context.gunner);
}

// Crew proxies of a level are numbered in one row: the others, the cargo, the driver if the level
// has him, then the gunners. With 2 others, 3 cargo proxies and a driver, 0 and 1 give nobody, 2
// to 4 are cargo seats 0 to 2, 5 is the driver and 6 is the first gunner. GetProxyComplexity,
// AreProxiesReady and CrewOnModelProxy count on this order.
Person* Transport::CrewProxyPerson(const EntityVisualState& state, int level, int index, const ManProxy** proxy,
                                   bool turnedInToo) {
  // Cleared before anything else, so every early return leaves the caller with null and not an old
  // record.
  if (proxy) *proxy = nullptr;
  const TransportType* type = GetTransportType();
  const TransportType::CrewProxyLevel* record = type ? type->CrewProxies(level) : nullptr;
  if (!record || index < 0) return nullptr;
  index -= static_cast<int>(record->others.size());
  if (index < 0) return nullptr;
  const int cargo = static_cast<int>(record->cargo.size());
  if (index < cargo) {
    const ManProxy& seat = record->cargo[static_cast<size_t>(index)];
    // The level may carry more cargo proxies than the vehicle has cargo seats; a proxy past the
    // last seat shows nobody. An index in the cargo range ends here in either case and never runs
    // on to the driver.
    auto* person = index < CargoSeatCount() ? DynCast<Person>(GetCargo(index)) : nullptr;
    if (!seat.Present() || !person) return nullptr;
    if (proxy) *proxy = &seat;
    return person;
  }
  index -= cargo;
  // A level without a driver's proxy spends no number on him: the gunners then start right after
  // the cargo.
  if (record->driver.Present()) {
    if (index == 0) {
      const auto* vehicleState = DynCast<const TransportVisualState>(&state);
      auto* driver = DynCast<Person>(GetDriver());
      if (!driver || (!turnedInToo && vehicleState && vehicleState->driverHidden > kCrewTurnedIn)) return nullptr;
      if (proxy) *proxy = &record->driver;
      return driver;
    }
    index--;
  }
  // What is left of the index counts gunner proxies alone, which is how GetGunnerProxy counts.
  GetGunnerProxy find(level, index, turnedInToo);
  if (!ForEachTurretV(state, find) || !find.gunner) return nullptr;
  if (proxy) *proxy = find.proxy;
  return find.gunner;
}

bool Transport::CanTakeTurret(const TurretContext& context, const AIBrain* unit, int compartments) const {
  if (!context.turret) return false;
  TurretContextV seat;
  const bool found = const_cast<Transport*>(this)->FindTurretContextVisual(CurrentState(), context.turret, seat);
  // The hatch does not decide by itself whether the seat may be taken; it only picks which of the
  // two moves TurretRuleAllows asks the soldier for.
  const bool turnedIn = found && seat.turretVisualState && seat.turretVisualState->IsGunnerHidden();
  return TurretRuleAllows(context, unit, unit ? unit->GetPerson() : nullptr, compartments, turnedIn);
}

bool Transport::TurretRuleAllows(const TurretContext& context, const AIBrain* unit, const Entity* person,
                                 int compartments, bool turnedIn) const {
  if (!context.turret || !context.turretType || context.turret->locked) return false;
  // A turret already manned is refused only when the unit itself or a player mans it; a gunner who
  // is neither, or who has no unit, does not stop the rule here.
  if (const AIBrain* manning = context.gunner ? context.gunner->PersonBrain() : nullptr) {
    if (manning == unit || manning->IsAnyPlayer()) return false;
  }
  // Compartments are bits, and one in common is enough: 2 against a turret's 3 passes, 4 against 3
  // is refused. Coming from outside skips the test.
  if (compartments != kFromOutside && (compartments & context.turretType->gunnerCompartments) == 0) return false;
  const RStringCT& move = turnedIn ? context.turretType->gunnerInAction : context.turretType->gunnerAction;
  // A soldier is asked as every seat asks him (one not yet in any move has nothing to ask).
  if (const auto* soldier = DynCast<const Person>(person)) return soldier->CanPlayMove(move);
  const auto* entity = DynCast<const EntityAI>(person);
  return !entity || entity->HasMoveForAction(move);
}

// ---- The crew in the scene's cost and preload checks.

int Transport::GetProxyComplexity(int level, const Matrix4P& transform, float distance2) const {
  int faces = EntityAIFull::GetProxyComplexity(level, transform, distance2);
  const TransportType* type = GetTransportType();
  const TransportType::CrewProxyLevel* record = type ? type->CrewProxies(level) : nullptr;
  if (!record) return faces;
  // Who the level shows, as it is drawn: everyone seated in the inside views.
  auto* self = const_cast<Transport*>(this);
  const auto& state = static_cast<const EntityVisualState&>(RenderVisualState());
  const bool view = GetShape() && TransportType::IsViewLevel(*GetShape(), level);
  // The loop covers the cargo and the driver only; the gunners follow in one walk of their own,
  // and running on to them here would count them twice. With 1 other, 4 cargo proxies and a driver
  // it runs from 1 to 5.
  const int first = static_cast<int>(record->others.size());
  const int end = first + static_cast<int>(record->cargo.size()) + (record->driver.Present() ? 1 : 0);
  for (int index = first; index < end; index++) {
    const ManProxy* proxy = nullptr;
    if (const Person* person = self->CrewProxyPerson(state, level, index, &proxy, view); person && proxy) {
      faces += CrewFaces(*person, *proxy, transform, distance2);
    }
  }
  // The flag is turned round: CrewProxyPerson is told whether to include the turned in, this
  // functor whether to leave them out.
  GetGunnerComplexity gunners(level, transform, distance2, !view);
  self->ForEachTurretV(state, gunners);
  return faces + gunners.faces + MissileProxyComplexity(level, distance2);
}

bool Transport::AreProxiesReady(int level, float distance2, bool textures) const {
  if (!EntityAIFull::AreProxiesReady(level, distance2, textures)) return false;
  const TransportType* type = GetTransportType();
  const TransportType::CrewProxyLevel* record = type ? type->CrewProxies(level) : nullptr;
  if (!record) return true;
  auto* self = const_cast<Transport*>(this);
  const auto& state = static_cast<const EntityVisualState&>(RenderVisualState());
  const bool view = GetShape() && TransportType::IsViewLevel(*GetShape(), level);
  const int first = static_cast<int>(record->others.size());
  const int end = first + static_cast<int>(record->cargo.size()) + (record->driver.Present() ? 1 : 0);
  for (int index = first; index < end; index++) {
    // No record is asked for, because readiness depends on the model and the distance and not on
    // where the man sits.
    const Person* person = self->CrewProxyPerson(state, level, index, nullptr, view);
    if (person && !CrewModelReady(*person, distance2, textures)) return false;
  }
  PreloadGunner gunners(level, distance2, textures, !view);
  self->ForEachTurretV(state, gunners);
  return MissileProxiesReady(level, distance2, textures) && gunners.ready;
}

// ---- The crew in the line tests and the contact search.

Person* Transport::CrewOnModelProxy(int level, int proxy, bool* isCrew, const ManProxy** record) const {
  // Both outputs are cleared first. `isCrew` later tells an empty crew seat (true, with a null
  // person) from a proxy that does not belong to the crew (false).
  if (isCrew) *isCrew = false;
  if (record) *record = nullptr;
  const TransportType* type = GetTransportType();
  const TransportType::CrewProxyLevel* crew = type ? type->CrewProxies(level) : nullptr;
  if (!crew || proxy < 0) return nullptr;
  // The model proxy's number among the level's crew proxies.
  int index = -1;
  const int others = static_cast<int>(crew->others.size());
  const int cargo = static_cast<int>(crew->cargo.size());
  for (int k = 0; k < cargo && index < 0; k++) {
    if (crew->cargo[static_cast<size_t>(k)].proxy == proxy) index = others + k;
  }
  if (index < 0 && crew->driver.Present() && crew->driver.proxy == proxy) index = others + cargo;
  if (index < 0) {
    const int first = others + cargo + (crew->driver.Present() ? 1 : 0);
    auto* self = const_cast<Transport*>(this);
    for (int k = first; k < type->CrewProxyCount(level) && index < 0; k++) {
      // The gunners' proxies are known only through the turrets, so each number is tried with a
      // walk and a functor of its own. Turned in gunners are asked for too, but the match rests on
      // the proxy, which is found even when the seat is empty.
      GetGunnerProxy find(level, k - first, true);
      if (self->ForEachTurretV(static_cast<const EntityVisualState&>(CurrentState()), find) && find.proxy &&
          find.proxy->proxy == proxy) {
        index = k;
      }
    }
  }
  if (index < 0) return nullptr;
  if (isCrew) *isCrew = true;
  auto* self = const_cast<Transport*>(this);
  // The number found is handed to CrewProxyPerson, so who sits there is decided by the same rules
  // as everywhere else.
  return self->CrewProxyPerson(static_cast<const EntityVisualState&>(CurrentState()), level, index, record);
}

Object* Transport::GetProxyObject(int level, int proxy) const {
  bool isCrew = false;
  Person* person = CrewOnModelProxy(level, proxy, &isCrew, nullptr);
  // An empty crew seat answers null and is not passed on to the base class; only proxies outside
  // the crew are.
  return isCrew ? person : EntityAIFull::GetProxyObject(level, proxy);
}

Matrix4P Transport::GetProxyTransform(int level, int proxy, const Matrix4P& proxyFrame, const Matrix4P& parent) const {
  bool isCrew = false;
  const ManProxy* record = nullptr;
  const Person* person = CrewOnModelProxy(level, proxy, &isCrew, &record);
  // Here an empty or hidden crew seat does go to the base class, as there is no soldier to place.
  if (!isCrew || !person || !record) return EntityAIFull::GetProxyTransform(level, proxy, proxyFrame, parent);
  // As the crew is drawn: the crew transform as the state poses its bone, carried by the
  // vehicle, moved by the soldier model's centre.
  Matrix4P onProxy = record->transform;
  // The posing works on a copy, since the record belongs to the vehicle's type and must stay as it
  // is.
  AnimateCrewProxyTransform(CurrentState(), level, *record, onProxy);
  Matrix4P transform = parent * onProxy;
  // The centre is carried through the finished transform, so this has to come last. With no
  // rotation, a position of (2, 0, 5) and a centre of (0, 1, 0) give (2, 1, 5).
  if (const LODShape* shape = person->GetShape()) transform.SetPosition(transform.TransformPoint(shape->BoundingCenter()));
  return transform;
}

Matrix4P Transport::ProxyObjectWorldTransform(float age, const Object& object) const {
  // The same state poses the proxy and carries the vehicle, so both belong to one moment.
  const auto& state = static_cast<const EntityVisualState&>(GetVisualStateAtAge(age));
  const TransportType* type = GetTransportType();
  const int count = type && type->CrewProxies(0) ? type->CrewProxyCount(0) : 0;
  auto* self = const_cast<Transport*>(this);
  for (int index = 0; index < count; index++) {
    const ManProxy* record = nullptr;
    // Turned in crew are asked for as well, so a man inside the hull still gets his own place.
    const Person* person = self->CrewProxyPerson(state, 0, index, &record, true);
    if (person != &object || !record) continue;
    Matrix4P onProxy = record->transform;
    AnimateCrewProxyTransform(state, 0, *record, onProxy);
    Matrix4P transform = state.Transform() * onProxy;
    if (const LODShape* shape = person->GetShape()) transform.SetPosition(transform.TransformPoint(shape->BoundingCenter()));
    return transform;
  }
  // An object that is not found on a crew proxy of level 0 gets the vehicle's own transform.
  return state.Transform();
}

Matrix4P Transport::ProxyObjectInvWorldTransform(float age, const Object& object) const {
  Matrix4P inverse;
  // Built from the forward transform for the same age and object, so the two stay a pair; the
  // search through the crew is made again on each call.
  inverse.SetInvertGeneral(ProxyObjectWorldTransform(age, object));
  return inverse;
}

bool HideGunnerFunc::operator()(EntityAIFull& entity, TurretContextV& context) {
  if (!context.turret || !context.turretType || !context.gunner) return false;
  const TurretType& type = *context.turretType;
  // canHideGunner rules over both reasons: where the type does not allow hiding, even
  // forceHideGunner leaves the value at 0.
  const float hidden = type.canHideGunner && (hide_ || type.forceHideGunner) ? 1.0f : 0.0f;
  // The wish and the drawn value are set alike, so no difference is left between them for the
  // hatch to move through.
  context.turret->crewHiddenWanted = hidden;
  // The walk hands the vehicle's own turret state out read-only.
  if (context.turretVisualState) const_cast<TurretVisualState*>(context.turretVisualState)->crewHidden = hidden;
  context.gunner->SwitchActionByName(hidden > kCrewTurnedIn ? type.gunnerInAction : type.gunnerAction);
  // He is drawn at once turned in or out, not blended from where he was.
  context.gunner->ResetAfterTeleport();
  return false;
}
