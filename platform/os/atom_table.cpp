#include "platform/os/atom_table.hpp"

#include <mutex>
#include <unordered_map>

#include "platform/os/os_log.hpp"

namespace platform {
namespace {

struct AtomEntry {
  std::string text;
  uint32_t references = 0;
};

struct AtomTable {
  std::mutex lock;
  std::unordered_map<Atom, AtomEntry> atoms;  // guarded by lock
  Atom next = kFirstTextAtom;                 // guarded by lock
};

AtomTable& GetAtomTable() {
  static AtomTable* table = new AtomTable;  // lives until the process ends
  return *table;
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

constexpr size_t kTextAtomCount = 0x10000 - kFirstTextAtom;

}  // namespace

Atom AddGlobalAtom(const std::string& text) {
  if (text.empty() || text.size() > kMostAtomTextBytes) {
    OsLog("AddGlobalAtom: a text of %zu bytes is refused (1 to %zu)", text.size(), kMostAtomTextBytes);
    return 0;
  }
  AtomTable& table = GetAtomTable();
  std::lock_guard<std::mutex> lock(table.lock);
  for (auto& [atom, entry] : table.atoms) {
    if (SameText(entry.text, text)) {
      ++entry.references;
      return atom;
    }
  }
  if (table.atoms.size() >= kTextAtomCount) {
    OsLog("AddGlobalAtom: the table is full");
    return 0;
  }
  while (table.atoms.count(table.next) != 0) table.next = table.next == 0xFFFF ? kFirstTextAtom : Atom(table.next + 1);
  const Atom atom = table.next;
  table.atoms.emplace(atom, AtomEntry{text, 1});
  table.next = atom == 0xFFFF ? kFirstTextAtom : Atom(atom + 1);
  return atom;
}

bool GetGlobalAtomName(Atom atom, std::string* text, size_t maxBytes) {
  text->clear();
  AtomTable& table = GetAtomTable();
  std::lock_guard<std::mutex> lock(table.lock);
  auto it = table.atoms.find(atom);
  if (it == table.atoms.end()) {
    OsLog("GetGlobalAtomName: atom 0x%04X is not in the table", atom);
    return false;
  }
  text->assign(it->second.text, 0, maxBytes);
  return true;
}

bool DeleteGlobalAtom(Atom atom) {
  AtomTable& table = GetAtomTable();
  std::lock_guard<std::mutex> lock(table.lock);
  auto it = table.atoms.find(atom);
  if (it == table.atoms.end()) {
    OsLog("DeleteGlobalAtom: atom 0x%04X is not in the table", atom);
    return false;
  }
  if (--it->second.references == 0) table.atoms.erase(it);
  return true;
}

size_t GlobalAtomCount() {
  AtomTable& table = GetAtomTable();
  std::lock_guard<std::mutex> lock(table.lock);
  return table.atoms.size();
}

}  // namespace platform
