#pragma once

// The seat walks of a crewed vehicle over one of its visual states (Transport::ForEachTurretV):
// the finders that pick one seat out of the walk, and the gunner proxy count that numbers the
// gunners' proxies of a model level. Each answers true when it found what it looks for, which
// stops the walk; the result is then in `found`.
//
// Main thread only.

#include "sim/vehicles/commands/crew_functors.hpp"
#include "sim/vehicles/turrets/turret.hpp"

class AIBrain;
class Person;

// The seat of one turret.
class FindTurretContextFuncVisualState : public ITurretFuncV {
public:
  explicit FindTurretContextFuncVisualState(const Turret* turret) : turret_(turret) {}
  bool operator()(EntityAIFull& entity, TurretContextV& context) override;
  TurretContextV found;

private:
  const Turret* turret_;
};

// The seat a person sits in (the driver's seat included).
class FindTurretFuncVisualState : public ITurretFuncV {
public:
  explicit FindTurretFuncVisualState(const Person* person) : person_(person) {}
  bool operator()(EntityAIFull& entity, TurretContextV& context) override;
  TurretContextV found;

private:
  const Person* person_;
};

// The turret whose assigned gunner is the unit.
class FindAssignedGunnerVisualState : public ITurretFuncV {
public:
  explicit FindAssignedGunnerVisualState(const AIBrain* unit) : unit_(unit) {}
  bool operator()(EntityAIFull& entity, TurretContextV& context) override;
  TurretContextV found;

private:
  const AIBrain* unit_;
};

// The first turret whose type is the primary gunner's.
class FindPrimaryGunnerTurretFuncVisualState : public ITurretFuncV {
public:
  bool operator()(EntityAIFull& entity, TurretContextV& context) override;
  TurretContextV found;
};

// The first turret whose type is the primary observer's (the commander's seat).
class FindPrimaryObserverTurretFuncVisualState : public ITurretFuncV {
public:
  bool operator()(EntityAIFull& entity, TurretContextV& context) override;
  TurretContextV found;
};

// The gunner proxy number `index` of a model level, counting only the turrets that have a
// gunner proxy there (so the numbers stay dense per level). When found, `proxy` is the record
// and `gunner` the person shown on it: none while he is turned in, unless the type shows him
// from outside anyway ("viewGunnerInExternal") or `turnedInToo` asks for him.
class GetGunnerProxy : public ITurretFuncV {
public:
  GetGunnerProxy(int level, int index, bool turnedInToo = false)
      : level_(level), index_(index), turnedInToo_(turnedInToo) {}
  bool operator()(EntityAIFull& entity, TurretContextV& context) override;
  const ManProxy* proxy = nullptr;
  Person* gunner = nullptr;

private:
  int level_;
  int index_;
  bool turnedInToo_;
};

// The first gunner fire can reach on a proxy of the level: he is there, his hatch is less than
// half closed (below 0.5) and his unit lives.
class GunnerCanBeHit : public ITurretFuncV {
public:
  explicit GunnerCanBeHit(int level) : level_(level) {}
  bool operator()(EntityAIFull& entity, TurretContextV& context) override;
  const ManProxy* proxy = nullptr;
  Person* gunner = nullptr;

private:
  int level_;
};

// Like GetGunnerProxy, for shadows: the proxy's gunner only while he is not turned in, and
// whether his turret's type lets him cast one ("castGunnerShadow").
class CastGunnerShadow : public ITurretFuncV {
public:
  CastGunnerShadow(int level, int index) : level_(level), index_(index) {}
  bool operator()(EntityAIFull& entity, TurretContextV& context) override;
  const ManProxy* proxy = nullptr;
  Person* gunner = nullptr;
  bool castShadow = false;

private:
  int level_;
  int index_;
};

// The gunners' share of a level's drawing cost: each turret with a gunner proxy in the level
// and a gunner on it adds the face count of the gunner's model at the level its squared
// distance selects, placed at the proxy. With `shownOnly` a turned-in gunner counts only when
// his turret shows him from outside anyway ("viewGunnerInExternal"). Visits all.
class GetGunnerComplexity : public ITurretFuncV {
public:
  GetGunnerComplexity(int level, const Matrix4P& transform, float distance2, bool shownOnly)
      : level_(level), transform_(transform), distance2_(distance2), shownOnly_(shownOnly) {}
  bool operator()(EntityAIFull& entity, TurretContextV& context) override;
  int faces = 0;

private:
  int level_;
  Matrix4P transform_;
  float distance2_;
  bool shownOnly_;
};

// Whether the gunners' models on a level's proxies are loaded at the level their squared
// distance needs (with its textures when asked); `ready` turns false for the first that is
// not. `shownOnly` as for GetGunnerComplexity. Visits all.
class PreloadGunner : public ITurretFuncV {
public:
  PreloadGunner(int level, float distance2, bool textures, bool shownOnly)
      : level_(level), distance2_(distance2), textures_(textures), shownOnly_(shownOnly) {}
  bool operator()(EntityAIFull& entity, TurretContextV& context) override;
  bool ready = true;

private:
  int level_;
  float distance2_;
  bool textures_;
  bool shownOnly_;
};

// Queues every gunner shown on a gunner proxy of the level being drawn, at his proxy in the
// walked state (carried by the proxy's bone and the vehicle's transform), at the level his
// distance to the camera selects. With `shownOnly` a turned-in gunner is left out unless his
// turret shows him from outside anyway ("viewGunnerInExternal"). Visits all.
class PrepareGunnerForDrawing : public ITurretFuncV {
public:
  PrepareGunnerForDrawing(const ObjectVisualState& state, int level, const Matrix4P& parentTransform, bool shownOnly)
      : state_(state), level_(level), parentTransform_(parentTransform), shownOnly_(shownOnly) {}
  bool operator()(EntityAIFull& entity, TurretContextV& context) override;

private:
  const ObjectVisualState& state_;
  int level_;
  Matrix4P parentTransform_;
  bool shownOnly_;
};

// Turns every gunner in or out at once: a turret whose type lets its gunner hide
// ("canHideGunner") is turned in (1) when hiding is asked or its type always hides him
// ("forceHideGunner"), every other one out (0), both in the turret's wish and in the state
// walked (which must be one of the vehicle's own, not a copy held const elsewhere); each gunner
// then takes his seat's move for it ("gunnerInAction" turned in, "gunnerAction" out) and drops
// his drawn history, so he shows at once where he now is. Visits all.
class HideGunnerFunc : public ITurretFuncV {
public:
  explicit HideGunnerFunc(bool hide) : hide_(hide) {}
  bool operator()(EntityAIFull& entity, TurretContextV& context) override;

private:
  bool hide_;
};
