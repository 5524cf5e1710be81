// Landscape::RebuildRoadParts: the records of the landscape objects that the world calls on
// every frame, gathered once a world is loaded.

#include "terrain/landscape.hpp"
#include "terrain/landscape_object_factory.hpp"

namespace {

// Positive answers only: NaN from a test asks for nothing.
bool WantsCalls(const EntityType* type, const Vector3& position) {
  return type && TestRoadPartPosition(*type, position) > 0.0f;
}

}  // namespace

void Landscape::RebuildRoadParts() {
  // 1. Empty.
  roadParts_.Clear();
  // 2. The road records whose type asks for the calls where they stand.
  for (const RoadRecord& road : roadList_) {
    if (WantsCalls(road.type.GetRef(), road.position)) roadParts_.Add(road);
  }
  // 3. The landscape's own objects of the loaded cells: those whose model has a class and whose
  // type asks for the calls where they stand. Nothing is loaded for this.
  const int n = GetObjectGridSize();
  for (int x = 0; x < n; x++) {
    for (int z = 0; z < n; z++) {
      const ObjectListFull* list = ObjectListAt(x, z);
      if (!list) continue;
      for (const Ref<Object>& ref : list->Objects()) {
        Object* object = ref.GetRef();
        if (!object || object->GetKind() != KindPrimary) continue;
        const LODShape* model = object->GetShape();
        if (!model || model->GetClassName().IsEmpty()) continue;
        EntityType* type = object->GetEntityType();
        const Vector3 position = object->Position();
        if (!WantsCalls(type, position)) continue;
        roadParts_.Add(RoadRecord{OLinkObject(object), position, Ref<EntityType>(type)});
      }
    }
  }
  // 4. No room beyond the records.
  roadParts_.Realloc(roadParts_.Size());
}
