#include "terrain/object_rect_index.hpp"

#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"

ObjectRectIndex::ObjectRectIndex() = default;
ObjectRectIndex::~ObjectRectIndex() = default;

void ObjectRectIndex::Reset(int landRangeX, int landRangeZ) {
  offsets_.Resize(landRangeX, landRangeZ);
  offsets_.Fill(-1);
  end_ = -1;
  modelNames_.Clear();
}

void ObjectRectIndex::TransferModelNames(SerializeBinStream& f) {
  int32_t n = modelNames_.Size();
  f.TransferInt32(n);
  if (!f.IsLoading()) {
    for (int i = 0; i < n; i++) f.TransferString(modelNames_[i]);
    return;
  }
  modelNames_.Clear();
  // Each name is at least its NUL.
  if (n < 0 || !f.CheckLoadCount(n, 1, "Model names")) {
    if (n < 0) {
      LogMessage("Model names: bad count %d", n);
      f.SetError(LSUnsupportedFormat);
    }
    return;
  }
  modelNames_.Resize(n);
  for (int i = 0; i < n && f.GetError() == LSOK; i++) f.TransferString(modelNames_[i]);
}

bool ObjectRectIndex::CellRange(int x, int z, int32_t& start, int32_t& end) const {
  if (x < 0 || z < 0 || x >= offsets_.Width() || z >= offsets_.Height()) return false;
  const TreeGrid<int32_t>::Range range = offsets_.GetRange(x, z);
  start = range.start;
  end = range.hasNext ? range.next : NextInsideOffset(x, z);
  return start >= 0 && start <= end && end <= end_;
}

int32_t ObjectRectIndex::NextInsideOffset(int x, int z) const {
  // A grid whose tree extents exceed the land square (sides 8, 32, 128, 512) has cells outside
  // the square between cells inside it in iteration order. The records of the inside cells that
  // follow still lie behind this cell's, so its range ends at the next inside cell's offset, not
  // at the end of the block. Blocks wholly outside the square are stepped over at once.
  const TreeGrid<int32_t>& g = offsets_;
  const int w = g.Width(), h = g.Height();
  int nx = x, nz = z;
  g.Next(nx, nz);
  while (nz < g.ZExtent() && nx < g.XExtent()) {
    if (nx < w && nz < h) return g.Get(nx, nz);
    // (nx, nz) starts the largest block it is aligned to; all of it lies outside.
    int side = 1;
    for (int s = g.XExtent() >> 2; s > 1; s >>= 2) {
      if (nx % s == 0 && nz % s == 0) {
        side = s;
        break;
      }
    }
    nx += side - 1;
    nz += side - 1;
    g.Next(nx, nz);
  }
  return end_;
}

namespace {

float ReadRecordFloat(SerializeBinStream& f) {
  int32_t bits = 0;
  f.TransferInt32(bits);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

}  // namespace

ObjectRecordRead ReadObjectRecord(SerializeBinStream& f, const AutoArray<RStringPooled>& modelNames,
                                  bool withShapeParam, bool negativeEnds, StaticObjectRecord& record) {
  if (!f.CheckLoadCount(1, 4, "Object record")) return ObjectRecordRead::kBad;
  f.TransferInt32(record.fileId);
  if (record.fileId < 0) {
    if (negativeEnds) return ObjectRecordRead::kEnd;
    LogMessage("Object record: bad id %d", record.fileId);
    f.SetError(LSUnsupportedFormat);
    return ObjectRecordRead::kBad;
  }
  const int rest = 4 + 48 + (withShapeParam ? 4 : 0);
  if (!f.CheckLoadCount(1, rest, "Object record")) return ObjectRecordRead::kBad;
  f.TransferInt32(record.modelIndex);
  float m[12];
  for (float& v : m) v = ReadRecordFloat(f);
  record.transform = Matrix4P(Matrix3(Vector3(m[0], m[1], m[2]), Vector3(m[3], m[4], m[5]), Vector3(m[6], m[7], m[8])),
                              Vector3(m[9], m[10], m[11]));
  record.shapeParam = 2;
  if (withShapeParam) f.TransferInt32(record.shapeParam);
  if (record.modelIndex < 0 || record.modelIndex >= modelNames.Size()) {
    LogMessage("Object %d: model index %d outside the %d model names", record.fileId, record.modelIndex,
               modelNames.Size());
    f.SetError(LSUnsupportedFormat);
    return ObjectRecordRead::kBad;
  }
  return ObjectRecordRead::kRecord;
}
