#pragma once

// The move graph: the data-driven state machine that animates and moves soldiers. A graph is
// loaded once from a configuration class (the class a soldier type names for its moves, or the
// class a moves graph names for its gestures) and shared by counted reference. It holds named
// moves (each with its animation and parameters, MoveInfoBase), named actions, action maps (per
// posture class: which move performs each action) and weighted one-way transitions between
// moves. Asking for a move plans a chain of transitions by a shortest-path search that stops at
// the first chain reaching the wanted move (FindPath); the per-entity state walks that chain
// (moves_state.hpp).
//
// Configuration faults are report lines; loading goes on with what is valid. Loading services
// the file server between its passes and returns once every animation of the graph is
// resident.
//
// Main thread only.

#include <cstdint>

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/list_links.hpp"
#include "core/containers/map_string_to_class.hpp"
#include "core/containers/ref_count.hpp"
#include "core/io/lserror.hpp"
#include "core/strings/rstring.hpp"

class ActionContextBase;
class AnimationRT;
class MoveInfoBase;
class MovesTypeBase;
class ParamArchive;
class Skeleton;

// The context that travels with a queued move and hears when its move plays or is dropped.
// Its kinds (reloading, firing, getting in, ...) grow with the soldier's actions.
class ActionContextBase : public RefCount {
public:
  // The kind of deed: 1 get in, 2 load a magazine, 3 fire a slot, 4 user action, 5 blood pool
  // under a dying soldier; others have no deed beyond the notifications.
  enum Function : int32_t { kNone = 0, kGetIn = 1, kLoadMagazine = 2, kFireSlot = 3, kUserAction = 4, kBloodPool = 5 };
  int32_t function = kNone;

  // The move that carries the context became the primary move.
  virtual void NotifyAnim() {}
  // The move that carries the context will not play.
  virtual void NotifyCancel() {}
  // The context's progress when its move ends early (1: complete).
  virtual void Update(float progress) {}
  // The context's deed, done when its move reaches its action point or when it is carried out
  // without a move.
  virtual void Perform() {}
  // The saved form: "type" (written by the classes that have one) and "function".
  virtual LSError Serialize(ParamArchive& ar);
};

// A context with plain parameters; a magazine load keeps "weapon|muzzle" in param3.
class ActionContextDefault : public ActionContextBase {
public:
  ActionContextDefault() = default;
  explicit ActionContextDefault(int32_t kind, int32_t p = 0, int32_t p2 = 0, const RStringCT& p3 = RStringCT())
      : param(p), param2(p2), param3(p3) {
    function = kind;
  }
  // "type" = "default", "function", "param", "param2" (0 when absent) and "param3" (empty).
  LSError Serialize(ParamArchive& ar) override;
  int32_t param = 0;
  int32_t param2 = 0;
  RStringCT param3;
};

// A context made from its saved form by its "type" ("default" when absent; no case):
// "default" or "animation" (whose events point to no activity until the soldier's activities
// take them back). Any other type is logged as "Unknown action context type: %s" and gives
// none; so does a context whose keys do not read.
Ref<ActionContextBase> LoadActionContext(ParamArchive& ar);

// A move and the context it carries. Move -1 is no move.
struct MoveRef {
  int id = -1;
  Ref<ActionContextBase> context;

  MoveRef() = default;
  explicit MoveRef(int move, ActionContextBase* ctx = nullptr) : id(move), context(ctx) {}
  bool operator==(const MoveRef& other) const { return id == other.id && context == other.context; }
  // The move of a reference into the main move layer. A reference into the gesture layer has
  // no main move: that is logged and -1 given.
  int PrimaryMove(bool gestureLayer = false) const;
};

// Kinds of a transition.
enum MoveTransitionKind : uint8_t {
  MoveTransNone = 0,
  // Switch when the source move has finished.
  MoveTransSimple = 1,
  // Blend at once.
  MoveTransInterpolated = 2,
};

struct MoveTransition {
  int16_t target = -1;
  // Thousandths of a second, clamped to the 16-bit range.
  int16_t cost = 0;
  uint8_t kind = MoveTransNone;
};

// A cost in seconds as the transition stores it: thousandths rounded to the nearest, clamped
// to -32768..32767.
int16_t MoveCostFromSeconds(float seconds);

// A name-to-index table: indices in order of addition, lookup without case.
class MoveNameTable {
public:
  void Clear();
  // Appends the name (a name held already keeps its index); its index.
  int Add(const RStringCT& name);
  // -1 when absent.
  int Find(const char* name) const;
  int Size() const { return names_.Size(); }
  const RStringCT& Name(int index) const { return names_[index]; }

private:
  struct Item {
    RStringCT name;
    int index = -1;
    const char* GetKey() const { return name.CStr(); }
  };
  AutoArray<RStringCT> names_;
  MapStringToClass<Item, AutoArray<Item>, MapClassTraitsNoCase<Item>> index_;
};

// Which move performs each action of a graph, for one posture class.
class ActionMap : public RefCount {
public:
  struct Entry {
    int move = -1;
    // 1 when the move is one of the gesture graph.
    int inGesture = 0;
  };

  ActionMap(const ParamEntryPtr& cls, MovesTypeBase& graph);

  // The entry of the action; an unknown name gives the shared entry with move -1 and, when
  // the name is not empty, "Bad action name %s - not found in %s".
  const Entry& GetAction(const char* name) const;
  // The entry by action index (the shared entry with move -1 outside the table).
  const Entry& GetAction(int index) const;
  int NActions() const { return actions_.Size(); }
  // The class the map was read from, as the bank's key (never read after loading).
  const ParamEntry* GetClassKey() const { return classKey_; }
  const RStringCT& GetClassName() const { return className_; }
  const MovesTypeBase* GetGraph() const { return graph_; }

  int upDegree = 0;
  float turnSpeed = 0.0f;
  float limitFast = 0.0f;
  bool useFastMove = false;
  float leanRRot = 0.0f;
  float leanRShift = 0.0f;
  float leanLRot = 0.0f;
  float leanLShift = 0.0f;

  static const Entry& NoEntry();

private:
  AutoArray<Entry> actions_;
  const ParamEntry* classKey_;
  RStringCT className_;
  // The graph owns its maps: no count back to it.
  MovesTypeBase* graph_;
};

// Per-bone weights of a mask, ascending by bone index (-1 for an unknown bone).
struct BlendAnimInfo {
  int bone = -1;
  float weight = 0.0f;
};

class BlendAnimSelections {
public:
  // Adds other weight x factor to equal bones and inserts the missing ones in order.
  void AddWeighted(const BlendAnimSelections& other, float factor);
  const AutoArray<BlendAnimInfo>& Items() const { return items_; }
  AutoArray<BlendAnimInfo>& Items() { return items_; }

protected:
  AutoArray<BlendAnimInfo> items_;
};

// A bone mask read from a "BlendAnims" entry: pairs (bone name, weight).
class BlendAnimType : public RemoveLinks, public BlendAnimSelections {
public:
  BlendAnimType(MovesTypeBase& graph, const ParamEntryPtr& cls);
  // The entry the mask was read from, as the bank's key (never read after loading).
  const ParamEntry* GetClassKey() const { return classKey_; }

private:
  const ParamEntry* classKey_;
};

// The graph part that lower code sees: names, maps, masks, transitions, skeleton.
class MotionType {
public:
  MotionType();
  virtual ~MotionType();
  MotionType(const MotionType&) = delete;
  MotionType& operator=(const MotionType&) = delete;

  // The move of that name in the own graph (gesture flag clear) or in the gesture graph; the
  // generic graph has no gesture graph and answers -1.
  virtual int FindMove(bool gesture, const char* name) const { return -1; }

  int NMoves() const { return moveNames_.Size(); }
  int NActions() const { return actionNames_.Size(); }
  int GetMoveIndex(const char* name) const { return moveNames_.Find(name); }
  // "<none>" for -1 (and for an index outside the table).
  const char* GetMoveName(int move) const;
  int GetActionIndex(const char* name) const { return actionNames_.Find(name); }
  const char* GetActionName(int action) const;

  // The record from -> to; the shared record of kind 0 when absent.
  const MoveTransition& GetTransition(int from, int to) const;
  // Adds or overwrites from -> to (cost in seconds).
  void AddTransition(int from, int to, int kind, float cost);
  void RemoveTransition(int from, int to);
  const AutoArray<MoveTransition>& GetTransitions(int from) const { return transitions_[from]; }
  // The lowest move with a simple transition to `move`, else -1.
  int FindSimplePredecessor(int move) const;
  // The entry of the first loaded action map of that up degree whose entry for the action
  // names a move; else the shared entry with move -1.
  const ActionMap::Entry& FindActionMove(int upDegree, int action) const;

  // Plans the moves from `from` to `to` into the queue (`from` excluded, `to` last, only the
  // last entry carrying the context). The search stops at the first chain that reaches `to`.
  // False, with the queue empty, when `to` cannot be reached. No heap use for graphs of up to
  // 1,024 moves.
  template <class Queue>
  bool FindPath(Queue& queue, int from, int to, ActionContextBase* context) const;

  Skeleton* GetSkeleton() const { return skeleton_.GetRef(); }
  // The graph's class while it loads; null afterwards (the graph holds no lock on the
  // configuration, which may be read again while the graph lives on in its bank).
  const ParamEntryPtr& GetClass() const { return class_; }
  ActionMap* GetNoActions() const { return noActions_.GetRef(); }
  void SetNoActions(ActionMap* map) { noActions_ = map; }
  const AutoArray<Ref<ActionMap>>& ActionMaps() const { return actionMaps_; }

  // Transitions store their target move in 16 bits: a graph holds at most this many moves.
  static constexpr int kMaxMoves = INT16_MAX;

  // Loads the names and transitions of the class (see the file of the loader for the order).
  // False, with an error line and no moves, for a graph of more than kMaxMoves moves.
  bool LoadMotion(const ParamEntryPtr& cls);

  // The search itself; its result path is written back to front into `path` (room for
  // NMoves entries), the number of entries answered (-1: not reachable).
  int SearchPath(int from, int to, int* path) const;

protected:
  MoveNameTable actionNames_;
  MoveNameTable moveNames_;
  AutoArray<Ref<ActionMap>> actionMaps_;
  AutoArray<Ref<BlendAnimType>> blendAnims_;
  AutoArray<AutoArray<MoveTransition>> transitions_;
  Ref<Skeleton> skeleton_;
  Ref<ActionMap> noActions_;
  ParamEntryPtr class_;

private:
  // Reads the pairs (name, cost) of an array of the move's class into the callback.
  template <class F>
  void ReadPairs(const ParamEntryPtr& moveClass, const char* key, F&& add);
  void ReadTriples(const ParamEntryPtr& cls, const char* key, int kind, const char* badFormat);
};

template <class Queue>
bool MotionType::FindPath(Queue& queue, int from, int to, ActionContextBase* context) const {
  queue.Resize(0);
  if (from == to) return true;
  if (from < 0 || to < 0 || from >= NMoves() || to >= NMoves()) return false;
  if (GetTransition(from, to).kind != MoveTransNone) {
    queue.Add(MoveRef(to, context));
    return true;
  }
  constexpr int kLocal = 1024;
  int local[kLocal];
  AutoArray<int> heap;
  int* path = local;
  if (NMoves() > kLocal) {
    heap.Resize(NMoves());
    path = heap.Data();
  }
  const int n = SearchPath(from, to, path);
  if (n <= 0) return false;
  // path[0] is `to`, path[n - 1] the first move after `from`.
  for (int i = n - 1; i >= 0; i--) queue.Add(MoveRef(path[i], i == 0 ? context : nullptr));
  return true;
}

// The parameters of one move common to every graph.
class MoveInfoBase : public RefCount {
public:
  MoveInfoBase(MovesTypeBase& graph, const ParamEntryPtr& moveClass);
  ~MoveInfoBase() override;

  // (d x (skillSpeedCoef - 1) + 1) x speed, d the animation-speed value of the applying
  // difficulty level (1 without one).
  float GetEffectiveSpeed() const;

  Ref<AnimationRT> animation;
  Ref<ActionMap> actionMap;
  float speed = 0.0f;
  float skillSpeedCoef = 1.0f;
  float relSpeedMin = 0.0f;
  float relSpeedMax = 0.0f;
  float interpolationSpeed = 0.0f;
  float walkcycles = 0.0f;
  bool terminal = false;
  bool soundEnabled = false;
  // How far down the soldier's kinds of info this one is made (AsManCommon, AsMan): a test far
  // cheaper than a run-time type cast.
  enum Depth : uint8_t { kDepthBase, kDepthManCommon, kDepthMan };
  uint8_t depth = kDepthBase;
  int interpolationRestart = 0;
  RStringCT soundOverride;
  AutoArray<float> soundEdge;
  int equivalentTo = -1;
};

// A graph with its move infos. Slots after RefCount's: Load, GetReadyCheck, CreateMoveInfo.
class MovesTypeBase : public RemoveLinks, public MotionType {
public:
  using ReadyCheck = bool (*)(const ParamEntryPtr& moveClass);

  MovesTypeBase();
  ~MovesTypeBase() override;

  // Loads the class of that name from the main configuration.
  virtual void Load(const char* className);
  // The same from another configuration root (tests, tools).
  virtual void Load(const ParamClass& root, const char* className);
  virtual ReadyCheck GetReadyCheck() const { return &GenericReadyCheck; }
  virtual MoveInfoBase* CreateMoveInfo(const ParamEntryPtr& moveClass) { return new MoveInfoBase(*this, moveClass); }

  // The animation file of the move is resident (a move without one is ready at once); asks
  // for it first.
  static bool GenericReadyCheck(const ParamEntryPtr& moveClass);

  const RStringCT& GetClassName() const { return className_; }
  MoveInfoBase* GetMoveInfo(int move) const {
    return move >= 0 && move < moveInfos_.Size() ? moveInfos_[move].GetRef() : nullptr;
  }
  AnimationRT* GetMoveAnimation(int move) const;
  ActionMap* GetMoveActionMap(int move) const;
  // Its equivalentTo when set, else the move itself; -1 without a move info.
  int GetEquivalentMove(int move) const;
  // The bank's map of the class, created on first use.
  ActionMap* GetActionMap(const ParamEntryPtr& cls);
  // The bank's mask of the class, created on first use.
  BlendAnimType* GetBlendAnim(const ParamEntryPtr& cls);

protected:
  // The move classes by index ("StatesExt" >> M over "States" >> M).
  void LoadMoves(const ParamEntryPtr& cls);

  RStringCT className_;
  AutoArray<Ref<MoveInfoBase>> moveInfos_;
};
