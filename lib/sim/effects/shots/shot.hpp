#pragma once

// The shot entities: every projectile of an ammunition type (sim/armed/types/ammo_type.hpp). Shot holds
// what all shots share (the shooter, the life time, the drawing filter, the saved keys);
// ShotShell flies ballistically and collides with the terrain, the sea and the objects along
// its step (ricochets, slides, penetrations, fuses), and hands its hits to the world's
// explosion damage; ShotBullet adds the per-frame trail its tracer is drawn along and the
// suppression of the units near its first 150 m.
//
// Main thread only.

#include <cfloat>

#include "config/main/sound_pars.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/color.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"
#include "sim/armed/types/ammo_type.hpp"

class AbstractWave;
struct CollisionInfo;
struct HitAmmo;
struct HitPartRecord;
class NetworkMessageCreateShot;

// Whether ammunition of `caliber` passes a surface of resistance `r` (drag and gravity act inside
// it and a missile flies on through it): 0 < r <= 1000 x caliber.
inline bool CanPenetrateResistance(float r, float caliber) { return r > 0.0f && r <= 1000.0f * caliber; }

class Shot : public Entity {
  SIM_CLASS_TOKEN(Shot, Entity)
  explicit Shot(AmmoType* type) : Shot(type, nullptr) {}
  Shot(AmmoType* type, LODShape* shape);
  // A flight sound still playing stops with the shot.
  ~Shot() override;
  int GetClassSize() const override { return static_cast<int>(sizeof(Shot)); }
  // Shots are too small to hide what lies behind them.
  bool BlocksView() const override { return false; }

  AmmoType* GetAmmoType() const { return ammo_; }
  // The shooter (vehicle or soldier); null once it is gone.
  Entity* GetParent() const { return parent_.GetLink(); }
  void SetParent(Entity* parent) { parent_ = parent; }
  // Remaining life (s); starts at the type's "timeToLive".
  virtual float GetTimeToLive() const { return timeToLive_; }
  void SetTimeToLive(float seconds) { timeToLive_ = seconds; }
  // The unit direction of flight (the velocity's; +z for a shot at rest).
  Vector3 Direction() const {
    if (Speed().SquareSize() <= 0.0f) return Vector3(0.0f, 0.0f, 1.0f);
    return Speed().Normalized();
  }
  // Whether the shot still flies (a dead shot has hit or expired).
  bool IsDead() const { return dead_; }
  void SetDead(bool dead) { dead_ = dead; }
  // Drawn only with a model and within 400 m of the scene camera.
  int IsDrawable() const override;
  // The keys "Parent" and "timeToLive" after the entity's.
  LSError Serialize(ParamArchive& ar) override;
  // The target this shot homes on launched `count` countermeasures; plain shots ignore it.
  virtual void OnCounterMeasure(Shot* counterMeasure, int count) {}
  // The flight sound ("soundFly"): opened, looping, once the listener is within its distance,
  // then kept with the shot's volume, frequency, position and speed.
  void Sound(bool isCameraObject, float deltaT) override;
  // Stops and lets go of the flight sound.
  void UnloadSounds() override;
  AbstractWave* FlightSound() const { return flyWave_.GetRef(); }

  // The creation message 74; no updates of any class.
  int GetNetworkMessageType(int messageClass) const override;
  // Periodic updates practically never pick a shot.
  float GetUpdateInterval() const override { return 100.0f; }
  // The creation items (shared object items, shooter, type, position, orientation, speed,
  // life); other classes go to the entity.
  int TransferMsg(MessageTransferContext& context) override;
  // The remote shot a received creation message announces, with its shooter `parent` (null
  // when unknown) and the machine that sent it (`sender`, its network id creator word, and
  // whether it is the session's server): the ammunition type is found (never made) in the
  // vehicle-type bank; null, with one report line, for an unknown or non-ammunition type, a kind
  // without a shot class here, or, from a machine other than the server, a shot without a known
  // shooter or one whose shooter that machine does not own. Not yet listed in the world.
  static Ref<Shot> CreateFromMessage(const NetworkMessageCreateShot& message, Entity* parent, int sender,
                                     bool senderIsServer);

protected:
  // Raises "HitPart" on the armed entity a direct hit met (when it has handlers): the record's
  // point, this shot's speed, `normal`, the component's selections and the ammunition's values.
  void RaiseDirectHitPart(const CollisionInfo& record, const Vector3& normal);

  float timeToLive_ = 10.0f;

private:
  AmmoType* ammo_;  // the entity's own type, held by the entity
  SoftLink<Entity> parent_;
  Ref<AbstractWave> flyWave_;
  bool dead_ = false;
};

// A ballistic shell (also grenades, flares, marker lights, countermeasures, smoke shells):
// unseen and silent while its start delay ("initTime") runs, then flying with drag and gravity
// until it hits, its timer fires or its life ends.
class ShotShell : public Shot {
  SIM_CLASS_TOKEN(ShotShell, Shot)
  ShotShell(AmmoType* type, LODShape* shape);
  int GetClassSize() const override { return static_cast<int>(sizeof(ShotShell)); }
  // Lets time pass for the shell's timers.
  virtual void AdvanceTimers(float seconds) { initDelay_ -= seconds; }
  bool IsSilent() const { return initDelay_ > 0.0f; }
  // Not while the initial time runs, else the shot's rule.
  int IsDrawable() const override { return initDelay_ > 0.0f ? 0 : Shot::IsDrawable(); }
  // Silent while the start delay runs.
  void Sound(bool isCameraObject, float deltaT) override {
    if (!IsSilent()) Shot::Sound(isCameraObject, deltaT);
  }

  // Whether the creator lets the shell damage and raise hit events (on by default).
  void SetHitsEnabled(bool on) { hitsEnabled_ = on; }
  bool HitsEnabled() const { return hitsEnabled_; }
  // No timer pending (or it ran out) and the arming distance flown.
  bool IsArmed() const { return (timeToExplosion_ == FLT_MAX || timeToExplosion_ <= 0.0f) && fuseDistanceLeft_ <= 0.0f; }
  // Hits enabled and simulated here.
  bool CanHit() const { return hitsEnabled_ && IsLocal(); }
  // The shell has hit, exploded or expired; it is deleted at the next frame start.
  bool IsFinished() const { return finished_; }
  float FuseDistanceLeft() const { return fuseDistanceLeft_; }
  float TimeToExplosion() const { return timeToExplosion_; }
  float InitDelay() const { return initDelay_; }
  // The drag coefficient of the velocity (negative); a burning flare sinks with a stronger one.
  float AirFriction() const { return airFriction_; }
  void SetAirFriction(float friction) { airFriction_ = friction; }

  void Simulate(float deltaT, int precision) override;
  // One flight step with collisions; fromContact after a contact in the same step,
  // noDeflection after a slide.
  void MoveAndCollide(float dt, bool fromContact, bool noDeflection);
  // The step without objects (countermeasures): terrain and sea only, no hit handling.
  void MoveAndCollideGround(float dt);
  // Moves to the point and integrates the speed (drag and gravity while 0 < resistance <=
  // 1000 x caliber).
  void Move(float dt, const Vector3& point, float resistance);
  // Ricochet or slide; true when it took over the rest of the step.
  bool Deflect(const CollisionInfo* record, const Vector3& normal, const Vector3& point, float dist, float left,
               float factor);
  // Passes through the record's material; true when it took over the rest of the step.
  bool Penetrate(const CollisionInfo& record, const Vector3& normal, const Vector3& point, float dist, float left);
  // Rests on the surface: 1 mm out along the normal, with a speed of 0.001 x the normal.
  void StopAtSurface(const Vector3& normal);
  // The hit at point with the surface normal and the velocity the shell keeps (zero: it
  // stops); true when the shell is done.
  virtual bool OnHit(const CollisionInfo* record, const Vector3& point, const Vector3& normal, const Vector3& out);
  // A point of the frame's trail (bullets); ricochet after a ricochet or penetration.
  virtual void AddTrailPoint(bool ricochet) {}
  // The mass that pushes what the shell hits.
  virtual float ShotMass() const { return GetMass(); }
  // The frame start: a finished shell is deleted.
  void BeginFrame() override;
  // A shot fired during a frame joins its list after that frame's start: it starts its frame
  // where it joins.
  void OnListAdded() override { BeginFrame(); }
  // The keys "airFriction", "initDelay", "fuseDistanceLeft" and "timeToExplosion".
  LSError Serialize(ParamArchive& ar) override;

protected:
  // The shell is done: deleted at the next frame start.
  void SetFinished() { finished_ = true; }

private:
  // The crater and effects of an explosive shell that flies on after a hit.
  void ImpactCrater(const CollisionInfo* record, const Vector3& point, float inSq, float outSq);

  float airFriction_;
  float initDelay_;
  float fuseDistanceLeft_;
  float timeToExplosion_;
  bool finished_ = false;
  bool hitsEnabled_ = true;
  // Contacts handled within the current step (ricochets and slides continue the step).
  int contactDepth_ = 0;
};

// What the drawing of a tracer reads of the view.
struct TracerView {
  bool thermalVision = false;
  bool nightVision = false;
  // The scene camera's field-of-view value.
  float fov = 1.0f;
  Vector3 camera;
  // The world has a camera object; its zoom factor.
  bool hasCameraObject = true;
  float zoom = 1.0f;
};

// The tracer as drawn this frame: the model level turned along `direction` and scaled by
// (width, width, length), drawn with the constant colour (1, 1, 1, alpha).
struct TracerShape {
  bool drawn = false;
  Vector3 direction;
  float length = 0.0f;
  float width = 0.0f;
  float alpha = 0.0f;
};

// A bullet (also spread shots): the shell's rule, and failing that a tracer once its start
// time has passed and until its end time. The tracer is decided at creation: the creator asked
// for one and the ammunition's "tracerStartTime" is not negative; its start time is that value
// times (1 + the creator's random factor).
class ShotBullet : public ShotShell {
  SIM_CLASS_TOKEN(ShotBullet, ShotShell)
  static constexpr int kTrailPoints = 5;
  // The path length registered with the suppression of the units near it (m).
  static constexpr float kSuppressLength = 150.0f;

  ShotBullet(AmmoType* type, LODShape* shape, bool tracerAsked, float randomFactor);
  // The tracer's start time jittered by up to 5 % (the shot world's generator).
  ShotBullet(AmmoType* type, LODShape* shape, bool tracerAsked);
  // Seconds until the tracer may show.
  float TracerStartLeft() const { return tracerStartLeft_; }
  int GetClassSize() const override { return static_cast<int>(sizeof(ShotBullet)); }
  void AdvanceTimers(float seconds) override {
    ShotShell::AdvanceTimers(seconds);
    tracerStartLeft_ -= seconds;
    if (tracerEndLeft_ > 0.0f) tracerEndLeft_ -= seconds;
  }
  bool HasTracer() const { return tracer_; }
  // The tracer shows: asked for, started, not ended (-1: never ends).
  bool TracerVisible() const {
    return tracer_ && tracerStartLeft_ <= 0.0f && (tracerEndLeft_ > 0.0f || tracerEndLeft_ == -1.0f);
  }
  int IsDrawable() const override {
    if (const int drawable = ShotShell::IsDrawable()) return drawable;
    return TracerVisible() ? 1 : 0;
  }
  float ShotMass() const override { return 0.01f; }

  void Simulate(float deltaT, int precision) override;
  void AddTrailPoint(bool ricochet) override;
  // The frame start resets the trail; the frame end adds its last point.
  void BeginFrame() override;
  void EndFrame() override { AddTrailPoint(false); }
  void SetTrailStart(const Vector3& p);
  void AddPoint(const Vector3& p);
  int TrailCount() const { return trailCount_; }
  const Vector3& TrailPoint(int i) const { return trail_[i]; }
  const Vector3& Origin() const { return origin_; }
  // The tracer of the frame's last trail segment (not drawn before the bullet has flown its
  // start distance, nor, for a night-vision-only tracer, in plain view).
  TracerShape Tracer(const TracerView& view) const;
  // The tracer's transform: the model turned along the shape's direction (the world's up axis,
  // or its forward axis for a vertical tracer, as the up hint), scaled by (width, width,
  // length), at `position`.
  static Matrix4P TracerTransform(const TracerShape& shape, const Vector3& position);
  // The view the scene draws: its camera and field of view, the engine's vision modes.
  static TracerView CurrentTracerView();
  // The model is drawn as the tracer alone, faded by its constant colour; a round without a
  // visible tracer draws nothing.
  void DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                 float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) override;
  Color GetConstantColor() const override { return tracerColor_; }
  // The tracer's shape and colour are decided where the pass runs.
  bool CanDrawInstanced(int level, float distance2, const DrawParameters& dp) const override { return false; }
  bool CanDrawOnWorker(int level) const override { return false; }
  // The model is not animated.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override {}
  void Deanimate(int level, bool engineSkinned) override {}
  float SuppressLeft() const { return suppressLeft_; }

private:
  bool tracer_;
  float tracerStartLeft_;
  float tracerEndLeft_;
  int trailCount_ = 0;
  Vector3 trail_[kTrailPoints];
  float suppressLeft_ = kSuppressLength;
  Vector3 suppressOrigin_;
  Vector3 origin_;
  // Opaque white but while the tracer is drawn.
  Color tracerColor_ = Color(1.0f, 1.0f, 1.0f, 1.0f);
};

// The hit component of an object in a "HitPart" record: its radius, the names of the named
// selections of the fire geometry that hold its first point, and its surface when the record
// has none. Nothing for a component the object's fire geometry lacks.
void FillHitPartComponent(HitPartRecord& hit, const Object& object, int component);

// The hit values of an ammunition type as the landscape's hit code reads them.
void FillHitAmmo(HitAmmo& out, const AmmoType& type);
