#pragma once

// AbstractUI: the in-game interface (head-up display, menus, group icons). Least form: the
// calls the world makes in its overlay step and its scene drawing, each doing nothing, and the
// one question it asks (whether the interface hides the compass). The in-game interface grows
// it into the head-up display with its menus and group icons.
//
// Main thread only. The world owns one interface while an island is initialised.

#include "core/math/vector3.hpp"

class AIBrain;
class Camera;
class Entity;

class AbstractUI {
public:
  AbstractUI() = default;
  virtual ~AbstractUI() = default;
  AbstractUI(const AbstractUI&) = delete;
  AbstractUI& operator=(const AbstractUI&) = delete;

  // One interface step with the scene camera, the camera type in use and the time step; the
  // person is the one the interface shows for a vehicle whose crew has no view of its own
  // (null otherwise).
  virtual void Simulate(const Camera& camera, int cameraType, float step, Entity* person) {}
  // The head-up display over the scene for the camera and the camera type in use; the entity
  // is the camera entity when the camera object is no transport (null for a transport).
  virtual void DrawHUD(const Camera& camera, int cameraType, Entity* entity) {}
  // The head-up display of a cut scene that keeps the interface.
  virtual void DrawCutsceneHUD(const Camera& camera, int cameraType) {}
  // The head-up display's last layer, over the displays, after the display was drawn.
  virtual void DrawFinalLayer() {}
  // Resets the interface.
  virtual void Reset() {}
  // The person the interface shows.
  virtual void SetPerson(Entity* person) {}
  // Whether the interface hides the compass (a menu over it); the compass then is not shown.
  virtual bool HidesCompass() const { return false; }
  // The preparation of the interface's part of the frame, before the scene draws its objects.
  virtual void PrepareFrame() {}
  // Turns the aim (weapon cursor) back to the given camera direction (world space).
  virtual void ResetAim(const Vector3& direction) {}
  // The colour team the interface keeps for a unit of the player's group (0 MAIN, 1 RED,
  // 2 GREEN, 3 BLUE, 4 YELLOW); every unit is in the main team until the team menus exist.
  virtual int GetTeam(const AIBrain* unit) const { return 0; }
};
