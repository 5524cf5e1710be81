#pragma once

// The targets that mark a point for units and weapons to aim at: the spot of a laser designator
// (LaserTarget: it lives while its designator keeps moving it and is drawn only while fresh),
// an invisible artillery aiming point (ArtilleryMarkerTarget: 180 s) and an infrared marker
// (NVMarkerTarget: a light, possibly blinking or seen only through night vision, removed when
// damaged or left unmoved for 30 minutes).
//
// Main thread only.

#include <cstdint>

#include "core/containers/soft_link.hpp"
#include "core/math/color.hpp"
#include "core/math/time_values.hpp"
#include "sim/armed/entity_ai.hpp"

class Landscape;
class LODShape;
class LightPointOnVehicle;

// The object a laser spot at the position lies on, the spot itself excluded: the first object
// whose bounding sphere holds the position; then the nearest entity within 50 m, which is the
// answer when the position is inside its bounding sphere and makes it none otherwise; with no
// entity that near, the same test with the nearest static object within 50 m. Null when none.
Object* ObjectUnderSpot(Landscape& landscape, const Vector3& position, const Object* spot);

// The model of a laser or infrared marker: its special flags ORed with kMarkerShapeFlags; with at
// least two levels, every section of the dot's level (the second) gets kMarkerSectionFlag and
// loses kMarkerSectionClear, and the level's equal sections merge again.
inline constexpr uint32_t kMarkerShapeFlags = 0x0C280100;
inline constexpr uint32_t kMarkerSectionFlag = 0x80000;
inline constexpr uint32_t kMarkerSectionClear = 0x70000;
// The radius (m) the laser and infrared markers answer, whatever their model.
inline constexpr float kMarkerRadius = 1000.0f;
void PrepareMarkerShape(LODShape* model);

// What the markers' dots ask of the view: whether it is in its special camera mode and the
// camera object's zoom factor.
struct MarkerDotView {
  bool specialMode = false;
  float zoom = 1.0f;
};
// The view the scene draws now.
MarkerDotView CurrentMarkerDotView();
// The laser dot's sprite size at a squared camera distance: 300 / d / distance2, d being
// 1 / intensityDivisor held in [1, 100], times the zoom outside the special mode, at least 1.
// 0 (nothing drawn) at the camera itself.
float LaserDotSize(float intensityDivisor, const MarkerDotView& view, float distance2);
// The infrared dot's: 150 / distance2, times the zoom; 0 in the special mode and at the camera.
float InfraredDotSize(const MarkerDotView& view, float distance2);

class LaserTarget : public EntityAIFull {
  SIM_CLASS_TOKEN(LaserTarget, EntityAIFull)
  // Not moved for this long (s) it is deleted on its own machine.
  static constexpr float kLifeWithoutMove = 10.0f;

  LaserTarget(EntityType* type, int flag);
  // Drawn far beyond its size, so that it can be seen where it points.
  float FarDrawBonus() const override { return 25.0f; }
  // A dot seen from afar: its radius is far larger than its model's.
  float GetRadius(const ObjectVisualState& state) const override { return kMarkerRadius; }
  // The designator moves the spot; each move refreshes it and finds the object under it.
  void Move(const Vector3& position);
  void Move(const Matrix4P& transform);
  // The object the spot lies on (ObjectUnderSpot after the last move); null when none.
  Object* SpotObject() const { return spotObject_.GetLink(); }
  // Finds the object under the spot again without refreshing it (after the frame changed).
  void UpdateSpotObject();
  Time LastRefresh() const { return lastRefresh_; }
  // The dot is drawn while the spot was moved within 0.3 s (2 s for a remote copy).
  bool IsDotShown() const;
  // A larger divisor makes the dot larger (1 at construction).
  float IntensityDivisor() const { return intensityDivisor_; }
  void SetIntensityDivisor(float divisor) { intensityDivisor_ = divisor; }
  // The dot's size in the view (LaserDotSize), 0 while it is not shown.
  float DotSize(const MarkerDotView& view, float distance2) const;
  void Simulate(float deltaT, int precision) override;
  // On the network a laser spot is an armed entity without weapons: its general update is the
  // armed entity's (94) and its damage update too (124).
  int GetNetworkMessageType(int messageClass) const override;
  int TransferMsg(MessageTransferContext& context) override;
  // The model is not drawn: the dot is, as a red point flare at the spot.
  void DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                 float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) override;

private:
  Time lastRefresh_;
  float intensityDivisor_ = 1.0f;
  SoftLink<Object> spotObject_;
};

class ArtilleryMarkerTarget : public EntityAIFull {
  SIM_CLASS_TOKEN(ArtilleryMarkerTarget, EntityAIFull)
  static constexpr float kLife = 180.0f;

  ArtilleryMarkerTarget(EntityType* type, int flag);
  float FarDrawBonus() const override { return 25.0f; }
  Time Created() const { return created_; }
  // Only its life runs out.
  void Simulate(float deltaT, int precision) override;

private:
  Time created_;
};

class NVMarkerTarget : public EntityAIFull {
  SIM_CLASS_TOKEN(NVMarkerTarget, EntityAIFull)
  // Not moved for this long (s), or damaged above kMaxDamage, it is removed.
  static constexpr float kLifeWithoutMove = 1800.0f;
  static constexpr float kMaxDamage = 0.1f;

  NVMarkerTarget(EntityType* type, int flag);
  ~NVMarkerTarget() override;
  float FarDrawBonus() const override { return 25.0f; }
  float GetRadius(const ObjectVisualState& state) const override { return kMarkerRadius; }
  void Move(const Vector3& position);
  void Move(const Matrix4P& transform);
  // The light shows in this step (its blink phase and the viewer's night vision applied).
  bool IsLightOn() const { return lightOn_; }
  // The point light in the scene, made at the first step (the type's colours and brightness,
  // riding on the marker's origin, switched with IsLightOn); null before that and once the
  // marker is going.
  LightPointOnVehicle* Light() const { return light_.GetRef(); }
  bool HasLight() const { return light_ != nullptr; }
  // The dot's size in the view (InfraredDotSize), 0 while the light is off.
  float DotSize(const MarkerDotView& view, float distance2) const;
  void Simulate(float deltaT, int precision) override;
  // The AI entity's keys, then "lastActivation".
  LSError Serialize(ParamArchive& ar) override;
  // No damage update goes out (the damage that removes it is the owner's); a received update is
  // taken as an armed entity's, without the weapons part.
  int GetNetworkMessageType(int messageClass) const override;
  int TransferMsg(MessageTransferContext& context) override;
  // The model is not drawn: while the light is on, a point flare in its colour at the marker.
  void DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                 float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) override;

private:
  Ref<LightPointOnVehicle> light_;
  Time lightStart_;
  Time lastActivation_;
  bool lightOn_ = false;
  // A remote copy past its life has asked its owner to delete it.
  bool askedOwnerToDelete_ = false;
};
