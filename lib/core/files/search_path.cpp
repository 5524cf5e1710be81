/*
 * Stores the prefixes as one text and walks it in either direction, handing each prefix to a
 * callback until one accepts. FindFileInSearchPath uses the forward walk to test prefix and name
 * together through the replaceable existence function. An empty list still yields one call, with
 * the empty prefix.
 */
#include "core/files/search_path.hpp"

#include <cstring>
#include <string>

#include "core/files/file_bank.hpp"
#include "core/strings/path_utils.hpp"

namespace {

// Made on first use, so start-up code in any static initialiser may set it.
RStringCT& SearchPathList() {
  static RStringCT list;
  return list;
}

// A private copy of the list, taken apart in place.
void CopyList(MemBuffer& copy, const RStringCT& list) {
  const int length = list.GetLength();
  copy.Alloc(length + 1);
  std::memcpy(copy.Data(), list.CStr(), static_cast<size_t>(length) + 1);
}

}  // namespace

constinit SearchPathFileExistsFunction GSearchPathFileExists = BankOrDiskFileExistsForSearch;

bool BankOrDiskFileExistsForSearch(const char* path) {
  return BankOrDiskFileExists(path);
}

void SetSearchPath(const char* text) {
  SearchPathList() = text;
}

void AddSearchPath(const char* text) {
  RStringCT& list = SearchPathList();
  if (list.IsEmpty()) {
    list = text;
  } else {
    list = RStringCT(list.CStr(), ";") + text;
  }
}

const RStringCT& GetSearchPath() {
  return SearchPathList();
}

bool ForEachSearchPath(ListItemCallback callback, void* context) {
  const RStringCT& list = SearchPathList();
  if (!list.IsEmpty()) {
    MemBuffer copy;
    CopyList(copy, list);
    char* begin = copy.Data();
    for (;;) {
      // Cutting the text at its last separator each time makes "a;b;c" yield c, b, a and then the
      // empty prefix.
      char* sep = std::strrchr(begin, ';');
      char* item = sep ? sep + 1 : begin;
      if (callback(item, context)) return true;
      if (!sep) break;
      *sep = 0;
    }
  }
  return callback("", context);
}

bool ForEachSearchPathForward(ListItemCallback callback, void* context) {
  const RStringCT& list = SearchPathList();
  if (!list.IsEmpty()) {
    MemBuffer copy;
    CopyList(copy, list);
    char* p = copy.Data();
    for (;;) {
      char* sep = std::strchr(p, ';');
      if (sep) *sep = 0;
      if (callback(p, context)) return true;
      if (!sep) break;
      // The next prefix starts after the separator just overwritten, so "a;b" yields a, b and then
      // the empty prefix.
      p = sep + 1;
    }
  }
  return callback("", context);
}

RStringCT FindFileInSearchPath(const RStringCT& name, const char* defaultExtension) {
  const RStringCT normalized = NormalizeFileName(name, defaultExtension);
  // The name as given decides this, not its normalised form.
  if (name.CStr()[0] == '\\') return normalized;
  struct Search {
    const RStringCT* name;
    RStringCT found;
  } search{&normalized, RStringCT()};
  // The lambda captures nothing and reaches its state through context. For x.dds and the list
  // "mods;base" it tests mods\x.dds, base\x.dds and \x.dds.
  const bool hit = ForEachSearchPathForward(
      [](const char* prefix, void* context) {
        Search* s = static_cast<Search*>(context);
        std::string path(prefix);
        path += '\\';
        path += s->name->CStr();
        if (!GSearchPathFileExists(path.c_str())) return false;
        s->found = RStringCT(path.c_str());
        return true;
      },
      &search);
  return hit ? search.found : normalized;
}
