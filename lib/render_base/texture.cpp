#include "render_base/texture.hpp"

SurfaceInfo* DefaultSurfaceInfo() {
  // Never freed: textures and materials may still point at it while statics go.
  static SurfaceInfo* surface = [] {
    auto* s = new SurfaceInfo("default");
    s->AddRef();
    return s;
  }();
  return surface;
}
