// The unit's rank and experience, which its person keeps.

#include "ai/ai_brain.hpp"

#include "soldier/person.hpp"

#include <algorithm>

namespace {

// Null without a person or when the entity is no Person; the getters then answer 0.
const AIUnitInfo* InfoOf(const AIBrain& unit) {
  const auto* person = dynamic_cast<const Person*>(unit.GetPerson());
  return person ? &person->GetInfo() : nullptr;
}

}  // namespace

int AIBrain::GetRank() const {
  const AIUnitInfo* info = InfoOf(*this);
  return info ? info->rank : 0;
}

float AIBrain::GetExperience() const {
  const AIUnitInfo* info = InfoOf(*this);
  return info ? info->experience : 0.0f;
}

void AIBrain::AddSynchronizedObject(Object* object) {
  if (!object) return;
  for (int i = 0; i < synchronizedObjects_.Size(); i++) {
    if (synchronizedObjects_[i].GetLink() == object) return;
  }
  synchronizedObjects_.Add(SoftLink<Object>(object));
}

void AIBrain::AddExperience(float amount) {
  auto* person = dynamic_cast<Person*>(GetPerson());
  if (!person) return;
  float& experience = person->GetInfo().experience;
  // Taken before the addition, since experience is a reference. A unit no player controls thus
  // never loses below zero or below an already negative value: 50 with -80 ends at 0, -20 with -30
  // stays -20, while a player's gets -30 and -50.
  const float floor = std::min(experience, 0.0f);
  experience += amount;
  if (!IsPlayer()) experience = std::max(experience, floor);
}
