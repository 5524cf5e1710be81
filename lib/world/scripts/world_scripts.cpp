// The world's three script lists (sequential scripts, VM scripts and state machines) and their
// stepping within a time budget. Main thread only.

#include <algorithm>

#include "core/math/high_res_timer.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/fsm/fsm.hpp"
#include "script/sequential/script.hpp"
#include "script/vm/script_vm.hpp"
#include "world/world.hpp"

namespace {

World::ScriptTimeSource GScriptTimeSource = HighResTimer::NowSeconds;

// The budget a VM started at once may run for.
constexpr float kRunNowBudget = 0.01f;
// The least budget handed to a VM when the frame's script time is already spent.
constexpr float kLeastVMBudget = 0.0005f;

struct StepEntry {
  int kind;  // 0 script, 1 VM, 2 state machine
  int index;
  float waiting;
};

}  // namespace

World::ScriptTimeSource World::SetScriptTimeSource(ScriptTimeSource source) {
  ScriptTimeSource old = GScriptTimeSource;
  GScriptTimeSource = source != nullptr ? source : HighResTimer::NowSeconds;
  return old;
}

void World::AddScript(Script* script, bool runNow) {
  if (script == nullptr) return;
  scripts_.push_back({Ref<Script>(script), 0.0f});
  if (!runNow) return;
  script->LoadCompletion(GGameState());
  if (script->Simulate()) {
    for (size_t i = scripts_.size(); i-- > 0;) {
      if (scripts_[i].item.GetRef() == script) {
        scripts_.erase(scripts_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
}

int World::GetScriptIndex(const Script* script) const {
  if (script == nullptr) return -1;
  int index = 0;
  for (const auto& entry : scripts_) {
    if (!entry.item) continue;
    if (entry.item.GetRef() == script) return index;
    index++;
  }
  return -1;
}

void World::AddScriptVM(ScriptVM* vm, bool runNow) {
  if (vm == nullptr) return;
  Ref<ScriptVM> held(vm);
  if (runNow) {
    vm->LoadCompletion(GGameState());
    if (vm->Simulate(GGameState(), kRunNowBudget)) return;  // finished: never listed
  }
  vms_.push_back({held, 0.0f});
}

void World::AddFSM(FSM* fsm) {
  if (fsm != nullptr) fsms_.push_back({std::unique_ptr<FSM>(fsm), 0.0f});
}

FSM* World::FindFSM(int id) const {
  if (id <= 0) return nullptr;
  for (const auto& f : fsms_) {
    if (f.item && f.item->GetId() == id) return f.item.get();
  }
  return nullptr;
}

void World::SetFSM(FSM*& holder, FSM* fsm) {
  if (holder == fsm) return;
  delete holder;
  holder = fsm;
}

void World::SimulateScripts(float deltaT, float budget) {
  if (scriptsRunning_) return;
  scriptsRunning_ = 1;
  const double start = GScriptTimeSource();
  auto elapsed = [start]() { return static_cast<float>(GScriptTimeSource() - start); };

  std::vector<StepEntry> entries;
  entries.reserve(scripts_.size() + vms_.size() + fsms_.size());
  auto collect = [&](auto& list, int kind) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& e) { return !e.item; }), list.end());
    for (size_t i = 0; i < list.size(); i++) {
      list[i].waiting += deltaT;
      entries.push_back({kind, static_cast<int>(i), list[i].waiting});
    }
  };
  collect(scripts_, 0);
  collect(vms_, 1);
  collect(fsms_, 2);
  std::sort(entries.begin(), entries.end(), [](const StepEntry& a, const StepEntry& b) { return a.waiting > b.waiting; });

  const float remaining = std::max(budget - elapsed(), kLeastVMBudget);
  // The lists are not compacted during the walk, so the indices stay valid; entries that a
  // script adds meanwhile are appended and wait for the next call.
  for (const StepEntry& e : entries) {
    const size_t i = static_cast<size_t>(e.index);
    switch (e.kind) {
      case 0: {
        Ref<Script> script = scripts_[i].item;  // held while it runs
        // A script added to run later reads its file before its first run; an empty one, made
        // for a save or a stream, is loaded by them.
        if (script && !script->IsLoaded() && !script->GetName().IsEmpty()) script->LoadCompletion(GGameState());
        if (script && script->Simulate()) scripts_[i].item = nullptr;
        scripts_[i].waiting = 0.0f;
        break;
      }
      case 1: {
        Ref<ScriptVM> vm = vms_[i].item;
        if (vm && !vm->IsLoaded()) vm->LoadCompletion(GGameState());
        if (vm && vm->Simulate(GGameState(), remaining)) vms_[i].item = nullptr;
        vms_[i].waiting = 0.0f;
        break;
      }
      default: {
        FSM* fsm = fsms_[i].item.get();
        if (fsm != nullptr && fsm->Update(nullptr)) fsms_[i].item.reset();
        fsms_[i].waiting = 0.0f;
        break;
      }
    }
    if (budget - elapsed() <= 0.0f) break;
  }
  scriptsRunning_ = 0;
  retiredFsms_.clear();
}

void World::ClearScriptLists() {
  // The script step holds the running script and VM itself; state machines are kept until the
  // step ends.
  if (scriptsRunning_) {
    for (auto& s : scripts_) s.item = nullptr;
    for (auto& v : vms_) v.item = nullptr;
    for (auto& f : fsms_) {
      if (f.item) retiredFsms_.push_back(std::move(f.item));
    }
    return;
  }
  scripts_.clear();
  vms_.clear();
  fsms_.clear();
  retiredFsms_.clear();
}

void World::StartExclusiveScript(Script* script) {
  EndExclusiveScript();
  exclusiveScript_ = script;
  AddScript(script, true);
}

void World::EndExclusiveScript() {
  if (Script* old = exclusiveScript_.GetLink()) old->Terminate();
  exclusiveScript_ = LLink<Script>();
}

Script* World::GetExclusiveScript() const { return exclusiveScript_.GetLink(); }
