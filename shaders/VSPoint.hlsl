// Points drawn as small screen-aligned quads: the position four times with the corner in the
// texture coordinates; the colour's alpha carries the point's value.
#include "VS.h"

float4 vsPointSize : register(c50);  // (size x, size y in clip units at distance 1, 0, 0)

struct VSPointInput {
  float3 pos : POSITION0;
  float2 corner : TEXCOORD0;
  float4 colour : COLOR0;
};

VSOutput VSPoint(VSPointInput i) {
  VSOutput o = EmptyOutput();
  o.pos = ClipPosition(i.pos);
  o.pos.xy += (i.corner * 2 - 1) * vsPointSize.xy * o.pos.w;
  o.tex01 = float4(i.corner, i.corner);
  o.diffuse = float4(vsLightAmbient.rgb, i.colour.a);
  ApplyFog(o, length(vsEyePosition.xyz - i.pos));
  return o;
}
