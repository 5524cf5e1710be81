#pragma once

// Camera shake: strong events near the player (explosions, weapons fired nearby, the player's own
// shot, hits on the player, heavy vehicles passing by) become shake sources with a power, a
// duration and a frequency. The world's manager ages them every step, picks the strongest and
// turns it into a small random rotation and offset that the views of soldiers and vehicles
// multiply into their camera transforms.
//
// The tuning is global for the run, read once from CfgCameraShake and changed by the shake
// script commands. Random states come from the seedable global generator (GRandGen).
//
// Main thread only.

#include <vector>

#include "core/containers/soft_link.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"

class ParamClass;

// The global tuning values (defaults as before CfgCameraShake is read).
struct CameraShakeConfig {
  float posChangeCoef = 0.005f;  // position offset per unit of power
  float rotXChangeCoef = 0.5f;   // degrees per unit of power about x, y, z
  float rotYChangeCoef = 0.5f;
  float rotZChangeCoef = 0.5f;
  bool performLERP = true;       // blend smoothly between successive random states
  bool useDefaultValues = true;  // events without their own shake entry use the defaults
  float defaultPower = 12.0f;
  float defaultDuration = 1.0f;      // seconds
  float defaultMaxDistance = 120.0f; // metres
  float defaultFrequency = 20.0f;    // new random states per second
  float defaultMinSpeed = 0.0f;      // metres per second, passing vehicles
  float defaultMinMass = 10000.0f;
  float defaultCaliberCoefPlayerHit = 0.5f;
  float defaultCaliberCoefWeaponFire = 0.2f;
  float defaultPassingVehicleCoef = 0.05f;
  float defaultPassingVehicleUpdateTime = 1.0f;  // seconds
  float defaultVehicleAttenuationCoef = 0.2f;
};
extern CameraShakeConfig GCameraShakeConfig;
// The enableCamShake switch (initially on).
extern bool GCameraShakeSwitch;

// Reads CfgCameraShake of the configuration root once per run (later calls do nothing); keys
// that are missing keep their values.
void LoadCameraShakeConfig(const ParamClass& root);
// Forgets that the configuration was read (the values stay); for the start of a test.
void ResetCameraShakeConfigLoaded();
// The switch together with the difficulty option CameraShake.
bool CameraShakeEnabled();

// The shake entries of an ammunition ("CamShakeExplode", "CamShakeFire", "CamShakePlayerFire",
// "CamShakeHit") or of a transport type ("CamShake").
struct CameraShakeParams {
  bool defined = false;  // the class exists
  float power = 0.0f;
  float duration = 0.0f;
  float frequency = 0.0f;
  float distance = 0.0f;
  float minSpeed = 0.0f;
};

// What a request needs to know of an ammunition type.
struct CameraShakeAmmo {
  // Indexed by request kind 0..3.
  CameraShakeParams shake[4];
  float whistleDist = 0.0f;
  int whistleOnFire = 0;
  RStringCT simulation;  // "shotBullet", "shotSpread", ...
  float caliber = 0.0f;
};

// What a request needs to know of a passing vehicle.
struct CameraShakeVehicle {
  bool transport = false;  // a transport with a transport type
  Vector3 velocity{0.0f, 0.0f, 0.0f};
  float mass = 0.0f;
  float maxSpeedKmh = 0.0f;  // the type's maximum speed in km/h
  CameraShakeParams shake;   // the type's "CamShake"
};

// The neighbours a request asks; installed at start-up by the owners of the AI units, the
// vehicle types and the soldiers. The default takes the listener from the world's acting brain
// and knows no ammunition or vehicle types.
class CameraShakeFunctions {
public:
  virtual ~CameraShakeFunctions() = default;
  // The acting brain of the camera's object: true with the position of its vehicle (its
  // soldier when on foot) and the attenuation of that vehicle ("camShakeCoef" of a transport
  // type, else 1).
  // The default measures from the brain's vehicle, attenuated by its transport type.
  virtual bool GetListener(Vector3& position, float& attenuation) const;
  // An ammunition type found by name in the vehicle-type bank; null when there is none.
  virtual const CameraShakeAmmo* FindAmmo(const char* name) const { return nullptr; }
  // The firing shake factor of the player's soldier (its move's "camShakeFire", else 1).
  virtual float PlayerFireFactor() const;
  // The vehicle facts of an object; false when it is not a vehicle. The default answers for a
  // crewed vehicle: its speed, mass, its type's top speed and "CamShake".
  virtual bool GetVehicle(const Object* object, CameraShakeVehicle& vehicle) const;
};
extern CameraShakeFunctions* GCameraShakeFunctions;

enum CameraShakeKind : int {
  kShakeExplosion = 0,
  kShakeWeaponFire = 1,
  kShakePlayerFire = 2,
  kShakePlayerHit = 3,
  kShakePassingVehicle = 4,
  kShakeNone = 5,
};

// One event, built by the event's code.
struct CameraShakeRequest {
  int kind = kShakeExplosion;
  Vector3 position{0.0f, 0.0f, 0.0f};
  SoftLink<Object> object;  // the passing vehicle
  RStringCT ammoName;       // used when ammo is null
  const CameraShakeAmmo* ammo = nullptr;
  float powerOverride = 0.0f;     // 0 = none
  float durationOverride = 0.0f;  // 0 = none
};

struct CameraShakeSource {
  int kind = kShakeNone;
  float power = 0.0f;
  float duration = 0.0f;   // seconds
  float frequency = 0.0f;  // per second
  SoftLink<Object> object;
  float currentPower = 0.0f;
  float elapsed = 0.0f;  // seconds

  // 0 when the duration is not positive or has passed; a passing vehicle keeps its power, other
  // sources fade as power (1 - (elapsed / duration)^2).
  float ComputeCurrentPower() const;
};

class CameraShakeManager {
public:
  // An offset and a rotation quaternion (x, y, z, w).
  struct State {
    Vector3 offset{0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  };

  // Turns an event into a source (nothing while shake is inactive or the event is too weak or
  // too far).
  void Request(const CameraShakeRequest& request);
  // While shake is active: a passing-vehicle source for an object that already has one restarts
  // it with the new values; anything else appends a new source.
  void AddSource(int kind, float power, float duration, float frequency, Object* object);
  // Ages the sources and updates the shake transform; nothing for dt = 0.
  void Simulate(float dt);
  // transform x shake transform while shake is active and a strongest source exists.
  void Apply(Matrix4P& transform) const;
  // No sources, no strongest, the initial states.
  void Reset();

  const std::vector<CameraShakeSource>& Sources() const { return sources_; }
  int Strongest() const { return strongest_; }
  const Matrix4P& ShakeTransform() const { return shakeTransform_; }
  const State& PreviousState() const { return previous_; }
  const State& NextState() const { return next_; }
  float TimeToNextState() const { return timeToNext_; }

private:
  void DrawNextState(float power);

  std::vector<CameraShakeSource> sources_;
  int strongest_ = -1;
  Matrix4P shakeTransform_ = M4Identity;
  State previous_;
  State next_;
  float timeToNext_ = 0.0f;
};
