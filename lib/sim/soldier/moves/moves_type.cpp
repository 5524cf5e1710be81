#include "sim/soldier/moves/moves_type.hpp"

#include "sim/soldier/moves/moves_config.hpp"

#include <cmath>
#include <cstring>

#include "app/diagnostics/progress.hpp"
#include "app/input/difficulty_settings.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_server_async.hpp"
#include "core/strings/path_utils.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/animation/animation_rt_bank.hpp"
#include "model/skeleton.hpp"

using namespace moves_config;

namespace {

constexpr int32_t kUnreached = 0x7FFFFFFF;
// A popped move this far or farther ends the search: never reached, and no sum can overflow.
constexpr int32_t kSearchLimit = 0x7FFFFFF;

const MoveTransition& NoTransition() {
  static const MoveTransition none{};
  return none;
}

// The item count of the array when it is a multiple of the group, else the complete groups
// after the report line.
int CompleteItems(const ParamEntryPtr& array, int group) {
  const int n = array->GetSize();
  if (n % group != 0) {
    LogMessage("%s: item count not multiple of %d (is %d)", FullName(array).CStr(), group, n);
  }
  return n - n % group;
}

// The animation file of a move class with the default extension.
RStringCT AnimationFileName(const RStringCT& file) { return NormalizeFileName(file, ".rtm"); }

}  // namespace

int MoveRef::PrimaryMove(bool gestureLayer) const {
  if (gestureLayer) {
    LogMessage("Secondary layer not supported here");
    return -1;
  }
  return id;
}

int16_t MoveCostFromSeconds(float seconds) {
  const double v = std::nearbyint(static_cast<double>(seconds) * 1000.0);
  if (!(v >= -32768.0)) return v > 0 ? 32767 : -32768;  // NaN stores the lowest
  if (v > 32767.0) return 32767;
  return static_cast<int16_t>(v);
}

// ---- Name tables

void MoveNameTable::Clear() {
  names_.Clear();
  index_.Clear();
}

int MoveNameTable::Add(const RStringCT& name) {
  const int found = Find(name.CStr());
  if (found >= 0) return found;
  const int index = names_.Add(name);
  index_.Add(Item{name, index});
  return index;
}

int MoveNameTable::Find(const char* name) const {
  if (!name || !*name) return -1;
  const Item& item = index_.Find(name);
  return index_.IsNull(item) ? -1 : item.index;
}

// ---- Action maps

const ActionMap::Entry& ActionMap::NoEntry() {
  static const Entry none{};
  return none;
}

ActionMap::ActionMap(const ParamEntryPtr& cls, MovesTypeBase& graph)
    : classKey_(cls.GetPointer()), className_(cls.NotNull() ? cls->GetName().CStr() : ""), graph_(&graph) {
  turnSpeed = ReadFloat(cls, "turnSpeed");
  upDegree = ReadInt(cls, "upDegree");
  limitFast = ReadFloat(cls, "limitFast");
  useFastMove = ReadBool(cls, "useFastMove");
  leanRRot = ReadFloatOpt(cls, "leanRRot", 0.0f);
  leanRShift = ReadFloatOpt(cls, "leanRShift", 0.0f);
  leanLRot = ReadFloatOpt(cls, "leanLRot", 0.0f);
  leanLShift = ReadFloatOpt(cls, "leanLShift", 0.0f);
  actions_.Resize(graph.NActions());
  for (int a = 0; a < graph.NActions(); a++) {
    Entry& entry = actions_[a];
    entry = Entry{};
    const ParamEntryPtr e = cls >> graph.GetActionName(a);
    if (e->IsArray()) {
      if (e->GetSize() < 1) continue;
      const RStringCT move = (*e)[0].GetValue();
      const RStringCT word = e->GetSize() > 1 ? (*e)[1].GetValue() : RStringCT();
      entry.inGesture = CompareNoCase(word.CStr(), "primary") == 0 ? 0 : 1;
      entry.move = graph.FindMove(entry.inGesture != 0, move.CStr());
    } else {
      entry.move = graph.GetMoveIndex(e->GetValue().CStr());
    }
  }
}

const ActionMap::Entry& ActionMap::GetAction(const char* name) const {
  const int index = graph_ ? graph_->GetActionIndex(name) : -1;
  if (index < 0) {
    if (name && *name) LogMessage("Bad action name %s - not found in %s", name, className_.CStr());
    return NoEntry();
  }
  return GetAction(index);
}

const ActionMap::Entry& ActionMap::GetAction(int index) const {
  return index >= 0 && index < actions_.Size() ? actions_[index] : NoEntry();
}

// ---- Bone masks

void BlendAnimSelections::AddWeighted(const BlendAnimSelections& other, float factor) {
  AutoArray<BlendAnimInfo> merged;
  merged.Reserve(items_.Size() + other.items_.Size());
  int i = 0;
  int j = 0;
  while (i < items_.Size() || j < other.items_.Size()) {
    if (j >= other.items_.Size() || (i < items_.Size() && items_[i].bone < other.items_[j].bone)) {
      merged.Add(items_[i++]);
    } else if (i >= items_.Size() || other.items_[j].bone < items_[i].bone) {
      merged.Add(BlendAnimInfo{other.items_[j].bone, other.items_[j].weight * factor});
      j++;
    } else {
      merged.Add(BlendAnimInfo{items_[i].bone, items_[i].weight + other.items_[j].weight * factor});
      i++;
      j++;
    }
  }
  items_ = merged;
}

BlendAnimType::BlendAnimType(MovesTypeBase& graph, const ParamEntryPtr& cls) : classKey_(cls.GetPointer()) {
  if (cls.IsNull() || !cls->IsArray()) return;
  const int n = CompleteItems(cls, 2);
  Skeleton* skeleton = graph.GetSkeleton();
  for (int i = 0; i < n; i += 2) {
    RStringCT bone = (*cls)[i].GetValue();
    bone.Lower();
    BlendAnimInfo info;
    info.bone = skeleton ? skeleton->FindBone(bone.CStr()) : -1;
    info.weight = (*cls)[i + 1].GetFloat();
    if (info.bone < 0) {
      LogMessage("Error: Bad bone name %s in %s", bone.CStr(), FullName(cls).CStr());
      info.weight = 0.0f;
    }
    // Insertion keeps the list ascending; equal bones keep their order.
    int at = items_.Size();
    while (at > 0 && items_[at - 1].bone > info.bone) at--;
    items_.Insert(at, info);
  }
}

// ---- Motion type

MotionType::MotionType() = default;
MotionType::~MotionType() = default;

const char* MotionType::GetMoveName(int move) const {
  return move >= 0 && move < moveNames_.Size() ? moveNames_.Name(move).CStr() : "<none>";
}

const char* MotionType::GetActionName(int action) const {
  return action >= 0 && action < actionNames_.Size() ? actionNames_.Name(action).CStr() : "";
}

const MoveTransition& MotionType::GetTransition(int from, int to) const {
  if (from < 0 || from >= transitions_.Size()) return NoTransition();
  const AutoArray<MoveTransition>& list = transitions_[from];
  for (int i = 0; i < list.Size(); i++) {
    if (list[i].target == to) return list[i];
  }
  return NoTransition();
}

void MotionType::AddTransition(int from, int to, int kind, float cost) {
  if (from < 0 || from >= transitions_.Size() || to < 0 || to >= transitions_.Size()) return;
  AutoArray<MoveTransition>& list = transitions_[from];
  const int16_t c = MoveCostFromSeconds(cost);
  for (int i = 0; i < list.Size(); i++) {
    if (list[i].target == to) {
      list[i].kind = static_cast<uint8_t>(kind);
      list[i].cost = c;
      return;
    }
  }
  list.Add(MoveTransition{static_cast<int16_t>(to), c, static_cast<uint8_t>(kind)});
}

void MotionType::RemoveTransition(int from, int to) {
  if (from < 0 || from >= transitions_.Size()) return;
  AutoArray<MoveTransition>& list = transitions_[from];
  for (int i = 0; i < list.Size(); i++) {
    if (list[i].target == to) {
      list.Delete(i);
      return;
    }
  }
}

int MotionType::FindSimplePredecessor(int move) const {
  for (int m = 0; m < transitions_.Size(); m++) {
    if (GetTransition(m, move).kind == MoveTransSimple) return m;
  }
  return -1;
}

const ActionMap::Entry& MotionType::FindActionMove(int upDegree, int action) const {
  for (int i = 0; i < actionMaps_.Size(); i++) {
    const ActionMap& map = *actionMaps_[i];
    if (map.upDegree != upDegree) continue;
    const ActionMap::Entry& entry = map.GetAction(action);
    if (entry.move >= 0) return entry;
  }
  return ActionMap::NoEntry();
}

template <class F>
void MotionType::ReadPairs(const ParamEntryPtr& moveClass, const char* key, F&& add) {
  const ParamEntryPtr array = FindArrayEntry(moveClass, key);
  if (array.IsNull()) return;
  const int n = CompleteItems(array, 2);
  for (int i = 0; i < n; i += 2) {
    const RStringCT name = (*array)[i].GetValue();
    const int other = moveNames_.Find(name.CStr());
    if (other < 0) {
      LogMessage("  %s: Bad move %s", array->GetName().CStr(), name.CStr());
      continue;
    }
    add(other, (*array)[i + 1].GetFloat());
  }
}

void MotionType::ReadTriples(const ParamEntryPtr& cls, const char* key, int kind, const char* badFormat) {
  const ParamEntryPtr array = FindArrayEntry(cls, key);
  if (array.IsNull()) return;
  const int n = CompleteItems(array, 3);
  for (int i = 0; i < n; i += 3) {
    const RStringCT fromName = (*array)[i].GetValue();
    const RStringCT toName = (*array)[i + 1].GetValue();
    const int from = moveNames_.Find(fromName.CStr());
    const int to = moveNames_.Find(toName.CStr());
    if (from < 0 || to < 0) {
      LogMessage(badFormat, fromName.CStr(), toName.CStr());
      continue;
    }
    AddTransition(from, to, kind, (*array)[i + 2].GetFloat());
  }
}

namespace {

// The class of the move: "StatesExt" >> M over "States" >> M.
ParamEntryPtr MoveClassOf(const ParamEntryPtr& states, const ParamEntryPtr& statesExt, const char* name) {
  if (statesExt.NotNull()) {
    ParamEntryPtr e = statesExt->FindEntry(name);
    if (e.NotNull() && e->IsClass()) return e;
  }
  ParamEntryPtr e = states.NotNull() ? states->FindEntry(name) : ParamEntryPtr();
  return e.NotNull() && e->IsClass() ? e : ParamEntryPtr();
}

}  // namespace

bool MotionType::LoadMotion(const ParamEntryPtr& cls) {
  // 1. Skeleton.
  const ParamEntryPtr skeletonName = cls->FindEntry("skeletonName");
  if (skeletonName.NotNull() && !skeletonName->IsClass()) {
    skeleton_ = SkeletonBank::NewByName(skeletonName->GetValue().CStr());
  }
  class_ = cls;
  // 2. Moves.
  moveNames_.Clear();
  const ParamEntryPtr states = FindClassEntry(cls, "States");
  const ParamEntryPtr statesExt = FindClassEntry(cls, "StatesExt");
  if (states.NotNull()) {
    const int n = states->GetEntryCount();
    if (n > kMaxMoves) {
      LogMessage("Error: move graph %s has %d moves, more than the %d a graph can hold; not loaded",
                 FullName(cls).CStr(), n, kMaxMoves);
      transitions_.Clear();
      class_ = ParamEntryPtr();
      return false;
    }
    for (int i = 0; i < n; i++) moveNames_.Add(RStringCT(states->GetEntry(i)->GetName().CStr()));
  }
  transitions_.Clear();
  transitions_.Resize(moveNames_.Size());
  // 3. Groups that interpolate with each other.
  const ParamEntryPtr groups = FindClassEntry(cls, "Interpolations");
  if (groups.NotNull()) {
    for (int g = 0; g < groups->GetEntryCount(); g++) {
      const ParamEntryPtr group = groups->GetEntry(g);
      if (group.IsNull() || !group->IsArray() || group->GetSize() < 1) continue;
      const float cost = (*group)[0].GetFloat();
      const int n = group->GetSize();
      for (int a = 1; a < n; a++) {
        const int ma = moveNames_.Find((*group)[a].GetValue().CStr());
        if (ma < 0) continue;
        for (int b = 1; b < n; b++) {
          const int mb = moveNames_.Find((*group)[b].GetValue().CStr());
          if (mb < 0 || mb == ma) continue;
          AddTransition(ma, mb, MoveTransInterpolated, cost);
        }
      }
    }
  }
  // 4, 5.
  ReadTriples(cls, "transitionsInterpolated", MoveTransInterpolated, "Bad ipol transition from %s to %s");
  ReadTriples(cls, "transitionsSimple", MoveTransSimple, "Bad simple transition from %s to %s");
  // 6. Per move.
  for (int m = 0; m < moveNames_.Size(); m++) {
    const ParamEntryPtr moveClass = MoveClassOf(states, statesExt, moveNames_.Name(m).CStr());
    if (moveClass.IsNull()) continue;
    ReadPairs(moveClass, "connectFrom", [&](int x, float c) { AddTransition(x, m, MoveTransSimple, c); });
    ReadPairs(moveClass, "connectTo", [&](int x, float c) { AddTransition(m, x, MoveTransSimple, c); });
    ReadPairs(moveClass, "interpolateWith", [&](int x, float c) {
      AddTransition(m, x, MoveTransInterpolated, c);
      AddTransition(x, m, MoveTransInterpolated, c);
    });
    ReadPairs(moveClass, "interpolateTo", [&](int x, float c) { AddTransition(m, x, MoveTransInterpolated, c); });
    ReadPairs(moveClass, "interpolateFrom", [&](int x, float c) { AddTransition(x, m, MoveTransInterpolated, c); });
  }
  // 7. A move connected as another one copies that move's transitions it has none for.
  for (int m = 0; m < moveNames_.Size(); m++) {
    const ParamEntryPtr moveClass = MoveClassOf(states, statesExt, moveNames_.Name(m).CStr());
    if (moveClass.IsNull()) continue;
    const ParamEntryPtr as = moveClass->FindEntry("connectAs");
    if (as.IsNull() || as->IsClass() || as->IsArray()) continue;
    const int a = moveNames_.Find(as->GetValue().CStr());
    if (a < 0 || a == m) continue;
    for (int t = 0; t < moveNames_.Size(); t++) {
      const MoveTransition& fromA = GetTransition(a, t);
      if (fromA.kind != MoveTransNone && GetTransition(m, t).kind == MoveTransNone) {
        const MoveTransition copy = fromA;
        AddTransition(m, t, copy.kind, copy.cost * 0.001f);
      }
    }
    for (int t = 0; t < moveNames_.Size(); t++) {
      const MoveTransition& toA = GetTransition(t, a);
      if (toA.kind != MoveTransNone && GetTransition(t, m).kind == MoveTransNone) {
        const MoveTransition copy = toA;
        AddTransition(t, m, copy.kind, copy.cost * 0.001f);
      }
    }
  }
  // 8. Disabled directions.
  const ParamEntryPtr disabled = FindArrayEntry(cls, "transitionsDisabled");
  if (disabled.NotNull()) {
    const int n = CompleteItems(disabled, 2);
    for (int i = 0; i < n; i += 2) {
      const RStringCT fromName = (*disabled)[i].GetValue();
      const RStringCT toName = (*disabled)[i + 1].GetValue();
      const int from = moveNames_.Find(fromName.CStr());
      const int to = moveNames_.Find(toName.CStr());
      if (from < 0 || to < 0) {
        LogMessage("Bad disabled transition from %s to %s", fromName.CStr(), toName.CStr());
        continue;
      }
      RemoveTransition(from, to);
    }
  }
  // 9.
  for (int m = 0; m < transitions_.Size(); m++) transitions_[m].Realloc(transitions_[m].Size());
  return true;
}

int MotionType::SearchPath(int from, int to, int* path) const {
  const int n = NMoves();
  // Heap entries carry their key, so that ordering them reads no other array.
  struct HeapItem {
    int32_t key;
    int move;
  };
  constexpr int kLocal = 1024;
  int32_t localDistance[kLocal];
  int localPredecessor[kLocal];
  HeapItem localHeap[kLocal];
  int localPosition[kLocal];
  AutoArray<int32_t> heapDistance;
  AutoArray<int> heapIndices;
  AutoArray<HeapItem> heapItems;
  int32_t* distance = localDistance;
  int* predecessor = localPredecessor;
  HeapItem* heap = localHeap;
  int* position = localPosition;
  if (n > kLocal) {
    heapDistance.Resize(n);
    heapIndices.Resize(2 * n);
    heapItems.Resize(n);
    distance = heapDistance.Data();
    predecessor = heapIndices.Data();
    position = predecessor + n;
    heap = heapItems.Data();
  }
  int heapSize = 0;
  for (int m = 0; m < n; m++) {
    distance[m] = kUnreached;
    predecessor[m] = -1;
    position[m] = -1;
  }
  distance[from] = 0;
  const auto up = [&](int i) {
    const HeapItem item = heap[i];
    while (i > 0) {
      const int parent = (i - 1) / 2;
      if (!(item.key < heap[parent].key)) break;
      heap[i] = heap[parent];
      position[heap[i].move] = i;
      i = parent;
    }
    heap[i] = item;
    position[item.move] = i;
  };
  const auto down = [&](int i) {
    const HeapItem item = heap[i];
    for (;;) {
      const int l = 2 * i + 1;
      if (l >= heapSize) break;
      int smallest = l;
      if (l + 1 < heapSize && heap[l + 1].key < heap[l].key) smallest = l + 1;
      if (!(heap[smallest].key < item.key)) break;
      heap[i] = heap[smallest];
      position[heap[i].move] = i;
      i = smallest;
    }
    heap[i] = item;
    position[item.move] = i;
  };
  // Every move with an outgoing transition, pushed once in index order.
  for (int m = 0; m < n; m++) {
    if (transitions_[m].Size() == 0) continue;
    heap[heapSize] = HeapItem{distance[m], m};
    position[m] = heapSize;
    heapSize++;
    if (m == from) up(heapSize - 1);
  }
  while (distance[to] == kUnreached) {
    if (heapSize == 0) break;
    const int u = heap[0].move;
    if (distance[u] >= kSearchLimit) break;
    // Pop.
    heapSize--;
    position[u] = -1;
    if (heapSize > 0) {
      heap[0] = heap[heapSize];
      down(0);
    }
    const AutoArray<MoveTransition>& list = transitions_[u];
    const int32_t base = distance[u];
    for (int i = 0; i < list.Size(); i++) {
      const int v = list[i].target;
      if (v < 0 || v >= n) continue;
      const int32_t d = base + list[i].cost;
      if (d < distance[v]) {
        distance[v] = d;
        predecessor[v] = u;
        if (position[v] >= 0) {
          heap[position[v]].key = d;
          up(position[v]);
        }
      }
    }
  }
  if (predecessor[to] < 0) return -1;
  // The chain back from `to`; a predecessor loop (negative costs) that never meets `from` is
  // no path.
  int count = 0;
  int m = to;
  while (m != from) {
    if (count >= n) return -1;
    path[count++] = m;
    m = predecessor[m];
    if (m < 0) return -1;
  }
  return count;
}

// ---- Move info

MoveInfoBase::MoveInfoBase(MovesTypeBase& graph, const ParamEntryPtr& moveClass) {
  // 1. The graph's no-actions map is taken again.
  const ParamEntryPtr actions = FindClassEntry(graph.GetClass(), "Actions");
  const ParamEntryPtr noActions = FindClassEntry(actions, "NoActions");
  if (noActions.NotNull()) graph.SetNoActions(graph.GetActionMap(noActions));
  // 2. Animation.
  const RStringCT file = ReadString(moveClass, "file");
  if (!file.IsEmpty()) {
    const ParamEntryPtr reversedEntry = moveClass->FindEntry("reversed");
    const bool reversed = reversedEntry.IsNull() ? true : reversedEntry->GetBool();
    animation = AnimationRTBank::New(AnimationFileName(file).CStr(), graph.GetSkeleton(), reversed, true);
    if (ReadBool(moveClass, "preload") && animation) animation->Preload();
  }
  // 3. Actions.
  const RStringCT actionsName = ReadString(moveClass, "actions");
  const ParamEntryPtr mapClass = FindClassEntry(actions, actionsName.CStr());
  if (mapClass.NotNull()) {
    actionMap = graph.GetActionMap(mapClass);
  } else if (actions.NotNull()) {
    (actions >> actionsName.CStr());  // reports the missing class
  }
  // 4. A negative speed is a duration.
  speed = ReadFloat(moveClass, "speed");
  if (speed < 0.0f) speed = -1.0f / speed;
  // 5.
  skillSpeedCoef = ReadFloatOpt(moveClass, "skillSpeedCoef", 1.0f);
  relSpeedMin = ReadFloat(moveClass, "relSpeedMin");
  relSpeedMax = ReadFloat(moveClass, "relSpeedMax");
  soundEnabled = ReadBool(moveClass, "soundEnabled");
  soundOverride = ReadString(moveClass, "soundOverride");
  const ParamEntryPtr edges = moveClass >> "soundEdge";
  if (edges->IsArray()) {
    soundEdge.Resize(edges->GetSize());
    for (int i = 0; i < edges->GetSize(); i++) soundEdge[i] = (*edges)[i].GetFloat();
  }
  equivalentTo = graph.GetMoveIndex(ReadString(moveClass, "equivalentTo").CStr());
  interpolationSpeed = ReadFloat(moveClass, "interpolationSpeed");
  interpolationRestart = ReadInt(moveClass, "interpolationRestart");
  walkcycles = ReadFloat(moveClass, "walkcycles");
  terminal = ReadBool(moveClass, "terminal");
}

MoveInfoBase::~MoveInfoBase() = default;

float MoveInfoBase::GetEffectiveSpeed() const { return ScaleByAnimSpeed(AnimSpeedPair{speed, skillSpeedCoef}); }

// ---- Graph with move infos

MovesTypeBase::MovesTypeBase() = default;
MovesTypeBase::~MovesTypeBase() {
  // Reverse order of what the graph owns.
  moveInfos_.Clear();
  noActions_.Free();
  actionMaps_.Clear();
  blendAnims_.Clear();
}

bool MovesTypeBase::GenericReadyCheck(const ParamEntryPtr& moveClass) {
  // Runs on every loading pass: a missing key is reported once, by the move info's read.
  const RStringCT file = ProbeString(moveClass, "file");
  if (file.IsEmpty()) return true;
  const ParamEntryPtr preload = moveClass->FindEntry("preload");
  const bool large = preload.NotNull() && preload->GetBool();
  return RequestAnimationFile(AnimationFileName(file).CStr(), 1000, large);
}

AnimationRT* MovesTypeBase::GetMoveAnimation(int move) const {
  const MoveInfoBase* info = GetMoveInfo(move);
  return info ? info->animation.GetRef() : nullptr;
}

ActionMap* MovesTypeBase::GetMoveActionMap(int move) const {
  const MoveInfoBase* info = GetMoveInfo(move);
  return info ? info->actionMap.GetRef() : nullptr;
}

int MovesTypeBase::GetEquivalentMove(int move) const {
  const MoveInfoBase* info = GetMoveInfo(move);
  if (!info) return -1;
  return info->equivalentTo >= 0 ? info->equivalentTo : move;
}

ActionMap* MovesTypeBase::GetActionMap(const ParamEntryPtr& cls) {
  if (cls.IsNull()) return nullptr;
  for (int i = 0; i < actionMaps_.Size(); i++) {
    if (actionMaps_[i]->GetClassKey() == cls.GetPointer()) return actionMaps_[i].GetRef();
  }
  Ref<ActionMap> map(new ActionMap(cls, *this));
  actionMaps_.Add(map);
  return map.GetRef();
}

BlendAnimType* MovesTypeBase::GetBlendAnim(const ParamEntryPtr& cls) {
  if (cls.IsNull()) return nullptr;
  for (int i = 0; i < blendAnims_.Size(); i++) {
    if (blendAnims_[i]->GetClassKey() == cls.GetPointer()) return blendAnims_[i].GetRef();
  }
  Ref<BlendAnimType> mask(new BlendAnimType(*this, cls));
  blendAnims_.Add(mask);
  return mask.GetRef();
}

void MovesTypeBase::Load(const char* className) { Load(MainConfig(), className); }

void MovesTypeBase::Load(const ParamClass& root, const char* className) {
  // 1.
  className_ = RStringCT(className ? className : "");
  const ParamEntryPtr cls = root.FindEntry(className_.CStr());
  if (cls.IsNull() || !cls->IsClass()) {
    LogMessage("Move graph %s: no class", className_.CStr());
    return;
  }
  // 2. Actions.
  actionNames_.Clear();
  const ParamEntryPtr manActions = FindClassEntry(cls, "ManActions");
  if (manActions.NotNull()) {
    for (int i = 0; i < manActions->GetEntryCount(); i++) {
      actionNames_.Add(RStringCT(manActions->GetEntry(i)->GetName().CStr()));
    }
  }
  // 3.
  if (!LoadMotion(cls)) return;
  // 4. Maps that exist before any move needs them.
  const ParamEntryPtr primary = FindArrayEntry(cls, "primaryActionMaps");
  if (primary.NotNull()) {
    const ParamEntryPtr actions = FindClassEntry(cls, "Actions");
    for (int i = 0; i < primary->GetSize(); i++) {
      const ParamEntryPtr mapClass = FindClassEntry(actions, (*primary)[i].GetValue().CStr());
      if (mapClass.NotNull()) GetActionMap(mapClass);
    }
  }
  LoadMoves(cls);
  class_ = ParamEntryPtr();
}

void MovesTypeBase::LoadMoves(const ParamEntryPtr& cls) {
  // 5, 6.
  moveInfos_.Clear();
  moveInfos_.Resize(NMoves());
  const ParamEntryPtr states = FindClassEntry(cls, "States");
  const ParamEntryPtr statesExt = FindClassEntry(cls, "StatesExt");
  const ReadyCheck ready = GetReadyCheck();
  // 7. Starts the background loading.
  for (int m = 0; m < NMoves(); m++) {
    const ParamEntryPtr moveClass = MoveClassOf(states, statesExt, GetMoveName(m));
    if (moveClass.NotNull()) ready(moveClass);
  }
  // 8. Passes until every move is loaded.
  AutoArray<int> waiting;
  waiting.Reserve(NMoves());
  for (int m = 0; m < NMoves(); m++) waiting.Add(m);
  while (waiting.Size() > 0) {
    UpdateFileServer();
    ProgressRefresh();
    int kept = 0;
    for (int i = 0; i < waiting.Size(); i++) {
      const int m = waiting[i];
      const ParamEntryPtr moveClass = MoveClassOf(states, statesExt, GetMoveName(m));
      ProgressRefresh();
      if (moveClass.NotNull() && !ready(moveClass)) {
        waiting[kept++] = m;
        UpdateFileServer();
        continue;
      }
      if (moveClass.NotNull()) {
        Ref<MoveInfoBase> info(CreateMoveInfo(moveClass));
        moveInfos_[m] = info;
        if (AnimationRT* animation = info->animation.GetRef()) {
          const bool looped = ReadBool(moveClass, "looped");
          if (animation->LoopedState() != -1 && animation->LoopedState() != (looped ? 1 : 0) &&
              !animation->LoopedMayChange()) {
            LogMessage("Warning: looped for animation: %s differs (looped now %d)! MoveName: %s",
                       animation->GetName().CStr(), looped ? 1 : 0, GetMoveName(m));
          }
          animation->SetLooped(looped);
        }
      }
      UpdateFileServer();
    }
    waiting.Resize(kept);
    if (kept > 0) WaitForFileServerWorker(100);
  }
}
