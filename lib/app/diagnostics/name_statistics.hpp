#pragma once

// Counters for diagnostics: amounts summed per name (StatisticsByName) or per pair of numbers
// (StatisticsById), sorted for printing. Their records live in C runtime memory, not in the
// program's own heap, so the heap's statistics can be counted with them.
//
// Also NextHashSize, the bucket counts of hash tables.
//
// Not thread-safe: one owner thread per object.

#include <cstddef>
#include <cstdint>

class StatisticsByName {
public:
  // Names longer than this are counted under their first kMaxNameLength characters.
  static constexpr int kMaxNameLength = 111;

  struct Record {
    char name[124];
    int32_t count;
  };

  StatisticsByName() = default;
  ~StatisticsByName();
  StatisticsByName(const StatisticsByName&) = delete;
  StatisticsByName& operator=(const StatisticsByName&) = delete;

  // Adds `amount` to the record of `name` (a new record starts at 0). Logs "StatisticsByName
  // buffer too small" when no record can be added.
  void Add(const char* name, int amount);
  // By name (byte order), or by count descending with ties by name.
  void Sort(bool byName);
  void Clear();

  int Size() const { return size_; }
  const Record& operator[](int index) const { return records_[index]; }
  int SortMode() const { return sortMode_; }

private:
  Record* records_ = nullptr;
  int size_ = 0;
  int capacity_ = 0;
  int sortMode_ = 0;
};

class StatisticsById {
public:
  struct Record {
    int32_t key1;
    int32_t key2;
    int32_t count;
  };

  StatisticsById() = default;
  ~StatisticsById();
  StatisticsById(const StatisticsById&) = delete;
  StatisticsById& operator=(const StatisticsById&) = delete;

  // Adds `amount` to the record (key1, key2), inserting {key1, key2, 0} at its sorted place
  // first when missing. Logs "StatisticsById buffer too small" when it cannot.
  void Add(int key1, int key2, int amount);
  // By (key1, key2), or by count descending with ties by key. After a sort by count, Add
  // sorts by key again first (the lookup needs key order).
  void Sort(bool byKey);
  void Clear();

  int Size() const { return size_; }
  const Record& operator[](int index) const { return records_[index]; }

private:
  int Find(int key1, int key2, bool& found) const;

  Record* records_ = nullptr;
  int size_ = 0;
  int capacity_ = 0;
  bool keyOrder_ = true;
};

// The first of the prime bucket counts 5, 13, 31, ..., 66507787 that is not below n; the last
// one for larger n.
int NextHashSize(int n);
