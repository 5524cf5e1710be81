#pragma once

// AbstractAIMachine<Task, Context>: a stack of tasks, each paired with its own state machine,
// and the machine run while the stack is empty. Only the top task's machine runs; pushing a
// task suspends the old top (its exit hook) and starts the new one at state 0 (its entry
// hook, then state 0's entry); popping resumes the task below (its entry hook and, on a normal
// finish, the re-entry of its current state). The machine's special function 0 is the entry
// hook and special function 1 the exit hook.
//
// Context is a record built by the caller for each call, with the members `task` (Task*) and
// `fsm` (FSM*) that the machine fills before it calls into a state machine; the state
// functions receive the record's address. The factory makes the machine of a task (null task:
// the idle machine) or answers null for a task that cannot run. AIMachineTaskRunnable(task)
// tells which tasks are taken at all.
//
// Main thread only.

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/containers/ref_count.hpp"
#include "script/fsm/fsm.hpp"

template <class Task, class Context>
class AbstractAIMachine {
public:
  using Factory = FSM* (*)(const Task* task);

  struct Entry {
    std::unique_ptr<FSM> fsm;
    Ref<Task> task;
  };

  explicit AbstractAIMachine(Factory factory) : factory_(factory), noTask_(factory(nullptr)) {}
  virtual ~AbstractAIMachine() = default;
  AbstractAIMachine(const AbstractAIMachine&) = delete;
  AbstractAIMachine& operator=(const AbstractAIMachine&) = delete;

  virtual void OnTaskCreated(Task* task, bool enqueued) {}
  virtual void OnTaskDeleted(Task* task) {}

  // Starts the idle machine: its entry hook and state 0.
  void Start(Context& context) {
    FillNoTask(context);
    if (!noTask_) return;
    noTask_->SpecialFunction0(&context);
    noTask_->SetState(0, &context);
  }

  int Size() const { return static_cast<int>(stack_.size()); }
  bool IsEmpty() const { return stack_.empty(); }
  Task* GetTask(int index) const { return stack_[index].task.GetRef(); }
  FSM* GetFSM(int index) const { return stack_[index].fsm.get(); }
  Task* GetTop() const { return stack_.empty() ? nullptr : stack_.back().task.GetRef(); }
  FSM* GetNoTaskFSM() const { return noTask_.get(); }

  // Pushes a copy of the task on top.
  void PushTask(const Task& task, Context& context) {
    if (!AIMachineTaskRunnable(task)) return;
    std::unique_ptr<FSM> fsm(factory_(&task));
    if (!fsm) return;
    ExitTop(context);
    stack_.push_back(Entry{std::move(fsm), Ref<Task>(new Task(task))});
    OnTaskCreated(stack_.back().task.GetRef(), false);
    FillTop(context);
    context.fsm->SpecialFunction0(&context);
    context.fsm->SetState(0, &context);
  }

  // Puts a copy of the task at the bottom; it starts when it becomes the top.
  void EnqueueTask(const Task& task, Context& context) {
    if (!AIMachineTaskRunnable(task)) return;
    if (stack_.empty()) {
      PushTask(task, context);
      return;
    }
    std::unique_ptr<FSM> fsm(factory_(&task));
    if (!fsm) return;
    FSM* raw = fsm.get();
    stack_.insert(stack_.begin(), Entry{std::move(fsm), Ref<Task>(new Task(task))});
    OnTaskCreated(stack_.front().task.GetRef(), true);
    SetStateQuietly(*raw, 0);
  }

  // Stores the task itself (not a copy) as a mirror of a remote machine's: at the bottom when
  // enqueued on a non-empty stack, else on top; its machine is set to state 0 and nothing runs.
  void AddMirrorTask(Task* task, bool enqueued) {
    std::unique_ptr<FSM> fsm(factory_(task));
    if (!fsm) fsm.reset(factory_(nullptr));
    FSM* raw = fsm.get();
    if (enqueued && !stack_.empty()) {
      stack_.insert(stack_.begin(), Entry{std::move(fsm), Ref<Task>(task)});
    } else {
      stack_.push_back(Entry{std::move(fsm), Ref<Task>(task)});
    }
    if (raw) SetStateQuietly(*raw, 0);
  }

  // Drives the top machine (or the idle one); true when a task finished and was popped.
  bool Update(Context& context) {
    if (stack_.empty()) {
      FillNoTask(context);
      if (noTask_) noTask_->Update(&context);
      return false;
    }
    FillTop(context);
    if (!context.fsm->Update(&context)) return false;
    PopTask(context, true);
    return true;
  }

  // Runs the top machine's current state entry again, then Update.
  void Reenter(Context& context) {
    if (stack_.empty()) {
      FillNoTask(context);
      if (noTask_) noTask_->ReEnterState(&context);
    } else {
      FillTop(context);
      context.fsm->ReEnterState(&context);
    }
    Update(context);
  }

  void PopTask(Context& context, bool resume) {
    if (stack_.empty()) return;
    ExitTop(context);
    Ref<Task> task = stack_.back().task;
    OnTaskDeleted(task.GetRef());
    stack_.pop_back();
    EnterTop(context);
    if (resume) Reenter(context);
  }

  void DeleteTask(int index, Context& context, bool resume) {
    if (index < 0 || index >= Size()) {
      ReportArrayIndex();
      return;
    }
    if (index == Size() - 1) {
      PopTask(context, resume);
      return;
    }
    Ref<Task> task = stack_[index].task;
    OnTaskDeleted(task.GetRef());
    stack_.erase(stack_.begin() + index);
  }

  // Removes the entry without any hook or callback.
  void RemoveQuietly(int index) {
    if (index < 0 || index >= Size()) {
      ReportArrayIndex();
      return;
    }
    stack_.erase(stack_.begin() + index);
  }

  // Removes every task; with a context the idle machine then takes over (entry hook, re-entry).
  void Clear(Context* context) {
    if (stack_.empty()) return;
    if (context) ExitTop(*context);
    for (int i = Size() - 1; i >= 0; i--) OnTaskDeleted(stack_[i].task.GetRef());
    stack_.clear();
    if (context) {
      EnterTop(*context);
      Reenter(*context);
    }
  }

  void ExitTop(Context& context) {
    FillCurrent(context);
    if (context.fsm) context.fsm->SpecialFunction1(&context);
  }
  void EnterTop(Context& context) {
    FillCurrent(context);
    if (context.fsm) context.fsm->SpecialFunction0(&context);
  }

  // Replaces the idle machine (a loaded save brings its own state for it).
  std::unique_ptr<FSM>& NoTaskSlot() { return noTask_; }
  std::vector<Entry>& Entries() { return stack_; }
  Factory GetFactory() const { return factory_; }

protected:
  static void SetStateQuietly(FSM& fsm, int state) { fsm.SetCurrentState(state); }
  virtual void ReportArrayIndex() {}

private:
  void FillTop(Context& context) {
    context.task = stack_.back().task.GetRef();
    context.fsm = stack_.back().fsm.get();
  }
  void FillNoTask(Context& context) {
    context.task = nullptr;
    context.fsm = noTask_.get();
  }
  void FillCurrent(Context& context) {
    if (stack_.empty()) {
      FillNoTask(context);
    } else {
      FillTop(context);
    }
  }

  Factory factory_;
  std::vector<Entry> stack_;
  std::unique_ptr<FSM> noTask_;
};

// The machine's save form: "NoTaskFSM" (the idle machine; created anew on the first loading
// pass) and, when there are tasks, "Stack" with "items" and "Item%d" classes of "Task" and
// "FSM" (the task's machine is made for the loaded task first). An "items" count above the
// classes present or above `maxItems` is a structure error; a failed first pass leaves the
// stack empty.
template <class Task, class Context>
LSError SerializeAIMachine(ParamArchive& ar, AbstractAIMachine<Task, Context>& machine, int maxItems) {
  using Entry = typename AbstractAIMachine<Task, Context>::Entry;
  const auto factory = machine.GetFactory();
  const bool firstLoad = ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst;
  {
    ParamArchive child;
    if (ar.OpenSubclass("NoTaskFSM", child)) {
      if (firstLoad) machine.NoTaskSlot().reset(factory(nullptr));
      const LSError e = machine.NoTaskSlot() ? machine.NoTaskSlot()->Serialize(child) : LSOK;
      ar.CloseSubclass(child);
      if (e != LSOK) return e;
    } else if (ar.IsSaving()) {
      return ar.OnError(ParamArchive::NoEntryError(), "NoTaskFSM");
    }
  }
  std::vector<Entry>& entries = machine.Entries();
  if (ar.IsSaving() && entries.empty()) return LSOK;
  ParamArchive stack;
  if (!ar.OpenSubclass("Stack", stack)) {
    if (firstLoad) entries.clear();
    return ar.IsSaving() ? ar.OnError(ParamArchive::NoEntryError(), "Stack") : LSOK;
  }
  LSError result = LSOK;
  int items = static_cast<int>(entries.size());
  if (ar.IsSaving()) {
    result = stack.Serialize("items", items, 0);
  } else if (firstLoad) {
    // The count is checked against the classes the stack holds before anything is sized.
    const int present = stack.GetEntryCount();
    if (!stack.HasEntry("items")) {
      items = present;
    } else {
      result = stack.Serialize("items", items, 0);
    }
    if (result == LSOK && (items < 0 || items > present || items > maxItems)) {
      result = stack.OnError(ParamArchive::StructureError(), "items");
    }
    if (result == LSOK) {
      entries.clear();
      entries.resize(items);
    }
  }
  for (int i = 0; result == LSOK && i < static_cast<int>(entries.size()); i++) {
    char name[32];
    std::snprintf(name, sizeof(name), "Item%d", i);
    ParamArchive item;
    if (!stack.OpenSubclass(name, item)) {
      result = stack.OnError(ParamArchive::NoEntryError(), name);
      break;
    }
    Entry& entry = entries[i];
    ParamArchive taskClass;
    if (item.OpenSubclass("Task", taskClass)) {
      if (firstLoad) entry.task = new Task();
      result = entry.task->Serialize(taskClass);
      item.CloseSubclass(taskClass);
    } else {
      result = item.OnError(ParamArchive::NoEntryError(), "Task");
    }
    if (result == LSOK) {
      if (firstLoad) {
        entry.fsm.reset(factory(entry.task.GetRef()));
        if (!entry.fsm) entry.fsm.reset(factory(nullptr));
      }
      ParamArchive fsmClass;
      if (item.OpenSubclass("FSM", fsmClass)) {
        result = entry.fsm->Serialize(fsmClass);
        item.CloseSubclass(fsmClass);
      } else {
        result = item.OnError(ParamArchive::NoEntryError(), "FSM");
      }
    }
    stack.CloseSubclass(item);
  }
  ar.CloseSubclass(stack);
  if (result != LSOK && firstLoad) entries.clear();
  return result;
}
