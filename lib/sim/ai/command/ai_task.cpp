/*
 * Keeps a team member's tasks in a counted list, numbers them, orders them by importance and saves
 * or loads them. AddTask hands out the ids by which FindTask, and through it a saved reference,
 * finds a task again. While its tasks are serialized the member puts itself in the archive's
 * params; AITask::Serialize and FindAITaskFromArchive cast that pointer back to AITeamMember, so
 * it must be set before either runs. Sorting works on copied fields and then replaces the list.
 */
#include "sim/ai/command/ai_task.hpp"

#include <algorithm>
#include <vector>

#include "config/archive/param_archive_forms.hpp"
#include "sim/ai/ai_utils.hpp"

AITask::AITask(AITeamMember* owner, AITeamMember* creator, Task* parent, const RStringCT& name, float priority)
    : Task(parent, name), _owner(owner), _creator(creator), _priority(priority) {}

const TaskTypeInfo* AITask::GetTypeInfo() const { return &GAITaskTypeInfo; }

LSError AITask::Serialize(ParamArchive& ar) {
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    _owner = static_cast<AITeamMember*>(ar.GetParams());
    // The creator is not among the saved keys, so a loaded task without one gets its owner.
    if (!_creator) _creator = _owner;
  }
  if (LSError e = Task::Serialize(ar)) return e;
  if (LSError e = ar.SerializeFloatDef("priority", _priority, 0, 0.0f)) return e;
  return ar.SerializeBoolDef("running", _running, 0, false);
}

Task* CreateAITask() { return new AITask(); }

Task* FindAITaskFromArchive(ParamArchive& ar) {
  auto* owner = static_cast<AITeamMember*>(ar.GetParams());
  int id = -1;
  if (!owner || ar.SerializeIntDef("taskId", id, 0, -1) != LSOK) return nullptr;
  return owner->FindTask(id);
}

AITeamMember::~AITeamMember() {
  for (const Ref<AITask>& task : _tasks) {
    // Tasks are counted and may outlive the member, so their plain pointers back to it are
    // cleared.
    if (task && task->_owner == this) task->_owner = nullptr;
    if (task && task->_creator == this) task->_creator = nullptr;
  }
}

void AITeamMember::AddTask(AITask* task) {
  if (!task) return;
  // The counter only goes up here and is saved with the member, so a removed task's id is not
  // handed out again.
  task->SetId(_nextTaskId++);
  _tasks.Add(Ref<AITask>(task));
}

AITask* AITeamMember::FindTask(int id) const {
  for (const Ref<AITask>& task : _tasks) {
    if (task && task->GetId() == id) return task.GetRef();
  }
  return nullptr;
}

namespace {
// What CompareAITasks reads of a task; every task gets its own copy of its parent chain.
struct TaskOrderEntry {
  float priority = 0.0f;
  const TaskOrderEntry* parent = nullptr;
  bool flag = false;
  const char* name = "";
  int id = 0;
};
// Bounds the walk up the parents, so that even a chain that loops ends after 64 steps.
constexpr int kMaxTaskChain = 64;

TaskOrderEntry TaskOrderFields(const Task* task) {
  TaskOrderEntry entry;
  entry.priority = task->GetPriority();
  // A parent may be a plain Task, which has no running state and counts as not running.
  const auto* aiTask = dynamic_cast<const AITask*>(task);
  entry.flag = aiTask && aiTask->IsRunning();
  entry.name = task->GetName().CStr();
  entry.id = task->GetId();
  return entry;
}
}  // namespace

// Lays each task's chain out in one vector, the task first and its root last. A task with two
// ancestors takes entries 0 to 2, and the next task's chain starts at 3.
void AITeamMember::SortTasks() {
  const int n = _tasks.Size();
  std::vector<int> chainStart(static_cast<size_t>(n), -1);
  size_t total = 0;
  for (int i = 0; i < n; i++) {
    int depth = 0;
    for (const Task* t = _tasks[i].GetRef(); t && depth < kMaxTaskChain; t = t->GetParent()) depth++;
    total += static_cast<size_t>(depth);
  }
  // Reserved up front: the parent pointers point into this vector.
  std::vector<TaskOrderEntry> entries;
  entries.reserve(total);
  for (int i = 0; i < n; i++) {
    int depth = 0;
    for (const Task* t = _tasks[i].GetRef(); t && depth < kMaxTaskChain; t = t->GetParent(), depth++) {
      if (depth == 0) chainStart[static_cast<size_t>(i)] = static_cast<int>(entries.size());
      entries.push_back(TaskOrderFields(t));
      if (depth > 0) entries[entries.size() - 2].parent = &entries.back();
    }
  }
  std::vector<int> order;
  for (int i = 0; i < n; i++) {
    // Null slots have no chain, so they drop out of the list here.
    if (chainStart[static_cast<size_t>(i)] >= 0) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return CompareAITasks(entries[static_cast<size_t>(chainStart[static_cast<size_t>(a)])],
                          entries[static_cast<size_t>(chainStart[static_cast<size_t>(b)])]) < 0;
  });
  AutoArray<Ref<AITask>> sorted;
  for (int i : order) sorted.Add(_tasks[i]);
  _tasks = sorted;
}

LSError AITeamMember::Serialize(ParamArchive& ar) {
  void* const outer = ar.GetParams();
  ar.SetParams(this);
  const LSError tasks = ar.SerializeOwnedArray("Tasks", _tasks, 0, [](ParamArchive& item) {
    Ref<Task> task = CreateTaskFromArchive(item);
    return Ref<AITask>(dynamic_cast<AITask*>(task.GetRef()));
  });
  // Restored before the error check, so a failed load does not leave this member as the context.
  ar.SetParams(outer);
  if (tasks != LSOK) return tasks;
  int next = _nextTaskId;
  if (LSError e = ar.Serialize("nextTaskId", next, 0)) return e;
  _nextTaskId = next;
  return LSOK;
}
