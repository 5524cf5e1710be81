// What the entities need of the world (entity/entity_services.hpp), and the classes the entity
// creation tables name: the world sits on every library that defines them, so it installs them
// all once, before the first type is loaded.

#include <algorithm>
#include <cmath>

#include "app/diagnostics/app_state.hpp"
#include "app/input/devices/input_devices.hpp"
#include "app/input/devices/joystick_devices.hpp"
#include "app/input/devices/xcontroller.hpp"
#include "app/input/input.hpp"
#include "audio/sound_scene.hpp"
#include "config/main/sound_pars.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_services.hpp"
#include "entity/proxy_types.hpp"
#include "ingame_ui/abstract_ui.hpp"
#include "net/network_manager.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/camera.hpp"
#include "render_base/light_reflector.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/sequential/script.hpp"
#include "script/values/game_value.hpp"
#include "script/vm/script_vm.hpp"
#include "script_commands/sound_commands.hpp"
#include "sim/ai/invisible_vehicle.hpp"
#include "sim/ai/paths/landscape_ai_caches.hpp"
#include "sim/ai/targets/suppress_cache.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/sensing/peripheral_cues.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/effects/sounds/sound_objects.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_preload.hpp"
#include "ui/framework/display.hpp"
#include "world/camera/camera_construct.hpp"
#include "world/camera/camera_shake.hpp"
#include "world/camera/camera_vehicle.hpp"
#include "world/frame/frame_landscape.hpp"
#include "world/frame/view_distances.hpp"
#include "world/scripts/object_init_statements.hpp"
#include "world/time/clock.hpp"
#include "world/time/world_times.hpp"
#include "world/titles/title_effect.hpp"
#include "world/utilities/world_utilities.hpp"
#include "world/world.hpp"

SIM_DEFINE_CLASS_TOKEN(CameraVehicle)
SIM_DEFINE_CLASS_TOKEN(CameraConstruct)

namespace {

// Construction camera limits of a camera made by simulation name (the construction mode sets its
// own when it starts).
constexpr float kConstructRadius = 50.0f;
constexpr float kConstructMaxHeight = 20.0f;

// The titles of sound objects go to the world's title layer.
class WorldSoundServices : public SoundObjectServices {
public:
  explicit WorldSoundServices(World& world) : world_(world) {}
  bool SubtitlesOn() const override { return world_.SubtitlesShown(); }
  bool CameraPosition(Vector3& position) const override {
    const Camera* camera = world_.GetScene().GetCamera();
    if (!camera) return false;
    position = camera->Position();
    return true;
  }
  void ShowTitle(const RStringCT& text, float speed, const RStringCT& font, float size, bool structured) override {
    // An empty font name is passed on as a null pointer. If no effect comes back, the title
    // already showing is kept.
    const Ref<TitleEffect> title =
        CreateTitleEffect(static_cast<int>(TitleEffectType::PlainDown), text, speed, font.IsEmpty() ? nullptr : font.CStr(), size, structured);
    if (title) world_.SetTitleEffect(title.GetRef());
  }

private:
  World& world_;
};

// "playSound" plays on the player's person, as a simulated entity of the world.
class WorldSoundCommandTarget : public SoundCommandTarget {
public:
  explicit WorldSoundCommandTarget(World& world) : world_(world) {}
  Object* PlayerObject() const override { return world_.GetPlayerPerson(); }
  void AddEntity(Entity* entity) override { world_.AddSimulatedEntity(entity); }

private:
  World& world_;
};

// What armed entities ask of the view: the world's camera object, its camera type and player;
// a camera effect holding the view is the special camera mode.
class WorldArmedViewServices : public ArmedViewServices {
public:
  explicit WorldArmedViewServices(World& world) : world_(world) {}
  const Object* CameraVehicle() const override { return world_.GetCameraObject(); }
  bool SpecialCameraMode() const override { return world_.GetCameraEffect() != nullptr; }
  int ViewMode() const override { return world_.GetCameraType(); }
  const Entity* PlayerPerson() const override { return world_.GetPlayerPerson(); }
  // The unit the camera object belongs to: the player when he sits in it, else the object's
  // effective unit.
  const Entity* CameraPerson() const override {
    const Entity* player = world_.GetPlayerPerson();
    const Object* camera = world_.GetCameraObject();
    // The player is tested first so that he is the answer when the camera is on the vehicle he
    // sits in, whoever the camera brain belongs to. Only when the camera is on something else does
    // the brain decide.
    if (player && camera && (camera == player || player->GetInVehicleLink() == camera)) return player;
    const AIBrain* brain = world_.GetCameraBrain();
    return brain ? brain->GetPerson() : nullptr;
  }
  bool FreeLook() const override { return world_.IsFreeLook(); }
  void CameraFollows(Object* object) override {
    if (object) world_.SwitchCameraTo(object, world_.GetCameraType(), false);
  }
  const AIBrain* CameraBrain() const override { return world_.GetCameraBrain(); }
  bool CameraFollowsPlayer() const override { return world_.CameraFollowsPlayer(); }
  const AIBrain* EffectiveBrain(const Object* object) const override { return world_.GetEffectiveBrain(object); }
  void CameraGetsIn(Object* vehicle) override {
    // The view type goes through CameraTypeNoGunner before the switch, whereas CameraFollows keeps
    // the current type as it is.
    if (vehicle) world_.SwitchCameraTo(vehicle, world_utils::CameraTypeNoGunner(world_.GetCameraType()), false);
  }
  void SwitchViewModeNow(int mode) override { world_.SetCameraTypeAll(mode); }
  bool CameraNightVision() const override { return world_.IsCameraNightVision(); }
  void PlayerWeaponsChanged() override {
    if (AbstractUI* ui = world_.GetInGameUI()) ui->OnWeaponsChanged();
  }
  void EquipmentChanged(const Entity* entity) override {
    // The map and the gear display can each be absent, so they are tested and told separately.
    if (Display* map = world_.GetMapDisplay()) map->OnEquipmentChanged(entity);
    if (Display* gear = world_.GetGearDisplay()) gear->OnEquipmentChanged(entity);
  }
  void OpenGearDisplay(AIBrain* unit, Entity* container, bool artillery) override {
    world_.OpenGearDisplay(unit, container, artillery);
  }
  bool ArtilleryComputerAllowed() const override { return world_.IsArtilleryEnabled(); }
  Object* PlayerLockedTarget() const override {
    const AbstractUI* ui = world_.GetInGameUI();
    return ui ? ui->GetLockedTarget() : nullptr;
  }
  void PlayerSelectedUnits(AutoArray<AIBrain*>& units) const override {
    if (const AbstractUI* ui = world_.GetInGameUI()) ui->ListSelectedUnits(units);
  }
  void ViewModeBlend(int& previous, int& current, float& blend) const override {
    previous = world_.GetPreviousCameraType();
    current = world_.GetCurrentCameraType();
    blend = world_.GetCameraBlend();
  }
  void SoundObstruction(const Object* source, bool inside, float& obstruction, float& occlusion) const override {
    world_.GetSoundObstruction(source, inside, obstruction, occlusion);
  }
  float TargetVisibility(const AIBrain* observer, const Object* object, float size) const override {
    return world_.GetVisibility(observer, object, size);
  }
  float TargetUnseenFor(const AIBrain* observer, const Object* object) const override {
    const int32_t seen = world_.GetLastSeenTime(observer, object);
    // The "never seen" mark has to be caught before the subtraction, or it would turn into a large
    // but ordinary number of seconds. The largest finite float is returned instead, so a test for
    // "unseen longer than" holds for any lower limit.
    if (seen == Time::kMin) return 3.4028235e38f;
    // Milliseconds to seconds: a game time of 12000 and a sighting at 9500 give 2.5. The widening
    // to 64 bits keeps the difference from overflowing.
    return static_cast<float>((int64_t(GWorldTimes.gameTime) - seen) * 0.001);
  }
  Texture* PeripheralCueTexture() const override {
    const AbstractUI* ui = world_.GetInGameUI();
    return ui ? ui->GetCueTexture() : nullptr;
  }
  // A neutral side and any other side take the interface's plain cue colour.
  void PeripheralCueColours(PeripheralColours& colours) const override {
    const AbstractUI* ui = world_.GetInGameUI();
    // Without an interface the caller's colours stay untouched, so they should be filled in before
    // the call.
    if (!ui) return;
    colours.enemy = ui->GetCueEnemyColor();
    colours.friendly = ui->GetCueFriendlyColor();
    colours.neutral = ui->GetCueColor();
    colours.other = ui->GetCueColor();
  }
  bool TakeLightsAction() override {
    // Looked up once, at the first call, and kept for the life of the process. The input is asked
    // last below, so while user input is disabled the action is not queried at all.
    static const UserAction kHeadlights = FindUserAction("Headlights");
    return kHeadlights != kNoUserAction && world_.IsUserInputEnabled() && GInput().IsActionTriggered(kHeadlights, true);
  }
  // Sent only when it changes: a kick restarts its effect, a stop needs telling once.
  void ForceFeedback(float first, float second, float time) override {
    if (IsDedicatedServer()) return;
    // Exact comparison with the last values sent. A caller may therefore repeat the same request
    // every frame and the devices hear of it once; changing any one of the three values sends it
    // again.
    if (first == feedback_[0] && second == feedback_[1] && time == feedback_[2]) return;
    feedback_[0] = first;
    feedback_[1] = second;
    feedback_[2] = time;
    GJoystickDevices().ForceKick(first, second, time);
    // The joystick devices are told in every case, the controller only when one is present and
    // game controllers are enabled in the input settings.
    if (XController* pad = GGameController(); pad && GInput().IsGameControllerEnabled()) pad->ForceKick(first, second, time);
  }

private:
  World& world_;
  // The last values sent. They start at zero, so a stop requested before any kick is dropped as
  // unchanged.
  float feedback_[3] = {0.0f, 0.0f, 0.0f};
};

// Entity services backed by the world. Besides answering calls, an instance owns the view, sound
// and sound command services and keeps them installed as the global ones while it lives, so
// creating or destroying it changes what the armed entities and sound code reach. Most other calls
// forward to the world; times, view distances and the scene come from globals, and several calls
// fall back to the base class or a neutral value when the landscape, scene or camera is absent.
class WorldEntityServices : public EntityServices {
public:
  explicit WorldEntityServices(World& world)
      : world_(world),
        view_(world),
        previousView_(SetArmedViewServices(&view_)),
        sounds_(world),
        previousSounds_(SetSoundObjectServices(&sounds_)),
        soundTarget_(world),
        previousSoundTarget_(SetSoundCommandTarget(&soundTarget_)) {}
  ~WorldEntityServices() override {
    // Each service is taken out only if it is still the installed one. If someone else has put in
    // another since, that one stays and the remembered predecessor is not restored over it.
    if (&GArmedViewServices() == &view_) SetArmedViewServices(previousView_);
    if (&GSoundObjectServices() == &sounds_) SetSoundObjectServices(previousSounds_);
    if (GetSoundCommandTarget() == &soundTarget_) SetSoundCommandTarget(previousSoundTarget_);
  }
  int SimulationFrame() const override { return GWorldTimes.frameNumber; }
  void AddAgent(AIBrain* agent) override {
    // The search keeps an agent from being listed twice. The list holds a counted reference, so a
    // listed agent stays alive until it is removed.
    if (agent && world_.GetAgents().Find(agent) < 0) world_.GetAgents().Add(Ref<AIBrain>(agent));
  }
  void RemoveAgent(AIBrain* agent) override { world_.GetAgents().RemoveValue(agent); }
  void RequestCameraShake(int kind, const Vector3& position, Object* object) override {
    CameraShakeRequest request;
    request.kind = kind;
    request.position = position;
    request.object = object;
    world_.GetCameraShake().Request(request);
  }
  // The game time: what sound titles, the soldiers' light estimate and time sources go by.
  int64_t SimulationTimeMs() const override { return GWorldTimes.gameTime; }
  int ChooseAirport(const Vector3& position, const Vector3& direction, int side, bool allowVertical, int preferred,
                    Vector3& ilsPosition, Vector3& ilsDirection, bool& shortRunway) const override {
    return world_.ChooseAirport(position, direction, side, allowVertical, preferred, ilsPosition, ilsDirection,
                               shortRunway);
  }
  int NearestAirport(const Vector3& position) const override { return world_.FindNearestAirport(position); }
  int AirportCount() const override { return world_.GetAirportCount(); }
  int AirportSide(int index) const override { return world_.GetAirportSide(index); }
  void SetAirportSide(int index, int side) override { world_.SetAirportSide(index, side); }
  const AutoArray<Vector3>& AirportTaxiPath(int index, bool taxiIn) const override {
    const Airport* airport = world_.GetAirport(index);
    // The result is a reference, so an unknown index needs something lasting to refer to: the base
    // class supplies it. Otherwise the path is the airport's own array, not a copy.
    if (!airport) return EntityServices::AirportTaxiPath(index, taxiIn);
    return taxiIn ? airport->taxiIn : airport->taxiOff;
  }
  // The same counter as SimulationFrame: here the two calls return one number.
  int RenderFrame() const override { return GWorldTimes.frameNumber; }
  bool IsAreaReadyAround(const Vector3& position) const override {
    const float cell = world_.GetFrameLandscape().CellSize();
    // Written as a negated comparison so that a NaN cell size is caught along with zero and
    // negative ones. Positions that are not finite must leave here too, since converting NaN to an
    // int below is undefined. In these cases the area is reported as ready, so nobody waits for
    // it.
    if (!(cell > 0.0f) || !std::isfinite(position.x) || !std::isfinite(position.z)) return true;
    // The world clamps the cells to its grid; far off it the index stays within an int.
    const int x = static_cast<int>(std::clamp(std::floor(position.x / cell), -1e6f, 1e6f));
    // Floor rather than plain truncation, which would round towards zero: with cells of 50, a
    // position of -10 belongs to cell -1, not 0.
    const int z = static_cast<int>(std::clamp(std::floor(position.z / cell), -1e6f, 1e6f));
    // Asks for the block of three by three cells around the position. With cells of 50, x = 120
    // lies in cell 2, so columns 1 to 3 are checked.
    return world_.IsAreaReady(x - 1, x + 1, z - 1, z + 1, true);
  }
  bool IsClassActive(const ParamClass& cls) const override { return world_.IsClassActive(cls); }
  bool IsCameraFocus(const Object* object) const override {
    return object != nullptr && (object == world_.GetCameraObject() || object == world_.GetPlayerPerson());
  }
  void AddPostponedEvent(IPostponedEvent* event) override { world_.AddPostponedEvent(event); }
  // The shot joins the fast list and is registered for its supersonic crack whatever its kind.
  // Only shells are registered to fly by, which is narrower than list type 4 of
  // World::AddByListType, where any Shot is.
  void AddShot(Entity* shot) override {
    if (!shot) return;
    world_.GetFastVehicles().Add(shot);
    world_.RegisterSupersonic(shot);
    // Shells and bullets (bullets are shells) fly by the camera.
    if (ShotShell* s = DynCast<ShotShell>(shot)) world_.RegisterFlyby(s);
  }
  void AddCombatEvent(const CombatEvent& event) override {
    // The event arrives const, so it is copied to be stamped. The caller's own time is
    // overwritten, which puts the recorded events on the game clock.
    CombatEvent stamped = event;
    stamped.timeMs = GWorldTimes.gameTime;
    world_.AddRecentCombatEvent(stamped);
  }
  float ObjectViewDistance() const override { return GViewDistances.objectViewDistance; }
  float ViewDistance() const override { return GViewDistances.viewDistance; }
  // The leading colons are needed: without them the name would find this member and the call would
  // recurse without end.
  GameValue ObjectScriptValue(Object* object) const override { return ::ObjectScriptValue(object); }
  GameDataNamespace* ScriptNamespace() const override { return world_.GetMissionNamespace(); }
  Vector3 WindAt(const Vector3& position) const override { return world_.GetWind(position, nullptr, 0); }
  // The clock's time of day, a fraction of 24 hours (street lamps, clock hands).
  float TimeOfDay() const override { return GClock.GetTimeOfDay(); }
  void AddVehicleAttached(AttachedOnVehicle* object) override { world_.AddVehicleAttached(object); }
  void RemoveVehicleAttached(AttachedOnVehicle* object) override { world_.RemoveVehicleAttached(object); }
  Scene* GetScene() const override { return TheScene; }
  const Entity* RealPlayerPerson() const override { return world_.GetRealPlayerPerson(); }
  void SetPlayerListPerson(int playerId, Entity* person) override { world_.SetPlayerListPerson(playerId, person); }
  int GameMode() const override { return world_.GetMode(); }
  int PreloadShapeLevelFromDistance2(LODShape* shape, float distance2) const override {
    // The preload needs a camera, so without a scene or a camera the base class picks the level.
    if (!TheScene || !TheScene->GetCamera()) return EntityServices::PreloadShapeLevelFromDistance2(shape, distance2);
    return TheScene->PreloadShapeLevelFromDistance2(shape, distance2, 1.0f);
  }
  void AddAttachedObject(Entity* entity) override { world_.AddAttachedObject(entity); }
  void RemoveAttachedObject(Entity* entity) override { world_.RemoveAttachedObject(entity); }
  // Particle scripts: compiled ones as a script VM, the others as sequential scripts, in the
  // mission's namespace.
  void StartScriptFile(const char* name, const GameValue& argument, bool compiled) override {
    // A null or empty name starts nothing. Otherwise the script object is created here and handed
    // straight to the world; no pointer to it is kept.
    if (!name || !*name) return;
    GameDataNamespace* space = world_.GetMissionNamespace();
    if (compiled) {
      world_.AddScriptVM(new ScriptVM(name, argument, space), false);
    } else {
      world_.AddScript(new Script(name, argument, space), false);
    }
  }
  float SceneDarkness() const override {
    const SunMoonLight* light = world_.GetScene().GetSunMoonLight();
    // No light counts as no darkness, in agreement with SunMoonBrightness of the landscape link,
    // which then reports full brightness.
    return light ? light->GetDarkness() : 0.0f;
  }
  bool IsWithinCameraView(const Vector3& position) const override {
    if (IsDedicatedServer()) return false;
    const Camera* camera = TheScene ? TheScene->GetCamera() : nullptr;
    if (!camera) return false;
    const float reach = GViewDistances.viewDistance;
    // A test of distance alone: a point behind the camera passes as well if it is within the view
    // distance. Squares are compared to spare the root, so a reach of 1000 is tested as 1000000,
    // and a point exactly at the reach is included.
    return (position - camera->Position()).SquareSize() <= reach * reach;
  }
  bool CameraPosition(Vector3& position) const override {
    if (IsDedicatedServer()) return false;
    const Camera* camera = TheScene ? TheScene->GetCamera() : nullptr;
    // The position is written only when the result is true; on false the caller's value is
    // unchanged.
    if (!camera) return false;
    position = camera->Position();
    return true;
  }
  float EffectDistanceScale(const Vector3& position) const override {
    const Camera* camera = TheScene ? TheScene->GetCamera() : nullptr;
    if (!camera) return 0.0f;
    // Grows in proportion to the distance and to the camera's InvLeft: at 200 metres an InvLeft of
    // 1 gives 2, and an InvLeft of 2 gives 4. Without a camera the scale is 0.
    return 0.01f * camera->InvLeft() * (position - camera->Position()).Size();
  }
  // The least view-cone search: over the world's entity lists, the nearest entity whose
  // position lies in the cone.
  Object* FindEntityInViewCone(const Vector3& origin, const Vector3& direction, const Object* ignore, float narrowing,
                               float range, float minimum) const override {
    const Camera* camera = TheScene ? TheScene->GetCamera() : nullptr;
    // The cone's slope, taken from the camera's upper extent or 0.75 without a camera. A narrowing
    // of 0 keeps it whole and 1 halves it, so 0.75 becomes 0.375. The narrowing must stay above
    // -1, where the divisor reaches zero.
    const float tangent = (camera ? camera->Top() : 0.75f) / (1.0f + narrowing);
    Object* best = nullptr;
    float bestAlong = 0.0f;
    auto consider = [&](Entity* e) {
      if (!e || e == ignore) return;
      const Vector3 offset = e->Position() - origin;
      // The distance along the axis, which is true only if the direction has unit length; the
      // sideways distance below depends on that too.
      const float along = offset.DotProduct(direction);
      // Out go entities not beyond the minimum, those past the range (a range of 0 or less means
      // no limit) and those no nearer than the best so far. Nearness is measured along the axis,
      // not in a straight line, and on a tie the entity met first stays.
      if (!(along > minimum) || (range > 0.0f && along > range) || (best && along >= bestAlong)) return;
      const float off2 = offset.SquareSize() - along * along;
      // Sideways distance against the cone's radius at that depth, both squared. At 100 along the
      // axis with a slope of 0.75 the radius is 75, so anything with more than 5625 is outside.
      if (off2 > along * tangent * along * tangent) return;
      best = e;
      bestAlong = along;
    };
    // The order of the lists matters only for ties. Transient effects and vehicles moved out of
    // the world are not searched.
    world_.GetVehicles().ForEach(consider);
    world_.GetAnimals().ForEach(consider);
    world_.GetSlowVehicles().ForEach(consider);
    world_.GetVerySlowVehicles().ForEach(consider);
    world_.GetFastVehicles().ForEach(consider);
    return best;
  }

private:
  World& world_;
  // Declaration order matters from here on, because members are initialised in it: each service
  // must be built before the next member's initialiser installs it and stores the one it replaced.
  // Reordering these pairs would install an object that is not yet constructed.
  WorldArmedViewServices view_;
  ArmedViewServices* previousView_;
  WorldSoundServices sounds_;
  SoundObjectServices* previousSounds_;
  WorldSoundCommandTarget soundTarget_;
  SoundCommandTarget* previousSoundTarget_;
};

// The damage code's view of the world: new effect entities join the world's Animals list, postponed
// events join the world's queue (run by its entity pass), heights and slopes come from the
// landscape, nearby objects from the world's entity lists, and requests for other machines go
// to the network manager. A changed object drops the path-planning fields of its squares from
// the landscape's field cache. The landscape keeps no shadow cache and no cells yet: moving an
// object between cells leaves nothing to do, the sea level
// is the base one and the per-object random value is the base one (the same on every machine).
class WorldDamageServices : public DamageServices {
public:
  explicit WorldDamageServices(World& world) : world_(world) {}
  void AddDistributedEntity(Entity* entity) override { world_.AddDistributedEntity(entity); }
  // Goes to the transient list, which is stepped and cleared of deleted entities by
  // SimulateTransients, and not to the Animals list that AddDistributedEntity uses.
  void AddVisualEffect(Entity* entity) override { world_.AddTransient(entity); }
  void AddPostponedEvent(IPostponedEvent* event) override { world_.AddPostponedEvent(event); }
  void ProcessPostponedEvents() override { world_.ProcessPostponedEvents(); }

  float SurfaceY(float x, float z, float* dX, float* dZ) const override {
    // Without a landscape the base class answers; StaticObjectLink, LandGrid and LandRange follow
    // the same pattern.
    if (!TheLandscape) return DamageServices::SurfaceY(x, z, dX, dZ);
    // The slopes by central differences: within a cell the surface is linear along each axis,
    // so this is its slope there, and at a cell edge the mean of the two cells'.
    if (dX) *dX = (TheLandscape->SurfaceY(x + kSlopeStep, z) - TheLandscape->SurfaceY(x - kSlopeStep, z)) / (2.0f * kSlopeStep);
    // Either slope pointer may be null, and its two surface queries are then spared: height alone
    // costs one query, height with both slopes five. For example, heights of 10.1 and 9.9 on the
    // two sides give 0.2 over 0.5 metres, a slope of 0.4.
    if (dZ) *dZ = (TheLandscape->SurfaceY(x, z + kSlopeStep) - TheLandscape->SurfaceY(x, z - kSlopeStep)) / (2.0f * kSlopeStep);
    return TheLandscape->SurfaceY(x, z);
  }
  SoftLink<Object> StaticObjectLink(ObjectId id) const override {
    return TheLandscape ? TheLandscape->StaticObjectLink(id) : DamageServices::StaticObjectLink(id);
  }
  SoftLink<Object> ObjectLink(ObjectId id) const override { return world_.FindObjectLink(id); }
  float LandGrid() const override { return TheLandscape ? TheLandscape->GetLandGrid() : DamageServices::LandGrid(); }
  int LandRange() const override { return TheLandscape ? TheLandscape->GetLandRange() : DamageServices::LandRange(); }
  void DropOperCache(int x, int z) override {
    // Without a landscape or a field cache there is nothing to invalidate, and the call does
    // nothing.
    if (IOperCache* cache = TheLandscape ? TheLandscape->GetOperCache() : nullptr) cache->Invalidate(x, z);
  }
  void AddFireLine(Object* shooter, float strength, float length, const Vector3& from, const Vector3& to) override {
    // The landscape hands out a more general cache type, hence the cast. It yields null for a
    // missing landscape, a missing cache or a cache of another kind, and the fire line is then
    // dropped.
    auto* cache = dynamic_cast<SuppressCache*>(TheLandscape ? TheLandscape->GetSuppressCache() : nullptr);
    if (cache) cache->AddFireLine(shooter, strength, length, from, to);
  }

  // Finds entities by their position alone: one whose body reaches into the sphere but whose
  // position lies outside is not found, while one exactly on the radius is. Results are appended,
  // so the caller empties the array first if it wants only these. The pointers are raw and hold
  // nothing alive.
  void ObjectsInRange(const Vector3& position, float radius, AutoArray<Object*>& out) const override {
    const float r2 = radius * radius;
    auto near = [&](Entity* e) {
      if (e && (e->Position() - position).SquareSize() <= r2) out.Add(e);
    };
    world_.GetVehicles().ForEach(near);
    world_.GetAnimals().ForEach(near);
    world_.GetSlowVehicles().ForEach(near);
    world_.GetVerySlowVehicles().ForEach(near);
    world_.GetFastVehicles().ForEach(near);
  }

  void AskForApplyDoDamage(Object& object, Object* killer, const DamageAccumulator& damage,
                           const RStringCT& ammo) override {
    GetNetworkManager()->AskForApplyDoDamage(&object, killer, damage, ammo);
  }
  void StaticObjectDestructed(Object& object, bool immediate, bool now) override {
    GetNetworkManager()->StaticObjectDestructed(&object, immediate, now);
  }
  void AskForSetDamage(Object& object, float value) override { GetNetworkManager()->AskForSetDamage(&object, value); }
  void AskForSetMaxHitZoneDamage(Object& object, float value) override {
    GetNetworkManager()->AskForSetMaxHitZoneDamage(&object, value);
  }
  void AskForAddImpulse(Entity& entity, const Vector3& impulse, const Vector3& angularImpulse) override {
    GetNetworkManager()->AskForAddImpulse(&entity, impulse, angularImpulse);
  }
  void CreateVehicle(Entity& entity, int listKind, const RStringCT& name, int id) override {
    GetNetworkManager()->CreateVehicle(&entity, listKind, name, id);
  }
  void ObjectLoadedFromSave(Object& object) override { GetNetworkManager()->ObjectLoadedFromSave(&object); }
  Entity* CreateVehicleWithID(const char* typeName) override { return world_.CreateVehicleWithID(typeName, "", 0); }
  void AddVehicle(Entity* entity) override {
    if (entity) world_.AddVehicle(entity);
  }
  void AddOutVehicle(Entity* entity) override {
    // World::AddOutVehicle does not look for duplicates, so the test is made here; a second entry
    // would hold a second reference to the same entity.
    if (entity && !world_.IsInOutVehicles(entity)) world_.AddOutVehicle(entity);
  }
  // Tells whether a world list held the entity. During the clearing of the lists the answer is
  // false and nothing is touched, so the lists do not change under that pass.
  bool TakeOutOfWorldLists(Entity* entity) override {
    if (!entity || world_.IsClearingEntityLists()) return false;
    // Asked first because World::MoveToOutVehicles clears the entity's list pointer, so the test
    // below would miss such an entity. This list gives it up at once.
    if (world_.RemoveOutVehicle(entity)) return true;
    // Another list drops it at its next removal pass once the caller deletes it.
    return entity->GetList() != nullptr;
  }

private:
  // Metres either side of a point over which a slope is measured.
  static constexpr float kSlopeStep = 0.25f;

  World& world_;
};

}  // namespace

// The libraries register their own classes, then the two cameras defined in the world library are
// added by name. Both creators ignore the integer they receive. A name has to be registered before
// an object of that class can be created through the tables.
void InstallEntityKinds() {
  RegisterEntityFrameworkKinds();
  RegisterArmedEntityKinds();
  RegisterVehicleEntityKinds();
  RegisterSoldierEntityKinds();
  RegisterAIEntityKinds();
  RegisterEffectsEntityKinds();
  InstallLandscapeAICaches();
  RegisterEntityClass("CameraVehicle", [](EntityType* type, int) -> Object* { return new CameraVehicle(type); });
  RegisterEntityClass("CameraConstruct", [](EntityType* type, int) -> Object* {
    return new CameraConstruct(type, kConstructRadius, kConstructMaxHeight);
  });
}

// Not a plain factory: the constructor installs the view and sound services at once. The caller
// has to keep the result, since dropping it puts the previous services back.
std::unique_ptr<EntityServices> MakeWorldEntityServices(World& world) {
  return std::make_unique<WorldEntityServices>(world);
}

namespace {

// The landscape's way to the world, its scene and the global clocks. The methods are const
// although many of them change the world: constness covers only this object, and the world is
// reached through a reference. The world must outlive the link.
class WorldLandscapeLink : public LandscapeWorldLink {
public:
  explicit WorldLandscapeLink(World& world) : world_(world) {}
  bool GroundLayerCoverEnabled() const override { return world_.GroundLayerCoverEnabled(); }
  void GetSmokeClouds(AutoArray<const Object*>& out) const override { world_.GetSmokeClouds(out); }
  void GetPreloadEntities(PreloadEntityList& out) const override {
    EntitiesDistributed& vehicles = world_.GetVehicles();
    // The sublists stay apart, so index i in the result holds the vehicles of the world's sublist
    // i. This needs the vehicle list to have at least as many sublists as the result. Entries are
    // raw pointers, appended to whatever is already there.
    for (int i = 0; i < PreloadEntityList::kSubLists; i++) {
      const EntityList& list = vehicles.SubList(i);
      for (int k = 0; k < list.Size(); k++) out.subLists[i].Add(list[k]);
    }
  }

  Time Now() const override { return Time(GWorldTimes.gameTime); }
  void ClockFractions(float& yearFraction, float& dayFraction) const override {
    yearFraction = GClock.GetTimeInYear();
    dayFraction = GClock.GetTimeOfDay();
  }
  RandomGenerator& Random() const override { return GRandGen; }
  Vector3 CameraPosition() const override {
    const Camera* camera = world_.GetScene().GetCamera();
    // Without a camera the origin is returned, which the caller cannot tell from a camera standing
    // there.
    return camera ? camera->Position() : Vector3(0.0f, 0.0f, 0.0f);
  }
  float ViewDistance() const override { return GViewDistances.viewDistance; }
  float WantedTerrainGrid() const override {
    float viewDistance = 0.0f, grid = 0.0f;
    // The call fills in both values for the current game mode; only the grid is wanted here.
    world_.GetViewSettings(viewDistance, grid, world_.GetMode());
    return grid;
  }
  // The light's brightness: full by day, falling to 0 as the sun sinks to the end of sunset.
  float SunMoonBrightness() const override {
    const SunMoonLight* light = world_.GetScene().GetSunMoonLight();
    // The reverse of darkness: a darkness of 0.3 gives 0.7.
    return light ? 1.0f - light->GetDarkness() : 1.0f;
  }
  void SunMoonHeights(float& sunY, float& moonY) const override {
    const SunMoonLight* light = world_.GetScene().GetSunMoonLight();
    // These are the vertical parts of direction vectors, not heights in metres. Both are 0 when
    // the scene has no light.
    sunY = light ? light->SunDirection().y : 0.0f;
    moonY = light ? light->MoonDirection().y : 0.0f;
  }
  void SetSceneFog(float visibility, float visibilityForDistances) const override {
    world_.GetScene().SetFog(visibility, visibilityForDistances);
  }
  void SetSkyColors(const Color& sky, const Color& skyReflected) const override {
    world_.GetScene().SetSkyColors(sky, skyReflected);
  }
  // The entity joins the transient effects. AddSimulatedEntity instead chooses between the slow
  // and very slow lists by the entity's simulation step.
  void AddEntity(Entity* entity) const override { world_.AddTransient(entity); }
  Entity* FirstListedEntity() const override {
    const EntityList& first = world_.GetFastVehicles();
    return first.Size() > 0 ? first[0] : nullptr;
  }
  void FirstEntitiesOfGroup(Entity* (&firsts)[4]) const override {
    const EntitiesDistributed& group = world_.GetVehicles();
    // One entry for each of the first four sublists, null where a sublist is empty, so position i
    // in the result still means sublist i.
    for (int i = 0; i < 4; i++) firsts[i] = group.SubList(i).Size() > 0 ? group.SubList(i)[0] : nullptr;
  }
  void AddLight(Light* light) const override { world_.GetScene().AddLight(light); }
  // The scene only links to its lights: a link clears itself when its light goes.
  void RemoveLight(Light* light) const override {}
  void ClearEditorSelection() const override {
    if (GameDataNamespace* mission = world_.GetMissionNamespace()) {
      // The variable is overwritten with an empty value rather than removed. The name must match
      // the one in SetEditorSelection, or a cleared selection would remain visible to scripts.
      mission->VarSet("qxs_brakkor_selection", GameValue(), false);
    }
  }
  void SetEditorSelection(const std::vector<Object*>& objects) const override {
    GameDataNamespace* mission = world_.GetMissionNamespace();
    if (!mission) return;
    // With no objects the variable becomes an empty array, which is not the same as the empty
    // value that ClearEditorSelection writes.
    GameArrayType array;
    array.Realloc(static_cast<int>(objects.size()));
    for (Object* object : objects) array.Add(ObjectScriptValue(object));
    mission->VarSet("qxs_brakkor_selection", GameValue(array), false);
  }
  // Turned a quarter about x so that it points down, its tip on the top of the object's sphere.
  void PointSelectionArrowAt(const Object& object) const override {
    Object* arrow = world_.GetScene().GetSelectionArrow();
    if (!arrow) return;
    Matrix3 down;
    down.SetRotationX(1.5707964f);
    arrow->SetOrientation(down);
    const LODShape* shape = arrow->GetShape();
    // The lift is the object's radius plus the height of the arrow's bounding centre: a radius of
    // 5 and a centre at 0.5 put the arrow 5.5 above the object's position. An arrow without a
    // shape is raised by the radius alone.
    const float lift = object.GetRadius() + (shape ? shape->BoundingCenter().y : 0.0f);
    arrow->SetPosition(object.Position() + Vector3(0.0f, lift, 0.0f));
  }
  void AddSoundSource(const RStringCT& simulation, const Vector3& position) const override {
    const Ref<EntityType> type = VehicleTypes().New("#dynamicsound");
    if (type.IsNull()) return;
    // The reference keeps the new object alive until the world's list takes it, and releases it if
    // the cast below fails.
    Ref<Object> made(CreateObjectOfType(type.GetRef(), 0));
    DynSoundSource* source = DynCast<DynSoundSource>(made.GetRef());
    if (!source) return;
    // Name and position are set before the source joins the world, so its first step already finds
    // both.
    source->SetSimulationName(simulation);
    source->SetPosition(position);
    world_.AddSimulatedEntity(source);
  }
  void AddSimulatedEntity(Entity* entity) const override { world_.AddSimulatedEntity(entity); }
  // The scene's draw records are its sort objects.
  void RemoveFromScene(Object* object) const override {
    // An object without a draw record is not in the scene, and nothing is removed. The object
    // itself must not be null.
    if (DrawRecord* record = object->GetDrawRecord()) world_.GetScene().RemoveEntry(static_cast<SortObject*>(record));
  }
  void PlaySoundOnce(const SoundPars& sound, const Vector3& position, const Vector3& velocity, float volume,
                     float frequency, float distance) const override {
    // Only the name is taken from the sound's parameters; volume, frequency and distance are the
    // caller's, so any stored with the sound must already be worked into them.
    GetSoundScene().OpenAndPlayOnce(sound.name.CStr(), position, velocity, volume, frequency, distance);
  }

private:
  World& world_;
};

}  // namespace

std::unique_ptr<LandscapeWorldLink> MakeWorldLandscapeLink(World& world) {
  return std::make_unique<WorldLandscapeLink>(world);
}

// The list only links to the clouds and does not keep them alive. The search for an existing link
// matters because each way into an entity list that notes smoke calls this, and a cloud entering
// twice would otherwise count twice for lines of sight.
void World::AddSmokeCloud(Object* cloud) {
  if (!cloud) return;
  for (const OLinkObject& listed : smokeClouds_) {
    if (listed.GetLink() == cloud) return;
  }
  smokeClouds_.Add(OLinkObject(cloud));
}

void World::GetSmokeClouds(AutoArray<const Object*>& out) const {
  // Clouds gone since the last query leave the list.
  for (int i = smokeClouds_.Size() - 1; i >= 0; i--) {
    if (!smokeClouds_[i].GetLink()) smokeClouds_.Delete(i);
  }
  // After the pass above the links are live, so no null is handed out. The array is appended to,
  // not cleared.
  for (const OLinkObject& cloud : smokeClouds_) out.Add(cloud.GetLink());
}

void World::LinkLandscape(Landscape* landscape) {
  if (!landscape) return;
  // The landscape receives bare pointers to objects the world goes on owning, so it must not use
  // them after the world is gone.
  landscape->SetWorldLink(landscapeLink_.get());
  landscape->SetLocationIndex(locationIndex_.get());
  // Copied at the moment of linking; a later change of the view distance does not reach the
  // landscape through this call.
  landscape->SetSightWalkValue(GViewDistances.viewDistance);
}

// Unlike MakeWorldEntityServices this installs nothing: the constructor only stores the world, and
// the caller decides where the services go.
std::unique_ptr<DamageServices> MakeWorldDamageServices(World& world) {
  return std::make_unique<WorldDamageServices>(world);
}
