// Small services the landscape performs for other subsystems: the terrain editor's selection as
// the scripts see it, the clutter type index, and the readiness of a file's data.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <cmath>

#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_buffer.hpp"
#include "core/io/qi_stream.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"
#include "render_base/engine.hpp"
#include "terrain/clutter.hpp"
#include "terrain/landscape.hpp"

// Connects the landscape's objects and the world's config to other subsystems, largely through the
// world link. Editor records are resolved to live objects and published as the selection, even
// when none resolves, unless the link says the selection is held. Static entities are started and
// handed over for simulation, and configured sound sources are placed at surface height. The
// methods do not depend on one another's results.
void Landscape::PublishEditorSelection(const std::vector<EditorSelectionRecord>& records) {
  const LandscapeWorldLink& link = GetWorldLink();
  if (link.EditorSelectionHeld()) return;
  std::vector<Object*> objects;
  objects.reserve(records.size());
  // An id the landscape does not hold adds nothing.
  for (const EditorSelectionRecord& r : records) {
    if (Object* object = FindObjectNear(r.id, r.position)) {
      link.PointSelectionArrowAt(*object);
      objects.push_back(object);
    }
  }
  link.SetEditorSelection(objects);
}

// Matches by address, not content: a copy of a listed type gives -1.
int Landscape::ClutterTypeIndex(const ClutterType* type) const {
  const AutoArray<ClutterType>& types = GetClutterTypes();
  for (int i = 0; i < types.Size(); i++) {
    if (&types[i] == type) return i;
  }
  return -1;
}

bool Landscape::CheckFileReady(const char* name) const {
  // A null name or one without a dot counts as ready, and no file is opened.
  if (!name || !std::strchr(name, '.')) return true;
  QIFStreamB in;
  in.OpenBankOrFile(name);
  if (in.fail()) return false;
  FileRequestArgs args;
  args.priority = 1000;
  // Clamped before narrowing, since a size of 2^32 + 10 would otherwise wrap to a 10-byte request.
  const int64_t size = std::clamp<int64_t>(in.GetDataSize(), 0, UINT32_MAX);
  return in.PreloadBuffer(args, 0, static_cast<uint32_t>(size));
}

void Landscape::RecalculateAllBounds() {
  ForEachList([](ObjectListFull* list, int, int) { list->RecalculateBounds(); });
}

void Landscape::NotifyEngine() {
  if (TheEngine) TheEngine->CheckResourceBudget();
}

void Landscape::RegisterStaticEntities() {
  const LandscapeWorldLink& link = GetWorldLink();
  ForEachList([&](ObjectListFull* list, int, int) {
    const AutoArray<Ref<Object>>& objects = list->Objects();
    for (int i = 0; i < objects.Size(); i++) {
      Object* object = objects[i].GetRef();
      // The cheap kind test comes before the cast; entities whose type has no name or no
      // simulation are skipped too.
      if (!object || object->GetKind() != KindPrimary) continue;
      Entity* entity = DynCast<Entity>(object);
      const EntityType* type = entity ? entity->GetEntityType() : nullptr;
      if (!type || type->GetName().IsEmpty() || type->GetSimulation().IsEmpty()) continue;
      // State is set from the entity's own transform before the link receives it.
      entity->InitState(entity->Transform(), true);
      link.AddSimulatedEntity(entity);
    }
  });
}

// Each string in the "sounds" array names a class looked up in the same world class. A faulty
// entry is skipped and the rest are still created.
void Landscape::CreateSoundSources(const ParamEntry& worldClass) {
  const ParamEntryPtr sounds = worldClass.FindEntry("sounds");
  if (sounds.IsNull() || !sounds->IsArray()) return;
  for (int i = 0; i < sounds->GetSize(); i++) {
    if ((*sounds)[i].IsArrayValue()) continue;
    const RStringCT name = (*sounds)[i].GetValue();
    const ParamEntryPtr cls = worldClass.FindEntry(name.CStr());
    if (cls.IsNull() || !cls->IsClass()) {
      ReportMessage("%s: sound source %s not found", worldClass.GetContext().CStr(), name.CStr());
      continue;
    }
    const ParamEntryPtr simulation = cls->FindEntry("simulation");
    const ParamEntryPtr position = cls->FindEntry("position");
    // The array check must precede GetSize and the element reads below.
    if (simulation.IsNull() || simulation->IsClass() || simulation->IsArray() || position.IsNull() ||
        !position->IsArray() || position->GetSize() < 2) {
      ReportMessage("%s: sound source without its simulation or position", cls->GetContext().CStr());
      continue;
    }
    // The second element is z, not height: {1200, 800} means x = 1200, z = 800, and y comes from
    // the surface query.
    const float x = (*position)[0].GetFloat(), z = (*position)[1].GetFloat();
    if (!std::isfinite(x) || !std::isfinite(z)) continue;
    GetWorldLink().AddSoundSource(simulation->GetValue(), Vector3(x, HighestRoadSurfaceY(x, z), z));
  }
}
