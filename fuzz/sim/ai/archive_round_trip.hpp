// The round trip of the saved-state fuzz targets: bytes loaded as saved-state text, in both
// loading passes, through the target's `Walk(ParamArchive&, State&)`; what loaded is saved and
// loaded again, saved and loaded once more, and the last state must describe itself as the first
// reload did. A save that does not load, or a state that changes on the way, aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

namespace fuzz_archive {

template <class State>
bool Load(const void* data, uint32_t size, State& state) {
  QIStrStream in(data, size);
  ParamArchiveLoad ar;
  if (!ar.LoadStream(in)) return false;
  if (Walk(ar, state) != LSOK) return false;
  ar.SetPass(ParamArchive::PassSecond);
  return Walk(ar, state) == LSOK;
}

template <class State>
std::string Save(State& state, int version) {
  ParamArchiveSave save(version);
  if (Walk(save, state) != LSOK) std::abort();
  QOStrStream out;
  if (!save.SaveToStream(out)) std::abort();
  return std::string(out.str(), out.pcount());
}

// False when the bytes do not load (nothing else is checked then).
template <class State>
bool RoundTrip(const uint8_t* data, size_t size, int version) {
  State state;
  if (!Load(data, static_cast<uint32_t>(size), state)) return false;
  const std::string first = Save(state, version);
  State again;
  if (!Load(first.data(), static_cast<uint32_t>(first.size()), again)) std::abort();
  const std::string described = again.Describe();
  const std::string second = Save(again, version);
  State third;
  if (!Load(second.data(), static_cast<uint32_t>(second.size()), third)) std::abort();
  if (third.Describe() != described) std::abort();
  return true;
}

}  // namespace fuzz_archive
