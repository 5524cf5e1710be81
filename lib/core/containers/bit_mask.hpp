#pragma once

// A set of integers kept as bits over a window of indices that moves. The window starts at a
// multiple of 32, grows at either end when a bit outside it is set, and Compact slides it over
// whole empty words without growing it, so memory follows the spread of the live indices, not
// their magnitude. The network transport keeps its windows of acknowledged sequence numbers in
// such masks.
//
// Bit b of word w is index base + 32 w + b. Indices are signed 32-bit; "none" is INT_MAX.
// The window end is kept in 64 bits because a window that holds INT_MAX ends at 2^31.
//
// No lock: one thread at a time. BitMask takes its words from GMemFunctions; BitMaskMTS from
// GMemFunctionsSafe, for masks made and released on different threads.

#include <climits>
#include <cstdint>

#include "core/containers/ref_count.hpp"

// Reference-counted: the channel that keeps a mask holds it by Ref.
class BitMask : public RefCount {
public:
  BitMask() = default;
  BitMask(const BitMask& other);
  BitMask& operator=(const BitMask& other);
  ~BitMask() override;

  // Frees the words; the window becomes empty at 0.
  void Reset();

  void Set(int i);
  // Nothing when i lies outside the window.
  void Clear(int i);
  bool Get(int i) const;
  // Sets (growing the window) or clears (within the window) n bits from first.
  void SetRange(int first, int n, bool value);

  int Count() const;
  // The lowest set index above i, or INT_MAX.
  int NextSet(int i) const;
  int FirstSet() const;
  // The highest set index, or INT_MAX.
  int LastSet() const;

  // Slides the window without changing its size. front: drops the whole empty words below the
  // first set bit (moving the window up); without set bits, moves the empty window to start at
  // newBase rounded down to 32. !front: drops the whole empty words above the last set bit
  // (moving the window down); without set bits, moves it to end at newBase rounded up to 32.
  // newBase INT_MAX leaves an empty window where it is.
  void Compact(bool front, int newBase);

  int Base() const { return _base; }
  int64_t End() const { return _end; }
  int WordCount() const { return _count; }

protected:
  // Storage of n words (null for n = 0 or when refused); virtual so that the thread-safe
  // variant can take another allocator.
  virtual uint32_t* AllocWords(int n);
  // Frees the array and nulls the pointer.
  virtual void FreeWords(uint32_t*& words);

private:
  // Makes i part of the window; false (nothing changed) when storage was refused.
  bool Extend(int i);
  int NextSetFrom(int64_t from) const;
  void CopyFrom(const BitMask& other);

  uint32_t* _words = nullptr;
  int _count = 0;
  int _base = 0;
  int64_t _end = 0;
};

class BitMaskMTS : public BitMask {
public:
  BitMaskMTS() = default;
  BitMaskMTS(const BitMaskMTS& other);
  BitMaskMTS& operator=(const BitMaskMTS& other) = default;
  ~BitMaskMTS() override;

protected:
  uint32_t* AllocWords(int n) override;
  void FreeWords(uint32_t*& words) override;
};
