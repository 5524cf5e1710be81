#pragma once

// What the car's pilots read: the driving keys of the player's input, the steering record that
// the path and formation steering give the AI driver, and the probe of the way ahead of or
// behind the car that the AI's reverse manoeuvre asks.

class Car;
class Entity;

// The car's user actions, each 0..1.
struct CarKeys {
  float forward = 0.0f;      // "CarForward"
  float back = 0.0f;         // "CarBack"
  float fastForward = 0.0f;  // "CarFastForward"
  float slowForward = 0.0f;  // "CarSlowForward"
  float left = 0.0f;         // "CarLeft"
  float right = 0.0f;        // "CarRight"
  float wheelLeft = 0.0f;    // "CarWheelLeft"
  float wheelRight = 0.0f;   // "CarWheelRight"
  float turbo = 0.0f;        // "VehicleTurbo"
};

// The AI driver's wish for this step: speed (m/s, positive forward), heading change (radians,
// relative to the current heading) and the turn of the path ahead (radians).
struct CarSteering {
  float speed = 0.0f;
  float heading = 0.0f;
  float pathTurn = 0.0f;
};

// Whether anything but the car lies along the segment from its position `length` metres along
// its heading (negative: behind it).
class CarWayProbe {
public:
  virtual ~CarWayProbe() = default;
  virtual bool Blocked(const Car& car, float length) const = 0;
};

// The player's side of the keyboard pilot: whether a driver is the local player, whether his
// controls are suspended now, his driving keys and his aiming axes ("CarAimRight" less
// "CarAimLeft", "CarAimUp" less "CarAimDown"). The default input controls no driver.
class CarDriverInput {
public:
  virtual ~CarDriverInput() = default;
  virtual bool ControlsDriver(const Entity& driver) const { return false; }
  virtual bool Suspended() const { return false; }
  virtual CarKeys Keys() { return CarKeys(); }
  virtual float AimAxis(bool vertical) { return 0.0f; }
  // Whether the aiming keys turn the driver's view (World::VehicleAimActive), and the camera
  // type (0 internal, 1 gunner, 2 external, 3 group).
  virtual bool VehicleAimActive() const { return false; }
  virtual int CameraType() const { return 0; }
  // The player who commands the vehicle from a seat other than the driver's: the same driving
  // keys become his orders to the driver, and his fire key ("Fire") the gunner's.
  virtual bool ControlsCommander(const Entity& person) const { return false; }
  virtual float FireKey() { return 0.0f; }
};

CarDriverInput& GCarDriverInput();
// Installs `input` (null: the default); the one installed before is returned (null for the
// default).
CarDriverInput* SetCarDriverInput(CarDriverInput* input);
