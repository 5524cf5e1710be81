/*
 * Builds the soldier's main and gesture move graphs from configuration and shares them through two
 * banks keyed by class name. A bank lookup that finds no graph creates one and runs its Load; for
 * a main graph this first fetches the gesture graph it names, from the other bank, and reads the
 * collision pattern. The base Load then fills in names and moves, with the info constructors here
 * reading each move's parameters, masks, shapes and variants. Several of these reads depend on
 * what the graph already holds, so the order inside Load matters.
 */
#include "sim/soldier/moves/moves_type_man.hpp"

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "model/animation/animation_rt.hpp"
#include "sim/soldier/moves/moves_config.hpp"

using namespace moves_config;

namespace {

// Leaves the curve empty when the entry is no array. A size fault is only logged, and every value
// is still stored: five values give the "not n*2" warning and a curve of five. Sizes 0 and 1 pass
// without a warning.
void ReadCurve(AutoArray<float>& curve, const ParamEntryPtr& moveClass, const char* key, const RStringCT& file) {
  const ParamEntryPtr e = moveClass >> key;
  if (!e->IsArray()) return;
  const int n = e->GetSize();
  if (n == 2 || n == 3) {
    LogMessage("Warning: %s, wrong size (size<2||size>=4) in %s", key, file.CStr());
  } else if (n >= 4 && n % 2 != 0) {
    LogMessage("Warning: %s, size is not n*2 in %s", key, file.CStr());
  }
  curve.Resize(n);
  for (int i = 0; i < n; i++) curve[i] = (*e)[i].GetFloat();
}

// The mask of the graph's "BlendAnims" >> the name read from the move's key.
Ref<BlendAnimType> ReadMask(MovesTypeBase& graph, const ParamEntryPtr& moveClass, const char* key) {
  const RStringCT name = ReadString(moveClass, key);
  // The graph has its class only while it loads, so masks can be resolved only from constructors
  // that run during loading; afterwards this gives null. A missing "BlendAnims" class or an
  // unknown mask name also gives null, without a message from this function.
  const ParamEntryPtr blendAnims = graph.GetClass().NotNull() ? graph.GetClass()->FindEntry("BlendAnims") : ParamEntryPtr();
  if (blendAnims.IsNull() || !blendAnims->IsClass()) return Ref<BlendAnimType>();
  const ParamEntryPtr mask = blendAnims >> name.CStr();
  if (mask->IsError()) return Ref<BlendAnimType>();
  return Ref<BlendAnimType>(graph.GetBlendAnim(mask));
}

// The bank's capsule of the model, bound to the pattern; none for an empty name.
Ref<CollisionCapsule> BindCollisionShape(const RStringCT& name, const CollisionPattern& pattern) {
  if (name.IsEmpty()) return Ref<CollisionCapsule>();
  Ref<CollisionCapsule> capsule = CollisionCapsuleBank::New(name.CStr(), pattern);
  capsule->Load();
  return capsule;
}

// Graphs are found by class name alone, without case. The configuration root is not part of the
// key: a name already loaded from one root is answered with that same graph when asked for from
// another.
template <class T>
struct Bank {
  AutoArray<Ref<T>> items;
  Ref<T> Get(const ParamClass& root, const char* className) {
    const char* name = className ? className : "";
    for (int i = 0; i < items.Size(); i++) {
      if (CompareNoCase(items[i]->GetClassName().CStr(), name) == 0) return items[i];
    }
    Ref<T> graph(new T);
    // Registered before loading, so a graph naming itself finds itself.
    items.Add(graph);
    // Loading goes through the local reference, not through an element of items, so it stays valid
    // if a nested lookup adds to this bank and moves its storage.
    graph->Load(root, name);
    int transitions = 0;
    int animated = 0;
    for (int m = 0; m < graph->NMoves(); m++) {
      transitions += graph->GetTransitions(m).Size();
      const AnimationRT* animation = graph->GetMoveAnimation(m);
      if (animation && animation->GetPhaseCount() > 0) animated++;
    }
    LogMessage("Move graph %s: %d moves, %d actions, %d transitions, %d moves animated", graph->GetClassName().CStr(),
               graph->NMoves(), graph->NActions(), transitions, animated);
    return graph;
  }
  void Compact() {
    int kept = 0;
    for (int i = 0; i < items.Size(); i++) {
      // A count of 1 is the bank's own reference. Kept graphs slide down over dropped ones: with
      // counts 1, 3, 2 the second moves to slot 0, which releases the first, the third moves to
      // slot 1, and the list is cut to 2.
      if (items[i]->RefCounter() > 1) items[kept++] = items[i];
    }
    items.Resize(kept);
    items.Realloc(kept);
  }
};

// The bank is created on first use and never deleted, so its graphs are not destroyed by static
// teardown at program exit.
Bank<MovesTypeMan>& MovesBank() {
  static Bank<MovesTypeMan>* bank = new Bank<MovesTypeMan>;
  return *bank;
}
Bank<MovesTypeGestureMan>& GesturesBank() {
  static Bank<MovesTypeGestureMan>* bank = new Bank<MovesTypeGestureMan>;
  return *bank;
}

}  // namespace

MoveInfoManCommon::MoveInfoManCommon(MovesTypeBase& graph, const ParamEntryPtr& moveClass)
    : MoveInfoBase(graph, moveClass) {
  depth = kDepthManCommon;
  disableWeapons = ReadBool(moveClass, "disableWeapons");
  enableOptics = ReadInt(moveClass, "enableOptics");
  showWeaponAim = ReadBool(moveClass, "showWeaponAim");
  forceAim = ReadBool(moveClass, "forceAim");
  enableMissile = ReadBool(moveClass, "enableMissile");
  enableBinocular = ReadBool(moveClass, "enableBinocular");
  showItemInHand = ReadBool(moveClass, "showItemInHand");
  showItemInRightHand = ReadBool(moveClass, "showItemInRightHand");
  showHandGun = ReadBool(moveClass, "showHandGun");
  canPullTrigger = ReadBool(moveClass, "canPullTrigger");
  headBobStrength = ReadFloat(moveClass, "headBobStrength");
  headBobMode = ReadInt(moveClass, "headBobMode");
  // Reported by the base's read already.
  const RStringCT file = ProbeString(moveClass, "file");
  // A move that bobs needs a mode, so strength 0.5 with mode 0 becomes mode 2. With strength 0 the
  // mode stays 0 and nothing is logged.
  if (headBobStrength > 1e-6f && headBobMode == 0) {
    LogMessage("Warning: unset head bob mode in animation %s with strength %g, changed to begin/end alignment",
               file.CStr(), static_cast<double>(headBobStrength));
    headBobMode = 2;
  }
  ReadCurve(rightHandIKCurve, moveClass, "rightHandIKCurve", file);
  ReadCurve(leftHandIKCurve, moveClass, "leftHandIKCurve", file);
}

// The list holds pairs of move name and probability. A single empty string stands for the default
// list. The move names must be in the graph already; an unknown one is added as move -1 and still
// takes its share of the probability.
void ReadMoveVariants(AutoArray<MoveVariant>& out, const AutoArray<MoveVariant>* defaults, const MotionType& graph,
                      const ParamEntryPtr& moveClass, const char* key) {
  const ParamEntryPtr array = moveClass >> key;
  if (!array->IsArray()) return;
  const int n = array->GetSize();
  if (n == 1 && !(*array)[0].IsArrayValue() && (*array)[0].GetValue().IsEmpty()) {
    if (defaults) {
      out = *defaults;
    } else {
      LogMessage("No default vars in %s", moveClass->GetContext().CStr());
    }
    return;
  }
  float sum = 0.0f;
  for (int i = 0; i < n; i += 2) {
    MoveVariant variant;
    variant.move = graph.GetMoveIndex((*array)[i].GetValue().CStr());
    // A last name without a number takes what is left up to 1: "a", 0.3, "b" gives b 0.7, and a
    // lone name gets 1. If the earlier ones already reach 1, it gets 0.
    variant.probability = i + 1 < n ? (*array)[i + 1].GetFloat() : (sum < 1.0f ? 1.0f - sum : 0.0f);
    out.Add(variant);
    sum += variant.probability;
  }
  // The margin lets rounding in the float sum pass. A larger sum, such as 0.6 + 0.6, is only
  // logged, and the probabilities are kept as read, not scaled down.
  if (sum > 1.0005f) {
    LogMessage("Animation config %s - wrong sum of probabilities (%.3f)", moveClass->GetContext().CStr(),
               static_cast<double>(sum));
  }
}

// There is no fallback from one shape to the other. With `safe` clear the answer is false after
// success too, so it tells the caller nothing about whether a shape was written.
bool MoveInfoMan::ApplyCollisionShape(AnimationContext& context, const Shape& level, const ConvexComponents* components,
                                      const AutoArray<int>& vertexMap, const AutoArray<int>& componentMap,
                                      bool safe) const {
  const CollisionCapsule* shape = safe ? collisionShapeSafe.GetRef() : collisionShape.GetRef();
  if (!shape) {
    LogMessage(safe ? "No safe collision shape found in %s" : "No collision shape found in %s",
               animation ? animation->GetName().CStr() : "noname");
    return false;
  }
  shape->Apply(context, level, components, vertexMap, componentMap);
  return safe;
}

MoveInfoMan::MoveInfoMan(MovesTypeBase& graph, const ParamEntryPtr& moveClass) : MoveInfoManCommon(graph, moveClass) {
  // Overwrites the depth set by the base constructor. AsMan does a static cast on the strength of
  // this value alone, so only classes derived from MoveInfoMan may carry it.
  depth = kDepthMan;
  if (!ProbeString(moveClass, "file").IsEmpty()) {
    static const CollisionPattern kNoPattern;
    // Only a main graph has a collision pattern; moves of another graph type bind their shapes to
    // the empty one.
    const auto* man = dynamic_cast<const MovesTypeMan*>(&graph);
    const CollisionPattern& pattern = man ? man->GetCollisionPattern() : kNoPattern;
    collisionShape = BindCollisionShape(ReadString(moveClass, "collisionShape"), pattern);
    if (ReadBool(moveClass, "hasCollShapeSafe")) {
      collisionShapeSafe = BindCollisionShape(ReadString(moveClass, "collisionShapeSafe"), pattern);
    }
  }
  disableWeaponsLong = ReadBool(moveClass, "disableWeaponsLong");
  enableAutoActions = ReadBool(moveClass, "enableAutoActions");
  enableDirectControl = ReadBool(moveClass, "enableDirectControl");
  onLandBeg = ReadBool(moveClass, "onLandBeg");
  onLandEnd = ReadBool(moveClass, "onLandEnd");
  onLadder = ReadBool(moveClass, "onLadder");
  duty = ReadFloat(moveClass, "duty");
  aiming = ReadMask(graph, moveClass, "aiming");
  aimingBody = ReadMask(graph, moveClass, "aimingBody");
  leaning = ReadMask(graph, moveClass, "leaning");
  legs = ReadMask(graph, moveClass, "legs");
  head = ReadMask(graph, moveClass, "head");
  leaningFactorBeg = ReadFloat(moveClass, "leaningFactorBeg");
  leaningFactorEnd = ReadFloat(moveClass, "leaningFactorEnd");
  leaningFactorZeroPoint = ReadFloat(moveClass, "leaningFactorZeroPoint");
  const ParamEntryPtr after = moveClass >> "variantAfter";
  if (after->IsArray()) {
    for (int i = 0; i < 3 && i < after->GetSize(); i++) variantAfter[i] = (*after)[i].GetFloat();
  }
  boundingSphere = ReadFloat(moveClass, "boundingSphere");
  limitGunMovement = ReadFloat(moveClass, "limitGunMovement");
  aimPrecision = ReadFloat(moveClass, "aimPrecision");
  // This key is optional: it is looked up with FindEntry, and a move without it gets the full
  // factor of 1.
  const ParamEntryPtr shake = moveClass->FindEntry("camShakeFire");
  camShakeFire = shake.IsNull() ? 1.0f : shake->GetFloat();
  visibleSize = ReadFloat(moveClass, "visibleSize");
  weaponIK = ReadInt(moveClass, "weaponIK");
  // The player's list must be read before the AI's, which copies it when "variantsAI" is a single
  // empty string. The player's list has no defaults, so the same form there is logged and leaves
  // it empty.
  ReadMoveVariants(variantsPlayer, nullptr, graph, moveClass, "variantsPlayer");
  ReadMoveVariants(variantsAI, &variantsPlayer, graph, moveClass, "variantsAI");
}

MoveInfoMan::~MoveInfoMan() = default;

MoveInfoGestureMan::MoveInfoGestureMan(MovesTypeBase& graph, const ParamEntryPtr& moveClass)
    : MoveInfoManCommon(graph, moveClass) {
  // The name is looked up in the "BlendAnims" of the gesture graph itself, not of the main graph
  // that uses it.
  mask = ReadMask(graph, moveClass, "mask");
}

void MovesTypeMan::Load(const ParamClass& root, const char* className) {
  // 1. The gesture graph first: action maps resolve gesture moves in it.
  const ParamEntryPtr cls = root.FindEntry(className ? className : "");
  if (cls.NotNull() && cls->IsClass()) {
    const ParamEntryPtr gestures = cls->FindEntry("gestures");
    if (gestures.NotNull() && !gestures->IsClass() && !gestures->IsArray()) {
      gestures_ = MoveGraphBanks::GetGestures(root, gestures->GetValue().CStr());
    }
  }
  // Must come before the base Load, because the move infos created there bind their collision
  // shapes to this pattern.
  if (cls.NotNull() && cls->IsClass()) collisionPattern_.ReadCollisionPattern(*cls);
  // 2.
  MovesTypeBase::Load(root, className);
  // 3.
  for (int a = 0; a < ManActN; a++) actionIndex_[a] = GetActionIndex(FindEnumName(GetManActionNames(), a).CStr());
}

// The conditions match those in the MoveInfoMan constructor: shapes count only for a move with a
// file, the safe one only with its flag. Change both together, or the constructor will load shapes
// that were never asked for here.
bool MovesTypeMan::SoldierReadyCheck(const ParamEntryPtr& moveClass) {
  bool ready = GenericReadyCheck(moveClass);
  // Probes only: the move info's reads report missing keys.
  if (ProbeString(moveClass, "file").IsEmpty()) return ready;
  // Every piece is asked for, so that they load side by side.
  const RStringCT shape = ProbeString(moveClass, "collisionShape");
  if (!shape.IsEmpty() && !CollisionCapsuleBank::Preload(shape.CStr())) ready = false;
  if (ProbeBool(moveClass, "hasCollShapeSafe")) {
    const RStringCT safe = ProbeString(moveClass, "collisionShapeSafe");
    if (!safe.IsEmpty() && !CollisionCapsuleBank::Preload(safe.CStr())) ready = false;
  }
  return ready;
}

// The index belongs to the graph that was searched, so it has to be kept together with the gesture
// flag. Without a gesture graph every gesture name gives -1.
int MovesTypeMan::FindMove(bool gesture, const char* name) const {
  if (gesture) return gestures_ ? gestures_->GetMoveIndex(name) : -1;
  return GetMoveIndex(name);
}

namespace MoveGraphBanks {

Ref<MovesTypeMan> GetMoves(const char* className) { return MovesBank().Get(MainConfig(), className); }
Ref<MovesTypeGestureMan> GetGestures(const char* className) { return GesturesBank().Get(MainConfig(), className); }
Ref<MovesTypeMan> GetMoves(const ParamClass& root, const char* className) { return MovesBank().Get(root, className); }
Ref<MovesTypeGestureMan> GetGestures(const ParamClass& root, const char* className) {
  return GesturesBank().Get(root, className);
}
int MovesCount() { return MovesBank().items.Size(); }
int GesturesCount() { return GesturesBank().items.Size(); }

// Main graphs go first because each holds a reference to its gesture graph. In the other order, a
// gesture graph held only by a dropped main graph would stay until the next call.
void Compact() {
  MovesBank().Compact();
  GesturesBank().Compact();
}

// Only the banks' references go: a graph held elsewhere lives on, and a later lookup of its name
// loads a second, separate one.
void Clear() {
  MovesBank().items.Clear();
  GesturesBank().items.Clear();
}

}  // namespace MoveGraphBanks
