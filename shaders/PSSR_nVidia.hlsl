// The mesh materials receiving the shadow of a depth shadow map with the hardware compare.
#include "PS.h"

#define X(name, features) \
  float4 PSSR##name##_nVidia(PSInput i) : COLOR0 { return Shade(i, features, SHADOW_SR_NVIDIA); }
PS_BASIC_LIST(X)
#undef X

#define X(name, features) \
  float4 PSSR##name##LocalLights_nVidia(PSInput i) : COLOR0 { return Shade(i, (features) | PF_LOCALLIGHTS, SHADOW_SR_NVIDIA); }
PS_LOCAL_LIGHT_LIST(X)
#undef X
