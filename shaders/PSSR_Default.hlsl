// The mesh materials receiving the shadow of the shadow map, compared in the shader.
#include "PS.h"

#define X(name, features) \
  float4 PSSR##name##_Default(PSInput i) : COLOR0 { return Shade(i, features, SHADOW_SR_DEFAULT); }
PS_BASIC_LIST(X)
#undef X

#define X(name, features) \
  float4 PSSR##name##LocalLights_Default(PSInput i) : COLOR0 { return Shade(i, (features) | PF_LOCALLIGHTS, SHADOW_SR_DEFAULT); }
PS_LOCAL_LIGHT_LIST(X)
#undef X
