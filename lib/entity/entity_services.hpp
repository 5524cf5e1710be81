#pragma once

// What entities need of the world and the scene above them: the frame counters, the object the
// camera follows, the scene's coverage of a drawn object, and the readiness of the landscape
// around an entity. The world installs its own implementation while it exists; the base
// (installed by default) has frame 0, no camera object, no coverage and every area ready, and
// runs a postponed event at once (without a world nothing is stepped that could postpone it).
//
// Main thread only, except RenderFrame, which drawing jobs read.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/vector3.hpp"

class AIBrain;
class AttachedOnVehicle;
class Entity;
class GameDataNamespace;
class GameValue;
class IPostponedEvent;
class LODShape;
class Object;
class ParamClass;
class Scene;

class EntityType;

// One of the world's recent combat events: what happened (kShot, kPlayerShot, kPlayerHit),
// where, with which ammunition, by or at whom, how far it is noticed (m; 0 when the kind says)
// and when (the world's simulation time in ms).
struct CombatEvent {
  enum Kind { kShot = 1, kPlayerShot = 2, kPlayerHit = 3 };
  int kind = kShot;
  Vector3 position;
  Ref<EntityType> ammo;
  SoftLink<Object> link;
  float radius = 0.0f;
  int64_t timeMs = 0;
};

class EntityServices {
public:
  virtual ~EntityServices() = default;
  // The counter of simulation steps (the area-readiness cache is kept per step).
  virtual int SimulationFrame() const { return 0; }
  // The counter of drawn frames (the render state is rebuilt once per drawn frame).
  virtual int RenderFrame() const { return 0; }
  // Whether the object is the one the camera shows or the player's own object.
  virtual bool IsCameraFocus(const Object* object) const { return false; }
  // The on-screen coverage the scene computed for the object in its last prepared frame; false
  // when the scene holds no sort record of it.
  virtual bool GetCoverage(const Object* object, float& coverage) const { return false; }
  // Whether the landscape within the radius (m) of the position is loaded; asks for it otherwise.
  virtual bool IsAreaReady(const Object* object, float radius) const { return true; }
  // Whether the landscape cells around a position (its own and the eight about it) are loaded;
  // the missing ones are asked for.
  virtual bool IsAreaReadyAround(const Vector3& position) const { return true; }
  // The distance (m) to which objects are drawn (the world's current object view distance).
  virtual float ObjectViewDistance() const { return 1200.0f; }
  // The world's current terrain view distance (m).
  virtual float ViewDistance() const { return 1200.0f; }
  // Whether the current mission may use the configuration class by its add-on (every class
  // without a world).
  virtual bool IsClassActive(const ParamClass& cls) const { return true; }
  // The world's simulation time in milliseconds (0 without a world).
  virtual int64_t SimulationTimeMs() const { return 0; }
  // The airports an aircraft lands at: the index chosen for a position and flight direction
  // (side 4 any airport; a preferred index; short runways when the type takes off vertically)
  // with its ILS position, its direction and its short flag, -1 without airports; the index of
  // the nearest airport (0 without airports); an airport's taxi paths (empty outside the table).
  virtual int ChooseAirport(const Vector3& position, const Vector3& direction, int side, bool allowVertical,
                            int preferred, Vector3& ilsPosition, Vector3& ilsDirection, bool& shortRunway) const {
    return -1;
  }
  virtual int NearestAirport(const Vector3& position) const { return 0; }
  // The number of airports in the world's table (0 without a world).
  virtual int AirportCount() const { return 0; }
  // The side that holds an airport (4, unknown, for an index outside the table), and its
  // change (nothing outside the table).
  virtual int AirportSide(int index) const { return 4; }
  virtual void SetAirportSide(int index, int side) {}
  virtual const AutoArray<Vector3>& AirportTaxiPath(int index, bool taxiIn) const;
  // The world clock's time of day as a fraction of a day (0 without a world).
  virtual float TimeOfDay() const { return 0.0f; }
  // A launched shot joins the world's list of fast entities, and the world notes it for the
  // effects of passing shots (the crack of a supersonic shot, the fly-by near the camera).
  // Nothing without a world.
  virtual void AddShot(Entity* shot) {}
  // Appends to the world's list of recent combat events (the world stamps the time); nothing
  // without a world.
  virtual void AddCombatEvent(const CombatEvent& event) {}
  // Queues an event to run after the current simulation step (null does nothing).
  virtual void AddPostponedEvent(IPostponedEvent* event);
  // The script value that stands for an object (_this of entity script handlers); nothing
  // without a world.
  virtual GameValue ObjectScriptValue(Object* object) const;
  // The level of detail the scene draws a model with at a squared distance, requested for
  // loading: its index, -1 while it is not ready, 127 when none is needed. Without a scene: no
  // level for a model without levels, else the first level once it is loaded.
  virtual int PreloadShapeLevelFromDistance2(LODShape* shape, float distance2) const;
  // The wind at a world position (m/s): the landscape's, passed through every wind source of
  // the world; calm without a world.
  virtual Vector3 WindAt(const Vector3& position) const { return Vector3(0.0f, 0.0f, 0.0f); }
  // The factor the world keeps for widening the bounds of wind-animated plants; 0 (no
  // widening) without a world.
  virtual float WindBoundsWeight() const { return 0.0f; }
  // How dark the scene is (0 day, 1 night); day without a world.
  virtual float SceneDarkness() const { return 0.0f; }
  // The namespace entity script handlers run in (null: the global one).
  virtual GameDataNamespace* ScriptNamespace() const { return nullptr; }
  // The world's list of objects riding on vehicles, which it updates every step (the base
  // keeps none).
  virtual void AddVehicleAttached(AttachedOnVehicle* object) {}
  virtual void RemoveVehicleAttached(AttachedOnVehicle* object) {}
  // The scene lights are added to (null without a world).
  virtual Scene* GetScene() const { return nullptr; }
  // The world's list of attached objects (entities with lights attached to them, each once);
  // removal keeps the order of the rest.
  virtual void AddAttachedObject(Entity* entity) {}
  virtual void RemoveAttachedObject(Entity* entity) {}
  // Starts a mission script file with the argument, compiled or sequential (nothing without a
  // world).
  virtual void StartScriptFile(const char* name, const GameValue& argument, bool compiled) {}
  // Whether a point lies within the camera's view distance on a machine that draws (false
  // without a world and on a dedicated server).
  virtual bool IsWithinCameraView(const Vector3& position) const { return false; }
  // The scene camera's position on a machine that draws; false without a world or a camera and
  // on a dedicated server.
  virtual bool CameraPosition(Vector3& position) const { return false; }
  // How much larger than near the camera an effect at the point is drawn: the scene's detail
  // coefficient times the camera's projection coefficient times the distance (0 without a world,
  // which callers raise to 1).
  virtual float EffectDistanceScale(const Vector3& position) const { return 0.0f; }
  // The nearest entity (not `ignore`) in the view cone around the unit direction from the
  // origin: farther along it than `minimum`, no farther than `range` when that is above 0, and
  // off the line by at most along x t / (1 + narrowing), t the scene camera's vertical view
  // extent (0.75 without a camera). None without a world.
  virtual Object* FindEntityInViewCone(const Vector3& origin, const Vector3& direction, const Object* ignore,
                                       float narrowing, float range, float minimum) const {
    return nullptr;
  }
  // The person the human at this machine plays (not a vehicle he commands or a camera he looks
  // through); none without a world.
  virtual const Entity* RealPlayerPerson() const { return nullptr; }
  // Points the world's entry of the network player at the person (the world's player list);
  // nothing without a world.
  virtual void SetPlayerListPerson(int playerId, Entity* person) {}
  // The world's list of agents (brains outside the group hierarchy): a brain joins it once and
  // leaves it. The base keeps none.
  virtual void AddAgent(AIBrain* agent) {}
  virtual void RemoveAgent(AIBrain* agent) {}
  // The world's game mode: 0 multiplayer, 1 single player (also without a world), 2 intro.
  virtual int GameMode() const { return 1; }
  // A camera shake request of a kind (the world's shake kinds; 4 a vehicle's engine or its
  // passing) at a position, for an object; the world's camera shake weighs it. The base drops it.
  virtual void RequestCameraShake(int kind, const Vector3& position, Object* object) {}
};

namespace entity_services_detail {
// The installed services (never null); read through GEntityServices.
extern EntityServices* gInstalled;
}  // namespace entity_services_detail

// Never null. Inline: every step policy of every entity asks for the frame.
inline EntityServices& GEntityServices() { return *entity_services_detail::gInstalled; }
// Installs the services (null restores the base); the previous ones.
EntityServices* SetEntityServices(EntityServices* services);
