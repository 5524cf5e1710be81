// The mesh materials receiving the shadow of a depth shadow map with the hardware compare.
#include "PS.h"

#define X(name, features) \
  float4 PSSR##name##_nVidia(PSInput i) : COLOR0 { return Shade(i, features, SHADOW_SR_NVIDIA); }
PS_BASIC_LIST(X)
#undef X
