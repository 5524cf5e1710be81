#pragma once

// The global atom table: short texts behind 16-bit ids, through which the tools hand file names
// and commands over in a window message. Adding a text that is already there (compared without
// regard to ASCII case) returns its atom and counts one more reference; deleting drops one
// reference, and the atom goes with the last. Text atoms are numbered from kFirstTextAtom up.
//
// Validation: empty texts and texts longer than kMostAtomTextBytes are refused (atom 0), as
// are lookups and deletes of unknown atoms (false); a log line says why.
// Thread safety: one lock around the table.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using Atom = uint16_t;  // 0: no atom

constexpr Atom kFirstTextAtom = 0xC000;
constexpr size_t kMostAtomTextBytes = 1024;

// The atom of `text`, added when new; 0 when refused or the table is full.
Atom AddGlobalAtom(const std::string& text);
// The atom's text, cut to at most maxBytes bytes. False (text emptied) for an unknown atom.
bool GetGlobalAtomName(Atom atom, std::string* text, size_t maxBytes);
// Drops one reference. False for an unknown atom.
bool DeleteGlobalAtom(Atom atom);
// Atoms in the table (tests check that a consumer deleted what it was given).
size_t GlobalAtomCount();

}  // namespace platform
