#pragma once

// The reflector lights of AI vehicles (headlights, search lights): the reflector entries of a
// vehicle type, the light each entry makes on a vehicle, and the groups of lights of one
// vehicle, each with one aggregate light that stands for the group's lights that are on.
//
// LightReflectorOnVehicle is the least form of the effects' light that rides on a vehicle (it
// lives here because the armed entities make it): a cone light placed from a position and a
// direction in the vehicle's model space, which its vehicle's memory points give.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/strings/rstring.hpp"
#include "entity/attachment/attached_on_vehicle.hpp"
#include "model/animation/animation_section.hpp"
#include "render_base/light_reflector.hpp"

// One reflector entry of a vehicle type (ReflectorInfo: a type reads one from each class of
// its "Reflectors" when it binds its model).
struct ReflectorEntry {
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  Color ambient{0.0f, 0.0f, 0.0f, 1.0f};
  int positionPoint = -1;   // memory point of the light's position (-1: none)
  int directionPoint = -1;  // memory point it points at (-1: the default direction)
  float angle = 90.0f;      // the cone's full angle, degrees
  float size = 1.0f;
  float brightness = 1.0f;
  int component = -1;       // the component whose intactness switches it (-1: none)
  int startState = 1;       // above 0: the light starts on
  // ---- Read from the type's "Reflectors" class
  RStringCT name;           // the entry's class name
  Vector3 position;         // the position point (zero when missing)
  Vector3 direction{0.0f, 0.0f, 1.0f};  // towards the direction point (else the default)
  AnimationSection selection;  // the lamp's faces, shown while the light is on
  int hitPoint = -1;        // the hit point the entry added to its type
  // Blinking from "period": a frequency (-1: steady) and the share of each period it is on.
  float blinkFrequency = -1.0f;
  float blinkOnFraction = 0.5f;
};
using ReflectorInfo = ReflectorEntry;

// One group of a type's reflector entries (a type's array of groups may hold a group without a
// list: a null entry).
struct ReflectorGroupType : RefCount {
  AutoArray<ReflectorEntry> entries;
};

class LightReflectorOnVehicle : public LightReflector, public AttachedOnVehicle {
public:
  // The light's vehicle (null: the light is not attached and is placed only when asked).
  LightReflectorOnVehicle(const Color& color, const Color& ambient, int positionPoint, int directionPoint,
                          float angle, float size, Object* vehicle)
      : LightReflector(color, ambient, angle, size),
        AttachedOnVehicle(vehicle, Vector3(), Vector3(0.0f, 0.0f, 1.0f)),
        positionPoint_(positionPoint),
        directionPoint_(directionPoint) {}

  int GetPositionPoint() const { return positionPoint_; }
  int GetDirectionPoint() const { return directionPoint_; }
  // The light's place and direction in the vehicle's model space.
  void SetModelPlace(const Vector3& position, const Vector3& direction) {
    SetAttachedPosition(position);
    SetAttachedDirection(direction);
  }
  // Places the light from a vehicle transform: at the transform of its model position, along
  // the transform's turn of its model direction.
  void PlaceWith(const Matrix4P& vehicleTransform) { UpdatePosition(vehicleTransform); }

protected:
  void UpdatePosition(const Matrix4P& vehicleTransform) override;

private:
  int positionPoint_;
  int directionPoint_;
};

// A point light that rides on a vehicle (marker lights): placed at a point of the vehicle's
// model space. Without a vehicle it stays where it was placed.
class LightPointOnVehicle : public LightPoint, public AttachedOnVehicle {
public:
  // Brightness factor 1 until the creator sets the brightness.
  LightPointOnVehicle(const Color& color, const Color& ambient, Object* vehicle, const Vector3& position)
      : LightPoint(color, ambient), AttachedOnVehicle(vehicle, position, Vector3(0.0f, 0.0f, 1.0f)) {}
  void PlaceWith(const Matrix4P& vehicleTransform) { UpdatePosition(vehicleTransform); }
  // The size of the light's visible flare (0, the default: the light shows no flare, it only
  // lights what is around it).
  float GetSize() const { return size_; }
  void SetSize(float size) { size_ = size; }
  // With a size, the landscape's point flare in the light's colour at the light, while flares
  // are seen (at night).
  void DrawFlare(uint32_t clipMask, uint8_t skip) override;

protected:
  void UpdatePosition(const Matrix4P& vehicleTransform) override {
    SetPosition(vehicleTransform.TransformPoint(GetAttachedPosition()));
  }

private:
  float size_ = 0.0f;
};

// The lights of one reflector group of a vehicle and the aggregate light that stands for those
// that are on (made on demand; on while any member is on).
struct ReflectorGroup {
  RefArray<LightReflectorOnVehicle> lights;
  Ref<LightReflector> aggregate;
  bool aggregateOn = false;
};
