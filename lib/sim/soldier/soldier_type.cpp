// Loading of the soldier type and its answers to the path planner.

#include <cmath>

#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/proxy_list.hpp"
#include "entity/proxy_types.hpp"
#include "model/animation/animation_rt_bank.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/skeleton.hpp"
#include "net/messages/network_compression.hpp"
#include "render_base/engine.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/soldier/soldier.hpp"

using armed_config::ReqBool;
using armed_config::ReqFloat;
using armed_config::ReqString;

namespace {

// Fills a soldier type in two stages: Load reads values, names and sounds from the class, and
// InitShape turns the names into point, bone and selection indices once there is a model to look
// them up in. The move graph ties the stages together, since its skeleton is handed to the model
// before bones are looked up. InitShapeLevel then binds each level, and the Deinit calls undo this
// work so that the type can be initialised again. The cost functions at the end change nothing in
// the type; most of them unpack bit fields of a terrain value and weigh them through small tables.
constexpr float kDegToRad = 0.017453292f;

// The list is emptied before the entry is looked at, so loading a type again with a missing or
// non-array entry leaves an empty list, not the earlier strings.
void ReadStrings(AutoArray<RStringCT>& list, const ParamEntryPtr& cls, const char* key) {
  list.Clear();
  const ParamEntryPtr e = cls >> key;
  if (e->IsError() || !e->IsArray()) return;
  for (int i = 0; i < e->GetSize(); i++) list.Add((*e)[i].GetValue());
}

// [sound parameters, weight]; an item of another length leaves the default record.
ManWeightedSound ReadWeighted(const IParamArrayValue& item) {
  ManWeightedSound sound;
  if (!item.IsArrayValue() || item.GetItemCount() != 2) return sound;
  ReadSoundPars(*item.GetItem(0), sound.pars);
  sound.weight = item.GetItem(1)->GetFloat();
  return sound;
}

// Appends without clearing, and a malformed item still adds a default record, so the list grows by
// exactly the length of the array.
void ReadWeightedList(AutoArray<ManWeightedSound>& list, const IParamArrayValue& array) {
  for (int i = 0; i < array.GetItemCount(); i++) list.Add(ReadWeighted(*array.GetItem(i)));
}

// The bone of that name (without case) in the skeleton, -1 when none; reports nothing.
int FindBoneQuietly(const Skeleton* skeleton, const char* name) {
  // A missing skeleton or an empty name counts as "no such bone", so callers can pass unset names
  // straight in. When two bones differ only in case, the lower index wins.
  if (!skeleton || !name || !*name) return -1;
  for (int i = 0; i < skeleton->NBones(); i++) {
    if (CompareNoCase(skeleton->GetBone(i).CStr(), name) == 0) return i;
  }
  return -1;
}

}  // namespace

// The position in this table is the index into both headBoneNames and headBones, so reordering the
// keys moves the bones for everyone who uses those indices.
const char* const ManType::kHeadBoneKeys[kHeadBoneCount] = {
    "boneHead",        "boneHeadCutScene", "boneLEye",   "boneREye",  "boneLEyelidUp",
    "boneREyelidUp",   "boneLEyelidDown",  "boneREyelidDown", "boneLPupil", "boneRPupil"};

// The position here is the index into woundSets; InitShape pairs the two by number.
const char* const ManType::kWoundSelectionKeys[kWoundSetCount] = {
    "selectionHeadWound", "selectionBodyWound", "selectionLArmWound",
    "selectionRArmWound", "selectionLLegWound", "selectionRLegWound"};

ManType::~ManType() = default;

// The base class loads first because the view limits converted below are read there. The old move
// graph is released before the null check, so a type loaded without a class does not keep a graph
// from an earlier load.
void ManType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  EntityAIType::Load(cls, shapeName);
  moves_.Free();
  if (cls.IsNull()) return;
  isMan = ReqBool(cls, "isMan");
  // The class gives angles in degrees and the members hold radians: 60 becomes about 1.047. The
  // conversion happens only here, so code using these members must not convert again.
  minGunElev = ReqFloat(cls, "minGunElev") * kDegToRad;
  maxGunElev = ReqFloat(cls, "maxGunElev") * kDegToRad;
  minGunTurn = ReqFloat(cls, "minGunTurn") * kDegToRad;
  maxGunTurn = ReqFloat(cls, "maxGunTurn") * kDegToRad;
  minGunTurnAI = ReqFloat(cls, "minGunTurnAI") * kDegToRad;
  maxGunTurnAI = ReqFloat(cls, "maxGunTurnAI") * kDegToRad;
  minHeadTurnAI = ReqFloat(cls, "minHeadTurnAI") * kDegToRad;
  maxHeadTurnAI = ReqFloat(cls, "maxHeadTurnAI") * kDegToRad;
  // The armed type has read both view classes (degrees); the look and the head keep them in
  // radians.
  auto limits = [](const auto& in, ViewLimits& out) {
    out.initAngleX = in.initAngleX * kDegToRad, out.minAngleX = in.minAngleX * kDegToRad;
    out.maxAngleX = in.maxAngleX * kDegToRad, out.initAngleY = in.initAngleY * kDegToRad;
    out.minAngleY = in.minAngleY * kDegToRad, out.maxAngleY = in.maxAngleY * kDegToRad;
  };
  limits(_viewPilot, viewPilot);
  limits(_headLimits, headLimits);

  canHideBodies = ReqBool(cls, "canHideBodies");
  canDeactivateMines = ReqBool(cls, "canDeactivateMines");
  useInternalLODInVehicles = ReqBool(cls, "useInternalLODInVehicles");
  lyingLimitSpeedHiding = ReqFloat(cls, "lyingLimitSpeedHiding");
  crouchProbabilityHiding = ReqFloat(cls, "crouchProbabilityHiding");
  lyingLimitSpeedCombat = ReqFloat(cls, "lyingLimitSpeedCombat");
  crouchProbabilityCombat = ReqFloat(cls, "crouchProbabilityCombat");
  lyingLimitSpeedStealth = ReqFloat(cls, "lyingLimitSpeedStealth");
  maxTurnAngularVelocity = ReqFloat(cls, "maxTurnAngularVelocity");
  costTurnCoef = ReqFloat(cls, "costTurnCoef");

  LoadSoundProbabList(hitSounds, cls, "hitSounds");
  LoadSoundProbabList(vegetationSounds, cls, "vegetationSounds");
  // Reset first, because the read below is skipped when the entry is missing and a second load
  // would otherwise keep the previous sound.
  additionalSound = SoundPars();
  if (const ParamEntryPtr e = cls >> "additionalSound"; !e->IsError()) ReadSoundPars(*e, additionalSound);

  woman = ReqBool(cls, "woman");
  genericNames = ReqString(cls, "genericNames");
  faceType = ReqString(cls, "faceType");
  glassesEnabled = ReqBool(cls, "glassesEnabled");
  // A provisional answer. InitShape replaces it with what the move graph says; it stands only for
  // a type that has no graph.
  hasProneNoWeapon = !woman;
  ReadStrings(identityTypes, cls, "identityTypes");
  // The engine pointer may be null, so it is tested before use. With fewer than 30 bones per draw
  // the animated mode is left as it was.
  if (TheEngine && TheEngine->MaxBonesPerSkinnedDraw() >= 30) SetAnimatedMode(2);

  // Only the names are kept at this point. They become indices in InitShape, when it is settled
  // which skeleton the type uses.
  for (int i = 0; i < kHeadBoneCount; i++) headBoneNames[i] = ReqString(cls, kHeadBoneKeys[i]);

  // The class's own topics first, then those it inherits: a topic named again in a derived
  // class is taken once, with the derived file.
  talkTopics_.Clear();
  // talkTopics_ and talkTopicFiles_ are parallel lists, so they are emptied together, and the
  // knowledge base built from them goes too.
  talkTopicFiles_.Clear();
  kb_.Free();
  const ParamEntryPtr topics = cls->FindEntry("TalkTopics");
  if (topics.NotNull() && topics->IsClass()) {
    int depth = 0;
    // Walking from the derived class to its bases is what gives the derived file priority, because
    // AddTalkTopic keeps the first entry of a name. The cap of 64 ends the walk even if the base
    // links formed a ring.
    for (const ParamEntry* c = topics->GetClassInterface(); c && depth < 64; c = c->GetBase(), depth++) {
      for (int i = 0; i < c->GetEntryCount(); i++) {
        const ParamEntryPtr topic = c->GetEntry(i);
        // A topic is a plain value naming its file, so nested classes and arrays are passed over.
        if (topic->IsClass() || topic->IsArray()) continue;
        AddTalkTopic(RStringCT(topic->GetName().CStr()), topic->GetValue());
      }
    }
  }

  ReadStrings(respawnMagazines, cls, "respawnMagazines");
  ReadStrings(respawnWeapons, cls, "respawnWeapons");
  canCarryBackPack = ReqBool(cls, "canCarryBackPack");
  backPack = ReqString(cls, "BackPack");

  LoadSoundSets(cls);
  // The move graph is taken once the model is in (InitShape): its skeleton is then the one the
  // model brought into the skeleton bank, not one read from the global skeleton list. A type
  // without a model, or loaded again over the model it holds, takes it at once.
  if (GetShape() || GetModelPath().IsEmpty()) TakeMoves();
}

// Run from Load or from InitShape, whichever first has what it needs. Without a usable "moves"
// name moves_ stays as it is, and only the gesture names, if there are any, are registered.
void ManType::TakeMoves() {
  const ParamEntryPtr& cls = GetParamClass();
  if (cls.IsNull()) return;
  const ParamEntryPtr moves = cls->FindEntry("moves");
  if (moves.NotNull() && !moves->IsClass() && !moves->IsArray() && !moves->GetValue().IsEmpty()) {
    moves_ = MoveGraphBanks::GetMoves(moves->GetValue().CStr());
  }
  // Moves travel by their place in the animation-name table; every machine loads the same
  // types, so the places agree.
  const MovesTypeBase* graphs[] = {moves_.GetRef(), GetGesturesType()};
  // The order matters: move names go in before gesture names, each graph in index order, and that
  // decides the places they get. A missing graph is skipped by the loop condition.
  for (const MovesTypeBase* graph : graphs) {
    for (int i = 0; graph && i < graph->NMoves(); i++) AnimationNameTable::Instance().Add(graph->GetMoveName(i));
  }
}

// Every index starts at -1, so whatever the model or class cannot supply reads as "not there" and
// not as a value from the previous model. The order below is fixed: graph, skeleton, points,
// selections, arms, then bones.
void ManType::InitShape() {
  EntityAIType::InitShape();
  headPoint = pilotPoint = leftStepPoint = rightStepPoint = aimPoint = cameraTargetPoint = -1;
  aimingAxisPoint = leaningAxisPoint = headAxisPoint = handGrenadePoint = commonDamagePoint = -1;
  pilotLevel = -1;
  primaryWeaponProxy = launcherProxy = handGunProxy = -1;
  LODShape* model = GetShape();
  const ParamEntryPtr& cls = GetParamClass();
  // Load may have taken the graph already; after DeinitShape it is gone and has to be taken again.
  if (!moves_) TakeMoves();
  // The model is animated through the move graph's skeleton.
  Skeleton* graphSkeleton = moves_ ? moves_->GetSkeleton() : nullptr;
  // A graph skeleton without bones is treated as none, so the model keeps the skeleton it has.
  if (graphSkeleton && graphSkeleton->NBones() == 0) graphSkeleton = nullptr;
  // This must come before the trigger animation and the weapon bones, which ask the model for its
  // skeleton; their indices would otherwise belong to a different one.
  if (model && graphSkeleton) model->SetSkeleton(graphSkeleton);
  if (model && cls.NotNull()) {
    if (const Shape* memory = model->MemoryLevel()) {
      auto point = [&](const char* key) {
        const ParamEntryPtr e = cls->FindEntry(key);
        return e.NotNull() && !e->IsClass() ? memory->PointIndex(e->GetValue().CStr()) : -1;
      };
      // The one point looked up by a fixed name; the others take their names from the class.
      headPoint = memory->PointIndex("head");
      pilotPoint = point("memoryPointPilot");
      leftStepPoint = point("memoryPointLStep");
      rightStepPoint = point("memoryPointRStep");
      aimPoint = point("memoryPointAim");
      cameraTargetPoint = point("memoryPointCameraTarget");
      // Falls back to the aim point, which must be resolved by now. With the aim point at index 12
      // and no camera target the result is 12; with neither it stays -1.
      if (cameraTargetPoint < 0) cameraTargetPoint = aimPoint;
      aimingAxisPoint = point("memoryPointAimingAxis");
      leaningAxisPoint = point("memoryPointLeaningAxis");
      headAxisPoint = point("memoryPointHeadAxis");
      // The same kind of fallback, so the head turns about the aiming axis when the class names no
      // axis of its own.
      if (headAxisPoint < 0) headAxisPoint = aimingAxisPoint;
      handGrenadePoint = point("memoryPointHandGrenade");
      commonDamagePoint = point("memoryPointCommonDamage");
    }
    // The wound textures and the sets that show them, the face and the head-hide selections;
    // each level binds them as it loads. A selection the class does not name matches nothing.
    // A type without these keys has no such selection, and says nothing about it.
    const auto selection = [&](const char* key) {
      const ParamEntryPtr e = cls->FindEntry(key);
      return e.NotNull() && !e->IsClass() && !e->IsArray() ? e->GetValue() : RStringCT();
    };
    // Loaded before the loop below because each wound set is initialised with a pointer to it.
    // DeinitShape lets go of them in the opposite order.
    woundInfo = new WoundInfo;
    woundInfo->Load(cls->FindEntry("wounds"));
    for (int i = 0; i < kWoundSetCount; i++) {
      woundSets[i].Init(model, woundInfo.GetRef(), selection(kWoundSelectionKeys[i]).CStr());
    }
    personality.Init(model, selection("selectionPersonality").CStr());
    headHide.Init(model, selection("selectionHeadHide").CStr());
    // Emptied so that InitShapeLevel takes the default face from this model and not from the one
    // before.
    defaultFaceTexture.Free();
    // A model without a level at 1100 uses its last one: with 4 levels pilotLevel becomes 3.
    pilotLevel = model->FindLevelByResolution(1100.0f);
    if (pilotLevel < 0) pilotLevel = model->NLevels() - 1;
    // The arms' solvers; without both arms no weapon is held by IK.
    leftArmIK.Init(*model, false, cls);
    rightArmIK.Init(*model, true, cls);
    triggerAnim.Free();
    // The trigger animation is optional. A missing or empty entry, one that is a class or an
    // array, or a model without a skeleton leaves triggerAnim null.
    if (const ParamEntryPtr trigger = cls->FindEntry("triggerAnim");
        trigger.NotNull() && !trigger->IsClass() && !trigger->IsArray() && !trigger->GetValue().IsEmpty() &&
        model->GetSkeleton()) {
      triggerAnim = AnimationRTBank::New(trigger->GetValue().CStr(), model->GetSkeleton(), true, false);
    }
    weaponBone = launcherBone = handGunBone = -1;
    // All three weapon bones stay -1 unless both arms can be solved, so a valid index here also
    // tells that the arms are usable.
    if (leftArmIK.IsValid() && rightArmIK.IsValid() && model->GetSkeleton()) {
      auto bone = [&](const char* key) {
        const ParamEntryPtr e = cls->FindEntry(key);
        return e.NotNull() && !e->IsClass() && !e->IsArray() ? model->GetSkeleton()->FindBone(e->GetValue().CStr()) : -1;
      };
      weaponBone = bone("weaponBone");
      launcherBone = bone("launcherBone");
      handGunBone = bone("handGunBone");
    }
  }
  // The head and eye bones the face animation moves, by name in the moves' skeleton (the
  // model's when the graph's has no bones); a bone the skeleton lacks is -1, without a report:
  // the face animation leaves it alone.
  const Skeleton* skeleton = moves_ ? moves_->GetSkeleton() : nullptr;
  if ((!skeleton || skeleton->NBones() == 0) && model) skeleton = model->GetSkeleton();
  // This runs without a model as well; if the graph brings no skeleton either, all entries become
  // -1.
  for (int i = 0; i < kHeadBoneCount; i++) headBones[i] = FindBoneQuietly(skeleton, headBoneNames[i].CStr());
  // A prone pose without a weapon exists when lying unarmed has its own default move.
  if (moves_) {
    const int action = moves_->GetAction(ManActDefault);
    const int lying = moves_->FindActionMove(ManPosLyingNoWeapon, action).move;
    // Both tests are needed: a graph without the lying action gives -1, and one that reuses the
    // standing move gives equal numbers. Lying 40 against standing 12 means true; 12 against 12,
    // or -1, means false.
    hasProneNoWeapon = lying != -1 && lying != moves_->FindActionMove(ManPosNoWeapon, action).move;
  }
  hitPointHead = FindHitPoint("HitHead");
  hitPointBody = FindHitPoint("HitBody");
  hitPointHands = FindHitPoint("HitHands");
  hitPointLegs = FindHitPoint("HitLegs");
  InitCollisionMapping(model);
}

// Undoes InitShape. The wound sets go before the wound data they were given, and the selections
// are released while the model is still at hand, before the base class tears the shape down.
void ManType::DeinitShape() {
  triggerAnim.Free();
  for (int i = kWoundSetCount - 1; i >= 0; i--) woundSets[i].Deinit();
  woundInfo.Free();
  if (LODShape* model = GetShape()) {
    headHide.Deinit(model);
    personality.Deinit(model);
  }
  defaultFaceTexture.Free();
  EntityAIType::DeinitShape();
  LODShape* model = GetShape();
  // The model loses its skeleton only when that is the graph's own, so one that came from
  // elsewhere stays. This has to happen before moves_ is freed, as the comparison needs the graph.
  if (model && moves_ && model->GetSkeleton() == moves_->GetSkeleton()) model->SetSkeleton(nullptr);
  moves_.Free();
}

// Expects InitShape to have run, since it binds selections that were set up there. A level outside
// the model still reaches the base class but binds no selections.
void ManType::InitShapeLevel(int level) {
  EntityAIType::InitShapeLevel(level);
  if (LODShape* model = GetShape(); model && level >= 0 && level < model->NLevels()) {
    if (personality.IsInitialized()) {
      personality.InitLevel(model, level);
      // The first level to supply a texture decides the default face; levels loaded later do not
      // replace it.
      if (!defaultFaceTexture) defaultFaceTexture = personality.GetTexture(model);
    }
    if (headHide.IsInitialized()) headHide.InitLevel(model, level);
    for (WoundTextureSelections& set : woundSets) set.InitLevel(model, level);
    // The pilot's and the first-person view levels are seen from inside.
    if (model->LevelHasResolution(level, 1100.0f) || model->LevelHasResolution(level, 1000.0f)) {
      if (Shape* view = model->GetLevelLocked(level)) view->RaiseTextureUsage(TextureUsageInterior);
    }
  }
  // The weapon proxies are looked for in level 0 only, so the three proxy indices are valid for
  // that level and no other.
  if (level != 0) return;
  const int count = ProxyCount(level);
  for (int i = 0; i < count; i++) {
    const ProxyObjectTyped* proxy = GetProxy(level, i);
    const EntityType* type = proxy && proxy->object ? proxy->object->GetEntityType() : nullptr;
    switch (type ? type->GetInventoryType() : -1) {
      // When several proxies share a kind the last one wins: with primary weapons at 2 and 5,
      // primaryWeaponProxy is 5. A proxy without an object or type arrives as -1 and is ignored.
      case InventoryPrimaryWeapon: primaryWeaponProxy = i; break;
      case InventorySecondaryWeapon: launcherProxy = i; break;
      case InventoryRightHand: handGunProxy = i; break;
      default: break;
    }
  }
}

// Releases in the opposite order of InitShapeLevel, with the base class last. The proxy indices
// are dropped with level 0, the level they point into.
void ManType::DeinitShapeLevel(int level) {
  if (level == 0) primaryWeaponProxy = launcherProxy = handGunProxy = -1;
  for (int i = kWoundSetCount - 1; i >= 0; i--) woundSets[i].DeinitLevel(level);
  if (headHide.IsInitialized()) headHide.DeinitLevel(level);
  if (personality.IsInitialized()) personality.DeinitLevel(level);
  EntityAIType::DeinitShapeLevel(level);
}

void ManType::AddTalkTopic(const RStringCT& name, const RStringCT& file) {
  for (int i = 0; i < talkTopics_.Size(); i++) {
    // Names are compared without case and the first one stays: after "Greeting" from a derived
    // class, "greeting" from its base is dropped together with its file.
    if (CompareNoCase(talkTopics_[i].CStr(), name.CStr()) == 0) return;
  }
  talkTopics_.Add(name);
  talkTopicFiles_.Add(file);
  // Created with the first topic, so a type without topics has a null knowledge base.
  if (!kb_) kb_ = new KBCenter();
  kb_->AddTopic(GetTalkTopic(name.CStr(), file.CStr()).GetRef());
}

void ManType::LoadSoundSets(const ParamEntryPtr& cls) {
  breathSets.Clear();
  const ParamEntryPtr breath = cls->FindEntry("SoundBreath");
  if (breath.NotNull() && breath->IsClass()) {
    // Sized to the number of entries up front, so a set keeps the index of its entry. An entry
    // that is skipped leaves an empty set and does not shift the later ones.
    breathSets.Resize(breath->GetEntryCount());
    for (int i = 0; i < breath->GetEntryCount(); i++) {
      const ParamEntryPtr set = breath->GetEntry(i);
      if (!set->IsArray() || set->GetSize() == 0) continue;
      for (int row = 0; row < set->GetSize(); row++) {
        // Each row of the array becomes its own list of weighted sounds. The reference is filled
        // before the next Append, which may move the rows.
        AutoArray<ManWeightedSound>& sounds = breathSets[i].Append();
        ReadWeightedList(sounds, (*set)[row]);
      }
    }
  }

  // Cleared ahead of the early return, so a class without hit sounds ends up with none. As with
  // the breath sets, the index of a set is that of its entry.
  hitDamageSets.Clear();
  const ParamEntryPtr hit = cls->FindEntry("HitDamage");
  if (hit.IsNull() || !hit->IsClass() || hit->GetEntryCount() == 0) return;
  hitDamageSets.Resize(hit->GetEntryCount());
  for (int i = 0; i < hit->GetEntryCount(); i++) {
    const ParamEntryPtr set = hit->GetEntry(i);
    if (!set->IsClass()) continue;
    ManHitDamageSet& target = hitDamageSets[i];
    // The entries of a set are taken by position, whatever their names: the first is the general
    // list, the second the sounds by body part.
    if (set->GetEntryCount() > 0) {
      const ParamEntryPtr general = set->GetEntry(0);
      if (general->IsArray()) {
        for (int k = 0; k < general->GetSize(); k++) target.general.Add(ReadWeighted((*general)[k]));
      }
    }
    if (set->GetEntryCount() < 2) continue;
    const ParamEntryPtr parts = set->GetEntry(1);
    if (!parts->IsArray()) continue;
    for (int k = 0; k < parts->GetSize(); k++) {
      const IParamArrayValue& item = (*parts)[k];
      // An item must be a pair of part name and sound array; other shapes are skipped without
      // ending the loop.
      if (!item.IsArrayValue() || item.GetItemCount() != 2) continue;
      const RStringCT part = item.GetItem(0)->GetValue();
      const IParamArrayValue& sound = *item.GetItem(1);
      ManHitSoundGroup* group = nullptr;
      for (int g = 0; g < target.groups.Size(); g++) {
        // Items naming the same part, in any case, are collected in one group. The pointer is
        // looked up again for each item because appending a group may move the others.
        if (CompareNoCase(target.groups[g].name.CStr(), part.CStr()) == 0) group = &target.groups[g];
      }
      if (!group) {
        group = &target.groups.Append();
        group->name = part;
      }
      // The group exists by now, so a part whose sound is too short still has a group, possibly an
      // empty one. Eight items are required because indices 4 to 7 are read below.
      if (!sound.IsArrayValue() || sound.GetItemCount() < 8) continue;
      ManHitSound record;
      ReadSoundPars(sound, record.pars);
      record.weight = sound.GetItem(4)->GetFloat();
      record.min = sound.GetItem(5)->GetFloat();
      record.mid = sound.GetItem(6)->GetFloat();
      record.max = sound.GetItem(7)->GetFloat();
      group->sounds.Add(record);
    }
    // The lists are complete here, so their storage is cut to the number of records they hold.
    for (int g = 0; g < target.groups.Size(); g++) target.groups[g].sounds.Realloc(target.groups[g].sounds.Size());
    target.groups.Realloc(target.groups.Size());
  }
}

// Reads bits 0-1 for water, 4 for forest, 5-6 for obstacles and 11-13 for slope. With both flags
// set, slope 3 and obstacle 1 in forest give 0.138889 * 1.2 + 0.5, about 0.667.
float ManType::GetBaseCost(int geography, bool forest, bool sloped) const {
  const int water = geography & 3;
  const bool inForest = (geography >> 4 & 1) != 0;
  if (inForest && forest && water >= 2) return 10.0f;
  float result = 0.138889f;
  if (sloped) {
    static constexpr float kSlope[8] = {1.0f, 1.0f, 1.1f, 1.2f, 1.5f, 2.0f, 3.0f, 1e30f};
    // Slope 7 multiplies by 1e30, which puts the field at about 1.4e29 and so practically out of
    // reach for the planner.
    result = 0.138889f * kSlope[geography >> 11 & 7];
  }
  if (inForest && forest) {
    static constexpr float kObstacle[4] = {0.0f, 0.5f, 10.0f, 10.0f};
    result += kObstacle[geography >> 5 & 3];
  }
  return result;
}

// Uphill and downhill cost the same, as only the size of the gradient counts. The tests run from
// steep to gentle and each limit belongs to the steeper class: 0.3 and -0.3 give 1.5, and exactly
// 0.95 already gives 1e30.
float ManType::GetGradientPenalty(float gradient) const {
  const float g = std::fabs(gradient);
  if (g >= 0.95f) return 1e30f;
  if (g >= 0.6f) return 3.0f;
  if (g >= 0.4f) return 2.0f;
  if (g >= 0.25f) return 1.5f;
  if (g >= 0.15f) return 1.2f;
  if (g >= 0.1f) return 1.1f;
  return 1.0f;
}

// Seventeen steps cost costTurnCoef, and negative steps are a fifth cheaper: with a coefficient of
// 1, 17 costs 1.0 and -17 costs 0.8.
float ManType::GetTurnCost(int steps) const {
  if (steps == 0) return 0.0f;
  const float cost = static_cast<float>(std::abs(steps)) / 17.0f * costTurnCoef;
  return steps < 0 ? cost * 0.8f : cost;
}

// The level is shifted and clamped to a column 0 to 3, so levels up to 2 share the first and
// levels from 5 the last. Level 3 on open ground with obstacle 1 and grass 2 gives k = 1 and 0.8 *
// 1.5 = 1.2.
float ManType::GetFieldCost(int geography, int level) const {
  const int k = level - 2 < 0 ? 0 : level - 2 > 3 ? 3 : level - 2;
  float base;
  // Forest is tested before water, so a forest field never takes the water exit below and ignores
  // its obstacle bits.
  if ((geography >> 4 & 1) != 0) {
    static constexpr float kForest[4] = {0.666667f, 0.833333f, 1.5f, 1.5f};
    base = kForest[k];
  } else if ((geography & 3) >= 2) {
    return 1000000.0f;
  } else {
    static constexpr float kObstacle[4] = {0.0f, 0.5f, 10.0f, 100.0f};
    base = 1.0f + kObstacle[geography >> 5 & 3];
  }
  static constexpr float kRoad[4] = {1.5f, 1.2f, 0.7f, 0.5f};
  static constexpr float kGrass[4][4] = {
      {1.0f, 1.05f, 1.2f, 1.5f}, {1.0f, 0.7f, 0.8f, 1.2f}, {1.2f, 0.8f, 0.5f, 1.2f}, {1.2f, 0.8f, 0.5f, 1.2f}};
  // The road bit replaces the grass factor entirely. In forest at level 5 a road gives 0.5 * 1.5 =
  // 0.75.
  const float factor = (geography >> 3 & 1) != 0 ? kRoad[k] : kGrass[k][geography >> 7 & 3];
  return factor * base;
}

// Levels 1 to 5 pick the entries in order, and values outside are clamped: 3 gives 0.5, while 0
// and 9 both give 1.0.
float ManType::GetBehaviourSpeedFactor(int level) const {
  static constexpr float kFactor[5] = {1.0f, 0.75f, 0.5f, 0.4f, 1.0f};
  const int i = level - 1 < 0 ? 0 : level - 1 > 4 ? 4 : level - 1;
  return kFactor[i];
}
