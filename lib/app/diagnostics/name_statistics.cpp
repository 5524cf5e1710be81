/*
 * Both counters keep plain records in one malloc-family array that GrowByOne enlarges, which is
 * why records are moved with memmove and released with free. StatisticsByName searches from the
 * front, so its records may stand in whatever order the last sort left. StatisticsById searches by
 * halves and depends on key order, which keyOrder_ tracks between Sort and Add.
 */
#include "app/diagnostics/name_statistics.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"

namespace {

// Grows a C runtime array to hold one more record; false (array unchanged) when it cannot.
template <typename T>
bool GrowByOne(T*& records, int size, int& capacity) {
  if (size < capacity) return true;
  // Capacity goes 0, 16, 32, 64 and so on, so repeated adds seldom reallocate.
  const int wanted = capacity < 16 ? 16 : capacity * 2;
  if (wanted <= capacity) return false;
  // The result goes into a separate pointer because realloc leaves the old block valid when it
  // fails; the caller's records and capacity then still match.
  void* grown = std::realloc(records, sizeof(T) * static_cast<size_t>(wanted));
  if (!grown) return false;
  records = static_cast<T*>(grown);
  capacity = wanted;
  return true;
}

constexpr int kHashSizes[] = {5,      13,      31,      61,      127,      251,      509,     1021,
                              2039,   4051,    8111,    16223,   32467,    64937,    129887,  259781,
                              519577, 1039169, 2078339, 4156709, 8313433, 16626941, 33253889, 66507787};

}  // namespace

StatisticsByName::~StatisticsByName() {
  std::free(records_);
}

void StatisticsByName::Add(const char* name, int amount) {
  char key[kMaxNameLength + 1];
  // A null name is counted under the empty name. Two names that agree in their first 111 bytes
  // share one record.
  const size_t length = name ? strnlen(name, kMaxNameLength) : 0;
  if (length) std::memcpy(key, name, length);
  key[length] = 0;
  for (int i = 0; i < size_; ++i) {
    if (std::strcmp(records_[i].name, key) == 0) {
      records_[i].count += amount;
      return;
    }
  }
  if (!GrowByOne(records_, size_, capacity_)) {
    LogMessage("StatisticsByName buffer too small");
    return;
  }
  Record& record = records_[size_++];
  std::memset(&record, 0, sizeof(record));
  std::memcpy(record.name, key, length + 1);
  record.count = amount;
}

void StatisticsByName::Sort(bool byName) {
  sortMode_ = 1;
  if (byName) {
    std::sort(records_, records_ + size_,
              [](const Record& a, const Record& b) { return std::strcmp(a.name, b.name) < 0; });
  } else {
    std::sort(records_, records_ + size_, [](const Record& a, const Record& b) {
      if (a.count != b.count) return a.count > b.count;
      return std::strcmp(a.name, b.name) < 0;
    });
  }
}

void StatisticsByName::Clear() {
  std::free(records_);
  records_ = nullptr;
  size_ = capacity_ = 0;
}

StatisticsById::~StatisticsById() {
  std::free(records_);
}

// Finds the first record not below the key, which is also where a missing key belongs. With (1,5),
// (2,3), (2,7) and the key (2,5), mid 1 is below, so low becomes 2; mid 2 is not, so high becomes
// 2; the result is 2 with found false.
int StatisticsById::Find(int key1, int key2, bool& found) const {
  int low = 0;
  int high = size_;
  while (low < high) {
    const int mid = low + (high - low) / 2;
    const Record& r = records_[mid];
    if (r.key1 < key1 || (r.key1 == key1 && r.key2 < key2)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  found = low < size_ && records_[low].key1 == key1 && records_[low].key2 == key2;
  return low;
}

void StatisticsById::Add(int key1, int key2, int amount) {
  if (!keyOrder_) Sort(true);
  bool found;
  const int at = Find(key1, key2, found);
  if (!found) {
    if (!GrowByOne(records_, size_, capacity_)) {
      LogMessage("StatisticsById buffer too small");
      return;
    }
    // Source and target overlap, so memcpy would not do. When the place is the end, zero bytes
    // move.
    std::memmove(records_ + at + 1, records_ + at, sizeof(Record) * static_cast<size_t>(size_ - at));
    records_[at] = Record{key1, key2, 0};
    ++size_;
  }
  records_[at].count += amount;
}

void StatisticsById::Sort(bool byKey) {
  auto keyLess = [](const Record& a, const Record& b) {
    return a.key1 != b.key1 ? a.key1 < b.key1 : a.key2 < b.key2;
  };
  if (byKey) {
    std::sort(records_, records_ + size_, keyLess);
  } else {
    std::sort(records_, records_ + size_, [&](const Record& a, const Record& b) {
      return a.count != b.count ? a.count > b.count : keyLess(a, b);
    });
  }
  keyOrder_ = byKey;
}

void StatisticsById::Clear() {
  std::free(records_);
  records_ = nullptr;
  size_ = capacity_ = 0;
  // An empty array counts as key-sorted, so the next Add needs no sort.
  keyOrder_ = true;
}

// An n of 14 gives 31, while 13 gives 13 itself; zero and negative values give 5.
int NextHashSize(int n) {
  for (int size : kHashSizes) {
    if (size >= n) return size;
  }
  return kHashSizes[sizeof(kHashSizes) / sizeof(kHashSizes[0]) - 1];
}
