#pragma once

// NetworkId as the key of the id tables (core/containers/id_tables.hpp): hashed as creator x 2^20
// + id in 32 bits; {0, 0} (the null id) marks a free slot and {-1, -1} a removed one, so
// neither can be stored. The tables spread the hash before taking it modulo their size: the
// consecutive ids of two creators would otherwise fill overlapping runs of slots.

#include <cstdint>

#include "entity/object.hpp"

struct NetworkIdKey {
  using Key = NetworkId;
  static Key EmptyKey() { return NetworkId{0, 0}; }
  static Key DeletedKey() { return NetworkId{-1, -1}; }
  static bool IsReserved(const Key& key) { return key == EmptyKey() || key == DeletedKey(); }
  static uint32_t Hash(const Key& key) {
    return static_cast<uint32_t>(key.creator) * (1u << 20) + static_cast<uint32_t>(key.id);
  }
  static bool Same(const Key& a, const Key& b) { return a == b; }
  static constexpr bool kSpreadHash = true;
};
