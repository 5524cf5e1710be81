/*
 * Formats an id into a stack buffer, its sign choosing the form.
 */
#include "core/containers/object_id_text.hpp"

#include <cstdio>

RStringCT ObjectIdText(ObjectId id) {
  // The longest text, "Obj-1023,1023:2047", takes 18 characters plus the terminator.
  char text[64];
  if (id.IsStatic()) {
    std::snprintf(text, sizeof(text), "Obj-%d,%d:%d", id.CellColumn(), id.CellRow(), id.IndexInCell());
  } else {
    std::snprintf(text, sizeof(text), "Veh-%d", id.Value() - 1);
  }
  return RStringCT(text);
}
