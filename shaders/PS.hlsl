// The variants shared by all materials: the shadow-buffer pass, the inverse-depth alpha test
// and the alpha-only pre-pass.
#include "PS.h"

float4 AlphaTested(PSInput i) {
  float4 tex = tex2D(psDiffuseMap, i.tex01.xy);
  clip(tex.a * i.diffuse.a - 0.5);
  return tex;
}

// Shadow buffer: the depth into a colour target (default), or only the depth buffer.
float4 PSShadowBufferAlpha_Default(PSInput i) : COLOR0 {
  AlphaTested(i);
  return float4(i.lightDir.w, 0, 0, 1);
}
float4 PSShadowBufferAlpha_nVidia(PSInput i) : COLOR0 {
  AlphaTested(i);
  return float4(0, 0, 0, 1);
}
float4 PSEmpty(PSInput i) : COLOR0 { return float4(0, 0, 0, 0); }
float4 PSEmpty_Default(PSInput i) : COLOR0 { return float4(0, 0, 0, 0); }
float4 PSEmpty_nVidia(PSInput i) : COLOR0 { return float4(0, 0, 0, 0); }

float4 PSInvDepthAlphaTest(PSInput i) : COLOR0 {
  AlphaTested(i);
  return float4(1 - i.lightDir.w / max(i.screenPos.w, 1e-6), 0, 0, 1);
}

// Alpha only: the coverage of the depth pre-pass.
float4 PSAlphaOnly(PSInput i) : COLOR0 { return float4(0, 0, 0, tex2D(psDiffuseMap, i.tex01.xy).a); }
float4 PSAlphaOnlyMod(PSInput i) : COLOR0 {
  return float4(0, 0, 0, tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a);
}
float4 PSAlphaOnlyModAToC(PSInput i) : COLOR0 {
  // Alpha to coverage: a steeper ramp so that the coverage edge stays sharp.
  return float4(0, 0, 0, saturate((tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a - 0.5) * 4 + 0.5));
}
float4 PSAlphaOnlyTree(PSInput i) : COLOR0 {
  float a = tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a;
  clip(a - 0.5);
  return float4(0, 0, 0, a);
}
float4 PSAlphaOnlyTreeAToC(PSInput i) : COLOR0 {
  float a = tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a;
  return float4(0, 0, 0, saturate((a - 0.5) * 4 + 0.5));
}
float4 PSAlphaOnlyTreeAdv(PSInput i) : COLOR0 {
  float a = tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a;
  clip(a - 0.5);
  return float4(0, 0, 0, a);
}
float4 PSAlphaOnlyTreeAdvAToC(PSInput i) : COLOR0 {
  float a = tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a;
  return float4(0, 0, 0, saturate((a - 0.5) * 4 + 0.5));
}
float4 PSTerrainGrassAlphaX(PSInput i) : COLOR0 {
  // The grass layer's coverage fades with the distance (extra.w from the vertex shader).
  return float4(0, 0, 0, tex2D(psLayerMap0, i.tex01.xy).a * i.extra.w);
}
