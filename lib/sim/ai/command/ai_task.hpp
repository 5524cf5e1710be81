#pragma once

// The tasks of AI team members (agents and teams): a task with a priority, whether it got what
// it needs in the last task step ("running"), its owner and its creator; and the least of the
// team member that holds them: its list of tasks and the id its next task gets.
//
// A member saves its tasks as "Tasks" (each made again on loading by its "typeInfoName", read
// with the member as the archive's context, so that task references between them resolve in
// the second pass) and then "nextTaskId". SortTasks puts the tasks in the order the task step
// serves them (CompareAITasks: the priorities of the parent chains from the root down, the
// deeper task first, a running task first, then names without case, then ids).
//
// Main thread only.

#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "sim/ai/command/task.hpp"

class AITeamMember;

class AITask : public Task {
public:
  // An empty task, as loading makes it.
  AITask() = default;
  // Named `name` (the display name of its type); its id is -1 until the owner adds it.
  AITask(AITeamMember* owner, AITeamMember* creator, Task* parent, const RStringCT& name, float priority);

  float GetPriority() const override { return _priority; }
  const TaskTypeInfo* GetTypeInfo() const override;
  // The task's keys, then "priority" (default 0) and "running" (default false). Loading takes
  // the owner (and creator) from the archive's context.
  LSError Serialize(ParamArchive& ar) override;

  AITeamMember* GetOwner() const { return _owner; }
  AITeamMember* GetCreator() const { return _creator; }
  bool IsRunning() const { return _running; }
  void SetRunning(bool running) { _running = running; }

private:
  friend class AITeamMember;
  AITeamMember* _owner = nullptr;
  AITeamMember* _creator = nullptr;
  float _priority = 0.0f;
  bool _running = false;
};

// Registered as "AITask": an empty task, or (from a saved reference) the task "taskId" (default
// -1) of the member the archive's context names; null when that member has none.
extern TaskTypeInfo GAITaskTypeInfo;
Task* CreateAITask();
Task* FindAITaskFromArchive(ParamArchive& ar);

class AITeamMember {
public:
  AITeamMember() = default;
  AITeamMember(const AITeamMember&) = delete;
  AITeamMember& operator=(const AITeamMember&) = delete;
  virtual ~AITeamMember();

  // Gives the task the next task id and appends it to the member's tasks.
  void AddTask(AITask* task);
  // The task with that id, or null.
  AITask* FindTask(int id) const;
  // Orders the tasks as the task step serves them (most important first).
  void SortTasks();

  int TaskCount() const { return _tasks.Size(); }
  AITask* GetTask(int i) const { return _tasks[i].GetRef(); }
  int NextTaskId() const { return _nextTaskId; }

  // "Tasks", then "nextTaskId" (always written).
  virtual LSError Serialize(ParamArchive& ar);

private:
  AutoArray<Ref<AITask>> _tasks;
  int32_t _nextTaskId = 0;
};
