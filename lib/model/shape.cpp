/*
 * Implements one level of a model: its vertex table, its faces and sections, and the names,
 * properties and caches around them. Vertices live in parallel arrays inside a shared data object
 * that is created on first use. An optional array counts as present only while it has an entry for
 * every vertex, so code that adds vertices must grow the arrays together. Bounds, clip hints,
 * planes and face area are derived values, which the Recalculate methods refresh after edits.
 * Geometry can be dropped and held by locks, while the vertex count and bounds remain.
 */
#include "model/shape.hpp"

#include <cfloat>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/editable/vertex_merge_index.hpp"
#include "model/property_index.hpp"
#include "model/shape_bank.hpp"
#include "model/special_levels.hpp"
#include "render_base/engine.hpp"

namespace {

// The vertex-data classes 0 to 12 by their requirement words.
constexpr int kVertexDataClassWords[] = {4, 261, 7, 39, 15, 47, 1063, 23, 55, 31, 63, 64, 128};
// Used when the sections need nothing, and when no class covers their needs.
constexpr int kDefaultVertexDataClass = 2;

// Counts the capacity, not the elements in use, so spare room shows up in the totals until
// ReserveExact removes it.
template <class T>
double ArrayBytes(const AutoArray<T>& a) {
  return static_cast<double>(a.MaxSize()) * static_cast<double>(sizeof(T));
}

PackedNormal LerpNormal(PackedNormal a, PackedNormal b, float t) {
  Vector3 n = a.Get() * (1.0f - t) + b.Get() * t;
  // A blend of two unit vectors is shorter than one: halfway between perpendicular normals the
  // length is about 0.71.
  n.Normalize();
  return PackedNormal(n);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// VertexTableData, VertexTable

double VertexTableData::GetMemoryUsed() const {
  double bytes = sizeof(*this);
  bytes += ArrayBytes(positions);
  bytes += static_cast<double>(normals.Capacity()) * sizeof(PackedNormal);
  bytes += static_cast<double>(clipFlags.Capacity()) * sizeof(uint32_t);
  bytes += ArrayBytes(tangents) + ArrayBytes(vertexBytes) + ArrayBytes(vertexInts);
  bytes += static_cast<double>(uv[0].Capacity()) * 8.0;
  bytes += ArrayBytes(boneWeights) + ArrayBytes(neighbours) + ArrayBytes(customVectors);
  return bytes;
}

VertexTableData& VertexTable::Data() {
  if (data_.IsNull()) data_ = new VertexTableData;
  return *data_;
}

int VertexTable::NUVSets() const {
  // The test for vertices is needed because in an empty level both sizes are 0 and would match.
  return data_ && nVertices_ > 0 && data_->uv[1].Size() == nVertices_ ? 2 : 1;
}

// The first hint collects bits that at least one vertex has, the second the bits that all have.
// Flags 3 and 1 give 3 and 1 before the mask.
void VertexTable::RecalculateHints() {
  uint32_t orHint = 0;
  uint32_t andHint = ~0u;
  for (int i = 0; i < nVertices_; i++) {
    orHint |= data_->clipFlags[i];
    andHint &= data_->clipFlags[i];
  }
  // With no vertices the loop leaves all bits set, which would claim flags that no vertex has.
  if (nVertices_ == 0) andHint = 0;
  orHint_ = orHint & kClipHintMask;
  andHint_ = andHint & kClipHintMask;
}

void VertexTable::AndClipFlags(uint32_t mask) {
  // Masking the hints gives the same result as scanning the masked vertices, so no recalculation
  // is needed. This relies on the hints being current on entry.
  const uint32_t orHint = orHint_ & mask, andHint = andHint_ & mask;
  if (orHint == orHint_ && andHint == andHint_) return;
  orHint_ = orHint;
  andHint_ = andHint;
  if (data_.IsNull()) return;
  for (int i = 0; i < data_->clipFlags.Size(); i++) data_->clipFlags.Set(i, data_->clipFlags[i] & mask);
}

void VertexTable::OrClipFlags(uint32_t mask) {
  const uint32_t orHint = orHint_ | mask, andHint = andHint_ | mask;
  // Both hints have to be compared. With hints 3 and 1 and a mask of 2 the first stays 3, but the
  // second becomes 3, because some vertex still lacks the bit.
  if (orHint == orHint_ && andHint == andHint_) return;
  orHint_ = orHint;
  andHint_ = andHint;
  if (data_.IsNull()) return;
  for (int i = 0; i < data_->clipFlags.Size(); i++) data_->clipFlags.Set(i, data_->clipFlags[i] | mask);
}

void VertexTable::RecalculateBounds() {
  if (nVertices_ == 0 || data_.IsNull()) {
    min_ = max_ = bCenter_ = Vector3();
    bRadius_ = 0.0f;
    return;
  }
  min_ = max_ = data_->positions[0];
  for (int i = 1; i < nVertices_; i++) Vector3::SetMinMax(min_, max_, data_->positions[i]);
  // The sphere is centred on the box, not fitted to be the smallest. The radius needs a second
  // pass, since the centre is known only after all vertices were seen. Points at x = 0 and x = 2
  // give centre 1 and radius 1.
  bCenter_ = (min_ + max_) * 0.5f;
  float r2 = 0.0f;
  for (int i = 0; i < nVertices_; i++) {
    const float d2 = (data_->positions[i] - bCenter_).SquareSize();
    if (d2 > r2) r2 = d2;
  }
  bRadius_ = std::sqrt(r2);
}

double VertexTable::GetMemoryUsed() const {
  return sizeof(VertexTable) + (data_ ? data_->GetMemoryUsed() : 0.0);
}

// ---------------------------------------------------------------------------------------------
// Shape: construction

Shape::Shape(const Shape& src, const CopyOptions& options) : VertexTable(), LinkBidirWithFrameStore() {
  // The vertex data, faces and proxies become new objects, so edits to the copy do not reach the
  // source. The vertex buffer, merge index, load source and geometry locks are not taken over. A
  // source whose geometry was dropped gives a copy with a vertex count but no data.
  nVertices_ = src.nVertices_;
  oneBone_ = src.oneBone_;
  orHint_ = src.orHint_;
  andHint_ = src.andHint_;
  min_ = src.min_;
  max_ = src.max_;
  bCenter_ = src.bCenter_;
  bRadius_ = src.bRadius_;
  if (src.data_) {
    data_ = new VertexTableData(*src.data_);
    // Emptied arrays read as absent, because users compare their size with the vertex count.
    if (!options.tangentsAndSecondUV) {
      data_->tangents.Clear();
      data_->uv[1].Clear();
    }
    if (!options.boneData) {
      data_->boneWeights.Clear();
      data_->neighbours.Clear();
    }
  }
  subSkeletonToSkeleton_ = src.subSkeletonToSkeleton_;
  skeletonToSubSkeleton_ = src.skeletonToSubSkeleton_;
  boneChildCounts_ = src.boneChildCounts_;
  boneWalk_ = src.boneWalk_;
  if (src.faces_) faces_ = new FaceData(*src.faces_);
  sections_ = src.sections_;
  faceArea_ = src.faceArea_;
  vertexDataClass_ = src.vertexDataClass_;
  renderFlags_ = src.renderFlags_;
  vertexDataClassValid_ = src.vertexDataClassValid_;
  canDrawAll_ = src.canDrawAll_;
  canBeInstanced_ = src.canBeInstanced_;
  faceProperties_ = src.faceProperties_;
  planes_ = src.planes_;
  planesValid_ = src.planesValid_;
  textures_ = src.textures_;
  pointToVertex_ = src.pointToVertex_;
  vertexToPoint_ = src.vertexToPoint_;
  if (options.selections) namedSel_ = src.namedSel_;
  properties_ = src.properties_;
  if (options.keyframes) keyframes_ = src.keyframes_;
  color_ = src.color_;
  colorTop_ = src.colorTop_;
  special_ = src.special_;
  // Each proxy is copied, since Mirror changes the transforms in place and would otherwise turn
  // those of the source as well.
  for (int i = 0; i < src.proxies_.Size(); i++) proxies_.Add(new ProxyObject(*src.proxies_[i]));
}

Shape::~Shape() {
  // Done in the destructor body, while the members of the level still exist.
  if (IsInFrameStore()) ShapeBank::Global().ForgetLevel(this);
}

// ---------------------------------------------------------------------------------------------
// Vertices

int Shape::AppendVertexSlot() {
  // Adds one blank vertex to every array in use and returns its index. The callers fill in the
  // values; bounds and hints are not updated.
  VertexTableData& d = Data();
  d.normals.Expand();
  d.clipFlags.Expand();
  const int n = nVertices_;
  // Presence is judged against the old count, and only when vertices exist: at zero each empty
  // optional array would match and be started by accident. Three vertices with six tangents grow
  // to eight tangents.
  const bool second = n > 0 && d.uv[1].Size() == n;
  const bool tangents = n > 0 && d.tangents.Size() == 2 * n;
  d.positions.Add(Vector3());
  d.normals.Add(PackedNormal());
  d.clipFlags.Add(0);
  d.uv[0].AddPacked(PackedUV());
  if (second) d.uv[1].AddPacked(PackedUV());
  if (tangents) {
    d.tangents.Add(PackedNormal());
    d.tangents.Add(PackedNormal());
  }
  // 255 is also what VertexByte reports for a level without bytes.
  if (n > 0 && d.vertexBytes.Size() == n) d.vertexBytes.Add(255);
  if (n > 0 && d.vertexInts.Size() == n) d.vertexInts.Add(0);
  if (n > 0 && d.boneWeights.Size() == n) d.boneWeights.Add(VertexBoneWeights());
  if (n > 0 && d.neighbours.Size() == n) d.neighbours.Add(VertexTableData::Neighbours());
  nVertices_++;
  return n;
}

int Shape::AddVertex(const Vector3& pos, const Vector3& normal, uint32_t clip, float u, float v, const float* uv1) {
  // Noted before the slot is added, because the count is no longer zero afterwards. A second UV
  // set can start only with the first vertex; on a later one uv1 is ignored if the level has no
  // such set.
  const bool firstWithSecond = nVertices_ == 0 && uv1 != nullptr;
  const int i = AppendVertexSlot();
  VertexTableData& d = *data_;
  d.positions[i] = pos;
  d.normals.Set(i, PackedNormal(normal));
  d.clipFlags.Set(i, clip);
  // Packed for the range in force, so the range has to be set beforehand: a u of 2 in the range 0
  // to 1 would be stored as 1.
  d.uv[0].Set(i, u, v);
  if (firstWithSecond) d.uv[1].AddPacked(PackedUV());
  if (uv1 && d.uv[1].Size() == nVertices_) d.uv[1].Set(i, uv1[0], uv1[1]);
  return i;
}

int Shape::AddVertexMerged(const Vector3& pos, const Vector3& normal, uint32_t clip, float u, float v,
                           AutoArray<int16_t>* vertexToPoint, int point, float posTolerance, float normalTolerance,
                           const float* uv1) {
  // The first vertex of a point gets the index of the point itself, if that slot is still free.
  // With two vertices present, point 5 adds vertices 2 to 5 and fills the last; 2 to 4 stay marked
  // -1 until their own points arrive. The map must already cover the existing vertices.
  if (vertexToPoint && point >= 0) {
    if (point >= nVertices_ || (*vertexToPoint)[point] == -1) {
      while (nVertices_ <= point) {
        // Fillers sit at the range minimum, which packs without clamping. The data is tested
        // because it does not exist before the first vertex.
        AddVertex(Vector3(), Vector3(), 0, data_ ? data_->uv[0].MinU() : 0.0f, data_ ? data_->uv[0].MinV() : 0.0f, uv1);
      }
      while (vertexToPoint->Size() < nVertices_) vertexToPoint->Add(-1);
      VertexTableData& d = *data_;
      d.positions[point] = pos;
      d.normals.Set(point, PackedNormal(normal));
      d.clipFlags.Set(point, clip);
      d.uv[0].Set(point, u, v);
      if (uv1 && d.uv[1].Size() == nVertices_) d.uv[1].Set(point, uv1[0], uv1[1]);
      (*vertexToPoint)[point] = static_cast<int16_t>(point);
      // The vertex may have been a filler at the origin, so the index has to learn its new
      // position.
      if (mergeIndex_) mergeIndex_->Moved(*this, point);
      return point;
    }
  }
  // A tolerance of zero or less turns merging off, and a vertex is always appended.
  if (posTolerance > 0 && normalTolerance > 0 && data_) {
    const VertexTableData& d = *data_;
    // Pairs are compared in packed form, so coordinates that round to the same step of the range
    // count as equal.
    const PackedUV packed = d.uv[0].Pack(u, v);
    const PackedUV packed1 = uv1 ? d.uv[1].Pack(uv1[0], uv1[1]) : PackedUV();
    const float pos2 = posTolerance * posTolerance;
    const auto matches = [&](int i) {
      // Vertices recorded for different points are never merged, however close they lie.
      if (vertexToPoint && i < vertexToPoint->Size() && (*vertexToPoint)[i] != point) return false;
      if (d.clipFlags[i] != clip) return false;
      if ((d.positions[i] - pos).SquareSize() > pos2) return false;
      // The stored normal has been through packing and the given one has not, so the tolerance
      // must leave room for that rounding.
      if ((d.normals[i].Get() - normal).Size() > normalTolerance) return false;
      if (d.uv[0].GetPacked(i) != packed) return false;
      if (uv1 && d.uv[1].Size() == nVertices_ && d.uv[1].GetPacked(i) != packed1) return false;
      return true;
    };
    if (mergeIndex_) {
      const int found = mergeIndex_->FindFirst(*this, pos, vertexToPoint, point, posTolerance, matches);
      if (found >= 0) return found;
    } else {
      // The lowest matching index wins.
      for (int i = 0; i < nVertices_; i++) {
        if (matches(i)) return i;
      }
    }
  }
  const int i = AddVertex(pos, normal, clip, u, v, uv1);
  if (vertexToPoint) {
    while (vertexToPoint->Size() < nVertices_) vertexToPoint->Add(-1);
    (*vertexToPoint)[i] = static_cast<int16_t>(point);
  }
  return i;
}

int Shape::SplitEdge(int from, int to, float t) {
  // All values are worked out before the slot is added, since the tests for optional arrays
  // compare with the vertex count, which the append changes. A t of 0 gives the first end and 1
  // the second.
  VertexTableData& d = Data();
  const float s = 1.0f - t;
  const Vector3 pos = d.positions[from] * s + d.positions[to] * t;
  const PackedNormal normal = LerpNormal(d.normals[from], d.normals[to], t);
  // Keeps the hint bits that both ends share, then sets the low six bits in any case.
  const uint32_t clip = (d.clipFlags[from] & d.clipFlags[to] & kClipHintMask) | 0x3F;
  const float u = d.uv[0].GetU(from) * s + d.uv[0].GetU(to) * t;
  const float v = d.uv[0].GetV(from) * s + d.uv[0].GetV(to) * t;
  const bool second = d.uv[1].Size() == nVertices_;
  const float u1 = second ? d.uv[1].GetU(from) * s + d.uv[1].GetU(to) * t : 0.0f;
  const float v1 = second ? d.uv[1].GetV(from) * s + d.uv[1].GetV(to) * t : 0.0f;
  const bool tangents = HasTangents();
  PackedNormal t0, t1;
  if (tangents) {
    t0 = LerpNormal(d.tangents[2 * from], d.tangents[2 * to], t);
    t1 = LerpNormal(d.tangents[2 * from + 1], d.tangents[2 * to + 1], t);
  }
  const bool bytes = d.vertexBytes.Size() == nVertices_;
  // Ends of 255 and 0 at the middle give 127.5, which rounds to 128.
  const int byteValue =
      bytes ? RoundFloatToInt(static_cast<float>(d.vertexBytes[from]) * s + static_cast<float>(d.vertexBytes[to]) * t)
            : 255;
  const bool weights = d.boneWeights.Size() == nVertices_;
  // Weights are not blended, as two ends can name up to eight bones and a vertex holds four. The
  // nearer end is taken whole; at exactly 0.5 that is the second.
  const VertexBoneWeights w = weights ? (t < 0.5f ? d.boneWeights[from] : d.boneWeights[to]) : VertexBoneWeights();

  const int i = AppendVertexSlot();
  d.positions[i] = pos;
  d.normals.Set(i, normal);
  d.clipFlags.Set(i, clip);
  d.uv[0].Set(i, u, v);
  if (second) d.uv[1].Set(i, u1, v1);
  if (tangents) {
    d.tangents[2 * i] = t0;
    d.tangents[2 * i + 1] = t1;
  }
  if (bytes) d.vertexBytes[i] = static_cast<uint8_t>(byteValue < 0 ? 0 : byteValue > 255 ? 255 : byteValue);
  if (weights) d.boneWeights[i] = w;
  return i;
}

void Shape::SetVertexByte(int i, float fraction) {
  // The first call gives every other vertex 255, so that the array is complete and VertexByte
  // accepts it. A fraction of 0.5 is stored as 128, and fractions outside 0 to 1 are clamped.
  VertexTableData& d = Data();
  while (d.vertexBytes.Size() < nVertices_) d.vertexBytes.Add(255);
  const int v = RoundFloatToInt(fraction * 255.0f);
  d.vertexBytes[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

int Shape::VertexByte(int i) const {
  if (!data_ || data_->vertexBytes.Size() != nVertices_ || nVertices_ == 0) return 255;
  return data_->vertexBytes[i];
}

void Shape::DropPointMaps(float resolution) {
  if (IsGeometryTypeResolution(resolution)) {
    bool identity = true;
    // For these resolutions a map that changes the numbering is kept: 0, 2, 1 stays, while 0, 1, 2
    // says nothing and goes. An empty map counts as identity.
    for (int i = 0; i < pointToVertex_.Size() && identity; i++) identity = pointToVertex_[i] == i;
    if (!identity) return;
  }
  pointToVertex_.Clear();
  vertexToPoint_.Clear();
}

// ---------------------------------------------------------------------------------------------
// Faces and sections

FaceData& Shape::Faces() {
  if (faces_.IsNull()) faces_ = new FaceData;
  return *faces_;
}

void Shape::FaceOffsets(AutoArray<int>& out) const {
  // Collects positions within the face data, not face numbers; each step asks the face data where
  // the next face starts.
  out.Resize(0);
  if (!faces_) return;
  for (int o = 0; o < faces_->Bytes(); o = faces_->Next(o)) out.Add(o);
}

void Shape::RecalculatePlanes() {
  planes_.Resize(0);
  if (!faces_) return;
  // Planes follow the order of the faces, so they are indexed by face number and not by offset.
  for (int o = 0; o < faces_->Bytes(); o = faces_->Next(o)) planes_.Add(Face::GetPlane(*this, o));
  planesValid_ = true;
}

void Shape::RecalculateFaceArea() {
  float total = 0.0f;
  for (const ShapeSection& s : sections_) {
    // Sections with this bit add nothing, and those with the bit tested below count twice. Areas
    // of 3 plain and 2 doubled give 7.
    if (s.special & 0x10000000u) continue;
    float area = 0.0f;
    for (int o = s.beg; faces_ && o < s.end; o = faces_->Next(o)) area += Face::Area(*this, o);
    total += (s.special & 0x1000u) ? 2.0f * area : area;
  }
  faceArea_ = total;
}

int Shape::VertexDataClass() {
  // The result is cached, so a change of sections or materials must reset the valid flag, as Clear
  // does.
  if (vertexDataClassValid_) return vertexDataClass_;
  int needs = 0;
  for (const ShapeSection& s : sections_) {
    needs |= s.material ? s.material->VertexDataNeeds() : TexMaterial::kDefaultVertexDataNeeds;
  }
  vertexDataClass_ = kDefaultVertexDataClass;
  if (needs != 0) {
    for (int c = 0; c < static_cast<int>(std::size(kVertexDataClassWords)); c++) {
      // The first class whose word has all needed bits wins, so the order of the table matters.
      // Needs of 36 pass over 4, 261 and 7 and stop at 39, class 3. Needs of 192 fit no word and
      // leave the default.
      if ((kVertexDataClassWords[c] & needs) == needs) {
        vertexDataClass_ = c;
        break;
      }
    }
  }
  vertexDataClassValid_ = true;
  return vertexDataClass_;
}

int Shape::VertexDataClassWord(int vertexDataClass) {
  if (vertexDataClass < 0 || vertexDataClass >= static_cast<int>(std::size(kVertexDataClassWords))) return 0;
  return kVertexDataClassWords[vertexDataClass];
}

void Shape::UpdateRenderFlags() {
  // Starts from zero, so without an engine the level ends up with no flags.
  int flags = 0;
  for (const ShapeSection& s : sections_) {
    if (s.material && TheEngine) flags |= TheEngine->MaterialRenderFlags(s.material);
  }
  renderFlags_ = flags;
}

void Shape::UpdateCanDrawAllMaterials() {
  // Without an engine nothing can object, and the level counts as drawable.
  canDrawAll_ = true;
  if (!TheEngine) return;
  for (const ShapeSection& s : sections_) {
    if (!TheEngine->CanDrawMaterial(s.material)) {
      canDrawAll_ = false;
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Selections and properties

int Shape::FindNamedSel(const char* name) const {
  // A null or empty name never matches, which also lets the overload below take a null
  // alternative.
  if (!name || !*name) return -1;
  for (int i = 0; i < namedSel_.Size(); i++) {
    if (CompareNoCase(namedSel_[i].GetName().CStr(), name) == 0) return i;
  }
  return -1;
}

int Shape::FindNamedSel(const char* name, const char* alternative) const {
  const int i = FindNamedSel(name);
  return i >= 0 ? i : FindNamedSel(alternative);
}

Vector3 Shape::SelectionCentroid(const NamedSelection& sel) const {
  const int n = sel.Points().Size();
  if (n == 0 || !data_) return Vector3();
  Vector3 sum;
  // Points index the vertex positions directly. Each entry has equal weight, and an empty
  // selection gives the origin.
  for (int i = 0; i < n; i++) sum += data_->positions[sel.Points()[i]];
  return sum * (1.0f / static_cast<float>(n));
}

int Shape::PointIndex(const char* name) const {
  const int i = FindNamedSel(name);
  if (i < 0) return -1;
  if (namedSel_[i].Points().Size() == 0) {
    // Logged only when the selection exists but is empty; a missing one returns -1 silently.
    LogMessage("No point in selection %s.", name);
    return -1;
  }
  return namedSel_[i].Points()[0];
}

int Shape::FindProperty(const char* name) const {
  for (int i = 0; i < properties_.Size(); i++) {
    // The comparison is exact while SetProperty stores names in lower case, so callers have to
    // pass lower case. Of equal names the first is found.
    if (std::strcmp(properties_[i].name.CStr(), name) == 0) return i;
  }
  return -1;
}

int Shape::FindProperty(const RStringPooled& name) const {
  for (int i = 0; i < properties_.Size(); i++) {
    if (properties_[i].name == name) return i;
  }
  return -1;
}

const RStringCT& Shape::GetProperty(const char* name) const {
  // Static because a reference is returned, which must outlive the call.
  static const RStringCT empty;
  const int i = FindProperty(name);
  return i >= 0 ? properties_[i].value.GetRString() : empty;
}

const RStringCT& Shape::GetProperty(const RStringPooled& name) const {
  static const RStringCT empty;
  const int i = FindProperty(name);
  return i >= 0 ? properties_[i].value.GetRString() : empty;
}

void Shape::SetProperty(const char* name, const char* value) {
  // Looked up as given but stored in lower case: "Map" does not find a stored "map" and is added
  // as another entry.
  const int i = FindProperty(name);
  NamedProperty p{RStringPooled::FromLowerCase(name), RStringPooled::FromLowerCase(value)};
  if (i >= 0) {
    properties_[i] = p;
  } else {
    properties_.Add(p);
  }
}

PropertyIndex::PropertyIndex(Shape& level) : level_(level) {
  const AutoArray<NamedProperty>& list = level_.properties_;
  for (int i = 0; i < list.Size(); i++) {
    // Only the first of several equal names is indexed, to match the property that a scan of the
    // list would find.
    if (names_.Find(list[i].name.CStr()).index < 0) names_.Add(Item{list[i].name, i});
  }
}

void PropertyIndex::Set(const char* name, const char* value) {
  AutoArray<NamedProperty>& list = level_.properties_;
  if (!name) name = "";
  if (!value) value = "";
  NamedProperty p{RStringPooled::FromLowerCase(name), RStringPooled::FromLowerCase(value)};
  const Item& found = names_.Find(name);
  if (found.index >= 0) {
    list[found.index] = p;
    return;
  }
  // The stored name is the folded one: a later Set finds it only when given in lower case.
  if (names_.Find(p.name.CStr()).index < 0) names_.Add(Item{p.name, list.Size()});
  // Must follow the lines above, which took the size before the append as the index of this
  // property.
  list.Add(p);
}

int Shape::GetSkeletonIndex(int levelBone) const {
  // A bone byte of 255, meaning none, also ends here as long as the map has no more than 255
  // entries.
  if (levelBone < 0 || levelBone >= subSkeletonToSkeleton_.Size()) return -1;
  return subSkeletonToSkeleton_[levelBone];
}

// ---------------------------------------------------------------------------------------------
// Whole-level operations

void Shape::ReleaseVertexBuffer() {
  if (vertexBuffer_.IsNull()) return;
  // The engine is told while the level still holds the buffer; a second call finds none and does
  // nothing.
  if (TheEngine) TheEngine->ReleaseVertexBuffer(this);
  vertexBuffer_.Free();
}

void Shape::Clear() {
  ReleaseVertexBuffer();
  planes_.Clear();
  planesValid_ = false;
  textures_.Clear();
  namedSel_.Clear();
  properties_.Clear();
  keyframes_.Clear();
  faces_.Free();
  sections_.Clear();
  vertexDataClassValid_ = false;
  textureUsage_.Clear();
  textureUsageValid_ = false;
  data_.Free();
  nVertices_ = 0;
}

void Shape::ReserveExact() {
  if (data_) {
    VertexTableData& d = *data_;
    // Cuts each capacity down to the elements in use, without changing them. Later additions have
    // to allocate again, so this belongs after the level is complete.
    d.positions.Realloc(d.positions.Size());
    d.normals.Compact();
    d.clipFlags.Compact();
    d.tangents.Realloc(d.tangents.Size());
    d.vertexBytes.Realloc(d.vertexBytes.Size());
    d.vertexInts.Realloc(d.vertexInts.Size());
    d.uv[0].Compact();
    d.uv[1].Compact();
    d.boneWeights.Realloc(d.boneWeights.Size());
    d.neighbours.Realloc(d.neighbours.Size());
  }
  if (faces_) faces_->Compact();
  namedSel_.Realloc(namedSel_.Size());
  properties_.Realloc(properties_.Size());
  keyframes_.Realloc(keyframes_.Size());
  textures_.Realloc(textures_.Size());
}

namespace {

// Negating both x and z is a half turn about the vertical axis, not a reflection. Faces keep their
// winding and need no change, and a second turn restores the original.
Vector3 ShapeMirrorXZ(const Vector3& v) {
  return Vector3(-v.x, v.y, -v.z);
}

void MirrorTransform(Matrix4P& m) {
  Matrix3 o = m.Orientation();
  o.SetAside(ShapeMirrorXZ(o.Aside()));
  o.SetUp(ShapeMirrorXZ(o.Up()));
  o.SetDirection(ShapeMirrorXZ(o.Direction()));
  m.SetOrientation(o);
  m.SetPosition(ShapeMirrorXZ(m.Position()));
}

}  // namespace

void VertexTableData::Mirror() {
  for (Vector3& p : positions) p = ShapeMirrorXZ(p);
  if (normals.IsCondensed()) {
    // Set would expand the array, so a condensed one is replaced by its turned value.
    if (normals.Size() > 0) normals.SetCondensed(normals.Size(), normals[0].Mirrored());
  } else {
    for (int i = 0; i < normals.Size(); i++) normals.Set(i, normals[i].Mirrored());
  }
  for (PackedNormal& t : tangents) t = t.Mirrored();
}

void Shape::Mirror() {
  if (data_) data_->Mirror();
  // Both old corners are needed, since negation swaps the ends: an x range of 1 to 3 becomes -3 to
  // -1. The radius stays the same.
  const Vector3 min = min_, max = max_;
  min_ = Vector3(-max.x, min.y, -max.z);
  max_ = Vector3(-min.x, max.y, -min.z);
  bCenter_ = ShapeMirrorXZ(bCenter_);
  for (Ref<ProxyObject>& proxy : proxies_) {
    MirrorTransform(proxy->transform);
    MirrorTransform(proxy->invTransform);
  }
  for (ShapeKeyframe& k : keyframes_) {
    for (Vector3& p : k.points) p = ShapeMirrorXZ(p);
  }
  // The turn goes through the origin, so the distance of a plane from it is unchanged and the
  // normal is enough.
  for (Plane& plane : planes_) plane.normal = ShapeMirrorXZ(plane.normal);
}

void Shape::DropGeometry() {
  if (!CanDropGeometry()) return;
  // Unlike Clear, this keeps the vertex count, sections and bounds. A count above zero therefore
  // does not prove that vertex data is present.
  data_.Free();
  faces_.Free();
}

bool Shape::LockGeometry() {
  if (!loadSource_ || EngineLevelsResident()) return false;
  // True only for the step from 0 to 1, so the caller learns which lock is the first. Levels that
  // are held anyway are not counted and give false.
  return geometryLocks_++ == 0;
}

bool Shape::UnlockGeometry() {
  if (!loadSource_ || EngineLevelsResident() || geometryLocks_ <= 0) return false;
  // True only when the last lock goes. Two locks return true then false, and their two unlocks
  // false then true.
  return --geometryLocks_ == 0;
}

double Shape::GetMemoryUsed() const {
  // The size of Shape already includes its vertex table base, so only the data behind it is added.
  double bytes = sizeof(Shape) + (data_ ? data_->GetMemoryUsed() : 0.0);
  if (faces_) bytes += faces_->Capacity();
  bytes += ArrayBytes(sections_) + ArrayBytes(planes_) + ArrayBytes(textures_) + ArrayBytes(faceProperties_);
  bytes += ArrayBytes(pointToVertex_) + ArrayBytes(vertexToPoint_) + ArrayBytes(namedSel_) + ArrayBytes(properties_);
  // The array sizes above cover the selection objects alone; what they and the keyframes own is
  // added one by one.
  for (const NamedSelection& s : namedSel_) bytes += s.MemoryUsed();
  for (const ShapeKeyframe& k : keyframes_) bytes += ArrayBytes(k.points);
  bytes += ArrayBytes(keyframes_) + ArrayBytes(proxies_) + static_cast<double>(proxies_.Size()) * sizeof(ProxyObject);
  return bytes;
}

bool Shape::IsGeometryHeld() const {
  if (!loadSource_) return true;
  return EngineLevelsResident() || geometryLocks_ > 0;
}

size_t Shape::GeometryMemory() const {
  // An estimate with a flat 32 bytes per vertex, whichever optional arrays exist: 800 face bytes
  // and 100 vertices give 4000. The vertex part remains after DropGeometry.
  return static_cast<size_t>(faces_ ? faces_->Bytes() : 0) + 32u * static_cast<size_t>(nVertices_);
}
