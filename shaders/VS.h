// Vertex shader constants, inputs and the transform, lighting and fog every vertex shader
// shares. Float registers are four-component vectors; matrices are rows of row vectors
// (p' = p.x row0 + p.y row1 + p.z row2 + row3).
#ifndef VS_H
#define VS_H

#include "psvs.h"

// PRGDEFLocalLights 1: the program evaluates the local lights at the vertex and hands the point
// and its normal on to the pixel shader. The engine takes that form only for draws it has
// uploaded lights for; without it a program runs no light loop and its local colour is 0.
#ifndef PRGDEFLocalLights
#define PRGDEFLocalLights 0
#endif

float4 vsObjectToView[3] : register(c0);    // object to view space (3 x 4, transposed rows)
float4 vsProjection[4] : register(c3);      // view to clip space (rows of row vectors)
float4 vsEyePosition : register(c7);        // the camera in object space
float4 vsLightAmbient : register(c24);      // emissive + lit ambient of the material
float4 vsObjectColor : register(c25);       // the colour of the object drawn (a non-instanced draw)
float4 vsLightDirection : register(c27);    // main light direction in object space (from the light)
float4 vsLightDiffuse : register(c28);      // main light diffuse x material diffuse
// The sky's main light: its ambient, the sky colour (c28 then holds the horizon colour, lit by the
// sun, whose direction c27 carries).
float4 vsSkyAmbient : register(c29);
float4 vsLightSpecular : register(c240);    // main light diffuse x material specular
// Two rows per texture-generation stage: the stage's UV matrix with the decode of the bound
// buffer's packed coordinates folded in (u' = dot(row0, (u, v, 0, 1)), v' likewise).
float4 vsTexGen[16] : register(c8);
float4 vsSpecularParams : register(c31);    // (specular power, ambient alpha, fog end, 1 / (fog end - fog start))
float4 vsLandscape : register(c33);
// (0, fog distance, fade end, 1 / (fade end - fade start)); the shadow-buffer pass keeps its
// shadow offset here.
float4 vsFade : register(c34);
float4 vsShadowMatrix[3] : register(c35);   // camera (view) space to shadow-map space (3 x 4, transposed rows)
float4 vsObjectLight : register(c38);       // its light factor, in all four components
float4 vsViewDirection : register(c39);     // the camera's view direction in object space
float4 vsEnvironment[3] : register(c43);
float4 vsBones[120] : register(c46);        // bone or instance transforms, 3 rows each
// The instances of an instanced mesh draw, 5 registers each: three transform rows (relative to
// the camera), the colour and the light factor (in all four components).
float4 vsInstances[165] : register(c46);
// The scene camera in world space; w: the simulation time in seconds. Only the sea and shore
// setups upload it (calm water puts its wave table here): distances to the eye take c7, which
// every object draw sets.
float4 vsCameraPosition : register(c172);
// The local lights, four registers each: the point lights from c214 on, the spot lights ending
// at c237 (the n of them from c(238 - 4n)). The loops hold their counts in x.
float4 vsLocalLights[24] : register(c214);
int4 vsPointLightLoop : register(i0);
int4 vsSpotLightLoop : register(i1);

bool vsFogAlpha : register(b0);
bool vsFogOn : register(b1);
bool vsShadowReceiver : register(b4);
bool vsShadowDefault : register(b5);
bool vsStencilBackFaces : register(b6);

struct VSInput {
  float3 pos : POSITION0;
  float4 normal : NORMAL0;
  float2 tex0 : TEXCOORD0;
  float2 tex1 : TEXCOORD1;
  float4 s : TANGENT0;
  float4 t : TANGENT1;
  float4 weights : BLENDWEIGHT0;
  float4 indices : BLENDINDICES0;
};

float4 ClipPosition(float3 p) {
  float4 q = float4(p, 1);
  float3 v = float3(dot(vsObjectToView[0], q), dot(vsObjectToView[1], q), dot(vsObjectToView[2], q));
  return v.x * vsProjection[0] + v.y * vsProjection[1] + v.z * vsProjection[2] + vsProjection[3];
}

// A 3 x 4 transform of the bone or instance table (rows transposed).
float3 BoneTransform(int index, float4 p) {
  return float3(dot(vsBones[index * 3 + 0], p), dot(vsBones[index * 3 + 1], p), dot(vsBones[index * 3 + 2], p));
}

// Compressed texture coordinates through texture-generation stage n (decode and UV matrix).
float2 DecodeUV(float2 packed, int n) {
  float4 p = float4(packed, 0, 1);
  return float2(dot(vsTexGen[2 * n], p), dot(vsTexGen[2 * n + 1], p));
}

// Skinning by four bones.
void Skin4(VSInput i, inout float3 pos, inout float3 normal) {
  float3 p = float3(0, 0, 0);
  float3 n = float3(0, 0, 0);
  int4 bones = int4(i.indices * 255 + 0.5);
  float4 w = i.weights;
  for (int k = 0; k < 4; k++) {
    p += w[k] * BoneTransform(bones[k], float4(pos, 1));
    n += w[k] * BoneTransform(bones[k], float4(normal, 0));
  }
  pos = p;
  normal = normalize(n);
}

// The transform of the instance the vertex belongs to, its colour and its light factor.
void Instance(VSInput i, inout float3 pos, inout float3 normal, out float4 colour, out float lightFactor) {
  int k = int(i.indices.x * 255 + 0.5) * 5;
  float4 p = float4(pos, 1), n = float4(normal, 0);
  pos = float3(dot(vsInstances[k], p), dot(vsInstances[k + 1], p), dot(vsInstances[k + 2], p));
  normal = normalize(float3(dot(vsInstances[k], n), dot(vsInstances[k + 1], n), dot(vsInstances[k + 2], n)));
  colour = vsInstances[k + 3];
  lightFactor = vsInstances[k + 4].x;
}

// How much of a fading object (trees, grass) is left at a distance from the eye: all of it up to
// the fade start, nothing from the fade end on.
float FadeFactor(float eyeDistance) { return saturate((vsFade.z - eyeDistance) * vsFade.w); }

// Fog factor of a clip-space position in the specular's alpha, and an alpha fade.
void ApplyFog(inout VSOutput o, float eyeDistance) {
  float fog = FogFactor(eyeDistance, vsSpecularParams.z, vsSpecularParams.w);
  o.specular.a = vsFogOn ? fog : 1;
  if (vsFogAlpha) o.diffuse.a *= fog;
}

// The sun's direct share at a vertex: the diffuse (its lit colour by the angle to the light) and
// the highlight towards the eye in the lit specular colour, both scaled by the light factor (the
// shadow at an instance).
void SunTerms(out float3 diffuse, out float3 specular, float3 pos, float3 normal, float3 lightDirection,
              float3 litColour, float3 litSpecular, float power, float lightFactor) {
  float3 l = -normalize(lightDirection);
  float ndl = saturate(dot(normal, l)) * lightFactor;
  diffuse = litColour * ndl;
  float3 toEye = normalize(vsEyePosition.xyz - pos);
  float3 h = normalize(toEye + l);
  specular = litSpecular * pow(saturate(dot(normal, h)), max(power, 1)) * (ndl > 0) * lightFactor;
}

// Lighting of the main light kinds: 0 none, 1 the sun (directional diffuse and specular),
// 2 the sky (hemisphere), 3 the horizon and the sky's bodies (their lit colour, which c27
// carries for them in place of a direction). The sun's share is scaled by the light factor
// (the shadow at an instance).
void LightScaled(inout VSOutput o, int mainLight, float3 pos, float3 normal, float lightFactor) {
  float3 ambient = vsLightAmbient.rgb;
  if (mainLight == 1) {
    float3 diffuse, specular;
    // A material without a specular colour has no highlight.
    SunTerms(diffuse, specular, pos, normal, vsLightDirection.xyz, vsLightDiffuse.rgb, vsLightSpecular.rgb,
             vsSpecularParams.x, lightFactor);
    o.diffuse.rgb = ambient + diffuse;
    o.specular.rgb = specular;
  } else if (mainLight == 2) {
    // The dome takes the sky colour all round and the horizon colour on the side the sun lights
    // (the dome's normals point outward); both carry the scene colour, as the fog does.
    o.diffuse.rgb = vsSkyAmbient.rgb + vsLightDiffuse.rgb * saturate(dot(normal, -normalize(vsLightDirection.xyz)));
  } else if (mainLight == 3) {
    o.diffuse = vsLightDirection;
    return;
  } else {
    o.diffuse.rgb = float3(1, 1, 1);
  }
  o.diffuse.a = vsSpecularParams.y > 0 ? vsSpecularParams.y : 1;
}

void Light(inout VSOutput o, int mainLight, float3 pos, float3 normal) { LightScaled(o, mainLight, pos, normal, 1); }

// The sun's direct share alone, for the terrain programs: their setups upload no lit ambient
// (c24), so their pixel shaders add the one of the lighting pixel constants (PS c0).
void LightDirect(inout VSOutput o, float3 pos, float3 normal) {
  float3 diffuse, specular;
  SunTerms(diffuse, specular, pos, normal, vsLightDirection.xyz, vsLightDiffuse.rgb, vsLightDiffuse.rgb,
           vsSpecularParams.x, 1);
  o.diffuse.rgb = diffuse;
  o.specular.rgb = specular;
  o.diffuse.a = vsSpecularParams.y > 0 ? vsSpecularParams.y : 1;
}

// The local lights' colour at a vertex, when the vertex shader evaluates them.
float3 LocalLights(float3 pos, float3 normal) {
  return LocalLightSum(vsLocalLights, vsPointLightLoop.x, vsSpotLightLoop.x, pos, normal);
}

// Where the pixel shader finds what it lights a pixel with when the engine has it evaluate the
// local lights: the point and the unit normal in the object's space; w = 1 marks a program
// that hands them on (the pixel shader's loops hold another object's lights otherwise).
void LocalLightInputs(inout VSOutput o, float3 pos, float3 normal) {
  o.localPos = float4(pos, 1);
  o.localNormal = float4(normal, 1);
}

// The shadow-map and screen positions of a receiver. The shadow matrix starts from the camera
// space of c0..c2, as the shadow projection builds it from the camera frame.
void ShadowPositions(inout VSOutput o, float3 pos) {
  float4 q = float4(pos, 1);
  float4 p = float4(dot(vsObjectToView[0], q), dot(vsObjectToView[1], q), dot(vsObjectToView[2], q), 1);
  o.shadowPos = vsShadowReceiver
                    ? float4(dot(vsShadowMatrix[0], p), dot(vsShadowMatrix[1], p), dot(vsShadowMatrix[2], p), 1)
                    : float4(0, 0, 0, 1);
  o.screenPos = o.pos;
}

// Rendering modes: 0 normal, 1 shadow-buffer pass (depth to the pixel shader), 2 the bare depth
// pass, 3 the depth pre-pass and the colour pass after it, 4 crater decals (pulled towards the
// eye).
void FinishPosition(inout VSOutput o, int renderingMode) {
  if (renderingMode == 1) o.lightDir.w = o.pos.z / max(o.pos.w, 1e-6);
  if (renderingMode == 4) o.pos.z -= 0.0005 * o.pos.w;
}

#endif
