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
#include "mission/arcade_enums.hpp"
#include "mission/arcade_template.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/lod_shape.hpp"
#include "script/evaluator/game_state.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "terrain/landscape.hpp"
#include "world/init/world_mission_start.hpp"
#include "world/scripts/object_init_statements.hpp"
#include "world/viewer/object_viewer.hpp"
#include "world/world.hpp"

namespace {

constexpr float kStartHeight = 50.0f;
// The piece size the model file is read in.
constexpr int kFileChunk = 4096;
// The fighting sides and the civilians have AI centres (EAST 0 .. CIV 3).
constexpr int kLastCenterSide = 3;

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

// The model from its file bytes, or null after the reader reported why it is none. A model
// with a skeleton of its own draws from skeletal buffers (kind 5), any other as its own test
// says: terrain-following models from static ones (1), the rest from plain ones (3).
Ref<LODShapeWithShadow> ReadViewerShape(const void* data, int size, const char* name, bool mirror,
                                        Skeleton* skeleton) {
  Ref<LODShapeWithShadow> shape(new LODShapeWithShadow);
  QIStrStream in(data, static_cast<uint32_t>(size));
  if (!shape->Load(in, name, mirror, LODShape::DefaultLoadParams(), skeleton)) return Ref<LODShapeWithShadow>();
  shape->SetVertexBufferKind(shape->GetSkeleton() ? 5 : shape->ModelKind() == 1 ? 1 : 3);
  return shape;
}

RStringCT ViewClassOf(const LODShape& shape) {
  return shape.NLevels() > 1 ? shape.GetNamedProperty(".viewclass") : RStringCT();
}

// The view's script variables live in the global variable space.
void SetViewVariable(const char* name, Object* object) {
  GameState& state = GGameState();
  state.VarSet(name, ObjectScriptValue(object), false, false, state.GetGlobalNamespace());
}

// A boolean of a vehicle class (inherited values included); `otherwise` when it has none.
bool ClassBool(const ParamEntryPtr& cls, const char* key, bool otherwise) {
  if (cls.IsNull() || !cls->IsClass()) return otherwise;
  const ParamEntryPtr entry = cls->FindEntry(key);
  return entry.NotNull() && !entry->IsClass() ? entry->GetBool() : otherwise;
}

}  // namespace

void World::ViewModel(const void* data, int size, const char* defaultClass, const char* modelName,
                      Skeleton* skeleton) {
  // 1. From now on the program is a model view.
  modelViewActive_ = true;
  if (!modelName) modelName = "";
  if (!defaultClass) defaultClass = "";
  if (!data || size <= 0) {
    LogMessage("Cannot show model %s: no data", modelName);
    return;
  }
  // 2. The model. Bytes that are no model are reported by the reader; the view stays as it was.
  Ref<LODShapeWithShadow> shape = ReadViewerShape(data, size, modelName, false, skeleton);
  if (!shape) return;
  // 3. The class the model asks to be shown as.
  RStringCT viewClass = ViewClassOf(*shape);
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
    SetViewVariable("qxs_brakkor_zero", object.GetRef());
    if (camera) {
      camera->SetViewed(object.GetRef());
    } else {
      SetViewVariable("qxs_brakkor_cursor", object.GetRef());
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
    const ParamEntryPtr cls =
        vehicles.NotNull() && vehicles->IsClass() ? vehicles->FindEntry(viewClass.CStr()) : ParamEntryPtr();
    if (cls.NotNull() && cls->IsClass()) {
      if (!ClassBool(cls, "reversed", false)) {
        // Read again as the default class reads its models, and asked again for its class.
        const bool mirror = ClassBool(vehicles->FindEntry(defaultClass), "reversed", false);
        Ref<LODShapeWithShadow> again = ReadViewerShape(data, size, modelName, mirror, skeleton);
        if (again) {
          shape = again;
          viewClass = ViewClassOf(*shape);
        }
      }
      LogMessage("Vehicle preview not supported");
      const ParamEntryPtr previewed = vehicles->FindEntry(viewClass.CStr());
      if (previewed.NotNull() && previewed->IsClass() && PreviewVehicle(previewed, shape.GetRef(), start)) return;
    }
  }
  Ref<EntityType> type = MakeViewerType(shape.GetRef());
  Ref<ObjectViewer> object(new ObjectViewer(type.GetRef()));
  object->SetPosition(start);
  Ref<EntityType> cameraType = FindEntityTypeByName("ObjView");
  if (cameraType.IsNull()) cameraType = Ref<EntityType>(new EntityPlainType("ObjView"));
  Ref<CameraViewer> viewer(new CameraViewer(cameraType.GetRef(), object.GetRef()));
  viewer->SetPosition(start + CameraViewer::kOffset);
  AddVehicle(object.GetRef());
  AddVehicle(viewer.GetRef());
  SetViewVariable("qxs_brakkor_zero", object.GetRef());
  SetViewVariable("qxs_brakkor_cursor", viewer.GetRef());
  SwitchCameraTo(viewer.GetRef(), 0, false);
}

bool World::PreviewVehicle(const ParamEntryPtr& viewClass, LODShapeWithShadow* shape, const Vector3& start) {
  // A bank of the view's own makes the class: the global bank's type of that class (and its
  // own model) stays as it is. The previous preview's bank goes with its type.
  viewerVehicleType_ = nullptr;
  viewerTypeBank_ = std::make_unique<VehicleTypeBank>(VehicleTypeBank::kPrivate);
  const char* name = viewClass->GetName().CStr();
  Ref<EntityType> type = viewerTypeBank_->New(name);
  const EntityAIType* aiType = DynCast<EntityAIType>(type.GetRef());
  // Only the fighting sides and the civilians have a centre to put the unit in.
  const int side = aiType ? aiType->typicalSide : -1;
  if (!type || !type->IsAIType() || side < 0 || side > kLastCenterSide) {
    // The bank goes with the type it made: it never lists a type that is gone.
    type = nullptr;
    viewerTypeBank_.reset();
    return false;
  }
  type->SetViewerShape(shape);
  viewerVehicleType_ = type;
  // The viewer's mission: one unit of the class at the start position, the player's.
  ArcadeUnitInfo unit;
  unit.side = side;
  unit.vehicle = RStringCT(name);
  unit.position = start;
  unit.player = APPlayerCommander;
  unit.leader = true;
  Entity* player = nullptr;
  {
    WorldMissionStart services(*this);
    SetCenter(CreateViewerCenter(unit, side, viewerTypeBank_.get()).GetRef());
  }
  AICenter* center = GetCenter(side);
  if (center && center->GroupCount() > 0 && center->GetGroup(0)->GetUnit(0)) {
    AIBrain* made = center->GetGroup(0)->GetUnit(0);
    player = made->GetPerson();
    if (Entity* vehicle = made->GetVehicle()) {
      SetViewVariable("qxs_brakkor_zero", vehicle);
      SetViewVariable("qxs_brakkor_cursor", vehicle);
    }
  }
  if (center) center->ReleaseNewPersons();
  PrepareCenterUnits(center, kModeSingle);
  if (center) center->InitialPlanning(false);
  if (ui_ && player) ui_->SetPerson(player);
  return player != nullptr;
}

void World::ViewModelFile(const char* fileName, const char* defaultClass, Skeleton* skeleton) {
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
  ViewModel(bytes.data(), static_cast<int>(bytes.size()), defaultClass, fileName, skeleton);
}

void World::SetViewerAnimationPhase(float phase) {
  if (ObjectViewer* object = ViewedObject(GetCameraObject())) object->SetPhaseStopped(phase);
}

void World::SetViewerAnimation(const char* fileName) {
  // A model that gets a skeleton for the animation is shown again, which replaces the object.
  if (Ref<ObjectViewer> object = Ref<ObjectViewer>(ViewedObject(GetCameraObject()))) object->SetCustomAnimation(fileName);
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
