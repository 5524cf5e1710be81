#pragma once

// VehicleInitMessage: one initialisation statement of an object, as the world keeps it and as
// the network session hands it to every machine of a multiplayer game: a link to the object and
// the statement text. The link reads null once the object is gone.
//
// Main thread only.

#include "core/containers/soft_link.hpp"
#include "core/strings/rstring.hpp"

class Object;

struct VehicleInitMessage {
  SoftLink<Object> object;
  RStringCT statement;
};
