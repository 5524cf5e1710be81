#pragma once

// The names the entity base reads and writes: the enum name table of an entity type's placement
// rule ("placement" of the type's class) and the interned strings of the shape property that
// keeps an entity upright and of the entity's save keys.
//
// All are built before the entry point runs (static initialisation, in the order declared here)
// and released at exit in reverse. Read-only afterwards; main thread only.

#include "config/strings/enum_names.hpp"

// The placement rule of an entity type. "Slope" aligns to the ground as "Default" does.
enum EntityPlacement : int { EntityPlacementDefault = 0, EntityPlacementVertical = 1, EntityPlacementSlope = 2 };

// The placement table: {0 "Default"}, {1 "Vertical"}, {2 "Slope"}, then the terminator. No entry
// has a display text.
const ValueNameEntry* GetEnumNames(EntityPlacement);

// The shape property "placement" and its two values that keep an entity upright.
extern const RStringPooled EntityNameSlope;
extern const RStringPooled EntityNamePlacement;
extern const RStringPooled EntityNameVertical;

// Save keys of an entity.
extern const RStringPooled EntityKeyType;            // type name (string)
extern const RStringPooled EntityKeyShape;           // shape name (string)
extern const RStringPooled EntityKeyOid;             // object id (32-bit integer)
extern const RStringPooled EntityKeyTransform;       // transform (4x3)
extern const RStringPooled EntityKeySpeed;           // speed (default zero)
extern const RStringPooled EntityKeyAngMomentum;     // angular momentum (default zero)
extern const RStringPooled EntityKeyAttachedTo;      // the object attached to (link)
extern const RStringPooled EntityKeyAttachedOffset;  // attachment offset (default zero)
extern const RStringPooled EntityKeyAttachedTrans;   // attachment orientation (default identity)
extern const RStringPooled EntityKeyAttachedMemPointIndex;  // memory point attached at (default -1)
extern const RStringPooled EntityKeyAttachedObjects;        // objects attached to this one (links)
