#pragma once

// EntityType: the shared description of an object kind, loaded once from its configuration class
// (or built in code): class name, model path, the simulation kind that decides which entity class
// is built for it, its hit points, destruction effects, flags and the parent type of its
// configuration base class. Entities and typed objects hold a counted reference to their type.
//
// Two counts: the RefCount count keeps the type alive; the shape reference count counts the
// users that need the model (AddShapeRef / ReleaseShapeRef): the first such reference takes the
// model from the shape bank and registers the type as a load handler of it, so that the model
// reports itself (InitShape) and each loaded level (InitShapeLevel); the last one unregisters
// (DeinitShapeLevel for every loaded level, then DeinitShape) and lets the model go.
//
// Scope state: 0 the type cannot be instantiated, 1 it can (model data not built), 2 the model
// data is built. Types built in code by name are instantiable.
//
// CreateEntity and CreateVisualState build the entity (or typed object) and the visual state of
// the class that matches the type; for the plain, internal and base types the simulation name
// chooses (entity_creation.cpp).
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "core/strings/rstring.hpp"
#include "entity/class_token.hpp"
#include "model/animation/animation_section.hpp"
#include "model/lod_shape.hpp"
#include "entity/fsm/fsm_entity.hpp"
#include "entity/proxy_list.hpp"
#include "script/simple_expr/simple_expression.hpp"

class AnimationHolder;
class ProxyObjectTyped;
class AnimationSource;
class AnimationType;
class Entity;
class EntityVisualState;
class LODShape;
class Object;
class ObjectDestroyAnim;
class QIStream;
class ObjectVisualState;

// One destruction effect of a type or a hit point (all six keys are required).
struct DestructionEffectRecord {
  RStringCT simulation;
  RStringCT type;
  RStringCT position;
  float intensity = 0.0f;
  float interval = 0.0f;
  float lifeTime = 0.0f;
};

// One hit point of a type.
struct HitPointRecord {
  RStringCT name;             // the class name; empty for hit points added by code
  RStringCT selectionName;    // the model selection ("name")
  int32_t selection = -1;     // index of that selection in the model's hit-points level
  float armor = 10.0f;        // the class's armor times the type's armour value
  float invArmor = 0.1f;
  float passThrough = 1.0f;
  float minimalHit = 0.01f;
  int32_t material = -1;
  RStringCT depends;          // the dependency expression, empty when none
  // The dependency expression compiled over "Total" and the type's hit-point names in order;
  // no steps when there is none or it does not compile.
  SimpleExpression dependsExpression;
  AutoArray<int> convexComponents;  // geometry components of the hit point, ascending
  AutoArray<DestructionEffectRecord> destructionEffects;
};

// One texture animation of a type (`animateTextures` pairs {selection, period}): the selection's
// animated textures step through their frames at `rate` turns a second (1/period; 0 for a
// period not above 0).
struct AnimatedTextureRecord {
  AnimationAnimatedTexture texture;
  float rate = 0.0f;
};

// Placement of a type ("placement"): looked up by name without case in the EntityPlacement table
// (entity/names/entity_names.hpp); unknown names give 0.
enum TypePlacement : uint8_t { PlacementDefault = 0, PlacementVertical = 1, PlacementSlope = 2 };

class EntityType : public RefCount, public LODShapeLoadHandler {
public:
  SIM_ROOT_CLASS_TOKEN(EntityType)

  // Scope values of the type's configuration class; private types cannot be instantiated.
  static constexpr int kScopePrivate = 0;
  static constexpr int kScopeProtected = 1;
  static constexpr int kScopePublic = 2;

  // A type built in code: a name (empty allowed), an optional parent type; instantiable, no
  // configuration class, no model, no simulation.
  explicit EntityType(const char* name, EntityType* base = nullptr);
  // A type for a configuration class, not yet loaded (scope state 0).
  explicit EntityType(const ParamEntryPtr& cls);
  ~EntityType() override;
  // The last reference went: a type with a class name is handed to the type bank's cache
  // (entity_kinds.hpp), any other is deleted.
  void OnUnused() const override;
  // Deletes a type whose last reference went. A type releases its parent type when it goes, so
  // the deletions of a long chain of classes run one after another, not nested in each other's
  // destructors (a chain 100,000 classes deep would overflow the stack).
  static void DeleteUnused(EntityType* type);
  // What the type bank's cache recorded when the type entered it: its byte size and the
  // cache's stamp then (-1 while the type is not cached).
  int GetCachedSize() const { return cachedSize_; }
  int GetCacheStamp() const { return cacheStamp_; }
  void SetCacheRecord(int size, int stamp) {
    cachedSize_ = size;
    cacheStamp_ = stamp;
  }

  const RStringCT& GetName() const { return name_; }
  EntityType* GetBase() const { return base_.GetRef(); }
  // True when this type is `type` or descends from it (a null type is no kind).
  bool IsKindOf(const EntityType* type) const {
    for (const EntityType* t = this; t; t = t->base_.GetRef()) {
      if (t == type) return true;
    }
    return false;
  }

  int GetScope() const { return scope_; }
  void SetScope(int scope) { scope_ = scope; }

  // Whether entities of the type are AI-capable (an EntityAIType).
  bool IsAIType() const { return aiType_; }
  void SetAIType(bool ai) { aiType_ = ai; }

  // The type's first and second sensor flags: its entities take part in target sensing.
  bool GetSensorFlag(int i) const { return i >= 0 && i < 2 && sensorFlags_[i]; }
  void SetSensorFlag(int i, bool on) {
    if (i >= 0 && i < 2) sensorFlags_[i] = on;
  }

  // Requests the type's shape (priority 10) and answers whether its level of detail for the
  // distance is loaded, without blocking (PreloadShapeAt). Types without a model are always
  // ready.
  virtual bool IsShapeReadyAt(float distance) { return PreloadShapeAt(kShapeReadyPriority, distance); }
  static constexpr int kShapeReadyPriority = 10;

  // Reads the class: model path (the override when given), simulation, armour, destruction
  // effects, flags, state machines, parent type, scope and heat values. Missing required keys
  // are reported by the configuration layer ("No entry '%s'.") and read as empty.
  virtual void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr);

  // A new entity (or typed object) of this type, not listed anywhere and without ids; null when
  // the type makes none (an unknown simulation name). The creation flag reaches only soldiers.
  virtual Object* CreateEntity(int creationFlag);
  // A new visual state for an object of this type.
  virtual ObjectVisualState* CreateVisualState() const;

  // The value hit-point armour coefficients multiply (1 for the base type).
  virtual float GetArmorValue() const { return 1.0f; }
  virtual bool IsPersonType() const { return false; }
  // How fast (per second) a remote entity's orientation is turned toward a received one.
  virtual float GetCorrectionTurnRate() const { return 0.4f; }
  virtual float GetFeatureSize() const { return featureSize_; }
  // Abstract types read "scope" and ignore it, so they stay uninstantiable.
  virtual bool IsAbstract() const { return true; }
  virtual int TypeSize() const { return static_cast<int>(sizeof(EntityType)); }
  // Builds and releases the model data (hit points, the animations and their sources; scope
  // state 2, then back to 1).
  virtual void InitShape();
  virtual void DeinitShape();
  // Builds and releases the per-level data of a loaded model level (the type's animations).
  virtual void InitShapeLevel(int level);
  virtual void DeinitShapeLevel(int level);
  // The model the type holds while it has shape references (null without a model path).
  LODShape* GetShape() const { return shape_.GetRef(); }

  // ---- LODShapeLoadHandler: the model reports itself and its levels to the type.
  void ShapeLoaded(LODShape* shape) override;
  void ShapeUnloaded(LODShape* shape) override;
  void LevelLoaded(LODShape* shape, int level) override;
  void LevelUnloaded(LODShape* shape, int level) override;

  // Shape references: the first builds the model data, the last releases it.
  void AddShapeRef();
  void ReleaseShapeRef();
  int GetShapeRefCount() const { return shapeRefCount_; }

  // Index of the hit point of that name (without case); -1 with "class HitPoints::%s not found
  // in %s" when none.
  int FindHitPoint(const char* name) const;
  // The same without the report line.
  int FindHitPointIndex(const char* name) const;

  // ---- Model animations and their sources (animation/entity_type_animations.cpp)
  // The source an `AnimationSources` class describes for an animation. Subclasses handle their
  // own `source` values and fall back to this ("hit"; anything else becomes a direct source of
  // that name).
  virtual AnimationSource* CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass);
  // A source the subclass makes for a source name of its own before the rules below (none in
  // the base).
  virtual AnimationSource* CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) {
    return nullptr;
  }
  // The source for an animation by a source name: the type's `AnimationSources` first (a name
  // starting with "::" skips it), then "damage", "time", "clockHour", "clockMinute",
  // "clockSecond", "user" and "direct"; any other name a direct source of that name.
  AnimationSource* BindAnimationSource(const AnimationType* animation, const char* sourceName);
  // Binds a source to every animation of the holder, in order ("user" for an empty `source`);
  // the earlier sources and the user-index counter are dropped first. The entities' state
  // pairs start at the sources' initial phases (SourceDefaults).
  void BindAnimationSources(const AnimationHolder& holder);
  // A direct source by name: a bound one of that name, else a new one with the next user
  // index; without a name a new one named "User%d".
  AnimationSource* CreateDirectSource(const char* name);
  // A user source from its class: rate 1/`animPeriod` (1 for a period not above 0),
  // `initPhase` (default 0), the next user index.
  AnimationSource* CreateUserSource(const ParamEntryPtr& cls);
  int NAnimationSources() const;
  AnimationSource* GetAnimationSource(int i) const;
  // How many state pairs the type's entities keep (user and direct sources).
  int GetUserIndexCount() const { return userIndexCount_; }

  // The animation part of the model data: the type's holder is loaded from `Animations` when
  // the model brings none of its own, then the sources are bound to whichever holder applies.
  void InitShapeAnimations(LODShape* model);
  void DeinitShapeAnimations(LODShape* model);
  // The type's animations follow the model's levels when the model has no holder of its own
  // but has a skeleton.
  void InitShapeLevelAnimations(LODShape* model, int level);
  void DeinitShapeLevelAnimations(LODShape* model, int level);
  // The texture animations the model data built from `animateTextures`, bound to the model's
  // loaded levels; entities keep one phase per record (Entity::Animate applies them).
  int NAnimatedTextures() const { return static_cast<int>(animatedTextures_.size()); }
  const AnimatedTextureRecord& GetAnimatedTexture(int i) const { return *animatedTextures_[i]; }
  // The type's own holder (empty until InitShapeAnimations loads it).
  AnimationHolder& GetAnimationHolder();
  // The holder that animates the model: the model's own, else the type's.
  const AnimationHolder* AnimationsFor(const LODShape* model) const;
  // The bone matrices of a level for an entity: every animation at its bound source's phase.
  void PoseLevel(const LODShape* model, int level, const Entity* entity, const EntityVisualState& state,
                 AutoArray<Matrix4P>& matrices) const;
  // Appends a hit point made by code (selection, armour, material); its index.
  int AddHitPoint(const char* selection, float armor, int material);
  // Appends the hit point of a class of a `HitPoints` list (its armour scaled by `armorValue`,
  // found in the bound model); its index.
  int AddHitPoint(const ParamEntryPtr& cls, float armorValue);
  // Gives the hit point below the hit count its dependency expression and compiles it over
  // "Total" and the names of the type's hit points as they are now (a text that does not
  // compile is reported by the script layer and leaves no steps).
  void SetHitPointDepends(int index, const char* text);
  // Trims the hit-point list's storage to its count (after code added its hit points).
  void CompactHitPoints() { hitPoints_.Realloc(hitPoints_.Size()); }
  const AutoArray<HitPointRecord>& HitPoints() const { return hitPoints_; }
  // The hit point at an index below the hit count, for code that binds it to a model.
  HitPointRecord& HitPointAt(int index) { return hitPoints_[index]; }

  // The integer ids each vehicle type appends, in its order, as it binds its model (a car's 14
  // to 17); emptied as the model binding starts, so a model bound again lists them once.
  const AutoArray<int>& ModelIds() const { return modelIds_; }
  void AddModelId(int id) { modelIds_.Add(id); }

  const ParamEntryPtr& GetParamClass() const { return cls_; }
  const RStringCT& GetSimulation() const { return simulation_; }
  void SetSimulationName(const char* simulation) { simulation_ = RStringCT(simulation ? simulation : ""); }
  const RStringCT& GetModelPath() const { return modelPath_; }
  const RStringCT& GetShapeNameOverride() const { return shapeNameOverride_; }
  float GetInvStructuralArmor() const { return invStructuralArmor_; }
  const AutoArray<DestructionEffectRecord>& DestructionEffects() const { return destructionEffects_; }
  bool HasDestructionEffects() const { return hasDestructionEffects_; }
  bool IsReversed() const { return reversed_ != 0; }
  // Set by the subclasses that read the flag from their class.
  void SetReversed(bool on) { reversed_ = on ? 1 : 0; }
  bool HasShadow() const { return shadow_ != 0; }
  bool IsAutoCenter() const { return autocenter_ != 0; }
  // How the type's model animates: 0 off, 1 on, 2 automatic (vehicle types): the model's bone
  // animation stays only when its skeleton has bones (ShapeLoaded).
  int GetAnimatedMode() const { return animated_; }
  // The inventory container a weapon proxy's type shows (-1 for every other type).
  virtual int GetInventoryType() const { return -1; }
  bool UseRoadwayForVehicles() const { return useRoadwayForVehicles_ != 0; }
  int GetPlacement() const { return placement_; }
  // The six heat values (htMin, htMax, afMax, mfMax, mFact, tBody) and whether all were given.
  const float* HeatValues() const { return heat_; }
  bool HasAllHeatValues() const { return heatComplete_ != 0; }
  // Names of the entity state machines ("fsm").
  const AutoArray<RStringCT>& StateMachineNames() const { return fsmNames_; }
  // Their descriptions, bound to the type's function tables (fsm/entity_fsm.cpp).
  const RefArray<FSMEntityType>& StateMachines() const { return fsmTypes_; }
  // The name tables through which the type's state machines bind their conditions, actions and
  // exit actions; subclasses with functions of their own answer their own tables.
  virtual FSMFunctionTables GetFSMFunctionTables() const;
  bool IsBackpack() const { return backpack_ != 0; }
  void SetBackpack(bool on) { backpack_ = on ? 1 : 0; }
  // How a type is assembled from parts or comes apart into them (a carried weapon, say); kind
  // 0 a primary part, 1 another part, 3 comes apart into the two parts named, 4 none of these.
  struct AssembleInfo {
    int kind = 4;
    RStringCT base, assembleTo, displayName;
    RStringCT disassembleTo[2];
  };
  const AssembleInfo& GetAssembleInfo() const { return assembleInfo_; }
  void SetAssembleInfo(const AssembleInfo& info) { assembleInfo_ = info; }
  int GetBoundingSelection() const { return boundingSelection_; }
  // The destruction animations the model data built from the class's `destruction` (null
  // without one, or while the model data is not built).
  const ObjectDestroyAnim* GetDestroyAnimation() const { return destroyAnim_.GetRef(); }
  // Default phases of the type's animation sources, one per source; visual states start there.
  const AutoArray<float>& SourceDefaults() const { return sourceDefaults_; }
  AutoArray<float>& SourceDefaults() { return sourceDefaults_; }

  // ---- Preloading (entity_type_preload.cpp). The queries never block and never take a shape
  // reference: a caller that wants the model kept calls AddShapeRef once they answer true, and
  // asks again (every frame) while they answer false.
  // Whether the model (and the models of the proxies of its loaded levels) can be used now;
  // `shape` receives the model when it is (null for a type without one).
  bool PreloadShape(int priority, Ref<LODShape>& shape);
  // The same, plus the level the model needs at that distance (m) and that level's textures.
  bool PreloadShapeAt(int priority, float distance);
  bool IsShapeReady(int priority = 100);
  // Whether the proxies of a level are ready to be built: each proxy's type (by class "Proxy"
  // + the last component of its name) must be ready; a proxy without a type needs its model
  // file preloaded.
  virtual bool RequestProxies(int priority, LODShape* shape, int level);
  // Whether this type or one of its parents has that class name (without case).
  bool IsKindOfClass(const char* className) const;
  // Sets up a type built in code for a "#" name (the simulation is the name after the "#").
  void InitInternal(const char* name, const char* shapeName);
  // The model viewer's model: held by the type, which joins its load handlers (so its data for
  // the model and each loaded level is built), one shape reference at least.
  void SetViewerShape(LODShape* shape);
  // The model viewer's reload: only while the type has shape references, the model reads its
  // levels again from the stream under the name (mirrored when the type is reversed), the type
  // leaving the model's load handlers first and joining them again after, so that its model
  // data are rebuilt for the new levels.
  void ReloadViewerShape(QIStream& in, const char* name);

  // The proxies of a model level the type binds (proxy_list.cpp): their count, the object each
  // shows (may be null) and the section it is bound to (-1: none).
  virtual int ProxyCount(int level) const;
  virtual Object* ProxyObject(int level, int proxy) const;
  virtual int ProxySection(int level, int proxy) const;
  // Whether every proxy object of the level that has a model has the level of it that the
  // squared distance (scaled by the object's and the given scale) needs loaded, and, with
  // `textures`, that level's textures; true for a type without a model.
  virtual bool ProxiesReady(int level, float distance2, float scale, bool textures) const;
  // The record of a proxy; null outside the level's list.
  ProxyObjectTyped* GetProxy(int level, int proxy) const;
  // A model level came in: its proxy list is built (one record per proxy of the level, in the
  // level's order). Going out: the list is dropped; DeinitShapeLevels drops every list.
  void InitShapeLevel(LODShape* model, int level);
  void DeinitShapeLevel(LODShape* model, int level);
  void DeinitShapeLevels();

protected:
  // The simulation name in lower case (the tables compare without case).
  RStringCT SimulationLower() const;
  void SetAnimatedMode(int mode) { animated_ = static_cast<uint8_t>(mode); }
  // The texture animations follow a model level in and out.
  void InitShapeLevelTextures(int level);
  void DeinitShapeLevelTextures(int level);

private:
  void ReadHitPoints();
  // In the automatic mode a loaded model without skeleton bones is no longer drawn skinned.
  void ApplyAnimatedModeToShape();

  int32_t shapeRefCount_ = 0;
  Ref<LODShape> shape_;
  // Set to 1 by InitInternal; a value other code-built types keep for their own use.
  float internalScale_ = 1.0f;
  RStringCT name_;
  RStringCT shapeNameOverride_;
  RStringCT modelPath_;
  ParamEntryPtr cls_;
  Ref<EntityType> base_;
  AssembleInfo assembleInfo_;
  uint8_t reversed_ = 1;
  uint8_t shadow_ = 1;
  uint8_t autocenter_ = 1;
  uint8_t useRoadwayForVehicles_ = 0;
  uint8_t animated_ = 1;
  uint8_t placement_ = PlacementDefault;
  float heat_[6] = {0, 0, 0, 0, 0, 0};
  uint8_t heatComplete_ = 0;
  RStringCT simulation_;
  int32_t scope_ = kScopePublic;
  float invStructuralArmor_ = 1.0f;
  AutoArray<DestructionEffectRecord> destructionEffects_;
  uint8_t hasDestructionEffects_ = 0;
  float featureSize_ = 0.0f;
  AutoArray<HitPointRecord> hitPoints_;
  AutoArray<int> modelIds_;
  int32_t boundingSelection_ = -1;
  Ref<ObjectDestroyAnim> destroyAnim_;
  AutoArray<RStringCT> fsmNames_;
  // One list per model level (empty for levels without proxies or not loaded).
  std::vector<RefArray<ProxyObjectTyped>> proxies_;
  int32_t cachedSize_ = 0;
  int32_t cacheStamp_ = -1;
  RefArray<FSMEntityType> fsmTypes_;
  uint8_t backpack_ = 0;
  AutoArray<float> sourceDefaults_;
  OwnedPtr<AnimationHolder> animations_;
  std::vector<std::unique_ptr<AnimatedTextureRecord>> animatedTextures_;
  AutoArray<Ref<AnimationSource>> animationSources_;
  int32_t userIndexCount_ = 0;
  bool aiType_ = false;
  bool sensorFlags_[2] = {false, false};
};

// The type of plain entities (effects, cameras, markers); instantiable whatever its scope says.
class EntityPlainType : public EntityType {
  SIM_CLASS_TOKEN(EntityPlainType, EntityType)
  explicit EntityPlainType(const char* name, EntityType* base = nullptr) : EntityType(name, base) {}
  explicit EntityPlainType(const ParamEntryPtr& cls) : EntityType(cls) { SetScope(kScopeProtected); }
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(EntityPlainType)); }
};

// A plain type whose objects carry no proxies (weapons shown on a vehicle): no lists are built,
// the count is 0 and asking for a proxy logs "No proxy, cannot get".
class EntityPlainTypeNoProxy : public EntityPlainType {
  SIM_CLASS_TOKEN(EntityPlainTypeNoProxy, EntityPlainType)
  using EntityPlainType::EntityPlainType;
  Object* CreateEntity(int creationFlag) override;
  void InitShapeLevel(int level) override {
    InitShapeLevelTextures(level);
    InitShapeLevelAnimations(GetShape(), level);
  }
  void DeinitShapeLevel(int level) override {
    DeinitShapeLevelTextures(level);
    DeinitShapeLevelAnimations(GetShape(), level);
  }
  int ProxyCount(int level) const override { return 0; }
  Object* ProxyObject(int level, int proxy) const override;
  int ProxySection(int level, int proxy) const override;
  int TypeSize() const override { return static_cast<int>(sizeof(EntityPlainTypeNoProxy)); }
};

// A type built in code from a "#" name (no configuration class, no model): the simulation is the
// name without its "#".
class EntityInternalType : public EntityType {
  SIM_CLASS_TOKEN(EntityInternalType, EntityType)
  explicit EntityInternalType(const char* name);
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(EntityInternalType)); }
};
