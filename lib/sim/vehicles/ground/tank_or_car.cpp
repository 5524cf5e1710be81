// The least-form steps of the ground and sea vehicles: the ground-contact query of each kind.

#include <algorithm>
#include <cmath>

#include "config/main/sound_pars.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/explosion.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "entity/placement/object_contacts.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/named_selection.hpp"
#include "model/shape.hpp"
#include "render_base/texture.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/command/ai_locker.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/path.hpp"
#include "sim/ai/targets/lock_cache.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/steering/path_following.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/vehicles/predict_visual_state.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_queries.hpp"

void TankOrCar::Simulate(float deltaT, int precision) {
  // A wreck's smoke or destruction effects explode shortly after it died; the time is only ever
  // brought forward, so handing it each step keeps the first.
  if (IsDead()) {
    MarkDestroyed();
    if (Entity* effects = GetDestructionEffects()) {
      if (IExplosion* explosion = effects->GetExplosionInterface()) {
        explosion->ExplodeAt(now + GRandGen.Gauss(0.2f, 0.5f, 1.5f));
      }
    }
  }
  Transport::Simulate(deltaT, precision);
  UpdateFlag(deltaT, precision);
}

void TankOrCar::ForceReplan() {
  AIBrain* unit = DriverBrain();
  if (!unit) return;
  const int state = unit->GetPlanningState();
  if (state == AIBrain::kPlanStopping || state == AIBrain::kPlanStopped) return;
  const Path& path = unit->GetPath();
  if (path.Size() < 2 || now - path.GetSearchTime() < 5.0f) return;
  unit->ForceReplan();
}

void TankOrCar::AnimateTrackOffsets(AnimationBuffer& buffer, int level, float rightTravel, float leftTravel) const {
  const LODShape* shape = GetShape();
  const TankOrCarType* type = DynCast<const TankOrCarType>(GetEntityType());
  if (!shape || !type || level < 0 || level >= shape->NLevels() || !shape->GetLevelLocked(level)) return;
  const float speed = type->tracksSpeed;
  if (speed >= -0.00001f && speed <= 0.00001f) return;
  AnimationBuffer::SetSelectionPhase(type->rightTrackOffset, buffer, *shape, 0.0f,
                                     std::fmod(-speed * rightTravel, 1.0f), level);
  AnimationBuffer::SetSelectionPhase(type->leftTrackOffset, buffer, *shape, 0.0f,
                                     std::fmod(-speed * leftTravel, 1.0f), level);
}

void TankOrCarType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  TransportType::Load(cls, shapeName);
  if (cls.IsNull() || !cls->IsClass()) return;
  using namespace armed_config;
  canFloat = ReqBool(cls, "canFloat");
  if (const ParamEntryPtr curve = cls->FindEntry("inputTurnCurve")) (void)inputTurnCurve.Load(*curve);
  leftDustEffect = ReqString(cls, "leftDustEffect");
  rightDustEffect = ReqString(cls, "rightDustEffect");
  leftWaterEffect = ReqString(cls, "leftWaterEffect");
  rightWaterEffect = ReqString(cls, "rightWaterEffect");
  // Required (a missing key is reported), but a class without it keeps scrolling at 1.
  if (const ParamEntryPtr e = cls >> "tracksSpeed"; !e->IsError()) tracksSpeed = e->GetFloat();
}

float TankOrCarType::LookAheadMassFactor(float mass) {
  if (!(mass >= 2000.0f)) return 1.0f;
  if (mass > 10000.0f) return 3.0f;
  return 1.0f + (mass - 2000.0f) * 0.00025f;
}

float TankOrCarType::LookAheadFactor() const {
  const LODShape* shape = GetShape();
  return LookAheadMassFactor(shape ? shape->GetMass() : 0.0f);
}

namespace {

// The names of an optional array of memory points (none for a missing or non-array key).
void ReadMemoryPoints(const ParamEntryPtr& cls, const char* key, const LODShape* shape, AutoArray<Vector3>& points,
                      const Vector3& fallback) {
  points.Resize(0);
  if (shape && cls.NotNull() && cls->IsClass()) {
    if (const ParamEntryPtr list = cls->FindEntry(key); list && list->IsArray()) {
      for (int i = 0; i < list->GetSize(); i++) points.Add(shape->MemoryPoint((*list)[i].GetValue().CStr()));
    }
  }
  if (points.Size() == 0) points.Add(fallback);
}

bool HasMemoryPoint(const LODShape& shape, const char* name) {
  const Shape* memory = shape.MemoryLevel();
  if (!memory || !name || !*name) return false;
  const int i = memory->FindNamedSel(name);
  return i >= 0 && memory->NamedSel(i).Points().Size() > 0;
}

}  // namespace

void TankOrCarType::InitShape() {
  TransportType::InitShape();
  const ParamEntryPtr& cls = GetParamClass();
  const auto name = [&cls](const char* key) -> RStringCT {
    if (cls.IsNull() || !cls->IsClass()) return RStringCT();
    const ParamEntryPtr e = cls->FindEntry(key);
    return e ? e->GetValue() : RStringCT();
  };
  rightTrackOffset.Init(name("selectionRightOffset").CStr());
  leftTrackOffset.Init(name("selectionLeftOffset").CStr());
  const LODShape* shape = GetShape();
  brakeLights.Init(const_cast<LODShape*>(shape), name("selectionBrakeLights").CStr());
  if (shape) {
    const Vector3 a = shape->MemoryPoint(name("memoryPointMissile").CStr());
    const Vector3 b = shape->MemoryPoint(name("memoryPointMissileDir").CStr());
    missilePos = (a + b) * 0.5f;
    const Vector3 d = a - b;
    missileDir = d.SquareSize() > 0.0f ? d * (1.0f / d.Size()) : Vector3(0, 0, 1);
    leftWaterEffectPos = shape->MemoryPoint(name("memoryPointsLeftWaterEffect").CStr());
    rightWaterEffectPos = shape->MemoryPoint(name("memoryPointsRightWaterEffect").CStr());
  }
  // The gear-change sound; none for a class without one.
  gearSound = SoundPars();
  if (cls.NotNull() && cls->IsClass()) {
    if (const ParamEntryPtr e = cls->FindEntry("soundGear"); e.NotNull() && e->IsArray()) ReadSoundPars(*e, gearSound);
  }
  ReadMemoryPoints(cls, "memoryPointCM", shape, cmPoints, Vector3(0, 0, 0));
  ReadMemoryPoints(cls, "memoryPointCMDir", shape, cmDirPoints, Vector3(1, 0, 0));
  exhausts.Resize(0);
  const ParamEntryPtr list = cls.NotNull() && cls->IsClass() ? cls->FindEntry("Exhausts") : ParamEntryPtr();
  if (shape && list && list->IsClass()) {
    for (int i = 0; i < list->GetEntryCount(); i++) {
      const ParamEntryPtr e = list->GetEntry(i);
      if (e.IsNull() || !e->IsClass()) continue;
      const ParamEntryPtr pos = e->FindEntry("position");
      const ParamEntryPtr dir = e->FindEntry("direction");
      const ParamEntryPtr effect = e->FindEntry("effect");
      if (!pos || !dir || !effect) continue;
      if (!HasMemoryPoint(*shape, pos->GetValue().CStr())) continue;
      const Vector3 from = shape->MemoryPoint(pos->GetValue().CStr());
      const Vector3 to = shape->MemoryPoint(dir->GetValue().CStr());
      const Vector3 d = to - from;
      exhausts.Add(Exhaust{to, d.SquareSize() > 0.0f ? d * (1.0f / d.Size()) : Vector3(0, 0, 0), effect->GetValue()});
    }
  }
  engineHitPoint = FindHitPoint("HitEngine");
}

void TankOrCarType::InitShapeLevel(int level) {
  TransportType::InitShapeLevel(level);
  if (const LODShape* shape = GetShape()) {
    rightTrackOffset.InitLevel(*shape, level);
    leftTrackOffset.InitLevel(*shape, level);
    brakeLights.InitLevel(const_cast<LODShape*>(shape), level);
    // The driver's and gunner's views (1100, 1200) are seen close up: their textures load large.
    if (level >= 0 && level < shape->NLevels() &&
        (shape->LevelHasResolution(level, 1100.0f) || shape->LevelHasResolution(level, 1200.0f))) {
      if (Shape* interior = shape->GetLevelLocked(level)) interior->RaiseTextureUsage(TextureUsageInterior);
    }
  }
}

void TankOrCarType::DeinitShapeLevel(int level) {
  brakeLights.DeinitLevel(level);
  rightTrackOffset.DeinitLevel(level);
  leftTrackOffset.DeinitLevel(level);
  TransportType::DeinitShapeLevel(level);
}

bool TankOrCar::UpdateBrakeLights(Time now, bool engineOn) {
  if (pilotBrake && engineOn) lastBrakeTime = now;
  return lastBrakeTime > now - 0.4f;
}

void TankOrCar::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  LODShape* shape = GetShape();
  const auto* type = DynCast<const TankOrCarType>(GetEntityType());
  if (shape && type && level >= 0 && level < shape->NLevels()) {
    // Lit while braking with the engine on, and 0.4 s after.
    if (UpdateBrakeLights(now, IsEngineOn())) {
      type->brakeLights.ShowFaces(context, shape, level);
    } else {
      type->brakeLights.HideFaces(context, shape, level);
    }
    // The tracks scroll with the wheels of the state drawn.
    const auto* drawn = DynCast<TankOrCarVisualState>(context.GetVisualState());
    if (!drawn) drawn = DynCast<TankOrCarVisualState>(&CurrentState());
    if (drawn) AnimateTrackOffsets(trackOffsets_, level, drawn->wheelPhaseRight, drawn->wheelPhaseLeft);
  }
  Transport::Animate(context, level, engineSkinned, parent, distance2);
}

bool TankOrCar::NearCameraForMarks() const {
  if (!TheLandscape) return true;
  return (Position() - TheLandscape->GetWorldLink().CameraPosition()).SquareSize() < 300.0f * 300.0f;
}

float TankOrCar::NamedHitDamage(const char* name) const {
  const EntityType* type = GetEntityType();
  const int index = type ? type->FindHitPointIndex(name) : -1;
  return index >= 0 ? GetHitPointDamage(index) : 0.0f;
}

int TankOrCar::DamageTextureStage() const {
  const float d = std::max({NamedHitDamage("HitBody"), GetTotalDamageClamped(), NamedHitDamage("HitLGlass"),
                            NamedHitDamage("HitRGlass")});
  return d >= 0.6f ? 2 : d >= 0.3f ? 1 : 0;
}

void TankOrCar::ApplyDamageTextures(AnimationContext& context, int level, const WoundTextureSelections& half,
                                    const WoundTextureSelections& full, float distance2) const {
  const LODShape* shape = GetShape();
  if (!shape || level < 0 || level >= shape->NLevels()) return;
  const int stage = DamageTextureStage();
  const WoundTextureSelections* set = stage == 2 ? &full : stage == 1 ? &half : nullptr;
  if (set && level < set->NLevels()) set->Apply(context, shape, level, stage, std::sqrt(distance2));
}

void TankOrCar::NextCountermeasure(Vector3& position, Vector3& direction) {
  const auto* type = DynCast<const TankOrCarType>(GetEntityType());
  const int n = type ? type->cmPoints.Size() : 0;
  if (n == 0) {
    position = Vector3(0, 0, 0);
    direction = Vector3(1, 0, 0);
    return;
  }
  cmIndex = (cmIndex + 1) % n;
  if (cmIndex < 0) cmIndex = 0;
  position = type->cmPoints[cmIndex];
  // A shorter direction list uses its last point for the points beyond it.
  const int nd = type->cmDirPoints.Size();
  const Vector3 target = nd > 0 ? type->cmDirPoints[std::min(cmIndex, nd - 1)] : position + Vector3(1, 0, 0);
  const Vector3 d = target - position;
  direction = d.SquareSize() > 0.0f ? d * (1.0f / d.Size()) : Vector3(1, 0, 0);
}

void TankOrCar::QueryGroundContacts(float deltaT, float tolerance, float softness, bool upright) {
  if (!(deltaT > 0.0f) || IsAttached()) return;
  QueryGroundContactsAt(*PredictVisualState(*this, deltaT), tolerance, softness, upright);
}

void TankOrCar::QueryGroundContactsAt(const EntityVisualState& state, float tolerance, float softness, bool upright) {
  groundContacts_.Resize(0);
  groundContactLevelPoints_ = GLandscapeSurface().GroundContact(
      groundContacts_, this, state, tolerance, softness,
      upright ? LandscapeSurface::kHintLandContact : LandscapeSurface::kHintGeometry, false);
  bool land = false;
  bool water = false;
  for (const GroundContactPoint& c : groundContacts_) (c.water ? water : land) = true;
  SetLandContact(land ? 1 : 0);
  SetWaterContact(water ? 1 : 0);
  UpdateSurfaceStatistics(groundContacts_);
}

void TankOrCar::FindContacts(CollisionBuffer& buffer, Object& other, const ObjectVisualState& vehicleState,
                             const ObjectVisualState& otherState, int depth) {
  FindObjectContacts(buffer, *this, other, vehicleState, otherState, depth);
}

namespace {

// A path older than this (s) is left to the path-age check; a stuck driver's plan is made again
// once it is older than the other.
constexpr float kStuckPathAge = 5.0f;
constexpr float kStuckReplanAge = 2.0f;

// The horizontal unit heading of an object.
Vector3 FlatHeading(const Object& object) {
  Vector3 d = object.Transform().Orientation().Direction();
  d.y = 0.0f;
  const float len = d.SizeXZ();
  return len > 0.0f ? d * (1.0f / len) : Vector3(0.0f, 0.0f, 1.0f);
}

// The driver's sideways place off the point of his path at his position (metres, positive to
// the vehicle's right), 0 without a path: the offset his own pilot has, which the avoidance
// keeps or widens.
float PathSideOffset(const AIBrain& driver, const Vector3& position, const Vector3& heading) {
  const Path& path = driver.GetPath();
  if (path.Size() < 2) return 0.0f;
  const Vector3 rel = position - path.PosAtCost(PathParameterAt(path, position));
  return rel.x * heading.z - rel.z * heading.x;
}

// A driver whom the vehicles in the way brought to a stand, or whose vehicle is stuck: a brain
// with a fresh path (planned within the last 5 s) or one still planning settles its path by its
// own rules. A stopping brain stops, one at his path's end is done with it; one held on his way
// for longer than the stuck time plans his way again once his plan is 2 s old (a path that has
// aged past 5 s is the path-age check's). His brain is BUSY the whole time he drives the path it
// found (AIUnit::PlanStep), so BUSY is no reason to leave him alone, just as the avoidance itself
// does not leave him alone.
void HandleAvoidStuck(AIBrain& driver, bool markedStuck) {
  const int state = driver.GetPlanningState();
  const Path& path = driver.GetPath();
  const float age = now.DiffClamped(path.GetSearchTime());
  const bool fresh = path.Size() >= 2 && !(age > kStuckPathAge);
  if (!fresh && state != AIBrain::kPlanPlanning) return;
  driver.OnVehicleStopped();
  if (markedStuck && driver.GetPlanningState() == AIBrain::kPlanBusy && age > kStuckReplanAge) driver.Replan();
}

}  // namespace

bool TankOrCar::AvoidCollision(float deltaT, float& speedWanted) {
  (void)deltaT;
  AIBrain* driver = DriverBrain();
  if (!driver) return false;
  avoidance_.offset = 0.0f;
  // A driver moving along his plan avoids too. His brain is BUSY all the while it drives the
  // path it found (AIUnit::PlanStep), so leaving BUSY drivers alone would leave every driver on
  // his way alone; and that path is planned over landscape fields, which know nothing of the
  // vehicles on it.
  if (!avoidance_.lastMovedSet || std::fabs(speedWanted) < 0.05f || Speed().SquareSize() >= 0.01f) {
    avoidance_.lastMoved = now;
    avoidance_.lastMovedSet = true;
  }
  if (std::fabs(speedWanted) < 0.05f) return false;
  const auto* type = GetAIType();
  AvoidSelf self;
  self.position = Position();
  self.direction = FlatHeading(*this);
  self.velocity = Speed();
  self.forwardSpeed = CurrentState().ModelSpeed().z;
  self.maxSpeed = type ? type->maxSpeed : 0.0f;
  self.radius = GetRadius();
  // The length of the type's shape (nothing in the program tows, so never the towing x 3).
  const LODShape* shape = GetShape();
  self.length = shape ? (shape->Max().z - shape->Min().z) * Scale() : 2.0f * self.radius;
  self.mass = GetMass();
  self.onRoad = GetDriverRoadState() > 0;
  // A column follower's own offset is his place off the held line to his column target; off
  // his path on the way round a lock, his offset is the way's, not one to keep (the way round
  // wins over the column line too).
  self.pilotOffset = !DriveState().detour.empty() ? 0.0f
                     : columnLine_.set            ? ColumnLineOffset()
                                                  : PathSideOffset(*driver, self.position, self.direction);
  {
    const LandscapeSurface& surface = GLandscapeSurface();
    self.onDeck = surface.RoadSurfaceY(self.position, nullptr, nullptr) >
                  surface.SurfaceY(self.position.x, self.position.z, nullptr, nullptr) + 0.01f;
  }
  const AIBrain* commander = EffectiveCommanderBrain();
  const auto* ownUnit = commander ? commander->AsUnit() : nullptr;
  const AIGroup* ownGroup = commander ? commander->GetGroup() : nullptr;
  const AICenter* ownCenter = ownGroup ? ownGroup->GetCenter() : nullptr;
  // The landscape's search, wide enough for every vehicle the rules may meet; the rules then
  // take the closest approach of the planned motion.
  // While he brakes for a lock on his path, is held by it or drives round it, the vehicle
  // standing in the locked place is passed on his way round's side: the way he drives, or
  // before it the one he would take from the path, so that he does not stand aside on the
  // other side and cross its front to take it.
  const DriveMemory& drive = DriveState();
  const LockCache* locks = TheLandscape ? dynamic_cast<const LockCache*>(TheLandscape->GetLockCache()) : nullptr;
  bool lockAhead = locks && !drive.detour.empty();
  std::vector<Vector3> way = drive.detour;
  if (locks && way.empty() && driver->GetPath().Size() >= 2) {
    const DriveFrame frame = MakeDriveFrame();
    const Path& path = driver->GetPath();
    const float t = PathParameterAt(path, frame.position);
    lockAhead = drive.lockHeld ||
                LockStopRoom(path, t, frame.locks, frame.radius, std::fabs(frame.forwardSpeed)) < std::numeric_limits<float>::max();
    if (lockAhead) way = PlanLockDetour(path, t, frame.locks, frame.radius);
  }
  std::vector<AvoidOther> others;
  if (TheLandscape) {
    const float v = std::fabs(self.forwardSpeed);
    const float horizon = AvoidHorizon(v);
    const float reach = std::max(std::fabs(speedWanted) * horizon, AvoidLookAhead(self, v)) + self.radius + 20.0f;
    AutoArray<PredictedCollision> near;
    TheLandscape->PredictVehicleCollisions(near, *this, horizon, 4.0f * reach, reach);
    for (int i = 0; i < near.Size(); i++) {
      const auto* other = dynamic_cast<const EntityAI*>(near[i].object);
      if (!other || other == this) continue;
      AvoidOther o;
      o.position = other->Position();
      o.direction = FlatHeading(*other);
      o.velocity = other->Speed();
      o.radius = other->GetRadius();
      // The landscape's search above takes the closest approach; the room is the other's own,
      // against its present distance.
      o.room = other->AvoidanceSize();
      if (const LODShape* theirShape = other->GetShape()) o.bottom = theirShape->Min().y * other->Scale();
      o.destroyed = other->IsDestroyed();
      o.dead = other->IsDead();
      const AIBrain* theirs = other->CommanderUnit();
      o.hasCommander = theirs != nullptr;
      o.commanderInVehicle = theirs && !theirs->IsFreeSoldier();
      // A heavy vehicle does not give way to its enemies' vehicles.
      const AIGroup* theirGroup = theirs ? theirs->GetGroup() : nullptr;
      const AICenter* theirCenter = theirGroup ? theirGroup->GetCenter() : nullptr;
      o.relationSkips = ownCenter && theirCenter && ownCenter->IsEnemy(theirCenter->GetSide());
      const auto* theirUnit = theirs ? theirs->AsUnit() : nullptr;
      o.sameSubgroup = ownUnit && theirUnit && ownUnit->GetSubgroup() && ownUnit->GetSubgroup() == theirUnit->GetSubgroup();
      o.kindTest = DynCast<const TankOrCar>(other) != nullptr;
      const auto* armed = dynamic_cast<const EntityAIFull*>(other);
      o.onRoad = armed && armed->GetDriverRoadState() > 0;
      o.id = other;
      if (lockAhead && IsPointLockedAgainst(*locks, GetLocker(), o.position, false)) {
        o.holdsOurLock = true;
        o.hasWay = !way.empty();
        // The side of it his way's nearest point lies on.
        float nearest = std::numeric_limits<float>::max();
        for (const Vector3& point : way) {
          const float d2 = (point - o.position).SquareSizeXZ();
          if (d2 >= nearest) continue;
          nearest = d2;
          const Vector3 rel = point - o.position;
          o.wayRight = rel.x * self.direction.z - rel.z * self.direction.x > 0.0f;
        }
      }
      others.push_back(o);
    }
  }
  const bool stopped = AvoidCollisionStep(self, others, speedWanted, avoidance_, now).stuck;
  // Marked as stuck: he wants to go, but has stood for more than 2 s (his vehicle's own last
  // movement: the trail takes a point only every few metres, which a creeping vehicle takes
  // longer than that to cover).
  const bool markedStuck = IsStuck(Speed().SquareSize(), self.maxSpeed, now.DiffClamped(avoidance_.lastMoved));
  if (stopped || markedStuck) HandleAvoidStuck(*driver, markedStuck);
  return stopped || markedStuck;
}

float TankOrCar::AvoidanceHeading() const {
  if (avoidance_.offset == 0.0f) return 0.0f;
  const float ahead = std::max(1.5f * std::fabs(CurrentState().ModelSpeed().z), 5.0f);
  return std::atan2(avoidance_.offset, ahead);
}

float TankOrCar::AvoidancePathHeading() const {
  if (avoidance_.offset == 0.0f) return 0.0f;
  const AIBrain* driver = DriverBrain();
  // On his way round a lock he steers along that way, not his path's look-ahead point.
  if (!driver || driver->GetPath().Size() < 2 || !DriveState().detour.empty()) return AvoidanceHeading();
  // The point the path steering heads for (FollowPath's look-ahead point), moved aside; one
  // not ahead of the vehicle moves the point straight ahead instead.
  const Path& path = driver->GetPath();
  const DriveFrame frame = MakeDriveFrame();
  const Vector3 ahead = ToModel(frame, path.PosAtCost(PathParameterAt(path, frame.position) + frame.steerAhead));
  if (!(ahead.z > 0.0f)) return AvoidanceHeading();
  return std::atan2(ahead.x + avoidance_.offset, ahead.z) - std::atan2(ahead.x, ahead.z);
}

void TankOrCar::UpdateColumnAvoidLine(const SteeringOutput& steer) {
  // On his way round a lock a column follower steers along that way, not a held line.
  if (!steer.hasSteerPoint || !DriveState().detour.empty()) {
    columnLine_.set = false;
    return;
  }
  const Vector3 at = Position();
  if (columnLine_.set && avoidance_.offset != 0.0f) {
    const Vector3 rel = at - columnLine_.from;
    const float along = rel.x * columnLine_.direction.x + rel.z * columnLine_.direction.z;
    if (along < columnLine_.length) return;
  }
  Vector3 d = steer.steerPoint - at;
  d.y = 0.0f;
  const float length = d.SizeXZ();
  if (!(length > 0.5f)) {
    columnLine_.set = false;
    return;
  }
  columnLine_.set = true;
  columnLine_.from = at;
  columnLine_.direction = d * (1.0f / length);
  columnLine_.length = length;
}

float TankOrCar::ColumnLineOffset() const {
  const Vector3 rel = Position() - columnLine_.from;
  return rel.x * columnLine_.direction.z - rel.z * columnLine_.direction.x;
}

CarSteering TankOrCar::AISteering(float deltaT) {
  // The commander's orders steer the driver while they stand; the vehicles in the way still
  // slow him.
  if (CarSteering ordered; CommandSteering(ordered.speed, ordered.heading)) {
    columnLine_.set = false;
    AvoidCollision(deltaT, ordered.speed);
    return ordered;
  }
  // Cars, tanks and motorcycles renew an aged plan; a ship keeps the one it has.
  if (!dynamic_cast<const Ship*>(this)) CheckPathAge();
  SteeringOutput steer;
  const SteerResult result = SteerUnit(steer);
  // A column follower drives its own path to the trail under the column's speed; any other
  // driver without a path of its own drives in formation.
  if (const AIBrain* unit = DriverBrain(); unit && (unit->GetPath().Size() < 2 || DrivesInColumn())) {
    SetFormationHeadingFlags(steer);
    FormationPilot(steer);
  }
  UpdateColumnAvoidLine(steer);
  AvoidCollision(deltaT, steer.speedWanted);
  if (result.engineOff || steer.engineOff) EngineOff();
  CarSteering wish;
  wish.speed = steer.speedWanted;
  if (columnLine_.set && avoidance_.offset != 0.0f && DriveState().detour.empty()) {
    // A column follower passing a vehicle steers along its held line, the point ahead on it
    // (as far as its path steering looks ahead, at least 5 m) moved aside by the offset.
    const DriveFrame frame = MakeDriveFrame();
    const Vector3& d = columnLine_.direction;
    const Vector3 rel = frame.position - columnLine_.from;
    const float along = rel.x * d.x + rel.z * d.z;
    const float ahead = std::max(frame.steerAhead * std::fabs(frame.forwardSpeed), 5.0f);
    const Vector3 right(d.z, 0.0f, -d.x);
    const Vector3 point = columnLine_.from + d * (along + ahead) + right * avoidance_.offset;
    wish.heading = HeadingTo(frame, point);
    wish.pathTurn = 0.0f;
    return wish;
  }
  wish.heading = steer.headingChange + AvoidancePathHeading();
  wish.pathTurn = steer.headingChangeFinal - steer.headingChange;
  return wish;
}
