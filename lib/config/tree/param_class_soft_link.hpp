#pragma once

// A soft link to a configuration class that finds the class again after it was unloaded.
//
// The link follows the class through the class's own soft-link tracker while it is loaded.
// Once the class was unloaded (it is a placeholder in its parent now) the tracker reads null,
// and the link looks the class up again by its id: the parent, which the id holds locked (so
// the parent and the placeholder in it stay), and the name. That lookup reads the class back
// from its source.
//
// Ownership: the link holds the parent locked for its whole life. The class a link answers is
// not locked by it: hold a ParamEntryPtr (or a PinnedSoftLink) while using it across anything
// that may release memory.
//
// Thread affinity: the main thread, like the configuration trees.

#include "config/tree/param_entry.hpp"
#include "core/containers/soft_link.hpp"

class ParamClassSoftLink {
public:
  ParamClassSoftLink() = default;
  explicit ParamClassSoftLink(ParamClass* cls);

  // The class, read again from its source when it was unloaded; null for an empty link and
  // when the parent no longer has a class of that name.
  ParamClass* GetLink();
  const ParamClassId& GetId() const { return id_; }
  // True when the class is loaded now (nothing is read).
  bool IsLoaded() const { return !link_.IsNull(); }

private:
  SoftLink<ParamClass> link_;
  ParamClassId id_;
};
