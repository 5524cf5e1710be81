#include "render_base/font.hpp"

FontID GetFontID(const char* name) {
  FontID id;
  if (name && *name) id.name = RStringCT(name);
  return id;
}
