#pragma once

// Standard containers for benchmark peers that allocate straight from the C runtime, so that a
// peer never pays the program's global operator new (which every binary linking the core
// library replaces). Benchmarks name their pairs BM_Ours_<operation> and BM_Peer_<operation>;
// scripts/bench puts each pair side by side.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

template <class T>
struct PeerAllocator {
  using value_type = T;
  PeerAllocator() noexcept = default;
  template <class U>
  PeerAllocator(const PeerAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    void* p = std::malloc(n * sizeof(T));
    if (!p) std::abort();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) noexcept { std::free(p); }
  template <class U>
  bool operator==(const PeerAllocator<U>&) const noexcept {
    return true;
  }
};

using PeerString = std::basic_string<char, std::char_traits<char>, PeerAllocator<char>>;
template <class T>
using PeerVector = std::vector<T, PeerAllocator<T>>;

// std::hash over the text, in the standard map's ordinary configuration: libstdc++ keeps each
// node's hash code (and compares it before the text) for the standard string hash, but not for
// a hasher it takes for cheap, which it tells by a noexcept call operator. This one is left
// without noexcept so that the peer maps keep their codes as std::unordered_map<std::string>
// does.
struct PeerStringHash {
  size_t operator()(const PeerString& s) const {
    return std::hash<std::string_view>()(std::string_view(s.data(), s.size()));
  }
};
template <class T>
using PeerStringMap = std::unordered_map<PeerString, T, PeerStringHash, std::equal_to<PeerString>,
                                         PeerAllocator<std::pair<const PeerString, T>>>;
