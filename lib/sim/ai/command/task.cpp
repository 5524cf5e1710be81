/*
 * Keeps the linked list of task types and saves and loads the fields that tasks share. A loaded
 * task is made in two steps: CreateTaskFromArchive picks the type by its saved name and makes an
 * empty object, then Serialize fills it. SerializeRef uses the same type lookup but finds an
 * existing task.
 */
#include "sim/ai/command/task.hpp"

#include "config/archive/param_archive_forms.hpp"
#include "core/diagnostics/app_frame_functions.hpp"

namespace {
// A constant initializer, so it is set before any static type entry is constructed, whatever the
// order of the modules.
TaskTypeInfo* gTaskTypes = nullptr;
}  // namespace

TaskTypeInfo::TaskTypeInfo(const char* name, CreateFunction create, CreateFromArchiveFunction createFromArchive)
    : _name(name), _create(create), _createFromArchive(createFromArchive), _next(gTaskTypes) {
  gTaskTypes = this;
}

const TaskTypeInfo* FindTaskTypeInfo(const char* typeName) {
  // New entries go in front, so of two with the same name the one constructed last is found.
  for (const TaskTypeInfo* info = gTaskTypes; info; info = info->_next) {
    if (CompareNoCase(info->_name.CStr(), typeName ? typeName : "") == 0) return info;
  }
  return nullptr;
}

namespace {
// The registered type the archive's "typeInfoName" names; "Error" when there is no name.
const TaskTypeInfo* SavedTaskType(ParamArchive& ar) {
  RStringCT name;
  if (!ar.HasEntry("typeInfoName") || ar.Serialize("typeInfoName", name, 0) != LSOK || name.IsEmpty()) {
    LogMessage("Error");
    return nullptr;
  }
  return FindTaskTypeInfo(name.CStr());
}
}  // namespace

Ref<Task> CreateTaskFromArchive(ParamArchive& ar) {
  const TaskTypeInfo* info = SavedTaskType(ar);
  return Ref<Task>(info && info->_create ? info->_create() : nullptr);
}

Task::Task(Task* parent, const RStringCT& name) : _parent(parent), _name(name) {
  // Loaded tasks use the default constructor and get both link directions from the archive
  // instead.
  if (parent) parent->_subtasks.Add(LLink<Task>(this));
}

LSError Task::Serialize(ParamArchive& ar) {
  // Written only: on loading the name has already been read to choose which object to make.
  if (ar.IsSaving()) {
    if (const TaskTypeInfo* info = GetTypeInfo()) {
      RStringCT name = info->_name;
      if (LSError e = ar.Serialize("typeInfoName", name, 0)) return e;
    }
  }
  if (LSError e = ar.SerializeLink("parent", _parent, 0)) return e;
  if (LSError e = ar.SerializeLinkArray("subtasks", _subtasks, 0)) return e;
  if (LSError e = ar.SerializeIntDef("id", _id, 0, -1)) return e;
  if (LSError e = ar.Serialize("name", _name, 0)) return e;
  return ar.SerializeIntDef("state", _state, 0, 0);
}

LSError Task::SerializeRef(ParamArchive& ar, Task*& task) {
  if (ar.IsSaving()) {
    // When saving, `task` must not be null. A task without a type saves an empty name, which loads
    // as null.
    const TaskTypeInfo* info = task->GetTypeInfo();
    RStringCT name = info ? info->_name : RStringCT();
    if (LSError e = ar.Serialize("typeInfoName", name, 0)) return e;
    int id = task->_id;
    return ar.Serialize("taskId", id, 0);
  }
  const TaskTypeInfo* info = SavedTaskType(ar);
  task = info && info->_createFromArchive ? info->_createFromArchive(ar) : nullptr;
  return LSOK;
}
