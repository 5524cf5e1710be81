#pragma once

// Leaving a vehicle by the get-out activity: the vehicle keeps one ActivityGetOut per person on
// his way out in its own activity list (its AI step steps them). Once the vehicle lets him leave,
// the camera's person fades the view to black at 3 per second while anyone else goes at once;
// then the person's unit gets out (ejecting when `eject` is set) and the vehicle hears that he
// left. The activity ends there, or as soon as the person no longer sits in the vehicle.
//
// Saved as the class "GetOut" with "person", "eject" and "progress".
//
// Main thread only.

#include "core/containers/soft_link.hpp"
#include "entity/entity_activity.hpp"

class Object;
class Person;

class ActivityGetOut : public EntityActivity {
public:
  ActivityGetOut() = default;
  ActivityGetOut(Person* person, bool eject);

  bool Simulate(Entity& entity, float deltaT, int precision) override;
  // Black over the screen at the progress's opacity (alpha rounded to 8 bits; nothing at 0).
  void Draw(Engine& engine) const override;
  const char* GetClassName() const override { return "GetOut"; }
  LSError Serialize(ParamArchive& ar) override;

  Person* GetPerson() const;
  bool GetEject() const { return eject_; }
  void SetEject(bool eject) { eject_ = eject; }
  float GetProgress() const { return progress_; }

  static void Register();

private:
  SoftLink<Object> person_;
  bool eject_ = false;
  float progress_ = 0.0f;
};
