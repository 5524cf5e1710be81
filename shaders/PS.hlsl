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

// Alpha only: the depth pre-pass. Both targets get the pixel's view depth in red and the
// coverage in alpha; the second target is the scene depth texture (read by the shadow mask,
// ambient occlusion, depth of field and rain) while the pre-passed depth step draws into the
// scene target, the first is that texture itself in the depth-only pass.
struct PrePassOutput {
  float4 target : COLOR0;
  float4 depth : COLOR1;
};
PrePassOutput PrePass(PSInput i, float coverage) {
  PrePassOutput o;
  o.target = float4(i.screenPos.w, 0, 0, coverage);
  o.depth = o.target;
  return o;
}
PrePassOutput PSAlphaOnly(PSInput i) { return PrePass(i, tex2D(psDiffuseMap, i.tex01.xy).a); }
PrePassOutput PSAlphaOnlyMod(PSInput i) { return PrePass(i, tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a); }
PrePassOutput PSAlphaOnlyModAToC(PSInput i) {
  // Alpha to coverage: a steeper ramp so that the coverage edge stays sharp.
  return PrePass(i, saturate((tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a - 0.5) * 4 + 0.5));
}
PrePassOutput PSAlphaOnlyTree(PSInput i) {
  float a = tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a;
  clip(a - 0.5);
  return PrePass(i, a);
}
PrePassOutput PSAlphaOnlyTreeAToC(PSInput i) {
  float a = tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a;
  return PrePass(i, saturate((a - 0.5) * 4 + 0.5));
}
PrePassOutput PSAlphaOnlyTreeAdv(PSInput i) {
  float a = tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a;
  clip(a - 0.5);
  return PrePass(i, a);
}
PrePassOutput PSAlphaOnlyTreeAdvAToC(PSInput i) {
  float a = tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a;
  return PrePass(i, saturate((a - 0.5) * 4 + 0.5));
}
PrePassOutput PSTerrainGrassAlphaX(PSInput i) {
  // The grass layer's coverage fades with the distance (extra.w from the vertex shader).
  return PrePass(i, tex2D(psLayerMap0, i.tex01.xy).a * i.extra.w);
}

// ============================================================================================
// Post-processing. Full-screen passes over the scene: the simple quad (position ±0.5, one
// texture coordinate with the half-texel offset), the custom-edge quad (four coordinates per
// pixel, FPShaders.hlsl) and the effects' own geometry. Samplers 0 to 3 are the pass's inputs.
#define ppS0 psDiffuseMap
#define ppS1 psNormalMap
#define ppS2 psDetailMap
#define ppS3 psSpecularMap
float4 ppC[32] : register(c0);   // pixel-shader constants of the pass
float4 ppV[16] : register(c0);   // vertex-shader constants of the pass
static const float3 ppLumWeights = float3(0.299, 0.587, 0.114);

struct PPVSInput {
  float3 pos : POSITION0;
  float2 uv : TEXCOORD0;
};
struct PPVSOutput {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
};
struct PPInput {
  float2 uv : TEXCOORD0;
};
struct PPEdgeInput {
  float2 t0 : TEXCOORD0;
  float2 t1 : TEXCOORD1;
  float2 t2 : TEXCOORD2;
  float2 t3 : TEXCOORD3;
};

// Full-screen geometry reaches a little beyond the target's edges, so that the pixels whose
// centres lie on an edge are covered whatever the rasteriser's rule for ties; the texture
// coordinates are extended with it (they are affine in the position), so every pixel reads what
// the exact square gives it.
static const float ppEdgeExtent = 1.01;
// The simple quad: uv = centre + (x, -y) of the ±0.5 square.
PPVSOutput PPSimpleQuad(PPVSInput i) {
  PPVSOutput o;
  float2 centre = i.uv - float2(i.pos.x, -i.pos.y);
  o.pos = float4(i.pos.xy * 2 * ppEdgeExtent, i.pos.z, 1);
  o.uv = centre + (i.uv - centre) * ppEdgeExtent;
  return o;
}
PPVSOutput VSPostProcess(PPVSInput i) { return PPSimpleQuad(i); }
PPVSOutput VSPostProcessRescaleBicubic(PPVSInput i) { return PPSimpleQuad(i); }

float4 PSPostProcessCopy(PPEdgeInput i) : COLOR0 { return tex2D(ppS0, i.t0); }

// ---- Gaussian blur: eight taps on texel centres (binomial weights), a quarter of the size per
// pass. c0.x: one source texel.
static const float ppBlurWeights[8] = {1.0 / 128, 7.0 / 128, 21.0 / 128, 35.0 / 128,
                                       35.0 / 128, 21.0 / 128, 7.0 / 128, 1.0 / 128};
float4 PSPostProcessGaussianBlurH(PPEdgeInput i) : COLOR0 {
  float4 sum = 0;
  for (int k = 0; k < 8; ++k) sum += ppBlurWeights[k] * tex2D(ppS0, i.t0 + float2((k - 3.5) * ppC[0].x, 0));
  return sum;
}
float4 PSPostProcessGaussianBlurV(PPEdgeInput i) : COLOR0 {
  float4 sum = 0;
  for (int k = 0; k < 8; ++k) sum += ppBlurWeights[k] * tex2D(ppS0, i.t0 + float2(0, (k - 3.5) * ppC[0].x));
  return sum;
}

// ---- Cubic B-spline upscale with two linear fetches per axis. c0 = (w, h) of the source,
// c1 = (1 / w, 0, 0, 1 / h); sampler 1: the 128-texel table of (h1, h0, g1, g0).
float4 PSPostProcessRescaleBicubic(PPInput i) : COLOR0 {
  float2 p = i.uv * ppC[0].xy - 0.5;
  float2 a = p - floor(p);
  float4 wx = tex2D(ppS1, float2((a.x * 127 + 0.5) / 128, 0.5));
  float4 wy = tex2D(ppS1, float2((a.y * 127 + 0.5) / 128, 0.5));
  float u0 = i.uv.x - wx.y * ppC[1].x, u1 = i.uv.x + wx.x * ppC[1].x;
  float v0 = i.uv.y - wy.y * ppC[1].w, v1 = i.uv.y + wy.x * ppC[1].w;
  float4 top = wx.w * tex2D(ppS0, float2(u0, v0)) + wx.z * tex2D(ppS0, float2(u1, v0));
  float4 bottom = wx.w * tex2D(ppS0, float2(u0, v1)) + wx.z * tex2D(ppS0, float2(u1, v1));
  return wy.w * top + wy.z * bottom;
}

// ---- Depth of field: sharp (0), blurred (1) and depth (2). c0 = (amount / w, amount / h,
// focus scale, 0), c1 = (1 / focus, 1, 2, 0). The blend grows with the distance from the
// focus in units of the focus distance.
float4 PSPostProcessDOF(PPInput i) : COLOR0 {
  float4 sharp = tex2D(ppS0, i.uv);
  float4 blurred = tex2D(ppS1, i.uv);
  float d = tex2D(ppS2, i.uv).x;
  float t = saturate(abs(d * ppC[1].x - ppC[1].y) * ppC[0].z / ppC[1].z);
  return lerp(sharp, blurred, t);
}
float4 PSPostProcessDistanceDOF(PPInput i) : COLOR0 {
  float4 sharp = tex2D(ppS0, i.uv);
  float4 blurred = tex2D(ppS1, i.uv);
  float d = tex2D(ppS2, i.uv).x;
  float t = saturate((d * ppC[1].x - ppC[1].y) * ppC[0].z / ppC[1].z);
  return lerp(sharp, blurred, t);
}

// ---- Rotation blur: each grid vertex knows where its view direction was a frame ago.
// c0..c2: the turn (columns in xyz; c0.w edge, c1.w strength), c6 = (1 / p0, 1 / p1, p1 / p0).
struct PPRotBlurOutput {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
  float3 delta : TEXCOORD1;  // (du, dv, strength)
};
PPRotBlurOutput VsPpRotBlur(PPVSInput i) {
  PPRotBlurOutput o;
  float2 centre = i.uv - float2(i.pos.x, -i.pos.y) * 0.5;
  o.pos = float4(i.pos.xy * ppEdgeExtent, 0.5, 1);
  float3 dir = float3(i.pos.x * ppV[6].x, i.pos.y * ppV[6].y, 1);
  float3 turned = float3(dot(dir, ppV[0].xyz), dot(dir, ppV[1].xyz), dot(dir, ppV[2].xyz));
  float2 before = turned.xy / max(turned.z, 0.01) / ppV[6].xy;
  float edge = saturate(length(i.pos.xy) - ppV[0].w + 1);
  o.uv = centre + (i.uv - centre) * ppEdgeExtent;
  o.delta = float3((before - i.pos.xy) * float2(0.5, -0.5), ppV[1].w * edge);
  return o;
}
float4 PsPpRotBlur(PPRotBlurOutput i) : COLOR0 {
  float4 sum = 0;
  for (int k = 0; k < 8; ++k) sum += tex2D(ppS0, i.uv + i.delta.xy * (k / 7.0) * i.delta.z * 8);
  return sum / 8;
}

// ---- Luminance measurement. The chain keeps (average, maximum, minimum) luminance.
float ppLum(float4 c) { return dot(c.rgb, ppLumWeights); }
float4 PSPostProcessDownSampleLuminance(PPEdgeInput i) : COLOR0 {
  float a = ppLum(tex2D(ppS0, i.t0)), b = ppLum(tex2D(ppS1, i.t1));
  float c = ppLum(tex2D(ppS2, i.t2)), d = ppLum(tex2D(ppS3, i.t3));
  return float4((a + b + c + d) * 0.25, max(max(a, b), max(c, d)), min(min(a, b), min(c, d)), 1);
}
float4 PSPostProcessDownSampleThermalLuminance(PPEdgeInput i) : COLOR0 {
  float a = tex2D(ppS0, i.t0).r, b = tex2D(ppS1, i.t1).r, c = tex2D(ppS2, i.t2).r, d = tex2D(ppS3, i.t3).r;
  return float4((a + b + c + d) * 0.25, max(max(a, b), max(c, d)), min(min(a, b), min(c, d)), 1);
}
float4 ppCombine(PPEdgeInput i) {
  float4 a = tex2D(ppS0, i.t0), b = tex2D(ppS1, i.t1), c = tex2D(ppS2, i.t2), d = tex2D(ppS3, i.t3);
  return float4((a.x + b.x + c.x + d.x) * 0.25, max(max(a.y, b.y), max(c.y, d.y)),
                min(min(a.z, b.z), min(c.z, d.z)), 1);
}
float4 PSPostProcessDownSampleAvgLuminance(PPEdgeInput i) : COLOR0 { return ppCombine(i); }
float4 PSPostProcessDownSampleMaxAvgMinLuminance(PPEdgeInput i) : COLOR0 { return ppCombine(i); }

// The aperture: sampler 0 the 1 x 1 luminance, sampler 1 the previous aperture. c8 = (accommodation ratio, time step, target level, 0),
// c9 = (lowest, highest, step down, step up).
float4 ppAperture(PPEdgeInput i, float lum) {
  float previous = tex2D(ppS1, i.t0).x * ppC[8].x;
  float wanted = clamp(ppC[8].z / max(lum, 1e-4), ppC[9].x, ppC[9].y);
  float next = previous <= 0 ? wanted : clamp(wanted, previous * ppC[9].z, previous * ppC[9].w);
  return float4(next, lum, 0, 1);
}
// The scene is exposed for the middle of its average and its brightest luminance: a large dark
// part (a night sky, deep shade) lowers the average, and alone it would open the aperture until
// the lit rest is white.
float4 PSPostProcessAssumedLuminance(PPEdgeInput i) : COLOR0 {
  float4 l = tex2D(ppS0, i.t0);
  return ppAperture(i, (l.x + l.y) * 0.5);
}
float4 PSPostProcessAssumedLuminanceDirect(PPEdgeInput i) : COLOR0 { return ppAperture(i, tex2D(ppS0, i.t0).x); }

// Occlusion-query passes: a pixel passes when the measured value reaches its threshold.
// Glow: sampler 0 the aperture (the luminance it was adapted to is the target level over it),
// sampler 1 the 16 thresholds, c7 = (accommodation, target level). Decimation: sampler 0 the last level, c7.w the threshold.
float4 PSPostProcessQuery(PPEdgeInput i) : COLOR0 {
  float lum = ppC[7].y / max(tex2D(ppS0, float2(0.5, 0.5)).x, 1e-6);
  clip(lum - tex2D(ppS1, i.t0).x * ppC[7].x);
  return float4(1, 1, 1, 1);
}
float4 PSPostProcessQuerySimple(PPEdgeInput i) : COLOR0 {
  clip(tex2D(ppS0, i.t0).x - ppC[7].w);
  return float4(1, 1, 1, 1);
}

// ---- Tone mapping: scene (0), bloom (1), aperture (2), luminance (3). c16: brightness,
// c26: colour weights, c28 = (60 / accommodation, night blend).
float4 PSPostProcessGlow(PPEdgeInput i) : COLOR0 {
  float3 c = tex2D(ppS0, i.t0).rgb + tex2D(ppS1, i.t1).rgb;
  float k = tex2D(ppS2, float2(0.5, 0.5)).x * ppC[16].x;
  return float4(saturate(c * k), 1);
}
float4 PSPostProcessGlowNight(PPEdgeInput i) : COLOR0 {
  float3 c = tex2D(ppS0, i.t0).rgb + tex2D(ppS1, i.t1).rgb;
  float k = tex2D(ppS2, float2(0.5, 0.5)).x * ppC[16].x;
  float3 day = saturate(c * k);
  float grey = dot(day, ppC[26].rgb);
  return float4(lerp(float3(grey, grey, grey), day, saturate(ppC[28].y)), 1);
}
float4 PSPostProcessNVG(PPEdgeInput i) : COLOR0 {
  float3 c = tex2D(ppS0, i.t0).rgb + tex2D(ppS1, i.t1).rgb;
  float k = tex2D(ppS2, float2(0.5, 0.5)).x * ppC[16].x;
  float g = saturate(dot(c * k, ppC[26].rgb));
  return float4(g * 0.3, g, g * 0.3, 1);
}

// ---- Bloom: the bright part of the scene at half and eighth size, blurred and added.
float4 PSPostProcessBloomDownsample2(PPEdgeInput i) : COLOR0 {
  float aperture = tex2D(ppS1, float2(0.5, 0.5)).x;
  float4 sum = 0;
  for (int k = 0; k < 4; ++k) sum += tex2D(ppS0, i.t0 + ppC[k].xy);
  float3 c = sum.rgb * 0.25 * aperture;
  return float4(max(c - ppC[4].x, 0), 1);
}
float4 PSPostProcessBloomDownsample4(PPEdgeInput i) : COLOR0 {
  float4 sum = 0;
  for (int k = 0; k < 16; ++k) sum += tex2D(ppS0, i.t0 + ppC[k].xy);
  return sum / 16;
}
float4 PSPostProcessGaussBlur(PPEdgeInput i) : COLOR0 {
  float4 sum = 0;
  for (int k = 0; k < 9; ++k) sum += ppC[k].w * tex2D(ppS0, i.t0 + ppC[k].xy);
  return sum;
}
float4 PSPostProcessBloomCombine(PPEdgeInput i) : COLOR0 {
  return tex2D(ppS0, i.t1) * ppC[1].x + tex2D(ppS1, i.t0) * ppC[0].x;
}

// ---- Thermal imaging: the scene's temperature (red, 1 = 60 degrees) through the palette row
// of the mode. c0 = (low / 60, high / 60, 1 / (high - low) x 60, mode).
float4 PSPostProcessThermal(PPInput i) : COLOR0 {
  float t = tex2D(ppS0, i.uv).r;
  float x = saturate((t - ppC[0].x) * ppC[0].z);
  return tex2D(ppS1, float2(x, (ppC[0].w + 0.5) / 64));
}
float4 PSPostProcessThermalPresent(PPInput i) : COLOR0 {
  return lerp(tex2D(ppS0, i.uv), tex2D(ppS1, i.uv), ppC[0].w);
}

// ---- Screen-space shadow mask (red: 1 lit, 0 in shadow). Sampler 0: the scene's view depth,
// sampler 15: the shadow map. c0 = (1 / x scale, 1 / y scale), c1 = (map size, 1 / size),
// c20..c22: camera space to map texture space, c40 = (near, far) of the view's slice this pass
// writes; pixels outside the slice or the map keep what the mask holds.
float4 ppShadowSlice : register(c40);
float ppShadowLit(PPInput i, float stored, float3 mapPos) { return mapPos.z <= stored + 0.002 ? 1 : 0; }
float3 ppShadowPosition(PPInput i) {
  float depth = tex2D(ppS0, i.uv).x;
  clip(depth - ppShadowSlice.x);
  clip(ppShadowSlice.y - depth);
  float2 ndc = float2(i.uv.x * 2 - 1, 1 - i.uv.y * 2);
  float4 view = float4(ndc * ppC[0].xy * depth, depth, 1);
  float3 p = float3(dot(view, ppC[20]), dot(view, ppC[21]), dot(view, ppC[22]));
  clip(p.xy);
  clip(1 - p.xy);
  return p;
}
float4 PSPostProcessSSSM_Default(PPInput i) : COLOR0 {
  float3 p = ppShadowPosition(i);
  return float4(ppShadowLit(i, tex2D(psShadowMask, p.xy).x, p), 0, 0, 0);
}
float4 PSPostProcessSSSM_nVidia(PPInput i) : COLOR0 {
  float3 p = ppShadowPosition(i);
  return float4(ppShadowLit(i, tex2D(psShadowMask, p.xy).x, p), 0, 0, 0);
}
// Drawn where the stencil marks a shadow volume: in shadow.
float4 PSPostProcessSSSMStencil(PPInput i) : COLOR0 { return float4(0, 0, 0, 0); }

// ---- Rain: three layers of the cube's side faces around the camera. VS c0..c2: camera
// orientation, c3..c6: projection, c7 = (0, scroll, 2, 0.5), c8 and c9: layer scale and
// offset, c10: water height below the camera. PS c0 = (1, 1, 1, opacity).
struct PPRainInput {
  float3 pos : POSITION0;
  float3 st : TEXCOORD0;
};
struct PPRainOutput {
  float4 pos : SV_Position;
  float3 uvw : TEXCOORD0;
};
PPRainOutput VSPostProcessRain3D(PPRainInput i) {
  PPRainOutput o;
  float3 p = float3(i.pos.x * ppV[8].x, i.pos.y * ppV[8].y, i.pos.z * ppV[8].z);
  float3 v = float3(dot(p, ppV[0].xyz), dot(p, ppV[1].xyz), dot(p, ppV[2].xyz));
  float4 view = float4(v, 1);
  o.pos = float4(dot(view, float4(ppV[3].x, ppV[4].x, ppV[5].x, ppV[6].x)),
                 dot(view, float4(ppV[3].y, ppV[4].y, ppV[5].y, ppV[6].y)),
                 dot(view, float4(ppV[3].z, ppV[4].z, ppV[5].z, ppV[6].z)),
                 dot(view, float4(ppV[3].w, ppV[4].w, ppV[5].w, ppV[6].w)));
  o.uvw = float3(i.st.x * ppV[9].x, i.st.y * ppV[9].y + ppV[7].y, i.st.z * step(ppV[10].x, p.y));
  return o;
}
float4 PSPostProcessRain3D(PPRainOutput i) : COLOR0 {
  float4 t = tex2D(ppS0, i.uvw.xy);
  float a = saturate(t.a * ppC[0].a * i.uvw.z);
  return float4(t.rgb * ppC[0].rgb * a, a);
}

// ---- Edge smoothing. VS c0: half a texel; PS c1 = (1 / W, 1 / H, W, H), c2 = (sub-pixel
// amount, edge threshold, minimum threshold). The preset sets how far along an edge the
// search goes.
#ifndef FXAA_QUALITY__PRESET
#define FXAA_QUALITY__PRESET 12
#endif
#if FXAA_QUALITY__PRESET >= 39
#define PP_FXAA_STEPS 12
#elif FXAA_QUALITY__PRESET >= 20
#define PP_FXAA_STEPS (3 + (FXAA_QUALITY__PRESET - 20) / 2)
#else
#define PP_FXAA_STEPS (1 + (FXAA_QUALITY__PRESET - 10) / 2)
#endif
struct PPFxaaInput {
  float3 pos : POSITION0;
  float2 uv : TEXCOORD0;
};
PPVSOutput VsPpFxaa3_11(PPFxaaInput i) {
  PPVSOutput o;
  o.pos = float4(i.pos.xy * ppEdgeExtent, 0, 1);
  o.uv = 0.5 + ppV[0].xy + (i.uv - 0.5) * ppEdgeExtent;
  return o;
}
float ppFxaaLuma(float2 uv) { return ppLum(tex2D(ppS0, uv)); }
float4 PsPpFxaa3_11(PPInput i) : COLOR0 {
  float2 px = ppC[1].xy;
  float4 centre = tex2D(ppS0, i.uv);
  float m = ppLum(centre);
  float n = ppFxaaLuma(i.uv + float2(0, -px.y)), s = ppFxaaLuma(i.uv + float2(0, px.y));
  float w = ppFxaaLuma(i.uv + float2(-px.x, 0)), e = ppFxaaLuma(i.uv + float2(px.x, 0));
  float hi = max(max(max(n, s), max(w, e)), m), lo = min(min(min(n, s), min(w, e)), m);
  float range = hi - lo;
  if (range < max(ppC[2].z, hi * ppC[2].y)) return centre;
  float average = (n + s + w + e) * 0.25;
  float sub = saturate(abs(average - m) / range);
  sub = sub * sub * ppC[2].x;
  bool horizontal = abs(n + s - 2 * m) >= abs(w + e - 2 * m);
  float2 across = horizontal ? float2(0, px.y) : float2(px.x, 0);
  float2 along = horizontal ? float2(px.x, 0) : float2(0, px.y);
  float a = horizontal ? n : w, b = horizontal ? s : e;
  bool toA = abs(a - m) >= abs(b - m);
  float2 side = toA ? -across : across;
  float edgeLuma = (m + (toA ? a : b)) * 0.5;
  float2 p0 = i.uv + side * 0.5, p1 = p0;
  float d0 = 0, d1 = 0;
  bool done0 = false, done1 = false;
  for (int k = 1; k <= PP_FXAA_STEPS; ++k) {
    if (!done0) {
      p0 -= along;
      d0 += 1;
      done0 = abs(ppFxaaLuma(p0) - edgeLuma) >= range * 0.25;
    }
    if (!done1) {
      p1 += along;
      d1 += 1;
      done1 = abs(ppFxaaLuma(p1) - edgeLuma) >= range * 0.25;
    }
  }
  float edgeBlend = 0.5 - min(d0, d1) / (d0 + d1);
  float blend = max(edgeBlend, sub);
  return tex2D(ppS0, i.uv + side * blend);
}
float4 PsSharpenFilter(PPInput i) : COLOR0 {
  float4 c = tex2D(ppS0, i.uv);
  float2 o = ppC[1].zw;
  float4 around = (tex2D(ppS0, i.uv + float2(-o.x, -o.y)) + tex2D(ppS0, i.uv + float2(o.x, -o.y)) +
                   tex2D(ppS0, i.uv + float2(-o.x, o.y)) + tex2D(ppS0, i.uv + float2(o.x, o.y))) * 0.25;
  return c + (c - around) * ppC[2].x * 4;
}

// ============================================================================================
// Script-controlled effects. Each reads the frame copy on sampler 0 (linear, clamped); pX and
// pY below are the camera projection's x and y scales.

// ---- Radial blur: outside a box of half-size (offsetX, offsetY) around the centre the frame
// is smeared towards the centre over eight taps; the smear grows with the distance beyond the
// box. c0 = (powerX, powerY, offsetX, offsetY), c6 = (1 / pX, 1 / pY, pY / pX, 0).
float4 PsPpRadialBlur(PPInput i) : COLOR0 {
  float2 d = i.uv - 0.5;
  float2 beyond = max(abs(d) - ppC[0].zw, 0) * sign(d);
  float2 stepUV = beyond * ppC[0].xy;
  float4 sum = 0;
  for (int k = 0; k < 8; ++k) sum += tex2D(ppS0, i.uv - stepUV * k);
  return sum / 8;
}

// ---- Chromatic aberration: red pushed outwards and blue pulled inwards from the centre by
// c0 = (power x, power y) of the distance.
float4 PsPpChromAber(PPInput i) : COLOR0 {
  float2 d = i.uv - 0.5;
  float r = tex2D(ppS0, 0.5 + d * (1 + ppC[0].xy)).r;
  float4 g = tex2D(ppS0, i.uv);
  float b = tex2D(ppS0, 0.5 + d * (1 - ppC[0].xy)).b;
  return float4(r, g.g, b, g.a);
}

// ---- Colour inversion: each channel moves towards its inverse by c0 = (r, g, b) of the
// inversion colour (0 unchanged, 1 inverted).
float4 PsPpClrInversion(PPInput i) : COLOR0 {
  float4 c = tex2D(ppS0, i.uv);
  return float4(lerp(c.rgb, 1 - c.rgb, ppC[0].rgb), c.a);
}

// ---- Colour corrections. The quad's corners are clip-space (±1, z 1) with the half-texel
// offset in the coordinates. c0 = (brightness, contrast, offset), c2 = the colour to blend to
// (amount in a), c3 = the colourise colour (saturation in a), c4 = the luminance weights.
PPVSOutput VsPpColors(PPVSInput i) {
  PPVSOutput o;
  float2 centre = i.uv - float2(i.pos.x, -i.pos.y) * 0.5;
  o.pos = float4(i.pos.xy * ppEdgeExtent, 0.5, 1);
  o.uv = centre + (i.uv - centre) * ppEdgeExtent;
  return o;
}
float4 PsPpColors(PPInput i) : COLOR0 {
  float4 c = tex2D(ppS0, i.uv);
  float3 col = (c.rgb * ppC[0].x - 0.5) * ppC[0].y + 0.5 + ppC[0].z;
  float lum = dot(col, ppC[4].rgb);
  col = lerp(float3(lum, lum, lum), col, ppC[3].a) * ppC[3].rgb;
  col = lerp(col, ppC[2].rgb, ppC[2].a);
  return float4(col, c.a);
}

// ---- Wet distortion: a grid whose vertices carry three random phases (in z and the texture
// coordinate). VS c0 = (time, blurriness, power at the top, power at the bottom), c1 = the four
// wave speeds, c2 the four amplitudes, c3 the four phase coefficients (how the phase changes
// across the screen), c6 = (1 / pX, 1 / pY, pY / pX). The pixel shader reads the frame and the
// blurred frame (sampler 1), each channel displaced by its share of PS c4.
struct PPWetOutput {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
  float3 shift : TEXCOORD1;  // (du, dv, blur amount)
};
PPWetOutput VsPpWetDistort(PPVSInput i) {
  PPWetOutput o;
  // The grid reaches a little beyond the top and bottom edges (as the quads do); what the
  // pixels read follows the position.
  float2 p = i.pos.xy * ppEdgeExtent;
  float3 phase = float3(i.pos.z, i.uv);
  float power = lerp(ppV[0].w, ppV[0].z, saturate(p.y * 0.5 + 0.5));
  float t = ppV[0].x;
  float4 w = sin(t * ppV[1] + float4(phase.x, phase.y, phase.z, phase.x) +
                 ppV[3] * float4(p.x, p.y, p.x, p.y));
  float2 shift = float2(ppV[2].x * w.x + ppV[2].y * w.y, ppV[2].z * w.z + ppV[2].w * w.w) * power;
  o.pos = float4(p, 0.5, 1);
  o.uv = float2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
  o.shift = float3(shift, ppV[0].y * power);
  return o;
}
float4 PsPpWetDistort(PPWetOutput i) : COLOR0 {
  float2 uv = i.uv + 0.5 * abs(float2(ddx(i.uv.x), ddy(i.uv.y)));
  float3 sharp, blurred;
  sharp.r = tex2D(ppS0, uv + i.shift.xy * ppC[4].x).r;
  sharp.g = tex2D(ppS0, uv + i.shift.xy * ppC[4].y).g;
  sharp.b = tex2D(ppS0, uv + i.shift.xy * ppC[4].z).b;
  blurred.r = tex2D(ppS1, uv + i.shift.xy * ppC[4].x).r;
  blurred.g = tex2D(ppS1, uv + i.shift.xy * ppC[4].y).g;
  blurred.b = tex2D(ppS1, uv + i.shift.xy * ppC[4].z).b;
  return float4(lerp(sharp, blurred, saturate(i.shift.z)), 1);
}

// ---- Dynamic blur. Two directional passes over the quarter-size blurred frame, then the
// final mix with the frame. The quad's corners are clip-space with texture coordinates 0..1.
// Blur passes: VS c0 = (mix, highest v of the source region, v scale of the source region),
// VS c1 = (tap step u, tap step v, half a source texel u, v); PS c2..c7.x the weights of taps
// 0..5 on both sides.
struct PPDynBlurOutput {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
  float4 tap : TEXCOORD1;  // (step u, step v, highest v, 0)
};
PPDynBlurOutput VsPpDynamicBlur(PPVSInput i) {
  PPDynBlurOutput o;
  float2 centre = i.uv - float2(i.pos.x, -i.pos.y) * 0.5;
  o.pos = float4(i.pos.xy * ppEdgeExtent, 0.5, 1);
  float2 uv = centre + (i.uv - centre) * ppEdgeExtent;
  o.uv = uv * float2(1, ppV[0].z) + ppV[1].zw;
  o.tap = float4(ppV[1].x, ppV[1].y * ppV[0].z, ppV[0].y - ppV[1].w, 0);
  return o;
}
float4 PsPpDynamicBlur(PPDynBlurOutput i) : COLOR0 {
  float4 sum = tex2D(ppS0, i.uv) * ppC[2].x;
  for (int k = 1; k < 6; ++k) {
    float2 d = i.tap.xy * k;
    float2 a = i.uv + d, b = i.uv - d;
    a.y = min(a.y, i.tap.z);
    b.y = min(b.y, i.tap.z);
    sum += (tex2D(ppS0, a) + tex2D(ppS0, b)) * ppC[2 + k].x;
  }
  return sum;
}
// Final pass: the frame (sampler 0) mixed with the blurred frame (sampler 1), read at two taps
// along the blur's direction. VS c0 = (mix, aspect), VS c1 = (half step u, half step v).
struct PPDynFinalOutput {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
  float3 tap : TEXCOORD1;  // (half step u, half step v, mix)
};
PPDynFinalOutput VsPpDynamicBlurFinal(PPVSInput i) {
  PPDynFinalOutput o;
  float2 centre = i.uv - float2(i.pos.x, -i.pos.y) * 0.5;
  o.pos = float4(i.pos.xy * ppEdgeExtent, 0.5, 1);
  o.uv = centre + (i.uv - centre) * ppEdgeExtent;
  o.tap = float3(ppV[1].xy, ppV[0].x);
  return o;
}
float4 PsPpDynamicBlurFinal(PPDynFinalOutput i) : COLOR0 {
  float2 uv = i.uv + 0.5 * abs(float2(ddx(i.uv.x), ddy(i.uv.y)));
  float4 sharp = tex2D(ppS0, uv);
  float4 blurred = (tex2D(ppS1, uv + i.tap.xy) + tex2D(ppS1, uv - i.tap.xy)) * 0.5;
  return float4(lerp(sharp.rgb, blurred.rgb, saturate(i.tap.z)), sharp.a);
}

// ---- Film grain: a 128 x 128 noise texture (sampler 1, wrapped) laid over the frame one
// noise texel per pixel at a random offset, its texels grown by the grain size. c0 = (w / 128,
// h / 128, offset u, offset v), c1 = (intensity, sharpness, grain size - 1), c2 = (intensity at
// white - intensity at black, intensity at black). The grain is stronger where the frame is
// brighter.
float3 ppGrain(PPInput i, float4 c) {
  float2 n = (i.uv * ppC[0].xy + ppC[0].zw) / (1 + ppC[1].z);
  float3 g = tex2D(ppS1, n).rgb - 0.5;
  g = clamp(g * ppC[1].y, -0.5, 0.5);
  float lum = saturate(dot(c.rgb, ppLumWeights));
  return g * ppC[1].x * (ppC[2].y + ppC[2].x * lum);
}
float4 PSPostProcessFilmGrainColor(PPInput i) : COLOR0 {
  float4 c = tex2D(ppS0, i.uv);
  return float4(c.rgb + ppGrain(i, c), c.a);
}
float4 PSPostProcessFilmGrainMono(PPInput i) : COLOR0 {
  float4 c = tex2D(ppS0, i.uv);
  return float4(c.rgb + ppGrain(i, c).ggg, c.a);
}

// ---- Ambient occlusion. Sampler 0: the scene depth (metres; taps beyond the screen's edges
// are left out), sampler 1: the occlusion being blurred or composited, sampler 2: the rotation
// noise (cos a in blue, sin a in green), one texel per occlusion pixel.
// PS c0 = (1 / Wr, 1 / Hr, 1 / D, 0) with D the shadow distance; c1 = (near radius x far radius,
// near radius - far radius, far radius) in pixels; c2 = (D / F, N / D, k far, k blur) where the
// falloffs 1 / (1 + k x^2) of the normalised depth reach 0.025 at the far distance and at the
// depth-blur distance; c3 = (1 / t, -threshold0 / t, strength) with t = threshold1 -
// threshold0 in metres; c4 = (fog end / D, D / (fog end - fog start), fog density x D).
// VS c191 = (half texel of the render size, half texel of the noise), c192 = the occlusion
// target's size in noise texels.
float4 ppSSAOV[2] : register(c191);
struct PPSSAOOutput {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
  float2 noise : TEXCOORD1;
};
PPSSAOOutput VSPostProcessSSAO(PPVSInput i) {
  PPSSAOOutput o;
  o.pos = float4(i.pos.xy * 2 * ppEdgeExtent, 0.5, 1);
  float2 uv = 0.5 + (i.uv - 0.5) * ppEdgeExtent;
  o.uv = uv + ppSSAOV[0].xy;
  o.noise = uv * ppSSAOV[1].xy + ppSSAOV[0].zw;
  return o;
}
// The downsample reads the source at the target's pixel centres (c191.zw: one source texel).
PPSSAOOutput VSPostProcessSSAODown(PPVSInput i) {
  PPSSAOOutput o;
  o.pos = float4(i.pos.xy * 2 * ppEdgeExtent, 0.5, 1);
  float2 uv = 0.5 + (i.uv - 0.5) * ppEdgeExtent;
  o.uv = uv + ppSSAOV[0].zw;
  o.noise = uv;
  return o;
}
static const float2 ppSSAOKernel[8] = {float2(0.35, 0.0),   float2(0.0, 0.5),   float2(-0.62, 0.0),
                                       float2(0.0, -0.71),  float2(0.55, 0.55), float2(-0.6, 0.6),
                                       float2(-0.66, -0.66), float2(0.7, -0.7)};
float4 PSPostProcessSSAO(PPSSAOOutput i) : COLOR0 {
  float z = tex2D(ppS0, i.uv).x;
  float zn = z * ppC[0].z;
  float zr = saturate((zn - ppC[2].y) * ppC[2].x);
  float radius = ppC[1].x / max(ppC[1].z + ppC[1].y * zr, 1e-3);
  float4 n = tex2D(ppS2, i.noise);
  float2 cs = float2(n.b, n.g) * 2 - 1;
  float occlusion = 0;
  for (int k = 0; k < 8; ++k) {
    float2 o = ppSSAOKernel[k];
    float2 r = float2(o.x * cs.x - o.y * cs.y, o.x * cs.y + o.y * cs.x);
    float2 at = i.uv + r * radius * ppC[0].xy;
    float zs = tex2D(ppS0, at).x;
    float diff = z - zs;
    // Nearer by more than threshold0 occludes, fully from threshold1; far in front (from four
    // to five times threshold1) is another object and does not.
    float ramp = saturate(diff * ppC[3].x + ppC[3].y);
    float range = saturate(5 - diff * ppC[3].x / max(1 - ppC[3].y, 1e-3));
    // Nothing is known beyond the screen's edges: such taps do not occlude.
    float inside = (at.x >= 0 && at.x <= 1 && at.y >= 0 && at.y <= 1) ? 1 : 0;
    occlusion += ramp * range * inside;
  }
  float fade = 1 / (1 + ppC[2].z * zn * zn);
  float fog = saturate((ppC[4].x - zn) * ppC[4].y) * exp(-ppC[4].z * zn);
  float visible = saturate(1 - occlusion / 8 * ppC[3].z * fade * fog);
  return float4(visible, visible, visible, 1);
}
float4 PSPostProcessSSAODown(PPSSAOOutput i) : COLOR0 { return tex2D(ppS0, i.uv); }
// Blurs over seven taps of the source (sampler 1) along one axis, one texel apart; the
// depth-aware forms weigh each tap down by its depth's difference from the centre's.
static const float ppSSAOBlurWeights[7] = {1.0 / 64, 6.0 / 64, 15.0 / 64, 20.0 / 64, 15.0 / 64, 6.0 / 64, 1.0 / 64};
float4 ppSSAOBlur(float2 uv, float2 texel, bool depthAware) {
  float zc = tex2D(ppS0, uv).x * ppC[0].z;
  float sum = 0, weights = 0;
  for (int k = 0; k < 7; ++k) {
    float2 p = uv + texel * (k - 3);
    float w = ppSSAOBlurWeights[k];
    if (depthAware) {
      float dz = tex2D(ppS0, p).x * ppC[0].z - zc;
      w /= 1 + ppC[2].w * dz * dz;
    }
    sum += tex2D(ppS1, p).x * w;
    weights += w;
  }
  float v = sum / weights;
  return float4(v, v, v, 1);
}
float4 PSPostProcessSSAOBlurHorz(PPSSAOOutput i) : COLOR0 {
  return ppSSAOBlur(i.uv, float2(ddx(i.uv.x), 0), false);
}
float4 PSPostProcessSSAOBlurVert(PPSSAOOutput i) : COLOR0 {
  return ppSSAOBlur(i.uv, float2(0, ddy(i.uv.y)), false);
}
float4 PSPostProcessSSAOBlurHorzDepth(PPSSAOOutput i) : COLOR0 {
  return ppSSAOBlur(i.uv, float2(ddx(i.uv.x), 0), true);
}
float4 PSPostProcessSSAOBlurVertDepth(PPSSAOOutput i) : COLOR0 {
  return ppSSAOBlur(i.uv, float2(0, ddy(i.uv.y)), true);
}
// Composites: the occlusion multiplied into the scene by the blending, or shown.
float4 PSPostProcessSSAOFinal(PPSSAOOutput i) : COLOR0 {
  float v = tex2D(ppS1, i.uv).x;
  return float4(v, v, v, 1);
}
float4 PSPostProcessSSAODebug(PPSSAOOutput i) : COLOR0 {
  float v = tex2D(ppS1, i.uv).x;
  return float4(v, v, v, 1);
}
