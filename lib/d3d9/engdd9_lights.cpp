// Lights of a drawn section, least form: the section's colours are kept in the context; the
// main-light and local-light constants are not set yet.

#include "d3d9/engdd9.hpp"

void EngineDD9::SetMainLight(int context, const SectionColors& colors) {
  DrawContext& c = Context(context);
  c.ambient = colors.ambient;
  c.diffuse = colors.diffuse;
  c.specular = colors.specular;
  c.forcedDiffuse = colors.forcedDiffuse;
  c.emissive = colors.emissive;
  c.specularPower = static_cast<float>(colors.specularPower);
}

void EngineDD9::SetLocalLights(int context, bool perPixel) {}
