// Head and glasses types, their banks, and the soldier's head, face and glasses.

#include "sim/soldier/face/head_type.hpp"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "app/diagnostics/resource_paths.hpp"
#include "app/profile_folders.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_helpers.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/proxy_list.hpp"
#include "model/materials/tex_material.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "model/shape_bank.hpp"
#include "model/skeleton.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/soldier/face/face_animation.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// The text entry of a class, empty when the class or the entry is missing.
RStringCT HeadConfigString(const ParamEntryPtr& cls, const char* key) {
  // Two kinds of missing give the same empty string here, so callers test only IsEmpty() and can't
  // tell an absent class from an absent or blank entry.
  if (cls.IsNull()) return RStringCT();
  const ParamEntryPtr e = cls->FindEntry(key);
  return e.NotNull() ? e->GetValue() : RStringCT();
}

// Looks up root and then name in the main configuration. An entry that exists but is a plain value
// or array counts as not found, so callers may treat a non-null result as a class and search it
// straight away.
ParamEntryPtr HeadConfigClass(const char* root, const char* name) {
  const ParamEntryPtr r = MainConfig().FindEntry(root);
  if (r.IsNull() || !name || !*name) return ParamEntryPtr();
  ParamEntryPtr cls = r->FindEntry(name);
  return cls.NotNull() && cls->IsClass() ? cls : ParamEntryPtr();
}

// Null when there is no shape bank, so both Lock methods must cope with a missing shape. The name
// is normalised before the bank sees it.
Ref<LODShapeWithShadow> HeadModelShape(const RStringCT& model) {
  ShapeBank* bank = ShapeBank::Instance();
  if (!bank) return Ref<LODShapeWithShadow>();
  return bank->New(NormalizeShapeName(model).CStr(), true, true, false);
}

// Linear search without regard to case, so "Glasses1" and "glasses1" share one type and one lock
// count. A name with no configuration class still gets an entry, with an empty model, and later
// requests find that same entry. The type comes back unlocked: the caller has to Lock it before
// its model is held.
template <class Type>
Ref<Type> FindOrMakeHeadBankType(AutoArray<Ref<Type>>& bank, const char* name) {
  if (!name || !*name) return Ref<Type>();
  for (int i = 0; i < bank.Size(); i++) {
    if (strcasecmp(bank[i]->GetName().CStr(), name) == 0) return bank[i];
  }
  Ref<Type> type(new Type);
  type->Load(name);
  bank.Add(type);
  return type;
}

AutoArray<Ref<HeadType>>& HeadBank() {
  static AutoArray<Ref<HeadType>> bank;
  return bank;
}
AutoArray<Ref<GlassesType>>& GlassesBank() {
  static AutoArray<Ref<GlassesType>> bank;
  return bank;
}

// A folder path of this system ("\" separators) as the disk wants it.
std::string HeadDiskPath(const std::string& path) {
#ifdef _WIN32
  return path;
#else
  // Works on a copy, so "a\players\x\" becomes "a/players/x/" and the caller's string keeps its
  // own separators.
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
#endif
}

}  // namespace

// ---- HeadObject

HeadObject::HeadObject(HeadType* type, LODShape* shape) : Object(shape, -1, ObjectId(-1), true), owner(type) {}

void HeadObject::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  Object::Animate(context, level, engineSkinned, parent, distance2);
  if (!owner) return;
  LODShape* shape = GetShape();
  // The section belongs to the shared type, while the textures and materials belong to this
  // object. That lets one head model show whichever face the soldier handed over just before.
  const AnimationSection& section = owner->PersonalitySection();
  // Without a face texture SetTexture is not called at all; the material, by contrast, is passed
  // on even when null.
  if (faceTexture) section.SetTexture(context, shape, level, faceTexture.GetRef());
  section.SetMaterial(context, shape, level, faceMaterial.GetRef());
  // The head's own wound pairs first; the face's wound texture then covers the wound selection.
  if (woundLevel == 1 || woundLevel == 2) {
    // The distance arrives squared and Apply takes the plain one: 25 becomes 5. The max keeps a
    // slightly negative input from turning into NaN.
    owner->WoundSelections().Apply(context, shape, level, woundLevel, std::sqrt(std::max(distance2, 0.0f)));
  }
  // Levels other than 1 and 2, including the initial -1, give no wound texture, and the wound
  // material is then not set either.
  Texture* wound = woundLevel == 1 ? woundTexture1.GetRef() : woundLevel == 2 ? woundTexture2.GetRef() : nullptr;
  if (wound && owner->WoundSection().IsInitialized()) {
    owner->WoundSection().SetTexture(context, shape, level, wound);
    owner->WoundSection().SetMaterial(context, shape, level, woundMaterial.GetRef());
  }
}

// ---- HeadType

HeadType::~HeadType() {
  // A type may be destroyed while still locked. The shape's handler registration has to go first,
  // or the shape would later call into a destroyed object. headObject_ is still alive in the
  // destructor's body, so GetShape works here.
  if (LODShape* shape = GetShape(); shape && shape->HasLoadHandler(this)) shape->RemoveLoadHandler(this);
}

// The model name is fixed at this point, while Class() searches the configuration anew on each
// call. After the configuration is read again, selections, wounds and grimaces follow the new
// class at the next load, but model_ stays as it was.
void HeadType::Load(const char* name) {
  name_ = RStringCT(name ? name : "");
  model_ = HeadConfigString(Class(), "model");
}

ParamEntryPtr HeadType::Class() const { return HeadConfigClass("CfgHeads", name_.CStr()); }

void HeadType::Lock() {
  // The count rises before anything can fail, so a Lock that finds no model still needs its
  // Unlock.
  if (lockCount_++ > 0) return;
  if (model_.IsEmpty()) {
    ShapeLoaded(nullptr);
    return;
  }
  Ref<LODShapeWithShadow> shape = HeadModelShape(model_);
  // headObject_ stays null here, which is how SetHead learns that the model is not present.
  if (!shape) return;
  headObject_ = new HeadObject(this, shape.GetRef());
  shape->AddLoadHandler(this);
}

void HeadType::Unlock() {
  // With a count of 2 the call only lowers it to 1; from 1 it reaches 0 and releases the model. At
  // 0 the first test returns early, so a surplus Unlock can't push the count below zero and spoil
  // the next first lock.
  if (lockCount_ <= 0 || --lockCount_ > 0) return;
  if (LODShape* shape = GetShape()) {
    if (shape->HasLoadHandler(this)) shape->RemoveLoadHandler(this);
  } else {
    ShapeUnloaded(nullptr);
  }
  // Cleared last, because GetShape above reads the shape through headObject_.
  headObject_ = nullptr;
}

void HeadType::ShapeLoaded(LODShape* shape) {
  if (!shape) return;
  // Binds a skeleton only when the shape has none yet. The result may still be null, in which case
  // BuildGrimaces leaves the list empty.
  Skeleton* skeleton = shape->GetSkeleton() ? shape->GetSkeleton() : shape->BindSkeleton();
  const RStringCT personality = HeadConfigString(Class(), "selectionPersonality");
  personality_.Init(shape, personality.CStr());
  const RStringCT wound = HeadConfigString(Class(), "selectionHeadWound");
  if (!wound.IsEmpty()) wound_.Init(shape, wound.CStr());
  // The wound pairs of the class, shown on that selection only (none without one).
  const ParamEntryPtr cls = Class();
  // Made even when the class or its "wounds" entry is missing, so the selections below are
  // initialised with an object rather than null.
  woundInfo_ = new WoundInfo;
  woundInfo_->Load(cls.NotNull() ? cls->FindEntry("wounds") : ParamEntryPtr());
  woundSelections_.Init(shape, woundInfo_.GetRef(), wound.CStr() ? wound.CStr() : "");
  eyePoints_[LEyeCenter] = shape->MemoryPoint("l_eye_center");
  eyePoints_[REyeCenter] = shape->MemoryPoint("r_eye_center");
  eyePoints_[LPupilCenter] = shape->MemoryPoint("l_pupila_center");
  eyePoints_[RPupilCenter] = shape->MemoryPoint("r_pupila_center");
  BuildGrimaces(skeleton);
}

void HeadType::ShapeUnloaded(LODShape* shape) {
  grimaces_.Clear();
  proxies_.clear();
  // The selections were initialised with woundInfo_, so they are let go before it.
  woundSelections_.Deinit();
  woundInfo_ = nullptr;
  if (shape) {
    personality_.Deinit(shape);
    if (wound_.IsInitialized()) wound_.Deinit(shape);
  }
}

void HeadType::LevelLoaded(LODShape* shape, int level) {
  if (shape && personality_.IsInitialized()) personality_.InitLevel(shape, level);
  if (shape && wound_.IsInitialized()) wound_.InitLevel(shape, level);
  if (shape) woundSelections_.InitLevel(shape, level);
  if (!shape || level < 0 || level >= shape->NLevels()) return;
  // The list only grows here and is indexed by level, so levels may load in any order; those not
  // loaded hold an empty list.
  if (static_cast<int>(proxies_.size()) < shape->NLevels()) proxies_.resize(static_cast<size_t>(shape->NLevels()));
  AutoArray<HeadProxy>& list = proxies_[static_cast<size_t>(level)];
  list.Clear();
  const ShapeUsed locked = shape->LevelLocked(level);
  if (locked.IsNull()) return;
  for (const Ref<ProxyObject>& proxy : locked->Proxies()) {
    // The record is added before any check can skip the proxy, so indices here match the level's
    // own proxy list. A skipped proxy keeps a null object, which users of GetProxyObject must
    // expect.
    HeadProxy& record = list.Append();
    if (!proxy) continue;
    record.bone = proxy->bone;
    record.object = MakeProxyObjectFor(proxy->name.CStr());
    if (!record.object) {
      LogMessage("Cannot create proxy object %s", proxy->name.CStr());
      continue;
    }
    // Placed as a type's proxies are: the transform carries the model's uncentred origin.
    Matrix4P transform = proxy->transform;
    // Moves the position by the model's bounding centre, turned into the proxy's orientation. With
    // no rotation, position (1, 0, 0) and centre (0, 0.5, 0) give (1, 0.5, 0).
    if (const LODShape* model = record.object->GetShape()) {
      transform.SetPosition(transform.Position() + transform.Orientation() * model->BoundingCenter());
    }
    record.object->SetTransform(transform);
    record.object->SetDestructionKind(DestructNo);
  }
}

void HeadType::LevelUnloaded(LODShape* shape, int level) {
  personality_.DeinitLevel(level);
  if (wound_.IsInitialized()) wound_.DeinitLevel(level);
  woundSelections_.DeinitLevel(level);
  // Empties the level's list but keeps its slot, so the indices of other levels don't shift.
  if (level >= 0 && level < static_cast<int>(proxies_.size())) proxies_[static_cast<size_t>(level)].Clear();
}

int HeadType::NProxies(int level) const {
  return level >= 0 && level < static_cast<int>(proxies_.size()) ? proxies_[static_cast<size_t>(level)].Size() : 0;
}

Object* HeadType::GetProxyObject(int level, int proxy) const {
  // NProxies is 0 for a level out of range, so this one comparison guards both indices.
  return proxy >= 0 && proxy < NProxies(level) ? proxies_[static_cast<size_t>(level)][proxy].object.GetRef() : nullptr;
}

int HeadType::GetProxyBone(int level, int proxy) const {
  return proxy >= 0 && proxy < NProxies(level) ? proxies_[static_cast<size_t>(level)][proxy].bone : -1;
}

void HeadType::BuildGrimaces(Skeleton* skeleton) {
  grimaces_.Clear();
  const ParamEntryPtr head = skeleton ? Class() : ParamEntryPtr();
  if (head.IsNull()) return;
  const ParamEntryPtr list = head->FindEntry("Grimaces");
  if (list.IsNull() || !list->IsClass()) return;
  for (int i = 0; i < list->GetEntryCount(); i++) {
    const ParamEntryPtr cls = list->GetEntry(i);
    if (cls.IsNull() || !cls->IsClass()) continue;
    // The list under construction is passed in, so a compound grimace can refer only to classes
    // listed before it. Classes of an unknown type give null and take no index: if the second of
    // three is unknown, the third becomes grimace 1. Reordering the configuration therefore
    // changes the indices.
    if (Ref<Grimace> grimace = CreateGrimace(cls, skeleton, grimaces_)) grimaces_.Add(grimace);
  }
}

int HeadType::FindGrimace(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < grimaces_.Size(); i++) {
    // Case is ignored on both sides. The index returned holds only until the grimaces are rebuilt
    // or cleared.
    if (strcasecmp(grimaces_[i]->GetName().CStr(), name) == 0) return i;
  }
  return -1;
}

// ---- GlassesType

GlassesType::~GlassesType() {
  if (glassesObject_) {
    if (LODShape* shape = glassesObject_->GetShape(); shape && shape->HasLoadHandler(this)) shape->RemoveLoadHandler(this);
  }
}

void GlassesType::Load(const char* name) {
  name_ = RStringCT(name ? name : "");
  model_ = HeadConfigString(HeadConfigClass("CfgGlasses", name), "model");
}

void GlassesType::Lock() {
  // The count goes up even for an empty model, so lock and unlock stay paired for glasses that
  // show nothing.
  if (lockCount_++ > 0 || model_.IsEmpty()) return;
  Ref<LODShapeWithShadow> shape = HeadModelShape(model_);
  if (!shape) return;
  glassesObject_ = new Object(shape.GetRef(), -1, ObjectId(-1), true);
  shape->AddLoadHandler(this);
}

void GlassesType::Unlock() {
  if (lockCount_ <= 0 || --lockCount_ > 0) return;
  if (glassesObject_) {
    if (LODShape* shape = glassesObject_->GetShape(); shape && shape->HasLoadHandler(this)) shape->RemoveLoadHandler(this);
  }
  glassesObject_ = nullptr;
}

// ---- Banks and folders

Ref<HeadType> HeadTypes(const char* name) { return FindOrMakeHeadBankType(HeadBank(), name); }
Ref<GlassesType> GlassesTypes(const char* name) { return FindOrMakeHeadBankType(GlassesBank(), name); }

// A later request for the same name makes a new type, so soldiers holding the old one no longer
// share its model lock or grimaces with newcomers.
void ClearHeadBanks() {
  HeadBank().Clear();
  GlassesBank().Clear();
}

std::string CustomFaceFolder(const char* playerName) {
  if (!playerName || !*playerName) return GetCurrentUserDirectory().CStr() ? GetCurrentUserDirectory().CStr() : "";
  // EncodeFileName leaves no separator, drive or "." in the name: the folder stays below
  // "players".
  // The part below the local data folder is lower case; the folder itself is the system's.
  std::string below = std::string("\\players\\") + EncodeFileName(playerName).CStr() + "\\";
  // The cast matters: tolower is undefined for negative values, which a plain char above 127 may
  // have.
  for (char& c : below) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return CreateLocalDataFolder() + below;
}

std::string FindCustomFaceFile(const std::string& folder) {
  // Without this test an empty folder would leave the bare file name, which would be looked for in
  // the working directory.
  if (folder.empty()) return std::string();
  for (const char* file : {"face.taa", "face.jpg"}) {
    const std::string path = HeadDiskPath(folder + file);
    if (DiskFileExists(path.c_str())) return path;
  }
  return std::string();
}

// ---- The soldier's head, face and glasses

void Man::SetHead(const char* headClass) {
  // A Ref keeps only the type alive; the model hangs on the lock count, so it has to be given back
  // by hand before the pointer changes. An empty class name then leaves the soldier with no head.
  if (headType) headType->Unlock();
  headType = HeadTypes(headClass);
  if (!headType) return;
  headType->Lock();
  if (HeadObject* head = headType->GetHeadObject()) {
    LODShape* body = GetShape();
    const Skeleton* headSkeleton = head->GetShape() ? head->GetShape()->GetSkeleton() : nullptr;
    const Skeleton* bodySkeleton = body ? body->GetSkeleton() : nullptr;
    // Compares skeleton objects by address. A mismatch is only reported; the head stays in use.
    if (headSkeleton != bodySkeleton) {
      ReportMessage("Error: Skeleton of the head %s doesn't match the skeleton of the corresponding body %s",
                    headType->GetModel().CStr(), body ? body->GetName().CStr() : "");
      LogMessage("Error: Skeleton of some head doesn't match the skeleton of the corresponding body");
    }
  } else {
    ReportMessage("Error: Head model named '%s' not present", headClass ? headClass : "");
  }
}

void Man::SetHeadFromFace(const char* faceType, const char* face) {
  const ParamEntryPtr type = HeadConfigClass("CfgFaces", faceType);
  ParamEntryPtr cls = type.NotNull() ? type->FindEntry(face) : ParamEntryPtr();
  if (cls.IsNull()) {
    LogMessage("SetFace error: class CfgFaces.%s.%s not found", faceType, face);
    cls = type.NotNull() ? type->FindEntry("Default") : ParamEntryPtr();
    if (cls.IsNull()) {
      LogMessage("SetFace error: class CfgFaces.%s.Default not found", faceType);
      return;
    }
  }
  const ParamEntryPtr head = cls->FindEntry("head");
  if (head.IsNull()) {
    LogMessage("SetFace error: 'head' entry was not found (class CfgFaces.%s.%s)", faceType, cls->GetName().CStr());
    return;
  }
  const RStringCT headClass = head->GetValue();
  // An empty "head" value leaves the present head in place, as do the early returns above.
  if (!headClass.IsEmpty()) SetHead(headClass.CStr());
}

void Man::SetFace(const char* faceName, const char* playerName) {
  std::string face = faceName ? faceName : "";
  if (face.empty()) {
    LogMessage("No face for %s", GetDebugName().CStr());
    face = "Default";
  }
  const RStringCT faceTypeName = GetFaceType();
  const char* faceType = faceTypeName.CStr() ? faceTypeName.CStr() : "";
  // Runs the same lookup with the same "Default" fallback as below, so head, material and texture
  // come from one class. If neither class exists, both steps give up and the soldier keeps his
  // present face.
  SetHeadFromFace(faceType, face.c_str());

  const ParamEntryPtr type = HeadConfigClass("CfgFaces", faceType);
  ParamEntryPtr cls = type.NotNull() ? type->FindEntry(face.c_str()) : ParamEntryPtr();
  if (cls.IsNull()) {
    ReportMessage("Error: Error during SetFace - class CfgFaces.%s.%s not found", faceType, face.c_str());
    cls = type.NotNull() ? type->FindEntry("Default") : ParamEntryPtr();
    if (cls.IsNull()) {
      ReportMessage("Error: Error during SetFace - class CfgFaces.%s.Default not found", faceType);
      return;
    }
  }

  const RStringCT material = HeadConfigString(cls, "material");
  // An empty entry clears the material, but a name that can't be found keeps the previous one.
  if (material.IsEmpty()) {
    faceMaterial = nullptr;
  } else if (Ref<TexMaterial> found = GTexMaterialBank().New(NormalizeTextureName(material).CStr())) {
    faceMaterial = found;
  } else {
    LogMessage("SetFace error: material %s not found", material.CStr());
  }

  const RStringCT texture = HeadConfigString(cls, "texture");
  if (!texture.IsEmpty()) {
    if (Ref<Texture> loaded = LoadTextureByName(NormalizeTextureName(texture).CStr())) {
      faceTexture = loaded;
    } else {
      LogMessage("SetFace error: texture %s not found", texture.CStr());
    }
  }

  // Tests the class actually found, not the name asked for: a request that fell back to "Default"
  // skips the player's file. The class's own texture is already set, so it remains when the custom
  // file is missing or fails to load.
  if (strcasecmp(cls->GetName().CStr(), "custom") == 0) {
    const std::string folder = CustomFaceFolder(playerName);
    const std::string file = FindCustomFaceFile(folder);
    if (file.empty()) {
      LogMessage("SetFace error: custom face texture not found in %s", folder.c_str());
    } else if (Ref<Texture> custom = LoadTextureByName(file.c_str())) {
      faceTexture = custom;
    } else {
      LogMessage("SetFace error: cannot load custom face texture %s", file.c_str());
    }
  }

  if (!faceTexture) return;
  const ParamEntryPtr wounds = MainConfig().FindEntry("CfgFaceWounds");
  const ParamEntryPtr pairs = wounds.NotNull() ? wounds->FindEntry("wounds") : ParamEntryPtr();
  if (pairs.IsNull() || !pairs->IsArray()) return;
  // Taken after the custom step, so the pairs are matched against the texture finally shown.
  const RStringCT faceName2 = faceTexture->GetName();
  // Entries come in twos, face then wound. The bound drops an unpaired last entry: with 5 entries,
  // i takes 0 and 2. There is no early exit, so a later matching pair wins.
  for (int i = 0; i + 1 < pairs->GetSize(); i += 2) {
    const RStringCT first = NormalizeFileName((*pairs)[i].GetValue(), ".tac");
    if (std::strcmp(first.CStr() ? first.CStr() : "", faceName2.CStr() ? faceName2.CStr() : "") != 0) continue;
    const RStringCT second = NormalizeFileName((*pairs)[i + 1].GetValue(), ".tac");
    faceWoundTexture = LoadTextureByName(second.CStr());
    faceWoundTexture2 = faceWoundTexture;
  }
}

void Man::SetGlasses(const char* glassesName) {
  std::string glasses = glassesName ? glassesName : "";
  if (glasses.empty()) {
    LogMessage("No glasses for %s", GetDebugName().CStr());
    glasses = "None";
  }
  if (glassesType) glassesType->Unlock();
  glassesType = GlassesTypes(glasses.c_str());
  // The lock taken here is returned by the next SetGlasses or by ReleaseGlasses.
  if (glassesType) glassesType->Lock();
}

void Man::ReleaseGlasses() {
  if (glassesType) glassesType->Unlock();
  glassesType = nullptr;
}

void Man::ReleaseHead() {
  // Unlock comes before the reference is dropped, since that reference may be the last one keeping
  // the type alive.
  if (headType) headType->Unlock();
  headType = nullptr;
}

void Man::StartFaceLipSync(const char* sound) {
  const AIBrain* brain = GetBrain();
  // A missing brain or a pitch of zero or less gives the neutral 1, so the timeline always starts
  // with a positive pitch.
  const float pitch = brain && brain->GetPitch() > 0.0f ? brain->GetPitch() : 1.0f;
  headState.StartLipSyncFile(sound, pitch);
}
