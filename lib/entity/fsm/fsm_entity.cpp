/*
 * Turns the classes of "CfgFSMs" into shared descriptions and runs machines over them.
 * NewFSMEntityType finds or loads a description; a machine holds a reference to it and keeps only
 * its own state, thresholds, time-out and flags. Update does the work: it runs the entry action
 * once, takes the first link whose condition reaches its threshold, then runs actions that may
 * draw new thresholds for later conditions. A loaded machine needs SetType before Serialize,
 * because the saved state is a class name that only the description can resolve.
 */
#include "entity/fsm/fsm_entity.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity.hpp"

namespace {

// Threshold indices above this are refused as "Wrong threshold": a machine keeps one value per
// index, so an index read from configuration sizes an allocation.
constexpr int kMaxThresholdIndex = 1023;

constexpr char kFsmScriptPrefix[] = "script:";

bool IsScriptText(const char* text) {
  for (int i = 0; kFsmScriptPrefix[i]; i++) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != kFsmScriptPrefix[i]) return false;
  }
  return true;
}

void ReadFloats(const ParamEntryPtr& array, AutoArray<float>& out) {
  out.Clear();
  // A missing array leaves `out` empty, so the built-in functions are called with a count of 0 and
  // have to check it.
  if (array.IsNull() || !array->IsArray()) return;
  for (int i = 0; i < array->GetSize(); i++) out.Add((*array)[i].GetFloat());
}

FSM* CreateFSMEntity() { return new FSMEntity(); }

FSMTypeInfo GFSMEntityTypeInfo("FSMEntity", CreateFSMEntity);

// One shared value for the variable references this kind of machine does not keep.
int gSharedIntVar = 0;
Time gSharedTimeVar;

// Created at first use and never destroyed, so the bank does not depend on the order in which
// static objects are torn down.
RefArray<FSMEntityType>& Bank() {
  static RefArray<FSMEntityType>* bank = new RefArray<FSMEntityType>();
  return *bank;
}

}  // namespace

bool FSMCondition::IsPlainTrue() const { return function && !negate && isTrue; }

// ---- FSMEntityType

FSMEntityType::FSMEntityType(const char* name, const FSMFunctionTables& tables)
    : name_(name ? name : ""), tables_(tables) {}

bool FSMEntityType::HasKey(const char* name, const FSMFunctionTables& tables) const {
  return tables_ == tables && CompareNoCase(name_.CStr(), name ? name : "") == 0;
}

int FSMEntityType::FindState(const char* className, int missing) const {
  for (int i = 0; i < states_.Size(); i++) {
    if (CompareNoCase(states_[i].className.CStr(), className) == 0) return i;
  }
  return missing;
}

// A script keeps its whole text, prefix included, because Entity::EvaluateScriptHandler looks for
// the prefix again. Its function stays null, which is how ConditionHolds tells the two kinds
// apart.
void FSMEntityType::ReadCondition(const ParamEntryPtr& cls, FSMCondition& out) {
  const RStringCT text = (cls >> "function")->GetValue();
  if (IsScriptText(text.CStr())) {
    out.name = text;
  } else {
    // The negate prefix: everything before the first letter, white space left out.
    const char* p = text.CStr();
    std::string prefix;
    // For "1 - fsmFinished" the prefix collects "1-" and `p` stops at the "f", so the name looked
    // up is "fsmFinished" and the value is negated. Any other prefix is dropped without negating.
    while (*p && !std::isalpha(static_cast<unsigned char>(*p))) {
      if (!std::isspace(static_cast<unsigned char>(*p))) prefix += *p;
      p++;
    }
    out.negate = prefix == "1-" ? 1 : 0;
    if (tables_.condition) out.function = tables_.condition(p);
    out.isTrue = CompareNoCase(p, "true") == 0;
    if (out.function.IsNull()) LogMessage("%s", "Wrong condition");
  }
  ReadFloats(cls >> "parameters", out.parameters);
  out.threshold = (cls >> "threshold")->GetInt();
  if (out.threshold < 0 || out.threshold > kMaxThresholdIndex) {
    LogMessage("%s", "Wrong threshold");
    out.threshold = 0;
  }
}

void FSMEntityType::ReadAction(const ParamEntryPtr& cls, FSMAction& out) {
  const RStringCT text = (cls >> "function")->GetValue();
  if (IsScriptText(text.CStr())) {
    out.name = text;
  } else {
    // The same name is looked up in both tables, so the action and its exit action always come as
    // a pair with shared parameters.
    if (tables_.action) out.function = tables_.action(text.CStr());
    if (tables_.exitAction) out.exitFunction = tables_.exitAction(text.CStr());
    if (out.function.IsNull() || out.exitFunction.IsNull()) LogMessage("%s", "Wrong action");
  }
  ReadFloats(cls >> "parameters", out.parameters);
  out.thresholds.Clear();
  const ParamEntryPtr thresholds = cls >> "thresholds";
  if (thresholds.IsNull() || !thresholds->IsArray()) return;
  for (int i = 0; i < thresholds->GetSize(); i++) {
    const IParamArrayValue& item = (*thresholds)[i];
    // An entry has the form {index, low, high}. Its shape is tested before item[0] is read, and a
    // wrong shape becomes -1 so that one range test refuses both faults. Only that entry is
    // skipped.
    const int index = item.IsArrayValue() && item.GetItemCount() == 3 ? item[0].GetInt() : -1;
    if (index < 0 || index > kMaxThresholdIndex) {
      LogMessage("%s", "Wrong thresholds structure");
      continue;
    }
    FSMThresholdChange change;
    change.index = index;
    change.low = item[1].GetFloat();
    change.high = item[2].GetFloat();
    out.thresholds.Add(change);
  }
}

void FSMEntityType::Load(const ParamEntryPtr& cfg) {
  states_.Clear();
  // 1. States, in class order.
  const ParamEntryPtr states = cfg >> "States";
  if (states.NotNull() && states->IsClass()) {
    for (int i = 0; i < states->GetEntryCount(); i++) {
      const ParamEntryPtr s = states->GetEntry(i);
      if (s.IsNull() || !s->IsClass()) continue;
      FSMState& state = states_.Append();
      state.className = RStringCT(s->GetName().CStr());
      state.name = (s >> "name")->GetValue();
      // Links are left for the second pass, since their targets are found by name and may be
      // states that come later in the class.
      ReadAction(s >> "Init", state.init);
    }
  }
  // 2. The initial state.
  const RStringCT init = (cfg >> "initState")->GetValue();
  initState_ = FindState(init.CStr(), -1);
  if (initState_ < 0) {
    LogMessage("%s", "Wrong init state");
    // With no states at all, index 0 is still outside the description, so HasState fails and such
    // a machine ends at its first Update.
    initState_ = 0;
  }
  // 3-4. Final states end the machine; the others read their links.
  AutoArray<RStringCT> finals;
  if (const ParamEntryPtr f = cfg >> "finalStates"; f.NotNull() && f->IsArray()) {
    for (int i = 0; i < f->GetSize(); i++) finals.Add((*f)[i].GetValue());
  }
  // Starts at -1 so that a description without states gets 0 thresholds.
  int largest = -1;
  for (int i = 0; i < states_.Size(); i++) {
    FSMState& state = states_[i];
    for (const FSMThresholdChange& c : state.init.thresholds) largest = std::max(largest, c.index);
    bool final = false;
    for (const RStringCT& f : finals) final = final || CompareNoCase(f.CStr(), state.className.CStr()) == 0;
    if (final) {
      // A final state gets one made-up link, a plain "true" that ends the machine; links it has in
      // the configuration are not read.
      FSMLink& link = state.links.Append();
      link.priority = 1.0f;
      link.target = FSMLink::kEnd;
      if (tables_.condition) link.condition.function = tables_.condition("true");
      link.condition.isTrue = true;
      if (tables_.action) link.action.function = tables_.action("nothing");
      if (tables_.exitAction) link.action.exitFunction = tables_.exitAction("nothing");
      // The link's condition uses threshold index 0, so at least one threshold has to exist even
      // when nothing else names an index.
      largest = std::max(largest, 0);
      continue;
    }
    const ParamEntryPtr s = states->FindEntry(state.className.CStr());
    const ParamEntryPtr links = s >> "Links";
    // Without links a state is never left by Update; the machine rests there until it is removed.
    if (links.IsNull() || !links->IsClass()) continue;
    std::vector<FSMLink> read;
    for (int k = 0; k < links->GetEntryCount(); k++) {
      const ParamEntryPtr l = links->GetEntry(k);
      if (l.IsNull() || !l->IsClass()) continue;
      FSMLink link;
      link.priority = (l >> "priority")->GetFloat();
      ReadCondition(l >> "condition", link.condition);
      ReadAction(l >> "action", link.action);
      // An unknown name must not become -1, which is kEnd and would end the machine.
      link.target = FindState((l >> "to")->GetValue().CStr(), FSMLink::kNotFound);
      largest = std::max(largest, link.condition.threshold);
      for (const FSMThresholdChange& c : link.action.thresholds) largest = std::max(largest, c.index);
      read.push_back(link);
    }
    // Highest priority first; equal priorities keep their class order, so that every machine
    // of the type tries them alike.
    std::stable_sort(read.begin(), read.end(),
                     [](const FSMLink& a, const FSMLink& b) { return a.priority > b.priority; });
    for (FSMLink& link : read) state.links.Add(link);
  }
  // Indices may have gaps: if only 0 and 4 are used, a machine still holds 5 values. The limit on
  // indices keeps this at 1024 or less.
  thresholdCount_ = largest + 1;
}

FSMEntityType* NewFSMEntityType(const char* name, const FSMFunctionTables& tables) {
  RefArray<FSMEntityType>& bank = Bank();
  for (int i = 0; i < bank.Size(); i++) {
    // The bank owns the description. A caller that keeps the pointer beyond ClearFSMEntityTypes
    // needs a reference of its own, as FSMEntity has in type_.
    if (bank[i]->HasKey(name, tables)) return bank[i];
  }
  Ref<FSMEntityType> type(new FSMEntityType(name, tables));
  type->Load(MainConfig() >> "CfgFSMs" >> (name ? name : ""));
  bank.Add(type);
  return type.GetRef();
}

void ClearFSMEntityTypes() { Bank().Clear(); }

// ---- FSMEntity

FSMEntity::FSMEntity() = default;

FSMEntity::FSMEntity(FSMEntityType* type) {
  SetType(type);
  // The initial state is only noted here. Its entry action needs an entity and so waits for the
  // first Update.
  _curState = type ? type->GetInitState() : kNoState;
  initNeeded_ = 1;
}

FSMEntity::~FSMEntity() = default;

// Resets all thresholds to 0.5, so it has to run before Serialize reads the saved ones, not after.
// The current state is left as it is.
void FSMEntity::SetType(FSMEntityType* type) {
  type_ = type;
  thresholds_.Resize(type ? type->NThresholds() : 0);
  for (float& t : thresholds_) t = 0.5f;
}

void FSMEntity::GetName(RStringCT& name) const { name = type_ ? type_->GetName() : RStringCT(); }

const char* FSMEntity::GetStateName() const { return HasState() ? type_->GetState(_curState).name.CStr() : ""; }

int& FSMEntity::IntVarRef(int) {
  // Cleared on each call, so a value written through an earlier reference is not seen by the next
  // caller.
  gSharedIntVar = 0;
  return gSharedIntVar;
}

Time& FSMEntity::TimeVarRef(int) { return gSharedTimeVar; }

const FSMTypeInfo* FSMEntity::GetTypeInfo() const { return &GFSMEntityTypeInfo; }

bool FSMEntity::ConditionHolds(Entity* entity, const FSMCondition& condition) {
  float value;
  if (condition.function) {
    value = condition.function->GetFunction()(entity, this, condition.parameters.Data(), condition.parameters.Size());
  } else {
    value = entity ? entity->EvaluateScriptHandler(condition.name.CStr()) : Entity::kNoScriptValue;
  }
  if (condition.negate) value = 1.0f - value;
  return value >= GetThreshold(condition.threshold);
}

void FSMEntity::RunAction(Entity* entity, const FSMAction& action) {
  // Thresholds are drawn before the function runs, so it already sees the new values. With low
  // 0.2, high 0.6 and a random value of 0.5 the threshold becomes 0.4. One random number is used
  // per entry, even when low equals high.
  for (const FSMThresholdChange& c : action.thresholds) {
    const float r = GRandGen.RandomValue();
    SetThreshold(c.index, c.low + r * (c.high - c.low));
  }
  if (action.function) {
    action.function->GetFunction()(entity, this, action.parameters.Data(), action.parameters.Size());
  } else if (entity) {
    entity->RunScriptHandler(action.name.CStr());
  }
}

void FSMEntity::RunExit(Entity* entity, const FSMAction& action) {
  // Script actions have no exit function, so leaving them does nothing.
  if (action.exitFunction) {
    action.exitFunction->GetFunction()(entity, this, action.parameters.Data(), action.parameters.Size());
  }
}

bool FSMEntity::ChangeState(Entity* entity, int target) {
  // The old state's exit must run while _curState still names it; the new state is set before its
  // entry action, so that action finds the machine in its new state. A link back to the same state
  // runs both again.
  if (HasState()) RunExit(entity, type_->GetState(_curState).init);
  // kEnd is negative and so becomes kNoState, as does a target outside the description.
  _curState = target >= 0 && type_ && target < type_->NStates() ? target : kNoState;
  if (_curState == kNoState) return true;
  RunAction(entity, type_->GetState(_curState).init);
  return false;
}

bool FSMEntity::Update(void* context) {
  Entity* entity = static_cast<Entity*>(context);
  // 1. An ended machine (or one whose state is not of its type) stays ended.
  if (!HasState()) {
    _curState = kNoState;
    return true;
  }
  // 2.
  if (initNeeded_) {
    // Cleared before the action runs, so the entry action is not started again by a later Update.
    initNeeded_ = 0;
    RunAction(entity, type_->GetState(_curState).init);
    if (!HasState()) return true;
  }
  // 3. The first link whose condition holds.
  const FSMLink* taken = nullptr;
  // Links are sorted by falling priority, so the search can stop at the first one that holds;
  // conditions behind it are not evaluated in this pass.
  for (const FSMLink& link : type_->GetState(_curState).links) {
    if (ConditionHolds(entity, link.condition)) {
      taken = &link;
      break;
    }
  }
  if (!taken) return false;
  RunAction(entity, taken->action);
  // A link is passed in one go, so its exit action follows its action directly, before the old
  // state is left.
  RunExit(entity, taken->action);
  // The state stays without a new entry action, and the link is tried again at the next Update.
  if (taken->target == FSMLink::kNotFound) return false;
  // 4.
  if (ChangeState(entity, taken->target)) return true;
  // 5. Pass through states whose only way on is a plain "true", within one round per state.
  const int first = _curState;
  // Needed for loops that never return to `first`: from A to B, then C, then B again, only the
  // budget ends the pass. With 3 states it stops after the fourth step.
  int budget = type_->NStates();
  for (;;) {
    const FSMState& state = type_->GetState(_curState);
    if (state.links.Size() != 1) return false;
    const FSMLink& link = state.links[0];
    // A plain "true" gives 1, so a threshold drawn above 1 blocks the link just as in
    // ConditionHolds. The made-up link of a final state normally passes here, so entering such a
    // state ends the machine in the same Update.
    if (!link.condition.IsPlainTrue() || GetThreshold(link.condition.threshold) > 1.0f) return false;
    RunAction(entity, link.action);
    RunExit(entity, link.action);
    if (link.target == FSMLink::kNotFound) return false;
    if (ChangeState(entity, link.target)) return true;
    if (_curState == first || --budget < 0) return false;
  }
}

void FSMEntity::ReEnterState(void* context) {
  if (HasState()) RunAction(static_cast<Entity*>(context), type_->GetState(_curState).init);
  // The entry action has just run, so the next Update must not run it a second time. The exit
  // action is not run on this path.
  initNeeded_ = 0;
}

LSError FSMEntity::Serialize(ParamArchive& ar) {
  if (LSError r = FSM::Serialize(ar)) return r;
  if (ar.IsSaving()) {
    // The class name is saved instead of the index, so a save still finds its state after states
    // are added or reordered in the configuration.
    RStringCT name = HasState() ? type_->GetState(_curState).className : RStringCT();
    if (LSError r = ar.Serialize("curState", name, 0)) return r;
  } else if (ar.GetPass() == ParamArchive::PassFirst) {
    RStringCT name;
    if (LSError r = ar.Serialize("curState", name, 0)) return r;
    // A name the type does not know (a changed configuration) ends the machine.
    _curState = name.IsEmpty() || !type_ ? kNoState : type_->FindState(name.CStr(), kNoState);
  }
  if (LSError r = ar.SerializeTime("timeOut", timeOut_, 0)) return r;
  // The archive works on bool copies of the byte flags; loaded values are written back below, in
  // the first pass only.
  bool initNeeded = initNeeded_ != 0;
  bool exclusive = exclusive_ != 0;
  if (LSError r = ar.Serialize("initNeeded", initNeeded, 0)) return r;
  if (LSError r = ar.Serialize("isExclusive", exclusive, 0)) return r;
  if (LSError r = ar.SerializeFloatArray("thresholds", thresholds_, 0)) return r;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    initNeeded_ = initNeeded ? 1 : 0;
    exclusive_ = exclusive ? 1 : 0;
    const int old = thresholds_.Size();
    const int needed = type_ ? type_->NThresholds() : old;
    // The array may also shrink here, when the description now uses fewer indices than the save
    // holds.
    thresholds_.Resize(needed);
    for (int i = old; i < needed; i++) thresholds_[i] = 0.5f;
  }
  return LSOK;
}
