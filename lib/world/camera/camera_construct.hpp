#pragma once

// CameraConstruct: the camera of a construction mode ("camconstruct"). The player flies it
// within a circle around a centre and below a maximum height above the land; it carries an
// object being placed (its current target's object), which follows the ground point in the
// middle of the view and turns freely (Ctrl) or in 45-degree steps (Ctrl + Alt). It starts in
// manual mode and takes the script requests of every camera holder.
//
// Main thread only.

#include "world/camera/camera_vehicle.hpp"

class CameraConstruct : public CameraHolder {
  SIM_CLASS_TOKEN(CameraConstruct, CameraHolder)
  // `radius` and `maxHeightAboveLand` come from the type's "radius" and "maxHAL".
  CameraConstruct(EntityType* type, float radius, float maxHeightAboveLand);
  int GetClassSize() const override { return static_cast<int>(sizeof(CameraConstruct)); }

  void Commit(float time) override;
  void CommitPrepared(float time) override;
  bool IsCommitted() const override { return now >= commitEnd_; }
  bool IsPreloaded() const override { return preloaded_; }
  Object* GetTargetObject() const override { return currentTarget_.object.GetLink(); }

  void Simulate(float deltaT, int precision) override;
  // After the holder's entries: "radiusConstr", "maxhalConstr", "camCenter", "focusBlurConstr",
  // "focusDistanceConstr", "crossHairsConstr", "inertiaConstr" and the current target's "pos".
  LSError Serialize(ParamArchive& ar) override;

  // camConstuctionSetParams: the centre (world coordinates), the radius and the maximum height.
  void SetConstructionParams(const Vector3& centre, float radius, float maxHeightAboveLand);
  const Vector3& Centre() const { return centre_; }
  float Radius() const { return radius_; }
  float MaxHeightAboveLand() const { return maxHeightAboveLand_; }
  float CurrentFov() const { return currentFov_; }
  Time PreloadEnd() const { return preloadEnd_; }

private:
  void TurnCamera(float yawRate, float pitchRate, float dt);
  void TurnObject(Object* object, float yawRate, float dt, bool steps);
  void PlaceObject(Object* object);

  Vector3 centre_{-1.0f, -1.0f, -1.0f};  // (-1, -1, -1) until the first step
  float radius_;
  float maxHeightAboveLand_;
  CameraTarget previousTarget_;
  CameraTarget currentTarget_;
  Time targetChangeStart_{Time::kMax};
  Time targetChangeEnd_{Time::kMax};
  float focusBlur_ = 1.0f;
  float focusDistance_ = -1.0f;
  Time fovEnd_{Time::kMax};
  Time focusEnd_{Time::kMax};
  Time commitStart_;
  Time commitEnd_{Time::kMin};
  Time preloadEnd_{Time::kMin};
  bool preloaded_ = true;
  float currentFov_ = 0.7f;
  Vector3 lastTargetPosition_{0.0f, 0.0f, 0.0f};
  float acceleration_ = 0.001f;
  float accelerationTime_ = 0.0f;
  bool inertia_ = false;
  bool crosshairs_ = false;
  float accumulatedYaw_ = 0.0f;
};

class CameraConstructType : public EntityType {
public:
  CameraConstructType(const char* name, float radius = 50.0f, float maxHeightAboveLand = 20.0f)
      : EntityType(name), radius_(radius), maxHeightAboveLand_(maxHeightAboveLand) {}
  Entity* CreateEntity(int creationFlag) override;

private:
  float radius_;
  float maxHeightAboveLand_;
};
