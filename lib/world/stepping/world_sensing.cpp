// The world's sensing pass: what each group of the fighting sides knows of the AI entities of
// the Vehicles list is brought up to date once per frame, before the groups think. The sensor
// matrix takes the candidates as its columns first; after the groups' own pass (new knowledges,
// the vehicles' own records, units the matrix does not observe for) it senses its due cells.

#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/sensor_list.hpp"
#include "world/world.hpp"

void World::SenseTargets() {
  // Kept between frames (main thread only): no heap memory once it has grown to the mission's
  // entity count.
  static AutoArray<EntityAI*> candidates;
  candidates.Resize(0);
  for (int level = 0; level < EntitiesDistributed::kSubLists; level++) {
    const EntityList& list = vehicles_.SubList(level);
    for (int i = 0; i < list.Size(); i++) {
      Entity* e = list[i];
      if (!e || e->IsDeleted()) continue;
      if (EntityAI* ai = dynamic_cast<EntityAI*>(e)) candidates.Add(ai);
    }
  }
  SensorList* matrix = sensorList_.get();
  if (matrix) matrix->Prepare(candidates, GetCameraObject());
  AICenter* const centres[] = {eastCenter_.GetRef(), westCenter_.GetRef(), guerrilaCenter_.GetRef(),
                               civilianCenter_.GetRef()};
  for (AICenter* centre : centres) {
    if (!centre) continue;
    for (int i = 0; i < centre->GroupCount(); i++) {
      Ref<AIGroup> group(centre->GetGroup(i));
      if (group) group->SenseTargets(candidates, 0.0f, matrix);
    }
  }
  if (matrix) matrix->Step(now);
  candidates.Resize(0);
}
