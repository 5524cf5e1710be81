#pragma once

// The base of every task a unit or a team member is given (the AI's own tasks, the diary's),
// and the list of task types by which a saved task is made again from its type name.
//
// A task has a parent task and subtasks, an id (-1 until its owner adds it), a name, a state
// and a priority (its priority slot). Saved keys: "typeInfoName" (the registered type's name),
// "parent" and "subtasks" (task references), "id", "name", "state".
//
// Type entries are static objects that link themselves in front of the list when they are
// constructed, before the entry point runs; every module with a kind of task adds its own. An
// entry may bring a create-from-archive function, which finds an existing task from a saved
// reference instead of making an empty one. A task reference (Task::SerializeRef) saves the
// type name and the key "taskId"; it is read with the owner of the task as the archive's
// context, as the type's create-from-archive function expects.
//
// Main thread only.

#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

class Task;

// One entry of the task types' list.
class TaskTypeInfo {
public:
  using CreateFunction = Task* (*)();
  using CreateFromArchiveFunction = Task* (*)(ParamArchive& ar);
  // Links the entry in front of the list.
  TaskTypeInfo(const char* name, CreateFunction create, CreateFromArchiveFunction createFromArchive = nullptr);
  TaskTypeInfo(const TaskTypeInfo&) = delete;
  TaskTypeInfo& operator=(const TaskTypeInfo&) = delete;

  RStringCT _name;
  CreateFunction _create;
  CreateFromArchiveFunction _createFromArchive;
  TaskTypeInfo* _next;
};

// The first registered entry of that name (ASCII case folded), or null.
const TaskTypeInfo* FindTaskTypeInfo(const char* typeName);
// A new empty task of the type the archive's "typeInfoName" names; logs "Error" and answers null
// when the name is missing or empty, and answers null for a name nobody registered. The caller
// then lets the task Serialize itself.
Ref<Task> CreateTaskFromArchive(ParamArchive& ar);

class Task : public RemoveLLinks, public SerializeClass {
public:
  Task() = default;
  // A task below `parent` (none at the root), entered among the parent's subtasks.
  Task(Task* parent, const RStringCT& name);
  ~Task() override = default;

  virtual float GetPriority() const { return 0.0f; }
  virtual const TaskTypeInfo* GetTypeInfo() const { return nullptr; }

  // Saving writes "typeInfoName" (when the task has a type), then the task's keys; references
  // ("parent", "subtasks") are resolved in the second loading pass.
  LSError Serialize(ParamArchive& ar) override;
  // A reference: "typeInfoName" and "taskId"; loading answers the task the type's
  // create-from-archive function finds (null when there is none).
  static LSError SerializeRef(ParamArchive& ar, Task*& task);

  int GetId() const { return _id; }
  void SetId(int id) { _id = id; }
  const RStringCT& GetName() const { return _name; }
  int GetState() const { return _state; }
  void SetState(int state) { _state = state; }
  Task* GetParent() const { return _parent.GetLink(); }
  int SubtaskCount() const { return _subtasks.Size(); }
  Task* GetSubtask(int i) const { return _subtasks[i].GetLink(); }

private:
  LLink<Task> _parent;
  AutoArray<LLink<Task>> _subtasks;
  int32_t _id = -1;
  RStringCT _name;
  int32_t _state = 0;
};
