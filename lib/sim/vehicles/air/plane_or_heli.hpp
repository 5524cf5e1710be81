#pragma once

// The base of the powered aircraft: where the aircraft stops (lands or hovers) so that its crew
// can get out or others get in, why it stops and how the search for that place went.
//
// Main thread only.

#include <memory>

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"
#include "entity/placement/contact_records.hpp"
#include "sim/vehicles/transport/transport.hpp"

class AIBrain;
class DynamicEffects;
struct ValueNameEntry;

enum class StopMode : int32_t { None = 0, Land = 1, GetIn = 2, GetOut = 3 };
enum class StopResult : int32_t { Found = 0, NotFound = 1, NotReady = 2 };

// The names saves and messages use ("None", "Land", ...; "Found", "NotFound", "NotReady"), and
// the names of the script command "land" ("NONE", "LAND", "GET IN", "GET OUT").
const char* StopModeName(StopMode mode);
const char* StopResultName(StopResult result);
// The mode of a name (exact); false when none has it.
bool StopModeFromName(const char* name, StopMode& mode);
bool StopResultFromName(const char* name, StopResult& result);
// The same names as the saves' enum tables (terminated by an empty entry).
const ValueNameEntry* StopModeNameTable();
const ValueNameEntry* StopResultNameTable();
// The script command's text: a text outside the table means Land.
StopMode StopModeFromScriptName(const char* name);

// The aircraft pilots' steering point on a planned path: the point `ahead` metres along the path
// beyond its point nearest (horizontally) to `predicted`, the last point when the path runs out
// first. Fewer than 2 points answer `predicted`.
Vector3 AirPathSteerPoint(const AutoArray<Vector3>& points, const Vector3& predicted, float ahead);

// What the stop search asks of the world around the aircraft: the landscape's geography bits
// of a field, whether the fields within reach are loaded, the free helipad nearest the centre
// and the free-position search of the path planner. The default answers from the landscape.
class StopSearchWorld {
public:
  virtual ~StopSearchWorld() = default;
  // The field size in metres.
  virtual float FieldSize() const;
  // Whether the landscape data within `radius` of the centre is loaded.
  virtual bool AreaLoaded(const Vector3& centre, float radius) const;
  // The position of the nearest helipad (an object of the kind "HeliH") within `radius`
  // (horizontally) of the centre whose lock cell is free, in the landscape's object cells as
  // they stand.
  virtual bool NearestFreeHelipad(const Vector3& centre, float radius, const Entity& aircraft, Vector3& position) const;
  // The cells of the position locks: a quarter of a field a side.
  float LockCellSize() const;
  // Whether a unit other than the aircraft (an armed entity that is no helipad) stands in lock
  // cell (i, j).
  virtual bool CellLocked(int i, int j, const Entity& aircraft) const;
  // Whether the aircraft can stand in lock cell (i, j): its type's terrain cost is finite on
  // the fields of the cell and its eight neighbours, and the cell is not locked.
  virtual bool CanStandAt(int i, int j, const Entity& aircraft) const;
  // The geography flags of field (i, j).
  virtual int Geography(int i, int j) const;
  // The height of the highest roadway or terrain at (x, z), at least the water surface.
  virtual float SurfaceY(float x, float z) const;
  // Moves the candidate to the centre of the nearest lock cell (within four cells) where the
  // aircraft can stand, at the surface's height; false for none.
  virtual bool FindFreePosition(Vector3& position, const Entity& aircraft) const;
};

class PlaneOrHeli : public Transport {
  SIM_CLASS_TOKEN(PlaneOrHeli, Transport)
  explicit PlaneOrHeli(EntityType* type) : Transport(type) {}
  ~PlaneOrHeli() override;
  // The base step that the aeroplane's and the helicopter's steps end with, the carried flag
  // following the aircraft once it has moved.
  void Simulate(float deltaT, int precision) override;
  // Fires a weapon of the aeroplane or the helicopter: nothing while the session link is lost or
  // for a slot out of range; otherwise the armed entity's firing (fire test, magazine, launch and
  // the after-shot bookkeeping).
  bool FireWeapon(TurretContext& context, int slot, Entity* target) override;

  // ---- Shared by the contact phases of the aeroplane and the helicopter
  // (plane_or_heli_contacts.cpp).
  // The frame of the step dt ahead (PredictVisualState), held on the aircraft so that its
  // storage lasts from step to step; valid until the next call.
  EntityVisualState& PredictAirState(float dt);
  // Whether a copy of another machine's aircraft holds a stale state (its update's time stamp
  // has passed): its own physics does not move it then. Never for this machine's own.
  bool AirStateOutOfDate() const;
  // A pending external impulse wakes the aircraft, and on the owning machine it takes the
  // impact damage of the impulse's size (Transport::Impact) once: an impulse that stays pending
  // over steps that do not integrate (attached) is not charged again.
  void AirImpulseWake();
  // The integration has applied the pending impulses: the next one is charged anew.
  void AirImpulsesApplied();
  // The last step's crash: its kind (1 land, 2 water, 3 object) and amount; read by tests.
  float crashAmount = 0.0f;
  int crashKind = 0;
  // The crash hold: no new crash is reported before this time.
  Time nextCrashTime = Time(Time::kMin);
  // The last step's summed ground-contact strength and the dust of the surface met (wheel dust).
  float contactStrength = 0.0f;
  float contactDust = 0.0f;
  // The last step's deepest water contact (m).
  float waterDepth = 0.0f;

  // ---- Launching (plane_or_heli_fire.cpp), one routine for the aeroplane and the helicopter.
  // The points the airframe launches from, in model space: the left and right rocket points
  // and the way rockets fly, the fixed gun (or the guns that fire in turn, with their
  // directions) and the countermeasure points with the points they fly towards.
  struct LaunchPoints {
    Vector3 leftRocket = Vector3(0, 0, 0), rightRocket = Vector3(0, 0, 0);
    // Where guided missiles leave, when the kind has points of their own.
    bool missilePoints = false;
    Vector3 leftMissile = Vector3(0, 0, 0), rightMissile = Vector3(0, 0, 0);
    Vector3 rocketDir = Vector3(0, 0, 1);
    Vector3 gun = Vector3(0, 0, 0), gunDir = Vector3(0, 0, 1);
    const AutoArray<Vector3>* guns = nullptr;
    const AutoArray<Vector3>* gunDirs = nullptr;
    const AutoArray<Vector3>* cmPoints = nullptr;
    const AutoArray<Vector3>* cmDirPoints = nullptr;
  };
  // The kind's points (none in the base).
  virtual LaunchPoints GetLaunchPoints() const { return LaunchPoints(); }
  // The slot's round leaves by its ammunition: rockets from the left rocket point, then the
  // right, in turn, along the rocket direction at the initial speed, and guided missiles so too;
  // a kind with missile points fires every round of the first missile kind from them instead,
  // the right one first, in turn; shells leave a helicopter's turret gun; bullets from a
  // turret's weapon point, else from the fixed gun (the guns in turn when there are several);
  // the laser designator switched (no shot); countermeasures, one from each point in turn while
  // the magazine's rounds last. Anything else logs "Unknown ammo used.".
  bool LaunchAmmo(TurretContext& context, int slot, EntityAI* target, bool announce, bool replay) override;
  // The rocket point of the next rocket (left first), switching sides.
  Vector3 NextRocketPoint();
  // The countermeasure points of a salvo of at most `rounds`: advances cmIndex per round.
  AutoArray<int> CountermeasureSalvo(int rounds);
  // Which rocket point fires next (false: the left), which missile point (false: the right),
  // the countermeasure point and the gun used last.
  bool rocketSide = false;
  bool missileSide = false;
  int cmIndex = 0;
  int gunIndex = 0;

  // ---- Surface effects (plane_or_heli_effects.cpp), run by the flight models near the camera.
  // The downwash at `height` above the ground or the sea of a rotor or vectored jet working at
  // `power` (0..1) while flying forward at `forwardSpeed`: the effect's speed and density
  // (then three zeros); false when the density is 0.01 or less (nothing is raised).
  static bool DownwashValues(float height, float power, float forwardSpeed, float out[5]);
  // The amount of the wheels' dust on ground of dust value `dust` with the step's summed contact
  // strength, the brake and the forward speed, and its density (8 x the dust, within 0..1).
  static float WheelDustValues(float dust, float contactStrength, float brake, float forwardSpeed, float mass,
                               float& density);
  // Whether the aircraft is within the camera's view (the effects run only then).
  bool EffectsInView() const;
  // The downwash over the terrain or the sea under the aircraft: the type's dust or water effect.
  void UpdateDownwash(float deltaT, int precision, float power, float forwardSpeed, const RStringCT& dust,
                      const RStringCT& water);
  // The damage smoke (the total damage and the engine's speed) once the total damage reaches 0.4.
  void UpdateDamageSmoke(float deltaT, int precision, float engine, const RStringCT& name);
  // The wheels' dust at the left and right model points, moving at two thirds of the speed.
  void UpdateWheelDust(float deltaT, int precision, float amount, float density, const Vector3& left,
                       const Vector3& right, const RStringCT& leftName, const RStringCT& rightName);
  // The effect sets, made the first time each runs (null until then).
  const DynamicEffects* DustWash() const { return dustWash_.get(); }
  const DynamicEffects* WaterWash() const { return waterWash_.get(); }
  const DynamicEffects* DamageSmoke() const { return damageSmoke_.get(); }
  const DynamicEffects* WheelDust(int side) const { return wheelDust_[side != 0 ? 1 : 0].get(); }

  Vector3 stopPosition = Vector3(0, 0, 0);
  StopMode stopMode = StopMode::None;
  StopResult stopResult = StopResult::NotReady;
  // The mode the last landing order asked for.
  StopMode orderedStopMode = StopMode::None;

  // The landing order, only with a driver's unit: kept as the ordered mode; None gives up a stop
  // in progress (AbandonStop when the unit is STOPPING); any other mode puts the unit into
  // STOPPING unless it stops or stands already, and makes the result NotReady.
  virtual void Land(StopMode mode);
  // The unit gives the stop up: nobody waits to get out any more and the vehicle's effective
  // commander (the unit when the vehicle has none) waits.
  void AbandonStop(AIBrain& unit);
  // The unit's combat mode, a mode between CARELESS and COMBAT counting as COMBAT while the
  // primary gunner has a fire target (the AI pilots' danger test).
  int CombatModeInDanger(const AIBrain& unit) const;
  // Called when a search moves the stop position by more than 4 m.
  virtual void OnStopPositionChanged() {}

  // The stop search (plane_or_heli.cpp). The centre is the strategic destination `goal` (none
  // when its squared length is at most 0.1) unless it lies farther than `limit`, else the point
  // 6 s ahead. A free helipad within 500 m wins; otherwise the open-ground fields around the
  // centre are priced by their geography, in squares of half-widths 2, 4 and 6 fields, until
  // one of cost 10 or less is found. Without a driver "No pilot" is reported and the result is
  // Found with the old position; with the area not loaded NotReady and nothing stored.
  StopResult FindStopPosition(const Vector3& goal, float limit, const StopSearchWorld& world);
  // The per-step stop logic of the pilot's unit: outside STOPPING and STOPPED no stop is held;
  // otherwise the wanted mode (the pilot leaving, units to take in or waiting for the vehicle's
  // supplies, units to put out, the order)
  // keeps the place while it still holds (always once stopped; while stopping as long as the
  // aircraft can stand in the place's lock cell), else the place is searched again (FindStopPosition
  // with `goal`, `limit` and `world`): Found takes the wanted mode, NotFound gives the stop up
  // (the units waiting to get out are dropped and the pilot waits), NotReady tries again on
  // the next step.
  void UpdateStopMode(AIBrain* unit, const Vector3& goal, float limit, const StopSearchWorld& world);
  // The cost of a field's geography for the stop held in `stopMode`: negative when it cannot
  // be used.
  float FieldStopCost(int geography, float offsetI, float offsetJ) const;
  // The wanted mode from the waiting lists and the order: the pilot leaving wants Land, units
  // to take in GetIn, units to put out GetOut.
  StopMode WantedStopMode(bool pilotGetsOut, bool unitsGetIn, bool unitsGetOut) const;

  // The missiles hung on the airframe, numbered across the magazines of guided missiles in
  // list order: for each magazine (its capacity, its rounds left and whether it holds guided
  // missiles) the index of the next missile of the one at `slot`; -1 when that is no guided
  // missile magazine.
  // The second missile kind: no "simulation" name reads as it, but an ammunition of it flies
  // and is numbered on the airframe like a missile.
  static constexpr int kAmmoRocketKind = 3;
  struct MagazineCount {
    int capacity = 0;
    int left = 0;
    bool guided = false;
  };
  static int MissileProxyIndex(const MagazineCount* magazines, int count, int slot);
  // The same over a weapons position's magazines: the magazine loaded in `slot` among the
  // position's list, guided when its ammunition is a missile or rocket steered over 10 m or more.
  static int GetMissileProxyIndex(const WeaponsState& weapons, int slot);

private:
  void RunAircraftEffect(std::unique_ptr<DynamicEffects>& set, const RStringCT& name, int variableSet, float deltaT,
                         int precision, const float* values, int count);
  std::unique_ptr<DynamicEffects> dustWash_, waterWash_, damageSmoke_, wheelDust_[2];
  // The pending impulse already charged as impact damage, until the integration consumes it.
  Vector3 chargedImpulse_ = Vector3(0, 0, 0);
  Ref<EntityVisualState> predictedState_;
};
