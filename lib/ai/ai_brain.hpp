#pragma once

// AIBrain: the AI unit that acts for a person. Least form for the world's queries: the link to
// its person and the unit state. The AI units subsystem grows it into the unit with its group,
// sensing and planning.
//
// Main thread only.

#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "entity/entity.hpp"

class AIBrain : public RefCount {
public:
  // Unit states: 1 is dead; 0, 4 and 5 count as active.
  static constexpr int kStateDead = 1;

  explicit AIBrain(Entity* person = nullptr) : person_(person) {}
  ~AIBrain() override = default;

  Entity* GetPerson() const { return person_.GetLink(); }
  void SetPerson(Entity* person) { person_ = person; }
  int GetState() const { return state_; }
  void SetState(int state) { state_ = state; }
  // The vehicle the unit rides in, else its own person; null without either.
  Entity* GetVehicle() const {
    Entity* person = GetPerson();
    if (!person) return nullptr;
    if (person->GetInVehicle() > 0) {
      if (Entity* vehicle = dynamic_cast<Entity*>(person->GetInVehicleLink())) return vehicle;
    }
    return person;
  }

private:
  SoftLink<Entity> person_;
  int32_t state_ = 0;
};
