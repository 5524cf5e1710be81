#pragma once

// ObjectRectIndex: where the static objects of each land cell stand in the world file. The
// offsets grid holds, per land cell, the absolute file offset of the cell's first object
// record (-1 in a grid that was never filled); a cell's records run up to the offset of the
// next cell inside the land square in the grid's iteration order (cells outside the square hold
// no records), or to `end` for the last such cell. The model names are the shape files that
// the records name by index. A landscape that holds an index streams its objects cell by cell.
//
// MapObjectRectIndex indexes the map-object block the same way; its model names stay empty.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "core/strings/rstring_pool.hpp"
#include "terrain/tree_grid.hpp"

class SerializeBinStream;

class ObjectRectIndex : public RefCount {
public:
  // A 1 x 1 grid holding -1, end -1, no model names.
  ObjectRectIndex();
  ~ObjectRectIndex() override;

  // Sizes the grid to landRangeX x landRangeZ, every cell -1, the end -1, no model names.
  void Reset(int landRangeX, int landRangeZ);
  // Reads the model-name list (int32 n, n strings), n checked against the bytes left.
  void TransferModelNames(SerializeBinStream& f);

  const AutoArray<RStringPooled>& ModelNames() const { return modelNames_; }
  AutoArray<RStringPooled>& ModelNames() { return modelNames_; }
  TreeGrid<int32_t>& Offsets() { return offsets_; }
  const TreeGrid<int32_t>& Offsets() const { return offsets_; }
  int32_t End() const { return end_; }
  void SetEnd(int32_t end) { end_ = end; }

  // The file range [start, end) of the records of cell (x, z); false when the cell lies outside
  // the grid, was never filled or has a range that does not lie within [0, End()].
  bool CellRange(int x, int z, int32_t& start, int32_t& end) const;

private:
  // The offset of the first cell inside the land square after (x, z) in iteration order, or
  // End() when there is none.
  int32_t NextInsideOffset(int x, int z) const;

  AutoArray<RStringPooled> modelNames_;
  TreeGrid<int32_t> offsets_{1, 1, -1};
  int32_t end_ = -1;
};

class MapObjectRectIndex : public ObjectRectIndex {};

// One static-object record of the world file: the file id (>= 0), the index of its model in
// the index's model names, its transform and the shape parameter (2 for records of files that
// store none).
struct StaticObjectRecord {
  int32_t fileId = -1;
  int32_t modelIndex = -1;
  Matrix4P transform;
  int32_t shapeParam = 2;
};

enum class ObjectRecordRead {
  kRecord,  // a record was read
  kEnd,     // a negative id standing alone: the end of the list (files without an index)
  kBad,     // refused: logged, the stream's error is 4
};

// Reads one object record: int32 file id, int32 model index, the transform (orientation columns
// aside, up, direction, then the position; 12 floats) and, with `withShapeParam`, the int32 shape
// parameter. A negative id ends a list when `negativeEnds` is set and is refused otherwise; a
// model index outside `modelNames` and a record that runs past the data are refused.
ObjectRecordRead ReadObjectRecord(SerializeBinStream& f, const AutoArray<RStringPooled>& modelNames,
                                  bool withShapeParam, bool negativeEnds, StaticObjectRecord& record);
