#pragma once

// DrawContext: the drawing state of one thread of the renderer. Context -1 is the main context
// (the thread that owns the device); contexts 0 and up belong to the scene's drawing jobs,
// which record into them. A context keeps shadow copies of every device state it set, so that
// the engine's cached setters (EngineDD9::SetRenderStateCached and the others) drop redundant
// device calls, and the draw parameters of the object and section being drawn.
//
// DrawCommandStream: the recorded device calls of a context. A command is a 32-bit opcode and
// its payload of 32-bit words, packed without gaps. Only what the cached setters record is
// encoded here; a device object is stored as its 64-bit address in two words (low word first),
// so the payloads of such commands are one word longer per object than 32-bit addresses give.
// Constant blocks are recorded with their data inline, however many registers they hold.
//
// One thread writes a context at a time: the main context the thread that owns the device, a
// job's context the job that records into it.

#include <cstdint>
#include <cstring>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "model/materials/material_enums.hpp"
#include "platform/gpu/device.hpp"
#include "platform/gpu/device_types.hpp"

namespace platform::gpu {
class Device;
class Texture;
class VertexDeclaration;
class VertexShader;
class PixelShader;
}  // namespace platform::gpu
class Light;
class TexMaterial;

// Section flag bits the draw state reads (ShapeSection::special and the draw calls' flags).
namespace section_flags {
constexpr uint32_t kNoDepthTest = 0x8;
constexpr uint32_t kNoDepthWrite = 0x10;
constexpr uint32_t kShadowVolume = 0x40;
constexpr uint32_t kNoAlphaWrite = 0x80;
constexpr uint32_t kAlphaBlend = 0x100;
constexpr uint32_t kAlphaTest = 0x200;
constexpr uint32_t kShadowVolumeReversed = 0x400;
constexpr uint32_t kAddBlend = 0x800;
constexpr uint32_t kBothFaces = 0x1000;
constexpr uint32_t kClampU = 0x4000;
constexpr uint32_t kClampV = 0x8000;
constexpr uint32_t kNoColorWrite = 0x40000;
constexpr uint32_t kBlendNoAlpha = 0x100000;
constexpr uint32_t kNoThermalWrite = 0x400000;
constexpr uint32_t kFilterLinear = 0x1000000;
constexpr uint32_t kFilterPoint = 0x3000000;
constexpr uint32_t kFilterMask = 0x3000000;
constexpr uint32_t kKeepStencil = 0x20000000;
// The bits that pass from a section's own flags into its draw state.
constexpr uint32_t kStateMask = 0x231C1FD8;
}  // namespace section_flags

// The material of a drawn section as the draw state names it: the material, a variant value
// (1 selects the second default thermal texture), the material's shader entry (its pass) and
// a UV offset that replaces stage 0's transform when applied.
struct MaterialRef {
  TexMaterial* material = nullptr;
  int32_t variant = 0;
  int32_t shaderEntry = 0;
  float offsetU = 0.0f;
  float offsetV = 0.0f;
  bool applyOffset = false;
};

// The colour record of a section: the material's colours merged with the object's.
struct SectionColors {
  Color emissive{0, 0, 0, 1};
  Color ambient{0, 0, 0, 1};
  Color diffuse{0, 0, 0, 1};
  Color forcedDiffuse{0, 0, 0, 1};
  Color specular{0, 0, 0, 1};
  int32_t reserved = 0;
  int32_t specularPower = 0;
};

class TexMaterial;
// The colours of a section drawn with the material; without one, lit as a material of default
// values: white ambient and diffuse, no forced diffuse.
SectionColors SectionColorsOf(const TexMaterial* material);

// Opcodes of the recorded commands (the numbering of the engine's command stream).
namespace draw_ops {
constexpr uint32_t kDrawIndexed = 0;          // type, base vertex, min vertex, vertices, start index, primitives
constexpr uint32_t kDraw = 1;                 // type, start vertex, primitives
constexpr uint32_t kDrawUP = 2;               // type, primitives, stride, bytes, the vertices inline
constexpr uint32_t kSamplerState = 3;         // sampler, state, value
constexpr uint32_t kRenderState = 4;          // state, value
constexpr uint32_t kTextureRef = 5;           // stage, texture (2 words; holds a reference)
constexpr uint32_t kStreamSource = 7;         // stream, handle (2 words; holds a reference), offset, stride
constexpr uint32_t kIndices = 8;              // handle (2 words; holds a reference)
constexpr uint32_t kVertexDeclaration = 9;    // declaration (2 words)
constexpr uint32_t kVertexShader = 10;        // shader (2 words)
constexpr uint32_t kPixelShader = 11;         // shader (2 words)
constexpr uint32_t kPixelConstantsF = 12;     // start, n, n x 4 floats
constexpr uint32_t kPixelConstantsB = 13;     // start, n, n words
constexpr uint32_t kPixelConstantsI = 14;     // start, n, n x 4 integers
constexpr uint32_t kVertexConstantsB = 15;    // start, n, n words
constexpr uint32_t kVertexConstantsI = 16;    // start, n, n x 4 integers
constexpr uint32_t kVertexConstantsF = 17;    // start, n, n x 4 floats
constexpr uint32_t kRenderTarget = 19;        // index, surface (2 words)
constexpr uint32_t kDepthStencil = 20;        // surface (2 words)
constexpr uint32_t kClear = 21;               // rects, use-rect, left, top, right, bottom, flags, colour, z, stencil
constexpr uint32_t kViewport = 22;            // x, y, width, height, min z, max z
constexpr uint32_t kBeginScene = 23;
constexpr uint32_t kEndScene = 24;
constexpr uint32_t kStretchRect = 27;         // source (2), use-rect, rect (4), dest (2), use-rect, rect (4), filter
constexpr uint32_t kUnbindAndRelease = 35;    // spare word
constexpr uint32_t kShowCursor = 36;          // show flag
constexpr uint32_t kSceneColor = 42;          // red, green, blue, alpha (replay: PS c12)
// High-level commands: one engine method each, replayed by calling it. A texture is stored as
// its address in two words and holds a reference until the replay (or the stream's release).
constexpr uint32_t kHLDraw2D = 41;            // texture (2), 4 colours, flags, level, 8 uv, rect (4), clip (4)
constexpr uint32_t kHLPoly2DTexture = 44;     // texture (2), level, flags
constexpr uint32_t kHLLine2D = 45;            // line (4), from, to, clip (4)
constexpr uint32_t kHLPoly2DAbs = 46;         // count, 6 vertices of 7 words, clip (4)
constexpr uint32_t kHLPoly2D = 47;            // as 46
constexpr uint32_t kHLFlushFans = 48;         // none
// context, x, y, z, rhw, half w, half h, colour, texture (2), level, mode, flags, material (2),
// frame u, v, step, angle
constexpr uint32_t kHLScreenSprite = 49;
constexpr uint32_t kHLEnd3D = 39;             // time step, flags: the post-processing of the 3-D frame
constexpr uint32_t kHLEnd3DRecorded = 40;     // none: the end of a 3-D frame without post-processing
constexpr uint32_t kHLFinishFrame = 43;       // none: the end of the frame on the device
constexpr uint32_t kHLFlareIntensity = 50;    // centre x, centre y, width, height
constexpr uint32_t kHLPresent = 51;           // none
constexpr uint32_t kHLResetPostProcess = 52;  // none
constexpr uint32_t kHLAmbientOcclusion = 55;  // fog end, fog start, fog distance
// The most vertices of one recorded polygon.
constexpr int kHLPolyVertices = 6;
}  // namespace draw_ops

class DrawCommandStream {
public:
  DrawCommandStream() = default;
  ~DrawCommandStream() { Clear(); }
  DrawCommandStream(const DrawCommandStream& o) { *this = o; }
  // A copy takes its own references to the textures the commands hold.
  DrawCommandStream& operator=(const DrawCommandStream& o);

  // Appends opcode and payload words.
  void Write(uint32_t op, const uint32_t* words, int count);
  // Appends opcode, `head` words, then `bytes` of data (a multiple of 4).
  void WriteWithData(uint32_t op, const uint32_t* head, int headCount, const void* data, int bytes);
  static void WritePointer(uint32_t* out, const void* p) {
    const uint64_t v = reinterpret_cast<uintptr_t>(p);
    out[0] = static_cast<uint32_t>(v);
    out[1] = static_cast<uint32_t>(v >> 32);
  }
  static void* ReadPointer(const uint32_t* in) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(in[0] | (static_cast<uint64_t>(in[1]) << 32)));
  }
  // Position in bytes.
  int Size() const { return words_.Size() * 4; }
  const uint32_t* Words() const { return words_.Data(); }
  int WordCount() const { return words_.Size(); }
  bool Empty() const { return words_.Size() == 0; }
  // Empties the stream, giving up the references its commands hold.
  void Clear();
  // Empties the stream whose commands (and references) were handed on as bytes.
  void Detach() { words_.Resize(0); }
  // Gives up the references held by the commands of `words` words at `w`.
  static void ReleaseReferences(const uint32_t* w, int words);
  // The words of the command at `w`, opcode included.
  static int CommandWords(const uint32_t* w);

private:
  AutoArray<uint32_t> words_;
};

// Texture-generation key of the last section of a context.
struct TexGenKey {
  const TexMaterial* material = nullptr;
  int32_t variant = 0;
  int32_t shaderEntry = 0;
  float offsetU = 0.0f;
  float offsetV = 0.0f;
  bool applyOffset = false;
  // A key no material reference has (EngineDD9::InvalidateTexGen).
  bool invalid = false;
};

struct DrawContext {
  static constexpr int kVSConstFCached = 46;
  static constexpr int kPSConstFCached = 64;
  static constexpr int kConstICached = 16;
  static constexpr int kVSConstBCached = 16;
  static constexpr int kSamplers = 16;
  static constexpr int kStages = 16;

  DrawContext() { ForgetConstants(); }

  // 0 two-dimensional or none, 1 three-dimensional objects, 2 post-processing.
  int32_t open = 0;
  // A draw mode was set since the context was made (its device state follows `open`).
  bool modeSet = false;
  float vsConstF[kVSConstFCached][4];
  int32_t vsConstI[kConstICached][4];
  float psConstF[kPSConstFCached][4];
  int32_t psConstI[kConstICached][4];
  // Vertex-shader booleans (-1: not yet set).
  int32_t vsConstB[kVSConstBCached];
  // Per sampler, indexed by the sampler state; -1 entries are not yet set.
  AutoArray<uint32_t> samplerStates[kSamplers];
  // Per pass variant (0 depth pre-pass, 1 colour pass after it, 2 any other pass).
  AutoArray<uint32_t> renderStates[3];

  int32_t lastRenderMode = 0;
  uint8_t screenSpaceShadows = 0;
  uint8_t stage15IsShadowMask = 0;
  uint32_t lastSectionFlags = 0;
  uint8_t lastAlphaToCoverage = 0;
  uint8_t lastScreenSpaceShadows = 0;
  // The stored last-section key holds (a reset clears it).
  bool lastSectionValid = false;
  TexGenKey texGenKey;
  uint8_t texGenDirty = 1;

  int32_t stencilMode = 0;
  bool stencilBackFaces = false;

  // Texture generation.
  UVSource uvSource[8] = {UVTex, UVNone, UVNone, UVNone, UVNone, UVNone, UVNone, UVNone};
  int32_t texGenCount = 1;
  uint8_t texGenSkipUV = 1;

  // Local lights of the object.
  AutoArray<const Light*> lights;
  float localLightFactor = 1.0f;
  int32_t pointLightCount = 0;
  int32_t spotLightCount = 0;
  // The pixel shader's local-light loops hold lights (the last SetLocalLights uploaded them
  // there): the draw takes its pixel shader's local-light form.
  bool pixelLocalLights = false;
  // Either shader's loops hold lights: the draw takes its vertex program's local-light form (the
  // one that runs the vertex loops and hands the point and normal on to the pixel shader).
  bool vertexLocalLights = false;

  int32_t baseVertexIndex = 0;

  // Draw parameters of the current section.
  EMainLight mainLight = MLSun;
  EFogMode fogMode = FMFog;
  float fogStart = 0.0f;
  float fogEnd = 1000.0f;
  float fogDistance = 0.0f;
  float fadeStart = 0.0f;
  float fadeEnd = 100.0f;
  int32_t pixelShaderId = 0;
  int32_t shadowReceiveMode = 0;
  int32_t vertexDeclaration = 0;
  int32_t vertexShaderId = 0;
  bool passParticipation[3] = {true, true, true};
  int32_t skinned = 0;
  // How many hit marks SetHitMarks gave the object's hit-mark draws, and the crater index of
  // the section being drawn (that count during a hit-mark draw, 0 for every other draw).
  int32_t hitMarks = 0;
  int32_t craterIndex = 0;
  // The object's bones when they exceed the bone limit (uploaded per run).
  AutoArray<Matrix4P> boneMatrices;
  uint8_t bonesSkipped = 1;
  int32_t depthBias = 0;

  Color objectColor{1, 1, 1, 1};
  float objectLightFactor = 1.0f;
  // Four floats per register.
  AutoArray<float> extraConstants;

  // UV decode of the bound vertex buffer per UV set: scale u, v, offset u, v.
  float uvDecode[2][4] = {{1, 1, 0, 0}, {1, 1, 0, 0}};
  // The texture colours last sent (PS c8 and c6).
  float textureColorMax[4] = {-1, -1, -1, -1};
  float textureColorRatio[4] = {-1, -1, -1, -1};

  // Object frame.
  Matrix4P world = Matrix4P(M3Identity, VZero);
  Matrix4P worldInverse = Matrix4P(M3Identity, VZero);
  Vector3 objectPosition = VZero;
  Vector3 cameraPosition = VZero;
  Matrix3 cameraOrientation = M3Identity;

  // Material colours of the section and the lit colours of the main light.
  Color ambient{0, 0, 0, 1};
  Color diffuse{0, 0, 0, 1};
  Color specular{0, 0, 0, 1};
  Color forcedDiffuse{0, 0, 0, 1};
  Color emissive{0, 0, 0, 1};
  float specularPower = 0.0f;
  Color lightAmbient{0, 0, 0, 1};
  Color lightDiffuse{0, 0, 0, 1};
  Color lightSecondary{0, 0, 0, 1};
  Vector3 lightDirection = VZero;
  Vector3 sunDirection = VZero;

  // The foliage box the "Through" shaders fade by: no call of the engine interface sets it, so
  // it stays the unit box around the object's origin unless the drawing code gives another.
  Vector3 foliageMin = Vector3(-1, -1, -1);
  Vector3 foliageMax = Vector3(1, 1, 1);

  // Cached bindings. The textures are referenced: a context's recorded commands give theirs up
  // once replayed, and the bank may free a level it binds meanwhile, so a cached texture must
  // not outlive its last other owner (a binding restored from the cache, or a new texture
  // created at its address and taken for it, would name freed memory). The other bindings are
  // not referenced: their owners keep them alive while bound.
  platform::gpu::ComRef<platform::gpu::Texture> textures[kStages];
  platform::gpu::VertexDeclaration* declaration = nullptr;
  // The three-dimensional declaration the context had when it went into two-dimensional mode
  // (set again when it comes back to three dimensions).
  platform::gpu::VertexDeclaration* declaration3D = nullptr;
  platform::gpu::VertexShader* vertexShader = nullptr;
  platform::gpu::PixelShader* pixelShader = nullptr;

  // The stream-0 vertex buffer handle and the index buffer handle last bound through this
  // context (a counted DeferredBuffer each; null: not known).
  RefCount* streamHandle = nullptr;
  RefCount* indexHandle = nullptr;
  // The vertex stride streamHandle was bound with.
  uint32_t streamStride = 0;
  // The job whose recording this context submitted last (the largest int: none in this batch).
  int32_t lastJob = 0x7FFFFFFF;

  // Recording.
  DrawCommandStream commandBuffer;
  // (end position x 8) | mask of each closed segment.
  AutoArray<uint32_t> segments;
  int32_t variantMask = -1;

  // Every cached state counts as not yet set (the bindings stay).
  void ForgetStates() {
    for (AutoArray<uint32_t>& s : samplerStates) s.Clear();
    for (AutoArray<uint32_t>& r : renderStates) r.Clear();
    ForgetConstants();
    lastSectionValid = false;
  }
  void ForgetConstants() {
    std::memset(vsConstF, 0xFF, sizeof vsConstF);
    std::memset(vsConstI, 0xFF, sizeof vsConstI);
    std::memset(psConstF, 0xFF, sizeof psConstF);
    std::memset(psConstI, 0xFF, sizeof psConstI);
    std::memset(vsConstB, 0xFF, sizeof vsConstB);
  }
  void ForgetBindings() {
    for (platform::gpu::ComRef<platform::gpu::Texture>& t : textures) t.Reset();
    declaration = nullptr;
    declaration3D = nullptr;
    vertexShader = nullptr;
    pixelShader = nullptr;
    DropBufferHandles();
  }
  void DropBufferHandles() {
    if (streamHandle) streamHandle->Release();
    if (indexHandle) indexHandle->Release();
    streamHandle = indexHandle = nullptr;
  }
  // The whole device cache unknown: every state and binding is sent again.
  void ForgetCache() {
    ForgetStates();
    ForgetBindings();
    for (float& v : textureColorMax) v = -1.0f;
    for (float& v : textureColorRatio) v = -1.0f;
    texGenDirty = 1;
  }
  // The device cache of another context (the handles gain a reference).
  void CopyCacheFrom(const DrawContext& o);
  DrawContext(const DrawContext&) = delete;
  DrawContext& operator=(const DrawContext&) = delete;
  ~DrawContext() { DropBufferHandles(); }
};

// Pass variants and their masks.
namespace pass_variants {
constexpr int kPrePass = 0;
constexpr int kColorPass = 1;
constexpr int kSinglePass = 2;
// Masks: both passes of a pre-passed frame, the single pass, the colour pass only, the
// pre-pass and the single pass, all.
constexpr int kMaskPrePassed = 3;
constexpr int kMaskSingle = 4;
constexpr int kMaskColor = 2;
constexpr int kMaskPreAndSingle = 5;
constexpr int kMaskAll = 7;
// The variant of a render mode (0 normal, 1 shadow buffer, 2 depth pre-pass, 3 colour pass).
constexpr int OfRenderMode(int renderMode) { return renderMode == 2 ? kPrePass : renderMode == 3 ? kColorPass : kSinglePass; }
}  // namespace pass_variants
