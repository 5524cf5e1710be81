// Pre-transformed vertices: the two-dimensional fill has already taken x and y to clip space
// (x * 2 / width - 1, 1 - y * 2 / height); z is the depth and rhw the reciprocal w, which
// gives the perspective-correct interpolation of sprites in the scene.
#include "psvs.h"

struct VSNonTLInput {
  float4 pos : POSITION0;
  float4 diffuse : COLOR0;
  float4 specular : COLOR1;
  float2 tex0 : TEXCOORD0;
  float2 tex1 : TEXCOORD1;
};

VSOutput VSNonTL(VSNonTLInput i) {
  VSOutput o = EmptyOutput();
  float w = i.pos.w > 0 ? 1 / i.pos.w : 1;
  o.pos = float4(i.pos.x * w, i.pos.y * w, i.pos.z * w, w);
  o.diffuse = i.diffuse;
  o.specular = float4(i.specular.rgb, 1);
  o.tex01 = float4(i.tex0, i.tex1);
  return o;
}

// ---- Post-processing: the custom-edge quad. Each corner (its index in BLENDINDICES) picks
// four texture coordinates out of the pass's constants: register k (the corner) holds the four
// u values of the taps, register 4 + k the four v values. The quad is a square of ±0.5 (or ±1)
// that covers the whole target.
float4 ppEdgeCoords[9] : register(c0);

struct PPEdgeInput {
  float3 pos : POSITION0;
  float corner : BLENDINDICES0;
};
struct PPEdgeOutput {
  float4 pos : SV_Position;
  float2 t0 : TEXCOORD0;
  float2 t1 : TEXCOORD1;
  float2 t2 : TEXCOORD2;
  float2 t3 : TEXCOORD3;
};

PPEdgeOutput VSPostProcessCustomEdge4T(PPEdgeInput i) {
  PPEdgeOutput o;
  int k = (int)(i.corner + 0.5);
  // The coordinates are affine over the square: extended about their centre with the geometry,
  // which reaches a little beyond the target's edges (pixels on an edge are covered whatever
  // the rasteriser's rule for ties).
  float4 cu = (ppEdgeCoords[0] + ppEdgeCoords[1] + ppEdgeCoords[2] + ppEdgeCoords[3]) * 0.25;
  float4 cv = (ppEdgeCoords[4] + ppEdgeCoords[5] + ppEdgeCoords[6] + ppEdgeCoords[7]) * 0.25;
  float4 u = cu + (ppEdgeCoords[k] - cu) * 1.01;
  float4 v = cv + (ppEdgeCoords[4 + k] - cv) * 1.01;
  o.pos = float4(sign(i.pos.xy) * 1.01, saturate(i.pos.z), 1);
  o.t0 = float2(u.x, v.x);
  o.t1 = float2(u.y, v.y);
  o.t2 = float2(u.z, v.z);
  o.t3 = float2(u.w, v.w);
  return o;
}
