// One level block of a binary model file: the light part of the level, then its faces and its
// vertex data (the geometry), which a streamed level reads later through its load source.
// Every count, index and offset is checked against the data and the level before it is used.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/binary/binary_arrays.hpp"
#include "model/binary/shape_ref_loadable.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "model/property_index.hpp"
#include "render_base/texture_bank.hpp"

using namespace model_binary;

// SerializeBin walks a level block front to back, and later items are checked against earlier
// ones: face indices against the vertex count, sections against face starts, selections and
// proxies against the finished lists. Reordering the reads would break both the file position and
// these checks. SerializeBinFaces and SerializeBinVertexData serve it and also run alone when a
// load source fetches the geometry, relying then on the vertex count and hints the light part left
// in the shape. For old files oldClipFlags_ carries the clip flags from one stage to the other.
static_assert(sizeof(Vector3) == 12, "vectors are read as three floats");
// These types are filled straight from file bytes, so a changed size would shift every following
// element without any read failing.
static_assert(sizeof(PackedNormal) == 4 && sizeof(PackedUV) == 4, "packed values are 32 bits");
static_assert(sizeof(VertexBoneWeights) == 12, "bone weights are 12-byte records");
static_assert(sizeof(VertexTableData::Neighbours) == 32, "neighbour records are 32 bytes");

namespace {

// Files before this version store texture coordinates as floats and normals as vectors.
constexpr int kPackedVertexVersion = 45;
// Files of exactly this version store their packed normals and tangents negated.
constexpr int kNegatedNormalsVersion = 45;
// From this version on the vertex count stands in the level block and the clip flags in the
// vertex data (older files: the clip flags stand where the count is).
constexpr int kVertexCountVersion = 50;
// Older levels get an "unknown" bit pattern as their area, and the area is computed once the
// geometry is there.
constexpr int kFaceAreaVersion = 51;

// A texture or material name: ends at a NUL or a 0xFF byte, folded to lower case.
RStringCT ReadName(SerializeBinStream& f) {
  RStringCT name;
  f.TransferString(name);
  name.Lower();
  return name;
}

// Goes through the unpacked vector and packs it again, so it does not depend on how the bits are
// laid out.
PackedNormal Negated(PackedNormal n) {
  const Vector3 v = n.Get();
  return PackedNormal(Vector3(-v.x, -v.y, -v.z));
}

// An old UV set: float pairs made packed pairs over their own range.
bool ReadOldUVSet(SerializeBinStream& f, UVSet& set, int limit) {
  struct Pair {
    float u, v;
  };
  CondensedArray<Pair> pairs;
  if (!ReadCondensed(f, pairs, "UV set", limit)) return false;
  const int n = pairs.Size();
  // An empty array has no first pair to take a range from, so it is finished here.
  if (n == 0) {
    set.SetRange(0.0f, 0.0f, 0.0f, 0.0f);
    set.Packed().SetCondensed(0, PackedUV());
    return true;
  }
  // One pair stands for all n vertices; the set is given that pair directly and no range is
  // searched.
  if (pairs.IsCondensed()) {
    set.Init(n, pairs[0].u, pairs[0].v);
    return true;
  }
  // The whole array is scanned before anything is packed, because packing is relative to the final
  // range. Values of u from 0.5 to 2.5 give a range of exactly 0.5 to 2.5.
  float minU = pairs[0].u, minV = pairs[0].v, maxU = minU, maxV = minV;
  for (int i = 1; i < n; i++) {
    minU = std::min(minU, pairs[i].u);
    minV = std::min(minV, pairs[i].v);
    maxU = std::max(maxU, pairs[i].u);
    maxV = std::max(maxV, pairs[i].v);
  }
  set.Clear();
  set.SetRange(minU, minV, maxU, maxV);
  PackedUV* out = set.Packed().SetFull(n);
  for (int i = 0; i < n; i++) out[i] = set.Pack(pairs[i].u, pairs[i].v);
  return true;
}

// The four range floats stand ahead of the packed pairs and are tested before they go into the
// set, since the pairs have no meaning without them.
bool ReadUVSet(SerializeBinStream& f, UVSet& set, int limit) {
  float range[4] = {};
  f.Transfer(range, 16);
  if (!Good(f)) return false;
  set.Clear();
  set.SetRange(range[0], range[1], range[2], range[3]);
  return ReadCondensed(f, set.Packed(), "UV set", limit);
}

}  // namespace

// Also called alone by ShapeRefLoadable::Request at the start of a level block, so the list has to
// remain the first item. On failure the proxies read so far stay in `out`.
bool ReadProxyList(SerializeBinStream& f, AutoArray<Ref<ProxyObject>>& out) {
  int count = 0;
  out.Clear();
  // A record takes at least 61 bytes (name end, twelve floats, three integers), so a bound of 53
  // refuses no count the data can really hold.
  if (!ReadCount(f, 53, "Proxies", count)) return false;
  for (int i = 0; i < count; i++) {
    Ref<ProxyObject> proxy = new ProxyObject;
    f.TransferString(proxy->name);
    float m[12] = {};
    f.Transfer(m, sizeof(m));
    for (int k = 0; k < 12; k++) proxy->transform.SetElement(k, m[k]);
    proxy->UpdateInverse();
    proxy->id = ReadInt(f);
    proxy->selection = ReadInt(f);
    proxy->bone = ReadInt(f);
    // Files before 40 have no section for a proxy; -1 stands for none. Selection and section are
    // checked at the end of SerializeBin, when those lists are known.
    proxy->section = f.GetVersion() >= 40 ? ReadInt(f) : -1;
    if (!Good(f)) return false;
    out.Add(proxy);
  }
  return true;
}

// Needs nVertices_ from the light part. The new list replaces faces_ after every check has passed,
// so a failed read leaves the old one in place.
bool Shape::SerializeBinFaces(SerializeBinStream& f) {
  int count = 0;
  if (!ReadCount(f, 1, "Faces", count)) return false;
  // This is the size in memory, where the vertex count of a face takes two bytes; in the file it
  // takes one. The stored size is therefore smaller by one byte per face: a triangle and a quad
  // take 8 + 10 = 18 bytes in memory and 7 + 9 = 16 in the file.
  const int32_t bytes = ReadInt(f);
  uint16_t zero = 0;
  f.Transfer(&zero, 2);
  // A face needs at least its count word, hence two bytes per face as the lower bound; it also
  // keeps bytes - count from going negative.
  if (!Good(f) || count > kMaxElements * 4 || bytes < 2 * int64_t(count) || !f.CheckLoadCount(bytes - count, 1, "Faces")) {
    return Fail(f);
  }
  f.RequestData(bytes - count);
  // The file stores each face as a byte count and 16-bit indices: read them in one go, then
  // widen the counts to the list's 16-bit words.
  AutoArray<uint8_t> stored;
  stored.Resize(bytes - count);
  f.Transfer(stored.Data(), bytes - count);
  // The list consists of 16-bit words, so an odd size cannot be right.
  if (!Good(f) || (bytes & 1)) return Fail(f);
  Ref<FaceData> faces = new FaceData;
  uint16_t* words = faces->SetWords(bytes, count);
  const uint8_t* in = stored.Data();
  const uint8_t* const end = in + stored.Size();
  int w = 0;
  const int wordCount = bytes / 2;
  for (int i = 0; i < count; i++) {
    if (in >= end) return Fail(f);
    const int n = *in++;
    // Room in the output and bytes in the input are both checked before the face is copied, as its
    // count comes from the file.
    if (w + 1 + n > wordCount || end - in < 2 * n) return Fail(f);
    words[w++] = static_cast<uint16_t>(n);
    for (int k = 0; k < n; k++, in += 2) {
      // Put together byte by byte, low byte first: 0x34 0x12 gives 0x1234. The input may lie at an
      // odd address here, because the counts are single bytes.
      const uint16_t v = static_cast<uint16_t>(in[0] | (in[1] << 8));
      if (v >= nVertices_) {
        LogMessage("Face vertex %d out of the level's %d vertices", v, nVertices_);
        return Fail(f);
      }
      words[w++] = v;
    }
  }
  // Both sides must come out even; a remainder means that the face count and the byte size
  // contradict each other.
  if (w != wordCount || in != end) return Fail(f);
  faces_ = faces;
  return true;
}

// Everything is read into a new table that becomes data_ at the very end, so a failure leaves the
// shape's present data alone.
bool Shape::SerializeBinVertexData(SerializeBinStream& f, LODShape* model) {
  (void)model;
  const int version = f.GetVersion();
  const int64_t start = f.TellG();
  const int32_t size = ReadInt(f);
  // The size includes its own four bytes: a block at 1000 with size 500 ends at 1500, and 496
  // bytes must be left after the size is read.
  if (!Good(f) || size < 4 || size - 4 > f.BytesLeft()) return Fail(f);
  Ref<VertexTableData> d = new VertexTableData;
  // The arrays of one element per vertex are refused above the level's vertex count before they
  // are sized (further UV sets are dropped when they do not fit, so only the 16-bit bound holds
  // for them).
  const int vertices = nVertices_;
  if (version >= kVertexCountVersion && !ReadCondensed(f, d->clipFlags, "Clip flags", vertices)) return false;
  int sets = 1;
  if (version >= kPackedVertexVersion) {
    if (!ReadUVSet(f, d->uv[0], vertices)) return false;
    // The number includes the set just read. With 3, set 1 goes to uv[1] and set 2 is read into a
    // spare and dropped; 0 and 1 add nothing.
    sets = ReadInt(f);
    if (!Good(f) || sets < 0 || sets > 64) return Fail(f);
    for (int s = 1; s < sets; s++) {
      UVSet extra;
      if (!ReadUVSet(f, s == 1 ? d->uv[1] : extra, kMaxElements)) return false;
    }
  } else {
    if (!ReadOldUVSet(f, d->uv[0], vertices)) return false;
    // Files before 35 have one set and no number here, so nothing may be read for them.
    if (version >= 35) {
      sets = ReadInt(f);
      if (!Good(f) || sets < 0 || sets > 64) return Fail(f);
      for (int s = 1; s < sets; s++) {
        UVSet extra;
        if (!ReadOldUVSet(f, s == 1 ? d->uv[1] : extra, kMaxElements)) return false;
      }
    }
  }
  if (!ReadCompressed(f, d->positions, "Positions", vertices)) return false;
  const int n = d->positions.Size();
  if (version >= kPackedVertexVersion) {
    if (!ReadCondensed(f, d->normals, "Normals", vertices)) return false;
    // One pair per vertex, laid out flat: vertex i owns elements 2i and 2i + 1. A count of 100
    // gives 200 packed values in 800 bytes.
    const int32_t pairs = ReadInt(f);
    if (!Good(f) || pairs < 0 || pairs > vertices) return Fail(f);
    d->tangents.Resize(2 * pairs);
    if (!ReadBlock(f, d->tangents.Data(), pairs, 8, "Tangents")) return false;
    if (version == kNegatedNormalsVersion) {
      // A condensed array is set again as a whole, which changes its one value and keeps it
      // condensed; a full one is changed element by element.
      if (d->normals.IsCondensed()) {
        if (d->normals.Size() > 0) d->normals.SetCondensed(d->normals.Size(), Negated(d->normals[0]));
      } else {
        for (int i = 0; i < d->normals.Size(); i++) d->normals.Set(i, Negated(d->normals[i]));
      }
      for (PackedNormal& t : d->tangents) t = Negated(t);
    }
  } else {
    CondensedArray<Vector3> normals;
    if (!ReadCondensed(f, normals, "Normals", vertices)) return false;
    // A condensed array stays condensed, so a single normal is converted for all vertices.
    if (normals.IsCondensed()) {
      d->normals.SetCondensed(normals.Size(), PackedNormal(normals[0]));
    } else {
      PackedNormal* out = d->normals.SetFull(normals.Size());
      for (int i = 0; i < normals.Size(); i++) out[i] = PackedNormal(normals[i]);
    }
    // Version 28 has no tangents; the array stays empty, which the check below accepts.
    if (version >= 29) {
      struct VectorPair {
        Vector3 a, b;
      };
      AutoArray<VectorPair> old;
      if (!ReadCompressed(f, old, "Tangents", vertices)) return false;
      d->tangents.Resize(2 * old.Size());
      for (int i = 0; i < old.Size(); i++) {
        d->tangents[2 * i] = PackedNormal(old[i].a);
        d->tangents[2 * i + 1] = PackedNormal(old[i].b);
      }
    }
  }
  if (!ReadCompressed(f, d->boneWeights, "Bone weights", vertices)) return false;
  // A count out of range is clamped and not refused: 7 becomes 4 and -1 becomes 0.
  for (VertexBoneWeights& w : d->boneWeights) {
    if (w.count < 0 || w.count > 4) w.count = w.count < 0 ? 0 : 4;
  }
  if (!ReadCompressed(f, d->neighbours, "Neighbours", kMaxElements)) return false;
  // Reading past the stated size is an error. Stopping short of it is allowed; the final seek
  // steps over the rest.
  if (f.TellG() > start + size) return Fail(f);

  // Every per-vertex array has one element per vertex; faces were checked against the count.
  if (version < kVertexCountVersion) {
    // The light part kept these flags for this moment. If they are missing or have another length,
    // every vertex gets the level's common hint bits.
    if (oldClipFlags_ && oldClipFlags_->Size() == n) {
      uint32_t* out = d->clipFlags.SetFull(n);
      if (n > 0) std::memcpy(out, oldClipFlags_->Data(), sizeof(uint32_t) * n);
    } else {
      d->clipFlags.SetCondensed(n, andHint_);
    }
  }
  d->clipFlags.Resize(n);
  // Face indices were checked against nVertices_, so a shorter array would let them reach past its
  // end. Tangents and bone weights may be absent, but when present they must cover every vertex.
  const bool consistent = n == nVertices_ && d->normals.Size() == n && d->uv[0].Size() == n &&
                          (d->tangents.Size() == 0 || d->tangents.Size() == 2 * n) &&
                          (d->boneWeights.Size() == 0 || d->boneWeights.Size() == n) && d->clipFlags.Size() == n;
  if (!consistent) {
    LogMessage("Vertex data of %d vertices does not fit the level's %d", n, nVertices_);
    return Fail(f);
  }
  // A second set that is absent or of another length is emptied and does not fail the level.
  if (d->uv[1].Size() != n) {
    d->uv[1].Clear();
    d->uv[1].SetRange(0.0f, 0.0f, 1e-6f, 1e-6f);
  }
  f.SeekG(start + size);
  // A level without vertices has no table at all, so users of the data have to test for null.
  data_ = n > 0 ? d : Ref<VertexTableData>();
  return true;
}

// Fills the members as it goes, so after false the shape is half read and has to be thrown away,
// as both callers in model_binary.cpp do. With loadGeometry false the faces are still parsed,
// because sections and selections are checked against them, and then let go.
bool Shape::SerializeBin(SerializeBinStream& f, bool loadGeometry, LODShape* model, BinRanges* ranges) {
  const int version = f.GetVersion();
  warning_ = false;
  if (!ReadProxyList(f, proxies_)) return false;
  int count = 0;
  // Bone maps.
  const Skeleton* skeleton = model ? model->GetSkeleton() : nullptr;
  // Without a skeleton there is no bone count to check against, so any non-negative bone passes.
  const int skeletonBones = skeleton ? skeleton->NBones() : 0x7FFFFFFF;
  if (!ReadCount(f, 4, "Bone map", count)) return false;
  subSkeletonToSkeleton_.Resize(count);
  f.Transfer(subSkeletonToSkeleton_.Data(), 4 * count);
  for (int bone : subSkeletonToSkeleton_) {
    if (bone < 0 || bone >= skeletonBones) return Fail(f);
  }
  // One list per skeleton bone, the reverse of the map above: if that map is [5, 9], an entry 1 in
  // a list refers to bone 9. Entries are therefore checked against the size of the first map.
  if (!ReadCount(f, 4, "Bone map", count) || count > skeletonBones) return Fail(f);
  skeletonToSubSkeleton_.Resize(count);
  for (AutoArray<int>& list : skeletonToSubSkeleton_) {
    int n = 0;
    if (!ReadCount(f, 4, "Bone map", n)) return false;
    list.Resize(n);
    f.Transfer(list.Data(), 4 * n);
    for (int bone : list) {
      if (bone < 0 || bone >= subSkeletonToSkeleton_.Size()) return Fail(f);
    }
  }
  if (!Good(f)) return false;
  // Vertex count (older files: the clip flags), face area, hints, bounds.
  if (version >= kVertexCountVersion) {
    nVertices_ = ReadInt(f);
    // Everything per vertex is later sized or checked by this number, so it is bounded before use.
    if (!Good(f) || nVertices_ < 0 || nVertices_ > kMaxElements) return Fail(f);
    oldClipFlags_.Free();
  } else {
    CondensedArray<uint32_t> clip;
    if (!ReadCondensed(f, clip, "Clip flags")) return false;
    // The number of flags is the vertex count in these files. The flags are unpacked and kept
    // until the vertex data is read, which may be much later for a streamed level.
    nVertices_ = clip.Size();
    oldClipFlags_ = new Buffer<uint32_t>(nVertices_);
    for (int i = 0; i < nVertices_; i++) (*oldClipFlags_)[i] = clip[i];
  }
  if (version >= kFaceAreaVersion) {
    faceArea_ = ReadFloat(f);
  } else {
    // The marker is copied bit for bit and not converted to a float value.
    std::memcpy(&faceArea_, &kFaceAreaUnknownBits, 4);
  }
  orHint_ = static_cast<uint32_t>(ReadInt(f));
  andHint_ = static_cast<uint32_t>(ReadInt(f));
  min_ = ReadVector(f);
  max_ = ReadVector(f);
  bCenter_ = ReadVector(f);
  bRadius_ = ReadFloat(f);
  // Textures, and materials into a list the sections index.
  if (!ReadCount(f, 1, "Textures", count)) return false;
  textures_.Clear();
  for (int i = 0; i < count; i++) {
    const RStringCT name = ReadName(f);
    // An empty name still takes a place in the list, with a null texture, because sections refer
    // to textures by position.
    textures_.Add(name.IsEmpty() ? Ref<Texture>() : LoadTextureByName(name.CStr()));
  }
  texturesNotFromFile_ = false;
  if (!ReadCount(f, 1, "Materials", count)) return false;
  AutoArray<Ref<TexMaterial>> materials;
  for (int i = 0; i < count; i++) {
    const RStringCT name = ReadName(f);
    if (!Good(f)) return false;
    // The bank is given the stream as well, hence a test before the call for the name and one
    // after it for what the call did.
    materials.Add(GTexMaterialBank().NewFromBin(name.CStr(), f));
    if (!Good(f)) return false;
  }
  // Point maps, faces, sections, selections, properties.
  if (!ReadCompressed(f, pointToVertex_, "Point map", kMaxElements)) return false;
  if (!ReadCompressed(f, vertexToPoint_, "Point map", kMaxElements)) return false;
  // The vertex-to-point map is absent or gives every vertex its point.
  if (vertexToPoint_.Size() != 0 && vertexToPoint_.Size() != nVertices_) {
    LogMessage("Vertex-to-point map of %d entries for %d vertices", vertexToPoint_.Size(), nVertices_);
    return Fail(f);
  }
  // The range is remembered around the faces so that a load source can come back to this spot.
  const int64_t facesStart = f.TellG();
  if (!SerializeBinFaces(f)) return false;
  const int64_t facesEnd = f.TellG();
  const int faceBytes = faces_->Bytes();
  // Sections address their faces by byte offsets, which must be face starts (or the list's end).
  std::vector<bool> faceStarts(faceBytes / 2 + 1, false);
  for (int o = 0; o < faceBytes; o = faces_->Next(o)) faceStarts[o / 2] = true;
  faceStarts[faceBytes / 2] = true;
  auto isFaceStart = [&](int32_t offset) {
    return offset >= 0 && offset <= faceBytes && (offset & 1) == 0 && faceStarts[offset / 2];
  };
  if (!ReadCount(f, 32, "Sections", count)) return false;
  sections_.Resize(count);
  vertexDataClassValid_ = false;
  for (ShapeSection& s : sections_) {
    s.beg = ReadInt(f);
    s.end = ReadInt(f);
    s.minBone = ReadInt(f);
    s.bonesCount = ReadInt(f);
    const int32_t oldMaterial = ReadInt(f);
    int16_t texture = -1;
    f.Transfer(&texture, 2);
    s.special = static_cast<uint32_t>(ReadInt(f));
    const int32_t material = ReadInt(f);
    if (!Good(f)) return false;
    if (oldMaterial != 0) {
      LogMessage("Old style material %d used in %s", oldMaterial, "ReportStack not available");
    }
    // An empty section (beg equal to end) passes, and texture -1 means none.
    if (!isFaceStart(s.beg) || !isFaceStart(s.end) || s.beg > s.end || texture < -1 || texture >= textures_.Size()) {
      LogMessage("Section [%d, %d) with texture %d does not fit the level's %d face bytes and %d textures", s.beg,
                 s.end, texture, faceBytes, textures_.Size());
      return Fail(f);
    }
    s.texture = texture >= 0 ? textures_[texture] : Ref<Texture>();
    // An index inside the list picks a material read above. Any other value means that a name
    // follows in the stream: with 3 materials, 1 takes the second and -1 reads a name. The name
    // must be read in just that case, or the next fields are misplaced.
    if (material >= 0 && material < materials.Size()) {
      s.material = materials[material];
    } else {
      const RStringCT name = ReadName(f);
      s.material = name.IsEmpty() ? Ref<TexMaterial>() : GTexMaterialBank().New(TexMaterialKey(name.CStr()));
    }
    // -1000 marks an area the file does not give, such as the second one before version 36.
    s.areaOverTex[0] = s.areaOverTex[1] = -1000.0f;
    if (version < 36) {
      s.areaOverTex[0] = ReadFloat(f);
    } else {
      int n = 0;
      if (!ReadCount(f, 4, "Texel areas", n)) return false;
      // All n values are consumed to keep the stream in step, but the section has room for two.
      for (int k = 0; k < n; k++) {
        const float a = ReadFloat(f);
        if (k < 2) s.areaOverTex[k] = a;
      }
    }
    if (!Good(f)) return false;
  }
  // A record holds at least its name's NUL, five counts and the flag.
  if (!ReadCount(f, 22, "Selections", count)) return false;
  namedSel_.Resize(count);
  const int nFaces = faces_->FaceCount();
  NamedSelection::Limits limits;
  limits.points = nVertices_;
  limits.faces = nFaces;
  limits.sections = sections_.Size();
  for (NamedSelection& sel : namedSel_) {
    // The limits are the level's own sizes, known by now. The loops after the call check every
    // index once more against the same sizes.
    sel.SerializeBin(f, limits);
    if (!Good(f)) return false;
    for (int16_t v : sel.Points().Indices()) {
      if (v < 0 || v >= nVertices_) return Fail(f);
    }
    for (int16_t face : sel.Faces().Indices()) {
      if (face < 0 || face >= nFaces) return Fail(f);
    }
    for (int section : sel.Sections()) {
      if (section < 0 || section >= sections_.Size()) return Fail(f);
    }
  }
  // The proxies came first in the block, so their references can be tested no earlier than here;
  // -1 means none.
  for (const Ref<ProxyObject>& proxy : proxies_) {
    if (proxy->selection < -1 || proxy->selection >= namedSel_.Size() || proxy->section < -1 ||
        proxy->section >= sections_.Size()) {
      return Fail(f);
    }
  }
  // Two strings of at least a NUL each, so two bytes per property.
  if (!ReadCount(f, 2, "Properties", count)) return false;
  properties_.Clear();
  PropertyIndex properties(*this);
  for (int i = 0; i < count; i++) {
    const RStringCT name = ReadString(f);
    const RStringCT value = ReadString(f);
    if (!Good(f)) return false;
    properties.Set(name.CStr(), value.CStr());
  }
  // Keyframes.
  if (!ReadCount(f, 8, "Keyframes", count)) return false;
  keyframes_.Resize(count);
  for (ShapeKeyframe& frame : keyframes_) {
    frame.time = ReadFloat(f);
    int n = 0;
    if (!ReadCount(f, 12, "Keyframe points", n)) return false;
    frame.points.Resize(n);
    f.Transfer(frame.points.Data(), 12 * n);
  }
  // Needs the properties, which is why it stands after them. A property that is missing, "0" or
  // not a number gives 0 and drops the keyframes; they were read anyway to move the stream on.
  if (keyframes_.Size() > 0 && std::atoi(GetProperty("keyframe").CStr()) == 0) {
    LogMessage("%s", "Keyframe animation, no keyframe property");
    keyframes_.Clear();
    warning_ = true;
  }
  // Colours, flags and the vertex data.
  uint32_t colors[2] = {};
  f.Transfer(colors, 8);
  color_ = colors[0];
  colorTop_ = colors[1];
  special_ = static_cast<uint32_t>(ReadInt(f));
  readFromFile_ = true;
  oneBone_ = ReadByte(f) != 0;
  // Taken before the size, because the size belongs to the block and SerializeBinVertexData reads
  // it again for itself.
  const int64_t vertexStart = f.TellG();
  const int32_t size = ReadInt(f);
  if (!Good(f) || size < 4 || size - 4 > f.BytesLeft()) return Fail(f);
  const int64_t vertexEnd = vertexStart + size;
  if (ranges) *ranges = BinRanges{vertexStart, vertexEnd, facesStart, facesEnd};
  if (!loadGeometry) {
    faces_.Free();
    // Moves to the end of the block without reading it, so that the caller's test of the position
    // against the level's end covers the vertex data too. The vertex count and any old clip flags
    // stay for the later geometry load.
    f.SeekG(vertexEnd);
    return Good(f);
  }
  // Back to the size field, which was read above to find the end of the block.
  f.SeekG(vertexStart);
  if (!SerializeBinVertexData(f, model)) return false;
  oldClipFlags_.Free();
  // The user value of the clip flags is not kept for levels drawn the usual way.
  const bool usual = !(andHint_ & 0x80000u) && !((special_ & 0x2u) && (andHint_ & 0xF00u) != 0x100u);
  if (data_ && usual && faces_->FaceCount() > 0 && (orHint_ & 0x0FF00000u)) {
    // Clears bits 20 to 27 and keeps the rest: 0x12345678 becomes 0x10045678.
    constexpr uint32_t kKeep = 0xF00FFFFFu;
    CondensedArray<uint32_t>& clip = data_->clipFlags;
    bool equal = true;
    const uint32_t first = clip.Size() > 0 ? clip[0] & kKeep : 0;
    if (clip.IsCondensed()) {
      clip.SetCondensed(clip.Size(), first);
    } else {
      for (int i = 0; i < clip.Size(); i++) {
        const uint32_t v = clip[i] & kKeep;
        clip.Set(i, v);
        equal = equal && v == first;
      }
      // Flags that differed in the cleared bits alone are now equal, and one value can stand for
      // all of them.
      if (equal) clip.SetCondensed(clip.Size(), first);
    }
    // The level's hints are masked in the same way, so they agree with the flags just changed.
    orHint_ &= kKeep;
    andHint_ &= kKeep;
  }
  return Good(f);
}
