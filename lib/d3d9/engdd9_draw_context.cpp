// Draw contexts: the cached setters, pass variants, the recorded command stream and its
// replay, and the main context's default state.

#include <cmath>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/engdd9.hpp"
#include "render_base/texture.hpp"
#include "platform/gpu/device.hpp"

namespace gpu = platform::gpu;

namespace {

// Grows a state array to n entries, new entries not yet set (-1).
void GrowStates(AutoArray<uint32_t>& states, int n) {
  const int old = states.Size();
  if (old >= n) return;
  states.Resize(n);
  // Entries are only added, never dropped, so a smaller n leaves the shadow as it was. The fill
  // lets a first set of an ordinary value differ from the entry and so get past the cache.
  for (int i = old; i < states.Size(); ++i) states[i] = 0xFFFFFFFFu;
}

// The bit set of variants a context's mask names (-1: all).
int VariantBits(int32_t mask) { return mask < 0 ? 7 : mask & 7; }

// The sRGB-to-linear table of the texture colours: entry i for x = i / 1020.
struct SrgbToLinearTable {
  // 1020 is 4 * 255, so each 8-bit level falls exactly on an entry: level 128 of 255 is entry 512.
  // The power curve covers the whole range without a linear part near black, so entry 0 is about
  // 0.0008, not 0.
  float entries[1021];
  SrgbToLinearTable() {
    for (int i = 0; i <= 1020; ++i) {
      const double v = std::pow((i / 1020.0 + 0.055) * 0.94786733, 2.4);
      entries[i] = static_cast<float>(v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v);
    }
  }
  float operator()(float x) const {
    // Rounds to the nearest entry, so 0.5 reads entry 510. Inputs below 0 or above 1 take the
    // first or last entry.
    long i = std::lrint(static_cast<double>(x) * 1020.0);
    if (i < 0) i = 0;
    if (i > 1020) i = 1020;
    return entries[i];
  }
};
const SrgbToLinearTable gSrgbToLinear;

float SquaredDistance4(const float* a, const float* b) {
  float d = 0.0f;
  for (int i = 0; i < 4; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return d;
}

}  // namespace

// ---- The command stream

// The words of the command at `w` (the ops this stream writes; any other counts as one word).
int DrawCommandStream::CommandWords(const uint32_t* w) {
  // Each length counts the op word itself, and a pointer takes two words: a texture reference is
  // op, stage and pointer, 4 in all. Code that walks a stream steps by these lengths, so a new op
  // or a changed layout must be entered here too, or the walk lands inside a command's data and
  // reads it as an op.
  switch (w[0]) {
  case draw_ops::kDrawIndexed: return 7;
  case draw_ops::kDraw: return 4;
  // w[4] is the byte count of the vertex data that follows the five head words: 48 bytes make 5 +
  // 12 = 17 words.
  case draw_ops::kDrawUP: return 5 + static_cast<int>(w[4] / 4);
  case draw_ops::kSamplerState:
  case draw_ops::kTextureRef: return 4;
  case draw_ops::kStreamSource: return 6;
  case draw_ops::kIndices: return 3;
  case draw_ops::kRenderState:
  case draw_ops::kVertexDeclaration:
  case draw_ops::kVertexShader:
  case draw_ops::kPixelShader: return 3;
  case draw_ops::kPixelConstantsF:
  case draw_ops::kPixelConstantsI:
  case draw_ops::kVertexConstantsI:
  // Op, first register and count, then four words per register: two registers take 3 + 8 = 11
  // words. The boolean ops below carry one word per register, so two take 5.
  case draw_ops::kVertexConstantsF: return 3 + 4 * static_cast<int>(w[2]);
  case draw_ops::kPixelConstantsB:
  case draw_ops::kVertexConstantsB: return 3 + static_cast<int>(w[2]);
  case draw_ops::kRenderTarget: return 4;
  case draw_ops::kDepthStencil: return 3;
  case draw_ops::kClear: return 11;
  case draw_ops::kViewport: return 7;
  case draw_ops::kBeginScene:
  case draw_ops::kEndScene: return 1;
  case draw_ops::kStretchRect: return 16;
  case draw_ops::kUnbindAndRelease:
  case draw_ops::kShowCursor: return 2;
  case draw_ops::kSceneColor: return 5;
  case draw_ops::kHLDraw2D: return 25;
  case draw_ops::kHLPoly2DTexture: return 5;
  case draw_ops::kHLLine2D: return 11;
  case draw_ops::kHLPoly2DAbs:
  case draw_ops::kHLPoly2D: return 2 + 7 * draw_ops::kHLPolyVertices + 4;
  case draw_ops::kHLFlushFans: return 1;
  case draw_ops::kHLScreenSprite: return 20;
  case draw_ops::kHLEnd3D: return 3;
  case draw_ops::kHLEnd3DRecorded:
  case draw_ops::kHLFinishFrame:
  case draw_ops::kHLPresent:
  case draw_ops::kHLResetPostProcess: return 1;
  case draw_ops::kHLFlareIntensity: return 5;
  case draw_ops::kHLAmbientOcclusion: return 4;
  default: return 1;
  }
}

namespace {

// The counted objects a command holds: a texture (op 5), a buffer handle (ops 7, 8) or a
// texture of the render front (high-level ops 41, 44, 49).
RefCount* HeldHandle(const uint32_t* w) {
  // The pointer comes back untyped, so each cast must name the type it was written as; the step
  // from Texture to RefCount is then made by the compiler. Texture references are left to the
  // callers, because device textures are counted through their own interface and not through
  // RefCount.
  if (w[0] == draw_ops::kStreamSource) return static_cast<RefCount*>(DrawCommandStream::ReadPointer(w + 2));
  if (w[0] == draw_ops::kIndices) return static_cast<RefCount*>(DrawCommandStream::ReadPointer(w + 1));
  if (w[0] == draw_ops::kHLDraw2D || w[0] == draw_ops::kHLPoly2DTexture)
    return static_cast<Texture*>(DrawCommandStream::ReadPointer(w + 1));
  if (w[0] == draw_ops::kHLScreenSprite) return static_cast<Texture*>(DrawCommandStream::ReadPointer(w + 9));
  return nullptr;
}

}  // namespace

// Drops one reference per holding command and leaves the words unchanged, so it must run just once
// for a given content. Null pointers are skipped, as an unbound texture is recorded as null.
// Shaders and vertex declarations are not released here, since recording them takes no reference.
void DrawCommandStream::ReleaseReferences(const uint32_t* w, int words) {
  for (int p = 0; p < words; p += CommandWords(w + p)) {
    if (w[p] == draw_ops::kTextureRef) {
      if (auto* t = static_cast<gpu::Texture*>(ReadPointer(&w[p + 2]))) t->Release();
    } else if (RefCount* h = HeldHandle(w + p)) {
      h->Release();
    }
  }
}

// The self check is needed because Clear would empty the source before it is copied. After the
// word copy both streams hold the same pointers, so each one needs its own count; without the walk
// below, clearing both would release every object twice.
DrawCommandStream& DrawCommandStream::operator=(const DrawCommandStream& o) {
  if (this == &o) return *this;
  Clear();
  words_.Copy(o.words_.Data(), o.words_.Size());
  // The copy holds its own references to recorded textures and buffer handles.
  for (int p = 0; p < words_.Size(); p += CommandWords(&words_[p])) {
    if (words_[p] == draw_ops::kTextureRef) {
      if (auto* t = static_cast<gpu::Texture*>(ReadPointer(&words_[p + 2]))) t->AddRef();
    } else if (RefCount* h = HeldHandle(&words_[p])) {
      h->AddRef();
    }
  }
  return *this;
}

// Copies the words as they are and takes no reference. A caller that records a counted object must
// add the reference first, as SetTextureCached does, because Clear will release it.
void DrawCommandStream::Write(uint32_t op, const uint32_t* words, int count) {
  const int at = words_.Size();
  words_.Resize(at + 1 + count);
  words_[at] = op;
  if (count > 0) std::memcpy(&words_[at + 1], words, static_cast<size_t>(count) * 4);
}

// Lays out op, head and data in one command. The byte count must be a multiple of 4: the stream
// grows by whole words, while the copy takes every byte. The head may be null when headCount is 0.
void DrawCommandStream::WriteWithData(uint32_t op, const uint32_t* head, int headCount, const void* data, int bytes) {
  const int at = words_.Size();
  words_.Resize(at + 1 + headCount + bytes / 4);
  words_[at] = op;
  if (headCount > 0) std::memcpy(&words_[at + 1], head, static_cast<size_t>(headCount) * 4);
  if (bytes > 0) std::memcpy(&words_[at + 1 + headCount], data, static_cast<size_t>(bytes));
}

// The references are found by walking the words, so they have to be released before the words are
// dropped.
void DrawCommandStream::Clear() {
  ReleaseReferences(words_.Data(), words_.Size());
  words_.Resize(0);
}

// ---- Contexts

DrawContext& EngineDD9::Context(int context) {
  // Context -1 is the main context and sits in slot 0, so context 2 is slot 3. A number out of
  // range is reported and answered with the main context, which means that contexts_ must never be
  // empty and that a bad number changes the main context's state.
  const int index = context + 1;
  if (index < 0 || index >= static_cast<int>(contexts_.size())) {
    ReportMessage("Error: draw context %d out of range", context);
    return contexts_.front();
  }
  return contexts_[static_cast<size_t>(index)];
}

const DrawContext& EngineDD9::Context(int context) const { return const_cast<EngineDD9*>(this)->Context(context); }

// ---- Cached setters

void EngineDD9::SetRenderStateCached(int context, gpu::RenderState state, uint32_t value, bool useCache) {
  DrawContext& c = Context(context);
  // Only a recording replayed once per pass keeps a state per pass. Otherwise the device (or
  // a recording replayed once) holds one state, which a block of the current pass sets for
  // every pass: the next pass finds it there.
  const int bits = variantRecording_ ? VariantBits(c.variantMask) : 7;
  bool changed = false;
  // Each variant has its own shadow. With mask 5 while recording variants, only shadows 0 and 2
  // take the value, and one differing entry among them is enough to emit the command. All three
  // arrays grow together, whichever bits are set.
  for (int v = 0; v < 3; ++v) {
    AutoArray<uint32_t>& states = c.renderStates[v];
    GrowStates(states, static_cast<int>(state) + 1);
    if ((bits & (1 << v)) && states[static_cast<int>(state)] != value) {
      states[static_cast<int>(state)] = value;
      changed = true;
    }
  }
  // With useCache false the command goes out even when the shadows already match. The shadows are
  // updated before this point, so they hold the value whether it goes to the device, into the
  // stream, or nowhere because there is no device.
  if (useCache && !changed) return;
  if (!RecordsCommands(context)) {
    if (device_) device_->SetRenderState(state, value);
    return;
  }
  const uint32_t words[2] = {state, value};
  c.commandBuffer.Write(draw_ops::kRenderState, words, 2);
}

void EngineDD9::SetSamplerStateCached(int context, int sampler, gpu::SamplerState type, uint32_t value,
                                      bool useCache) {
  if (sampler < 0 || sampler >= DrawContext::kSamplers) return;
  DrawContext& c = Context(context);
  // Samplers have one shadow per context, not one per pass variant as the render states do.
  AutoArray<uint32_t>& states = c.samplerStates[sampler];
  GrowStates(states, static_cast<int>(type) + 1);
  if (useCache && states[static_cast<int>(type)] == value) return;
  states[static_cast<int>(type)] = value;
  if (!RecordsCommands(context)) {
    if (device_) device_->SetSamplerState(static_cast<uint32_t>(sampler), type, value);
    return;
  }
  const uint32_t words[3] = {static_cast<uint32_t>(sampler), type, value};
  c.commandBuffer.Write(draw_ops::kSamplerState, words, 3);
}

// Returns true when the constants were sent or recorded, false when they were skipped as equal or
// the range is invalid. The comparison is by bytes, so 0.0 and -0.0 count as different. It applies
// only if the whole range lies in the shadow; a range that runs past its end is always sent.
bool EngineDD9::SetVertexShaderConstantsF(int context, int first, const float* data, int count, bool useCache) {
  if (count <= 0 || first < 0) return false;
  DrawContext& c = Context(context);
  const size_t bytes = static_cast<size_t>(count) * 16;
  if (useCache && first + count <= DrawContext::kVSConstFCached && std::memcmp(c.vsConstF[first], data, bytes) == 0)
    return false;
  if (!RecordsCommands(context)) {
    if (device_) device_->SetVertexShaderConstantF(static_cast<uint32_t>(first), data, static_cast<uint32_t>(count));
  } else {
    const uint32_t head[2] = {static_cast<uint32_t>(first), static_cast<uint32_t>(count)};
    c.commandBuffer.WriteWithData(draw_ops::kVertexConstantsF, head, 2, data, static_cast<int>(bytes));
  }
  if (first < DrawContext::kVSConstFCached) {
    // Stores just the part that fits. A block of three registers starting at the shadow's last one
    // is sent whole, but only its first register is kept.
    const int cached = std::min(count, DrawContext::kVSConstFCached - first);
    std::memcpy(c.vsConstF[first], data, static_cast<size_t>(cached) * 16);
  }
  return true;
}

bool EngineDD9::SetPixelShaderConstantsF(int context, int first, const float* data, int count, bool useCache) {
  if (count <= 0 || first < 0) return false;
  DrawContext& c = Context(context);
  const size_t bytes = static_cast<size_t>(count) * 16;
  if (useCache && first + count <= DrawContext::kPSConstFCached && std::memcmp(c.psConstF[first], data, bytes) == 0)
    return false;
  // Large blocks are recorded with their data as any other: a recording context never
  // reaches the device directly.
  if (!RecordsCommands(context)) {
    if (device_) device_->SetPixelShaderConstantF(static_cast<uint32_t>(first), data, static_cast<uint32_t>(count));
  } else {
    const uint32_t head[2] = {static_cast<uint32_t>(first), static_cast<uint32_t>(count)};
    c.commandBuffer.WriteWithData(draw_ops::kPixelConstantsF, head, 2, data, static_cast<int>(bytes));
  }
  if (first < DrawContext::kPSConstFCached) {
    const int cached = std::min(count, DrawContext::kPSConstFCached - first);
    std::memcpy(c.psConstF[first], data, static_cast<size_t>(cached) * 16);
  }
  return true;
}

namespace {

// The integer setters' shared step: compare with and update the shadow; false when equal.
bool UpdateIntegerShadow(int32_t (*shadow)[4], int first, const int32_t* data, int count, bool useCache) {
  // The shadow is written before the caller sends anything, so a caller that gets true must go on
  // to send or record the block. A range reaching past the shadow returns true each time, with its
  // inner part still stored.
  const bool inShadow = first + count <= DrawContext::kConstICached;
  const size_t bytes = static_cast<size_t>(count) * 16;
  if (useCache && inShadow && std::memcmp(shadow[first], data, bytes) == 0) return false;
  if (first < DrawContext::kConstICached) {
    const int cached = std::min(count, DrawContext::kConstICached - first);
    std::memcpy(shadow[first], data, static_cast<size_t>(cached) * 16);
  }
  return true;
}

}  // namespace

bool EngineDD9::SetVertexShaderConstantsI(int context, int first, const int32_t* data, int count, bool useCache) {
  if (count <= 0 || first < 0) return false;
  DrawContext& c = Context(context);
  if (!UpdateIntegerShadow(c.vsConstI, first, data, count, useCache)) return false;
  if (!RecordsCommands(context)) {
    if (device_) device_->SetVertexShaderConstantI(static_cast<uint32_t>(first), data, static_cast<uint32_t>(count));
  } else {
    // An integer register is four 32-bit values, hence count * 16 bytes, which matches the 3 + 4 *
    // count words that CommandWords expects.
    const uint32_t head[2] = {static_cast<uint32_t>(first), static_cast<uint32_t>(count)};
    c.commandBuffer.WriteWithData(draw_ops::kVertexConstantsI, head, 2, data, count * 16);
  }
  return true;
}

bool EngineDD9::SetPixelShaderConstantsI(int context, int first, const int32_t* data, int count, bool useCache) {
  if (count <= 0 || first < 0) return false;
  DrawContext& c = Context(context);
  if (!UpdateIntegerShadow(c.psConstI, first, data, count, useCache)) return false;
  if (!RecordsCommands(context)) {
    if (device_) device_->SetPixelShaderConstantI(static_cast<uint32_t>(first), data, static_cast<uint32_t>(count));
  } else {
    const uint32_t head[2] = {static_cast<uint32_t>(first), static_cast<uint32_t>(count)};
    c.commandBuffer.WriteWithData(draw_ops::kPixelConstantsI, head, 2, data, count * 16);
  }
  return true;
}

// There is no shadow for these, so each valid call is sent or recorded. A boolean register is one
// 32-bit word here, not four.
void EngineDD9::SetPixelShaderConstantsB(int context, int first, const int32_t* data, int count) {
  if (count <= 0 || first < 0) return;
  if (!RecordsCommands(context)) {
    if (device_) device_->SetPixelShaderConstantB(static_cast<uint32_t>(first), data, static_cast<uint32_t>(count));
    return;
  }
  const uint32_t head[2] = {static_cast<uint32_t>(first), static_cast<uint32_t>(count)};
  Context(context).commandBuffer.WriteWithData(draw_ops::kPixelConstantsB, head, 2, data, count * 4);
}

void EngineDD9::SetVertexShaderConstantsB(int context, int first, const int32_t* data, int count, bool useCache) {
  if (count <= 0 || first < 0) return;
  DrawContext& c = Context(context);
  const bool inShadow = first + count <= DrawContext::kVSConstBCached;
  const size_t bytes = static_cast<size_t>(count) * 4;
  // Equal values end the call before anything is stored or sent. As with the other constants, a
  // range that is partly outside the shadow never takes this exit.
  if (useCache && inShadow && std::memcmp(c.vsConstB + first, data, bytes) == 0) return;
  if (first < DrawContext::kVSConstBCached) {
    const int cached = std::min(count, DrawContext::kVSConstBCached - first);
    std::memcpy(c.vsConstB + first, data, static_cast<size_t>(cached) * 4);
  }
  if (!RecordsCommands(context)) {
    if (device_) device_->SetVertexShaderConstantB(static_cast<uint32_t>(first), data, static_cast<uint32_t>(count));
    return;
  }
  const uint32_t head[2] = {static_cast<uint32_t>(first), static_cast<uint32_t>(count)};
  c.commandBuffer.WriteWithData(draw_ops::kVertexConstantsB, head, 2, data, count * 4);
}

void EngineDD9::SetTextureCached(int context, int stage, gpu::Texture* texture, bool useCache) {
  if (stage < 0 || stage >= DrawContext::kStages) return;
  DrawContext& c = Context(context);
  if (useCache && c.textures[stage].Get() == texture) return;
  // This reference is the one the context's slot keeps. It is taken before the old one is dropped,
  // so binding the same texture again with useCache false cannot free it in between.
  if (texture) texture->AddRef();
  c.textures[stage] = gpu::ComRef<gpu::Texture>::Adopt(texture);
  if (!RecordsCommands(context)) {
    if (device_) device_->SetTexture(static_cast<uint32_t>(stage), texture);
    return;
  }
  uint32_t words[3] = {static_cast<uint32_t>(stage), 0, 0};
  DrawCommandStream::WritePointer(&words[1], texture);
  // A second reference, owned by the recorded command. It keeps the texture alive until the stream
  // is cleared, even if the slot has been given another texture by then.
  if (texture) texture->AddRef();
  c.commandBuffer.Write(draw_ops::kTextureRef, words, 3);
}

namespace {

// Records a bare pointer in two words and adds no reference, so the object must outlive every
// stream that names it. ReleaseReferences passes over these ops for the same reason.
template <class T>
void RecordObject(DrawCommandStream& stream, uint32_t op, T* object) {
  uint32_t words[2];
  DrawCommandStream::WritePointer(words, object);
  stream.Write(op, words, 2);
}

}  // namespace

void EngineDD9::SetVertexDeclarationCached(int context, gpu::VertexDeclaration* declaration) {
  DrawContext& c = Context(context);
  // Compared by pointer and with no way to force a repeat, as for the two shader setters below. A
  // null declaration is a value like any other and is passed on when it differs.
  if (c.declaration == declaration) return;
  c.declaration = declaration;
  if (!RecordsCommands(context)) {
    if (device_) device_->SetVertexDeclaration(declaration);
    return;
  }
  RecordObject(c.commandBuffer, draw_ops::kVertexDeclaration, declaration);
}

void EngineDD9::SetVertexShaderCached(int context, gpu::VertexShader* shader) {
  DrawContext& c = Context(context);
  if (c.vertexShader == shader) return;
  c.vertexShader = shader;
  if (!RecordsCommands(context)) {
    if (device_) device_->SetVertexShader(shader);
    return;
  }
  RecordObject(c.commandBuffer, draw_ops::kVertexShader, shader);
}

void EngineDD9::SetPixelShaderCached(int context, gpu::PixelShader* shader) {
  DrawContext& c = Context(context);
  if (c.pixelShader == shader) return;
  c.pixelShader = shader;
  if (!RecordsCommands(context)) {
    if (device_) device_->SetPixelShader(shader);
    return;
  }
  RecordObject(c.commandBuffer, draw_ops::kPixelShader, shader);
}

// ---- Pass variants

namespace {

// Closes the segment that ends at the stream's position: an empty segment adds nothing, one
// with the mask of the previous one extends it.
void CloseSegment(DrawContext& c) {
  // A segment is one word: the end position shifted left by 3, with the variant mask in the low
  // three bits. Its start is the end of the segment before it, or 0 for the first. Closing at word
  // 12 with mask -1 stores 12 * 8 + 7 = 103; closing next at word 20 with mask 1 stores 161, which
  // covers words 12 to 19.
  const uint32_t end = static_cast<uint32_t>(c.commandBuffer.Size());
  const uint32_t mask = static_cast<uint32_t>(VariantBits(c.variantMask));
  const uint32_t previousEnd = c.segments.Empty() ? 0u : c.segments.Last() >> 3;
  if (end == previousEnd) return;
  if (!c.segments.Empty() && (c.segments.Last() & 7u) == mask) {
    c.segments.Last() = (end << 3) | mask;
    return;
  }
  c.segments.Add((end << 3) | mask);
}

}  // namespace

// While recording variants, the words written so far are closed under the old mask before the new
// one is set, since CloseSegment reads the mask from the context; the result is then always true,
// because every variant's commands go into one stream. Otherwise the result says whether the
// current variant is in the mask: mask 5 gives false for variant 1 and leaves the context
// unchanged. Mask -1 has all bits set and admits each variant.
bool EngineDD9::BeginPassVariant(int context, int mask, int currentVariant) {
  DrawContext& c = Context(context);
  if (variantRecording_) {
    CloseSegment(c);
    c.variantMask = mask;
    return true;
  }
  if ((mask & (1 << currentVariant)) == 0) return false;
  c.variantMask = mask;
  return true;
}

void EngineDD9::EndPassVariant(int context) {
  DrawContext& c = Context(context);
  // Must come before the mask goes back to -1, or the block's words would be stored as belonging
  // to all variants.
  if (variantRecording_) CloseSegment(c);
  c.variantMask = -1;
}

// ---- Replay

void EngineDD9::ReplayCommands(const DrawCommandStream& stream, const AutoArray<uint32_t>* segments, int passIndex) {
  ReplayWords(stream.Words(), stream.WordCount(), segments, passIndex, false);
}

// ---- Helpers of the section state

void EngineDD9::SetTextureColors(int context, const float m[4], const float r[4], bool onlyWhenChanged) {
  DrawContext& c = Context(context);
  const bool toLinear = srgbReadAll_ && linearScene_;
  float mm[4] = {m[0], m[1], m[2], m[3]};
  if (toLinear) {
    for (int i = 0; i < 3; ++i) mm[i] = gSrgbToLinear(mm[i]);
  }
  // The threshold is a squared distance, so it equals a distance of 0.005 over the four
  // components. A change of 0.004 in one channel gives 0.000016 and is skipped, one of 0.006 gives
  // 0.000036 and is sent. The shadow is replaced only on sending, so small steps add up until they
  // cross the limit.
  if (!onlyWhenChanged || SquaredDistance4(mm, c.textureColorMax) >= 2.5e-5f) {
    std::memcpy(c.textureColorMax, mm, sizeof mm);
    SetPixelShaderConstantsF(context, 8, mm, 1, false);
  }
  // This shadow keeps the ratio as passed in, while the one above keeps the converted colour. Each
  // comparison therefore has to use the same form as its shadow. Alpha is never converted in
  // either.
  if (!onlyWhenChanged || SquaredDistance4(r, c.textureColorRatio) >= 2.5e-5f) {
    std::memcpy(c.textureColorRatio, r, sizeof c.textureColorRatio);
    float rr[4] = {r[0], r[1], r[2], r[3]};
    if (toLinear) {
      for (int i = 0; i < 3; ++i) rr[i] = gSrgbToLinear(rr[i]);
    }
    SetPixelShaderConstantsF(context, 6, rr, 1, false);
  }
}

// Kind 0 or less is point sampling, 1 is linear with point mips, and 2 is linear throughout. Kind
// 3 or more asks for anisotropy, but with a level of 1 or less it ends up the same as 2. Kind 3
// with level 8 gives an anisotropic minification filter and a maximum of 8; the other cases leave
// the sampler's maximum as it was.
void EngineDD9::SetSamplerFilter(int context, int sampler, int kind, int level) {
  uint32_t minFilter = gpu::D3DTEXF_LINEAR, magFilter = gpu::D3DTEXF_LINEAR, mipFilter = gpu::D3DTEXF_LINEAR;
  if (kind <= 0) {
    minFilter = magFilter = mipFilter = gpu::D3DTEXF_POINT;
  } else if (kind == 1) {
    mipFilter = gpu::D3DTEXF_POINT;
  } else if (kind >= 3 && level > 1) {
    minFilter = gpu::D3DTEXF_ANISOTROPIC;
  }
  SetSamplerStateCached(context, sampler, gpu::D3DSAMP_MINFILTER, minFilter);
  SetSamplerStateCached(context, sampler, gpu::D3DSAMP_MAGFILTER, magFilter);
  SetSamplerStateCached(context, sampler, gpu::D3DSAMP_MIPFILTER, mipFilter);
  if (kind >= 3 && level > 1)
    SetSamplerStateCached(context, sampler, gpu::D3DSAMP_MAXANISOTROPY, static_cast<uint32_t>(level));
}

// The mode and side flag are stored even for a mode outside 1 to 6, which sets no device state.
// Modes 2, 3 and 6 write the reference value 0 wherever a pixel passes, mode 1 leaves the stencil
// as it is, and 4 and 5 count. Only modes 1 to 3 follow twoSided for culling; the rest choose
// their own.
void EngineDD9::SetStencilMode(int context, int mode, bool twoSided) {
  DrawContext& c = Context(context);
  c.stencilMode = mode;
  c.stencilBackFaces = twoSided;
  const uint32_t cull = twoSided ? gpu::D3DCULL_NONE : gpu::D3DCULL_CCW;
  switch (mode) {
  case 1:
    SetRenderStateCached(context, gpu::D3DRS_STENCILPASS, gpu::D3DSTENCILOP_KEEP);
    SetRenderStateCached(context, gpu::D3DRS_STENCILWRITEMASK, 255);
    SetRenderStateCached(context, gpu::D3DRS_STENCILFUNC, gpu::D3DCMP_ALWAYS);
    SetRenderStateCached(context, gpu::D3DRS_CULLMODE, cull);
    break;
  case 2:
  case 3:
    SetRenderStateCached(context, gpu::D3DRS_STENCILPASS, gpu::D3DSTENCILOP_REPLACE);
    SetRenderStateCached(context, gpu::D3DRS_STENCILFUNC, gpu::D3DCMP_ALWAYS);
    SetRenderStateCached(context, gpu::D3DRS_STENCILWRITEMASK, 255);
    SetRenderStateCached(context, gpu::D3DRS_STENCILREF, 0);
    SetRenderStateCached(context, gpu::D3DRS_CULLMODE, cull);
    break;
  case 4:
    SetRenderStateCached(context, gpu::D3DRS_STENCILWRITEMASK, 255);
    SetRenderStateCached(context, gpu::D3DRS_STENCILFUNC, gpu::D3DCMP_ALWAYS);
    SetRenderStateCached(context, gpu::D3DRS_STENCILREF, 0);
    SetRenderStateCached(context, gpu::D3DRS_CULLMODE, gpu::D3DCULL_CCW);
    SetRenderStateCached(context, gpu::D3DRS_STENCILPASS, gpu::D3DSTENCILOP_DECR);
    break;
  case 5:
    SetRenderStateCached(context, gpu::D3DRS_STENCILWRITEMASK, 255);
    SetRenderStateCached(context, gpu::D3DRS_STENCILFUNC, gpu::D3DCMP_ALWAYS);
    SetRenderStateCached(context, gpu::D3DRS_STENCILREF, 0);
    // With two-sided support, one draw with culling off counts up on one winding and down on the
    // other. Without it, this mode only counts up with clockwise faces culled, and mode 4 is the
    // one that counts down on the opposite faces. Both operations wrap, so a pixel that goes down
    // first passes from 0 to 255 and returns to 0.
    if (twoSidedStencil_) {
      SetRenderStateCached(context, gpu::D3DRS_CCW_STENCILFUNC, gpu::D3DCMP_ALWAYS);
      SetRenderStateCached(context, gpu::D3DRS_CULLMODE, gpu::D3DCULL_NONE);
      SetRenderStateCached(context, gpu::D3DRS_TWOSIDEDSTENCILMODE, 1);
      SetRenderStateCached(context, gpu::D3DRS_STENCILPASS, gpu::D3DSTENCILOP_INCR);
      SetRenderStateCached(context, gpu::D3DRS_CCW_STENCILPASS, gpu::D3DSTENCILOP_DECR);
    } else {
      SetRenderStateCached(context, gpu::D3DRS_STENCILPASS, gpu::D3DSTENCILOP_INCR);
      SetRenderStateCached(context, gpu::D3DRS_CULLMODE, gpu::D3DCULL_CW);
    }
    break;
  case 6:
    SetRenderStateCached(context, gpu::D3DRS_STENCILPASS, gpu::D3DSTENCILOP_REPLACE);
    SetRenderStateCached(context, gpu::D3DRS_STENCILWRITEMASK, 255);
    SetRenderStateCached(context, gpu::D3DRS_STENCILFUNC, gpu::D3DCMP_ALWAYS);
    SetRenderStateCached(context, gpu::D3DRS_CULLMODE, gpu::D3DCULL_CCW);
    SetRenderStateCached(context, gpu::D3DRS_STENCILREF, 0);
    break;
  default: break;
  }
  // Mode 5 may have left two-sided stencil on, and the counterclockwise operations would then
  // still apply to half the faces. Without support the state is not touched.
  if ((mode == 1 || mode == 2 || mode == 3 || mode == 6) && twoSidedStencil_)
    SetRenderStateCached(context, gpu::D3DRS_TWOSIDEDSTENCILMODE, 0);
}

void EngineDD9::SetAlphaToCoverage(int context, bool on, bool useCache) {
  // The alpha test goes with the vendor state; a kind without one touches no state at all.
  if (alphaToCoverageKind_ == 2) {
    SetRenderStateCached(context, gpu::D3DRS_ALPHATESTENABLE, on ? 1u : 0u);
    // The render state serves only as a carrier: the driver takes the four-character code in it as
    // a switch. useCache governs this state alone, so passing false sends the code again even when
    // the shadow already holds it.
    SetRenderStateCached(context, gpu::D3DRS_POINTSIZE, on ? gpu::FOURCC_A2M1 : gpu::FOURCC_A2M0, useCache);
  } else if (alphaToCoverageKind_ == 1) {
    SetRenderStateCached(context, gpu::D3DRS_ALPHATESTENABLE, on ? 1u : 0u);
    SetRenderStateCached(context, gpu::D3DRS_ADAPTIVETESS_Y, on ? gpu::FOURCC_ATOC : 0u, useCache);
  } else {
    ReportMessage("%s", "Unsupported AToC mode");
  }
}

// Fades from black through red and yellow to white as the temperature goes from 0 to 60, one
// channel per third. At 30, t is 0.5 and s is 1.5, which gives red 1, green 0.5 and blue 0. Values
// outside the range stay black or white.
Color EngineDD9::ThermalBackgroundColor() const {
  float t = thermalBackgroundTemperature_ / 60.0f;
  t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  const float s = 3.0f * t;
  auto unit = [](float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; };
  return Color(std::min(s, 1.0f), unit(s - 1.0f), unit(s - 2.0f), 1.0f);
}

// ---- Default state

void EngineDD9::ResetMainContextState() {
  // The setters are called here with useCache false wherever they take the flag directly, because
  // the device may not hold what the shadows say. Relying on the shadows would skip states that
  // still have to be sent.
  DrawContext& c = Context(-1);
  c.variantMask = -1;
  // 1.
  c.fogStart = 0.0f;
  c.fogEnd = 1000.0f;
  c.fadeStart = 0.0f;
  c.fadeEnd = 100.0f;
  {
    const uint32_t bits = 0xBA238886u;
    // Copies the bit pattern, so the field gets exactly these bits without a rounding step from a
    // decimal literal.
    std::memcpy(&c.fogDistance, &bits, sizeof bits);
  }
  c.depthBias = 0;
  // 2.
  SetRenderStateCached(-1, gpu::D3DRS_ZFUNC, gpu::D3DCMP_LESSEQUAL, false);
  SetRenderStateCached(-1, gpu::D3DRS_ZWRITEENABLE, 1, false);
  SetRenderStateCached(-1, gpu::D3DRS_SHADEMODE, gpu::D3DSHADE_GOURAUD, false);
  SetRenderStateCached(-1, gpu::D3DRS_CULLMODE, gpu::D3DCULL_CCW, false);
  SetRenderStateCached(-1, gpu::D3DRS_CLIPPING, 0, false);
  SetRenderStateCached(-1, gpu::D3DRS_LIGHTING, 0, false);
  SetRenderStateCached(-1, gpu::D3DRS_DITHERENABLE, settings_.bitsPerPixel == 16 ? 1u : 0u, false);
  SetRenderStateCached(-1, gpu::D3DRS_ALPHATESTENABLE, 0, false);
  SetRenderStateCached(-1, gpu::D3DRS_ALPHAFUNC, gpu::D3DCMP_GREATEREQUAL, false);
  SetRenderStateCached(-1, gpu::D3DRS_ALPHAREF, 1, false);
  SetRenderStateCached(-1, gpu::D3DRS_ALPHABLENDENABLE, 0, false);
  SetRenderStateCached(-1, gpu::D3DRS_SRCBLEND, gpu::D3DBLEND_ONE, false);
  SetRenderStateCached(-1, gpu::D3DRS_DESTBLEND, gpu::D3DBLEND_INVSRCALPHA, false);
  SetRenderStateCached(-1, gpu::D3DRS_BLENDOP, gpu::D3DBLENDOP_ADD, false);
  // 3. The stored first scene colour, unscaled.
  {
    const Color& scene = GetSceneColorA();
    const float rgba[4] = {scene.r, scene.g, scene.b, scene.a};
    // Pixel constant 12 is the register SetSceneColorConstant also writes, so the next
    // ApplySceneColors replaces this value with the scaled or thermal colour.
    SetPixelShaderConstantsF(-1, 12, rgba, 1, false);
  }
  // 4.
  for (int s = 0; s < DrawContext::kSamplers; ++s) {
    SetSamplerStateCached(-1, s, gpu::D3DSAMP_MAGFILTER, gpu::D3DTEXF_LINEAR, false);
    SetSamplerStateCached(-1, s, gpu::D3DSAMP_MINFILTER, gpu::D3DTEXF_LINEAR, false);
    SetSamplerStateCached(-1, s, gpu::D3DSAMP_MIPFILTER, gpu::D3DTEXF_LINEAR, false);
    SetSamplerStateCached(-1, s, gpu::D3DSAMP_MAXANISOTROPY, 2, false);
    SetSamplerStateCached(-1, s, gpu::D3DSAMP_ADDRESSU, gpu::D3DTADDRESS_WRAP, false);
    SetSamplerStateCached(-1, s, gpu::D3DSAMP_ADDRESSV, gpu::D3DTADDRESS_WRAP, false);
    SetSamplerStateCached(-1, s, gpu::D3DSAMP_SRGBTEXTURE, 1, false);
  }
  // 5.
  SetRenderStateCached(-1, gpu::D3DRS_SRGBWRITEENABLE, 0, false);
  {
    const float white[4] = {1, 1, 1, 1};
    SetTextureColors(-1, white, white, false);
  }
  SetRenderStateCached(-1, gpu::D3DRS_COLORWRITEENABLE, 15, false);
  SetRenderStateCached(-1, gpu::D3DRS_STENCILENABLE, 1, false);
  SetRenderStateCached(-1, gpu::D3DRS_STENCILREF, 0, false);
  SetRenderStateCached(-1, gpu::D3DRS_STENCILMASK, 0, false);
  SetRenderStateCached(-1, gpu::D3DRS_STENCILWRITEMASK, 255, false);
  SetRenderStateCached(-1, gpu::D3DRS_STENCILFUNC, gpu::D3DCMP_ALWAYS, false);
  SetRenderStateCached(-1, gpu::D3DRS_STENCILPASS, gpu::D3DSTENCILOP_REPLACE, false);
  SetRenderStateCached(-1, gpu::D3DRS_CULLMODE, gpu::D3DCULL_CCW, false);
  // The states of mode 3 were just forced above to the same values. What this call adds is the
  // stored mode and side flag, and two-sided stencil switched off where it is supported.
  SetStencilMode(-1, 3, false);
  // 6.
  for (float(&uv)[4] : c.uvDecode) {
    uv[0] = uv[1] = 1.0f;
    uv[2] = uv[3] = 0.0f;
  }
  c.texGenDirty = 1;
  c.uvSource[0] = UVTex;
  c.texGenCount = 1;
  c.texGenSkipUV = 1;
  for (int stage = DrawContext::kStages - 1; stage >= 0; --stage) {
    // Setting null also drops the context's own references to the textures it had bound.
    SetTextureCached(-1, stage, nullptr, false);
  }
  // 7.
  c.texGenKey = TexGenKey();
  c.lastSectionFlags = 0;
  c.lastAlphaToCoverage = 0;
  c.lastRenderMode = 0;
  c.lastSectionValid = false;
  c.mainLight = MLSun;
  c.fogMode = FMFog;
  c.world.SetIdentity();
  c.worldInverse.SetIdentity();
  // No colour in the range 0 to 1 is near -1, so the next SetTextureColors sends both constants
  // even if asked to do so only on change. This has to follow the white colours set above, which
  // fill the same shadows.
  for (float& v : c.textureColorMax) v = -1.0f;
  for (float& v : c.textureColorRatio) v = -1.0f;
  c.lightAmbient = c.lightDiffuse = c.lightSecondary = Color(0, 0, 0, 1);
  c.lightDirection = c.sunDirection = VZero;
  c.ambient = c.diffuse = c.specular = c.forcedDiffuse = c.emissive = Color(0, 0, 0, 1);
  c.specularPower = 0.0f;
  // The object colour and light factor the context starts with (white and 1) reach the device
  // too: the mesh shaders of a single object read them, and a device starts with zeros.
  SetObjectColor(-1, Color(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, false);
  // 8.
  c.commandBuffer.Clear();
  // Segment ends are positions in the stream, so the two are emptied together; an old end would
  // make CloseSegment measure new words from the wrong place. Clearing last also discards whatever
  // the setters above recorded.
  c.segments.Resize(0);
}
