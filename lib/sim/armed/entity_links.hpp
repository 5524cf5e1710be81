#pragma once

// A saved link to an armed entity by its id alone ("oid"): loading keeps the object the id
// names only when it is an armed entity (a negative id names a landscape object).

#include "config/archive/param_archive.hpp"
#include "core/containers/soft_link.hpp"

class EntityAI;

LSError LoadEntityLinkByOid(ParamArchive& ar, SoftLink<EntityAI>& link);
