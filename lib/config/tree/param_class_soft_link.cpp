/*
 * Caches a class link, refilling it by parent and name.
 */
#include "config/tree/param_class_soft_link.hpp"

ParamClassSoftLink::ParamClassSoftLink(ParamClass* cls) : link_(cls) {
  if (cls) id_ = cls->GetId();
}

ParamClass* ParamClassSoftLink::GetLink() {
  if (ParamClass* cls = link_.GetLink()) return cls;
  if (id_.parent.IsNull()) return nullptr;
  // Skipping bases and enclosing classes keeps another same-named class from answering.
  ParamEntryPtr found = id_.parent->FindEntryNoInheritance(id_.name.CStr());
  ParamClass* cls = found.GetClass();
  if (!cls) return nullptr;
  link_ = cls;
  return cls;
}
