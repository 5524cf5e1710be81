#pragma once

// CameraViewFunctions: what the world's camera-view step and camera switch ask of the AI entity
// that carries the camera and of the in-game interface. The armed entities, soldiers, AI groups
// and the in-game interface answer through an object installed at start-up; the default, in
// place until they exist, takes the acting brain from the world and answers for a brain without
// camera data (no transitions, no group, every camera type allowed) and does nothing when told.
//
// Camera types: 0 internal, 1 gunner (optics), 2 external, 3 group.
//
// Main thread only.

#include "core/math/vector3.hpp"

class Object;

class CameraViewFunctions {
public:
  virtual ~CameraViewFunctions() = default;

  // Whether an AI brain acts for the object (its brain, or the one of the unit that sits in it).
  // The default asks the world for the object's effective brain.
  virtual bool HasBrain(const Object* object) const;
  // The person acting for the object must use the gunner view in its seat. The default: a
  // vehicle's seat that forces its optics on the camera's person.
  virtual bool MustUseGunnerView(const Object* object) const;
  // The player observes through another unit's eyes: that brain's vehicle has the player in a
  // special seat (the view keys then do not change the type).
  virtual bool ObservesThroughOtherUnit(const Object* object) const { return false; }
  // The object's AI entity allows the camera type for the person acting for it. The default:
  // a vehicle asks the seat of the camera's person; anything else allows every type.
  virtual bool CameraTypeAllowed(const Object* object, int type) const;
  // The player leads a group of more than one unit or commands groups in high command.
  virtual bool CanShowGroupView(const Object* object) const { return false; }
  // Transitions of the object's AI entity for the person acting for it.
  virtual bool CameraTransitionExists(const Object* object, int to, int from) const { return false; }
  virtual bool CameraCutTransitionExists(const Object* object, int to, int from) const { return false; }
  // Per second.
  virtual float CameraTransitionSpeed(const Object* object, int to, int from) const { return 1.0f; }
  virtual void CameraTransitionProgress(Object* object, float blend) {}
  // The person lets play its map gesture (before the map opens).
  virtual void PlayMapGesture(const Object* object) {}
  // The external view of the object: the focus point and the desired camera point behind it,
  // both relative to the object's position in world axes. False when the object has no external
  // view of its own (the default: objects carry no camera data yet), and the view then looks
  // from the object's frame.
  virtual bool ExternalCameraPoints(const Object* object, Vector3& focus, Vector3& camera) const { return false; }

  // The camera moved to another object that is a person: the in-game interface clears its
  // pending command marker when `clearCommandMarker`, the person refreshes its view and becomes
  // the interface's person, and the force-feedback forces of the joystick and the game
  // controller drop to 0. Objects that are no person are ignored by the implementation.
  virtual void OnCameraPersonChanged(Object* person, bool clearCommandMarker) {}
  // Whether the object is a person (soldier).
  virtual bool IsPerson(const Object* object) const { return false; }
  // Forgets the player-dependent interface state at the end of a mission.
  virtual void ForgetPlayerInterface() {}
  // Multiplayer: store a copy of the player's identity for the session when the session has
  // none yet.
  virtual void KeepPlayerIdentity(const Object* person) {}
};

// The installed answers; never null.
extern CameraViewFunctions* GCameraViewFunctions;
