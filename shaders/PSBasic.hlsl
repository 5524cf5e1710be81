// The basic variant of the mesh materials: lit, no shadow.
#include "PS.h"

#define X(name, features) \
  float4 PS##name(PSInput i) : COLOR0 { return Shade(i, features, SHADOW_NONE); }
PS_BASIC_LIST(X)
#undef X

#define X(name, features) \
  float4 PS##name##LocalLights(PSInput i) : COLOR0 { return Shade(i, (features) | PF_LOCALLIGHTS, SHADOW_NONE); }
PS_LOCAL_LIGHT_LIST(X)
#undef X
