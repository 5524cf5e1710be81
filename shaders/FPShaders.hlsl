// Pre-transformed vertices (screen position in pixels with 1 / w, two colours, two maps).
#include "psvs.h"

float4 fpTargetSize : register(c0);  // (width, height, 0, 0) of the target in pixels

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
  o.pos = float4((i.pos.x / fpTargetSize.x * 2 - 1) * w, (1 - i.pos.y / fpTargetSize.y * 2) * w, i.pos.z * w, w);
  o.diffuse = i.diffuse;
  o.specular = float4(i.specular.rgb, 1);
  o.tex01 = float4(i.tex0, i.tex1);
  return o;
}
