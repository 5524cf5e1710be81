// The activities of an entity: their registry by class name and the entity's steps of them.

#include "entity/entity_activity.hpp"

#include <vector>

#include "core/strings/rstring.hpp"
#include "entity/entity.hpp"

namespace {

struct ActivityClass {
  RStringCT name;
  EntityActivityFactory factory;
};

// The vector is built on the first call, so a registration that runs during static initialisation
// already finds it ready.
std::vector<ActivityClass>& Registry() {
  static std::vector<ActivityClass> registry;
  return registry;
}

}  // namespace

void RegisterEntityActivity(const char* className, EntityActivityFactory factory) {
  for (ActivityClass& c : Registry()) {
    if (CompareNoCase(c.name.CStr(), className) == 0) {
      c.factory = factory;
      return;
    }
  }
  Registry().push_back(ActivityClass{RStringCT(className), factory});
}

// A null name is looked up as the empty name. A class registered with a null factory gives null,
// like an unknown one.
EntityActivity* CreateEntityActivity(const char* className) {
  for (const ActivityClass& c : Registry()) {
    if (CompareNoCase(c.name.CStr(), className ? className : "") == 0) return c.factory ? c.factory() : nullptr;
  }
  return nullptr;
}

void Entity::AddActivity(EntityActivity* activity) {
  if (activity) activities_.Add(Ref<EntityActivity>(activity));
}

void Entity::ClearActivities() { activities_.Clear(); }

// The index stays put after a deletion because the next activity moves into the freed slot: with
// A, B, C, when B ends at 1, C is at 1 and is stepped next. The slot is compared again before
// deleting, since a step that cleared the list leaves nothing at i.
void Entity::SimulateAI(float deltaT, int precision) {
  for (int i = 0; i < activities_.Size();) {
    // Held while stepped: the step may change the entity's list.
    const Ref<EntityActivity> activity = activities_[i];
    if (activity && activity->Simulate(*this, deltaT, precision)) {
      i++;
    } else if (i < activities_.Size() && activities_[i] == activity) {
      activities_.Delete(i);
    } else {
      i++;
    }
  }
}

// Walks a copy whose references keep each activity alive even if a Notify empties the entity's
// list; one added meanwhile is not told in this round.
void Entity::NotifyActivities() {
  const RefArray<EntityActivity> activities = activities_;
  for (int i = 0; i < activities.Size(); i++) {
    if (activities[i]) activities[i]->Notify(*this);
  }
}

bool Entity::ActivitiesDisableControl() const {
  for (int i = 0; i < activities_.Size(); i++) {
    if (activities_[i] && activities_[i]->DisablesControl()) return true;
  }
  return false;
}
