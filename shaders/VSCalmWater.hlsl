// Calm water (ponds): a flat surface with moving ripple coordinates. Its setup uploads the eye
// (c7) and its wave table alone: the lighting and the fog come from the table, not from the
// registers other draws leave (c24, c31).
#include "VS.h"

// The wave table of the calm water (c172..c199; it takes the place of the camera register):
// row 6 the light direction in object space, row 11 the time in seconds in z, rows 13 and 14
// the lit diffuse and the material's diffuse, row 16 (specular power, diffuse alpha, fog end,
// 1 / (fog end - fog start)).
float4 vsCalmWaves[28] : register(c172);

VSOutput VSCalmWater(VSInput i) {
  VSOutput o = EmptyOutput();
  float3 pos = i.pos;
  float seconds = vsCalmWaves[11].z;
  float4 terms = vsCalmWaves[16];
  o.pos = ClipPosition(pos);
  float2 uv = DecodeUV(i.tex0, 0);
  o.tex01 = float4(uv + seconds * 0.02, uv * 1.7 - seconds * 0.013);
  // The pixel shader lights the surface by its normal map; the vertex gives the highlight.
  float3 diffuse, specular;
  SunTerms(diffuse, specular, pos, float3(0, 1, 0), vsCalmWaves[6].xyz, vsCalmWaves[13].rgb * vsCalmWaves[14].rgb,
           vsCalmWaves[13].rgb * vsCalmWaves[14].rgb, terms.x, 1);
  o.diffuse = float4(diffuse, terms.y > 0 ? terms.y : 1);
  o.specular.rgb = specular;
  // The eye in object space (c7).
  float3 toEye = normalize(vsEyePosition.xyz - pos);
  o.extra = float4(reflect(-toEye, float3(0, 1, 0)), saturate(1 - toEye.y));
  ShadowPositions(o, pos);
  float fog = FogFactor(length(vsEyePosition.xyz - pos), terms.z, terms.w);
  o.specular.a = vsFogOn ? fog : 1;
  if (vsFogAlpha) o.diffuse.a *= fog;
  o.lightDir.w = o.pos.w;
  return o;
}
