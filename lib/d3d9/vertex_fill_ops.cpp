/*
 * Turns the vertex and face data of a shape level, and the corners of sprites, into the bytes of
 * device buffers. Each fill operation sizes its data object in Prepare and then either fills a
 * buffer at once or publishes a pending handle, which its call operator completes later on the
 * background queue. The vertex conversion writes packed rows, with the copies for several
 * instances one after another. Face indices are counted and written by the same walk over the face
 * list, and VertexBufferD3D9::Init uses the same per-face count for its section ranges, so these
 * must change together.
 */
#include "d3d9/vertex_fill_ops.hpp"

#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/vertex_buffer.hpp"
#include "model/shape.hpp"

namespace gpu = platform::gpu;

namespace {

// Reads of per-vertex arrays that may be shorter than the vertex count: their default past
// the end.
template <class Array>
auto At(const Array& a, int i) -> std::remove_cvref_t<decltype(a[0])> {
  using T = std::remove_cvref_t<decltype(a[0])>;
  return i < a.Size() ? a[i] : T{};
}

uint32_t NormalAt(const VertexTableData& d, int i) { return PackVectorColor(At(d.normals, i)); }
uint32_t UVAt(const UVSet& set, int i) { return i < set.Size() ? set.GetPacked(i).Raw() : 0u; }

void CopyPos(float* out, const VertexTableData& d, int i) {
  const Vector3 p = At(d.positions, i);
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

// The components one vertex of a format carries.
struct FormatParts {
  bool uv2 = false;
  bool tangents = false;
  bool skin = false;
  bool custom = false;
};

// VDShadowVolumeSkinned falls to the default with no parts: ConvertVertices sends it to its own
// converter before asking here.
FormatParts PartsOf(VertexDecl kind) {
  FormatParts p;
  switch (kind) {
    case VDNormal: p.tangents = true; break;
    case VDUV2: p.uv2 = true; break;
    case VDNormalUV2: p.uv2 = p.tangents = true; break;
    case VDNormalCustom: p.tangents = p.custom = true; break;
    case VDSkinned: p.skin = true; break;
    case VDNormalSkinned: p.tangents = p.skin = true; break;
    case VDSkinnedUV2: p.uv2 = p.skin = true; break;
    case VDNormalSkinnedUV2: p.uv2 = p.tangents = p.skin = true; break;
    default: break;
  }
  return p;
}

// The plain row of a skinned kind (the format's table row).
VertexDecl RowOf(VertexDecl kind) {
  switch (kind) {
    case VDSkinned: return VDBasic;
    case VDNormalSkinned: return VDNormal;
    case VDSkinnedUV2: return VDUV2;
    case VDNormalSkinnedUV2: return VDNormalUV2;
    case VDShadowVolumeSkinned: return VDShadowVolume;
    default: return kind;
  }
}

bool IsSkinnedKind(VertexDecl kind) {
  return kind == VDSkinned || kind == VDNormalSkinned || kind == VDSkinnedUV2 || kind == VDNormalSkinnedUV2 ||
         kind == VDShadowVolumeSkinned;
}

// Each output vertex carries three records of position, weights and bones: its own and those of
// its two neighbours.
void ConvertShadowVolumeSkinned(const VertexTableData& d, int n, uint8_t* out) {
  const bool skin = d.boneWeights.Size() > 0;
  if (!skin) ReportMessage("%s", "Warning: Object is animated, but no skeleton is defined");
  bool reported = false;
  for (int i = 0; i < n; i++) {
    SVertexShadowVolumeSkinned9 v{};
    CopyPos(v.own.pos, d, i);
    // Without weights both neighbour records repeat the vertex itself, and the weights stay as v{}
    // left them.
    if (!skin) {
      v.a = v.own;
      v.b = v.own;
    } else {
      UnpackSkinWeights(v.own.weights, v.own.indices, At(d.boneWeights, i));
      const VertexTableData::Neighbours nb = At(d.neighbours, i);
      SVertexShadowVolumeSkinned9::Triple* triples[2] = {&v.a, &v.b};
      const int indices[2] = {nb.a, nb.b};
      const VertexBoneWeights* weights[2] = {&nb.weightsA, &nb.weightsB};
      for (int k = 0; k < 2; k++) {
        if (indices[k] < 0 || indices[k] >= n) {
          if (!reported) LogMessage("%s", "Error: Neighbour index out of bounds");
          reported = true;
          // The vertex's own position: a degenerate edge rather than undefined bytes.
          CopyPos(triples[k]->pos, d, i);
        } else {
          CopyPos(triples[k]->pos, d, indices[k]);
        }
        UnpackSkinWeights(triples[k]->weights, triples[k]->indices, *weights[k]);
      }
    }
    std::memcpy(out + static_cast<size_t>(i) * sizeof(v), &v, sizeof(v));
  }
}

// The two steps every fill operation shares. Prepare: the record is marked pending for the
// background queue, or filled now (a failed fill drops it). Run, on the queue: fill and complete
// the record (a null buffer completes it as failed).
template <class Data, class FillFn>
void PrepareFilled(Ref<Data>& data, Ref<Data>& result, bool background, FillFn fill) {
  // The caller gets the data object before it has a buffer; readers wait on its handle until
  // CompleteFilled runs.
  if (background) {
    data->SetPending();
    result = data;
    return;
  }
  auto* buffer = fill();
  // Dropping both references leaves the caller a null result, and the object's destructor takes
  // its size off the engine's totals.
  if (!buffer) {
    data.Free();
    result.Free();
    return;
  }
  data->SetBuffer(buffer);
  // The handle made by SetBuffer took its own reference, so the one from creation is given up
  // here.
  buffer->Release();
  result = data;
}

template <class Data, class FillFn>
void CompleteFilled(Data& data, FillFn fill) {
  auto* buffer = fill();
  // Complete is called for a null buffer too: without it, readers in Get would wait for ever.
  data.Complete(buffer);
  if (buffer) buffer->Release();
}

}  // namespace

void UnpackSkinWeights(uint32_t& weights, uint32_t& indices, const VertexBoneWeights& record) {
  weights = 0;
  indices = 0;
  const int pairs = record.count < 0 ? 0 : (record.count > 4 ? 4 : record.count);
  for (int k = 0; k < pairs; k++) {
    // Pair k goes into byte k. Weights 200 and 55 on bones 5 and 9 give weights 0x000037C8 and
    // indices 0x00000905. Each value has to fit in eight bits or it would run into the next pair.
    weights |= static_cast<uint32_t>(record.entries[k].weight) << (8 * k);
    indices |= static_cast<uint32_t>(record.entries[k].bone) << (8 * k);
  }
}

void FillSpriteCorners(uint32_t* destination, int instances) {
  for (int i = 0; i < instances; i++) {
    for (int c = 0; c < 4; c++) *destination++ = SpriteCornerCode(i, c);
  }
}

void FillQuadIndices(uint16_t* destination, int quads) {
  for (int q = 0; q < quads; q++) {
    const uint16_t b = static_cast<uint16_t>(4 * q);
    // Two triangles share the edge between corners 1 and 2 and wind the same way; quad 1 gives 4,
    // 5, 6, 6, 5, 7. Corner numbers fit 16 bits up to 16384 quads, whose last corner is 65535.
    const uint16_t tri[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                             static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 3)};
    std::memcpy(destination + 6 * q, tri, sizeof(tri));
  }
}

// A face is a 16-bit vertex count followed by that many 16-bit vertex numbers, and it yields a fan
// of count - 2 triangles. A quad at offset 10 returns 6 and sets `next` to 20. A return of 0 with
// a valid `next` means skip this face; `next` at -1 means the list cannot be followed further.
int FaceIndexCount(const FaceData& faces, int offset, int vertexCount, int& next) {
  const int bytes = faces.Bytes();
  next = -1;
  if (offset < 0 || offset + 2 > bytes) return 0;
  const int c = faces.VertexCount(offset);
  if (offset + 2 + 2 * c > bytes) return 0;
  // Set before the vertex checks, so a face refused below is stepped over and the walk goes on
  // behind it.
  next = offset + 2 + 2 * c;
  for (int k = 0; k < c; k++) {
    if (faces.Vertex(offset, k) >= vertexCount) return 0;
  }
  if (c < 3) return 0;
  // Only triangles are tested for repeated vertices; a larger polygon keeps its full fan.
  if (c == 3) {
    const int a = faces.Vertex(offset, 0), b = faces.Vertex(offset, 1), d = faces.Vertex(offset, 2);
    if (a == b || b == d || a == d) return 0;
  }
  return 3 * (c - 2);
}

void SectionEndOffsets(const Shape& level, AutoArray<int>& out) {
  out.Clear();
  int last = 0;
  for (const ShapeSection& s : level.Sections()) {
    // A section starting before the last kept end is left out, so faces that sections share are
    // indexed once. Sections 0..40, 0..40 and 40..96 give the ends 40 and 96.
    if (s.beg < last) continue;
    out.Add(s.end);
    last = s.end;
  }
}

namespace {

// Walks [from, to) of the list; calls emit(offset, indexCount) for every face.
template <class Emit>
void WalkFaces(const FaceData& faces, int from, int to, int vertexCount, Emit&& emit) {
  for (int offset = from; offset < to;) {
    int next = -1;
    const int count = FaceIndexCount(faces, offset, vertexCount, next);
    if (count > 0) emit(offset, count);
    if (next < 0) break;
    offset = next;
  }
}

}  // namespace

int CountIndices(const FaceData& faces, const AutoArray<int>& ends, int instances, int vertexCount) {
  int64_t total = 0;
  int from = 0;
  for (int e : ends) {
    WalkFaces(faces, from, e, vertexCount, [&](int, int count) { total += count; });
    from = e;
  }
  total *= instances;
  // A quad and a triangle in 4 instances make (6 + 3) x 4 = 36. A total stopped at the int maximum
  // is later refused by IndexStaticData9::CreateBuffer, whose limit is about half of it.
  return total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(total);
}

bool FillIndices(const FaceData& faces, const AutoArray<int>& ends, int instances, int vertexCount,
                 uint16_t* destination, int capacity) {
  int written = 0;
  bool ok = true;
  int from = 0;
  for (int e : ends) {
    // All instance copies of one piece are written before the next piece, the order Init assumes
    // when it places the section ranges.
    for (int k = 0; k < instances && ok; k++) {
      // With 100 vertices per copy, vertex 5 of copy 2 becomes 205. For several instances Init
      // holds instances x vertices to 32000 at most, so the sum fits 16 bits.
      const int base = k * vertexCount;
      WalkFaces(faces, from, e, vertexCount, [&](int offset, int count) {
        // Tested before a face is written, so nothing lands past `capacity`; once `ok` is false
        // the walk goes on, but later faces return at once.
        if (!ok || written + count > capacity) {
          ok = false;
          return;
        }
        const int c = faces.VertexCount(offset);
        const int first = faces.Vertex(offset, 0);
        // Vertices 4, 5, 6, 7 give the triangles 4, 5, 6 and 4, 6, 7.
        for (int m = 2; m < c; m++) {
          destination[written++] = static_cast<uint16_t>(base + first);
          destination[written++] = static_cast<uint16_t>(base + faces.Vertex(offset, m - 1));
          destination[written++] = static_cast<uint16_t>(base + faces.Vertex(offset, m));
        }
      });
    }
    from = e;
  }
  return ok;
}

bool ConvertVertices(const VertexTableData& d, int n, VertexDecl kind, DeclVariant variant, int instances,
                     uint8_t* out) {
  const VertexDecl row = RowOf(kind);
  // A skinned kind overrides the variant passed in, and so is written once whatever `instances`
  // says.
  if (IsSkinnedKind(kind)) variant = DVSkinned;
  const int stride = VertexFormatSize(row, variant);
  if (stride == 0 || n < 0) return false;
  if (variant != DVInstanced) instances = 1;
  if (kind == VDShadowVolumeSkinned) {
    ConvertShadowVolumeSkinned(d, n, out);
    return true;
  }

  const FormatParts parts = PartsOf(kind);
  const bool instanced = variant == DVInstanced;
  // Two vectors per vertex are needed, at 2 x i and 2 x i + 1. A shorter array is not used at all,
  // so one buffer never mixes real and substitute vectors.
  const bool tangents = parts.tangents && d.tangents.Size() >= 2 * n && n > 0;
  if (parts.tangents && !tangents) {
    // The fallback S = T = normal, for the instanced formats as well: their buffer is never
    // left undefined.
    if (instanced) LogMessage("%s", "Error: ST shouldn't be calculated anymore");
    else LogMessage("Generating ST on the fly is very slow - %s", "ReportStack not available");
  }
  const bool uv2Full = d.uv[1].Size() >= n && n > 0;
  // UV2 (plain and instanced), the instanced NormalUV2 and NormalSkinnedUV2 take the first set
  // when the second does not cover every vertex; NormalUV2 and SkinnedUV2 read the second set's
  // own words (0 past its end).
  const bool secondFromFirst =
      parts.uv2 && !uv2Full && (kind == VDUV2 || kind == VDNormalSkinnedUV2 || (kind == VDNormalUV2 && instanced));
  if (secondFromFirst) LogMessage("2nd UV set needed, but not defined in %s", "ReportStack not available");
  const bool skin = parts.skin && d.boneWeights.Size() > 0;
  if (parts.skin && !skin) ReportMessage("%s", "Warning: Object is animated, but no skeleton is defined");

  uint8_t* p = out;
  for (int k = 0; k < instances; k++) {
    const uint32_t index = InstanceIndexColor(k);
    for (int i = 0; i < n; i++) {
      // The longest row is an instanced VDNormalCustom: 3 position, 1 normal, 1 UV, 2 tangent, 3
      // custom and 1 instance word, 11 in all.
      uint32_t words[12];
      int w = 0;
      float pos[3];
      CopyPos(pos, d, i);
      std::memcpy(words, pos, sizeof(pos));
      w = 3;
      const uint32_t normal = NormalAt(d, i);
      words[w++] = normal;
      // These rows end after the normal, or after the instance word: 16 or 20 bytes.
      if (row == VDShadowVolume) {
        if (instanced) words[w++] = index;
        std::memcpy(p, words, static_cast<size_t>(w) * 4);
        p += w * 4;
        continue;
      }
      words[w++] = UVAt(d.uv[0], i);
      if (parts.uv2) words[w++] = UVAt(secondFromFirst ? d.uv[0] : d.uv[1], i);
      if (parts.tangents) {
        words[w++] = tangents ? PackVectorColor(d.tangents[2 * i]) : normal;
        words[w++] = tangents ? PackVectorColor(d.tangents[2 * i + 1]) : normal;
      }
      if (parts.custom) {
        const Vector3 c = At(d.customVectors, i);
        std::memcpy(&words[w], &c.x, 4);
        std::memcpy(&words[w + 1], &c.y, 4);
        std::memcpy(&words[w + 2], &c.z, 4);
        w += 3;
      }
      if (parts.skin) {
        // Both words are written even without weights, so that the row keeps its length.
        uint32_t weights = 0, bones = 0;
        if (skin) UnpackSkinWeights(weights, bones, At(d.boneWeights, i));
        words[w++] = weights;
        words[w++] = bones;
      }
      if (instanced) words[w++] = index;
      std::memcpy(p, words, static_cast<size_t>(w) * 4);
      p += w * 4;
    }
  }
  // Compares the bytes written with the format's size; a plain VDBasic vertex is 5 words, so 100
  // vertices make 2000 bytes and need a stride of 20.
  return p - out == static_cast<ptrdiff_t>(stride) * n * instances;
}

// ---- AddShapeOp

AddShapeOp::AddShapeOp(EngineDD9& engine, const Shape& level, VertexBufferD3D9* buffer, VertexDecl kind,
                       bool staticPlacement, bool dynamic, int instances)
    : engine_(engine),
      vertices_(const_cast<VertexTableData*>(level.GetData())),
      n_(level.NVertices()),
      buffer_(buffer),
      kind_(kind),
      variant_(instances > 1 ? DVInstanced : (IsSkinnedKind(kind) ? DVSkinned : DVPlain)),
      staticPlacement_(staticPlacement),
      dynamic_(dynamic),
      instances_(instances > 1 ? instances : 1) {
  if (!buffer) return;
  const VertexTableData* d = level.GetData();
  auto setRange = [&](int set, float maxU, float maxV, float minU, float minV) {
    buffer->maxUV[set][0] = maxU;
    buffer->maxUV[set][1] = maxV;
    buffer->minUV[set][0] = minU;
    buffer->minUV[set][1] = minV;
  };
  // This format has no UV words, so both sets get the plain 0 to 1 range.
  if (RowOf(kind) == VDShadowVolume) {
    setRange(0, 1, 1, 0, 0);
    setRange(1, 1, 1, 0, 0);
    return;
  }
  if (!d) return;
  const UVSet& first = d->uv[0];
  setRange(0, first.MaxU(), first.MaxV(), first.MinU(), first.MinV());
  if (PartsOf(kind).uv2) {
    const UVSet& second = d->uv[1];
    if (n_ > 0 && second.Size() >= n_) setRange(1, second.MaxU(), second.MaxV(), second.MinU(), second.MinV());
    else setRange(1, 1, 1, 0, 0);
  } else {
    setRange(1, first.MaxU(), first.MaxV(), first.MinU(), first.MinV());
  }
}

AddShapeOp::~AddShapeOp() = default;

gpu::VertexBuffer* AddShapeOp::Fill() {
  gpu::VertexBuffer* vb = data_->CreateBuffer();
  if (!vb) return nullptr;
  // A dynamic buffer is drawn from the engine's processor copy, so with one instance its device
  // buffer is handed back unfilled.
  if (dynamic_ && instances_ == 1) return vb;
  // Cannot overflow: CreateBuffer has refused products above 0x7FFFFFFF.
  const int bytes = data_->Count() * data_->Stride();
  void* memory = LockVertexBuffer(engine_, vb, bytes);
  if (!memory) {
    vb->Release();
    return nullptr;
  }
  // With no vertex table the count passed is 0, so kEmpty only gives the reference an object to
  // bind to.
  static const VertexTableData kEmpty;
  ConvertVertices(vertices_ ? *vertices_ : kEmpty, vertices_ ? n_ : 0, kind_, variant_, instances_,
                  static_cast<uint8_t*>(memory));
  vb->Unlock();
  return vb;
}

void AddShapeOp::Prepare(Ref<VertexStaticData9>& result, bool background) {
  const int stride = VertexFormatSize(RowOf(kind_), variant_);
  data_ = new VertexStaticData9(engine_, n_ * instances_, stride, staticPlacement_);
  PrepareFilled(data_, result, background, [&] { return stride > 0 ? Fill() : nullptr; });
}

// Needs an earlier Prepare with `background` set, which made data_ and its pending handle.
void AddShapeOp::operator()() {
  CompleteFilled(*data_, [&] { return Fill(); });
}

// ---- Sprites

AddShapeSpriteInstancedOp::AddShapeSpriteInstancedOp(EngineDD9& engine, bool staticPlacement, int instances)
    : engine_(engine), staticPlacement_(staticPlacement), instances_(instances) {}

gpu::VertexBuffer* AddShapeSpriteInstancedOp::Fill() {
  gpu::VertexBuffer* vb = data_->CreateBuffer();
  if (!vb) return nullptr;
  void* memory = LockVertexBuffer(engine_, vb, data_->Count() * data_->Stride());
  if (!memory) {
    vb->Release();
    return nullptr;
  }
  FillSpriteCorners(static_cast<uint32_t*>(memory), instances_);
  vb->Unlock();
  return vb;
}

void AddShapeSpriteInstancedOp::Prepare(Ref<VertexStaticData9>& result, bool background) {
  // Each sprite is four 4-byte corner codes: 100 instances make 400 vertices and 1600 bytes.
  data_ = new VertexStaticData9(engine_, instances_ * 4, 4, staticPlacement_);
  PrepareFilled(data_, result, background, [&] { return Fill(); });
}

void AddShapeSpriteInstancedOp::operator()() {
  CompleteFilled(*data_, [&] { return Fill(); });
}

// ---- Points

AddShapePointOp::AddShapePointOp(EngineDD9& engine, const Shape& level, bool staticPlacement)
    : engine_(engine),
      vertices_(const_cast<VertexTableData*>(level.GetData())),
      n_(level.NVertices()),
      staticPlacement_(staticPlacement) {}

AddShapePointOp::~AddShapePointOp() = default;

gpu::VertexBuffer* AddShapePointOp::Fill() {
  gpu::VertexBuffer* vb = data_->CreateBuffer();
  if (!vb) return nullptr;
  void* memory = LockVertexBuffer(engine_, vb, data_->Count() * data_->Stride());
  if (!memory) {
    vb->Release();
    return nullptr;
  }
  auto* out = static_cast<SVertexPoint9*>(memory);
  // Each code holds two 16-bit halves of 0 or 1, ordered to match the triangles FillQuadIndices
  // builds.
  static constexpr uint32_t kCorners[4] = {0x00000000u, 0x00010000u, 0x00000001u, 0x00010001u};
  for (int i = 0; i < n_; i++) {
    // Takes bits 20 to 27 of the clip flags: 0x08000000 gives 128, passed to PackColor as about
    // 0.502.
    const uint32_t user = vertices_ ? (At(vertices_->clipFlags, i) >> 20) & 0xFF : 0;
    const uint32_t color = PackColor(static_cast<float>(user) / 255.0f, 0, 0, 0);
    for (int c = 0; c < 4; c++) {
      SVertexPoint9& v = out[4 * i + c];
      if (vertices_) CopyPos(v.pos, *vertices_, i);
      else v.pos[0] = v.pos[1] = v.pos[2] = 0.0f;
      v.uv = kCorners[c];
      v.color = color;
    }
  }
  vb->Unlock();
  return vb;
}

void AddShapePointOp::Prepare(Ref<VertexStaticData9>& result, bool background) {
  data_ = new VertexStaticData9(engine_, n_ * 4, sizeof(SVertexPoint9), staticPlacement_);
  PrepareFilled(data_, result, background, [&] { return Fill(); });
}

void AddShapePointOp::operator()() {
  CompleteFilled(*data_, [&] { return Fill(); });
}

// ---- Indices

AddShapeIndicesOp::AddShapeIndicesOp(EngineDD9& engine, Kind kind, const Shape& level, bool dynamic, int instances,
                                     int vertexCount)
    : engine_(engine),
      kind_(kind),
      faces_(level.GetFaces()),
      dynamic_(dynamic),
      instances_(instances > 0 ? instances : 1),
      vertexCount_(vertexCount) {
  // The count is settled here, before the buffer exists, and later serves both as its size and as
  // the capacity FillIndices may write.
  switch (kind_) {
    case Sprites: count_ = instances_ * 6; break;
    case Points: count_ = vertexCount_ * 6; break;
    case Faces:
      SectionEndOffsets(level, ends_);
      count_ = faces_ ? CountIndices(*faces_, ends_, instances_, vertexCount_) : 0;
      break;
  }
}

AddShapeIndicesOp::~AddShapeIndicesOp() = default;

bool AddShapeIndicesOp::Fill(gpu::IndexBuffer* buffer) {
  // LockIndexBuffer returns null for zero bytes, which would count as a failure.
  if (count_ == 0) return true;
  void* memory = LockIndexBuffer(engine_, buffer, 2 * count_);
  if (!memory) return false;
  auto* out = static_cast<uint16_t*>(memory);
  bool ok = true;
  switch (kind_) {
    case Sprites: FillQuadIndices(out, instances_); break;
    case Points: FillQuadIndices(out, vertexCount_); break;
    case Faces: ok = faces_ && FillIndices(*faces_, ends_, instances_, vertexCount_, out, count_); break;
  }
  // Reached after a failed face fill too, so the buffer is not left locked.
  buffer->Unlock();
  return ok;
}

void AddShapeIndicesOp::Prepare(Ref<IndexStaticData9>& result, bool background) {
  data_ = new IndexStaticData9(engine_, count_);
  PrepareFilled(data_, result, background, [&] { return FilledBuffer(); });
}

void AddShapeIndicesOp::operator()() {
  CompleteFilled(*data_, [&] { return FilledBuffer(); });
}

gpu::IndexBuffer* AddShapeIndicesOp::FilledBuffer() {
  gpu::IndexBuffer* ib = data_->CreateBuffer();
  // A buffer whose fill failed is released rather than returned, so callers see one kind of
  // failure, null.
  if (ib && !Fill(ib)) {
    ib->Release();
    return nullptr;
  }
  return ib;
}
