#pragma once

// The text form of an object id, as diagnostics print it: "Obj-%d,%d:%d" for a static
// landscape object (its cell's two grid coordinates and its index in the cell), "Veh-%d" with
// the id minus 1 for a dynamic entity (the first dynamic id, 1, prints as "Veh-0"), and "Veh--1"
// for the null id.

#include "core/containers/object_id.hpp"
#include "core/strings/rstring.hpp"

RStringCT ObjectIdText(ObjectId id);
