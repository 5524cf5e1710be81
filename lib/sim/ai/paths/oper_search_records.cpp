/*
 * Sorts the cover records by cell once, so that a cell query is answered from a stored index range
 * without searching.
 */
#include "sim/ai/paths/oper_search_records.hpp"

#include <algorithm>
#include <vector>

void OperFieldFull::SetCovers(const AutoArray<OperCoverRecord>& records) {
  std::vector<OperCoverRecord> sorted(records.Data(), records.Data() + records.Size());
  // Stable, so the records of one cell keep the order they were given in.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const OperCoverRecord& a, const OperCoverRecord& b) { return CompareCoverRecords(a, b) < 0; });
  covers_.Clear();
  for (const OperCoverRecord& r : sorted) covers_.Add(r);
  // Cells without records must read as empty ranges (0, 0), whatever an earlier call left there.
  std::fill(std::begin(begin_), std::end(begin_), 0);
  std::fill(std::begin(end_), std::end(end_), 0);
  for (int i = 0; i < covers_.Size();) {
    int j = i;
    while (j < covers_.Size() && CompareCoverRecords(covers_[j], covers_[i]) == 0) j++;
    const int x = covers_[i].cellX, z = covers_[i].cellZ;
    if (x < 32 && z < 32) {
      // Records 4 to 6 in cell (3, 1) give slot 35 the range 4 to 7, a count of 3.
      begin_[z * 32 + x] = i;
      end_[z * 32 + x] = j;
    }
    i = j;
  }
}

const OperCoverRecord* OperFieldFull::GetCellCovers(int x, int z, int& count) const {
  count = 0;
  if (x < 0 || x > 31 || z < 0 || z > 31) return nullptr;
  const int begin = begin_[z * 32 + x], end = end_[z * 32 + x];
  if (begin >= end) return nullptr;
  count = end - begin;
  // Points into covers_, so it holds only until the next SetCovers.
  return &covers_[begin];
}
