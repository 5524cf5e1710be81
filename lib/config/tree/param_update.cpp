// ParamClass::Update: merges a class read from a later file (an add-on, a mod, the default
// user settings) into the tree assembled so far, recursively.
//
// The answer tells whether the target is now exactly the source's class: every entry the
// target holds came from the source and its base is the one the source names. Only then may
// the target keep the source's offset and size and be reloaded from that single file; a class
// mixed from several files is kept loaded for good (its source is wrapped so that it never
// unloads, or dropped with DisableStreaming once something was deleted from it).
//
// Access levels (with protection on): a class of level 2 or more is not touched at all; at
// level 1 new entries are added but existing values are kept, and deletions or changes of
// existing arrays stop the merge.
//
// Main thread only, like the rest of the tree.

#include "config/tree/param_entry.hpp"

#include "config/tree/param_class_source.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"

namespace {

// The base named `name` for `target`, searched from the target's parent with bases and
// enclosing classes. A source class "class C: C" means the C of the enclosing scope, not the
// target itself: a hit on the target is searched again from the parent's base, then from the
// parent's parent. Null when nothing (other than the target) is found.
ParamEntryPtr FindUpdateBase(const ParamClass& target, const char* name) {
  const IParamVisibleTest& test = DefaultParamVisibleTest();
  ParamClass* parent = target.GetParent();
  if (!parent) return ParamEntryPtr();
  ParamEntryPtr found = parent->Find(name, test, true, true);
  if (found.GetPointer() != &target) return found;
  if (ParamClass* parentBase = parent->GetBase()) {
    found = parentBase->Find(name, test, true, true);
    if (found && found.GetPointer() != &target) return found;
  }
  if (ParamClass* outer = parent->GetParent()) {
    found = outer->Find(name, test, true, true);
    if (found && found.GetPointer() != &target) return found;
  }
  return ParamEntryPtr();
}

}  // namespace

bool ParamClass::Update(ParamClass& source, bool protect, bool quiet) {
  bool deleted = false;
  return Update(source, deleted, protect, quiet);
}

bool ParamClass::Update(ParamClass& source, bool& deleted, bool protect, bool quiet) {
  if (protect && access_ >= PAReadOnly) return false;
  const int level = protect ? access_ : PAReadWrite;

  // Base class.
  bool baseSettled = false;
  if (ParamClass* sourceBase = source.base_.GetRef()) {
    const RStringPooled baseName = sourceBase->GetName();
    ParamEntryPtr found = FindUpdateBase(*this, baseName.CStr());
    ParamClass* newBase = found ? found.GetClass() : nullptr;
    if (!newBase) {
      ReportMessage("Error updating '%s' by '%s', base '%s'", GetContext().CStr(), source.GetContext().CStr(),
                    baseName.CStr());
      ErrorMessage("%s: Cannot find base class '%s'", GetContext().CStr(), baseName.CStr());
      return false;
    }
    if (newBase == base_.GetRef()) {
      baseSettled = true;
    } else if (newBase->IsDerivedFrom(*this)) {
      // A base that derives from this class would make every inherited lookup loop forever.
      ReportMessage("%s: Base class '%s' derives from it, base kept", GetContext().CStr(), baseName.CStr());
    } else {
      if (!quiet) {
        ReportMessage("Updating base class %s->%s, by %s", base_.NotNull() ? base_->GetName().CStr() : "",
                      newBase->GetName().CStr(), source.GetContext().CStr());
      }
      if (access_ <= PAReadWrite) {
        base_ = newBase;
        NoteParamTreeChange();
        baseSettled = true;
      }
    }
  } else if (base_.NotNull()) {
    if (!quiet) {
      ReportMessage("Updating base class %s->%s, by %s", base_->GetName().CStr(), "", source.GetContext().CStr());
    }
    if (access_ <= PAReadWrite) {
      base_.Free();
      NoteParamTreeChange();
      baseSettled = true;
    }
  } else {
    baseSettled = true;
  }

  ParamFile* file = GetFile();
  int applied = 0;
  bool stopped = false;
  for (int i = 0; i < source.entries_.Size(); i++) {
    const ParamEntry* entry = source.RestoreEntry(i);
    const char* name = entry->GetName().CStr();
    ParamEntryPtr existing = FindEntryNoInheritance(name);

    if (entry->IsDelete()) {
      if (existing.IsNull()) continue;
      if (level > PAReadWrite) {
        stopped = true;
        break;
      }
      if (const ParamClass* cls = existing.GetClass()) {
        // The lock count holds one lock per loaded sub-class (its parent link), one per
        // derived class (its base link) and one per entry pointer, ours included.
        int childLocks = 0;
        for (const ParamEntry* sub : cls->entries_) {
          const ParamClass* subClass = sub->GetClassInterface();
          if (subClass && subClass->parent_.GetRef() == cls) childLocks++;
        }
        if (cls->lockCount_ - childLocks >= 2) {
          ReportMessage("Cannot delete class %s, it is referenced somewhere (used as a base class probably).",
                        cls->GetName().CStr());
        } else {
          existing = ParamEntryPtr();
          Delete(name);
        }
      } else {
        existing = ParamEntryPtr();
        Delete(name);
      }
      DisableStreaming(false);
      deleted = true;
      continue;
    }

    if (entry->IsClass()) {
      const ParamClass* sourceClass = entry->GetClassInterface();
      if (!sourceClass) continue;
      const bool sourceDefined = entry->IsDefined();
      // A declaration only matters when the name is unknown here, even through the bases:
      // it then stands for an empty class.
      if (!sourceDefined && FindEntry(name).NotNull()) continue;
      const bool sourceHasEntries = sourceDefined && sourceClass->entries_.Size() > 0;

      ParamClass* target = nullptr;
      bool isNew = false;
      bool hadContent = false;
      if (existing.IsNull()) {
        target = new ParamClass(name);
        target->CopySource(*entry);
        target->SetParent(this);
        AddEntry(target);
        existing = ParamEntryPtr(target);
        isNew = true;
      } else {
        target = existing.GetClass();
        if (!target) {
          LogMessage("Cannot update non class from class %s", entry->GetContext().CStr());
          stopped = true;
          break;
        }
        if (!target->IsDefined()) {
          ReportMessage("Cannot update undefined class %s", target->GetName().CStr());
          target->CopySource(*entry);
        } else if (target->entries_.Size() == 0) {
          target->CopySource(*entry);
        } else {
          hadContent = sourceHasEntries;
        }
        target->SetParent(this);
      }
      if (!sourceDefined) continue;

      bool innerDeleted = false;
      const bool ok = target->Update(const_cast<ParamClass&>(*sourceClass), innerDeleted, protect, quiet || isNew);
      if (innerDeleted) deleted = true;
      if (ok) {
        applied++;
        if (hadContent && !innerDeleted) target->CopySource(*entry);
      } else if (hadContent) {
        IParamClassSource* targetSource = target->source_.GetRef();
        // Mixed from several files: it keeps its owner name (visibility) but its offset and
        // size no longer describe what it holds, so it must never be unloaded.
        if (targetSource && targetSource->CanUnload()) {
          target->SetSource(new ParamClassOwnerIndirectNoUnload(targetSource), false);
        }
      }
      continue;
    }

    if (entry->IsArray()) {
      const auto* sourceArray = static_cast<const ParamArray*>(entry);
      ParamArray* array = nullptr;
      if (existing.IsNull()) {
        array = new ParamArray(name);
        AddEntry(array);
      } else if (!existing->IsArray()) {
        // Arrays do not know their class: the path is the member path in the source.
        ReportMessage("%s: Cannot update non array from array", source.GetContext(name).CStr());
        stopped = true;
        break;
      } else if (level > PAReadWrite) {
        stopped = true;
        break;
      } else {
        array = static_cast<ParamArray*>(existing.GetPointer());
      }
      array->ClearItems();
      array->ReserveItems(sourceArray->GetItemCountRaw());
      for (int k = 0; k < sourceArray->GetItemCountRaw(); k++) {
        array->AppendItem(const_cast<ParamArray*>(sourceArray)->GetItemMutable(k));
      }
      // The items are shared with the source tree, which is usually discarded after the
      // merge: their texts and expressions must evaluate with this tree's file.
      if (file) array->SetFile(file);
      applied++;
      continue;
    }

    // A value.
    if (level > PAReadWrite) continue;
    if (existing.NotNull()) {
      existing = ParamEntryPtr();
      Delete(name);
      // Delete keeps a class that something outside still holds; a value of the same name
      // beside it would be hidden by it.
      if (FindOwnEntry(name)) continue;
    }
    ParamEntry* copy = entry->CloneValue();
    if (!copy) continue;
    if (file) copy->SetFile(file);
    AddEntry(copy);
    applied++;
  }

  Compact();
  if (stopped) return false;
  return applied == entries_.Size() && baseSettled;
}
