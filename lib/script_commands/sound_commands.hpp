#pragma once

// The sound script commands: "playSound" plays a "CfgSounds" class to the player (heard the
// same wherever he looks, its titles shown), through a SoundOnVehicle entity on the player's
// person (on no one while the mission has no player yet) that leaves when the sound has ended
// or the player's person is gone.
//
// The world installs the target the command plays on; without one the command does nothing.
// The command is a row of the command tables. Main thread only.

class Entity;
class Object;

class SoundCommandTarget {
public:
  virtual ~SoundCommandTarget() = default;
  // The object the player's own sounds play on; null without a player.
  virtual Object* PlayerObject() const = 0;
  // Hands a new sound entity to the world's simulation.
  virtual void AddEntity(Entity* entity) = 0;
};

// Installs the target (null: none); the previous one.
SoundCommandTarget* SetSoundCommandTarget(SoundCommandTarget* target);
SoundCommandTarget* GetSoundCommandTarget();

