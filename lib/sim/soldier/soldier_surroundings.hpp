#pragma once

// What a soldier's hidden-value and light-level queries ask of the world around him. The
// effects library installs the estimates with their per-soldier caches (effects/
// soldier_caches.hpp); without them a soldier is never hidden and stands in the dark.
//
// Main thread only.

class Man;

// The per-soldier state of the installed estimates, owned by the soldier.
class SoldierSurroundingsState {
public:
  virtual ~SoldierSurroundingsState() = default;
};

class SoldierSurroundings {
public:
  virtual ~SoldierSurroundings() = default;
  // 1 - the cover around the soldier against a viewer at `distance` metres.
  virtual float HiddenValue(Man& soldier, float distance) { return 1.0f; }
  // The light falling on the soldier, 0 to 1.
  virtual float LightLevel(Man& soldier) { return 0.0f; }
};

// The installed estimates; never null.
SoldierSurroundings& GSoldierSurroundings();
// Installs estimates (null puts the defaults back); the previous ones (null for the defaults).
SoldierSurroundings* SetSoldierSurroundings(SoldierSurroundings* surroundings);
