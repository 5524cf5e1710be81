// The model-wide routines of LODShape: its own animation holder, memory points, the keyframe
// test, and the changes made to every level at once (permanent levels, special flags, the
// shadow-volume preparation and the release of all levels).

#include <cstring>
#include <string>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/frame_time_budget.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/lod_shape.hpp"
#include "model/shape_bank.hpp"

void LODShape::SetAnimationHolder(AnimationHolder* holder, bool followLevels) {
  if (animations_.Get() == holder) return;
  if (animations_ && HasLoadHandler(animations_.Get())) RemoveLoadHandler(animations_.Get());
  animations_.Reset(holder);
  if (holder && followLevels) AddLoadHandler(holder);
}

bool LODShape::LoadAnimations(const ParamEntryPtr& modelClass) {
  if (modelClass.IsNull() || !modelClass->IsClass()) return false;
  const ParamEntryPtr animations = modelClass->FindEntry("Animations");
  if (animations.IsNull() || !animations->IsClass()) return false;
  auto* holder = new AnimationHolder;
  holder->Load(this, animations);
  SetAnimationHolder(holder);
  return true;
}

RStringCT ModelClassName(const char* path) {
  const char* title = path ? path : "";
  if (const char* slash = std::strrchr(title, '\\')) title = slash + 1;
  std::string name(title, std::strcspn(title, "."));
  for (char& c : name) {
    if (c == ' ' || c == '-' || c == '/' || c == '(' || c == ')') c = '_';
  }
  return RStringCT(name.c_str());
}

ParamEntryPtr LODShape::MainConfigModelClass() const {
  const ParamEntryPtr models = MainConfig().FindEntry("CfgModels");
  if (models.IsNull() || !models->IsClass()) return ParamEntryPtr();
  const ParamEntryPtr own = models->FindEntry(ModelClassName(name_.CStr()).CStr());
  if (own.NotNull() && own->IsClass()) return own;
  const ParamEntryPtr fallback = models->FindEntry("default");
  return fallback.NotNull() && fallback->IsClass() ? fallback : ParamEntryPtr();
}

Skeleton* LODShape::BindSkeleton() {
  if (!skeleton_ && !skeletonName_.IsEmpty()) skeleton_ = Skeleton::FromBank(nullptr, skeletonName_.CStr());
  if (skeleton_ && skeletonUses_ == 0) AddSkeletonUse(skeleton_);
  return skeleton_;
}

void LODShape::LoadConfiguration(const ParamEntryPtr& modelClass, const ParamEntry* skeletons) {
  if (modelClass.IsNull() || !modelClass->IsClass()) return;
  // A skeleton the model was given already stays.
  const ParamEntryPtr name = skeleton_ ? ParamEntryPtr() : modelClass->FindEntry("skeletonName");
  if (name) {
    const RStringCT text = name->GetValue();
    if (!text.IsEmpty()) {
      skeletonName_ = text;
      skeleton_ = Skeleton::FromBank(skeletons, text.CStr());
      animationKind_ = 2;
      // Levels read before the skeleton came walk their bones now, as later ones do on loading.
      for (int i = 0; i < nLods_; i++) {
        Shape* level = GetLevelLocked(i);
        if (level && level->HasBoneMap()) level->BuildBoneTreeWalk(*skeleton_);
      }
    }
  }
  if (!skeleton_) return;
  animationKind_ = 2;
  BindSkeleton();
  // The holder registers with the model and may be the model's last reference while it does.
  Ref<LODShape> hold(RefCounter() > 0 ? this : nullptr);
  LoadAnimations(modelClass);
}

void LODShape::RemoveUnboundAnimations() {
  AnimationHolder* holder = animations_.Get();
  if (!holder) return;
  for (int i = holder->Size() - 1; i >= 0; i--) {
    AnimationType* animation = (*holder)[i];
    bool bound = false;
    for (int l = 0; l < nLods_ && !bound; l++) bound = animation->GetBone(l) >= 0;
    if (bound) continue;
    for (int l = 0; l < nLods_; l++) animation->DeinitLevel(this, l);
    holder->RemoveAnimation(i);
  }
}

Vector3 LODShape::MemoryPoint(const char* name, const char* second) const {
  const int index = FindMemoryLevel();
  if (index < 0) return Vector3();
  // The level stays in memory while it is read.
  const ShapeUsed used = LevelLocked(index);
  const Shape* level = used.GetShape();
  if (!level || !level->GetData()) return Vector3();
  for (const char* n : {name, second}) {
    if (!n || !*n) continue;
    const int point = level->PointIndex(n);
    if (point >= 0 && point < level->NVertices()) return level->Pos(point);
  }
  return Vector3();
}

bool LODShape::IsKeyframeAnimated() const {
  for (int l = 0; l < nLods_; l++) {
    const ShapeUsed used = LevelLocked(l);
    if (used.NotNull() && used->Keyframes().Size() > 1) return true;
  }
  return false;
}

// ---- Model-wide level changes

void LODShape::MakeLevelsPermanent(bool keep) {
  if (!streaming_) return;
  ShapeBank* bank = ShapeBank::Instance();
  for (int i = 0; i < nLods_; i++) {
    ShapeRefManaged* managed = levels_[i] ? levels_[i]->AsManaged() : nullptr;
    if (!managed) continue;
    // Brought in through the bank's level cache: taken out of it, or read now. (Locking alone
    // does nothing while the engine keeps levels resident.)
    managed->Lock();
    if (!managed->IsLoaded() || managed->IsInFrameStore()) managed->UseCached();
    Ref<Shape> level(managed->GetShape());
    managed->Unlock();
    if (bank) bank->ForgetLevelRef(managed);
    // A level that cannot be read stays an empty level.
    if (level.IsNull()) level = new Shape;
    // The streamed reference runs its after-load step once the geometry is read.
    if (!keep) level->MakeGeometryPermanent(managed);
    levels_[i] = new ShapeRefPermanent(level.GetRef());
  }
  if (!keep) {
    for (int i = 0; i < nLods_; i++) {
      Shape* level = GetLevelLocked(i);
      if (!level) continue;
      level->MakeGeometryPermanent(levels_[i]);
      level->DropPointMaps(resolutions_[i]);
      if (bank) bank->ForgetLevel(level);
    }
  }
  streaming_ = false;
}

namespace {

// The model's flags, those of every loaded level and those of every section of it: the sections'
// flags are what a section is drawn with.
template <class Change>
void ChangeSpecialFlags(LODShape& model, int& special, Change change) {
  model.MakeLevelsPermanent(false);
  special = static_cast<int>(change(static_cast<uint32_t>(special)));
  for (int i = 0; i < model.NLevels(); i++) {
    Shape* level = model.GetLevelLocked(i);
    if (!level) continue;
    level->SetSpecial(change(level->Special()));
    for (ShapeSection& s : level->Sections()) s.special = change(s.special);
  }
}

}  // namespace

void LODShape::AddSpecialFlags(uint32_t mask) {
  ChangeSpecialFlags(*this, special_, [mask](uint32_t f) { return f | mask; });
}

void LODShape::AndSpecialFlags(uint32_t mask) {
  ChangeSpecialFlags(*this, special_, [mask](uint32_t f) { return f & mask; });
}

void LODShape::SetSpecialFlags(uint32_t mask) {
  ChangeSpecialFlags(*this, special_, [mask](uint32_t) { return mask; });
}

void LODShape::ClearLevelDrawFlag() {
  MakeLevelsPermanent(false);
  for (int i = 0; i < nLods_; i++) {
    if (Shape* level = GetLevelLocked(i)) level->SetCanBeInstanced(false);
  }
}

bool LODShape::PrepareShadowVolumeDrawing(float) {
  const int index = FirstShadowVolume();
  ShapeRef* ref = LevelRef(index);
  if (index < 0 || !ref) return true;
  // Drawing preparation's share of the frame decides whether the level may be waited for.
  const bool time = GFrameTimeBudget().TimeLeft(0) > 0.0f;
  if (!ref->IsLoaded() && !ref->Request(time)) return false;
  Shape* level = ref->GetShape();
  if (!level || !time) return false;
  if (shadowVolumeMode_ == 0) shadowVolumeMode_ = animationKind_ == 1 ? 1 : (animationKind_ == 2 ? 5 : 3);
  level->CreateVertexBuffer(shadowVolumeMode_, this, index);
  return true;
}

void LODShape::ReleaseLevels() {
  // A handler may drop the last outside reference to the model.
  Ref<LODShape> hold(RefCounter() > 0 ? this : nullptr);
  AutoArray<LODShapeLoadHandler*> handlers = loadHandlers_;
  loadHandlers_.Clear();
  for (LODShapeLoadHandler* handler : handlers) {
    for (int i = 0; i < nLods_; i++) {
      if (levels_[i] && levels_[i]->IsLoaded()) handler->LevelUnloaded(this, i);
    }
    handler->ShapeUnloaded(this);
  }
  // A managed reference leaves the bank's cache as it goes.
  for (int i = 0; i < nLods_; i++) levels_[i].Free();
}
