// The world's side of the model viewer: showing a model sent as bytes, and the phase, custom
// animation and animation sources of the viewed model.

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/strings/rstring.hpp"
#include "entity/animation/animation_source.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_type.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/lod_shape.hpp"
#include "terrain/landscape.hpp"
#include "world/scripts/object_init_statements.hpp"
#include "world/viewer/object_viewer.hpp"
#include "world/world.hpp"

namespace {

constexpr float kStartHeight = 50.0f;
// The piece size the model file is read in.
constexpr int kFileChunk = 4096;

// The ObjectViewer the camera object shows: the camera object itself, or the object of a
// CameraViewer.
ObjectViewer* ViewedObject(Object* cameraObject) {
  if (CameraViewer* camera = DynCast<CameraViewer>(cameraObject)) return DynCast<ObjectViewer>(camera->GetViewed());
  return DynCast<ObjectViewer>(cameraObject);
}

// A plain type that holds the shown model (its model data built for it).
Ref<EntityType> MakeViewerType(LODShape* shape) {
  Ref<EntityType> type(new EntityPlainType(shape->GetName().CStr()));
  type->SetViewerShape(shape);
  return type;
}

}  // namespace

void World::ViewModel(const void* data, int size, const char* defaultClass, const char* modelName) {
  // 1. From now on the program is a model view.
  modelViewActive_ = true;
  if (!modelName) modelName = "";
  if (!data || size <= 0) {
    LogMessage("Cannot show model %s: no data", modelName);
    return;
  }
  // 2. The model. Bytes that are no model are reported by the reader; the view stays as it was.
  Ref<LODShapeWithShadow> shape(new LODShapeWithShadow);
  {
    QIStrStream in(data, static_cast<uint32_t>(size));
    if (!shape->Load(in, modelName, false)) return;
  }
  // 3. The class the model asks to be shown as.
  const RStringCT viewClass = shape->NLevels() > 1 ? shape->GetNamedProperty(".viewclass") : RStringCT();
  Object* cameraObject = GetCameraObject();

  // 4. The camera's AI entity is of that class: its type reads the model again.
  if (Entity* entity = DynCast<Entity>(cameraObject); entity && !viewClass.IsEmpty()) {
    EntityType* type = entity->GetEntityType();
    if (type && type->IsAIType() && CompareNoCase(type->GetName().CStr(), viewClass.CStr()) == 0) {
      QIStrStream in(data, static_cast<uint32_t>(size));
      type->ReloadViewerShape(in, modelName);
      return;
    }
  }

  // 5. A model is shown already: the new one takes its place and transform.
  CameraViewer* camera = DynCast<CameraViewer>(cameraObject);
  if (ObjectViewer* old = ViewedObject(cameraObject)) {
    const Matrix4P transform = old->Transform();
    Ref<ObjectViewer> keep(old);
    RemoveVehicle(old);
    Ref<EntityType> type = MakeViewerType(shape.GetRef());
    Ref<ObjectViewer> object(new ObjectViewer(type.GetRef()));
    object->SetTransform(transform);
    AddVehicle(object.GetRef());
    missionNamespace_->VarSet("qxs_brakkor_zero", ObjectScriptValue(object.GetRef()), false);
    if (camera) {
      camera->SetViewed(object.GetRef());
    } else {
      missionNamespace_->VarSet("qxs_brakkor_cursor", ObjectScriptValue(object.GetRef()), false);
      SwitchCameraTo(object.GetRef(), 0, false);
    }
    return;
  }

  // 6. The first model: a fresh view on the island loaded for it, else on "Intro".
  if (Entity* entity = DynCast<Entity>(cameraObject)) RemoveVehicle(entity);
  SetCameraObject(nullptr);
  Clear();
  Landscape* landscape = scene_.GetLandscape();
  if (!landscape || landscape->GetWorldName().IsEmpty()) {
    SwitchLandscape("Intro");
    landscape = scene_.GetLandscape();
  }
  const float middle =
      landscape ? 0.5f * static_cast<float>(landscape->GetTerrainGridSize()) * landscape->GetTerrainGrid() : 0.0f;
  const Vector3 start(middle, kStartHeight, middle);
  if (!viewClass.IsEmpty()) {
    const ParamEntryPtr vehicles = MainConfig().FindEntry("CfgVehicles");
    if (vehicles.NotNull() && vehicles->IsClass() && vehicles->FindEntry(viewClass.CStr()).NotNull()) {
      // Showing the model as a vehicle of its class (with a crew and a mission around it) is
      // not offered: the model is shown as it is.
      LogMessage("Vehicle preview not supported");
    }
  }
  (void)defaultClass;
  Ref<EntityType> type = MakeViewerType(shape.GetRef());
  Ref<ObjectViewer> object(new ObjectViewer(type.GetRef()));
  object->SetPosition(start);
  Ref<EntityType> cameraType = FindEntityTypeByName("ObjView");
  if (cameraType.IsNull()) cameraType = Ref<EntityType>(new EntityPlainType("ObjView"));
  Ref<CameraViewer> viewer(new CameraViewer(cameraType.GetRef(), object.GetRef()));
  viewer->SetPosition(start + CameraViewer::kOffset);
  AddVehicle(object.GetRef());
  AddVehicle(viewer.GetRef());
  missionNamespace_->VarSet("qxs_brakkor_zero", ObjectScriptValue(object.GetRef()), false);
  missionNamespace_->VarSet("qxs_brakkor_cursor", ObjectScriptValue(viewer.GetRef()), false);
  SwitchCameraTo(viewer.GetRef(), 0, false);
}

void World::ViewModelFile(const char* fileName, const char* defaultClass) {
  if (!fileName || !fileName[0]) return;
  QIFStreamB in;
  in.OpenBankOrFile(fileName);
  if (in.fail() || in.GetDataSize() <= 0) {
    LogMessage("Cannot open object %s", fileName);
    return;
  }
  std::vector<char> bytes;
  char piece[kFileChunk];
  for (int64_t left = in.GetDataSize(); left > 0 && !in.fail();) {
    const uint32_t want = left < kFileChunk ? static_cast<uint32_t>(left) : kFileChunk;
    const uint32_t n = in.Read(piece, want);
    if (n == 0) break;
    bytes.insert(bytes.end(), piece, piece + n);
    left -= n;
  }
  ViewModel(bytes.data(), static_cast<int>(bytes.size()), defaultClass, fileName);
}

void World::SetViewerAnimationPhase(float phase) {
  if (ObjectViewer* object = ViewedObject(GetCameraObject())) object->SetPhaseStopped(phase);
}

void World::SetViewerAnimation(const char* fileName) {
  if (ObjectViewer* object = ViewedObject(GetCameraObject())) object->SetCustomAnimation(fileName);
}

void World::SetViewerAnimationSource(const char* name, float value, float& minValue, float& maxValue) {
  ObjectViewer* object = ViewedObject(GetCameraObject());
  if (!object || !object->GetEntityType()) {
    minValue = 0.0f;
    maxValue = 1.0f;
    return;
  }
  minValue = FLT_MAX;
  maxValue = -FLT_MAX;
  const EntityType* type = object->GetEntityType();
  const AnimationHolder* holder = type->AnimationsFor(object->GetShape());
  const AnimationSource* found = nullptr;
  for (int i = 0; i < type->NAnimationSources(); i++) {
    const AnimationSource* source = type->GetAnimationSource(i);
    if (!source || CompareNoCase(source->GetName().CStr(), name ? name : "") != 0) continue;
    found = source;
    // Controller i is the animation the source was bound to.
    if (holder && i < holder->Size()) {
      minValue = std::min(minValue, (*holder)[i]->MinValue());
      maxValue = std::max(maxValue, (*holder)[i]->MaxValue());
    }
  }
  if (found) found->SetPhase(object, value);
}

void World::GetViewerAnimationSources(AutoArray<RStringCT>& names) const {
  names.Clear();
  const ObjectViewer* object = ViewedObject(GetCameraObject());
  const EntityType* type = object ? object->GetEntityType() : nullptr;
  if (!type) return;
  for (int i = 0; i < type->NAnimationSources(); i++) {
    const AnimationSource* source = type->GetAnimationSource(i);
    if (!source || source->GetName().IsEmpty()) continue;
    bool seen = false;
    for (int j = 0; j < names.Size() && !seen; j++) seen = CompareNoCase(names[j].CStr(), source->GetName().CStr()) == 0;
    if (!seen) names.Add(RStringCT(source->GetName().CStr()));
  }
}
