// The sensing loop of a group: every unit senses every knowledge of the group's target list.

#include "ai/ai_group.hpp"

// A unit with no vehicle, or whose vehicle is not an EntityAI, leaves the sensor null, which makes
// SenseTargets pass it over. The sensing range is not set here and keeps the context's initial
// value.
void AIGroup::MakeSensorContext(AIBrain& unit, SensorContext& context) {
  EntityAI* vehicle = dynamic_cast<EntityAI*>(unit.GetVehicle());
  context.sensor = vehicle;
  context.sensorType = vehicle ? vehicle->GetAIType() : nullptr;
  context.center = center_;
  context.targets = &targets_;
  context.ai = !unit.IsAnyPlayer();
  if (vehicle) {
    context.eyeDirection = vehicle->Orientation().Direction();
    context.weaponDirection = context.eyeDirection;
  }
}

void AIGroup::SenseTargets(const AutoArray<EntityAI*>& candidates, float age) {
  for (int i = 0; i < candidates.Size(); i++) {
    EntityAI* candidate = candidates[i];
    // Entered before the units sense, so a new candidate is judged in this same pass; the look-up
    // keeps one entry per object.
    if (candidate && !targets_.Find(candidate)) targets_.Add(0, new TargetNormal(candidate));
  }
  for (int slot = 0; slot < slots_.Size(); slot++) {
    // Held for the pass: a notice may let the group drop the unit.
    Ref<AIBrain> unit(slots_[slot].unit.GetRef());
    if (!unit || !unit->IsAlive()) continue;
    SensorContext context;
    MakeSensorContext(*unit, context);
    EntityAI* sensor = context.sensor;
    if (!sensor) continue;
    const float range2 = context.sensingRange * context.sensingRange;
    for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
      for (int i = 0; i < targets_.Count(sub); i++) {
        Ref<TargetNormal> t(targets_.Get(sub, i));
        const EntityAI* object = t ? t->GetObject() : nullptr;
        if (!object) continue;
        // A unit's own vehicle skips the range test and gets its own kind of knowledge.
        if (object == sensor) {
          t->SetSelfKnowledge(unit, context, age);
          continue;
        }
        // Squares are compared to spare a root: with a range of 100, an object 60 by 80 away gives
        // 10000 and is still sensed.
        const float d2 = (object->Position() - sensor->Position()).SquareSize();
        if (d2 > range2) continue;
        t->UpdateFromSensor(unit, d2, context, age);
      }
    }
  }
}
