#pragma once

// Object: the base of everything placed in the world (static landscape objects, temporary
// objects and, through ObjectTyped and Entity, everything simulated). It owns the current visual
// state (the frame every position and orientation setter writes), the model, the object's
// identity (object number and ObjectId), its kind, its destruction kind and phase, and the few
// state flags the damage code shares. Most of its virtual interface are neutral defaults that the
// subclasses override; requests a plain object does not support log one line and change nothing.
//
// An ObjectId is negative for landscape objects and packs the object's grid cell and its slot in
// the cell (ObjectId::Static); every other object has a non-negative id and cannot be restored
// by it.
//
// Reference-counted; main thread only, except the render-state accessors, which drawing jobs may
// call (entity.hpp).

#include <cstdint>

#include "core/containers/object_id.hpp"
#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/color.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "core/io/lserror.hpp"
#include "entity/class_token.hpp"
#include "entity/entity_type.hpp"
#include "entity/visual_state.hpp"
#include "model/lod_shape.hpp"

class AnimationContext;
class CollisionBuffer;
class ConvexComponents;
class Entity;
class EntityType;
class LandscapeSurface;
class MessageTransferContext;
class NetworkMessage;
class NetworkMessageFormatBase;
class ObjectDestroyAnim;
class RememberSplit;
struct DrawParameters;
struct MaterialParameters;
struct ObjectInstanceInfo;
struct ProxyDrawContext;
class ParamArchive;
class SoundPars;
struct DamageAccumulator;
struct DamageRecord;

// What sort of object an object is (the values are fixed).
enum ObjectKind : uint8_t {
  KindPrimary = 1,          // static landscape objects with a model
  KindRoad = 2,             // road pieces
  KindTemporary = 4,        // objects without a model, some objects created at run time
  KindEntity = 8,           // every vehicle, soldier, trigger
  KindTemporaryEntity = 16  // short-lived visual entities (smoke, marks, track steps)
};

// How an object is destroyed.
enum DestructionKind : uint8_t {
  DestructNo = 0,
  DestructBuilding = 1,
  DestructEngine = 2,
  DestructTree = 3,
  DestructTent = 4,
  DestructNoDeformation = 5,
  DestructBuildingNoDeformation = 6,
  DestructWreck = 7,
};

// The identity of an object in a network session: the creating machine and its number there.
struct NetworkId {
  int32_t creator = 0;
  int32_t id = 0;

  bool IsNull() const { return creator == 0 && id == 0; }
  bool operator==(const NetworkId& o) const { return creator == o.creator && id == o.id; }
  bool operator!=(const NetworkId& o) const { return !(*this == o); }
};

class Object : public RemoveSoftLinks {
public:
  SIM_ROOT_CLASS_TOKEN(Object)

  // Flag bits of the state byte.
  static constexpr uint8_t kFlagCanSmoke = 1;
  static constexpr uint8_t kFlagDestroyed = 2;
  static constexpr uint8_t kFlagStatic = 4;

  // An object without a model and without ids, with a visual state of its own.
  Object();
  // The model (may be null), the object number (negative: none), the id, and whether the object
  // makes its own visual state (typed objects install the one their type makes). The kind is
  // primary for a model with a file name, else temporary; the destruction kind follows the
  // model's destruction property (primary objects only).
  Object(LODShape* shape, int objectNumber, ObjectId id, bool createVisualState);
  ~Object() override;

  // --- identity
  // The object's id: negative for a landscape object, the world's number for an entity.
  ObjectId GetObjectId() const override { return id_; }
  void SetObjectId(ObjectId id) { id_ = id; }
  int GetObjectNumber() const { return objectNumber_; }
  void SetObjectNumber(int n) { objectNumber_ = n; }
  // Kinds that show their number (a building's house number) follow it.
  virtual void SetIds(int objectNumber, ObjectId id) {
    objectNumber_ = objectNumber;
    id_ = id;
  }
  // True for a landscape object (negative id), the objects soft links can restore by id.
  bool IsLandscapeObject() const override { return id_.Value() < 0; }
  // "%d: %s" with the object number and the model's file name without folders ("<no shape>"
  // without a model), or "NOID %s" when the number is negative.
  RStringCT GetDebugName() const override;

  ObjectKind GetKind() const { return static_cast<ObjectKind>(kind_); }
  void SetKind(ObjectKind kind) { kind_ = kind; }
  // The kind as the world's lists and creation code name it (the "object state" value).
  int GetObjectState() const { return kind_; }
  void SetObjectState(int state) { kind_ = static_cast<uint8_t>(state); }
  int GetDestructionKind() const { return destructionKind_; }
  // The destruction progress 0..1 (the phase byte / 255).
  float GetDestroyPhase() const { return destroyPhase_ * (1.0f / 255.0f); }
  uint8_t GetFlags() const { return flags_; }
  bool IsStatic() const { return (flags_ & kFlagStatic) != 0; }
  // Whether the object is an entity, as DynCast<Entity> answers, without a virtual call (for
  // loops over many contacts).
  bool IsEntity() const { return isEntity_; }
  // The kind bits of the classes that have one (SIM_KIND_BIT in class_token.hpp): each is set
  // while the object is of that class, from the start of its constructor's body to the end of
  // its destructor's.
  static constexpr unsigned kKindEntityAI = 1;
  static constexpr unsigned kKindPerson = 2;
  static constexpr unsigned kKindTransport = 4;
  unsigned KindBits() const { return kindBits_; }

  // --- network
  // Objects do not store a network id: logs "Cannot set network id".
  virtual void SetNetworkId(const NetworkId& id);
  // {1, object id}. Meant for primary objects and roads; for any other kind it first logs
  // "Type is not primary for object %s".
  virtual NetworkId GetNetworkId() const;
  virtual bool IsLocal() const { return true; }
  // Logs "Object is always local".
  virtual void SetLocal(bool local);
  // Logs "Cannot remove primary object"; entities delete themselves.
  virtual void DestroyObject();
  virtual bool IsDeleted() const { return false; }
  // The message type of a message class: create 66, update 67, damage update 125, else -1
  // (damage/object_network.cpp).
  virtual int GetNetworkMessageType(int messageClass) const;
  // The object's items of each class after the shared network-object items: "canSmoke" and
  // "destroyed" in updates, "isDestroyed" and "dammage" in damage updates; the create message
  // has only the shared items.
  static void DeclareFormat(int messageClass, NetworkMessageFormatBase& format);
  static void BindCreateFormat(NetworkMessageFormatBase& format);
  static void BindUpdateFormat(NetworkMessageFormatBase& format);
  static void BindDamageFormat(NetworkMessageFormatBase& format);
  // Moves the object's items into the context's message (sending) or out of it (receiving);
  // 0 on success, else the failing code.
  virtual int TransferMsg(MessageTransferContext& context);
  // How far the object's state drifted from the last message sent of the class (network/
  // entity_network.cpp): the base adds the message's age, the object its damage change.
  virtual float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const;
  // Seconds after which a received object counts as out of date.
  virtual float GetUpdateInterval() const { return 20.0f; }

  // --- model
  LODShape* GetShape() const { return shape_.GetRef(); }
  bool HasShape() const { return shape_.NotNull(); }
  float GetMass() const { return shape_ ? shape_->GetMass() : 0.0f; }
  float GetInvMass() const { return shape_ ? shape_->GetInvMass() : 1.0f; }
  // The share of a pending impulse the physics step applies.
  virtual float GetImpulseScale() const { return 0.9f; }
  // Bounding radius times the frame scale.
  float GetRadius() const;

  // --- visual states
  ObjectVisualState* GetVisualState() const { return visualState_.GetRef(); }
  // Makes the state the current one (typed objects install their type's state).
  void SetVisualState(ObjectVisualState* state) { visualState_ = state; }
  // World position (metres); the current visual state's.
  const Vector3& Position() const { return visualState_->Position(); }
  // Orientation (aside, up and direction columns); the identity until set.
  const Matrix3& Orientation() const { return visualState_->Orientation(); }
  // Orientation and position as one transform (model to world).
  const Matrix4P& Transform() const { return visualState_->Transform(); }
  float Scale() const { return visualState_->Scale(); }
  // The position setters write the current visual state. SetPosition is not virtual: camera
  // holders have a script request of that name (it sets the position of their next commit),
  // and moving any object through an Object pointer must stay a move.
  void SetPosition(const Vector3& position) { visualState_->SetPosition(position); }
  virtual void SetTransform(const Matrix4P& transform) { visualState_->SetTransform(transform); }
  virtual void SetTransformPossiblySkewed(const Matrix4P& t) { visualState_->SetTransformPossiblySkewed(t); }
  virtual void SetTransformCheckUniform(const Matrix4P& t) { visualState_->SetTransformCheckUniform(t); }
  virtual void SetDirectionAndUp(const Vector3& d, const Vector3& u) { visualState_->SetDirectionAndUp(d, u); }
  virtual void SetOrientation(const Matrix3& orientation) { visualState_->SetOrientation(orientation); }
  virtual void SetOrientationPossiblySkewed(const Matrix3& o) { visualState_->SetOrientationPossiblySkewed(o); }
  virtual void SetScale(float s) { visualState_->SetScale(s); }
  // The state drawing uses, and how old it is relative to the simulated one (s; negative lags).
  // A plain object draws its current state with age 0.
  virtual const ObjectVisualState& RenderVisualState() const { return *visualState_; }
  virtual float RenderVisualStateAge() const { return 0.0f; }
  virtual const ObjectVisualState& GetVisualStateAtAge(float age) const { return *visualState_; }
  virtual float VisualStateAge(const ObjectVisualState& state) const { return 0.0f; }
  // The transform (and its inverse) the object has in a visual state: the state's own; an
  // entity inside a container has its container's.
  virtual Matrix4P GetTransformInState(const ObjectVisualState& state) const { return state.Transform(); }
  virtual Matrix4P GetInvTransformInState(const ObjectVisualState& state) const { return state.GetInvTransform(); }
  virtual void UpdateRenderVisualState() {}
  virtual void ResetVisualStateHistory() {}
  // The render state's transform.
  // Where the object is drawn: its drawn state's frame (a soldier sinks into grass below it).
  virtual Matrix4P GetRenderTransform() const { return RenderVisualState().Transform(); }
  // World velocity in m/s (entities: their current visual state's; zero for a plain object).
  virtual const Vector3& Speed() const;
  // The speed the object reports to those who follow it (an aim's lead): its world speed. (The
  // object viewer's GetSpeed is its flying speed, hence the name.)
  virtual Vector3 ReportedSpeed() const { return Speed(); }
  // Outside code (a script, the editor, a network correction) has moved the object; nothing.
  virtual void OnRepositioned() {}

  // --- world and view
  // How far an outside view keeps from the object, metres.
  virtual float OutsideViewDistance() const { return 20.0f; }
  // True only for a camera holder flown by hand.
  virtual bool IsManualCamera() const { return false; }
  // Drawing of the object's own extras over the scene (a camera's crosshairs); none here.
  virtual void DrawExtra() {}
  // Diagnostic drawing (markers of objects that have no body of their own); nothing here.
  virtual void DrawDiags() {}
  // How much of its height the object shows by its stance (soldiers lying or crouching show
  // less); 1 here.
  virtual float StanceFactor() const { return 1.0f; }
  // The factor of the object's size in the scene's choice of its model level; 1 here, 10 for
  // cloudlets, whose flat sprites would otherwise drop to their coarse levels too soon.
  virtual float LevelSizeFactor() const { return 1.0f; }
  // True while the object is attached to another object, whose simulation moves it.
  virtual bool IsAttached() const { return false; }
  // The object this one is attached to (null when it is free).
  virtual Object* GetAttachedTo() const { return nullptr; }
  // Takes the transform as the object's state again (after a load); entities also rebuild
  // their animation sources when initSources is set. A plain object does nothing.
  virtual void InitState(const Matrix4P& transform, bool initSources) {}
  // The object's type, or null for objects without one.
  virtual EntityType* GetEntityType() const { return nullptr; }
  // The value the object answers when asked without a value of its own: 0 (aeroplanes answer
  // theirs).
  virtual int DefaultQueryValue() const { return 0; }
  // Runs once the object's initialisation statements have run (the world's init commands).
  virtual void PostInit() {}
  // Only entities attach: logs "%s: Cannot attach to object %s - entity needed".
  virtual void AttachTo(Object* parent, const Vector3& offset = Vector3(), int memoryPointIndex = -1,
                        int flags = 0);
  virtual void Detach() {}
  virtual void SetAttachOrientation(const Matrix3& orientation) {}
  virtual const Matrix3& GetAttachOrientation() const { return M3Identity; }
  // The position of a point of the memory level in model space as the state animates it (the
  // plain object: AnimatePoint of the memory level; zero without one).
  virtual Vector3 AnimatePoint(const ObjectVisualState& state, int index) const;
  // The animated model-space position of point `index` of a level. Software-animated models
  // whose levels follow the terrain (while a landscape exists) place the point as the current
  // visual state's transform puts it: keep-height points at terrain height + the bounding
  // centre's y + the point's own y, on-surface points on the terrain; others, and every other
  // model, keep the level's point. Zero for a missing level or point.
  virtual Vector3 AnimatePoint(const ObjectVisualState& state, int level, int index) const;
  // The two world-space ends of one of the object's ladders (top first; a building takes them
  // from its ladder table's memory points): false when the object has no such ladder.
  virtual bool GetLadderEnds(int ladder, Vector3& top, Vector3& bottom) const { return false; }
  // A model point in world space as the object places it (the flags choose among the object's
  // own placements; the plain object has one: the current visual state's transform).
  virtual Vector3 PointPosition(const Vector3& point, int flags) const { return Transform() * point; }
  // Fills out with PointPosition of the point and returns it.
  Vector3& GetPointInState(Vector3& out, const Vector3& point, int flags) const {
    out = PointPosition(point, flags);
    return out;
  }
  // Whether a component of a level stops what passes it (a reflector lights only while its
  // component is solid): the plain object's components are solid when its model follows the
  // terrain (model kind 1).
  virtual bool IsComponentSolid(int level, int component) const;
  // Whether the object moves (for the network's direct placement of stopped objects); marking
  // it tells an object that stops by itself that it moves again.
  virtual bool IsMoving() const { return true; }
  virtual void MarkMoving() {}

  // Free look of the camera object: the view of a camera type goes back to its rest position
  // once free look ends; an object that aims by itself in a camera type (a gunner's optics, a
  // turret it turns) answers true, and the interface then leaves the aim alone; the object is
  // told each change of the free-look state. The plain object has no view of its own.
  virtual void RestoreView(int cameraType) {}
  virtual bool HandlesAim(int cameraType) const { return false; }
  virtual void OnFreeLookChanged(bool freeLook) {}
  // Whether the view of the camera type may turn away from the object's aim (free look); the
  // plain object's view always may.
  virtual bool IsViewDetached(int cameraType) const { return true; }

  // Colour that title-effect models are drawn with: logs "SetConstantColor not supported on %s".
  virtual void SetConstantColor(const Color& color);
  virtual Color GetConstantColor() const { return Color(1.0f, 1.0f, 1.0f, 0.5f); }
  // --- damage and destruction (damage/object_damage.cpp, destroy_phase.cpp,
  // destruction_start.cpp, object_damage_archive.cpp)
  // The total damage: 0 without a damage record; 1 and more is dead.
  float GetTotalDamage() const;
  float GetTotalDamageClamped() const;
  bool IsDead() const { return GetTotalDamage() >= 1.0f; }
  // Changes nothing when the value is within 0.000001 of the clamped total; 0 or less deletes the
  // record; otherwise the record (made when needed) takes the value, not limited to 1.
  void SetTotalDamage(float value);
  virtual void SetDamage(float value) { SetTotalDamage(value); }
  // Adds the accumulator's total (the hit values are for entities).
  virtual void AddDamage(const DamageAccumulator& damage, Object* killer, const RStringCT& ammo);
  // Called after damage was added (the damage value of the result, whether the object was
  // dead before); nothing for a plain object.
  virtual void OnDamaged(Object* killer, float damage, const RStringCT& ammo, bool wasDead) {}
  // Lowers the damage by amount (a negative amount adds damage); below 0.9 the destruction
  // effects go and the object may smoke again; the object is always returned to phase 0.
  virtual void Repair(float amount);
  // Sets the damage as the network, scripts and the AI do: stops the effects of a dead object
  // brought back to life and starts them for an object that dies now.
  void SetDamageWithEffects(float value);
  // Back to intact: no damage record, can smoke, not destroyed, phase 0.
  virtual void ResetStatus();
  // Whether the object's state must go into a saved game.
  virtual bool NeedsSaving() const;
  // The inverse armour that weighs damage: the model's (from its "armor" property), 1 without
  // a model; entities with a vehicle type answer their type's.
  virtual float GetInvArmor() const { return shape_ ? shape_->InvArmor() : 1.0f; }
  // The share of a blast's damage the object takes (1 for a plain object).
  virtual float GetIndirectHitFactor() const { return 1.0f; }
  // How readily a shot glances off the object (1 for a plain object, 0 never).
  virtual float GetDeflectionFactor() const { return 1.0f; }
  // Fills the accumulator from a hit at a model position. The plain object takes the whole
  // damage into its total; armed entities spread it over their hit points.
  virtual void DoDamage(DamageAccumulator& out, const Vector3& modelPosition, float damage, float radius,
                        const RStringCT& ammo, const Vector3& direction, bool byShot);
  // The damage of a hit computed where its cause is simulated (the shot, else the hitting object).
  void LocalDamage(DamageAccumulator& out, Entity* shot, Object* hitting, const Vector3& modelPosition,
                   float damage, float radius);
  virtual void ComputeCrashDamage(DamageAccumulator& out, Object* killer, float impulse, const Vector3& modelPosition);
  virtual void CrashHit(Object* killer, float impulse, const Vector3& modelPosition);
  // The damage of a hit at a world position (a shot's impact).
  void DamageAtWorldPosition(Entity* shot, Object* hitting, Object* killer, const Vector3& worldPosition,
                             float damage, float radius);
  // The same damage collected into `out` for one later ApplyDamage; false (nothing collected)
  // for an object that takes no damage.
  bool CollectWorldPositionDamage(DamageAccumulator& out, Entity* shot, Object* hitting, const Vector3& worldPosition,
                                  float damage, float radius);
  // The damage of an energy e released at a model point (a blast on the object): nothing for
  // e <= 0, for temporary objects and for an object without a model; otherwise the damage at
  // the point carried into world space by the render transform, of e × the inverse armour ×
  // factor, with the radius -0.27 sqrt(e).
  void DamageAtModelPoint(Entity* shot, Object* owner, const Vector3& modelPoint, float energy, float factor);
  // Applies a computed damage on the machine that simulates the object and tells the others.
  virtual void ApplyDamage(const DamageAccumulator& damage, Object* killer, const RStringCT& ammo);

  void SetDestructionKind(int kind) { destructionKind_ = static_cast<uint8_t>(kind); }
  // The destroy phase byte 0..255.
  int GetDestroyPhaseByte() const { return destroyPhase_; }
  // Deforms the object from its stored phase to the new one (buildings sink, trees fall, tents
  // flatten), then stores it.
  void SetDestroyPhase(int phase);
  // The phase of a progress 0..1; sets the destroyed flag while it is above 0.
  void SetDestroyed(float value);
  bool IsDestroyed() const { return (flags_ & kFlagDestroyed) != 0; }
  // Sets the destroyed flag alone (a dead free object, whose phase shows nothing).
  void MarkDestroyed() { flags_ |= kFlagDestroyed; }
  bool IsDeformedByDestruction() const;
  // False for a fallen tree or a flattened tent.
  virtual bool IsObstacle() const;
  // False for an object whose position and ground both lie below the sea.
  bool CanSmoke() const;
  // Links the entity that shows the destruction; the object no longer smokes by itself.
  void SetDestructionEffects(Entity* effects);
  Entity* GetDestructionEffects() const;
  void DeleteDestructionEffects();
  // Starts the destruction effects of the object's destruction kind.
  virtual void StartDestructionEffects(Object* killer, float damage, float a, float b);
  // Builds, places, links and (with start) starts the destruction-effects entity of the type's
  // records; false when the object has no such description.
  bool CreateDestructionEffects(Object* killer, const Vector3* extraPosition, bool start);
  // The destruction-effect records of the object's type, null when it defines none.
  virtual const AutoArray<DestructionEffectRecord>* GetDestructionEffectsDescription() const { return nullptr; }
  // How much a destruction of this object sets free (0 for a plain object).
  virtual float GetDestructionAmount() const { return 0.0f; }
  // The destruction animations of the object's type; null when it has none.
  virtual const ObjectDestroyAnim* GetDestructionAnimation() const { return nullptr; }
  // The sound of the destruction: "CfgDestroy" >> "TreeHit" for trees and tents, else
  // "BuildingHit"; false (with a report) when the configuration has none.
  virtual bool DestroySound(SoundPars& out) const;
  // Wakes an object resting near a destruction (entities leave their resting state).
  virtual void WakeUp() {}
  // The object's keys in the saved game: "oid" (saving only), "canSmoke", "isDestroyed",
  // "destroyed", "dammage" and "destroyPhase". Subclasses write theirs after these.
  virtual LSError Serialize(ParamArchive& ar);
  // What a saved link to the object holds: its id as "oid" (archive/object_link.cpp). Loading
  // resolves it: a negative id through the landscape, any other among the world's objects.
  static LSError SerializeRef(ParamArchive& ar, Object*& object);

  // --- placement, contacts and point tests (placement/)
  // Fits the transform to the terrain under it by the model's placement (the geometry level's
  // "placement" property, or the shape flags): horizontal planes are sheared along the slope,
  // vertical lines stay vertical, and the height is corrected. True when the transform changed.
  virtual bool PlaceOnSurface(const LandscapeSurface& landscape, Matrix4P& transform);
  // The same fitting for the editor cursor and scripts, with its own height rule and without
  // messages; when the object is not fitted, height receives the origin's height above the
  // terrain.
  void AlignToLandscape(const LandscapeSurface& landscape, Matrix4P& transform, float& height) const;
  // Puts a transform onto the landscape under it (entities: their contact plane on the slope).
  virtual void PlaceOnLandscape(Matrix4P& transform) {}
  // The offset from the landscape surface to the model origin (zero here).
  virtual Vector3 GetShapeOriginOffset() const { return Vector3(0.0f, 0.0f, 0.0f); }
  // Whether a world point lies inside a convex component of the view geometry (kind 0 or 3),
  // the fire geometry (1) or the collision geometry (other kinds); never for a fallen tree or
  // a flattened tent.
  bool IsPointInside(const Vector3& point, int geometryKind) const;
  // --- line tests (placement/object_line_tests.cpp). Kinds: 0 and 3 test the fire geometry,
  // 1 the view geometry, any other the geometry level (fire falls back to view, view to
  // geometry, when the model lacks the level).
  static constexpr int kLineFire = 0, kLineView = 1, kLineGeometry = 2, kLineFireAndView = 3;
  // Proxies nested deeper than this are not descended into (a model whose proxies show one
  // another would recurse without end).
  static constexpr int kMaxProxyDepth = 8;
  int LineTestLevel(int kind) const;
  // IntersectLine in the visual state at that age, at depth 0.
  void IntersectLineAtAge(float age, CollisionBuffer& buffer, const Vector3& from, const Vector3& to, float radius,
                          int kind);
  // Appends to the buffer one hit per convex component of the kind's level (animated into the
  // state) that the segment crosses, and the hits on the level's proxies (depth + 1, this
  // object as their parent). Nothing without a model, for a state of scale 0 or less, without
  // the level, or for a fallen tree or a flattened tent. The radius is handed to the proxies.
  void IntersectLine(const ObjectVisualState& state, CollisionBuffer& buffer, const Vector3& from, const Vector3& to,
                     float radius, int kind, int depth = 0);
  // IntersectLine on one level with its components (null: none): rejects by the object's
  // collision sphere, the level's sphere and the full box first, then clips the model-space
  // segment by every enabled component whose box it crosses.
  void IntersectLineLevel(const ObjectVisualState& state, CollisionBuffer& buffer, const Vector3& from,
                          const Vector3& to, float radius, int kind, const ConvexComponents* components, int level,
                          int depth);
  // How far (fraction of `sweep`, world space) the other object in `otherState` can move along
  // the sweep before its geometry touches this object's in `state`: `fraction` (in: the
  // largest accepted, usually 1; out: lowered to the first contact found), `contact` the other
  // object's position at that contact. Both geometry levels (UsesSecondaryGeometry: the level
  // of resolution 2.1e16) are posed in their states; this object's proxies are swept against
  // too. The index of the component of this object (or of the proxy's) that was met first, 0
  // when nothing was.
  int IntersectObject(float& fraction, Vector3& contact, const ObjectVisualState& state, Object& other,
                      const ObjectVisualState& otherState, const Vector3& sweep, int depth = 0);
  // The distance (m) from the origin to the first thing seen along the direction: the nearest
  // entity in the view cone (the scene camera's vertical extent narrowed by the first cone
  // parameter p to 1/p - 1, 100000 for p <= 0.00001; the second is its range), else the
  // nearest object filed along the line (within the query radius, ignoring `ignore`) closer
  // than the ground or sea within min(view distance, 100 m), else that ground distance; never
  // below the minimum unless an entity is found.
  static float DistanceAlongView(float radius, const Object* ignore, const Vector3& origin, const Vector3& direction,
                                 float coneFraction, float coneRange, float minimum);
  // Whether the sweep tests use the level of resolution 2.1e16 in place of the geometry level.
  virtual bool UsesSecondaryGeometry() const { return false; }
  // How many proxies a level shows (typed objects: their type's).
  virtual int GetProxyCount(int level) const { return 0; }
  // Whether a face of the roadway level, in world space, overlaps the x-z rectangle.
  bool RoadwayOverlapsRect(float xMin, float xMax, float zMin, float zMax) const;
  // An object whose pose replaces its geometry and land-contact levels (a soldier's) answers
  // true and names the level.
  virtual bool UseAlternativeLevel() const { return false; }
  virtual int GetAlternativeLevel() const { return -1; }
  // The radius (m) within which the object may touch others in the given state: the bounding
  // radius at the state's effective scale, widened by ShapeChangeFactor.
  virtual float GetCollisionRadius(const ObjectVisualState& state) const;
  // How much the bounds of a model whose shape changes as it runs widen: 1.3 for vertices that
  // follow the terrain (on-surface or keep-height hints) while a landscape exists, else 1.5
  // while a destruction animation runs, else 1.2 for any animated model; 1 otherwise.
  float ShapeChangeFactor() const;
  // The scale a state bounds with: its bound when it has one (not uniform), else its scale.
  static float EffectiveScale(const ObjectVisualState& state) {
    return state.BoundScale() >= 0.0f ? state.BoundScale() : state.Scale();
  }
  // Vertex hints of points that follow the terrain: placed on it, or kept at their height
  // above it.
  static constexpr uint32_t kHintOnSurface = 0x100;
  static constexpr uint32_t kHintKeepHeight = 0x800;
  // Light objects that rays pass through: a mass below 10.
  virtual bool IsLightweight() const { return GetMass() < 10.0f; }
  // Whether the object counts as a heavy one (none here; buildings over 10 t).
  virtual bool IsHeavy() const { return false; }
  // The size of the object's features for how far it stays worth drawing, at the caller's
  // range value (0 here; typed objects answer their type's).
  virtual float GetFeatureSize(float range) const { return 0.0f; }
  // Half the horizontal diagonal of the geometry level's box, times the frame scale; 0 without
  // a geometry level.
  float GetGeometrySize() const;
  // Whether the object takes part in view-geometry and fire-geometry queries (shots do not
  // block view, soldiers do not block fire, entities block neither while invisible).
  virtual bool BlocksView() const { return true; }
  virtual bool BlocksFire() const { return true; }
  // The radius of the object in a visual state: the bounding radius times that state's scale
  // (a smoke cloud answers its own growing size).
  virtual float GetRadius(const ObjectVisualState& state) const;
  // With static objects ignored, a collision query also passes over this object (persons that
  // no player controls).
  virtual bool IgnoredWithStatics() const { return false; }

  // --- drawing (drawing/object_drawing.cpp, object_draw_queries.cpp). Level 127 is no level:
  // every drawing method returns at once for it. Distances are squared distances to the camera.
  // Alpha pass codes of GetAlphaPass.
  static constexpr int kPassNone = -1, kPassSpecial = 1, kPassOpaque = -3, kPassNearlyOpaque = -2,
                       kPassBlendedWithOpaque = 0, kPassTransparent = 2;
  // Deforms the level's vertices in the context (terrain following, destruction bones);
  // subclasses add their animations first and then call this.
  virtual void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2);
  virtual void Deanimate(int level, bool engineSkinned) {}
  // Draws one level into the engine; `lodTarget` is the draw record's level-of-detail target (0
  // where the level was not chosen by the scene's budget).
  virtual void DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                         float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy);
  // Draws one level for every instance.
  virtual void DrawLevelInstanced(int context, int level, const Matrix4P& transform, uint32_t clipFlags,
                                  const DrawParameters& dp, const ObjectInstanceInfo* instances, int count,
                                  float distance2, uint32_t specialFlags, const ProxyDrawContext* proxy, float last);
  // Draws one level of a model into the shadow buffer.
  // With `cached` (the scene's shadow cache's copy of an unanimated level, its buffer made on
  // the main thread), that copy is drawn in place of the level; null: the level itself.
  virtual void DrawShadowLevel(int context, LODShape* shape, int level, const Matrix4P& transform,
                               const ProxyDrawContext* proxy, const Shape* cached);
  // The scene's shadow pass: projected shadows are gone, a shadow map draws the shadow level.
  void DrawShadowEntry(int context, bool shadowMap, LODShape* shape, int level, const Matrix4P& transform,
                       const ProxyDrawContext* proxy, const Shape* cached = nullptr);
  // Whether the scene's shadow cache may stand in for the level when it casts a shadow: a level
  // the object draws as the model holds it (not animated, no bones).
  bool CanCacheShadow(int level) const;
  // The shadow volume of a level; with `cached`, that shape (the scene's shadow cache's copy of
  // the level, its buffer made on the main thread) is drawn in its place.
  void DrawShadowVolumeLevel(int context, LODShape* shape, int level, const Matrix4P& transform,
                             const Shape* cached = nullptr);
  // The slot of this object's record in the scene's shadow cache.
  Ref<RememberSplit>& ShadowCacheSlot() { return shadowCacheSlot_; }
  // The shadow volumes of `count` instances of one level of a model in one instanced draw (the
  // level marked used and held loaded meanwhile; the buffer's bone matrices cleared after).
  void DrawShadowVolumesInstanced(int context, LODShape* shape, int level, const ObjectInstanceInfo* instances,
                                  int count);
  // Hands the level's proxies to the scene (typed objects; nothing here).
  virtual void PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape,
                                        const Matrix4P& parentTransform, int level, int context,
                                        const DrawParameters& dp) {}
  // Parent transform x proxy frame (logs that a plain object has no proxies).
  virtual Matrix4P GetProxyTransform(int level, int proxy, const Matrix4P& proxyFrame, const Matrix4P& parent) const;
  // Where an object carried by this one (drawn on one of its proxies) stands in the world at
  // a visual-state age: this object's transform there times the other's; and its inverse (the
  // other's inverse times this one's, each the state's own inverse).
  virtual Matrix4P ProxyObjectWorldTransform(float age, const Object& object) const;
  virtual Matrix4P ProxyObjectInvWorldTransform(float age, const Object& object) const;
  virtual Object* GetProxyObject(int level, int proxy) const { return nullptr; }
  virtual bool HasProxies(int level) const { return false; }
  // Whether the models of the level's proxies have what they need for drawing at the squared
  // distance (and, when asked, their textures); a plain object has nothing to wait for.
  virtual bool AreProxiesReady(int level, float distance2, bool textures) const { return true; }
  bool AreProxiesLoaded() const { return AreProxiesReady(0, 0.0f, false); }
  virtual int GetAlphaPass(int level) const;
  int GetDrawPass(int level) const { return GetAlphaPass(level); }
  // The scene's sort keys of a level: the order within the on-surface list (0 here) and within
  // the "pass3" list (the level's pass here); and whether the object counts against the limit
  // of near transparent objects drawn in full (no plain object does).
  virtual int GetSurfaceSortKey(int level) const { return 0; }
  virtual int GetPassSortKey(int level) const { return GetAlphaPass(level); }
  virtual bool IsAlphaLimited() const { return false; }
  // How the scene queues the object and chooses its level. The far-draw bonus keeps small
  // markers and lights drawn far beyond their size (0: the size decides); the nearest point
  // measures the distance to the bounding centre near the camera; the LOD factor adjustment
  // changes the distance factor of the choice; the LOD area is the squared size the choice
  // compares with the distance (the shape's box size at the render scale, times the level
  // size factor); the weight multiplies the screen coverage; a LOD-free object takes no level
  // by coverage; the shape's fixed level, when it has one, is used while the object says so;
  // an object that needs animation for drawing is never drawn as part of a group.
  virtual float FarDrawBonus() const { return 0.0f; }
  virtual bool UsesNearestPoint() const { return false; }
  virtual float AdjustLodFactor(float factor) const { return factor; }
  virtual float LodArea() const;
  virtual float LodWeight() const { return 1.0f; }
  virtual bool IsLodFree() const { return false; }
  virtual bool UsesFixedLevel() const { return true; }
  virtual bool NeedsAnimationForDrawing() const { return false; }
  // The finest-level queueing skips the object while its camera-space depth is below this
  // factor times the camera's near distance (0: never).
  virtual float GetNearLimit() const { return 0.0f; }
  // A drawing record of the scene now references the object.
  virtual void OnDrawReference() {}
  // Estimated face count of a level drawn with the transform.
  virtual int GetComplexity(int level, const Matrix4P& transform) const;
  virtual int GetProxyComplexity(int level, const Matrix4P& transform, float distance2) const { return 0; }
  // Sphere enclosing the drawn level: centre transformed, radius scaled and widened for
  // deformed levels.
  virtual void GetLevelBoundingSphere(int level, Vector3& centre, float& radius, const Matrix4P& transform,
                                      float scale) const;
  // 0 rigid, 1 animated, 2 deformed per vertex.
  virtual int GetLevelDeformKind(int level) const;
  bool IsDestructionAnimated() const;
  virtual bool IsAtRest(int level) const;
  virtual bool CanDrawInstanced(int level, float distance2, const DrawParameters& dp) const;
  // Whether a drawing job on a worker thread may draw the level, or its shadow volume (else the
  // pass draws it at once on the main thread). A model animated on the processor is drawn from
  // the engine's one copy of its moved vertices, which only the main thread fills.
  virtual bool CanDrawOnWorker(int level) const {
    const LODShape* shape = GetShape();
    return !shape || shape->ModelKind() != 1;
  }
  virtual bool CanDrawShadowOnWorker(int level) const { return true; }
  // Whether the shadow volume of the level may be drawn in an instanced run: a level that is not
  // animated, of a model without a skeleton that has shadow-volume levels.
  virtual bool CanInstanceShadow(int level) const;
  // Whether pass 3 draws the shadow volume of the level (with the flag the pass gives), and the
  // two factors it draws it with; yes and 1, 1 by default.
  virtual bool WantsPassShadow(int level, bool flag, float& factorA, float& factorB) const {
    factorA = 1.0f;
    factorB = 1.0f;
    return true;
  }
  // Whether the sun's lens-flare chain shows for the camera type when the camera is on this
  // object (none by default).
  virtual bool ShowsLensFlare(int cameraType) const { return false; }
  // The scene's instancing: a rigid level of a model without animation (and with special
  // levels) may share the vertex buffer; a level of a model neither flagged 0x2 nor
  // terrain-following may be instanced when the loaded level says so.
  virtual bool CanShareVertexBuffer(int level) const;
  bool IsLevelInstanceable(int level) const;
  // The box (box[0] lowest, box[1] highest corner, model space, not scaled) and radius of the
  // animated model for a visual state: the model's full box (the default), else its visual box,
  // and its bounding sphere at the state's effective scale. Terrain-following models (with a
  // landscape) stretch the box up and down by half of |min.x| + |min.z| and the radius by 1.3;
  // else a running destruction animation widens x and z by 0.7 of the height and the radius by
  // 1.5; else an animated model scales the box about its middle and the radius by 1.2. No
  // model: the zero box and 0.
  virtual float GetBoundingInfo(const ObjectVisualState& state, Vector3* box, bool fullBox = true) const;
  // The drawing sphere of the whole object: the box of the render visual state goes to `box`;
  // a radius larger than 0.35 x the box diagonal becomes that, centred on the box centre
  // (`centreOffset`), else the offset is zero.
  float GetBoundingSphere(Vector3& centreOffset, Vector3* box) const;
  // The value objects of different models are drawn in (descending) after the flagged ones.
  virtual float GetDrawSortValue() const { return 0.0f; }
  // 0: not drawn at all; the scene's IsHidden is its negation.
  virtual int IsDrawable() const { return HasShape() ? 1 : 0; }
  bool IsHidden() const { return IsDrawable() == 0; }
  // The bone matrices of a level for a visual state (at most `max`, one per entry of the
  // level's bone table); false when they cannot be computed. An object with a destruction
  // animation plays the one chosen for it at the destroy phase / 255, about the model's centre
  // offset (identity matrices while the phase is 0); without one it poses none.
  virtual bool GetBoneMatrices(const ObjectVisualState& state, int level, Matrix4P* out, int max, int& count) const;
  // The bone matrices of a level of another model on this object's skeleton (a proxy it poses,
  // a soldier's head): by default those of this object's own level of that index.
  virtual bool GetBoneMatricesOf(const ObjectVisualState& state, const LODShape& shape, int level, Matrix4P* out,
                                 int max, int& count) const {
    return GetBoneMatrices(state, level, out, max, count);
  }
  // --- one bone and the eyes (the pose of a single bone, where the object looks from)
  // Applies to `matrix` what the state does to one skeleton bone in a level (-1: no bone):
  // nothing for a plain object; entities apply their type's animations of the bone and of its
  // parents, a soldier then his moves and aiming.
  virtual void AnimateBoneMatrix(Matrix4P& matrix, const ObjectVisualState& state, int level, int bone) const {}
  // The world position others reckon the object's place by: its current position.
  virtual Vector3 GetReferencePosition() const { return Position(); }
  // Where the object's eyes are, in world space: the model's aiming centre in the drawn state
  // (the drawn state's position without a model).
  virtual Vector3 EyePosition() const {
    const ObjectVisualState& state = RenderVisualState();
    return shape_ ? state.Transform().TransformPoint(shape_->AimingCenter()) : state.Position();
  }
  // The world direction the object looks along: its drawn body's direction.
  virtual Vector3 GetViewDirection() const { return RenderVisualState().Orientation().Direction(); }
  // An extra point the engine draws with the object (a laser dot); null for none.
  virtual const Vector3* GetExtraDrawPoint() const { return nullptr; }
  // The object's own section table (texture, material, flags per section of the drawn level)
  // and its colour pair per section, for objects that recolour their model per instance; null
  // for none (the level's sections, no colours).
  virtual const AutoArray<ShapeSection>* GetInstanceSections(int level) const { return nullptr; }
  virtual const Color (*GetInstanceSectionColors(int level) const)[2] { return nullptr; }
  // Material factors and parameters of the draw (neutral: factors 1, parameters 0).
  virtual float GetMaterialFactor(int index) const { return 1.0f; }
  virtual float GetMaterialParam(int index) const { return 0.0f; }
  void GatherMaterialParameters(MaterialParameters& out) const;
  virtual Color GetHitMarkColor() const { return Color(0.006f, 0.005f, 0.0025f, 1.0f); }
  // A hit mark of `radius` at `position` (kept while the engine draws marks, the oldest dropped
  // beyond its limit per object).
  void AddHitMark(const Vector3& position, float radius);
  // The special flags a level is drawn with (its own, unchanged here).
  virtual uint32_t AdjustSpecialFlags(uint32_t flags) const { return flags; }
  // Draws a level flat on the screen, fitted to the overlay area (faces of up to 4 vertices;
  // larger ones are reported and skipped).
  void DrawLevel2D(int level);
  // Draws a level as one camera-facing sprite at the object's position, sized by its render
  // scale, lit by the scene's lights and fogged (particles and cloudlets), showing the frame of
  // its sequence at its phase, turned by its sprite angle.
  void DrawLevelAsSprite(int context, int level);
  // The sprite queries: the frame sequence of the sprite's texture (a grid of ntieth x ntieth
  // cells, frameCount of them read row by row from row `index`; false for none: the whole
  // texture), the animation phase 0..1 and the angle the sprite is turned by.
  virtual bool GetFrameSequence(int& ntieth, int& index, int& frameCount, bool& loop) const { return false; }
  virtual float GetAnimationPhase() const { return 0.0f; }
  virtual float GetSpriteAngle() const { return 0.0f; }
  // Animate or undo a level with no engine skinning, the object as parent, no distance limit.
  void AnimateLevel(AnimationContext& context, int level);
  void DeanimateLevel(int level);
  // The same for the geometry level, when the model has one (collision tests).
  void AnimateGeometry(AnimationContext& context);
  void DeanimateGeometry();
  // Requests the level's textures for a squared distance, corrected by the level's radius.
  void PreloadLevelTextures(int level, float distance2, bool flag) const;
  int CountHitMarksToDraw(float distance2, const DrawParameters& dp) const;
  // Whether the object has hit marks to draw at that squared distance (it has some and is
  // nearer than 40 m); such objects are drawn alone, never in an instanced run.
  bool HasHitMarksToDraw(float distance2) const;
  // Non-zero when the object draws itself in a way of its own under thermal imaging (it is then
  // drawn alone, never in an instanced run); none by default.
  virtual int ThermalOverride() const { return 0; }
  // The heat values thermal imaging draws the object with: its model's (0 without a model).
  virtual float GetHtMin() const { return shape_ ? shape_->GetConfigValues().htMin : 0.0f; }
  virtual float GetHtMax() const { return shape_ ? shape_->GetConfigValues().htMax : 0.0f; }
  virtual float GetAfMax() const { return shape_ ? shape_->GetConfigValues().afMax : 0.0f; }
  virtual float GetMfMax() const { return shape_ ? shape_->GetConfigValues().mfMax : 0.0f; }
  virtual float GetMFact() const { return shape_ ? shape_->GetConfigValues().mFact : 0.0f; }
  virtual float GetTBody() const { return shape_ ? shape_->GetConfigValues().tBody : 0.0f; }
  // The animated model-space position of point `index` of a level of an object shown as part
  // of another (a weapon in a soldier's hands), as that other object animates it; false when
  // no other object animates this one.
  virtual bool GetAnimatedPoint(int level, int index, Vector3& point) const { return false; }
  // The same question asked of the object that animates a part: `data` is what it gave the
  // part when it set the part's state. False when it does not animate such a part.
  virtual bool AnimatePartPoint(const void* data, int level, int index, Vector3& point) const { return false; }
  // ---- Answers a person gives in his own way (neutral for other objects)
  // Random mouth movement while speaking without a lip file; nothing for objects without a face.
  virtual void SetLipSyncActive(bool on) {}
  // The view effects of the object the camera is on, prepared before the frame is drawn.
  virtual void PrepareViewEffects() {}
  // Turns the first-person cursor direction (model space in, world space out) by the object's
  // own aim; the base leaves it as it is.
  virtual void AdjustCursorDirection(Vector3& direction) const {}
  // The unit size the object counts as; 1.
  virtual float GetUnitFactor() const { return 1.0f; }
  // A spoken sound starts (its data and volume) / is prepared by name (true when ready) / how
  // strongly the object speaks now (0 silent).
  virtual void StartSpeech(const char* sound, float volume) {}
  virtual bool PrepareSpeech(const char* sound) { return true; }
  virtual float IsSpeaking() const { return 0.0f; }
  // Whether the world steps the object this frame: not while it is hidden.
  virtual bool MustSimulate() const { return !IsHidden(); }
  // Whether the transform can be used (the soldier checks his columns).
  virtual bool IsTransformValid() const { return true; }
  // The field of view the object's own optics give; 1 for none.
  virtual float GetFieldOfView() const { return 1.0f; }
  // Bone matrices shared with the drawing jobs (drawing/object_drawing.cpp): stored in the draw
  // record of `owner` (the object's own, or its parent's for a proxy), posed by the skeleton of
  // `skeleton` (the whole object the proxy belongs to; null: this object).
  void StoreBoneMatrices(int level, Object* owner, const Object* skeleton = nullptr);
  bool BoneMatricesNeedUpdate(int level, Object* owner);
  void SetBoneMatricesForDraw(int context, bool needsSkinning, LODShape* shape, int level,
                              const ProxyDrawContext* proxy);
  // The draw record the scene keeps for the object while it is listed (null until then).
  class DrawRecord* GetDrawRecord() const { return drawRecord_; }
  void SetDrawRecord(class DrawRecord* record) { drawRecord_ = record; }
  // The damage and hit marks, null while the object has none.
  const DamageRecord* GetDamageRecord() const { return damage_; }

  // The byte size of the implementing class.
  virtual int GetClassSize() const { return static_cast<int>(sizeof(Object)); }

private:
  DamageRecord* EnsureDamageRecord();
  void DeleteDamageRecord();

  Ref<ObjectVisualState> visualState_;
  Ref<LODShape> shape_;
  int32_t objectNumber_ = -1;
  ObjectId id_;

protected:
  uint8_t kind_ = KindTemporary;
  uint8_t destructionKind_ = DestructNo;
  uint8_t destroyPhase_ = 0;
  uint8_t flags_ = kFlagCanSmoke | kFlagStatic;
  // Set by the entity's constructor: whether the object is an `Entity` (`IsEntity`).
  bool isEntity_ = false;
  // See KindBits; set and cleared by the classes that have a kind bit.
  uint8_t kindBits_ = 0;
  // Owned; null while the object is undamaged.
  DamageRecord* damage_ = nullptr;
  Ref<RememberSplit> shadowCacheSlot_;
  // The scene's, not owned.
  class DrawRecord* drawRecord_ = nullptr;
};

// The soft link by which the world and the links to the player and the camera hold objects.
using OLinkObject = SoftLink<Object>;

// The landscape object named by an object id read under "oid" from the archive, or as a 32-bit
// value from the message; null when the read fails or no such object is loaded.
Object* LoadObjectRefById(ParamArchive& ar);
// Sending writes the object's id into the field (0 without an object) and answers the object.
Object* TransferObjectRefById(MessageTransferContext& context, int32_t& field, Object* object);
// The object known to the world whose id the archive class holds under "oid"; null when the
// read fails, for id 0 and when no such object exists.
Object* LoadObjectLinkByOid(ParamArchive& ar);
// Writes the link's object id under "oid" (0 without an object), or reads it back into the link
// (an absent key reads as 0, no object).
LSError SerializeOid(ParamArchive& ar, OLinkObject& link);
