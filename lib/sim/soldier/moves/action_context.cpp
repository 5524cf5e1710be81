// The saved form of action contexts: plain ones with their parameters, animation ones with
// their three events, and the reader that makes a context of a saved type.

#include <cstring>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/soldier/control/soldier_activities.hpp"
#include "sim/soldier/moves/moves_type.hpp"

namespace {

// A string key with an empty default: written when saving, read (pass 1) only when present.
LSError SerializeStringDef(ParamArchive& ar, const char* name, RStringCT& value) {
  if (ar.IsLoading() && !ar.HasEntry(name)) {
    // Only the first pass clears the value, so a later loading pass leaves it as it stands.
    if (ar.GetPass() == ParamArchive::PassFirst) value = RStringCT();
    return LSOK;
  }
  return ar.Serialize(name, value, 1);
}

// Does nothing when loading: LoadActionContext has by then read the type to choose the class, so
// the Serialize methods that call this pass over it.
LSError SerializeType(ParamArchive& ar, const char* type) {
  if (!ar.IsSaving()) return LSOK;
  RStringCT text(type);
  return ar.Serialize("type", text, 1);
}

}  // namespace

LSError ActionContextBase::Serialize(ParamArchive& ar) {
  // The member goes through a local and is set only after a good read in the first pass; a failed
  // read or a later pass leaves it alone.
  int value = function;
  const LSError r = ar.SerializeIntDef("function", value, 1, 0);
  if (r == LSOK && ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) function = value;
  return r;
}

LSError ActionContextDefault::Serialize(ParamArchive& ar) {
  LSError r = SerializeType(ar, "default");
  if (r == LSOK) r = ActionContextBase::Serialize(ar);
  int p = param, p2 = param2;
  if (r == LSOK) r = ar.SerializeIntDef("param", p, 1, 0);
  if (r == LSOK) r = ar.SerializeIntDef("param2", p2, 1, 0);
  if (r == LSOK) r = SerializeStringDef(ar, "param3", param3);
  if (r == LSOK && ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    param = p;
    param2 = p2;
  }
  return r;
}

LSError ActivityEventAnimation::Serialize(ParamArchive& ar, RStringCT& loadedType) {
  int value = state;
  LSError r = ar.SerializeIntDef("State", value, 1, 0);
  if (r != LSOK) return r;
  const bool reads = ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst;
  if (reads) state = value;
  // The activity by its type alone: no link survives a save.
  ParamArchive link;
  if (!ar.OpenSubclass("activity", link)) return LSOK;
  RStringCT type;
  if (ar.IsSaving()) {
    // An activity that no longer exists is saved with an empty type.
    if (EntityActivity* a = activity.GetLink()) type = RStringCT(a->GetClassName());
    r = link.Serialize("activityType", type, 1);
  } else if (reads) {
    r = SerializeStringDef(link, "activityType", type);
    if (r == LSOK && loadedType.IsEmpty()) loadedType = type;
  }
  ar.CloseSubclass(link);
  return r;
}

LSError ActionContextAnimation::Serialize(ParamArchive& ar) {
  LSError r = SerializeType(ar, "animation");
  if (r == LSOK) r = ActionContextBase::Serialize(ar);
  struct Named {
    const char* name;
    ActivityEventAnimation* event;
  };
  // The order counts when loading: the three events share loadedType_, and the first of them that
  // has an activity type sets it.
  const Named events[] = {{"anim", &anim_}, {"getIn", &getIn_}, {"cancel", &cancel_}};
  for (const Named& e : events) {
    if (r != LSOK) break;
    ParamArchive child;
    if (!ar.OpenSubclass(e.name, child)) {
      // A class that cannot be opened is an error when saving; when loading, that event just keeps
      // the values it had.
      if (ar.IsSaving()) return ar.OnError(ParamArchive::NoEntryError(), e.name);
      continue;
    }
    r = e.event->Serialize(child, loadedType_);
    ar.CloseSubclass(child);
  }
  return r;
}

// Returns null when the type cannot be read, is unknown, or its parameters fail to load; there is
// no error code, so the caller cannot tell these apart. A missing type counts as "default", and
// letter case is ignored.
Ref<ActionContextBase> LoadActionContext(ParamArchive& ar) {
  RStringCT type("default");
  if (ar.HasEntry("type") && ar.Serialize("type", type, 1) != LSOK) return Ref<ActionContextBase>();
  Ref<ActionContextBase> context;
  if (CompareNoCase(type.CStr(), "default") == 0) {
    context = new ActionContextDefault();
  } else if (CompareNoCase(type.CStr(), "animation") == 0) {
    context = new ActionContextAnimation();
  } else {
    LogMessage("Unknown action context type: %s", type.CStr());
    return context;
  }
  // A half-read context is freed, not returned.
  if (context->Serialize(ar) != LSOK) context.Free();
  return context;
}
