// The thermal view of the mesh materials; a few materials have their own thermal entry.
#include "PS.h"

#define X(name, features) \
  float4 PSThermal##name(PSInput i) : COLOR0 { return ShadeThermal(i, features); }
PS_BASIC_LIST(X)
#undef X

float4 PSSpecularAlphaThermal(PSInput i) : COLOR0 { return ShadeThermal(i, PF_SPECULAR); }
float4 PSNormalMapSpecularDIMapThermal(PSInput i) : COLOR0 {
  // The DI map's blue channel holds where the surface is warm.
  float4 c = ShadeThermal(i, PF_NONE);
  c.rgb = saturate(c.rgb + tex2D(psSpecularMap, i.tex01.xy).b * 0.5);
  return c;
}
float4 PSCloudThermal(PSInput i) : COLOR0 {
  float a = tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a;
  return float4(psSceneColor.rgb, a);
}
float4 PSHorizonThermal(PSInput i) : COLOR0 { return float4(psSceneColor.rgb, 1); }
float4 PSSuperThermal(PSInput i) : COLOR0 { return ShadeThermal(i, PF_NONE); }
float4 PSCalmWaterTi(PSInput i) : COLOR0 { return float4(psSceneColor.rgb, i.diffuse.a); }
