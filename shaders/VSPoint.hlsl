// Points drawn as small screen-aligned quads: the position four times with the corner in the
// texture coordinates; the colour's alpha carries the point's value.
#include "VS.h"

// (render width, render height, the projection's x scale, its y scale), as the point setup
// uploads it.
float4 vsPointScreen : register(c50);

// Half the side of a point's quad in pixels.
static const float kPointHalfPixels = 1.5;

struct VSPointInput {
  float3 pos : POSITION0;
  float2 corner : TEXCOORD0;
  float4 colour : COLOR0;
};

VSOutput VSPoint(VSPointInput i) {
  VSOutput o = EmptyOutput();
  // The corner is moved in view space by as much as the projection turns into the same number
  // of pixels at every distance: a pixel is 2 / (size x scale) view units at depth 1.
  float4 q = float4(i.pos, 1);
  float3 v = float3(dot(vsObjectToView[0], q), dot(vsObjectToView[1], q), dot(vsObjectToView[2], q));
  float2 pixel = 2 / max(abs(vsPointScreen.xy * vsPointScreen.zw), 1e-6);
  v.xy += (i.corner * 2 - 1) * kPointHalfPixels * pixel * v.z;
  o.pos = v.x * vsProjection[0] + v.y * vsProjection[1] + v.z * vsProjection[2] + vsProjection[3];
  o.tex01 = float4(i.corner, i.corner);
  o.diffuse = float4(vsLightAmbient.rgb, i.colour.a);
  ApplyFog(o, length(vsEyePosition.xyz - i.pos));
  return o;
}
