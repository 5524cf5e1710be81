/*
 * Defines the placement name table and the interned strings that serve as the entity's property
 * names and save keys.
 */
#include "entity/names/entity_names.hpp"

namespace {

// The empty last entry ends the table. Readers get a bare pointer with no count, so a new rule
// must go in before it.
const ValueNameEntry kEntityPlacementNames[] = {
    {EntityPlacementDefault, "Default"},
    {EntityPlacementVertical, "Vertical"},
    {EntityPlacementSlope, "Slope"},
    {},
};

}  // namespace

// The argument's type alone picks this overload; its value is ignored.
const ValueNameEntry* GetEnumNames(EntityPlacement) { return kEntityPlacementNames; }

// One initialiser each, in this order; exit-time destructors run in reverse.
const RStringPooled EntityNameSlope("slope");
const RStringPooled EntityNamePlacement("placement");
const RStringPooled EntityNameVertical("vertical");
const RStringPooled EntityKeyType("type");
const RStringPooled EntityKeyShape("shape");
const RStringPooled EntityKeyOid("oid");
const RStringPooled EntityKeyTransform("Transform");
const RStringPooled EntityKeySpeed("speed");
const RStringPooled EntityKeyAngMomentum("angMomentum");
const RStringPooled EntityKeyAttachedTo("attachedTo");
const RStringPooled EntityKeyAttachedOffset("attachedOffset");
const RStringPooled EntityKeyAttachedTrans("attachedTrans");
const RStringPooled EntityKeyAttachedMemPointIndex("attachedMemPointIndex");
const RStringPooled EntityKeyAttachedObjects("attachedObjects");
