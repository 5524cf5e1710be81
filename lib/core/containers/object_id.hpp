#pragma once

// ObjectId: the id by which a game object can be found again after it was unloaded.
//
// One signed 32-bit value. 0 means "no id". Objects of the landscape have negative (static)
// ids that encode where they live: bits 0..10 the index inside the terrain cell, bits 11..20
// the cell column and bits 21..30 the cell row. Other objects use positive ids.

#include <cstdint>

class ObjectId {
public:
  constexpr ObjectId() = default;
  constexpr explicit ObjectId(int32_t value) : value_(value) {}

  // The static id of slot `index` (0..2047) of terrain cell (column 0..1023, row 0..1023).
  static constexpr ObjectId Static(int column, int row, int index) {
    const uint32_t bits = 0x80000000u | (static_cast<uint32_t>(row & 0x3FF) << 21) |
                          (static_cast<uint32_t>(column & 0x3FF) << 11) | static_cast<uint32_t>(index & 0x7FF);
    return ObjectId(static_cast<int32_t>(bits));
  }

  constexpr int32_t Value() const { return value_; }
  constexpr bool IsNull() const { return value_ == 0; }
  // Landscape objects, which can be restored from their id.
  constexpr bool IsStatic() const { return value_ < 0; }
  // Terrain cell and index of a static id.
  constexpr int CellColumn() const { return (value_ >> 11) & 0x3FF; }
  constexpr int CellRow() const { return (value_ >> 21) & 0x3FF; }
  constexpr int IndexInCell() const { return value_ & 0x7FF; }

  constexpr bool operator==(const ObjectId& other) const { return value_ == other.value_; }
  constexpr bool operator!=(const ObjectId& other) const { return value_ != other.value_; }

private:
  int32_t value_ = 0;
};
