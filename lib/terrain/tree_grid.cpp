/*
 * Holds the stream and logging helpers that the TreeGrid template calls, so its header needs only
 * a forward declaration of the stream. While reading, CheckNode runs before each node and Failed
 * after its slots.
 */
#include "terrain/tree_grid.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"

namespace tree_grid_detail {

void LogOutOfRange(char axis, int value, int extent) {
  if (axis == 'x')
    LogMessage("x (%d) out of range <0, %d)", value, extent);
  else
    LogMessage("y (%d) out of range <0, %d)", value, extent);
}

bool TransferTreeFlag(SerializeBinStream& f, bool& isTree) {
  uint8_t flag = isTree ? 1 : 0;
  f.Transfer(&flag, 1);
  // Any non-zero byte read counts as a tree.
  isTree = flag != 0;
  return f.GetError() == LSOK;
}

void TransferMask(SerializeBinStream& f, uint16_t& mask) {
  // Low byte first whatever the host's byte order: 0x1234 travels as 34 12.
  uint8_t bytes[2] = {uint8_t(mask), uint8_t(mask >> 8)};
  f.Transfer(bytes, 2);
  mask = uint16_t(bytes[0] | bytes[1] << 8);
}

void TransferWord(SerializeBinStream& f, uint8_t (&bytes)[4]) { f.Transfer(bytes, 4); }

bool CheckNode(SerializeBinStream& f, int depth, int levels) {
  // Depth counts from 0, so a grid with no levels refuses even a root node.
  if (depth >= levels) {
    LogMessage("Tree grid: node below the last level (%d of %d)", depth + 1, levels);
    f.SetError(LSUnsupportedFormat);
    return false;
  }
  // The smallest node: its mask and 16 leaf words.
  return f.CheckLoadCount(1, 2 + 16 * 4, "Tree grid node");
}

bool Failed(SerializeBinStream& f) {
  // An error already set is kept; only a bare read failure is turned into one.
  if (f.GetError() == LSOK && f.IsLoading() && f.GetLoadStream()->fail()) {
    LogMessage("%s", "Tree grid: the data ends inside the grid");
    f.SetError(LSUnsupportedFormat);
  }
  return f.GetError() != LSOK;
}
bool IsLoading(const SerializeBinStream& f) { return f.IsLoading(); }

}  // namespace tree_grid_detail

template class TreeGrid<int32_t>;
template class TreeGrid<uint16_t>;
template class TreeGrid<uint8_t>;
