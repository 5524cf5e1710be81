// The mesh materials with the shadow of the screen-space shadow mask (sampler 15).
#include "PS.h"

#define X(name, features) \
  float4 PSSSSM##name(PSInput i) : COLOR0 { return Shade(i, features, SHADOW_SSSM); }
PS_BASIC_LIST(X)
#undef X

#define X(name, features) \
  float4 PSSSSM##name##LocalLights(PSInput i) : COLOR0 { return Shade(i, (features) | PF_LOCALLIGHTS, SHADOW_SSSM); }
PS_LOCAL_LIGHT_LIST(X)
#undef X
