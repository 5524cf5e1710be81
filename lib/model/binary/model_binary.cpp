// Binary model files (the "ODOL" form, versions 28 to 52): the model header, the animations,
// the level table with the summaries of streamed levels, and the levels read with the model.
// Streamed levels get a ShapeRefLoadable and are read on demand (shape_ref_loadable.hpp).
//
// A file that cannot be read is reported ("Bad version %d in t3d file '%s'", "Bad file format
// in t3d file '%s'.") and the model fails to load with one empty level; the program goes on.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/binary/binary_arrays.hpp"
#include "model/binary/shape_ref_loadable.hpp"
#include "model/lod_shape.hpp"
#include "model/shape_bank.hpp"
#include "model/skeleton_source.hpp"
#include "model/special_levels.hpp"

using namespace model_binary;

namespace {

// Reading starts in LoadOptimized, which takes the magic, version, resolutions, header, animations
// and level table in file order and hands the result to Finish. A level flagged as loaded is
// parsed at once; another one keeps a cloned stream, its byte range and a short summary. For such
// a level Request brings in the bytes and asks the handlers about its proxies, Load parses the
// light part, and a load source later fetches vertices and faces by the ranges Load recorded.
// Streams opened later have no header to read, so version and LZO setting are carried along and
// set by hand.
constexpr int32_t kMagic = 0x4C4F444F;  // "ODOL"
constexpr int kOldestVersion = 28;
constexpr int kNewestVersion = 52;
constexpr int kLzoVersion = 44;
// The largest finite float marks an offset the file did not store; Finish passes the field to
// ReadShadowOffset for those versions.
constexpr float kShadowOffsetUnset = 3.4028235e38f;
// Streamed level reads ask the file server at this priority.
constexpr int kLevelPriority = 10;

// The first index runs fastest: value 1 goes to (1, 0) and value 3 to (0, 1).
Matrix3 ReadMatrix3(SerializeBinStream& f) {
  float m[9] = {};
  f.Transfer(m, sizeof(m));
  Matrix3 r;
  for (int i = 0; i < 9; i++) r.Set(i % 3, i / 3, m[i]);
  return r;
}

// The comparison is exact, so one tiny non-zero element is enough to let ReadHeader go on to the
// inversion.
bool IsZero(const Matrix3& m) {
  for (int i = 0; i < 9; i++) {
    if (m.Get(i % 3, i / 3) != 0.0f) return false;
  }
  return true;
}

// A stream of its own over the model file for a streamed level or its geometry.
QIStream* CloneFile(const QIStream& in) {
  return in.Clone();
}

void ReportBadFormat(const LODShape& model) {
  ReportMessage("Bad file format in t3d file '%s'.", model.GetName().CStr());
}

}  // namespace

// The model's private steps of reading a binary file.
class ModelBinaryReader {
public:
  // The model header; the stored first shadow level into `storedShadow`.
  static bool ReadHeader(LODShape& m, SerializeBinStream& f, int& storedShadow);
  // A level count as the result stands for no shadow level. Face counts come from the level slots,
  // so these must be filled first.
  static void ChooseShadowLevel(LODShape& m, int stored);
  static void Finish(LODShape& m, int version, int storedShadow);
  // The first handler that refuses ends the round with false; Request passes that on as "not
  // ready", and the next request asks again from the first handler.
  static bool HandlersAccept(LODShape& m, int level, const AutoArray<Ref<ProxyObject>>& proxies) {
    for (LODShapeLoadHandler* h : m.loadHandlers_) {
      if (!h->AcceptsProxies(&m, level, proxies.Data(), proxies.Size(), false)) return false;
    }
    return true;
  }
};

// Fields are taken strictly in file order, and each version test must consume exactly the bytes
// that version stores, or everything behind it is read from the wrong place. Single reads are not
// tested; the stream's state is tested before a value is used to load something and again at the
// end.
bool ModelBinaryReader::ReadHeader(LODShape& m, SerializeBinStream& f, int& storedShadow) {
  const int v = f.GetVersion();
  m.special_ = ReadInt(f);
  m.boundingSphere_ = ReadFloat(f);
  m.geometrySphere_ = ReadFloat(f);
  m.remarks_ = ReadInt(f);
  m.andHints_ = static_cast<uint32_t>(ReadInt(f));
  m.orHints_ = static_cast<uint32_t>(ReadInt(f));
  m.aimingCenter_ = ReadVector(f);
  m.color_ = static_cast<uint32_t>(ReadInt(f));
  m.colorTop_ = static_cast<uint32_t>(ReadInt(f));
  m.viewDensity_ = ReadFloat(f);
  m.min_ = ReadVector(f);
  m.max_ = ReadVector(f);
  // Files before 52 store no visual box. The plain box stands in until UpdateVisualBox runs in
  // Finish, and again after each late level load.
  if (v >= 52) {
    m.visualMin_ = ReadVector(f);
    m.visualMax_ = ReadVector(f);
  } else {
    m.visualMin_ = m.min_;
    m.visualMax_ = m.max_;
  }
  // The loaded copy keeps the centre the file's coordinates refer to. Load and LoadGeometry use
  // the difference between the two to bring late data to the model's current centre.
  m.boundingCenter_ = m.boundingCenterLoaded_ = ReadVector(f);
  m.geometryCenter_ = ReadVector(f);
  m.centerOfMass_ = ReadVector(f);
  m.invInertia_ = ReadMatrix3(f);
  m.autoCenter_ = ReadByte(f) != 0;
  m.lockCenter_ = ReadByte(f) != 0;
  m.canOcclude_ = ReadByte(f) != 0;
  m.canBeOccluded_ = ReadByte(f) != 0;
  LODShape::ConfigValues& c = m.configValues_;
  // Reset first, so that values a version does not store (all before 42, the last two in 42) hold
  // their defaults and nothing from an earlier read.
  c = LODShape::ConfigValues();
  if (v >= 42) {
    c.htMin = ReadFloat(f);
    c.htMax = ReadFloat(f);
    c.afMax = ReadFloat(f);
    c.mfMax = ReadFloat(f);
  }
  if (v >= 43) {
    c.mFact = ReadFloat(f);
    c.tBody = ReadFloat(f);
  }
  if (v >= 33) m.forceNonAlpha_ = ReadByte(f) != 0;
  if (v >= 37) {
    m.shadowBufferSource_ = ReadInt(f);
    m.preferShadowVolume_ = ReadByte(f) != 0;
  }
  m.shadowOffset_ = v >= 48 ? ReadFloat(f) : kShadowOffsetUnset;
  const uint8_t softwareAnimated = ReadByte(f);
  // Byte values other than 1 count as 0 here; a skeleton name further down replaces either kind by
  // 2.
  m.animationKind_ = softwareAnimated == 1 ? 1 : 0;
  if (m.animationKind_ == 1 && (m.orHints_ & 0x800u)) {
    LogMessage("SW keep height animation used for %s", m.name_.CStr());
  }
  const RStringCT skeletonName = ReadString(f);
  // A name cut off by the end of the data must not reach the skeleton bank.
  if (!Good(f)) return false;
  m.skeleton_.Free();
  if (!skeletonName.IsEmpty()) {
    // The bank is given the stream as well, so a source alone is no proof of success and the
    // stream is tested again.
    SkeletonSource* source = SkeletonSourceBank::Load(skeletonName.CStr(), f);
    if (!source || !Good(f)) return Fail(f);
    m.skeleton_ = SkeletonBank::New(source);
    m.animationKind_ = 2;
  }
  m.mapType_ = ReadByte(f);
  // The values are stepped over by their unpacked size, 4 bytes each: a count of 10 stands for 40
  // bytes. The member is left empty.
  if (!SkipCompressed(f, 4, "Mass points")) return false;
  m.massPoints_.Clear();
  m.mass_ = ReadFloat(f);
  m.invMass_ = ReadFloat(f);
  m.armor_ = ReadFloat(f);
  m.invArmor_ = ReadFloat(f);
  // The test keeps the logarithm away from zero and negative armour, which get 25. An armour of
  // 200 gives about 5.3.
  m.logArmor_ = m.armor_ > 1e-10f ? std::log(m.armor_) : 25.0f;
  // Identity stays in place for a model without mass or with an all-zero inverse, which cannot be
  // inverted.
  m.inertia_.SetIdentity();
  if (m.mass_ > 0.0f && !IsZero(m.invInertia_)) {
    // Scaling by the mass before the inversion and again after it cancels out, but keeps the
    // inverted numbers near 1. With mass 1000 and a diagonal of 0.001 the scaled diagonal is 1,
    // its inverse is 1, and the result is 1000.
    Matrix3 scaled = m.invInertia_ * m.mass_;
    Matrix3 inverse;
    inverse.SetInvertGeneral(scaled);
    m.inertia_ = inverse * m.mass_;
  }
  // The stored special level indices are recomputed from the resolutions.
  uint8_t indices[12];
  // The bytes must still be consumed, because the stored shadow level follows them.
  f.Transfer(indices, sizeof(indices));
  storedShadow = ReadInt(f);
  if (v >= 38) ReadByte(f);
  m.className_ = ReadString(f);
  const RStringCT damage = ReadString(f);
  m.SetDestructionType(damage.CStr());
  m.frequent_ = ReadByte(f) != 0;
  if (v >= 31) {
    int n = 0;
    // A name takes at least its NUL, so a count above the bytes left is refused. The names are
    // read and dropped to reach the end of the header.
    if (!ReadCount(f, 1, "Obsolete names", n)) return false;
    for (int i = 0; i < n; i++) {
      ReadString(f);
    }
  }
  return Good(f);
}

void ModelBinaryReader::ChooseShadowLevel(LODShape& m, int stored) {
  const int n = m.nLods_;
  auto faces = [&m](int i) { return m.levels_[i] ? m.levels_[i]->GetFaceCount() : 0; };
  // A negative stored index means none, which is expressed as n from here on.
  int s = stored < 0 ? n : stored;
  if (s < n) {
    if (m.resolutions_[s] >= 900.0f) {
      s = n;
    } else if (faces(s) >= 1000) {
      const int old = s;
      // Looks for the first level from the stored one on with under 1,000 faces. With 1500, 1200
      // and 800 faces and stored index 0 the result is 2. If a level above resolution 900 comes
      // first, the level just before it is taken: 1500 and 1200 faces followed by such a level
      // give 1. If neither turns up, the stored level stays.
      for (int i = s; i < n; i++) {
        if (m.resolutions_[i] > 900.0f) {
          if (i - 1 > old) s = i - 1;
          break;
        }
        if (faces(i) < 1000) {
          s = i;
          break;
        }
      }
    }
    // Second limit, for a level the search could not improve on: 1,000 to 1,999 faces are still
    // accepted, 2,000 turn shadows off.
    if (s < n && faces(s) >= 2000) {
      LogMessage("Too detailed shadow lod in %s (%d:%f : %d) - shadows disabled", m.name_.CStr(), s, m.resolutions_[s],
                 faces(s));
      s = n;
    }
  }
  // A stored index above the level count also ends as n, so the member stays within 0 to n.
  m.shadowLevel_ = static_cast<uint8_t>(s > n ? n : s);
}

// Runs when all level slots are filled and the special levels are known, because the shadow choice
// reads the levels and the property lookup depends on geometry_.
void ModelBinaryReader::Finish(LODShape& m, int version, int storedShadow) {
  if (version < 52) m.UpdateVisualBox();
  m.UpdateAreaRatio();
  ChooseShadowLevel(m, storedShadow);
  m.UpdateShadowCasting();
  m.BuildConvexComponents();
  const float alpha = static_cast<float>(m.color_ >> 24);
  // Replaces the density read in the header by one derived from the colour's top byte. Alpha 0
  // gives 0; alpha 85 gives t = 0.5 and about -2.77; from alpha 169 on t is below 0.01, where the
  // logarithm would run off or be undefined, and -100 is used.
  const float t = 1.0f - alpha * (1.0f / 255.0f) * 1.5f;
  m.viewDensity_ = t > 0.01f ? 4.0f * std::log(t) : -100.0f;
  // The header stores this preference from version 37 on; in older files the property "shadow"
  // with the value "hybrid", in any letter case, switches it off.
  if (version < 37 && m.geometry_ != LODShape::kNone) {
    RStringCT shadow = m.GetNamedProperty("shadow");
    shadow.Lower();
    if (shadow == "hybrid") m.preferShadowVolume_ = false;
  }
  if (version < 48) m.ReadShadowOffset(m.shadowOffset_);
  m.InitShadowOffset();
  // Streamed levels are not loaded yet at this point and make the same call from their own Load.
  for (int i = 0; i < m.nLods_; i++) {
    if (m.levels_[i] && m.levels_[i]->IsLoaded()) m.LevelLoaded(i);
  }
}

// Answers kNotOptimized, with the stream back where it was, when the magic does not match, so the
// caller can try another form. After the magic matched, every failure is reported and answered
// with kOptimizedFailed.
LODShape::OptimizedResult LODShape::LoadOptimized(QIStream& in) {
  const int64_t origin = in.Tell();
  SerializeBinStream f(&in);
  const int32_t magic = ReadInt(f);
  if (magic != kMagic || in.fail()) {
    // A file shorter than four bytes has set the fail flag, so the flags are cleared before the
    // position is restored.
    in.ClearFlags();
    in.Seek(origin);
    return kNotOptimized;
  }
  if (!f.TransferVersion(kOldestVersion, kNewestVersion)) {
    ReportMessage("Bad version %d in t3d file '%s'", f.GetVersion(), name_.CStr());
    return kOptimizedFailed;
  }
  const int version = f.GetVersion();
  // Must be set before the header, which already holds a compressed array (the mass points).
  f.UseLzo(version >= kLzoVersion);
  const int32_t n = ReadInt(f);
  // The local tables below have kMaxLevels entries, so the count is bounded before anything is
  // read into them.
  if (!Good(f) || n < 1 || n > kMaxLevels) {
    LogMessage("%s: %d levels (1 to %d can be held)", name_.CStr(), n, kMaxLevels);
    ReportBadFormat(*this);
    return kOptimizedFailed;
  }
  float resolutions[kMaxLevels];
  f.Transfer(resolutions, 4 * n);
  streaming_ = true;
  int storedShadow = 0;
  if (!ModelBinaryReader::ReadHeader(*this, f, storedShadow)) {
    ReportBadFormat(*this);
    return kOptimizedFailed;
  }
  // Count and resolutions must both be in place before the special levels are scanned from them.
  nLods_ = static_cast<uint8_t>(n);
  for (int i = 0; i < n; i++) resolutions_[i] = resolutions[i];
  ScanSpecialLevels();
  if (version >= 30 && ReadByte(f) != 0) {
    auto* holder = new AnimationHolder;
    // The file holds the bound data: the holder does not follow the levels.
    SetAnimationHolder(holder, false);
    if (!holder->Serialize(f)) {
      ReportBadFormat(*this);
      return kOptimizedFailed;
    }
    // Every level has its part, streamed or not. A failure inside the loop ends it and is caught
    // by the test after the tables.
    for (int i = 0; i < n && Good(f); i++) holder->SerializeLevel(f, i);
  }
  int32_t starts[kMaxLevels], ends[kMaxLevels];
  uint8_t loaded[kMaxLevels];
  // Three tables lie one after the other (all starts, all ends, all flags), not one record per
  // level.
  f.Transfer(starts, 4 * n);
  f.Transfer(ends, 4 * n);
  f.Transfer(loaded, n);
  if (!Good(f)) {
    ReportBadFormat(*this);
    return kOptimizedFailed;
  }
  const int64_t size = in.GetDataSize();
  for (int i = 0; i < n; i++) {
    // Later code relies on this: Request turns end - start into an unsigned size, and levels are
    // sought by their start. An empty range passes.
    if (starts[i] < 0 || starts[i] > ends[i] || ends[i] > size) {
      LogMessage("%s: level %d lies at [%d, %d) outside the file's %lld bytes", name_.CStr(), i, starts[i], ends[i],
                 static_cast<long long>(size));
      ReportBadFormat(*this);
      return kOptimizedFailed;
    }
  }
  int order[kMaxLevels];
  for (int i = 0; i < n; i++) order[i] = i;
  // Sorts level numbers by file position so that the levels read now are visited front to back.
  // Starts of 900, 300 and 600 give the order 1, 2, 0, while the tables stay indexed by level.
  std::stable_sort(order, order + n, [&starts](int a, int b) { return starts[a] < starts[b]; });
  // The summaries follow the tables in level order, for the streamed levels alone. They are read
  // through f, so this loop has to finish before the next one seeks away.
  for (int i = 0; i < n; i++) {
    if (loaded[i]) continue;
    QIStream* file = CloneFile(in);
    if (!file) {
      ReportBadFormat(*this);
      return kOptimizedFailed;
    }
    levels_[i] = new ShapeRefLoadable(file, starts[i], ends[i], this, i, f);
    if (!Good(f)) {
      ReportBadFormat(*this);
      return kOptimizedFailed;
    }
  }
  for (int k = 0; k < n; k++) {
    const int i = order[k];
    if (!loaded[i]) continue;
    f.SeekG(starts[i]);
    Ref<Shape> level = new Shape;
    // The geometry is read along with the rest, so no ranges are needed. A block that runs past
    // its stated end fails the whole model.
    if (!level->SerializeBin(f, true, this, nullptr) || f.TellG() > ends[i]) {
      ReportBadFormat(*this);
      return kOptimizedFailed;
    }
    if (version < 51) level->RecalculateFaceArea();
    levels_[i] = new ShapeRefPermanent(level);
    level->DropPointMaps(resolutions_[i]);
  }
  // Leaves the stream behind the block that starts last, wherever the loop above stopped.
  f.SeekG(ends[order[n - 1]]);
  ModelBinaryReader::Finish(*this, version, storedShadow);
  return kOptimizedLoaded;
}

// ---------------------------------------------------------------------------------------------
// ShapeRefLoadable

ShapeRefLoadable::ShapeRefLoadable(QIStream* file, int64_t start, int64_t end, LODShape* model, int level,
                                   SerializeBinStream& f)
    : file_(file), start_(start), end_(end), version_(f.GetVersion()), lzo_(f.UsesLzo()), model_(model), level_(level) {
  // Reads this level's summary from the model's stream at its current position. A constructor
  // cannot answer false, so a bad value sets the stream's error and LoadOptimized tests it right
  // after.
  summary_.faces = ReadInt(f);
  // A level holds at most 4 faces per possible vertex (the reader's limit).
  if (summary_.faces < 0 || summary_.faces > 4 * kMaxElements) {
    summary_.faces = 0;
    f.SetError(LSUnsupportedFormat);
  }
  summary_.secondColor = static_cast<uint32_t>(ReadInt(f));
  summary_.special = static_cast<uint32_t>(ReadInt(f));
  summary_.orHint = static_cast<uint32_t>(ReadInt(f));
  if (version_ >= 39) {
    summary_.hasBoneMap = ReadByte(f) != 0;
  } else {
    // A guess for files without the flag, which needs the skeleton from the header; Load replaces
    // it by what the level's bone map shows.
    summary_.hasBoneMap = model->GetSkeleton() != nullptr;
  }
  if (version_ >= 51) {
    summary_.vertices = ReadInt(f);
    summary_.area = ReadFloat(f);
    areaKnown_ = true;
  } else {
    // Estimates until the geometry is first loaded. The area is the square of half the mean box
    // side: a box of 6 x 4 x 2 gives 12 / 6 = 2 and an area of 4. AfterLoad puts in the real
    // figures.
    summary_.vertices = 2 * summary_.faces;
    const Vector3 extent = model->Max() - model->Min();
    const float side = (extent.x + extent.y + extent.z) / 6.0f;
    summary_.area = side * side;
    areaKnown_ = false;
  }
  if (summary_.vertices < 0 || summary_.vertices > 8 * kMaxElements) f.SetError(LSUnsupportedFormat);
}

ShapeRefLoadable::~ShapeRefLoadable() = default;

// False means "ask again later". A level that failed before answers true, so nobody waits for it.
bool ShapeRefLoadable::Request(bool loadNow) {
  if (failed_) return true;
  FileRequestArgs args;
  args.priority = kLevelPriority;
  // Nothing is parsed until the whole block has arrived; otherwise the reads below would have to
  // wait for the file.
  if (!file_->PreloadBuffer(args, start_, static_cast<uint32_t>(end_ - start_))) return false;
  file_->Seek(start_);
  SerializeBinStream f(file_.get());
  f.SetVersion(version_);
  f.UseLzo(lzo_);
  // The proxy list is the first item of the level block.
  AutoArray<Ref<ProxyObject>> proxies;
  ReadProxyList(f, proxies);
  if (!ModelBinaryReader::HandlersAccept(*model_, level_, proxies)) return false;
  // Skipped while the level is locked, which includes the calls Load and Unload make with the
  // count raised.
  if (loadNow && lockCount_ == 0) {
    UseCached();
    ReleaseCached();
  }
  return true;
}

// Does nothing for a loaded level or one that failed: failed_ keeps a bad block from being parsed
// and reported again at every use.
void ShapeRefLoadable::Load() {
  if (shape_ || failed_) return;
  file_->Seek(start_);
  SerializeBinStream f(file_.get());
  f.SetVersion(version_);
  f.UseLzo(lzo_);
  Ref<Shape> level = new Shape;
  Shape::BinRanges ranges;
  if (!level->SerializeBin(f, false, model_, &ranges) || f.TellG() > end_) {
    failed_ = true;
    ReportBadFormat(*model_);
    return;
  }
  if (level->NVertices() > 0) {
    // The geometry gets a clone of its own, so reading it later does not depend on this object's
    // stream. A level without vertices needs no source.
    QIStream* file = CloneFile(*file_);
    if (file) level->SetLoadSource(new ShapeLoadSourceQFStreamB(file, ranges, model_, version_, lzo_));
  }
  // The shape is set before the model-wide calls below, which address the level by its number.
  SetShape(level);
  // Keeps the model alive through the calls. With a count of zero nobody owns the model yet, and
  // taking and dropping the first reference would delete it.
  Ref<LODShape> hold(model_->RefCounter() > 0 ? model_ : nullptr);
  lockCount_++;
  // Mirroring comes before the offset, in the same order as LoadGeometry applies them to the
  // positions; swapped, the light part and the vertices would disagree.
  if (model_->Remarks() & LODShape::kRemarkMirrored) level->Mirror();
  if (version_ < 52) model_->UpdateVisualBox();
  const Vector3 d = model_->BoundingCenter() - model_->BoundingCenterLoaded();
  model_->OffsetLevel(level_, d);
  model_->LevelLoaded(level_);
  lockCount_--;
  if (version_ < 39) summary_.hasBoneMap = level->SubSkeletonToSkeleton().Size() > 0;
}

// Versions above 50 store the area. For older ones the first geometry load computes it and
// refreshes the model's area ratio; later loads reuse the remembered value.
void ShapeRefLoadable::AfterLoad(Shape* shape) {
  if (version_ > 50) return;
  if (areaKnown_) {
    shape->SetFaceArea(summary_.area);
    return;
  }
  shape->RecalculateFaceArea();
  summary_.vertices = shape->NVertices();
  summary_.area = shape->FaceArea();
  areaKnown_ = true;
  model_->UpdateAreaRatio();
}

void ShapeRefLoadable::Unload() {
  if (!shape_) return;
  Ref<LODShape> hold(model_->RefCounter() > 0 ? model_ : nullptr);
  lockCount_++;
  // The listeners are told while the shape is still set, with the lock count raised; the shape is
  // let go after that.
  model_->NotifyLevelUnloaded(level_);
  lockCount_--;
  SetShape(nullptr);
}

// Counts the light part alone by taking vertex data and faces off the total: 5000 less 3000 and
// 1000 leaves 1000. A difference below zero is answered as 0 and not wrapped to a huge size.
size_t ShapeRefLoadable::MemoryUsed() const {
  if (!shape_) return 0;
  double bytes = shape_->GetMemoryUsed();
  if (const VertexTableData* d = shape_->GetData()) bytes -= d->GetMemoryUsed();
  if (const FaceData* faces = shape_->GetFaces()) bytes -= faces->Capacity();
  return bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

// ---------------------------------------------------------------------------------------------
// ShapeLoadSourceQFStreamB

ShapeLoadSourceQFStreamB::ShapeLoadSourceQFStreamB(QIStream* file, const Shape::BinRanges& ranges, LODShape* model,
                                                   int version, bool lzo)
    : file_(file), ranges_(ranges), model_(model), version_(version), lzo_(lzo) {}

bool ShapeLoadSourceQFStreamB::RequestGeometry(Shape* level) {
  if (level->GetData()) {
    LogMessage("%s", "Geometry already loaded");
    return true;
  }
  FileRequestArgs args;
  args.priority = kLevelPriority;
  // Both requests are made before the results are combined; joined directly by &&, the faces would
  // not be asked for until the vertices had arrived.
  const bool vertices =
      file_->PreloadBuffer(args, ranges_.vertexStart, static_cast<uint32_t>(ranges_.vertexEnd - ranges_.vertexStart));
  const bool faces =
      file_->PreloadBuffer(args, ranges_.facesStart, static_cast<uint32_t>(ranges_.facesEnd - ranges_.facesStart));
  return vertices && faces;
}

// Vertices and faces are filled in separately, and a half that is present is left alone. Failed
// vertex data ends the call before the faces are tried.
void ShapeLoadSourceQFStreamB::LoadGeometry(Shape* level) {
  SerializeBinStream f(file_.get());
  f.SetVersion(version_);
  f.UseLzo(lzo_);
  if (!level->GetData()) {
    // A flag left by an earlier read on this stream would make the new one fail.
    file_->ClearFlags();
    f.SeekG(ranges_.vertexStart);
    if (!level->SerializeBinVertexData(f, model_)) {
      ReportBadFormat(*model_);
      return;
    }
    if (VertexTableData* d = level->GetData()) {
      if (model_->Remarks() & LODShape::kRemarkMirrored) d->Mirror();
      // Positions in the file refer to the loaded centre. If the centre moved from y = 1 to y =
      // 1.5, every position goes down by 0.5.
      const Vector3 offset = model_->BoundingCenter() - model_->BoundingCenterLoaded();
      if (offset.SquareSize() > 0.0f) {
        for (Vector3& p : d->positions) p -= offset;
      }
    }
  }
  if (!level->GetFaces()) {
    file_->ClearFlags();
    f.SeekG(ranges_.facesStart);
    if (!level->SerializeBinFaces(f)) ReportBadFormat(*model_);
  }
}

RStringCT ShapeLoadSourceQFStreamB::GetDebugName() const {
  return model_ ? model_->GetName() : RStringCT("<null>");
}

// ---------------------------------------------------------------------------------------------
// Geometry of a level through its load source

bool Shape::RequestGeometry() {
  if (!loadSource_) {
    LogMessage("Cannot request geometry - no source (%d vertices, %d loaded)", nVertices_, nVertices_);
    LogMessage("%s", "Cannot request geometry");
    // True although nothing can come, so that a caller polling for the geometry does not wait
    // forever.
    return true;
  }
  return loadSource_->RequestGeometry(this);
}

void Shape::LoadGeometry(ShapeRef* ref) {
  if (!loadSource_) return;
  loadSource_->LoadGeometry(this);
  if (ref) {
    // The lock is held while AfterLoad works on the new geometry, from which it may compute the
    // face area.
    geometryLocks_++;
    ref->AfterLoad(this);
    geometryLocks_--;
  }
}

void Shape::MakeGeometryPermanent(ShapeRef* ref) {
  if (!loadSource_) return;
  // Loading has to come first: once the source is gone, the geometry cannot be fetched again. A
  // second call finds no source and returns at once.
  LoadGeometry(ref);
  loadSource_.Reset(nullptr);
  geometryLocks_ = 0;
}
