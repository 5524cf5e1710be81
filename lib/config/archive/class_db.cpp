/*
 * Keeps the two built-in factories and swaps the current one; a caller can pass the returned
 * pointer back later to undo its own change.
 */
#include "config/archive/class_db.hpp"

#include "config/archive/param_class_db.hpp"

namespace {
ClassDbFunctions gBaseClassDbFunctions;
ParamClassDbFunctions gParamClassDbFunctions;
}  // namespace

ClassDbFunctions* GClassDbFunctions = &gParamClassDbFunctions;

ClassDbFunctions* SetClassDbFunctions(ClassDbFunctions* functions) {
  ClassDbFunctions* previous = GClassDbFunctions;
  GClassDbFunctions = functions ? functions : &gParamClassDbFunctions;
  return previous;
}

ClassDbFunctions& BaseClassDbFunctions() { return gBaseClassDbFunctions; }
